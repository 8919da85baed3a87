#include "app/TFindEcrThread.h"

#include <utility>

namespace tallyra::app {

TFindEcrThread::TFindEcrThread(std::vector<std::string> ports, int ecr) : ports_(std::move(ports)) {
  detector_.Ecr = ecr;
  detector_.StopAtFirst = true;
  detector_.OnProgress = [this](const std::string& port, std::int32_t speed) {
    SetProgressText(TryingText ? TryingText(port, speed)
                               : "Trying " + port + " at " + std::to_string(speed) + " ...");
  };
}

// The scan uses the detector and the flag: stop it before they go.
TFindEcrThread::~TFindEcrThread() { CancelAndWait(); }

void TFindEcrThread::Cancel() {
  cancel_ = true;
  TSmProgressThread::Cancel();
}

void TFindEcrThread::DoWork() { result_ = detector_.Scan(ports_, &cancel_); }

}  // namespace tallyra::app
