#include "link/NetRfc2217Line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tallyra::link {
namespace {

using Clock = std::chrono::steady_clock;

// Telnet.
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kComPortOption = 44;

// COM port control commands from the client; the server answers each with
// the command's number + 100.
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kPurgeData = 12;
constexpr std::uint8_t kServerAnswer = 100;

constexpr std::uint8_t kDataSize8 = 8;
constexpr std::uint8_t kParityNone = 1;
constexpr std::uint8_t kStopBits1 = 1;
constexpr std::uint8_t kNoFlowControl = 1;
constexpr std::uint8_t kDtrOn = 8;
constexpr std::uint8_t kRtsOff = 12;
constexpr std::uint8_t kPurgeReceive = 1;
constexpr std::uint8_t kPurgeTransmit = 2;
constexpr std::uint8_t kPurgeBoth = 3;

bool Accepted(std::uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

}  // namespace

NetRfc2217Line::NetRfc2217Line(TNetworkPortName name, const LineLimits& limits)
    : NetTcpLine(std::move(name), limits) {}

PortError NetRfc2217Line::Open() {
  if (const PortError error = NetTcpLine::Open(); error != 0) return error;
  state_ = State::Data;
  pending_.clear();
  comPortAgreed_ = comPortRefused_ = false;
  willSent_.fill(false);
  doSent_.fill(false);
  answered_.fill(false);
  confirmedSpeed_ = 0;
  roundTrip_ = NetTcpLine::RoundTripMs();
  // Binary both ways, or a Telnet peer may turn a lone CR (the end of
  // every block) into CR NUL.
  PortError error = SendOption(kWill, kComPortOption);
  if (error == 0) error = SendOption(kWill, kBinary);
  if (error == 0) error = SendOption(kDo, kBinary);
  if (error == 0) error = AwaitServer([this] { return comPortAgreed_ || comPortRefused_; });
  // A server that lets the whole opening pass without taking the option
  // does not speak it (a raw TCP port passes the offer on to the line).
  if (error == ETIMEDOUT) error = EPROTONOSUPPORT;
  if (error == 0 && !comPortAgreed_) error = EPROTONOSUPPORT;
  if (error != 0) Close();
  return error;
}

PortError NetRfc2217Line::SendOption(std::uint8_t verb, std::uint8_t option) {
  if (verb == kWill) willSent_[option] = true;
  if (verb == kDo) doSent_[option] = true;
  const std::uint8_t bytes[] = {kIac, verb, option};
  return WriteRaw(bytes, sizeof bytes);
}

PortError NetRfc2217Line::SendCommand(std::uint8_t command, const std::string& value) {
  std::string bytes{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPortOption),
                    static_cast<char>(command)};
  for (char c : value) {
    bytes += c;
    if (static_cast<std::uint8_t>(c) == kIac) bytes += c;
  }
  bytes += static_cast<char>(kIac);
  bytes += static_cast<char>(kSe);
  return WriteRaw(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void NetRfc2217Line::OnOption(std::uint8_t verb, std::uint8_t option) {
  switch (verb) {
    case kDo:
      if (option == kComPortOption) comPortAgreed_ = true;
      if (option == kComPortOption || Accepted(option)) {
        if (!willSent_[option]) SendOption(kWill, option);
      } else {
        SendOption(kWont, option);
      }
      break;
    case kWill:
      if (Accepted(option)) {
        if (!doSent_[option]) SendOption(kDo, option);
      } else {
        SendOption(kDont, option);
      }
      break;
    case kDont:
      if (option == kComPortOption) comPortRefused_ = true;
      break;
    default:  // WONT: nothing to answer
      break;
  }
}

void NetRfc2217Line::OnSubOption() {
  if (sub_.size() < 2 || static_cast<std::uint8_t>(sub_[0]) != kComPortOption) return;
  const auto command = static_cast<std::uint8_t>(sub_[1]);
  if (command < kServerAnswer || command - kServerAnswer >= kCommands) return;  // notifications
  answered_[command - kServerAnswer] = true;
  if (command == kServerAnswer + kSetBaudRate && sub_.size() >= 6) {
    confirmedSpeed_ = 0;
    for (std::size_t i = 2; i < 6; ++i) confirmedSpeed_ = confirmedSpeed_ << 8 | static_cast<std::uint8_t>(sub_[i]);
  }
}

std::size_t NetRfc2217Line::Decode(const std::uint8_t* raw, std::size_t size, std::uint8_t* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = raw[i];
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          out[n++] = b;
        }
        break;
      case State::Iac:
        if (b == kIac) {
          out[n++] = b;
          state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::SubOption;
        } else {
          state_ = State::Data;  // NOP, GA and the like
        }
        break;
      case State::Option:
        OnOption(verb_, b);
        state_ = State::Data;
        break;
      case State::SubOption:
        if (b == kIac) {
          state_ = State::SubIac;
        } else {
          sub_ += static_cast<char>(b);
        }
        break;
      case State::SubIac:
        if (b == kIac) {
          sub_ += static_cast<char>(b);
          state_ = State::SubOption;
        } else {
          if (b == kSe) OnSubOption();
          state_ = State::Data;
        }
        break;
    }
  }
  return n;
}

