// FUZZ_CHECK: a property that every input must keep; a broken one aborts,
// so that libFuzzer keeps the input as a crash. WorkInMemoryFolder: for
// targets that write files into the current directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

namespace tallyra::fuzz {

/// Makes a fresh folder in memory (/dev/shm) the current directory, so that
/// the files a target writes cost no disk writes; it goes at the exit.
inline void WorkInMemoryFolder() {
  static char folder[] = "/dev/shm/tallyra-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
}

}  // namespace tallyra::fuzz
