/*
 * Runs a serial line over Telnet with the COM port control option, on top of NetTcpLine's
 * connection. Every byte from the server passes through Decode, which feeds the TelnetDecoder,
 * sends its replies, records which commands were answered and closes the line on a fault.
 * AwaitServer loops on Decode until a condition holds, parking data in pending_ for Read. Open
 * negotiates the option and binary mode, and Configure sends the settings and awaits their
 * confirmation. A fault kept in fault_ fails Configure, Purge, Read and Write until the next Open.
 */
#include "link/NetRfc2217Line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "link/NetLineFaults.h"
#include "support/Log.h"

namespace tallyra::link {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kIac = TelnetDecoder::kIac;
constexpr std::uint8_t kSb = TelnetDecoder::kSb;
constexpr std::uint8_t kSe = TelnetDecoder::kSe;
constexpr std::uint8_t kComPortOption = TelnetDecoder::kComPortOption;

// COM port control commands from the client; the server answers each with
// the command's number + 100.
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kPurgeData = 12;

constexpr std::uint8_t kDataSize8 = 8;
constexpr std::uint8_t kParityNone = 1;
constexpr std::uint8_t kStopBits1 = 1;
constexpr std::uint8_t kNoFlowControl = 1;
constexpr std::uint8_t kDtrOn = 8;
constexpr std::uint8_t kRtsOff = 12;
constexpr std::uint8_t kPurgeReceive = 1;
constexpr std::uint8_t kPurgeTransmit = 2;
constexpr std::uint8_t kPurgeBoth = 3;

// What Purge reads off and drops at most: what a server holds ready, not
// what a flooding one keeps sending.
constexpr std::size_t kMaxPurgeBytes = 262144;

}  // namespace

NetRfc2217Line::NetRfc2217Line(TNetworkPortName name, const LineLimits& limits)
    : NetTcpLine(std::move(name), limits) {}

PortError NetRfc2217Line::Open() {
  if (const PortError error = NetTcpLine::Open(); error != 0) return error;
  // Reopening starts from a fresh decoder and empty buffers and clears any earlier fault, so
  // nothing from a previous connection carries over.
  decoder_ = TelnetDecoder();
  decoded_.Clear();
  fault_ = 0;
  pending_.clear();
  answered_.fill(false);
  confirmedSpeed_ = 0;
  roundTrip_ = NetTcpLine::RoundTripMs();
  // Binary both ways, or a Telnet peer may turn a lone CR (the end of
  // every block) into CR NUL: without it the open fails.
  const std::string offer = decoder_.Offer();
  PortError error = WriteRaw(reinterpret_cast<const std::uint8_t*>(offer.data()), offer.size());
  if (error == 0) {
    error = AwaitServer([this] {
      return decoder_.ComPortRefused() || (decoder_.ComPortAgreed() && decoder_.BinaryAgreed());
    });
  }
  // A time-out after the server took the option means binary never came both ways, so it is
  // reported as the binary fault rather than a plain time-out.
  if (error == ETIMEDOUT && decoder_.ComPortAgreed()) {
    error = NetLineFaultError(TNetLineFault::BinaryRefused);  // agreed to the option, never to binary
  }
  // A server that lets the whole opening pass without taking the option
  // does not speak it (a raw TCP port passes the offer on to the line).
  if (error == ETIMEDOUT) error = EPROTONOSUPPORT;
  // The wait also ends when the server refuses the option; that case arrives here with no error
  // but without agreement.
  if (error == 0 && !decoder_.ComPortAgreed()) error = EPROTONOSUPPORT;
  if (error != 0) Close();
  return error;
}

