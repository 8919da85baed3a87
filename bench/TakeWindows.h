// Whether the ECR's answers are heard inside their windows on lines as real
// ones behave: how many takes miss their window in whole reads and poll
// cycles over a paced line with an ECR that answers late, how long a silent
// ECR holds up the others, and how many takes an ECR behind a long network
// round trip needs. These depend on how soon the threads run, so they are
// measured here rather than asserted by the tests.
#pragma once

#include <vector>

#include "Figures.h"
#include "Options.h"

namespace tallyra::bench {

std::vector<TFigure> TakeWindowFigures(const TOptions& options);

}  // namespace tallyra::bench
