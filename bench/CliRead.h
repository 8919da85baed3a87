// `tallyra-cli read` of a report that the command-line program's own
// simulated ECR sends at the pace of a 38400-baud line: the whole command,
// session and read, against the time the bytes need on the wire.
#pragma once

#include <vector>

#include "Figures.h"
#include "Options.h"

namespace tallyra::bench {

std::vector<TFigure> CliReadFigures(const TOptions& options);

/// The same for reports longer on the line than the ECR's time for the
/// first byte: 13 KB at 1200 baud and 150 KB at 9600 baud (group "long").
std::vector<TFigure> LongReadFigures(const TOptions& options);

}  // namespace tallyra::bench
