#include "support/Log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <latch>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/CaseNames.h"
#include "common/TempDir.h"
#include "support/ProgramPath.h"

namespace tallyra::support {
namespace {

namespace fs = std::filesystem;
constexpr std::uintmax_t kLimit = 5'242'880;
constexpr std::size_t kStampLength = 19;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The log's line end: the platform's.
#ifdef _WIN32
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

// Splits at the line end; the text after the last one must be empty.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(kEol, start)) != std::string::npos; start = end + kEol.size()) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "file does not end with a line end";
  return lines;
}

const std::regex kLine(R"(([ 1-3][0-9])\.[01][0-9]\.[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] reader: (.*))");

// The log's lines "<who> W line N" of `writers` writers (W from 0) that
// wrote `each` lines, found in `parts` in order: every writer's lines in
// the order written, none lost, none twice.
void ExpectEachWritersLines(std::initializer_list<const std::vector<std::string>*> parts, const std::string& who,
                            int writers, int each) {
  std::vector<int> next(static_cast<std::size_t>(writers), 0);
  std::size_t total = 0;
  const std::regex text(who + R"( ([0-9]) line ([0-9]+))");
  for (const auto* part : parts) {
    for (const std::string& line : *part) {
      std::smatch m, t;
      ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
      const std::string body = m[2];
      ASSERT_TRUE(std::regex_match(body, t, text)) << line;
      const int writer = std::stoi(t[1]);
      ASSERT_LT(writer, writers);
      EXPECT_EQ(std::stoi(t[2]), next[static_cast<std::size_t>(writer)]++);
      ++total;
    }
  }
  EXPECT_EQ(total, static_cast<std::size_t>(writers * each));
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseLog();
    UseProgram("reader.exe");
  }
  void TearDown() override {
    CloseLog();
    OverrideProgramPath("");
  }
  void UseProgram(const std::string& name) { OverrideProgramPath(dir_.File(name)); }
  std::string LogPath() const { return dir_.File("reader.log"); }
  std::string BackupPath() const { return dir_.File("reader.LO0"); }
  std::string LogText() const { return ReadFile(LogPath()); }
  // What a line with `text` adds to the file.
  static std::uintmax_t LineBytes(const std::string& text) {
    return kStampLength + std::string(" reader: ").size() + text.size() + kEol.size();
  }

  testing::TempDir dir_;
};

TEST_F(LogTest, OpenCreatesAnEmptyLogBesideTheProgram) {
  ASSERT_EQ(OpenLog(), 0);
  ASSERT_TRUE(fs::exists(LogPath()));
  EXPECT_EQ(fs::file_size(LogPath()), 0u);
}

TEST_F(LogTest, LineIsStampPrefixTextAndCrLfOnDiskAtOnce) {
  ASSERT_EQ(OpenLog(), 0);
  const std::string before = LogTimeStamp();
  ASSERT_EQ(WriteLog("port COM1 opened"), 0);
  const std::string after = LogTimeStamp();

  const std::string text = LogText();  // read while still open: flushed
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 1u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
  EXPECT_EQ(match[2], "port COM1 opened");
  const std::string stamp = lines[0].substr(0, kStampLength);
  EXPECT_TRUE(stamp == before || stamp == after) << stamp;
}

TEST_F(LogTest, ExistingLogIsAppendedTo) {
  WriteFile(LogPath(), "earlier" + kEol);
  ASSERT_EQ(OpenLog(), 0);
  ASSERT_EQ(WriteLog("later"), 0);
  const auto lines = Lines(LogText());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier");
  EXPECT_TRUE(std::regex_match(lines[1], kLine));
}

