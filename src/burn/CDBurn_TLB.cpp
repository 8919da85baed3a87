/*
 * Owns the _CDBurner interface behind TCDBurner, which is created lazily from the stored options
 * and released on Disconnect or on destruction.
 */
#include "burn/CDBurn_TLB.h"

#include <exception>
#include <utility>

#include "burn/EBurnError.h"
#include "burn/EOleSysError.h"

namespace tallyra::burn::CDBurn_TLB {

TCDBurner::TCDBurner(TBurnServiceOptions options) : options_(std::move(options)) {}

TCDBurner::~TCDBurner() { Disconnect(); }

void TCDBurner::Connect() {
  if (intf_) return;
  try {
    intf_ = std::make_unique<_CDBurner>(options_);
  } catch (const std::exception& error) {
    // Any standard exception from creating the interface is rethrown as EOleSysError with
    // COR_E_EXCEPTION, which BurnThroughComponent turns into a failed outcome.
    throw EOleSysError(error.what(), COR_E_EXCEPTION);
  }
}

void TCDBurner::Disconnect() { intf_.reset(); }

_CDBurner& TCDBurner::DefaultInterface() {
  if (!intf_) Connect();
  if (!intf_) {
    throw EBurnError(
        "DefaultInterface is NULL. Component is not connected to Server. You must call 'Connect' or "
        "'ConnectTo' before this operation");
  }
  return *intf_;
}

}  // namespace tallyra::burn::CDBurn_TLB
