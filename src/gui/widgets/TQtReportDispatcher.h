// Hands the report session's calls to the GUI thread: each posted call is
// a queued call on the receiver (the report dialog), run by its event loop
// after the call that posted it has returned ("message 1025" and the end
// of a time-out). Calls for a receiver that has gone are dropped by Qt.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

#include "report/ReportDispatcher.h"

namespace tallyra::report::ui {

class TQtReportDispatcher final : public IReportDispatcher {
 public:
  /// `receiver` lives in the GUI thread and outlives every Post.
  explicit TQtReportDispatcher(QObject* receiver) : receiver_(receiver) {}

  void Post(std::function<void()> call) override {
    QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
  }

 private:
  QObject* receiver_;
};

}  // namespace tallyra::report::ui
