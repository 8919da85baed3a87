// The normalisers of the online sale dialogue: they rewrite the number
// fields of a command text into the forms the ECR expects before the text
// is sent (used when the server runs with a non-zero Options byte). Each
// works on a copy and writes it back only when every step succeeded; on a
// conversion error it writes an exception report to the log and leaves
// the text as it was.
#pragma once

#include <string>

namespace tallyra::ecrserver {

/// Field 3 becomes an amount with two decimals, field 4 one with three;
/// ";;" is appended.
void CheckSell(std::string& text);
/// Field 1 of 4: the text becomes "4;;;;;". Otherwise field 2 becomes an
/// amount with two decimals and ";;;" is appended.
void CheckPay(std::string& text);
/// Field 2 becomes an amount with two decimals; ";;;" is appended.
void CheckPercRopo(std::string& text);

}  // namespace tallyra::ecrserver
