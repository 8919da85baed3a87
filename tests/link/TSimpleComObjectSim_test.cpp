// The serial communication object against the simulated ECR: the bytes on
// the line as the ECR records them, and every exchange result in the
// situations that produce it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/LogCapture.h"
#include "common/PcLineBytes.h"
#include "common/PollTake.h"
#include "link/ECommError.h"
#include "link/LinkResult.h"
#include "link/TSimpleComObject.h"
#include "sim/TSimEcr.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using sim::TSimEcr;
using sim::TSimEventKind;
using sim::TSimOptions;

const std::string& kAck = testing::kPcAckBytes;
const std::string& kNak = testing::kPcNakBytes;
const std::string& kNoise = testing::kPcNoiseBytes;
constexpr auto& kSpeeds = testing::kPcSpeeds;

TSimOptions AtSpeed(std::int32_t speed) {
  TSimOptions options;
  options.baud = static_cast<std::uint32_t>(speed);
  options.reportStart = sim::TSimReportStart::AfterDelay;
  options.reportDelayMs = 60000;  // no report stream in these tests
  return options;
}

// The raw bytes of the recorded events of one kind, in order.
std::vector<std::string> Raw(const TSimEcr& ecr, TSimEventKind kind) {
  std::vector<std::string> raw;
  for (const auto& event : ecr.Events(kind)) raw.push_back(event.raw);
  return raw;
}

// A simulated ECR and the object on its line.
struct SimLine {
  explicit SimLine(std::int32_t speed = 9600, TSimOptions options = AtSpeed(9600)) : ecr([&] {
    options.baud = static_cast<std::uint32_t>(speed);
    return options;
  }()) {
    com.PortName = ecr.PortPath();
    com.SetSpeed(speed);
    com.Open();
    // The ECR's thread is up once it has seen the port open (where it can
    // see that at all).
    ecr.WaitFor(TSimEventKind::SlaveOpened, 1, 500);
  }
  // Takes ECR 1, the only way to make the ECR listen to blocks.
  void Take() {
    std::string answer;
    ASSERT_NE(testing::TakeRepeated(com, 1, answer), 0) << "never taken";
    ASSERT_TRUE(ecr.WaitFor(TSimEventKind::Ack));  // the ECR holds the take
  }
  TSimEcr ecr;
  TSimpleComObject com;  // after ecr: closed before the line goes
};

TEST(ComObjectWithSimEcr, EveryMessageMatchesByteForByteAtEverySpeed) {
  // One line per speed, all at once, so that the noise is awaited once.
  std::vector<std::unique_ptr<SimLine>> lines;
  for (const testing::PcSpeedRow& row : kSpeeds) lines.push_back(std::make_unique<SimLine>(row.speed));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const testing::PcSpeedRow& row = kSpeeds[i];
    SCOPED_TRACE(row.speed);
    // The take again where its answer missed the window (how soon the ECR's
    // thread runs is the machine's business); each take is on the line.
    // The good copy after the NAK has its own 100 ms window: where the
    // ECR's thread ran too late for it, the exchange runs again on a fresh
    // line.
    std::string text;
    int takes = 0;
    int got = kLinkTimeOut;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (attempt > 0) lines[i] = std::make_unique<SimLine>(row.speed);
      TSimpleComObject& com = lines[i]->com;
      EXPECT_EQ(com.SpeedIndex(), static_cast<int>(i));
      takes = testing::TakeRepeated(com, 1, text);
      ASSERT_NE(takes, 0) << "never taken";
      EXPECT_EQ(text, "000123;");
      // The ECR's answer to this command comes with a bad check value first.
      lines[i]->ecr.CorruptNextBlocks(1);
      const int sent = com.SendBlock("abc");
      if (sent == kLinkTimeOut) continue;  // its acknowledgement came too late
      EXPECT_EQ(sent, 0);
      got = com.GetBlock(text, 255, 500);
      if (got != kLinkTimeOut && got != kLinkByteTimeOut) break;
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(text, "E");
    TSimpleComObject& com = lines[i]->com;
    TSimEcr& ecr = lines[i]->ecr;
    com.FreeEcr();
    ASSERT_TRUE(ecr.WaitFor(TSimEventKind::Free));

    // Everything the ECR heard, in order: take, ACK of its answer, the
    // block, NAK of the bad copy, ACK of the good one, free.
    std::string allTakes;
    for (int take = 0; take < takes; ++take) allTakes += testing::PcTakeBytes(1);
    const std::string expected = allTakes + kAck + testing::PcAbcFrame(row.fill) + kNak + kAck +
                                 testing::PcFreeBytes(row.fill);
    for (int wait = 0; wait < 100 && ecr.Received().size() < expected.size(); ++wait) {
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(ecr.Received(), expected);
    EXPECT_EQ(Raw(ecr, TSimEventKind::Take),
              std::vector<std::string>(static_cast<std::size_t>(takes), testing::PcTakeBytes(1)));
    EXPECT_EQ(Raw(ecr, TSimEventKind::Nak), std::vector<std::string>{kNak});
    EXPECT_EQ(ecr.Count(TSimEventKind::Garbage), 0);
    EXPECT_EQ(ecr.Count(TSimEventKind::Incomplete), 0);
    ecr.ClearRecord();
  }
  for (auto& line : lines) line->com.StartNoise();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TSimEcr& ecr = lines[i]->ecr;
    ASSERT_TRUE(ecr.WaitFor(TSimEventKind::Noise, 1, 1500)) << kSpeeds[i].speed;
    EXPECT_EQ(Raw(ecr, TSimEventKind::Noise)[0], kNoise) << kSpeeds[i].speed;
    EXPECT_EQ(ecr.Received().substr(0, 2), kNoise) << kSpeeds[i].speed;
  }
}

