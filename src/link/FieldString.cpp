/*
 * Splits, edits and joins separator-ended field strings, finding a field by counting separators
 * from the front. Each operation first cuts its input to 255 characters through CutFieldString, so
 * results stay within a field string's length.
 */
#include "link/FieldString.h"

#include <algorithm>

namespace tallyra::link {

std::string CutFieldString(std::string_view s, std::size_t capacity) {
  return std::string(s.substr(0, std::min(capacity, kFieldStringMax)));
}

std::string GetField(std::string_view s, int n, char separator) {
  std::string_view rest = s.substr(0, std::min(s.size(), kFieldStringMax));
  std::string_view field;
  // Each pass cuts off one field and its separator: GetField("a;b;c", 2, ';') gives "b", while n =
  // 3 gives empty because "c" has no separator.
  for (int pass = 0; pass < n; ++pass) {
    const std::size_t at = rest.find(separator);
    if (at == std::string_view::npos) return {};
    field = rest.substr(0, at);
    rest.remove_prefix(at + 1);
  }
  return std::string(field);
}

std::string TakeField(std::string& s, int n, char separator) {
  if (s.size() > kFieldStringMax) s.resize(kFieldStringMax);
  std::size_t start = 0;
  int count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != separator) continue;
    if (++count == n) {
      std::string field = s.substr(start, i - start);
      s.erase(start, i - start + 1);
      return field;
    }
    start = i + 1;
  }
  return {};
}

void InsertField(std::string& s, int capacity, std::string_view value, int n, char separator) {
  const std::size_t limit =
      std::min(static_cast<std::size_t>(std::max(capacity, 0)), kFieldStringMax);
  std::string text = CutFieldString(s);
  std::string field = CutFieldString(value);
  field += separator;

  int counter = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // counter is the field that character i belongs to: on "a;b;" with n = 2 the value X goes in
    // at index 2, giving "a;X;b;".
    if (counter == n) {
      text.insert(i, field);
      s = CutFieldString(text, limit);
      return;
    }
    if (text[i] == separator) ++counter;
  }
  // No place inside: the value becomes the last field.
  text = CutFieldString(text + std::string(value.substr(0, kFieldStringMax)), kFieldStringMax - 1);
  text += separator;
  s = CutFieldString(text, limit);
}

std::string InsertDecimalPoint(std::string_view s, int digits) {
  std::string text = CutFieldString(s);
  if (text.find('.') != std::string::npos) return text;
  const long long length = static_cast<long long>(text.size());
  // With "12345": 2 digits put the point at 3 ("123.45"), 7 digits clamp to the front (".12345"),
  // a negative count clamps to the end.
  const long long at = std::clamp(length - static_cast<long long>(digits), 0LL, length);
  text.insert(static_cast<std::size_t>(at), 1, '.');
  return CutFieldString(text);
}

std::string RemoveDecimalPoint(std::string_view s) {
  std::string text = CutFieldString(s);
  const std::size_t at = text.find('.');
  if (at != std::string::npos) text.erase(at, 1);
  return text;
}

}  // namespace tallyra::link
