/*
 * Tells an ISO 9660 image from other files, and unpacks one for checking. IsDiscImage reads only
 * the five mark bytes at the volume descriptor. TDiscImageFiles has xorriso extract the image into
 * a fresh private temporary folder. Any failure becomes the text in problem_ rather than an
 * exception.
 */
#include "cli/DiscImage.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "burn/PrivateTempFolder.h"
#include "burn/ProcessRunner.h"
#include "burn/TCDBurnService.h"

namespace tallyra::cli {

namespace {

// Sixteen sectors of 2048 bytes. The mark is read from the next byte on, because the descriptor's
// first byte is its type.
constexpr long kVolumeDescriptorAt = 32768;
constexpr std::array<char, 5> kIsoMark = {'C', 'D', '0', '0', '1'};

}  // namespace

struct TDiscImageFiles::TFolder {
  burn::TPrivateTempFolder Folder;
};

bool IsDiscImage(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!in || std::fseek(in.get(), kVolumeDescriptorAt + 1, SEEK_SET) != 0) return false;
  std::array<char, 5> mark{};
  return std::fread(mark.data(), 1, mark.size(), in.get()) == mark.size() && mark == kIsoMark;
}

TDiscImageFiles::TDiscImageFiles(const std::string& image) {
  try {
    // If the temporary folder cannot be made, root_ stays empty and xorriso is never run.
    folder_ = std::make_unique<TFolder>();
  } catch (const std::exception& error) {
    problem_ = error.what();
    return;
  }
  root_ = folder_->Folder.Path() + "/disc";
  // Patterns off: the image's path is data, never a wildcard.
  burn::TSpawnProcessRunner runner;
  // The path and folder go in as separate arguments. A problem of severity FAILURE aborts the run,
  // and one of severity SORRY or worse makes the run end with exit value 32, so a partial
  // extraction counts as failed.
  const burn::TProcessResult result =
      runner.Run({"xorriso", "-abort_on", "FAILURE", "-return_with", "SORRY", "32", "-disk_pattern", "off",
                  "-osirrox", "on", "-indev", image, "-extract", "/", root_});
  if (result.Succeeded()) return;
  // startError is set only when xorriso could not be started at all; otherwise its output says why
  // it failed.
  if (result.startError != 0) {
    problem_ = std::string("cannot run xorriso: ") + std::strerror(result.startError);
  } else {
    problem_ = "xorriso cannot read it: " + burn::XorrisoFailureText(result.output);
  }
}

TDiscImageFiles::~TDiscImageFiles() {
  if (!folder_) return;
  // A disc's folders may come out read-only; the temporary folder must go
  // all the same.
  std::error_code error;
  // Every folder gets its owner's permissions back before folder_ is destroyed, which happens
  // after this body. Symlinks are skipped so nothing outside is changed. The walk stops at the
  // first error.
  for (std::filesystem::recursive_directory_iterator entry(folder_->Folder.Path(), error), end;
       !error && entry != end; entry.increment(error)) {
    std::error_code ignored;
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
      std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
}

}  // namespace tallyra::cli
