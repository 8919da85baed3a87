#include "cli/ReadCommand.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/ReadHook.h"
#include "app/SerialSettings.h"
#include "burn/TQueuedDispatcher.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/OutputCheck.h"
#include "cli/ProgramTexts.h"
#include "cli/ProgressLine.h"
#include "cli/ReportOutput.h"
#include "reader/LoopProgressPresenter.h"
#include "report/TReportSession.h"
#include "support/FileLocations.h"

namespace tallyra::cli {

namespace {

/// The desktop program's file name; its settings are shared.
constexpr const char* kDesktopProgramName = "tallyra";
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);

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
               const app::TSerialSettings& settings) {
  MainThreadDispatcher dispatcher;
  report::TReportSession session(dispatcher, messages);
  session.PortName = settings.ComPort;
  session.Speed = settings.Speed;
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
  // Before the ECR is asked: once it has sent the report, a folder that
  // cannot be written would lose it.
  for (const auto& problem : {FolderProblem(options.Output.OutDir), RawCopyProblem()}) {
    if (problem) {
      PrintMessage(*problem + "; nothing was asked of the ECR.");
      return kExitUsage;
    }
  }

  app::TSerialSettings settings = app::TSerialSettings::Load(support::SettingsFilePath());
  if (options.Port) settings.ComPort = *options.Port;
  if (options.Speed) settings.Speed = *options.Speed;
  if (options.CheckSumSize) settings.CheckSumSize = *options.CheckSumSize;

  if (const int status = RunSession(messages, options.Parameters, settings); status != kExitOk) {
    return status;
  }
  // An interrupt in the session's last moments, after the ECR accepted:
  // the port is free again and is not opened for the read.
  if (Interrupted()) return kExitInterrupted;

  app::TReadHook read;
  reader::TMemoryStream stream;
  {
    ProgressLine progress;
    const bool quiet = options.Output.Quiet;
    reader::LoopProgressPresenter presenter(
        [&progress, quiet](const std::string& text) {
          if (!quiet) progress.Show(text);
        },
        &InterruptFlag());
    read.ProgressPresenter = &presenter;
    try {
      read.ReadReportBytes(settings, stream);
    } catch (const std::exception& e) {
      progress.Finish();
      PrintMessage(e.what());
      return kExitFailure;
    }
  }
  // A read that ended as the interrupt came keeps its checked bytes in
  // "Fiscal.bin"; the command still ends as interrupted.
  if (read.Interrupted || Interrupted()) return kExitInterrupted;

  const std::string& outDir = options.Output.OutDir;
  const std::string fiscal = (std::filesystem::current_path() / reader::TReadBytesPL::kFiscalFileName).string();
  const std::string remakeHint =
      "The report's raw bytes are in " + fiscal + "; make the report from them with: tallyra-cli decode " + fiscal +
      " --checksum " + std::to_string(settings.CheckSumSize) + (outDir.empty() ? std::string() : " --out " + outDir) +
      " --force";
  return ShowAndSaveReport(stream, options.Output, remakeHint);
}

}  // namespace tallyra::cli
