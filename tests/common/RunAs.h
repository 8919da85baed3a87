// Runs a piece of a test as another user: in a child process that has
// dropped to that user's ids, handing an int back through a pipe. Lets a
// test run as root try the same steps as a plain user.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <optional>

namespace tallyra::testing {

/// The ids of "nobody" on Debian.
inline constexpr uid_t kPlainUser = 65534;
inline constexpr gid_t kPlainGroup = 65534;

/// `step`'s result, run as `uid`/`gid` (or as the current user when `uid`
/// is the current one); nothing when the ids cannot be taken (a test not
/// run as root) or the child did not report.
inline std::optional<int> RunAs(uid_t uid, gid_t gid, const std::function<int()>& step) {
  if (uid == ::geteuid()) return step();
  if (::geteuid() != 0) return std::nullopt;
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    int result = INT_MIN;  // the ids could not be taken
    if (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0) {
      result = step();
    }
    const bool sent = ::write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  std::optional<int> result;
  int value = 0;
  if (child > 0 && ::read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value) && value != INT_MIN) {
    result = value;
  }
  ::close(fds[0]);
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  return result;
}

}  // namespace tallyra::testing
