#include "support/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/RunAs.h"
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

// What holds the name before the write.
enum class Holder { Nothing, File, LinkToFile, DanglingLink, Fifo, Device, Folder };

struct NameCase {
  const char* name;
  Holder holder;
  bool replace;
  int result;
  // What the name is afterwards: the new file, or what it was.
  bool written;
};

std::vector<NameCase> NameCases() {
  return {
      {"nothing", Holder::Nothing, false, 0, true},
      {"file, replaced", Holder::File, true, 0, true},
      {"file, kept", Holder::File, false, EEXIST, false},
      {"link to a file, replaced as a link", Holder::LinkToFile, true, 0, true},
      {"link to a file, kept", Holder::LinkToFile, false, EEXIST, false},
      {"dangling link, replaced as a link", Holder::DanglingLink, true, 0, true},
      {"dangling link, kept", Holder::DanglingLink, false, EEXIST, false},
      {"FIFO", Holder::Fifo, true, kNotARegularFile, false},
      {"FIFO, not to replace", Holder::Fifo, false, kNotARegularFile, false},
      {"device node", Holder::Device, true, kNotARegularFile, false},
      {"device node, not to replace", Holder::Device, false, kNotARegularFile, false},
      {"folder", Holder::Folder, true, EISDIR, false},
  };
}

// The write goes to the name and nowhere else: a link at the name is
// replaced, never followed; the file it points to keeps its content and
// nothing is created where a dangling link points. Run by root in a
// world-writable folder whose entries another user made, and by that
// plain user. Run by a plain user, that user writes.
TEST(AtomicFileTest, WritesOnlyTheNameNeverThroughALinkOrIntoADevice) {
  const bool root = ::geteuid() == 0;
  const std::vector<uid_t> writers = root ? std::vector<uid_t>{0, testing::kPlainUser} : std::vector<uid_t>{::geteuid()};
  for (const uid_t writer : writers) {
    const gid_t group = writer == 0 ? 0 : root ? testing::kPlainGroup : ::getegid();
    for (const NameCase& c : NameCases()) {
      SCOPED_TRACE(std::string(c.name) + (writer == 0 ? " (root)" : " (plain user)"));
      TempDir dir;
      const std::string shared = dir.File("shared");
      ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
      ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
      ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
      // Someone else's file that a link points to; writable by all, so
      // that a write through the link would reach it.
      const std::string victim = dir.Write("victim", "victim");
      ASSERT_EQ(::chmod(victim.c_str(), 0666), 0);
      const std::string name = shared + "/Fiscal.bin";
      const std::string nowhere = dir.File("nowhere");
      switch (c.holder) {
        case Holder::Nothing: break;
        case Holder::File: dir.Write("shared/Fiscal.bin", "old"); break;
        case Holder::LinkToFile: ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0); break;
        case Holder::DanglingLink: ASSERT_EQ(::symlink(nowhere.c_str(), name.c_str()), 0); break;
        case Holder::Fifo: ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); break;
        case Holder::Device:
          if (::mknod(name.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
            ASSERT_EQ(errno, EPERM);
            continue;  // no device nodes in this container
          }
          break;
        case Holder::Folder: ASSERT_EQ(::mkdir(name.c_str(), 0777), 0); break;
      }
      // The entries belong to the plain user: root meets what another user
      // put there; the plain user meets its own.
      if (c.holder != Holder::Nothing && ::geteuid() == 0) {
        ASSERT_EQ(::lchown(name.c_str(), testing::kPlainUser, testing::kPlainGroup), 0);
      }
      struct stat before {};
      ::lstat(name.c_str(), &before);

      const auto result =
          testing::RunAs(writer, group, [&] { return WriteFileAtomically(name, "new", c.replace); });
      ASSERT_TRUE(result) << "could not run as the user";
      EXPECT_EQ(*result, c.result);

      EXPECT_EQ(TempDir::Read(victim), "victim");
      EXPECT_FALSE(PathExists(nowhere));
      struct stat after {};
      ASSERT_EQ(::lstat(name.c_str(), &after), 0);
      if (c.written) {
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(TempDir::Read(name), "new");
      } else {
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(after.st_ino, before.st_ino);
      }
      if (c.holder == Holder::File && !c.written) { EXPECT_EQ(TempDir::Read(name), "old"); }
      EXPECT_EQ(EntriesIn(shared), 1u);  // no temporary file left behind
    }
  }
}

TEST(AtomicFileTest, RefusalsHaveTextsThatSayWhy) {
  EXPECT_EQ(WriteErrorText(kNotARegularFile),
            "The name is held by a device, FIFO or socket, not a file; nothing was written.");
  EXPECT_EQ(WriteErrorText(EISDIR), "Is a directory");
}

}  // namespace
}  // namespace tallyra::support
