// Helpers of the CD burning tests: a process runner that can script or
// hold back xorriso's answers, and reading back an image file that a burn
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
#include "common/TempDir.h"

namespace tallyra::testing {

/// Runs xorriso for real unless an answer is scripted for the kind of
/// call; can hold a burn until the test lets it go. Records every call.
class TestRunner final : public burn::TProcessRunner {
 public:
  std::optional<burn::TProcessResult> version;  // answer of "-version"
  std::optional<burn::TProcessResult> devices;  // answer of "-devices"
  std::optional<burn::TProcessResult> burn;     // answer of a burn ("-commit")

  burn::TProcessResult Run(const std::vector<std::string>& arguments) override {
    const bool isBurn = Has(arguments, "-commit");
    std::optional<burn::TProcessResult> scripted;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      calls_.push_back(arguments);
      if (isBurn) {
        ++burnsEntered_;
        changed_.notify_all();
        // Never hang a failing test for good.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !holdBurns_; });
      }
      if (Has(arguments, "-version")) scripted = version;
      if (Has(arguments, "-devices")) scripted = devices;
      if (isBurn) scripted = burn;
    }
    return scripted ? *scripted : real_.Run(arguments);
  }

  /// Burns wait in Run until Release.
  void Hold() {
    std::lock_guard<std::mutex> guard(mutex_);
    holdBurns_ = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      holdBurns_ = false;
    }
    changed_.notify_all();
  }
  /// Waits until `count` burns have reached Run.
  bool WaitForBurns(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return burnsEntered_ >= count; });
  }
  std::vector<std::vector<std::string>> Calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
  }
  /// The calls that carried `argument`.
  int CallsWith(const std::string& argument) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const auto& call) { return Has(call, argument); }));
  }

  static bool Has(const std::vector<std::string>& arguments, const std::string& argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
  }

 private:
  burn::TSpawnProcessRunner real_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> calls_;
  int burnsEntered_ = 0;
  bool holdBurns_ = false;
};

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
