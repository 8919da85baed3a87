// The poll thread that serves one ECR at a time: once that ECR has been
// taken it is kept, and its message delivered again every cycle, until the
// ECR is removed.
#pragma once

#include "link/TBasePolThread.h"

namespace tallyra::link {

class TPolPTPThread final : public TBasePolThread {
 public:
  explicit TPolPTPThread(ecrserver::TEcrSrv* srv, TPollTimings timings = {});
  ~TPolPTPThread() override;

  /// Makes n the ECR and wakes a sleeping loop. Throws "<n>is NOT valid ECR
  /// logical number !" for n outside 1..99 and "EcrSrvPTP is taken with
  /// Ecr: <m>" while ECR m is held.
  void AddEcr(int n) override;
  /// Drops the ECR, whatever n names, and sends the free message at once
  /// from the caller's thread. Throws for n outside 1..99.
  void RemoveEcr(int n) override;
  /// The ECR, or -1.
  int NextEcr() override;

 protected:
  void Execute() override;
};

}  // namespace tallyra::link
