/*
 * Checks how messages between the server and its API clients are framed: a five-byte header (set,
 * code, Text1 length, ECR, result), then Text1 and Text2, the whole cut to 255 bytes. It also
 * checks how SplitApiMessage reads any byte string back without going past its end. Further tests
 * pin the text for each result code and how link results map onto those codes.
 */
#include "ecrserver/ApiMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyra::ecrserver {
namespace {

// Lets header bytes such as 255 be written as numbers.
std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

void ExpectHeader(const TApiMessage& m, int set, int code, int text1Len, int ecr, int result) {
  EXPECT_EQ(m.Set, set);
  EXPECT_EQ(m.Code, code);
  EXPECT_EQ(m.Text1Len, text1Len);
  EXPECT_EQ(m.Ecr, ecr);
  EXPECT_EQ(m.Result, result);
}

TEST(BuildApiMessage, HeaderIsFiveRawBytes) {
  // The builder takes set, code, ECR, result and the texts, but the header puts Text1's length
  // third: 5, 1, 7, 0 with no texts gives the bytes 5, 1, 0, 7, 0.
  EXPECT_EQ(BuildApiMessage(5, 1, 7, 0, "", ""), Bytes({5, 1, 0, 7, 0}));
  EXPECT_EQ(BuildApiMessage(0, 255, 0, 255, "ab", "c;"), Bytes({0, 255, 2, 0, 255}) + "abc;");
}

TEST(ApiMessage, IdentificationAnswerRoundTrips) {
  const std::string text2 = "ECRSRVAPI;v2.0.0.1;1;";
  const std::string message = BuildApiMessage(255, 1, 3, 0, "", text2);
  // 5 header bytes plus the 21 characters of Text2.
  ASSERT_EQ(message.size(), 26u);
  EXPECT_EQ(message.substr(0, 5), Bytes({255, 1, 0, 3, 0}));
  const TApiMessage split = SplitApiMessage(message);
  ExpectHeader(split, 255, 1, 0, 3, 0);
  EXPECT_EQ(split.Text1, "");
  EXPECT_EQ(split.Text2, text2);
}

TEST(ApiMessage, EventToSubscribersRoundTrips) {
  const std::string message = BuildApiMessage(254, 128, 99, 0, "9;131;", "8;12.50;\xE8;");
  const TApiMessage split = SplitApiMessage(message);
  ExpectHeader(split, 254, 128, 6, 99, 0);
  EXPECT_EQ(split.Text1, "9;131;");
  EXPECT_EQ(split.Text2, "8;12.50;\xE8;");
}

TEST(BuildApiMessage, CutsTo255AndKeepsTheFullText1Len) {
  const std::string text2(250, 'z');
  const std::string message = BuildApiMessage(5, 6, 1, 0, "abc", text2);
  // 5 + 3 + 250 would make 258 bytes, so the last 3 bytes of Text2 go and 247 remain.
  ASSERT_EQ(message.size(), 255u);
  const TApiMessage split = SplitApiMessage(message);
  EXPECT_EQ(split.Text1Len, 3);
  EXPECT_EQ(split.Text1, "abc");
  EXPECT_EQ(split.Text2, std::string(247, 'z'));

  // Text1 itself past the bound: Text1Len still counts all of it.
  const TApiMessage cut = SplitApiMessage(BuildApiMessage(1, 1, 1, 0, std::string(252, 'a'), "tail"));
  // Only 250 bytes of Text1 fit behind the header, yet the header still says 252; the reader takes
  // what is there and leaves Text2 empty.
  EXPECT_EQ(cut.Text1Len, 252);
  EXPECT_EQ(cut.Text1, std::string(250, 'a'));
  EXPECT_EQ(cut.Text2, "");
}

TEST(BuildApiMessage, TextsLongerThan255AreCutFirst) {
  const std::string message = BuildApiMessage(1, 1, 1, 0, std::string(300, 'a'), "");
  ASSERT_EQ(message.size(), 255u);
  EXPECT_EQ(static_cast<unsigned char>(message[2]), 255);
}

struct SplitCase {
  std::string message;
  int set, code, text1Len, ecr, result;
  std::string text1, text2;
};

// Each message is shorter than its header or its own Text1 length claims. Missing header bytes
// read as 0, and Text1 takes only what is present (200 claimed, "xy" read). NUL bytes inside Text2
// are kept.
TEST(SplitApiMessage, NeverReadsPastTheMessage) {
  const SplitCase cases[] = {
      {"", 0, 0, 0, 0, 0, "", ""},
      {Bytes({5}), 5, 0, 0, 0, 0, "", ""},
      {Bytes({5, 2, 9, 1}), 5, 2, 9, 1, 0, "", ""},
      {Bytes({5, 2, 0, 1, 4}), 5, 2, 0, 1, 4, "", ""},
      {Bytes({5, 2, 200, 1, 0}) + "xy", 5, 2, 200, 1, 0, "xy", ""},
      {Bytes({5, 2, 2, 1, 0}) + "xy", 5, 2, 2, 1, 0, "xy", ""},
      {Bytes({5, 2, 2, 1, 0}) + "xyD;", 5, 2, 2, 1, 0, "xy", "D;"},
      {Bytes({5, 6, 0, 1, 0}) + std::string("\0;\0", 3), 5, 6, 0, 1, 0, "", std::string("\0;\0", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "message of " << c.message.size() << " bytes");
    const TApiMessage split = SplitApiMessage(c.message);
    ExpectHeader(split, c.set, c.code, c.text1Len, c.ecr, c.result);
    EXPECT_EQ(split.Text1, c.text1);
    EXPECT_EQ(split.Text2, c.text2);
  }
}

TEST(SplitApiMessage, ReadsOnlyTheFirst255Characters) {
  const std::string message = Bytes({5, 6, 0, 1, 0}) + std::string(400, 'q');
  EXPECT_EQ(SplitApiMessage(message).Text2, std::string(250, 'q'));
}

TEST(SplitApiMessage, ToleratesEveryLengthAndHeaderByte) {
  // Any bytes, any length: the parts always fit inside the message.
  for (std::size_t size = 0; size < 300; size += 7) {
    for (int len : {0, 1, 5, 128, 255}) {
      std::string message(size, '\xFF');
      if (size > 2) message[2] = static_cast<char>(len);
      const TApiMessage split = SplitApiMessage(message);
      // The body lies between the header and the 255-byte bound: 7 bytes give 2, 294 give 250, and
      // fewer than 5 give nothing.
      const std::size_t body = std::min<std::size_t>(size, 255) - std::min<std::size_t>(size, 5);
      EXPECT_EQ(split.Text1.size() + split.Text2.size(), body) << size << ' ' << len;
      EXPECT_LE(split.Text1.size(), split.Text1Len);
    }
  }
}

TEST(ApiResultText, GivesTheTextOfEveryCode) {
  // Code 23 has no text of its own, so it gets the unknown form with the code after CR LF, as do
  // 25 and above and negative codes; the spellings are checked as they stand.
  const std::pair<int, const char*> cases[] = {
      {0, "No error"},
      {1, "Wrong mode"},
      {2, "SET is taken by other client"},
      {3, "ECR is busy (has pending command)"},
      {4, "SET is not yours"},
      {5, "Syntax error in command"},
      {6, "Answer from application come too late"},
      {7, "No requset"},
      {8, "Wrong SET password"},
      {9, "Overrun"},
      {10, "TimeOut - communication erorr"},
      {11, "TimeOut (TIMER)"},
      {12, "ECR in seans"},
      {13, "ECR reports \"Error\" in command"},
      {14, "Unknown command"},
      {15, "No ACK or NAK"},
      {16, "No BEG after NAK"},
      {17, "Bad line - communication erorr"},
      {18, "Buffer overflow"},
      {19, "Unknown SET"},
      {20, "Wrong ECR number"},
      {21, "Invalid byte - communication erorr"},
      {22, "Command to ECR is not executed"},
      {24, "Unable to open COM port!"},
      {23, "Unknown error\r\ncode:23"},
      {25, "Unknown error\r\ncode:25"},
      {101, "Unknown error\r\ncode:101"},
      {255, "Unknown error\r\ncode:255"},
      {-1, "Unknown error\r\ncode:-1"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ApiResultText(code), text) << code;
}

TEST(ApiResultOfLink, MapsLinkResults) {
  const struct {
    int link;
    bool error;
    int result;
  } cases[] = {
      {0, false, 0}, {0, true, 13}, {1, false, 17}, {1, true, 17}, {2, false, 21}, {3, false, 10},
      {4, false, 10}, {5, false, 255}, {6, false, 255}, {-1, false, 255},
  };
  // Link 0 is success unless the ECR reported an error (13); 1 and 2 become 17 and 21 whatever the
  // flag, 3 and 4 become timeout 10, and anything else 255.
  for (const auto& c : cases) EXPECT_EQ(ApiResultOfLink(c.link, c.error), c.result) << c.link;
}

}  // namespace
}  // namespace tallyra::ecrserver
