// Whole reads against the simulated ECR with its fault switches: the
// report session on its own ECR server, then the read hook with the
// report byte reader, the decoding and the saved report, as the command
// line runs them. Whatever goes wrong, a read ends with the system's
// message or with the exact report; afterwards the port can be opened at
// once, no thread or descriptor is left behind, "Fiscal.bin" holds what the
// reader received (or the previous read's bytes when the read broke off),
// and the previous report stays shown and saved until a good one replaces
// it. Then a soak: many reads in one process with faults drawn from a
// seeded generator, and a device that floods the line with garbage.
//
// The soak's size and the garbage time come from the environment, so the
// long runs can be made by hand (see README, "Reliability"):
//   TALLYRA_SOAK_READS (default 24), TALLYRA_SOAK_SEED (default 9),
//   TALLYRA_GARBAGE_SECONDS (default 2; the session then keeps the
//   product's 5-second answer timer when it is 10 or more).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "app/ReportDecoding.h"
#include "app/ReportFile.h"
#include "app/TBaseFormCore.h"
#include "common/CurrentDirGuard.h"
#include "common/TempDir.h"
#include "link/SerialPort.h"
#include "reader/TReadBytesPL.h"
#include "report/SessionOnPort.h"
#include "report/TReportSession.h"
#include "sim/PtyPair.h"
#include "sim/ReportStream.h"
#include "sim/TSimEcr.h"

namespace tallyra::report {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The base form as the main window and the command line use it: the
// decoded report stays until the next good read replaces it.
class ReadForm final : public app::TBaseFormCore {
 public:
  using TBaseFormCore::TBaseFormCore;
  void DecodeReport(reader::TMemoryStream& stream) override { app::DecodeReportStream(stream, Report); }
  app::TDecodedReport Report;
};

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

std::size_t Entries(const char* folder) {
  std::error_code ignored;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(folder, ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    ++n;
  }
  return n;
}

// Threads and descriptors of this process. A joined thread can linger in
// the task list for a moment, so a check waits briefly for the count.
std::size_t Threads() { return Entries("/proc/self/task"); }
std::size_t Descriptors() { return Entries("/proc/self/fd"); }

bool SettlesTo(const std::function<std::size_t()>& count, std::size_t expected) {
  const auto deadline = Clock::now() + 2s;
  while (count() != expected) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

long PeakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where and how a read ended.
enum class Ending { Report, SessionMessage, ReadMessage, Hang };

struct ReadResult {
  Ending End = Ending::Hang;
  std::string Message;
};

const char* EndingName(Ending e) {
  switch (e) {
    case Ending::Report: return "report";
    case Ending::SessionMessage: return "session message";
    case Ending::ReadMessage: return "read message";
    case Ending::Hang: return "hang";
  }
  return "?";
}

// The faults of the simulated ECR, each switched on before a read.
enum class Fault {
  None,
  Silent,            // answers nothing during the session
  CorruptBlocks,     // wrong check values on its next blocks
  StallBlocks,       // pauses of 150 ms inside its next blocks
  RefuseBlocks,      // NAKs the PC's next blocks
  LeadingGarbage,    // bytes before the LF of every block
  RefusesReport,     // answers the report command with "E"
  WrongStreamSum,    // the report stream's sum is off by one
  HangUpInTake,      // line cut inside a take answer
  HangUpAfterCommand,// line cut after a command block
  HangUpAtConfirmation,  // line cut at "U;", after the "D" to the report command
  HangUpInReport,    // line cut inside the report stream
  SilentAfterItsD,   // answers the report command "D", then nothing
};

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::None: return "none";
    case Fault::Silent: return "silent ECR";
    case Fault::CorruptBlocks: return "corrupt blocks";
    case Fault::StallBlocks: return "stalled blocks";
    case Fault::RefuseBlocks: return "refused blocks";
    case Fault::LeadingGarbage: return "garbage before blocks";
    case Fault::RefusesReport: return "report refused";
    case Fault::WrongStreamSum: return "wrong stream sum";
    case Fault::HangUpInTake: return "line cut in a take answer";
    case Fault::HangUpAfterCommand: return "line cut after a command";
    case Fault::HangUpAtConfirmation: return "line cut at the confirmation";
    case Fault::HangUpInReport: return "line cut in the report";
    case Fault::SilentAfterItsD: return "silent after its D";
  }
  return "?";
}

