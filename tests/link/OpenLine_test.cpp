// OpenLine: any port name to an open line or the port's error, with the
// limits it is given; and the line factory through which the
// communication object gets its line.
#include "link/OpenLine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "common/RawPty.h"
#include "link/ECommError.h"
#include "link/TSimpleComObject.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;

TEST(OpenLine, EveryKindOfNameGivesALineOrThePortsError) {
  testing::RawPty device;
  const struct {
    std::string name;
    PortError error;
  } cases[] = {
      {device.SlavePath(), 0},
      {"/dev/tallyra-no-such-port", ENOENT},
      {"tallyra-no-such-name", ENOENT},  // /dev/tallyra-no-such-name
      {"/dev/null", ENOTTY},
      {"tcp://127.0.0.1", EINVAL},       // no port number
      {"rfc2217://[::1:2000", EINVAL},   // unclosed bracket
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LineOpening opening = OpenLine(c.name);
    EXPECT_EQ(opening.Error, c.error);
    EXPECT_EQ(opening.Opened != nullptr, c.error == 0);
    if (opening.Opened) { EXPECT_TRUE(opening.Opened->IsOpen()); }
  }
}

TEST(OpenLine, ALineIsItsOpenersAloneUntilItCloses) {
  testing::RawPty device;
  LineOpening first = OpenLine(device.SlavePath());
  ASSERT_EQ(first.Error, 0);
  EXPECT_EQ(OpenLine(device.SlavePath()).Error, EBUSY);
  first.Opened->Close();
  EXPECT_FALSE(first.Opened->IsOpen());
  EXPECT_EQ(OpenLine(device.SlavePath()).Error, 0);
}

TEST(OpenLine, AWriteTheDeviceDoesNotTakeFailsOnceItStalls) {
  testing::RawPty device;  // never reads what the port writes
  LineLimits limits;
  limits.WriteStall = 200ms;
  const LineOpening opening = OpenLine(device.SlavePath(), limits);
  ASSERT_EQ(opening.Error, 0);
  ASSERT_EQ(opening.Opened->Configure(38400), 0);
  const std::string flood(4 << 20, 'x');  // far more than the terminal's queues hold
  EXPECT_EQ(opening.Opened->Write(flood), ETIMEDOUT);
  // Gone, the device lets the close pass without waiting for the output.
  device.HangUp();
}

TEST(OpenLine, TheCommunicationObjectOpensThePathOfItsNameThroughItsFactory) {
  std::vector<std::string> asked;
  const LineFactory refusing = [&asked](const std::string& name) {
    asked.push_back(name);
    return LineOpening{nullptr, EACCES};
  };
  TSimpleComObject com(refusing);
  com.PortName = "COM3";
  com.SetSpeed(9600);
  try {
    com.Open();
    ADD_FAILURE() << "opened";
  } catch (const ECommError& e) {
    EXPECT_EQ(e.SystemError, EACCES);
    EXPECT_EQ(std::string(e.what()).rfind("Unable to open port /dev/ttyS2!\nPermission denied", 0), 0u) << e.what();
  }
  EXPECT_EQ(asked, std::vector<std::string>{"/dev/ttyS2"});
  EXPECT_FALSE(com.IsOpen());
}

}  // namespace
}  // namespace tallyra::link
