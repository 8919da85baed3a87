// tallyra-bench-gui: the desktop program's main window, offscreen, decodes
// a report of 200,000 display lines into lbResult; the time from the start
// of the decoding until the window has shown the filled list. Prints the
// median of the runs and a note as its last line; tallyra-bench runs it.
#include <QApplication>
#include <QListWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Figures.h"
#include "ReportData.h"
#include "gui/mainwindow/TfmMain.h"
#include "reader/TMemoryStream.h"

namespace {

constexpr std::size_t kLines = 200000;

}  // namespace

int main(int argc, char** argv) {
  using namespace tallyra;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  QApplication application(argc, argv);

  // Settings and burner staging in a folder of our own; no burner is found.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tallyra-bench-gui";
  std::filesystem::create_directories(folder);
  app::ui::TfmMainSetup setup;
  setup.SettingsFileName = (folder / "tallyra.ini").string();
  setup.BurnOptions.stagingFolder = (folder / "staging").string();
  setup.BurnOptions.program = (folder / "no-burning-program").string();
  app::ui::TfmMain window(setup);
  window.resize(800, 600);
  window.show();
  QApplication::processEvents();

  const std::string data = bench::MakeReportDataLines(kLines);
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    window.lbResult->clear();
    QApplication::processEvents();
    reader::TMemoryStream stream(data);
    const auto start = std::chrono::steady_clock::now();
    window.DecodeReport(stream);
    QApplication::processEvents();  // lays the list out and paints it
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (window.lbResult->count() != static_cast<int>(kLines)) {
      std::printf("lbResult holds %d lines, not %zu\n", window.lbResult->count(), kLines);
      return 1;
    }
  }
  std::filesystem::remove_all(folder);
  std::printf("%.4f TfmMain::DecodeReport of %zu display lines (%.1f MB) until the list is painted, "
              "offscreen; median of %d\n",
              bench::Median(seconds), kLines, static_cast<double>(data.size()) / bench::kMB, runs);
  return 0;
}
