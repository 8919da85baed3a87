// What the ECR server costs while it polls one attached ECR that answers
// every take: the CPU share of this process over a stretch of polling.
#pragma once

#include <vector>

#include "Figures.h"
#include "Options.h"

namespace tallyra::bench {

std::vector<TFigure> PollCostFigures(const TOptions& options);

}  // namespace tallyra::bench
