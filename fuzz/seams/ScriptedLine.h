// The line that the fuzz targets give the communication object and the
// report byte reader through their line factory (ScriptedLines), so that
// both run unchanged on bytes from the fuzzer. The fuzz programs are
// linked with tests/seams/VirtualTicks.cpp in place of the real tick clock,
// so every time-out passes at once on a virtual clock instead of in real
// time.
//
// The script is process-wide (one fuzz input at a time), guarded by a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/OpenLine.h"
#include "seams/VirtualClock.h"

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

/// Opens a line over the script, whatever the name.
link::LineFactory ScriptedLines();

/// Number of opens that are still to fail (ENOENT, as a missing
/// device); 0 lets every Open succeed.
void FailNextOpens(int count);

/// The virtual clock in ms; reads that find no byte move it on by their
/// time-out.
using seams::AdvanceVirtualClock;
using seams::VirtualNow;

}  // namespace tallyra::fuzz
