/*
 * These tests cover the port message table: entries indexed by PortMessageId are read with
 * PortMessage, optionally filled with one string or integer argument, replaced with SetPortMessage
 * and restored with ResetPortMessages. The texts persist between tests, so the fixture resets them
 * before and after each one. The tests check the initial texts, the filling of each entry's single
 * placeholder, literal percent signs in replaced texts, rejection of out-of-range ids, and whether
 * a reader running alongside a writer only ever sees whole texts.
 */
#include "link/PortMessages.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tallyra::link {
namespace {

class PortMessagesTest : public ::testing::Test {
 protected:
  // Resetting in both SetUp and TearDown keeps a text set by one test from reaching the next.
  void SetUp() override { ResetPortMessages(); }
  void TearDown() override { ResetPortMessages(); }
};

TEST_F(PortMessagesTest, InitialTexts) {
  const char* expected[PortMessageCount] = {
      "Wait for start of communication with ECR",
      "Unable to open port %s!",
      "Read bytes %d",
      "Port %s already taken!",
      "Unable to configure port %s!",
      "Port not open %s!",
      "Not enough bytes !",
      "Read error: %d !",
      "Buffer is full !",
      "Invalid check sum !",
      "Thread is running !",
      "Invalid check sum size !",
      "Operation was interupted by user !",
  };
  for (int i = 0; i < PortMessageCount; ++i) {
    // Each id is the index cast to PortMessageId, so the order of the expected array must match
    // the enum.
    EXPECT_EQ(PortMessage(static_cast<PortMessageId>(i)), expected[i]) << i;
  }
}

TEST_F(PortMessagesTest, FormatsTheEntrysPlaceholder) {
  EXPECT_EQ(PortMessage(UNABLE_OPEN_PORT, std::string("/dev/ttyS0")), "Unable to open port /dev/ttyS0!");
  EXPECT_EQ(PortMessage(PORT_TAKEN, std::string("/dev/ttyS0")), "Port /dev/ttyS0 already taken!");
  EXPECT_EQ(PortMessage(SETUP_PORT, std::string("/dev/ttyS0")), "Unable to configure port /dev/ttyS0!");
  EXPECT_EQ(PortMessage(PORT_NOT_OPEN, std::string("COM1")), "Port not open COM1!");
  // Integer arguments are passed as std::int64_t.
  EXPECT_EQ(PortMessage(READ_BYTES, std::int64_t{1234}), "Read bytes 1234");
  EXPECT_EQ(PortMessage(READ_ERROR, std::int64_t{-5}), "Read error: -5 !");
  // Entries without a placeholder stay as they are.
  EXPECT_EQ(PortMessage(NOT_ENOUGH_BYTES, std::string("x")), "Not enough bytes !");
  // An entry with no placeholder ignores its argument, whether that argument is a string or an
  // integer.
  EXPECT_EQ(PortMessage(INVALID_CHECKSUM, std::int64_t{7}), "Invalid check sum !");
}

TEST_F(PortMessagesTest, TranslatedTextsShowOtherPercentSignsLiterally) {
  // Only the entry's own placeholder is replaced; nothing else of a
  // translated text is taken as a format.
  // The placeholder replaced is the one added after the translated value
  // (before it for PORT_TAKEN and PORT_NOT_OPEN), not one the translator wrote.
  SetPortMessage(UNABLE_OPEN_PORT, "100% %d %n %%s Unable to open  port  %s %s");
  // Only the last %s is replaced. The argument's own "%d" is inserted as plain text and is not
  // formatted again.
  EXPECT_EQ(PortMessage(UNABLE_OPEN_PORT, std::string("/dev/x%d")),
            "100% %d %n %%s Unable to open  port  %s /dev/x%d");
  SetPortMessage(READ_ERROR, "Read error: %d %s %x % %d!");
  EXPECT_EQ(PortMessage(READ_ERROR, std::int64_t{5}), "Read error: %d %s %x % 5!");
  SetPortMessage(PORT_TAKEN, "%s Serial port %s already taken!");
  // For PORT_TAKEN it is the first %s that is filled, while the second %s stays literal.
  EXPECT_EQ(PortMessage(PORT_TAKEN, std::string("/dev/ttyS1")), "/dev/ttyS1 Serial port %s already taken!");
  SetPortMessage(PORT_NOT_OPEN, "%s Port %s not open!");
  EXPECT_EQ(PortMessage(PORT_NOT_OPEN, std::string("COM2")), "COM2 Port %s not open!");
  SetPortMessage(SETUP_PORT, "no placeholder at all %");
  // A text with no placeholder is returned unchanged, including the lone trailing %.
  EXPECT_EQ(PortMessage(SETUP_PORT, std::string("/dev/ttyS1")), "no placeholder at all %");
}

TEST_F(PortMessagesTest, ResetRestoresInitialTexts) {
  SetPortMessage(PORT_NOT_OPEN, "%s Serial port not open!");
  EXPECT_EQ(PortMessage(PORT_NOT_OPEN, std::string("COM2")), "COM2 Serial port not open!");
  ResetPortMessages();
  EXPECT_EQ(PortMessage(PORT_NOT_OPEN, std::string("COM2")), "Port not open COM2!");
}

TEST_F(PortMessagesTest, UnknownEntryIsRefused) {
  // Id 13 is one past the last entry and -1 is below the first, and both throw out_of_range.
  EXPECT_THROW(PortMessage(static_cast<PortMessageId>(13)), std::out_of_range);
  EXPECT_THROW(SetPortMessage(static_cast<PortMessageId>(-1), "x"), std::out_of_range);
}

TEST_F(PortMessagesTest, ConcurrentSetAndReadSeeWholeTexts) {
  const std::string a = "A %s " + std::string(200, 'a');
  const std::string b = "B %s " + std::string(300, 'b');
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    // The writer alternates between texts a and b 2000 times.
    for (int i = 0; i < 2000; ++i) SetPortMessage(PORT_TAKEN, i % 2 ? a : b);
  });
  bool torn = false;
  threads.emplace_back([&] {
    for (int i = 0; i < 2000; ++i) {
      // PortMessage without an argument returns the raw text, still containing "%s". The initial
      // text is also accepted, because the reader may run before the first set.
      const std::string text = PortMessage(PORT_TAKEN);
      if (text != a && text != b && text != "Port %s already taken!") torn = true;
    }
  });
  for (auto& t : threads) t.join();
  // torn is written only by the reader thread and is checked only after both threads have joined.
  EXPECT_FALSE(torn);
}

}  // namespace
}  // namespace tallyra::link