TEST_F(LogTest, FileNameAndPrefixComeFromTheProgramName) {
  struct Case {
    const char* program;
    const char* log;
    const char* prefix;
  };
  const Case cases[] = {
      {"reader.exe", "reader.log", " reader: "},
      {"a.b.exe", "a.b.log", " a: "},
      {"tallyra", "tallyra.log", " tallyra: "},
      {"x.y.z", "x.y.log", " x: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    UseProgram(c.program);
    ASSERT_EQ(OpenLog(), 0);
    ASSERT_EQ(WriteLog("hello"), 0);
    ASSERT_EQ(CloseLog(), 0);
    const std::string text = ReadFile(dir_.File(c.log));
    ASSERT_GE(text.size(), kStampLength);
    EXPECT_EQ(text.substr(kStampLength), std::string(c.prefix) + "hello" + kEol);
  }
}

TEST(LogTimeStampTest, DayPaddedWithBlankOtherFieldsWithZeros) {
  struct Case {
    int day, month, year, hour, minute, second;
    const char* expected;
  };
  const Case cases[] = {
      {8, 12, 2024, 9, 5, 3, " 8.12.2024 09:05:03"},
      {1, 1, 2025, 0, 0, 0, " 1.01.2025 00:00:00"},
      {9, 9, 1999, 23, 59, 59, " 9.09.1999 23:59:59"},
      {10, 10, 2030, 12, 30, 7, "10.10.2030 12:30:07"},
      {31, 3, 2000, 1, 2, 3, "31.03.2000 01:02:03"},
  };
  for (const Case& c : cases) {
    std::tm time{};
    time.tm_mday = c.day;
    time.tm_mon = c.month - 1;
    time.tm_year = c.year - 1900;
    time.tm_hour = c.hour;
    time.tm_min = c.minute;
    time.tm_sec = c.second;
    EXPECT_EQ(FormatLogTimeStamp(time), c.expected);
  }
}

TEST_F(LogTest, StatusCodesOfOpenCloseAndWrite) {
  EXPECT_EQ(WriteLog("nobody listens"), 1);
  EXPECT_EQ(CloseLog(), 1);
  EXPECT_EQ(OpenLog(), 0);
  EXPECT_EQ(OpenLog(), 2);
  EXPECT_EQ(WriteLog("kept", 0), 0);
  EXPECT_EQ(WriteLog("dropped", 0x01), 10);
  EXPECT_EQ(WriteLog("dropped", 0x80), 10);
  EXPECT_EQ(CloseLog(), 0);
  EXPECT_EQ(CloseLog(), 1);
  EXPECT_EQ(WriteLog("after close"), 1);

  const auto lines = Lines(LogText());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("kept"), std::string::npos);
}

TEST_F(LogTest, LogThatCannotBeCreatedLeavesEveryWriteNotOpen) {
  OverrideProgramPath(dir_.File("missing-folder/reader.exe"));
  EXPECT_EQ(OpenLog(), 4);
  EXPECT_EQ(WriteLog("lost"), 1);
  EXPECT_EQ(LogException("Here", std::runtime_error("lost")), 1);
}

TEST_F(LogTest, ProgramPathWithoutFileNameGivesNoLog) {
  OverrideProgramPath(dir_.Path().string() + "/");
  EXPECT_EQ(OpenLog(), 8);
  EXPECT_EQ(WriteLog("lost"), 1);
}

struct RotationCase {
  std::uintmax_t existing;  // size of the log before start-up
  bool firstWriteRotates;
};

class LogRotationTest : public LogTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(LogRotationTest, RotatesOnceTheCounterReachesTheLimit) {
  const RotationCase c = GetParam();
  WriteFile(BackupPath(), "older backup\r\n");
  WriteFile(LogPath(), "");
  fs::resize_file(LogPath(), c.existing);
  ASSERT_EQ(OpenLog(), 0);

  ASSERT_EQ(WriteLog("first"), 0);
  if (c.firstWriteRotates) {
    EXPECT_EQ(fs::file_size(BackupPath()), c.existing);
    const auto lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], kLine));
    return;
  }
  EXPECT_EQ(fs::file_size(LogPath()), c.existing + LineBytes("first"));
  EXPECT_EQ(ReadFile(BackupPath()), "older backup\r\n");

  ASSERT_EQ(WriteLog("second"), 0);
  EXPECT_EQ(fs::file_size(BackupPath()), c.existing + LineBytes("first"));
  const auto lines = Lines(LogText());
  ASSERT_EQ(lines.size(), 1u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, kLine));
  EXPECT_EQ(match[2], "second");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LogRotationTest,
                         ::testing::Values(RotationCase{kLimit - 1, false},
                                           RotationCase{kLimit, true},
                                           RotationCase{kLimit + 100, true}),
                         [](const auto& info) { return "Existing" + std::to_string(info.param.existing); });

