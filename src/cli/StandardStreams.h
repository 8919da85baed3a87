// Standard output and standard error of tallyra-cli as the user's locale
// wants them. The program's texts are UTF-8 (the strings files, the report
// lines as decoded); a locale whose character set is another one
// (pl_PL.ISO-8859-2, C) gets them converted to it, and a character that set
// cannot show becomes '?'. Files the program saves are not touched.
//
// A write to standard output that fails (a full disk, a closed pipe) does
// not end the program at once (SIGPIPE is ignored): the command finishes,
// and FinishStandardOutput says so at the end.
#pragma once

namespace tallyra::cli {

/// Puts standard output and standard error behind the conversion; call
/// once, before anything is written.
void SetUpStandardStreams();

/// Flushes standard output and returns the system's error number of its
/// first failed write, or 0 when everything was written.
int StandardOutputError();

/// The name of the character set of a locale: the locale's own when the
/// system has it, else the part of its name after '.' ("ISO-8859-2" of
/// "pl_PL.ISO-8859-2@euro"), else "ANSI_X3.4-1968" (ASCII), that of "C".
const char* CharsetOfLocale(const char* locale);

}  // namespace tallyra::cli
