// The ECR lists of the poll threads, used without running the loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/FakeComObject.h"
#include "link/TPolPTPThread.h"
#include "link/TPolThread.h"

namespace tallyra::link {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects the ECRs that CopyEcrList writes, stopping at the first zero. The array is filled with
// -7 first, so any slot that CopyEcrList leaves untouched fails the zero check instead of passing
// unnoticed. Once a zero is seen, every later slot must also be zero, so a gap inside the list is
// reported for each entry.
std::vector<int> Listed(const TBasePolThread& thread) {
  std::array<int, TBasePolThread::kMaxEcrs> copy;
  copy.fill(-7);
  thread.CopyEcrList(copy);
  std::vector<int> listed;
  for (std::size_t i = 0; i < copy.size(); ++i) {
    if (copy[i] != 0) {
      listed.push_back(copy[i]);
    } else {
      for (std::size_t j = i; j < copy.size(); ++j) EXPECT_EQ(copy[j], 0) << "entry " << j;
      break;
    }
  }
  return listed;
}

// Calls NextEcr count times and keeps each result in order, which shows the round-robin sequence.
// For example, a list of 3, 5 and 7 polled seven times gives 3, 5, 7, 3, 5, 7, 3.
std::vector<int> Polls(TBasePolThread& thread, int count) {
  std::vector<int> polled;
  for (int i = 0; i < count; ++i) polled.push_back(thread.NextEcr());
  return polled;
}

// Runs the action and returns the runtime_error's what() text, or "no exception" if nothing is
// thrown. Any other exception type propagates out of the helper and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no exception";
}

TEST(PolThreadList, AddKeepsTheListSortedWithoutDuplicates) {
  TPolThread thread(nullptr);
  // A thread with an empty list polls as -1.
  EXPECT_EQ(thread.NextEcr(), -1);
  thread.AddEcr(7);
  thread.AddEcr(3);
  thread.AddEcr(5);
  // The duplicate 3 is ignored, so the count stays at 3.
  thread.AddEcr(3);
  EXPECT_THAT(Listed(thread), ElementsAre(3, 5, 7));
  EXPECT_EQ(thread.GetEcrCount(), 3);
  EXPECT_THAT(Polls(thread, 7), ElementsAre(3, 5, 7, 3, 5, 7, 3));
  // A list thread holds no point-to-point ECR, so GetPtpEcr gives -1.
  EXPECT_EQ(thread.GetPtpEcr(), -1);
}

TEST(PolThreadList, CopyGivesTheListThenZeros) {
  TPolThread thread(nullptr);
  thread.AddEcr(5);
  thread.AddEcr(3);
  std::array<int, TBasePolThread::kMaxEcrs> copy;
  copy.fill(-1);
  thread.CopyEcrList(copy);
  EXPECT_EQ(copy[0], 3);
  EXPECT_EQ(copy[1], 5);
  for (std::size_t i = 2; i < copy.size(); ++i) EXPECT_EQ(copy[i], 0);
}

TEST(PolThreadList, InvalidNumbersAreRefusedWithTheNumberInFront) {
  TPolThread list(nullptr);
  TPolPTPThread ptp(nullptr);
  for (TBasePolThread* thread : std::initializer_list<TBasePolThread*>{&list, &ptp}) {
    for (int n : {0, 100, -1}) {
      // The number is followed directly by the text with no space between them, for example "0is
      // NOT valid ECR logical number !". Both thread kinds refuse 0, 100 and -1, for adding as
      // well as removing.
      const std::string text = std::to_string(n) + "is NOT valid ECR logical number !";
      EXPECT_EQ(ErrorOf([&] { thread->AddEcr(n); }), text);
      EXPECT_EQ(ErrorOf([&] { thread->RemoveEcr(n); }), text);
    }
    // The refused calls left the list empty.
    EXPECT_EQ(thread->NextEcr(), -1);
  }
}

TEST(PolThreadList, AFullListRefusesEveryNumber) {
  TPolThread thread(nullptr);
  // Numbers 99 down to 1 fill the whole list, and the copy still comes out ascending, as checked
  // below.
  for (int n = 99; n >= 1; --n) thread.AddEcr(n);
  EXPECT_EQ(thread.GetEcrCount(), 99);
  EXPECT_EQ(ErrorOf([&] { thread.AddEcr(42); }), "Too many ECRs !");
  // On a full list, 0 still gets the invalid-number message rather than "Too many ECRs !", so the
  // number is checked before the capacity.
  EXPECT_EQ(ErrorOf([&] { thread.AddEcr(0); }), "0is NOT valid ECR logical number !");
  std::vector<int> all = Listed(thread);
  ASSERT_EQ(all.size(), 99u);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(all[i], i + 1);
}

TEST(PolThreadList, RemoveMovesLaterEntriesDown) {
  TPolThread thread(nullptr);
  for (int n : {3, 5, 7, 9}) thread.AddEcr(n);
  thread.RemoveEcr(4);  // not listed: nothing happens
  EXPECT_THAT(Listed(thread), ElementsAre(3, 5, 7, 9));
  thread.RemoveEcr(5);
  EXPECT_THAT(Listed(thread), ElementsAre(3, 7, 9));
  thread.RemoveEcr(9);
  thread.RemoveEcr(3);
  thread.RemoveEcr(7);
  EXPECT_THAT(Listed(thread), IsEmpty());
  EXPECT_EQ(thread.NextEcr(), -1);
}

