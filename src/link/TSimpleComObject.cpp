#include "link/TSimpleComObject.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <utility>

#include "link/ECommError.h"
#include "link/EcrWire.h"
#include "link/LinkResult.h"
#include "link/NetworkMessages.h"
#include "link/PortFailureReason.h"
#include "link/PortMessages.h"
#include "link/TNoiseThread.h"
#include "support/Log.h"
#include "support/Ticks.h"

namespace tallyra::link {
namespace {

using support::GetTickCount;
using support::WriteLog;

constexpr int kReadTimeoutMs = 10;
constexpr std::size_t kQueueSize = 1024;
constexpr std::size_t kDrainSize = 2048;
constexpr std::uint32_t kTakeWindowMs = 50;
constexpr std::uint32_t kAckWindowMs = 200;
constexpr std::uint32_t kByteGapMs = 100;
constexpr int kRepeats = 8;
constexpr std::size_t kMaxAnswer = 255;
// A block from an ECR is at most 259 bytes: LF, 255 characters, CR and two
// check bytes. A line that keeps on sending without completing one (a
// wrong or broken device, line noise) would otherwise hold the exchange,
// and with it the poll thread, for as long as it sends, and grow the
// collected text without end: after this many bytes the exchange ends as
// if the block had not come in time.
constexpr std::size_t kMaxReceiveBytes = 4096;

// Configure's own result for a speed outside the preamble table: no
// system error, the line simply cannot carry the protocol at that speed.
constexpr PortError kNoLineSpeed = -1;

// True when `now` is past `start` + `limit` (equal is not late), modulo
// 2^32. A start that still lies ahead (the moment a NAK will have left the
// line, while the driver is still sending it) is not late either.
bool DeadlinePassed(std::uint32_t now, std::uint32_t start, std::uint32_t limit) {
  const std::uint32_t elapsed = now - start;
  if (static_cast<std::int32_t>(elapsed) < 0) return false;
  return elapsed > limit;
}

// The first 255 characters of a received text, and no more than `max`.
std::string Deliver(const std::string& text, int max) {
  const std::size_t limit = std::min<std::size_t>(kMaxAnswer, max > 0 ? static_cast<std::size_t>(max) : 0);
  return text.substr(0, limit);
}

}  // namespace

struct TSimpleComObject::Receiver {
  enum class State { WaitLF, Data, Crc1, Crc2 };
  State state = State::WaitLF;
  std::string text;
  std::uint16_t crc = 0;
  bool blockSeen = false;
  bool intact = false;
  std::uint32_t start = 0;
  std::uint32_t limit = 0;
};

TSimpleComObject::TSimpleComObject(LineFactory openLine) : openLine_(std::move(openLine)) {}

TSimpleComObject::~TSimpleComObject() {
  try {
    if (open_) Close(false);
  } catch (...) {
    // A destructor lets nothing escape; Close logs what it can.
  }
}

bool TSimpleComObject::NoiseRunning() const {
  std::lock_guard guard(noiseLock_);
  return noise_ && !noise_->StopRequested();
}

void TSimpleComObject::RequireOpen() const {
  if (!open_) throw ECommError(PortMessage(PORT_NOT_OPEN, PortName));
}

void TSimpleComObject::Configure() {
  PortError error = 0;
  {
    std::lock_guard guard(lock_);
    if (!line_ || !line_->IsOpen()) return;
    // Only the speeds of the preamble table carry the block protocol; any
    // other (0 would even mean "hang up" to a terminal) cannot be applied.
    error = PreambleRowOf(Speed) >= 0 ? line_->Configure(static_cast<std::uint32_t>(Speed)) : kNoLineSpeed;
    if (error != 0) {
      line_->Close();
      line_.reset();
      open_ = false;
    }
    roundTripMs_ = line_ ? line_->RoundTripMs() : 0;
  }
  if (error != 0) {
    // The port is closed now; a noise thread would only knock at it.
    EndNoiseThread();
    const std::string message = PortMessage(SETUP_PORT, PortName);
    if (error == kNoLineSpeed) {
      throw ECommError(message + "\nSpeed " + std::to_string(Speed) + " is not one of " + PreambleSpeedList() + ".");
    }
    throw ECommError(WithSystemReason(message, error, PortName, Speed));
  }
  speedIndex_ = PreambleRowOf(Speed);
}

void TSimpleComObject::RaiseOpenFailure(PortError error) {
  const std::string text = PortMessage(UNABLE_OPEN_PORT, PortName);
  WriteLog(text);
  throw ECommError(WithSystemReason(text, error, PortName), error);
}

void TSimpleComObject::Open() {
  if (open_) throw ECommError(PortMessage(PORT_TAKEN, PortName));
  // An empty name names no device, and a zero byte would cut the path
  // short and open some other device.
  if (PortName.empty() || PortName.find('\0') != std::string::npos) RaiseOpenFailure();
  PortName = PortPath(PortName);
  if (PortName.size() > kMaxDevicePath) RaiseOpenFailure();
  LineOpening opening = openLine_(PortName);
  if (!opening.Opened) RaiseOpenFailure(opening.Error);
  lineFailure_ = 0;
  PortError error = 0;
  {
    std::lock_guard guard(lock_);
    line_ = std::move(opening.Opened);
    open_ = true;
    taken_ = false;
    lineBusyAtFirstTake_ = false;
    lineFreeAt_ = GetTickCount();  // a freshly opened line carries nothing yet
  }
  Configure();
  // Reads carry their own 10 ms time-out, so the queues are the only
  // remaining setting.
  {
    std::lock_guard guard(lock_);
    error = line_ ? line_->SetInputQueue(kQueueSize) : EBADF;
  }
  if (error != 0) {
    ClosePort();
    throw ECommError(WithSystemReason(PortMessage(SETUP_PORT, PortName), error, PortName));
  }
  try {
    auto noise = std::make_unique<TNoiseThread>(*this);
    std::lock_guard guard(noiseLock_);
    noise_ = std::move(noise);
  } catch (...) {
    ClosePort();
    throw;
  }
}

void TSimpleComObject::ClosePort() {
  std::lock_guard guard(lock_);
  if (line_) line_->Close();
  line_.reset();
  open_ = false;
}

PortError TSimpleComObject::LineWrite(std::string_view bytes) { return line_ ? line_->Write(bytes) : EBADF; }

long TSimpleComObject::LineRead(std::uint8_t* buffer, std::size_t max) {
  return line_ ? line_->Read(buffer, max, kReadTimeoutMs) : -EBADF;
}

void TSimpleComObject::EndNoiseThread() {
  std::unique_ptr<TNoiseThread> noise;
  {
    std::lock_guard guard(noiseLock_);
    noise = std::move(noise_);
  }
  noise.reset();  // terminates, wakes and joins it
}

void TSimpleComObject::Close(bool noFreeEcr) {
  if (!open_) return;
  if (!noFreeEcr) {
    try {
      FreeEcr();
    } catch (const std::exception& error) {
      // Closing goes on: the port must not stay open because of this.
      support::LogException("TSimpleComObject.Close", error);
    }
  }
  EndNoiseThread();
  ClosePort();
}

std::string TSimpleComObject::LineFailureText() const {
  const int error = lineFailure_;
  return error != 0 ? NetworkFailureText(PortName, error, Speed) : std::string();
}

void TSimpleComObject::StartNoise() {
  std::lock_guard guard(noiseLock_);
  if (noise_) noise_->Start();
}

void TSimpleComObject::StopNoise() {
  std::lock_guard guard(noiseLock_);
  if (noise_) noise_->Stop();
}

PortError TSimpleComObject::WriteBytesLocked(std::string_view bytes) {
  // Output still on its way is not purged first: on this platform a write
  // returns before the line has sent it, and a purge would cut the previous
  // message short (on a pseudo-terminal it drops what the peer has not yet
  // read).
  const std::uint32_t now = GetTickCount();
  const PortError error = LineWrite(bytes);
  if (error != 0) {
    lastWriteTick_ = now;
    lastWriteTime_ = 0;
    return error;
  }
  // The bytes leave once the line has sent what came before them. In
  // whole ticks, each transmission time rounded up: a window never starts
  // early.
  const std::uint32_t start = static_cast<std::int32_t>(lineFreeAt_ - now) > 0 ? lineFreeAt_ : now;
  lastWriteTick_ = start;
  lastWriteTime_ = TransmitTime(static_cast<std::uint32_t>(bytes.size()));
  lineFreeAt_ = start + lastWriteTime_;
  return 0;
}

PortError TSimpleComObject::WriteBytes(std::string_view bytes) {
  std::lock_guard guard(lock_);
  return WriteBytesLocked(bytes);
}

bool TSimpleComObject::ReadOneByte(std::uint8_t& byte) {
  const auto started = std::chrono::steady_clock::now();
  long result = 0;
  {
    std::lock_guard guard(lock_);
    result = LineRead(&byte, 1);
  }
  if (result > 0) return true;
  if (result < 0) {
    const int error = static_cast<int>(-result);
    if (IsLineGone(error)) {
      lineFailure_ = error;
      WriteLog("Read error " + std::to_string(error) + "! GetBlock");
      if (OnReadError) OnReadError();
    }
    // A failed read returns at once; it still counts as one 10 ms read.
    // The pause goes through the tick clock's Sleep, as the windows read
    // that clock.
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (spent < kReadTimeoutMs) support::Sleep(static_cast<std::uint32_t>(kReadTimeoutMs - spent));
  }
  return false;
}

int TSimpleComObject::Receive(Receiver& r) {
  using State = Receiver::State;
  std::size_t received = 0;
  for (;;) {
    std::uint8_t byte = 0;
    const bool arrived = ReadOneByte(byte);
    const std::uint32_t now = GetTickCount();
    if (DeadlinePassed(now, r.start, r.limit)) return r.blockSeen ? kLinkByteTimeOut : kLinkTimeOut;
    if (!arrived) continue;
    if (++received > kMaxReceiveBytes) return r.blockSeen ? kLinkByteTimeOut : kLinkTimeOut;
    switch (r.state) {
      case State::WaitLF:
        if (byte == kLF) {
          r.text.clear();
          r.crc = 0;
          r.blockSeen = true;
          r.limit = kByteGapMs;
          r.start = now;
          r.state = State::Data;
        }
        break;
      case State::Data:
        r.start = now;
        if (byte == kLF) {
          r.text.clear();
          r.crc = 0;
        } else if (byte == kCR) {
          r.crc = UpdateCrc(r.crc, byte);
          r.state = State::Crc1;
        } else {
          r.crc = UpdateCrc(r.crc, byte);
          r.text += static_cast<char>(byte);
        }
        break;
      case State::Crc1:
        r.crc = UpdateCrc(r.crc, byte);
        r.start = now;
        r.state = State::Crc2;
        break;
      case State::Crc2:
        r.crc = UpdateCrc(r.crc, byte);
        r.intact = r.crc == 0;
        return kLinkOk;
    }
  }
}

int TSimpleComObject::TakeEcr(int ecr, std::string& answer, int maxLength) {
  RequireOpen();
  answer.clear();
  {
    std::lock_guard guard(lock_);
    std::uint8_t waiting[kDrainSize];
    if (!std::exchange(taken_, true) && line_) {
      // What came in since the port opened, before anything was asked.
      const long arrived = line_->Read(waiting, sizeof waiting, 0);
      lineBusyAtFirstTake_ = arrived >= static_cast<long>(kBusyLineBytes);
    }
    if (line_) line_->Purge(Line::PurgeWhat::Input);
    LineRead(waiting, sizeof waiting);
  }
  if (const PortError error = WriteBytes(TakeMessage(ecr)); error != 0) {
    WriteLog("Write error " + std::to_string(error) + "! TakeEcr");
  }
  Receiver r;
  r.start = lastWriteTick_;
  r.limit = lastWriteTime_ + kTakeWindowMs + roundTripMs_;
  if (const int result = Receive(r); result != kLinkOk) return result;
  if (!r.intact) return kLinkBadCrc;
  bool accept = true;
  if (OnTake) OnTake(*this, static_cast<std::uint8_t>(ecr), r.text, accept);
  answer = Deliver(r.text, maxLength);
  if (!accept) return kLinkRefused;
  AckNak(kACK);
  return kLinkOk;
}

void TSimpleComObject::FreeEcr() {
  RequireOpen();
  const int preamble = PreambleCount(speedIndex_);
  if (const PortError error = WriteBytes(FreeMessage(preamble)); error != 0) {
    WriteLog("WriteFileCs error " + std::to_string(error) + "! FreeEcr");
  }
}

int TSimpleComObject::SendBlock(const std::string& data) {
  RequireOpen();
  const std::string frame = BlockFrame(data, PreambleCount(speedIndex_));
  int repeatsLeft = kRepeats;
  WriteBytes(frame);  // a failed write shows as a missing answer
  std::uint32_t limit = lastWriteTime_ + kAckWindowMs + roundTripMs_;
  for (;;) {
    std::uint8_t byte = 0;
    const bool arrived = ReadOneByte(byte);
    // Counted from the start of the latest sending of the frame.
    if (DeadlinePassed(GetTickCount(), lastWriteTick_, limit)) return kLinkTimeOut;
    if (!arrived) continue;
    if (byte == kACK) return kLinkOk;
    if (byte == kNAK) {
      if (repeatsLeft == 0) return kLinkNak;
      --repeatsLeft;
      WriteBytes(frame);
      limit = lastWriteTime_ + kAckWindowMs + roundTripMs_;
    }
  }
}

int TSimpleComObject::GetBlock(std::string& data, int maxLength, std::uint32_t firstWaitMs) {
  RequireOpen();
  data.clear();
  int repeatsLeft = kRepeats;
  Receiver r;
  r.start = lastWriteTick_;
  r.limit = firstWaitMs + lastWriteTime_ + roundTripMs_;
  for (;;) {
    if (const int result = Receive(r); result != kLinkOk) return result;
    if (r.intact) {
      AckNak(kACK);
      data = Deliver(r.text, maxLength);
      return kLinkOk;
    }
    if (repeatsLeft == 0) return kLinkNak;
    --repeatsLeft;
    AckNak(kNAK);
    // The repeated block must begin within 100 ms after the NAK has left
    // the line; BlockSeen stays set and the limit stays 100 ms.
    r.start = lastWriteTick_ + lastWriteTime_ + roundTripMs_;
    r.state = Receiver::State::WaitLF;
  }
}

void TSimpleComObject::AckNak(std::uint8_t code) {
  if (const PortError error = WriteBytes(AckNakMessage(code)); error != 0) {
    WriteLog("Write error " + std::to_string(error) + "! AckNak");
  }
}

void TSimpleComObject::SendNoiseIfIdle() {
  PortError error = 0;
  {
    std::lock_guard guard(lock_);
    if (!line_ || !line_->IsOpen()) return;
    // The latest write may not have begun to leave yet (its start lies
    // ahead): the line is not idle then either.
    if (!DeadlinePassed(GetTickCount(), lastWriteTick_, lastWriteTime_ + kNoiseIdleMs)) return;
    error = WriteBytesLocked(NoiseMessage());
  }
  if (error != 0) WriteLog("WriteFileCs error " + std::to_string(error) + "! NoiseThread");
}

}  // namespace tallyra::link
