// Nothing is lost when the disk fills up: the settings file, a saved report
// and "Fiscal.bin" are each written to a temporary file beside the old one
// and renamed over it, so a write that runs out of room says so, leaves the
// old file exactly as it was, and leaves no temporary file behind. A file
// size limit (RLIMIT_FSIZE) stands in for the full disk: writes past it
// fail with EFBIG as they would with ENOSPC.
#include <stdexcept>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>

#include "app/ReportFile.h"
#include "app/TBaseFormCore.h"
#include "common/CurrentDirGuard.h"
#include "common/TempDir.h"
#include "sim/TSimEcr.h"

namespace tallyra::app {
namespace {

using testing::TempDir;

// Files may grow to `bytes` while the guard lives; the signal that a write
// past the limit would raise is ignored, so the write fails instead.
class FileSizeLimit final {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

class Form final : public TBaseFormCore {
 public:
  using TBaseFormCore::TBaseFormCore;
  void DecodeReport(reader::TMemoryStream&) override {}
};

struct Writer {
  const char* name;
  const char* file;  // in the folder
  // Writes the new content; throws what the program shows.
  std::function<void(const TempDir& dir)> write;
  const char* message;  // the start of the message shown
};

const std::string kOld = "old content, ten bytes and more\r\n";

const Writer kWriters[] = {
    {"Settings", "tallyra.ini",
     [](const TempDir& dir) {
       Form form(dir.File("tallyra.ini"));
       form.ComPort = "/dev/ttyUSB0";
       form.SaveSettings();
     },
     "Unable to write to "},
    {"SavedReport", "NR01.txt",
     [](const TempDir& dir) {
       SaveReportLines(dir.Path().string(), "NR01.txt",
                       {"a report line that is longer than the room left", "and another"}, true);
     },
     "Cannot create file \""},
    {"FiscalBin", "Fiscal.bin",
     [](const TempDir&) {
       sim::TSimOptions options;
       options.checkSumSize = 2;
       sim::TSimEcr ecr(options);
       ecr.ArmReport();
       // The reader's open must come after the arming, or the simulator
       // never sees the port taken over and sends nothing.
       if (!ecr.WaitFor(sim::TSimEventKind::ReportArmed)) throw std::runtime_error("simulator not armed");
       Form form;
       form.ComPort = ecr.PortPath();
       form.CheckSumSize = 2;
       form.ReadLimits = reader::TReadLimits::AllWithin(std::chrono::seconds(5));
       form.ReadReportBytes(nullptr, form.Stream);
       // The report is read and checked all the same; only the raw copy
       // is missing, and the warning says why.
       if (form.Stream.Bytes() != sim::SampleReportData()) throw std::runtime_error("the report was lost");
       if (!form.RawCopyWarning.empty()) throw std::runtime_error(form.RawCopyWarning);
     },
     "Cannot create file \""},
};

class FullDisk : public ::testing::TestWithParam<Writer> {
 protected:
  TempDir dir;
  testing::CurrentDirGuard cwd{dir.Path()};  // "Fiscal.bin" goes here
};

TEST_P(FullDisk, AFailedWriteSaysSoAndLeavesTheOldFile) {
  const Writer& w = GetParam();
  const std::string path = dir.Write(w.file, kOld);
  std::string shown;
  {
    const FileSizeLimit full(8);
    try {
      w.write(dir);
    } catch (const std::exception& error) {
      shown = error.what();
    }
  }
  EXPECT_EQ(shown.rfind(w.message, 0), 0u) << shown;
  EXPECT_EQ(TempDir::Read(path), kOld);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    ++files;
    EXPECT_EQ(entry.path().filename().string(), w.file) << "left behind";
  }
  EXPECT_EQ(files, 1u);

  // With room again the same write goes through.
  w.write(dir);
  EXPECT_NE(TempDir::Read(path), kOld);
}

INSTANTIATE_TEST_SUITE_P(EveryFileThatIsReplaced, FullDisk, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tallyra::app
