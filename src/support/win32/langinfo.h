// The two separators of the user's number format, asked of Windows's
// locale settings in place of a POSIX locale.
#pragma once

#include <clocale>

using nl_item = int;
using locale_t = struct tallyra_user_locale*;

#ifndef LC_NUMERIC_MASK
#define LC_NUMERIC_MASK 1
#define LC_MONETARY_MASK 2
#endif
#define RADIXCHAR 1
#define MON_DECIMAL_POINT 2

/// The user's default locale, whatever `name` says (Windows keeps the
/// user's format in the user's settings, not in the environment).
locale_t newlocale(int categories, const char* name, locale_t base);
/// The separator `item` of the user's format; the text lives until the
/// next call in the same thread.
const char* nl_langinfo_l(nl_item item, locale_t locale);
void freelocale(locale_t locale);
