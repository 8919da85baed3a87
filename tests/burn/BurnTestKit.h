// Helpers of the CD burning tests: the scripted process runner (see
// common/ScriptedRunner.h), and reading back an image file that a burn
// wrote.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "burn/ProcessRunner.h"
#include "burn/TCDBurnService.h"
#include "common/ScriptedRunner.h"
#include "common/TempDir.h"

namespace tallyra::testing {

/// A failed run of xorriso with one failure event in its output.
inline burn::TProcessResult FailedRun(const std::string& event) {
  return {0, 32, "xorriso 1.5.4 : RockRidge filesystem manipulator\n" + event + "\n"};
}

/// Every regular file of an image file, by its path inside the image
/// ("report.txt", "sub/a.txt"), with its bytes; nullopt when xorriso
/// cannot read the image.
inline std::optional<std::map<std::string, std::string>> ReadImage(const std::string& image) {
  TempDir out;
  const std::string target = out.File("image");
  burn::TSpawnProcessRunner runner;
  if (!runner.Run({"xorriso", "-osirrox", "on", "-indev", image, "-extract", "/", target}).Succeeded()) {
    return std::nullopt;
  }
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(target)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), target).string()] = TempDir::Read(entry.path().string());
    }
  }
  return files;
}

/// A temporary folder with a staging folder "staging" and an image file
/// "x.iso" in it, and a TestRunner for the service.
class BurnFixture : public ::testing::Test {
 protected:
  /// Service options with this staging folder, `device` and the runner.
  burn::TBurnServiceOptions Options(const std::string& device = {}) {
    burn::TBurnServiceOptions options;
    options.stagingFolder = StagingDir();
    options.device = device;
    options.runner = runner_;
    return options;
  }
  /// The image file as the device to write to.
  std::string Image() const { return "stdio:" + root_.File("x.iso"); }
  std::string StagingDir() const { return root_.File("staging"); }

  TempDir root_;
  std::shared_ptr<TestRunner> runner_ = std::make_shared<TestRunner>();
};

/// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tallyra::testing
