// The serial communication object against a pseudo-terminal whose master
// side the test plays as the ECR, byte by byte.
#include "link/TSimpleComObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/HexBytes.h"
#include "common/LogCapture.h"
#include "common/PcLineBytes.h"
#include "common/PollTake.h"
#include "common/RawPty.h"
#include "common/ReferenceCrc.h"
#include "link/ECommError.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using testing::EcrBlock;
using testing::RawPty;
using Clock = std::chrono::steady_clock;

const std::string& kAck = testing::kPcAckBytes;
const std::string& kNak = testing::kPcNakBytes;
const std::string& kNoise = testing::kPcNoiseBytes;
constexpr auto& kSpeeds = testing::kPcSpeeds;
using testing::PcFill;
const auto Free = testing::PcFreeBytes;
const auto AbcFrame = testing::PcAbcFrame;
const auto Take = testing::PcTakeBytes;
const auto BadBlock = testing::BadEcrBlock;

// An object opened on its own pseudo-terminal; the test plays the ECR.
struct Line {
  explicit Line(std::int32_t speed) {
    com.PortName = pty.SlavePath();
    com.SetSpeed(speed);
    com.Open();
  }
  RawPty pty;
  TSimpleComObject com;  // after pty: closed before the line goes
};

class ComObjectTest : public ::testing::Test {
 protected:
  testing::LogCapture log;
  Line line{9600};
  RawPty& pty = line.pty;
  TSimpleComObject& com = line.com;
};

// ---------------------------------------------------------------- opening

TEST_F(ComObjectTest, OpenTwiceIsRefusedAndTheFirstOpeningStays) {
  ASSERT_TRUE(com.IsOpen());
  EXPECT_EQ(com.PortName, pty.SlavePath());
  EXPECT_EQ(com.SpeedIndex(), 3);
  try {
    com.Open();
    FAIL() << "no exception";
  } catch (const ECommError& e) {
    EXPECT_EQ(std::string(e.what()), "Port " + pty.SlavePath() + " already taken!");
  }
  ASSERT_TRUE(com.IsOpen());
  com.FreeEcr();
  EXPECT_BYTES(pty.Read(21), Free(9));
}

TEST_F(ComObjectTest, SecondOpenerOfTheDeviceIsRefusedUntilTheFirstCloses) {
  TSimpleComObject second;
  second.PortName = pty.SlavePath();
  second.SetSpeed(9600);
  const std::string text = "Unable to open port " + pty.SlavePath() + "!";
  try {
    second.Open();
    FAIL() << "no exception";
  } catch (const ECommError& e) {
    // The message, then the system's reason on a line of its own.
    EXPECT_EQ(std::string(e.what()), text + "\nDevice or resource busy");
  }
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(log.Count(text), 1);
  com.FreeEcr();
  EXPECT_BYTES(pty.Read(21), Free(9));

  com.Close(true);
  EXPECT_FALSE(com.IsOpen());
  second.Open();
  EXPECT_TRUE(second.IsOpen());
}

TEST(ComObjectOpen, DevicesThatCannotBeOpenedAreRefusedAndLogged) {
  testing::LogCapture log;
  const std::string tooLong = "/dev/" + std::string(300, 'x');
  const struct {
    std::string name;
    std::string message;
    std::string reason;  // the system's, on a second line; none for a wrong name
  } cases[] = {
      {"/dev/tallyra-no-such-port", "Unable to open port /dev/tallyra-no-such-port!", "No such file or directory"},
      {"COM200", "Unable to open port /dev/ttyS199!", "No such file or directory"},
      {"tallyra-no-such-name", "Unable to open port /dev/tallyra-no-such-name!", "No such file or directory"},
      {"/dev/null", "Unable to open port /dev/null!", "Inappropriate ioctl for device"},  // not a terminal
      {"", "Unable to open port !", ""},
      {std::string("/dev/null\0x", 11), "Unable to open port " + std::string("/dev/null\0x", 11) + "!", ""},
      {tooLong, "Unable to open port " + tooLong + "!", ""},
  };
  for (const auto& c : cases) {
    TSimpleComObject com;
    com.PortName = c.name;
    com.SetSpeed(9600);
    try {
      com.Open();
      ADD_FAILURE() << "no exception for " << c.name;
    } catch (const ECommError& e) {
      const std::string shown = c.reason.empty() ? c.message : c.message + "\n" + c.reason;
      EXPECT_STREQ(e.what(), shown.c_str());  // a message ends at a zero byte
    }
    EXPECT_FALSE(com.IsOpen()) << c.name;
    EXPECT_EQ(log.Count(c.message), 1) << c.name;
  }
}

