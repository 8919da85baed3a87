// The client-side wrapper of the burning component CDBurn::CDBurner. The
// component is created in this process when the wrapper connects; there
// is no class registry to go through.
//
// Not to be confused with cdburner::TCDBurner, the shell burner (same
// name, other unit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "burn/CDBurner.h"
#include "burn/TCDBurnService.h"

namespace tallyra::burn::CDBurn_TLB {

/// The identifiers the component is known by.
inline constexpr char CLASS_CDBurner[] = "{B6A9569C-0156-3922-AD7E-3A33F6A048DC}";
inline constexpr char IID__CDBurner[] = "{A349C5D6-BC45-3339-ADAC-231EA357246B}";

/// The component's interface.
using _CDBurner = CDBurn::CDBurner;

/// Result code of a component whose creation raised an exception.
inline constexpr std::int32_t COR_E_EXCEPTION = static_cast<std::int32_t>(0x80131500u);

class TCDBurner final {
 public:
  /// `options` are handed to the component when it is created.
  explicit TCDBurner(TBurnServiceOptions options = {});
  /// Releases the component.
  ~TCDBurner();
  TCDBurner(const TCDBurner&) = delete;
  TCDBurner& operator=(const TCDBurner&) = delete;

  /// Creates the component, unless connected. EOleSysError with the
  /// component's creation message when that fails.
  void Connect();
  /// Releases the component.
  void Disconnect();
  bool Connected() const { return intf_ != nullptr; }
  /// The component, connecting first when needed.
  _CDBurner& DefaultInterface();

  std::int32_t Burn(std::int32_t windowHandle) { return DefaultInterface().Burn(windowHandle); }
  std::int32_t FileForWrite(const std::string& path) { return DefaultInterface().FileForWrite(path); }

 private:
  TBurnServiceOptions options_;
  std::unique_ptr<_CDBurner> intf_;
};

}  // namespace tallyra::burn::CDBurn_TLB
