/*
 * Tests TCDBurner, a component that must be owned by a form. It keeps a list of files, copies them
 * into a staging folder and burns them on its own thread through the burning service. Burn results
 * and progress are posted to a TQueuedDispatcher, so the tests pump that queue with WaitAndRunOne
 * or RunPending to receive OnBurnDone and OnBurnProgress on the test's thread. A StartBurn that
 * cannot begin, because the service is unusable or a burn is already running, reports -1 at once
 * instead. Holding the fixture's runner keeps a burn running while the tests call StartBurn,
 * ClearFiles or CancelBurn against it.
 */
#include "burn/cdburner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "burn/BurnTestKit.h"
#include "burn/EBurnError.h"
#include "common/TempDir.h"
#include "support/TQueuedDispatcher.h"

namespace tallyra::burn::cdburner {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::FailedRun;
using testing::FolderNames;
using testing::ReadImage;
using testing::TempDir;
using testing::TestRunner;

class CDBurnerTest : public testing::BurnFixture {
 protected:
  /// A burner that writes to the image file, its results kept in `done_`.
  std::unique_ptr<TCDBurner> MakeBurner(const std::string& device = {}) {
    // An empty device selects the fixture's image file; every result is appended to done_ so tests
    // can count reports.
    auto burner = std::make_unique<TCDBurner>(&form_, dispatcher_, Options(device.empty() ? Image() : device));
    burner->OnBurnDone = [this](std::int32_t result) { done_.push_back(result); };
    return burner;
  }
  /// Runs the main thread's queue until a burn has reported.
  bool WaitForBurnDone(std::size_t count = 1) {
    // Each WaitAndRunOne runs one queued task or gives up after 20 seconds; giving up returns
    // false, so the test fails instead of hanging.
    while (done_.size() < count) {
      if (!dispatcher_.WaitAndRunOne(std::chrono::seconds(20))) return false;
    }
    return true;
  }

