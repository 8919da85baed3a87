// The serial communication object: owns one serial port and carries the
// ECR block protocol over it (take an ECR and read its answer, send a block
// and wait for its acknowledgement, receive a block, release the ECRs),
// with a noise thread that keeps an idle line alive.
//
// Threads: the poll thread makes the exchanges, one at a time, and runs the
// events; the noise thread writes noise; the owner opens, closes and starts
// or stops the noise. Every single step on the port (one write, one
// one-byte read, the purge and drain at the start of a take, Configure)
// runs under one lock, never a whole exchange and never an event.
//
// Time on the line: a write returns once the driver has the bytes, which
// then leave at the line's speed behind whatever was written before. The
// object keeps the moment the line will be idle again ("line free at"):
// each write starts leaving at the later of now and that moment, and
// extends it by the bytes' transmission time. LastWriteTick is the moment
// the latest write starts leaving, so every window counted from it (the
// take's answer, the acknowledgement of a block, the first wait for a
// block, the repeat after a NAK, the noise's idle time) starts when the
// bytes before it have left. When the line is idle at the write, as in
// every poll cycle at 14400 baud and above, that is the moment of the
// write itself.
//
// The port may be a local serial port or one behind a serial device
// server: the object asks its line factory (OpenLine by default) for the
// line of PortName. The windows that wait for an answer from the ECR are
// longer by the line's measured round trip, which is 0 for a local port.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "link/Line.h"
#include "link/OpenLine.h"
#include "link/TBasicCommunicationObject.h"

namespace tallyra::link {

class TNoiseThread;

class TSimpleComObject final : public TBasicCommunicationObject {
 public:
  /// Called on the poll thread when a read fails because the device went
  /// away (a pulled adapter, a closed pseudo-terminal master).
  using ReadErrorEvent = std::function<void()>;

  /// Idle time after the latest write's transmission before noise goes out.
  static constexpr std::uint32_t kNoiseIdleMs = 330;
  /// Longest device path that Open accepts.
  static constexpr std::size_t kMaxDevicePath = 255;

  /// Lines come from `openLine`.
  explicit TSimpleComObject(LineFactory openLine = RealLines());
  /// Closes the port (with a free message) if it is open.
  ~TSimpleComObject() override;

  /// Applies Speed to the open port and sets SpeedIndex; does nothing while
  /// closed. ECommError (SETUP_PORT) when the line state cannot be applied:
  /// the port is then closed and the noise thread ended.
  void Configure() override;
  /// PortName becomes the path it opens (PortPath), the line is opened
  /// exclusively and configured, the noise thread is created stopped. ECommError with
  /// PORT_TAKEN (already open), UNABLE_OPEN_PORT (empty or too long name,
  /// missing device, device held by another opener) or SETUP_PORT.
  void Open() override;
  /// Free message unless `noFreeEcr`, noise thread ended, port closed. Never
  /// throws: a free message that cannot be built is logged.
  void Close(bool noFreeEcr) override;
  void StartNoise() override;
  void StopNoise() override;

  /// Result 0, 3, 4, 5 or 6. ECommError (PORT_NOT_OPEN) on a closed port.
  int TakeEcr(int ecr, std::string& answer, int maxLength) override;
  /// std::out_of_range when Speed is not in the preamble table.
  void FreeEcr() override;
  /// Result 0, 1 or 3. std::out_of_range when Speed is not in the preamble
  /// table; std::length_error when the data does not fit one block (more
  /// than 253 - P characters). Nothing is written in either case.
  int SendBlock(const std::string& data) override;
  /// Result 0, 1, 3 or 4; `data` is empty unless the result is 0.
  int GetBlock(std::string& data, int maxLength, std::uint32_t firstWaitMs) override;
  /// Writes 0xFF and `code` (ACK or NAK).
  void AckNak(std::uint8_t code);
  /// At least kBusyLineBytes bytes were waiting at the first take.
  bool LineBusyAtFirstTake() const override { return lineBusyAtFirstTake_; }

  /// Bytes waiting at the first take that show a busy line; fewer may be
  /// a stray byte of the port's opening.
  static constexpr std::size_t kBusyLineBytes = 8;

  bool IsOpen() const { return open_; }
  /// Row of Speed in the preamble table after the latest Configure, or -1.
  int SpeedIndex() const { return speedIndex_; }
  /// Tick count at which the latest write starts leaving the line: the
  /// moment of the write, or later when earlier bytes were still going out.
  std::uint32_t LastWriteTick() const { return lastWriteTick_; }
  /// Transmission time in ms of the latest write.
  std::uint32_t LastWriteTime() const { return lastWriteTime_; }
  /// True while a noise thread exists and has not been asked to stop.
  bool NoiseRunning() const;
  /// The error of the read that found the line gone since the latest Open
  /// (0 while none did).
  int LineFailure() const { return lineFailure_; }
  /// What the server did when a network line went (NetworkFailureText:
  /// it closed the connection, turned this program away); empty for a
  /// local port, or while the line has not gone.
  std::string LineFailureText() const;

  ReadErrorEvent OnReadError;

 private:
  friend class TNoiseThread;
  struct Receiver;

  /// Logs the port's message and raises it, with the system's reason for
  /// `error` (an errno value; 0 when the name itself was wrong).
  [[noreturn]] void RaiseOpenFailure(PortError error = 0);
  void EndNoiseThread();
  void ClosePort();
  void RequireOpen() const;
  /// One write under the lock: sets LastWriteTick and LastWriteTime. 0 or errno.
  PortError WriteBytes(std::string_view bytes);
  PortError WriteBytesLocked(std::string_view bytes);
  /// One one-byte read under the lock. A read that fails takes its full
  /// 10 ms all the same, so that no receiving loop spins.
  bool ReadOneByte(std::uint8_t& byte);
  /// Runs the block receiver until a block is complete (0) or time-out (3, 4).
  int Receive(Receiver& receiver);
  /// The noise thread's step: noise when the line has been idle long enough.
  void SendNoiseIfIdle();

  /// The line's operations, under lock_; EBADF (reads -EBADF) while
  /// there is no line.
  PortError LineWrite(std::string_view bytes);
  long LineRead(std::uint8_t* buffer, std::size_t max);

  LineFactory openLine_;
  std::unique_ptr<Line> line_;  // guarded by lock_
  // The line's round trip beyond the serial line (a serial device server's
  // network), added to every window that waits for the ECR's answer.
  std::atomic<std::uint32_t> roundTripMs_{0};
  std::mutex lock_;
  std::atomic<bool> open_{false};
  // Whether a take has been made since the port was opened (guarded by
  // lock_), and what the first one found.
  bool taken_ = false;
  std::atomic<bool> lineBusyAtFirstTake_{false};
  std::atomic<int> speedIndex_{-1};
  std::atomic<int> lineFailure_{0};
  std::atomic<std::uint32_t> lastWriteTick_{0};
  std::atomic<std::uint32_t> lastWriteTime_{0};
  // Tick at which the line will have sent everything written so far
  // (guarded by lock_, as every write is).
  std::uint32_t lineFreeAt_ = 0;
  mutable std::mutex noiseLock_;  // guards noise_ (not its thread)
  std::unique_ptr<TNoiseThread> noise_;
};

}  // namespace tallyra::link
