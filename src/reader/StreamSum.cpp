/*
 * Checks and strips, or appends, the sum that ends a report's bytes: CheckStreamSum checks a
 * received stream in place and leaves only its data bytes, while WithStreamSum rebuilds the sent
 * bytes from the data.
 */
#include "reader/StreamSum.h"

#include "link/ECommError.h"
#include "link/PortMessages.h"

namespace tallyra::reader {

using link::ECommError;
using link::PortMessage;

void CheckStreamSum(TMemoryStream& stream, std::int32_t checkSumSize) {
  const std::string& bytes = stream.Bytes();
  std::uint32_t sum = 0;
  for (const char c : bytes) sum += static_cast<std::uint8_t>(c);
  // The position reaches the end before any test, so it stays there even when a test raises.
  stream.SetPosition(bytes.size());

  if (static_cast<std::int64_t>(checkSumSize) > static_cast<std::int64_t>(bytes.size())) {
    throw ECommError(PortMessage(link::NOT_ENOUGH_BYTES));
  }
  if (checkSumSize != 2 && checkSumSize != 4) {
    throw ECommError(PortMessage(link::INVALID_CHECKSUM_SIZE));
  }
  // The sum's bytes, most significant first, end the stream; the sum
  // counted above includes them.
  const std::size_t at = bytes.size() - static_cast<std::size_t>(checkSumSize);
  std::uint32_t expected = 0;
  std::uint32_t sumBytes = 0;
  for (std::size_t i = at; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    expected = (expected << 8) | b;
    sumBytes += b;
  }
  // Example: bytes 01 02 00 03 with a 2-byte sum give sum 6, sumBytes 3 and dataSum 3, equal to
  // expected 3.
  std::uint32_t dataSum = sum - sumBytes;
  if (checkSumSize == 2) dataSum &= 0xFFFFu;
  if (dataSum != expected) throw ECommError(PortMessage(link::INVALID_CHECKSUM));
  // Only a good sum cuts its bytes off.
  stream.SetSize(at);
}

std::string WithStreamSum(std::string_view data, std::int32_t checkSumSize) {
  std::uint32_t sum = 0;
  for (const char c : data) sum += static_cast<std::uint8_t>(c);
  std::string bytes(data);
  for (std::int32_t i = checkSumSize - 1; i >= 0; --i) bytes += static_cast<char>((sum >> (8 * i)) & 0xFFu);
  return bytes;
}

}  // namespace tallyra::reader
