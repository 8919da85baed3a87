// The time limits of one read of a report's bytes. The ECR is given a
// while to start; once it has, the read goes on as long as bytes keep
// coming, so that a long report at a low speed is read to its end, and a
// line that has gone silent (or a network line that stalls without
// closing) ends it soon. An overall limit bounds even an endless stream.
#pragma once

#include <algorithm>
#include <chrono>

namespace tallyra::reader {

struct TReadLimits {
  /// From the port's opening to the first byte.
  std::chrono::milliseconds FirstByte{100000};
  /// After the first byte: the longest pause between two bytes.
  std::chrono::milliseconds Silence{10000};
  /// From the port's opening to the end, whatever arrives.
  std::chrono::milliseconds Overall{std::chrono::hours(2)};
  /// After a cancel: the pause that shows the ECR has stopped sending.
  std::chrono::milliseconds CancelledQuiet{1000};

  /// Every limit `limit` (tests that bound a whole read).
  static TReadLimits AllWithin(std::chrono::milliseconds limit) {
    return {limit, limit, limit, std::min(limit, std::chrono::milliseconds(1000))};
  }
};

/// Why the bytes of a read stopped coming in.
enum class TReadEnd {
  EndMark,        ///< the 24 line feeds arrived
  NothingCame,    ///< no byte within TReadLimits::FirstByte
  WentSilent,     ///< no byte for TReadLimits::Silence after the last one
  OverallLimit,   ///< TReadLimits::Overall passed while bytes still came
  Cancelled,
};

}  // namespace tallyra::reader
