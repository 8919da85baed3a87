/*
 * Runs the desktop benchmark program as a child with the run count and collects its log. It turns
 * the last non-empty log line into one figure in seconds. The figure is skipped when the program
 * is absent, exits non-zero or leaves no line.
 */
#include "ListFill.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ChildProgram.h"

namespace tallyra::bench {

std::vector<TFigure> ListFillFigures(const TOptions& options) {
  TFigure figure{"200,000 report lines decoded into `lbResult` (offscreen)", 0, "s", 1.0, false};
  if (!std::filesystem::exists(options.GuiBenchPath)) {
    figure.Skipped = "desktop program not built (TALLYRA_BUILD_GUI)";
    return {figure};
  }
  const std::string log = (std::filesystem::current_path() / "list-fill.log").string();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ChildProgram program(options.GuiBenchPath, {"--runs", std::to_string(options.Runs)}, log);
  const int status = program.Wait();
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The last line: "<median seconds> <note>".
  std::string last;
  for (std::string line; std::getline(text, line);) {
    if (!line.empty()) last = line;
  }
  if (status != 0 || last.empty()) {
    figure.Skipped = "tallyra-bench-gui failed (status " + std::to_string(status) + "): " + last;
    return {figure};
  }
  // A last line "0.84 median of 3" gives Value 0.84 and Note "median of 3"; std::ws drops the
  // space between them.
  std::istringstream fields(last);
  fields >> figure.Value;
  std::getline(fields >> std::ws, figure.Note);
  return {figure};
}

}  // namespace tallyra::bench
