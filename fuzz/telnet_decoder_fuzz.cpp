// Fuzz target: the Telnet decoder of RFC 2217 lines on arbitrary server
// bytes, fed whole and in pieces, with small bounds and the product's.
// What it must keep: the same result however the bytes are split, never
// more data out than bytes in, only well-formed replies, its bounds, and a
// fault that stays final.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "link/TelnetDecoder.h"

namespace {

using tallyra::link::TelnetDecoder;
using tallyra::link::TelnetEvent;
using tallyra::link::TelnetFault;
using tallyra::link::TelnetOutput;

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const bool small = data.ConsumeBool();
  const auto piece = data.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string input = data.ConsumeRemainingBytesAsString();
  TelnetDecoder::Limits limits;
  if (small) {
    limits.MaxSubnegotiation = 16;
    limits.MaxDataBeforeAgreement = 8;
  }

  TelnetDecoder whole(limits);
  TelnetDecoder split(limits);
  const std::string offer = whole.Offer();
  FUZZ_CHECK(split.Offer() == offer);
  FUZZ_CHECK(offer.size() == 9);
  TelnetOutput a;
  TelnetOutput b;
  const TelnetFault fault = whole.Feed(Bytes(input), input.size(), a);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    split.Feed(Bytes(input) + at, std::min(piece, input.size() - at), b);
  }
  FUZZ_CHECK(fault == whole.Fault());
  FUZZ_CHECK(split.Fault() == fault);
  FUZZ_CHECK(a.Data == b.Data);
  FUZZ_CHECK(a.Replies == b.Replies);
  FUZZ_CHECK(a.Events == b.Events);
  FUZZ_CHECK(split.ComPortAgreed() == whole.ComPortAgreed());
  FUZZ_CHECK(split.BinaryAgreed() == whole.BinaryAgreed());

  FUZZ_CHECK(a.Data.size() <= input.size());
  bool agreed = false;
  for (const TelnetEvent& event : a.Events) agreed = agreed || event.What == TelnetEvent::Kind::ComPortAgreed;
  if (!agreed) FUZZ_CHECK(a.Data.size() <= limits.MaxDataBeforeAgreement);
  // Without IAC there is nothing but data.
  if (input.find('\xFF') == std::string::npos) {
    FUZZ_CHECK(a.Replies.empty());
    FUZZ_CHECK(a.Events.empty());
    FUZZ_CHECK(std::string(a.Data.begin(), a.Data.end()) == input.substr(0, a.Data.size()));
    FUZZ_CHECK(fault == TelnetFault::None || fault == TelnetFault::DataBeforeAgreement);
  }
  // Replies are whole option answers: IAC, WILL/WONT/DO/DONT, option.
  FUZZ_CHECK(a.Replies.size() % 3 == 0);
  for (std::size_t i = 0; i < a.Replies.size(); i += 3) {
    const auto verb = static_cast<std::uint8_t>(a.Replies[i + 1]);
    FUZZ_CHECK(static_cast<std::uint8_t>(a.Replies[i]) == TelnetDecoder::kIac);
    FUZZ_CHECK(verb >= TelnetDecoder::kWill && verb <= TelnetDecoder::kDont);
  }
  for (const TelnetEvent& event : a.Events) {
    if (event.What == TelnetEvent::Kind::ComPortAnswer) FUZZ_CHECK(event.Command >= 1 && event.Command <= 12);
  }
  if (fault == TelnetFault::BinaryRefused) FUZZ_CHECK(!whole.BinaryAgreed());

  // A fault is final: nothing more comes out.
  if (fault != TelnetFault::None) {
    TelnetOutput more;
    FUZZ_CHECK(whole.Feed(Bytes(input), input.size(), more) == fault);
    FUZZ_CHECK(more.Data.empty() && more.Replies.empty() && more.Events.empty());
  }
  return 0;
}
