/*
 * Implements the single-ECR list for the base loop: PtpEcr holds the ECR, and PtpTakeVoid tells
 * the loop when a removal has voided the take it keeps.
 */
#include "link/TPolPTPThread.h"

#include <stdexcept>

namespace tallyra::link {

TPolPTPThread::TPolPTPThread(ecrserver::TEcrSrv* srv, TPollTimings timings)
    : TBasePolThread(srv, timings) {}

// StopThread runs here while this subclass is still whole, so the loop's NextEcr calls stay valid
// until the thread is joined.
TPolPTPThread::~TPolPTPThread() { StopThread(); }

void TPolPTPThread::AddEcr(int n) {
  std::lock_guard<std::mutex> guard(Lock);
  CheckEcrNumber(n);
  if (PtpEcr != -1) throw std::runtime_error("EcrSrvPTP is taken with Ecr: " + std::to_string(PtpEcr));
  PtpEcr = n;
  WakeLocked();
}

void TPolPTPThread::RemoveEcr(int n) {
  std::lock_guard<std::mutex> guard(Lock);
  CheckEcrNumber(n);
  PtpEcr = -1;
  PtpTakeVoid = true;
  // The list lock is taken before the serial object's own lock.
  if (Com != nullptr) Com->FreeEcr();
}

int TPolPTPThread::NextEcr() {
  std::lock_guard<std::mutex> guard(Lock);
  PtpTakeVoid = false;  // a take follows
  return PtpEcr;
}

void TPolPTPThread::Execute() { RunPollLoop("TBasePolThread.Execute"); }

}  // namespace tallyra::link
