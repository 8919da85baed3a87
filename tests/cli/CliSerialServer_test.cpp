// tallyra-cli reading through a real serial device server: ser2net on
// 127.0.0.1 carrying the simulated ECR's pseudo-terminal, in raw TCP and
// in RFC 2217 mode. Skipped, with the reason, where ser2net is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliProcess.h"
#include "cli/ProgramCopy.h"
#include "common/Ser2netServer.h"
#include "common/TempDir.h"
#include "sim/TSimEcr.h"

namespace tallyra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CliProcess;
using testing::Ser2netServer;
using testing::TempDir;
using Mode = Ser2netServer::Mode;

using testing::Contains;
using testing::kExitOk;
using testing::kExitFailure;
const std::string kReportFile = "FM-REPORT-000123-Z0012-0040.txt";


struct Result {
  int Status;
  std::string Out;
  std::string Err;
  std::string Saved;   // the saved report, "" when none
  std::string Fiscal;  // "Fiscal.bin"
};

class CliSerialServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Ser2netServer::Program().empty()) GTEST_SKIP() << Ser2netServer::kMissing;
  }

  // A read in a fresh folder; what it printed and left.
  Result Read(const std::string& port, std::vector<std::string> args) {
    TempDir work;
    std::vector<std::string> all{"read", "--port", port, "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    CliProcess process(TALLYRA_CLI_PATH, all, work.Path().string());
    const int status = process.Wait();
    return {status, process.Out(), process.Err(), TempDir::Read(work.File(kReportFile)),
            TempDir::Read(work.File("Fiscal.bin"))};
  }
};

struct Kind {
  const char* Name;
  std::vector<std::string> Args;
};

class CliSerialServerKinds : public CliSerialServer, public ::testing::WithParamInterface<Kind> {};

// The same ECR read over its pseudo-terminal, through ser2net in raw TCP
// and through ser2net with RFC 2217: the same report, byte for byte, and
// the same commands reach the ECR.
TEST_P(CliSerialServerKinds, ReadThroughTheServerEqualsAReadOverTheLineItself) {
  sim::TSimOptions options;
  options.checkSumSize = 4;
  options.baud = 38400;
  sim::TSimEcr ecr(options);
  Ser2netServer raw(ecr.SlavePath(), Mode::RawTcp);
  Ser2netServer telnet(ecr.SlavePath(), Mode::Rfc2217);
  std::vector<std::string> args{"--checksum", "4", "--speed", "38400"};
  args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());

  const Result direct = Read(ecr.PortPath(), args);
  ASSERT_EQ(direct.Status, kExitOk) << direct.Err;
  ASSERT_FALSE(direct.Saved.empty());
  const auto commands = [&] {
    std::vector<std::string> texts;
    for (const auto& block : ecr.Events(sim::TSimEventKind::Block)) texts.push_back(block.text);
    ecr.ClearRecord();
    return texts;
  };
  const std::vector<std::string> directCommands = commands();
  ASSERT_EQ(directCommands.size(), 2u);

  for (const Ser2netServer* server : {&raw, &telnet}) {
    SCOPED_TRACE(server->PortName());
    const Result r = Read(server->PortName(), args);
    ASSERT_EQ(r.Status, kExitOk) << r.Err;
    EXPECT_EQ(r.Saved, direct.Saved);
    EXPECT_EQ(r.Fiscal, direct.Fiscal);
    EXPECT_EQ(commands(), directCommands);
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, CliSerialServerKinds,
                         ::testing::Values(Kind{"ZFull", {"--z", "12", "40"}}, Kind{"ZShort", {"--z", "5", "5", "--short"}},
                                           Kind{"DatesFull", {"--dates", "05.03.2009", "17.04.2009"}},
                                           Kind{"DatesShort", {"--short", "--dates", "5.3.2009", "05.03.2009"}},
                                           Kind{"MonthFull", {"--month", "03.2009"}},
                                           Kind{"MonthShort", {"--month=3.2010", "--short"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CliSerialServer, AServerThatRefusesGivesThePortsOpenMessage) {
  const std::uint16_t port = Ser2netServer::FreePort();
  for (const std::string scheme : {"tcp", "rfc2217"}) {
    const std::string name = scheme + "://127.0.0.1:" + std::to_string(port);
    const Result r = Read(name, {"--z", "1", "10"});
    EXPECT_EQ(r.Status, kExitFailure);
    EXPECT_TRUE(Contains(r.Err, "Unable to open  port  " + name + "\nConnection refused")) << r.Err;
    EXPECT_TRUE(r.Fiscal.empty());
  }
}

// The server goes away while the report streams in: the read fails with
// the port's read error naming the server, and "Fiscal.bin" keeps what it
// held.
TEST_F(CliSerialServer, AConnectionDroppedMidReportFailsAndKeepsTheOldRawCopy) {
  for (const Mode mode : {Mode::RawTcp, Mode::Rfc2217}) {
    sim::TSimOptions options;
    options.baud = 1200;
    options.paceReport = true;  // about 3 s for the sample at 1200 baud
    sim::TSimEcr ecr(options);
    auto server = std::make_unique<Ser2netServer>(ecr.SlavePath(), mode, "1200n81");
    SCOPED_TRACE(server->PortName());
    TempDir work;
    work.Write("Fiscal.bin", "earlier read");
    CliProcess process(TALLYRA_CLI_PATH,
                       {"read", "--port", server->PortName(), "--speed", "1200", "--checksum", "4", "--z", "1", "10"},
                       work.Path().string());
    ASSERT_TRUE(ecr.WaitFor(sim::TSimEventKind::ReportSent, 1, 15000));
    std::this_thread::sleep_for(500ms);  // part of the report is on its way
    server->Kill();
    EXPECT_EQ(process.Wait(), kExitFailure);
    EXPECT_TRUE(Contains(process.Err(), "Read error:")) << process.Err();
    // and says who failed
    EXPECT_TRUE(Contains(process.Err(), "\nThe server " + server->PortName() + " ")) << process.Err();
    EXPECT_EQ(TempDir::Read(work.File("Fiscal.bin")), "earlier read");
    EXPECT_FALSE(fs::exists(work.File(kReportFile)));
  }
}

// An ECR that answers only at its own speed, behind a server set to
// another: the speed this program sets through RFC 2217 reaches the line.
TEST_F(CliSerialServer, TheSpeedSetThroughRfc2217ReachesTheEcr) {
  sim::TSimOptions options;
  options.baud = 19200;
  options.onlyAtBaud = true;
  options.checkSumSize = 4;
  sim::TSimEcr ecr(options);
  Ser2netServer server(ecr.SlavePath(), Mode::Rfc2217, "38400n81");
  ASSERT_NE(ecr.LineSpeed(), 19200u);

  const Result r = Read(server.PortName(), {"--speed", "19200", "--checksum", "4", "--z", "1", "10"});

  // The ECR answered, so the line was at its speed while it was taken
  // (the server puts the line's own settings back when the client goes).
  ASSERT_EQ(r.Status, kExitOk) << r.Err;
  EXPECT_FALSE(r.Saved.empty());
  EXPECT_EQ(ecr.Count(sim::TSimEventKind::Block), 2);
}

}  // namespace
}  // namespace tallyra
