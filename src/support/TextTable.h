// A fixed table of texts that start as built-in ones and may be replaced
// (the start-up translation) while other threads read them: the messages a
// line and its network servers give.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace tallyra::support {

template <std::size_t N>
class TTextTable final {
 public:
  explicit TTextTable(const std::array<std::string_view, N>& builtIn) : builtIn_(builtIn) { Reset(); }

  /// Entry `i` as it stands now; std::out_of_range past the end.
  std::string Text(std::size_t i) const {
    std::lock_guard guard(lock_);
    return texts_.at(i);
  }
  void Set(std::size_t i, const std::string& text) {
    std::lock_guard guard(lock_);
    texts_.at(i) = text;
  }
  /// Every entry back to its built-in text.
  void Reset() {
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < N; ++i) texts_[i] = std::string(builtIn_[i]);
  }
  std::string BuiltIn(std::size_t i) const { return std::string(builtIn_.at(i)); }

 private:
  mutable std::mutex lock_;
  const std::array<std::string_view, N> builtIn_;
  std::array<std::string, N> texts_;
};

}  // namespace tallyra::support
