// Fills the "%s" and "%d" placeholders of a message text in one pass, so
// that an argument which itself contains "%s" (a path, a text from the
// ECR) is copied as it is and never read as a placeholder.
#pragma once

#include <initializer_list>
#include <string>

namespace tallyra::app {

/// `format` with its placeholders ("%s" or "%d") replaced, in order, by
/// `args` (a number is passed already as its decimal text); "%%" gives
/// one "%". A placeholder without an argument is left as it is; anything
/// else is copied unchanged.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args);

}  // namespace tallyra::app
