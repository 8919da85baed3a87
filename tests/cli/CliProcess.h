// Runs tallyra-cli as a separate process with its own current directory,
// collects what it writes to standard output and standard error, and can
// interrupt it as Ctrl-C would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tallyra::testing {

class CliProcess final {
 public:
  /// Starts `program` with `args` in the folder `cwd`.
  CliProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::close_range(3, ~0U, 0);  // nothing of the test's own (pseudo-terminals) leaks in
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    collector_ = std::thread([this, o = out[0], e = err[0]] { Collect(o, e); });
  }
  ~CliProcess() {
    if (!waited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  /// Sends SIGINT, as Ctrl-C in a terminal would.
  void Interrupt() { ::kill(pid_, SIGINT); }
  void Signal(int signal) { ::kill(pid_, signal); }

  /// Waits for the end; returns the exit status (128 + signal when killed).
  int Wait() {
    if (!waited_) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      collector_.join();
      waited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

  std::string Out() const {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::string Err() const {
    std::lock_guard lock(mutex_);
    return err_;
  }

  /// Waits until standard error holds `part`, or the process has ended.
  bool WaitForErr(const std::string& part, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        if (err_.find(part) != std::string::npos) return true;
        if (closed_) return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  void Collect(int out, int err) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          std::lock_guard lock(mutex_);
          (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        } else {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

  pid_t pid_ = -1;
  std::thread collector_;
  mutable std::mutex mutex_;
  std::string out_;
  std::string err_;
  bool closed_ = false;
  bool waited_ = false;
  int status_ = -1;
};

/// What a finished run of the program came to.
struct CliResult {
  int Status;
  std::string Out;
  std::string Err;
};

/// Runs `program` with `args` in the folder `cwd` to its end.
inline CliResult RunCli(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  CliProcess process(program, args, cwd);
  const int status = process.Wait();
  return {status, process.Out(), process.Err()};
}

}  // namespace tallyra::testing
