#include "reader/TReadBytesPL.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <stdexcept>

#include "link/ECommError.h"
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

TReadBytesPL::TReadBytesPL(std::chrono::milliseconds readTimeLimit, link::LineFactory openLine)
    : openLine_(std::move(openLine)), readTimeLimit_(readTimeLimit) {}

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

void TReadBytesPL::SetReadTimeLimit(std::chrono::milliseconds limit) {
  CheckNotStarted();
  readTimeLimit_ = limit;
}

void TReadBytesPL::SetProgressInterval(std::chrono::milliseconds interval) {
  CheckNotStarted();
  progressInterval_ = interval;
}

void TReadBytesPL::OpenPort() {
  if (PortOpen()) throw ECommError(PortMessage(link::PORT_TAKEN, port_));
  link::LineOpening opening = openLine_(port_);
  if (!opening.Opened) {
    throw ECommError(link::WithSystemReason(PortMessage(link::UNABLE_OPEN_PORT, port_), opening.Error, port_));
  }
  line_ = std::move(opening.Opened);
  link::PortError error = line_->Configure(speed_);
  if (error == 0) error = line_->SetInputQueue(kInputQueueSize);
  if (error != 0) {
    ClosePort();
    throw ECommError(link::WithSystemReason(PortMessage(link::SETUP_PORT, port_), error, port_));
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
  }
  if (Terminated()) {
    ReportInterrupted();
    throw ECommError(PortMessage(link::USER_INTERRUPT));
  }
  StepDone(TReadStep::Received);
  SaveFiscalFile();
  StepDone(TReadStep::FiscalFileSaved);
  CheckStreamSum(*stream_, checkSumSize_);
  StepDone(TReadStep::SumChecked);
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
void TReadBytesPL::ReceiveStream() {
  using Clock = std::chrono::steady_clock;
  // Fixed once: bytes that arrive do not move it on.
  const Clock::time_point deadline = Clock::now() + readTimeLimit_;
  std::array<std::uint8_t, kReadChunkSize> chunk;
  int lineFeeds = 0;
  bool endMark = false;
  std::size_t heldCount = 0;  // a count not published yet; 0: none
  Clock::time_point nextText = Clock::now();
  do {
    int timeoutMs = kReadTimeoutMs;
    if (heldCount != 0) {
      // Rounded up, so that a read that times out finds the count due.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextText - Clock::now());
      timeoutMs = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, kReadTimeoutMs));
    }
    const long got = line_->Read(chunk.data(), chunk.size(), timeoutMs);
    if (got < 0) {
      if (heldCount != 0) ShowCount(heldCount);
      throw ECommError(PortMessage(link::READ_ERROR, static_cast<std::int64_t>(-got)));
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
  } while (Clock::now() <= deadline && !Terminated() && !endMark);
  if (heldCount != 0) ShowCount(heldCount);
}

void TReadBytesPL::ShowCount(std::size_t count) {
  SetProgressText(PortMessage(link::READ_BYTES, static_cast<std::int64_t>(count)));
}

void TReadBytesPL::SaveFiscalFile() const {
  if (const int error = support::WriteFileAtomically(kFiscalFileName, stream_->Bytes());
      error != 0) {
    throw std::runtime_error(std::string("Cannot create file \"") + kFiscalFileName + "\". " +
                             std::strerror(error));
  }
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