TEST(ComObjectOpen, LineStateThatCannotBeAppliedClosesThePort) {
  RawPty pty;
  TSimpleComObject com;
  com.PortName = pty.SlavePath();
  com.SetSpeed(-9600);
  try {
    com.Open();
    FAIL() << "no exception";
  } catch (const ECommError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to configure port " + pty.SlavePath() +
                                         "!\nSpeed -9600 is not one of 1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400.");
  }
  EXPECT_FALSE(com.IsOpen());
  EXPECT_FALSE(com.NoiseRunning());
  // The device was let go: it opens again once the speed is sound.
  com.SetSpeed(4800);
  com.Open();
  EXPECT_TRUE(com.IsOpen());
  EXPECT_EQ(com.SpeedIndex(), 2);
}

TEST(ComObjectOpen, ExchangesOnAClosedPortRaisePortNotOpen) {
  TSimpleComObject com;
  com.PortName = "COM1";
  com.SetSpeed(9600);
  const std::string text = "Port not open COM1!";
  std::string s;
  const std::vector<std::function<void()>> calls = {
      [&] { com.TakeEcr(1, s, 255); }, [&] { com.FreeEcr(); }, [&] { com.SendBlock("abc"); },
      [&] { com.GetBlock(s, 255, 100); }};
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const ECommError& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  }
  com.Close(false);  // nothing to do
  EXPECT_FALSE(com.IsOpen());
}

TEST_F(ComObjectTest, CloseSendsTheFreeMessageUnlessToldNotTo) {
  com.Close(false);
  EXPECT_FALSE(com.IsOpen());
  EXPECT_BYTES(pty.ReadFor(50), Free(9));

  com.Open();
  com.StartNoise();
  EXPECT_BYTES(pty.Read(2), kNoise);
  com.Close(true);
  EXPECT_FALSE(com.NoiseRunning());
  EXPECT_BYTES(pty.ReadFor(100), "");
}

// A speed outside the preamble table cannot carry the block protocol: Open
// says so at once with the port's configuration message, instead of
// opening a port on which every block would fail.
TEST(ComObjectSpeed, SpeedOutsideThePreambleTableIsRefusedAtOpen) {
  for (const std::int32_t speed : {57600, 115200, 1199, 600, -1}) {
    SCOPED_TRACE(speed);
    RawPty pty;
    TSimpleComObject com;
    com.PortName = pty.SlavePath();
    com.SetSpeed(speed);
    try {
      com.Open();
      ADD_FAILURE() << "no exception";
    } catch (const ECommError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to configure port " + pty.SlavePath() + "!\nSpeed " +
                                           std::to_string(speed) +
                                           " is not one of 1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400.");
    }
    EXPECT_FALSE(com.IsOpen());
    EXPECT_FALSE(com.NoiseRunning());
    EXPECT_BYTES(pty.ReadFor(30), "");
  }
}

TEST_F(ComObjectTest, SetSpeedOutsideThePreambleTableOnAnOpenPortClosesIt) {
  EXPECT_THROW(com.SetSpeed(57600), ECommError);
  EXPECT_FALSE(com.IsOpen());
  EXPECT_FALSE(com.NoiseRunning());
}

TEST_F(ComObjectTest, SetSpeedOnAnOpenPortReconfiguresAtOnce) {
  com.SetSpeed(38400);
  EXPECT_EQ(com.SpeedIndex(), 7);
  com.FreeEcr();
  EXPECT_BYTES(pty.Read(33), Free(15));
}

// ------------------------------------------------- the bytes at every speed

