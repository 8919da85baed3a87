/*
 * Gives CR LF, the line end of text files written on Windows.
 */
#include "support/TextLineEnd.h"

namespace tallyra::support {

const char* TextLineEnd() { return "\r\n"; }

}  // namespace tallyra::support
