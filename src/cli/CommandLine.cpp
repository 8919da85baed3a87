#include "cli/CommandLine.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <regex>

#include "link/EcrWire.h"
#include "link/NetworkPortName.h"

namespace tallyra::cli {

namespace {

/// Walks the arguments of one subcommand.
class Arguments final {
 public:
  Arguments(const std::vector<std::string>& args, std::size_t from) : args_(args), next_(from) {}

  /// The next option, or nullopt at the end. An argument that is no
  /// option is an error.
  std::optional<std::string> NextOption() {
    if (pending_) throw TUsageError("option " + option_ + " takes no value");
    if (next_ >= args_.size()) return std::nullopt;
    const std::string& arg = args_[next_++];
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) throw TUsageError("unexpected argument '" + arg + "'");
    const std::size_t equals = arg.find('=');
    option_ = arg.substr(0, equals);
    pending_.reset();
    if (equals != std::string::npos) pending_ = arg.substr(equals + 1);
    return option_;
  }

  /// The option's value: after "=" or the next argument.
  std::string Value() {
    if (pending_) {
      std::string value = std::move(*pending_);
      pending_.reset();
      return value;
    }
    if (next_ >= args_.size()) throw TUsageError("option " + option_ + " needs a value");
    return args_[next_++];
  }

  const std::string& Option() const { return option_; }

