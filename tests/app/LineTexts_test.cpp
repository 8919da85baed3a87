// The line's texts come from the strings file: the port messages, what a
// network server did, a network line's protocol faults; the port's
// messages show the faults' texts.
#include "app/LineTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "common/TempDir.h"
#include "link/NetLineFaults.h"
#include "link/NetworkMessages.h"
#include "link/PortFailureReason.h"
#include "link/PortMessages.h"

namespace tallyra::app {
namespace {

using link::TNetLineFault;
using testing::TempDir;

// LoadLineTexts changes message tables shared by the whole process. The destructor resets all
// three so that each later test sees the built-in English texts again.
class NetLineFaultTexts : public ::testing::Test {
 protected:
  ~NetLineFaultTexts() override {
    link::ResetNetLineFaultMessages();
    link::ResetNetworkMessages();
    link::ResetPortMessages();
  }
  TempDir dir;
};

TEST_F(NetLineFaultTexts, ATranslatedTextReplacesTheBuiltInOneAndAMissingOneKeepsIt) {
  const std::string polish = "Serwer nie zgodził się na transmisję binarną Telnet (BINARY).";
  // The strings file gives only three keys under [fmMain], with CRLF line ends. Every other key
  // keeps its built-in text, as NET_SERVER_BUSY and Malformed show below.
  const i18n::TStringsFile strings(dir.Write("Strings.ini", "[fmMain]\r\nNET_BINARY_REFUSED=" + polish +
                                                                 "\r\nNET_SERVER_CLOSED=Serwer %1 zamknął połączenie."
                                                                 "\r\nINVALID_CHECKSUM=Błędna suma kontrolna !\r\n"));
  LoadLineTexts(strings);
  EXPECT_EQ(link::PortMessage(link::INVALID_CHECKSUM), "Błędna suma kontrolna !");
  // The %1 in a translated network message is filled from the argument list.
  EXPECT_EQ(link::NetworkMessage(link::NET_SERVER_CLOSED, {"tcp://h:1"}), "Serwer tcp://h:1 zamknął połączenie.");
  EXPECT_EQ(link::NetworkMessage(link::NET_SERVER_BUSY, {"tcp://h:1"}),
            "The server tcp://h:1 turned this program away at once: another client is using its line, or it lets "
            "only one client in at a time.");
  EXPECT_EQ(link::NetLineFaultMessage(TNetLineFault::BinaryRefused), polish);
  EXPECT_EQ(link::NetLineFaultMessage(TNetLineFault::Malformed),
            "The server sent a malformed Telnet sequence (protocol error); the connection was closed.");
  // The port's message carries the fault's text where a system error
  // would carry the system's.
  EXPECT_EQ(link::WithSystemReason("Unable to open port rfc2217://h:1!",
                                   link::NetLineFaultError(TNetLineFault::BinaryRefused), "rfc2217://h:1"),
            "Unable to open port rfc2217://h:1!\n" + polish);
}

TEST_F(NetLineFaultTexts, AReadErrorOfAFaultSaysWhatTheServerDid) {
  // The error of a fault appends the fault's text to the message on a new line. An ordinary errno
  // such as 104 leaves the message unchanged.
  const int error = link::NetLineFaultError(TNetLineFault::SubnegotiationTooLong);
  EXPECT_EQ(link::WithFaultText("Read error: " + std::to_string(error) + " !", error),
            "Read error: " + std::to_string(error) +
                " !\nThe server sent a Telnet subnegotiation longer than 512 bytes (protocol error); the connection "
                "was closed.");
  EXPECT_EQ(link::WithFaultText("Read error: 104 !", 104), "Read error: 104 !");
}

TEST_F(NetLineFaultTexts, EveryFaultHasItsOwnErrorAboveTheSystemsErrors) {
  // For every fault from 0 to kNetLineFaultCount-1, the error code must map back to the same fault
  // and count as the line being gone.
  for (int i = 0; i < link::kNetLineFaultCount; ++i) {
    const auto fault = static_cast<TNetLineFault>(i);
    const int error = link::NetLineFaultError(fault);
    EXPECT_GT(error, 4095) << i;  // no errno of Linux or Windows comes near
    EXPECT_EQ(link::NetLineFaultOf(error), fault);
    EXPECT_TRUE(link::IsLineGone(error));
  }
  // Zero, a system errno and the code one above DataWhileWaiting's all map to no fault, so the
  // test takes DataWhileWaiting's code as the top of the range.
  EXPECT_FALSE(link::NetLineFaultOf(0).has_value());
  EXPECT_FALSE(link::NetLineFaultOf(104).has_value());
  EXPECT_FALSE(link::NetLineFaultOf(link::NetLineFaultError(TNetLineFault::DataWhileWaiting) + 1).has_value());
}

}  // namespace
}  // namespace tallyra::app
