// The line settings as the device holds them, read back through a second
// descriptor of a pseudo-terminal: what Configure applies, and what Close
// puts back. Uses the kernel's termios2 view, which shows every speed
// exactly (14400 and 28800 have no Bxxx constant); that header cannot be
// included together with <termios.h>, so this file does without it.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/PollTake.h"
#include "common/ReferenceCrc.h"
#include "link/SerialPort.h"
#include "link/TSimpleComObject.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal with a descriptor of the test's own on its slave side,
// opened before the port under test takes the device.
class Device final {
 public:
  Device() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path_ = ::ptsname(master_);
    viewer_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (viewer_ < 0) throw std::runtime_error("cannot open the slave");
  }
  ~Device() {
    ::close(viewer_);
    ::close(master_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& Path() const { return path_; }

  termios2 Settings() const {
    termios2 tio{};
    if (::ioctl(viewer_, TCGETS2, &tio) != 0) ADD_FAILURE() << "TCGETS2: " << std::strerror(errno);
    return tio;
  }
  void Apply(const termios2& tio) const {
    if (::ioctl(viewer_, TCSETS2, &tio) != 0) ADD_FAILURE() << "TCSETS2: " << std::strerror(errno);
  }

  void Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
    }
  }
  std::string Read(std::size_t count, int timeoutMs = 1000) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0 || (p.revents & POLLIN) == 0) continue;
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int viewer_ = -1;
  std::string path_;
};

// A cooked terminal at 2400 baud, as a device may be left by other programs.
termios2 Cooked(bool hangUpOnClose) {
  termios2 tio{};
  tio.c_iflag = ICRNL | IXON | IXOFF;
  tio.c_oflag = OPOST | ONLCR;
  tio.c_cflag = BOTHER | CS7 | PARENB | CREAD | CRTSCTS | (hangUpOnClose ? HUPCL : 0);
  tio.c_lflag = ICANON | ECHO | ISIG;
  tio.c_ispeed = 2400;
  tio.c_ospeed = 2400;
  tio.c_cc[VMIN] = 1;
  return tio;
}

TEST(LineSettings, ConfigureGivesRaw8N1WithoutFlowControlAtTheExactSpeed) {
  for (std::uint32_t baud : {1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 28800u, 38400u}) {
    SCOPED_TRACE(baud);
    Device device;
    device.Apply(Cooked(true));
    SerialPort port;
    ASSERT_EQ(port.Open(device.Path()), 0);
    ASSERT_EQ(port.Configure(baud), 0);
    const termios2 tio = device.Settings();
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & PARENB, 0u) << "no parity";
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u) << "one stop bit";
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << "no RTS/CTS flow control";
    EXPECT_NE(tio.c_cflag & CREAD, 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u) << "no wait for carrier";
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY), 0u) << "no XON/XOFF either way";
    EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | BRKINT), 0u) << "raw input";
    EXPECT_EQ(tio.c_oflag & OPOST, 0u) << "raw output";
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u) << "no line editing";
    EXPECT_EQ(tio.c_ospeed, baud);
    EXPECT_EQ(tio.c_ispeed, baud);
  }
}

TEST(LineSettings, CloseRestoresWhatThePortHadBefore) {
  for (bool hangUpOnClose : {true, false}) {
    SCOPED_TRACE(hangUpOnClose);
    Device device;
    const termios2 before = Cooked(hangUpOnClose);
    device.Apply(before);
    const termios2 applied = device.Settings();
    {
      SerialPort port;
      ASSERT_EQ(port.Open(device.Path()), 0);
      ASSERT_EQ(port.Configure(14400), 0);
      EXPECT_EQ(device.Settings().c_ospeed, 14400u);
      // Whether DTR drops at close stays the port's own choice.
      EXPECT_EQ((device.Settings().c_cflag & HUPCL) != 0, hangUpOnClose);
      ASSERT_EQ(port.Write("\x11\x11" "01"), 0);
      port.Close();
    }
    const termios2 after = device.Settings();
    EXPECT_EQ(after.c_cflag, applied.c_cflag);
    EXPECT_EQ(after.c_iflag, applied.c_iflag);
    EXPECT_EQ(after.c_oflag, applied.c_oflag);
    EXPECT_EQ(after.c_lflag, applied.c_lflag);
    EXPECT_EQ(after.c_ospeed, 2400u);
    EXPECT_EQ(after.c_ispeed, 2400u);
    EXPECT_EQ((after.c_cflag & HUPCL) != 0, hangUpOnClose);
    // What was written before the close went out whole.
    EXPECT_EQ(device.Read(4), "\x11\x11" "01");
  }
}

// A whole exchange whose bytes from the device include DC1 (0x11, XON) and
// DC3 (0x13, XOFF), in the text and in the check bytes: they arrive as data,
// and the device's DC3 does not stop what the PC sends.
TEST(LineSettings, Dc1AndDc3FromTheDeviceArriveAsData) {
  const std::string take = std::string("\x13\x11;\x13", 4);
  // A text whose check value has a DC1 or DC3 byte, found by trying.
  std::string answer;
  for (int i = 0; i < 4096 && answer.empty(); ++i) {
    std::string text = "A\x13" + std::to_string(i) + "\x11";
    const std::string block = testing::EcrBlock(text);
    const char hi = block[block.size() - 2];
    const char lo = block[block.size() - 1];
    if (hi == '\x11' || hi == '\x13' || lo == '\x11' || lo == '\x13') answer = text;
  }
  ASSERT_FALSE(answer.empty());
  for (std::int32_t speed : {9600, 14400}) {
    SCOPED_TRACE(speed);
    Device device;
    device.Apply(Cooked(true));
    TSimpleComObject com;
    com.PortName = device.Path();
    com.SetSpeed(speed);
    com.Open();
    std::string seen;
    // An answer that missed its window (this thread ran late) is followed
    // by the next take, as in the next poll cycle; each is answered.
    std::jthread ecr([&] {
      seen = device.Read(4);  // the take
      std::string next;
      for (int again = 0; again < 10; ++again) {
        device.Write(testing::EcrBlock(take));  // answered with DC3, DC1, DC3
        next = device.Read(2);                   // the ACK, sent after a DC3
        if (next != "\x11\x11") break;
        device.Read(2);  // the rest of the next take
      }
      seen += next;
      seen += device.Read((speed == 9600 ? 9 : 4) + 6);  // the block
      device.Write("\x13\x06");                 // DC3, then the ACK
      device.Write(testing::EcrBlock(answer));  // DC1 and DC3 in text and check
      seen += device.Read(2);
    });
    std::string text;
    ASSERT_NE(testing::TakeRepeated(com, 1, text), 0) << "never taken";
    EXPECT_EQ(text, take);
    EXPECT_EQ(com.SendBlock("X;"), 0);
    EXPECT_EQ(com.GetBlock(text, 255, 1000), 0);
    EXPECT_EQ(text, answer);
    ecr.join();
    EXPECT_EQ(seen.substr(0, 4), "\x11\x11" "01");
    EXPECT_EQ(seen.substr(4, 2), "\xFF\x06");
    EXPECT_EQ(seen.substr(seen.size() - 2), "\xFF\x06");
  }
}

}  // namespace
}  // namespace tallyra::link
