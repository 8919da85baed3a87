// The Win32 side: the port's device control block as the driver holds it.
#include "link/SavedLineSettings.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace tallyra::link {

static_assert(sizeof(DCB) <= 64, "the device control block does not fit the saved settings");

namespace {

HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(fd)); }

}  // namespace

int SavedLineSettings::Save(int fd) {
  DCB state{};
  state.DCBlength = sizeof state;
  held_ = false;
  if (!GetCommState(AsHandle(fd), &state)) return ENOTTY;
  std::memcpy(bytes_.data(), &state, sizeof state);
  held_ = true;
  return 0;
}

int SavedLineSettings::Restore(int fd) const {
  if (!held_) return 0;
  DCB state{};
  std::memcpy(&state, bytes_.data(), sizeof state);
  // The caller has drained the output first (SerialPort::Close).
  if (!SetCommState(AsHandle(fd), &state)) return EIO;
  return 0;
}

}  // namespace tallyra::link
