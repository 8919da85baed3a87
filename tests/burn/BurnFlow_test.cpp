/*
 * Checks the burn flow from the Windows version to a finished burn. GetWindowsVersion turns
 * platform, version and service pack into a code, and ChooseBurnerForWindowsVersion maps that code
 * to a burn path and a button layout. BurnFileWithComBurner stages one file, writes it to an image
 * device through the fixture's scripted runner, and reports the outcome as text. The burn tests
 * read the image back with xorriso and check that the staging folder ends empty.
 */
#include "burn/BurnFlow.h"

#include <gtest/gtest.h>

#include <memory>

#include "burn/BurnTestKit.h"
#include "common/TempDir.h"

namespace tallyra::burn {
namespace {

using testing::FolderNames;
using testing::ReadImage;

TEST(GetWindowsVersion, ClassifiesByPlatformVersionAndServicePack) {
  constexpr std::uint32_t k9x = VER_PLATFORM_WIN32_WINDOWS;
  constexpr std::uint32_t kNT = VER_PLATFORM_WIN32_NT;
  struct Case {
    std::uint32_t platform, major, minor;
    const char* servicePack;
    std::uint8_t code;
  };
  // On the 9x platform only version 4 with minor 0, 10 or 90 has a name. Minor 10 is 98 SE only
  // when the service pack's second character is 'A'. On NT, majors 1 to 4 all give NT4 while 0
  // gives unknown, and of the 5.x and 6.x versions only 5.0, 5.1, 6.0 and 6.1 have codes.
  const Case cases[] = {
      {k9x, 4, 0, "", kWin95},
      {k9x, 4, 10, "", kWin98},
      {k9x, 4, 10, " B ", kWin98},
      {k9x, 4, 10, "A", kWin98},  // only the second character counts
      {k9x, 4, 10, " A ", kWin98SE},
      {k9x, 4, 90, "", kWinMe},
      {k9x, 4, 3, "", kWinUnknown},
      {k9x, 5, 0, "", kWinUnknown},
      {kNT, 1, 0, "", kWinNT4},
      {kNT, 3, 51, "", kWinNT4},
      {kNT, 4, 0, "Service Pack 6", kWinNT4},
      {kNT, 0, 0, "", kWinUnknown},
      {kNT, 5, 0, "", kWin2000},
      {kNT, 5, 1, "Service Pack 3", kWinXP},
      {kNT, 5, 2, "", kWinUnknown},
      {kNT, 6, 0, "", kWinVista},
      {kNT, 6, 1, "", kWin7},
      {kNT, 6, 2, "", kWinUnknown},
      {kNT, 10, 0, "", kWinUnknown},
      {VER_PLATFORM_WIN32s, 4, 0, "", kWinUnknown},
      {VER_PLATFORM_WIN32s, 5, 1, "", kWinUnknown},
  };
  for (const Case& c : cases) {
    const TOSVersionInfo info{c.major, c.minor, c.platform, c.servicePack};
    EXPECT_EQ(GetWindowsVersion(info), c.code)
        << "platform " << c.platform << " " << c.major << "." << c.minor << " '" << c.servicePack << "'";
  }
  EXPECT_EQ(GetWindowsVersion(std::nullopt), kWinUnknown);  // the query failed
  // With no argument the result must be kWinUnknown on whatever system runs the test.
  EXPECT_EQ(GetWindowsVersion(), kWinUnknown);
}

TEST(ChooseBurner, ByWindowsVersion) {
  // Only XP takes the shell burner, and only Vista and 7 take the COM burner. Every other code
  // hides the button and sets printLeft and exitLeft to 218 and 328; when a path is chosen, both
  // test false.
  for (std::uint8_t code = 0; code <= 10; ++code) {
    const TBurnerChoice choice = ChooseBurnerForWindowsVersion(code);
    // The cast makes the uint8_t print as a number, not as a character.
    SCOPED_TRACE(static_cast<int>(code));
    const TBurnPath expected = code == kWinXP                        ? TBurnPath::ShellBurner
                               : code == kWinVista || code == kWin7 ? TBurnPath::ComBurner
                                                                     : TBurnPath::None;
    EXPECT_EQ(choice.path, expected);
    EXPECT_EQ(choice.showBurnButton, expected != TBurnPath::None);
    EXPECT_EQ(choice.installComBurner, expected == TBurnPath::ComBurner);
    if (expected == TBurnPath::None) {
      EXPECT_EQ(choice.printLeft, 218);
      EXPECT_EQ(choice.exitLeft, 328);
    } else {
      EXPECT_FALSE(choice.printLeft);
      EXPECT_FALSE(choice.exitLeft);
    }
  }
}

TEST(ChooseBurner, OnThisSystemByTheRecorder) {
  // ChooseBurner gets whether a recorder is present. With one it takes the shell path without the
  // COM burner; without one it gives the layout of an unsupported version.
  const TBurnerChoice with = ChooseBurner(true);
  EXPECT_EQ(with.path, TBurnPath::ShellBurner);
  EXPECT_TRUE(with.showBurnButton);
  EXPECT_FALSE(with.installComBurner);
  EXPECT_FALSE(with.printLeft);
  EXPECT_FALSE(with.exitLeft);

  const TBurnerChoice without = ChooseBurner(false);
  EXPECT_EQ(without.path, TBurnPath::None);
  EXPECT_FALSE(without.showBurnButton);
  EXPECT_EQ(without.printLeft, 218);
  EXPECT_EQ(without.exitLeft, 328);
}

using BurnFileTest = testing::BurnFixture;

TEST_F(BurnFileTest, BurnsTheFileToTheDevice) {
  const std::string report = root_.Write("FM.txt", "report\r\n");
  const TBurnOutcome outcome = BurnFileWithComBurner(report, Options(Image()));
  EXPECT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(outcome.message, "Burnt " + report + " to " + Image());
  const auto files = ReadImage(root_.File("x.iso"));
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::map<std::string, std::string>{{"FM.txt", "report\r\n"}}));
  EXPECT_EQ(FolderNames(root_.File("staging")), std::vector<std::string>{});
}