  // An owner that counts as a form, which the constructor requires.
  TPlainOwner form_{true, 4711};
  support::TQueuedDispatcher dispatcher_;
  // OnBurnDone results in arrival order: 0 for success, -1 for failure.
  std::vector<std::int32_t> done_;
};

TEST_F(CDBurnerTest, OnlyAFormMayOwnIt) {
  const TPlainOwner notAForm(false, 1);
  // Both an owner that is not a form and a null owner must make the constructor throw EBurnError.
  for (const TComponentOwner* owner : {static_cast<const TComponentOwner*>(&notAForm),
                                       static_cast<const TComponentOwner*>(nullptr)}) {
    try {
      TCDBurner burner(owner, dispatcher_, Options(Image()));
      ADD_FAILURE() << "created without a form";
    } catch (const EBurnError& error) {
      EXPECT_STREQ(error.what(), "Error: Component must be owned by TForm");
    }
  }
  // Checked after both refusals: no staging folder was created.
  EXPECT_FALSE(fs::exists(StagingDir()));  // refused before anything was made
}

TEST_F(CDBurnerTest, EquippedWithARecorder) {
  auto burner = MakeBurner();
  EXPECT_TRUE(burner->Equipped());
  EXPECT_FALSE(burner->IsBurning());
  EXPECT_EQ(burner->LastError(), "");
  EXPECT_EQ(burner->BurnerDrive(), Image());
  // BurnArea is the staging folder with a trailing slash added.
  EXPECT_EQ(burner->BurnArea(), StagingDir() + "/");
  EXPECT_EQ(burner->BurnSize(), 0);
}

TEST_F(CDBurnerTest, ServiceProblemsLeaveItNotEquippedAndStartBurnReportsAtOnce) {
  struct Case {
    const char* what;
    std::string program;
    std::optional<TProcessResult> devices;
    std::string device;
    std::string lastError;
  };
  const Case cases[] = {
      {"no burning program", "tallyra-no-such-xorriso", std::nullopt, Image(),
       "No XP Compatible CDR API present: tallyra-no-such-xorriso is not installed"},
      {"no drive", "xorriso", TProcessResult{0, 32, "xorriso : SORRY : No drives found\n"}, "",
       "No CD Burner was found"},
      {"device not writable", "xorriso", std::nullopt, "stdio:" + root_.File("missing/x.iso"),
       "CD Recording not enabled on Burn drive."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto runner = std::make_shared<TestRunner>();
    runner->devices = c.devices;
    TBurnServiceOptions options = Options(c.device);
    // Only the xorriso cases use the test runner; the missing program goes to the real runner so
    // the start itself fails.
    options.runner = c.program == "xorriso" ? runner : nullptr;
    options.program = c.program;
    TCDBurner burner(&form_, dispatcher_, options);
    EXPECT_FALSE(burner.Equipped());
    EXPECT_EQ(burner.LastError(), c.lastError);
    EXPECT_EQ(burner.BurnerDrive(), "");
    EXPECT_EQ(burner.BurnArea(), StagingDir() + "/");

    std::vector<std::int32_t> results;
    burner.OnBurnDone = [&](std::int32_t result) { results.push_back(result); };
    ASSERT_TRUE(burner.AddFile(root_.Write("report.txt", "r")));
    burner.StartBurn();
    EXPECT_EQ(results, std::vector<std::int32_t>{-1});  // synchronously
    EXPECT_FALSE(burner.IsBurning());
    // Nothing was queued for the dispatcher, and no burn reached the runner.
    EXPECT_EQ(dispatcher_.RunPending(), 0u);
    EXPECT_EQ(runner->CallsWith("-commit"), 0);
  }
}

TEST_F(CDBurnerTest, AddFileListsExistingFilesOnly) {
  auto burner = MakeBurner();
  EXPECT_FALSE(burner->AddFile(root_.File("missing.txt")));
  EXPECT_FALSE(burner->AddFile(""));
  EXPECT_EQ(burner->BurnSize(), 0);
  EXPECT_TRUE(burner->AddFile(root_.Write("a.txt", "12345")));
  EXPECT_TRUE(burner->AddFile(root_.File("a.txt")));  // duplicates are kept
  // Each listing counts: 5 + 5 = 10 bytes.
  EXPECT_EQ(burner->BurnSize(), 10);
}

TEST_F(CDBurnerTest, AddFolderListsTheTreeAndCountsOnlyItsOwnFiles) {
  auto burner = MakeBurner();
  EXPECT_FALSE(burner->AddFolder(root_.File("missing")));
  fs::create_directories(root_.File("in/sub"));
  root_.Write("in/a.txt", "aa");
  root_.Write("in/sub/b.txt", "bbb");
  EXPECT_TRUE(burner->AddFolder(root_.File("in")));
  // 2 bytes from in/a.txt plus 3 from in/sub/b.txt.
  EXPECT_EQ(burner->BurnSize(), 5);

  // A file that cannot be listed (a dangling link) fails the folder it
  // is in, but not the folder above.
  fs::create_symlink(root_.File("gone"), root_.File("in/sub/dangling"));
  // A dangling link only in sub leaves AddFolder on "in" returning true, and a.txt and b.txt are
  // listed again.
  EXPECT_TRUE(burner->AddFolder(root_.File("in")));
  fs::create_symlink(root_.File("gone"), root_.File("in/dangling"));
  EXPECT_FALSE(burner->AddFolder(root_.File("in")));
  // Three AddFolder calls each listed a.txt and b.txt: 5 + 5 + 5 = 15.
  EXPECT_EQ(burner->BurnSize(), 15);  // every good file was still listed
}

TEST_F(CDBurnerTest, BurnSizeCountsWhatIsAlreadyInTheBurningArea) {
  auto burner = MakeBurner();
  root_.Write("staging/old.txt", "1234");
  fs::create_directory(root_.File("staging/sub"));
  root_.Write("staging/sub/older.txt", "12");
  burner->AddFile(root_.Write("a.txt", "123"));
  // 4 + 2 bytes already staged, counting the subfolder, plus the 3 listed = 9.
  EXPECT_EQ(burner->BurnSize(), 9);
}

TEST_F(CDBurnerTest, EmptyFolderAssertsItsPath) {
  auto burner = MakeBurner();
  struct Case {
    std::string folder;
    const char* message;
  };
  const Case cases[] = {
      {"", "ASSERT FAILED:  Will not EmptyFolder without explicit path."},
      {root_.File("missing"), "ASSERT FAILED:  Folder not Found"},
      {root_.Write("file.txt", "x"), "ASSERT FAILED:  Folder not Found"},
  };
  for (const Case& c : cases) {
    try {
      burner->EmptyFolder(c.folder);
      ADD_FAILURE() << "no assertion for '" << c.folder << "'";
    } catch (const EBurnError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  fs::create_directories(root_.File("full/sub"));
  root_.Write("full/sub/a.txt", "a");
  // A real folder is emptied of its subfolders and files, and 0 is returned.
  EXPECT_EQ(burner->EmptyFolder(root_.File("full")), 0);
  EXPECT_EQ(FolderNames(root_.File("full")), std::vector<std::string>{});
}

TEST_F(CDBurnerTest, ClearFilesEmptiesTheListAndTheBurningArea) {
  auto burner = MakeBurner();
  burner->AddFile(root_.Write("a.txt", "123"));
  root_.Write("staging/old.txt", "1234");
  // Removes both the listed file and a file that was only in staging.
  EXPECT_TRUE(burner->ClearFiles());
  EXPECT_EQ(burner->BurnSize(), 0);
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{});
}

TEST_F(CDBurnerTest, BurnWritesTheListedFilesAndReportsInTheMainThread) {
  auto burner = MakeBurner();
  // CRLF, bytes above 0x7F and an embedded NUL; the s suffix keeps the NUL, and the image must
  // hold every byte unchanged.
  const std::string report = "FM report\r\n\x8a\xe9 line\r\n\0end"s;
  ASSERT_TRUE(burner->AddFile(root_.Write("FM 0001.txt", report)));

  burner->StartBurn();
  // IsBurning is already true when StartBurn returns.
  EXPECT_TRUE(burner->IsBurning());
  EXPECT_TRUE(done_.empty());  // the result comes only through the queue
  ASSERT_TRUE(WaitForBurnDone());
  EXPECT_EQ(done_, std::vector<std::int32_t>{0});
  EXPECT_FALSE(burner->IsBurning());

  const auto files = ReadImage(root_.File("x.iso"));
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::map<std::string, std::string>{{"FM 0001.txt", report}}));
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{});
  EXPECT_EQ(burner->BurnSize(), static_cast<std::int64_t>(report.size()));  // the list stays
}