bool CutsTheLine(Fault f) {
  return f == Fault::HangUpInTake || f == Fault::HangUpAfterCommand || f == Fault::HangUpAtConfirmation ||
         f == Fault::HangUpInReport;
}

const TReportMessages kMessages;
constexpr auto kAnswerLimit = 700ms;
constexpr auto kReadLimit = 3s;
const std::string kInvalidSum = "Invalid check sum !";
const std::string kLineGone = "Read error: 5 !";
const std::string kNoResponse = kMessages.NoResponseFromECR;
const std::string kNoReports = kMessages.NoReportInTheInterval;

// One machine: the port (a symlink that stays while simulated ECRs come
// and go, as a device name does), the ECR on it, the folder that holds
// "Fiscal.bin" and the saved reports, and the form that shows the report.
class ReadBench {
 public:
  explicit ReadBench(std::chrono::milliseconds answerLimit = kAnswerLimit)
      : cwd_(folder_.Path()), port_(folder_.File("ttyECR")), form_(folder_.File("tallyra.ini")) {
    setup_.AnswerTimeLimit = answerLimit;
    setup_.ConfirmTimeLimit = answerLimit;
    setup_.ServerPause = 5ms;
    setup_.TimeOutPause = 5ms;
    setup_.Server.DestroyPauseMs = 0;
    form_.ComPort = port_;
    form_.Speed = 38400;
    form_.ReadLimits = reader::TReadLimits::AllWithin(kReadLimit);
  }

  const std::string& Port() const { return port_; }
  sim::TSimEcr& Ecr() { return *ecr_; }
  ReadForm& Form() { return form_; }
  std::string Folder() const { return folder_.Path().string(); }
  std::string FiscalFile() const { return FileText(folder_.File(reader::TReadBytesPL::kFiscalFileName)); }

  /// A fresh simulated ECR on the port with `data` as its report.
  void NewEcr(const std::string& data, int checkSumSize) {
    ecr_.reset();
    sim::TSimOptions options;
    options.linkPath = port_;
    options.reportData = data;
    options.checkSumSize = checkSumSize;
    options.baud = 38400;
    ecr_ = std::make_unique<sim::TSimEcr>(options);
    form_.CheckSumSize = checkSumSize;
  }
  void DropEcr() { ecr_.reset(); }

  /// The session, then (when the ECR accepted) the read hook, the decoding
  /// and the save. Each part is bounded: a session that has not ended 10 s
  /// after its answer limit counts as a hang and is ended by force.
  ReadResult Read(std::chrono::milliseconds sessionBound = 10s) {
    ReadResult result;
    const TSessionRun run =
        testing::RunZReportSession(port_, form_.Speed, kMessages, setup_, setup_.AnswerTimeLimit + sessionBound);
    if (run.How == TSessionRunEnd::StartFailed) return {Ending::SessionMessage, run.Message};
    if (run.How != TSessionRunEnd::Finished) return {Ending::Hang, "session"};
    if (!run.Accepted()) return {Ending::SessionMessage, run.Message};
    const auto started = Clock::now();
    try {
      form_.ReadReportBytes(nullptr, form_.Stream);
      if (Clock::now() - started > kReadLimit + 5s) return {Ending::Hang, "read"};
      form_.DecodeReport(form_.Stream);
      app::SaveReportLines(Folder(), form_.Report.ReportFileName, form_.Report.Lines, true);
    } catch (const std::exception& error) {
      return {Ending::ReadMessage, error.what()};
    }
    return {Ending::Report, {}};
  }

  /// A read whose session must be accepted (the read may still fail): the
  /// session has the product's own answer limits, so that a slow machine
  /// cannot end it early. The shortened limits are for the sessions that
  /// must run into them.
  ReadResult ReadAccepted() {
    const TReportSessionSetup shortened = setup_;
    setup_.AnswerTimeLimit = TReportSessionSetup{}.AnswerTimeLimit;
    setup_.ConfirmTimeLimit = TReportSessionSetup{}.ConfirmTimeLimit;
    const ReadResult result = Read();
    setup_ = shortened;
    return result;
  }