TEST_F(BurnFileTest, SaysWhyItFailed) {
  const std::string report = root_.Write("FM.txt", "report");

  // The prefix of each message shows where the flow stopped: "No such file", "Cannot burn:" with
  // the component's error, "Cannot stage", or "Burn failed:".
  EXPECT_EQ(BurnFileWithComBurner(root_.File("missing.txt"), Options(Image())).message,
            "No such file: " + root_.File("missing.txt"));

  TBurnServiceOptions noProgram = Options(Image());
  // Dropping the scripted runner leaves no scripted answer for a program name that is not
  // installed.
  noProgram.runner = nullptr;
  noProgram.program = "tallyra-no-such-xorriso";
  EXPECT_EQ(BurnFileWithComBurner(report, noProgram).message,
            "Cannot burn: Operating System Not Supported: tallyra-no-such-xorriso is not installed");

  // The service's reason reaches the user, not only the error's name.
  const std::string unwritable = "stdio:" + root_.File("no-such-folder/x.iso");
  EXPECT_EQ(BurnFileWithComBurner(report, Options(unwritable)).message,
            "Cannot burn: Error Returned By IMAPI DeviceNotAccessible: Cannot write to " + unwritable);

  // The scripted device query fails and no device is given, so no recorder is found.
  runner_->devices = TProcessResult{0, 32, "xorriso : SORRY : No drives found\n"};
  const TBurnOutcome noRecorder = BurnFileWithComBurner(report, Options(""));
  EXPECT_FALSE(noRecorder.ok);
  EXPECT_EQ(noRecorder.message, "No CD recorder found");

  root_.Write("staging/FM.txt", "staged before");
  const TBurnOutcome staged = BurnFileWithComBurner(report, Options(Image()));
  EXPECT_FALSE(staged.ok);
  EXPECT_EQ(staged.message, "Cannot stage " + report + ": A file named FM.txt is already waiting in " +
                                root_.File("staging"));
  // The name clash stops the flow before any write, so no -commit reaches the runner.
  EXPECT_EQ(runner_->CallsWith("-commit"), 0);

  runner_->burn = testing::FailedRun("xorriso : FAILURE : Cannot write");
  // Removing the waiting file lets staging succeed, so the scripted write failure is what gets
  // reported.
  std::filesystem::remove(root_.File("staging/FM.txt"));
  const TBurnOutcome failed = BurnFileWithComBurner(report, Options(Image()));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.message, "Burn failed: Writing to " + Image() + " failed: xorriso : FAILURE : Cannot write");
}

}  // namespace
}  // namespace tallyra::burn
