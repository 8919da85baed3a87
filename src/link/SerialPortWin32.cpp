#include "link/SerialPort.h"

#include <windows.h>

#include "support/WindowsError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

// The Win32 side of the serial port. Results are errno values on Windows
// too: the Win32 error of each call is translated by the program's one
// table (support/WindowsError.h).

namespace tallyra::link {

namespace {

constexpr DWORD kOutputQueue = 4096;

int LastErrno() { return support::LastWindowsErrno(); }

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The driver keeps one set of timeouts per handle; each read sets the one
// it needs (a cheap call, and no state to keep beside the handle).
bool UseTimeouts(HANDLE handle, const COMMTIMEOUTS& wanted) {
  COMMTIMEOUTS copy = wanted;
  return SetCommTimeouts(handle, &copy) != 0;
}

// Every set of timeouts bounds a write by the write-stall limit: a write
// that makes no progress fails, as on Linux.
DWORD WriteLimit(std::chrono::milliseconds writeStall) {
  return static_cast<DWORD>(std::clamp<long long>(writeStall.count(), 1, MAXDWORD - 1));
}

// Reads at once whatever is there: MAXDWORD interval with zero totals
// makes ReadFile return immediately with the bytes already received.
COMMTIMEOUTS NoWait(std::chrono::milliseconds writeStall) {
  return COMMTIMEOUTS{MAXDWORD, 0, 0, 0, WriteLimit(writeStall)};
}

// Waits for one byte for at most `ms`. Asking for exactly one byte with a
// total limit returns as soon as it has come, on Windows and under Wine
// alike (the MAXDWORD interval form would make Wine wait the whole limit).
COMMTIMEOUTS OneByteWithin(DWORD ms, std::chrono::milliseconds writeStall) {
  return COMMTIMEOUTS{0, 0, ms == 0 ? 1 : ms, 0, WriteLimit(writeStall)};
}


}  // namespace

SerialPort::SerialPort(const LineLimits& limits) : writeStall_(limits.WriteStall) {}

SerialPort::~SerialPort() { Close(); }

std::string SerialPort::DevicePath(std::string_view name) {
  // Already a device path ("\\.\COM12") or a file path: unchanged.
  if (name.size() >= 4 && (name.substr(0, 4) == "\\\\.\\" || name.substr(0, 4) == "//./")) return std::string(name);
  if (!name.empty() && (name.front() == '\\' || name.front() == '/')) return std::string(name);
  // "COMn" and any other device name: through the device namespace, the
  // only way for COM10 and above.
  return "\\\\.\\" + std::string(name);
}

PortError SerialPort::Open(const std::string& path) {
  if (IsOpen()) return EBUSY;
  // No sharing: Windows refuses a second open of a serial port anyway.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A serial port that another program holds is refused as access
    // denied: for a port that means taken.
    const int error = LastErrno();
    return error == EACCES ? EBUSY : error;
  }
  DCB state{};
  state.DCBlength = sizeof state;
  if (!GetCommState(handle, &state)) {
    CloseHandle(handle);
    return ENOTTY;  // a file or another device, not a serial port
  }
  handle_ = NativeHandle::FromPointer(handle);
  before_.Save(handle_);
  return 0;
}

PortError SerialPort::Configure(std::uint32_t baud) {
  if (!IsOpen()) return EBADF;
  if (baud == 0) return EINVAL;
  const HANDLE handle = handle_.Pointer();
  DCB state{};
  state.DCBlength = sizeof state;
  if (!GetCommState(handle, &state)) return LastErrno();
  state.BaudRate = baud;
  state.ByteSize = 8;
  state.Parity = NOPARITY;
  state.StopBits = ONESTOPBIT;
  state.fBinary = TRUE;
  state.fParity = FALSE;
  state.fOutxCtsFlow = FALSE;
  state.fOutxDsrFlow = FALSE;
  state.fDtrControl = DTR_CONTROL_ENABLE;
  state.fDsrSensitivity = FALSE;
  state.fTXContinueOnXoff = TRUE;
  state.fOutX = FALSE;
  state.fInX = FALSE;
  state.fErrorChar = FALSE;
  state.fNull = FALSE;
  state.fRtsControl = RTS_CONTROL_DISABLE;
  state.fAbortOnError = FALSE;
  if (!SetCommState(handle, &state)) return LastErrno();
  if (!UseTimeouts(handle, NoWait(writeStall_))) return LastErrno();
  // DTR held on, RTS held off. Lines without modem signals (Wine on a
  // pseudo-terminal) refuse these requests; that is not an error.
  EscapeCommFunction(handle, SETDTR);
  EscapeCommFunction(handle, CLRRTS);
  return 0;
}

