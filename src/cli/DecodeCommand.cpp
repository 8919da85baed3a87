#include "cli/DecodeCommand.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "app/SerialSettings.h"
#include "cli/ExitStatus.h"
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

/// The whole of a regular file, or the message why not.
bool ReadRawCopy(const std::string& file, std::string& bytes, std::string& problem) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    problem = CannotOpen(file, std::strerror(errno));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = CannotOpen(file, "It is not a file.");
    return false;
  }
  std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) {
    problem = CannotOpen(file, std::strerror(errno));
    return false;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, n);
  if (std::ferror(in.get())) {
    problem = CannotOpen(file, std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  return true;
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
  if (!ReadRawCopy(options.File, bytes, problem)) {
    PrintMessage(problem);
    return kExitFailure;
  }
  reader::TMemoryStream stream;
  stream.Write(bytes);
  try {
    reader::CheckStreamSum(stream, checkSumSize);
  } catch (const std::exception& e) {
    PrintMessage(e.what());
    return kExitFailure;
  }
  stream.SetPosition(0);

  // The raw copy beside the report is the file's bytes as they are.
  return ShowAndSaveReport(stream, bytes, options.Output, options.File);
}

}  // namespace tallyra::cli
