// The end of a read and of a decoding alike: the report's lines go to
// standard output and the report file is saved, as the desktop program
// saves it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "cli/OutputOptions.h"
#include "reader/TMemoryStream.h"

namespace tallyra::cli {

/// Decodes the data bytes (the raw bytes without their sum), prints the
/// lines (control characters shown visibly) and saves the report file
/// with, unless output.RawCopy is off, `rawBytes` (the data and the sum as
/// they came) as its raw copy NAME.bin, and their SHA256SUMS entries.
/// A report with a zero byte is shown up to it, and a warning on standard
/// error says where it is and that `rawCopy` keeps the bytes after it; a
/// report without display lines fails and nothing is saved.
/// Returns the exit status; a failure's message goes to standard error,
/// followed, when the report cannot be saved, by `remakeHint`: how to make
/// it again from the raw bytes (none when the bytes came from such a
/// copy). An interrupt that arrives before the file is written saves
/// nothing, and ends the decoding or the printing of a long report at
/// once. The data bytes are the first `dataSize` bytes of `rawBytes`; when
/// no raw copy is kept they are freed once decoded, so that a large report
/// is never held three times over (bytes, lines and file); nor are they
/// when `readRawAgain` can give them again for their copy (decode reads
/// its file once more; a file changed meanwhile fails the save).
int ShowAndSaveReport(std::string rawBytes, std::size_t dataSize, const TOutputOptions& output,
                      const std::string& rawCopy, const std::optional<std::string>& remakeHint = std::nullopt,
                      const std::function<std::string()>& readRawAgain = {});

/// Prints `text` and a line end to standard error.
void PrintMessage(const std::string& text);

}  // namespace tallyra::cli
