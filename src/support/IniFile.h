// Profile (INI) files as the Windows private-profile functions treat them:
// "[Section]" lines, "Key=Value" entries, section and key names compared
// without regard to case, blanks around keys and values ignored, values
// read up to 2047 characters. Texts are 8-bit bytes, passed through as
// they are.
//
// The file is opened only for the moment of one read or one write. A write
// changes one entry in place and keeps every other line of the file byte
// for byte (comments, unknown keys, other sections, line ends); a missing
// section or key is added. The changed file is written to a temporary file
// in the same folder and renamed over the old one, so a crash never leaves
// a half-written file.
#pragma once

#include <cstdint>
#include <string>

namespace tallyra::support {

/// Longest value that a read returns; longer values are cut to this.
inline constexpr std::size_t IniMaxValueLength = 2047;

class TIniFile final {
 public:
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  /// The value of `key` in the first section named `section`, blanks
  /// around it removed and cut to IniMaxValueLength characters; `def` when
  /// the file, the section or the key is missing or the file cannot be
  /// read. A key present with an empty value gives the empty text.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;

  /// The value read as an integer by ParseIniInteger; `def` when the key
  /// is missing or its value is not a number.
  std::int32_t ReadInteger(const std::string& section, const std::string& key,
                           std::int32_t def) const;

  /// Sets `key` in `section` to `value`, creating the file, the section or
  /// the key as needed. Returns false and sets errno when the file cannot
  /// be read or written, or EINVAL when a name or the value would break the
  /// file's structure (line breaks or NUL, "=" in a key, "]" in a section).
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);

  /// Writes `value` as a decimal number.
  bool WriteInteger(const std::string& section, const std::string& key, std::int32_t value);

 private:
  std::string fileName_;
};

/// The integer rule of profile values: a text longer than two characters
/// that begins with "0x" or "0X" is hexadecimal (up to 32 bits, taken as a
/// signed 32-bit value, so 0xFFFFFFFF is -1); otherwise a decimal number
/// with an optional sign that fits 32 bits. Returns false for anything else.
bool ParseIniInteger(const std::string& text, std::int32_t& value);

}  // namespace tallyra::support
