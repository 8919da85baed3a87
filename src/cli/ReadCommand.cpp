#include "cli/ReadCommand.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/ReportDecoding.h"
#include "app/ReportFile.h"
#include "app/TBaseFormCore.h"
#include "burn/TQueuedDispatcher.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/ProgramTexts.h"
#include "cli/ProgressLine.h"
#include "i18n/CodePage1250.h"
#include "reader/LoopProgressPresenter.h"
#include "report/TReportSession.h"
#include "support/FileLocations.h"

namespace tallyra::cli {

namespace {

/// The desktop program's file name; its settings are shared.
constexpr const char* kDesktopProgramName = "tallyra";
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);

/// Messages are UTF-8 ("Strings.ini" is read as UTF-8, paths are the file
/// system's); only what comes from the report itself is code page 1250.
void PrintMessage(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

/// The base form of the command line: settings, stream and read hook, and
/// the decoded report.
class CliForm final : public app::TBaseFormCore {
 public:
  using TBaseFormCore::TBaseFormCore;
  void DecodeReport(reader::TMemoryStream& stream) override { app::DecodeReportStream(stream, Report); }
  app::TDecodedReport Report;
};

/// The report session's owner thread is the main thread: posted calls
/// wait in a queue until it runs them.
class MainThreadDispatcher final : public report::IReportDispatcher {
 public:
  void Post(std::function<void()> call) override { queue_.Post(std::move(call)); }
  void WaitAndRunOne(std::chrono::milliseconds timeout) { queue_.WaitAndRunOne(timeout); }

 private:
  burn::TQueuedDispatcher queue_;
};

struct SessionEnd {
  report::TReportSessionEnd End;
  std::string Message;
};

/// Runs the session to its end. Returns 0 when the ECR accepted the
/// report, otherwise the exit status.
int RunSession(const report::TReportMessages& messages, const report::TReportParameters& parameters,
               const CliForm& form) {
  MainThreadDispatcher dispatcher;
  report::TReportSession session(dispatcher, messages);
  session.PortName = form.ComPort;
  session.Speed = form.Speed;
  std::optional<SessionEnd> end;
  session.OnFinished = [&end](report::TReportSessionEnd how, const std::string& message) {
    end = SessionEnd{how, message};
  };
  try {
    session.Start(parameters);
  } catch (const std::exception& e) {
    PrintMessage(e.what());
    return kExitFailure;
  }
  while (!end) {
    if (Interrupted()) {
      session.FreeServer();
      return kExitInterrupted;
    }
    dispatcher.WaitAndRunOne(kInterruptPoll);
  }
  if (end->End == report::TReportSessionEnd::Accepted) return kExitOk;
  PrintMessage(end->Message);
  return kExitFailure;
}

}  // namespace

int RunRead(const TReadOptions& options) {
  const report::TReportMessages messages = LoadProgramTexts();
  if (const auto error = report::CheckReportInput(options.Parameters, messages)) {
    PrintMessage(error->Text);
    return kExitUsage;
  }

  CliForm form(support::SettingsFilePath());
  form.LoadSettings();
  if (options.Port) form.ComPort = *options.Port;
  if (options.Speed) form.Speed = *options.Speed;
  if (options.CheckSumSize) form.CheckSumSize = *options.CheckSumSize;

  if (const int status = RunSession(messages, options.Parameters, form); status != kExitOk) {
    return status;
  }

  {
    ProgressLine progress;
    const bool quiet = options.Quiet;
    reader::LoopProgressPresenter presenter(
        [&progress, quiet](const std::string& text) {
          if (!quiet) progress.Show(text);
        },
        &InterruptFlag());
    form.ProgressPresenter = &presenter;
    try {
      form.ReadReportBytes(nullptr, form.Stream);
    } catch (const std::exception& e) {
      progress.Finish();
      PrintMessage(e.what());
      return kExitFailure;
    }
  }
  if (form.Interrupted) return kExitInterrupted;

  try {
    form.DecodeReport(form.Stream);
  } catch (const std::exception& e) {
    PrintMessage(e.what());
    return kExitFailure;
  }
  const app::TDecodedReport& report = form.Report;
  if (!options.Quiet) {
    for (const std::string_view line : report.Lines) std::printf("%s\n", i18n::Cp1250ToUtf8(line).c_str());
    std::fflush(stdout);
  }

  // For messages: the report's own name shown in UTF-8.
  const std::string path = app::ReportFilePath(options.OutDir, i18n::Cp1250ToUtf8(report.ReportFileName));
  try {
    if (app::SaveReportLines(options.OutDir, report.ReportFileName, report.Lines, options.Force) ==
        app::TSaveResult::FileExists) {
      PrintMessage(path + " already exists; it was not replaced (use --force to replace it).");
      return kExitFailure;
    }
  } catch (const std::exception& e) {
    PrintMessage(e.what());
    return kExitFailure;
  }
  if (!options.Quiet) {
    std::fprintf(options.SavedLineOnStdout ? stdout : stderr, "Saved: %s\n", path.c_str());
  }
  return kExitOk;
}

}  // namespace tallyra::cli
