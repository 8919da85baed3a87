#include "cli/ReportOutput.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/ReportDecoding.h"
#include "app/ReportFile.h"
#include "app/TerminalText.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "i18n/CodePage1250.h"

namespace tallyra::cli {

// Messages are UTF-8 ("Strings.ini" is read as UTF-8, paths are the file
// system's); only what comes from the report itself is code page 1250.
void PrintMessage(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

int ShowAndSaveReport(std::string rawBytes, std::size_t dataSize, const TOutputOptions& output,
                      const std::string& rawCopy, const std::optional<std::string>& remakeHint,
                      const std::function<std::string()>& readRawAgain) {
  const auto printRemakeHint = [&remakeHint] {
    if (remakeHint) PrintMessage(*remakeHint);
  };
  app::TDecodedReport report;
  const auto printZeroByteNotice = [&report, &rawCopy] {
    if (const auto notice = app::ZeroByteNotice(report, rawCopy)) PrintMessage(*notice);
  };
  try {
    const std::string_view data = std::string_view(rawBytes).substr(0, dataSize);
    if (!app::DecodeReportStream(data, report, &InterruptFlag())) return kExitInterrupted;
  } catch (const std::exception& e) {
    PrintMessage(e.what());
    printZeroByteNotice();
    return kExitFailure;
  }
  // Raw bytes that can be read again (decode's file) go now and come back
  // when their copy is written: the bytes, the lines and the report's text
  // are then never in memory all at once. A fingerprint makes sure they
  // come back as they were.
  const bool fetchAgain = output.RawCopy && readRawAgain;
  const std::size_t rawSize = rawBytes.size();
  const std::size_t rawHash = fetchAgain ? std::hash<std::string_view>{}(rawBytes) : 0;
  if (!output.RawCopy || fetchAgain) {
    // Moved out and destroyed: the bytes' memory goes back at once.
    const std::string decoded(std::move(rawBytes));
  }
  if (!output.Quiet) {
    for (const std::string_view line : report.Lines) {
      if (Interrupted()) return kExitInterrupted;
      // Written with its length: a NUL must not end the line early.
      std::string shown = app::VisibleControls(i18n::Cp1250ToUtf8(line));
      shown += '\n';
      std::fwrite(shown.data(), 1, shown.size(), stdout);
    }
    std::fflush(stdout);
  }
  // Said also with --quiet: part of what arrived is not in the report.
  printZeroByteNotice();
  if (Interrupted()) return kExitInterrupted;

  const std::string path = app::ReportFilePath(output.OutDir, report.ReportFileName);
  try {
    app::TRawBytesSource source;
    if (output.RawCopy) {
      source = [&, fetched = false]() mutable -> const std::string& {
        if (fetchAgain && !std::exchange(fetched, true)) {
          rawBytes = readRawAgain();
          if (rawBytes.size() != rawSize || std::hash<std::string_view>{}(rawBytes) != rawHash) {
            throw std::runtime_error("\"" + rawCopy +
                                     "\" changed while it was decoded; the report's raw copy was not written.");
          }
        }
        return rawBytes;
      };
    }
    const app::TReportSave save =
        app::SaveReportFromSource(output.OutDir, report.ReportFileName, report.Lines, source, output.Force);
    if (save.Result == app::TSaveResult::FileExists) {
      PrintMessage(save.ExistingPath + " already exists; it was not replaced (use --force to replace it).");
      printRemakeHint();
      return kExitFailure;
    }
  } catch (const std::exception& e) {
    PrintMessage(e.what());
    printRemakeHint();
    return kExitFailure;
  }
  if (!output.Quiet) {
    std::fprintf(output.SavedLineOnStdout ? stdout : stderr, "Saved: %s%s\n", path.c_str(),
                 app::IsBlankReportName(report.ReportFileName)
                     ? " (the report's first line, which names it, is blank)"
                     : "");
  }
  return kExitOk;
}

}  // namespace tallyra::cli
