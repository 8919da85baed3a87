// The one translation of Win32 error codes (GetLastError) into the errno
// values that the core reports on every system. Windows builds only.
#pragma once

namespace tallyra::support {

/// The errno value for a Win32 error code; EIO for any code without a
/// closer match.
int ErrnoOfWindowsError(unsigned long error);

/// ErrnoOfWindowsError of the calling thread's last Win32 error.
int LastWindowsErrno();

}  // namespace tallyra::support
