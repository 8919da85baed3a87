// The line that the fuzz targets put behind the serial port layer: a link
// seam. The fuzz programs are linked with ScriptedSerialPort.cpp in place
// of the real SerialPort.cpp and with VirtualTicks.cpp in place of the
// real tick clock, so the communication object and the report byte reader
// run unchanged on bytes from the fuzzer, and every time-out passes at once
// on a virtual clock instead of in real time.
//
// The line is process-wide (one fuzz input at a time), guarded by a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallyra::fuzz {

/// Bytes that arrive together after `gapMs` of silence.
struct Burst {
  std::uint32_t gapMs = 0;
  std::string bytes;
};

enum class Delivery {
  /// Bytes arrive only after the PC has written something (an ECR
  /// answers what it is sent); an input drain before the first write finds
  /// nothing.
  AfterWrite,
  /// Bytes are on their way from the moment the port opens (the report
  /// stream after the release).
  FromOpen,
};

/// Puts `bursts` on the line and forgets what was written. When
/// `endWithError` is set, a read after the last burst fails as a line that
/// went away does (EIO); otherwise it only times out.
void ScriptLine(std::vector<Burst> bursts, Delivery delivery, bool endWithError);

/// Everything the PC wrote since ScriptLine.
std::string WrittenBytes();

/// Number of Open calls that are still to fail (ENOENT, as a missing
/// device); 0 lets every Open succeed.
void FailNextOpens(int count);

/// The virtual clock in ms; reads that find no byte move it on by their
/// time-out.
std::uint32_t VirtualNow();
void AdvanceVirtualClock(std::uint32_t ms);

}  // namespace tallyra::fuzz
