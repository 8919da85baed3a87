// Field strings: the short texts that the ECRs and the ECR server exchange,
// made of fields each ended by a separator (";" in every use), at most 255
// characters long. The operations are pure functions on bounded strings and
// may be called from any thread.
//
// Texts are 8-bit bytes (code page 1250). An argument longer than 255
// characters is read as its first 255, as if it had been stored in a field
// string first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallyra::link {

/// The most characters a field string holds.
inline constexpr std::size_t kFieldStringMax = 255;

/// The first `capacity` characters of `s` (capacity itself at most 255).
std::string CutFieldString(std::string_view s, std::size_t capacity = kFieldStringMax);

/// Text of field `n` (numbered from 1): the text between the (n-1)-th and
/// the n-th separator. Empty when `s` holds fewer than `n` separators (text
/// after the last separator is not a field) or when `n` < 1.
std::string GetField(std::string_view s, int n, char separator);

/// Text of field `n`; `s` loses that field and its separator. When there is
/// no such field the result is empty and `s` keeps its text (cut to 255).
std::string TakeField(std::string& s, int n, char separator);

/// Inserts `value` and a separator so that it becomes field `n` of `s`:
/// `n` = 1 on a non-empty `s` inserts at the front, `n` = k+1 right after the
/// k-th separator when a character follows it. Otherwise (empty `s`, the k-th
/// separator is the last character, fewer separators, `n` < 1) the value is
/// appended as the last field, joining any unterminated text at the end.
/// The result is cut to `capacity` (255 in every use, never more than 255).
void InsertField(std::string& s, int capacity, std::string_view value, int n, char separator);

/// `s` with a "." put so that `digits` characters follow it (at the front
/// when `s` is shorter); unchanged when `s` already holds a ".". A negative
/// `digits` puts the point at the end. Cut to 255 characters.
std::string InsertDecimalPoint(std::string_view s, int digits);

/// `s` without its first ".", if it has one. Cut to 255 characters.
std::string RemoveDecimalPoint(std::string_view s);

}  // namespace tallyra::link
