/*
 * These tests exercise SerialPort against a pseudo-terminal: the port opens the slave path while
 * RawPty acts as the device on the master side. They cover the mapping of names to device paths,
 * raw transfer of bytes in both directions at several speeds, exclusive opening, read timeouts and
 * input purging, detection of hang-ups, and the error codes returned on a closed or unsuitable
 * port. Open, Configure, Write and Purge return 0 or an errno value, while Read and ReadByte
 * return a byte count, 0 on timeout, or a negated errno.
 */
#include "link/SerialPort.h"

#include <gtest/gtest.h>

#include "common/RawPty.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace tallyra::link {
namespace {

// The device side of a pseudo-terminal: the port under test opens the
// slave path, the test plays the master.
using PtyDevice = testing::RawPty;

TEST(SerialPortDevicePath, NamesMapToDevices) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},       {"COM12", "/dev/ttyS11"},       {"com3", "/dev/ttyS2"},
      {"ttyUSB0", "/dev/ttyUSB0"},  {"/dev/pts/4", "/dev/pts/4"},    {"COM", "/dev/COM"},
      {"COM0", "/dev/COM0"},        {"COMX", "/dev/COMX"},          {"", "/dev/"},
  };
  // COMn maps to ttyS(n-1) regardless of letter case, so "com3" becomes /dev/ttyS2. COM0, a bare
  // COM, COMX and any other name are simply prefixed with /dev/, and an absolute path is kept as
  // it is.
  for (const auto& c : cases) EXPECT_EQ(SerialPort::DevicePath(c.name), c.path) << c.name;
}

TEST(SerialPort, CarriesBytesBothWaysAtStandardAndOtherSpeeds) {
  PtyDevice device;
  // A new SerialPort is opened and configured for each speed on the same device, so Configure must
  // accept each of these rates.
  for (std::uint32_t baud : {9600u, 14400u, 28800u, 38400u}) {
    SerialPort port;
    ASSERT_EQ(port.Open(device.SlavePath()), 0);
    ASSERT_EQ(port.Configure(baud), 0) << baud;
    ASSERT_EQ(port.Write(std::string("\x11\x11" "01", 4)), 0);
    EXPECT_EQ(device.Read(4), std::string("\x11\x11" "01", 4));
    device.Write(std::string("\x0a\xff\x00\x0d", 4));
    std::uint8_t buffer[16];
    std::string got;
    // The pseudo-terminal may deliver the bytes in pieces, so reading repeats until all four have
    // arrived. Each Read must return something within its 200 timeout.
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
  ASSERT_EQ(first.Open(device.SlavePath()), 0);
  // A second open fails with EBUSY while the first port holds the device, and succeeds once the
  // first port is closed.
  EXPECT_EQ(second.Open(device.SlavePath()), EBUSY);
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_EQ(second.Open(device.SlavePath()), 0);
}

TEST(SerialPort, ReadTimesOutWithNothingAndPurgeDropsWaitingBytes) {
  PtyDevice device;
  SerialPort port;
  ASSERT_EQ(port.Open(device.SlavePath()), 0);
  ASSERT_EQ(port.Configure(9600), 0);
  std::uint8_t byte = 0;
  EXPECT_EQ(port.ReadByte(byte, 10), 0);
  device.Write("abc");
  ::usleep(20000);
  EXPECT_EQ(port.Purge(SerialPort::PurgeWhat::Input), 0);
  // After the purge, the read times out with nothing, just as it did before the device wrote.
  EXPECT_EQ(port.ReadByte(byte, 10), 0);
}

TEST(SerialPort, HangUpOfTheDeviceReadsAsDeviceGone) {
  PtyDevice device;
  SerialPort port;
  ASSERT_EQ(port.Open(device.SlavePath()), 0);
  ASSERT_EQ(port.Configure(9600), 0);
  device.HangUp();
  std::uint8_t byte = 0;
  const long result = port.ReadByte(byte, 100);
  ASSERT_LT(result, 0);
  // The negated read result is the errno, which IsDeviceGone must recognise after a hang-up.
  EXPECT_TRUE(SerialPort::IsDeviceGone(static_cast<int>(-result))) << -result;
}

TEST(SerialPort, OperationsOnAClosedPortFail) {
  SerialPort port;
  std::uint8_t byte = 0;
  EXPECT_EQ(port.Configure(9600), EBADF);
  EXPECT_EQ(port.Write("x"), EBADF);
  EXPECT_EQ(port.ReadByte(byte, 0), -EBADF);
  EXPECT_EQ(port.Open("/dev/does-not-exist-tallyra"), ENOENT);
  // /dev/null exists but is not a terminal, so Open reports ENOTTY rather than ENOENT.
  EXPECT_EQ(port.Open("/dev/null"), ENOTTY);
}

}  // namespace
}  // namespace tallyra::link
