#include "reader/TReadBytesPL.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <utility>
#include <stdexcept>
#include <string>

#include "link/ECommError.h"
#include "link/NetLineFaults.h"
#include "link/NetworkMessages.h"
#include "link/PortFailureReason.h"
#include "link/PortMessages.h"
#include "reader/StreamSum.h"
#include "support/AtomicFile.h"

namespace tallyra::reader {

using link::ECommError;
using link::PortMessage;

namespace {

// The driver's input queue, asked for when the port opens.
constexpr std::size_t kInputQueueSize = 2048;
// One read waits at most this long for its byte.
constexpr int kReadTimeoutMs = 200;
constexpr std::uint8_t kLineFeed = 0x0A;

// Closes the reader's port when DoWork leaves, however it leaves.
template <typename Close>
class ScopeClose final {
 public:
  explicit ScopeClose(Close close) : close_(std::move(close)) {}
  ~ScopeClose() { close_(); }
  ScopeClose(const ScopeClose&) = delete;
  ScopeClose& operator=(const ScopeClose&) = delete;

 private:
  Close close_;
};

}  // namespace

TReadBytesPL::TReadBytesPL(TReadLimits limits, link::LineFactory openLine)
    : openLine_(std::move(openLine)), limits_(limits) {}

TReadBytesPL::~TReadBytesPL() {
  CancelAndWait();
  ClosePort();
}

void TReadBytesPL::CheckNotStarted() const {
  if (Started()) throw ECommError(PortMessage(link::THREAD_IS_RUNNING));
}

void TReadBytesPL::SetStream(TMemoryStream* stream) {
  CheckNotStarted();
  stream_ = stream;
}

void TReadBytesPL::SetPort(const std::string& name) {
  CheckNotStarted();
  port_ = link::PortPath(name);
}

void TReadBytesPL::SetSpeed(std::uint32_t value) {
  CheckNotStarted();
  speed_ = value;
}

void TReadBytesPL::SetCheckSumSize(std::int32_t value) {
  CheckNotStarted();
  checkSumSize_ = value;
}

void TReadBytesPL::SetReadLimits(TReadLimits limits) {
  CheckNotStarted();
  limits_ = limits;
}

void TReadBytesPL::SetProgressInterval(std::chrono::milliseconds interval) {
  CheckNotStarted();
  progressInterval_ = interval;
}

void TReadBytesPL::OpenPort() {
  if (PortOpen()) throw ECommError(PortMessage(link::PORT_TAKEN, port_));
  link::LineOpening opening;
  if (openLine_) {
    opening = openLine_(port_);
  } else {
    link::LineLimits limits;
    limits.Cancel = [this] { return Terminated(); };
    opening = link::OpenLine(port_, limits);
  }
  if (!opening.Opened) {
    throw ECommError(link::WithSystemReason(PortMessage(link::UNABLE_OPEN_PORT, port_), opening.Error, port_));
  }
  line_ = std::move(opening.Opened);
  link::PortError error = line_->Configure(speed_);
  if (error == 0) error = line_->SetInputQueue(kInputQueueSize);
  if (error != 0) {
    ClosePort();
    throw ECommError(link::WithSystemReason(PortMessage(link::SETUP_PORT, port_), error, port_,
                                            static_cast<std::int32_t>(speed_)));
  }
}

void TReadBytesPL::ClosePort() {
  if (line_) line_->Close();
  line_.reset();
}

void TReadBytesPL::DoWork() {
  if (stream_ == nullptr) throw std::logic_error("TReadBytesPL: no stream to read into");
  OpenPort();
  {
    ScopeClose closer([this] { ClosePort(); });
    stream_->SetPosition(0);
    stream_->SetSize(0);
    SetProgressText(PortMessage(link::WAIT_FIRST_BYTES));
    ReceiveStream();
    if (end_ == TReadEnd::Cancelled) FinishCancelledReport();
  }
  if (Terminated()) {
    ReportInterrupted();
    throw ECommError(PortMessage(link::USER_INTERRUPT));
  }
  StepDone(TReadStep::Received);
  // The bytes are here and are checked in memory: a raw copy that cannot
  // be written costs the copy, never the report.
  if (SaveFiscalFile()) StepDone(TReadStep::FiscalFileSaved);
  CheckSum();
  StepDone(TReadStep::SumChecked);
}

void TReadBytesPL::CheckSum() {
  try {
    CheckStreamSum(*stream_, checkSumSize_);
  } catch (const ECommError& e) {
    const std::string count = std::to_string(stream_->Size());
    switch (end_) {
      case TReadEnd::WentSilent:
        throw ECommError(std::string(e.what()) + "\nThe line went silent after " + count + " bytes.");
      case TReadEnd::OverallLimit:
        throw ECommError(std::string(e.what()) + "\nThe read was stopped at its overall time limit after " +
                         count + " bytes.");
      default:
        throw;
    }
  }
}

// Each read takes whatever the driver holds, up to kReadChunkSize bytes.
// The end mark is looked for in what was read, byte by byte with the run of
// line feeds carried from one read to the next, and the stream ends on its
// last line feed: whatever the ECR sent after it in the same read is not
// kept, and whatever it sends later is dropped with the closed port. The
// count of stored bytes, taken right after a byte that is not a line feed,
// is published when progressInterval_ has passed since the last one; a
// count held back is published once its time has come, also when the line
// has gone quiet, and in any case before the read ends, so the window ends
// on the exact total.
//
// The limits: the first byte must come within limits_.FirstByte of the
// start; after it the read goes on while bytes keep coming, until
// limits_.Silence passes without one; limits_.Overall bounds the whole.
void TReadBytesPL::ReceiveStream() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  overallEnd_ = start + limits_.Overall;
  // Moved on by every byte that arrives, once the first has.
  Clock::time_point quietEnd = start + limits_.FirstByte;
  bool anyByte = false;
  std::array<std::uint8_t, kReadChunkSize> chunk;
  int lineFeeds = 0;
  bool endMark = false;
  std::size_t heldCount = 0;  // a count not published yet; 0: none
  Clock::time_point nextText = Clock::now();
  end_ = TReadEnd::Cancelled;
  for (;;) {
    int timeoutMs = kReadTimeoutMs;
    if (heldCount != 0) {
      // Rounded up, so that a read that times out finds the count due.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextText - Clock::now());
      timeoutMs = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, kReadTimeoutMs));
    }
    const long got = line_->Read(chunk.data(), chunk.size(), timeoutMs);
    if (got < 0) {
      if (heldCount != 0) ShowCount(heldCount);
      // A server's protocol fault says what the server did wrong, a server
      // that went (closed the connection) says so.
      const int error = static_cast<int>(-got);
      std::string message = PortMessage(link::READ_ERROR, static_cast<std::int64_t>(error));
      if (link::NetLineFaultOf(error)) {
        message = link::WithFaultText(message, error);
      } else if (std::string server = link::NetworkFailureText(port_, error, static_cast<std::int32_t>(speed_));
                 !server.empty()) {
        message += "\n" + server;
      }
      throw ECommError(message);
    }
    const Clock::time_point now = Clock::now();
    const auto showHeld = [&] {
      ShowCount(std::exchange(heldCount, 0));
      nextText = now + progressInterval_;
    };
    const std::size_t sizeBefore = stream_->Size();
    auto kept = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < kept; ++i) {
      if (chunk[i] == kLineFeed) {
        if (++lineFeeds == kEndMarkLength) {
          kept = i + 1;
          endMark = true;
        }
      } else {
        lineFeeds = 0;
        heldCount = sizeBefore + i + 1;
        if (now >= nextText) showHeld();
      }
    }
    stream_->Write(std::string_view(reinterpret_cast<const char*>(chunk.data()), kept));
    if (endMark) stream_->SetSize(stream_->Size() - kEndMarkLength);
    if (heldCount != 0 && now >= nextText) showHeld();
    if (got > 0) {
      anyByte = true;
      quietEnd = now + limits_.Silence;
    }
    if (Terminated()) break;
    if (endMark) {
      end_ = TReadEnd::EndMark;
      break;
    }
    if (now > quietEnd) {
      end_ = anyByte ? TReadEnd::WentSilent : TReadEnd::NothingCame;
      break;
    }
    if (now > overallEnd_) {
      end_ = TReadEnd::OverallLimit;
      break;
    }
  }
  if (heldCount != 0) ShowCount(heldCount);
  lineFeeds_ = lineFeeds;
}

