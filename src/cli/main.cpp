// tallyra-cli: the command-line program. See HelpText for its commands.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "cli/CommandHelp.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/RemakeHint.h"
#include "cli/SerialPortList.h"
#include "cli/StandardStreams.h"
#include "support/FileLocations.h"
#include "support/Log.h"
#include "support/ProgramPath.h"
#include "support/TrsFileVersion.h"

namespace {

using namespace tallyra;

int ListPorts() {
  for (const std::string& port : cli::ListSerialPorts()) {
    const std::string com = cli::ComNameOf(port);
    std::printf(com.empty() ? "%s\n" : "%s (%s)\n", port.c_str(), com.c_str());
  }
  return cli::kExitOk;
}

// The help text (of every command, or of `command`), then the files this
// copy uses: beside the program, or for an installed copy in the user's
// folders.
int ShowHelp(const std::string& command) {
  std::fputs((command.empty() ? cli::HelpText() : *cli::CommandHelpText(command)).c_str(), stdout);
  std::string files = support::FilesInUseText(support::SettingsFilePath());
  for (std::size_t at = 0; (at = files.find('\n', at)) != std::string::npos; at += 3) files.replace(at, 1, "\n  ");
  std::printf("\nFiles of this copy:\n  %s\n", files.c_str());
  return cli::kExitOk;
}

int ShowVersion() {
  std::printf("tallyra-cli %s\n", support::GetFileVersionText(support::ProgramPath()).c_str());
  return cli::kExitOk;
}

// Each command's runner, picked by the type of the parsed command.
template <class... Runners>
struct Dispatch : Runners... {
  using Runners::operator()...;
};

int RunCommand(const cli::TCommand& command) {
  return std::visit(Dispatch{[](const cli::THelpCommand& help) { return ShowHelp(help.Command); },
                             [](const cli::TVersionCommand&) { return ShowVersion(); },
                             [](const cli::TReadOptions& read) { return cli::RunRead(read); },
                             [](const cli::TDecodeOptions& decode) { return cli::RunDecode(decode); },
                             [](const cli::TSimulateOptions& simulate) { return cli::RunSimulate(simulate); },
                             [](const cli::TDemoOptions& demo) { return cli::RunDemo(demo); },
                             [](const cli::TPortsCommand&) { return ListPorts(); },
                             [](const cli::TBurnOptions& burn) { return cli::RunBurn(burn); },
                             [](const cli::TDetectOptions& detect) { return cli::RunDetect(detect); },
                             [](const cli::TVerifyOptions& verify) { return cli::RunVerify(verify); }},
                    command);
}

int Run(const std::vector<std::string>& args) {
  cli::TCommand command;
  try {
    command = cli::ParseCommandLine(args);
  } catch (const cli::TUsageError& e) {
    std::fprintf(stderr, "tallyra-cli: %s\nTry 'tallyra-cli --help'.\n", e.what());
    return cli::kExitUsage;
  }
  cli::CatchInterrupts();
  const int status = RunCommand(command);
  // Whichever signal ended the command gives the status: 128 + its number.
  return status == cli::kExitInterrupted ? cli::InterruptedExitStatus() : status;
}

// A command whose output could not be written fails: status 1 with the
// system's reason, but no message for a closed pipe (the reader has gone,
// as with "| head").
int FinishOutput(int status) {
  const int error = cli::StandardOutputError();
  if (error == 0) return status;
  if (error != EPIPE) std::fprintf(stderr, "tallyra-cli: cannot write the output: %s\n", std::strerror(error));
  return status == cli::kExitOk ? cli::kExitFailure : status;
}

}  // namespace

int main(int argc, char** argv) {
  tallyra::cli::SetUpStandardStreams();
  tallyra::support::LogSession log;
  int status;
  try {
    if (argc > 0) tallyra::cli::SetInvokedAs(argv[0]);
    status = Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    tallyra::support::LogException("tallyra-cli", e);
    std::fprintf(stderr, "%s\n", e.what());
    status = tallyra::cli::kExitFailure;
  }
  return FinishOutput(status);
}