PortError NetRfc2217Line::SendCommand(std::uint8_t command, const std::string& value) {
  // The frame is IAC SB, the option, the command, the value, IAC SE. A 0xFF in the value is
  // doubled so the server does not read it as IAC: value FF is sent as FF FF.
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

PortError NetRfc2217Line::Fail(PortError fault) {
  // fault_ is set before the connection closes, so the checking calls return the fault rather than
  // EBADF.
  fault_ = fault;
  if (const auto known = NetLineFaultOf(fault)) support::WriteLog(NetLineFaultMessage(*known));
  NetTcpLine::Close();
  return fault;
}

PortError NetRfc2217Line::Decode(const std::uint8_t* raw, std::size_t size) {
  // decoded_ holds only this call's output; Read and AwaitServer take its Data right after, and
  // Purge lets it go.
  decoded_.Clear();
  const TelnetFault fault = decoder_.Feed(raw, size, decoded_);
  // Replies first: they answer requests that came before any fault.
  if (!decoded_.Replies.empty()) {
    WriteRaw(reinterpret_cast<const std::uint8_t*>(decoded_.Replies.data()), decoded_.Replies.size());
  }
  for (const TelnetEvent& event : decoded_.Events) {
    // Commands at 13 or above have no slot in answered_ and are passed over, which keeps the index
    // in range.
    if (event.What != TelnetEvent::Kind::ComPortAnswer || event.Command >= kCommands) continue;
    answered_[event.Command] = true;
    if (event.Command == kSetBaudRate) confirmedSpeed_ = event.Value;
  }
  if (fault != TelnetFault::None) {
    decoded_.Data.clear();
    return Fail(NetLineFaultError(fault));
  }
  return 0;
}

PortError NetRfc2217Line::AwaitServer(const std::function<bool()>& done) {
  const Clock::time_point end = AnswerDeadline();
  std::uint8_t raw[1024];
  while (!done()) {
    if (Clock::now() >= end) return ETIMEDOUT;
    const long got = ReadAnswer(raw, sizeof raw, end);
    if (got < 0) return static_cast<PortError>(-got);
    if (const PortError fault = Decode(raw, static_cast<std::size_t>(got)); fault != 0) return fault;
    pending_.insert(pending_.end(), decoded_.Data.begin(), decoded_.Data.end());
    // More than 65536 parked bytes ends the wait as a protocol fault, and the bytes are thrown
    // away first.
    if (pending_.size() > kMaxPendingData) {
      pending_.clear();
      return Fail(NetLineFaultError(TNetLineFault::DataWhileWaiting));
    }
  }
  return 0;
}

PortError NetRfc2217Line::Configure(std::uint32_t baud) {
  if (fault_ != 0) return fault_;
  if (!IsOpen()) return EBADF;
  if (baud == 0) return EINVAL;
  // Only the four awaited answers are cleared, so confirmations left from an earlier Configure
  // cannot satisfy this wait.
  for (int c : {kSetBaudRate, kSetDataSize, kSetParity, kSetStopSize}) answered_[c] = false;
  const Clock::time_point sent = Clock::now();
  // The speed goes as four bytes, most significant first: 9600 is 0x00002580, sent as 00 00 25 80.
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
  // OpeningDone comes only after the first settings are confirmed, so that first wait still falls
  // under the open's connect limit.
  OpeningDone();
  const auto answerMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  // The round trip becomes the longer of the base value and this answer time: 30 ms against
  // answers after 180 ms gives 180.
  roundTrip_ = std::max<std::uint32_t>(NetTcpLine::RoundTripMs(), static_cast<std::uint32_t>(answerMs));
  // The line stays open and configured even when the server confirmed another speed; a confirmed
  // speed of 0 passes the check.
  if (confirmedSpeed_ != 0 && confirmedSpeed_ != baud) return EINVAL;
  return 0;
}

PortError NetRfc2217Line::Purge(PurgeWhat what) {
  if (fault_ != 0) return fault_;
  if (!IsOpen()) return EBADF;
  const std::uint8_t which = what == PurgeWhat::Input    ? kPurgeReceive
                             : what == PurgeWhat::Output ? kPurgeTransmit
                                                                     : kPurgeBoth;
  const PortError error = SendCommand(kPurgeData, std::string(1, static_cast<char>(which)));
  // An output-only purge reads nothing back. For input, parked data is dropped, and whatever is
  // already waiting on the socket is read without waiting and discarded.
  if (what != PurgeWhat::Output) {
    pending_.clear();
    std::uint8_t raw[4096];
    long got = 0;
    // Draining stops at the first empty read or after 262144 raw bytes, so a server that keeps
    // sending cannot hold Purge forever. Each chunk is still decoded, so replies go out and
    // answers are recorded.
    for (std::size_t dropped = 0; dropped < kMaxPurgeBytes && (got = ReadRaw(raw, sizeof raw, 0)) > 0;) {
      dropped += static_cast<std::size_t>(got);
      if (const PortError fault = Decode(raw, static_cast<std::size_t>(got)); fault != 0) return fault;
    }
  }
  return error;
}

long NetRfc2217Line::Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  if (fault_ != 0) return -fault_;
  if (!IsOpen()) return -EBADF;
  if (max == 0) return 0;
  // Parked data is handed out first and at once, whatever timeoutMs says.
  if (!pending_.empty()) {
    const std::size_t n = std::min(max, pending_.size());
    std::copy_n(pending_.begin(), n, buffer);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<long>(n);
  }
  // A negative timeoutMs counts as 0: one read attempt without waiting.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::uint8_t raw[4096];
  for (;;) {
    // Each pass reads with what is left of one deadline, so a chunk of only Telnet commands does
    // not restart the caller's timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    // Never more raw bytes than fit the caller's buffer once decoded.
    const long got = ReadRaw(raw, std::min(max, sizeof raw), static_cast<int>(std::max<long long>(left, 0)));
    if (got <= 0) return got;
    if (const PortError fault = Decode(raw, static_cast<std::size_t>(got)); fault != 0) return -fault;
    if (!decoded_.Data.empty()) {
      std::copy(decoded_.Data.begin(), decoded_.Data.end(), buffer);
      return static_cast<long>(decoded_.Data.size());
    }
    if (left <= 0) return 0;  // only commands came in, and the time is up
  }
}

PortError NetRfc2217Line::Write(const std::uint8_t* data, std::size_t size) {
  if (fault_ != 0) return fault_;
  // Data without 0xFF goes out unchanged; otherwise each 0xFF is sent twice, so 01 FF 02 becomes
  // 01 FF FF 02.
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
  // Besides closing the connection, this drops parked and decoded data; fault_ stays until the
  // next Open.
  pending_.clear();
  decoded_.Clear();
}

}  // namespace tallyra::link
