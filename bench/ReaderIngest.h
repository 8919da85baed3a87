// Reader ingest: the report byte reader takes an unpaced stream from the
// simulated ECR over a pseudo-terminal, under a presenter that needs a
// while to show each status text, as a window does.
#pragma once

#include <vector>

#include "Figures.h"
#include "Options.h"

namespace tallyra::bench {

/// Throughput (MB/s) and CPU cost (CPU s/MB) of the reader, medians of
/// options.Runs reads of options.IngestBytes.
std::vector<TFigure> ReaderIngestFigures(const TOptions& options);

}  // namespace tallyra::bench
