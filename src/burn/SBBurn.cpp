#include "burn/SBBurn.h"

#include <utility>

#include "burn/EBurnError.h"
#include "burn/ImapiErrorValues.h"

namespace tallyra::burn::SimpleBurn {

SBBurn::SBBurn(TBurnServiceOptions options) : service_(std::move(options)) {
  // Each failure keeps the service's own reason after its name, so that
  // the user learns what to mend ("... DeviceNotAccessible: Cannot write
  // to /dev/sr0").
  auto failure = [this](const std::string& text) { return EBurnError(text + ": " + service_.LastMessage()); };
  std::string message;
  const std::int32_t opened = service_.Open(message);
  if (opened == REGDB_E_CLASSNOTREG) throw failure("Operating System Not Supported");
  if (opened != S_OK) throw failure("Cannot Create ICDBurn Interface");

  bool has = false;
  hasRecorder_ = service_.HasRecordableDrive(has) == S_OK && has;
  if (hasRecorder_) {
    std::string drive;
    const std::int32_t result = service_.GetRecorderDriveLetter(drive);
    if (result != S_OK) {
      throw failure("Error Returned By IMAPI " + ImapiErrorName(static_cast<std::uint32_t>(result)));
    }
    while (!drive.empty() && drive.back() == '\0') drive.pop_back();
    driveText_ = drive;
  }
  if (service_.StagingFolder().empty()) throw EBurnError("No Staging Area Specified");
}

}  // namespace tallyra::burn::SimpleBurn
