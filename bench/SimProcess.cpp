/*
 * Forks a child that runs the simulated ECR and talks to it over two pipes. The child writes its
 * port path and a newline, then blocks on the control pipe. Finish closes that pipe, which gives
 * the child end-of-file. It then reads the child's summary, closes the result pipe and reaps the
 * child. Each handle is reset to -1, so later calls return an empty string.
 */
#include "SimProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace tallyra::bench {

namespace {

// Loops because write may take fewer bytes than asked; a zero or negative return gives up.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The child's side: port path and newline on `out` once the simulator
// runs, then, when `control` closes, the summary.
[[noreturn]] void RunChild(const sim::TSimOptions& options, const SimProcess::Prepare& prepare,
                           const SimProcess::Summary& summary, int out, int control) {
  int status = 0;
  try {
    sim::TSimEcr ecr(options);
    if (prepare) prepare(ecr);
    if (!WriteAll(out, ecr.PortPath() + "\n")) status = 1;
    char byte = 0;
    // Blocks until the parent closes its end; any bytes read are discarded, and only end-of-file
    // or an error leaves the loop.
    while (::read(control, &byte, 1) > 0) {
    }
    if (summary && !WriteAll(out, summary(ecr))) status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "simulated ECR: %s\n", e.what());
    status = 1;
  }
  ::close(out);
  ::_exit(status);
}

}  // namespace

SimProcess::SimProcess(sim::TSimOptions options, Prepare prepare, Summary summary) {
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> control{-1, -1};
  if (::pipe(out.data()) != 0 || ::pipe(control.data()) != 0) {
    for (int fd : {out[0], out[1]}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::runtime_error("pipe failed");
  }
  // Flushes stdio buffers so text buffered before the fork is not written twice, once by each
  // process.
  std::fflush(nullptr);
  child_ = ::fork();
  if (child_ == 0) {
    ::close(out[0]);
    ::close(control[1]);
    RunChild(options, prepare, summary, out[1], control[0]);
  }
  ::close(out[1]);
  ::close(control[0]);
  control_ = control[1];
  result_ = out[0];
  if (child_ < 0) {
    Finish();
    throw std::runtime_error("fork failed");
  }
  char byte = 0;
  while (::read(result_, &byte, 1) == 1 && byte != '\n') portPath_ += byte;
  // No newline means the child ended before handing back a port path.
  if (byte != '\n') {
    Finish();
    throw std::runtime_error("the simulated ECR did not start");
  }
}

SimProcess::~SimProcess() { Finish(); }

std::string SimProcess::Finish() {
  if (control_ >= 0) ::close(control_);
  control_ = -1;
  std::string text;
  if (result_ >= 0) {
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(result_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(result_);
    result_ = -1;
  }
  if (child_ > 0) ::waitpid(child_, nullptr, 0);
  child_ = -1;
  return text;
}

}  // namespace tallyra::bench
