// The poll thread that takes several ECRs in turn, one cycle per ECR, from
// a sorted list of up to 99 logical numbers.
#pragma once

#include "link/TBasePolThread.h"

namespace tallyra::link {

class TPolThread final : public TBasePolThread {
 public:
  explicit TPolThread(ecrserver::TEcrSrv* srv, TPollTimings timings = {});
  ~TPolThread() override;

  /// Inserts n in ascending order (no change when listed) and wakes a
  /// sleeping loop. Throws "<n>is NOT valid ECR logical number !" for n
  /// outside 1..99 and "Too many ECRs !" when 99 are listed.
  void AddEcr(int n) override;
  /// Removes n when listed; the loop is not woken and nothing is sent.
  void RemoveEcr(int n) override;
  /// The next listed ECR after the one polled last, wrapping; -1 when empty.
  int NextEcr() override;

 protected:
  void Execute() override;
};

}  // namespace tallyra::link
