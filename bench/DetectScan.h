// How long finding an ECR takes: a scan of four ports with the ECR on the
// last one at the slowest speed (the worst place for it), against the sum
// of the take windows the scan must wait out on the way.
#pragma once

#include <vector>

#include "Figures.h"
#include "Options.h"

namespace tallyra::bench {

std::vector<TFigure> DetectScanFigures(const TOptions& options);

}  // namespace tallyra::bench