TEST_F(CDBurnerTest, AFileAlreadyStagedIsNotCopiedAgain) {
  auto burner = MakeBurner();
  // A staged file of the same name wins: the new source is not copied over it, and the source
  // itself stays as it was.
  root_.Write("staging/report.txt", "staged before");
  burner->AddFile(root_.Write("report.txt", "new content"));
  burner->StartBurn();
  ASSERT_TRUE(WaitForBurnDone());
  EXPECT_EQ(done_, std::vector<std::int32_t>{0});
  EXPECT_EQ(TempDir::Read(root_.File("report.txt")), "new content");
  const auto files = ReadImage(root_.File("x.iso"));
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::map<std::string, std::string>{{"report.txt", "staged before"}}));
}

TEST_F(CDBurnerTest, ASecondStartWhileBurningReportsAtOnceAndLeavesTheBurnAlone) {
  runner_->Hold();
  auto burner = MakeBurner();
  burner->AddFile(root_.Write("report.txt", "report"));
  burner->StartBurn();
  // Wait until the held burn has reached the runner.
  ASSERT_TRUE(runner_->WaitForBurns(1));

  burner->StartBurn();
  // The second start reports -1 at once without queuing anything, and the running burn carries on.
  EXPECT_EQ(done_, std::vector<std::int32_t>{-1});
  EXPECT_TRUE(burner->IsBurning());

  runner_->Release();
  ASSERT_TRUE(WaitForBurnDone(2));
  // After release, the first burn's 0 arrives behind the earlier -1.
  EXPECT_EQ(done_, (std::vector<std::int32_t>{-1, 0}));
  EXPECT_EQ(runner_->CallsWith("-commit"), 1);
  const auto files = ReadImage(root_.File("x.iso"));
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::map<std::string, std::string>{{"report.txt", "report"}}));

  // Idle again: the next start burns.
  burner->StartBurn();
  EXPECT_TRUE(burner->IsBurning());
  ASSERT_TRUE(WaitForBurnDone(3));
  EXPECT_EQ(done_.back(), 0);
}

