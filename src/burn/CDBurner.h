// The burning component: stages one file at a time and burns what is
// staged, in the caller's thread. Every operation catches its failures
// and answers -1; a failed creation raises EBurnError with the reason.
#pragma once

#include <cstdint>
#include <string>

#include "burn/SBBurn.h"
#include "burn/TCDBurnService.h"

namespace tallyra::burn::CDBurn {

class CDBurner final {
 public:
  /// EBurnError with SBBurn's creation texts.
  explicit CDBurner(TBurnServiceOptions options = {});

  /// The staging folder.
  std::string StageAreaFikderPath() const { return stagingFolder_; }
  /// The recorder's device; empty when no recorder was found.
  std::string DeviceName() const { return burner_.DriveText(); }

  /// Writes everything staged to the disc, then deletes everything in the
  /// staging folder whatever happened. 0, or -1 when the writing failed or
  /// something could not be deleted.
  std::int32_t Burn(std::int32_t windowHandle);
  /// Copies the file at `path` into the staging folder under its own
  /// name. 0, also when `path` names no file (nothing copied); -1 when a
  /// file of that name is already staged or the copy failed.
  std::int32_t FileForWrite(const std::string& path);

  /// Why the last call answered -1.
  std::string LastMessage() const { return lastMessage_; }

 private:
  SimpleBurn::SBBurn burner_;
  std::string stagingFolder_;
  std::string lastMessage_;
};

}  // namespace tallyra::burn::CDBurn
