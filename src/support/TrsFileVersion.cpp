/*
 * Reads the four version numbers from a 64-bit little-endian ELF file without loading it whole.
 * ElfFile bounds every read by the file's size. ReadStamp checks the header, finds the section
 * header table and the table of section names, then scans the headers for the first section named
 * .tallyra_version that has at least 8 bytes in the file. ReadVersion turns any failure, whether
 * returned or thrown, into false with all four numbers zero.
 */
#include "support/TrsFileVersion.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace tallyra::support {
namespace {

constexpr char kSectionName[] = ".tallyra_version";
constexpr std::uint32_t kNoBits = 8;         // SHT_NOBITS: the section has no bytes in the file
constexpr std::uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kSectionHeaderSize = 64;

// Decodes `size` little-endian bytes, last byte first: {0x34, 0x12} gives 0x1234.
std::uint64_t Little(const unsigned char* bytes, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// Reads within the file only: every request is checked against its size.
class ElfFile {
 public:
  // Anything but a regular file, or a file whose size cannot be read, leaves the stream closed, so
  // every Read fails.
  explicit ElfFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    size_ = std::filesystem::file_size(path, error);
    if (error) return;
    stream_.open(path, std::ios::binary);
  }

  bool Read(std::uint64_t offset, void* target, std::size_t count) {
    // Once offset <= size_ holds, comparing count with size_ - offset cannot overflow as offset +
    // count could.
    if (!stream_.is_open() || offset > size_ || count > size_ - offset) return false;
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(static_cast<char*>(target), static_cast<std::streamsize>(count));
    return static_cast<bool>(stream_);
  }

 private:
  std::ifstream stream_;
  std::uint64_t size_ = 0;
};

struct Section {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint32_t link = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct Table {
  std::uint64_t offset = 0;
  std::uint64_t entrySize = 0;
  std::uint64_t count = 0;
};

// The fields are read from their places in a 64-bit section header; an index at or past the
// table's count yields nothing.
std::optional<Section> ReadSection(ElfFile& file, const Table& table, std::uint64_t index) {
  if (index >= table.count) return std::nullopt;
  std::array<unsigned char, kSectionHeaderSize> raw{};
  if (!file.Read(table.offset + index * table.entrySize, raw.data(), raw.size())) return std::nullopt;
  Section s;
  s.name = static_cast<std::uint32_t>(Little(&raw[0x00], 4));
  s.type = static_cast<std::uint32_t>(Little(&raw[0x04], 4));
  s.offset = Little(&raw[0x18], 8);
  s.size = Little(&raw[0x20], 8);
  s.link = static_cast<std::uint32_t>(Little(&raw[0x28], 4));
  return s;
}

bool HasName(ElfFile& file, const Section& names, std::uint32_t nameOffset) {
  constexpr std::size_t kLength = sizeof kSectionName;  // with the closing zero
  // A NOBITS name table has no bytes in the file, and the bounds check keeps the whole name inside
  // the table.
  if (names.type == kNoBits || nameOffset > names.size || kLength > names.size - nameOffset) {
    return false;
  }
  // Comparing the closing zero too rejects a longer name that merely starts with the section name.
  char text[kLength];
  return file.Read(names.offset + nameOffset, text, kLength) &&
         std::memcmp(text, kSectionName, kLength) == 0;
}

std::optional<std::array<std::uint16_t, 4>> ReadStamp(const std::string& path) {
  ElfFile file(path);
  std::array<unsigned char, kHeaderSize> header{};
  // A file shorter than the 64-byte header fails here.
  if (!file.Read(0, header.data(), header.size())) return std::nullopt;
  // Magic, 64-bit class, little-endian data.
  if (std::memcmp(header.data(), "\x7F" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1) {
    return std::nullopt;
  }
  Table table;
  table.offset = Little(&header[0x28], 8);
  table.entrySize = Little(&header[0x3A], 2);
  table.count = Little(&header[0x3C], 2);
  std::uint64_t namesIndex = Little(&header[0x3E], 2);
  // Entries smaller than a section header would overlap as ReadSection reads its 64 bytes.
  if (table.offset == 0 || table.entrySize < kSectionHeaderSize) return std::nullopt;
  // Files with many sections keep the count and the name table's index in
  // the first section header.
  if (table.count == 0 || namesIndex == kExtendedIndex) {
    // A one-entry view of the table reads section 0 even while the real count is still unknown.
    const Table first{table.offset, table.entrySize, 1};
    const auto zero = ReadSection(file, first, 0);
    if (!zero) return std::nullopt;
    if (table.count == 0) table.count = zero->size;
    if (namesIndex == kExtendedIndex) namesIndex = zero->link;
  }
  // The whole table must lie inside the file (entrySize <= 65535, so the
  // product below cannot overflow once count is bounded).
  if (table.count == 0 || table.count > (std::uint64_t{1} << 32)) return std::nullopt;
  // For 3 entries of 64 bytes at offset 1000 the table spans 192 bytes, so byte 1191 must be
  // readable.
  const std::uint64_t tableBytes = table.count * table.entrySize;
  unsigned char lastByte = 0;
  if (table.offset > UINT64_MAX - tableBytes ||
      !file.Read(table.offset + tableBytes - 1, &lastByte, 1)) {
    return std::nullopt;
  }
  const auto names = ReadSection(file, table, namesIndex);
  if (!names) return std::nullopt;
  // Sections with no file bytes, shorter than the four numbers, or of another name are passed
  // over; the first match decides.
  for (std::uint64_t i = 0; i < table.count; ++i) {
    const auto section = ReadSection(file, table, i);
    if (!section) return std::nullopt;
    if (section->type == kNoBits || section->size < 8 || !HasName(file, *names, section->name)) {
      continue;
    }
    std::array<unsigned char, 8> raw{};
    if (!file.Read(section->offset, raw.data(), raw.size())) return std::nullopt;
    std::array<std::uint16_t, 4> stamp{};
    // Four 16-bit little-endian numbers, in the order Major, Minor, Release, Build.
    for (std::size_t k = 0; k < 4; ++k) stamp[k] = static_cast<std::uint16_t>(Little(&raw[2 * k], 2));
    return stamp;
  }
  return std::nullopt;
}

}  // namespace

bool TrsFileVersion::ReadVersion(const std::string& path) {
  // Zeroed first, so every false return leaves all four numbers at 0.
  Major = Minor = Release = Build = 0;
  try {
    const auto stamp = ReadStamp(path);
    if (!stamp) return false;
    Major = (*stamp)[0];
    Minor = (*stamp)[1];
    Release = (*stamp)[2];
    Build = (*stamp)[3];
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tallyra::support
