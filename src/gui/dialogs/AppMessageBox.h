// The task-modal message box of the program and the general error display.
// Both may be called from any thread: the box is always shown in the GUI
// thread, and a caller in another thread waits there for the answer (so
// never call them from a thread that the GUI thread is waiting for).
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tallyra::app::ui {

// Button sets (flags) and answers, with the values of the platform's
// message box API.
inline constexpr int MB_OK = 0x0;
inline constexpr int MB_OKCANCEL = 0x1;
inline constexpr int MB_ABORTRETRYIGNORE = 0x2;
inline constexpr int MB_YESNOCANCEL = 0x3;
inline constexpr int MB_YESNO = 0x4;
inline constexpr int MB_RETRYCANCEL = 0x5;
/// Save / Discard / Cancel (the question before an unsaved report goes):
/// Save answers IDYES, Discard IDNO.
inline constexpr int MB_SAVEDISCARDCANCEL = 0x7;
inline constexpr int MB_TYPEMASK = 0xF;
/// The second button is the default (Enter answers No of Yes / No).
inline constexpr int MB_DEFBUTTON2 = 0x100;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

/// Kinds of AppMessageBox: the icon shown. Any other kind shows no icon.
inline constexpr int kMsgWarning = 0;
inline constexpr int kMsgError = 1;
inline constexpr int kMsgInformation = 2;
inline constexpr int kMsgQuestion = 3;

/// The application title: the caption of boxes shown without one. Set by
/// the main window at start-up.
void SetAppTitle(const QString& title);
QString AppTitle();

/// One box as it is about to be shown.
struct TAppMessage {
  QWidget* Window = nullptr;
  QString Text;
  int Kind = 0;
  /// flags1 | flags2; the button set is Flags & MB_TYPEMASK.
  int Flags = 0;
  /// The caption shown: the one given, or AppTitle() when that was empty.
  QString Caption;
};

/// Shows a modal box owned by `window` (may be null) with `text`, the icon
/// of `kind` and the buttons of (flags1 | flags2), titled `caption` or,
/// when that is empty, AppTitle(). Returns the answer (IDOK, IDYES, ...);
/// closing the box without a button answers IDCANCEL when the set has a
/// Cancel button, else IDNO for Yes/No, else IDOK.
int AppMessageBox(QWidget* window, const QString& text, int kind, int flags1,
                  const QString& caption = {}, int flags2 = 0);

/// The general error display: the error text with a full stop appended by
/// ErrorDisplayText, an error icon, one OK button, the application title.
void ShowErrorMessage(const QString& text);

/// Runs a user command (an event handler's body). An exception that
/// escapes it ends the command and is shown by ShowErrorMessage with its
/// message (UTF-8); the program goes on. True when the command ended
/// without one. Exceptions must never reach Qt's event loop: every slot
/// that can raise runs its body through this.
bool RunCommand(const std::function<void()>& command);

/// Replaces the box for as long as it lives (tests): every AppMessageBox
/// and ShowErrorMessage, from any thread, calls `answer` in the GUI thread
/// instead of showing a window, and returns its result. Hooks nest; the
/// previous one comes back on destruction.
class TAppMessageBoxHook final {
 public:
  using Answer = std::function<int(const TAppMessage& message)>;
  explicit TAppMessageBoxHook(Answer answer);
  ~TAppMessageBoxHook();
  TAppMessageBoxHook(const TAppMessageBoxHook&) = delete;
  TAppMessageBoxHook& operator=(const TAppMessageBoxHook&) = delete;

 private:
  Answer previous_;
};

}  // namespace tallyra::app::ui
