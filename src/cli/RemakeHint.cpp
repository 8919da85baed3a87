/*
 * Keeps the name the program was started under and quotes words for a POSIX shell, then builds
 * from both a command that remakes a report from its raw copy. SetInvokedAs must run before
 * RemakeHint, or the hint names "tallyra-cli".
 */
#include "cli/RemakeHint.h"

#include <string_view>

namespace tallyra::cli {

namespace {

std::string& Invoked() {
  static std::string program = "tallyra-cli";
  return program;
}

bool IsPlainShellCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("_-./:=+,@%").find(c) != std::string_view::npos;
}

}  // namespace

void SetInvokedAs(const std::string& program) {
  // An empty argv[0] leaves the earlier name in place.
  if (!program.empty()) Invoked() = program;
}

const std::string& InvokedAs() { return Invoked(); }

std::string ShellQuoted(const std::string& text) {
  // An empty text is not plain, so it comes back as '' and still counts as one shell word.
  bool plain = !text.empty();
  for (const char c : text) plain = plain && IsPlainShellCharacter(c);
  if (plain) return text;
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
      // 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string RemakeHint(const std::string& rawCopy, std::int32_t checkSumSize, const std::string& outDir) {
  return "The report's raw bytes are in " + rawCopy + "; make the report from them with: " +
         ShellQuoted(InvokedAs()) + " decode " + ShellQuoted(rawCopy) + " --checksum " +
         std::to_string(checkSumSize) + (outDir.empty() ? std::string() : " --out " + ShellQuoted(outDir)) +
         " --force";
}

}  // namespace tallyra::cli
