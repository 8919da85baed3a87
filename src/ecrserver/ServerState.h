// The state that the ECR server keeps for the whole process: the ECR
// table, the outstanding request, the SET whose ECR event waits for the
// application's answer, whether polling runs, and the transaction
// numbering. One server at a time uses it; a new server replaces the ECR
// table (and what depends on its old poll thread), the rest carries over.
//
// Requests run on the application's thread and poll events on the poll
// thread, so every access goes through Lock. Lock is held only for short
// reads and changes, and never while the application's callback runs. It
// is held while a text or a release is handed to the poll thread
// (SetAnswer, ReleaseCycle, QueueRequest take only the thread's own short
// locks), so that the check that allows a hand-over and the hand-over are
// one step; never while the poll list or the serial object is used.
#pragma once

#include <cstdint>
#include <mutex>

#include "ecrserver/EcrTable.h"
#include "ecrserver/TransNumbering.h"

namespace tallyra::ecrserver {

struct TServerState {
  std::mutex Lock;
  TEcrs Ecrs;
  TWaitRes WaitRes;
  std::uint8_t AwaitEcr = 0;
  std::uint8_t AwaitSet = 0;
  bool PollingActive = false;
  TTransNumbering Numbering;
};

/// The process-wide state.
TServerState& ServerState();

}  // namespace tallyra::ecrserver