 private:
  const std::vector<std::string>& args_;
  std::size_t next_;
  std::string option_;
  std::optional<std::string> pending_;
};

std::int32_t PositiveNumber(const std::string& option, const std::string& text) {
  static const std::regex digits("[0-9]{1,10}");
  if (std::regex_match(text, digits)) {
    const long long value = std::stoll(text);
    if (value > 0 && value <= std::numeric_limits<std::int32_t>::max()) return static_cast<std::int32_t>(value);
  }
  throw TUsageError(option + " needs a positive number, not '" + text + "'");
}

// Only the speeds of the line's preamble table can carry the ECR's block
// protocol; any other would open the port and then find no ECR.
std::int32_t LineSpeed(const std::string& option, const std::string& text) {
  static const std::regex digits("[0-9]{1,10}");
  if (std::regex_match(text, digits)) {
    const long long value = std::stoll(text);
    for (const link::PreambleRow& row : link::kPreambleTable) {
      if (row.speed == value) return row.speed;
    }
  }
  throw TUsageError(option + " is one of " + link::PreambleSpeedList() + ", not '" + text + "'");
}

// A report number of --z: digits only. Whether the number is a report
// number at all (not 0, not too large) is the report check's to say.
std::string ReportNumber(const std::string& text) {
  static const std::regex digits("[0-9]+");
  if (!std::regex_match(text, digits)) {
    throw TUsageError("--z takes two report numbers, FIRST and LAST; '" + text + "' is not a number");
  }
  return text;
}

/// Milliseconds from 0 to 60000.
std::int32_t Milliseconds(const std::string& option, const std::string& text) {
  static const std::regex digits("[0-9]{1,5}");
  if (std::regex_match(text, digits)) {
    const long value = std::stol(text);
    if (value <= 60000) return static_cast<std::int32_t>(value);
  }
  throw TUsageError(option + " needs milliseconds from 0 to 60000, not '" + text + "'");
}

std::int32_t CheckSumSize(const std::string& text) {
  if (text == "2" || text == "4") return text[0] - '0';
  throw TUsageError("--checksum is 2 or 4, not '" + text + "'");
}

// DD.MM.YYYY (day and month may have one digit), a day of the calendar.
std::chrono::year_month_day Date(const std::string& text) {
  static const std::regex form("([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4})");
  std::smatch m;
  if (!std::regex_match(text, m, form)) throw TUsageError("a date is DD.MM.YYYY, not '" + text + "'");
  const std::chrono::year_month_day date{std::chrono::year{std::stoi(m[3])},
                                         std::chrono::month{static_cast<unsigned>(std::stoi(m[2]))},
                                         std::chrono::day{static_cast<unsigned>(std::stoi(m[1]))}};
  if (!date.ok()) throw TUsageError("--dates: " + text + " is not a day of the calendar");
  return date;
}

// MM.YYYY as the dialog's month edit holds it: a one-digit month stands
// after a blank.
std::string MonthText(const std::string& text) {
  static const std::regex form("([0-9 ]?[0-9])\\.([0-9]{4})");
  std::smatch m;
  if (!std::regex_match(text, m, form)) throw TUsageError("--month is MM.YYYY, not '" + text + "'");
  const std::string month = m[1].length() == 1 ? " " + m[1].str() : m[1].str();
  return month + "." + m[2].str();
}

// A path given with a folder part but not from the root is taken from the
// current directory; a bare name ("COM2", "ttyUSB0") is a port name, and
// so is a network port name ("tcp://HOST:PORT", "rfc2217://HOST:PORT").
std::string PortName(const std::string& text) {
  if (text.empty()) throw TUsageError("--port needs a port name");
  if (link::IsNetworkPortName(text)) {
    if (!link::ParseNetworkPortName(text)) {
      throw TUsageError("--port: a network port is tcp://HOST:PORT or rfc2217://HOST:PORT, not '" + text + "'");
    }
    return text;
  }
  if (text[0] != '/' && text.find('/') != std::string::npos) {
    return std::filesystem::absolute(text).lexically_normal().string();
  }
  return text;
}

TDetectOptions ParseDetect(Arguments& a) {
  static const std::regex number("[0-9]{1,2}");
  TDetectOptions detect;
  while (const auto option = a.NextOption()) {
    if (*option == "--port") {
      detect.Ports.push_back(PortName(a.Value()));
    } else if (*option == "--ecr") {
      const std::string text = a.Value();
      if (!std::regex_match(text, number) || std::stoi(text) < 1) {
        throw TUsageError("--ecr is an ECR number from 1 to 99, not '" + text + "'");
      }
      detect.Ecr = std::stoi(text);
    } else if (*option == "--save") {
      detect.Save = true;
    } else {
      throw TUsageError("detect: unknown option " + *option);
    }
  }
  return detect;
}

TReadOptions ParseRead(Arguments& a) {
  TReadOptions read;
  report::TReportParameters& p = read.Parameters;
  int kinds = 0;
  while (const auto option = a.NextOption()) {
    if (*option == "--port") {
      read.Port = PortName(a.Value());
    } else if (*option == "--speed") {
      read.Speed = LineSpeed(*option, a.Value());
    } else if (*option == "--checksum") {
      read.CheckSumSize = CheckSumSize(a.Value());
    } else if (*option == "--z") {
      ++kinds;
      p.Kind = report::TReportKind::ByZReports;
      p.FromReport = ReportNumber(a.Value());
      p.ToReport = ReportNumber(a.Value());
    } else if (*option == "--dates") {
      ++kinds;
      p.Kind = report::TReportKind::ByDates;
      p.FromDate = Date(a.Value());
      p.ToDate = Date(a.Value());
    } else if (*option == "--month") {
      ++kinds;
      p.Kind = report::TReportKind::ByMonth;
      p.MonthText = MonthText(a.Value());
    } else if (*option == "--short") {
      p.Short = true;
    } else if (*option == "--out") {
      read.OutDir = a.Value();
    } else if (*option == "--force") {
      read.Force = true;
    } else if (*option == "--quiet") {
      read.Quiet = true;
    } else {
      throw TUsageError("read: unknown option " + *option);
    }
  }
  if (kinds != 1) throw TUsageError("read: give exactly one of --z, --dates and --month");
  return read;
}

TDecodeOptions ParseDecode(const std::vector<std::string>& args) {
  TDecodeOptions decode;
  if (args.size() < 2 || args[1].compare(0, 2, "--") == 0) throw TUsageError("decode: give the FILE to decode");
  decode.File = args[1];
  Arguments a(args, 2);
  while (const auto option = a.NextOption()) {
    if (*option == "--checksum") {
      decode.CheckSumSize = CheckSumSize(a.Value());
    } else if (*option == "--out") {
      decode.OutDir = a.Value();
    } else if (*option == "--force") {
      decode.Force = true;
    } else if (*option == "--quiet") {
      decode.Quiet = true;
    } else {
      throw TUsageError("decode: unknown option " + *option);
    }
  }
  return decode;
}

TSimulateOptions ParseSimulate(Arguments& a) {
  TSimulateOptions simulate;
  while (const auto option = a.NextOption()) {
    if (*option == "--link") {
      simulate.Link = a.Value();
    } else if (*option == "--report") {
      simulate.ReportFile = a.Value();
    } else if (*option == "--checksum") {
      simulate.CheckSumSize = CheckSumSize(a.Value());
    } else if (*option == "--speed") {
      simulate.Speed = PositiveNumber(*option, a.Value());
    } else if (*option == "--answer") {
      simulate.Answer = a.Value();
    } else if (*option == "--pace") {
      simulate.Pace = true;
    } else if (*option == "--answer-delay") {
      simulate.AnswerDelayMs = Milliseconds(*option, a.Value());
    } else {
      throw TUsageError("simulate: unknown option " + *option);
    }
  }
  if (simulate.Link.empty()) throw TUsageError("simulate: --link PATH is required");
  return simulate;
}

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  if (args.empty()) throw TUsageError("no command given");
  if (AsksForHelp(args)) {
    line.Command = TCommand::Help;
    return line;
  }
  const std::string& command = args[0];
  Arguments a(args, 1);
  if (command == "--version" || command == "-V") {
    line.Command = TCommand::Version;
    if (a.NextOption()) throw TUsageError("--version takes no options");
  } else if (command == "read") {
    line.Command = TCommand::Read;
    line.Read = ParseRead(a);
  } else if (command == "decode") {
    line.Command = TCommand::Decode;
    line.Decode = ParseDecode(args);
  } else if (command == "simulate") {
    line.Command = TCommand::Simulate;
    line.Simulate = ParseSimulate(a);
  } else if (command == "demo") {
    line.Command = TCommand::Demo;
    while (const auto option = a.NextOption()) {
      if (*option != "--out") throw TUsageError("demo: unknown option " + *option);
      line.DemoOutDir = a.Value();
    }
  } else if (command == "burn") {
    line.Command = TCommand::Burn;
    if (args.size() < 2 || args[1].compare(0, 2, "--") == 0) throw TUsageError("burn: give the FILE to burn");
    line.Burn.File = args[1];
    Arguments options(args, 2);
    while (const auto option = options.NextOption()) {
      if (*option != "--device") throw TUsageError("burn: unknown option " + *option);
      line.Burn.Device = options.Value();
      if (line.Burn.Device.empty()) throw TUsageError("--device needs a device");
    }
  } else if (command == "detect") {
    line.Command = TCommand::Detect;
    line.Detect = ParseDetect(a);
  } else if (command == "ports") {
    line.Command = TCommand::Ports;
    if (a.NextOption()) throw TUsageError("ports takes no options");
  } else {
    throw TUsageError("unknown command '" + command + "'");
  }
  return line;
}