TEST_F(LogTest, RotationThatCannotMoveTheLogKeepsAppendingAndRetries) {
  // A non-empty folder in the backup's place can be neither deleted nor
  // replaced by the rename.
  fs::create_directory(BackupPath());
  WriteFile(BackupPath() + "/keep", "x");
  WriteFile(LogPath(), "");
  fs::resize_file(LogPath(), kLimit);
  ASSERT_EQ(OpenLog(), 0);

  EXPECT_EQ(WriteLog("one"), 0);
  EXPECT_EQ(WriteLog("two"), 0);
  EXPECT_EQ(fs::file_size(LogPath()), kLimit + LineBytes("one") + LineBytes("two"));

  fs::remove_all(BackupPath());  // now the next write's retry succeeds
  EXPECT_EQ(WriteLog("three"), 0);
  EXPECT_EQ(fs::file_size(BackupPath()), kLimit + LineBytes("one") + LineBytes("two"));
  EXPECT_EQ(fs::file_size(LogPath()), LineBytes("three"));
}

TEST_F(LogTest, LinksAtTheLogsNamesAreReplacedNeverWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links on Windows need a right a user seldom has";
#endif
  // Someone else's files, that links at the log's and the backup's names
  // point to.
  const std::string victim = dir_.File("victim");
  const std::string oldVictim = dir_.File("old-victim");
  WriteFile(victim, "victim");
  WriteFile(oldVictim, "old victim");
  fs::create_symlink(victim, LogPath());
  fs::create_symlink(oldVictim, BackupPath());
  ASSERT_EQ(OpenLog(), 0);
  EXPECT_EQ(WriteLog("one"), 0);
  EXPECT_FALSE(fs::is_symlink(LogPath()));
  EXPECT_EQ(Lines(LogText()).size(), 1u);
  // The rotation moves the log over the backup's link.
  ASSERT_EQ(CloseLog(), 0);
  fs::resize_file(LogPath(), kLimit);
  ASSERT_EQ(OpenLog(), 0);
  EXPECT_EQ(WriteLog("two"), 0);
  EXPECT_FALSE(fs::is_symlink(BackupPath()));
  EXPECT_EQ(fs::file_size(BackupPath()), kLimit);
  EXPECT_EQ(ReadFile(victim), "victim");
  EXPECT_EQ(ReadFile(oldVictim), "old victim");
}

TEST_F(LogTest, AFifoAtTheLogsNameLeavesTheLogClosedAndTheFifoInPlace) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFO in its file system";
#else
  ASSERT_EQ(::mkfifo(LogPath().c_str(), 0666), 0);
  EXPECT_EQ(OpenLog(), 4);
  EXPECT_EQ(WriteLog("lost"), 1);
  EXPECT_TRUE(fs::is_fifo(LogPath()));
#endif
}

TEST_F(LogTest, ConcurrentWritersNeverInterleaveAndRotateExactlyOnce) {
  // Start just below the limit so that the rotation happens amid the writers.
  const std::uintmax_t start = kLimit - 100;
  WriteFile(LogPath(), "");
  fs::resize_file(LogPath(), start);
  ASSERT_EQ(OpenLog(), 0);

  constexpr int kThreads = 4;
  constexpr int kPerThread = 250;
  {
    std::latch go(kThreads);
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([t, &go] {
        go.arrive_and_wait();
        for (int n = 0; n < kPerThread; ++n) {
          WriteLog("writer " + std::to_string(t) + " line " + std::to_string(n));
        }
      });
    }
  }
  ASSERT_EQ(CloseLog(), 0);

  const std::string backup = ReadFile(BackupPath());
  ASSERT_GE(backup.size(), kLimit);
  const auto before = Lines(backup.substr(start));
  const auto after = Lines(LogText());
  ASSERT_FALSE(after.empty());
  // The rotation came with the first line after the counter reached the limit.
  EXPECT_LT(backup.size() - before.back().size() - 2, kLimit);

  ExpectEachWritersLines({&before, &after}, "writer", kThreads, kPerThread);
}

