/*
 * Keeps the ECR list sorted in EcrItems[1..EcrCount] and hands out its entries in turn through
 * PollPos.
 */
#include "link/TPolThread.h"

#include <algorithm>
#include <stdexcept>

namespace tallyra::link {

TPolThread::TPolThread(ecrserver::TEcrSrv* srv, TPollTimings timings)
    : TBasePolThread(srv, timings) {}

TPolThread::~TPolThread() { StopThread(); }

void TPolThread::AddEcr(int n) {
  std::lock_guard<std::mutex> guard(Lock);
  CheckEcrNumber(n);
  if (EcrCount >= kMaxEcrs) throw std::runtime_error("Too many ECRs !");
  const auto begin = EcrItems.begin() + 1;
  const auto end = begin + EcrCount;
  // Example: with list 3,7 and n 5, the search stops at 7, which moves to slot 3, and 5 is written
  // to slot 2, making the count 3.
  const auto at = std::lower_bound(begin, end, n);
  if (at == end || *at != n) {
    std::move_backward(at, end, end + 1);
    *at = n;
    ++EcrCount;
  }
  if (EcrCount > 0) WakeLocked();
}

void TPolThread::RemoveEcr(int n) {
  std::lock_guard<std::mutex> guard(Lock);
  CheckEcrNumber(n);
  const auto begin = EcrItems.begin() + 1;
  const auto end = begin + EcrCount;
  const auto at = std::find(begin, end, n);
  if (at == end) return;
  std::move(at + 1, end, at);
  *(end - 1) = 0;
  --EcrCount;
}

int TPolThread::NextEcr() {
  std::lock_guard<std::mutex> guard(Lock);
  if (EcrCount == 0) return -1;
  // PollPos is not adjusted when an ECR is removed. Example: count 2 with PollPos still 3, and 3+1
  // > 2 wraps to 1.
  PollPos = PollPos + 1 > EcrCount ? 1 : PollPos + 1;
  return EcrItems[PollPos];
}

void TPolThread::Execute() { RunPollLoop("TPolThread.Execute"); }

}  // namespace tallyra::link
