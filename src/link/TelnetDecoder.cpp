#include "link/TelnetDecoder.h"

#include <iterator>

namespace tallyra::link {
namespace {

// Telnet commands of two bytes (IAC and one of these) that carry nothing
// for a serial line: NOP, Data Mark, Break, Interrupt Process, Abort
// Output, Are You There, Erase Character, Erase Line, Go Ahead.
constexpr std::uint8_t kFirstPlainCommand = 241;
constexpr std::uint8_t kLastPlainCommand = 249;

// The server's COM port messages, by number, and the value bytes each
// carries. -1: a text of any length (the signature); -2: not a message of
// the server.
constexpr int kServerValueSize[] = {
    -1,  // 100 signature
    4,   // 101 speed
    1,   // 102 data size
    1,   // 103 parity
    1,   // 104 stop bits
    1,   // 105 control (flow, DTR, RTS, break)
    1,   // 106 line state notification
    1,   // 107 modem state notification
    0,   // 108 flow control suspend
    0,   // 109 flow control resume
    1,   // 110 line state mask
    1,   // 111 modem state mask
    1,   // 112 purge
};
constexpr std::uint8_t kLineStateNotice = 106;
constexpr std::uint8_t kFlowResume = 109;

}  // namespace

TelnetDecoder::TelnetDecoder(const Limits& limits) : limits_(limits) { sub_.reserve(limits_.MaxSubnegotiation); }

std::string TelnetDecoder::Offer() {
  willSent_[kComPortOption] = true;
  willSent_[kBinary] = true;
  doSent_[kBinary] = true;
  return {static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kComPortOption),
          static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kBinary),
          static_cast<char>(kIac), static_cast<char>(kDo),   static_cast<char>(kBinary)};
}

void TelnetDecoder::Reply(std::uint8_t verb, std::uint8_t option, TelnetOutput& out) {
  if (verb == kWill) willSent_[option] = true;
  if (verb == kDo) doSent_[option] = true;
  out.Replies += static_cast<char>(kIac);
  out.Replies += static_cast<char>(verb);
  out.Replies += static_cast<char>(option);
}

void TelnetDecoder::OnOption(std::uint8_t verb, std::uint8_t option, TelnetOutput& out) {
  const bool binaryBefore = BinaryAgreed();
  switch (verb) {
    case kDo:
      if (option == kComPortOption && comPort_ != Agreement::Agreed) {
        comPort_ = Agreement::Agreed;
        out.Events.push_back({TelnetEvent::Kind::ComPortAgreed});
      }
      if (option == kBinary) binaryOut_ = true;
      if (option == kComPortOption || option == kBinary || option == kSuppressGoAhead) {
        if (!willSent_[option]) Reply(kWill, option, out);
      } else {
        Reply(kWont, option, out);
      }
      break;
    case kWill:
      if (option == kBinary) binaryIn_ = true;
      if (option == kBinary || option == kSuppressGoAhead) {
        if (!doSent_[option]) Reply(kDo, option, out);
      } else {
        Reply(kDont, option, out);
      }
      break;
    case kDont:
      if (option == kBinary) {
        binaryOut_ = false;
        fault_ = TelnetFault::BinaryRefused;
      }
      if (option == kComPortOption && comPort_ != Agreement::Refused) {
        comPort_ = Agreement::Refused;
        out.Events.push_back({TelnetEvent::Kind::ComPortRefused});
      }
      break;
    default:  // WONT
      if (option == kBinary) {
        binaryIn_ = false;
        fault_ = TelnetFault::BinaryRefused;
      }
      break;
  }
  if (!binaryBefore && BinaryAgreed()) out.Events.push_back({TelnetEvent::Kind::BinaryAgreed});
}

TelnetFault TelnetDecoder::OnSubnegotiation(TelnetOutput& out) {
  if (sub_.empty()) return TelnetFault::Malformed;  // IAC SB IAC SE: no option
  if (sub_[0] != kComPortOption) return TelnetFault::None;  // an option never agreed: dropped
  if (sub_.size() < 2) return TelnetFault::Malformed;  // no command
  const std::uint8_t command = sub_[1];
  if (command < kServerAnswer || command - kServerAnswer >= static_cast<int>(std::size(kServerValueSize))) {
    return TelnetFault::None;  // not a server message this side knows
  }
  const int size = kServerValueSize[command - kServerAnswer];
  const std::size_t valueBytes = sub_.size() - 2;
  if (size >= 0 && valueBytes != static_cast<std::size_t>(size)) return TelnetFault::Malformed;
  // Notifications and flow control are the server's news, not answers.
  if (command == kServerAnswer || (command >= kLineStateNotice && command <= kFlowResume)) return TelnetFault::None;
  std::uint32_t value = 0;
  for (std::size_t i = 2; i < sub_.size(); ++i) value = value << 8 | sub_[i];
  out.Events.push_back({TelnetEvent::Kind::ComPortAnswer, static_cast<std::uint8_t>(command - kServerAnswer), value});
  return TelnetFault::None;
}

TelnetFault TelnetDecoder::Feed(const std::uint8_t* raw, std::size_t size, TelnetOutput& out) {
  const auto data = [&](std::uint8_t b) {
    if (comPort_ != Agreement::Agreed && ++dataBeforeAgreement_ > limits_.MaxDataBeforeAgreement) {
      fault_ = TelnetFault::DataBeforeAgreement;
      return;
    }
    out.Data.push_back(b);
  };
  const auto subByte = [&](std::uint8_t b) {
    if (sub_.size() >= limits_.MaxSubnegotiation) {
      fault_ = TelnetFault::SubnegotiationTooLong;
      return;
    }
    sub_.push_back(b);
  };
  for (std::size_t i = 0; i < size && fault_ == TelnetFault::None; ++i) {
    const std::uint8_t b = raw[i];
    switch (state_) {
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          data(b);
        }
        break;
      case State::Iac:
        state_ = State::Data;
        if (b == kIac) {
          data(b);
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::Option;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::Sub;
        } else if (b < kFirstPlainCommand || b > kLastPlainCommand) {
          fault_ = TelnetFault::Malformed;  // SE outside a subnegotiation, or no command at all
        }
        break;
      case State::Option:
        state_ = State::Data;
        OnOption(verb_, b, out);
        break;
      case State::Sub:
        if (b == kIac) {
          state_ = State::SubIac;
        } else {
          subByte(b);
        }
        break;
      case State::SubIac:
        if (b == kIac) {
          state_ = State::Sub;
          subByte(b);
        } else if (b == kSe) {
          state_ = State::Data;
          fault_ = OnSubnegotiation(out);
        } else {
          fault_ = TelnetFault::Malformed;  // IAC SB (or any other command) inside a subnegotiation
        }
        break;
    }
  }
  return fault_;
}

}  // namespace tallyra::link
