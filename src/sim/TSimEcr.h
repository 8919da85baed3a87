// A simulated ECR on the master side of a pseudo-terminal. It answers
// takes for its logical number, acknowledges and answers command blocks
// from a rule table, and after an accepted report command and the free
// message it sends the report byte stream once the port has been opened
// again. Fault switches make it misbehave in the ways a real line does;
// everything the PC sends is recorded for the tests to inspect.
//
// Like a real ECR it answers blocks only while it is taken: after its
// answer to a take has been acknowledged, until the next free message or
// a take of another number. A block after a short take answer is a
// command and gets an answer block; a block after an OnLine message is
// the application's answer and is only acknowledged.
//
// Several ECRs can share the line (TSimOptions::moreEcrs): each answers
// the takes of its own logical number and keeps its own queue of events,
// execution counter, silence and report command state; the rules and the
// line's faults are shared, and so is the report's data unless an ECR has
// its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "sim/PtyPair.h"
#include "sim/ReportStream.h"
#include "sim/UniqueFd.h"

namespace tallyra::sim {

/// Answer rule: a command text that matches `pattern` (an ECMAScript
/// regular expression over the whole text) is answered with `answer`.
struct TSimRule {
  std::string pattern;
  std::string answer;
};

/// The report command ("W" + "16;1;...") and its confirmation "U;" are
/// both answered "D".
std::vector<TSimRule> DefaultSimRules();

/// When the report stream starts after the free message.
enum class TSimReportStart {
  /// Once the slave has been closed and opened again (the ECR server
  /// released the port and the reader took it), plus `reportSettleMs`.
  /// Opens and closes are seen through inotify on the slave device, so
  /// they count whoever makes them, in this process or another; a close
  /// that overtakes the free message's bytes still counts. When inotify
  /// is not available the simulator falls back to AfterDelay.
  AfterReopen,
  /// `reportDelayMs` after the free message, whatever the port does.
  AfterDelay,
};

/// Where a hang-up fault cuts the line (the master is closed).
enum class TSimHangUp {
  Never,
  InTakeAnswer,  ///< after the first half of the next take answer
  AfterCommand,  ///< on the next good command block, before its ACK
  AtConfirmation,  ///< on the confirmation "U;", before its ACK (after the
                   ///< ECR accepted the report command)
  InReport,      ///< after the first half of the report stream
};
// (Before closing the master the simulator waits, up to 500 ms, until the
// PC has read what was already sent: a pseudo-terminal would otherwise
// throw those bytes away, which a real line does not.)

/// A further ECR on the same line.
struct TSimEcrOnLine {
  int logicalNumber = 2;
  /// Field 1 of its messages.
  std::string ecrNumber = "000124";
  /// As TSimOptions::idleText.
  std::string idleText;
  /// The report's data bytes this ECR sends; none: the line's
  /// (TSimOptions::reportData).
  std::optional<std::string> reportData;
};

struct TSimOptions {
  /// The first ECR on the line: the one the script and record calls mean
  /// when they name no number.
  int logicalNumber = 1;
  /// The ECR's six-digit number, field 1 of its messages.
  std::string ecrNumber = "000123";
  /// Answer to a take when no event is queued (at most 7 characters);
  /// empty means ecrNumber + ";".
  std::string idleText;
  std::vector<TSimRule> rules = DefaultSimRules();
  /// Answer to a command that no rule matches: a refusal.
  std::string defaultAnswer = "E";
  /// Line speed of the line model and of the paced report stream.
  std::uint32_t baud = 9600;
  std::string reportData = SampleReportData();
  int checkSumSize = 2;
  /// Send the report stream no faster than the line would (10 bits a byte).
  bool paceReport = false;
  /// The line model: everything the ECR sends (answers and the report)
  /// leaves at the line's pace at `baud`, ten bits a byte, each byte
  /// reaching the PC when its last bit would; and the ECR sees each byte
  /// from the PC when the line would have delivered it, one after the
  /// other. Without it, bytes go both ways as fast as the pseudo-terminal
  /// carries them.
  bool paceLine = false;
  /// The ECR listens at `baud` only, as a real one does: bytes the PC sends
  /// while its side of the line is set to another speed reach it as
  /// garbage, and it answers nothing. Without it the ECR hears the PC at
  /// any speed.
  bool onlyAtBaud = false;
  /// The ECR begins its answer to a take, a block or a NAK this long (ms)
  /// after the message has reached it.
  int answerDelayMs = 0;
  TSimReportStart reportStart = TSimReportStart::AfterReopen;
  /// AfterDelay: the wait after the free message.
  int reportDelayMs = 300;
  /// AfterReopen: the wait after the reopen, for the reader to settle.
  int reportSettleMs = 20;
  /// Further ECRs answering on the same line (logical numbers 1..99,
  /// each once, none the first ECR's).
  std::vector<TSimEcrOnLine> moreEcrs;
  /// Passed to PtyPair.
  std::string linkPath;
  bool holdSlave = true;
};

enum class TSimEventKind {
  // From the PC.
  Take,        ///< number = ECR number of the take message
  Free,
  Block,       ///< text = data, crcOk = check value intact, number = the ECR taken (0: none)
  Ack,         ///< 0x06 (normally after 0xFF); recorded after its effect
  Nak,         ///< 0x15 (normally after 0xFF)
  Noise,       ///< 0xFE pair (or a lone 0xFE)
  Garbage,     ///< number = a byte that belongs to no message
  Incomplete,  ///< a message that stopped or broke off; raw = its bytes
  // The port, seen from the simulator.
  SlaveOpened,  ///< number = slave descriptors now open (the pair's own not counted)
  SlaveClosed,  ///< number = as for SlaveOpened
  // From the simulator, recorded when the ECR decides to send, before the
  // bytes go out (so a test that has read the bytes finds the event).
  SentBlock,   ///< text = data, crcOk = false when sent with a wrong check value, number = the sending ECR
  SentAck,
  SentNak,
  ReportArmed,  ///< free message after an accepted report: the stream will follow
  ReportSent,   ///< raw = the bytes of the stream
  HungUp,
};

struct TSimEvent {
  TSimEventKind kind{};
  int number = 0;
  std::string text;
  bool crcOk = true;
  /// The message's bytes; for messages from the PC the 0xFF filler that
  /// came right before it is included.
  std::string raw;
  std::uint32_t tick = 0;  ///< support::GetTickCount when recorded
};

const char* SimEventKindName(TSimEventKind kind);

class TSimEcr final {
 public:
  /// Opens a PtyPair and starts the simulator's thread.
  explicit TSimEcr(TSimOptions options = {});
  /// Stops and joins the thread, then closes the pair.
  ~TSimEcr();
  TSimEcr(const TSimEcr&) = delete;
  TSimEcr& operator=(const TSimEcr&) = delete;

