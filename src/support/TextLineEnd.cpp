/*
 * Gives LF, the line end of text files written on Linux.
 */
#include "support/TextLineEnd.h"

namespace tallyra::support {

const char* TextLineEnd() { return "\n"; }

}  // namespace tallyra::support
