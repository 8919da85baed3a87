// Sets an environment variable for a test's life (nullptr unsets it) and
// puts the old value back when it goes.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tallyra::testing {

class EnvGuard final {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvGuard() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace tallyra::testing
