// The in-process ECR server. An application creates it on a serial port
// and from then on talks to the ECRs on that port only through API
// messages: it hands requests to ProcessApiMessage and receives answers
// and ECR events through its callback. The server owns a poll thread and a
// serial communication object; it keeps, for each of the 99 possible ECRs,
// the state of its 14 SETs, its subscribers and the last message seen.
//
// Threads: requests run on the caller's thread, the event handlers, the
// take filter and the port failure handler on the poll thread. The shared
// state is guarded by one lock (ServerState.h) that is never held while
// the callback runs, so the callback may call ProcessApiMessage again.
// Every message to the application goes out at the step of the handling
// that sends it, not at the end: the application may act on it (queue the
// next step of a sale, answer an event) before the handling goes on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "ecrserver/ApiMessage.h"
#include "ecrserver/EcrTable.h"
#include "link/TBasePolThread.h"
#include "link/OpenLine.h"
#include "link/TBasicCommunicationObject.h"

namespace tallyra::ecrserver {

struct TServerState;

/// What a server is made with besides its arguments; the product uses the
/// defaults, tests put fakes and short waits in.
struct TEcrSrvSetup {
  /// Makes the serial communication object; unset: a TSimpleComObject.
  std::function<std::unique_ptr<link::TBasicCommunicationObject>()> MakeCom;
  /// The lines of that TSimpleComObject; unset: the real lines with
  /// LineLimits.
  link::LineFactory Lines;
  /// The limits of the real lines; a caller that can be cancelled sets
  /// their Cancel.
  link::LineLimits LineLimits;
  /// The poll loop's waits.
  link::TPollTimings PollTimings;
  /// The pause at the end of the destructor.
  std::uint32_t DestroyPauseMs = 100;
};

class TEcrSrv final {
 public:
  /// The version text that the identification request reports.
  static constexpr const char* kVersion = "v2.0.0.1";
  /// The client id of every request made through ProcessApiMessage.
  static constexpr ClientId kLocalClient = 1;

  /// Opens the port and starts the poll thread. `mode` 0 serves one ECR at
  /// a time (TPolPTPThread), 1 several in turn (TPolThread). Raises what
  /// the serial object and the poll thread raise (a port that cannot be
  /// opened, a code table number outside 1..19, std::invalid_argument for
  /// another mode); what was made so far is then destroyed again.
  TEcrSrv(const std::string& portName, std::int32_t speed, int codeTableNo,
          std::uint8_t options, std::uint8_t mode, void* owner, ApiCallback callback,
          TEcrSrvSetup setup = {});
  /// Stops the poll thread (after the cycle in progress, which can include
  /// a wait for the application's answer), which frees the ECRs and closes
  /// the port; then the communication object goes and the pause follows.
  ~TEcrSrv();
  TEcrSrv(const TEcrSrv&) = delete;
  TEcrSrv& operator=(const TEcrSrv&) = delete;

  /// The application's entry point: handles the request at once, on the
  /// caller's thread, as client 1. Immediate answers reach the callback
  /// before the call returns. Raises only what attaching an ECR raises
  /// (too many ECRs; a one-ECR server that already serves another).
  void ProcessApiMessage(const std::string& message);
  /// The same for a given client (0 gets no answers).
  void ProcessApiMessage(ClientId client, const std::string& message);

  // Shared services.

  /// Calls the callback at once unless `client` is 0.
  void SendToClient(ClientId client, const std::string& message);
  /// To the SET's owner and, for an odd SET, to the owner of the next one.
  void SendToSet(int ecr, int set, const std::string& message);
  /// To every subscriber of the ECR, in order of subscription.
  void SendToSubscribers(int ecr, const std::string& message);
  /// The outstanding request becomes (set, code, ecr, text1, text2) without
  /// confirmation; ConfirmCode keeps its value.
  void PrepareResult(std::uint8_t set, std::uint8_t code, std::uint8_t ecr,
                     const std::string& text1, const std::string& text2);
  /// Reports the outstanding request with `result` (see the .cpp).
  void DeliverResult(std::uint8_t result);
  /// Counts a working SET taken on ECR `ecr`: the first one puts the ECR on
  /// the poll list (and starts polling when nothing was polled).
  void AttachEcr(int ecr);
  /// Counts a working SET freed: the last one takes the ECR off the list
  /// (and stops the noise when no ECR is left).
  void DetachEcr(int ecr);
  std::int32_t TransNumber(int ecr);
  std::int32_t NewTransaction(int ecr);
  std::uint16_t NextMsgNo(int ecr);
  std::uint16_t CurrentMsgNo(int ecr);

  // Handlers of the poll thread's and the serial object's events. The
  // constructor wires them; they are public so that tests can raise them.

  /// A short message (InLine): offer the queued command of SET 5.
  void OnInlineMessage(int ecr, const std::string& message);
  /// The queued command was sent with link result `result`.
  void OnInlineSent(int ecr, std::uint8_t result);
  /// The queued command was answered (`answer` empty unless `result` is 0).
  void OnInlineAnswer(int ecr, const std::string& answer, std::uint8_t result);
  /// A long message (OnLine): an ECR event.
  void OnOnlineMessage(int ecr, const std::string& message);
  /// The application's answer to an event was sent with `result`.
  void OnOnlineSent(int ecr, std::uint8_t result);
  /// The application did not answer an event in time.
  void OnNoAnswer(int ecr);
  /// The take filter: whether ECR `ecr`'s answer to a take is acknowledged.
  bool AcceptTake(int ecr, const std::string& answer);
  /// The port failed: keep a copy of the poll list, empty it, close the
  /// port without a free message; then every command not yet answered ends
  /// with "Unable to open COM port!", and so do later takes and commands.
  void OnPortFailure();

