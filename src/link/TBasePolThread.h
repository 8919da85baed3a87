// The poll thread: the background thread through which the ECR server
// talks to its ECRs. It keeps the list of ECRs to poll, the code table,
// the texts the server hands it to send, and reports every step of a poll
// cycle through six events. TPolThread and TPolPTPThread decide which ECRs
// are polled; the loop itself is shared here.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "link/CodeTables.h"
#include "link/TBasicCommunicationObject.h"
#include "support/AutoResetEvent.h"

namespace tallyra::ecrserver {
class TEcrSrv;
}

namespace tallyra::link {

/// The waits of the poll loop. The product uses the defaults.
struct TPollTimings {
  /// Wait for the application's answer after OnOnlineMessage.
  std::uint32_t OnlineAnswerWaitMs = 6000;
  /// First wait for the answer to an InLine request (passed to GetBlock).
  std::uint32_t InlineAnswerWaitMs = 8000;
  /// Pause of a TPolPTPThread cycle that re-delivered a kept message and
  /// put nothing on the line, so that an idle server does not make the
  /// loop spin.
  std::uint32_t IdleRepeatPauseMs = 10;
};

class TBasePolThread {
 public:
  /// sender, ECR number, text (already converted with TranslateIn; empty
  /// when the event has none), link result (0 for the message events).
  using TPolMessageEvent = std::function<void(TBasePolThread& sender, std::uint8_t ecr,
                                              const std::string& text, std::uint8_t result)>;
  /// sender, ECR number, link result of SendBlock.
  using TPolResultEvent =
      std::function<void(TBasePolThread& sender, std::uint8_t ecr, std::uint8_t result)>;

  /// ECR logical numbers are 1..kMaxEcrs; the list holds as many.
  static constexpr int kMaxEcrs = 99;
  /// Longest message that makes an InLine exchange; longer ones go OnLine.
  static constexpr std::size_t kInlineMessageMax = 7;
  /// Longest message, request and answer.
  static constexpr int kMaxText = 255;

  virtual ~TBasePolThread();
  TBasePolThread(const TBasePolThread&) = delete;
  TBasePolThread& operator=(const TBasePolThread&) = delete;

  /// The thread is created suspended; the first Resume starts the loop.
  /// Later calls do nothing.
  void Resume();

  /// Copies table `number` (1..19) into the code table. Throws
  /// std::out_of_range for any other number and keeps the table.
  void SetCodeTable(int number);
  /// A copy of the current code table.
  TCodeTable CodeTable() const;

  /// The list operations; each runs entirely under the list lock. AddEcr
  /// wakes a sleeping loop. They throw std::runtime_error with the texts
  /// of the subclass.
  virtual void AddEcr(int n) = 0;
  virtual void RemoveEcr(int n) = 0;
  /// The ECR to poll next, or -1 when there is none.
  virtual int NextEcr() = 0;

  /// Empties the ECR list (position 0, count 0, every entry 0).
  void ClearEcrList();
  /// Copies the entries 1..99 of the list to destination[0..98].
  void CopyEcrList(std::array<int, kMaxEcrs>& destination) const;
  /// Number of ECRs in the list of a TPolThread.
  int GetEcrCount() const;
  /// The ECR of a TPolPTPThread, -1 when none (always -1 for TPolThread).
  int GetPtpEcr() const;

  /// During OnInlineMessage: the request to send in this InLine exchange.
  void QueueRequest(const std::string& text);
  /// After OnOnlineMessage, from any thread: the answer to send.
  void SetAnswer(const std::string& text);
  /// From any thread: end the current cycle at its next check.
  void ReleaseCycle();

  /// Forwarded to Com when it is set.
  void StartNoise();
  void StopNoise();

  /// Code table conversion, ECR to PC and PC to ECR; lengths are kept.
  std::string TranslateIn(const std::string& text) const;
  std::string TranslateOut(const std::string& text) const;

  /// True once termination has been asked for (by the destructor).
  bool Terminated() const { return terminated_.load(); }
  /// True once the loop has returned (terminated, or ended by an exception).
  bool Finished() const { return finished_.load(); }
  /// True while the loop sleeps for want of an ECR.
  bool Sleeping() const { return sleeping_.load(); }

  /// The owning server; the thread itself never uses it.
  ecrserver::TEcrSrv* const Srv;
  /// The serial communication object, borrowed from the server. Set it
  /// before Resume; the destructor closes it with a free message.
  TBasicCommunicationObject* Com = nullptr;

  /// The reports to the server, all raised on the poll thread. Assign them
  /// before Resume; an unassigned event is skipped. The destructor
  /// unassigns them first.
  TPolResultEvent OnOnlineSent;
  TPolResultEvent OnInlineSent;
  TPolMessageEvent OnOnlineMessage;
  TPolMessageEvent OnInlineMessage;
  TPolMessageEvent OnInlineAnswer;
  TPolMessageEvent OnNoAnswer;

 protected:
  /// Starts with code table 1 and an empty list.
  explicit TBasePolThread(ecrserver::TEcrSrv* srv, TPollTimings timings = {});

  /// The loop; runs on the poll thread from Resume until termination.
  virtual void Execute() = 0;
  /// The shared poll loop; `where` names it in the exception log entry.
  void RunPollLoop(const std::string& where);
  /// Unassigns the events, asks for termination, wakes the loop, waits for
  /// it to end and closes Com with a free message. Every final subclass
  /// calls it from its destructor, before its own part is gone.
  void StopThread();
  /// Wakes a sleeping loop; call with Lock held.
  void WakeLocked() { wake_.notify_all(); }
  /// Throws the "is NOT valid ECR logical number !" error for n outside 1..99.
  static void CheckEcrNumber(int n);

  /// Guards PollPos, EcrCount, EcrItems and PtpEcr. Taken before the
  /// serial object's lock when both are held.
  mutable std::mutex Lock;
  int PollPos = 0;
  int EcrCount = 0;
  /// Entries 1..EcrCount in use; entry 0 and later entries are 0.
  std::array<int, kMaxEcrs + 1> EcrItems{};
  int PtpEcr = -1;
  /// Set (under Lock) by a TPolPTPThread's RemoveEcr, which frees the ECR
  /// on the line at once: the take the loop keeps is void, even when the
  /// same ECR is added again before the next cycle. Cleared by NextEcr,
  /// before the next take.
  bool PtpTakeVoid = false;

 private:
  /// Whether the cycle keeps the take of `cur` (see RunCycle).
  bool KeepsTake(int cur);
  void RunCycle(int& cur, int& prev, int& last, std::string& message);
  /// The two exchanges; true when they put a block on the line.
  bool InlineExchange(int cur, const std::string& message);
  bool OnlineExchange(int cur, const std::string& message);
  void SleepUntilEcr();
  void PauseIdleCycle();
  template <class Event, class... Args>
  void Raise(const Event& event, Args&&... args);

  const TPollTimings timings_;

  mutable std::mutex dataLock_;  // guards codeTable_, inlineRequest_, onlineAnswer_
  TCodeTable codeTable_{};
  std::string inlineRequest_;
  std::string onlineAnswer_;

  std::atomic<bool> requestPending_{false};
  std::atomic<bool> cycleReleased_{false};
  support::AutoResetEvent evOnlSendReq;

  std::mutex eventLock_;  // held while an event runs and while they are unassigned
  std::condition_variable wake_;  // used with Lock
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> sleeping_{false};
  std::thread thread_;
  std::once_flag started_;
};

}  // namespace tallyra::link
