// A growable block of bytes with a read/write position: the memory stream
// that receives the report bytes and that the decoding reads back. The
// bytes live in a std::string (8-bit, not text in any encoding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tallyra::reader {

class TMemoryStream final {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

  /// All bytes of the stream, whatever the position.
  const std::string& Bytes() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }
  /// Cuts the stream or extends it with zero bytes; a position past the
  /// new end moves to the end.
  void SetSize(std::size_t size);

  std::size_t Position() const { return position_; }
  /// Moves the position; a position past the end is allowed and a write
  /// there fills the gap with zero bytes.
  void SetPosition(std::size_t position) { position_ = position; }

  /// Size 0, position 0.
  void Clear();

  /// Writes at the position (overwriting, then growing) and moves past
  /// what was written.
  void Write(std::string_view data);
  void WriteByte(std::uint8_t byte);
  /// Reads up to `max` bytes from the position on and moves past them.
  std::string Read(std::size_t max);
  /// Hands the bytes over without a copy; the stream is empty afterwards.
  std::string Release() {
    position_ = 0;
    return std::exchange(bytes_, std::string());
  }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace tallyra::reader
