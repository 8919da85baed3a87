// The report byte reader: a progress thread that opens the serial port by
// itself, records every byte that arrives into a memory stream until 24
// line feeds in a row end it, keeps a raw copy in "Fiscal.bin" in the
// current directory, checks the 2- or 4-byte sum in front of the line
// feeds, and leaves only the data bytes in the stream.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/Line.h"
#include "link/OpenLine.h"
#include "reader/TMemoryStream.h"
#include "reader/TReadLimits.h"
#include "reader/TSmProgressThread.h"

namespace tallyra::reader {

/// The steps of a read's end, after the bytes stopped coming: the bytes
/// received (the end mark seen or the deadline passed, not cancelled),
/// "Fiscal.bin" written, the sum found good.
enum class TReadStep { Received, FiscalFileSaved, SumChecked };

class TReadBytesPL : public TSmProgressThread {
 public:
  /// Called in the reader's thread, with a null argument, when a read ends
  /// because it was cancelled.
  using InterruptedEvent = std::function<void(void* arg)>;

  /// The most bytes taken from the driver by one read.
  static constexpr std::size_t kReadChunkSize = 4096;
  /// The end mark: this many line feeds in a row.
  static constexpr int kEndMarkLength = 24;
  /// The raw copy of the last read that was not cancelled.
  static constexpr const char* kFiscalFileName = "Fiscal.bin";
  /// The count of stored bytes is shown at most this often while bytes
  /// stream in, and always once the last byte has arrived.
  static constexpr std::chrono::milliseconds kProgressInterval{20};

  /// Created suspended, port closed. Tests pass shorter limits; the
  /// port's line comes from `openLine`, by default the real line, whose
  /// opening (a network line's connect) a Cancel ends at once.
  explicit TReadBytesPL(TReadLimits limits = {}, link::LineFactory openLine = {});
  /// Stops a running read, then closes the port if it is still open.
  ~TReadBytesPL() override;

  /// Called once per read when it ends because it was cancelled: in the
  /// reader's thread when the reader saw the cancel, or in the caller's
  /// thread when the cancel came too late for the reader to see it and
  /// ExecuteWithProgress dropped the error the read ended with. Either way
  /// the caller must not use the stream.
  InterruptedEvent OnInterrupted;
  /// Called in the reader's thread after each step of the read's end that
  /// succeeded; a cancel asked for meanwhile is seen by the caller only.
  /// Unset in the product; tests cancel at each step boundary with it.
  std::function<void(TReadStep step, const TReadBytesPL& reader)> OnStep;
  /// Asked, in the reader's thread, while a cancelled read waits for the
  /// ECR to finish sending: true ends the wait at once (a second cancel).
  std::function<bool()> LeaveCancelledReport;

  // Each setter raises ECommError with THREAD_IS_RUNNING once the thread
  // has been started, and then stores nothing.

  /// The stream that receives the bytes; not owned, must outlive the run.
  void SetStream(TMemoryStream* stream);
  /// Stores the path of `name` (link::PortPath): a network port name or a
  /// path beginning with "/" unchanged, "COM3" as "/dev/ttyS2", "ttyUSB0"
  /// as "/dev/ttyUSB0". Messages show that path.
  void SetPort(const std::string& name);
  void SetSpeed(std::uint32_t value);
  /// 2 or 4; any other value makes the read fail its check.
  void SetCheckSumSize(std::int32_t value);
  void SetReadLimits(TReadLimits limits);
  /// Replaces kProgressInterval (tests; 0 shows the count after every
  /// byte that is not a line feed).
  void SetProgressInterval(std::chrono::milliseconds interval);

  const std::string& Port() const { return port_; }
  std::uint32_t Speed() const { return speed_; }
  std::int32_t CheckSumSize() const { return checkSumSize_; }
  const TReadLimits& ReadLimits() const { return limits_; }
  /// Why the bytes stopped coming in the last read (valid once it ended).
  TReadEnd End() const { return end_; }
  /// Why "Fiscal.bin" could not be written in the last read (its path and
  /// the system's reason); empty when it was, or when the read did not get
  /// that far. The read itself goes on to check the bytes in memory.
  const std::string& RawCopyWarning() const { return rawCopyWarning_; }
  std::chrono::milliseconds ProgressInterval() const { return progressInterval_; }

 protected:
  void DoWork() override;
  void ErrorDroppedByCancel() override;
  /// Opens and sets up the port (used by DoWork): ECommError with
  /// PORT_TAKEN when it is open already, UNABLE_OPEN_PORT when it cannot
  /// be opened, SETUP_PORT (port closed again) when it cannot be set up.
  void OpenPort();
  void ClosePort();
  bool PortOpen() const { return line_ && line_->IsOpen(); }

 private:
  void CheckNotStarted() const;
  /// Reads until the end mark, a limit or a cancel, and records which in
  /// end_; raises READ_ERROR when a read fails.
  void ReceiveStream();
  /// CheckStreamSum; a failure after the line went silent or the overall
  /// limit passed says so, with the count of bytes received.
  void CheckSum();
  /// After a cancel that came before the end mark: the ECR goes on sending
  /// the report, so its bytes are read and dropped until the end mark, or
  /// limits_.CancelledQuiet without a byte, or the overall limit, or
  /// LeaveCancelledReport; then the line is quiet for the next read.
  void FinishCancelledReport();
  /// Publishes READ_BYTES with `count`.
  void ShowCount(std::size_t count);
  /// Writes "Fiscal.bin"; on failure keeps the reason in rawCopyWarning_
  /// and returns false.
  bool SaveFiscalFile();
  void StepDone(TReadStep step);
  /// OnInterrupted, once per read.
  void ReportInterrupted();

  link::LineFactory openLine_;
  std::unique_ptr<link::Line> line_;
  std::string port_;
  std::uint32_t speed_ = 0;
  std::int32_t checkSumSize_ = 0;
  TMemoryStream* stream_ = nullptr;
  TReadLimits limits_;
  TReadEnd end_ = TReadEnd::EndMark;
  std::string rawCopyWarning_;
  int lineFeeds_ = 0;  // the run of line feeds at the end of what was read
  std::chrono::steady_clock::time_point overallEnd_;
  std::chrono::milliseconds progressInterval_ = kProgressInterval;
  std::atomic<bool> interruptedReported_{false};
};

}  // namespace tallyra::reader
