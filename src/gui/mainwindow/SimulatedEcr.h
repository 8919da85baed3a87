// The desktop program with a simulated ECR, for demonstrations and
// training: the simulator runs on a pseudo-terminal, and the main window
// uses that port for this run without changing the saved settings.
#pragma once

#include <memory>

#include "sim/TSimEcr.h"

namespace tallyra::app::ui {

class TfmMain;

/// Starts a simulated ECR whose report carries the checksum size of
/// `window`'s settings, and points `window` at its port for this run.
/// The simulator must outlive every read of the window.
std::unique_ptr<sim::TSimEcr> StartSimulatedEcr(TfmMain& window);

}  // namespace tallyra::app::ui
