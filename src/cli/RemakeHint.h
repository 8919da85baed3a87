// How to make a report again from the raw copy of a read, as a command the
// user can paste into a shell: the program named as it was started, every
// path quoted for the shell where it needs it.
#pragma once

#include <cstdint>
#include <string>

namespace tallyra::cli {

/// Remembers how the program was started (argv[0]); "tallyra-cli" until set.
void SetInvokedAs(const std::string& program);
const std::string& InvokedAs();

/// `text` as one shell word: unchanged when it holds only characters that
/// no shell treats specially, otherwise in single quotes (a quote inside
/// written as '\'').
std::string ShellQuoted(const std::string& text);

/// "The report's raw bytes are in RAW; make the report from them with:
/// PROGRAM decode RAW --checksum N [--out DIR] --force".
std::string RemakeHint(const std::string& rawCopy, std::int32_t checkSumSize, const std::string& outDir);

}  // namespace tallyra::cli
