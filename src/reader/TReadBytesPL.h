// The report byte reader: a progress thread that opens the serial port by
// itself, records every byte that arrives into a memory stream until 24
// line feeds in a row end it, keeps a raw copy in "Fiscal.bin" in the
// current directory, checks the 2- or 4-byte sum in front of the line
// feeds, and leaves only the data bytes in the stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "link/SerialPort.h"
#include "reader/TMemoryStream.h"
#include "reader/TSmProgressThread.h"

namespace tallyra::reader {

class TReadBytesPL : public TSmProgressThread {
 public:
  /// Called in the reader's thread, with a null argument, when a read ends
  /// because it was cancelled.
  using InterruptedEvent = std::function<void(void* arg)>;

  /// The whole stream, the wait for its first byte included, must arrive
  /// within this time of the moment the port was opened.
  static constexpr std::chrono::milliseconds kReadTimeLimit{100000};
  /// The end mark: this many line feeds in a row.
  static constexpr int kEndMarkLength = 24;
  /// The raw copy of the last read that was not cancelled.
  static constexpr const char* kFiscalFileName = "Fiscal.bin";
  /// The count of stored bytes is shown at most this often while bytes
  /// stream in, and always once the last byte has arrived.
  static constexpr std::chrono::milliseconds kProgressInterval{20};

  /// Created suspended, port closed. `readTimeLimit` replaces the
  /// 100-second limit (tests).
  explicit TReadBytesPL(std::chrono::milliseconds readTimeLimit = kReadTimeLimit);
  /// Stops a running read, then closes the port if it is still open.
  ~TReadBytesPL() override;

  InterruptedEvent OnInterrupted;

  // Each setter raises ECommError with THREAD_IS_RUNNING once the thread
  // has been started, and then stores nothing.

  /// The stream that receives the bytes; not owned, must outlive the run.
  void SetStream(TMemoryStream* stream);
  /// Stores the device path of `name` (SerialPort::DevicePath): a path
  /// beginning with "/" unchanged, "COM3" as "/dev/ttyS2", "ttyUSB0" as
  /// "/dev/ttyUSB0". Messages show the device path.
  void SetPort(const std::string& name);
  void SetSpeed(std::uint32_t value);
  /// 2 or 4; any other value makes the read fail its check.
  void SetCheckSumSize(std::int32_t value);
  void SetReadTimeLimit(std::chrono::milliseconds limit);
  /// Replaces kProgressInterval (tests; 0 shows the count after every
  /// byte that is not a line feed).
  void SetProgressInterval(std::chrono::milliseconds interval);

  const std::string& Port() const { return port_; }
  std::uint32_t Speed() const { return speed_; }
  std::int32_t CheckSumSize() const { return checkSumSize_; }
  std::chrono::milliseconds ReadTimeLimit() const { return readTimeLimit_; }
  std::chrono::milliseconds ProgressInterval() const { return progressInterval_; }

 protected:
  void DoWork() override;
  /// Opens and sets up the port (used by DoWork): ECommError with
  /// PORT_TAKEN when it is open already, UNABLE_OPEN_PORT when it cannot
  /// be opened, SETUP_PORT (port closed again) when it cannot be set up.
  void OpenPort();
  void ClosePort() { serial_.Close(); }
  bool PortOpen() const { return serial_.IsOpen(); }

 private:
  void CheckNotStarted() const;
  /// Reads until the end mark, the deadline or a cancel; raises READ_ERROR
  /// when a read fails.
  void ReceiveStream();
  /// Publishes READ_BYTES with `count`.
  void ShowCount(std::size_t count);
  void SaveFiscalFile() const;
  void CheckSum();

  link::SerialPort serial_;
  std::string port_;
  std::uint32_t speed_ = 0;
  std::int32_t checkSumSize_ = 0;
  TMemoryStream* stream_ = nullptr;
  std::chrono::milliseconds readTimeLimit_;
  std::chrono::milliseconds progressInterval_ = kProgressInterval;
};

}  // namespace tallyra::reader
