// The display lines of a report, stored compactly: the bytes of all lines
// one after another in one buffer, and where each line ends. A report of
// millions of short lines then costs its text plus one offset a line,
// instead of one heap string a line. Lines are read as string views into
// the buffer; they stay valid until the store is changed.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tallyra::app {

class TReportLines final {
 public:
  /// Iterates the lines in order, each as a std::string_view.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    std::string_view operator*() const { return (*lines_)[index_]; }
    std::string_view operator[](difference_type n) const { return (*lines_)[index_ + n]; }
    const_iterator& operator++() { ++index_; return *this; }
    const_iterator operator++(int) { const_iterator old = *this; ++index_; return old; }
    const_iterator& operator--() { --index_; return *this; }
    const_iterator operator--(int) { const_iterator old = *this; --index_; return old; }
    const_iterator& operator+=(difference_type n) { index_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { index_ -= n; return *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

   private:
    friend class TReportLines;
    const_iterator(const TReportLines* lines, std::size_t index) : lines_(lines), index_(index) {}
    const TReportLines* lines_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;

  TReportLines() = default;
  TReportLines(std::initializer_list<std::string_view> lines);
  TReportLines(const std::vector<std::string>& lines);  // NOLINT: tests compare and pass plain lists

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  /// Line `i` (0 <= i < size()).
  std::string_view operator[](std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_.data() + from, ends_[i] - from);
  }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  /// The bytes of all lines together, without line ends.
  std::size_t TextSize() const { return bytes_.size(); }

  /// Room for `lines` lines of `textBytes` bytes in all, so that building
  /// up to that size allocates nothing more.
  void reserve(std::size_t lines, std::size_t textBytes);
  /// Adds `line` as the last line.
  void push_back(std::string_view line);
  /// Adds every line of `lines` after the last line.
  void append(const TReportLines& lines);
  void clear();

  bool operator==(const TReportLines& other) const = default;
  friend bool operator==(const TReportLines& lines, const std::vector<std::string>& expected);

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

}  // namespace tallyra::app