  /// True when the port can be opened exclusively right now.
  bool PortIsFree() const {
    link::SerialPort port;
    return port.Open(port_) == 0;
  }

  /// Switches `fault` on for the next read.
  void Arm(Fault fault, std::mt19937& random) {
    sim::TSimEcr& ecr = *ecr_;
    switch (fault) {
      case Fault::None: break;
      case Fault::Silent: ecr.SetSilent(true); break;
      case Fault::CorruptBlocks: ecr.CorruptNextBlocks(1 + static_cast<int>(random() % 3)); break;
      case Fault::StallBlocks: ecr.StallNextBlocks(1 + static_cast<int>(random() % 2)); break;
      case Fault::RefuseBlocks: ecr.RefuseNextBlocks(1 + static_cast<int>(random() % 12)); break;
      case Fault::LeadingGarbage: {
        std::string garbage(1 + random() % 40, '\0');
        for (char& c : garbage) {
          do c = static_cast<char>(random()); while (c == '\n');
        }
        ecr.SetLeadingBytes(garbage);
        break;
      }
      case Fault::RefusesReport: ecr.AddRule("W.*", "E"); break;
      case Fault::WrongStreamSum: ecr.SetWrongStreamSum(true); break;
      case Fault::HangUpInTake: ecr.HangUpAt(sim::TSimHangUp::InTakeAnswer); break;
      case Fault::HangUpAfterCommand: ecr.HangUpAt(sim::TSimHangUp::AfterCommand); break;
      case Fault::HangUpAtConfirmation: ecr.HangUpAt(sim::TSimHangUp::AtConfirmation); break;
      case Fault::HangUpInReport: ecr.HangUpAt(sim::TSimHangUp::InReport); break;
      case Fault::SilentAfterItsD: ecr.FallSilentAfter("W16;1;.*"); break;
    }
  }

  /// Switches every fault off again (the ECR keeps its report).
  void Disarm(Fault fault) {
    sim::TSimEcr& ecr = *ecr_;
    ecr.SetSilent(false);
    ecr.SetEcrSilent(0, false);
    ecr.CorruptNextBlocks(0);
    ecr.StallNextBlocks(0);
    ecr.RefuseNextBlocks(0);
    ecr.SetLeadingBytes({});
    ecr.SetWrongStreamSum(false);
    ecr.HangUpAt(sim::TSimHangUp::Never);
    if (fault == Fault::RefusesReport) ecr.SetRules(sim::DefaultSimRules());
  }

 private:
  testing::TempDir folder_;
  testing::CurrentDirGuard cwd_;
  std::string port_;
  TReportSessionSetup setup_;
  ReadForm form_;
  std::unique_ptr<sim::TSimEcr> ecr_;
};

// What a good read of `data` leaves: the report decoded from it, and
// "Fiscal.bin" with the data and its sum.
app::TDecodedReport Decoded(const std::string& data) {
  app::TDecodedReport report;
  app::DecodeReportStream(data, report);
  return report;
}

std::string FiscalBytes(const std::string& data, int checkSumSize, bool wrongSum = false) {
  std::string stream = sim::BuildReportStream(data, checkSumSize, wrongSum);
  stream.resize(stream.size() - sim::kReportEndMarkLength);
  return stream;
}

// The report data of read number `n`: the sample with a line that makes
// each report's bytes and sum differ. A sum whose last byte is a line feed
// would join the end mark, and the reader would take the wrong bytes as
// the sum: no read can get such a report right, so the line then gets one
// more blank.
std::string ReportData(int n) {
  const std::string sample = sim::SampleReportData();
  const std::size_t lastLine = sample.rfind("\r\n", sample.size() - 3) + 2;
  std::string line = "  READ " + std::to_string(n);
  for (;;) {
    std::string data = sample;
    data.insert(lastLine, line + "\r\n");
    if ((sim::ReportSum(data) & 0xFF) != 0x0A) return data;
    line += ' ';
  }
}

