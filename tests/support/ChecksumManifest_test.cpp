/*
 * Tests how a SHA256SUMS manifest in a folder is written, parsed and updated. ManifestLine and
 * ParseManifestLine convert between an entry and one line in the format sha256sum reads.
 * RecordInManifest rewrites the folder's manifest while holding a lock file beside it: it replaces
 * the line of a name already listed, appends new names and keeps other lines as they are.
 * SplitManifest turns a manifest's text back into lines, each carrying an entry if it parses.
 * Failures come back as an errno value or kNotARegularFile, together with the refused path.
 */
#include "support/ChecksumManifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "support/AtomicFile.h"
#include "support/Sha256.h"

namespace tallyra::support {
namespace {

using testing::TempDir;

// Two well-formed 64-digit lower-case digests, used only as distinct values.
const std::string kDigestA = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kDigestB = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The lines sha256sum 9.1 prints for such names (written out from its
// output): a name with a backslash, a line feed or a carriage return gets
// a leading backslash and those characters escaped; nothing else is.
TEST(ChecksumManifestTest, LinesAreWrittenAndReadAsSha256sumDoes) {
  // The separator is two spaces, and a leading space or a star belongs to the name, so " lead and
  // *star" yields three spaces after the digest.
  const struct {
    std::string Name;
    std::string Line;
  } cases[] = {
      {"RAPORT.txt", kDigestA + "  RAPORT.txt\n"},
      {"RAPORT PEŁNY.bin", kDigestA + "  RAPORT PEŁNY.bin\n"},
      {" lead and *star", kDigestA + "   lead and *star\n"},
      {"a\\b", "\\" + kDigestA + "  a\\\\b\n"},
      {"c\nd", "\\" + kDigestA + "  c\\nd\n"},
      {"e\rf", "\\" + kDigestA + "  e\\rf\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(ManifestLine({c.Name, kDigestA}), c.Line);
    // The final line feed is cut off before parsing, so the parser receives the line without it.
    const auto entry = ParseManifestLine(c.Line.substr(0, c.Line.size() - 1));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Name, c.Name);
    EXPECT_EQ(entry->Digest, kDigestA);
  }
}

TEST(ChecksumManifestTest, ReadsBinaryMarkAndUpperCaseAndRefusesWhatIsNoEntry) {
  std::string upper = kDigestA;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A single space followed by a star marks binary mode and is dropped from the name, and
  // upper-case hex is stored as lower case.
  EXPECT_EQ(ParseManifestLine(upper + " *R.bin"), (TManifestEntry{"R.bin", kDigestA}));
  // Each of these must be refused: an empty line, a comment, an empty name, a single space without
  // a star, a 63-digit digest, an unknown escape, a trailing lone backslash, and the tagged
  // format.
  for (const std::string& line : std::vector<std::string>{"", "# a comment", kDigestA + "  ", kDigestA + " R.txt",
                                  kDigestA.substr(1) + "  R.txt", "\\" + kDigestA + "  a\\qb",
                                  "\\" + kDigestA + "  ends\\", "SHA256 (R.txt) = " + kDigestA}) {
    EXPECT_EQ(ParseManifestLine(line), std::nullopt) << line;
  }
}

TEST(ChecksumManifestTest, RecordReplacesInPlaceAddsAtTheEndAndKeepsOtherLines) {
  TempDir dir;
  const std::string folder = dir.Path().string();
  // The starting manifest lists R.txt twice and has no line feed after its last line.
  dir.Write("SHA256SUMS", kDigestB + "  first.txt\n# kept as it is\n" + kDigestB + "  R.txt\n" + kDigestB +
                              "  R.txt\n" + kDigestB + "  last.bin");
  // R.txt's first line takes the new digest and its second line is dropped, R.bin is appended at
  // the end, and the missing final line feed is added.
  ASSERT_EQ(RecordInManifest(folder, {{"R.txt", kDigestA}, {"R.bin", kDigestA}}).Error, 0);
  EXPECT_EQ(TempDir::Read(dir.File("SHA256SUMS")), kDigestB + "  first.txt\n# kept as it is\n" + kDigestA +
                                                        "  R.txt\n" + kDigestB + "  last.bin\n" + kDigestA +
                                                        "  R.bin\n");
  // The lock file stays, empty, beside it.
  EXPECT_EQ(TempDir::Read(dir.File(".SHA256SUMS.lock")), "");
}

TEST(ChecksumManifestTest, CreatesTheManifestThatSha256sumChecks) {
  TempDir dir;
  const std::string folder = dir.Path().string();
  std::vector<TManifestEntry> entries;
  for (const std::string name : {"RAPORT PEŁNY.txt", "a\\b.bin", "two\nlines.txt"}) {
    const std::string bytes = "content of " + name;
    dir.Write(name, bytes);
    entries.push_back({name, Sha256Hex(bytes)});
  }
  ASSERT_EQ(RecordInManifest(folder, entries).Error, 0);
  // The manifest is recorded before the skip, so RecordInManifest is still exercised when
  // sha256sum is absent.
  if (std::system("command -v sha256sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "sha256sum is not installed";
  // The check runs inside the folder because the manifest lists bare names; it must pass, and then
  // fail once a listed file changes.
  const std::string check = "cd '" + folder + "' && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  dir.Write("RAPORT PEŁNY.txt", "changed");
  EXPECT_NE(std::system(check.c_str()), 0);
}

TEST(ChecksumManifestTest, WhatHoldsAManifestOrLockNameIsRefusedAndNothingChanges) {
  TempDir dir;
  const std::string folder = dir.Path().string();
  ASSERT_EQ(::mkdir(dir.File("SHA256SUMS").c_str(), 0700), 0);
  TManifestUpdate update = RecordInManifest(folder, {{"R.txt", kDigestA}});
  EXPECT_EQ(update.Error, EISDIR);
  EXPECT_EQ(update.Path, dir.File("SHA256SUMS"));

  TempDir other;
  // A FIFO at the lock name stops the update before any manifest is written.
  ASSERT_EQ(::mkfifo(other.File(".SHA256SUMS.lock").c_str(), 0600), 0);
  update = RecordInManifest(other.Path().string(), {{"R.txt", kDigestA}});
  EXPECT_EQ(update.Error, kNotARegularFile);
  EXPECT_EQ(update.Path, other.File(".SHA256SUMS.lock"));
  EXPECT_FALSE(PathExists(other.File("SHA256SUMS")));
}

// Programs that update one folder's manifest at the same moment each keep
// their entries: without the lock, one read-modify-rename would overwrite
// another's and entries would go missing.
TEST(ChecksumManifestTest, ConcurrentProcessesLoseNoEntry) {
  TempDir dir;
  const std::string folder = dir.Path().string();
  constexpr int kProcesses = 8;
  constexpr int kEntriesEach = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int i = 0; i < kEntriesEach; ++i) {
        const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i) + ".txt";
        failures += RecordInManifest(folder, {{name, Sha256Hex(name)}}).Error != 0;
      }
      // _Exit ends the child without running atexit handlers or flushing the stdio buffers it
      // copied from the parent.
      std::_Exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> names;
  // Every line must parse, carry the digest of its own name and appear only once; 8 processes with
  // 25 entries each should give 200 names.
  for (const TManifestLine& line : SplitManifest(TempDir::Read(dir.File("SHA256SUMS")))) {
    ASSERT_TRUE(line.Entry.has_value()) << line.Text;
    EXPECT_EQ(line.Entry->Digest, Sha256Hex(line.Entry->Name));
    EXPECT_TRUE(names.insert(line.Entry->Name).second) << "listed twice: " << line.Entry->Name;
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses * kEntriesEach));
}

}  // namespace
}  // namespace tallyra::support
