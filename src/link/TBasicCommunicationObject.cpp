#include "link/TBasicCommunicationObject.h"

#include <stdexcept>

namespace tallyra::link {

void TBasicCommunicationObject::SetSpeed(std::int32_t baud) {
  if (baud == 0) throw std::domain_error("Division by zero: line speed 0");
  ByteTime = 100000000 / baud;
  Speed = baud;
  Configure();
}

std::uint32_t TBasicCommunicationObject::TransmitTime(std::uint32_t chars) const {
  // Ten-bit characters, ByteTime in units of 0.1 us; rounded up to whole
  // milliseconds. Unsigned 32-bit throughout, as the line timing expects.
  const std::uint32_t tenthsOfMicroseconds = chars * static_cast<std::uint32_t>(ByteTime);
  return tenthsOfMicroseconds / 10000 + (tenthsOfMicroseconds % 10000 != 0 ? 1 : 0);
}

}  // namespace tallyra::link
