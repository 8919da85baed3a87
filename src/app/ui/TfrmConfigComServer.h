// The serial port frame: the list of the system's serial ports and the
// list of the eight speeds. The port settings dialog shows it at its top.
#pragma once

#include <QStringList>
#include <QWidget>
#include <cstdint>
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

  /// Selects the port equal to `name` without regard to case (or naming
  /// the same device, so "COM1" finds /dev/ttyS0). A port the list lacks
  /// (a pseudo-terminal, a /dev/serial/by-id path, a port unplugged for
  /// now) is added in its sorted place and selected, so the port in use
  /// is always there to keep; an empty name selects nothing.
  void SetComPort(const QString& name);
  /// True when a port and a speed are selected.
  bool HasChoice() const;
  /// Selects `speed`; nothing when it is not one of the eight.
  void SetSpeed(std::int32_t speed);
  /// The selected port. app::EListError "List index out of bounds (-1)"
  /// when none is selected.
  QString GetComPort() const;
  /// The selected speed (0 for an entry that is not a number).
  /// app::EListError when none is selected.
  std::int32_t GetSpeed() const;

  QFrame* Panel1 = nullptr;
  QLabel* lblCOM = nullptr;
  QComboBox* cbComPort = nullptr;
  QLabel* lblSpeed = nullptr;
  QComboBox* cbSpeed = nullptr;

 private:
  std::vector<std::string> ports_;
};

}  // namespace tallyra::app::ui
