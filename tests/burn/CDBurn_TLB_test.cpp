/*
 * Checks TCDBurner, the wrapper of the _CDBurner component. Connect creates the component from the
 * service options and throws EOleSysError when that fails, and DefaultInterface connects on
 * demand. FileForWrite copies a file into the staging folder. Burn writes what is staged to the
 * device and empties the folder whether or not the write worked. Both return 0 or -1, and the
 * component's LastMessage gives the reason.
 */
#include "burn/CDBurn_TLB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "burn/BurnTestKit.h"
#include "burn/EOleSysError.h"
#include "common/EnvGuard.h"
#include "common/TempDir.h"

namespace tallyra::burn::CDBurn_TLB {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::EnvGuard;
using testing::FailedRun;
using testing::FolderNames;
using testing::ReadImage;
using testing::TempDir;

using ComBurnerTest = testing::BurnFixture;

TEST_F(ComBurnerTest, ConnectRaisesTheComponentsCreationFailure) {
  struct Case {
    const char* what;
    std::string program;
    std::optional<TProcessResult> version;
    std::string device;
    std::string message;
  };
  // Creation fails in three ways: the program is not installed, xorriso -version exits with 32, or
  // the device lies in a folder that does not exist. Each message keeps the cause's text.
  const Case cases[] = {
      {"no burning program", "tallyra-no-such-xorriso", std::nullopt, Image(),
       "Operating System Not Supported: tallyra-no-such-xorriso is not installed"},
      {"program fails", "xorriso", FailedRun("xorriso : FATAL : broken"), Image(),
       "Cannot Create ICDBurn Interface: xorriso -version ended with exit code 32"},
      // The service's reason travels with the component's error.
      {"device not writable", "xorriso", std::nullopt, "stdio:" + root_.File("missing/x.iso"),
       "Error Returned By IMAPI DeviceNotAccessible: Cannot write to stdio:" + root_.File("missing/x.iso")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runner_->version = c.version;
    TBurnServiceOptions options = Options(c.device);
    // Only xorriso keeps the scripted runner, so the made-up program name gets no scripted answer.
    if (c.program != "xorriso") options.runner = nullptr;
    options.program = c.program;
    TCDBurner wrapper(options);
    try {
      wrapper.Connect();
      ADD_FAILURE() << "connected";
    } catch (const EOleSysError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
      // Every creation failure carries COR_E_EXCEPTION; the reason is in the message alone.
      EXPECT_EQ(error.ErrorCode(), COR_E_EXCEPTION);
    }
    EXPECT_FALSE(wrapper.Connected());
    // After a failed Connect, FileForWrite, which needs the component, throws the same error type
    // instead of returning -1.
    EXPECT_THROW(wrapper.FileForWrite(root_.Write("a.txt", "a")), EOleSysError);
  }
}

TEST_F(ComBurnerTest, WithoutAStagingAreaTheComponentCannotBeCreated) {
  // Both variables are unset and the staging option is emptied, so Connect has no folder to stage
  // in.
  EnvGuard xdg("XDG_DATA_HOME", nullptr);
  EnvGuard home("HOME", nullptr);
  TBurnServiceOptions options = Options(Image());
  options.stagingFolder.clear();
  TCDBurner wrapper(options);
  try {
    wrapper.Connect();
    ADD_FAILURE() << "connected";
  } catch (const EOleSysError& error) {
    EXPECT_STREQ(error.what(), "No Staging Area Specified");
  }
}

TEST_F(ComBurnerTest, WithoutARecorderTheDeviceNameIsEmpty) {
  // The scripted device query fails, and with no device given, DeviceName stays empty.
  runner_->devices = TProcessResult{0, 32, "xorriso : SORRY : No drives found\n"};
  TCDBurner wrapper(Options(""));
  _CDBurner& component = wrapper.DefaultInterface();
  EXPECT_EQ(component.DeviceName(), "");
  // Staging still works without a recorder. Only Burn fails, and the staging folder is emptied
  // anyway.
  ASSERT_EQ(wrapper.FileForWrite(root_.Write("report.txt", "r")), 0);
  EXPECT_EQ(wrapper.Burn(0), -1);
  EXPECT_EQ(component.LastMessage(), "No CD recorder found");
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{});  // emptied all the same
}

TEST_F(ComBurnerTest, DefaultInterfaceConnectsOnDemand) {
  TCDBurner wrapper(Options(Image()));
  EXPECT_FALSE(wrapper.Connected());
  _CDBurner& component = wrapper.DefaultInterface();
  EXPECT_TRUE(wrapper.Connected());
  // While connected, every call returns the same component. After Disconnect, a plain Connect
  // connects again.
  EXPECT_EQ(&wrapper.DefaultInterface(), &component);
  EXPECT_EQ(component.StageAreaFikderPath(), StagingDir());
  EXPECT_EQ(component.DeviceName(), Image());
  wrapper.Disconnect();
  EXPECT_FALSE(wrapper.Connected());
  wrapper.Connect();
  EXPECT_TRUE(wrapper.Connected());
}

TEST_F(ComBurnerTest, BurnsAStagedReportAndEmptiesTheStagingFolder) {
  TCDBurner wrapper(Options(Image()));
  // The report has CRLF line ends and two bytes above 0x7f, and its name holds a space. All of
  // them must reach the image unchanged.
  const std::string report = "FM report\r\n\x8a\xe9\r\n"s;
  ASSERT_EQ(wrapper.FileForWrite(root_.Write("FM 0001.txt", report)), 0);
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{"FM 0001.txt"});
  ASSERT_EQ(wrapper.Burn(0), 0) << wrapper.DefaultInterface().LastMessage();

