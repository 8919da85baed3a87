#include "cli/CommandLine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <regex>
#include <string_view>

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
    seen_.push_back(option_);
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

  /// How many times the options of `names` were given.
  std::size_t Given(std::initializer_list<std::string_view> names) const {
    return static_cast<std::size_t>(std::count_if(seen_.begin(), seen_.end(), [names](const std::string& seen) {
      return std::find(names.begin(), names.end(), seen) != names.end();
    }));
  }

 private:
  const std::vector<std::string>& args_;
  std::size_t next_;
  std::string option_;
  std::optional<std::string> pending_;
  std::vector<std::string> seen_;
};

// Numbers: one parser, and for each kind of number the values it takes and
// how the message of any other text goes on after the option's name.
struct TNumberRange {
  /// Decimal digits only, at most this many: no sign, no blanks.
  std::size_t MaxDigits;
  std::int64_t Min;
  std::int64_t Max;
  /// When not empty, only these values.
  std::vector<std::int64_t> OneOf;
  std::string Says;
};

bool AllDigits(const std::string& text, std::size_t maxDigits) {
  return !text.empty() && text.size() <= maxDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int32_t Number(const std::string& option, const std::string& text, const TNumberRange& range) {
  if (AllDigits(text, range.MaxDigits)) {
    const std::int64_t value = std::stoll(text);
    if (value >= range.Min && value <= range.Max &&
        (range.OneOf.empty() || std::find(range.OneOf.begin(), range.OneOf.end(), value) != range.OneOf.end())) {
      return static_cast<std::int32_t>(value);
    }
  }
  throw TUsageError(option + " " + range.Says + ", not '" + text + "'");
}

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

const TNumberRange kCheckSumSizes{1, 2, 4, {2, 4}, "is 2 or 4"};
const TNumberRange kPositiveNumbers{10, 1, kInt32Max, {}, "needs a positive number"};
const TNumberRange kMilliseconds{5, 0, 60000, {}, "needs milliseconds from 0 to 60000"};
const TNumberRange kEcrNumbers{2, 1, 99, {}, "is an ECR number from 1 to 99"};

// Only the speeds of the line's preamble table can carry the ECR's block
// protocol; any other would open the port and then find no ECR.
const TNumberRange& LineSpeeds() {
  static const TNumberRange speeds = [] {
    TNumberRange range{10, 0, kInt32Max, {}, "is one of " + link::PreambleSpeedList()};
    for (const link::PreambleRow& row : link::kPreambleTable) range.OneOf.push_back(row.speed);
    return range;
  }();
  return speeds;
}

// A report number of --z: digits only. Whether the number is a report
// number at all (not 0, not too large) is the report check's to say.
std::string ReportNumber(const std::string& text) {
  if (!AllDigits(text, std::string::npos)) {
    throw TUsageError("--z takes two report numbers, FIRST and LAST; '" + text + "' is not a number");
  }
  return text;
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

// The options of a command: a table of names, each with what it does to
// the command's options (a flag takes no value, so giving it one is an
// error).
template <class Options>
struct TOption {
  std::string_view Name;
  void (*Take)(Options& options, Arguments& a);
};

template <class Options>
using TOptionTable = std::vector<TOption<Options>>;

/// What must hold once all options are in, beyond each option's own value.
template <class Options>
using TOptionsCheck = void (*)(const Options& options, const Arguments& a);

// One command's arguments: the FILE first for a command that takes one
// (decode), the FILEs or PATHs for one that takes several (burn, verify),
// then the options of its table.
template <class Options>
Options ParseCommand(const std::string& name, const std::vector<std::string>& args, const TOptionTable<Options>& table,
                     TOptionsCheck<Options> check = nullptr) {
  Options options{};
  std::size_t first = 1;
  if constexpr (requires { options.File; }) {
    if (args.size() < 2 || args[1].compare(0, 2, "--") == 0) throw TUsageError(name + ": give the FILE to " + name);
    options.File = args[1];
    first = 2;
  }
  if constexpr (requires { options.Files; }) {
    while (first < args.size() && args[first].compare(0, 2, "--") != 0) options.Files.push_back(args[first++]);
    if (options.Files.empty()) throw TUsageError(name + ": give the " + Options::kFilesName + " to " + name);
  }
  Arguments a(args, first);
  while (const auto option = a.NextOption()) {
    const auto row =
        std::find_if(table.begin(), table.end(), [&](const TOption<Options>& o) { return o.Name == *option; });
    if (row == table.end()) {
      throw TUsageError(table.empty() ? name + " takes no options" : name + ": unknown option " + *option);
    }
    row->Take(options, a);
  }
  if (check) check(options, a);
  return options;
}

template <class Options>
TOption<Options> CheckSumOption() {
  return {"--checksum",
          [](Options& o, Arguments& a) { o.CheckSumSize = Number("--checksum", a.Value(), kCheckSumSizes); }};
}

// Where the report goes: the same options wherever a report is saved.
template <class Options>
TOptionTable<Options> WithOutputOptions(TOptionTable<Options> table) {
  table.push_back({"--out", [](Options& o, Arguments& a) { o.Output.OutDir = a.Value(); }});
  table.push_back({"--force", [](Options& o, Arguments&) { o.Output.Force = true; }});
  table.push_back({"--quiet", [](Options& o, Arguments&) { o.Output.Quiet = true; }});
  table.push_back({"--no-raw", [](Options& o, Arguments&) { o.Output.RawCopy = false; }});
  return table;
}

TCommand ParseRead(const std::vector<std::string>& args) {
  static const TOptionTable<TReadOptions> table = WithOutputOptions<TReadOptions>({
      {"--port", [](TReadOptions& o, Arguments& a) { o.Port = PortName(a.Value()); }},
      {"--speed", [](TReadOptions& o, Arguments& a) { o.Speed = Number(a.Option(), a.Value(), LineSpeeds()); }},
      CheckSumOption<TReadOptions>(),
      {"--z",
       [](TReadOptions& o, Arguments& a) {
         o.Parameters.Kind = report::TReportKind::ByZReports;
         o.Parameters.FromReport = ReportNumber(a.Value());
         o.Parameters.ToReport = ReportNumber(a.Value());
       }},
      {"--dates",
       [](TReadOptions& o, Arguments& a) {
         o.Parameters.Kind = report::TReportKind::ByDates;
         o.Parameters.FromDate = Date(a.Value());
         o.Parameters.ToDate = Date(a.Value());
       }},
      {"--month",
       [](TReadOptions& o, Arguments& a) {
         o.Parameters.Kind = report::TReportKind::ByMonth;
         o.Parameters.MonthText = MonthText(a.Value());
       }},
      {"--short", [](TReadOptions& o, Arguments&) { o.Parameters.Short = true; }},
  });
  return ParseCommand<TReadOptions>("read", args, table, [](const TReadOptions&, const Arguments& a) {
    if (a.Given({"--z", "--dates", "--month"}) != 1) {
      throw TUsageError("read: give exactly one of --z, --dates and --month");
    }
  });
}

TCommand ParseDecode(const std::vector<std::string>& args) {
  static const TOptionTable<TDecodeOptions> table =
      WithOutputOptions<TDecodeOptions>({CheckSumOption<TDecodeOptions>()});
  return ParseCommand("decode", args, table);
}

TCommand ParseSimulate(const std::vector<std::string>& args) {
  static const TOptionTable<TSimulateOptions> table = {
      {"--link", [](TSimulateOptions& o, Arguments& a) { o.Link = a.Value(); }},
      {"--report", [](TSimulateOptions& o, Arguments& a) { o.ReportFile = a.Value(); }},
      CheckSumOption<TSimulateOptions>(),
      {"--speed",
       [](TSimulateOptions& o, Arguments& a) { o.Speed = Number(a.Option(), a.Value(), kPositiveNumbers); }},
      {"--answer", [](TSimulateOptions& o, Arguments& a) { o.Answer = a.Value(); }},
      {"--pace", [](TSimulateOptions& o, Arguments&) { o.Pace = true; }},
      {"--answer-delay",
       [](TSimulateOptions& o, Arguments& a) { o.AnswerDelayMs = Number(a.Option(), a.Value(), kMilliseconds); }},
  };
  return ParseCommand<TSimulateOptions>("simulate", args, table, [](const TSimulateOptions& o, const Arguments&) {
    if (o.Link.empty()) throw TUsageError("simulate: --link PATH is required");
  });
}

TCommand ParseDemo(const std::vector<std::string>& args) {
  static const TOptionTable<TDemoOptions> table = {
      {"--out", [](TDemoOptions& o, Arguments& a) { o.OutDir = a.Value(); }},
      {"--no-raw", [](TDemoOptions& o, Arguments&) { o.RawCopy = false; }},
  };
  return ParseCommand("demo", args, table);
}

TCommand ParseBurn(const std::vector<std::string>& args) {
  static const TOptionTable<TBurnOptions> table = {
      {"--device",
       [](TBurnOptions& o, Arguments& a) {
         o.Device = a.Value();
         if (o.Device.empty()) throw TUsageError("--device needs a device");
       }},
  };
  return ParseCommand("burn", args, table);
}

TCommand ParseVerify(const std::vector<std::string>& args) {
  return ParseCommand<TVerifyOptions>("verify", args, {});
}

TCommand ParseDetect(const std::vector<std::string>& args) {
  static const TOptionTable<TDetectOptions> table = {
      {"--port", [](TDetectOptions& o, Arguments& a) { o.Ports.push_back(PortName(a.Value())); }},
      {"--ecr", [](TDetectOptions& o, Arguments& a) { o.Ecr = Number(a.Option(), a.Value(), kEcrNumbers); }},
      {"--save", [](TDetectOptions& o, Arguments&) { o.Save = true; }},
  };
  return ParseCommand("detect", args, table);
}

TCommand ParseVersion(const std::vector<std::string>& args) {
  return ParseCommand<TVersionCommand>("--version", args, {});
}

TCommand ParsePorts(const std::vector<std::string>& args) { return ParseCommand<TPortsCommand>("ports", args, {}); }

// The commands by the name typed; each parses its own arguments.
struct TCommandRow {
  std::string_view Name;
  TCommand (*Parse)(const std::vector<std::string>& args);
};

const TCommandRow kCommands[] = {
    {"--version", ParseVersion},
    {"-V", ParseVersion},
    {"read", ParseRead},
    {"decode", ParseDecode},
    {"simulate", ParseSimulate},
    {"demo", ParseDemo},
    {"burn", ParseBurn},
    {"verify", ParseVerify},
    {"detect", ParseDetect},
    {"ports", ParsePorts},
};

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

TCommand ParseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) throw TUsageError("no command given");
  if (AsksForHelp(args)) return THelpCommand{CommandHelpText(args[0]) ? args[0] : std::string()};
  for (const TCommandRow& command : kCommands) {
    if (command.Name == args[0]) return command.Parse(args);
  }
  throw TUsageError("unknown command '" + args[0] + "'");
}

}  // namespace tallyra::cli
