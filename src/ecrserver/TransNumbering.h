// Transaction and message numbers of the events that ECRs report: per ECR
// the number of its current transaction and the number of its next message
// within it, and one counter that hands out transaction numbers. They live
// in memory only and start afresh with each run of the program.
#pragma once

#include <array>
#include <cstdint>

#include "ecrserver/EcrTable.h"

namespace tallyra::ecrserver {

class TTransNumbering final {
 public:
  /// The ECR's transaction number; an ECR without one gets the counter's
  /// next number first.
  std::int32_t TransNumber(int ecr);
  /// Ends the ECR's transaction: the ECR gets a new number and its message
  /// numbers count from 1 again. Returns the number of the ending one.
  std::int32_t NewTransaction(int ecr);
  /// The message number, which then goes up by 1. After 65535 it goes on
  /// with 1: 0 is never a message number.
  std::uint16_t NextMsgNo(int ecr);
  std::uint16_t CurrentMsgNo(int ecr) const;

  /// The number the next transaction will get.
  std::int32_t TransCounter() const { return transCounter_; }
  /// The ECR's transaction number as it stands (0 = none yet).
  std::int32_t TransNo(int ecr) const { return transNo_.at(Index(ecr)); }

 private:
  static std::size_t Index(int ecr) { return static_cast<std::size_t>(ecr - kFirstEcr); }
  std::int32_t DrawNumber();

  std::array<std::int32_t, kLastEcr> transNo_{};
  std::array<std::uint16_t, kLastEcr> msgNo_ = MakeFirstMsgNos();
  std::int32_t transCounter_ = 1;

  static constexpr std::array<std::uint16_t, kLastEcr> MakeFirstMsgNos() {
    std::array<std::uint16_t, kLastEcr> numbers{};
    numbers.fill(1);
    return numbers;
  }
};

}  // namespace tallyra::ecrserver
