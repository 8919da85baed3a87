#include "link/SerialPort.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace tallyra::link {
namespace {

// The device side of a pseudo-terminal: the port under test opens the
// slave path, the test reads and writes the master.
class PtyDevice {
 public:
  PtyDevice() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    path_ = ::ptsname(master_);
    // Hold the slave open so the master does not see a hang-up between
    // the opens of the port under test.
    holder_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(holder_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(holder_, TCSANOW, &tio);
  }
  ~PtyDevice() {
    HangUp();
    if (holder_ >= 0) ::close(holder_);
  }
  const std::string& path() const { return path_; }
  void Send(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  std::string Receive(std::size_t count) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  void HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int holder_ = -1;
  std::string path_;
};

TEST(SerialPortDevicePath, NamesMapToDevices) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},       {"COM12", "/dev/ttyS11"},       {"com3", "/dev/ttyS2"},
      {"ttyUSB0", "/dev/ttyUSB0"},  {"/dev/pts/4", "/dev/pts/4"},    {"COM", "/dev/COM"},
      {"COM0", "/dev/COM0"},        {"COMX", "/dev/COMX"},          {"", "/dev/"},
  };
  for (const auto& c : cases) EXPECT_EQ(SerialPort::DevicePath(c.name), c.path) << c.name;
}

TEST(SerialPort, CarriesBytesBothWaysAtStandardAndOtherSpeeds) {
  PtyDevice device;
  for (std::uint32_t baud : {9600u, 14400u, 28800u, 38400u}) {
    SerialPort port;
    ASSERT_EQ(port.Open(device.path()), 0);
    ASSERT_EQ(port.Configure(baud), 0) << baud;
    ASSERT_EQ(port.Write(std::string("\x11\x11" "01", 4)), 0);
    EXPECT_EQ(device.Receive(4), std::string("\x11\x11" "01", 4));
    device.Send(std::string("\x0a\xff\x00\x0d", 4));
    std::uint8_t buffer[16];
    std::string got;
    while (got.size() < 4) {
      const long n = port.Read(buffer, sizeof buffer, 200);
      ASSERT_GT(n, 0);
      got.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, std::string("\x0a\xff\x00\x0d", 4)) << "raw mode must pass every byte unchanged";
  }
}

TEST(SerialPort, SecondOpenIsRefusedUntilTheFirstCloses) {
  PtyDevice device;
  SerialPort first;
  SerialPort second;
  ASSERT_EQ(first.Open(device.path()), 0);
  EXPECT_EQ(second.Open(device.path()), EBUSY);
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_EQ(second.Open(device.path()), 0);
}

TEST(SerialPort, ReadTimesOutWithNothingAndPurgeDropsWaitingBytes) {
  PtyDevice device;
  SerialPort port;
  ASSERT_EQ(port.Open(device.path()), 0);
  ASSERT_EQ(port.Configure(9600), 0);
  std::uint8_t byte = 0;
  EXPECT_EQ(port.ReadByte(byte, 10), 0);
  device.Send("abc");
  ::usleep(20000);
  EXPECT_EQ(port.Purge(SerialPort::PurgeWhat::Input), 0);
  EXPECT_EQ(port.ReadByte(byte, 10), 0);
}

TEST(SerialPort, HangUpOfTheDeviceReadsAsDeviceGone) {
  PtyDevice device;
  SerialPort port;
  ASSERT_EQ(port.Open(device.path()), 0);
  ASSERT_EQ(port.Configure(9600), 0);
  device.HangUp();
  std::uint8_t byte = 0;
  const long result = port.ReadByte(byte, 100);
  ASSERT_LT(result, 0);
  EXPECT_TRUE(SerialPort::IsDeviceGone(static_cast<int>(-result))) << -result;
}

TEST(SerialPort, OperationsOnAClosedPortFail) {
  SerialPort port;
  std::uint8_t byte = 0;
  EXPECT_EQ(port.Configure(9600), EBADF);
  EXPECT_EQ(port.Write("x"), EBADF);
  EXPECT_EQ(port.ReadByte(byte, 0), -EBADF);
  EXPECT_EQ(port.Open("/dev/does-not-exist-tallyra"), ENOENT);
  EXPECT_EQ(port.Open("/dev/null"), ENOTTY);
}

}  // namespace
}  // namespace tallyra::link
