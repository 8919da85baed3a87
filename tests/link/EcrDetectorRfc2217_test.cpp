// Finding an ECR behind a serial device server with COM port control
// (RFC 2217) that does not take every speed: the speeds it refuses are
// skipped and reported, and the others are still tried.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/FakeComPortServer.h"
#include "link/EcrDetector.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using testing::FakeComPortServer;
using testing::SpeedAnswer;

std::vector<std::int32_t> Speeds(const std::vector<TSpeedTrouble>& refused) {
  std::vector<std::int32_t> speeds;
  for (const TSpeedTrouble& r : refused) speeds.push_back(r.Speed);
  return speeds;
}

TEST(EcrDetectorRfc2217, ASpeedTheServerDoesNotConfirmIsSkippedAndTheRestTried) {
  const struct {
    const char* name;
    SpeedAnswer answer;
  } cases[] = {
      {"confirmed as another speed", SpeedAnswer::Other},
      {"not answered", SpeedAnswer::Silent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComPortServer server({{38400, c.answer}}, 19200);
    LineLimits limits;
    limits.Negotiation = 1s;  // what the silent server makes the line wait
    TEcrDetector detector;
    detector.Lines = RealLines(limits);
    std::vector<std::int32_t> tried;
    std::vector<std::int32_t> told;
    detector.OnProgress = [&](const std::string&, std::int32_t speed) { tried.push_back(speed); };
    detector.OnSpeedRefused = [&](const TSpeedTrouble& refused) { told.push_back(refused.Speed); };
    const TDetectResult result = detector.Scan({server.Name()});
    ASSERT_EQ(result.Found.size(), 1u);
    EXPECT_EQ(result.Found[0].Port, server.Name());
    EXPECT_EQ(result.Found[0].Speed, 19200);
    EXPECT_EQ(tried, (std::vector<std::int32_t>{38400, 19200}));
    EXPECT_EQ(told, std::vector<std::int32_t>{38400});
    ASSERT_EQ(result.RefusedSpeeds.size(), 1u);
    EXPECT_EQ(result.RefusedSpeeds[0].Port, server.Name());
    EXPECT_NE(result.RefusedSpeeds[0].Message.find(server.Name()), std::string::npos);
    EXPECT_TRUE(result.Unusable.empty());
    // The refusal closed the line; 19200 came on a new connection.
    EXPECT_EQ(server.Connections(), 2);
  }
}

TEST(EcrDetectorRfc2217, AServerThatConfirmsNoSpeedIsReportedUnusable) {
  std::map<std::uint32_t, SpeedAnswer> refuseAll;
  for (const std::int32_t speed : TEcrDetector::SpeedOrder()) refuseAll[static_cast<std::uint32_t>(speed)] = SpeedAnswer::Other;
  FakeComPortServer server(refuseAll, 19200);
  TEcrDetector detector;
  const TDetectResult result = detector.Scan({server.Name()});
  EXPECT_TRUE(result.Found.empty());
  EXPECT_EQ(Speeds(result.RefusedSpeeds), TEcrDetector::SpeedOrder());
  ASSERT_EQ(result.Unusable.size(), 1u);
  EXPECT_EQ(result.Unusable[0].Port, server.Name());
  EXPECT_EQ(result.Unusable[0].Message, result.RefusedSpeeds.back().Message);
}

}  // namespace
}  // namespace tallyra::link
