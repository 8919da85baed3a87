// The one translation of Win32 errors into the errno values the program
// reports, and the serial port's reading of a refused open.
#include "support/WindowsError.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>

namespace tallyra::support {
namespace {

// Several Win32 codes share one errno, so the table checks many-to-one mappings too: a missing
// file, a missing path and a bad name all read as ENOENT, and a removed, unready or aborted device
// all read as EIO.
TEST(WindowsError, EachWin32ErrorBecomesTheErrnoOfTheSameMeaning) {
  const struct {
    DWORD win32;
    int expected;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},     {ERROR_PATH_NOT_FOUND, ENOENT},  {ERROR_INVALID_NAME, ENOENT},
      {ERROR_FILE_EXISTS, EEXIST},        {ERROR_ALREADY_EXISTS, EEXIST},  {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EBUSY},   {ERROR_BUSY, EBUSY},             {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_DISK_FULL, ENOSPC},          {ERROR_HANDLE_DISK_FULL, ENOSPC}, {ERROR_INVALID_PARAMETER, EINVAL},
      {ERROR_INVALID_HANDLE, EBADF},      {ERROR_NOT_SUPPORTED, ENOSYS},   {ERROR_INVALID_FUNCTION, ENOSYS},
      {ERROR_SEM_TIMEOUT, ETIMEDOUT},     {ERROR_NOT_READY, EIO},          {ERROR_DEVICE_REMOVED, EIO},
      {ERROR_DEVICE_NOT_CONNECTED, EIO},  {ERROR_OPERATION_ABORTED, EIO},  {ERROR_GEN_FAILURE, EIO},
      {ERROR_BAD_COMMAND, EIO},           {ERROR_NO_MORE_FILES, EIO},
  };
  // EXPECT rather than ASSERT lets every row run, and streaming the Win32 code into the message
  // names the failing row.
  for (const auto& c : cases) EXPECT_EQ(ErrnoOfWindowsError(c.win32), c.expected) << c.win32;
}

// Two different codes set one after the other show that each call reads the thread's current last
// error.
TEST(WindowsError, TheLastErrorOfTheThreadIsTranslated) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(LastWindowsErrno(), ENOENT);
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(LastWindowsErrno(), EBUSY);
}

}  // namespace
}  // namespace tallyra::support