  // Read access, for the application's diagnostics and for tests.

  TSetDescr SetState(int ecr, int set) const;
  TEcr EcrState(int ecr) const;
  TWaitRes WaitRes() const;
  /// (AwaitEcr, AwaitSet).
  std::pair<int, int> Awaiting() const;
  bool PollingActive() const;
  /// True once the port has failed under this server.
  bool PortFailed() const;
  /// What the server at the other end of a network line did when the port
  /// failed (TSimpleComObject::LineFailureText); empty otherwise.
  std::string PortFailureText() const;
  /// The poll list as it was when the port failed (zeros before).
  std::array<int, link::TBasePolThread::kMaxEcrs> EcrListCopy() const;

  link::TBasePolThread& Thread() { return *thread_; }
  link::TBasicCommunicationObject& Com() { return *com_; }

  const std::string Version = kVersion;
  const std::string PortName;
  const int CodeTableNo;
  const std::uint8_t Options;
  const std::uint8_t Mode;

 private:
  using Guard = std::unique_lock<std::mutex>;

  /// A handler's hold on the shared state. The lock is held while the
  /// handler reads and changes the state and while it hands a text or a
  /// release to the poll thread, so that a check and the hand-over it
  /// allows are one step. It is let go for each message to the
  /// application: the message goes out at the point of the handling where
  /// the system sends it (the application may act on it at once, and the
  /// handling goes on with what it did), and the callback may call the
  /// server again.
  class TTurn {
   public:
    explicit TTurn(TEcrSrv& srv);
    /// Unlocks, calls the callback for `client` (none for client 0), and
    /// locks again.
    void Send(ClientId client, const std::string& message);
    /// For the steps that must call out without the lock (attaching an
    /// ECR calls the poll thread, whose own events need the state).
    Guard& Lock() { return lock_; }

   private:
    TEcrSrv& srv_;
    Guard lock_;
  };

  void Teardown() noexcept;
  /// Whether `text` fits one block on the line at the port's speed. A
  /// longer one would make the serial object refuse it, which ends the poll
  /// loop; the server answers "Buffer overflow" instead of handing it on.
  bool FitsBlock(const std::string& text) const;
  void WireEvents();

  // With a turn: each message goes out where it is sent.
  void SendToSet(int ecr, int set, const std::string& message, TTurn& turn);
  void SendToSubscribers(int ecr, const std::string& message, TTurn& turn);
  void PrepareResultLocked(std::uint8_t set, std::uint8_t code, std::uint8_t ecr,
                           const std::string& text1, const std::string& text2);
  void DeliverResult(std::uint8_t result, TTurn& turn);
  /// After a port failure: every command not yet answered ends with
  /// "Unable to open COM port!".
  void EndPendingCommands(TTurn& turn);

  // Requests (ServerCommands.cpp).
  struct TRequest;
  void Identify(const TRequest& r, TTurn& turn) const;
  void Subscription(const TRequest& r, TTurn& turn);
  /// Answers request `r` with `result`: to its client and, for a working
  /// SET, to the monitor's owner.
  void Reply(const TRequest& r, std::uint8_t result, TTurn& turn,
             const std::string& text2 = {}) const;
  void RunOperation(const TRequest& r, TTurn& turn);
  void TakeWork(const TRequest& r, TTurn& turn);
  void TakeMonitor(const TRequest& r, TTurn& turn);
  void Free(const TRequest& r, TTurn& turn);
  void Reset(const TRequest& r, TTurn& turn);
  void State(const TRequest& r, TTurn& turn) const;
  void Queue(const TRequest& r, TTurn& turn);
  void AnswerEvent(const TRequest& r, TTurn& turn);
  void Finish(const TRequest& r, TTurn& turn);

  // ECR messages (EcrMessages.cpp).
  void ReleaseHeld(int ecr, int set, std::uint8_t result, TTurn& turn);
  bool Repeated(int ecr, const std::string& r);
  void Forward(int set, int code, int ecr, const std::string& text, TTurn& turn);
  void ForwardAndWait(int set, int code, int ecr, std::string text, TTurn& turn);
  void HandleType3(int ecr, std::string r, TTurn& turn);

  // Online sale dialogue (OnlineSale.cpp).
  void AskFPSell(int ecr, const std::string& message, TTurn& turn);
  void AskFPPrint(int ecr, const std::string& message, TTurn& turn);
  void AskRec(int ecr, const std::string& message, TTurn& turn);
  struct TSaleStep;
  void RunSaleStep(int ecr, const std::string& message, const char* handler,
                   const TSaleStep& step, TTurn& turn);

  TServerState& state_;
  void* const owner_;
  const ApiCallback callback_;
  const TEcrSrvSetup setup_;
  /// Serialises AttachEcr and DetachEcr, which call the poll thread
  /// between their reads and writes of the table.
  std::mutex attachLock_;
  std::array<int, link::TBasePolThread::kMaxEcrs> ecrListCopy_{};
  /// Guarded by the state lock. Set when the port has failed: the line is
  /// gone for this server, so takes and commands are refused with
  /// "Unable to open COM port!" (a new server opens the port afresh).
  bool portFailed_ = false;
  /// Guarded by the state lock: PortFailureText.
  std::string portFailureText_;
  /// Guarded by the state lock. An answer to the awaited ECR event has
  /// been handed to the poll thread and its sending not yet reported.
  bool answerHandedOver_ = false;

  std::unique_ptr<link::TBasicCommunicationObject> com_;
  std::unique_ptr<link::TBasePolThread> thread_;
};

}  // namespace tallyra::ecrserver
