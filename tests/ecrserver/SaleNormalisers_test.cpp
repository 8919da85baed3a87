// The normalisers of the online sale dialogue and their log reports.
#include <gtest/gtest.h>

#include <string>

#include "common/CaseNames.h"
#include "common/LogCapture.h"
#include "ecrserver/SaleNormalisers.h"

namespace tallyra::ecrserver {
namespace {

// Each case runs one normaliser in place on a copy of `text` and expects `result`; `name` becomes
// the test name through the generator below.
struct NormaliserCase {
  const char* name;
  void (*normaliser)(std::string&);
  std::string text;
  std::string result;
};

class NormaliserCases : public ::testing::TestWithParam<NormaliserCase> {};

TEST_P(NormaliserCases, RewriteTheNumberFields) {
  testing::LogCapture log;
  std::string text = GetParam().text;
  GetParam().normaliser(text);
  EXPECT_EQ(text, GetParam().result);
  // A successful rewrite must not write any exception report to the log.
  EXPECT_EQ(log.Count("EXCEPTION"), 0);
}

// As the expectations show, SELL field 3 gets two decimals and field 4 three ("12.5" to "12.50",
// "1.23456" to "1.235"), and PAY and PERC/ROPO field 2 two decimals. Each result ends with more
// empty fields than the input had, and a PAY of type 4 loses everything after its first field.
INSTANTIATE_TEST_SUITE_P(
    Texts, NormaliserCases,
    ::testing::Values(
        NormaliserCase{"SellFields3And4", CheckSell, "A;1;12.5;2;X;", "A;1;12.50;2.000;X;;;"},
        NormaliserCase{"SellRoundsToTheFormat", CheckSell, "A;1;0.125;1.23456;",
                       "A;1;0.13;1.235;;;"},
        NormaliserCase{"PayField2", CheckPay, "1;7;", "1;7.00;;;;"},
        NormaliserCase{"PayCardFour", CheckPay, "4;12.5;whatever;", "4;;;;;"},
        NormaliserCase{"PayCardFourAlone", CheckPay, "4;", "4;;;;;"},
        NormaliserCase{"PercRopoField2", CheckPercRopo, "1;-3.5;", "1;-3.50;;;;"}),
    [](const auto& info) { return std::string(info.param.name); });

// `where` is the function name that the log report must carry.
struct FailureCase {
  const char* where;
  void (*normaliser)(std::string&);
  std::string text;
};

class NormaliserFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NormaliserFailures, LeaveTheTextAndReportTheException) {
  testing::LogCapture log;
  std::string text = GetParam().text;
  GetParam().normaliser(text);
  // A failed conversion leaves the text exactly as it came in.
  EXPECT_EQ(text, GetParam().text);
  // Exactly one report must name the function and EConvertError, and exactly one line must carry
  // the unchanged block.
  EXPECT_EQ(log.Count(std::string("EXCEPTION in ") + GetParam().where + " - EConvertError:\n"),
            1)
      << log.Text();
  EXPECT_EQ(log.Count("\nBlock=" + GetParam().text + "\n"), 1) << log.Text();  // the log's Unix line ends
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NormaliserFailures,
    ::testing::Values(FailureCase{"CheckSell", CheckSell, "A;1;;2;"},
                      FailureCase{"CheckSell", CheckSell, "A;1;12.5;x;"},
                      FailureCase{"CheckSell", CheckSell, "no fields"},
                      FailureCase{"CheckPay", CheckPay, ""},
                      FailureCase{"CheckPay", CheckPay, "1;1,234.5;"},
                      FailureCase{"CheckPercRopo", CheckPercRopo, "1;;"}),
    [](const auto& info) {
      // The three CheckSell cases share a function, so the name joins the case index with function
      // and text.
      return tallyra::testing::CaseName(info.index, std::string(info.param.where) + " " + info.param.text);
    });

}  // namespace
}  // namespace tallyra::ecrserver
