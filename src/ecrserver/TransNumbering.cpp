#include "ecrserver/TransNumbering.h"

namespace tallyra::ecrserver {

// The counter wraps within the positive numbers: 0 means "none yet" and
// negative numbers would read oddly in the texts sent to the application.
std::int32_t TTransNumbering::DrawNumber() {
  const std::int32_t number = transCounter_;
  transCounter_ = transCounter_ == INT32_MAX ? 1 : transCounter_ + 1;
  return number;
}

std::int32_t TTransNumbering::TransNumber(int ecr) {
  std::int32_t& number = transNo_.at(Index(ecr));
  if (number == 0) number = DrawNumber();
  return number;
}

std::int32_t TTransNumbering::NewTransaction(int ecr) {
  const std::int32_t ending = TransNumber(ecr);
  transNo_.at(Index(ecr)) = DrawNumber();
  msgNo_.at(Index(ecr)) = 1;
  return ending;
}

std::uint16_t TTransNumbering::NextMsgNo(int ecr) {
  std::uint16_t& number = msgNo_.at(Index(ecr));
  const std::uint16_t current = number;
  number = number == UINT16_MAX ? 1 : static_cast<std::uint16_t>(number + 1);
  return current;
}

std::uint16_t TTransNumbering::CurrentMsgNo(int ecr) const { return msgNo_.at(Index(ecr)); }

}  // namespace tallyra::ecrserver
