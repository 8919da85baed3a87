// The help texts of tallyra-cli: one entry per command, from which both
// "tallyra-cli --help" (every command) and "tallyra-cli COMMAND --help"
// (that command alone, with its exit statuses) are made.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyra::cli {

struct TCommandHelp {
  /// The command as typed ("read").
  std::string Name;
  /// Its arguments; '\n' where the usage line breaks.
  std::string Arguments;
  /// What it does, lines without indentation.
  std::string Text;
  /// Its exit statuses, one sentence.
  std::string ExitStatus;
};

/// Every command, in the order the help lists them.
const std::vector<TCommandHelp>& CommandHelps();

/// The --help text: every command.
std::string HelpText();

/// The help of one command ("Usage: tallyra-cli read ..."), or nullopt
/// for a name that is no command.
std::optional<std::string> CommandHelpText(std::string_view command);

}  // namespace tallyra::cli
