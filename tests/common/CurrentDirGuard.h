// Makes a folder the process's current directory for the guard's lifetime
// and goes back to the previous one afterwards.
#pragma once

#include <filesystem>

namespace tallyra::testing {

class CurrentDirGuard final {
 public:
  explicit CurrentDirGuard(const std::filesystem::path& dir)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirGuard() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  CurrentDirGuard(const CurrentDirGuard&) = delete;
  CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace tallyra::testing
