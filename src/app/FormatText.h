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

/// A text read from "Strings.ini" with a placeholder that the program put
/// after it (" %s", " %d"), filled with `value`: only that last
/// `placeholder` is replaced. The translated part is data, so every "%" in
/// it, a "%s" or "%d" included, is shown as it is.
std::string FillAddedPlaceholder(const std::string& text, const std::string& placeholder,
                                 const std::string& value);

}  // namespace tallyra::app
