// Checking reports kept as evidence (`tallyra-cli verify`): a folder, or
// single files, as a save or a burn left them. For each file:
//
// - its entry in the folder's SHA256SUMS: listed, and the same SHA-256;
// - a raw copy NAME.bin: the ECR's sum at its end, with 2 and with 4
//   bytes, saying which holds;
// - a report NAME.txt with its NAME.bin beside it: the report made again
//   from NAME.bin (as `decode` makes it) is the same, byte for byte.
//
// Every file gets one verdict: OK with what was checked, or each thing
// that does not hold. The checks only read; nothing is written.
#pragma once

#include <string>
#include <vector>

namespace tallyra::app {

struct TEvidenceVerdict {
  /// The file's name relative to the folder checked (for single files:
  /// the path as given).
  std::string Name;
  /// What does not hold; empty when the file is good.
  std::vector<std::string> Problems;
  /// What was found to hold.
  std::vector<std::string> Checked;

  bool Ok() const { return Problems.empty(); }
  /// "NAME: OK (checked; ...)" or "NAME: FAILED: problem; ... (checked;
  /// ...)", with `shownName` in place of NAME.
  std::string Line(const std::string& shownName) const;
};

/// Checks the folder: every entry of its SHA256SUMS, in order, and then
/// every report (.txt) and raw copy (.bin) of the folder that it does not
/// list (each then fails as not listed; "Fiscal.bin", the last read's
/// scratch copy, and hidden files are left out). A missing SHA256SUMS, or a
/// line of it that is no entry, is a verdict of its own named
/// "SHA256SUMS".
std::vector<TEvidenceVerdict> VerifyFolder(const std::string& folder);

/// Checks one file against the SHA256SUMS in its folder (a missing
/// manifest or entry fails it) and by its own kind.
TEvidenceVerdict VerifyFile(const std::string& path);

}  // namespace tallyra::app
