#include "cli/ReadCommand.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/ReadHook.h"
#include "app/SerialSettings.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/OutputCheck.h"
#include "cli/ProgramTexts.h"
#include "cli/ProgressLine.h"
#include "cli/RemakeHint.h"
#include "link/NetworkMessages.h"
#include "link/NetworkPortName.h"
#include "link/OpenLine.h"
#include "cli/ReportOutput.h"
#include "reader/LoopProgressPresenter.h"
#include "reader/StreamSum.h"
#include "report/RunToEnd.h"
#include "report/TReportSession.h"
#include "support/FileLocations.h"
#include "support/TQueuedDispatcher.h"

namespace tallyra::cli {

namespace {

constexpr auto kInterruptPoll = std::chrono::milliseconds(50);

/// Runs the session to its end in the main thread. Returns 0 when the ECR
/// accepted the report, otherwise the exit status.
int RunSession(const report::TReportMessages& messages, const report::TReportParameters& parameters,
               const app::TSerialSettings& settings) {
  support::TQueuedDispatcher owner;
  report::TReportSessionSetup setup;
  // Ctrl-C while a network line connects ends the wait at once.
  link::LineLimits lineLimits;
  lineLimits.Cancel = [] { return Interrupted(); };
  setup.Server.Lines = link::RealLines(lineLimits);
  report::TReportSession session(owner, messages, std::move(setup));
  session.PortName = settings.ComPort;
  session.Speed = settings.Speed;
  report::TSessionRunLimits limits;
  limits.Stop = [] { return Interrupted(); };
  limits.StopPoll = kInterruptPoll;
  const report::TSessionRun run = report::RunToEnd(session, owner, parameters, limits);
  switch (run.How) {
    case report::TSessionRunEnd::Finished:
      if (run.Accepted()) return kExitOk;
      PrintMessage(run.Message);
      if (run.End == report::TReportSessionEnd::NoResponse && run.Message == messages.NoResponseFromECR) {
        // Over raw TCP a wrong speed looks exactly like a silent ECR.
        if (const std::string hint = link::NoAnswerHint(settings.ComPort, settings.Speed); !hint.empty()) {
          PrintMessage(hint);
        }
      }
      return kExitFailure;
    case report::TSessionRunEnd::StartFailed:
      if (Interrupted()) return kExitInterrupted;  // the open was cut short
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
  // A network port name from the settings file is checked as --port is.
  if (link::IsNetworkPortName(settings.ComPort) && !link::ParseNetworkPortName(settings.ComPort)) {
    PrintMessage(link::NetworkMessage(link::NET_BAD_NAME, {settings.ComPort}) + " (COM in " +
                 support::SettingsFilePath() + ")");
    return kExitUsage;
  }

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
    read.LeaveCancelledReport = [] { return InterruptCount() >= 2; };
    try {
      read.ReadReportBytes(settings, stream);
    } catch (const std::exception& e) {
      progress.Finish();
      PrintMessage(e.what());
      if (!read.RawCopyWarning.empty()) PrintMessage("Warning: " + read.RawCopyWarning);
      return kExitFailure;
    }
  }
  // The report is saved all the same; only its raw copy is missing.
  if (!read.RawCopyWarning.empty()) PrintMessage("Warning: " + read.RawCopyWarning);
  if (read.Interrupted) return kExitInterrupted;

  const std::string fiscal = (std::filesystem::current_path() / reader::TReadBytesPL::kFiscalFileName).string();
  const std::optional<std::string> remakeHint =
      read.RawCopyWarning.empty() ? std::optional(RemakeHint(fiscal, settings.CheckSumSize, options.Output.OutDir))
                                  : std::nullopt;
  // A read that ended as the interrupt came keeps its checked bytes in
  // "Fiscal.bin"; the command still ends as interrupted, and says so.
  int status = kExitInterrupted;
  if (!Interrupted()) {
    // The data and their sum as they came, for the raw copy beside the
    // report; the stream's own bytes go.
    std::string raw = reader::WithStreamSum(stream.Bytes(), settings.CheckSumSize);
    const std::size_t dataSize = stream.Size();
    stream.Release();
    status = ShowAndSaveReport(std::move(raw), dataSize, options.Output, reader::TReadBytesPL::kFiscalFileName,
                               remakeHint);
  }
  if (status == kExitInterrupted) {
    PrintMessage("Interrupted before the report was saved." + (remakeHint ? " " + *remakeHint : std::string()));
  }
  return status;
}

}  // namespace tallyra::cli
