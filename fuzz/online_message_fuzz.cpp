// Fuzz target: OnOnlineMessage with arbitrary ECR messages (every type
// letter, long fields, fields that are no numbers), on a server whose SETs
// are taken and subscribed, mixed with the application's answers, the end
// of an answer wait, the InLine events and queued online sale commands.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzServer.h"

namespace {

using namespace tallyra;
using ecrserver::BuildApiMessage;

std::string Field(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 7)) {
    case 0: return std::to_string(data.ConsumeIntegral<std::int32_t>());
    case 1: return std::to_string(data.ConsumeIntegralInRange(-1000, 100000));
    case 2: {
      const std::string digits = std::to_string(data.ConsumeIntegral<std::int64_t>());
      return digits + "." + std::to_string(data.ConsumeIntegralInRange(0, 99));
    }
    case 3: return {};
    case 4: return std::string(data.ConsumeIntegralInRange<std::size_t>(0, 300),
                               data.ConsumeIntegral<char>());
    default: return data.ConsumeRandomLengthString(40);
  }
}

// An ECR message: the ECR's number, its execution counter, the type and
// the type's data; or raw bytes.
std::string EcrMessage(FuzzedDataProvider& data) {
  if (data.ConsumeIntegralInRange(0, 7) == 0) return data.ConsumeRandomLengthString(300);
  static constexpr char kTypes[] = "0123456789ABCDEFG:x";
  std::string message = data.ConsumeBool() ? "123456" : Field(data);
  message += ';';
  message += data.ConsumeBool() ? std::to_string(data.ConsumeIntegralInRange(0, 3)) : Field(data);
  message += ';';
  message += kTypes[data.ConsumeIntegralInRange<std::size_t>(0, sizeof kTypes - 2)];
  if (data.ConsumeIntegralInRange(0, 7) == 0) message += Field(data);
  message += ';';
  const int fields = data.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < fields; ++i) message += Field(data) + ';';
  if (data.ConsumeIntegralInRange(0, 7) == 0) message += Field(data);
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const auto options = data.ConsumeIntegral<std::uint8_t>();
  const int ecr = data.ConsumeBool() ? 1 : data.ConsumeIntegralInRange(1, 99);
  fuzz::FuzzServer server(options, 1, true);
  auto request = [&](std::uint16_t client, int set, int code, const std::string& text2 = {}) {
    server.Request(client, BuildApiMessage(static_cast<std::uint8_t>(set), static_cast<std::uint8_t>(code),
                                           static_cast<std::uint8_t>(ecr), 0, {}, text2));
  };
  // Working SETs for client 1, monitors for client 2, subscriptions for
  // client 3; each only when the input says so, so that unowned SETs are
  // reached too.
  const auto owned = data.ConsumeIntegral<std::uint16_t>();
  for (int set = 1; set <= 14; ++set) {
    if (owned & (1u << (set - 1))) request(set % 2 == 1 ? 1 : 2, set, 1);
  }
  if (owned & 0x4000u) request(3, 254, 1);
  if (owned & 0x8000u) request(3, 254, 1);

  ecrserver::TEcrSrv& srv = *server.srv;
  for (int i = 0; i < 48 && data.remaining_bytes() > 0; ++i) {
    switch (data.ConsumeIntegralInRange(0, 11)) {
      case 0: case 1: case 2: case 3: case 4:
        srv.OnOnlineMessage(ecr, EcrMessage(data));
        break;
      case 5: {
        struct SetCode {
          int set, code;
        };
        static constexpr SetCode kAnswers[] = {{1, 4}, {1, 8}, {1, 5}, {9, 4}, {9, 8},
                                               {9, 5}, {9, 9}, {11, 4}, {11, 5}};
        const SetCode a = data.PickValueInArray(kAnswers);
        request(1, a.set, a.code, data.ConsumeRandomLengthString(300));
        break;
      }
      case 6:
        // A command for the online sale dialogue or for SET 5.
        request(1, data.ConsumeBool() ? 13 : 5, data.ConsumeIntegralInRange(4, 19),
                data.ConsumeRandomLengthString(300));
        break;
      case 7:
        srv.OnNoAnswer(ecr);
        break;
      case 8:
        srv.OnOnlineSent(ecr, data.ConsumeIntegralInRange<std::uint8_t>(0, 6));
        break;
      case 9:
        srv.OnInlineMessage(ecr, data.ConsumeRandomLengthString(7));
        break;
      case 10:
        srv.OnInlineSent(ecr, data.ConsumeIntegralInRange<std::uint8_t>(0, 6));
        break;
      default:
        srv.OnInlineAnswer(ecr, data.ConsumeRandomLengthString(300),
                           data.ConsumeIntegralInRange<std::uint8_t>(0, 6));
        break;
    }
  }
  return 0;
}
