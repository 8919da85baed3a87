/*
 * Tests for StrToCurr and StrToFloat, which read decimal text strictly, and for the tolerant
 * variants, which retry with the locale's separator and then with a dot. StrToCurr returns a
 * Currency whose Scaled field holds the value times 10 000, rounded to the nearest unit with
 * halves away from zero. Every failure throws EConvertError. The last two tests build a comma
 * locale with localedef and point LOCPATH at it. They show that the separators come from the
 * locale the environment names, while the process itself stays in "C".
 */
#include "support/NumberConvert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/TempDir.h"

namespace tallyra::support {
namespace {

// The largest int64, 9223372036854775807, which as a scaled value reads 922337203685477.5807: the
// largest text StrToCurr may accept.
constexpr std::int64_t kMaxScaled = std::numeric_limits<std::int64_t>::max();

// Rounding works on the fifth decimal. "0.12346" gives 1235, and "0.00005" rounds up to 1, while
// "0.00004999" gives 0. Text exactly at kMaxScaled passes, but ".58075" rounds to ...5808, which
// overflows and throws. Spaces around the text are allowed, but a tab, a thousands separator, a
// comma, hex or a bare sign are rejected.
TEST(StrToCurrTest, ReadsDecimalTextsRoundedToFourPlaces) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> scaled;  // nullopt: conversion error
  };
  // Exponents are applied before range checks, so "0e99999999999999" is 0, while "1e15" (10^19
  // scaled) overflows.
  const Case cases[] = {
      {"12.50", 125'000},
      {"  -3.5  ", -35'000},
      {"+7", 70'000},
      {"0", 0},
      {"-0.0", 0},
      {".5", 5'000},
      {"5.", 50'000},
      {"007.25", 72'500},
      {"0.12346", 1'235},
      {"0.12344", 1'234},
      {"0.00005", 1},
      {"-0.12345", -1'235},
      {"0.00004999", 0},
      {"1e3", 10'000'000},
      {"1.5E-2", 150},
      {"2.5e+1", 250'000},
      {"0e99999999999999", 0},
      {"1e-99999999999999", 0},
      {"922337203685477.5807", kMaxScaled},
      {"-922337203685477.5807", -kMaxScaled},
      {"922337203685477.58069", kMaxScaled},
      {"922337203685477.5808", std::nullopt},
      {"922337203685477.58075", std::nullopt},
      {"1e15", std::nullopt},
      {"1e99999999999999", std::nullopt},
      {"1,234.56", std::nullopt},
      {"12,50", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12a", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"- 5", std::nullopt},
      {"1 000", std::nullopt},
      {"0x10", std::nullopt},
      {"\t5", std::nullopt},
  };
  for (const Case& c : cases) {
    // The trace puts the failing row's text into every failure message from this loop.
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    if (c.scaled) {
      EXPECT_EQ(StrToCurr(c.text).Scaled, *c.scaled);
    } else {
      // A row without an expected value must throw, and must not return any value.
      EXPECT_THROW(StrToCurr(c.text), EConvertError);
    }
  }
}

// StrToFloat accepts the same decimal syntax, but an underflowing exponent gives 0, while an
// overflowing one, "nan", "inf", a comma or empty text throw.
TEST(StrToFloatTest, ReadsDecimalTextsWithExponent) {
  struct Case {
    const char* text;
    std::optional<Real> value;
  };
  const Case cases[] = {
      {" -3.5 ", -3.5L},
      {"1e3", 1000.0L},
      {"2.5e-3", 0.0025L},
      {"-.25", -0.25L},
      {"0.1", 0.1L},
      {"1e-99999", 0.0L},
      {"1e99999", std::nullopt},
      {"1,5", std::nullopt},
      {"", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    if (c.value) {
      // Exact equality holds here because the expected values are the long double literals of the
      // same text.
      EXPECT_EQ(StrToFloat(c.text), *c.value);
    } else {
      EXPECT_THROW(StrToFloat(c.text), EConvertError);
    }
  }
}

// The error message must quote the offending text, as in '12x'.
TEST(StrToCurrTest, ErrorNamesTheText) {
  try {
    StrToCurr("12x");
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_NE(std::string(error.what()).find("'12x'"), std::string::npos) << error.what();
  }
}

// The second argument is the separator to read. Once it is ',', a dot is an error like any other
// foreign character.
TEST(StrToCurrTest, OtherProgramSeparator) {
  EXPECT_EQ(StrToCurr("12,5", ',').Scaled, 125'000);
  EXPECT_THROW(StrToCurr("12.5", ','), EConvertError);
}

// The three attempts, with the separators given.
TEST(TolerantStrToCurrTest, TriesTextThenLocaleSeparatorThenDot) {
  // locale is the locale's separator string and program is the separator the strict parse expects.
  // The order of attempts is: the text as it is, then each occurrence of the locale separator (in
  // any letter case) replaced by the program's, then each "." replaced by it. "-1ab2ab" becomes
  // "-1.2." and still fails.
  struct Case {
    const char* text;
    const char* locale;
    char program;
    std::optional<std::int64_t> scaled;
  };
  const Case cases[] = {
      {"12.50", ",", '.', 125'000},        // as it is
      {"12,50", ",", '.', 125'000},        // locale separator replaced
      {"12,50", ".", '.', std::nullopt},   // nothing helps
      {"12,50", "", '.', std::nullopt},    // locale without a separator
      {"1,234.56", ",", '.', std::nullopt},  // thousands separators never pass
      {"12DS50", "ds", '.', 125'000},      // letter case ignored
      {"-1ab2ab", "ab", '.', std::nullopt},
      {"12.50", ".", ',', 125'000},        // locale's "." turned into the program's ","
      {"12.50", "", ',', 125'000},         // third attempt: "." turned into ","
      {"12.5.0", "", ',', std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "' locale '" + c.locale + "'");
    if (c.scaled) {
      EXPECT_EQ(TolerantStrToCurrWith(c.text, c.locale, c.program).Scaled, *c.scaled);
    } else {
      EXPECT_THROW(TolerantStrToCurrWith(c.text, c.locale, c.program), EConvertError);
    }
  }
}

// The float variant keeps the same three attempts: "2,25" passes on the second and "2.25" with
// program ',' on the third.
TEST(TolerantStrToFloatTest, TriesTextThenLocaleSeparatorThenDot) {
  EXPECT_EQ(TolerantStrToFloatWith(" -3.5 ", ",", '.'), -3.5L);
  EXPECT_EQ(TolerantStrToFloatWith("2,25", ",", '.'), 2.25L);
  EXPECT_EQ(TolerantStrToFloatWith("2.25", "", ','), 2.25L);
  EXPECT_THROW(TolerantStrToFloatWith("1,234.56", ",", '.'), EConvertError);
}

// The Def variants return the fallback instead of throwing on any failure, including overflow, but
// otherwise return the normal rounded result.
TEST(TolerantConversionTest, DefaultsReplaceEveryError) {
  const Currency fallback = Currency::FromScaled(770'000);
  EXPECT_EQ(TolerantStrToCurrDef("1,234.56", fallback), fallback);
  EXPECT_EQ(TolerantStrToCurrDef("", fallback), fallback);
  EXPECT_EQ(TolerantStrToCurrDef("99999999999999999999", fallback), fallback);
  EXPECT_EQ(TolerantStrToCurrDef("0.12346", fallback).Scaled, 1'235);
  EXPECT_EQ(TolerantStrToFloatDef("abc", 2.5L), 2.5L);
  EXPECT_EQ(TolerantStrToFloatDef("", 0.0L), 0.0L);
  EXPECT_EQ(TolerantStrToFloatDef(" -3.5 ", 0.0L), -3.5L);
}

TEST(TolerantConversionTest, ReadsSeparatorsOfTheCurrentLocale) {
  // The test program keeps the "C" locale and its environment names no
  // comma locale: "." numeric separator, no monetary one. So a comma is
  // never accepted.
  ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  // Under "C" only the first and third attempts can succeed, and both need a dot.
  EXPECT_EQ(TolerantStrToCurr("12.50").Scaled, 125'000);
  EXPECT_THROW(TolerantStrToCurr("12,50"), EConvertError);
  EXPECT_EQ(TolerantStrToFloat("12.5"), 12.5L);
  EXPECT_THROW(TolerantStrToFloat("12,5"), EConvertError);
}

// A user locale with a comma for both separators, compiled into a folder of
// its own (LOCPATH), so the test needs no locale installed on the machine.
class CommaLocale {
 public:
  // Writes a locale source with ',' as both decimal points and compiles it into the temporary
  // folder.
  CommaLocale() {
    const std::string source = dir_.Write("comma.src",
                                          "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                          "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\n"
                                          "END LC_NUMERIC\n"
                                          "LC_MONETARY\nint_curr_symbol \"\"\ncurrency_symbol \"\"\n"
                                          "mon_decimal_point \",\"\nmon_thousands_sep \"\"\nmon_grouping -1\n"
                                          "positive_sign \"\"\nnegative_sign \"-\"\nint_frac_digits 2\n"
                                          "frac_digits 2\np_cs_precedes 0\np_sep_by_space 1\nn_cs_precedes 0\n"
                                          "n_sep_by_space 1\np_sign_posn 1\nn_sign_posn 1\nEND LC_MONETARY\n");
    // -c makes localedef write the locale despite warnings. Output is silenced because only the
    // built files matter.
    const std::string command = "localedef -c -i '" + source + "' -f UTF-8 '" + dir_.File("comma") +
                                "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    (void)status;  // warnings about the categories left out end with status 1
    // Success is judged by the compiled LC_NUMERIC file existing, not by the exit status.
    available_ = std::filesystem::exists(dir_.File("comma") + "/LC_NUMERIC");
  }
  bool Available() const { return available_; }
  std::string Path() const { return dir_.Path().string(); }

 private:
  testing::TempDir dir_;
  bool available_ = false;
};

// With LOCPATH set, the name "comma" resolves to the locale built in the temporary folder.
TEST(UserLocaleSeparatorsTest, ComeFromTheLocaleTheEnvironmentNames) {
  CommaLocale comma;
  if (!comma.Available()) GTEST_SKIP() << "localedef cannot build a locale here";
  ::setenv("LOCPATH", comma.Path().c_str(), 1);
  const TLocaleSeparators separators = ReadUserLocaleSeparators("comma");
  EXPECT_EQ(separators.Numeric, ",");
  EXPECT_EQ(separators.Monetary, ",");
  // An unknown name falls back to the "C" separators: "." for numbers and none for money.
  const TLocaleSeparators unknown = ReadUserLocaleSeparators("no_SUCH.locale");
  EXPECT_EQ(unknown.Numeric, ".");
  EXPECT_EQ(unknown.Monetary, "");
  ::unsetenv("LOCPATH");
}

// The conversions take the user's separators although the process keeps
// the "C" locale (as both programs do for their own number formatting).
// Run in a fresh process, where the separators are read for the first time.
TEST(UserLocaleSeparatorsTest, ACommaLocaleReadsCommaTextsWhileTheProcessStaysC) {
  // The threadsafe style re-runs the test program in the child, so separators cached by earlier
  // tests do not carry over. The environment set below is inherited by that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CommaLocale comma;
  if (!comma.Available()) GTEST_SKIP() << "localedef cannot build a locale here";
  ::setenv("LOCPATH", comma.Path().c_str(), 1);
  ::setenv("LC_ALL", "comma", 1);
  // The child exits 0 only when both comma and dot texts are read and localeconv still reports the
  // "C" decimal point.
  EXPECT_EXIT(
      {
        const bool read = TolerantStrToCurr("12,50").Scaled == 125'000 && TolerantStrToFloat("12,5") == 12.5L &&
                          TolerantStrToCurr("12.50").Scaled == 125'000;
        const bool stillC = std::string(std::localeconv()->decimal_point) == ".";
        std::exit(read && stillC ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("LC_ALL");
  ::unsetenv("LOCPATH");
}

}  // namespace
}  // namespace tallyra::support