PortError SerialPort::SetInputQueue(std::size_t bytes) {
  if (!IsOpen()) return EBADF;
  const DWORD input = bytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(bytes);
  return SetupComm(handle_.Pointer(), input, kOutputQueue) ? 0 : LastErrno();
}

PortError SerialPort::Purge(PurgeWhat what) {
  if (!IsOpen()) return EBADF;
  DWORD flags = 0;
  if (what != PurgeWhat::Output) flags |= PURGE_RXCLEAR | PURGE_RXABORT;
  if (what != PurgeWhat::Input) flags |= PURGE_TXCLEAR | PURGE_TXABORT;
  return PurgeComm(handle_.Pointer(), flags) ? 0 : LastErrno();
}

long SerialPort::Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  if (!IsOpen()) return -EBADF;
  if (max == 0) return 0;
  const HANDLE handle = handle_.Pointer();
  const DWORD limit = max > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(max);

  // What has arrived already is read without waiting.
  const auto readWaiting = [&](std::uint8_t* into, DWORD room) -> long {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle, &errors, &status)) return -LastErrno();
    const DWORD ask = status.cbInQue < room ? status.cbInQue : room;
    if (ask == 0) return 0;
    if (!UseTimeouts(handle, NoWait(writeStall_))) return -LastErrno();
    DWORD got = 0;
    if (!ReadFile(handle, into, ask, &got, nullptr)) return -LastErrno();
    return static_cast<long>(got);
  };

  const long ready = readWaiting(buffer, limit);
  if (ready != 0 || timeoutMs <= 0) return ready;

  // Nothing there: wait for the first byte, then take what came with it.
  const DWORD wait = static_cast<DWORD>(timeoutMs);
  if (!UseTimeouts(handle, OneByteWithin(wait, writeStall_))) return -LastErrno();
  const std::uint64_t start = NowMs();
  DWORD got = 0;
  if (!ReadFile(handle, buffer, 1, &got, nullptr)) return -LastErrno();
  if (got == 0) {
    // A driver returns an empty read before its time only when the line
    // has gone (Wine reports a closed device side this way, without an
    // error); a plain time-out takes the whole wait.
    const std::uint64_t waited = NowMs() - start;
    if (wait >= 20 && waited * 2 < wait) return -EIO;
    return 0;
  }
  if (limit == 1) return 1;
  const long more = readWaiting(buffer + 1, limit - 1);
  if (more < 0) return 1;  // the byte in hand counts; the error shows on the next read
  return 1 + more;
}

PortError SerialPort::Write(const std::uint8_t* data, std::size_t size) {
  if (!IsOpen()) return EBADF;
  const HANDLE handle = handle_.Pointer();
  std::size_t done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    const DWORD chunk = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(handle, data + done, chunk, &written, nullptr)) return LastErrno();
    if (written == 0) return ETIMEDOUT;  // no progress within the write limit
    done += written;
  }
  return 0;
}

PortError SerialPort::Drain() {
  if (!IsOpen()) return EBADF;
  return FlushFileBuffers(handle_.Pointer()) ? 0 : LastErrno();
}

void SerialPort::Close() {
  if (!IsOpen()) return;
  // As on Linux: the output leaves the line, then the port gets back the
  // settings it had before it was opened.
  Drain();
  before_.Restore(handle_);
  before_.Forget();
  CloseHandle(handle_.Pointer());
  handle_ = {};
}

bool SerialPort::IsDeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

}  // namespace tallyra::link
