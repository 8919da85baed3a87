// The report session against a scripted line: the exchange of each kind of
// ending, the time-out and a late answer, restarts, and the server's
// release of the port.
#include "report/TReportSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/FakeComObject.h"
#include "common/LogCapture.h"
#include "link/LinkResult.h"
#include "report/RunToEnd.h"
#include "support/EConvertError.h"
#include "support/TQueuedDispatcher.h"

namespace tallyra::report {
namespace {

using namespace std::chrono_literals;
using Reply = testing::FakeComObject::Reply;
using Calls = std::vector<std::string>;

using support::TQueuedDispatcher;

// Hands the server a fresh line object for each session, all of them
// playing the one scripted fake, so that the script and the record of
// calls outlive the servers.
class ComProxy final : public link::TBasicCommunicationObject {
 public:
  explicit ComProxy(testing::FakeComObject& fake) : fake_(fake) {
    fake_.OnTake = [this](TBasicCommunicationObject&, std::uint8_t ecr, const std::string& answer,
                          bool& accept) {
      if (OnTake) OnTake(*this, ecr, answer, accept);
    };
  }
  ~ComProxy() override { fake_.OnTake = nullptr; }
  void Configure() override { fake_.Configure(); }
  void Open() override { fake_.Open(); }
  void Close(bool noFreeEcr) override { fake_.Close(noFreeEcr); }
  void StartNoise() override { fake_.StartNoise(); }
  void StopNoise() override { fake_.StopNoise(); }
  int TakeEcr(int ecr, std::string& answer, int maxLength) override {
    return fake_.TakeEcr(ecr, answer, maxLength);
  }
  void FreeEcr() override { fake_.FreeEcr(); }
  bool LineBusyAtFirstTake() const override { return fake_.LineBusyAtFirstTake(); }
  int SendBlock(const std::string& data) override { return fake_.SendBlock(data); }
  int GetBlock(std::string& data, int maxLength, std::uint32_t firstWaitMs) override {
    return fake_.GetBlock(data, maxLength, firstWaitMs);
  }

 private:
  testing::FakeComObject& fake_;
};

std::size_t Count(const Calls& calls, const std::string& call) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

std::ptrdiff_t IndexOf(const Calls& calls, const std::string& call) {
  const auto at = std::find(calls.begin(), calls.end(), call);
  return at == calls.end() ? -1 : at - calls.begin();
}

const std::string kCommand = "16;1;0;1;10;0;0;0;0;0;0;";
const std::string kSendReport = "send W" + kCommand;
const std::string kSendConfirm = "send U;";

struct Ending {
  TReportSessionEnd End;
  std::string Message;
};

class ReportSession : public ::testing::Test {
 protected:
  ReportSession() {
    NewEcr();
    setup.ServerPause = 1ms;
    setup.TimeOutPause = 1ms;
    setup.AnswerTimeLimit = 2s;
    setup.Server.DestroyPauseMs = 0;
    setup.Server.MakeCom = [this] { return std::make_unique<ComProxy>(*fake); };
  }

  // An ECR that is there and has nothing to report; each exchange takes
  // a little time, as on a line.
  void NewEcr() {
    fake = std::make_unique<testing::FakeComObject>();
    fake->SetTakeDefault(1, Reply{link::kLinkOk, "1", {}});
    fake->SetExchangeDelay(1ms);
  }

  std::unique_ptr<TReportSession> Make() {
    auto made = std::make_unique<TReportSession>(dispatcher, messages, setup);
    made->PortName = "/dev/null-ecr";
    made->OnFinished = [this](TReportSessionEnd end, const std::string& message) {
      endings.push_back({end, message});
    };
    return made;
  }

  static TReportParameters ZReports() {
    TReportParameters p;
    p.FromReport = "1";
    p.ToReport = "10";
    return p;
  }

  /// Runs a new session on `session` to its end with an ECR that accepts
  /// the report; true when the session started, ended and was accepted.
  bool ANewSessionIsAccepted(TReportSession& session) {
    fake->ScriptGet({link::kLinkOk, "D", {}});
    fake->ScriptGet({link::kLinkOk, "D", {}});
    TSessionRunLimits limits;
    limits.Bound = 10s;
    return RunToEnd(session, dispatcher, ZReports(), limits).Accepted();
  }

