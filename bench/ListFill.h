// 200,000 report lines decoded and put into the main window's lbResult,
// measured by tallyra-bench-gui (the desktop program's window, offscreen).
#pragma once

#include <vector>

#include "Figures.h"
#include "Options.h"

namespace tallyra::bench {

std::vector<TFigure> ListFillFigures(const TOptions& options);

}  // namespace tallyra::bench
