#include "support/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/TempDir.h"

namespace tallyra::support {
namespace {

using testing::TempDir;

std::size_t EntriesIn(const std::string& folder) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

TEST(AtomicFileTest, CreatesAndReplaces) {
  TempDir dir;
  const std::string path = dir.file("a.txt");
  const std::string bytes("x\0y\r\n\xFF", 6);
  ASSERT_EQ(WriteFileAtomically(path, bytes), 0);
  EXPECT_EQ(TempDir::read(path), bytes);
  ASSERT_EQ(WriteFileAtomically(path, "new"), 0);
  EXPECT_EQ(TempDir::read(path), "new");
  ASSERT_EQ(WriteFileAtomically(path, ""), 0);
  EXPECT_TRUE(PathExists(path));
  EXPECT_EQ(TempDir::read(path), "");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(AtomicFileTest, KeepsAnExistingFileWhenNotToReplace) {
  TempDir dir;
  const std::string path = dir.write("a.txt", "old");
  errno = 0;
  EXPECT_EQ(WriteFileAtomically(path, "new", false), EEXIST);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(TempDir::read(path), "old");
  EXPECT_EQ(WriteFileAtomically(dir.file("b.txt"), "new", false), 0);
  EXPECT_EQ(TempDir::read(dir.file("b.txt")), "new");
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

TEST(AtomicFileTest, RefusesReadOnlyFilesFoldersAndMissingFolders) {
  TempDir dir;
  const std::string readOnly = dir.write("ro.txt", "old");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  EXPECT_EQ(WriteFileAtomically(readOnly, "new"), EACCES);
  EXPECT_EQ(TempDir::read(readOnly), "old");

  std::filesystem::create_directory(dir.file("sub"));
  EXPECT_EQ(WriteFileAtomically(dir.file("sub"), "new"), EISDIR);
  EXPECT_EQ(WriteFileAtomically(dir.file("none/a.txt"), "new"), ENOENT);
  EXPECT_EQ(WriteFileAtomically("", "new"), ENOENT);
  EXPECT_EQ(EntriesIn(dir.path()), 2u);  // no temporary file left behind
}

TEST(AtomicFileTest, FollowsSymbolicLinksAndKeepsThem) {
  TempDir dir;
  const std::string target = dir.write("real.ini", "old");
  const std::string link = dir.file("link.ini");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(WriteFileAtomically(link, "new"), 0);
  EXPECT_EQ(TempDir::read(target), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace tallyra::support
