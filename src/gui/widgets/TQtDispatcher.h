// Hands the core's calls to the GUI thread: each posted call is a queued
// call on the receiver (the window that owns the core object), run by the
// event loop after the call that posted it has returned (the report
// session's "message 1025" and the end of a time-out, the burn thread's
// progress and final step). Calls for a receiver that has gone are dropped
// by Qt.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

#include "support/Dispatcher.h"

namespace tallyra::app::ui {

class TQtDispatcher final : public support::IDispatcher {
 public:
  /// `receiver` lives in the GUI thread and outlives every Post.
  explicit TQtDispatcher(QObject* receiver) : receiver_(receiver) {}

  void Post(std::function<void()> call) override {
    QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
  }

 private:
  QObject* receiver_;
};

}  // namespace tallyra::app::ui