  /// What the program under test opens (the symlink if one was asked for).
  const std::string& PortPath() const { return pty_->PortPath(); }
  const std::string& SlavePath() const { return pty_->SlavePath(); }
  /// The speed the line is set to now (PtyPair::LineSpeed).
  std::uint32_t LineSpeed() const { return pty_->LineSpeed(); }

  // --- Script (thread-safe; takes effect at the next fitting moment) ---

  /// Queues an OnLine message of ECR `logicalNumber` (0: the first ECR):
  /// it is the answer to its next takes until the PC acknowledges it. See
  /// EventText. An ECR that is not on the line: std::invalid_argument.
  void QueueEvent(std::string text, int logicalNumber = 0);
  std::size_t PendingEvents(int logicalNumber = 0) const;
  /// Throws std::regex_error for a pattern that does not compile.
  void SetRules(std::vector<TSimRule> rules);
  /// Puts a rule in front of the others.
  void AddRule(std::string pattern, std::string answer);
  void SetReportData(std::string data);
  void SetCheckSumSize(int size);
  /// Arms the report stream as if a report had been accepted and the
  /// free message had arrived (for reader tests without a session).
  void ArmReport();

  // --- Fault switches (thread-safe) ---

  /// Answers nothing at all while set (takes, blocks, NAKs), for every
  /// ECR on the line.
  void SetSilent(bool silent);
  /// The same for ECR `logicalNumber` (0: the first) only.
  void SetEcrSilent(int logicalNumber, bool silent);
  /// ECR `logicalNumber` (0: the first) answers the next command that
  /// matches `pattern` (an ECMAScript regular expression over the whole
  /// text) and then falls silent, as SetEcrSilent(true).
  void FallSilentAfter(std::string pattern, int logicalNumber = 0);
  /// The next `count` blocks the ECR sends carry a wrong check value.
  void CorruptNextBlocks(int count);
  /// The next `count` blocks the ECR sends pause `ms` after their first
  /// half.
  void StallNextBlocks(int count, int ms = 150);
  /// The next `count` intact blocks from the PC are refused with NAK.
  void RefuseNextBlocks(int count);
  /// Bytes sent before the LF of every block of the ECR (garbage, noise).
  void SetLeadingBytes(std::string bytes);
  void HangUpAt(TSimHangUp where);
  /// Cuts the line at once (on the simulator's thread, as soon as it is
  /// between two steps).
  void HangUpNow();
  /// The report stream carries a sum that is off by one.
  void SetWrongStreamSum(bool wrong);

