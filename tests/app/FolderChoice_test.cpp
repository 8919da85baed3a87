/*
 * Tests the folder chooser's helpers. ParseMountPoints turns mount-table text into a sorted,
 * de-duplicated list of mount points that hold files, and MountedDrives gives the same for the
 * running machine. DriveOfFolder picks the mount a folder lies on, and FolderEntries builds the
 * tree rows from that drive down to the folder, plus the folder's visible subfolders.
 * IsValidFolderName and CreateSubFolder turn a typed name into a new folder. The FolderTree
 * fixture builds a fresh temporary tree for each test, so folders made in one test never reach
 * another.
 */
#include "app/FolderChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/TempDir.h"

namespace tallyra::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Names = std::vector<std::string>;

// The input mixes pseudo file systems, a duplicate /data line, a line with one field and an empty
// line, and the expected list drops all of these. tmpfs is kept at /tmp but not at /dev, /run or
// /run/user/1000, so the choice does not go by file system type alone.
TEST(ParseMountPoints, KeepsFileSystemsThatHoldFiles) {
  const char* mounts =
      "overlay / overlay rw,relatime 0 0\n"
      "proc /proc proc rw 0 0\n"
      "tmpfs /dev tmpfs rw 0 0\n"
      "devpts /dev/pts devpts rw 0 0\n"
      "sysfs /sys sysfs ro 0 0\n"
      "cgroup2 /sys/fs/cgroup cgroup2 ro 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n"
      "binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw 0 0\n"
      "/dev/sda3 /data ext4 rw 0 0\n"
      "/dev/sda3 /data ext4 rw 0 0\n"
      "mqueue /mqueue mqueue rw 0 0\n"
      "broken-line\n"
      "\n"
      "/dev/sr0 /cdrom iso9660 ro 0 0\n";
  // In the mount field "\040" is the octal escape for a blank, so the expected name holds a real
  // space, and the list comes out sorted with /data once.
  EXPECT_EQ(ParseMountPoints(mounts), (Names{"/", "/cdrom", "/data", "/home", "/media/usb stick", "/tmp"}));
  EXPECT_EQ(ParseMountPoints(""), Names{});
}

// The rest of the list depends on the machine running the test, so only the first entry and the
// absence of anything under /proc are checked.
TEST(MountedDrives, AlwaysHoldsTheRoot) {
  const Names drives = MountedDrives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front(), "/");
  EXPECT_TRUE(std::none_of(drives.begin(), drives.end(), [](const std::string& d) { return d.rfind("/proc", 0) == 0; }));
}

