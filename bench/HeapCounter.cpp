/*
 * Replaces the global operator new and delete. Each allocation adds the block's usable size to a
 * live byte count and each release subtracts it. A peak keeps the highest live value since the
 * last reset. The array forms and the sized deletes all go through the same two functions.
 */
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace tallyra::bench {

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* Counted(std::size_t size) {
  // A request for zero bytes still gets a block of its own.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  // fetch_add returns the old total, so adding the block's size again gives the total that
  // includes this block.
  const std::size_t now = live.fetch_add(::malloc_usable_size(block)) + ::malloc_usable_size(block);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  // The loop retries only while no other thread has stored a higher peak; a failed exchange
  // reloads seen with the current value.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return block;
}

void Uncounted(void* block) {
  if (block == nullptr) return;
  live.fetch_sub(::malloc_usable_size(block));
  std::free(block);
}

}  // namespace

std::size_t HeapLive() { return live.load(); }
std::size_t HeapPeak() { return peak.load(); }
void ResetHeapPeak() { peak.store(live.load()); }

}  // namespace tallyra::bench

// Aligned forms are left to the library: nothing measured here uses them.
void* operator new(std::size_t size) { return tallyra::bench::Counted(size); }
void* operator new[](std::size_t size) { return tallyra::bench::Counted(size); }
void operator delete(void* block) noexcept { tallyra::bench::Uncounted(block); }
void operator delete[](void* block) noexcept { tallyra::bench::Uncounted(block); }
// The size argument is ignored, so the amount subtracted is the usable size, exactly what Counted
// added.
void operator delete(void* block, std::size_t) noexcept { tallyra::bench::Uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { tallyra::bench::Uncounted(block); }
