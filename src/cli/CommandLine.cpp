#include "cli/CommandLine.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <regex>

#include "cli/CommandHelp.h"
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
    if (CommandHelpText(args[0])) line.HelpCommand = args[0];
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

}  // namespace tallyra::cli
