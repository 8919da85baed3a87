// Lines through a serial device server, against scripted servers on
// 127.0.0.1: connecting, refusals, exclusive use, time limits, and the
// Telnet COM port control dialogue byte for byte.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "common/Loopback.h"
#include "link/ECommError.h"
#include "link/NetLineFaults.h"
#include "link/OpenLine.h"
#include "link/PortMessages.h"
#include "link/TSimpleComObject.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// A listening socket on 127.0.0.1 with a free port.
class Listener final {
 public:
  Listener() {
    fd_ = testing::ListenOnLoopback(4, port_);
  }
  ~Listener() {
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }
  std::string Name(const char* scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }
  std::uint16_t Port() const { return port_; }

  // The accepted connection (waits at most 2 s).
  int Peer() {
    if (peer_ < 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 2000) == 1) peer_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return peer_;
  }
  // Sends `bytes` as far as the client takes them: a client that closes
  // the connection ends the sending quietly.
  void Flood(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(Peer(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
  void Send(const std::string& bytes) { ASSERT_EQ(::send(Peer(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
  // Everything the client sent until `until` appears (or 2 s pass).
  std::string ReceiveUntil(const std::string& until) {
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (received_.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{Peer(), POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      char buffer[512];
      const ssize_t n = ::recv(Peer(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_;
  }
  void CloseListening() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int peer_ = -1;
  std::uint16_t port_ = 0;
  std::string received_;
};

// Telnet and COM port control bytes.
const std::string IAC = "\xFF"s;
const std::string DO_COM_PORT = IAC + "\xFD\x2C"s;
const std::string WILL_BINARY = IAC + "\xFB\x00"s;
const std::string DO_BINARY = IAC + "\xFD\x00"s;
// What a server that takes the line's offer answers.
const std::string AGREED = DO_COM_PORT + WILL_BINARY + DO_BINARY;
std::string Sb(const std::string& body) { return IAC + "\xFA\x2C"s + body + IAC + "\xF0"s; }

// Connect and negotiation limits short enough for a test to wait out.
LineLimits ShortLimits() {
  LineLimits limits;
  limits.Connect = 300ms;
  limits.Negotiation = 300ms;
  return limits;
}

// The message with which the communication object's open of `name` at
// 9600 baud fails ("opened" when it does not fail).
std::string OpenFailure(const std::string& name, const LineLimits& limits = {}) {
  TSimpleComObject com(RealLines(limits));
  com.PortName = name;
  com.SetSpeed(9600);
  try {
    com.Open();
  } catch (const ECommError& e) {
    EXPECT_FALSE(com.IsOpen());
    return e.what();
  }
  return "opened";
}

TEST(NetworkLine, ARefusedConnectionIsThePortsOpenFailureWithTheReason) {
  Listener server;
  const std::string name = server.Name("tcp");
  server.CloseListening();  // nobody listens on the port any more
  const LineOpening line = OpenLine(name);
  EXPECT_EQ(line.Error, ECONNREFUSED);
  EXPECT_FALSE(line.Opened);

  TSimpleComObject com;
  com.PortName = name;
  com.SetSpeed(9600);
  try {
    com.Open();
    FAIL() << "opened";
  } catch (const ECommError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open port " + name + "!\nConnection refused");
  }
}

TEST(NetworkLine, IsTakenWhileItsConnectionIsOpen) {
  Listener server;
  const LineOpening first = OpenLine(server.Name("tcp"));
  ASSERT_EQ(first.Error, 0);
  EXPECT_EQ(OpenLine(server.Name("rfc2217")).Error, EBUSY);
  EXPECT_EQ(OpenLine("tcp://LOCALHOST:1").Error, ECONNREFUSED);  // another server port is free
  first.Opened->Close();
  EXPECT_EQ(OpenLine(server.Name("tcp")).Error, 0);
}

TEST(NetworkLine, AnIpv6AddressInBracketsIsConnectedTo) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  socklen_t size = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    if (fd >= 0) ::close(fd);
    GTEST_SKIP() << "this machine has no IPv6 loopback";
  }
  const LineOpening line = OpenLine("tcp://[::1]:" + std::to_string(ntohs(a.sin6_port)));
  EXPECT_EQ(line.Error, 0);
  ASSERT_TRUE(line.Opened);
  EXPECT_TRUE(line.Opened->IsOpen());
  line.Opened->Close();
  ::close(fd);
}

TEST(NetworkLine, AMalformedNameOpensNothing) {
  const LineOpening line = OpenLine("tcp://127.0.0.1");
  EXPECT_EQ(line.Error, EINVAL);
  EXPECT_FALSE(line.Opened);
}

TEST(NetworkLine, RawBytesPassBothWaysUnchangedAndAClosedConnectionIsAGoneLine) {
  Listener server;
  const LineOpening opening = OpenLine(server.Name("tcp"));
  ASSERT_EQ(opening.Error, 0);
  Line& line = *opening.Opened;
  const std::string bytes = "\xFF\xFF\x0A\x0D\x11\x00\xFE"s;
  ASSERT_EQ(line.Write(bytes), 0);
  EXPECT_EQ(server.ReceiveUntil(bytes), bytes);
  server.Send("\xFF\x0D\x0A"s);
  std::uint8_t got[8]{};
  long n = 0;
  std::string read;
  for (int i = 0; i < 20 && read.size() < 3; ++i) {
    n = line.Read(got, sizeof got, 100);
    if (n > 0) read.append(reinterpret_cast<char*>(got), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(read, "\xFF\x0D\x0A"s);
  ::shutdown(server.Peer(), SHUT_RDWR);
  n = line.Read(got, sizeof got, 1000);
  ASSERT_LT(n, 0);
  EXPECT_TRUE(IsLineGone(static_cast<int>(-n))) << -n;
}

TEST(ShortConnectLimit, AServerThatNeverTakesTheComPortOptionFailsTheOpenInTime) {
  Listener server;  // accepts (the kernel does) but never answers
  const LineOpening line = OpenLine(server.Name("rfc2217"), ShortLimits());
  // Within the limit, and as a server that offers no serial port control.
  EXPECT_EQ(line.Error, EPROTONOSUPPORT);
  EXPECT_FALSE(line.Opened);
}

TEST(ShortConnectLimit, TheComPortDialogueSetsTheLineAndEscapesFilterBytes) {
  Listener server;
  std::thread serverSide([&] { server.Send(AGREED); });
  const LineOpening opening = OpenLine(server.Name("rfc2217"), ShortLimits());
  ASSERT_EQ(opening.Error, 0);
  Line& line = *opening.Opened;
  serverSide.join();
  // The offer: COM port option and binary both ways; binary agreed once.
  const std::string offer = server.ReceiveUntil(IAC + "\xFD\x00"s);
  EXPECT_NE(offer.find(IAC + "\xFB\x2C"s), std::string::npos);
  EXPECT_NE(offer.find(IAC + "\xFB\x00"s), std::string::npos);

  // Speed 38400 = 0x00009600, 8 bits, no parity, one stop bit, no flow
  // control, DTR on, RTS off. The server confirms the format but not the
  // modem lines (as ser2net on a line without them), 30 ms after the
  // request: the line's round trip is at least that.
  const std::string setSpeed = Sb("\x01\x00\x00\x96\x00"s);
  const std::string settings = setSpeed + Sb("\x02\x08"s) + Sb("\x03\x01"s) + Sb("\x04\x01"s) + Sb("\x05\x01"s) +
                               Sb("\x05\x08"s) + Sb("\x05\x0C"s);
  std::thread answer([&] {
    server.ReceiveUntil(settings);
    std::this_thread::sleep_for(30ms);
    server.Send(Sb("\x65\x00\x00\x96\x00"s) + Sb("\x66\x08"s) + Sb("\x67\x01"s) + Sb("\x68\x01"s));
  });
  EXPECT_EQ(line.Configure(38400), 0);
  answer.join();
  EXPECT_NE(server.ReceiveUntil(settings).find(settings), std::string::npos);

  // Data: 0xFF doubled on the way out, IAC IAC read as one 0xFF, commands
  // in the middle of the data never reach the reader.
  ASSERT_EQ(line.Write("\x0A\xFF\x0D"s), 0);
  EXPECT_NE(server.ReceiveUntil("\x0A\xFF\xFF\x0D"s).find("\x0A\xFF\xFF\x0D"s), std::string::npos);
  server.Send("\x42"s + IAC + IAC + Sb("\x6B\x30"s) + IAC + "\xF1"s + "\x43"s);
  std::string read;
  std::uint8_t got[16];
  for (int i = 0; i < 20 && read.size() < 3; ++i) {
    const long n = line.Read(got, sizeof got, 100);
    ASSERT_GE(n, 0);
    read.append(reinterpret_cast<char*>(got), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(read, "\x42\xFF\x43"s);
  EXPECT_GE(line.RoundTripMs(), 30u);
}

TEST(ShortConnectLimit, UnconfirmedLineSettingsFailTheConfigurationInTime) {
  Listener server;
  std::thread serverSide([&] { server.Send(AGREED); });
  const LineOpening line = OpenLine(server.Name("rfc2217"), ShortLimits());
  ASSERT_EQ(line.Error, 0);
  serverSide.join();
  EXPECT_EQ(line.Opened->Configure(9600), ETIMEDOUT);

  // Through the communication object: the port's setup message.
  line.Opened->Close();
  Listener other;
  std::thread otherSide([&] { other.Send(AGREED); });
  EXPECT_EQ(OpenFailure(other.Name("rfc2217"), ShortLimits()),
            "Unable to configure port " + other.Name("rfc2217") + "!\nConnection timed out");
  otherSide.join();
}

// A server that does not carry the ECR's bytes unchanged (binary both
// ways) is refused at the open, whichever way it refuses. The answers come
// at once, so the product's limits are never waited out.
TEST(NetworkLine, AServerWithoutBinaryTransmissionFailsTheOpen) {
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"refuses to send binary", DO_COM_PORT + IAC + "\xFC\x00"s + DO_BINARY},
      {"refuses to take binary", DO_COM_PORT + WILL_BINARY + IAC + "\xFE\x00"s},
      {"refuses binary before the COM port option", IAC + "\xFE\x00"s + DO_COM_PORT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listener server;
    std::thread serverSide([&] { server.Send(c.answer); });
    const LineOpening line = OpenLine(server.Name("rfc2217"));
    serverSide.join();
    EXPECT_EQ(line.Error, NetLineFaultError(TNetLineFault::BinaryRefused));
    EXPECT_FALSE(line.Opened);
  }

  // Through the communication object: the port's open failure says why.
  Listener server;
  std::thread serverSide([&] { server.Send(DO_COM_PORT + WILL_BINARY + IAC + "\xFE\x00"s); });
  EXPECT_EQ(OpenFailure(server.Name("rfc2217")), PortMessage(UNABLE_OPEN_PORT, server.Name("rfc2217")) + "\n" +
                                                      NetLineFaultMessage(TNetLineFault::BinaryRefused));
  serverSide.join();
}

TEST(ShortConnectLimit, AServerThatNeverAgreesToBinaryFailsTheOpenAsRefusingIt) {
  Listener server;
  std::thread serverSide([&] { server.Send(DO_COM_PORT); });
  LineLimits limits = ShortLimits();
  limits.Negotiation = std::chrono::milliseconds(2000);
  const LineOpening line = OpenLine(server.Name("rfc2217"), limits);
  serverSide.join();
  EXPECT_EQ(line.Error, NetLineFaultError(TNetLineFault::BinaryRefused));
}

// What a server sends can hold the line only so far: each flood below is
// a megabyte, sent at once, and ends the open (or the read) with its fault
// long before the product's 5 s limit, having kept no more than its bound.
TEST(NetworkLine, AFloodingOrMalformedServerFailsTheOpenWithItsFault) {
  const std::string megabyte(1 << 20, 'x');
  const struct {
    const char* name;
    std::string bytes;
    TNetLineFault fault;
  } cases[] = {
      {"an unterminated subnegotiation", IAC + "\xFA"s + megabyte, TNetLineFault::SubnegotiationTooLong},
      {"an unterminated subnegotiation after agreement", DO_COM_PORT + IAC + "\xFA\x2C"s + megabyte,
       TNetLineFault::SubnegotiationTooLong},
      {"data before the COM port option", megabyte + AGREED, TNetLineFault::DataBeforeAgreement},
      {"IAC SB inside a subnegotiation", IAC + "\xFA\x2C\x65"s + IAC + "\xFA"s + AGREED, TNetLineFault::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listener server;
    std::thread serverSide([&] { server.Flood(c.bytes); });
    const LineOpening line = OpenLine(server.Name("rfc2217"));
    EXPECT_EQ(line.Error, NetLineFaultError(c.fault));
    EXPECT_FALSE(line.Opened);
    ::shutdown(server.Peer(), SHUT_RDWR);  // the client is gone; the flood ends
    serverSide.join();
  }
}

// An RFC 2217 line to `server`, which takes the offer.
LineOpening OpenAgreed(Listener& server) {
  std::thread serverSide([&] { server.Send(AGREED); });
  LineOpening opening = OpenLine(server.Name("rfc2217"));
  serverSide.join();
  EXPECT_EQ(opening.Error, 0);
  return opening;
}

TEST(NetworkLine, AProtocolFaultDuringTheReadEndsItAndNoCommandBecomesData) {
  Listener server;
  const LineOpening opening = OpenAgreed(server);
  ASSERT_TRUE(opening.Opened);
  Line& line = *opening.Opened;
  // Data, then a subnegotiation that opens another one: the body after
  // it must not reach the reader.
  server.Send("ab"s + IAC + "\xFA\x2C\x65"s + IAC + "\xFA"s + "cd" + IAC + "\xF0"s + "ef");
  std::string read;
  std::uint8_t got[16];
  long n = 0;
  for (int i = 0; i < 40; ++i) {
    n = line.Read(got, sizeof got, 100);
    if (n < 0) break;
    read.append(reinterpret_cast<char*>(got), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(n, -NetLineFaultError(TNetLineFault::Malformed));
  EXPECT_EQ(read.find("cd"), std::string::npos) << read;
  EXPECT_EQ(read.find("ef"), std::string::npos) << read;
  EXPECT_TRUE(IsLineGone(static_cast<int>(-n)));
  // The line stays failed with its fault, and writes fail too.
  EXPECT_EQ(line.Read(got, sizeof got, 0), n);
  EXPECT_EQ(line.Write("x"), NetLineFaultError(TNetLineFault::Malformed));
}

TEST(NetworkLine, DataFloodingAConfigurationFailsIt) {
  Listener server;
  const LineOpening opening = OpenAgreed(server);
  ASSERT_TRUE(opening.Opened);
  // The server sends data and never answers the settings.
  std::thread flood([&] { server.Flood(std::string(1 << 20, 'x')); });
  EXPECT_EQ(opening.Opened->Configure(9600), NetLineFaultError(TNetLineFault::DataWhileWaiting));
  ::shutdown(server.Peer(), SHUT_RDWR);
  flood.join();
}

}  // namespace
}  // namespace tallyra::link
