// The desktop program. The log opens first, then the application and the
// main window, whose closing ends the program.
//
//   tallyra                  the program on the configured serial port
//   tallyra --simulated-ecr  the program with a simulated ECR on a
//                            pseudo-terminal, that port preselected for this
//                            run (the settings file is not changed)
//   tallyra --help           the options and the files in use, and
//   tallyra --version        the version, both without a display
#include <QApplication>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gui/mainwindow/SimulatedEcr.h"
#include "gui/mainwindow/TfmMain.h"
#include "gui/widgets/AppIcon.h"
#include "support/FileLocations.h"
#include "support/Log.h"
#include "support/ProgramPath.h"
#include "support/TrsFileVersion.h"

namespace {

// `lines` with every line after the first indented by two blanks.
std::string Indented(std::string lines) {
  for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; at += 3) lines.replace(at, 1, "\n  ");
  return lines;
}

bool HasOption(int argc, char* argv[], const char* option) {
  for (int i = 1; i < argc; ++i) {
    if (QString::fromLocal8Bit(argv[i]) == QLatin1String(option)) return true;
  }
  return false;
}

// --help and --version answer before the application starts, so they
// work without a display. Returns false when neither was asked for.
bool AnswerWithoutDisplay(int argc, char* argv[], int& status) {
  if (HasOption(argc, argv, "--version") || HasOption(argc, argv, "-V")) {
    status = std::printf("tallyra %s\n", tallyra::support::GetFileVersionText(tallyra::support::ProgramPath()).c_str()) < 0;
  } else if (HasOption(argc, argv, "--help") || HasOption(argc, argv, "-h")) {
    status = std::printf(
                 "Usage: tallyra [--simulated-ecr]\n"
                 "       tallyra --help | --version\n"
                 "\n"
                 "The desktop program: reads fiscal-memory reports from an electronic cash\n"
                 "register over a serial line, shows, saves, prints and burns them.\n"
                 "\n"
                 "  --simulated-ecr  a simulated ECR on a pseudo-terminal, its port chosen\n"
                 "                   for this run (the saved settings stay as they are)\n"
                 "  -h, --help       this help\n"
                 "  -V, --version    the program's version\n"
                 "\n"
                 "tallyra-cli is the same without windows (man tallyra-cli).\n"
                 "\n"
                 "Files of this copy:\n  %s\n",
                 Indented(tallyra::support::FilesInUseText(tallyra::support::SettingsFilePath())).c_str()) < 0;
  } else {
    return false;
  }
  if (std::fflush(stdout) != 0) status = 1;
  if (status != 0) std::fprintf(stderr, "tallyra: cannot write the output: %s\n", std::strerror(errno));
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (int status = 0; AnswerWithoutDisplay(argc, argv, status)) return status;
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
