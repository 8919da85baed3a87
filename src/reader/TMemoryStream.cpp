/*
 * Keeps the stream's position rules: a write overwrites from the position and then appends, a gap
 * past the end is zero-filled first, and a read stops at the end.
 */
#include "reader/TMemoryStream.h"

#include <algorithm>

namespace tallyra::reader {

void TMemoryStream::SetSize(std::size_t size) {
  bytes_.resize(size, '\0');
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
}

void TMemoryStream::Write(std::string_view data) {
  if (position_ > bytes_.size()) bytes_.resize(position_, '\0');
  // Example: size 5, position 3, writing 4 bytes replaces 2 and appends 2, leaving size 7 and
  // position 7.
  const std::size_t overlap = std::min(data.size(), bytes_.size() - position_);
  bytes_.replace(position_, overlap, data.substr(0, overlap));
  bytes_.append(data.substr(overlap));
  position_ += data.size();
}

void TMemoryStream::WriteByte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  Write(std::string_view(&c, 1));
}

std::string TMemoryStream::Read(std::size_t max) {
  if (position_ >= bytes_.size()) return {};
  std::string out = bytes_.substr(position_, max);
  position_ += out.size();
  return out;
}

}  // namespace tallyra::reader
