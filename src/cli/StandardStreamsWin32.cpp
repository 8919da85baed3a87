#include "cli/StandardStreams.h"

#include <cerrno>
#include <cstdio>

namespace tallyra::cli {

// The program's manifest makes UTF-8 the process code page: the console
// takes the texts as they are.
void SetUpStandardStreams() {}

int StandardOutputError() {
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  return failed ? (errno != 0 ? errno : EIO) : 0;
}

const char* CharsetOfLocale(const char*) { return "UTF-8"; }

}  // namespace tallyra::cli
