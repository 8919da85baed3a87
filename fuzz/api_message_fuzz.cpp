// Fuzz target: SplitApiMessage on arbitrary bytes, and a sequence of
// arbitrary requests handed to ProcessApiMessage of a server on a scripted
// line, from several clients.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzServer.h"

namespace {

using namespace tallyra;
using ecrserver::BuildApiMessage;
using ecrserver::SplitApiMessage;

// Only the first kApiMessageMax bytes count as the message. The texts plus the five header bytes
// must fit in them, and whenever the declared Text1Len fits behind the header, Text1 is complete
// and building the parts again gives exactly the stored bytes.
void CheckSplit(const std::string& message) {
  const ecrserver::TApiMessage m = SplitApiMessage(message);
  const std::string stored = message.substr(0, ecrserver::kApiMessageMax);
  FUZZ_CHECK(m.Text1.size() <= m.Text1Len);
  // The max with 5 covers messages shorter than the header: a stored size of 2 gives the bound 5,
  // so both texts must then be empty.
  FUZZ_CHECK(m.Text1.size() + m.Text2.size() + 5 <= std::max<std::size_t>(stored.size(), 5));
  if (stored.size() >= 5 && m.Text1Len <= stored.size() - 5) {
    FUZZ_CHECK(m.Text1.size() == m.Text1Len);
    FUZZ_CHECK(BuildApiMessage(m.Set, m.Code, m.Ecr, m.Result, m.Text1, m.Text2) == stored);
  }
  (void)ecrserver::ApiResultText(m.Result);
}

// A request: raw bytes, or a well-formed message around the values that
// the dispatch tells apart.
std::string NextRequest(FuzzedDataProvider& data) {
  if (data.ConsumeBool()) return data.ConsumeRandomLengthString(300);
  static constexpr std::uint8_t kSets[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 253, 254, 255};
  const std::uint8_t set = data.PickValueInArray(kSets);
  const auto code = data.ConsumeIntegralInRange<std::uint8_t>(0, 21);
  // Half the requests name ECR 1 to 3, so they reach ECRs that exist; the others name any byte,
  // including 0 and numbers above 99.
  const auto ecr = data.ConsumeBool() ? data.ConsumeIntegralInRange<std::uint8_t>(1, 3)
                                      : data.ConsumeIntegral<std::uint8_t>();
  const std::string text1 = data.ConsumeBool() ? data.ConsumeRandomLengthString(20) : std::string();
  return BuildApiMessage(set, code, ecr, 0, text1, data.ConsumeRandomLengthString(300));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  CheckSplit(data.ConsumeRandomLengthString(300));
  const auto options = data.ConsumeIntegral<std::uint8_t>();
  const std::uint8_t mode = data.ConsumeBool() ? 1 : 0;
  fuzz::FuzzServer server(options, mode, false);
  // At most 64 requests per input; client 0 is among the senders, although every message the
  // server hands out must name a nonzero client.
  for (int i = 0; i < 64 && data.remaining_bytes() > 0; ++i) {
    const auto client = data.ConsumeIntegralInRange<std::uint16_t>(0, 3);
    const std::string request = NextRequest(data);
    CheckSplit(request);
    server.Request(client, request);
  }
  return 0;
}
