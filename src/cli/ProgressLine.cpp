#include "cli/ProgressLine.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "i18n/CodePage1250.h"

namespace tallyra::cli {

namespace {
// A terminal line is redrawn at most this often (the reader publishes a
// text for every byte), a log gets a line at most once a second.
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);
constexpr auto kLogInterval = std::chrono::seconds(1);

// The line is redrawn with a carriage return and the erase sequence only
// on a terminal that knows them: not on one whose TERM is "dumb" (an
// editor's shell buffer), which gets a line a second as a log does.
bool RedrawsInPlace(int fd) {
  const char* term = std::getenv("TERM");
  return ::isatty(fd) == 1 && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

}  // namespace

// Standard error may be a stream of the program's own (see
// StandardStreams.h) whose descriptor the stream does not know.
ProgressLine::ProgressLine(std::FILE* out)
    : out_(out), terminal_(RedrawsInPlace(out == stderr ? STDERR_FILENO : ::fileno(out))) {}

void ProgressLine::Show(const std::string& text) {
  last_ = text;
  lastWritten_ = false;
  const auto now = std::chrono::steady_clock::now();
  if (!shown_ || now - lastWrite_ >= (terminal_ ? kRedrawInterval : kLogInterval)) {
    Write(text);
    lastWrite_ = now;
  }
}

void ProgressLine::Finish() {
  if (!shown_) return;
  if (!lastWritten_) Write(last_);
  if (terminal_) std::fputc('\n', out_);
  std::fflush(out_);
  shown_ = false;
}

void ProgressLine::Write(const std::string& text) {
  // Status texts come from "Strings.ini", which is UTF-8 like the terminal.
  const std::string& shown = text;
  if (terminal_) {
    // Back to the start of the line, the text, the rest of the line cleared.
    std::fprintf(out_, "\r%s\x1b[K", shown.c_str());
  } else {
    std::fprintf(out_, "%s\n", shown.c_str());
  }
  std::fflush(out_);
  shown_ = true;
  lastWritten_ = true;
}

}  // namespace tallyra::cli
