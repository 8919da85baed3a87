// The Win32 side: the port's device control block as the driver holds it.
#include "link/SavedLineSettings.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace tallyra::link {

static_assert(sizeof(DCB) <= 64, "the device control block does not fit the saved settings");

int SavedLineSettings::Save(NativeHandle port) {
  DCB state{};
  state.DCBlength = sizeof state;
  held_ = false;
  if (!GetCommState(port.Pointer(), &state)) return ENOTTY;
  std::memcpy(bytes_.data(), &state, sizeof state);
  held_ = true;
  return 0;
}

int SavedLineSettings::Restore(NativeHandle port) const {
  if (!held_) return 0;
  DCB state{};
  std::memcpy(&state, bytes_.data(), sizeof state);
  // The caller has drained the output first (SerialPort::Close).
  if (!SetCommState(port.Pointer(), &state)) return EIO;
  return 0;
}

}  // namespace tallyra::link
