// The sum that ends a report's bytes: 2 or 4 bytes, most significant
// first, the arithmetic sum of every data byte before it (with 2 bytes
// taken modulo 65536). The reader checks it after a read; the command
// line's decoding checks it again on a saved raw copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reader/TMemoryStream.h"

namespace tallyra::reader {

/// Checks the last `checkSumSize` bytes of `stream` as the sum of the bytes
/// before them and cuts them off; the position is then at the end. Raises
/// ECommError with NOT_ENOUGH_BYTES when the stream is shorter than
/// `checkSumSize`, INVALID_CHECKSUM_SIZE when it is neither 2 nor 4 (after
/// the size test), INVALID_CHECKSUM when the sum differs; the stream then
/// keeps every byte.
void CheckStreamSum(TMemoryStream& stream, std::int32_t checkSumSize);

/// The bytes an ECR sends for the data bytes `data` with a `checkSumSize`
/// sum (2 or 4): the data followed by their sum, most significant byte
/// first. For a read whose sum CheckStreamSum found good, these are the
/// bytes received, byte for byte: the check compares every bit of the sum.
std::string WithStreamSum(std::string_view data, std::int32_t checkSumSize);

}  // namespace tallyra::reader
