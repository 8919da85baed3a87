// Fuzz target: the serial communication object's receiving side fed
// arbitrary line bytes, with arbitrary pauses between them: the answer to a
// take (TakeEcr), a block with repetition on a bad check value (GetBlock)
// and the acknowledgement of a sent block (SendBlock). The object runs
// unchanged over the scripted line; the virtual clock makes every time-out
// pass at once.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/EcrWire.h"
#include "link/LinkResult.h"
#include "link/TSimpleComObject.h"
#include "FuzzCheck.h"
#include "seams/ScriptedLine.h"

namespace {

using namespace tallyra;

link::TSimpleComObject& Com() {
  static link::TSimpleComObject* com = [] {
    // The line first, so that it outlives the object, which sends a free
    // message when it goes at the program's end.
    (void)fuzz::WrittenBytes();
    static link::TSimpleComObject object(fuzz::ScriptedLines());
    object.PortName = "ttyFUZZ";
    object.SetSpeed(9600);
    object.Open();
    return &object;
  }();
  return *com;
}

std::vector<fuzz::Burst> Bursts(FuzzedDataProvider& data, std::string& line) {
  std::vector<fuzz::Burst> bursts;
  while (data.remaining_bytes() > 0 && bursts.size() < 64) {
    fuzz::Burst burst;
    // Mostly no pause; sometimes around the 50 ms and 100 ms windows.
    burst.gapMs = data.ConsumeIntegralInRange<std::uint32_t>(0, 255);
    burst.bytes = data.ConsumeRandomLengthString(600);
    line += burst.bytes;
    bursts.push_back(std::move(burst));
  }
  return bursts;
}

std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// An intact block carrying `text` is on the line: LF, text, CR and a check
// value that makes the register end at 0.
bool IntactBlockOnLine(const std::string& line, const std::string& text) {
  const std::string block = "\n" + text + "\r";
  const std::uint16_t crc = link::Crc(text + "\r");
  std::string framed = block;
  framed += static_cast<char>(crc >> 8);
  framed += static_cast<char>(crc & 0xFF);
  return line.find(framed) != std::string::npos;
}

const std::string kAck = link::AckNakMessage(link::kACK);
const std::string kNak = link::AckNakMessage(link::kNAK);

void Take(link::TSimpleComObject& com, FuzzedDataProvider& data) {
  const int ecr = data.ConsumeIntegralInRange(1, 99);
  const int maxLength = data.ConsumeIntegralInRange(0, 300);
  const bool accept = data.ConsumeBool();
  std::string line;
  fuzz::ScriptLine(Bursts(data, line), fuzz::Delivery::AfterWrite, false);
  int takes = 0;
  std::string seen;
  com.OnTake = [&](link::TBasicCommunicationObject&, std::uint8_t n, const std::string& text,
                   bool& ok) {
    ++takes;
    seen = text;
    FUZZ_CHECK(n == ecr);
    FUZZ_CHECK(ok);
    ok = accept;
  };
  std::string answer = "stale";
  const int result = com.TakeEcr(ecr, answer, maxLength);
  com.OnTake = nullptr;
  const std::string written = fuzz::WrittenBytes();
  FUZZ_CHECK(written.rfind(link::TakeMessage(ecr), 0) == 0);
  FUZZ_CHECK(answer.size() <= static_cast<std::size_t>(std::min(255, maxLength)));
  FUZZ_CHECK(answer.find_first_of("\r\n") == std::string::npos);
  switch (result) {
    case link::kLinkOk:
    case link::kLinkRefused:
      FUZZ_CHECK(takes == 1);
      FUZZ_CHECK(accept == (result == link::kLinkOk));
      FUZZ_CHECK(seen.compare(0, answer.size(), answer) == 0);
      FUZZ_CHECK(IntactBlockOnLine(line, seen));
      FUZZ_CHECK(EndsWith(written, result == link::kLinkOk ? kAck : link::TakeMessage(ecr)));
      break;
    case link::kLinkBadCrc:
    case link::kLinkTimeOut:
    case link::kLinkByteTimeOut:
      FUZZ_CHECK(takes == 0);
      FUZZ_CHECK(answer.empty());
      FUZZ_CHECK(written == link::TakeMessage(ecr));  // neither ACK nor NAK
      break;
    default:
      FUZZ_CHECK(!"TakeEcr result outside 0, 3, 4, 5, 6");
  }
}

void Get(link::TSimpleComObject& com, FuzzedDataProvider& data) {
  const int maxLength = data.ConsumeIntegralInRange(0, 300);
  const auto firstWait = data.ConsumeIntegralInRange<std::uint32_t>(0, 9000);
  // The first wait counts from the latest write on the line: make one now.
  com.AckNak(link::kACK);
  std::string line;
  fuzz::ScriptLine(Bursts(data, line), fuzz::Delivery::FromOpen, false);
  std::string block = "stale";
  const int result = com.GetBlock(block, maxLength, firstWait);
  const std::string written = fuzz::WrittenBytes();
  const std::size_t naks = Count(written, kNak);
  FUZZ_CHECK(naks <= 8);
  FUZZ_CHECK(block.size() <= static_cast<std::size_t>(std::min(255, maxLength)));
  FUZZ_CHECK(block.find_first_of("\r\n") == std::string::npos);
  switch (result) {
    case link::kLinkOk:
      FUZZ_CHECK(EndsWith(written, kAck));
      FUZZ_CHECK(written.size() == 2 * naks + kAck.size());
      if (maxLength >= 255 && block.size() < 255) FUZZ_CHECK(IntactBlockOnLine(line, block));
      break;
    case link::kLinkNak:
      FUZZ_CHECK(naks == 8);
      FUZZ_CHECK(written.size() == 2 * naks);
      FUZZ_CHECK(block.empty());
      break;
    case link::kLinkTimeOut:
    case link::kLinkByteTimeOut:
      FUZZ_CHECK(written.size() == 2 * naks);
      FUZZ_CHECK(block.empty());
      // A NAK is sent only after a block began, so a plain time-out has none.
      if (result == link::kLinkTimeOut) FUZZ_CHECK(naks == 0);
      break;
    default:
      FUZZ_CHECK(!"GetBlock result outside 0, 1, 3, 4");
  }
}

void Send(link::TSimpleComObject& com, FuzzedDataProvider& data) {
  const std::string text = data.ConsumeRandomLengthString(300);
  std::string line;
  fuzz::ScriptLine(Bursts(data, line), fuzz::Delivery::AfterWrite, false);
  const int preamble = link::PreambleCount(com.SpeedIndex());
  int result = 0;
  try {
    result = com.SendBlock(text);
  } catch (const std::length_error&) {
    FUZZ_CHECK(text.size() + 2 + static_cast<std::size_t>(preamble) > link::kMaxFrameText);
    FUZZ_CHECK(fuzz::WrittenBytes().empty());
    return;
  }
  const std::string frame = link::BlockFrame(text, preamble);
  const std::string written = fuzz::WrittenBytes();
  FUZZ_CHECK(written.size() % frame.size() == 0);
  const std::size_t sendings = written.size() / frame.size();
  FUZZ_CHECK(sendings >= 1 && sendings <= 9);
  for (std::size_t i = 0; i < sendings; ++i) FUZZ_CHECK(written.compare(i * frame.size(), frame.size(), frame) == 0);
  switch (result) {
    case link::kLinkOk:
      FUZZ_CHECK(line.find(static_cast<char>(link::kACK)) != std::string::npos);
      break;
    case link::kLinkNak:
      FUZZ_CHECK(sendings == 9);
      break;
    case link::kLinkTimeOut:
      break;
    default:
      FUZZ_CHECK(!"SendBlock result outside 0, 1, 3");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  link::TSimpleComObject& com = Com();
  const auto& row = link::kPreambleTable[data.ConsumeIntegralInRange<std::size_t>(
      0, link::kPreambleTable.size() - 1)];
  com.SetSpeed(row.speed);
  switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0:
      Take(com, data);
      break;
    case 1:
      Get(com, data);
      break;
    default:
      Send(com, data);
      break;
  }
  return 0;
}
