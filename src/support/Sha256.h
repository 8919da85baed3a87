// SHA-256 (FIPS 180-4) of byte strings and files, for the check sums that
// prove a saved report and its raw copy unchanged: the digests are written
// to a folder's "SHA256SUMS" and checked again by `tallyra-cli verify`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyra::support {

/// A running SHA-256: Update with the bytes in order, then Finish once.
class TSha256 final {
 public:
  using TDigest = std::array<std::uint8_t, 32>;

  TSha256();
  void Update(std::string_view bytes);
  /// The digest of everything given to Update; the object is then spent.
  TDigest Finish();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes seen
};

/// The digest as 64 lower-case hex digits, as sha256sum prints it.
std::string DigestHex(const TSha256::TDigest& digest);

/// DigestHex of the SHA-256 of `bytes`.
std::string Sha256Hex(std::string_view bytes);

/// DigestHex of the SHA-256 of the file at `path`, read in pieces; nullopt
/// when it cannot be read (errno then says why).
std::optional<std::string> FileSha256Hex(const std::string& path);

}  // namespace tallyra::support
