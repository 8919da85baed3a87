// tallyra-cli against scripted RFC 2217 servers on 127.0.0.1 that do not
// behave: one that refuses a speed (detect goes on), and ones that break
// the Telnet protocol or refuse binary transmission (the program ends at
// once with the fault's message instead of waiting or filling memory).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "cli/ProgramCopy.h"
#include "common/FakeComPortServer.h"
#include "common/TempDir.h"

namespace tallyra {
namespace {

using testing::FakeComPortServer;
using testing::SpeedAnswer;
using testing::TempDir;

using testing::Contains;
using testing::kExitOk;
using testing::kExitFailure;
using Result = testing::CliResult;



Result RunCli(const std::vector<std::string>& args) {
  TempDir work;
  return testing::RunCli(TALLYRA_CLI_PATH, args, work.Path().string());
}

TEST(CliRfc2217Server, DetectSkipsASpeedTheServerDoesNotConfirm) {
  FakeComPortServer server({{38400, SpeedAnswer::Other}}, 19200);
  const Result found = RunCli({"detect", "--port", server.Name()});
  EXPECT_EQ(found.Status, kExitOk) << found.Err;
  EXPECT_EQ(found.Out, server.Name() + " 19200\n");
  EXPECT_TRUE(Contains(found.Err, "Trying " + server.Name() + " at 38400 ...\n")) << found.Err;
  EXPECT_TRUE(Contains(found.Err, server.Name() + " at 38400 skipped; trying the other speeds.\nTrying " +
                                      server.Name() + " at 19200 ...\n"))
      << found.Err;
}

// Each server sends its bytes at once, 8 MB where it floods: the read
// ends with the fault's text, not with the 5 s limit's "Connection timed
// out", whatever the machine's load.
TEST(CliRfc2217Server, AReadFromAServerThatBreaksTheProtocolEndsWithTheFault) {
  const std::string flood(8 << 20, 'x');
  const std::string agreed("\xFF\xFD\x2C\xFF\xFB\x00\xFF\xFD\x00", 9);
  const struct {
    const char* name;
    std::string greeting;
    const char* message;
  } cases[] = {
      {"IAC SB and 8 MB", "\xFF\xFA" + flood, "The server sent a Telnet subnegotiation longer than 512 bytes"},
      {"8 MB before the COM port option", flood,
       "The server sent more than 4096 bytes before it took serial port control (RFC 2217)"},
      {"binary refused", std::string("\xFF\xFD\x2C\xFF\xFC\x00\xFF\xFD\x00", 9),
       "The server did not agree to Telnet binary transmission (BINARY) both ways"},
      {"IAC SB inside a subnegotiation", agreed.substr(0, 3) + "\xFF\xFA\x2C\x65\xFF\xFA" + agreed,
       "The server sent a malformed Telnet sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComPortServer server({}, 0, c.greeting);
    const Result read = RunCli({"read", "--port", server.Name(), "--speed", "38400", "--z", "1", "2", "--quiet"});
    EXPECT_EQ(read.Status, kExitFailure);
    EXPECT_TRUE(Contains(read.Err, server.Name())) << read.Err;
    EXPECT_TRUE(Contains(read.Err, c.message)) << read.Err;
  }
}

}  // namespace
}  // namespace tallyra
