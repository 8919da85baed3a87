// The choices of the serial port dialog, independently of its looks: the
// port names sorted as the dialog's list keeps them, the eight speeds, how
// a saved port or speed finds its entry, and the status bar text that
// shows the confirmed choice.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyra::app {

/// The speeds the dialog offers, in the order it lists them.
inline constexpr std::array<std::int32_t, 8> kPortSpeeds{1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400};

/// `names` sorted as texts without regard to case ("COM10" before "COM2");
/// names equal but for case keep their order.
std::vector<std::string> SortPortNames(std::vector<std::string> names);

/// The index of the entry of `ports` equal to `name` without regard to
/// case; failing that, of the entry that names the same device (so the
/// saved "COM1" finds "/dev/ttyS0"); -1 when there is none.
int FindPortIndex(const std::vector<std::string>& ports, std::string_view name);

/// Adds `name` to `ports` (sorted as SortPortNames sorts) where the sorted
/// order puts it, after entries that compare equal; returns its index.
int InsertPortName(std::vector<std::string>& ports, const std::string& name);

/// The index of `speed` in kPortSpeeds, or -1.
int FindSpeedIndex(std::int32_t speed);

/// A speed entry read as a decimal integer, 0 when it is not one.
std::int32_t SpeedOfText(std::string_view text);

/// "Serial port: %s Speed: %d": the status bar text after the dialog was
/// confirmed (one blank after each colon, not translated).
std::string PortStatusText(const std::string& port, std::int32_t speed);

}  // namespace tallyra::app
