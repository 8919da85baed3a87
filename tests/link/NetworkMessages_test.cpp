// What the user reads when a serial device server fails: which server,
// and what it did, in place of the system's bare error text.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "link/NetLineFaults.h"
#include "link/NetworkMessages.h"
#include "link/PortFailureReason.h"

namespace tallyra::link {
namespace {

struct FailureCase {
  const char* Name;
  std::string Port;
  int Error;
  std::int32_t Speed;
  std::string Expected;  // "" when the system's own text stays
};

class NetworkFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NetworkFailure, NamesTheServerAndWhatItDid) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(NetworkFailureText(c.Port, c.Error, c.Speed), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NetworkFailure,
    ::testing::Values(
        FailureCase{"ServerClosed", "tcp://ecr:7000", ECONNRESET, 0, "The server tcp://ecr:7000 closed the connection."},
        FailureCase{"BrokenPipe", "rfc2217://ecr:7001", EPIPE, 9600,
                    "The server rfc2217://ecr:7001 closed the connection."},
        FailureCase{"TurnedAway", "tcp://10.0.0.5:7000", EUSERS, 0,
                    "The server tcp://10.0.0.5:7000 turned this program away at once: another client is using its "
                    "line, or it lets only one client in at a time."},
        FailureCase{"SpeedNotAccepted", "rfc2217://ecr:7001", EINVAL, 14400,
                    "The server rfc2217://ecr:7001 did not accept 14400 baud."},
        FailureCase{"NoPortControl", "rfc2217://[::1]:7001", EPROTONOSUPPORT, 38400,
                    "The server rfc2217://[::1]:7001 does not offer serial port control (RFC 2217). If it passes "
                    "the line's bytes as they are, use tcp://[::1]:7001 and set the speed on the server."},
        FailureCase{"MalformedName", "tcp://user@ecr:7000", EINVAL, 0,
                    "tcp://user@ecr:7000 is not a network port name: use tcp://HOST:PORT or rfc2217://HOST:PORT "
                    "(HOST a name, an IPv4 address or an IPv6 address in brackets, PORT 1 to 65535)."},
        FailureCase{"ProtocolFault", "rfc2217://ecr:7001", NetLineFaultError(TNetLineFault::Malformed), 9600,
                    "rfc2217://ecr:7001: The server sent a malformed Telnet sequence (protocol error); the "
                    "connection was closed."},
        FailureCase{"RefusedKeepsTheSystemsText", "tcp://ecr:7000", ECONNREFUSED, 0, ""},
        FailureCase{"TimedOutKeepsTheSystemsText", "rfc2217://ecr:7001", ETIMEDOUT, 9600, ""},
        FailureCase{"LocalPortsHaveNoServer", "/dev/ttyUSB0", ECONNRESET, 9600, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(NetworkFailure, StandsUnderThePortsMessageInsteadOfTheSystemsText) {
  EXPECT_EQ(WithSystemReason("Unable to configure port rfc2217://ecr:7001!", EINVAL, "rfc2217://ecr:7001", 9600),
            "Unable to configure port rfc2217://ecr:7001!\nThe server rfc2217://ecr:7001 did not accept 9600 baud.");
  EXPECT_EQ(WithSystemReason("Unable to open port tcp://ecr:7000!", ECONNREFUSED, "tcp://ecr:7000"),
            "Unable to open port tcp://ecr:7000!\nConnection refused");
}

TEST(NetworkMessages, AreReplacedByTheirTranslationWithTheArgumentsInItsOrder) {
  SetNetworkMessage(NET_SPEED_NOT_ACCEPTED, "%2 bd: serwer %1 nie przyjął (100%)");
  EXPECT_EQ(NetworkMessage(NET_SPEED_NOT_ACCEPTED, {"rfc2217://ecr:1", "%1"}), "%1 bd: serwer rfc2217://ecr:1 nie przyjął (100%)");
  ResetNetworkMessages();
  EXPECT_EQ(NetworkMessage(NET_SPEED_NOT_ACCEPTED, {"rfc2217://ecr:1", "9600"}),
            "The server rfc2217://ecr:1 did not accept 9600 baud.");
}

TEST(NoAnswerHint, OnlyARawTcpLineHasItsSpeedOnTheServer) {
  EXPECT_EQ(NoAnswerHint("tcp://ecr:7000", 38400),
            "Over tcp://ecr:7000 the line's speed is set on the server: check that 38400 baud matches the server's "
            "line (--speed, or Speed in the settings).");
  EXPECT_EQ(NoAnswerHint("rfc2217://ecr:7001", 38400), "");
  EXPECT_EQ(NoAnswerHint("/dev/ttyS0", 38400), "");
}

}  // namespace
}  // namespace tallyra::link
