// The version numbers that the build writes into a program file (the ELF
// section ".tallyra_version": four little-endian 16-bit numbers), read back
// from the file.
#pragma once

#include <cstdint>
#include <string>

namespace tallyra::support {

class TrsFileVersion final {
 public:
  std::uint16_t Major = 0;
  std::uint16_t Minor = 0;
  std::uint16_t Release = 0;
  std::uint16_t Build = 0;

  /// True when the four numbers were read from the file at `path`; false
  /// (all four 0) for a missing file, a file that is not a 64-bit
  /// little-endian ELF file, a damaged one, or one without the numbers.
  bool ReadVersion(const std::string& path);
};

/// "v" + Major.Minor.Release.Build of the file at `path`, in plain decimal;
/// "v0.0.0.0" when the file carries no readable version.
std::string GetFileVersionText(const std::string& path);

}  // namespace tallyra::support
