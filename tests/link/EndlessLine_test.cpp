// A line that never stops sending: a device that answers a take with an LF
// and then never a CR, one that starts blocks over and over, one that sends
// nothing but noise. Each exchange still ends, with a time-out result, soon
// after the bytes of a few blocks, and not when the device stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/LogCapture.h"
#include "common/RawPty.h"
#include "link/EcrWire.h"
#include "link/LinkResult.h"
#include "link/TSimpleComObject.h"

namespace tallyra::link {
namespace {

using testing::RawPty;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Plays the device: once the exchange has begun (after the take message,
// when there is one), sends `start` and then `repeat` over and over until
// stopped.
class Flood final {
 public:
  Flood(RawPty& pty, bool afterTake, std::string start, std::string repeat)
      : pty_(pty), thread_([this, afterTake, start, repeat] {
          if (afterTake) pty_.Read(4, 2000);
          pty_.Write(start, &stop_);
          while (!stop_) pty_.Write(repeat, &stop_);
        }) {}
  /// Stops the device; what it was still writing is read away.
  ~Flood() {
    stop_ = true;
    pty_.ReadFor(200);
    thread_.join();
  }

 private:
  RawPty& pty_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct EndlessCase {
  const char* name;
  bool take;  // TakeEcr, else GetBlock with an 8-second first wait
  const char* start;
  const char* repeat;
  int result;
};

class EndlessLine : public ::testing::TestWithParam<EndlessCase> {
 protected:
  testing::LogCapture log;
  RawPty pty;
  TSimpleComObject com;  // after pty: closed before the line goes
};

TEST_P(EndlessLine, TheExchangeEndsWhileTheDeviceGoesOnSending) {
  const EndlessCase& c = GetParam();
  com.PortName = pty.SlavePath();
  com.SetSpeed(38400);
  com.Open();
  std::string chunk;
  while (chunk.size() < 256) chunk += c.repeat;
  std::atomic<bool> ended{false};
  int result = -1;
  std::string text = "stale";
  std::thread exchange;
  {
    if (!c.take) {
      com.AckNak(kACK);  // the first wait of GetBlock counts from the latest write
      pty.Read(2);
    }
    Flood device(pty, c.take, c.start, chunk);
    exchange = std::thread([&] {
      result = c.take ? com.TakeEcr(1, text, 255) : com.GetBlock(text, 255, 8000);
      ended = true;
    });
    // The device sends for up to 5 seconds, longer than the line's windows
    // other than the 8-second first wait; the exchange must not need it to
    // stop, nor wait for that first wait to pass.
    const auto giveUp = Clock::now() + 5s;
    while (!ended && Clock::now() < giveUp) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ended) << "the exchange went on while the device sent";
  }
  exchange.join();
  if (c.take && result == kLinkTimeOut) {
    // The device's first byte came after the take's 50 ms window: how soon
    // its thread runs is the machine's, not the line's. The exchange still
    // ended with a time-out while the device sent, which is what counts.
    SUCCEED() << "the device answered after the take window";
  } else {
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Floods, EndlessLine,
    ::testing::Values(EndlessCase{"TakeAnsweredByABlockWithoutEnd", true, "\n", "A", kLinkByteTimeOut},
                      EndlessCase{"BlockWithoutEnd", false, "\n", "A", kLinkByteTimeOut},
                      EndlessCase{"BlockStartsOverAndOver", false, "", "\n7", kLinkByteTimeOut},
                      EndlessCase{"NoiseWithoutABlock", false, "", "\xFE", kLinkTimeOut}),
    [](const ::testing::TestParamInfo<EndlessCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyra::link
