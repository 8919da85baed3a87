// The report session: with an ECR server of its own on the configured
// port, it takes SET 5 of the ECR, sends the report command, confirms it
// with "U;", releases the SET and frees the server, so that the port is
// free for the report byte reader. The report dialog and the command line
// both drive it; it knows nothing of windows.
//
// Exchange of a successful session: Code 1 sent and answered at once;
// Code 6 sent with the report command and the answer timer started; Code 6
// answered "D", timer stopped; Code 17 sent with "U;", answered "D",
// Accepted set; Code 2 sent and answered; the release reaches the owner's
// thread through the dispatcher, the server is freed there and OnFinished
// reports Accepted. Without an answer to the report command within the
// time limit the timer's thread frees the server and OnFinished reports
// NoResponse (EcrStillSending when bytes were already coming in at the
// first take); the time-out and a late answer exclude each other. A line
// that goes meanwhile ends the wait at once in the same way. Once the
// ECR has accepted the command, the confirmation and the release get a
// time limit of their own in the same way: an ECR that falls silent then
// ends the session with NoResponse, not accepted.
//
// Threads: Start, FreeServer, the destructor and every OnFinished call run
// in the owner's thread. Start may instead run in a helper thread of the
// owner's (the report dialog keeps its window alive that way) when the
// owner calls neither FreeServer nor the destructor until it has returned;
// the release then waits for it to leave the server. The server's answers
// arrive on the caller's
// thread (Code 1) or the poll thread (Codes 6, 17 and the release after
// them); the time-out runs in the timer's thread. The server is freed
// exactly once, in the owner's or the timer's thread, never in one of its
// own, and never while the owner's thread is still inside it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ecrserver/ApiMessage.h"
#include "ecrserver/TEcrSrv.h"
#include "report/ReportParameters.h"
#include "report/TTimeToLive.h"
#include "support/Dispatcher.h"

namespace tallyra::report {

/// What a session is made with besides its owner; the product uses the
/// defaults, tests shorten the waits and put a fake line in.
struct TReportSessionSetup {
  /// The time the ECR has to answer the report command.
  std::chrono::milliseconds AnswerTimeLimit = TTimeToLive::kAnswerTimeLimit;
  /// The time from the ECR's "D" to the report command until "U;" has
  /// been answered and SET 5 released.
  std::chrono::milliseconds ConfirmTimeLimit = TTimeToLive::kAnswerTimeLimit;
  /// After creating the server, and before and after freeing it at the
  /// end of a session.
  std::chrono::milliseconds ServerPause{200};
  /// Before and after freeing the server after a time-out.
  std::chrono::milliseconds TimeOutPause{100};
  /// Handed to the ECR server (its line and poll waits).
  ecrserver::TEcrSrvSetup Server;
};

enum class TReportSessionEnd {
  /// The ECR accepted the report; it sends the report bytes now.
  Accepted,
  /// The ECR answered the report command or "U;" with anything but "D".
  NoReports,
  /// The ECR did not answer the report command in time, or did not
  /// confirm it in time. The message is "No response from the ECR!", or
  /// what the serial device server did when its line went meanwhile
  /// ("The server ... closed the connection.").
  NoResponse,
  /// As NoResponse, but bytes were already coming in when the session
  /// first took the ECR: it is still sending (a cancelled report).
  EcrStillSending,
};

class TReportSession final {
 public:
  static constexpr std::uint8_t kReportSet = 5;
  static constexpr std::uint8_t kTakeCode = 1;
  static constexpr std::uint8_t kReleaseCode = 2;
  static constexpr std::uint8_t kReportCode = 6;
  static constexpr std::uint8_t kConfirmCode = 17;
  static constexpr const char* kConfirmText = "U;";
  static constexpr const char* kAcceptedAnswer = "D";
  /// How the session's server is made.
  static constexpr int kCodeTableNo = 3;
  static constexpr std::uint8_t kOptions = 0;
  static constexpr std::uint8_t kMode = 1;

  /// `end` and, unless Accepted, the message to show (from the messages).
  using FinishedEvent = std::function<void(TReportSessionEnd end, const std::string& message)>;

