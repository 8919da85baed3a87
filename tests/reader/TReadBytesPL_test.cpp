#include "reader/TReadBytesPL.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/CurrentDirGuard.h"
#include "common/Loopback.h"
#include "common/RawPty.h"
#include "common/TempDir.h"
#include "link/ECommError.h"
#include "link/OpenLine.h"
#include "link/PortMessages.h"
#include "link/SerialPort.h"
#include "reader/LoopProgressPresenter.h"
#include "sim/ReportStream.h"
#include "sim/TSimEcr.h"
#include "support/AtomicFile.h"

namespace tallyra::reader {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::CurrentDirGuard;
using testing::RawPty;
using testing::TempDir;

const std::string kEndMark(24, '\n');

// The report as the ECR sends it: data, sum, end mark.
std::string Wire(const std::string& data, int sumSize) { return sim::BuildReportStream(data, sumSize); }

// Lets a test reach the port operations that DoWork uses.
class PortReader final : public TReadBytesPL {
 public:
  using TReadBytesPL::TReadBytesPL;
  using TReadBytesPL::OpenPort;
  using TReadBytesPL::PortOpen;
};

class ReaderTest : public ::testing::Test {
 protected:
  // Called with each status text, in the test's thread, while the read runs.
  using TextHook = std::function<void(const std::string& text, LoopProgressPresenter& presenter)>;

  void SetUp() override { link::ResetPortMessages(); }

