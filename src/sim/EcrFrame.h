// The simulated ECR's own view of the block framing: the 16-bit check
// value and the frames of both directions. Kept apart from the link on
// purpose, so that a mistake there cannot hide itself here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyra::sim {

/// Check value over `bytes`: polynomial 0x8001, register starting at 0,
/// most significant bit first, no reflection, no final exclusive-or.
/// "123456789" gives 0xA829, a lone CR 0x8009.
std::uint16_t SimCrc16(std::string_view bytes, std::uint16_t start = 0);

/// True when `text` + CR followed by the check bytes `hi`, `lo` is intact.
bool SimCrcIntact(std::string_view text, std::uint8_t hi, std::uint8_t lo);

/// A block as an ECR sends it: LF, text, CR, check value high and low.
/// With `wrongCrc` the check value is deliberately spoiled.
std::string EcrFrame(std::string_view text, bool wrongCrc = false);

/// A block as the PC sends it: `preamble` bytes 0xFF, then as EcrFrame.
std::string PcFrame(std::string_view text, int preamble, bool wrongCrc = false);

/// The PC's take message for ECR `number` (1..99): 11 11 D1 D0.
std::string PcTake(int number);

/// The PC's free message: `preamble` x 0xFF, 13 13 13, `preamble` x 0xFF.
std::string PcFree(int preamble);

/// The PC's acknowledgement bytes: FF 06 and FF 15.
inline constexpr std::string_view kPcAck{"\xFF\x06", 2};
inline constexpr std::string_view kPcNak{"\xFF\x15", 2};

}  // namespace tallyra::sim
