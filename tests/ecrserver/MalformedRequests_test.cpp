// Requests whose header does not match their length (a Text1Len longer
// than what follows, a fifth header byte missing) are handled by the
// fields they have, and the monitor SET's owner gets the request as it
// came, byte for byte. Found by the api_message fuzz target, whose check
// first expected every message to the application to build back from its
// split.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ecrserver/ServerHarness.h"

namespace tallyra::ecrserver::testing {
namespace {

struct MalformedCase {
  const char* name;
  std::string request;  // a take of SET 1 of ECR 1
};

class MalformedRequest : public ::testing::TestWithParam<MalformedCase>, public ServerHarness {};

TEST_P(MalformedRequest, IsCopiedUnchangedToTheMonitorAndAnswered) {
  Take(2, 1, /*client=*/2);  // client 2 watches SET 1
  std::vector<std::pair<ClientId, std::string>> raw;
  onMessage = [&raw](ClientId client, const std::string& message) { raw.emplace_back(client, message); };
  srv->ProcessApiMessage(1, GetParam().request);
  onMessage = nullptr;
  // First the copy of the request, byte for byte, then the answer to the
  // client and to the monitor.
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw[0], std::make_pair(ClientId{2}, GetParam().request));
  EXPECT_EQ(raw[1], std::make_pair(ClientId{1}, BuildApiMessage(1, 1, 1, 0, {}, "ECRSRVAPI")));
  EXPECT_EQ(raw[2], std::make_pair(ClientId{2}, BuildApiMessage(1, 1, 1, 0, {}, "ECRSRVAPI")));
  EXPECT_EQ(srv->SetState(1, 1).Owner, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, MalformedRequest,
    ::testing::Values(MalformedCase{"Text1LenPastTheEnd", std::string("\x01\x01\x01\x01\x00", 5)},
                      MalformedCase{"NoResultByte", std::string("\x01\x01\x00\x01", 4)},
                      MalformedCase{"Text1LenPastTheEndWithText2", std::string("\x01\x01\xFF\x01\x00;x", 7)}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyra::ecrserver::testing
