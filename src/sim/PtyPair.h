// A pseudo-terminal pair standing in for a serial line: the program under
// test opens the slave device (or a symlink to it) as its port, the
// simulated ECR talks on the master side.
#pragma once

#include <cstdint>
#include <string>

#include "sim/UniqueFd.h"

namespace tallyra::sim {

class PtyPair final {
 public:
  /// Opens the pair and puts the slave side into raw mode (8N1, no echo,
  /// no line editing, 9600 baud). With a `linkPath`, a symlink to the
  /// slave is created there (an old symlink in its place is replaced) and
  /// removed again on destruction. With `holdSlave` the pair keeps a
  /// slave descriptor of its own open for its whole life: the slave's
  /// settings then survive the program under test closing and reopening
  /// it, and the master never sees a hang-up in between. Throws
  /// std::system_error on failure.
  explicit PtyPair(std::string linkPath = {}, bool holdSlave = true);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  /// The slave device, such as /dev/pts/3.
  const std::string& SlavePath() const { return slavePath_; }
  /// The symlink, or empty.
  const std::string& LinkPath() const { return linkPath_; }
  /// What the program under test should open: the symlink when there is
  /// one, otherwise the slave device.
  const std::string& PortPath() const { return linkPath_.empty() ? slavePath_ : linkPath_; }

  /// The master side, non-blocking; -1 after HangUp. Whoever reads and
  /// writes it must also be the one that calls HangUp.
  int MasterFd() const { return master_.Get(); }

  /// Bytes the sim has sent that the slave side has not read yet, as far
  /// as the held slave descriptor can tell (0 without one).
  int SlaveInputPending() const;

  /// The speed the line is set to, as whoever opened the slave last set it
  /// (a pseudo-terminal's settings are shared by both sides), any rate;
  /// 0 after HangUp.
  std::uint32_t LineSpeed() const;

  /// Closes the master (and the held slave descriptor): the line goes
  /// dead for the program under test, whose reads then fail or end.
  void HangUp();
  bool IsHungUp() const { return !master_.Valid(); }

 private:
  UniqueFd master_;
  UniqueFd heldSlave_;
  std::string slavePath_;
  std::string linkPath_;
};

}  // namespace tallyra::sim
