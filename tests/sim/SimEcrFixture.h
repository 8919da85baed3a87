// A simulated ECR with the PC's end of its line, and the PC's side of the
// usual exchanges, for the simulator's own tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SlaveSide.h"
#include "sim/EcrFrame.h"
#include "sim/TSimEcr.h"

namespace tallyra::sim::testing {

constexpr int kP = 9;  // preamble at 9600 baud

inline std::string ReportCommandText() { return "W16;1;0;12;40;0;0;0;0;0;0;"; }

// The data text of a block as an ECR sends it (bytes before the LF skipped).
inline std::string BlockText(const std::string& raw) {
  const auto lf = raw.find('\x0A');
  const auto cr = raw.find('\x0D', lf);
  if (lf == std::string::npos || cr == std::string::npos) return "<no block>";
  return raw.substr(lf + 1, cr - lf - 1);
}

// The recorded events in one line, for failure messages.
inline std::string Trace(const TSimEcr& sim) {
  std::string trace;
  for (const auto& e : sim.Events()) {
    trace += std::string(SimEventKindName(e.kind)) + "(" + std::to_string(e.number) + ") ";
  }
  return trace;
}

class SimEcrTest : public ::testing::Test {
 protected:
  explicit SimEcrTest(TSimOptions options = {}) : sim_(std::move(options)), pc_(sim_.PortPath()) {}

  // Takes the ECR and acknowledges its answer; returns the answer's bytes.
  std::string Take(int number = 1) {
    pc_.Write(PcTake(number));
    const std::string answer = pc_.ReadBlock();
    pc_.Write(kPcAck);
    return answer;
  }

  // Sends a command block after a take: returns the acknowledgement byte.
  std::string SendBlock(const std::string& text, bool wrongCrc = false, int timeoutMs = 1000) {
    pc_.Write(PcFrame(text, kP, wrongCrc));
    return pc_.Read(1, timeoutMs);
  }

  // A whole InLine exchange: take, command, answer; returns the answer text.
  std::string Command(const std::string& text) {
    Take();
    EXPECT_EQ(SendBlock(text), "\x06");
    const std::string answer = pc_.ReadBlock();
    pc_.Write(kPcAck);
    return BlockText(answer);
  }

  // The report session as the report dialog and the server drive it.
  void AcceptedSession() {
    ASSERT_EQ(Command(ReportCommandText()), "D");
    ASSERT_EQ(Command("U;"), "D");
    ASSERT_TRUE(sim_.ReportAccepted());
    pc_.Write(PcFree(kP));
  }

  // Releases the port and takes it again, as the server and then the
  // reader do; returns what arrives within `ms` (up to `count` bytes).
  std::string ReopenAndRead(std::size_t count, int ms = 1000) {
    pc_.Close();
    if (!sim_.WaitFor(TSimEventKind::SlaveClosed)) return "<close not seen>";
    if (!pc_.Open(sim_.PortPath())) return "<reopen failed>";
    return pc_.Read(count, ms);
  }

  TSimEcr sim_;
  SlaveSide pc_;
};

// A SimEcrTest whose simulator starts with the options `Make` returns.
template <TSimOptions (*Make)()>
class SimEcrWith : public SimEcrTest {
 protected:
  SimEcrWith() : SimEcrTest(Make()) {}
};

}  // namespace tallyra::sim::testing