TEST(ComObjectWire, MessagesMatchByteForByteAtEverySpeed) {
  for (const testing::PcSpeedRow& row : kSpeeds) {
    SCOPED_TRACE(row.speed);
    Line line(row.speed);
    RawPty& pty = line.pty;
    TSimpleComObject& com = line.com;

    com.FreeEcr();
    EXPECT_BYTES(pty.Read(2 * row.fill + 3), Free(row.fill));

    // The ECR's answers wait on the line before the exchange that reads
    // them, so that no window depends on how soon a thread runs (the
    // windows are checked on virtual time, tests/virtualtime).
    pty.Write("\x06");
    EXPECT_EQ(com.SendBlock("abc"), 0);
    EXPECT_BYTES(pty.Read(row.fill + 7), AbcFrame(row.fill));

    std::string seen;

    // The ECR answers every take until one is acknowledged: an answer that
    // missed its window (this thread ran late) is followed by the next take,
    // as in the next poll cycle. Each take is on the line as it should be.
    std::jthread ecr([&] {
      seen = pty.Read(4);
      for (int take = 0; take < 10; ++take) {
        pty.Write(EcrBlock("T"));
        const std::string next = pty.Read(2);
        seen += next;
        if (next != Take(42).substr(0, 2)) return;  // the acknowledgement
        seen += pty.Read(2);                         // the rest of the next take
      }
    });
    std::string answer;
    const int takes = testing::TakeRepeated(com, 42, answer);
    EXPECT_NE(takes, 0) << "never taken";
    ecr.join();
    std::string allTakes;
    for (int take = 0; take < takes; ++take) allTakes += Take(42);
    EXPECT_BYTES(seen, allTakes + kAck);

    // A damaged copy and its repeat: the object NAKs the first and
    // acknowledges the second.
    pty.Write(BadBlock("G") + EcrBlock("G"));
    EXPECT_EQ(com.GetBlock(answer, 255, 5000), 0);
    EXPECT_EQ(answer, "G");
    EXPECT_BYTES(pty.Read(4), kNak + kAck);
    EXPECT_BYTES(pty.ReadFor(20), "");
  }
}

TEST(ComObjectWire, NoiseAtEverySpeed) {
  std::vector<std::unique_ptr<Line>> lines;
  for (const testing::PcSpeedRow& row : kSpeeds) lines.push_back(std::make_unique<Line>(row.speed));
  for (auto& line : lines) line->com.StartNoise();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_BYTES(lines[i]->pty.Read(2), kNoise) << kSpeeds[i].speed;
  }
}

// ------------------------------------------------------------------ noise

TEST_F(ComObjectTest, NoiseKeepsAnIdleLineAliveUntilStopped) {
  EXPECT_FALSE(com.NoiseRunning());
  EXPECT_BYTES(pty.ReadFor(150), "");  // created stopped

  com.StartNoise();
  EXPECT_TRUE(com.NoiseRunning());
  std::vector<Clock::time_point> when;
  std::string bytes;
  const auto end = Clock::now() + 1100ms;
  while (Clock::now() < end) {
    const std::string got = pty.Read(2, 50);
    if (got.empty()) continue;
    bytes += got;
    when.push_back(Clock::now());
  }
  ASSERT_GE(when.size(), 3u);
  EXPECT_EQ(bytes, std::string(2 * when.size(), '\xFE'));
  for (std::size_t i = 1; i < when.size(); ++i) {
    // Never sooner than 330 ms after the previous write.
    EXPECT_GE(when[i] - when[i - 1], 320ms) << i;
  }

  com.StopNoise();
  EXPECT_FALSE(com.NoiseRunning());
  EXPECT_BYTES(pty.ReadFor(500), "");

  com.StartNoise();
  EXPECT_BYTES(pty.Read(2, 500), kNoise);
  // A start right after a stop leaves the thread running.
  com.StopNoise();
  com.StartNoise();
  EXPECT_BYTES(pty.Read(2, 800), kNoise);
}

TEST_F(ComObjectTest, NoiseWaitsForTheLineToBeIdle) {
  com.StartNoise();
  EXPECT_BYTES(pty.Read(2), kNoise);
  // Every write restarts the idle measure: a free message every 200 ms
  // keeps the noise away.
  std::string bytes;
  for (int i = 0; i < 4; ++i) {
    com.FreeEcr();
    bytes += pty.ReadFor(200);
  }
  EXPECT_BYTES(bytes, Free(9) + Free(9) + Free(9) + Free(9));
}

// ------------------------------------------------------------- TakeEcr
// The results of a take against answers that come at given moments (late,
// stalled, slow) are checked on virtual time (tests/virtualtime).

TEST_F(ComObjectTest, TakeEcrDropsWhatWaitedBeforeIt) {
  pty.Write(EcrBlock("STALE"));
  std::this_thread::sleep_for(30ms);
  std::string answer;
  EXPECT_EQ(com.TakeEcr(1, answer, 255), 3);
  EXPECT_EQ(answer, "");
  EXPECT_BYTES(pty.ReadFor(30), Take(1));
}

