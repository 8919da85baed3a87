// The simulated ECR's engine: everything that runs on the simulator's
// thread (the parser of the PC's bytes, the ECR's reactions, its output
// with the faults). Internal to the simulator.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "sim/PtyPair.h"
#include "sim/TSimEcr.h"
#include "sim/UniqueFd.h"

namespace tallyra::sim {

// The engine: everything that runs on the simulator's thread. Its state is
// touched by that thread only; what it shares with the outside world lives
// in TSimEcr under its mutex.
//
// The line between the PC and the ECR: what the PC writes is read from the
// master at once, but handed to the parser only when the line would have
// delivered it (with the line model: ten bits a byte at the configured
// speed, each byte after the one before); the opens and closes of the
// slave keep their place among those bytes. What the ECR sends waits in
// an outbox and is written to the master when the line would have carried
// it (each byte when its last bit has arrived). An answer to a take, a
// block or a NAK begins no sooner than the answer delay after the message
// has reached the ECR.
class TSimEcr::Engine {
 public:
  /// Starts watching the slave device for opens and closes.
  explicit Engine(TSimEcr& sim);

  void Run();

 private:
  enum class Parse { Idle, Take1, TakeD1, TakeD0, Free, Data, Crc1, Crc2 };
  enum class Await { None, TakeAnswer, CommandAnswer };
  enum class ReportWait { None, WaitClose, WaitOpen, Due };

  bool Stopping() const {
    std::lock_guard lock(sim_.mutex_);
    return sim_.stop_;
  }
  // Sleeps `ms`; false when the simulator is being stopped meanwhile.
  bool Pause(int ms) {
    std::unique_lock lock(sim_.mutex_);
    return !sim_.changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return sim_.stop_; });
  }

  using Clock = std::chrono::steady_clock;

  void ReadMaster();
  void ReadInotify();
  void OnSlaveEvent(std::uint32_t mask);
  void Tick();

  // The line. An arrival is a byte from the PC or (mask != 0) an open or
  // close of the slave.
  struct Arrival {
    Clock::time_point due;
    std::uint8_t byte = 0;
    std::uint32_t mask = 0;
  };
  struct Outgoing {
    std::string bytes;
    Clock::time_point notBefore;
    Clock::duration gap{};  // pause after the previous entry (a stall)
    bool paced = false;
    bool hangUp = false;    // a marker: cut the line once everything before has left
    bool started = false;
    Clock::time_point start;  // when its first byte begins to leave
    std::size_t sent = 0;
  };
  // With the line model?
  bool LinePaced() const {
    std::lock_guard lock(sim_.mutex_);
    return sim_.options_.paceLine;
  }
  // Ten bits a byte at the configured speed when `paced`, otherwise zero.
  Clock::duration ByteTime(bool paced) const;
  void Deliver(Clock::time_point now);
  void Queue(std::string bytes, Clock::time_point notBefore, bool paced,
             Clock::duration gap = {});
  void QueueHangUp();
  void Flush(Clock::time_point now);
  // The earliest moment something on the line falls due, if anything does.
  std::optional<Clock::time_point> NextDue() const;

  // Parser of the bytes from the PC.
  void Feed(std::uint8_t byte);
  void Reset() {
    state_ = Parse::Idle;
    message_.clear();
    text_.clear();
  }
  void Drop();  // records the broken message and resets
  void Emit(TSimEventKind kind, int number = 0, std::string text = {}, bool crcOk = true);

  // Reactions.
  void OnTake(int number);
  void OnFree();
  void OnBlock(const std::string& text, bool crcOk);
  // Runs a command of the taken ECR under the simulator's lock; its answer
  // text, none for the application's answer to an OnLine message.
  std::optional<std::string> Execute(Unit& unit, const std::string& text);
  // With the simulator's lock held: the ECR whose take answer went out
  // last, none when it has fallen silent (or there is none).
  Unit* AnsweringUnit();
  void OnAck();
  void OnNak();

  // Output.
  void SendByte(std::uint8_t byte, TSimEventKind kind);
  void SendBlock(const std::string& text, bool isTakeAnswer);
  void SendReport();
  void HangUp();

  void Arm();

  TSimEcr& sim_;
  PtyPair& pty_;
  UniqueFd inotify_;
  std::deque<Arrival> inbox_;
  Clock::time_point inLineFreeAt_{};
  std::deque<Outgoing> outbox_;
  Clock::time_point outLineFreeAt_{};
  bool outputBlocked_ = false;  // the slave's input queue is full
  Clock::time_point deliveredAt_{};  // when the byte being parsed arrived
  Clock::time_point answerAt_{};     // the earliest start of the current answer
  bool hungUp_ = false;
  std::uint32_t masterQuietUntil_ = 0;
  bool masterQuiet_ = false;

  Parse state_ = Parse::Idle;
  std::string filler_;   // 0xFF bytes since the last message
  std::string message_;  // raw bytes of the message being parsed
  std::string text_;
  int digit_ = 0;
  int freeCount_ = 0;
  std::uint8_t crcHi_ = 0;
  bool loneNoise_ = false;
  std::uint32_t lastByteTick_ = 0;

  bool taken_ = false;
  /// The ECR whose answer to the latest take went out (0: none); the one
  /// that is taken once the PC has acknowledged it.
  int takenNumber_ = 0;
  bool takeAnswerWasEvent_ = false;
  std::string takeAnswer_;
  Await await_ = Await::None;
  std::string lastSent_;
  bool lastSentWasTakeAnswer_ = false;
  int repeatsLeft_ = 0;

  ReportWait report_ = ReportWait::None;
  std::uint32_t reportDue_ = 0;
  int othersOpen_ = 0;
  std::uint32_t lastCloseTick_ = 0;
  bool closeSeen_ = false;
};

}  // namespace tallyra::sim
