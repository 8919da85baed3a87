#include "app/TBaseFormCore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <string>

#include "app/EIniFileException.h"
#include "app/ReportDecoding.h"
#include "common/CurrentDirGuard.h"
#include "common/EnvGuard.h"
#include "common/RawPty.h"
#include "common/TempDir.h"
#include "link/PortMessages.h"
#include "reader/LoopProgressPresenter.h"
#include "support/ProgramPath.h"

namespace tallyra::app {
namespace {

using testing::TempDir;

class TestForm final : public TBaseFormCore {
 public:
  using TBaseFormCore::TBaseFormCore;
  void DecodeReport(reader::TMemoryStream& stream) override { DecodeReportStream(stream, decoded); }
  TDecodedReport decoded;
};

class SettingsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.File("tallyra.ini");
  TestForm form{path};
};

TEST_F(SettingsTest, SettingsFileIsTheProgramPathWithIni) {
  support::OverrideProgramPath(dir.File("tallyra.exe"));
  TestForm fromProgram;
  support::OverrideProgramPath("");
  EXPECT_EQ(fromProgram.SettingsFileName(), dir.File("tallyra.ini"));
  EXPECT_EQ(form.SettingsFileName(), path);
}

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndCreatesNothing) {
  form.ComPort = "X";
  form.Speed = form.CheckSumSize = 1;
  form.LoadSettings();
  EXPECT_EQ(form.ComPort, "COM1");
  EXPECT_EQ(form.Speed, 38400);
  EXPECT_EQ(form.CheckSumSize, 4);
  EXPECT_FALSE(std::filesystem::exists(path));
}

struct LoadCase {
  const char* name;
  const char* content;
  const char* com;
  std::int32_t speed;
  std::int32_t checkSum;
  std::int32_t ecr = 1;
};

class LoadSettingsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSettingsTest, ReadsTheFourKeys) {
  const LoadCase& c = GetParam();
  TempDir dir;
  TestForm form(dir.Write("tallyra.ini", c.content));
  form.LoadSettings();
  EXPECT_EQ(form.ComPort, c.com);
  EXPECT_EQ(form.Speed, c.speed);
  EXPECT_EQ(form.CheckSumSize, c.checkSum);
  EXPECT_EQ(form.Ecr, c.ecr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSettingsTest,
    ::testing::Values(
        LoadCase{"CompleteFile", "[Settings]\r\nCOM=COM2\r\nSpeed=9600\r\nCheckSum=2\r\nEcr=7\r\n", "COM2", 9600, 2, 7},
        LoadCase{"HexEcr", "[Settings]\r\necr=0x63\r\n", "COM1", 38400, 4, 99},
        // An ECR number outside 1 to 99 asks no ECR: the first is read.
        LoadCase{"EcrZero", "[Settings]\r\nEcr=0\r\n", "COM1", 38400, 4, 1},
        LoadCase{"EcrHundred", "[Settings]\r\nEcr=100\r\n", "COM1", 38400, 4, 1},
        LoadCase{"EcrNotANumber", "[Settings]\r\nEcr=seven\r\n", "COM1", 38400, 4, 1},
        LoadCase{"HexSpeed", "[Settings]\r\nSpeed=0x9600\r\n", "COM1", 38400, 4},
        LoadCase{"NotANumber", "[Settings]\r\nSpeed=abc\r\nCheckSum=4x\r\n", "COM1", 38400, 4},
        LoadCase{"AnyCaseAndBlanks", "[settings]\r\n com = /dev/ttyUSB0 \r\nSPEED= 115200\r\n", "/dev/ttyUSB0",
                 115200, 4},
        LoadCase{"NegativeAndOddValuesKept", "[Settings]\r\nSpeed=-1\r\nCheckSum=3\r\n", "COM1", -1, 3},
        LoadCase{"EmptyComIsKept", "[Settings]\r\nCOM=\r\n", "", 38400, 4},
        LoadCase{"OtherSectionIgnored", "[Other]\r\nCOM=COM9\r\n", "COM1", 38400, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, SaveCreatesTheFileAndReadsBack) {
  form.ComPort = "COM3";
  form.Speed = 115200;
  form.CheckSumSize = 2;
  form.Ecr = 42;
  form.SaveSettings();
  EXPECT_EQ(TempDir::Read(path), "[Settings]\nCOM=COM3\nSpeed=115200\nCheckSum=2\nEcr=42\n");  // Unix line ends
  TestForm again(path);
  again.LoadSettings();
  EXPECT_EQ(again.ComPort, "COM3");
  EXPECT_EQ(again.Speed, 115200);
  EXPECT_EQ(again.CheckSumSize, 2);
  EXPECT_EQ(again.Ecr, 42);
}

TEST_F(SettingsTest, SaveKeepsUnrelatedLinesAndComments) {
  dir.Write("tallyra.ini",
            "; written by hand\r\n[Window]\r\nLeft=10\r\n\r\n[SETTINGS]\r\nspeed = 0x9600\r\nExtra=keep\r\n");
  form.LoadSettings();
  form.ComPort = "COM2";
  form.SaveSettings();
  EXPECT_EQ(TempDir::Read(path),
            "; written by hand\r\n[Window]\r\nLeft=10\r\n\r\n[SETTINGS]\r\nspeed=38400\r\nExtra=keep\r\n"
            "COM=COM2\r\nCheckSum=4\r\nEcr=1\r\n");
}

TEST(SettingsWriteTest, RefusedWriteRaisesWithThePath) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("a%sb%d"));
  const std::string path = dir.Write("a%sb%d/tallyra.ini", "[Settings]\r\nCOM=COM5\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  TestForm form(path);
  try {
    form.SaveSettings();
    FAIL() << "no error";
  } catch (const EIniFileException& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
  }
  EXPECT_EQ(TempDir::Read(path), "[Settings]\r\nCOM=COM5\r\n");

  TestForm nowhere(dir.File("missing/tallyra.ini"));
  EXPECT_THROW(nowhere.SaveSettings(), EIniFileException);
}

class ReadReportBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.ComPort = pty.SlavePath();
    form.CheckSumSize = 2;
    form.ReadLimits = reader::TReadLimits::AllWithin(std::chrono::milliseconds(5000));
    form.ProgressPresenter = &presenter;
    form.OnRead = [this](void* sender, reader::TMemoryStream& stream) { form.ReadReportBytes(sender, stream); };
    form.Stream.Write("old bytes");
  }

