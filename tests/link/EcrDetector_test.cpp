// Finding an ECR: which port, which speed, and nothing on the wire but the
// free and take messages.
#include "link/EcrDetector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/PcLineBytes.h"
#include "common/RawPty.h"
#include "link/SerialPort.h"
#include "sim/TSimEcr.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using sim::TSimEcr;
using sim::TSimOptions;
using testing::RawPty;

// The order the speeds are tried in: the common ones first.
const std::vector<std::int32_t> kOrder = {38400, 19200, 9600, 28800, 14400, 4800, 2400, 1200};

std::size_t FillAt(std::int32_t speed) {
  for (const auto& row : testing::kPcSpeeds) {
    if (row.speed == speed) return row.fill;
  }
  return 0;
}

// A simulated ECR that, like a real one, hears only a PC at its speed.
TSimOptions EcrAt(std::int32_t speed, int number = 1) {
  TSimOptions options;
  options.baud = static_cast<std::uint32_t>(speed);
  options.onlyAtBaud = true;
  options.logicalNumber = number;
  options.reportStart = sim::TSimReportStart::AfterDelay;
  options.reportDelayMs = 60000;
  return options;
}

struct Tries {
  std::vector<std::pair<std::string, std::int32_t>> list;
  TEcrDetector::ProgressEvent Recorder() {
    return [this](const std::string& port, std::int32_t speed) { list.emplace_back(port, speed); };
  }
};

// A scan finds an ECR only where its answer came inside the take's window
// (checked on virtual time, tests/virtualtime); where the simulated ECR's
// thread ran too late for it, the scan is made again, as the user would
// ("Find ECR" once more), until `done` holds for its result. `before` runs
// before each scan.
TDetectResult ScanUntil(const TEcrDetector& detector, const std::vector<std::string>& ports,
                        const std::function<bool(const TDetectResult&)>& done,
                        const std::function<void()>& before = [] {}) {
  TDetectResult result;
  for (int scan = 0; scan < 5; ++scan) {
    before();
    result = detector.Scan(ports);
    if (done(result)) break;
  }
  return result;
}

bool FoundOne(const TDetectResult& result) { return !result.Found.empty(); }

TEST(EcrDetector, TriesTheCommonSpeedsFirst) { EXPECT_EQ(TEcrDetector::SpeedOrder(), kOrder); }

TEST(EcrDetector, AnEcrIsFoundAtItsOwnSpeedAndNoOther) {
  for (const std::int32_t speed : kOrder) {
    SCOPED_TRACE(speed);
    TSimEcr ecr(EcrAt(speed));
    Tries tries;
    TEcrDetector detector;
    detector.OnProgress = tries.Recorder();
    const TDetectResult result = ScanUntil(detector, {ecr.PortPath()}, FoundOne, [&] { tries.list.clear(); });
    ASSERT_EQ(result.Found.size(), 1u);
    EXPECT_EQ(result.Found[0].Port, ecr.PortPath());
    EXPECT_EQ(result.Found[0].Speed, speed);
    // Every speed before it was tried, none after it.
    std::vector<std::pair<std::string, std::int32_t>> expected;
    for (const std::int32_t tried : kOrder) {
      expected.emplace_back(ecr.PortPath(), tried);
      if (tried == speed) break;
    }
    EXPECT_EQ(tries.list, expected);
    EXPECT_FALSE(result.Cancelled);
  }
}

TEST(EcrDetector, AnotherEcrNumberOnTheLineIsNotReported) {
  TSimEcr ecr(EcrAt(38400, 2));
  TEcrDetector detector;
  EXPECT_TRUE(detector.Scan({ecr.PortPath()}).Found.empty());
  detector.Ecr = 2;
  const TDetectResult result = ScanUntil(detector, {ecr.PortPath()}, FoundOne);
  ASSERT_EQ(result.Found.size(), 1u);
  EXPECT_EQ(result.Found[0].Speed, 38400);
}

// A silent device (a modem, a printer) sees the free and the take message
// at each speed, and nothing else: no acknowledgement, no noise.
TEST(EcrDetector, ASilentPortHearsOnlyTheFreeAndTakeMessages) {
  RawPty device;
  TEcrDetector detector;
  const TDetectResult result = detector.Scan({device.SlavePath()});
  EXPECT_TRUE(result.Found.empty());
  EXPECT_TRUE(result.Busy.empty());
  EXPECT_TRUE(result.Unusable.empty());
  std::string expected;
  for (const std::int32_t speed : kOrder) expected += testing::PcFreeBytes(FillAt(speed)) + testing::PcTakeBytes(1);
  EXPECT_EQ(device.ReadFor(100), expected);
}

