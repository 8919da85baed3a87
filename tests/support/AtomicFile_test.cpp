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
  const std::string path = dir.File("a.txt");
  const std::string bytes("x\0y\r\n\xFF", 6);
  ASSERT_EQ(WriteFileAtomically(path, bytes), 0);
  EXPECT_EQ(TempDir::Read(path), bytes);
  ASSERT_EQ(WriteFileAtomically(path, "new"), 0);
  EXPECT_EQ(TempDir::Read(path), "new");
  ASSERT_EQ(WriteFileAtomically(path, ""), 0);
  EXPECT_TRUE(PathExists(path));
  EXPECT_EQ(TempDir::Read(path), "");
  EXPECT_EQ(EntriesIn(dir.Path().string()), 1u);
}

TEST(AtomicFileTest, KeepsAnExistingFileWhenNotToReplace) {
  TempDir dir;
  const std::string path = dir.Write("a.txt", "old");
  errno = 0;
  EXPECT_EQ(WriteFileAtomically(path, "new", false), EEXIST);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(TempDir::Read(path), "old");
  EXPECT_EQ(WriteFileAtomically(dir.File("b.txt"), "new", false), 0);
  EXPECT_EQ(TempDir::Read(dir.File("b.txt")), "new");
  EXPECT_EQ(EntriesIn(dir.Path().string()), 2u);
}

TEST(AtomicFileTest, RefusesReadOnlyFilesFoldersAndMissingFolders) {
  TempDir dir;
  const std::string readOnly = dir.Write("ro.txt", "old");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  EXPECT_EQ(WriteFileAtomically(readOnly, "new"), EACCES);
  EXPECT_EQ(TempDir::Read(readOnly), "old");

  std::filesystem::create_directory(dir.File("sub"));
  EXPECT_EQ(WriteFileAtomically(dir.File("sub"), "new"), EISDIR);
  EXPECT_EQ(WriteFileAtomically(dir.File("none/a.txt"), "new"), ENOENT);
  EXPECT_EQ(WriteFileAtomically("", "new"), ENOENT);
  EXPECT_EQ(EntriesIn(dir.Path().string()), 2u);  // no temporary file left behind
}

TEST(AtomicFileTest, FollowsSymbolicLinksAndKeepsThem) {
  TempDir dir;
  const std::string target = dir.Write("real.ini", "old");
  const std::string link = dir.File("link.ini");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(WriteFileAtomically(link, "new"), 0);
  EXPECT_EQ(TempDir::Read(target), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace tallyra::support
