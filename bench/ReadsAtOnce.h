// Many `tallyra-cli read` processes at once on one machine, each from a
// simulated ECR of its own on a line paced at 38400 baud, all saving into
// one folder: every report, raw copy and SHA256SUMS line saved, the wall
// time against one read alone, and the processor time each read costs.
#pragma once

#include <vector>

#include "Figures.h"
#include "Options.h"

namespace tallyra::bench {

std::vector<TFigure> ReadsAtOnceFigures(const TOptions& options);

}  // namespace tallyra::bench
