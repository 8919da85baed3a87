// The desktop program. The log opens first, then the application and the
// main window, whose closing ends the program.
//
//   tallyra                  the program on the configured serial port
//   tallyra --simulated-ecr  the program with a simulated ECR on a
//                            pseudo-terminal, that port preselected for this
//                            run (the settings file is not changed)
#include <QApplication>
#include <QString>
#include <cstdio>
#include <memory>

#include "gui/mainwindow/SimulatedEcr.h"
#include "gui/mainwindow/TfmMain.h"
#include "gui/widgets/AppIcon.h"
#include "support/Log.h"

namespace {

bool HasOption(int argc, char* argv[], const char* option) {
  for (int i = 1; i < argc; ++i) {
    if (QString::fromLocal8Bit(argv[i]) == QLatin1String(option)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  tallyra::support::LogSession log;
  QApplication application(argc, argv);
  // The desktop entry "tallyra.desktop" names this program and its icon.
  QApplication::setDesktopFileName(QStringLiteral("tallyra"));
  QApplication::setWindowIcon(tallyra::app::ui::AppIcon());
  const bool simulated = HasOption(argc, argv, "--simulated-ecr");

  tallyra::app::ui::TfmMain fmMain;
  std::unique_ptr<tallyra::sim::TSimEcr> simulator;
  if (simulated) {
    simulator = tallyra::app::ui::StartSimulatedEcr(fmMain);
    std::fprintf(stderr, "tallyra: simulated ECR on %s\n", simulator->PortPath().c_str());
  }
  fmMain.show();
  return application.exec();
}
