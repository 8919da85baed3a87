// What the simulated ECR's record tells about the take windows: takes whose
// answer the PC did not acknowledge before its next message missed their
// window (the ECR answers every take it hears).
#pragma once

#include "sim/TSimEcr.h"

namespace tallyra::testing {

inline int UnacknowledgedTakes(const sim::TSimEcr& ecr) {
  int missed = 0;
  bool open = false;
  for (const auto& e : ecr.Events()) {
    switch (e.kind) {
      case sim::TSimEventKind::Take:
        if (open) ++missed;
        open = true;
        break;
      case sim::TSimEventKind::Ack: open = false; break;
      case sim::TSimEventKind::Free:
      case sim::TSimEventKind::Block:
      case sim::TSimEventKind::Nak:
        if (open) ++missed;
        open = false;
        break;
      default: break;
    }
  }
  return missed + (open ? 1 : 0);
}

}  // namespace tallyra::testing