  /// What to do when the reader shows its first status text (the port is
  /// then open and set up).
  std::function<void()> onFirstText;

  TempDir dir;
  testing::CurrentDirGuard cwd{dir.Path()};  // "Fiscal.bin" goes here
  testing::RawPty pty;
  bool texted = false;
  reader::LoopProgressPresenter presenter{[this](const std::string&) {
    if (!texted && onFirstText) onFirstText();
    texted = true;
  }};
  TestForm form{dir.File("tallyra.ini")};
};

TEST_F(ReadReportBytesTest, ReadsTheDataBytesAndRewindsTheStream) {
  const std::string data = "NR01\r\nSUMA@@12.50\x85\r\nEND\r\n";
  unsigned sum = 0;
  for (const char c : data) sum += static_cast<unsigned char>(c);
  onFirstText = [&] {
    pty.Write(data + static_cast<char>((sum >> 8) & 0xFF) + static_cast<char>(sum & 0xFF) + std::string(24, '\n'));
  };
  form.OnRead(nullptr, form.Stream);
  EXPECT_FALSE(form.Interrupted);
  EXPECT_EQ(form.Stream.Bytes(), data);
  EXPECT_EQ(form.Stream.Position(), 0u);
  EXPECT_EQ(presenter.Caption(), "");

  form.DecodeReport(form.Stream);
  EXPECT_EQ(form.decoded.ReportFileName, "NR01.txt");
  EXPECT_EQ(form.decoded.Lines, std::vector<std::string>{"SUMA  12.50 PL "});
}

TEST_F(ReadReportBytesTest, CancelSetsInterruptedUntilTheNextRead) {
  onFirstText = [&] {
    pty.Write("NR");
    presenter.RequestCancel();
  };
  EXPECT_NO_THROW(form.ReadReportBytes(nullptr, form.Stream));
  EXPECT_TRUE(form.Interrupted);
  EXPECT_EQ(form.Stream.Position(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Fiscal.bin")));

  // The next read starts with the flag cleared; its error comes through.
  form.ComPort = dir.File("no-such-port");
  try {
    form.ReadReportBytes(nullptr, form.Stream);
    FAIL() << "no error";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()),
              link::PortMessage(link::UNABLE_OPEN_PORT, dir.File("no-such-port")) + "\nNo such file or directory");
  }
  EXPECT_FALSE(form.Interrupted);
  EXPECT_EQ(form.Stream.Size(), 0u);
}

