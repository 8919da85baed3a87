// Points the process's log at a temporary folder for the life of the
// object, so that a test can read back the lines the code under test wrote.
#pragma once

#include <string>

#include "common/TempDir.h"
#include "support/Log.h"
#include "support/ProgramPath.h"

namespace tallyra::testing {

class LogCapture final {
 public:
  LogCapture() {
    support::CloseLog();
    support::OverrideProgramPath(dir_.File("tallyra_test"));
    support::OpenLog();
  }
  ~LogCapture() {
    support::CloseLog();
    support::OverrideProgramPath("");
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// Everything written to the log so far.
  std::string Text() const { return TempDir::Read(dir_.File("tallyra_test.log")); }
  bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
  /// How many times `part` occurs in the log.
  int Count(const std::string& part) const {
    const std::string text = Text();
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

 private:
  TempDir dir_;
};

}  // namespace tallyra::testing
