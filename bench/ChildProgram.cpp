/*
 * Runs other programs as child processes, with standard input from /dev/null and output and errors
 * appended to a log, and collects them when they end. A ChildProgram holds one child's pid from
 * the spawn in its constructor until Wait collects it, and its destructor interrupts and waits for
 * a child that was not yet collected. RunMeasured starts this same executable again in its
 * measuring mode, MeasureChildMain. That mode forks the program, gathers its resource usage and
 * writes status, CPU seconds and peak KB to a report file, which RunMeasured then parses.
 */
#include "ChildProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tallyra::bench {

ChildProgram::ChildProgram(const std::string& path, const std::vector<std::string>& args,
                           const std::string& logFile) {
  // The strings in this vector own the text that the pointers point into, so the vector must
  // outlive the posix_spawn call below; argv[0] is the path itself.
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Descriptor 2 becomes a copy of 1, so the child's errors go to the same log as its output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int error = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + path);
  }
}

ChildProgram::~ChildProgram() {
  // Wait sets pid_ to -1 once it has collected the child, so a child already waited on is not
  // signalled again.
  if (pid_ <= 0) return;
  Interrupt();
  Wait();
}

void ChildProgram::Interrupt() {
  if (pid_ > 0) ::kill(pid_, SIGINT);
}

int ChildProgram::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
  }
  // Marks the child as collected, so a second Wait returns -1 and the destructor does nothing.
  pid_ = -1;
  // A child ended by SIGINT (signal 2) reports 130; a child that called exit(3) reports 3.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

bool WaitForPath(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TChildUsage RunMeasured(const std::string& path, const std::vector<std::string>& args, const std::string& logFile) {
  // The report goes next to the log, for example decode.log.usage; the measurer's own output goes
  // to the same log.
  const std::string report = logFile + ".usage";
  std::vector<std::string> all{kMeasureChildOption, report, path};
  all.insert(all.end(), args.begin(), args.end());
  ChildProgram measurer("/proc/self/exe", all, logFile);
  TChildUsage usage;
  // A non-zero status here means the measurer got too few arguments, could not fork or could not
  // write the report; the program's own status is in the report.
  if (measurer.Wait() != 0) throw std::runtime_error("cannot measure " + path);
  std::ifstream in(report);
  if (!(in >> usage.Status >> usage.CpuSeconds >> usage.PeakKb)) throw std::runtime_error("no measure of " + path);
  return usage;
}

int MeasureChildMain(int argc, char** argv) {
  // argv[1] is the option, argv[2] the report and argv[3] the program; argv + 3 becomes the
  // program's argv, so its argv[0] is its path. A child whose exec fails exits with 127, and the
  // report carries that as its status.
  if (argc < 4) return 2;
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    ::execv(argv[3], argv + 3);
    ::_exit(127);
  }
  int status = 0;
  rusage used{};
  // wait4 collects this one child together with its own resource usage, so ru_maxrss is the peak
  // of that child's image alone.
  while (::wait4(pid, &status, 0, &used) < 0) {
  }
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  std::ofstream out(argv[2]);
  out << (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status)) << ' '
      << seconds(used.ru_utime) + seconds(used.ru_stime) << ' ' << used.ru_maxrss << '\n';
  return out ? 0 : 1;
}

}  // namespace tallyra::bench
