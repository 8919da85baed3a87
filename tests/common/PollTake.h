// A take as the poll loop makes it on a real-time line: free message, take,
// and the same again in the next cycle when the answer missed its 50 ms
// window. Whether the first answer is in time depends on how soon the
// threads on both sides run, which a test must not depend on; that a take
// succeeds within a few cycles does not.
#pragma once

#include <string>

#include "link/TSimpleComObject.h"

namespace tallyra::testing {

/// The cycles it took to take `ecr` (its answer in `answer`); 0 when
/// `cycles` did not do.
inline int TakeInCycles(link::TSimpleComObject& com, int ecr, std::string& answer, int cycles = 10) {
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    com.FreeEcr();
    if (com.TakeEcr(ecr, answer, 255) == 0) return cycle;
  }
  return 0;
}

/// A command exchange as the poll loop makes it: free, take, the command
/// block, its answer block; the whole cycle again when any of them missed
/// its window (the take unanswered in time, the block not acknowledged in
/// time, the answer late or stalled). The cycles it took, the answer in
/// `answer`; 0 when `cycles` did not do. `missed` (when given) counts the
/// exchanges after the take that missed their window.
inline int CommandInCycles(link::TSimpleComObject& com, int ecr, const std::string& command, std::string& answer,
                           int cycles = 10, int* missed = nullptr) {
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    com.FreeEcr();
    if (com.TakeEcr(ecr, answer, 255) != 0) continue;
    if (com.SendBlock(command) == 0 && com.GetBlock(answer, 255, 8000) == 0) return cycle;
    if (missed != nullptr) ++*missed;
  }
  answer.clear();
  return 0;
}

/// The same without the free messages, for tests that check every byte
/// on the line: the takes it took (each one a take message on the line).
inline int TakeRepeated(link::TSimpleComObject& com, int ecr, std::string& answer, int takes = 10) {
  for (int take = 1; take <= takes; ++take) {
    if (com.TakeEcr(ecr, answer, 255) == 0) return take;
  }
  return 0;
}

}  // namespace tallyra::testing
