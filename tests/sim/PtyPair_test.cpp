/*
 * Exercises the pseudo-terminal pair the simulator uses as its line. It covers byte transparency
 * both ways, raw mode surviving a plain reopen, the optional symlink and its removal, hang-up, and
 * the master's view of a slave closed when the pair holds no slave of its own.
 */
#include "sim/PtyPair.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "SlaveSide.h"

namespace tallyra::sim {
namespace {

using testing::SlaveSide;
namespace fs = std::filesystem;

// Polls up to one second per chunk and returns what it has on a time-out or end of file. A short
// result then shows as a failed comparison rather than a hang.
std::string ReadMaster(const PtyPair& pty, std::size_t count) {
  std::string got;
  while (got.size() < count) {
    pollfd p{pty.MasterFd(), POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(pty.MasterFd(), buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Every byte value, the line's control bytes included.
std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST(PtyPairTest, CarriesEveryByteUnchangedBothWays) {
  PtyPair pty;
  SlaveSide pc(pty.SlavePath());
  ASSERT_TRUE(pc.Write(AllBytes()));
  EXPECT_EQ(ReadMaster(pty, 256), AllBytes());
  ASSERT_EQ(::write(pty.MasterFd(), AllBytes().data(), 256), 256);
  EXPECT_EQ(pc.Read(256, 1000), AllBytes());
}

// The first slave side sets raw mode itself and is closed before the plain open. Only the pair's
// own settings can then keep CR and LF unchanged.
TEST(PtyPairTest, SlaveStaysRawWhenReopenedWithoutSettingsOfItsOwn) {
  PtyPair pty;
  {
    SlaveSide first(pty.SlavePath());
  }
  // A plain open, no termios calls: the pair's raw mode must still hold.
  UniqueFd fd(::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY));
  ASSERT_TRUE(fd.Valid());
  ASSERT_EQ(::write(pty.MasterFd(), "A\rB\n", 4), 4);
  char buffer[8] = {};
  std::string got;
  while (got.size() < 4) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "A\rB\n");
  pollfd p{pty.MasterFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "no echo, no hang-up on the master";
}

TEST(PtyPairTest, SymlinkPointsToTheSlaveAndGoesAway) {
  const fs::path dir = fs::temp_directory_path() / ("tallyra-pty-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string link = (dir / "ttyECR").string();
  fs::create_symlink("/nonexistent", link);  // a stale link from an earlier run
  {
    PtyPair pty(link);
    EXPECT_EQ(pty.PortPath(), link);
    EXPECT_EQ(fs::read_symlink(link).string(), pty.SlavePath());
    SlaveSide pc(link);
    EXPECT_TRUE(pc.IsOpen());
  }
  // symlink_status looks at the link itself, whereas plain exists would follow it to its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  fs::remove_all(dir);
}

// A regular file at the path is left in place, and the constructor throws.
TEST(PtyPairTest, RefusesToReplaceAFileWithItsLink) {
  const fs::path file = fs::temp_directory_path() / ("tallyra-pty-file-" + std::to_string(::getpid()));
  std::ofstream(file) << "keep";
  EXPECT_THROW(PtyPair pty(file.string()), std::system_error);
  EXPECT_TRUE(fs::is_regular_file(file));
  fs::remove(file);
}

TEST(PtyPairTest, HangUpKillsTheLineForTheSlave) {
  PtyPair pty;
  SlaveSide pc(pty.SlavePath());
  pty.HangUp();
  EXPECT_TRUE(pty.IsHungUp());
  EXPECT_EQ(pty.MasterFd(), -1);
  EXPECT_TRUE(pc.LineDead(500));
}

TEST(PtyPairTest, WithoutAHeldSlaveTheMasterSeesTheCloseAndTheReopen) {
  // The second argument false gives the pair no slave descriptor of its own, so closing the only
  // slave shows as POLLHUP on the master.
  PtyPair pty({}, false);
  SlaveSide pc(pty.SlavePath());
  pc.Close();
  pollfd p{pty.MasterFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 100), 1);
  EXPECT_TRUE(p.revents & POLLHUP);
  ASSERT_TRUE(pc.Open(pty.SlavePath()));
  ASSERT_TRUE(pc.Write("x"));
  EXPECT_EQ(ReadMaster(pty, 1), "x");
}

}  // namespace
}  // namespace tallyra::sim