// ---------------------------------------------------------------------------
// Every fault switch, once each, with the exact ending it must have.

struct FaultCase {
  const char* name;
  Fault fault;
  int amount;  // blocks for corrupt, stall and refuse
  Ending end;
  std::string message;  // empty: any text
};

class ReadFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ReadFaults, EndWithTheMessageAndLeaveThePortFreeAndTheFilesRight) {
  const FaultCase& c = GetParam();
  ReadBench bench;
  bench.NewEcr(ReportData(1), 2);
  // A good read first: its report and raw bytes are "the previous" ones.
  ASSERT_EQ(bench.ReadAccepted().End, Ending::Report);
  const app::TDecodedReport previous = bench.Form().Report;
  const std::string previousFiscal = bench.FiscalFile();
  const std::string savedPath = app::ReportFilePath(bench.Folder(), previous.ReportFileName);
  const std::string previousSaved = FileText(savedPath);
  ASSERT_EQ(previousFiscal, FiscalBytes(ReportData(1), 2));

  const std::size_t threads = Threads();
  const std::size_t descriptors = Descriptors();
  bench.Ecr().SetReportData(ReportData(2));
  sim::TSimEcr& ecr = bench.Ecr();
  switch (c.fault) {
    case Fault::CorruptBlocks: ecr.CorruptNextBlocks(c.amount); break;
    case Fault::StallBlocks: ecr.StallNextBlocks(c.amount); break;
    case Fault::RefuseBlocks: ecr.RefuseNextBlocks(c.amount); break;
    default: {
      std::mt19937 random(1);
      bench.Arm(c.fault, random);
    }
  }
  // Only the sessions that must run out of time get the shortened limits.
  const bool runsOutOfTime = c.end == Ending::SessionMessage && c.message == kNoResponse;
  const ReadResult result = runsOutOfTime ? bench.Read() : bench.ReadAccepted();
  EXPECT_EQ(EndingName(result.End), std::string(EndingName(c.end))) << result.Message;
  if (!c.message.empty()) { EXPECT_EQ(result.Message, c.message); }

  // The port is free at once (a cut line has no port left to open).
  if (!CutsTheLine(c.fault)) {
    EXPECT_TRUE(bench.PortIsFree());
    EXPECT_TRUE(SettlesTo(Threads, threads)) << Threads() << " threads, " << threads << " before";
    EXPECT_TRUE(SettlesTo(Descriptors, descriptors));
  }
  const bool readRan = c.end == Ending::Report || c.fault == Fault::WrongStreamSum;
  if (c.end == Ending::Report) {
    EXPECT_EQ(bench.Form().Stream.Bytes(), ReportData(2));
    EXPECT_EQ(bench.Form().Report.Lines, Decoded(ReportData(2)).Lines);
    EXPECT_EQ(bench.FiscalFile(), FiscalBytes(ReportData(2), 2));
  } else {
    // The previous report stays shown and saved.
    EXPECT_EQ(bench.Form().Report.Lines, previous.Lines);
    EXPECT_EQ(FileText(savedPath), previousSaved);
    // "Fiscal.bin" holds what a completed read received, wrong sum and all;
    // a session that failed, or a read that broke off, leaves the previous.
    EXPECT_EQ(bench.FiscalFile(), readRan ? FiscalBytes(ReportData(2), 2, true) : previousFiscal);
  }

  // The next read works: on the same ECR, or on a new one behind the same
  // port name after a cut line.
  if (CutsTheLine(c.fault)) {
    bench.NewEcr(ReportData(3), 2);
    // With a new ECR in place of the dead one, nothing of ours remains.
    EXPECT_TRUE(SettlesTo(Threads, threads)) << Threads() << " threads, " << threads << " before";
    EXPECT_TRUE(SettlesTo(Descriptors, descriptors));
  } else {
    bench.Disarm(c.fault);
    bench.Ecr().SetReportData(ReportData(3));
  }
  EXPECT_EQ(bench.ReadAccepted().End, Ending::Report);
  EXPECT_EQ(bench.Form().Stream.Bytes(), ReportData(3));
  bench.DropEcr();
}

const std::string kStillSending = kMessages.EcrStillSending;

