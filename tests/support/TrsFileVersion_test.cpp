#include "support/TrsFileVersion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "support/ProgramPath.h"

namespace tallyra::support {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low size bytes of value at at, least significant first, as this little-endian image
// needs.
void Put(Bytes& b, std::size_t at, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) b[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Offsets within the small ELF64 image built below.
constexpr std::size_t kStampAt = 64;
// The name table follows the 8-byte stamp. ".tallyra_version" sits at name offset 1 and
// ".shstrtab" at 18.
constexpr std::size_t kNamesAt = 72;
constexpr char kNames[] = "\0.tallyra_version\0.shstrtab";  // 28 bytes with the final zero
constexpr std::size_t kNamesSize = sizeof kNames;
constexpr std::size_t kTableAt = 128;
constexpr std::size_t kEntry = 64;
// Each entry is 64 bytes: the version entry is at 192 and the name entry at 256, so the whole
// image is 320 bytes.
constexpr std::size_t kVersionEntry = kTableAt + kEntry;
constexpr std::size_t kNamesEntry = kTableAt + 2 * kEntry;

// A minimal little-endian ELF64 file: no section, the version section
// (10.2.300.4001) and the section name table.
Bytes StampedImage() {
  // Entry 0 stays all zeros as the null section the format requires.
  Bytes b(kTableAt + 3 * kEntry, 0);
  std::memcpy(b.data(), "\x7F" "ELF", 4);
  b[4] = 2;  // 64-bit
  b[5] = 1;  // little-endian
  b[6] = 1;
  Put(b, 0x28, kTableAt, 8);  // e_shoff
  Put(b, 0x3A, kEntry, 2);    // e_shentsize
  Put(b, 0x3C, 3, 2);         // e_shnum
  Put(b, 0x3E, 2, 2);         // e_shstrndx
  const std::uint16_t stamp[4] = {10, 2, 300, 4001};
  // The section holds four little-endian 16-bit values, which matches its size of 8.
  for (int k = 0; k < 4; ++k) Put(b, kStampAt + 2 * k, stamp[k], 2);
  std::memcpy(&b[kNamesAt], kNames, kNamesSize);
  Put(b, kVersionEntry + 0x00, 1, 4);         // name ".tallyra_version"
  Put(b, kVersionEntry + 0x04, 1, 4);         // PROGBITS
  Put(b, kVersionEntry + 0x18, kStampAt, 8);  // offset
  Put(b, kVersionEntry + 0x20, 8, 8);         // size
  Put(b, kNamesEntry + 0x00, 18, 4);          // name ".shstrtab"
  Put(b, kNamesEntry + 0x04, 3, 4);           // STRTAB
  Put(b, kNamesEntry + 0x18, kNamesAt, 8);
  Put(b, kNamesEntry + 0x20, kNamesSize, 8);
  return b;
}

class FileVersionTest : public ::testing::Test {
 protected:
  // Each call overwrites the same file in the fixture's folder.
  std::string Write(const Bytes& bytes) {
    const std::string path = dir_.File("image");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  testing::TempDir dir_;
};

TEST_F(FileVersionTest, ReadsTheNumbersStampedIntoThisProgram) {
  // Every test program carries the project version (CMakeLists.txt).
  EXPECT_EQ(GetFileVersionText(ProgramPath()), "v1.2.3.0");
}

TEST_F(FileVersionTest, FilesWithoutTheNumbersGiveZeros) {
  // A missing file, a directory, an empty path, an empty file and random bytes must all give zeros
  // rather than fail.
  EXPECT_EQ(GetFileVersionText("/bin/true"), "v0.0.0.0");  // an ELF program without them
  EXPECT_EQ(GetFileVersionText(dir_.File("missing")), "v0.0.0.0");
  EXPECT_EQ(GetFileVersionText(dir_.Path().string()), "v0.0.0.0");
  EXPECT_EQ(GetFileVersionText(""), "v0.0.0.0");
  EXPECT_EQ(GetFileVersionText(Write({})), "v0.0.0.0");
  Bytes garbage(4096);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 131 + 7);
  EXPECT_EQ(GetFileVersionText(Write(garbage)), "v0.0.0.0");
}

TEST_F(FileVersionTest, ReadVersionFillsOrClearsTheFields) {
  TrsFileVersion version;
  EXPECT_EQ(version.Major + version.Minor + version.Release + version.Build, 0);
  ASSERT_TRUE(version.ReadVersion(Write(StampedImage())));
  EXPECT_EQ(version.Major, 10);
  EXPECT_EQ(version.Minor, 2);
  EXPECT_EQ(version.Release, 300);
  EXPECT_EQ(version.Build, 4001);

  // A failed read resets the values left by the previous success.
  EXPECT_FALSE(version.ReadVersion(dir_.File("missing")));
  EXPECT_EQ(version.Major + version.Minor + version.Release + version.Build, 0);
}

// Each change of the good image, and whether the numbers are still found.
TEST_F(FileVersionTest, DamagedFilesAreReadWithinTheirBounds) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    const char* expected;
  };
  const char* good = "v10.2.300.4001";
  const char* none = "v0.0.0.0";
  const std::uint64_t huge = ~std::uint64_t{0};
  // "name cut by the table's end" stops the name table at 17, just before the name's terminating
  // zero. "longer name" overwrites that zero, so the name no longer matches exactly. Type 8 marks
  // a section that has no bytes in the file.
  const Case cases[] = {
      {"intact", [](Bytes&) {}, good},
      {"cut inside the header", [](Bytes& b) { b.resize(40); }, none},
      {"cut inside the section table", [](Bytes& b) { b.resize(b.size() - 1); }, none},
      {"table beyond the end", [](Bytes& b) { Put(b, 0x28, b.size(), 8); }, none},
      {"table offset wraps", [=](Bytes& b) { Put(b, 0x28, huge - 10, 8); }, none},
      {"no table", [](Bytes& b) { Put(b, 0x28, 0, 8); }, none},
      {"entries too small", [](Bytes& b) { Put(b, 0x3A, 16, 2); }, none},
      {"too many entries", [](Bytes& b) { Put(b, 0x3C, 0xFFFE, 2); }, none},
      {"name table index out of range", [](Bytes& b) { Put(b, 0x3E, 3, 2); }, none},
      {"name offset beyond the name table", [](Bytes& b) { Put(b, kVersionEntry, 4000, 4); }, none},
      {"name offset wraps", [](Bytes& b) { Put(b, kVersionEntry, 0xFFFFFFFF, 4); }, none},
      {"name table offset wraps", [=](Bytes& b) { Put(b, kNamesEntry + 0x18, huge - 4, 8); }, none},
      {"name cut by the table's end", [](Bytes& b) { Put(b, kNamesEntry + 0x20, 17, 8); }, none},
      {"other name", [](Bytes& b) { b[kNamesAt + 9] = 'X'; }, none},
      {"longer name", [](Bytes& b) { b[kNamesAt + 17] = 'X'; }, none},
      {"section beyond the end", [](Bytes& b) { Put(b, kVersionEntry + 0x18, b.size() - 4, 8); }, none},
      {"section offset wraps", [=](Bytes& b) { Put(b, kVersionEntry + 0x18, huge - 2, 8); }, none},
      {"section too small", [](Bytes& b) { Put(b, kVersionEntry + 0x20, 6, 8); }, none},
      {"section without bytes", [](Bytes& b) { Put(b, kVersionEntry + 0x04, 8, 4); }, none},
      {"32-bit class", [](Bytes& b) { b[4] = 1; }, none},
      {"big-endian", [](Bytes& b) { b[5] = 2; }, none},
      {"bad magic", [](Bytes& b) { b[1] = 'e'; }, none},
      {"count kept in the first entry",
       [](Bytes& b) {
         // With zero in the header, the section count is taken from entry 0's size field.
         Put(b, 0x3C, 0, 2);
         Put(b, kTableAt + 0x20, 3, 8);
       },
       good},
      {"name table index kept in the first entry",
       [](Bytes& b) {
         // 0xFFFF in the header sends the name-table index to entry 0's link field.
         Put(b, 0x3E, 0xFFFF, 2);
         Put(b, kTableAt + 0x28, 2, 4);
       },
       good},
      {"count in the first entry far too large",
       [=](Bytes& b) {
         // A count read from entry 0 is still checked against the file's size.
         Put(b, 0x3C, 0, 2);
         Put(b, kTableAt + 0x20, huge, 8);
       },
       none},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh intact image.
    Bytes image = StampedImage();
    c.change(image);
    EXPECT_EQ(GetFileVersionText(Write(image)), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tallyra::support