TEST_F(ReadReportBytesTest, NegativeSettingsStopBeforeThePortOpens) {
  for (const auto& [speed, checkSum] : {std::pair{-1, 2}, std::pair{38400, -2}}) {
    form.Speed = speed;
    form.CheckSumSize = checkSum;
    form.ComPort = dir.File("no-such-port");  // opening it would give another error
    form.Interrupted = true;
    try {
      form.ReadReportBytes(nullptr, form.Stream);
      FAIL() << "no error";
    } catch (const std::out_of_range& error) {
      EXPECT_EQ(std::string(error.what()), "Range check error");
    }
    EXPECT_EQ(form.Stream.Size(), 0u);
    EXPECT_FALSE(texted);
  }
}

// An installed copy (<prefix>/bin with <prefix>/share/tallyra/ beside it)
// keeps its settings in the user's config folder, which the first save
// makes; the next start reads them back from there.
TEST(InstalledSettings, LiveInTheUsersConfigFolder) {
  TempDir prefix;
  TempDir config;
  testing::EnvGuard xdg("XDG_CONFIG_HOME", config.Path().c_str());
  std::filesystem::create_directories(prefix.Path() / "bin");
  std::filesystem::create_directories(prefix.Path() / "share/tallyra");
  support::OverrideProgramPath(prefix.File("bin/tallyra"));
  const std::string expected = config.File("tallyra/tallyra.ini");
  {
    TestForm first;
    EXPECT_EQ(first.SettingsFileName(), expected);
    first.LoadSettings();
    first.ComPort = "/dev/ttyUSB1";
    first.Speed = 9600;
    first.SaveSettings();
  }
  TestForm next;
  next.LoadSettings();
  support::OverrideProgramPath("");
  EXPECT_EQ(next.ComPort, "/dev/ttyUSB1");
  EXPECT_EQ(next.Speed, 9600);
  EXPECT_TRUE(std::filesystem::exists(expected));
  EXPECT_FALSE(std::filesystem::exists(prefix.File("bin/tallyra.ini")));
}

// A cancel that meets the read's end (the bytes are in, "Fiscal.bin" is
// being written or the sum checked) is either seen as the read's end, and
// then its outcome stands, or as a cancel, and then Interrupted is true:
// never a dropped error with Interrupted false, which would decode bytes
// whose sum was never found good. The step hook asks for the cancel as the
// command line's Ctrl-C does (its flag) and holds the reader until the
// cancel has reached it, so each boundary is hit exactly.
struct EndCancelCase {
  const char* name;
  reader::TReadStep step;
  bool goodSum;
};

class CancelAtTheReadsEndTest : public ReadReportBytesTest, public ::testing::WithParamInterface<EndCancelCase> {};

TEST_P(CancelAtTheReadsEndTest, GivesTheReadsOutcomeOrACancelNeverAMixture) {
  const EndCancelCase& c = GetParam();
  const std::string data = "NR01\r\nA\r\nEND\r\n";
  unsigned sum = 0;
  for (const char ch : data) sum += static_cast<unsigned char>(ch);
  if (!c.goodSum) ++sum;
  pty.Write(data + static_cast<char>((sum >> 8) & 0xFF) + static_cast<char>(sum & 0xFF) + std::string(24, '\n'));

  std::atomic<bool> ctrlC{false};
  reader::LoopProgressPresenter commandLine({}, &ctrlC);
  form.ProgressPresenter = &commandLine;
  bool cancelReached = false;
  form.ReadStepHook = [&](reader::TReadStep step, const reader::TReadBytesPL& reader) {
    if (step != c.step) return;
    ctrlC = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reader.Terminated() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cancelReached = reader.Terminated();
  };

  if (c.goodSum) {
    // Past the point where the reader looks for a cancel, a read with a
    // good sum ends as a read: its data stands.
    EXPECT_NO_THROW(form.ReadReportBytes(nullptr, form.Stream));
    EXPECT_FALSE(form.Interrupted);
    EXPECT_EQ(form.Stream.Bytes(), data);
  } else {
    // The wrong sum's error is dropped with the cancel, so the caller must
    // see a cancel.
    EXPECT_NO_THROW(form.ReadReportBytes(nullptr, form.Stream));
    EXPECT_TRUE(form.Interrupted);
  }
  EXPECT_TRUE(cancelReached);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CancelAtTheReadsEndTest,
    ::testing::Values(EndCancelCase{"ReceivedGoodSum", reader::TReadStep::Received, true},
                      EndCancelCase{"ReceivedWrongSum", reader::TReadStep::Received, false},
                      EndCancelCase{"FiscalFileSavedGoodSum", reader::TReadStep::FiscalFileSaved, true},
                      EndCancelCase{"FiscalFileSavedWrongSum", reader::TReadStep::FiscalFileSaved, false},
                      EndCancelCase{"SumCheckedGoodSum", reader::TReadStep::SumChecked, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyra::app