INSTANTIATE_TEST_SUITE_P(
    EveryFaultSwitch, ReadFaults,
    ::testing::Values(
        FaultCase{"SilentEcr", Fault::Silent, 0, Ending::SessionMessage, kNoResponse},
        FaultCase{"OneCorruptBlock", Fault::CorruptBlocks, 1, Ending::Report, ""},
        FaultCase{"EveryBlockCorrupt", Fault::CorruptBlocks, 1000, Ending::SessionMessage, kNoResponse},
        FaultCase{"OneStalledBlock", Fault::StallBlocks, 1, Ending::Report, ""},
        FaultCase{"EveryBlockStalled", Fault::StallBlocks, 1000, Ending::SessionMessage, kNoResponse},
        FaultCase{"EightRefusedBlocks", Fault::RefuseBlocks, 8, Ending::Report, ""},
        FaultCase{"EveryBlockRefused", Fault::RefuseBlocks, 1000, Ending::SessionMessage, kNoResponse},
        FaultCase{"GarbageBeforeBlocks", Fault::LeadingGarbage, 0, Ending::Report, ""},
        FaultCase{"ReportRefused", Fault::RefusesReport, 0, Ending::SessionMessage, kNoReports},
        FaultCase{"WrongStreamSum", Fault::WrongStreamSum, 0, Ending::ReadMessage, kInvalidSum},
        FaultCase{"LineCutInATakeAnswer", Fault::HangUpInTake, 0, Ending::SessionMessage, kNoResponse},
        FaultCase{"LineCutAfterACommand", Fault::HangUpAfterCommand, 0, Ending::SessionMessage, kNoResponse},
        // The ECR had accepted: a line that went is no "no reports".
        FaultCase{"LineCutAtTheConfirmation", Fault::HangUpAtConfirmation, 0, Ending::SessionMessage, kNoResponse},
        FaultCase{"LineCutInTheReport", Fault::HangUpInReport, 0, Ending::ReadMessage, kLineGone},
        // Nothing bounds the confirmation but its own limit.
        FaultCase{"SilentAfterItsD", Fault::SilentAfterItsD, 0, Ending::SessionMessage, kNoResponse}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A read with no report coming: the deadline ends it with "Not enough
// bytes !" and "Fiscal.bin" is written empty.
TEST(ReadDeadline, NoBytesEndWithNotEnoughBytesAndAnEmptyFiscalFile) {
  ReadBench bench;
  bench.Form().ReadLimits = reader::TReadLimits::AllWithin(300ms);
  bench.Form().ComPort = bench.Port();
  bench.NewEcr(ReportData(1), 4);
  bench.Ecr().SetSilent(true);
  try {
    bench.Form().ReadReportBytes(nullptr, bench.Form().Stream);
    FAIL() << "the read ended without an error";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Not enough bytes !");
  }
  EXPECT_EQ(bench.FiscalFile(), "");
  EXPECT_TRUE(bench.PortIsFree());
}

// ---------------------------------------------------------------------------
// The soak: reads one after the other in one process, each with a fault
// drawn from a seeded generator. A read may end with a message only where
// its fault allows one; a good read's report must be byte-exact; no read
// may hang. Leaks show in the AddressSanitizer build, which checks at exit.

bool Allowed(Fault fault, const ReadResult& r) {
  switch (fault) {
    case Fault::None:
    case Fault::LeadingGarbage:
      return r.End == Ending::Report;
    case Fault::Silent:
    case Fault::HangUpInTake:
    case Fault::HangUpAfterCommand:
    case Fault::HangUpAtConfirmation:
    case Fault::SilentAfterItsD:
      return r.End == Ending::SessionMessage && r.Message == kNoResponse;
    case Fault::CorruptBlocks:
    case Fault::StallBlocks:
    case Fault::RefuseBlocks:
      // A few may be overcome by repetition; otherwise no answer in time.
      return r.End == Ending::Report || (r.End == Ending::SessionMessage && r.Message == kNoResponse);
    case Fault::RefusesReport:
      return r.End == Ending::SessionMessage && r.Message == kNoReports;
    case Fault::WrongStreamSum:
      return r.End == Ending::ReadMessage && r.Message == kInvalidSum;
    case Fault::HangUpInReport:
      return r.End == Ending::ReadMessage && r.Message == kLineGone;
  }
  return false;
}

TEST(ReadSoak, ReadsWithRandomFaultsEndRightAndGoodReportsAreExact) {
  const int reads = EnvNumber("TALLYRA_SOAK_READS", 24);
  const int seed = EnvNumber("TALLYRA_SOAK_SEED", 9);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  constexpr Fault kFaults[] = {
      Fault::None,          Fault::Silent,         Fault::CorruptBlocks,      Fault::StallBlocks,
      Fault::RefuseBlocks,  Fault::LeadingGarbage, Fault::RefusesReport,      Fault::WrongStreamSum,
      Fault::HangUpInTake,  Fault::HangUpAfterCommand, Fault::HangUpInReport,
  };
  ReadBench bench;
  std::map<std::string, int> byKind;
  std::map<std::string, int> endings;
  int failures = 0;
  int goodReports = 0;
  auto longest = Clock::duration::zero();
  const auto soakStart = Clock::now();
  for (int n = 0; n < reads; ++n) {
    // Half the reads without a fault, the rest spread over the switches.
    const Fault fault = random() % 2 == 0 ? Fault::None : kFaults[1 + random() % (std::size(kFaults) - 1)];
    const int checkSumSize = random() % 2 == 0 ? 2 : 4;
    const std::string data = ReportData(n);
    bench.NewEcr(data, checkSumSize);
    bench.Arm(fault, random);
    const auto started = Clock::now();
    const ReadResult result =
        fault == Fault::None || fault == Fault::LeadingGarbage ? bench.ReadAccepted() : bench.Read();
    longest = std::max(longest, Clock::now() - started);
    ++byKind[FaultName(fault)];
    ++endings[EndingName(result.End)];
    bool ok = Allowed(fault, result);
    if (ok && result.End == Ending::Report) {
      ++goodReports;
      ok = bench.Form().Stream.Bytes() == data && bench.FiscalFile() == FiscalBytes(data, checkSumSize) &&
           bench.Form().Report.Lines == Decoded(data).Lines;
    }
    if (!CutsTheLine(fault)) ok = ok && bench.PortIsFree();
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "read " << n << " (" << FaultName(fault) << ", sum " << checkSumSize
                    << ") ended with " << EndingName(result.End) << ": " << result.Message;
    }
  }
  bench.DropEcr();
  const double seconds = std::chrono::duration<double>(Clock::now() - soakStart).count();
  std::printf("soak: %d reads (seed %d) in %.1f s, longest %.2f s, %d good reports, %d failures, "
              "peak memory %ld KiB\n",
              reads, seed, seconds, std::chrono::duration<double>(longest).count(), goodReports,
              failures, PeakMemoryKiB());
  for (const auto& [kind, count] : byKind) std::printf("soak:   fault %-28s %d\n", kind.c_str(), count);
  for (const auto& [end, count] : endings) std::printf("soak:   ended with %-24s %d\n", end.c_str(), count);
  EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// A device that floods the line at full pseudo-terminal speed: with random
// bytes, with a block that never ends (it answers each take with an LF and
// then never sends a CR), or with block starts only. Every session on it
// finds the line busy before its first take and ends, in its answer time,
// with the message of an ECR that is still sending (not a bare "No response
// from the ECR!"), and once the flood stops, the next read on the same port
// name works.

enum class Flood { RandomBytes, EndlessBlock, BlockStartsOnly };

class GarbageDevice final {
 public:
  GarbageDevice(const std::string& linkPath, Flood flood)
      : pair_(linkPath), flood_(flood), thread_([this] { Run(); }) {}
  ~GarbageDevice() {
    stop_ = true;
    thread_.join();
  }
  std::uint64_t Sent() const { return sent_; }

 private:
  void Fill(char (&buffer)[4096], std::mt19937& random, bool blockStart) {
    for (std::size_t i = 0; i < sizeof buffer; ++i) {
      switch (flood_) {
        case Flood::RandomBytes: buffer[i] = static_cast<char>(random()); break;
        case Flood::EndlessBlock: buffer[i] = blockStart && i == 0 ? '\n' : 'A'; break;
        case Flood::BlockStartsOnly: buffer[i] = i % 8 == 0 ? '\n' : '7'; break;
      }
    }
  }
  void Run() {
    std::mt19937 random(5);
    char buffer[4096];
    bool taken = false;  // a take message came: answer it with an LF
    while (!stop_) {
      pollfd p{pair_.MasterFd(), POLLOUT | POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      if (p.revents & POLLIN) {
        char drain[4096];
        const ssize_t n = ::read(pair_.MasterFd(), drain, sizeof drain);  // what the PC sends
        if (n > 0 && std::string_view(drain, static_cast<std::size_t>(n)).find('\x11') != std::string_view::npos) {
          taken = true;
        }
      }
      if (p.revents & POLLOUT) {
        Fill(buffer, random, std::exchange(taken, false));
        const ssize_t n = ::write(pair_.MasterFd(), buffer, sizeof buffer);
        if (n > 0) sent_ += static_cast<std::uint64_t>(n);
      }
    }
  }

  sim::PtyPair pair_;
  const Flood flood_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

class GarbageLine : public ::testing::TestWithParam<Flood> {};

TEST_P(GarbageLine, SessionsEndWithAMessageInTimeAndTheNextReadWorks) {
  const int seconds = EnvNumber("TALLYRA_GARBAGE_SECONDS", 2);
  // The long run by hand keeps the product's 5-second answer timer.
  const std::chrono::milliseconds answerLimit = seconds >= 10 ? TTimeToLive::kAnswerTimeLimit : 300ms;
  ReadBench bench(answerLimit);
  std::size_t threads = 0;  // after the first session (sanitizer runtimes start threads of their own)
  int sessions = 0;
  int stillSending = 0;
  std::uint64_t sent = 0;
  auto longest = Clock::duration::zero();
  {
    GarbageDevice device(bench.Port(), GetParam());
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    do {
      const auto started = Clock::now();
      const ReadResult result = bench.Read(2s);
      longest = std::max(longest, Clock::now() - started);
      ++sessions;
      EXPECT_EQ(EndingName(result.End), std::string(EndingName(Ending::SessionMessage)));
      // Said as still sending when the flood's bytes wait on the line at
      // the first take; a session whose first take came before the
      // flooding thread ran says only that nothing answered.
      EXPECT_TRUE(result.Message == kStillSending || result.Message == kNoResponse) << result.Message;
      if (result.Message == kStillSending) ++stillSending;
      EXPECT_TRUE(bench.PortIsFree());
      if (sessions == 1) threads = Threads() - 1;  // the device's thread goes with it
    } while (Clock::now() < end);
    sent = device.Sent();
  }
  EXPECT_GT(stillSending, 0) << "no session saw the flood on the line";
  std::printf("garbage: %d s, %llu bytes, %d sessions, longest %.2f s, each ended with \"%s\", "
              "peak memory %ld KiB\n",
              seconds, static_cast<unsigned long long>(sent), sessions,
              std::chrono::duration<double>(longest).count(), kStillSending.c_str(), PeakMemoryKiB());
  EXPECT_TRUE(SettlesTo(Threads, threads));
  bench.NewEcr(ReportData(7), 4);
  EXPECT_EQ(bench.ReadAccepted().End, Ending::Report);
  EXPECT_EQ(bench.Form().Stream.Bytes(), ReportData(7));
  bench.DropEcr();
}

INSTANTIATE_TEST_SUITE_P(Floods, GarbageLine,
                         ::testing::Values(Flood::RandomBytes, Flood::EndlessBlock, Flood::BlockStartsOnly),
                         [](const ::testing::TestParamInfo<Flood>& info) {
                           switch (info.param) {
                             case Flood::RandomBytes: return std::string("RandomBytes");
                             case Flood::EndlessBlock: return std::string("EndlessBlock");
                             case Flood::BlockStartsOnly: return std::string("BlockStartsOnly");
                           }
                           return std::string("?");
                         });

}  // namespace
}  // namespace tallyra::report
