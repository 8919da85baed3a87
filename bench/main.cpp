// tallyra-bench: measures the figures of the performance budget and prints
// them as one table (median, budget, ratio median/budget, whether the
// budget holds). Run it through ./scripts/bench, which builds it in
// Release. Line figures talk to the simulated ECR over pseudo-terminals;
// the program works in a temporary folder of its own.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "CliDecode.h"
#include "CliRead.h"
#include "DetectScan.h"
#include "Figures.h"
#include "InProcess.h"
#include "ListFill.h"
#include "Options.h"
#include "PollCost.h"
#include "ReaderIngest.h"
#include "ReadsAtOnce.h"
#include "TakeWindows.h"

namespace tallyra::bench {

// An empty Only list selects every group; otherwise a group runs only if some --only named it, so
// naming a group twice changes nothing.
bool TOptions::Wants(const std::string& group) const {
  return Only.empty() || std::find(Only.begin(), Only.end(), group) != Only.end();
}

namespace {

// Printed on stderr when Parse fails; the group names are the ones that Run passes to Wants.
constexpr const char* kUsage =
    "usage: tallyra-bench [--runs N] [--only GROUP]... [--ingest-bytes N] [--show-cost-us N]\n"
    "                     [--poll-seconds N] [--cli PATH] [--gui-bench PATH]\n"
    "groups: crc decode ingest cli long poll list detect windows many\n";

// Resolving /proc/self/exe finds the folder of the running program even when it was started
// through a link or a relative path; only if that fails does the folder of argv[0] serve, e.g.
// "build/tallyra-bench" gives "build/tallyra-cli".
std::string Beside(const char* argv0, const std::string& name) {
  std::error_code error;
  const auto self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return (std::filesystem::path(argv0).parent_path() / name).string();
  return (self.parent_path() / name).string();
}

// Every option takes a value, so an option at the end without one, or an unknown option, makes the
// whole parse fail. atoi yields 0 for a non-number, so "--runs x" becomes 1 through the max. A
// repeated option overrides the earlier one, except --only, which collects every group named.
bool Parse(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--runs") {
      options.Runs = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--only") {
      options.Only.push_back(value);
    } else if (arg == "--ingest-bytes") {
      options.IngestBytes = std::strtoull(value.c_str(), nullptr, 10);
    } else if (arg == "--show-cost-us") {
      options.ShowCostUs = std::atoi(value.c_str());
    } else if (arg == "--poll-seconds") {
      options.PollSeconds = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--cli") {
      options.CliPath = value;
    } else if (arg == "--gui-bench") {
      options.GuiBenchPath = value;
    } else {
      return false;
    }
  }
  // The defaults are filled only after the loop, so an explicit --cli or --gui-bench always wins.
  if (options.CliPath.empty()) options.CliPath = Beside(argv[0], "tallyra-cli");
  if (options.GuiBenchPath.empty()) options.GuiBenchPath = Beside(argv[0], "tallyra-bench-gui");
  return true;
}

// A temporary working folder ("Fiscal.bin" and report files land there),
// removed again at the end.
class WorkFolder final {
 public:
  // mkdtemp replaces the XXXXXX in place, hence the writable string. Making the folder the current
  // directory is what lets relative file names such as "Fiscal.bin" land inside it. The
  // runtime_error is caught in main, which then exits with 1.
  WorkFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallyra-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  // The current directory moves to "/" before the folder is removed, and the error_code overloads
  // keep the destructor from throwing.
  ~WorkFolder() {
    std::error_code error;
    std::filesystem::current_path("/", error);
    std::filesystem::remove_all(path_, error);
  }
  // Copying is deleted so that no two objects remove the same folder.
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

 private:
  std::filesystem::path path_;
};

void Append(std::vector<TFigure>& to, std::vector<TFigure> figures) {
  for (TFigure& f : figures) to.push_back(std::move(f));
}

// The folder lives for the whole run and goes when Run returns or throws. InProcessFigures is
// called whatever the options; every other group runs only if Wants selects it, in this fixed
// order, which is the order of the table.
int Run(const TOptions& options) {
  WorkFolder folder;
  std::vector<TFigure> figures = InProcessFigures(options);
  if (options.Wants("ingest")) Append(figures, ReaderIngestFigures(options));
  if (options.Wants("decode")) Append(figures, CliDecodeFigures(options));
  if (options.Wants("cli")) Append(figures, CliReadFigures(options));
  if (options.Wants("long")) Append(figures, LongReadFigures(options));
  if (options.Wants("poll")) Append(figures, PollCostFigures(options));
  if (options.Wants("list")) Append(figures, ListFillFigures(options));
  if (options.Wants("detect")) Append(figures, DetectScanFigures(options));
  if (options.Wants("windows")) Append(figures, TakeWindowFigures(options));
  if (options.Wants("many")) Append(figures, ReadsAtOnceFigures(options));

  std::printf("\n%s\nratio = median / budget: a budget marked >= holds at 1 or more, one marked <= at 1 "
              "or less. 1 MB = 2^20 bytes.\n\n",
              FormatTable(figures).c_str());
  for (const TFigure& f : figures) {
    if (!f.Note.empty()) std::printf("- %s: %s\n", f.Name.c_str(), f.Note.c_str());
  }
  // The exit status is 0 when every figure holds its budget or carries a reason in Skipped; an
  // empty list also gives 0, and any broken budget gives 1.
  const bool all = std::all_of(figures.begin(), figures.end(),
                               [](const TFigure& f) { return f.Holds() || !f.Skipped.empty(); });
  return all ? 0 : 1;
}

}  // namespace
}  // namespace tallyra::bench

// The child option is checked before Parse, which would reject it as unknown; the same program
// then serves as the measured child. Exit codes: 2 for a usage error, 1 for an exception or a
// broken budget.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == tallyra::bench::kMeasureChildOption) {
    return tallyra::bench::MeasureChildMain(argc, argv);
  }
  tallyra::bench::TOptions options;
  if (!tallyra::bench::Parse(argc, argv, options)) {
    std::fputs(tallyra::bench::kUsage, stderr);
    return 2;
  }
  try {
    return tallyra::bench::Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tallyra-bench: %s\n", e.what());
    return 1;
  }
}
