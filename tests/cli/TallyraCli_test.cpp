// tallyra-cli as a user runs it: a separate process reading from a
// simulated ECR on a pseudo-terminal (the simulator class in this process,
// or "tallyra-cli simulate" in another), with its exit status, its output
// and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliProcess.h"
#include "cli/ProgramCopy.h"
#include "common/EnvGuard.h"
#include "common/TempDir.h"
#include "sim/TSimEcr.h"

namespace tallyra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CliProcess;
using testing::EnvGuard;
using testing::TempDir;
using namespace std::string_literals;

using testing::Contains;
using testing::kExitOk;
using testing::kExitFailure;
using testing::kExitUsage;
using testing::kExitInterrupted;
using Result = testing::CliResult;

// The sample report of the simulator as the program shows and saves it:
// code page 1250, first and last line dropped.
const std::vector<std::string> kSampleLines = {
    "      RAPORT OKRESOWY PE\xA3NY      ",
    "Z NR 0012 - 0040",
    "OD 05.03.2009 DO 17.04.2009",
    "--------------------------------",
    "SPRZEDA\xAF OPODATKOWANA A      12.50 PL ",
    "PODATEK PTU A 22%            2.25 PL ",
    "\xA3\xA5\x43ZNA NALE\xAFNO\x8C\xC6          14.75 PL ",
    "WARTO\x8C\xC6 GOT\xD3WKI W KASIE      50.00 PL ",
    "\x8FR\xD3\x44\xA3O: SUMA KONTROLNA",
    "ZAMKNI\xCA\x43IE DNIA 28.04.2009",
    "\xA5 \xCA \xC6 \xD1 \xD3 \x8C \x8F",
};
// The same lines as printed (UTF-8).
const std::string kSampleOutput =
    "      RAPORT OKRESOWY PEŁNY      \n"
    "Z NR 0012 - 0040\n"
    "OD 05.03.2009 DO 17.04.2009\n"
    "--------------------------------\n"
    "SPRZEDAŻ OPODATKOWANA A      12.50 PL \n"
    "PODATEK PTU A 22%            2.25 PL \n"
    "ŁĄCZNA NALEŻNOŚĆ          14.75 PL \n"
    "WARTOŚĆ GOTÓWKI W KASIE      50.00 PL \n"
    "ŹRÓDŁO: SUMA KONTROLNA\n"
    "ZAMKNIĘCIE DNIA 28.04.2009\n"
    "Ą Ę Ć Ń Ó Ś Ź\n";
const std::string kReportFile = "FM-REPORT-000123-Z0012-0040.txt";

std::string SavedContent(const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return content;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}



class Cli : public ::testing::Test {
 protected:
  // The program runs from a folder of its own, so that the settings and
  // "Strings.ini" beside it are the test's.
  static void SetUpTestSuite() {
    programDir_ = std::make_unique<TempDir>();
    const fs::path program = programDir_->Path() / "tallyra-cli";
    std::error_code linked;
    fs::create_hard_link(TALLYRA_CLI_PATH, program, linked);
    if (linked) fs::copy_file(TALLYRA_CLI_PATH, program);
  }
  static void TearDownTestSuite() { programDir_.reset(); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(programDir_->File("Strings.ini"), ignored);
    fs::remove(programDir_->File("Strings.pl.ini"), ignored);
    fs::remove(programDir_->File("tallyra.ini"), ignored);
  }

  static std::string Program() { return programDir_->File("tallyra-cli"); }
  static std::string BesideProgram(const std::string& name) { return programDir_->File(name); }

  std::unique_ptr<CliProcess> Start(const std::vector<std::string>& args) {
    return std::make_unique<CliProcess>(Program(), args, work.Path().string());
  }
  Result Run(const std::vector<std::string>& args) {
    return testing::RunCli(Program(), args, work.Path().string());
  }
  // A read of Z reports 1 to 10 from `ecr` with its check sum size.
  Result Read(const sim::TSimEcr& ecr, int checkSumSize, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"read", "--port", ecr.PortPath(), "--checksum", std::to_string(checkSumSize),
                                  "--z", "1", "10"};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args);
  }

  std::string SavedReport() const { return TempDir::Read(work.File(kReportFile)); }
  bool Saved() const { return fs::exists(work.File(kReportFile)); }

  TempDir work;
  // The program prints in the locale's character set: UTF-8 and English
  // unless a test says otherwise.
  EnvGuard lcAll{"LC_ALL", "C.UTF-8"};
  EnvGuard lcMessages{"LC_MESSAGES", nullptr};
  EnvGuard lang{"LANG", nullptr};

 private:
  static std::unique_ptr<TempDir> programDir_;
};

std::unique_ptr<TempDir> Cli::programDir_;

// The report command that the ECR receives for each kind of report, with
// the letter that the server puts in front.
struct Kind {
  const char* Name;
  std::vector<std::string> Args;
  std::string Command;
};

class CliKinds : public Cli, public ::testing::WithParamInterface<Kind> {};

TEST_P(CliKinds, ReadsPrintsAndSavesTheReport) {
  sim::TSimOptions options;
  options.checkSumSize = 4;
  sim::TSimEcr ecr(options);
  std::vector<std::string> args{"read", "--port", ecr.PortPath(), "--checksum", "4"};
  args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());

  const Result r = Run(args);

  ASSERT_EQ(r.Status, kExitOk) << r.Err;
  EXPECT_EQ(r.Out, kSampleOutput);
  EXPECT_TRUE(Contains(r.Err, "Saved: " + kReportFile)) << r.Err;
  EXPECT_EQ(SavedReport(), SavedContent(kSampleLines));
  EXPECT_EQ(TempDir::Read(work.File("Fiscal.bin")), ecr.Events(sim::TSimEventKind::ReportSent).at(0).raw.substr(
                                                        0, sim::SampleReportData().size() + 4));
  const auto blocks = ecr.Events(sim::TSimEventKind::Block);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].text, GetParam().Command);
  EXPECT_EQ(blocks[1].text, "U;");
}

