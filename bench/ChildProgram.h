// Another program run as a child process, its output sent to a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tallyra::bench {

class ChildProgram final {
 public:
  /// Starts `path` with `args`; standard output and error go to `logFile`.
  /// Throws std::runtime_error when it cannot be started.
  ChildProgram(const std::string& path, const std::vector<std::string>& args,
               const std::string& logFile);
  /// Interrupts a child that still runs (as Ctrl-C would) and waits for it.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  /// Waits for the child to end; its exit status (128 + signal when a
  /// signal ended it).
  int Wait();
  /// Sends SIGINT.
  void Interrupt();

 private:
  pid_t pid_ = -1;
};

/// Waits until `path` exists (a child's link, say); false after `limit`.
bool WaitForPath(const std::filesystem::path& path, std::chrono::milliseconds limit);
/// What a program run by RunMeasured used.
struct TChildUsage {
  int Status = -1;
  double CpuSeconds = 0;  // user and system
  long PeakKb = 0;        // its peak resident set
};

/// Runs `path` with `args` to its end and measures it. A child started
/// straight from this process would count this process's memory as its
/// own peak (the kernel keeps the peak of the image it replaced), so a
/// fresh copy of this program starts it and reports (MeasureChildMain).
TChildUsage RunMeasured(const std::string& path, const std::vector<std::string>& args, const std::string& logFile);

/// The body of `tallyra-bench --measure-child REPORT PROGRAM ARGS...`:
/// runs PROGRAM and writes its status, processor seconds and peak KB to
/// REPORT. The exit status is 0 when the report was written.
int MeasureChildMain(int argc, char** argv);

/// The option that starts MeasureChildMain.
inline constexpr const char* kMeasureChildOption = "--measure-child";

}  // namespace tallyra::bench
