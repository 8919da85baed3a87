// Counts the bytes that operator new hands out in this program, so that a
// figure can give the peak memory of one step. Counting is on for the whole
// program; it costs two atomic operations per allocation.
#pragma once

#include <cstddef>

namespace tallyra::bench {

/// Bytes allocated through operator new and not yet freed (the allocator's
/// usable size of each block, so its rounding counts too).
std::size_t HeapLive();
/// The highest HeapLive since the last ResetHeapPeak.
std::size_t HeapPeak();
/// Starts a new peak at the current HeapLive.
void ResetHeapPeak();

}  // namespace tallyra::bench
