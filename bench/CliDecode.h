// `tallyra-cli decode` of a large raw copy, as a separate process: its
// wall time, its peak resident memory against the file's size, and how
// soon it ends after Ctrl-C in the middle of the work.
#pragma once

#include <vector>

#include "Figures.h"
#include "Options.h"

namespace tallyra::bench {

std::vector<TFigure> CliDecodeFigures(const TOptions& options);

}  // namespace tallyra::bench