TEST_F(CDBurnerTest, ClearFilesWhileBurningLeavesTheBurningAreaAlone) {
  runner_->Hold();
  auto burner = MakeBurner();
  burner->AddFile(root_.Write("report.txt", "report"));
  burner->StartBurn();
  ASSERT_TRUE(runner_->WaitForBurns(1));  // copied, about to write

  // Refused while burning, with the reason in LastError; the staged copy stays, so the running
  // burn still writes it.
  EXPECT_FALSE(burner->ClearFiles());
  EXPECT_EQ(burner->LastError(), "Cannot delete staging files while burning!");
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{"report.txt"});
  EXPECT_EQ(burner->BurnSize(), 6);  // the list is empty, the staged copy counts

  runner_->Release();
  ASSERT_TRUE(WaitForBurnDone());
  EXPECT_EQ(done_, std::vector<std::int32_t>{0});
  const auto files = ReadImage(root_.File("x.iso"));
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::map<std::string, std::string>{{"report.txt", "report"}}));
}

TEST_F(CDBurnerTest, AFailedWriteIsReportedNotPassedOffAsDone) {
  runner_->burn = testing::FailedRun("libisoburn: FAILURE : Unsuitable target media state");
  auto burner = MakeBurner();
  burner->AddFile(root_.Write("report.txt", "report"));
  burner->StartBurn();
  ASSERT_TRUE(WaitForBurnDone());
  // A failed write reports -1, and LastError holds xorriso's reason.
  EXPECT_EQ(done_, std::vector<std::int32_t>{-1});
  EXPECT_FALSE(burner->IsBurning());
  EXPECT_EQ(burner->LastError(),
            "Writing to " + Image() + " failed: libisoburn: FAILURE : Unsuitable target media state");
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{});
}

// Progress comes through the main thread's queue while the burn runs, and
// a cancelled burn reports -1 with the reason.
TEST_F(CDBurnerTest, ProgressArrivesInTheMainThreadAndCancelStopsTheBurn) {
  runner_->Hold();
  runner_->outputWhileHeld = "xorriso : UPDATE : Writing:      2294s   7.8%   fifo  29%  buf  50%\n";
  auto burner = MakeBurner();
  std::vector<std::string> activities;
  burner->OnBurnProgress = [&](const TBurnProgress& progress) {
    activities.push_back(progress.activity);
    // Cancelling from the progress handler, which the queue runs on the test's thread during the
    // burn.
    burner->CancelBurn();
  };
  burner->AddFile(root_.Write("report.txt", "report"));
  burner->StartBurn();
  ASSERT_TRUE(WaitForBurnDone());
  EXPECT_EQ(activities, std::vector<std::string>{"Writing"});
  EXPECT_EQ(done_, std::vector<std::int32_t>{-1});
  EXPECT_EQ(burner->LastError(), "Burning was cancelled");
  // The running process was stopped once.
  EXPECT_EQ(runner_->StoppedBurns(), 1);
  EXPECT_FALSE(burner->IsBurning());

  // A cancel between burns does not reach the next one.
  runner_->Release();
  // A cancel while idle must not carry over to the next StartBurn.
  burner->CancelBurn();
  burner->OnBurnProgress = nullptr;
  burner->AddFile(root_.Write("second.txt", "second"));
  burner->StartBurn();
  ASSERT_TRUE(WaitForBurnDone(2));
  EXPECT_EQ(done_.back(), 0) << burner->LastError();
}

TEST_F(CDBurnerTest, AFinalStepQueuedForAGoneBurnerIsDropped) {
  {
    auto burner = MakeBurner();
    burner->AddFile(root_.Write("report.txt", "report"));
    burner->StartBurn();
  }  // waits for the burn thread
  // The burn's final step is still queued after the burner is destroyed. Running it must not call
  // OnBurnDone, so done_ stays empty.
  EXPECT_EQ(dispatcher_.RunPending(), 1u);
  EXPECT_TRUE(done_.empty());
}

}  // namespace
}  // namespace tallyra::burn::cdburner
