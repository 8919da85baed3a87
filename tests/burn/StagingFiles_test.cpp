/*
 * Checks the staging folder's file helpers. StagedFileName picks the name a source gets in the
 * folder, and CopyIntoFolder copies one regular file in without replacing any entry, answering
 * with an errno value. RemoveFolderContents empties a folder tree and counts what it could not
 * remove. FolderContentSize, FolderIsEmpty and ListFolder inspect what is there. The fixture makes
 * a fresh "staging" folder in a temporary folder for each test.
 */
#include "burn/StagingFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "burn/BurnTestKit.h"
#include "common/TempDir.h"

namespace tallyra::burn {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::FolderNames;
using testing::TempDir;

class StagingFilesTest : public ::testing::Test {
 protected:
  StagingFilesTest() { fs::create_directory(StagingDir()); }
  std::string StagingDir() const { return root_.File("staging"); }
  std::string Staged(const std::string& name) const { return JoinPath(StagingDir(), name); }

  TempDir root_;
};

TEST(StagedFileName, IsTheLastComponentAndNeverLeavesTheFolder) {
  struct Case {
    const char* source;
    const char* name;
  };
  // A last component of "..", ".", or nothing after a trailing slash gives an empty name, so no
  // copy can land outside the folder or on the folder itself.
  const Case cases[] = {
      {"/data/reports/FM 0001.txt", "FM 0001.txt"},
      {"FM.txt", "FM.txt"},
      {"\x8a\xe9.txt", "\x8a\xe9.txt"},
      {"/data/..", ""},
      {"/data/.", ""},
      {"..", ""},
      {"/data/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StagedFileName(c.source), c.name) << c.source;
}

TEST_F(StagingFilesTest, CopyKeepsBytesModeAndTime) {
  // The bytes include a NUL, CRLF and two bytes above 0x7f. The s suffix keeps the NUL inside the
  // string.
  const std::string bytes = "line\r\n\0\x8a\xff"s;
  const std::string source = root_.Write("report.txt", bytes);
  ::chmod(source.c_str(), 0640);
  // Moving the time five hours back means a copy stamped with the current time would not match.
  const fs::file_time_type written = fs::last_write_time(source) - std::chrono::hours(5);
  fs::last_write_time(source, written);

  ASSERT_EQ(CopyIntoFolder(source, StagingDir()), 0);
  EXPECT_EQ(TempDir::Read(Staged("report.txt")), bytes);
  // Mode 0640 must come through as owner read and write plus group read.
  EXPECT_EQ(fs::status(Staged("report.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(Staged("report.txt")), written);
}

TEST_F(StagingFilesTest, CopyNeverReplacesAnything) {
  const std::string source = root_.Write("report.txt", "new");
  root_.Write("staging/report.txt", "old");
  EXPECT_EQ(CopyIntoFolder(source, StagingDir()), EEXIST);
  EXPECT_EQ(TempDir::Read(Staged("report.txt")), "old");

  // A dangling link in the staging folder must not be written through.
  const std::string outside = root_.File("outside.txt");
  fs::create_symlink(outside, Staged("linked.txt"));
  // linked.txt in staging points to a file that does not exist. The copy must still treat the name
  // as taken and must not create the outside file through the link.
  EXPECT_EQ(CopyIntoFolder(root_.Write("linked.txt", "data"), StagingDir()), EEXIST);
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(StagingFilesTest, CopyRefusesWhatIsNotARegularFileOrHasNoName) {
  fs::create_directory(root_.File("folder"));
  const std::string fifo = root_.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_EQ(CopyIntoFolder(root_.File("folder"), StagingDir()), EINVAL);
  EXPECT_EQ(CopyIntoFolder(fifo, StagingDir()), EINVAL);  // returns at once, no reader needed
  // folder/.. has no last name of its own, so it is refused like the folder.
  EXPECT_EQ(CopyIntoFolder(root_.File("folder/.."), StagingDir()), EINVAL);
  EXPECT_EQ(CopyIntoFolder(root_.File("missing.txt"), StagingDir()), ENOENT);
  // An empty destination folder is refused with EINVAL.
  EXPECT_EQ(CopyIntoFolder(root_.Write("a.txt", "a"), ""), EINVAL);
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{});
}

TEST_F(StagingFilesTest, RemoveFolderContentsEmptiesTheTreeButNotLinkTargets) {
  const std::string outside = root_.File("outside");
  fs::create_directory(outside);
  root_.Write("outside/keep.txt", "keep");
  root_.Write("staging/a.txt", "a");
  fs::create_directories(Staged("sub/deeper"));
  root_.Write("staging/sub/deeper/b.txt", "b");
  fs::create_directory_symlink(outside, Staged("link-to-outside"));
  fs::create_symlink(root_.File("outside/keep.txt"), Staged("link-to-file"));

  // Links inside the tree are removed as links; the folder and file they point to stay.
  EXPECT_EQ(RemoveFolderContents(StagingDir()), 0);
  EXPECT_TRUE(fs::is_directory(StagingDir()));
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{});
  EXPECT_EQ(TempDir::Read(root_.File("outside/keep.txt")), "keep");
  // A missing folder gives 1, not 0.
  EXPECT_EQ(RemoveFolderContents(root_.File("missing")), 1);
}

TEST_F(StagingFilesTest, RemoveFolderContentsCountsWhatStays) {
  // Root is not bound by the read-only mode, so the count could not be checked.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  fs::create_directories(Staged("locked"));
  root_.Write("staging/locked/a.txt", "a");
  root_.Write("staging/b.txt", "b");
  // Without write rights on locked, a.txt cannot be removed, and locked cannot be removed while it
  // holds a.txt. b.txt is removed.
  fs::permissions(Staged("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(RemoveFolderContents(StagingDir()), 2);  // a.txt and the folder holding it
  EXPECT_EQ(FolderNames(StagingDir()), std::vector<std::string>{"locked"});
  // Full rights are given back so the temporary folder can be deleted after the test.
  fs::permissions(Staged("locked"), fs::perms::owner_all);
}

TEST_F(StagingFilesTest, ContentSizeAddsRegularFilesOfTheWholeTree) {
  root_.Write("staging/a.txt", "12345");
  fs::create_directories(Staged("sub"));
  root_.Write("staging/sub/b.txt", "123");
  root_.Write("big.txt", std::string(1000, 'x'));
  fs::create_symlink(root_.File("big.txt"), Staged("link"));
  // a.txt and sub/b.txt give 5 + 3 = 8. The link to the 1000-byte file is not counted, and a
  // missing folder gives 0.
  EXPECT_EQ(FolderContentSize(StagingDir()), 8);
  EXPECT_EQ(FolderContentSize(root_.File("missing")), 0);
  EXPECT_FALSE(FolderIsEmpty(StagingDir()));
}

TEST_F(StagingFilesTest, ListFolderSortsByNameAndTellsKinds) {
  root_.Write("staging/b.txt", "bb");
  fs::create_directory(Staged("a"));
  fs::create_symlink(Staged("a"), Staged("c"));
  std::vector<TFolderEntry> entries;
  // Entries come sorted by name (a, b.txt, c) with full paths, and the regular file's size is
  // filled in.
  ASSERT_TRUE(ListFolder(StagingDir(), entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].path, Staged("a"));
  EXPECT_TRUE(entries[0].isFolder);
  EXPECT_EQ(entries[1].path, Staged("b.txt"));
  EXPECT_TRUE(entries[1].isRegularFile);
  EXPECT_EQ(entries[1].size, 2);
  EXPECT_FALSE(entries[2].isFolder);  // a link to a folder is not followed
  EXPECT_FALSE(entries[2].isRegularFile);
  // A missing folder makes ListFolder return false.
  EXPECT_FALSE(ListFolder(root_.File("missing"), entries));
  EXPECT_TRUE(FolderIsEmpty(Staged("a")));
}

}  // namespace
}  // namespace tallyra::burn
