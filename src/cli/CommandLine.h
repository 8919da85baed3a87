// The arguments of tallyra-cli: one subcommand and its options.
#pragma once

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "cli/BurnCommand.h"
#include "cli/DecodeCommand.h"
#include "cli/DetectCommand.h"
#include "cli/ReadCommand.h"
#include "cli/SimulateCommand.h"
#include "cli/VerifyCommand.h"

namespace tallyra::cli {

/// Wrong arguments; the message says which.
class TUsageError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct THelpCommand {
  /// The command whose help was asked for ("read --help"); empty: every
  /// command's.
  std::string Command;
};
struct TVersionCommand {};
struct TPortsCommand {};

/// One command of tallyra-cli with its options, as the arguments name it.
using TCommand = std::variant<THelpCommand, TVersionCommand, TReadOptions, TDecodeOptions, TSimulateOptions,
                              TDemoOptions, TPortsCommand, TBurnOptions, TDetectOptions, TVerifyOptions>;

/// Parses the arguments after the program name. Options take their value
/// as the next argument or after "=" ("--port COM2", "--port=COM2").
/// Throws TUsageError.
TCommand ParseCommandLine(const std::vector<std::string>& args);

}  // namespace tallyra::cli
