// The in-process figures, measured with Google Benchmark: the link's
// check value against a bit-by-bit loop, and the decoding of a large
// report with its peak memory.
#pragma once

#include <vector>

#include "Figures.h"
#include "Options.h"

namespace tallyra::bench {

std::vector<TFigure> InProcessFigures(const TOptions& options);

}  // namespace tallyra::bench
