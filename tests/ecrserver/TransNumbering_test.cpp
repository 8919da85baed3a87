// Transaction and message numbers of ECR events.
#include <gtest/gtest.h>

#include "ecrserver/TransNumbering.h"

namespace tallyra::ecrserver {
namespace {

// On an ECR with no number yet, NewTransaction draws 1 from the shared counter as the transaction
// it ends and returns it, then draws 2 as the new one, leaving the counter at 3.
TEST(TransNumbering, NewTransactionOnAFreshEcrReturnsAFreshNumberAndDrawsTheNext) {
  TTransNumbering numbers;
  ASSERT_EQ(numbers.TransCounter(), 1);
  EXPECT_EQ(numbers.NewTransaction(5), 1);
  EXPECT_EQ(numbers.TransNo(5), 2);
  EXPECT_EQ(numbers.TransCounter(), 3);
}

// TransNo only reads and gives 0 before any draw; TransNumber draws on its first call only, and
// ECRs 7 and 8 share one counter.
TEST(TransNumbering, TransNumberIsDrawnOnceAndThenKept) {
  TTransNumbering numbers;
  EXPECT_EQ(numbers.TransNo(7), 0);
  EXPECT_EQ(numbers.TransNumber(7), 1);
  EXPECT_EQ(numbers.TransNumber(7), 1);
  EXPECT_EQ(numbers.TransNumber(8), 2);
  EXPECT_EQ(numbers.TransCounter(), 3);
}

TEST(TransNumbering, MessageNumbersCountFromOneWithinATransaction) {
  TTransNumbering numbers;
  EXPECT_EQ(numbers.CurrentMsgNo(1), 1);
  EXPECT_EQ(numbers.NextMsgNo(1), 1);
  EXPECT_EQ(numbers.NextMsgNo(1), 2);
  EXPECT_EQ(numbers.CurrentMsgNo(1), 3);
  EXPECT_EQ(numbers.NextMsgNo(2), 1) << "each ECR counts on its own";

  const std::int32_t ending = numbers.TransNumber(1);
  // NewTransaction hands back the transaction it ends and restarts the message numbers at 1.
  EXPECT_EQ(numbers.NewTransaction(1), ending);
  EXPECT_EQ(numbers.CurrentMsgNo(1), 1);
  EXPECT_NE(numbers.TransNumber(1), ending);
}

TEST(TransNumbering, MessageNumberGoesOnWithOneAfter65535) {
  TTransNumbering numbers;
  // The loop's 65534 calls return 1 to 65534, so the next call returns 65535 and the one after
  // skips 0.
  for (int i = 1; i < 65535; ++i) numbers.NextMsgNo(3);
  EXPECT_EQ(numbers.NextMsgNo(3), 65535);
  EXPECT_EQ(numbers.NextMsgNo(3), 1);
}

}  // namespace
}  // namespace tallyra::ecrserver