TEST(PolThreadList, RemovingTheEcrPolledLastKeepsThePosition) {
  TPolThread thread(nullptr);
  for (int n : {3, 5, 7, 9}) thread.AddEcr(n);
  EXPECT_THAT(Polls(thread, 2), ElementsAre(3, 5));
  thread.RemoveEcr(5);  // 7 moves into 5's place and is passed over once
  // The position stays on index 1, which now holds 7, so the next poll moves on to index 2, which
  // holds 9.
  EXPECT_THAT(Polls(thread, 3), ElementsAre(9, 3, 7));
  thread.RemoveEcr(9);
  // The list is 3, 7, 9 again, and the position is still on 7 at index 1, so the next poll gives
  // 9.
  thread.AddEcr(9);
  EXPECT_THAT(Polls(thread, 1), ElementsAre(9));
  thread.RemoveEcr(9);  // the last entry was polled last: start again at the first
  EXPECT_THAT(Polls(thread, 2), ElementsAre(3, 7));
}

TEST(PolThreadList, ClearEmptiesTheListAndThePosition) {
  TPolThread thread(nullptr);
  for (int n : {3, 5, 7}) thread.AddEcr(n);
  EXPECT_THAT(Polls(thread, 2), ElementsAre(3, 5));
  // Clearing also resets the position. After 8 and 2 are added, the first poll gives 2, the
  // lowest, instead of continuing from the old index 2.
  thread.ClearEcrList();
  EXPECT_THAT(Listed(thread), IsEmpty());
  EXPECT_EQ(thread.NextEcr(), -1);
  thread.AddEcr(8);
  thread.AddEcr(2);
  EXPECT_THAT(Polls(thread, 1), ElementsAre(2));
}

TEST(PolPTPThreadList, HoldsOneEcrAndReleasesItWithAFreeMessage) {
  testing::FakeComObject com(true);
  TPolPTPThread thread(nullptr);
  thread.Com = &com;
  thread.AddEcr(5);
  EXPECT_EQ(thread.NextEcr(), 5);
  // A point-to-point thread returns its single held ECR on every poll.
  EXPECT_EQ(thread.NextEcr(), 5);
  EXPECT_EQ(ErrorOf([&] { thread.AddEcr(6); }), "EcrSrvPTP is taken with Ecr: 5");
  // While an ECR is held, even the same number is refused.
  EXPECT_EQ(ErrorOf([&] { thread.AddEcr(5); }), "EcrSrvPTP is taken with Ecr: 5");
  EXPECT_EQ(thread.GetPtpEcr(), 5);
  // Taking an ECR sends nothing to the communication object.
  EXPECT_THAT(com.Calls(), IsEmpty());

  thread.RemoveEcr(9);  // whatever the number, the ECR is released
  EXPECT_EQ(thread.GetPtpEcr(), -1);
  EXPECT_EQ(thread.NextEcr(), -1);
  // Releasing the ECR sends exactly one "free" call.
  EXPECT_THAT(com.Calls(), ElementsAre("free"));

  thread.AddEcr(6);
  EXPECT_EQ(thread.NextEcr(), 6);
  // The held ECR is not counted in the list count.
  EXPECT_EQ(thread.GetEcrCount(), 0);
}

TEST(PolThreadCodeTable, StartsWithTableOneAndRefusesUnknownTables) {
  TPolThread thread(nullptr);
  EXPECT_EQ(thread.CodeTable(), CodeTableByNumber(1));
  EXPECT_EQ(thread.TranslateIn("\x61"), "\xC1");
  EXPECT_EQ(thread.TranslateOut("\xC1\xE1" "a"), "\x61\x61" "A");

  thread.SetCodeTable(3);
  // Unknown table numbers throw out_of_range, not runtime_error, and leave table 3 in place.
  EXPECT_THROW(thread.SetCodeTable(0), std::out_of_range);
  EXPECT_THROW(thread.SetCodeTable(20), std::out_of_range);
  EXPECT_EQ(thread.CodeTable(), CodeTableByNumber(3));
  EXPECT_EQ(thread.TranslateIn("\x28"), "\xCA");
  EXPECT_EQ(thread.TranslateOut("\xCA("), "\x28 ");
  EXPECT_EQ(thread.TranslateIn("\xE1"), "\x41");
}

TEST(PolThreadNoise, IsForwardedToTheCommunicationObject) {
  testing::FakeComObject com(true);
  TPolThread thread(nullptr);
  thread.StartNoise();  // no object yet: nothing to forward to
  thread.Com = &com;
  thread.StopNoise();
  thread.StartNoise();
  // Calls are forwarded in the order they were made. The StartNoise call made before Com was set
  // is not recorded.
  EXPECT_THAT(com.Calls(), ElementsAre("noise off", "noise on"));
}

// Destroying a thread that was never resumed calls free and then close on its communication
// object, and leaves that object closed.
TEST(PolThreadLifecycle, AThreadNeverResumedOnlyClosesItsObject) {
  testing::FakeComObject com(true);
  {
    TPolThread thread(nullptr);
    thread.Com = &com;
  }
  EXPECT_THAT(com.Calls(), ElementsAre("free", "close"));
  EXPECT_FALSE(com.IsOpen());
}

}  // namespace
}  // namespace tallyra::link