  /// Starts `session` and runs it to its end; then lets the answer that
  /// comes too late arrive, and checks that the session ended once, with
  /// no response.
  void EndsOnceWithoutAnswerPastTheLateOne(TReportSession& session) {
    ASSERT_TRUE(session.Start(ZReports()));
    ASSERT_TRUE(RunUntilEnded());
    std::this_thread::sleep_for(20ms);
    dispatcher.RunPending();
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings[0].End, TReportSessionEnd::NoResponse);
  }

  bool RunUntilEnded(std::size_t count = 1, std::chrono::milliseconds timeout = 10s) {
    return dispatcher.RunUntil([&] { return endings.size() >= count; }, timeout);
  }

  testing::LogCapture log;
  std::unique_ptr<testing::FakeComObject> fake;
  TQueuedDispatcher dispatcher;
  TReportMessages messages;
  TReportSessionSetup setup;
  std::vector<Ending> endings;
};

struct Script {
  const char* Name;
  std::vector<Reply> Answers;  // to the report command, then to "U;"
  TReportSessionEnd End;
  bool Confirmed;  // "U;" was sent
};

class ReportSessionScripts : public ReportSession, public ::testing::WithParamInterface<Script> {};

TEST_P(ReportSessionScripts, EndsAsTheEcrAnswersAndReleasesThePort) {
  for (const Reply& answer : GetParam().Answers) fake->ScriptGet(answer);
  setup.AnswerTimeLimit = 300ms;
  auto session = Make();
  ASSERT_TRUE(session->Start(ZReports()));
  ASSERT_TRUE(RunUntilEnded());

  ASSERT_EQ(endings.size(), 1u);
  const TReportSessionEnd end = GetParam().End;
  EXPECT_EQ(endings[0].End, end);
  EXPECT_EQ(endings[0].Message, end == TReportSessionEnd::Accepted    ? ""
                                : end == TReportSessionEnd::NoReports ? messages.NoReportInTheInterval
                                                                      : messages.NoResponseFromECR);
  EXPECT_EQ(session->ReportAccepted(), end == TReportSessionEnd::Accepted);
  EXPECT_FALSE(session->Running());
  EXPECT_FALSE(session->HoldsServer());
  EXPECT_FALSE(fake->IsOpen());

  const Calls calls = fake->Calls();
  EXPECT_EQ(Count(calls, "open"), 1u);
  EXPECT_EQ(calls.back(), "close");
  EXPECT_EQ(Count(calls, kSendReport), 1u);
  EXPECT_EQ(Count(calls, kSendConfirm), GetParam().Confirmed ? 1u : 0u);
  if (GetParam().Confirmed) {
    EXPECT_LT(IndexOf(calls, kSendReport), IndexOf(calls, kSendConfirm));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReportSessionScripts,
    ::testing::Values(
        Script{"DThenD", {{link::kLinkOk, "D", {}}, {link::kLinkOk, "D", {}}},
               TReportSessionEnd::Accepted, true},
        Script{"OtherAnswerToTheReport", {{link::kLinkOk, "N", {}}}, TReportSessionEnd::NoReports,
               false},
        Script{"DThenOther", {{link::kLinkOk, "D", {}}, {link::kLinkOk, "DD", {}}},
               TReportSessionEnd::NoReports, true},
        // The confirmation fails on the line: its text is then the command.
        Script{"DThenNoAnswer", {{link::kLinkOk, "D", {}}, {link::kLinkTimeOut, "", {}}},
               TReportSessionEnd::NoReports, true},
        // "E..." is a refused command (Result 13): the ECR answered, and
        // not with "D", so no report follows.
        Script{"ErrorAnswer", {{link::kLinkOk, "E1", {}}}, TReportSessionEnd::NoReports, false},
        // A failed exchange is no answer: only the timer ends it.
        Script{"ReportNotDelivered", {{link::kLinkNak, "", {}}}, TReportSessionEnd::NoResponse, false},
        Script{"NoAnswerToTheReport", {}, TReportSessionEnd::NoResponse, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReportSession, ASilentEcrEndsTheSessionAfterTheLimitWithThePortClosed) {
  fake->SetTakeDefault(1, Reply{link::kLinkTimeOut, "", {}});
  setup.AnswerTimeLimit = 100ms;
  auto session = Make();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(session->Start(ZReports()));
  ASSERT_TRUE(RunUntilEnded());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  EXPECT_EQ(endings[0].End, TReportSessionEnd::NoResponse);
  EXPECT_EQ(endings[0].Message, "No response from the ECR!");
  EXPECT_FALSE(fake->IsOpen());
  EXPECT_EQ(Count(fake->Calls(), kSendReport), 0u);
}

// A line that was busy before the first take (the ECR still sending a
// report whose read was cancelled): the time-out says that the ECR is
// still sending, in the translated text, instead of "No response".
TEST_F(ReportSession, ATimeOutOnALineBusyBeforeTheFirstTakeSaysTheEcrIsStillSending) {
  const struct {
    const char* name;
    bool busy;
    TReportSessionEnd end;
    std::string message;
  } cases[] = {
      {"quiet line", false, TReportSessionEnd::NoResponse, "Brak odpowiedzi"},
      {"busy line", true, TReportSessionEnd::EcrStillSending, "Kasa wciaz wysyla"},
  };
  messages.NoResponseFromECR = "Brak odpowiedzi";
  messages.EcrStillSending = "Kasa wciaz wysyla";
  setup.AnswerTimeLimit = 50ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    endings.clear();
    NewEcr();
    fake->SetTakeDefault(1, Reply{link::kLinkTimeOut, "", {}});
    fake->SetLineBusyAtFirstTake(c.busy);
    auto session = Make();
    ASSERT_TRUE(session->Start(ZReports()));
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(endings[0].End, c.end);
    EXPECT_EQ(endings[0].Message, c.message);
    EXPECT_FALSE(fake->IsOpen());
  }
}

TEST_F(ReportSession, TranslatedMessagesAreTheOnesReported) {
  messages.NoReportInTheInterval = "Brak raportow";
  fake->ScriptGet({link::kLinkOk, "N", {}});
  auto session = Make();
  ASSERT_TRUE(session->Start(ZReports()));
  ASSERT_TRUE(RunUntilEnded());
  EXPECT_EQ(endings[0].Message, "Brak raportow");
}

// The answer comes after the time-out has taken the session: it is
// ignored, nothing more is sent, and the session ends once.
TEST_F(ReportSession, ALateAnswerAfterTheTimeOutIsIgnored) {
  setup.AnswerTimeLimit = 20ms;
  fake->ScriptGet({link::kLinkOk, "D", [&] { std::this_thread::sleep_for(150ms); }});
  auto session = Make();
  ASSERT_NO_FATAL_FAILURE(EndsOnceWithoutAnswerPastTheLateOne(*session));
  EXPECT_EQ(Count(fake->Calls(), kSendConfirm), 0u);
  EXPECT_FALSE(session->ReportAccepted());
  EXPECT_FALSE(fake->IsOpen());
}

// Once the ECR has answered "D", the confirmation and the release have a
// time limit of their own. An ECR that falls silent then (no answer to the
// takes that would carry "U;") ends the session with "No response from
// the ECR!" when that limit runs out, although the report command's timer
// has long stopped; nothing is accepted and the port is closed.
TEST_F(ReportSession, AnEcrSilentAfterItsDEndsTheSessionAtTheConfirmationLimit) {
  setup.AnswerTimeLimit = 5s;
  setup.ConfirmTimeLimit = 150ms;
  testing::FakeComObject& line = *fake;
  fake->ScriptGet({link::kLinkOk, "D", [&line] {
                     line.SetTakeDefault(1, Reply{link::kLinkTimeOut, "", {}});
                   }});
  auto session = Make();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(session->Start(ZReports()));
  ASSERT_TRUE(RunUntilEnded(1, 3s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
  EXPECT_EQ(endings[0].End, TReportSessionEnd::NoResponse);
  EXPECT_EQ(endings[0].Message, "No response from the ECR!");
  EXPECT_FALSE(session->ReportAccepted());
  EXPECT_FALSE(session->Running());
  EXPECT_FALSE(session->HoldsServer());
  EXPECT_FALSE(fake->IsOpen());
  EXPECT_EQ(Count(fake->Calls(), kSendConfirm), 0u);
}

// The "D" to "U;" comes after the confirmation's limit: ignored, the
// session ends once, not accepted.
TEST_F(ReportSession, AConfirmationAfterItsLimitIsIgnored) {
  setup.ConfirmTimeLimit = 30ms;
  fake->ScriptGet({link::kLinkOk, "D", {}});
  fake->ScriptGet({link::kLinkOk, "D", [] { std::this_thread::sleep_for(200ms); }});
  auto session = Make();
  ASSERT_NO_FATAL_FAILURE(EndsOnceWithoutAnswerPastTheLateOne(*session));
  EXPECT_FALSE(session->ReportAccepted());
  EXPECT_EQ(Count(fake->Calls(), kSendConfirm), 1u);
  EXPECT_FALSE(fake->IsOpen());
}

// Answers around the time limit: each session ends exactly once, either
// way, and leaves the port closed for the next one.
TEST_F(ReportSession, TimeOutAndAnswerAtTheSameMomentEndTheSessionOnce) {
  setup.AnswerTimeLimit = 5ms;
  auto session = Make();
  for (int round = 0; round < 20; ++round) {
    const auto delay = std::chrono::microseconds(round * 500);
    fake->ScriptGet({link::kLinkOk, "D", [delay] { std::this_thread::sleep_for(delay); }});
    fake->ScriptGet({link::kLinkOk, "D", {}});
    ASSERT_TRUE(session->Start(ZReports())) << round;
    ASSERT_TRUE(RunUntilEnded(static_cast<std::size_t>(round + 1))) << round;
    std::this_thread::sleep_for(2ms);
    dispatcher.RunPending();
    ASSERT_EQ(endings.size(), static_cast<std::size_t>(round + 1)) << round;
    const TReportSessionEnd end = endings.back().End;
    EXPECT_TRUE(end == TReportSessionEnd::Accepted || end == TReportSessionEnd::NoResponse) << round;
    EXPECT_EQ(session->ReportAccepted(), end == TReportSessionEnd::Accepted) << round;
    EXPECT_FALSE(fake->IsOpen()) << round;
    NewEcr();  // without what the script did not use
  }
}

TEST_F(ReportSession, ASecondStartWhileASessionRunsDoesNothing) {
  fake->ScriptGet({link::kLinkOk, "D", [] { std::this_thread::sleep_for(50ms); }});
  fake->ScriptGet({link::kLinkOk, "D", {}});
  auto session = Make();
  ASSERT_TRUE(session->Start(ZReports()));
  EXPECT_TRUE(session->Running());
  EXPECT_FALSE(session->Start(ZReports()));
  ASSERT_TRUE(RunUntilEnded());
  std::this_thread::sleep_for(10ms);
  dispatcher.RunPending();
  EXPECT_EQ(endings.size(), 1u);
  EXPECT_EQ(Count(fake->Calls(), "open"), 1u);
  EXPECT_EQ(Count(fake->Calls(), kSendReport), 1u);
}

TEST_F(ReportSession, AfterNoReportsANewSessionRuns) {
  fake->ScriptGet({link::kLinkOk, "N", {}});
  fake->ScriptGet({link::kLinkOk, "D", {}});
  fake->ScriptGet({link::kLinkOk, "D", {}});
  auto session = Make();
  ASSERT_TRUE(session->Start(ZReports()));
  ASSERT_TRUE(RunUntilEnded(1));
  ASSERT_TRUE(session->Start(ZReports()));
  ASSERT_TRUE(RunUntilEnded(2));
  EXPECT_EQ(endings[0].End, TReportSessionEnd::NoReports);
  EXPECT_EQ(endings[1].End, TReportSessionEnd::Accepted);
  EXPECT_EQ(Count(fake->Calls(), "open"), 2u);
  EXPECT_EQ(Count(fake->Calls(), "close"), 2u);
}

TEST_F(ReportSession, APortThatCannotBeOpenedKeepsNoServer) {
  fake->Open();  // held by someone else: the server's open fails
  auto session = Make();
  EXPECT_THROW(session->Start(ZReports()), link::ECommError);
  EXPECT_FALSE(session->Running());
  EXPECT_FALSE(session->HoldsServer());
  fake->Close(true);
  EXPECT_TRUE(ANewSessionIsAccepted(*session));
}

// A command that cannot be built fails the session; it keeps its server
// until it is freed, and only then can a new one start.
TEST_F(ReportSession, ACommandThatCannotBeBuiltHoldsTheServerUntilFreed) {
  auto session = Make();
  TReportParameters month;
  month.Kind = TReportKind::ByMonth;
  month.MonthText = "03.    ";
  EXPECT_THROW(session->Start(month), support::EConvertError);
  EXPECT_TRUE(session->HoldsServer());
  EXPECT_TRUE(fake->IsOpen());
  EXPECT_FALSE(session->Start(ZReports()));
  session->FreeServer();
  EXPECT_FALSE(fake->IsOpen());
  EXPECT_TRUE(ANewSessionIsAccepted(*session));
}

TEST_F(ReportSession, FreeingWhileWaitingClosesThePortAndReportsNothing) {
  fake->SetTakeDefault(1, Reply{link::kLinkTimeOut, "", {}});
  setup.AnswerTimeLimit = 50ms;
  auto session = Make();
  ASSERT_TRUE(session->Start(ZReports()));
  session->FreeServer();
  EXPECT_FALSE(fake->IsOpen());
  EXPECT_FALSE(session->Running());
  std::this_thread::sleep_for(100ms);
  dispatcher.RunPending();
  EXPECT_TRUE(endings.empty());
  EXPECT_FALSE(session->ReportAccepted());
}

TEST_F(ReportSession, DestroyingTheSessionFreesTheServer) {
  fake->SetTakeDefault(1, Reply{link::kLinkTimeOut, "", {}});
  {
    auto session = Make();
    ASSERT_TRUE(session->Start(ZReports()));
  }
  EXPECT_FALSE(fake->IsOpen());
  dispatcher.RunPending();
  EXPECT_TRUE(endings.empty());
}

// Code 6 goes out as "W" and the command, Code 17 as "U;", and freeing
// the server sends the ECR the free message before the port closes.
TEST_F(ReportSession, TheLineCarriesTheCommandThenTheConfirmationThenTheFree) {
  fake->ScriptGet({link::kLinkOk, "D", {}});
  fake->ScriptGet({link::kLinkOk, "D", {}});
  auto session = Make();
  ASSERT_TRUE(session->Start(ZReports()));
  ASSERT_TRUE(RunUntilEnded());
  EXPECT_TRUE(session->ReportAccepted());
  const Calls calls = fake->Calls();
  // The command and "U;" go out in order, then the ECR gets the free
  // message and the port closes.
  const auto report = IndexOf(calls, kSendReport);
  const auto confirm = IndexOf(calls, kSendConfirm);
  ASSERT_GE(report, 0);
  EXPECT_LT(report, confirm);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "free");
  EXPECT_EQ(calls.back(), "close");
}

// Every take and command of a session goes to the ECR it was given: with
// ECR 7 on the line, a session for 7 is accepted and one for 1 finds no
// ECR that answers.
TEST_F(ReportSession, AsksTheEcrWhoseNumberItWasGiven) {
  struct EcrCase {
    std::uint8_t Asked;
    TReportSessionEnd End;
  };
  for (const EcrCase& c : {EcrCase{7, TReportSessionEnd::Accepted}, EcrCase{1, TReportSessionEnd::NoResponse}}) {
    SCOPED_TRACE(int(c.Asked));
    fake = std::make_unique<testing::FakeComObject>();
    fake->SetTakeDefault(7, Reply{link::kLinkOk, "7", {}});
    fake->SetTakeDefault(1, Reply{link::kLinkTimeOut, "", {}});
    fake->ScriptGet({link::kLinkOk, "D", {}});
    fake->ScriptGet({link::kLinkOk, "D", {}});
    setup.AnswerTimeLimit = 200ms;
    endings.clear();
    auto session = Make();
    session->EcrNumber = c.Asked;
    ASSERT_TRUE(session->Start(ZReports()));
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(endings[0].End, c.End);
    const Calls calls = fake->Calls();
    const std::string asked = "take " + std::to_string(c.Asked);
    EXPECT_GE(Count(calls, asked), 1u);
    for (const std::string& call : calls) {
      EXPECT_TRUE(call.rfind("take ", 0) != 0 || call == asked) << call;
    }
    EXPECT_EQ(Count(calls, kSendReport), c.End == TReportSessionEnd::Accepted ? 1u : 0u);
    EXPECT_FALSE(fake->IsOpen());
  }
}

// --- RunToEnd: a session run in its owner's thread ------------------------

struct RunCase {
  const char* Name;
  std::vector<Reply> Answers;  // to the report command, then to "U;"
  TReportSessionEnd End;
  std::string Message;
};

TEST_F(ReportSession, RunToEndReturnsHowTheSessionEndedWithThePortFree) {
  const std::vector<RunCase> cases = {
      {"accepted", {{link::kLinkOk, "D", {}}, {link::kLinkOk, "D", {}}}, TReportSessionEnd::Accepted, ""},
      {"no reports", {{link::kLinkOk, "N", {}}}, TReportSessionEnd::NoReports,
       "There are no reports in the specified interval!"},
      {"no answer", {}, TReportSessionEnd::NoResponse, "No response from the ECR!"},
  };
  setup.AnswerTimeLimit = 100ms;
  for (const RunCase& c : cases) {
    NewEcr();
    for (const Reply& answer : c.Answers) fake->ScriptGet(answer);
    auto session = Make();
    const TSessionRun run = RunToEnd(*session, dispatcher, ZReports());
    EXPECT_EQ(run.How, TSessionRunEnd::Finished) << c.Name;
    EXPECT_EQ(run.End, c.End) << c.Name;
    EXPECT_EQ(run.Message, c.Message) << c.Name;
    EXPECT_EQ(run.Accepted(), c.End == TReportSessionEnd::Accepted) << c.Name;
    EXPECT_FALSE(session->HoldsServer()) << c.Name;
    EXPECT_FALSE(fake->IsOpen()) << c.Name;
    EXPECT_FALSE(session->OnFinished) << c.Name;  // it pointed into RunToEnd
    EXPECT_TRUE(endings.empty()) << c.Name;        // RunToEnd's own event took the end
  }
}

TEST_F(ReportSession, RunToEndReturnsTheErrorOfAStartThatFailed) {
  {
    fake->Open();  // held by someone else: the server's open fails
    auto session = Make();
    const TSessionRun run = RunToEnd(*session, dispatcher, ZReports());
    EXPECT_EQ(run.How, TSessionRunEnd::StartFailed);
    EXPECT_FALSE(run.Message.empty());
    EXPECT_FALSE(run.Accepted());
    EXPECT_FALSE(session->HoldsServer());
    fake->Close(true);
  }
  {
    // The command cannot be built: the session keeps its server until it
    // is freed, as Start leaves it.
    auto session = Make();
    TReportParameters month;
    month.Kind = TReportKind::ByMonth;
    month.MonthText = "03.    ";
    const TSessionRun run = RunToEnd(*session, dispatcher, month);
    EXPECT_EQ(run.How, TSessionRunEnd::StartFailed);
    EXPECT_FALSE(run.Message.empty());
    EXPECT_TRUE(session->HoldsServer());
    session->FreeServer();
    EXPECT_FALSE(fake->IsOpen());
  }
}

TEST_F(ReportSession, RunToEndStopsWhenAskedAndFreesThePort) {
  fake->SetTakeDefault(1, Reply{link::kLinkTimeOut, "", {}});
  setup.AnswerTimeLimit = 10s;  // only the stop ends it
  auto session = Make();
  int asked = 0;
  TSessionRunLimits limits;
  limits.Stop = [&] { return ++asked == 3; };
  limits.StopPoll = 1ms;
  const TSessionRun run = RunToEnd(*session, dispatcher, ZReports(), limits);
  EXPECT_EQ(run.How, TSessionRunEnd::Stopped);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(run.Accepted());
  EXPECT_FALSE(session->Running());
  EXPECT_FALSE(session->HoldsServer());
  EXPECT_FALSE(fake->IsOpen());
}

TEST_F(ReportSession, RunToEndEndsASessionThatOutlivesItsBound) {
  fake->SetTakeDefault(1, Reply{link::kLinkTimeOut, "", {}});
  setup.AnswerTimeLimit = 10s;  // only the bound ends it
  auto session = Make();
  TSessionRunLimits limits;
  limits.Bound = 20ms;
  const TSessionRun run = RunToEnd(*session, dispatcher, ZReports(), limits);
  EXPECT_EQ(run.How, TSessionRunEnd::OutOfTime);
  EXPECT_FALSE(session->Running());
  EXPECT_FALSE(session->HoldsServer());
  EXPECT_FALSE(fake->IsOpen());
}

}  // namespace
}  // namespace tallyra::report