TEST(ComObjectWithSimEcr, EmptyBlockCarriesTheCheckValueOfTheCr) {
  SimLine line(1200);
  line.Take();
  EXPECT_EQ(line.com.SendBlock(""), 0);
  EXPECT_EQ(Raw(line.ecr, TSimEventKind::Block), std::vector<std::string>{std::string("\xFF\x0A\x0D\x80\x09", 5)});
}

// ------------------------------------------------------------ TakeEcr

TEST(ComObjectWithSimEcr, TakeEcrResults) {
  enum Fault { None, Silent, Stall, Corrupt, Refuse, OtherEcr };
  const struct {
    Fault fault;
    int result;
    const char* answer;
    int acks;
  } cases[] = {
      {None, 0, "000123;", 1},  {Silent, 3, "", 0}, {Stall, 4, "", 0},
      {Corrupt, 5, "", 0},      {Refuse, 6, "000123;", 0}, {OtherEcr, 3, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    SimLine line;
    bool accept = c.fault != Refuse;
    line.com.OnTake = [&](TBasicCommunicationObject&, std::uint8_t, const std::string&, bool& a) { a = accept; };
    if (c.fault == Silent) line.ecr.SetSilent(true);
    // An answer that began after its window (the ECR's thread ran late) is
    // a time-out; the take is made again then, with the fault armed again,
    // as the next poll cycle would.
    std::string answer = "old";
    int result = kLinkTimeOut;
    for (int take = 0; take < 10 && result == kLinkTimeOut; ++take) {
      if (c.fault == Stall) line.ecr.StallNextBlocks(1, 200);
      if (c.fault == Corrupt) line.ecr.CorruptNextBlocks(1);
      result = line.com.TakeEcr(c.fault == OtherEcr ? 2 : 1, answer, 255);
      if (c.result == kLinkTimeOut) break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(answer, c.answer);
    // Anything the object sent has arrived.
    if (c.acks > 0) { EXPECT_TRUE(line.ecr.WaitFor(TSimEventKind::Ack, c.acks)); }
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(line.ecr.Count(TSimEventKind::Ack), c.acks);
    EXPECT_EQ(line.ecr.Count(TSimEventKind::Nak), 0);
  }
}

// ---------------------------------------------------------- SendBlock

TEST(ComObjectWithSimEcr, SendBlockResults) {
  const struct {
    int refusals;
    bool silent;
    int result;
    int sendings;
  } cases[] = {{0, false, 0, 1}, {1, false, 0, 2}, {8, false, 0, 9}, {9, false, 1, 9}, {0, true, 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.refusals << " refusals, silent " << c.silent);
    // Where the ECR's thread ran too late for an acknowledgement window (the
    // windows themselves are checked on virtual time, tests/virtualtime),
    // the exchange runs again on a fresh line.
    std::unique_ptr<SimLine> line;
    int result = kLinkTimeOut;
    for (int attempt = 0; attempt < 5 && result == kLinkTimeOut; ++attempt) {
      line = std::make_unique<SimLine>();
      line->Take();
      line->ecr.RefuseNextBlocks(c.refusals);
      line->ecr.SetSilent(c.silent);
      result = line->com.SendBlock("X;");
      if (c.result == kLinkTimeOut) break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(line->ecr.WaitFor(TSimEventKind::Block, c.sendings));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(line->ecr.Count(TSimEventKind::Block), c.sendings);
  }
}

// ----------------------------------------------------------- GetBlock

TEST(ComObjectWithSimEcr, GetBlockResults) {
  enum Fault { None, OneBad, NineBad, NoCommand, Stall };
  const struct {
    Fault fault;
    int result;
    const char* data;
    int naks;
    int acks;  // after the take's
  } cases[] = {
      {None, 0, "E", 0, 1}, {OneBad, 0, "E", 1, 1}, {NineBad, 1, "", 8, 0}, {NoCommand, 3, "", 0, 0},
      {Stall, 4, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Where the ECR's thread ran too late for a window (the command's
    // acknowledgement, the answer's first wait, the repeat after a NAK: all
    // checked on virtual time, tests/virtualtime), the exchange runs again
    // on a fresh line: a stall shows as 4 only when its block began in time.
    std::unique_ptr<SimLine> line;
    std::string data;
    int result = kLinkTimeOut;
    for (int attempt = 0; attempt < 5; ++attempt) {
      line = std::make_unique<SimLine>();
      line->Take();
      // The faults touch the ECR's next block: its answer to the command.
      if (c.fault == OneBad) line->ecr.CorruptNextBlocks(1);
      if (c.fault == NineBad) line->ecr.CorruptNextBlocks(9);
      if (c.fault == Stall) line->ecr.StallNextBlocks(1, 200);
      if (c.fault != NoCommand && line->com.SendBlock("X;") != 0) continue;
      data = "old";
      line->ecr.ClearRecord();
      result = line->com.GetBlock(data, 255, 300);
      const bool windowMissed = result == kLinkTimeOut || (result == kLinkByteTimeOut && c.fault != Stall);
      if (c.result == kLinkTimeOut || !windowMissed) break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(data, c.data);
    // Anything the object sent has arrived.
    if (c.naks > 0) { EXPECT_TRUE(line->ecr.WaitFor(TSimEventKind::Nak, c.naks)); }
    if (c.acks > 0) { EXPECT_TRUE(line->ecr.WaitFor(TSimEventKind::Ack, c.acks)); }
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(line->ecr.Count(TSimEventKind::Nak), c.naks);
    EXPECT_EQ(line->ecr.Count(TSimEventKind::Ack), c.acks);
  }
}

// -------------------------------------------------------- port holders

TEST(ComObjectWithSimEcr, SecondOpenOfTheDeviceFails) {
  testing::LogCapture log;
  SimLine line;
  TSimpleComObject second;
  second.PortName = line.ecr.PortPath();
  second.SetSpeed(9600);
  try {
    second.Open();
    FAIL() << "no exception";
  } catch (const ECommError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open port " + line.ecr.PortPath() + "!\nDevice or resource busy");
  }
  EXPECT_TRUE(log.Contains("Unable to open port " + line.ecr.PortPath() + "!"));
  try {
    line.com.Open();
    FAIL() << "no exception";
  } catch (const ECommError& e) {
    EXPECT_EQ(std::string(e.what()), "Port " + line.ecr.PortPath() + " already taken!");
  }
  std::string answer;
  EXPECT_NE(testing::TakeRepeated(line.com, 1, answer), 0) << "never taken";
}

// 57600 is a line speed, but not one of the protocol's: Open refuses it
// with the port's configuration message and the ECR hears nothing.
TEST(ComObjectWithSimEcr, SpeedOutsideThePreambleTableIsRefusedAtOpen) {
  TSimOptions options = AtSpeed(9600);
  options.baud = 57600;
  TSimEcr ecr(options);
  TSimpleComObject com;
  com.PortName = ecr.PortPath();
  com.SetSpeed(57600);
  EXPECT_THROW(com.Open(), ECommError);
  EXPECT_FALSE(com.IsOpen());
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ecr.Received(), "");
}

// ------------------------------------------------------------ hang-up

TEST(ComObjectWithSimEcr, HangUpDuringAnExchangeCallsOnReadError) {
  enum Where { InTakeAnswer, AfterCommand, WhileWaitingForABlock };
  for (Where where : {InTakeAnswer, AfterCommand, WhileWaitingForABlock}) {
    SCOPED_TRACE(where);
    testing::LogCapture log;
    SimLine line;
    int errors = 0;
    // As the ECR server does: the port closes without a free message.
    line.com.OnReadError = [&] {
      ++errors;
      line.com.Close(true);
    };
    line.com.StartNoise();
    std::string text;
    int result = -1;
    switch (where) {
      case InTakeAnswer:
        // The answer had begun: 4. Where it began after its window (the
        // ECR's thread ran late) the take timed out, and the next take, as
        // in the next poll cycle, meets the gone line. (The cut inside an
        // answer that began in time is checked on virtual time,
        // tests/virtualtime.)
        line.ecr.HangUpAt(sim::TSimHangUp::InTakeAnswer);
        for (int take = 0; take < 10 && errors == 0; ++take) result = line.com.TakeEcr(1, text, 255);
        EXPECT_TRUE(result == kLinkByteTimeOut || result == kLinkTimeOut) << result;
        break;
      case AfterCommand:
        // The block is never acknowledged: 3. Where the cut came only after
        // the acknowledgement's window, the wait for the answer meets it.
        line.Take();
        line.ecr.HangUpAt(sim::TSimHangUp::AfterCommand);
        EXPECT_EQ(line.com.SendBlock("X;"), 3);
        if (errors == 0) { EXPECT_EQ(line.com.GetBlock(text, 255, 2000), 3); }
        break;
      case WhileWaitingForABlock:
        // The line is cut before the wait begins (5 ms into a window: on
        // virtual time, tests/virtualtime), so that the cut falls inside
        // the wait whatever the scheduling.
        line.Take();
        line.ecr.HangUpNow();
        ASSERT_TRUE(line.ecr.WaitFor(TSimEventKind::HungUp));
        EXPECT_EQ(line.com.GetBlock(text, 255, 400), 3);
        break;
    }
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(line.com.IsOpen());
    EXPECT_EQ(log.Count("Read error 5! GetBlock"), 1);
    // The rest of the exchange and the end of the object run on a closed port.
    EXPECT_THROW(line.com.TakeEcr(1, text, 255), ECommError);
  }
}

}  // namespace
}  // namespace tallyra::link