INSTANTIATE_TEST_SUITE_P(
    Reports, CliKinds,
    ::testing::Values(
        Kind{"ZFull", {"--z", "12", "40"}, "W16;1;0;12;40;0;0;0;0;0;0;"},
        Kind{"ZShort", {"--z", "5", "5", "--short"}, "W16;1;1;5;5;0;0;0;0;0;0;"},
        Kind{"DatesFull", {"--dates", "05.03.2009", "17.04.2009"}, "W16;1;2;0;0;05;03;09;17;04;09;"},
        Kind{"DatesShort", {"--short", "--dates", "5.3.2009", "05.03.2009"}, "W16;1;3;0;0;05;03;09;05;03;09;"},
        Kind{"MonthFull", {"--month", "03.2009"}, "W16;1;4;0;0;0;03;09;0;0;0;"},
        Kind{"MonthShort", {"--month=3.2010", "--short"}, "W16;1;5;0;0;0;03;10;0;0;0;"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Port, speed and check sum size come from the desktop program's settings
// file beside the program when not given.
TEST_F(Cli, TakesThePortAndCheckSumFromTheSettings) {
  sim::TSimEcr ecr;  // a sum of 2 bytes
  WriteFile(BesideProgram("tallyra.ini"),
            "[Settings]\r\nCOM=" + ecr.PortPath() + "\r\nSpeed=9600\r\nCheckSum=2\r\n");
  const Result r = Run({"read", "--z", "1", "10", "--quiet"});
  ASSERT_EQ(r.Status, kExitOk) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(SavedReport(), SavedContent(kSampleLines));
}

TEST_F(Cli, AgainstTheSimulateCommand) {
  const std::string link = work.File("ecr");
  auto simulator = Start({"simulate", "--link", link, "--checksum", "2"});
  ASSERT_TRUE(simulator->WaitForErr("Ctrl-C stops it")) << simulator->Err();

  const Result first = Run({"read", "--port", link, "--checksum", "2", "--month", "04.2009", "--out", "."});
  ASSERT_EQ(first.Status, kExitOk) << first.Err;
  EXPECT_EQ(first.Out, kSampleOutput);
  EXPECT_EQ(SavedReport(), SavedContent(kSampleLines));
  // Right after the first read's session has ended, the next finds the
  // port free; its file exists now, so only --force lets it save.
  const Result second = Run({"read", "--port", "./ecr", "--checksum", "2", "--z", "1", "2", "--quiet"});
  EXPECT_EQ(second.Status, kExitFailure) << second.Err;
  EXPECT_TRUE(Contains(second.Err, kReportFile + " already exists")) << second.Err;
  const Result third = Run({"read", "--port", "./ecr", "--checksum", "2", "--z", "1", "2", "--force"});
  EXPECT_EQ(third.Status, kExitOk) << third.Err;

  simulator->Interrupt();
  EXPECT_EQ(simulator->Wait(), kExitOk);
  EXPECT_TRUE(Contains(simulator->Err(), "command: W16;1;4;0;0;0;04;09;0;0;0;")) << simulator->Err();
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// The simulated ECR hears only a PC at its own speed, as a real one: detect
// finds that speed, --save keeps it, and a read with the saved settings
// works; a line where nothing answers is reported as such.
TEST_F(Cli, DetectFindsThePortAndSpeedOfTheSimulateCommand) {
  const std::string link = work.File("ecr");
  auto simulator = Start({"simulate", "--link", link, "--checksum", "2", "--speed", "9600"});
  ASSERT_TRUE(simulator->WaitForErr("Ctrl-C stops it")) << simulator->Err();

  const Result atDefault = Run({"read", "--port", link, "--checksum", "2", "--z", "1", "2", "--quiet"});
  EXPECT_EQ(atDefault.Status, kExitFailure);
  EXPECT_EQ(atDefault.Err, "No response from the ECR!\n");

  const Result found = Run({"detect", "--port", link, "--save"});
  EXPECT_EQ(found.Status, kExitOk) << found.Err;
  EXPECT_EQ(found.Out, link + " 9600\n");
  EXPECT_TRUE(Contains(found.Err, "Trying " + link + " at 38400 ...\nTrying " + link + " at 19200 ...\nTrying " +
                                      link + " at 9600 ...\n"))
      << found.Err;
  EXPECT_FALSE(Contains(found.Err, "at 28800")) << found.Err;
  const std::string settings = TempDir::Read(BesideProgram("tallyra.ini"));
  EXPECT_TRUE(Contains(settings, "COM=" + link + "\n")) << settings;
  EXPECT_TRUE(Contains(settings, "Speed=9600\n")) << settings;
  EXPECT_FALSE(Contains(settings, "\r")) << settings;  // Unix line ends

  const Result read = Run({"read", "--checksum", "2", "--z", "1", "2"});
  EXPECT_EQ(read.Status, kExitOk) << read.Err;
  EXPECT_TRUE(Saved());

  const Result otherNumber = Run({"detect", "--port", link, "--ecr", "7"});
  EXPECT_EQ(otherNumber.Status, kExitFailure);
  EXPECT_EQ(otherNumber.Out, "");
  EXPECT_TRUE(Contains(otherNumber.Err, "No ECR 7 answered on 1 port(s).")) << otherNumber.Err;
  simulator->Interrupt();
  EXPECT_EQ(simulator->Wait(), kExitOk);
}

// A slow line as a real one is: 1200 baud both ways, and an ECR that
// answers 30 ms after each message has reached it.
TEST_F(Cli, AgainstTheSimulateCommandOnAPacedSlowLine) {
  const std::string link = work.File("ecr");
  WriteFile(work.File("report.bin"), "TITLE\r\nLINE ONE\r\nEND\r\n");
  auto simulator = Start({"simulate", "--link", link, "--checksum", "2", "--speed", "1200", "--pace",
                          "--answer-delay", "30", "--report", "report.bin"});
  ASSERT_TRUE(simulator->WaitForErr("Ctrl-C stops it")) << simulator->Err();
  EXPECT_TRUE(Contains(simulator->Err(), "Line: 1200 baud, answers after 30 ms.")) << simulator->Err();
  const Result r = Run({"read", "--port", link, "--speed", "1200", "--checksum", "2", "--z", "1", "2"});
  EXPECT_EQ(r.Status, kExitOk) << r.Err;
  EXPECT_EQ(r.Out, "LINE ONE\n");
  simulator->Interrupt();
  EXPECT_EQ(simulator->Wait(), kExitOk);
}

TEST_F(Cli, AnAnswerOtherThanDToTheReportCommandMeansNoReports) {
  const std::string link = work.File("ecr");
  auto simulator = Start({"simulate", "--link", link, "--answer", "N"});
  ASSERT_TRUE(simulator->WaitForErr("Ctrl-C stops it")) << simulator->Err();
  const Result r = Run({"read", "--port", link, "--z", "1", "10"});
  EXPECT_EQ(r.Status, kExitFailure);
  EXPECT_EQ(r.Err, "There are no reports in the specified interval!\n");
  EXPECT_EQ(r.Out, "");
  EXPECT_FALSE(Saved());
  simulator->Interrupt();
  EXPECT_EQ(simulator->Wait(), kExitOk);
  EXPECT_FALSE(Contains(simulator->Err(), "command: U;")) << simulator->Err();
}

TEST_F(Cli, AnAnswerOtherThanDToTheConfirmationMeansNoReports) {
  sim::TSimOptions options;
  options.rules = {{"W16;1;.*", "D"}, {"U;", "X"}};
  sim::TSimEcr ecr(options);
  const Result r = Read(ecr, 2);
  EXPECT_EQ(r.Status, kExitFailure);
  EXPECT_EQ(r.Err, "There are no reports in the specified interval!\n");
  EXPECT_FALSE(Saved());
  EXPECT_EQ(ecr.Count(sim::TSimEventKind::ReportSent), 0);
}

// The one real wait of the suite: the product's answer time of 5 seconds.
TEST_F(Cli, ASilentEcrGivesNoResponseAfterFiveSecondsAndFreesThePort) {
  sim::TSimEcr ecr;
  ecr.SetSilent(true);
  const auto started = std::chrono::steady_clock::now();
  const Result r = Read(ecr, 2);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(r.Status, kExitFailure);
  EXPECT_EQ(r.Err, "No response from the ECR!\n");
  EXPECT_FALSE(Saved());
  ecr.SetSilent(false);
  EXPECT_EQ(Read(ecr, 2).Status, kExitOk);
}

TEST_F(Cli, AWrongStreamSumFailsAndSavesOnlyTheRawCopy) {
  sim::TSimEcr ecr;
  ecr.SetWrongStreamSum(true);
  const Result r = Read(ecr, 2);
  EXPECT_EQ(r.Status, kExitFailure);
  EXPECT_TRUE(Contains(r.Err, "Invalid check sum !\n")) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_FALSE(Saved());
  EXPECT_TRUE(fs::exists(work.File("Fiscal.bin")));
}

TEST_F(Cli, APortThatDoesNotExistIsNamedInTheMessage) {
  const std::string missing = work.File("no-such-tty");
  const Result r = Run({"read", "--port", missing, "--z", "1", "10"});
  EXPECT_EQ(r.Status, kExitFailure);
  EXPECT_EQ(r.Err, "Unable to open  port  " + missing + "\nNo such file or directory\n");
  EXPECT_FALSE(Saved());
}

TEST_F(Cli, AnExistingReportIsReplacedOnlyWithForce) {
  sim::TSimEcr ecr;
  work.Write(kReportFile, "earlier report\r\n");
  const Result refused = Read(ecr, 2, {"--quiet"});
  EXPECT_EQ(refused.Status, kExitFailure);
  EXPECT_TRUE(Contains(refused.Err, kReportFile + " already exists")) << refused.Err;
  EXPECT_EQ(SavedReport(), "earlier report\r\n");

  const Result forced = Read(ecr, 2, {"--force", "--out", work.Path().string()});
  EXPECT_EQ(forced.Status, kExitOk) << forced.Err;
  EXPECT_TRUE(Contains(forced.Err, "Saved: " + work.File(kReportFile))) << forced.Err;
  EXPECT_EQ(SavedReport(), SavedContent(kSampleLines));
}

TEST_F(Cli, CtrlCDuringTheReadCancelsItAndSavesNothing) {
  sim::TSimOptions options;
  options.paceReport = true;
  options.baud = 300;  // the sample takes about 13 seconds at this speed
  sim::TSimEcr ecr(options);
  auto read = Start({"read", "--port", ecr.PortPath(), "--checksum", "2", "--z", "1", "10"});
  ASSERT_TRUE(read->WaitForErr("Read bytes")) << read->Err();
  read->Interrupt();
  EXPECT_EQ(read->Wait(), kExitInterrupted);
  EXPECT_EQ(read->Out(), "");
  EXPECT_FALSE(Saved());
  EXPECT_FALSE(fs::exists(work.File("Fiscal.bin")));
}

TEST_F(Cli, CtrlCWhileWaitingForTheEcrEndsTheSession) {
  sim::TSimEcr ecr;
  ecr.SetSilent(true);
  auto read = Start({"read", "--port", ecr.PortPath(), "--z", "1", "10"});
  ASSERT_TRUE(ecr.WaitFor(sim::TSimEventKind::Take, 1, 5000));
  read->Interrupt();
  EXPECT_EQ(read->Wait(), kExitInterrupted);
  EXPECT_EQ(read->Err(), "");
}

// Wrong arguments and failed input checks: status 2, nothing read.
struct BadArgs {
  const char* Name;
  std::vector<std::string> Args;
  std::string Message;
};

class CliBadArgs : public Cli, public ::testing::WithParamInterface<BadArgs> {};

TEST_P(CliBadArgs, StopWithStatusTwo) {
  const Result r = Run(GetParam().Args);
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_TRUE(Contains(r.Err, GetParam().Message)) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_FALSE(fs::exists(work.File("Fiscal.bin")));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliBadArgs,
    ::testing::Values(
        BadArgs{"NoCommand", {}, "Try 'tallyra-cli --help'."},
        BadArgs{"UnknownCommand", {"fetch"}, "unknown command 'fetch'"},
        BadArgs{"NoKind", {"read", "--port", "/dev/null"}, "exactly one of --z, --dates and --month"},
        BadArgs{"TwoKinds", {"read", "--z", "1", "2", "--month", "03.2009"}, "exactly one of"},
        BadArgs{"UnknownOption", {"read", "--z", "1", "2", "--fast"}, "unknown option --fast"},
        BadArgs{"NetworkPortWithoutPort", {"read", "--z", "1", "2", "--port", "tcp://127.0.0.1"},
                "a network port is tcp://HOST:PORT or rfc2217://HOST:PORT, not 'tcp://127.0.0.1'"},
        BadArgs{"NetworkPortUnbracketedIpv6", {"detect", "--port", "rfc2217://::1:2000"}, "rfc2217://HOST:PORT"},
        BadArgs{"MissingValue", {"read", "--z", "1"}, "--z needs a value"},
        BadArgs{"ValueOnAFlag", {"read", "--z", "1", "2", "--force=yes"}, "--force takes no value"},
        BadArgs{"CheckSumThree", {"read", "--z", "1", "2", "--checksum", "3"}, "--checksum is 2 or 4"},
        BadArgs{"SpeedNotANumber", {"read", "--z", "1", "2", "--speed", "fast"},
                "--speed is one of 1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, not 'fast'"},
        // A line speed, but not one the ECR's block protocol knows.
        BadArgs{"SpeedOutsideTheProtocol", {"read", "--z", "1", "2", "--speed", "57600"},
                "--speed is one of 1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, not '57600'"},
        BadArgs{"DateForm", {"read", "--dates", "2009-03-05", "17.04.2009"}, "DD.MM.YYYY"},
        BadArgs{"MonthForm", {"read", "--month", "March"}, "MM.YYYY"},
        BadArgs{"FirstNumberZero", {"read", "--z", "0", "5"}, "Not correct report number!"},
        BadArgs{"LastNumberNotANumber", {"read", "--z", "5", "x"}, "'x' is not a number"},
        // The last number was left out: the next option is named, not the
        // report number check.
        BadArgs{"LastNumberMissing", {"read", "--z", "5", "--short"},
                "--z takes two report numbers, FIRST and LAST; '--short' is not a number"},
        BadArgs{"NumbersReversed", {"read", "--z", "6", "5"}, "The interval of report is not correct"},
        BadArgs{"DatesReversed", {"read", "--dates", "02.01.2009", "01.01.2009"},
                "The interval of date is not correct"},
        BadArgs{"NoSuchDate", {"read", "--dates", "31.02.2009", "01.03.2009"},
                "--dates: 31.02.2009 is not a day of the calendar"},
        BadArgs{"NoSuchLastDate", {"read", "--dates", "01.02.2009", "29.02.2009"},
                "--dates: 29.02.2009 is not a day of the calendar"},
        BadArgs{"DecodeWithoutFile", {"decode"}, "decode: give the FILE to decode"},
        BadArgs{"DecodeCheckSumThree", {"decode", "Fiscal.bin", "--checksum", "3"}, "--checksum is 2 or 4"},
        BadArgs{"MonthThirteen", {"read", "--month", "13.2009"}, "The month of report is not correct!"},
        BadArgs{"MonthZero", {"read", "--month", "00.2009"}, "The month of report is not correct!"},
        BadArgs{"SimulateWithoutLink", {"simulate"}, "--link PATH is required"},
        BadArgs{"DetectEcrZero", {"detect", "--ecr", "0"}, "--ecr is an ECR number from 1 to 99, not '0'"},
        BadArgs{"DetectEcrTooLarge", {"detect", "--ecr", "100"}, "--ecr is an ECR number from 1 to 99, not '100'"},
        BadArgs{"DetectSpeed", {"detect", "--speed", "9600"}, "detect: unknown option --speed"},
        BadArgs{"ReadEcrZero", {"read", "--z", "1", "2", "--ecr", "0"}, "--ecr is an ECR number from 1 to 99, not '0'"},
        BadArgs{"ReadEcrInAList", {"read", "--z", "1", "2", "--ecr", "1,100"},
                "--ecr is an ECR number from 1 to 99, not '100'"},
        BadArgs{"ReadEcrListEmptyItem", {"read", "--z", "1", "2", "--ecr", "1,,3"},
                "--ecr is an ECR number from 1 to 99, not ''"},
        BadArgs{"ReadEcrSigned", {"read", "--z", "1", "2", "--ecr", "+7"},
                "--ecr is an ECR number from 1 to 99, not '+7'"},
        BadArgs{"ReadEcrTwice", {"read", "--z", "1", "2", "--ecr", "3", "--ecr", "1,3"}, "--ecr names ECR 3 twice"},
        BadArgs{"SimulateEcrTooLarge", {"simulate", "--link", "x", "--ecr", "100"},
                "--ecr is an ECR number from 1 to 99, not '100'"},
        BadArgs{"SimulateEcrTwice", {"simulate", "--link", "x", "--ecr", "7,7"}, "--ecr names ECR 7 twice"},
        BadArgs{"AnswerDelayNotANumber", {"simulate", "--link", "x", "--answer-delay", "soon"},
                "--answer-delay needs milliseconds from 0 to 60000"},
        BadArgs{"AnswerDelayTooLong", {"simulate", "--link", "x", "--answer-delay", "60001"},
                "--answer-delay needs milliseconds from 0 to 60000"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Each command's own argument rules, and the edges of each kind of number.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliBadArgs,
    ::testing::Values(
        BadArgs{"VersionWithOption", {"--version", "--short"}, "--version takes no options"},
        BadArgs{"ShortVersionWithOption", {"-V", "--short"}, "--version takes no options"},
        BadArgs{"PortsWithOption", {"ports", "--all"}, "ports takes no options"},
        BadArgs{"NotAnOption", {"read", "--z", "1", "2", "fast"}, "unexpected argument 'fast'"},
        BadArgs{"FlagWithValue", {"detect", "--save=yes"}, "option --save takes no value"},
        BadArgs{"SameKindTwice", {"read", "--z", "1", "2", "--z", "3", "4"}, "read: give exactly one of"},
        BadArgs{"DemoUnknownOption", {"demo", "--fast"}, "demo: unknown option --fast"},
        BadArgs{"DecodeUnknownOption", {"decode", "Fiscal.bin", "--port", "x"}, "decode: unknown option --port"},
        BadArgs{"SimulateUnknownOption", {"simulate", "--link", "x", "--z"}, "simulate: unknown option --z"},
        BadArgs{"BurnWithoutFile", {"burn", "--device", "/dev/sr0"}, "burn: give the FILE to burn"},
        BadArgs{"BurnEmptyDevice", {"burn", "report.txt", "--device="}, "--device needs a device"},
        BadArgs{"BurnUnknownOption", {"burn", "report.txt", "--speed", "4"}, "burn: unknown option --speed"},
        BadArgs{"CheckSumLeadingZero", {"read", "--z", "1", "2", "--checksum", "02"}, "--checksum is 2 or 4, not '02'"},
        BadArgs{"SpeedSigned", {"read", "--z", "1", "2", "--speed", "+9600"}, "--speed is one of 1200,"},
        BadArgs{"SimulateSpeedZero", {"simulate", "--link", "x", "--speed", "0"},
                "--speed needs a positive number, not '0'"},
        BadArgs{"SimulateSpeedOverInt32", {"simulate", "--link", "x", "--speed", "2147483648"},
                "--speed needs a positive number, not '2147483648'"},
        BadArgs{"SimulateSpeedElevenDigits", {"simulate", "--link", "x", "--speed", "00000009600"},
                "--speed needs a positive number, not '00000009600'"},
        BadArgs{"EcrThreeDigits", {"detect", "--ecr", "001"}, "--ecr is an ECR number from 1 to 99, not '001'"},
        BadArgs{"AnswerDelaySixDigits", {"simulate", "--link", "x", "--answer-delay", "000001"},
                "--answer-delay needs milliseconds from 0 to 60000, not '000001'"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Where the results go is checked before the ECR is asked for anything: a
// report that has arrived could not be saved otherwise. The port is never
// opened.
struct OutputProblem {
  const char* Name;
  std::function<void(TempDir& work)> Prepare;
  std::vector<std::string> More;
  std::string Message;
};

class CliOutputProblems : public Cli, public ::testing::WithParamInterface<OutputProblem> {};

TEST_P(CliOutputProblems, StopBeforeAnyByteGoesToThePort) {
  GetParam().Prepare(work);
  sim::TSimEcr ecr;
  const Result r = Read(ecr, 2, GetParam().More);
  EXPECT_EQ(r.Status, kExitUsage);
  EXPECT_TRUE(Contains(r.Err, GetParam().Message)) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "nothing was asked of the ECR")) << r.Err;
  EXPECT_EQ(ecr.Count(sim::TSimEventKind::SlaveOpened), 0);
  EXPECT_EQ(ecr.Received(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, CliOutputProblems,
    ::testing::Values(
        OutputProblem{"MissingOutFolder", [](TempDir&) {}, {"--out", "missing"},
                      "Cannot save in the folder \"missing\": No such file or directory"},
        OutputProblem{"OutIsAFile", [](TempDir& work) { work.Write("plain", "x"); }, {"--out", "plain"},
                      "Cannot save in \"plain\": it is not a folder"},
        OutputProblem{"FiscalBinReadOnly",
                      [](TempDir& work) { ::chmod(work.Write("Fiscal.bin", "old").c_str(), 0444); }, {},
                      "Fiscal.bin\": it is read-only"},
        OutputProblem{"FiscalBinIsAFolder", [](TempDir& work) { fs::create_directory(work.File("Fiscal.bin")); },
                      {}, "Fiscal.bin\": it is a folder"},
        OutputProblem{"FiscalBinIsAFifo", [](TempDir& work) { ::mkfifo(work.File("Fiscal.bin").c_str(), 0666); },
                      {}, "Fiscal.bin\": it is a device, FIFO or socket, not a file"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Links at the names a read writes are replaced by the new files; the
// files they point to keep their content. Without --force a link at the
// report's name is an existing name, as a file is. Also as root in a
// world-writable folder where another user put the links (there the
// kernel's protection of such links would refuse to follow them, but
// nothing follows them at all).
TEST_F(Cli, LinksAtTheReadsNamesAreReplacedNeverWrittenThrough) {
  const bool root = ::geteuid() == 0;
  for (const bool shared : {false, true}) {
    if (shared && !root) continue;
    SCOPED_TRACE(shared ? "root, world-writable folder, another user's links" : "own folder");
    const std::string victim = work.Write("victim", "victim");
    ASSERT_EQ(::chmod(victim.c_str(), 0666), 0);
    for (const char* name : {"Fiscal.bin", kReportFile.c_str()}) {
      fs::remove(work.File(name));
      fs::create_symlink(victim, work.File(name));
      if (shared) { ASSERT_EQ(::lchown(work.File(name).c_str(), 65534, 65534), 0); }
    }
    if (shared) { ASSERT_EQ(::chmod(work.Path().c_str(), 01777), 0); }
    sim::TSimEcr ecr;
    const Result refused = Read(ecr, 2, {"--quiet"});
    EXPECT_EQ(refused.Status, kExitFailure);
    EXPECT_TRUE(Contains(refused.Err, kReportFile + " already exists")) << refused.Err;
    EXPECT_TRUE(fs::is_symlink(work.File(kReportFile)));
    EXPECT_FALSE(fs::is_symlink(work.File("Fiscal.bin")));

    sim::TSimEcr again;
    const Result forced = Read(again, 2, {"--quiet", "--force"});
    EXPECT_EQ(forced.Status, kExitOk) << forced.Err;
    EXPECT_FALSE(fs::is_symlink(work.File(kReportFile)));
    EXPECT_EQ(SavedReport(), SavedContent(kSampleLines));
    EXPECT_EQ(TempDir::Read(victim), "victim");
    ASSERT_EQ(::chmod(work.Path().c_str(), 0700), 0);
  }
}

// A read whose report cannot be saved is not wasted: decode makes the same
// report from "Fiscal.bin", byte for byte.
TEST_F(Cli, DecodeRemakesTheReportOfAReadFromFiscalBin) {
  sim::TSimEcr ecr;
  work.Write(kReportFile, "earlier report\r\n");
  const Result refused = Read(ecr, 2, {"--quiet"});
  EXPECT_EQ(refused.Status, kExitFailure);
  EXPECT_TRUE(Contains(refused.Err, "raw bytes are in " + work.File("Fiscal.bin"))) << refused.Err;
  EXPECT_TRUE(Contains(refused.Err, "tallyra-cli decode " + work.File("Fiscal.bin") + " --checksum 2 --force"))
      << refused.Err;
  EXPECT_EQ(SavedReport(), "earlier report\r\n");

  fs::remove(work.File(kReportFile));
  const Result decoded = Run({"decode", "Fiscal.bin", "--checksum", "2"});
  ASSERT_EQ(decoded.Status, kExitOk) << decoded.Err;
  EXPECT_EQ(decoded.Out, kSampleOutput);
  EXPECT_EQ(decoded.Err, "Saved: " + kReportFile + "\n");
  EXPECT_EQ(SavedReport(), SavedContent(kSampleLines));

  // As a read: an existing report is kept without --force, replaced with it.
  const Result again = Run({"decode", "Fiscal.bin", "--checksum", "2", "--quiet"});
  EXPECT_EQ(again.Status, kExitFailure);
  EXPECT_EQ(again.Err, kReportFile + " already exists; it was not replaced (use --force to replace it).\n");
  fs::create_directory(work.File("out"));
  EXPECT_EQ(Run({"decode", "Fiscal.bin", "--checksum", "2", "--out", "out", "--quiet"}).Status, kExitOk);
  EXPECT_EQ(TempDir::Read(work.File("out/" + kReportFile)), SavedContent(kSampleLines));
}

// The evidence a read leaves: NAME.bin beside NAME.txt with the bytes of
// "Fiscal.bin", and a SHA256SUMS that sha256sum checks; decode remakes the
// report from NAME.bin; --no-raw leaves the raw copy out.
bool Sha256sumChecks(const std::string& folder) {
  const std::string command = "cd '" + folder + "' && sha256sum --quiet --strict -c SHA256SUMS >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

const std::string kRawFile = "FM-REPORT-000123-Z0012-0040.bin";

TEST_F(Cli, AReadSavesTheRawCopyAndTheManifestBesideTheReport) {
  for (const int size : {2, 4}) {
    SCOPED_TRACE(size);
    sim::TSimOptions options;
    options.checkSumSize = size;
    sim::TSimEcr ecr(options);
    fs::create_directory(work.File("out"));
    const Result r = Read(ecr, size, {"--quiet", "--out", "out", "--force"});
    ASSERT_EQ(r.Status, kExitOk) << r.Err;
    const std::string fiscal = TempDir::Read(work.File("Fiscal.bin"));
    EXPECT_EQ(fiscal.size(), sim::SampleReportData().size() + static_cast<std::size_t>(size));
    EXPECT_EQ(TempDir::Read(work.File("out/" + kRawFile)), fiscal);
    const std::string manifest = TempDir::Read(work.File("out/SHA256SUMS"));
    EXPECT_TRUE(Contains(manifest, "  " + kReportFile + "\n")) << manifest;
    EXPECT_TRUE(Contains(manifest, "  " + kRawFile + "\n")) << manifest;
    EXPECT_TRUE(Sha256sumChecks(work.File("out")));

    // The raw copy makes the same report again.
    fs::create_directory(work.File("again"));
    const Result decoded =
        Run({"decode", "out/" + kRawFile, "--checksum", std::to_string(size), "--out", "again", "--quiet"});
    ASSERT_EQ(decoded.Status, kExitOk) << decoded.Err;
    EXPECT_EQ(TempDir::Read(work.File("again/" + kReportFile)), SavedContent(kSampleLines));
    EXPECT_EQ(TempDir::Read(work.File("again/" + kRawFile)), fiscal);
    EXPECT_TRUE(Sha256sumChecks(work.File("again")));
    fs::remove_all(work.File("again"));

    // In its own folder too, without --force: the raw copy is its own.
    fs::remove(work.File("out/" + kReportFile));
    const Result inPlace =
        Run({"decode", "out/" + kRawFile, "--checksum", std::to_string(size), "--out", "out", "--quiet"});
    ASSERT_EQ(inPlace.Status, kExitOk) << inPlace.Err;
    EXPECT_EQ(TempDir::Read(work.File("out/" + kReportFile)), SavedContent(kSampleLines));
    EXPECT_TRUE(Sha256sumChecks(work.File("out")));
  }
}

TEST_F(Cli, NoRawLeavesTheRawCopyOutButNotFiscalBin) {
  sim::TSimEcr ecr;
  const Result r = Read(ecr, 2, {"--quiet", "--no-raw"});
  ASSERT_EQ(r.Status, kExitOk) << r.Err;
  EXPECT_TRUE(Saved());
  EXPECT_FALSE(fs::exists(work.File(kRawFile)));
  EXPECT_TRUE(fs::exists(work.File("Fiscal.bin")));
  EXPECT_FALSE(Contains(TempDir::Read(work.File("SHA256SUMS")), kRawFile));
  EXPECT_TRUE(Sha256sumChecks(work.Path().string()));
}

TEST_F(Cli, AnExistingRawCopyIsKeptWithoutForceAsAReportIs) {
  work.Write(kRawFile, "earlier raw copy");
  sim::TSimEcr ecr;
  const Result r = Read(ecr, 2, {"--quiet"});
  EXPECT_EQ(r.Status, kExitFailure);
  EXPECT_TRUE(Contains(r.Err, kRawFile + " already exists; it was not replaced (use --force to replace it).")) << r.Err;
  EXPECT_FALSE(Saved());
  EXPECT_EQ(TempDir::Read(work.File(kRawFile)), "earlier raw copy");
}

struct BadRawCopy {
  const char* Name;
  std::string Bytes;  // written to "copy.bin"; empty name: a folder
  std::vector<std::string> Args;
  std::string Message;
};

class CliBadRawCopies : public Cli, public ::testing::WithParamInterface<BadRawCopy> {};

TEST_P(CliBadRawCopies, GiveTheReadersMessages) {
  const BadRawCopy& c = GetParam();
  work.Write("copy.bin", c.Bytes);
  fs::create_directory(work.File("folder.bin"));
  const Result r = Run(c.Args);
  EXPECT_EQ(r.Status, kExitFailure);
  EXPECT_EQ(r.Err, c.Message + "\n");
  EXPECT_EQ(r.Out, "");
  EXPECT_FALSE(Saved());
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CliBadRawCopies,
    ::testing::Values(
        BadRawCopy{"TooShort", "\x01", {"decode", "copy.bin", "--checksum", "2"}, "Not enough bytes !"},
        BadRawCopy{"WrongSum", "AB\x00\x84"s, {"decode", "copy.bin", "--checksum", "2"}, "Invalid check sum !"},
        BadRawCopy{"WrongSumSize", "AB\x00\x83"s, {"decode", "copy.bin", "--checksum", "4"}, "Invalid check sum !"},
        BadRawCopy{"Missing", "", {"decode", "none.bin"}, "Cannot open file \"none.bin\". No such file or directory"},
        BadRawCopy{"AFolder", "", {"decode", "folder.bin"}, "Cannot open file \"folder.bin\". It is not a file."}),
    [](const auto& info) { return std::string(info.param.Name); });

// Ctrl-C while decode works on a long report ends it at once, and nothing
// is saved. Its standard output is a pipe that is read only after the
// interrupt: the program is then held in the middle of printing the lines,
// with its handlers in place, so the interrupt always meets the work.
TEST_F(Cli, CtrlCDuringTheDecodingOfALongReportSavesNothing) {
  std::string data = "LONG\r\n";
  while (data.size() < (4u << 20)) data += "SPRZEDAZ OPODATKOWANA A      12.50 PL \r\n";
  data += "END\r\n";
  work.Write("long.bin", sim::BuildReportStream(data, 2).substr(0, data.size() + 2));

  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  std::string program = Program();
  std::vector<std::string> args{program, "decode", "long.bin", "--checksum", "2"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errFile = work.File("decode.err");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(work.Path().c_str()) != 0 || err < 0) ::_exit(126);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close_range(3, ~0U, 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The first printed bytes: the lines are being printed.
  pollfd p{out[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1);
  ::kill(pid, SIGINT);
  std::string printed;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) printed.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kExitInterrupted) << TempDir::Read(errFile);
  EXPECT_LT(printed.size(), data.size() / 4);
  EXPECT_FALSE(fs::exists(work.File("LONG.txt")));
}

// The ECR's code table maps report bytes to ESC, BEL and NUL too. Printed,
// they are shown, not acted on, and NUL does not cut the line; the saved
// file keeps every byte.
TEST_F(Cli, ControlCharactersOfReportLinesAreShownNotSentToTheTerminal) {
  sim::TSimOptions options;
  // 0x9B -> ESC, 0xDB -> "[", 0x87 -> BEL, 0x80 -> NUL.
  options.reportData = "NAME\r\nA\x9B\xDB" "2J\x87\x80" "B\r\nEND\r\n";
  sim::TSimEcr ecr(options);
  const Result r = Read(ecr, 2);
  ASSERT_EQ(r.Status, kExitOk) << r.Err;
  EXPECT_EQ(r.Out, "A^[[2J^G^@B\n");
  EXPECT_EQ(TempDir::Read(work.File("NAME.txt")), "A\x1B[2J\x07\x00" "B\r\n"s);
}

// The name on disk is the name the "Saved" line shows: UTF-8.
TEST_F(Cli, TheSavedLineNamesTheFileWritten) {
  struct Case {
    const char* name;
    std::string firstLine;
    std::string file;
    std::string savedLine;
  };
  const std::vector<Case> cases = {
      // The first line is ECR text, read as the report's lines are.
      {"national letters", ")]D_", "ŁÓDŹ.txt", "Saved: ŁÓDŹ.txt\n"},
      {"a Polish title", "RAPORT@PE)NY", "RAPORT PEŁNY.txt", "Saved: RAPORT PEŁNY.txt\n"},
      {"a leading dot", ".HIDDEN", "_HIDDEN.txt", "Saved: _HIDDEN.txt\n"},
      {"blank", "   ", "report.txt", "Saved: report.txt (the report's first line, which names it, is blank)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::TSimOptions options;
    options.reportData = c.firstLine + "\r\nA\r\nEND\r\n";
    sim::TSimEcr ecr(options);
    const Result r = Read(ecr, 2);
    ASSERT_EQ(r.Status, kExitOk) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.savedLine)) << r.Err;
    EXPECT_EQ(TempDir::Read(work.File(c.file)), "A\r\n");
  }
}

// A zero byte ends what is shown and saved, and the read says so; a report
// without display lines fails and saves nothing.
TEST_F(Cli, AZeroByteOrAnEmptyReportIsSaidNotHidden) {
  struct Case {
    const char* name;
    std::string data;
    int status;
    std::string out;
    std::vector<std::string> messages;
    std::optional<std::string> saved;  // NAME.txt
  };
  const std::vector<Case> cases = {
      {"zero byte inside", "NAME\r\nA\r\nB\0C\r\nD\r\nEND\r\n"s, kExitOk, "A\n",
       {"The report has a zero byte at offset 10; the 11 bytes after it are not shown (\"Fiscal.bin\" keeps them)."},
       "A\r\n"},
      {"two lines", "NAME\r\nEND\r\n", kExitFailure, "",
       {"The report holds no lines: it has only its first and last lines."}, std::nullopt},
      {"one line", "NAME\r\n", kExitFailure, "", {"The report holds no lines: it has only its first line."},
       std::nullopt},
      {"zero byte first", "\0NAME\r\nA\r\nEND\r\n"s, kExitFailure, "",
       {"The report holds no lines: it begins with a zero byte.",
        "The report has a zero byte at offset 0; the 14 bytes after it are not shown (\"Fiscal.bin\" keeps them)."},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(work.File("NAME.txt"));
    sim::TSimOptions options;
    options.reportData = c.data;
    sim::TSimEcr ecr(options);
    const Result r = Read(ecr, 2);
    EXPECT_EQ(r.Status, c.status) << r.Err;
    EXPECT_EQ(r.Out, c.out);
    for (const std::string& message : c.messages) EXPECT_TRUE(Contains(r.Err, message)) << r.Err;
    EXPECT_EQ(fs::exists(work.File("NAME.txt")), c.saved.has_value());
    if (c.saved) { EXPECT_EQ(TempDir::Read(work.File("NAME.txt")), *c.saved); }
    EXPECT_EQ(TempDir::Read(work.File("Fiscal.bin")).substr(0, c.data.size()), c.data);
  }
}

// An ECR that sends a report of about 8 KB ("LONG.txt") at the pace of
// `baud`: seconds of line time.
sim::TSimOptions LongPacedReport(std::uint32_t baud) {
  sim::TSimOptions options;
  options.baud = baud;
  options.paceReport = true;
  std::string data = "LONG\r\n";
  while (data.size() < 8000) data += "A LINE OF THE REPORT, ONE OF MANY\r\n";
  options.reportData = data + "END\r\n";
  return options;
}

// Ctrl-C in the middle of a report at 9600 baud: the ECR goes on sending
// for seconds. The read takes what still comes (and says so) before it
// lets the port go, so the next read gets the ECR's answers, not the rest
// of the old report, and succeeds at its first try.
TEST_F(Cli, AfterCtrlCInAReportTheNextReadSucceeds) {
  sim::TSimEcr ecr(LongPacedReport(9600));
  auto read = Start({"read", "--port", ecr.PortPath(), "--speed", "9600", "--checksum", "2", "--z", "1", "10"});
  ASSERT_TRUE(ecr.WaitFor(sim::TSimEventKind::ReportSent, 1, 20000));
  std::this_thread::sleep_for(1s);  // about a thousand bytes of the report
  read->Interrupt();
  EXPECT_EQ(read->Wait(), kExitInterrupted);
  EXPECT_TRUE(Contains(read->Err(), "Waiting for the ECR to finish the cancelled report")) << read->Err();
  EXPECT_FALSE(fs::exists(work.File("LONG.txt")));

  const Result next = Run({"read", "--port", ecr.PortPath(), "--speed", "9600", "--checksum", "2", "--z", "1", "10",
                           "--quiet"});
  EXPECT_EQ(next.Status, kExitOk) << next.Err;
  EXPECT_EQ(next.Err, "");
  EXPECT_TRUE(fs::exists(work.File("LONG.txt")));
}

// A read killed in the middle of a report (no chance to wait for its
// end): the ECR goes on sending, and the next read, which finds the line
// busy before its first take, says so instead of "No response".
TEST_F(Cli, AReadThatFindsTheEcrStillSendingSaysSo) {
  sim::TSimEcr ecr(LongPacedReport(9600));
  auto read = Start({"read", "--port", ecr.PortPath(), "--speed", "9600", "--checksum", "2", "--z", "1", "10"});
  ASSERT_TRUE(ecr.WaitFor(sim::TSimEventKind::ReportSent, 1, 20000));
  std::this_thread::sleep_for(1s);
  read->Signal(SIGKILL);
  read->Wait();

  const Result next = Run({"read", "--port", ecr.PortPath(), "--speed", "9600", "--checksum", "2", "--z", "1", "10",
                           "--quiet"});
  EXPECT_EQ(next.Status, kExitFailure);
  EXPECT_EQ(next.Err,
            "The ECR is still sending (a report whose read was cancelled?) and does not answer. Wait until it has "
            "finished, then try again.\n");
}

// A closed terminal (SIGHUP), SIGTERM and SIGQUIT end a read as Ctrl-C
// does: nothing saved, the port released (the next read gets it at once),
// and the status is 128 + the signal's number.
TEST_F(Cli, HangUpTermAndQuitEndAReadAsCtrlCDoes) {
  for (const int signal : {SIGHUP, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(signal);
    fs::remove(work.File("Fiscal.bin"));
    sim::TSimEcr ecr(LongPacedReport(38400));
    auto read = Start({"read", "--port", ecr.PortPath(), "--checksum", "2", "--z", "1", "10"});
    ASSERT_TRUE(ecr.WaitFor(sim::TSimEventKind::ReportSent, 1, 20000));
    std::this_thread::sleep_for(300ms);
    read->Signal(signal);
    EXPECT_EQ(read->Wait(), 128 + signal) << read->Err();
    EXPECT_FALSE(fs::exists(work.File("LONG.txt")));
    EXPECT_FALSE(fs::exists(work.File("Fiscal.bin")));
    const Result next = Read(ecr, 2, {"--quiet"});
    EXPECT_EQ(next.Status, kExitOk) << next.Err;
    fs::remove(work.File("LONG.txt"));
    fs::remove(work.File("LONG.bin"));  // the next round's read saves both again
  }
}

// Ctrl-C once the ECR has accepted the report, before the read starts: the
// command ends as interrupted and never opens the port for the read.
TEST_F(Cli, CtrlCJustBeforeTheReadOpensNothing) {
  sim::TSimEcr ecr;
  auto read = Start({"read", "--port", ecr.PortPath(), "--checksum", "2", "--z", "1", "10"});
  // The free message after the accepted report: the session frees its
  // server and pauses before the read.
  ASSERT_TRUE(ecr.WaitFor(sim::TSimEventKind::ReportArmed, 1, 10000));
  read->Interrupt();
  EXPECT_EQ(read->Wait(), kExitInterrupted);
  EXPECT_EQ(read->Out(), "");
  EXPECT_EQ(ecr.Count(sim::TSimEventKind::SlaveOpened), 1);  // the session's only
  EXPECT_EQ(ecr.Count(sim::TSimEventKind::ReportSent), 0);
  EXPECT_FALSE(Saved());
  EXPECT_FALSE(fs::exists(work.File("Fiscal.bin")));
}

TEST_F(Cli, TextsComeFromTheStringsFileBesideTheProgram) {
  // "Strings.ini" is UTF-8, as the desktop program reads it.
  WriteFile(BesideProgram("Strings.ini"),
            "[fmTypeReport]\r\nNotCorrectRptNum=Zły numer raportu 100%\r\n"
            "[fmMain]\r\nUNABLE_OPEN_PORT=Nie można otworzyć portu %s:\r\n");
  const Result check = Run({"read", "--z", "0", "1"});
  EXPECT_EQ(check.Status, kExitUsage);
  EXPECT_EQ(check.Err, "Zły numer raportu 100%\n");

  const std::string missing = work.File("no-such-tty");
  const Result open = Run({"read", "--port", missing, "--z", "1", "1"});
  EXPECT_EQ(open.Status, kExitFailure);
  EXPECT_EQ(open.Err, "Nie można otworzyć portu %s: " + missing + "\nNo such file or directory\n");
}

// The strings file of the user's language beside the program, unless a
// "Strings.ini" there (the user's own) says otherwise.
TEST_F(Cli, TextsFollowTheUsersLanguage) {
  WriteFile(BesideProgram("Strings.pl.ini"), "[fmTypeReport]\nNotCorrectRptNum=Zły numer raportu!\n");
  const std::vector<std::string> wrongNumber{"read", "--z", "0", "1"};
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::string message;
  } cases[] = {
      {nullptr, nullptr, "pl_PL.UTF-8", "Zły numer raportu!\n"},
      {"C.UTF-8", "pl_PL.UTF-8", "pl_PL.UTF-8", "Not correct report number!\n"},
      {nullptr, "pl_PL.UTF-8", "C.UTF-8", "Zły numer raportu!\n"},
      {nullptr, "en_GB.UTF-8", "pl_PL.UTF-8", "Not correct report number!\n"},
  };
  for (const auto& c : cases) {
    EnvGuard all("LC_ALL", c.lcAll);
    EnvGuard messages("LC_MESSAGES", c.lcMessages);
    EnvGuard language("LANG", c.lang);
    const Result r = Run(wrongNumber);
    EXPECT_EQ(r.Status, kExitUsage);
    EXPECT_EQ(r.Err, c.message) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-");
  }
  EnvGuard polish("LC_ALL", "pl_PL.UTF-8");
  WriteFile(BesideProgram("Strings.ini"), "[fmTypeReport]\nNotCorrectRptNum=My own text\n");
  EXPECT_EQ(Run(wrongNumber).Err, "My own text\n");
}

// A locale whose character set is not UTF-8 gets what the program prints
// in its own set, '?' for what the set lacks; the saved report is the same.
TEST_F(Cli, OutputIsInTheCharacterSetOfTheLocale) {
  const std::string latin2 =
      "      RAPORT OKRESOWY PE\xA3NY      \n"
      "Z NR 0012 - 0040\n"
      "OD 05.03.2009 DO 17.04.2009\n"
      "--------------------------------\n"
      "SPRZEDA\xAF OPODATKOWANA A      12.50 PL \n"
      "PODATEK PTU A 22%            2.25 PL \n"
      "\xA3\xA1" "CZNA NALE\xAFNO\xA6\xC6          14.75 PL \n"
      "WARTO\xA6\xC6 GOT\xD3WKI W KASIE      50.00 PL \n"
      "\xACR\xD3" "D\xA3O: SUMA KONTROLNA\n"
      "ZAMKNI\xCA" "CIE DNIA 28.04.2009\n"
      "\xA1 \xCA \xC6 \xD1 \xD3 \xA6 \xAC\n";
  const std::string ascii =
      "      RAPORT OKRESOWY PE?NY      \n"
      "Z NR 0012 - 0040\n"
      "OD 05.03.2009 DO 17.04.2009\n"
      "--------------------------------\n"
      "SPRZEDA? OPODATKOWANA A      12.50 PL \n"
      "PODATEK PTU A 22%            2.25 PL \n"
      "??CZNA NALE?NO??          14.75 PL \n"
      "WARTO?? GOT?WKI W KASIE      50.00 PL \n"
      "?R?D?O: SUMA KONTROLNA\n"
      "ZAMKNI?CIE DNIA 28.04.2009\n"
      "? ? ? ? ? ? ?\n";
  const struct {
    const char* locale;
    std::string lines;
  } cases[] = {
      {"pl_PL.ISO-8859-2", latin2},
      {"C", ascii},
      {"POSIX", ascii},
      {"C.UTF-8", kSampleOutput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EnvGuard locale("LC_ALL", c.locale);
    const Result r = Run({"demo", "--out", work.Path().string()});
    ASSERT_EQ(r.Status, kExitOk) << r.Err;
    EXPECT_EQ(r.Out, c.lines + "Saved: " + work.File(kReportFile) + "\n");
    EXPECT_EQ(SavedReport(), SavedContent(kSampleLines));
  }
  // Messages too.
  WriteFile(BesideProgram("Strings.ini"), "[fmTypeReport]\nNotCorrectRptNum=Zły numer raportu (źle)\n");
  EnvGuard latin2Locale("LC_ALL", "pl_PL.ISO-8859-2");
  EXPECT_EQ(Run({"read", "--z", "0", "1"}).Err, "Z\xB3y numer raportu (\xBCle)\n");
}

// Output that cannot be written fails the command: status 1, with the
// system's reason, quietly for a reader that has gone (a closed pipe).
TEST_F(Cli, AFailedWriteToStandardOutputEndsWithStatusOne) {
  const auto runInto = [&](int outFd, const std::vector<std::string>& args) {
    int err[2];
    EXPECT_EQ(::pipe(err), 0);
    std::vector<std::string> all{Program()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(outFd, STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::close_range(3, ~0U, 0);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    std::string errText;
    char buffer[512];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) errText.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", errText};
  };

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--version"}, {"read", "--help"}, {"demo", "--out", work.Path().string()}}) {
    const Result r = runInto(full, args);
    EXPECT_EQ(r.Status, kExitFailure) << args[0];
    EXPECT_EQ(r.Err.substr(r.Err.find("tallyra-cli: ")), "tallyra-cli: cannot write the output: No space left on device\n")
        << r.Err;
  }
  ::close(full);

  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  ::close(pipeEnds[0]);  // nobody reads
  const Result closed = runInto(pipeEnds[1], {"--help"});
  ::close(pipeEnds[1]);
  EXPECT_EQ(closed.Status, kExitFailure);
  EXPECT_EQ(closed.Err, "");
}

// The progress line is redrawn in place (carriage return, erase to the end
// of the line) only on a terminal whose TERM is not "dumb"; elsewhere each
// text gets a line of its own.
TEST_F(Cli, TheProgressLineIsRedrawnOnlyOnATerminalThatCan) {
  const auto progressOnATerminal = [&](const char* term) {
    EnvGuard termVar("TERM", term);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const std::string slavePath = ::ptsname(master);
    std::vector<std::string> all{Program(), "demo", "--out", work.Path().string()};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(slave, STDERR_FILENO);
      ::close_range(3, ~0U, 0);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    // Until the program has gone and the terminal has nothing more.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitOk) << shown;
    return shown;
  };
  const std::string xterm = progressOnATerminal("xterm");
  EXPECT_TRUE(Contains(xterm, "\r" + std::string("Wait for start of communication with ECR") + "\x1b[K")) << xterm;
  const std::string dumb = progressOnATerminal("dumb");
  EXPECT_TRUE(Contains(dumb, "Wait for start of communication with ECR")) << dumb;
  EXPECT_FALSE(Contains(dumb, "\x1b[K")) << dumb;
  // The terminal turns each line end into CR LF; no other carriage return.
  std::string withoutLineEnds = dumb;
  for (std::size_t at; (at = withoutLineEnds.find("\r\n")) != std::string::npos;) withoutLineEnds.erase(at, 1);
  EXPECT_FALSE(Contains(withoutLineEnds, "\r")) << dumb;
}

TEST_F(Cli, HelpVersionAndPorts) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.Status, kExitOk);
  for (const char* part : {"Usage: tallyra-cli", "read (--z FIRST LAST", "simulate --link PATH", "demo", "ports"}) {
    EXPECT_TRUE(Contains(help.Out, part)) << part;
  }
  EXPECT_TRUE(Contains(help.Out, "tallyra-cli COMMAND --help")) << help.Out;

  const Result version = Run({"--version"});
  EXPECT_EQ(version.Status, kExitOk);
  EXPECT_EQ(version.Out, std::string("tallyra-cli v") + TALLYRA_VERSION + "\n");
  EXPECT_EQ(Run({"-V"}).Out, version.Out);

  const Result ports = Run({"ports"});
  EXPECT_EQ(ports.Status, kExitOk);
  std::size_t start = 0;
  while (start < ports.Out.size()) {
    EXPECT_EQ(ports.Out.compare(start, 5, "/dev/"), 0) << ports.Out;
    start = ports.Out.find('\n', start) + 1;
  }
}

TEST_F(Cli, EachCommandHasItsOwnHelp) {
  const Result all = Run({"--help"});
  struct Case {
    std::vector<std::string> Args;
    std::string Usage;     // how it begins
    std::string Part;      // a sentence of that command's text
    std::string Foreign;   // a sentence of another command's text
  };
  const Case cases[] = {
      {{"read", "--help"}, "Usage: tallyra-cli read (--z FIRST LAST", "Ctrl-C cancels; nothing is saved then.",
       "Lists the serial ports"},
      // Options before --help do not matter, even wrong ones.
      {{"read", "--z", "1", "--help"}, "Usage: tallyra-cli read (--z FIRST LAST", "BAUD is one of 1200,", "Burns FILE"},
      {{"decode", "-h"}, "Usage: tallyra-cli decode FILE [--checksum 2|4]", "checks\n  the sum", "Asks ECR 1"},
      {{"detect", "--help"}, "Usage: tallyra-cli detect [--port NAME]... [--ecr N] [--save]", "0 an ECR was found; 1 none",
       "symlinked at PATH"},
      {{"ports", "--help"}, "Usage: tallyra-cli ports", "Lists the serial ports of this machine.", "Fiscal.bin"},
      {{"burn", "--help"}, "Usage: tallyra-cli burn FILE... [--device DEV]", "stdio:/tmp/report.iso", "Z reports"},
      {{"verify", "--help"}, "Usage: tallyra-cli verify PATH...", "the report made again from its", "Z reports"},
      {{"simulate", "--help"}, "Usage: tallyra-cli simulate --link PATH", "--answer-delay", "Finds the ECR"},
      {{"demo", "--help"}, "Usage: tallyra-cli demo [--out DIR]", "Reads Z reports 1 to 10", "--checksum"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.Args);
    EXPECT_EQ(r.Status, kExitOk) << c.Args[0];
    EXPECT_EQ(r.Err, "") << c.Args[0];
    EXPECT_EQ(r.Out.compare(0, c.Usage.size(), c.Usage), 0) << r.Out;
    EXPECT_TRUE(Contains(r.Out, c.Part)) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "\nExit status:\n  0 ")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "\nFiles of this copy:\n  Settings: ")) << r.Out;
    EXPECT_FALSE(Contains(r.Out, c.Foreign)) << r.Out;
    EXPECT_NE(r.Out, all.Out);
  }
  // Not a command: the help of every command.
  EXPECT_EQ(Run({"fetch", "--help"}).Out, all.Out);
}

TEST_F(Cli, DemoReadsTheSampleAndSaysWhereItSavedIt) {
  const Result r = Run({"demo", "--out", work.Path().string()});
  ASSERT_EQ(r.Status, kExitOk) << r.Err;
  EXPECT_EQ(r.Out, kSampleOutput + "Saved: " + work.File(kReportFile) + "\n");
  EXPECT_EQ(SavedReport(), SavedContent(kSampleLines));
  EXPECT_TRUE(Sha256sumChecks(work.Path().string()));
  EXPECT_EQ(Run({"demo", "--out", work.Path().string()}).Status, kExitOk);  // the demo replaces its report
  // The demo's ECR sends the product's default sum size, so its raw copy
  // decodes with the defaults.
  const Result decoded = Run({"decode", "Fiscal.bin", "--force", "--quiet"});
  EXPECT_EQ(decoded.Status, kExitOk) << decoded.Err;
  EXPECT_EQ(TempDir::Read(work.File(kRawFile)), TempDir::Read(work.File("Fiscal.bin")));
  EXPECT_TRUE(Sha256sumChecks(work.Path().string()));
}

// The hint after a report that could not be saved is a command to paste:
// the program as it was started, the paths quoted for the shell.
TEST_F(Cli, TheRemakeHintCanBePastedIntoAShell) {
  fs::create_directory(work.File("my reports"));
  WriteFile(work.File("my reports/" + kReportFile), "earlier");
  sim::TSimEcr ecr;
  const Result refused = Read(ecr, 2, {"--quiet", "--out", "my reports"});
  EXPECT_EQ(refused.Status, kExitFailure);
  const std::string command = "decode " + work.File("Fiscal.bin") + " --checksum 2 --out 'my reports' --force";
  ASSERT_TRUE(Contains(refused.Err, Program() + " " + command)) << refused.Err;
  // Pasted as it stands: the report is made.
  const std::string line = refused.Err.substr(refused.Err.find(Program() + " decode"));
  const int status = std::system(("cd " + work.Path().string() + " && " + line.substr(0, line.find('\n')) +
                                  " --quiet >/dev/null 2>&1").c_str());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TempDir::Read(work.File("my reports/" + kReportFile)), SavedContent(kSampleLines));
}

}  // namespace
}  // namespace tallyra
