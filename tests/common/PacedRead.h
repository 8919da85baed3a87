// A whole read over a line as a real one behaves: the simulated ECR with
// its line model (every byte at the line's pace, both ways) answering each
// take, block and NAK some milliseconds after it has reached it; the report
// session asks for the report and the report byte reader receives it. The
// tests check what the read did; the bench counts how many takes missed
// their window on the way.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/TBaseFormCore.h"
#include "common/TakeWindows.h"
#include "report/SessionOnPort.h"
#include "report/TReportSession.h"
#include "sim/TSimEcr.h"

namespace tallyra::testing {

struct PacedReadResult {
  /// How the session ended; empty when it did not start or did not end
  /// in time (Message says why where it can).
  std::optional<report::TReportSessionEnd> End;
  std::string Message;
  /// The report's data bytes as the reader kept them.
  std::string Bytes;
  int Takes = 0;
  int UnacknowledgedTakes = 0;
  /// NAKs the ECR heard from the PC.
  int Naks = 0;
};

/// Reads `report` (2-byte sum) at `speed` from an ECR on `port` (a path
/// for the pseudo-terminal's link) that answers `answerDelayMs` after a
/// message has reached it. "Fiscal.bin" lands in the current folder; the
/// settings file is `iniPath`.
inline PacedReadResult PacedRead(const std::string& port, const std::string& iniPath, std::int32_t speed,
                                 int answerDelayMs, const std::string& report) {
  using namespace std::chrono_literals;
  struct ReadForm final : public app::TBaseFormCore {
    using TBaseFormCore::TBaseFormCore;
    void DecodeReport(reader::TMemoryStream&) override {}
  };

  sim::TSimOptions options;
  options.linkPath = port;
  options.baud = static_cast<std::uint32_t>(speed);
  options.paceLine = true;
  options.answerDelayMs = answerDelayMs;
  options.reportData = report;
  options.checkSumSize = 2;
  sim::TSimEcr ecr(options);

  report::TReportSessionSetup setup;
  setup.AnswerTimeLimit = 3s;
  setup.ServerPause = 5ms;
  setup.TimeOutPause = 5ms;
  setup.Server.DestroyPauseMs = 0;
  const report::TReportMessages messages;
  PacedReadResult result;
  const report::TSessionRun run = RunZReportSession(port, speed, messages, setup, 20s);
  if (run.How == report::TSessionRunEnd::Finished) result.End = run.End;
  result.Message = run.Message;
  if (result.End == report::TReportSessionEnd::Accepted) {
    ReadForm form(iniPath);
    form.ComPort = port;
    form.Speed = speed;
    form.CheckSumSize = 2;
    form.ReadLimits = reader::TReadLimits::AllWithin(10s);
    form.ReadReportBytes(nullptr, form.Stream);
    result.Bytes = form.Stream.Bytes();
  }
  result.Takes = ecr.Count(sim::TSimEventKind::Take);
  result.UnacknowledgedTakes = testing::UnacknowledgedTakes(ecr);
  result.Naks = ecr.Count(sim::TSimEventKind::Nak);
  return result;
}

}  // namespace tallyra::testing