// What answers a take is not an ECR unless its block is whole and sound.
TEST(EcrDetector, ADeviceThatAnswersGarbageIsNotReported) {
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"noise", std::string(40, '\xFE')},
      {"random bytes", std::string("\x13\x88\x7A\x0A\x41\x42\x99\x0D\x00\x17\x55", 11)},
      {"a block with a wrong check value", std::string("\x0A" "abc\x0D\x3C\xDF", 7)},
      {"a block without its end", std::string("\x0A" "000123;", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawPty device;
    std::atomic<bool> stop{false};
    // Answers every take message at once, at whatever speed.
    std::thread answering([&] {
      std::string heard;
      while (!stop) {
        heard += device.Read(1, 20);
        const std::size_t take = heard.find("\x11\x11");
        if (take != std::string::npos && heard.size() >= take + 4) {
          heard.erase(0, take + 4);
          device.Write(c.answer, &stop);
        }
      }
    });
    TEcrDetector detector;
    const TDetectResult result = detector.Scan({device.SlavePath()});
    stop = true;
    answering.join();
    EXPECT_TRUE(result.Found.empty());
  }
}

TEST(EcrDetector, ABusyPortIsSkippedAndReportedAndTheOthersAreTried) {
  RawPty held;
  SerialPort holder;
  ASSERT_EQ(holder.Open(held.SlavePath()), 0);
  TSimEcr ecr(EcrAt(19200));
  std::vector<std::string> told;
  TEcrDetector detector;
  detector.OnTrouble = [&](const TPortTrouble& trouble, bool busy) {
    if (busy) told.push_back(trouble.Port);
  };
  const TDetectResult result = ScanUntil(detector, {held.SlavePath(), "/dev/tallyra-no-such-port", ecr.PortPath()},
                                         FoundOne, [&] { told.clear(); });
  ASSERT_EQ(result.Busy.size(), 1u);
  EXPECT_EQ(result.Busy[0].Port, held.SlavePath());
  EXPECT_EQ(result.Busy[0].Message, "Unable to open port " + held.SlavePath() + "!\nDevice or resource busy");
  EXPECT_EQ(told, std::vector<std::string>{held.SlavePath()});
  ASSERT_EQ(result.Unusable.size(), 1u);
  EXPECT_EQ(result.Unusable[0].Port, "/dev/tallyra-no-such-port");
  ASSERT_EQ(result.Found.size(), 1u);
  EXPECT_EQ(result.Found[0].Port, ecr.PortPath());
  EXPECT_EQ(result.Found[0].Speed, 19200);
  // The holder's device was not written to.
  EXPECT_EQ(held.ReadFor(50), "");
}

TEST(EcrDetector, StopAtFirstEndsWithTheFirstEcrFound) {
  TSimEcr first(EcrAt(38400));
  TSimEcr second(EcrAt(38400));
  TEcrDetector detector;
  const std::vector<std::string> ports = {first.PortPath(), second.PortPath()};
  EXPECT_EQ(ScanUntil(detector, ports, [](const TDetectResult& r) { return r.Found.size() == 2; }).Found.size(), 2u);
  detector.StopAtFirst = true;
  const TDetectResult result = ScanUntil(detector, ports, [&](const TDetectResult& r) {
    return !r.Found.empty() && r.Found[0].Port == first.PortPath();
  });
  ASSERT_EQ(result.Found.size(), 1u);
  EXPECT_EQ(result.Found[0].Port, first.PortPath());
}

TEST(EcrDetector, ACancelEndsTheScanBeforeItsNextTry) {
  RawPty a;
  RawPty b;
  std::atomic<bool> cancel{false};
  Tries tries;
  TEcrDetector detector;
  detector.OnProgress = [&](const std::string& port, std::int32_t speed) {
    tries.list.emplace_back(port, speed);
    if (tries.list.size() == 2) cancel = true;
  };
  const TDetectResult result = detector.Scan({a.SlavePath(), b.SlavePath()}, &cancel);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(tries.list.size(), 2u);
  EXPECT_EQ(b.ReadFor(50), "");
}

}  // namespace
}  // namespace tallyra::link