void TReadBytesPL::FinishCancelledReport() {
  using Clock = std::chrono::steady_clock;
  std::array<std::uint8_t, kReadChunkSize> chunk;
  std::size_t dropped = 0;
  Clock::time_point quietEnd = Clock::now() + limits_.CancelledQuiet;
  Clock::time_point nextText = Clock::now();
  const auto show = [&] {
    SetProgressText("Waiting for the ECR to finish the cancelled report: " + std::to_string(dropped) +
                    " bytes (a second cancel leaves at once)");
  };
  show();
  while (!(LeaveCancelledReport && LeaveCancelledReport())) {
    const long got = line_->Read(chunk.data(), chunk.size(), kReadTimeoutMs);
    if (got < 0) return;  // the line is gone: nothing more will come
    const Clock::time_point now = Clock::now();
    for (long i = 0; i < got; ++i) {
      lineFeeds_ = chunk[static_cast<std::size_t>(i)] == kLineFeed ? lineFeeds_ + 1 : 0;
      if (lineFeeds_ == kEndMarkLength) return;
    }
    if (got > 0) {
      dropped += static_cast<std::size_t>(got);
      quietEnd = now + limits_.CancelledQuiet;
      if (now >= nextText) {
        show();
        nextText = now + progressInterval_;
      }
    }
    if (now > quietEnd || now > overallEnd_) return;
  }
}

void TReadBytesPL::ShowCount(std::size_t count) {
  SetProgressText(PortMessage(link::READ_BYTES, static_cast<std::int64_t>(count)));
}

bool TReadBytesPL::SaveFiscalFile() {
  rawCopyWarning_.clear();
  const int error = support::WriteFileAtomically(kFiscalFileName, stream_->Bytes());
  if (error == 0) return true;
  std::error_code ignored;
  const std::string path = (std::filesystem::current_path(ignored) / kFiscalFileName).string();
  std::string reason = support::WriteErrorText(error);
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  rawCopyWarning_ = "Cannot create file \"" + path + "\" (" + reason + "); the report has no raw copy.";
  return false;
}

void TReadBytesPL::StepDone(TReadStep step) {
  if (OnStep) OnStep(step, *this);
}

void TReadBytesPL::ReportInterrupted() {
  if (interruptedReported_.exchange(true)) return;
  if (OnInterrupted) OnInterrupted(nullptr);
}

void TReadBytesPL::ErrorDroppedByCancel() { ReportInterrupted(); }

}  // namespace tallyra::reader
