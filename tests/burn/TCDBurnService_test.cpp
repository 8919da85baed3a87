/*
 * Tests for the burning service and the helpers it uses. The first four tests check the helpers as
 * plain functions on canned input: where the staging folder goes, reading the drive list, picking
 * out failure text and reading progress lines. The fixture tests drive TCDBurnService through the
 * fixture's test runner, which returns canned version, device and burn results and logs each
 * call's arguments. Setting options.runner to nullptr makes the service start the real program
 * instead. A test stages files by writing them under the fixture's staging folder, calls Burn,
 * then checks the result code, LastMessage, the logged calls and whether staging was emptied.
 */
#include "burn/TCDBurnService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "burn/BurnTestKit.h"
#include "burn/ImapiErrorValues.h"
#include "burn/StagingFiles.h"
#include "common/TempDir.h"

namespace tallyra::burn {
namespace {

namespace fs = std::filesystem;
using testing::FailedRun;
using testing::FolderNames;

// Drive scan output with two drives between dashed rulers; only the quoted -dev paths are expected
// back, in the order listed.
constexpr char kTwoDrives[] =
    "xorriso 1.5.4 : RockRidge filesystem manipulator, libburnia project.\n\n"
    "Beginning to scan for devices ...\n"
    "Full drive scan lasted 0.1 seconds\n"
    "-----------------------------------------------------------------------------\n"
    "0  -dev '/dev/sr0' rwrw-- :  'HL-DT-ST' 'DVDRAM GH24NSB0'\n"
    "1  -dev '/dev/sr1' rwrw-- :  'TSSTcorp' 'CDDVDW SH-224DB'\n"
    "-----------------------------------------------------------------------------\n";
// Scan output that names no drive at all, only a SORRY event and a note.
constexpr char kNoDrives[] =
    "xorriso 1.5.4 : RockRidge filesystem manipulator, libburnia project.\n\n"
    "Beginning to scan for devices ...\n"
    "xorriso : SORRY : No drives found\n"
    "xorriso : NOTE : Tolerated problem event of severity 'SORRY'\n";

TEST(StagingFolderFor, FollowsTheDataDirectoryRules) {
  struct Case {
    const char* xdgDataHome;
    const char* home;
    const char* folder;
  };
  // An absolute data folder wins and loses its trailing slash. An unset, empty or relative one
  // falls back to home plus .local/share. With no absolute home (unset, empty or relative), the
  // result is the empty string.
  const Case cases[] = {
      {"/data/u", "/home/u", "/data/u/tallyra/cd-burning"},
      {"/data/u/", "/home/u", "/data/u/tallyra/cd-burning"},
      {nullptr, "/home/u", "/home/u/.local/share/tallyra/cd-burning"},
      {"", "/home/u", "/home/u/.local/share/tallyra/cd-burning"},
      {"relative/data", "/home/u", "/home/u/.local/share/tallyra/cd-burning"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"relative", "relative-home", ""},
  };
  for (const Case& c : cases) {
    // Unset values print as "(unset)" so a failing case shows which inputs it had.
    EXPECT_EQ(StagingFolderFor(c.xdgDataHome, c.home), c.folder)
        << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(ParseDeviceList, TakesTheDevicePathsInOrder) {
  EXPECT_EQ(ParseDeviceList(kTwoDrives), (std::vector<std::string>{"/dev/sr0", "/dev/sr1"}));
  EXPECT_EQ(ParseDeviceList(kNoDrives), std::vector<std::string>{});
  // Empty output gives an empty list, not an error.
  EXPECT_EQ(ParseDeviceList(""), std::vector<std::string>{});
}

TEST(XorrisoFailureText, GivesTheFailureEventsOrTheLastLine) {
  // FAILURE lines are kept in order and joined with "; ". The closing "aborting" line and the
  // Drive line are left out.
  EXPECT_EQ(XorrisoFailureText("Drive current: -dev 'stdio:/x'\n"
                               "libisoburn: FAILURE : Unsuitable target media state\n"
                               "xorriso : FAILURE : Failed to prepare session write run\n"
                               "xorriso : aborting : -abort_on 'FAILURE' encountered 'FAILURE'\n"),
            "libisoburn: FAILURE : Unsuitable target media state; "
            "xorriso : FAILURE : Failed to prepare session write run");
  // With no FAILURE event, the last line holding non-blank text is returned with its CR removed;
  // trailing blank and space-only lines are skipped.
  EXPECT_EQ(XorrisoFailureText("first\nlast words\r\n\n  \n"), "last words");
  EXPECT_EQ(XorrisoFailureText(""), "");
}

using BurnServiceTest = testing::BurnFixture;

TEST(ParseXorrisoProgress, TakesWhatXorrisoIsDoingAndHowFar) {
  struct Case {
    const char* line;
    bool progress;
    double percent;
    const char* activity;
  };
  // Only UPDATE lines with text give progress. A percent after the activity's colon is read, e.g.
  // 77.8 from "Writing: ... 77.8%". A line without one reports -1 and keeps its whole text as the
  // activity. A percent in a FAILURE line or in plain output gives nothing.
  const Case cases[] = {
      {"xorriso : UPDATE : Writing:      22944s   77.8%   fifo  29%  buf  50%", true, 77.8, "Writing"},
      {"xorriso : UPDATE : Writing:          0s    0.0%   fifo   0%  buf   0%", true, 0.0, "Writing"},
      {"xorriso : UPDATE :  Formatting:  45%   ", true, 45.0, "Formatting"},
      {"xorriso : UPDATE :       1 files added in 1 seconds", true, -1, "1 files added in 1 seconds"},
      {"xorriso : UPDATE : Closing track/session. Working since 3 seconds", true, -1,
       "Closing track/session. Working since 3 seconds"},
      {"xorriso : FAILURE : Cannot write 50% of it", false, 0, ""},
      {"Writing to 'stdio:/tmp/x.iso' completed successfully.", false, 0, ""},
      {"ISO image produced: 29324 sectors", false, 0, ""},
      {"xorriso : UPDATE :   ", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<TBurnProgress> progress = ParseXorrisoProgress(c.line);
    // ASSERT ends the test on a mismatch, so the field checks below never read an empty optional.
    ASSERT_EQ(progress.has_value(), c.progress);
    if (!progress) continue;
    EXPECT_DOUBLE_EQ(progress->percent, c.percent);
    EXPECT_EQ(progress->activity, c.activity);
  }
}

TEST_F(BurnServiceTest, CreatesItsStagingFolderForTheUserAlone) {
  TCDBurnService service(Options());
  EXPECT_EQ(service.StagingFolder(), root_.File("staging"));
  // Masked to the permission bits, the folder must be exactly owner read/write/execute, with
  // nothing for group or others.
  EXPECT_EQ(fs::status(service.StagingFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(BurnServiceTest, OpenTellsAMissingProgramFromOneThatFails) {
  std::string message;
  TBurnServiceOptions missing = Options();
  missing.runner = nullptr;  // the real runner
  missing.program = "tallyra-no-such-xorriso";
  // A program that cannot be started maps to REGDB_E_CLASSNOTREG with an "is not installed"
  // message.
  EXPECT_EQ(TCDBurnService(missing).Open(message), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(message, "tallyra-no-such-xorriso is not installed");

  runner_->version = FailedRun("xorriso : FATAL : broken");
  // A program that runs but fails its -version call maps to the generic IMAPI error, and the
  // message names the exit code.
  EXPECT_EQ(TCDBurnService(Options()).Open(message), ImapiResult(ImapiErrorValues::Generic));
  EXPECT_EQ(message, "xorriso -version ended with exit code 32");

  TBurnServiceOptions real = Options();
  real.runner = nullptr;
  // The real runner with the default program succeeds and leaves message empty; this part needs
  // xorriso installed.
  EXPECT_EQ(TCDBurnService(real).Open(message), S_OK);
  EXPECT_EQ(message, "");
}

TEST_F(BurnServiceTest, TheRecorderIsTheFirstListedDriveSearchedOnce) {
  runner_->devices = TProcessResult{0, 0, kTwoDrives};
  TCDBurnService service(Options());
  bool has = false;
  // HasRecordableDrive runs the single -devices search; GetRecorderDriveLetter below reuses its
  // result.
  EXPECT_EQ(service.HasRecordableDrive(has), S_OK);
  EXPECT_TRUE(has);
  std::string drive;
  // The search result is kept; /dev/sr0 does not exist here.
  EXPECT_EQ(service.GetRecorderDriveLetter(drive), ImapiResult(ImapiErrorValues::DeviceNotAccessible));
  // On failure the drive string is left empty.
  EXPECT_EQ(drive, "");
  EXPECT_EQ(runner_->CallsWith("-devices"), 1);
}

TEST_F(BurnServiceTest, WithoutADriveThereIsNoRecorder) {
  runner_->devices = TProcessResult{0, 32, kNoDrives};
  TCDBurnService service(Options());
  bool has = true;
  EXPECT_EQ(service.HasRecordableDrive(has), S_OK);
  EXPECT_FALSE(has);
  // Starts non-empty to show that a failed lookup clears it.
  std::string drive = "x";
  EXPECT_EQ(service.GetRecorderDriveLetter(drive), ImapiResult(ImapiErrorValues::DeviceNotPresent));
  EXPECT_EQ(drive, "");
  root_.Write("staging/a.txt", "a");
  // Even with a file staged, Burn stops before any -commit and returns the same DeviceNotPresent
  // result.
  EXPECT_EQ(service.Burn(0), ImapiResult(ImapiErrorValues::DeviceNotPresent));
  EXPECT_EQ(service.LastMessage(), "No CD recorder found");
  EXPECT_EQ(runner_->CallsWith("-commit"), 0);
}

TEST_F(BurnServiceTest, ANamedDeviceNeedsNoSearchButMustBeWritable) {
  TCDBurnService image(Options(Image()));
  bool has = false;
  std::string drive;
  // A device given in the options counts as a recorder, with no -devices search.
  EXPECT_EQ(image.HasRecordableDrive(has), S_OK);
  EXPECT_TRUE(has);
  EXPECT_EQ(image.GetRecorderDriveLetter(drive), S_OK);
  EXPECT_EQ(drive, Image());
  EXPECT_EQ(runner_->CallsWith("-devices"), 0);

  // Each is rejected: a stdio: target in a missing folder, stdio: with no path, and a plain path
  // that is not a device.
  for (const std::string& device : {"stdio:" + root_.File("no-folder/x.iso"), std::string("stdio:"),
                                   root_.File("not-a-device")}) {
    TCDBurnService service(Options(device));
    EXPECT_EQ(service.GetRecorderDriveLetter(drive), ImapiResult(ImapiErrorValues::DeviceNotAccessible))
        << device;
  }
}

TEST_F(BurnServiceTest, BurnHandsTheStagingFolderToXorrisoAsData) {
  runner_->burn = TProcessResult{0, 0, "Writing completed successfully."};
  TCDBurnService service(Options(Image()));
  // A file name with command substitution and a wildcard, which must reach xorriso only as part of
  // the mapped folder.
  root_.Write("staging/$(touch pwned); *.txt", "x");

  EXPECT_EQ(service.Burn(0), S_OK);
  const auto calls = runner_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The exact arguments: abort on FAILURE, exit 32 from SORRY up, pattern matching off on both the
  // disk and image side, Joliet names on, and the whole staging folder mapped to the image root
  // before -commit.
  EXPECT_EQ(calls[0], (std::vector<std::string>{"xorriso", "-abort_on", "FAILURE", "-return_with", "SORRY",
                                                "32", "-disk_pattern", "off", "-iso_rr_pattern", "off", "-dev",
                                                Image(), "-joliet", "on", "-map", root_.File("staging"), "/",
                                                "-commit"}));
  // A successful burn empties the staging folder.
  EXPECT_EQ(FolderNames(root_.File("staging")), std::vector<std::string>{});
}

TEST_F(BurnServiceTest, AFailedBurnSaysWhyAndStillEmptiesTheStagingFolder) {
  runner_->burn = FailedRun("libisoburn: FAILURE : Unsuitable target media state");
  TCDBurnService service(Options(Image()));
  root_.Write("staging/a.txt", "a");
  EXPECT_EQ(service.Burn(0), ImapiResult(ImapiErrorValues::Generic));
  // The text taken from xorriso's output follows "Writing to <device> failed: ".
  EXPECT_EQ(service.LastMessage(),
            "Writing to " + Image() + " failed: libisoburn: FAILURE : Unsuitable target media state");
  EXPECT_EQ(FolderNames(root_.File("staging")), std::vector<std::string>{});
}

// Progress lines reach the watcher as xorriso writes them, whole even when
// they arrive in pieces, and ended by CR as well as LF.
TEST_F(BurnServiceTest, ABurnHandsOnXorrisosProgress) {
  // The first Writing line ends with CR only and must still be split from the next line. The
  // "Added to ISO image" and "completed" lines are not UPDATE lines, so exactly three events
  // arrive.
  runner_->burn = TProcessResult{0, 0,
                                 "xorriso : UPDATE :       1 files added in 1 seconds\n"
                                 "Added to ISO image: directory '/'='/tmp/staging'\n"
                                 "xorriso : UPDATE : Writing:      2294s   7.8%   fifo  29%  buf  50%\r"
                                 "xorriso : UPDATE : Writing:      22944s   77.8%   fifo  29%  buf  50%\n"
                                 "Writing to 'stdio:/tmp/x.iso' completed successfully.\n"};
  TCDBurnService service(Options(Image()));
  root_.Write("staging/a.txt", "a");
  std::vector<TBurnProgress> seen;
  TBurnWatch watch;
  watch.onProgress = [&seen](const TBurnProgress& progress) { seen.push_back(progress); };
  EXPECT_EQ(service.Burn(0, watch), S_OK);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].activity, "1 files added in 1 seconds");
  // An activity without a percent reports a negative value.
  EXPECT_LT(seen[0].percent, 0);
  EXPECT_EQ(seen[1].activity, "Writing");
  EXPECT_DOUBLE_EQ(seen[1].percent, 7.8);
  EXPECT_DOUBLE_EQ(seen[2].percent, 77.8);
}

// Cancel interrupts xorriso; the burn then ends as cancelled, not as a
// failure of the recorder, and the staged files go all the same.
TEST_F(BurnServiceTest, ACancelledBurnStopsXorrisoAndSaysSo) {
  // With the runner held, the burn keeps running after outputWhileHeld is delivered, so the
  // progress callback can set cancel while xorriso is still running.
  runner_->Hold();
  runner_->outputWhileHeld = "xorriso : UPDATE : Writing:      2294s   7.8%   fifo  29%  buf  50%\n";
  TCDBurnService service(Options(Image()));
  root_.Write("staging/a.txt", "a");
  std::atomic<bool> cancel{false};
  TBurnWatch watch;
  watch.cancel = &cancel;
  watch.onProgress = [&cancel](const TBurnProgress&) { cancel = true; };  // the user's click
  EXPECT_EQ(service.Burn(0, watch), ImapiResult(ImapiErrorValues::UserAbort));
  // The running process was stopped exactly once.
  EXPECT_EQ(runner_->StoppedBurns(), 1);
  EXPECT_EQ(service.LastMessage(), "Burning was cancelled");
  EXPECT_EQ(FolderNames(root_.File("staging")), std::vector<std::string>{});

  // Cancelled before xorriso ran: it is not run at all.
  runner_->Release();
  root_.Write("staging/b.txt", "b");
  // cancel is still true from the first burn, so this Burn returns UserAbort without running
  // xorriso; the -commit count stays at 1 and b.txt is still removed.
  EXPECT_EQ(service.Burn(0, watch), ImapiResult(ImapiErrorValues::UserAbort));
  EXPECT_EQ(runner_->CallsWith("-commit"), 1);
  EXPECT_EQ(FolderNames(root_.File("staging")), std::vector<std::string>{});
}

TEST_F(BurnServiceTest, NothingStagedNothingWritten) {
  TCDBurnService service(Options(Image()));
  // An empty staging folder returns S_FALSE and creates no image file.
  EXPECT_EQ(service.Burn(0), S_FALSE);
  EXPECT_EQ(runner_->CallsWith("-commit"), 0);
  EXPECT_FALSE(fs::exists(root_.File("x.iso")));
}

// With the real runner, two burns to one image each add a session. Reading the image back shows
// both files, so the second burn kept the first burn's file.
TEST_F(BurnServiceTest, BurnAppendsASessionToWhatTheImageHolds) {
  TBurnServiceOptions options = Options(Image());
  options.runner = nullptr;
  TCDBurnService service(options);
  root_.Write("staging/first.txt", "1");
  ASSERT_EQ(service.Burn(0), S_OK) << service.LastMessage();
  root_.Write("staging/second.txt", "22");
  ASSERT_EQ(service.Burn(0), S_OK) << service.LastMessage();

  const auto files = testing::ReadImage(root_.File("x.iso"));
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::map<std::string, std::string>{{"first.txt", "1"}, {"second.txt", "22"}}));
}

}  // namespace
}  // namespace tallyra::burn