std::string HelpText() {
  return std::string(R"(Usage: tallyra-cli COMMAND [OPTIONS]

Reads a fiscal-memory report from an electronic cash register (ECR) over a
serial line, prints its lines and saves them as a text file.

Commands:
  read (--z FIRST LAST | --dates DD.MM.YYYY DD.MM.YYYY | --month MM.YYYY)
       [--short] [--port NAME] [--speed BAUD] [--checksum 2|4]
       [--out DIR] [--force] [--quiet]
      Asks ECR 1 for the report of Z reports FIRST to LAST, of the dates
      from..to, or of one month (full, or short with --short), reads it,
      prints its lines and saves DIR/<report name>.txt (default DIR: the
      current directory). An existing file is replaced only with --force.
      The raw bytes of the read go to Fiscal.bin in the current directory.
      Both folders are checked before the ECR is asked. Control characters
      in the printed lines show as ^X (the saved file keeps every byte).
      --quiet prints nothing but failures (no progress, no lines).
      BAUD is one of )" + link::PreambleSpeedList() + R"(.
      --port, --speed and --checksum default to the settings file
      tallyra.ini (see "Files of this copy" below; section [Settings]: COM, Speed,
      CheckSum; without it COM1, 38400, 4). A port is a device path
      (/dev/ttyUSB0), a device name (ttyUSB0) or COMn (/dev/ttyS<n-1>),
      or a serial port behind a serial device server: tcp://HOST:PORT (raw
      TCP, speed set on the server) or rfc2217://HOST:PORT (this program
      sets the speed); IPv6 addresses in brackets (tcp://[::1]:2000).
      Ctrl-C cancels; nothing is saved then.
  decode FILE [--checksum 2|4] [--out DIR] [--force] [--quiet]
      Makes the report from the raw bytes of a read (Fiscal.bin): checks
      the sum, prints the lines and saves DIR/<report name>.txt as read
      would. --checksum defaults to the settings file, as for read.
  simulate --link PATH [--report FILE] [--checksum 2|4] [--speed BAUD]
           [--answer TEXT] [--pace] [--answer-delay MS]
      Serves a simulated ECR 1 on a new pseudo-terminal, symlinked at PATH,
      until Ctrl-C. --report: the report's data bytes from FILE (default: a
      built-in sample); --checksum: the sum's size (default 4); --speed:
      the ECR's speed (default 38400): like a real ECR it hears only a PC
      set to that speed; --answer:
      the answer to the report command instead of "D"; --pace: the line
      runs at BAUD (default 38400), ten bits a byte, both ways: what the
      ECR sends (answers and the report) and what it receives;
      --answer-delay: the ECR answers takes, blocks and NAKs MS
      milliseconds after they have reached it (default 0).
  demo [--out DIR]
      Reads Z reports 1 to 10 from a simulated ECR inside this program,
      prints the lines and where the report was saved (default DIR: the
      program's folder, or the current one for an installed copy; an
      earlier demo report there is replaced).
  ports
      Lists the serial ports of this machine.
  detect [--port NAME]... [--ecr N] [--save]
      Finds the ECR: tries each port (default: every serial port of this
      machine) at each speed, 38400, 19200 and 9600 first, with the free and
      take messages only, and prints "PORT SPEED" for each ECR N (default 1)
      that answers. Ports held by another program are skipped. --save
      writes the first one found as COM and Speed into the settings file.
      Exit status 0 when one was found, 1 when none.
  burn FILE [--device DEV]
      Burns FILE to CD and waits until the burn has ended. --device names
      the recorder (/dev/sr0) or an image file (stdio:/tmp/report.iso);
      default: the first recorder found.
  --help, --version

Exit status: 0 done (report saved); 1 failure (the reason on standard
error); 2 wrong arguments, report parameters or output folders; 130
interrupted.
Texts come from Strings.ini (see "Files of this copy" below).
)");
}

}  // namespace tallyra::cli