PortError NetRfc2217Line::AwaitServer(const std::function<bool()>& done) {
  const Clock::time_point end = AnswerDeadline();
  std::uint8_t raw[1024];
  std::uint8_t data[sizeof raw];
  while (!done()) {
    if (Clock::now() >= end) return ETIMEDOUT;
    const long got = ReadAnswer(raw, sizeof raw, end);
    if (got < 0) return static_cast<PortError>(-got);
    const std::size_t n = Decode(raw, static_cast<std::size_t>(got), data);
    pending_.insert(pending_.end(), data, data + n);
  }
  return 0;
}

PortError NetRfc2217Line::Configure(std::uint32_t baud) {
  if (!IsOpen()) return EBADF;
  if (baud == 0) return EINVAL;
  for (int c : {kSetBaudRate, kSetDataSize, kSetParity, kSetStopSize}) answered_[c] = false;
  const Clock::time_point sent = Clock::now();
  const std::string speed{static_cast<char>(baud >> 24), static_cast<char>(baud >> 16), static_cast<char>(baud >> 8),
                          static_cast<char>(baud)};
  PortError error = SendCommand(kSetBaudRate, speed);
  if (error == 0) error = SendCommand(kSetDataSize, std::string(1, static_cast<char>(kDataSize8)));
  if (error == 0) error = SendCommand(kSetParity, std::string(1, static_cast<char>(kParityNone)));
  if (error == 0) error = SendCommand(kSetStopSize, std::string(1, static_cast<char>(kStopBits1)));
  if (error == 0) error = SendCommand(kSetControl, std::string(1, static_cast<char>(kNoFlowControl)));
  if (error == 0) error = SendCommand(kSetControl, std::string(1, static_cast<char>(kDtrOn)));
  if (error == 0) error = SendCommand(kSetControl, std::string(1, static_cast<char>(kRtsOff)));
  // The modem-line and flow-control answers are not awaited: a server may
  // leave them out where the line has no modem lines.
  if (error == 0) {
    error = AwaitServer([this] {
      return answered_[kSetBaudRate] && answered_[kSetDataSize] && answered_[kSetParity] && answered_[kSetStopSize];
    });
  }
  if (error != 0) return error;
  OpeningDone();
  const auto answerMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  roundTrip_ = std::max<std::uint32_t>(NetTcpLine::RoundTripMs(), static_cast<std::uint32_t>(answerMs));
  if (confirmedSpeed_ != 0 && confirmedSpeed_ != baud) return EINVAL;
  return 0;
}

PortError NetRfc2217Line::Purge(PurgeWhat what) {
  if (!IsOpen()) return EBADF;
  const std::uint8_t which = what == PurgeWhat::Input    ? kPurgeReceive
                             : what == PurgeWhat::Output ? kPurgeTransmit
                                                                     : kPurgeBoth;
  const PortError error = SendCommand(kPurgeData, std::string(1, static_cast<char>(which)));
  if (what != PurgeWhat::Output) {
    pending_.clear();
    std::uint8_t raw[4096];
    std::uint8_t data[sizeof raw];
    long got = 0;
    while ((got = ReadRaw(raw, sizeof raw, 0)) > 0) Decode(raw, static_cast<std::size_t>(got), data);
  }
  return error;
}

long NetRfc2217Line::Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  if (!IsOpen()) return -EBADF;
  if (max == 0) return 0;
  if (!pending_.empty()) {
    const std::size_t n = std::min(max, pending_.size());
    std::copy_n(pending_.begin(), n, buffer);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<long>(n);
  }
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::uint8_t raw[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    // Never more raw bytes than fit the caller's buffer once decoded.
    const long got = ReadRaw(raw, std::min(max, sizeof raw), static_cast<int>(std::max<long long>(left, 0)));
    if (got <= 0) return got;
    if (const std::size_t n = Decode(raw, static_cast<std::size_t>(got), buffer); n > 0) return static_cast<long>(n);
    if (left <= 0) return 0;  // only commands came in, and the time is up
  }
}

PortError NetRfc2217Line::Write(const std::uint8_t* data, std::size_t size) {
  if (std::find(data, data + size, kIac) == data + size) return WriteRaw(data, size);
  std::basic_string<std::uint8_t> escaped;
  escaped.reserve(size + 16);
  for (std::size_t i = 0; i < size; ++i) {
    escaped += data[i];
    if (data[i] == kIac) escaped += data[i];
  }
  return WriteRaw(escaped.data(), escaped.size());
}

void NetRfc2217Line::Close() {
  NetTcpLine::Close();
  pending_.clear();
  state_ = State::Data;
}

}  // namespace tallyra::link