  /// `dispatcher` must outlive the session. `messages` gives the texts of
  /// "There are no reports in the specified interval!", "No response
  /// from the ECR!" and of an ECR that is still sending.
  explicit TReportSession(support::IDispatcher& dispatcher, TReportMessages messages = {},
                          TReportSessionSetup setup = {});
  /// Frees the server if the session still holds one (FreeServer).
  ~TReportSession();
  TReportSession(const TReportSession&) = delete;
  TReportSession& operator=(const TReportSession&) = delete;

  /// Port name and speed of the server; set before Start.
  std::string PortName;
  std::int32_t Speed = 38400;
  /// The ECR addressed in every API message.
  std::uint8_t EcrNumber = 1;
  /// The end of a session, run in the owner's thread through the
  /// dispatcher. Not called for a session ended by FreeServer.
  FinishedEvent OnFinished;

  /// Starts a session for `parameters` (checked already): creates the
  /// server, waits, and takes SET 5; the report command follows at once.
  /// Returns false and does nothing while a session runs or a failed one
  /// still holds its server. Raises the server's error when the port
  /// cannot be opened (no server kept, a new Start may follow), the
  /// result text of a refused take, or the conversion error of a command
  /// that cannot be built (both: the session keeps its server and fails;
  /// only FreeServer ends that).
  bool Start(const TReportParameters& parameters);

  /// True when the ECR confirmed the report in the last session.
  bool ReportAccepted() const { return accepted_; }
  /// True from Start until OnFinished has been called, FreeServer has
  /// ended the session or Start has failed to create the server.
  bool Running() const;
  /// True while the session holds an ECR server.
  bool HoldsServer() const;

  /// Ends any session without OnFinished: stops the timer, waits for a
  /// time-out in progress, and frees the server if it is still held. When
  /// it returns the port is closed.
  void FreeServer();

  /// The server's callback (owner, client id, API message).
  void HandleApiAnswer(void* owner, std::uint16_t clientId, const std::string& message);

 private:
  enum class TState { Idle, Taking, WaitingReport, Confirming, Releasing, Closing, TimedOut, Failed };

  void OnSetTaken(const ecrserver::TApiMessage& answer);
  void OnReportAnswer(const ecrserver::TApiMessage& answer);
  void OnConfirmAnswer(const ecrserver::TApiMessage& answer);
  void OnSetReleased(const ecrserver::TApiMessage& answer);
  /// Message 1025: the SET is released. Runs in the owner's thread.
  void SetReleased(unsigned generation);
  /// Runs in the timer's thread. `guarded` is the state the timer was
  /// started for: WaitingReport, or Confirming (which covers Releasing).
  void AnswerTimedOut(unsigned generation, TState guarded);
  /// Ends the wait of `state` now, through its timer, when the session is
  /// still in it: the line has gone.
  void ExpireTimerIn(TState state);
  /// A timer for the state `guarded` that ends the session when it runs
  /// out. Call with mutex_ held.
  std::unique_ptr<TTimeToLive> MakeTimerLocked(std::chrono::milliseconds limit, TState guarded);

  /// Builds the API message and hands it to the server, from the calling
  /// thread. Does nothing once the server has gone.
  void Send(std::uint8_t code, const std::string& text2);
  /// Queues `call` for the owner's thread, dropped when the session has
  /// gone or its generation has ended meanwhile.
  void PostToOwner(unsigned generation, std::function<void()> call);
  std::unique_ptr<ecrserver::TEcrSrv> TakeServer();
  void Finish(TReportSessionEnd end, const std::string& message);

  support::IDispatcher& dispatcher_;
  const TReportMessages messages_;
  const TReportSessionSetup setup_;

  mutable std::mutex mutex_;
  TState state_ = TState::Idle;
  /// Counts the sessions; a posted call of an earlier one is dropped.
  unsigned generation_ = 0;
  TReportParameters parameters_;
  std::unique_ptr<ecrserver::TEcrSrv> server_;
  std::unique_ptr<TTimeToLive> timer_;
  /// True while Start's take runs in the server on the owner's thread; a
  /// time-out waits for it (ownerLeft_) before it frees the server.
  bool ownerInServer_ = false;
  std::condition_variable ownerLeft_;
  std::atomic<bool> accepted_{false};
  /// Expires with the session; posted calls check it first.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tallyra::report
