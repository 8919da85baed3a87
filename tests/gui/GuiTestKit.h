// Helpers of the window tests: a program folder of their own (so that
// "Strings.ini" and the settings file beside the program are the test's),
// a recorder of message boxes that answers them, and a way to act on a
// modal window once it is up.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "gui/dialogs/AppMessageBox.h"
#include "support/ProgramPath.h"

namespace tallyra::testing {

/// A temporary folder that holds a copy of the running test program as
/// "tallyra"; ProgramPath points at the copy while the object lives, so
/// the version is still read from a real program file.
class TProgramFolder final {
 public:
  TProgramFolder() {
    program_ = dir_.File("tallyra");
    std::filesystem::copy_file("/proc/self/exe", program_);
    support::OverrideProgramPath(program_);
  }
  ~TProgramFolder() { support::OverrideProgramPath(""); }
  TProgramFolder(const TProgramFolder&) = delete;
  TProgramFolder& operator=(const TProgramFolder&) = delete;

  const TempDir& Dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  /// The settings file beside the program.
  std::string SettingsFile() const { return dir_.File("tallyra.ini"); }
  void WriteStrings(const std::string& text) const { dir_.Write("Strings.ini", text); }

 private:
  TempDir dir_;
  std::string program_;
};

/// Records every message box instead of showing it, and answers each with
/// the next scripted answer (IDOK when the script is used up).
class TMessageRecorder final {
 public:
  explicit TMessageRecorder(std::vector<int> answers = {})
      : answers_(std::move(answers)),
        hook_([this](const app::ui::TAppMessage& message) {
          std::lock_guard lock(mutex_);
          messages_.push_back(message);
          if (next_ < answers_.size()) return answers_[next_++];
          return app::ui::IDOK;
        }) {}

  std::vector<app::ui::TAppMessage> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  QStringList Texts() const {
    QStringList texts;
    for (const auto& message : Messages()) texts << message.Text;
    return texts;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> answers_;
  std::size_t next_ = 0;
  std::vector<app::ui::TAppMessage> messages_;
  app::ui::TAppMessageBoxHook hook_;
};

/// Runs `act` on the first modal window of type T once it is shown (looked
/// for every 10 ms from the event loop, for at most `timeoutMs`).
template <typename T>
void WhenModal(std::function<void(T*)> act, int timeoutMs = 10000) {
  auto* timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act = std::move(act), timeoutMs] {
    if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget()); window && window->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(window);
    } else if (clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

/// True when runs of narrow, wide and Polish letters, digits and blanks all
/// take the same width in `font`: what a user sees of a fixed-pitch font,
/// whatever fontconfig says of its pitch.
inline bool HasEqualColumns(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal width = metrics.horizontalAdvance(QString(10, QLatin1Char('0')));
  for (const QChar c : QStringLiteral("iW.m @\u0142\u0141\u017c\u0104")) {
    if (qAbs(metrics.horizontalAdvance(QString(10, c)) - width) > 0.1) return false;
  }
  return width > 0;
}

/// Waits, serving the event loop, until `done` holds; false on time-out.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

}  // namespace tallyra::testing
