#include "cli/DecodeCommand.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/SerialSettings.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/OutputCheck.h"
#include "cli/ProgramTexts.h"
#include "cli/ReadCommand.h"
#include "cli/ReportOutput.h"
#include "reader/StreamSum.h"
#include "reader/TMemoryStream.h"
#include "support/FileLocations.h"

namespace tallyra::cli {

namespace {

std::string CannotOpen(const std::string& file, const std::string& reason) {
  return "Cannot open file \"" + file + "\". " + reason;
}

enum class TRawCopyRead { Read, Failed, Interrupted };

/// The whole of a regular file, or the message why not. An interrupt ends
/// the reading of a large file between two of its blocks, unless it is
/// read for a save under way (`stoppable` false).
TRawCopyRead ReadRawCopy(const std::string& file, std::string& bytes, std::string& problem, bool stoppable = true) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    problem = CannotOpen(file, std::strerror(errno));
    return TRawCopyRead::Failed;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = CannotOpen(file, "It is not a file.");
    return TRawCopyRead::Failed;
  }
  std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) {
    problem = CannotOpen(file, std::strerror(errno));
    return TRawCopyRead::Failed;
  }
  // Room for the whole file at once: growing by appending could leave
  // twice its size allocated.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    if (stoppable && Interrupted()) return TRawCopyRead::Interrupted;
    bytes.append(buffer, n);
  }
  if (std::ferror(in.get())) {
    problem = CannotOpen(file, std::strerror(errno != 0 ? errno : EIO));
    return TRawCopyRead::Failed;
  }
  return TRawCopyRead::Read;
}

}  // namespace

int RunDecode(const TDecodeOptions& options) {
  LoadProgramTexts();  // the reader's messages, translated
  if (const auto problem = FolderProblem(options.Output.OutDir)) {
    PrintMessage(*problem);
    return kExitUsage;
  }
  const std::int32_t checkSumSize =
      options.CheckSumSize.value_or(app::TSerialSettings::Load(support::SettingsFilePath()).CheckSumSize);

  std::string bytes;
  std::string problem;
  switch (ReadRawCopy(options.File, bytes, problem)) {
    case TRawCopyRead::Read: break;
    case TRawCopyRead::Failed: PrintMessage(problem); return kExitFailure;
    case TRawCopyRead::Interrupted: return kExitInterrupted;
  }
  // The sum is checked on the file's bytes themselves (the stream takes
  // them over and hands them back), so the report is in memory once.
  const std::size_t size = bytes.size();
  const std::string sum =
      checkSumSize > 0 && static_cast<std::size_t>(checkSumSize) <= size ? bytes.substr(size - checkSumSize) : "";
  reader::TMemoryStream stream(std::move(bytes));
  try {
    reader::CheckStreamSum(stream, checkSumSize);
  } catch (const std::exception& e) {
    PrintMessage(e.what());
    return kExitFailure;
  }
  if (Interrupted()) return kExitInterrupted;
  const std::size_t dataSize = stream.Size();
  // The raw copy beside the report is the file's bytes as they are.
  std::string raw = stream.Release();
  raw += sum;
  return ShowAndSaveReport(std::move(raw), dataSize, options.Output, options.File, std::nullopt, [&options] {
    std::string again;
    std::string why;
    if (ReadRawCopy(options.File, again, why, false) != TRawCopyRead::Read) throw std::runtime_error(why);
    return again;
  });
}

}  // namespace tallyra::cli
