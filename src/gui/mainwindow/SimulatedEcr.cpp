#include "gui/mainwindow/SimulatedEcr.h"

#include "gui/mainwindow/TfmMain.h"

namespace tallyra::app::ui {

std::unique_ptr<sim::TSimEcr> StartSimulatedEcr(TfmMain& window) {
  sim::TSimOptions options;
  // A sum of another size would fail every read; the simulator sends the
  // size that the settings ask for (2, or else 4).
  options.checkSumSize = window.CheckSumSize == 2 ? 2 : 4;
  // It answers as the ECR that the settings ask for.
  options.logicalNumber = window.Ecr;
  auto simulator = std::make_unique<sim::TSimEcr>(std::move(options));
  window.UseSessionPort(simulator->PortPath());
  return simulator;
}

}  // namespace tallyra::app::ui
