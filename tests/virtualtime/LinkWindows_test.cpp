// The windows of the block protocol on virtual time: the communication
// object runs unchanged over a line whose ECR bytes arrive at exact virtual
// moments (seams/TimedLine.h), counted from the moment the PC's message
// they answer has left the line. Each window is checked at its last
// millisecond and one millisecond later: an answer that begins late, a
// block that stalls between two bytes, an acknowledgement or a repeated
// block that comes too late, a device that goes away during an exchange.
// These verdicts do not depend on the scheduling; the real-time tests of
// the object (tests/link) check what holds on a pseudo-terminal whatever
// the scheduling.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/LogCapture.h"
#include "common/PcLineBytes.h"
#include "common/HexBytes.h"
#include "common/ReferenceCrc.h"
#include "link/LinkResult.h"
#include "link/TSimpleComObject.h"
#include "seams/TimedLine.h"
#include "seams/VirtualClock.h"

namespace tallyra::link {
namespace {

using testing::EcrBlock;

const std::string& kAck = testing::kPcAckBytes;
const std::string& kNak = testing::kPcNakBytes;
constexpr auto& kSpeeds = testing::kPcSpeeds;
const std::string kEcrAck = "\x06";
const std::string kEcrNak = "\x15";

const auto BadBlock = testing::BadEcrBlock;


// Bytes from the ECR: they reach the PC `atMs` after the PC's write number
// `afterWrite` has left the line (0: after the line opened).
struct EcrBytes {
  int afterWrite;
  std::uint32_t atMs;
  std::string bytes;
};

// An object opened on a timed line.
struct VirtualLine {
  explicit VirtualLine(std::int32_t speed = 9600, std::uint32_t roundTripMs = 0,
                       const std::vector<EcrBytes>& ecr = {})
      : wire(roundTripMs), com(wire.Lines()) {
    for (const EcrBytes& b : ecr) wire.Deliver(b.afterWrite, b.atMs, b.bytes);
    com.PortName = "COM1";
    com.SetSpeed(speed);
    com.Open();
  }
  seams::TimedWire wire;
  TSimpleComObject com;  // after wire: closed before the wire goes
};

// Virtual ms since write `n` left the line.
std::uint32_t SinceLeft(const seams::TimedWire& wire, int n) { return seams::VirtualNow() - wire.LeftAt(n); }

// ------------------------------------------------------------- TakeEcr

struct TakeCase {
  const char* name;
  std::vector<EcrBytes> ecr;  // write 1 is the take message
  bool accept;
  int maxLength;
  int result;
  std::string answer;
  std::string after;  // what the object sends after the answer
};

std::vector<EcrBytes> EveryByte(const std::string& bytes, std::uint32_t stepMs) {
  std::vector<EcrBytes> out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back({1, static_cast<std::uint32_t>(i) * stepMs, std::string(1, bytes[i])});
  }
  return out;
}

TEST(TakeWindow, TakeEcrResults) {
  const std::string longText(300, 'L');
  const std::string answer = EcrBlock("ANSWER");
  const std::string stall = EcrBlock("STALL");
  const TakeCase cases[] = {
      {"answer", {{1, 0, answer}}, true, 255, 0, "ANSWER", kAck},
      {"owner refuses", {{1, 0, answer}}, false, 255, 6, "ANSWER", ""},
      {"bad check value", {{1, 0, BadBlock("ANSWER")}}, true, 255, 5, "", ""},
      {"no answer", {}, true, 255, 3, "", ""},
      {"answer begins as its window ends", {{1, 50, answer}}, true, 255, 0, "ANSWER", kAck},
      {"answer begins 1 ms after its window", {{1, 51, answer}}, true, 255, 3, "", ""},
      {"answer begins late", {{1, 120, answer}}, true, 255, 3, "", ""},
      {"answer stalls", {{1, 0, stall.substr(0, 3)}, {1, 200, stall.substr(3)}}, true, 255, 4, "", ""},
      {"a pause of 100 ms between two bytes", {{1, 0, stall.substr(0, 3)}, {1, 100, stall.substr(3)}}, true, 255, 0,
       "STALL", kAck},
      {"a pause of 101 ms between two bytes", {{1, 0, stall.substr(0, 3)}, {1, 101, stall.substr(3)}}, true, 255, 4,
       "", ""},
      {"stall in the check bytes",
       {{1, 0, stall.substr(0, stall.size() - 1)}, {1, 200, stall.substr(stall.size() - 1)}}, true, 255, 4, "", ""},
      {"slow but steady bytes", EveryByte(EcrBlock("SLOW"), 30), true, 255, 0, "SLOW", kAck},
      {"a byte every 100 ms", EveryByte(EcrBlock("SLOW"), 100), true, 255, 0, "SLOW", kAck},
      {"an answer that waited before the take is dropped", {{0, 0, EcrBlock("STALE")}}, true, 255, 3, "", ""},
      {"bytes before the LF are ignored", {{1, 0, "\xFF\xFE\xFE\x06\x15" + EcrBlock("N")}}, true, 255, 0, "N", kAck},
      {"a second LF starts again", {{1, 0, "\nJUNK" + EcrBlock("GOOD")}}, true, 255, 0, "GOOD", kAck},
      {"long answer delivers 255", {{1, 0, EcrBlock(longText)}}, true, 255, 0, longText.substr(0, 255), kAck},
      {"maximum length", {{1, 0, EcrBlock(longText)}}, true, 10, 0, longText.substr(0, 10), kAck},
  };
  for (const TakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualLine line(9600, 0, c.ecr);
    TSimpleComObject& com = line.com;
    int called = 0;
    std::string seenText;
    com.OnTake = [&](TBasicCommunicationObject& sender, std::uint8_t n, const std::string& text, bool& accept) {
      ++called;
      EXPECT_EQ(&sender, &com);
      EXPECT_EQ(n, 7);
      EXPECT_TRUE(accept);
      seenText = text;
      accept = c.accept;
    };
    std::string got = "old";
    EXPECT_EQ(com.TakeEcr(7, got, c.maxLength), c.result);
    EXPECT_EQ(got, c.answer);
    const std::string written = line.wire.Written();
    ASSERT_GE(written.size(), 4u);
    EXPECT_BYTES(written.substr(0, 4), testing::PcTakeBytes(7));
    EXPECT_BYTES(written.substr(4), c.after);
    // The event sees the whole answer, uncut, and only an intact one.
    const bool intact = c.result == 0 || c.result == 6;
    EXPECT_EQ(called, intact ? 1 : 0);
    if (intact) {
      EXPECT_EQ(seenText.size(), c.answer == longText.substr(0, c.answer.size()) ? 300u : c.answer.size());
    }
    if (c.result == kLinkTimeOut && c.ecr.empty()) {
      // Nothing came: the take waited out its window, and no longer than
      // one read beyond it.
      EXPECT_GT(SinceLeft(line.wire, 1), 50u);
      EXPECT_LE(SinceLeft(line.wire, 1), 60u);
    }
  }
}

// The take's window is 50 ms from the moment the take message has left the
// line, at every speed, also when the take was queued behind a free message
// still going out; behind a serial device server it is longer by the line's
// round trip.
TEST(TakeWindow, CountsFromTheMomentTheTakeHasLeftTheLine) {
  for (const testing::PcSpeedRow& row : kSpeeds) {
    for (const bool freeFirst : {false, true}) {
      for (const std::uint32_t roundTripMs : {0u, 80u}) {
        for (const std::uint32_t late : {0u, 1u}) {
          SCOPED_TRACE(::testing::Message() << row.speed << " baud, free first " << freeFirst << ", round trip "
                                            << roundTripMs << " ms, late " << late << " ms");
          const int take = freeFirst ? 2 : 1;
          VirtualLine line(row.speed, roundTripMs, {{take, 50 + roundTripMs + late, EcrBlock("T")}});
          if (freeFirst) line.com.FreeEcr();
          std::string answer;
          EXPECT_EQ(line.com.TakeEcr(1, answer, 255), late == 0 ? kLinkOk : kLinkTimeOut);
          const std::vector<std::string> writes = line.wire.Writes();
          ASSERT_GE(writes.size(), static_cast<std::size_t>(take));
          EXPECT_BYTES(writes[static_cast<std::size_t>(take) - 1], testing::PcTakeBytes(1));
          if (freeFirst) {
            EXPECT_BYTES(writes[0], testing::PcFreeBytes(row.fill));
            // The take left after the free message, never with it.
            const std::uint32_t takeTime = (4 * 10000 + static_cast<std::uint32_t>(row.speed) - 1) /
                                           static_cast<std::uint32_t>(row.speed);
            EXPECT_GE(line.wire.LeftAt(2) - line.wire.LeftAt(1), takeTime);
          }
        }
      }
    }
  }
}

// ------------------------------------------------------------ SendBlock

struct SendCase {
  const char* name;
  std::vector<EcrBytes> ecr;  // write n is the n-th sending of the frame
  int result;
  int sendings;
};

std::vector<EcrBytes> Naks(int count) {
  std::vector<EcrBytes> out;
  for (int i = 1; i <= count; ++i) out.push_back({i, 0, kEcrNak});
  return out;
}

TEST(SendWindow, SendBlockResults) {
  const SendCase cases[] = {
      {"ACK", {{1, 0, kEcrAck}}, 0, 1},
      {"ACK as its window ends", {{1, 200, kEcrAck}}, 0, 1},
      {"ACK 1 ms after its window", {{1, 201, kEcrAck}}, 3, 1},
      {"NAK then ACK", {{1, 0, kEcrNak}, {2, 0, kEcrAck}}, 0, 2},
      {"ACK of the repeat as its window ends", {{1, 0, kEcrNak}, {2, 200, kEcrAck}}, 0, 2},
      {"ACK of the repeat 1 ms after its window", {{1, 0, kEcrNak}, {2, 201, kEcrAck}}, 3, 2},
      {"nine NAKs", Naks(9), 1, 9},
      {"eight NAKs then ACK",
       [] {
         auto r = Naks(8);
         r.push_back({9, 0, kEcrAck});
         return r;
       }(),
       0, 9},
      {"no answer", {}, 3, 1},
      {"other bytes do not end the wait", {{1, 0, "AB\xFF\xFE\x0A"}}, 3, 1},
      {"NAK then silence", {{1, 0, kEcrNak}}, 3, 2},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualLine line(9600, 0, c.ecr);
    EXPECT_EQ(line.com.SendBlock("abc"), c.result);
    EXPECT_EQ(line.wire.Writes(), std::vector<std::string>(static_cast<std::size_t>(c.sendings),
                                                           testing::PcAbcFrame(9)));
    if (c.result == kLinkTimeOut) {
      // The wait for the acknowledgement: 200 ms from the moment the
      // latest sending has left the line, and no longer than one read
      // beyond it.
      EXPECT_GT(SinceLeft(line.wire, c.sendings), 200u);
      EXPECT_LE(SinceLeft(line.wire, c.sendings), 210u);
    }
  }
}

// ------------------------------------------------------------- GetBlock

struct GetCase {
  const char* name;
  std::vector<EcrBytes> ecr;  // write 1 is a command block (acknowledged at once), then the PC's NAKs
  int maxLength;
  int result;
  std::string data;
  std::string sent;  // every byte the object sent after the command block
};

TEST(GetWindow, GetBlockResults) {
  const std::string good = EcrBlock("DATA");
  const std::string bad = BadBlock("DATA");
  const auto after = [&](std::vector<EcrBytes> blocks) {
    blocks.insert(blocks.begin(), {1, 0, kEcrAck});
    return blocks;
  };
  std::vector<EcrBytes> nineBad = {{1, 0, bad}};
  for (int i = 2; i <= 9; ++i) nineBad.push_back({i, 0, bad});
  std::string eightNaks;
  for (int i = 0; i < 8; ++i) eightNaks += kNak;
  const GetCase cases[] = {
      {"intact block", after({{1, 0, good}}), 255, 0, "DATA", kAck},
      {"block begins as the first wait ends", after({{1, 150, good}}), 255, 0, "DATA", kAck},
      {"block begins 1 ms after the first wait", after({{1, 151, good}}), 255, 3, "", ""},
      {"bad then good", after({{1, 0, bad}, {2, 0, good}}), 255, 0, "DATA", kNak + kAck},
      {"repeat begins as its window ends", after({{1, 0, bad}, {2, 100, good}}), 255, 0, "DATA", kNak + kAck},
      {"repeat begins 1 ms after its window", after({{1, 0, bad}, {2, 101, good}}), 255, 4, "", kNak},
      {"repeat begins too late", after({{1, 0, bad}, {2, 180, good}}), 255, 4, "", kNak},
      {"nine bad copies", after(nineBad), 255, 1, "", eightNaks},
      {"no block", after({}), 255, 3, "", ""},
      {"block stalls", after({{1, 0, good.substr(0, 4)}, {1, 200, good.substr(4)}}), 255, 4, "", ""},
      {"a pause of 100 ms between two bytes", after({{1, 0, good.substr(0, 4)}, {1, 100, good.substr(4)}}), 255, 0,
       "DATA", kAck},
      {"a pause of 101 ms between two bytes", after({{1, 0, good.substr(0, 4)}, {1, 101, good.substr(4)}}), 255, 4,
       "", ""},
      {"maximum length", after({{1, 0, good}}), 2, 0, "DA", kAck},
  };
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualLine line(9600, 0, c.ecr);
    // As in a poll cycle: a block goes out, then the answer is awaited.
    ASSERT_EQ(line.com.SendBlock("abc"), 0);
    std::string data = "old";
    EXPECT_EQ(line.com.GetBlock(data, c.maxLength, 150), c.result);
    EXPECT_EQ(data, c.data);
    const std::string written = line.wire.Written();
    const std::string frame = testing::PcAbcFrame(9);
    ASSERT_GE(written.size(), frame.size());
    EXPECT_BYTES(written.substr(0, frame.size()), frame);
    EXPECT_BYTES(written.substr(frame.size()), c.sent);
  }
}

