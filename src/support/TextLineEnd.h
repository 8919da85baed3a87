// The line end of the text files the programs write for themselves (the
// settings file, the log): the platform's own, LF on Linux and CR LF on
// Windows. Both are read everywhere. A settings file that already has
// lines keeps the line end it uses; the saved report is not one of these
// files (it is always CR LF, as the ECR's lines are).
#pragma once

namespace tallyra::support {

/// "\n" on Linux, "\r\n" on Windows.
const char* TextLineEnd();

}  // namespace tallyra::support
