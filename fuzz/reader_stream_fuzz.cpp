// Fuzz target: the report byte reader fed an arbitrary byte stream. It runs
// unchanged over the scripted line; after the last byte the line goes away
// (EIO), so a stream without the end mark ends with the read error at once
// instead of at the 100-second deadline. Every outcome is compared with an
// independent model of the end mark (the first 24 line feeds in a row) and
// the 2- or 4-byte sum, and "Fiscal.bin" must hold exactly the bytes in
// front of the end mark.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "link/PortMessages.h"
#include "reader/TReadBytesPL.h"
#include "FuzzCheck.h"
#include "seams/ScriptedLine.h"

namespace {

using namespace tallyra;

const std::string kEndMark(24, '\n');

struct Outcome {
  std::optional<std::string> error;  // none: the read succeeded
  std::optional<std::string> fiscal; // none: "Fiscal.bin" not written
  std::string data;                  // the stream after a successful read
};

// What the reader must make of `line` with checksum size `size`.
Outcome Model(const std::string& line, std::int32_t size) {
  Outcome out;
  const std::size_t end = line.find(kEndMark);
  if (end == std::string::npos) {
    out.error = link::PortMessage(link::READ_ERROR, std::int64_t{EIO});
    return out;
  }
  const std::string received = line.substr(0, end);
  out.fiscal = received;
  if (static_cast<std::int64_t>(size) > static_cast<std::int64_t>(received.size())) {
    out.error = link::PortMessage(link::NOT_ENOUGH_BYTES);
  } else if (size != 2 && size != 4) {
    out.error = link::PortMessage(link::INVALID_CHECKSUM_SIZE);
  } else {
    const std::size_t n = received.size() - static_cast<std::size_t>(size);
    std::uint64_t dataSum = 0;
    for (std::size_t i = 0; i < n; ++i) dataSum += static_cast<std::uint8_t>(received[i]);
    std::uint64_t sent = 0;
    for (std::size_t i = n; i < received.size(); ++i) sent = sent * 256 + static_cast<std::uint8_t>(received[i]);
    const std::uint64_t mask = size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    if ((dataSum & mask) != sent) {
      out.error = link::PortMessage(link::INVALID_CHECKSUM);
    } else {
      out.data = received.substr(0, n);
    }
  }
  return out;
}

std::optional<std::string> FiscalFile() {
  std::ifstream in(reader::TReadBytesPL::kFiscalFileName, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // "Fiscal.bin" goes to the current directory: keep it in memory.
  tallyra::fuzz::WorkInMemoryFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::uint8_t pick = data.ConsumeIntegral<std::uint8_t>();
  // Mostly the two sizes of the product; sometimes any other.
  const std::int32_t checkSumSize = pick < 120 ? 2 : pick < 240 ? 4 : static_cast<std::int32_t>(pick) - 246;
  std::vector<fuzz::Burst> bursts;
  std::string line;
  while (data.remaining_bytes() > 0 && bursts.size() < 64) {
    fuzz::Burst burst;
    burst.gapMs = data.ConsumeIntegralInRange<std::uint32_t>(0, 300);
    burst.bytes = data.ConsumeRandomLengthString(4096);
    line += burst.bytes;
    bursts.push_back(std::move(burst));
  }
  fuzz::ScriptLine(std::move(bursts), fuzz::Delivery::FromOpen, true);
  std::remove(reader::TReadBytesPL::kFiscalFileName);

  reader::TMemoryStream stream("left from before");
  reader::TReadBytesPL reader(reader::TReadLimits{}, fuzz::ScriptedLines());
  reader.SetStream(&stream);
  reader.SetPort("ttyFUZZ");
  reader.SetSpeed(38400);
  reader.SetCheckSumSize(checkSumSize);
  reader.Start();
  reader.WaitFor();

  const Outcome expected = Model(line, checkSumSize);
  FUZZ_CHECK(reader.Error() == expected.error);
  FUZZ_CHECK(FiscalFile() == expected.fiscal);
  if (!expected.error) {
    FUZZ_CHECK(stream.Bytes() == expected.data);
    FUZZ_CHECK(stream.Position() == stream.Size());
  }
  return 0;
}