  // Runs `reader` on `port_` into `stream_` under a loop presenter; the
  // message of the error it ends with, if any.
  std::optional<std::string> Read(PortReader& reader, int checkSumSize, TextHook hook = {}) {
    LoopProgressPresenter* self = nullptr;
    LoopProgressPresenter presenter([&](const std::string& text) {
      texts_.push_back(text);
      if (hook) hook(text, *self);
    });
    self = &presenter;
    reader.SetStream(&stream_);
    reader.SetPort(port_);
    reader.SetSpeed(38400);
    reader.SetCheckSumSize(checkSumSize);
    reader.OnInterrupted = [this](void* arg) {
      interruptedArgs_.push_back(arg);
      interruptedIn_ = std::this_thread::get_id();
    };
    try {
      ExecuteWithProgress(reader, "", presenter);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return std::nullopt;
  }
  std::optional<std::string> Read(int checkSumSize, TextHook hook = {}) {
    return Read(reader_, checkSumSize, std::move(hook));
  }

  bool FiscalExists() const { return support::PathExists(dir_.File("Fiscal.bin")); }
  std::string Fiscal() const { return TempDir::Read(dir_.File("Fiscal.bin")); }

  // The bytes still waiting in the port.
  std::string Unread() {
    link::SerialPort port;
    if (port.Open(port_) != 0 || port.Configure(38400) != 0) return "<port not opened>";
    std::string bytes;
    std::uint8_t byte = 0;
    while (port.ReadByte(byte, 20) == 1) bytes += static_cast<char>(byte);
    return bytes;
  }

  TempDir dir_;
  CurrentDirGuard cwd_{dir_.Path()};
  RawPty pty_;
  std::string port_ = pty_.SlavePath();
  TMemoryStream stream_;
  PortReader reader_;
  std::vector<std::string> texts_;
  std::vector<void*> interruptedArgs_;
  std::thread::id interruptedIn_;
};

struct StreamCase {
  const char* name;
  int checkSumSize;
  std::string wire;
  std::optional<std::string> error;
  std::string stream;  // what the stream holds afterwards
  std::string fiscal;  // what "Fiscal.bin" holds afterwards
  std::string unread = {};  // what stays in the port after the read: nothing
                            // that came with the end mark in one read
};

std::vector<StreamCase> StreamCases() {
  const std::string ab = "AB";
  const std::string ff(300, '\xFF');
  const std::string lf23 = "A" + std::string(23, '\n') + "B";
  return {
      {"TwoByteSum", 2, Wire(ab, 2), std::nullopt, ab, "AB\x00\x83"s},
      {"FourByteSum", 4, Wire(ab, 4), std::nullopt, ab, "AB\x00\x00\x00\x83"s},
      {"TwoByteSumTakenModulo65536", 2, Wire(ff, 2), std::nullopt, ff, ff + "\x2A\xD4"},
      {"OnlyAZeroSum", 2, Wire("", 2), std::nullopt, "", "\x00\x00"s},
      {"TwentyThreeLineFeedsStayInTheData", 2, Wire(lf23, 2), std::nullopt, lf23,
       Wire(lf23, 2).substr(0, lf23.size() + 2)},
      // What follows the end mark is not part of the stream; read together
      // with it, it goes with the closed port.
      {"ReadingStopsAtTheFirstEndMark", 2, Wire(ab, 2) + "rest", std::nullopt, ab, "AB\x00\x83"s},
      {"WrongSum", 2, "AB\x00\x84"s + kEndMark, "Invalid check sum !", "AB\x00\x84"s,
       "AB\x00\x84"s},
      // 0x05 + 0x05 = 0x000A: the sum's last byte starts the line-feed run,
      // so the end comes one byte early and the check takes the wrong bytes.
      {"SumEndingInLineFeed", 2, Wire("\x05\x05", 2), "Invalid check sum !", "\x05\x05\x00"s,
       "\x05\x05\x00"s},
      // A report longer than one read, with the end mark split between reads.
      {"EndMarkAcrossReads", 4, Wire(std::string(TReadBytesPL::kReadChunkSize - 10, 'R'), 4) + "rest",
       std::nullopt, std::string(TReadBytesPL::kReadChunkSize - 10, 'R'),
       Wire(std::string(TReadBytesPL::kReadChunkSize - 10, 'R'), 4).substr(0, TReadBytesPL::kReadChunkSize - 6)},
      {"CheckSumSizeThree", 3, "0123456789" + kEndMark, "Invalid check sum size !", "0123456789",
       "0123456789"},
      {"CheckSumSizeThreeTooFewBytes", 3, "01" + kEndMark, "Not enough bytes !", "01", "01"},
  };
}

class ReaderStreamTest : public ReaderTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ReaderStreamTest, ChecksAndKeepsTheStream) {
  const StreamCase& c = GetParam();
  // Bytes already waiting when the port opens belong to the stream.
  pty_.Write(c.wire);
  EXPECT_EQ(Read(c.checkSumSize), c.error);
  EXPECT_EQ(stream_.Bytes(), c.stream);
  EXPECT_EQ(stream_.Position(), stream_.Size());
  EXPECT_EQ(Fiscal(), c.fiscal);
  EXPECT_FALSE(reader_.PortOpen());
  EXPECT_TRUE(interruptedArgs_.empty());
  EXPECT_EQ(Unread(), c.unread);
}

INSTANTIATE_TEST_SUITE_P(Streams, ReaderStreamTest, ::testing::ValuesIn(StreamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, PublishesWaitingThenTheCountOfStoredBytesButNotForLineFeeds) {
  pty_.Write(Wire("A\nB", 2));
  reader_.SetProgressInterval(0ms);  // every count, however close together
  EXPECT_EQ(Read(2), std::nullopt);
  // 'A' 0x0A 'B', then the sum 0x00 0x4D.
  EXPECT_EQ(texts_, (std::vector<std::string>{"Wait for start of communication with ECR",
                                              "Read bytes 1", "Read bytes 3", "Read bytes 4",
                                              "Read bytes 5"}));
}

TEST_F(ReaderTest, CountsComeAtMostOncePerIntervalAndTheLastOneAlways) {
  // The count of the first byte goes out at once; the ones right after it
  // are held back however the bytes arrive, and the read ends on the total.
  struct Case {
    const char* name;
    std::size_t split;  // bytes waiting when the port opens; the rest
                        // follows once the first count has been shown
  };
  const std::string wire = Wire("ABCDEF", 2);
  const std::vector<Case> cases = {
      {"all at once", wire.size()},
      {"in two parts", 2},
      {"end mark later", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texts_.clear();
    PortReader reader(TReadLimits::AllWithin(10s));
    reader.SetProgressInterval(std::chrono::hours(1));
    pty_.Write(wire.substr(0, c.split));
    EXPECT_EQ(Read(reader, 2,
                   [&](const std::string& text, LoopProgressPresenter&) {
                     if (text == "Read bytes 1") pty_.Write(wire.substr(c.split));
                   }),
              std::nullopt);
    EXPECT_EQ(texts_, (std::vector<std::string>{"Wait for start of communication with ECR",
                                                "Read bytes 1", "Read bytes 8"}));
    EXPECT_EQ(stream_.Bytes(), "ABCDEF");
  }
}

TEST_F(ReaderTest, AHeldBackCountIsShownWhenTheLineGoesQuiet) {
  // "Y" comes right after the count 1 is shown, so its count is held back;
  // nothing more arrives, and the count 2 must still reach the window long
  // before the read ends (here the user cancels on seeing it).
  PortReader reader(TReadLimits::AllWithin(10s));
  reader.SetProgressInterval(100ms);
  pty_.Write("X");
  EXPECT_EQ(Read(reader, 2,
                 [this](const std::string& text, LoopProgressPresenter& presenter) {
                   if (text == "Read bytes 1") pty_.Write("Y");
                   if (text == "Read bytes 2") presenter.RequestCancel();
                 }),
            std::nullopt);
  EXPECT_EQ(texts_, (std::vector<std::string>{
                        "Wait for start of communication with ECR", "Read bytes 1", "Read bytes 2",
                        "Waiting for the ECR to finish the cancelled report: 0 bytes (a second cancel leaves at once)"}));
  EXPECT_EQ(interruptedArgs_, std::vector<void*>{nullptr});
  EXPECT_EQ(stream_.Bytes(), "XY");
}

TEST_F(ReaderTest, BytesThatArriveWhileReadingAreCollected) {
  EXPECT_EQ(Read(4, [this](const std::string& text, LoopProgressPresenter&) {
              if (text == "Wait for start of communication with ECR") pty_.Write(Wire("Report", 4));
            }),
            std::nullopt);
  EXPECT_EQ(stream_.Bytes(), "Report");
}

TEST_F(ReaderTest, ReadsWhatTheSimulatedEcrSends) {
  struct Case {
    const char* name;
    int checkSumSize;
    bool wrongSum;
    sim::TSimHangUp hangUp;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"two-byte sum", 2, false, sim::TSimHangUp::Never, std::nullopt},
      {"four-byte sum", 4, false, sim::TSimHangUp::Never, std::nullopt},
      {"wrong sum", 4, true, sim::TSimHangUp::Never, "Invalid check sum !"},
      {"line cut inside the report", 2, false, sim::TSimHangUp::InReport, "Read error: 5 !"},
  };
  const std::string data = sim::SampleReportData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::TSimOptions options;
    options.checkSumSize = c.checkSumSize;
    options.paceReport = true;
    options.baud = 38400;
    sim::TSimEcr ecr(options);
    ecr.SetWrongStreamSum(c.wrongSum);
    ecr.HangUpAt(c.hangUp);
    ecr.ArmReport();
    // The stream then follows once the port is opened.
    ASSERT_TRUE(ecr.WaitFor(sim::TSimEventKind::ReportArmed));
    port_ = ecr.PortPath();
    ::unlink("Fiscal.bin");
    PortReader reader(TReadLimits::AllWithin(10s));
    EXPECT_EQ(Read(reader, c.checkSumSize), c.error);
    const std::string wire = sim::BuildReportStream(data, c.checkSumSize, c.wrongSum);
    const std::string received = wire.substr(0, wire.size() - 24);
    if (!c.error) {
      EXPECT_EQ(stream_.Bytes(), data);
      EXPECT_EQ(Fiscal(), received);
    } else if (c.wrongSum) {
      EXPECT_EQ(stream_.Bytes(), received);
      EXPECT_EQ(Fiscal(), received);
    } else {
      // What came before the cut stays in the stream; nothing is saved.
      EXPECT_FALSE(stream_.Bytes().empty());
      EXPECT_LT(stream_.Size(), received.size());
      EXPECT_EQ(stream_.Bytes(), wire.substr(0, stream_.Size()));
      EXPECT_FALSE(FiscalExists());
    }
  }
}

TEST_F(ReaderTest, LimitsDecideNothingTheChecksDo) {
  // Whichever limit ends the read, the checks decide; a failure after the
  // line went silent says after how many bytes.
  const TReadLimits firstByte{150ms, 10s, 10s};
  const TReadLimits silence{10s, 150ms, 10s};
  struct Case {
    const char* name;
    TReadLimits limits;
    int checkSumSize;
    std::string wire;
    std::optional<std::string> error;
    TReadEnd end;
  };
  const std::vector<Case> cases = {
      {"nothing, two-byte sum", firstByte, 2, "", "Not enough bytes !", TReadEnd::NothingCame},
      {"nothing, four-byte sum", firstByte, 4, "", "Not enough bytes !", TReadEnd::NothingCame},
      {"data and sum without end mark", silence, 2, "AB\x00\x83"s, std::nullopt, TReadEnd::WentSilent},
      {"cut short", silence, 2, "AB\x00"s, "Invalid check sum !\nThe line went silent after 3 bytes.",
       TReadEnd::WentSilent},
      {"one byte, four-byte sum", silence, 4, "A", "Not enough bytes !\nThe line went silent after 1 bytes.",
       TReadEnd::WentSilent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPty pty;
    port_ = pty.SlavePath();
    pty.Write(c.wire);
    PortReader reader(c.limits);
    EXPECT_EQ(Read(reader, c.checkSumSize), c.error);
    EXPECT_EQ(reader.End(), c.end);
    EXPECT_TRUE(FiscalExists());
    EXPECT_EQ(Fiscal(), c.wire);
  }
}

TEST_F(ReaderTest, AReportLongerThanTheFirstByteLimitIsReadWhileBytesKeepComing) {
  // About 2 s of line time at 19200 baud: far beyond the wait for the first
  // byte, but never a pause as long as the silence limit.
  const std::string data = std::string(4000, 'R');
  struct Case {
    const char* name;
    TReadLimits limits;
    std::optional<std::string> error;
    TReadEnd end;
  };
  const std::vector<Case> cases = {
      {"read to its end mark", {500ms, 5s, 1h}, std::nullopt, TReadEnd::EndMark},
      {"stopped by the overall limit", {5s, 5s, 500ms}, "", TReadEnd::OverallLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::TSimOptions options;
    options.checkSumSize = 2;
    options.paceReport = true;
    options.baud = 19200;
    options.reportData = data;
    sim::TSimEcr ecr(options);
    ecr.ArmReport();
    ASSERT_TRUE(ecr.WaitFor(sim::TSimEventKind::ReportArmed));
    port_ = ecr.PortPath();
    PortReader reader(c.limits);
    const auto error = Read(reader, 2);
    EXPECT_EQ(reader.End(), c.end);
    if (!c.error) {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_EQ(stream_.Bytes(), data);
    } else {
      ASSERT_TRUE(error);
      EXPECT_NE(error->find("Invalid check sum !\nThe read was stopped at its overall time limit after "),
                std::string::npos)
          << *error;
      EXPECT_LT(stream_.Size(), data.size());
    }
  }
}

TEST_F(ReaderTest, CancelRaisesNothingCallsOnInterruptedAndLeavesFiscalBin) {
  struct Case {
    const char* name;
    std::string sent;
    std::string cancelAt;
  };
  const std::vector<Case> cases = {
      {"while waiting for the first byte", "", "Wait for start of communication with ECR"},
      {"after two bytes", "XY", "Read bytes 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("Fiscal.bin", "previous read");
    interruptedArgs_.clear();
    PortReader reader;
    pty_.Write(c.sent);
    EXPECT_EQ(Read(reader, 4,
                   [&](const std::string& text, LoopProgressPresenter& presenter) {
                     if (text == c.cancelAt) presenter.RequestCancel();
                   }),
              std::nullopt);
    EXPECT_EQ(interruptedArgs_, std::vector<void*>{nullptr});
    EXPECT_NE(interruptedIn_, std::this_thread::get_id());
    EXPECT_EQ(stream_.Bytes(), c.sent);
    EXPECT_EQ(Fiscal(), "previous read");
    EXPECT_FALSE(reader.PortOpen());
  }
}

// A cancelled report goes on arriving: the reader takes and drops it up to
// its end mark, so what the ECR sends next is the next read's. A second
// cancel leaves at once; a line that stays quiet ends the wait too.
TEST_F(ReaderTest, ACancelledReportIsReadToItsEndUnlessCancelledAgain) {
  struct Case {
    const char* name;
    bool leaveAtOnce;
    std::string rest;    // sent once the reader waits for the end
    std::string unread;  // what the next read finds, the ECR's "NEXT" last
  };
  const std::string tail = "CDEF" + kEndMark;
  const std::vector<Case> cases = {
      {"to its end mark", false, tail, "NEXT"},
      {"second cancel", true, tail, tail + "NEXT"},
      {"quiet line", false, "CD", "NEXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPty pty;
    port_ = pty.SlavePath();
    texts_.clear();
    PortReader reader(TReadLimits{10s, 10s, 1h, 300ms});
    reader.LeaveCancelledReport = [&c] { return c.leaveAtOnce; };
    bool restSent = false;
    pty.Write("AB");
    EXPECT_EQ(Read(reader, 2,
                   [&](const std::string& text, LoopProgressPresenter& presenter) {
                     if (text == "Read bytes 2") presenter.RequestCancel();
                     if (text.rfind("Waiting for the ECR to finish", 0) == 0 && !restSent) {
                       restSent = true;
                       pty.Write(c.rest);
                     }
                   }),
              std::nullopt);
    EXPECT_EQ(interruptedArgs_.size(), 1u);
    interruptedArgs_.clear();
    pty.Write("NEXT");
    EXPECT_EQ(Unread(), c.unread);
    EXPECT_FALSE(FiscalExists());
  }
}

TEST_F(ReaderTest, DeviceGoneEndsTheReadKeepingTheBytes) {
  pty_.Write("XY");
  const auto error = Read(2, [this](const std::string& text, LoopProgressPresenter&) {
    if (text == "Read bytes 2") pty_.HangUp();
  });
  EXPECT_EQ(error, "Read error: 5 !");  // EIO
  EXPECT_EQ(stream_.Bytes(), "XY");
  EXPECT_FALSE(reader_.PortOpen());
  EXPECT_FALSE(FiscalExists());
}

TEST_F(ReaderTest, PortHeldElsewhereCannotBeOpened) {
  link::SerialPort holder;
  ASSERT_EQ(holder.Open(port_), 0);
  stream_.Write("kept");
  EXPECT_EQ(Read(2), "Unable to open port " + port_ + "!\nDevice or resource busy");
  EXPECT_EQ(stream_.Bytes(), "kept");
  EXPECT_FALSE(FiscalExists());
}

TEST_F(ReaderTest, OpeningAnOpenPortAgainIsRefusedAndKeepsItOpen) {
  reader_.SetPort(port_);
  reader_.SetSpeed(38400);
  reader_.OpenPort();
  try {
    reader_.OpenPort();
    FAIL() << "second open accepted";
  } catch (const link::ECommError& e) {
    EXPECT_EQ(std::string(e.what()), "Port " + port_ + " already taken!");
  }
  EXPECT_TRUE(reader_.PortOpen());
}

TEST_F(ReaderTest, PortThatCannotBeSetUpIsClosedAgain) {
  reader_.SetPort(port_);
  reader_.SetSpeed(0);  // no line runs at 0 baud
  try {
    reader_.OpenPort();
    FAIL() << "set-up accepted";
  } catch (const link::ECommError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to configure port " + port_ + "!\nInvalid argument");
  }
  EXPECT_FALSE(reader_.PortOpen());
  link::SerialPort other;
  EXPECT_EQ(other.Open(port_), 0);
}

TEST_F(ReaderTest, PortNamesBecomeDevicePathsThatTheMessagesShow) {
  struct Case {
    std::string name;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"COM3", "/dev/ttyS2"},
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/tallyra-no-such-port", "/dev/tallyra-no-such-port"},
      {"", "/dev/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortReader reader;
    reader.SetPort(c.name);
    EXPECT_EQ(reader.Port(), c.path);
  }
  port_ = "/dev/tallyra-no-such-port";
  EXPECT_EQ(Read(2), "Unable to open port /dev/tallyra-no-such-port!\nNo such file or directory");
}

TEST_F(ReaderTest, SettersAreRefusedOnceTheThreadRuns) {
  std::vector<std::string> refusals;
  TMemoryStream other;
  const std::vector<std::function<void()>> setters = {
      [&] { reader_.SetStream(&other); },        [&] { reader_.SetPort("COM7"); },
      [&] { reader_.SetSpeed(1200); },           [&] { reader_.SetCheckSumSize(2); },
      [&] { reader_.SetReadLimits(TReadLimits::AllWithin(1ms)); },
  };
  EXPECT_EQ(Read(4,
                 [&](const std::string& text, LoopProgressPresenter& presenter) {
                   if (text != "Wait for start of communication with ECR") return;
                   for (const auto& set : setters) {
                     try {
                       set();
                     } catch (const link::ECommError& e) {
                       refusals.push_back(e.what());
                     }
                   }
                   presenter.RequestCancel();
                 }),
            std::nullopt);
  EXPECT_EQ(refusals, std::vector<std::string>(setters.size(), "Thread is running !"));
  EXPECT_EQ(reader_.Port(), port_);
  EXPECT_EQ(reader_.Speed(), 38400u);
  EXPECT_EQ(reader_.CheckSumSize(), 4);
  EXPECT_EQ(reader_.ReadLimits().FirstByte, 100000ms);
  EXPECT_EQ(reader_.ReadLimits().Silence, 10000ms);
  EXPECT_EQ(reader_.ReadLimits().Overall, std::chrono::hours(2));
}

// The report arrived and is checked in memory: a raw copy that cannot be
// written is a warning that names its path and the reason, never the end
// of the report.
TEST_F(ReaderTest, FiscalBinThatCannotBeWrittenKeepsTheReportAndWarns) {
  struct Case {
    const char* name;
    std::string wire;
    std::optional<std::string> error;
    std::string stream;
  };
  const std::vector<Case> cases = {
      {"good sum", Wire("AB", 2), std::nullopt, "AB"},
      {"wrong sum", "AB\x00\x84"s + kEndMark, "Invalid check sum !", "AB\x00\x84"s},
  };
  const std::string path = dir_.Write("Fiscal.bin", "previous read");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPty pty;
    port_ = pty.SlavePath();
    pty.Write(c.wire);
    PortReader reader(TReadLimits::AllWithin(10s));
    EXPECT_EQ(Read(reader, 2), c.error);
    EXPECT_EQ(stream_.Bytes(), c.stream);
    EXPECT_EQ(Fiscal(), "previous read");
    EXPECT_EQ(reader.RawCopyWarning(), "Cannot create file \"" + std::filesystem::current_path().string() +
                                           "/Fiscal.bin\" (Permission denied); the report has no raw copy.");
  }
  EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
}

// A raw TCP server that sends `bytes` and then stalls without closing the
// connection, or closes it.
class StallingServer final {
 public:
  explicit StallingServer(std::string bytes, bool closeAfter = false) : listen_(testing::ListenOnLoopback(4, port_)) {
    thread_ = std::thread([this, bytes = std::move(bytes), closeAfter] {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return;
      peer_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer_ >= 0 && !bytes.empty()) ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (peer_ >= 0 && closeAfter) ::close(std::exchange(peer_, -1));
    });
  }
  ~StallingServer() {
    thread_.join();
    if (peer_ >= 0) ::close(peer_);
    if (listen_ >= 0) ::close(listen_);
  }
  std::string PortName() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

 private:
  std::uint16_t port_ = 0;
  int listen_ = -1;
  int peer_ = -1;
  std::thread thread_;
};

// A stalled network line: the read ends after its silence limit, as on a
// serial line, long before its overall limit, and the checks decide.
TEST_F(ReaderTest, ANetworkLineThatStallsWithoutClosingEndsAfterItsSilence) {
  struct Case {
    const char* name;
    std::string sent;
    std::optional<std::string> error;
    TReadEnd end;
  };
  const std::vector<Case> cases = {
      {"nothing sent", "", "Not enough bytes !", TReadEnd::NothingCame},
      {"data and sum, no end mark", "AB\x00\x83"s, std::nullopt, TReadEnd::WentSilent},
      {"cut short", "AB\x00"s, "Invalid check sum !\nThe line went silent after 3 bytes.", TReadEnd::WentSilent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StallingServer server(c.sent);
    port_ = server.PortName();
    // Far shorter than the product's 100 s and 10 s, far shorter than the
    // overall limit: which limit ended the read is what counts.
    PortReader reader(TReadLimits{300ms, 300ms, 1h});
    EXPECT_EQ(Read(reader, 2), c.error);
    EXPECT_EQ(reader.End(), c.end);
    EXPECT_EQ(Fiscal(), c.sent);
  }
}

// A server that closes the connection during the report: the read error
// says which server did it, not only the system's error number.
TEST_F(ReaderTest, ANetworkLineWhoseServerClosesNamesTheServer) {
  StallingServer server("AB", true);
  port_ = server.PortName();
  link::LineLimits limits;
  limits.TurnedAwayWithin = 0ms;  // a close at any time ends the session
  PortReader reader(TReadLimits{1h, 1h, 1h}, link::RealLines(limits));
  EXPECT_EQ(Read(reader, 2),
            "Read error: " + std::to_string(ECONNRESET) + " !\nThe server " + port_ + " closed the connection.");
}

}  // namespace
}  // namespace tallyra::reader
