// The arguments of tallyra-cli: one subcommand and its options.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/BurnCommand.h"
#include "cli/DecodeCommand.h"
#include "cli/DetectCommand.h"
#include "cli/ReadCommand.h"
#include "cli/SimulateCommand.h"

namespace tallyra::cli {

/// Wrong arguments; the message says which.
class TUsageError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TCommand { Help, Version, Read, Decode, Simulate, Demo, Ports, Burn, Detect };

struct TCommandLine {
  TCommand Command = TCommand::Help;
  TReadOptions Read;
  TDecodeOptions Decode;
  TSimulateOptions Simulate;
  TBurnOptions Burn;
  TDetectOptions Detect;
  /// help: the command whose help was asked for ("read --help"); empty:
  /// every command's.
  std::string HelpCommand;
  /// demo: the folder of the saved report; empty: the program's folder.
  std::string DemoOutDir;
};

/// Parses the arguments after the program name. Options take their value
/// as the next argument or after "=" ("--port COM2", "--port=COM2").
/// Throws TUsageError.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace tallyra::cli
