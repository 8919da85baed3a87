#include "ReportData.h"

#include <string_view>

#include "reader/TReadBytesPL.h"
#include "sim/ReportStream.h"

namespace tallyra::bench {

namespace {

// The sample report cut into its first line, its body and its last line.
struct TSampleParts {
  std::string head;
  std::string body;
  std::string tail;
};

TSampleParts SampleParts() {
  const std::string sample = sim::SampleReportData();
  const std::string_view text(sample);
  // First line up to and including its CR LF; the last line from the last
  // line end before the closing CR LF.
  const std::size_t firstEnd = text.find("\r\n") + 2;
  const std::size_t lastStart = text.rfind('\n', text.size() - 3) + 1;
  return {std::string(text.substr(0, firstEnd)), std::string(text.substr(firstEnd, lastStart - firstEnd)),
          std::string(text.substr(lastStart))};
}

}  // namespace

std::string MakeReportData(std::size_t size) {
  const TSampleParts parts = SampleParts();
  std::string data;
  data.reserve(size + parts.body.size() + parts.tail.size());
  data += parts.head;
  while (data.size() + parts.tail.size() < size) data += parts.body;
  data += parts.tail;
  return data;
}

std::string MakeReportDataLines(std::size_t displayLines) {
  const TSampleParts parts = SampleParts();
  std::string data = parts.head;
  std::size_t lines = 0;
  // The body's lines one by one (ended by CR LF, CR or LF as in the sample).
  for (std::size_t at = 0; lines < displayLines; ++lines) {
    std::size_t end = parts.body.find_first_of("\r\n", at);
    if (parts.body.compare(end, 2, "\r\n") == 0) ++end;
    data.append(parts.body, at, end + 1 - at);
    at = end + 1 == parts.body.size() ? 0 : end + 1;
  }
  data += parts.tail;
  return data;
}

double WireSeconds(std::size_t dataBytes, int checkSumSize, int baud) {
  const std::size_t bytes = dataBytes + static_cast<std::size_t>(checkSumSize) + reader::TReadBytesPL::kEndMarkLength;
  return static_cast<double>(bytes) * 10.0 / baud;
}

}  // namespace tallyra::bench