// Bytes that came in before the first take, unasked: an ECR still sending
// a report. A stray byte is no busy line, and neither is what comes in
// before a later take; a new opening starts over.
TEST(ComObjectBusyLine, BytesBeforeTheFirstTakeMarkTheLineBusy) {
  const struct {
    const char* name;
    std::string beforeFirst;
    std::string beforeSecond;
    bool busy;
  } cases[] = {
      {"quiet line", "", "", false},
      {"a stray byte", "\x00", "", false},
      {"a report still coming", std::string(200, 'R'), "", true},
      {"bytes only before the second take", "", std::string(200, 'R'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    Line line(9600);
    EXPECT_FALSE(line.com.LineBusyAtFirstTake());
    std::string answer;
    for (const std::string* before : {&c.beforeFirst, &c.beforeSecond}) {
      line.pty.Write(*before);
      std::this_thread::sleep_for(30ms);
      EXPECT_EQ(line.com.TakeEcr(1, answer, 255), 3);
    }
    EXPECT_EQ(line.com.LineBusyAtFirstTake(), c.busy);
    line.com.Close(true);
    line.com.Open();
    EXPECT_FALSE(line.com.LineBusyAtFirstTake());
  }
}

TEST_F(ComObjectTest, TakeMessageCarriesTheEcrNumber) {
  for (int ecr : {1, 7, 42, 99}) {
    std::string answer;
    EXPECT_EQ(com.TakeEcr(ecr, answer, 255), 3);
    EXPECT_BYTES(pty.ReadFor(20), Take(ecr));
  }
}

// ------------------------------------------------------------ SendBlock
// Acknowledgements, NAKs and their windows: tests/virtualtime. Here the
// ECR's acknowledgement waits on the line before the block goes out, so
// the exchange ends at once whatever the scheduling.

TEST_F(ComObjectTest, SendBlockFrames) {
  pty.Write("\x06");
  EXPECT_EQ(com.SendBlock(""), 0);
  EXPECT_BYTES(pty.Read(13), PcFill(9) + std::string("\x0A\x0D\x80\x09", 4));

  com.SetSpeed(1200);
  pty.Write("\x06");
  EXPECT_EQ(com.SendBlock("abc"), 0);
  EXPECT_BYTES(pty.Read(8), std::string("\xFF\x0A\x61\x62\x63\x0D\x3C\xDE", 8));
}

TEST_F(ComObjectTest, SendBlockRefusesDataThatDoesNotFitOneBlock) {
  const std::string fits(253 - 9, 'd');
  pty.Write("\x06");
  EXPECT_EQ(com.SendBlock(fits), 0);
  EXPECT_BYTES(pty.Read(9 + 1 + fits.size() + 3), PcFill(9) + EcrBlock(fits));

  EXPECT_THROW(com.SendBlock(fits + "d"), std::length_error);
  EXPECT_BYTES(pty.ReadFor(30), "");
}

// ------------------------------------------------------------- GetBlock
// Every result of GetBlock and its windows (the first wait counted from the
// latest write, the repeat after a NAK, a stall): tests/virtualtime.

// ---------------------------------------------------- device gone away

enum class Exchange { Take, Send, Get };

// The device goes away (the pseudo-terminal's master is closed) before the
// exchange: its reads fail as a pulled adapter's do. The same 5 ms into the
// exchange's window is checked on virtual time (tests/virtualtime).
TEST_F(ComObjectTest, HangUpBeforeAnExchangeReportsTheReadError) {
  const struct {
    Exchange exchange;
    bool handlerCloses;
  } cases[] = {{Exchange::Take, true}, {Exchange::Send, true}, {Exchange::Get, true},
               {Exchange::Take, false}, {Exchange::Send, false}, {Exchange::Get, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.exchange) * 2 + c.handlerCloses);
    auto line = std::make_unique<Line>(9600);
    int errors = 0;
    line->com.OnReadError = [&] {
      ++errors;
      if (c.handlerCloses) line->com.Close(true);
    };
    // A write first: GetBlock counts its wait from the latest one.
    line->com.FreeEcr();
    ASSERT_EQ(line->pty.Read(21).size(), 21u);
    line->com.StartNoise();
    const int before = log.Count("Read error 5! GetBlock");
    line->pty.HangUp();
    std::string text;
    int result = -1;
    switch (c.exchange) {
      case Exchange::Take: result = line->com.TakeEcr(3, text, 255); break;
      case Exchange::Send: result = line->com.SendBlock("abc"); break;
      case Exchange::Get: result = line->com.GetBlock(text, 255, 200); break;
    }
    EXPECT_EQ(result, 3);
    EXPECT_EQ(text, "");
    EXPECT_EQ(line->com.IsOpen(), !c.handlerCloses);
    if (c.handlerCloses) {
      EXPECT_EQ(errors, 1);
    } else {
      EXPECT_GE(errors, 1);
    }
    EXPECT_EQ(log.Count("Read error 5! GetBlock") - before, errors);
    line.reset();  // closing a line whose device is gone does no harm
  }
}

}  // namespace
}  // namespace tallyra::link
