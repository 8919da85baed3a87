/*
 * Keeps the application title and the installed hook in function-local statics behind one mutex,
 * and builds each box from a TAppMessage. AppMessageBox fills the message, then shows it at once
 * on the GUI thread or, from any other thread, runs ShowInGuiThread in the application object's
 * thread through a blocking queued call. ShowInGuiThread lets a hook answer if one is set;
 * otherwise it maps the flags to Qt buttons and an escape button, and maps the clicked Qt button
 * back to an ID answer. ShowErrorMessage and RunCommand are built on AppMessageBox.
 */
#include "gui/dialogs/AppMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <mutex>

#include "app/AppHelpers.h"

namespace tallyra::app::ui {

namespace {

// The one lock for both the title and the hook; function-local statics exist before first use,
// whatever order static objects start up in.
std::mutex& StateMutex() {
  static std::mutex mutex;
  return mutex;
}
QString& TitleStore() {
  static QString title;
  return title;
}
TAppMessageBoxHook::Answer& HookStore() {
  static TAppMessageBoxHook::Answer hook;
  return hook;
}

QMessageBox::Icon IconOfKind(int kind) {
  switch (kind) {
    case kMsgWarning: return QMessageBox::Warning;
    case kMsgError: return QMessageBox::Critical;
    case kMsgInformation: return QMessageBox::Information;
    case kMsgQuestion: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

struct TButtonSet {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton escape;
};

// Only the low four bits choose the set. For example, MB_YESNO | MB_DEFBUTTON2 = 0x104, and 0x104
// & 0xF = 4 gives Yes|No with No as the escape button.
TButtonSet ButtonsOfFlags(int flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_ABORTRETRYIGNORE:
      return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort};
    case MB_YESNOCANCEL: return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_YESNO: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case MB_RETRYCANCEL: return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_SAVEDISCARDCANCEL:
      return {QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel};
    default: return {QMessageBox::Ok, QMessageBox::Ok};
  }
}

// Save and Discard reuse IDYES and IDNO, so callers compare against only the seven IDs; anything
// unknown reads as IDCANCEL.
int AnswerOfButton(int button) {
  switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Save: return IDYES;
    case QMessageBox::Discard: return IDNO;
    default: return IDCANCEL;
  }
}

int ShowInGuiThread(const TAppMessage& message) {
  // The hook is copied under the lock and called after it is let go: std::mutex is not recursive,
  // so a hook that calls AppTitle or AppMessageBox would otherwise deadlock.
  TAppMessageBoxHook::Answer hook;
  {
    std::lock_guard lock(StateMutex());
    hook = HookStore();
  }
  if (hook) return hook(message);
  const TButtonSet set = ButtonsOfFlags(message.Flags);
  QMessageBox box(IconOfKind(message.Kind), message.Caption, message.Text, set.buttons, message.Window);
  box.setWindowModality(message.Window ? Qt::WindowModal : Qt::ApplicationModal);
  box.setEscapeButton(set.escape);
  // The first of No, Cancel or Discard that the box has becomes the default: Yes/No/Cancel gets No
  // and OK/Cancel gets Cancel. Abort/Retry/Ignore has none of the three and keeps Qt's own
  // default.
  if ((message.Flags & MB_DEFBUTTON2) != 0) {
    for (const QMessageBox::StandardButton second : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Discard}) {
      if (box.button(second) != nullptr) {
        box.setDefaultButton(second);
        break;
      }
    }
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // With no clicked button the escape button's answer is used instead.
  return AnswerOfButton(clicked ? box.standardButton(clicked) : set.escape);
}

}  // namespace

void SetAppTitle(const QString& title) {
  std::lock_guard lock(StateMutex());
  TitleStore() = title;
}

QString AppTitle() {
  std::lock_guard lock(StateMutex());
  return TitleStore();
}

int AppMessageBox(QWidget* window, const QString& text, int kind, int flags1, const QString& caption,
                  int flags2) {
  TAppMessage message;
  message.Window = window;
  message.Text = text;
  message.Kind = kind;
  message.Flags = flags1 | flags2;
  message.Caption = caption.isEmpty() ? AppTitle() : caption;
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no GUI thread to hand the box to, so it is shown on the
  // calling thread.
  if (app == nullptr || QThread::currentThread() == app->thread()) return ShowInGuiThread(message);
  // Stays IDCANCEL if the queued call never runs. Capturing by reference holds because the caller
  // is blocked until the lambda is done.
  int answer = IDCANCEL;
  QMetaObject::invokeMethod(
      app, [&message, &answer] { answer = ShowInGuiThread(message); }, Qt::BlockingQueuedConnection);
  return answer;
}

void ShowErrorMessage(const QString& text) {
  // Centred on the window the user is working in.
  QWidget* window = nullptr;
  // The active-window queries are made only on the GUI thread; from any other thread the box gets
  // no owner and is application-modal.
  if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && QThread::currentThread() == app->thread()) {
    window = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                          : QApplication::activeWindow();
  }
  AppMessageBox(window, QString::fromStdString(ErrorDisplayText(text.toStdString())), kMsgError, MB_OK);
}

// Catches every exception, so nothing escapes into Qt's event loop.
bool RunCommand(const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const std::exception& error) {
    ShowErrorMessage(QString::fromUtf8(error.what()));
  } catch (...) {
    ShowErrorMessage(QStringLiteral("Unknown error"));
  }
  return false;
}

TAppMessageBoxHook::TAppMessageBoxHook(Answer answer) {
  std::lock_guard lock(StateMutex());
  // Saves the hook being replaced; the destructor puts it back, so nested hooks must end in
  // reverse order.
  previous_ = std::exchange(HookStore(), std::move(answer));
}

TAppMessageBoxHook::~TAppMessageBoxHook() {
  std::lock_guard lock(StateMutex());
  HookStore() = std::move(previous_);
}

}  // namespace tallyra::app::ui
