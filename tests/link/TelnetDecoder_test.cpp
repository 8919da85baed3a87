// The Telnet side of an RFC 2217 line, without a socket: what the server's
// bytes give (data, replies, events) and what they may not do (faults).
#include "link/TelnetDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyra::link {
namespace {

using namespace std::string_literals;
using Kind = TelnetEvent::Kind;

// Telnet bytes, written out.
const std::string IAC = "\xFF"s;
const std::string WILL = IAC + "\xFB"s;
const std::string WONT = IAC + "\xFC"s;
const std::string DO = IAC + "\xFD"s;
const std::string DONT = IAC + "\xFE"s;
const std::string SB = IAC + "\xFA"s;
const std::string SE = IAC + "\xF0"s;
// The server's full answer to the Offer: DO for the COM port option 0x2C, then WILL and DO for the
// binary option 0x00, so binary runs both ways. Cases that start with it expect the two agreement
// events and no reply bytes for these options.
const std::string AGREED = DO + "\x2C"s + WILL + "\x00"s + DO + "\x00"s;
// Wraps a body as a COM port subnegotiation, IAC SB 0x2C body IAC SE; the body is not escaped, so
// a 0xFF inside it has to be written doubled by the caller.
std::string ComPort(const std::string& body) { return SB + "\x2C"s + body + SE; }

const TelnetEvent kComPortAgreed{Kind::ComPortAgreed};
const TelnetEvent kBinaryAgreed{Kind::BinaryAgreed};
// An expected answer carries the command number and the decoded value; in these cases each reply
// code is the number plus 0x64, so 0x65 with 00 00 96 00 gives command 1 and 0x9600 = 38400.
TelnetEvent Answer(std::uint8_t command, std::uint32_t value) { return {Kind::ComPortAnswer, command, value}; }

struct Case {
  const char* name;
  std::string input;
  // The unescaped data bytes handed on, up to the point where a fault stops decoding.
  std::string data;
  // Bytes the decoder writes back to the server, such as WONT or DONT for options it did not
  // offer.
  std::string replies;
  std::vector<TelnetEvent> events;
  // The fault left after the whole input; the cases check that no data after it comes out.
  TelnetFault fault;
};

// Bounds small enough for short cases: 8 bytes of subnegotiation, counted from the option byte
// with each doubled IAC as one byte. ComPort of 0x64 plus six letters is 0x2C, 0x64 and six bytes,
// exactly 8 and accepted; seven letters make 9 and fault.
TelnetDecoder::Limits SmallLimits() {
  TelnetDecoder::Limits limits;
  limits.MaxSubnegotiation = 8;
  // The fifth data byte before agreement faults: "abcde" yields "abcd" and no events, since the
  // agreement behind it is never decoded, and IAC IAC abcd yields 0xFF, a, b, c before the fault
  // at d.
  limits.MaxDataBeforeAgreement = 4;
  return limits;
}

// Built once as a function-local static and returned by reference; each case runs under
// SmallLimits after an Offer.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Agreement, and what the decoder answers.
      {"the server takes the offer", AGREED, "", "", {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      {"binary agreed in the other order", WILL + "\x00"s + DO + "\x00"s + DO + "\x2C"s, "", "",
       {kBinaryAgreed, kComPortAgreed}, TelnetFault::None},
      {"agreement asked again is not answered again", AGREED + DO + "\x2C"s + WILL + "\x00"s, "", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      {"other options are refused", AGREED + DO + "\x01"s + WILL + "\x18"s, "", WONT + "\x01"s + DONT + "\x18"s,
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      {"suppress-go-ahead is agreed either way", AGREED + DO + "\x03"s + WILL + "\x03"s, "",
       WILL + "\x03"s + DO + "\x03"s, {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      {"the server refuses the COM port option", DONT + "\x2C"s, "", "", {{Kind::ComPortRefused}},
       TelnetFault::None},
      // Binary refused, either way, at any time.
      {"WONT BINARY", DO + "\x2C"s + WONT + "\x00"s, "", "", {kComPortAgreed}, TelnetFault::BinaryRefused},
      {"DONT BINARY", DO + "\x2C"s + DONT + "\x00"s, "", "", {kComPortAgreed}, TelnetFault::BinaryRefused},
      {"DONT BINARY after agreement", AGREED + "ab" + DONT + "\x00"s + "cd", "ab", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::BinaryRefused},
      // Data.
      {"data with a doubled 0xFF", AGREED + "\x0A\x41"s + IAC + IAC + "\x0D\x00"s, "\x0A\x41\xFF\x0D\x00"s, "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      {"plain commands between data bytes", AGREED + "a" + IAC + "\xF1"s + "b" + IAC + "\xF9"s + "c" + IAC +
       "\xF6"s, "abc", "", {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      // COM port answers and notifications.
      {"the server's answers", AGREED + ComPort("\x65\x00\x00\x96\x00"s) + ComPort("\x66\x08"s) +
       ComPort("\x67\x01"s) + ComPort("\x68\x01"s) + ComPort("\x69\x0C"s) + ComPort("\x70\x01"s), "", "",
       {kComPortAgreed, kBinaryAgreed, Answer(1, 38400), Answer(2, 8), Answer(3, 1), Answer(4, 1), Answer(5, 12),
        Answer(12, 1)}, TelnetFault::None},
      {"a speed with 0xFF in it", AGREED + ComPort("\x65\x00\x01"s + IAC + IAC + "\x00"s) + "x", "x", "",
       {kComPortAgreed, kBinaryAgreed, Answer(1, 0x1FF00)}, TelnetFault::None},
      {"notifications and the signature are no answers", AGREED + ComPort("\x6A\x60"s) + ComPort("\x6B\x30"s) +
       ComPort("\x6C"s) + ComPort("\x64" "s2n"s) + "x", "x", "", {kComPortAgreed, kBinaryAgreed},
       TelnetFault::None},
      {"a subnegotiation of another option is dropped", AGREED + SB + "\x18\x00xterm"s + SE + "x", "x", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      // Malformed sequences: errors, never data.
      {"IAC SB inside a subnegotiation", AGREED + "ab" + SB + "\x2C\x65"s + SB + "cd" + SE + "ef", "ab", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::Malformed},
      {"another command inside a subnegotiation", AGREED + SB + "\x2C\x66\x08"s + WILL + "\x00"s + SE, "", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::Malformed},
      {"SE outside a subnegotiation", AGREED + "a" + SE + "b", "a", "", {kComPortAgreed, kBinaryAgreed},
       TelnetFault::Malformed},
      {"IAC before a byte that is no command", AGREED + "a" + IAC + "b", "a", "", {kComPortAgreed, kBinaryAgreed},
       TelnetFault::Malformed},
      {"an empty subnegotiation", AGREED + SB + SE, "", "", {kComPortAgreed, kBinaryAgreed}, TelnetFault::Malformed},
      {"a COM port subnegotiation without its command", AGREED + SB + "\x2C"s + SE, "", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::Malformed},
      {"a speed answer of three bytes", AGREED + ComPort("\x65\x00\x96\x00"s), "", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::Malformed},
      {"a data size answer of two bytes", AGREED + ComPort("\x66\x08\x08"s), "", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::Malformed},
      // Bounds (8 bytes of subnegotiation, 4 data bytes before agreement
      // in these cases).
      {"a subnegotiation at the bound", AGREED + ComPort("\x64" "abcdef"s) + "x", "x", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      {"a subnegotiation past the bound", AGREED + ComPort("\x64" "abcdefg"s) + "x", "", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::SubnegotiationTooLong},
      {"an unterminated subnegotiation", AGREED + "ab" + SB + std::string(100, 'x'), "ab", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::SubnegotiationTooLong},
      {"doubled IACs count once", AGREED + ComPort("\x64"s + IAC + IAC + IAC + IAC + "abcd") + "x", "x", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      {"data before agreement up to the bound", "abcd" + AGREED + "efghij", "abcdefghij", "",
       {kComPortAgreed, kBinaryAgreed}, TelnetFault::None},
      {"data before agreement past the bound", "abcde" + AGREED, "abcd", "", {}, TelnetFault::DataBeforeAgreement},
      {"doubled 0xFF before agreement counts", IAC + IAC + "abcd", "\xFF" "abc"s, "", {},
       TelnetFault::DataBeforeAgreement},
  };
  return cases;
}

// Offer proposes COM port control from this side and binary in both directions; nothing counts as
// agreed until server bytes are fed.
TEST(TelnetDecoder, OffersComPortControlAndBinaryBothWays) {
  TelnetDecoder decoder;
  EXPECT_EQ(decoder.Offer(), WILL + "\x2C"s + WILL + "\x00"s + DO + "\x00"s);
  EXPECT_FALSE(decoder.ComPortAgreed());
  EXPECT_FALSE(decoder.BinaryAgreed());
}

// Each case fed whole, and again one byte at a time: a sequence split
// between two reads decodes the same.
TEST(TelnetDecoder, DecodesEachCaseWholeAndSplit) {
  for (const Case& c : Cases()) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (split ? ", byte by byte" : ", whole"));
      TelnetDecoder decoder(SmallLimits());
      decoder.Offer();
      TelnetOutput out;
      TelnetFault fault = TelnetFault::None;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.input.data());
      if (split) {
        // Only the last Feed's fault is kept; that is enough because the fault stays set and every
        // later Feed returns it again, as AFaultIsFinal checks.
        for (std::size_t i = 0; i < c.input.size(); ++i) fault = decoder.Feed(bytes + i, 1, out);
      } else {
        fault = decoder.Feed(bytes, c.input.size(), out);
      }
      EXPECT_EQ(fault, c.fault);
      EXPECT_EQ(decoder.Fault(), c.fault);
      EXPECT_EQ(std::string(out.Data.begin(), out.Data.end()), c.data);
      EXPECT_EQ(out.Replies, c.replies);
      EXPECT_EQ(out.Events, c.events);
    }
  }
}

TEST(TelnetDecoder, AFaultIsFinal) {
  TelnetDecoder decoder;
  TelnetOutput out;
  const std::string bad = AGREED + "a" + SE;
  ASSERT_EQ(decoder.Feed(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size(), out), TelnetFault::Malformed);
  // Cleared so that the empty checks below cover only the second Feed.
  out.Clear();
  // DO 0x01 would otherwise draw a WONT reply, as in the refused-options case, so empty Replies
  // shows that the fault stops answers as well as data.
  const std::string good = "more data" + DO + "\x01"s;
  EXPECT_EQ(decoder.Feed(reinterpret_cast<const std::uint8_t*>(good.data()), good.size(), out),
            TelnetFault::Malformed);
  EXPECT_TRUE(out.Data.empty());
  EXPECT_TRUE(out.Replies.empty());
}

// Agreement is tracked as the server's bytes arrive: COM port alone after DO 0x2C, binary after
// WILL and DO 0x00, and a later DONT BINARY withdraws binary and sets the fault.
TEST(TelnetDecoder, StateFollowsTheServer) {
  TelnetDecoder decoder;
  decoder.Offer();
  TelnetOutput out;
  const std::string comPort = DO + "\x2C"s;
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(comPort.data()), comPort.size(), out);
  EXPECT_TRUE(decoder.ComPortAgreed());
  EXPECT_FALSE(decoder.BinaryAgreed());
  const std::string binary = WILL + "\x00"s + DO + "\x00"s;
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size(), out);
  EXPECT_TRUE(decoder.BinaryAgreed());
  EXPECT_FALSE(decoder.ComPortRefused());
  const std::string withdrawn = DONT + "\x00"s;
  decoder.Feed(reinterpret_cast<const std::uint8_t*>(withdrawn.data()), withdrawn.size(), out);
  EXPECT_FALSE(decoder.BinaryAgreed());
  EXPECT_EQ(decoder.Fault(), TelnetFault::BinaryRefused);
}

// The product's bounds: a flood of a megabyte ends within the bound, and
// never more data comes out than went in.
TEST(TelnetDecoder, TheProductBoundsHold) {
  // Runs with the default limits, which these expectations take as 4096 data bytes allowed before
  // agreement and a subnegotiation bound that trips early in the flood.
  const struct {
    const char* name;
    std::string prefix;
    TelnetFault fault;
    std::size_t maxData;
  } floods[] = {
      {"an endless subnegotiation", AGREED + SB + "\x2C\x64"s, TelnetFault::SubnegotiationTooLong, 0},
      {"data before agreement", "", TelnetFault::DataBeforeAgreement, 4096},
  };
  for (const auto& f : floods) {
    SCOPED_TRACE(f.name);
    TelnetDecoder decoder;
    TelnetOutput out;
    // 1 << 20 = 1048576 bytes of 'x' after the prefix, fed in chunks of 1024.
    const std::string flood = f.prefix + std::string(1 << 20, 'x');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(flood.data());
    // Holds the offset of the last chunk fed, and the loop stops once Fault is set, so the limit
    // of 8192 means the fault came within the first nine of the 1024 chunks.
    std::size_t fedBeforeFault = 0;
    for (std::size_t at = 0; at < flood.size() && decoder.Fault() == TelnetFault::None; at += 1024) {
      // min keeps the last chunk inside the flood, which the prefix makes longer than a whole
      // number of chunks.
      decoder.Feed(bytes + at, std::min<std::size_t>(1024, flood.size() - at), out);
      fedBeforeFault = at;
    }
    EXPECT_EQ(decoder.Fault(), f.fault);
    EXPECT_LE(fedBeforeFault, 8192u);
    // Subnegotiation content is never data, so the first flood yields 0 bytes; the second yields
    // exactly the 4096 bytes allowed before agreement.
    EXPECT_EQ(out.Data.size(), f.maxData);
  }
}

}  // namespace
}  // namespace tallyra::link