// Matching goes by whole path components: "/homework" and "/mediaplayer" begin with the text of
// "/home" and "/media" but fall back to "/", and "/home/ann/usb/x" takes the deepest of the three
// mounts above it.
TEST(DriveOfFolder, LongestMountPointAboveTheFolder) {
  const Names drives{"/", "/home", "/home/ann/usb", "/media"};
  struct Case {
    const char* folder;
    const char* drive;
  };
  const Case cases[] = {
      {"/", "/"},           {"/etc", "/"},           {"/home", "/home"},
      {"/home/ann", "/home"}, {"/home/ann/usb/x", "/home/ann/usb"},
      {"/homework", "/"},   // a name that only begins like a mount point
      {"/mediaplayer", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(DriveOfFolder(c.folder, drives), c.drive) << c.folder;
  // With an empty drive list the answer is still "/".
  EXPECT_EQ(DriveOfFolder("/x", {}), "/");
}

// Under a fresh temporary folder, a/ holds the folders b, Zeta, alpha and .hidden and the file
// file.txt.
class FolderTree : public ::testing::Test {
 protected:
  FolderTree() {
    for (const char* sub : {"a/b", "a/Zeta", "a/alpha", "a/.hidden"}) fs::create_directories(dir.Path() / sub);
    dir.Write("a/file.txt", "x");
  }
  // Joins a relative path onto the temporary root and returns it as a string.
  std::string Folder(const std::string& sub) const { return (dir.Path() / sub).string(); }
  TempDir dir;
};

// With the temporary root as the drive, the rows are the root at level 0, then a at level 1, both
// opened. Then come a's three visible subfolders, closed, at level 2, which makes 5 rows.
TEST_F(FolderTree, EntriesAreTheWayDownThenTheFoldersInside) {
  const std::string root = dir.Path().string();
  const std::vector<TFolderEntry> entries = FolderEntries(Folder("a"), root);
  ASSERT_EQ(entries.size(), 5u);
  // The drive row shows its whole path as its name, while deeper rows show only their last
  // component.
  EXPECT_EQ(entries[0].Name, root);
  EXPECT_EQ(entries[0].Path, root);
  EXPECT_EQ(entries[1].Name, "a");
  EXPECT_EQ(entries[1].Path, Folder("a"));
  for (int i : {0, 1}) {
    EXPECT_TRUE(entries[i].Opened);
    EXPECT_EQ(entries[i].Level, i);
  }
  // Inside: sorted without regard to case; no files, no hidden folders.
  const Names inside{entries[2].Name, entries[3].Name, entries[4].Name};
  EXPECT_EQ(inside, (Names{"alpha", "b", "Zeta"}));
  for (int i : {2, 3, 4}) {
    EXPECT_FALSE(entries[i].Opened);
    EXPECT_EQ(entries[i].Level, 2);
    EXPECT_EQ(entries[i].Path, Folder("a/" + entries[i].Name));
  }
}

// From "/" the chain passes through every component of the temporary path, so there are at least
// three rows. b has no subfolders, so the last row is b itself, opened.
TEST_F(FolderTree, EntriesFromTheRootAndOfMissingFolders) {
  const std::vector<TFolderEntry> fromRoot = FolderEntries(Folder("a/b"), "/");
  ASSERT_GE(fromRoot.size(), 3u);
  EXPECT_EQ(fromRoot[0].Path, "/");
  EXPECT_EQ(fromRoot.back().Path, Folder("a/b"));
  EXPECT_TRUE(fromRoot.back().Opened);

  // A drive that does not hold the folder: listed from "/".
  EXPECT_EQ(FolderEntries(Folder("a"), "/nowhere").front().Path, "/");

  // A folder that does not exist still gets its chain: the drive row and the folder row, and
  // nothing inside them.
  const std::vector<TFolderEntry> missing = FolderEntries(Folder("gone"), dir.Path().string());
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing.back().Path, Folder("gone"));

  // For the root itself, the single row is named "/".
  EXPECT_EQ(FolderEntries("/", "/").front().Name, "/");
}

// No double slash appears when the base already ends in one, and "/" counts as such a base.
TEST(JoinFolder, OneSlashBetween) {
  EXPECT_EQ(JoinFolder("/", "x"), "/x");
  EXPECT_EQ(JoinFolder("/home", "x"), "/home/x");
  EXPECT_EQ(JoinFolder("/home/", "x"), "/home/x");
}

// The result is the full path of the new folder. A name that already exists comes back without
// error, and an empty name gives an empty string.
TEST_F(FolderTree, CreateSubFolderMakesItOrSaysWhyNot) {
  EXPECT_EQ(CreateSubFolder(Folder("a"), "new one"), Folder("a/new one"));
  EXPECT_TRUE(fs::is_directory(Folder("a/new one")));
  // There already: returned as it is.
  EXPECT_EQ(CreateSubFolder(Folder("a"), "b"), Folder("a/b"));
  // Nothing typed: nothing made.
  EXPECT_EQ(CreateSubFolder(Folder("a"), ""), "");

  // For dot entries and names holding a separator, both functions refuse: IsValidFolderName is
  // false and CreateSubFolder throws instead of making anything. The two exists checks below
  // confirm that no "x" appeared in a or in its parent.
  for (const char* name : {".", "..", "x/y", "/abs", "../up"}) {
    EXPECT_FALSE(IsValidFolderName(name)) << name;
    EXPECT_THROW(CreateSubFolder(Folder("a"), name), EFolderError) << name;
  }
  EXPECT_FALSE(fs::exists(Folder("x")));
  EXPECT_FALSE(fs::exists(Folder("a/x")));
  // Dots are refused only when they make up "." or ".." exactly, and a leading dot is accepted.
  EXPECT_TRUE(IsValidFolderName("..."));
  EXPECT_TRUE(IsValidFolderName(".config"));

  // A missing parent, and a file in the way.
  try {
    // The error message must carry the full path it tried to make, here gone/x.
    CreateSubFolder(Folder("gone"), "x");
    FAIL() << "no error";
  } catch (const EFolderError& e) {
    EXPECT_NE(std::string(e.what()).find(Folder("gone/x")), std::string::npos) << e.what();
  }
  // A file already holding the name is an error, not an existing folder to return.
  EXPECT_THROW(CreateSubFolder(Folder("a"), "file.txt"), EFolderError);
}

}  // namespace
}  // namespace tallyra::app
