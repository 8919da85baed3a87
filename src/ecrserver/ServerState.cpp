/*
 * Every caller gets the same process-wide TServerState, constructed on first use.
 */
#include "ecrserver/ServerState.h"

namespace tallyra::ecrserver {

TServerState& ServerState() {
  static TServerState state;
  return state;
}

}  // namespace tallyra::ecrserver
