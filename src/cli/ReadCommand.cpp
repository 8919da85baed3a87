#include "cli/ReadCommand.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/ReportDecoding.h"
#include "app/TBaseFormCore.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/OutputCheck.h"
#include "cli/ProgramTexts.h"
#include "cli/ProgressLine.h"
#include "cli/ReportOutput.h"
#include "reader/LoopProgressPresenter.h"
#include "report/RunToEnd.h"
#include "report/TReportSession.h"
#include "support/FileLocations.h"
#include "support/TQueuedDispatcher.h"

namespace tallyra::cli {

namespace {

/// The desktop program's file name; its settings are shared.
constexpr const char* kDesktopProgramName = "tallyra";
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);

/// The base form of the command line: settings, stream and read hook, and
/// the decoded report.
class CliForm final : public app::TBaseFormCore {
 public:
  using TBaseFormCore::TBaseFormCore;
  void DecodeReport(reader::TMemoryStream& stream) override { app::DecodeReportStream(stream, Report); }
  app::TDecodedReport Report;
};

/// Runs the session to its end in the main thread. Returns 0 when the ECR
/// accepted the report, otherwise the exit status.
int RunSession(const report::TReportMessages& messages, const report::TReportParameters& parameters,
               const CliForm& form) {
  support::TQueuedDispatcher owner;
  report::TReportSession session(owner, messages);
  session.PortName = form.ComPort;
  session.Speed = form.Speed;
  report::TSessionRunLimits limits;
  limits.Stop = [] { return Interrupted(); };
  limits.StopPoll = kInterruptPoll;
  const report::TSessionRun run = report::RunToEnd(session, owner, parameters, limits);
  switch (run.How) {
    case report::TSessionRunEnd::Finished:
      if (run.Accepted()) return kExitOk;
      PrintMessage(run.Message);
      return kExitFailure;
    case report::TSessionRunEnd::StartFailed:
      PrintMessage(run.Message);
      return kExitFailure;
    case report::TSessionRunEnd::Stopped:
      return kExitInterrupted;
    case report::TSessionRunEnd::OutOfTime:
      break;  // no bound is set
  }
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
  for (const auto& problem : {FolderProblem(options.OutDir), RawCopyProblem()}) {
    if (problem) {
      PrintMessage(*problem + "; nothing was asked of the ECR.");
      return kExitUsage;
    }
  }

  CliForm form(support::SettingsFilePath());
  form.LoadSettings();
  if (options.Port) form.ComPort = *options.Port;
  if (options.Speed) form.Speed = *options.Speed;
  if (options.CheckSumSize) form.CheckSumSize = *options.CheckSumSize;

  if (const int status = RunSession(messages, options.Parameters, form); status != kExitOk) {
    return status;
  }
  // An interrupt in the session's last moments, after the ECR accepted:
  // the port is free again and is not opened for the read.
  if (Interrupted()) return kExitInterrupted;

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
  // A read that ended as the interrupt came keeps its checked bytes in
  // "Fiscal.bin"; the command still ends as interrupted.
  if (form.Interrupted || Interrupted()) return kExitInterrupted;

  TReportOutput output;
  output.OutDir = options.OutDir;
  output.Force = options.Force;
  output.Quiet = options.Quiet;
  output.SavedLineOnStdout = options.SavedLineOnStdout;
  const std::string fiscal = (std::filesystem::current_path() / reader::TReadBytesPL::kFiscalFileName).string();
  output.RemakeHint = "The report's raw bytes are in " + fiscal + "; make the report from them with: tallyra-cli decode " +
                      fiscal + " --checksum " + std::to_string(form.CheckSumSize) +
                      (options.OutDir.empty() ? std::string() : " --out " + options.OutDir) + " --force";
  return ShowAndSaveReport(form.Stream, output);
}

}  // namespace tallyra::cli
