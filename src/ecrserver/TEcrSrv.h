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
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ecrserver/ApiMessage.h"
#include "ecrserver/EcrTable.h"
#include "link/TBasePolThread.h"
#include "link/TBasicCommunicationObject.h"

namespace tallyra::ecrserver {

struct TServerState;

/// What a server is made with besides its arguments; the product uses the
/// defaults, tests put fakes and short waits in.
struct TEcrSrvSetup {
  /// Makes the serial communication object; unset: a TSimpleComObject.
  std::function<std::unique_ptr<link::TBasicCommunicationObject>()> MakeCom;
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
  /// port without a free message.
  void OnPortFailure();

  // Read access, for the application's diagnostics and for tests.

  TSetDescr SetState(int ecr, int set) const;
  TEcr EcrState(int ecr) const;
  TWaitRes WaitRes() const;
  /// (AwaitEcr, AwaitSet).
  std::pair<int, int> Awaiting() const;
  bool PollingActive() const;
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
  /// What a handler decided under the lock and carries out after it.
  struct TActions {
    bool Release = false;
    std::optional<std::string> Request;
    std::optional<std::string> Answer;
    std::vector<std::string> LogLines;
    std::vector<std::pair<ClientId, std::string>> Messages;
  };
  using Guard = std::unique_lock<std::mutex>;

  void Teardown() noexcept;
  /// Whether `text` fits one block on the line at the port's speed. A
  /// longer one would make the serial object refuse it, which ends the poll
  /// loop; the server answers "Buffer overflow" instead of handing it on.
  bool FitsBlock(const std::string& text) const;
  void WireEvents();
  /// Thread actions first, then the log lines, then the messages.
  void Carry(TActions& actions);

  // With the lock held: queue messages instead of sending them.
  void SendToClientLocked(ClientId client, std::string message, TActions& out) const;
  void SendToSetLocked(int ecr, int set, const std::string& message, TActions& out) const;
  void SendToSubscribersLocked(int ecr, const std::string& message, TActions& out) const;
  void PrepareResultLocked(std::uint8_t set, std::uint8_t code, std::uint8_t ecr,
                           const std::string& text1, const std::string& text2);
  void DeliverResultLocked(std::uint8_t result, TActions& out);

  // Requests (ServerCommands.cpp), each with the lock held.
  struct TRequest;
  void Identify(const TRequest& r, TActions& out) const;
  void Subscription(const TRequest& r, TActions& out);
  void Answer(const TRequest& r, std::uint8_t result, TActions& out,
              const std::string& text2 = {}) const;
  void RunOperation(const TRequest& r, Guard& lock, TActions& out);
  void TakeWork(const TRequest& r, Guard& lock, TActions& out);
  void TakeMonitor(const TRequest& r, TActions& out);
  void Free(const TRequest& r, Guard& lock, TActions& out);
  void Reset(const TRequest& r, TActions& out);
  void State(const TRequest& r, TActions& out) const;
  void Queue(const TRequest& r, TActions& out);
  void AnswerEvent(const TRequest& r, TActions& out);
  void Finish(const TRequest& r, TActions& out);

  // ECR messages (EcrMessages.cpp), with the lock held.
  void ReleaseHeld(int ecr, int set, std::uint8_t result, TActions& out);
  bool Repeated(int ecr, const std::string& r, TActions& out);
  void Forward(int set, int code, int ecr, const std::string& text, TActions& out) const;
  void ForwardAndWait(int set, int code, int ecr, std::string text, TActions& out);
  void HandleType3(int ecr, std::string r, TActions& out);

  // Online sale dialogue (OnlineSale.cpp), with the lock held.
  void AskFPSell(int ecr, const std::string& message, TActions& out);
  void AskFPPrint(int ecr, const std::string& message, TActions& out);
  void AskRec(int ecr, const std::string& message, TActions& out);
  struct TSaleStep;
  void RunSaleStep(int ecr, const std::string& message, const char* handler,
                   const TSaleStep& step, TActions& out);

  TServerState& state_;
  void* const owner_;
  const ApiCallback callback_;
  const TEcrSrvSetup setup_;
  /// Serialises AttachEcr and DetachEcr, which call the poll thread
  /// between their reads and writes of the table.
  std::mutex attachLock_;
  std::array<int, link::TBasePolThread::kMaxEcrs> ecrListCopy_{};

  std::unique_ptr<link::TBasicCommunicationObject> com_;
  std::unique_ptr<link::TBasePolThread> thread_;
};

}  // namespace tallyra::ecrserver
