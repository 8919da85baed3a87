// The system's handle of an open serial device: a file descriptor on
// POSIX, a HANDLE on Windows. Kept as a value of its own type, wide enough
// for a pointer (an int cannot hold every HANDLE of a 64-bit process), so
// it is never mistaken for a count or an error number. The port layer's
// platform files alone look inside.
#pragma once

#include <cstdint>

namespace tallyra::link {

class NativeHandle final {
 public:
  /// No handle (-1: no descriptor on POSIX, INVALID_HANDLE_VALUE on Windows).
  NativeHandle() = default;
  static NativeHandle FromDescriptor(int fd) { return NativeHandle(fd); }
  static NativeHandle FromPointer(void* handle) { return NativeHandle(reinterpret_cast<std::intptr_t>(handle)); }

  bool Valid() const { return value_ != kNone; }
  /// The POSIX file descriptor.
  int Descriptor() const { return static_cast<int>(value_); }
  /// The Windows HANDLE.
  void* Pointer() const { return reinterpret_cast<void*>(value_); }

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit NativeHandle(std::intptr_t value) : value_(value) {}

  std::intptr_t value_ = kNone;
};

}  // namespace tallyra::link
