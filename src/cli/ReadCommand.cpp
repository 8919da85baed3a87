#include "cli/ReadCommand.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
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
  setup.Server.LineLimits.Cancel = [] { return Interrupted(); };
  report::TReportSession session(owner, messages, std::move(setup));
  session.PortName = settings.ComPort;
  session.Speed = settings.Speed;
  session.EcrNumber = static_cast<std::uint8_t>(settings.Ecr);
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

/// Reads the report of ECR settings.Ecr: the session, the reader, the
/// report. `sending` becomes true once the ECR has accepted the report, so
/// that a failure from then on is known to have come after the ECR began
/// to send. Returns the exit status.
int ReadEcr(const TReadOptions& options, const report::TReportMessages& messages,
            const app::TSerialSettings& settings, bool& sending) {
  sending = false;
  if (const int status = RunSession(messages, options.Parameters, settings); status != kExitOk) {
    return status;
  }
  sending = true;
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

std::string EcrList(const std::vector<std::int32_t>& ecrs) {
  std::string list;
  for (const std::int32_t ecr : ecrs) list += (list.empty() ? "" : ", ") + std::to_string(ecr);
  return list;
}

/// Reads `ecrs` one after another on the port of `settings`.
int ReadSeveralEcrs(const TReadOptions& options, const report::TReportMessages& messages,
                    app::TSerialSettings settings, const std::vector<std::int32_t>& ecrs) {
  std::vector<std::int32_t> saved;
  std::vector<std::int32_t> failed;
  std::size_t next = 0;
  int status = kExitOk;
  while (next < ecrs.size()) {
    settings.Ecr = ecrs[next++];
    if (!options.Output.Quiet) std::fprintf(stderr, "ECR %d (%zu of %zu):\n", settings.Ecr, next, ecrs.size());
    bool sending = false;
    const int one = ReadEcr(options, messages, settings, sending);
    if (one == kExitInterrupted) {
      --next;  // counted among those not read
      status = kExitInterrupted;
      break;
    }
    (one == kExitOk ? saved : failed).push_back(settings.Ecr);
    if (one == kExitOk) continue;
    status = kExitFailure;
    // A read that failed once the ECR had begun to send keeps its bytes in
    // "Fiscal.bin" only; the next read would replace them.
    if (sending) break;
  }
  const std::vector<std::int32_t> notRead(ecrs.begin() + static_cast<std::ptrdiff_t>(next), ecrs.end());
  // Quiet, the summary still names the ECRs whose reports are missing.
  if (!options.Output.Quiet || status != kExitOk) {
    if (!saved.empty()) PrintMessage("Saved the reports of ECR " + EcrList(saved) + ".");
    if (!failed.empty()) PrintMessage("No report saved from ECR " + EcrList(failed) + ".");
    if (!notRead.empty()) PrintMessage("Not read: ECR " + EcrList(notRead) + ".");
  }
  return status;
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
  if (options.Ecrs.size() > 1) return ReadSeveralEcrs(options, messages, settings, options.Ecrs);
  if (!options.Ecrs.empty()) settings.Ecr = options.Ecrs.front();
  bool sending = false;
  return ReadEcr(options, messages, settings, sending);
}

}  // namespace tallyra::cli