// GetBlock's first wait counts from the moment the latest write has left
// the line, not from the call: a call made 50 ms after the free message
// left, with a wait of 100 ms, hears a block that begins 100 ms after the
// free message and not one that begins 101 ms after it (counted from the
// call the wait would run until 150 ms).
TEST(GetWindow, FirstWaitCountsFromTheLatestWrite) {
  const struct {
    std::uint32_t callAfterMs;
    std::uint32_t blockAtMs;
    int result;
  } cases[] = {{50, 100, 0}, {50, 101, 3}, {150, 190, 3}, {0, 100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "call at " << c.callAfterMs << " ms, block at " << c.blockAtMs << " ms");
    VirtualLine line(9600, 0, {{1, c.blockAtMs, EcrBlock("LATE")}});
    line.com.FreeEcr();
    seams::AdvanceVirtualClock(line.wire.LeftAt(1) + c.callAfterMs - seams::VirtualNow());
    std::string data;
    EXPECT_EQ(line.com.GetBlock(data, 255, 100), c.result);
    EXPECT_EQ(data, c.result == 0 ? "LATE" : "");
  }
}

// ---------------------------------------------------- device gone away

enum class Exchange { Take, Send, Get };

// The device goes away 5 ms into the exchange's window: the exchange ends
// with a time-out, the read error is logged and reported once per failed
// read until the handler closes the port.
TEST(GoneWindow, HangUpDuringAnExchangeReportsTheReadError) {
  testing::LogCapture log;
  for (const Exchange exchange : {Exchange::Take, Exchange::Send, Exchange::Get}) {
    for (const bool handlerCloses : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "exchange " << static_cast<int>(exchange) << ", handler closes "
                                        << handlerCloses);
      VirtualLine line;
      // Write 1 is a free message (GetBlock counts its wait from it); write
      // 2 the take message or the block.
      line.wire.FailFrom(exchange == Exchange::Get ? 1 : 2, 5);
      int errors = 0;
      line.com.OnReadError = [&] {
        ++errors;
        if (handlerCloses) line.com.Close(true);
      };
      line.com.FreeEcr();
      const int before = log.Count("Read error 5! GetBlock");
      std::string text;
      int result = -1;
      switch (exchange) {
        case Exchange::Take: result = line.com.TakeEcr(3, text, 255); break;
        case Exchange::Send: result = line.com.SendBlock("abc"); break;
        case Exchange::Get: result = line.com.GetBlock(text, 255, 200); break;
      }
      EXPECT_EQ(result, kLinkTimeOut);
      EXPECT_EQ(text, "");
      EXPECT_EQ(line.com.IsOpen(), !handlerCloses);
      if (handlerCloses) {
        EXPECT_EQ(errors, 1);
      } else {
        EXPECT_GE(errors, 1);
      }
      EXPECT_EQ(log.Count("Read error 5! GetBlock") - before, errors);
    }
  }
}

// The device goes away in the middle of a take answer that began in its
// window: the answer stalls (4), and the read error is reported.
TEST(GoneWindow, HangUpInATakeAnswerStallsIt) {
  testing::LogCapture log;
  const std::string answer = EcrBlock("000123;");
  VirtualLine line(9600, 0, {{1, 20, answer.substr(0, answer.size() / 2)}});
  line.wire.FailFrom(1, 25);
  int errors = 0;
  line.com.OnReadError = [&] {
    ++errors;
    line.com.Close(true);
  };
  std::string text;
  EXPECT_EQ(line.com.TakeEcr(1, text, 255), kLinkByteTimeOut);
  EXPECT_EQ(text, "");
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(line.com.IsOpen());
  EXPECT_EQ(log.Count("Read error 5! GetBlock"), 1);
}

}  // namespace
}  // namespace tallyra::link
