// The report session as the whole-read tests start it: Z reports 1 to 10
// from the ECR on `port`, run to its end in the test's thread within
// `bound`. The session is gone when it returns, and with it its server:
// the port is free for the read that follows.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "report/ReportParameters.h"
#include "report/RunToEnd.h"
#include "report/TReportSession.h"
#include "support/TQueuedDispatcher.h"

namespace tallyra::testing {

inline report::TSessionRun RunZReportSession(const std::string& port, std::int32_t speed,
                                             const report::TReportMessages& messages,
                                             const report::TReportSessionSetup& setup,
                                             std::chrono::milliseconds bound) {
  support::TQueuedDispatcher owner;
  report::TReportSession session(owner, messages, setup);
  session.PortName = port;
  session.Speed = speed;
  report::TReportParameters parameters;
  parameters.FromReport = "1";
  parameters.ToReport = "10";
  report::TSessionRunLimits limits;
  limits.Bound = bound;
  return report::RunToEnd(session, owner, parameters, limits);
}

}  // namespace tallyra::testing
