// The Win32 serial port's own answers where no line is needed. Whole reads
// over a line run in tests/windows/line-checks against the simulated ECR.
// Nothing here opens a COM port: on a Wine prefix without a port mapping
// COMn would be a real device of the machine.
#include "link/SerialPort.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "common/TempDir.h"

namespace tallyra::link {
namespace {

TEST(SerialPortWin32, PortNamesGoThroughTheDeviceNamespace) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"COM1", "\\\\.\\COM1"},
      {"COM12", "\\\\.\\COM12"},
      {"com3", "\\\\.\\com3"},
      {"\\\\.\\COM7", "\\\\.\\COM7"},
      {"//./COM7", "//./COM7"},
      {"Z:/tmp/line", "\\\\.\\Z:/tmp/line"},
  };
  for (const Case& c : cases) EXPECT_EQ(SerialPort::DevicePath(c.name), c.expected) << c.name;
}

TEST(SerialPortWin32, AMissingPortIsNamedAsMissing) {
  SerialPort port;
  EXPECT_EQ(port.Open("\\\\.\\TallyraNoSuchPort"), ENOENT);
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPortWin32, AFileThatIsNoSerialPortIsRefusedAndLeftClosed) {
  testing::TempDir folder;
  const std::string file = folder.Write("plain.bin", "not a port");
  SerialPort port;
  EXPECT_EQ(port.Open(file), ENOTTY);
  EXPECT_FALSE(port.IsOpen());
  // The refused open holds nothing: the file can be replaced at once.
  std::ofstream again(file, std::ios::binary | std::ios::trunc);
  EXPECT_TRUE(again.is_open());
}

TEST(SerialPortWin32, EveryCallOnAClosedPortFailsWithoutTouchingAnything) {
  SerialPort port;
  std::uint8_t byte = 0;
  EXPECT_EQ(port.Configure(38400), EBADF);
  EXPECT_EQ(port.SetInputQueue(65536), EBADF);
  EXPECT_EQ(port.Purge(SerialPort::PurgeWhat::Both), EBADF);
  EXPECT_EQ(port.Read(&byte, 1, 10), -EBADF);
  EXPECT_EQ(port.Write("x"), EBADF);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPortWin32, TheErrorsOfAVanishedLineCountAsDeviceGone) {
  EXPECT_TRUE(SerialPort::IsDeviceGone(EIO));
  EXPECT_TRUE(SerialPort::IsDeviceGone(ENODEV));
  EXPECT_FALSE(SerialPort::IsDeviceGone(EBUSY));
  EXPECT_FALSE(SerialPort::IsDeviceGone(ETIMEDOUT));
}

}  // namespace
}  // namespace tallyra::link
