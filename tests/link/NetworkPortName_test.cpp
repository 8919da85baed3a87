#include <gtest/gtest.h>

#include "common/CaseNames.h"
#include "link/NetworkPortName.h"
#include "link/OpenLine.h"

namespace tallyra::link {
namespace {

struct NameCase {
  const char* Name;
  bool Valid;
  TNetworkLineKind Kind;
  const char* Host;
  int Port;
};

class NetworkPortNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(NetworkPortNames, AreSplitIntoKindHostAndPort) {
  const NameCase& c = GetParam();
  EXPECT_TRUE(IsNetworkPortName(c.Name));
  const auto parsed = ParseNetworkPortName(c.Name);
  ASSERT_EQ(parsed.has_value(), c.Valid);
  if (!c.Valid) return;
  EXPECT_EQ(parsed->Kind, c.Kind);
  EXPECT_EQ(parsed->Host, c.Host);
  EXPECT_EQ(parsed->Port, c.Port);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NetworkPortNames,
    ::testing::Values(NameCase{"tcp://127.0.0.1:2000", true, TNetworkLineKind::RawTcp, "127.0.0.1", 2000},
                      NameCase{"rfc2217://ecr-server.local:7001", true, TNetworkLineKind::Rfc2217, "ecr-server.local", 7001},
                      NameCase{"TCP://[::1]:2000", true, TNetworkLineKind::RawTcp, "::1", 2000},
                      NameCase{"rfc2217://[fe80::1%eth0]:65535/", true, TNetworkLineKind::Rfc2217, "fe80::1%eth0", 65535},
                      NameCase{"tcp://host", false, {}, "", 0},
                      NameCase{"tcp://:2000", false, {}, "", 0},
                      NameCase{"tcp://host:0", false, {}, "", 0},
                      NameCase{"tcp://host:65536", false, {}, "", 0},
                      NameCase{"tcp://host:20x0", false, {}, "", 0},
                      NameCase{"tcp://::1:2000", false, {}, "", 0},
                      NameCase{"tcp://[::1:2000", false, {}, "", 0},
                      NameCase{"tcp://[host]:2000", false, {}, "", 0},
                      NameCase{"tcp://a b:2000", false, {}, "", 0},
                      NameCase{"tcp://host:2000/dev", false, {}, "", 0},
                      NameCase{"rfc2217://ecr_1.shop-7.example:7001", true, TNetworkLineKind::Rfc2217, "ecr_1.shop-7.example", 7001},
                      NameCase{"tcp://[::ffff:10.0.0.5]:7000", true, TNetworkLineKind::RawTcp, "::ffff:10.0.0.5", 7000},
                      NameCase{"tcp://user@host:7000", false, {}, "", 0},
                      NameCase{"tcp://user:secret@host:7000", false, {}, "", 0},
                      NameCase{"tcp://host?x=1:7000", false, {}, "", 0},
                      NameCase{"tcp://host%20:7000", false, {}, "", 0},
                      NameCase{"tcp://.host:7000", false, {}, "", 0},
                      NameCase{"tcp://host..local:7000", false, {}, "", 0},
                      NameCase{"tcp://[::1%]:7000", false, {}, "", 0},
                      NameCase{"tcp://[::g]:7000", false, {}, "", 0}),
    [](const auto& info) { return testing::CaseName(info.index, info.param.Name); });

TEST(NetworkPortName, OtherNamesAreLocalPorts) {
  for (const char* name : {"COM1", "/dev/ttyUSB0", "ttyS0", "tcp:/host:1", "udp://host:1", "tcp//x:1"}) {
    EXPECT_FALSE(IsNetworkPortName(name)) << name;
    EXPECT_FALSE(ParseNetworkPortName(name).has_value()) << name;
  }
}

TEST(NetworkPortName, KeepsItsNameAsThePathWhileLocalNamesBecomeDevices) {
  EXPECT_EQ(PortPath("rfc2217://[::1]:2000"), "rfc2217://[::1]:2000");
  EXPECT_EQ(PortPath("COM3"), "/dev/ttyS2");
  EXPECT_EQ(PortPath("ttyUSB0"), "/dev/ttyUSB0");
}

}  // namespace
}  // namespace tallyra::link
