// The serial port frame: the list of the system's serial ports and the
// list of the eight speeds. The port box also takes a typed port (a device
// path, a /dev/serial/by-id path, COMn or a network port name), which
// joins the list when the user leaves the box or presses Enter; the list
// is as wide as its longest entry. The port settings dialog shows it at its top.
#pragma once

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;

namespace tallyra::app::ui {

class TfrmConfigComServer final : public QWidget {
  Q_OBJECT

 public:
  /// Lists the system's serial ports (SystemPorts). Nothing is selected.
  explicit TfrmConfigComServer(QWidget* parent = nullptr);
  /// Lists `ports` instead of the system's.
  TfrmConfigComServer(const QStringList& ports, QWidget* parent);

  /// The device paths of the serial ports the system knows (/dev/ttyS0, ...).
  static QStringList SystemPorts();

  /// Asks for a network port name with `prompt`, the field holding `text`
  /// (the answer refused before, so the user corrects it rather than typing
  /// it again); nothing when the user cancels. Unset: an input dialog.
  using NetworkPortPrompt = std::function<std::optional<QString>(const QString& prompt, const QString& text)>;
  NetworkPortPrompt AskNetworkPort;
  /// The texts of the last port entry, which asks for a port behind a
  /// serial device server ("tcp://HOST:PORT", "rfc2217://HOST:PORT"), of
  /// its question, and of the line shown above the question again when
  /// the answer is not such a name.
  void SetNetworkPortTexts(const QString& entry, const QString& prompt, const QString& invalid);

  /// Selects the port equal to `name` without regard to case (or naming
  /// the same device, so "COM1" finds /dev/ttyS0). A port the list lacks
  /// (a pseudo-terminal, a /dev/serial/by-id path, a port unplugged for
  /// now) is added in its sorted place and selected, so the port in use
  /// is always there to keep; an empty name selects nothing.
  void SetComPort(const QString& name);
  /// True when a port and a speed are selected (the entry that adds a
  /// network port is no port).
  bool HasChoice() const;
  /// Selects `speed`; nothing when it is not one of the eight.
  void SetSpeed(std::int32_t speed);
  /// How many ports the list holds (the entry that adds a network port,
  /// last in the list, not counted).
  int PortCount() const { return AddEntryIndex(); }
  /// The selected port. app::EListError "List index out of bounds (-1)"
  /// when none is selected.
  QString GetComPort() const;
  /// The selected speed (0 for an entry that is not a number).
  /// app::EListError when none is selected.
  std::int32_t GetSpeed() const;
  /// Takes a port typed into the box and not yet confirmed (with Enter or
  /// by leaving the box) as the selection. The dialog's OK calls it: a
  /// button's shortcut, or a click while the window is not active, does
  /// not take the focus from the box.
  void PortTyped();

  QFrame* Panel1 = nullptr;
  QLabel* lblCOM = nullptr;
  QComboBox* cbComPort = nullptr;
  QLabel* lblSpeed = nullptr;
  QComboBox* cbSpeed = nullptr;

 private:
  /// The user chose the entry that adds a network port: asks for its name
  /// until it is one, then lists and selects it; a cancel goes back to
  /// the port selected before.
  void PortActivated(int index);
  int AddEntryIndex() const { return static_cast<int>(ports_.size()); }

  std::vector<std::string> ports_;
  int lastPort_ = -1;
  QString prompt_;
  QString invalid_;
};

}  // namespace tallyra::app::ui
