// What a burn puts on the disc besides the reports: a SHA256SUMS of every
// file on it and a short README.txt that says how to check them, and the
// disc's volume name, made from the report's name. The disc then proves
// itself: `sha256sum -c SHA256SUMS` in its root, or `tallyra-cli verify`
// on the disc or its image, checks every file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tallyra::burn {

/// The README's name on the disc.
inline constexpr const char* kDiscReadmeName = "README.txt";
/// The longest volume name an ISO 9660 disc has.
inline constexpr std::size_t kMaxVolumeNameLength = 32;

/// The disc's volume name for a report file name on disk (UTF-8, with or
/// without ".txt"): the name without ".txt", in capitals, Polish letters
/// as their base letters (Ł as L, Ż as Z), every other character but A-Z,
/// 0-9 and "_" as "_", runs of "_" as one, at most 32 characters; a name
/// left empty gives "TALLYRA_REPORT".
std::string DiscVolumeName(const std::string& reportDiskFileName);

/// The README for a disc holding `files` (names in the disc's root).
std::string DiscReadmeText(const std::vector<std::string>& files);

/// What WriteDiscIndex came to: 0, or the errno value (kNotARegularFile of
/// AtomicFile.h for a device or FIFO) and the file it concerns.
struct TDiscIndexResult {
  int Error = 0;
  std::string Path;
};

/// Writes README.txt for `files` (names of regular files in `folder`) and
/// then SHA256SUMS with the digest of each of them and of README.txt, in
/// that order: the index of what goes on the disc. An existing SHA256SUMS
/// or README.txt in `folder` is replaced.
TDiscIndexResult WriteDiscIndex(const std::string& folder, const std::vector<std::string>& files);

/// Takes the index of a disc that already holds an earlier burn
/// (`earlierIndex`, the text of its SHA256SUMS) into the index that
/// WriteDiscIndex made in `folder`: the earlier entries of files this burn
/// does not replace stay on the disc, so their lines come first; README.txt
/// is made again for every file, and SHA256SUMS covers them all. Entries
/// whose name leads out of the disc's root are dropped. Does nothing (0)
/// when `folder` holds no index or nothing earlier is left to take over.
TDiscIndexResult AddEarlierDiscIndex(const std::string& folder, const std::string& earlierIndex);

}  // namespace tallyra::burn