  const auto files = ReadImage(root_.File("x.iso"));
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::map<std::string, std::string>{{"FM 0001.txt", report}}));
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{});
}

TEST_F(ComBurnerTest, FileForWriteNeverReplacesAStagedFile) {
  TCDBurner wrapper(Options(Image()));
  wrapper.Connect();  // makes the staging folder
  root_.Write("staging/report.txt", "staged before");
  // A name already waiting makes FileForWrite return -1 and leaves the waiting file's bytes as
  // they were.
  EXPECT_EQ(wrapper.FileForWrite(root_.Write("report.txt", "new")), -1);
  EXPECT_EQ(wrapper.DefaultInterface().LastMessage(),
            "A file named report.txt is already waiting in " + StagingDir());
  EXPECT_EQ(TempDir::Read(root_.File("staging/report.txt")), "staged before");
}

TEST_F(ComBurnerTest, FileForWriteOfNoFileCopiesNothing) {
  TCDBurner wrapper(Options(Image()));
  // A missing source and a folder both return 0 but stage nothing. The following Burn then finds
  // nothing to write and fails before any -commit.
  EXPECT_EQ(wrapper.FileForWrite(root_.File("missing.txt")), 0);
  fs::create_directory(root_.File("folder"));
  EXPECT_EQ(wrapper.FileForWrite(root_.File("folder")), 0);
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{});
  EXPECT_EQ(wrapper.Burn(0), -1);  // nothing to write
  EXPECT_EQ(runner_->CallsWith("-commit"), 0);
}

TEST_F(ComBurnerTest, BurnEmptiesTheStagingFolderWhateverHappened) {
  // The write is scripted to fail, and a nested folder is added by hand. Burn still removes
  // everything below the staging folder but keeps the folder itself.
  runner_->burn = FailedRun("xorriso : FAILURE : Cannot write");
  TCDBurner wrapper(Options(Image()));
  ASSERT_EQ(wrapper.FileForWrite(root_.Write("report.txt", "r")), 0);
  fs::create_directories(root_.File("staging/sub/deeper"));
  root_.Write("staging/sub/deeper/x.txt", "x");
  EXPECT_EQ(wrapper.Burn(0), -1);
  EXPECT_EQ(wrapper.DefaultInterface().LastMessage(),
            "Writing to " + Image() + " failed: xorriso : FAILURE : Cannot write");
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(StagingDir()));
}

}  // namespace
}  // namespace tallyra::burn::CDBurn_TLB