  // --- Line (thread-safe; takes effect with the next answer) ---

  /// See TSimOptions::answerDelayMs.
  void SetAnswerDelay(int ms);

  // --- Record (thread-safe) ---

  std::vector<TSimEvent> Events() const;
  std::vector<TSimEvent> Events(TSimEventKind kind) const;
  int Count(TSimEventKind kind) const;
  /// Every byte received from the PC, in order.
  std::string Received() const;
  /// Forgets the events and bytes recorded so far.
  void ClearRecord();
  /// Waits until at least `count` events of `kind` are recorded (counted
  /// since the last ClearRecord). False on time-out.
  bool WaitFor(TSimEventKind kind, int count = 1, int timeoutMs = 2000) const;
  /// Waits until `done` holds for the recorded events.
  bool WaitUntil(const std::function<bool(const std::vector<TSimEvent>&)>& done,
                 int timeoutMs = 2000) const;
  /// True between the "D" to "U;" after a report command and the free
  /// message that arms the stream.
  bool ReportAccepted() const;
  /// The execution counter of ECR `logicalNumber` (0: the first; field 2
  /// of its messages): counts the commands and OnLine answers it has
  /// executed, modulo 256.
  int ExecCounter(int logicalNumber = 0) const;

  /// An OnLine message: ecrNumber;execCounter;type;data1;data2;...;
  static std::string EventText(const std::string& ecrNumber, int execCounter,
                               const std::string& type,
                               const std::vector<std::string>& data = {});

 private:
  class Engine;  // the thread's side, TSimEcrEngine.h

  void Record(TSimEvent event);

  /// What each ECR on the line keeps of its own.
  struct Unit {
    std::string ecrNumber;
    std::string idleText;
    std::deque<std::string> events;
    bool silent = false;
    std::optional<std::regex> silentAfter;
    int execCounter = 0;
    /// The report command was answered "D"; "U;" may accept it.
    bool reportRequested = false;
    /// Its own report's data bytes; none: the line's.
    std::optional<std::string> reportData;
  };
  /// With mutex_ held: the ECR with logical number `number`, none when no
  /// ECR on the line has it.
  Unit* FindUnit(int number);
  /// With mutex_ held: ECR `logicalNumber`, 0 meaning the first; throws
  /// std::invalid_argument for one that is not on the line.
  Unit& UnitFor(int logicalNumber);
  const Unit& UnitFor(int logicalNumber) const;

  std::unique_ptr<PtyPair> pty_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;

  // Guarded by mutex_: settings, script and faults.
  TSimOptions options_;
  std::vector<std::pair<std::regex, std::string>> compiledRules_;
  std::map<int, Unit> units_;
  bool silent_ = false;
  int corruptBlocks_ = 0;
  int stallBlocks_ = 0;
  int stallMs_ = 150;
  int refuseBlocks_ = 0;
  std::string leadingBytes_;
  TSimHangUp hangUp_ = TSimHangUp::Never;
  bool wrongStreamSum_ = false;
  bool armRequested_ = false;
  bool hangUpNow_ = false;
  bool reportAccepted_ = false;
  /// The ECR whose report was accepted last.
  const Unit* reportUnit_ = nullptr;

  // Guarded by mutex_: the record.
  std::vector<TSimEvent> record_;
  std::string received_;

  void Wake();

  UniqueFd wake_;  // eventfd that interrupts the engine's wait
  std::unique_ptr<Engine> engine_;
  std::thread thread_;
};

}  // namespace tallyra::sim
