// The burning component's helper around the burning service: finds the
// recorder, its drive text and the staging folder when it is created.
#pragma once

#include <cstdint>
#include <string>

#include "burn/TCDBurnService.h"

namespace tallyra::burn::SimpleBurn {

class SBBurn final {
 public:
  /// EBurnError when the service cannot be used: "Operating System Not
  /// Supported" (no burning program), "Cannot Create ICDBurn Interface"
  /// (it does not run), "Error Returned By IMAPI <name>" (the recorder's
  /// drive text cannot be had), each followed by ": " and the service's
  /// reason; "No Staging Area Specified".
  explicit SBBurn(TBurnServiceOptions options);

  bool HasRecorder() const { return hasRecorder_; }
  /// The recorder's device; empty without a recorder.
  const std::string& DriveText() const { return driveText_; }
  const std::string& StagingFolder() const { return service_.StagingFolder(); }

  /// The service's Burn (writes the staging folder, then empties it).
  std::int32_t Burn(std::intptr_t ownerWindow) { return service_.Burn(ownerWindow); }
  std::string LastMessage() const { return service_.LastMessage(); }

 private:
  TCDBurnService service_;
  bool hasRecorder_ = false;
  std::string driveText_;
};

}  // namespace tallyra::burn::SimpleBurn