// Several programs log to one file at once (many reads on one machine):
// every line of every process is in the log or its backup exactly once, in
// each process's order, and the log is moved to the backup once, as it
// reaches the limit, whichever process sees it first.
TEST_F(LogTest, ProcessesSharingTheLogKeepEveryLineOnceAndRotateOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "processes are started with fork";
#else
  const std::uintmax_t start = kLimit - 60'000;
  WriteFile(LogPath(), "");
  fs::resize_file(LogPath(), start);  // zero bytes, which no line holds

  constexpr int kProcesses = 6;
  constexpr int kPerProcess = 400;
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      // Every process has the log open before any writes: each has seen
      // the old size, and each but one still holds the old file when
      // another moves it to the backup.
      int failed = OpenLog() == 0 ? 0 : 1;
      char none = 0;
      if (::write(ready[1], &none, 1) != 1) failed = 1;
      // All start together: when the test closes its end of the pipe.
      if (::read(go[0], &none, 1) != 0) failed = 1;
      for (int n = 0; n < kPerProcess; ++n) {
        if (WriteLog("process " + std::to_string(p) + " line " + std::to_string(n)) != 0) failed = 1;
      }
      if (CloseLog() != 0) failed = 1;
      ::_exit(failed);
    }
    children.push_back(pid);
  }
  ::close(ready[1]);
  for (int p = 0; p < kProcesses; ++p) {
    char none = 0;
    ASSERT_EQ(::read(ready[0], &none, 1), 1);
  }
  ::close(ready[0]);
  ::close(go[0]);
  ::close(go[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  const std::string backup = ReadFile(BackupPath());
  ASSERT_GE(backup.size(), start);
  // One rotation: the backup is the old log with the lines after it.
  EXPECT_EQ(backup.substr(0, start), std::string(start, '\0'));
  const auto before = Lines(backup.substr(start));
  const auto after = Lines(LogText());
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  // It came as the log reached the limit: at most one line of each
  // process went in after that.
  const std::size_t longest = LineBytes("process 0 line " + std::to_string(kPerProcess));
  EXPECT_LT(backup.size(), kLimit + kProcesses * longest);

  ExpectEachWritersLines({&before, &after}, "process", kProcesses, kPerProcess);
#endif
}

namespace fake {
class ECommError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
}  // namespace fake

TEST_F(LogTest, ExceptionReportNamesPlaceClassMessageAndExtra) {
  const std::runtime_error boom("boom");
  const fake::ECommError busy("Port busy");
  struct Case {
    const char* where;
    const std::exception* error;
    const char* extra;
    std::string expected;  // the text after the stamp and prefix
  };
  const Case cases[] = {
      {"TPolThread.Execute", &boom, "", "EXCEPTION in TPolThread.Execute - runtime_error:" + kEol + "boom" + kEol + kEol},
      {"CheckSell", &busy, "Block=1;2;",
       "EXCEPTION in CheckSell - ECommError:" + kEol + "Port busy" + kEol + "Block=1;2;" + kEol},
  };
  ASSERT_EQ(OpenLog(), 0);
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_EQ(LogException(c.where, *c.error, c.extra), 0);
    const std::string text = LogText();
    ASSERT_GE(text.size(), expected.size() + kStampLength);
    const std::string entry = text.substr(expected.size());
    EXPECT_EQ(entry.substr(kStampLength), std::string(" reader: ") + c.expected);
    expected = text;
  }
  EXPECT_EQ(LogException("X", std::runtime_error("y"), "", 0x04), 10);
  EXPECT_EQ(LogText(), expected);
}

TEST_F(LogTest, SessionKeepsTheLogOpenForItsLifetime) {
  {
    LogSession session;
    EXPECT_EQ(session.OpenStatus(), 0);
    EXPECT_EQ(WriteLog("inside"), 0);
  }
  EXPECT_EQ(WriteLog("outside"), 1);

  // A session that found the log already open leaves it open.
  ASSERT_EQ(OpenLog(), 0);
  {
    LogSession session;
    EXPECT_EQ(session.OpenStatus(), 2);
  }
  EXPECT_EQ(WriteLog("still open"), 0);
}

}  // namespace
}  // namespace tallyra::support
