// A serial port over POSIX termios: exclusive open, raw 8N1 at a given
// speed, DTR on and RTS off where the device has modem lines, purge,
// timed reads and writes, and on close the line settings the port had
// before it was opened. Everything platform-specific about the line stays
// behind this class; callers never see a descriptor.
//
// Modem lines: opening a serial device raises DTR and RTS (the driver
// does it). RTS is lowered again as soon as the open has proved exclusive,
// before anything else happens on the port; DTR stays on while the port is
// open. Closing puts back the settings the port had before, after the
// output has left the line, so a port set to hang up on close (HUPCL, the
// default) drops DTR as other serial programs expect, and a port set to
// keep it keeps it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/Line.h"
#include "link/LineLimits.h"
#include "link/NativeHandle.h"
#include "link/SavedLineSettings.h"

namespace tallyra::link {

class SerialPort final : public Line {
 public:
  using Line::Write;

  /// Takes the write-stall limit of `limits`.
  explicit SerialPort(const LineLimits& limits = {});
  ~SerialPort() override;

  /// The device path for a port name: a name that begins with "/" is used
  /// unchanged, "COMn" means "/dev/ttyS(n-1)", any other name gets "/dev/"
  /// in front ("ttyUSB0" -> "/dev/ttyUSB0").
  static std::string DevicePath(std::string_view name);

  /// Opens `path` for reading and writing, exclusively (TIOCEXCL and a
  /// non-blocking flock): a second open of the same device fails with
  /// EBUSY. RTS goes off at once; the line settings are kept for Close.
  /// The port stays unconfigured until Configure.
  PortError Open(const std::string& path);
  /// Raw 8N1 at `baud`, no flow control, reads never block in the driver;
  /// then DTR on and RTS off where the device has modem lines (a
  /// pseudo-terminal has none: that is not an error). Any baud rate the
  /// driver accepts works, standard or not.
  PortError Configure(std::uint32_t baud) override;
  /// Asks the driver for an input queue of `bytes`. Linux sizes its queues
  /// itself, so this only checks that the port is open.
  PortError SetInputQueue(std::size_t bytes) override;
  /// Drops bytes waiting in the driver (tcflush).
  PortError Purge(PurgeWhat what) override;
  /// See Line::Read; a device that went away reads as IsDeviceGone.
  long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) override;
  /// Writes all of `data` before returning (the driver may still be
  /// sending it: see Drain). 0 or errno.
  PortError Write(const std::uint8_t* data, std::size_t size) override;
  /// Waits until everything written has left the line (tcdrain). 0 or
  /// errno (EIO at once when the device has gone).
  PortError Drain();
  /// Puts back the line settings the port had before Open, once the output
  /// has left the line, and closes the port; does nothing when it is
  /// closed. A device that has gone away is closed all the same.
  void Close() override;

  bool IsOpen() const override { return handle_.Valid(); }

  /// True for the errors of a device that went away (a pulled USB adapter,
  /// a closed pseudo-terminal master): EIO, ENXIO, ENODEV.
  static bool IsDeviceGone(int error);

 private:
  std::chrono::milliseconds writeStall_;
  NativeHandle handle_;
  SavedLineSettings before_;
};

}  // namespace tallyra::link
