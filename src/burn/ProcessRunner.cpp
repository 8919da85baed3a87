/*
 * Starts the program with posix_spawnp, with its stdout and stderr joined into one pipe, then
 * reads that pipe until end of file. It sends SIGINT once when stop is seen, and finally reaps the
 * child with waitpid. Every early failure is returned as startError, with exitCode left at -1.
 */
#include "burn/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tallyra::burn {
namespace {

// Owns one descriptor and closes it on Reset or destruction. Reset lets the write end be closed
// early.
class Fd final {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

/// A posix_spawn settings object, set up and destroyed with it.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnSettings final {
 public:
  // Destroy runs only after a successful init, as ok_ records.
  SpawnSettings() { ok_ = Init(&settings_) == 0; }
  ~SpawnSettings() {
    if (ok_) Destroy(&settings_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  bool Ok() const { return ok_; }
  T* Get() { return &settings_; }

 private:
  T settings_{};
  bool ok_ = false;
};

using SpawnFileActions = SpawnSettings<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init,
                                       ::posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnSettings<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

}  // namespace

TProcessResult TSpawnProcessRunner::Run(const std::vector<std::string>& arguments, const TProcessWatch& watch) {
  TProcessResult result;
  if (arguments.empty()) {
    result.startError = EINVAL;
    return result;
  }
  int pipeEnds[2];
  // Creating the pipe with O_CLOEXEC sets the flag atomically. Because of that, a program spawned
  // at the same moment from another thread cannot inherit these ends.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    result.startError = errno;
    return result;
  }
  Fd readEnd(pipeEnds[0]);
  Fd writeEnd(pipeEnds[1]);

  SpawnFileActions actions;
  SpawnAttributes attributes;
  if (!actions.Ok() || !attributes.Ok()) {
    // Init failure is reported as ENOMEM.
    result.startError = ENOMEM;
    return result;
  }
  // The child's descriptors 1 and 2 lose the close-on-exec flag through
  // dup2; both pipe ends themselves close on exec.
  int error = ::posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = ::posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
  if (error == 0) error = ::posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDERR_FILENO);
  sigset_t noSignals;
  sigset_t defaultSignals;
  sigemptyset(&noSignals);
  sigemptyset(&defaultSignals);
  sigaddset(&defaultSignals, SIGPIPE);
  sigaddset(&defaultSignals, SIGINT);
  if (error == 0) error = ::posix_spawnattr_setsigmask(attributes.Get(), &noSignals);
  // Without this, a SIGINT that the parent ignores would stay ignored across exec, and the stop
  // request would do nothing.
  if (error == 0) error = ::posix_spawnattr_setsigdefault(attributes.Get(), &defaultSignals);
  if (error == 0) {
    error = ::posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (error != 0) {
    result.startError = error;
    return result;
  }

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  error = ::posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
  if (error != 0) {
    result.startError = error;
    return result;
  }
  // The parent's copy of the write end must close here. Otherwise read never sees end of file,
  // because this process would still hold a writer.
  writeEnd.Reset();

  char buffer[4096];
  bool stopSent = false;
  for (;;) {
    // The stop flag is looked at before every poll, so a silent program is checked about every
    // kStopPollMs. After SIGINT, reading goes on until the program closes its output.
    if (!stopSent && watch.stop != nullptr && watch.stop->load()) {
      ::kill(pid, SIGINT);
      stopSent = true;
    }
    pollfd ready{readEnd.Get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, kStopPollMs);
    // A timeout or an interrupted poll loops back to look at the stop flag again.
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    if (polled < 0) break;
    const ssize_t got = ::read(readEnd.Get(), buffer, sizeof buffer);
    if (got > 0) {
      result.output.append(buffer, static_cast<std::size_t>(got));
      if (watch.onOutput) watch.onOutput(std::string_view(buffer, static_cast<std::size_t>(got)));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  readEnd.Reset();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A waitpid error other than EINTR returns startError 0 with exitCode -1.
    if (errno != EINTR) return result;
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A program killed by SIGINT (2) reports 130.
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace tallyra::burn
