// A port that cannot be opened or configured says why, as the system told.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "link/PortFailureReason.h"

namespace tallyra::link {
namespace {

TEST(PortFailureReason, TheSystemsReasonFollowsOnItsOwnLine) {
  const std::string message = "Unable to open  port  /dev/null";
  const std::string access =
      "This user may not use /dev/null. Add the user to the group dialout "
      "(sudo usermod -aG dialout $USER), then log out and in again.";
  const struct {
    int error;
    std::string shown;
  } cases[] = {
      {0, message},
      {ENOENT, message + "\nNo such file or directory"},
      {EBUSY, message + "\nDevice or resource busy"},
      // /dev/null belongs to root: the serial ports' usual group is named.
      {EACCES, message + "\nPermission denied\n" + access},
      {EPERM, message + "\nOperation not permitted\n" + access},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithSystemReason(message, c.error, "/dev/null"), c.shown) << c.error;
  }
}

}  // namespace
}  // namespace tallyra::link
