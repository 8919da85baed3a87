/*
 * Rewrites the number fields of semicolon-separated sale command texts. Each public function hands
 * its steps to Normalise, which runs them on a copy. Only a copy that finished without an
 * exception is passed through CutFieldString and written back. If a step throws, the original text
 * stays and is logged with the exception.
 */
#include "ecrserver/SaleNormalisers.h"

#include <exception>
#include <functional>

#include "ecrserver/EcrNumbers.h"
#include "link/FieldString.h"
#include "support/Log.h"
#include "support/NumberConvert.h"

namespace tallyra::ecrserver {
namespace {

constexpr char kSep = ';';
constexpr int kCapacity = 255;

// Field `n` of `text` read as an amount and written back with `decimals`.
void RewriteAmount(std::string& text, int n, int decimals) {
  const std::string field = link::TakeField(text, n, kSep);
  link::InsertField(text, kCapacity, FormatAmount(support::StrToCurr(field), decimals), n, kSep);
}

void Normalise(const char* where, std::string& text,
               const std::function<void(std::string&)>& steps) {
  // Because the steps work on a copy, a step that throws halfway leaves the caller's text
  // untouched, and the log shows the block as it arrived.
  std::string copy = text;
  try {
    steps(copy);
  } catch (const std::exception& error) {
    support::LogException(where, error, "Block=" + text);
    return;
  }
  text = link::CutFieldString(copy);
}

}  // namespace

void CheckSell(std::string& text) {
  Normalise("CheckSell", text, [](std::string& t) {
    RewriteAmount(t, 3, 2);
    RewriteAmount(t, 4, 3);
    t += ";;";
  });
}

void CheckPay(std::string& text) {
  Normalise("CheckPay", text, [](std::string& t) {
    // For type 4, every given field is dropped and the fixed six-field text replaces the whole
    // command.
    if (StrToInt(link::GetField(t, 1, kSep)) == 4) {
      t = "4;;;;;";
      return;
    }
    RewriteAmount(t, 2, 2);
    t += ";;;";
  });
}

void CheckPercRopo(std::string& text) {
  Normalise("CheckPercRopo", text, [](std::string& t) {
    RewriteAmount(t, 2, 2);
    t += ";;;";
  });
}

}  // namespace tallyra::ecrserver
