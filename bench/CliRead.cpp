/*
 * Times `tallyra-cli read` end to end against a simulated ECR that the same program runs behind a
 * link path. ReadOnce writes a report file, starts the simulator and waits for its link. It can
 * put ser2net in front of the link on a free loopback port, and then it waits until that port is
 * listening. Only then does it time the read command, and it checks that the command exited 0 and
 * saved something. CliReadFigures takes medians for the direct path and the ser2net path at 38400
 * baud, and LongReadFigures runs two slower, longer cases once each; each budget is the wire time
 * plus a fixed allowance.
 */
#include "CliRead.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ChildProgram.h"
#include "ReportData.h"

namespace tallyra::bench {

namespace {

// 64 << 10 is 65,536 data bytes.
constexpr std::size_t kReportBytes = 64u << 10;
constexpr int kBaud = 38400;
constexpr int kCheckSumSize = 4;
constexpr double kBudgetOverWire = 1.0;
// At low speeds the session's own exchanges take longer (about 1.5 s at
// 1200 baud).
constexpr double kBudgetOverWireLong = 3.0;
// Through a serial device server on this machine (ser2net, RFC 2217).
constexpr double kBudgetOverWireThroughServer = 1.5;
constexpr const char* kSer2net = "/usr/sbin/ser2net";

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreePort() {
  // SOCK_CLOEXEC keeps this probe socket out of any child spawned while it is open.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // The address's port is 0, so bind lets the kernel choose a free port, and getsockname reads it
  // back; the socket is then closed so that ser2net can bind that port.
  const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  if (fd >= 0) ::close(fd);
  if (!ok) throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(a.sin_port);
}

// Waits until something listens on 127.0.0.1:`port` (seen in the kernel's
// table, without connecting: a connection would open the device).
bool WaitForListening(int port, std::chrono::milliseconds limit) {
  char hex[8];
  // The table writes ports as four upper-case hex digits: port 5000 gives ":1388".
  std::snprintf(hex, sizeof hex, ":%04X", port);
  // Matches the table's entry for the loopback address at that port, with no remote address and
  // the state the table gives a listening socket.
  const std::string entry = std::string("0100007F") + hex + " 00000000:0000 0A";
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // The table is opened again on each pass so that each pass reads a fresh copy of it.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
      if (line.find(entry) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// What one read figure reads: a report of `bytes` data bytes paced at
// `baud`.
struct TLine {
  std::size_t bytes = kReportBytes;
  int baud = kBaud;
};

// Passes this file's four-byte check sum size to the shared wire-time calculation.
double WireSeconds(const TLine& line) { return bench::WireSeconds(line.bytes, kCheckSumSize, line.baud); }

// Wall time of one `tallyra-cli read`; with `throughServer`, through
// ser2net carrying the simulated ECR's line with RFC 2217. The read must
// end with the report saved.
double ReadOnce(const std::string& cli, int run, bool throughServer = false, const TLine& line = {}) {
  // Each speed, size and run gets its own directory, for example cli-38400-65536-0, so runs and
  // cases never share files.
  const std::filesystem::path dir = std::filesystem::current_path() /
                                    ((throughServer ? "ser2net-" : "cli-") + std::to_string(line.baud) + "-" +
                                     std::to_string(line.bytes) + "-" + std::to_string(run));
  std::filesystem::create_directories(dir / "out");
  const std::string report = (dir / "report.bin").string();
  // The data is cut to exactly line.bytes bytes, the size that the wire time and the figure names
  // assume.
  std::ofstream(report, std::ios::binary) << MakeReportData(line.bytes).substr(0, line.bytes);
  const std::filesystem::path link = dir / "ecr";

  ChildProgram ecr(cli,
                   {"simulate", "--link", link.string(), "--report", report, "--checksum",
                    std::to_string(kCheckSumSize), "--speed", std::to_string(line.baud), "--pace"},
                   (dir / "simulate.log").string());
  // The simulator creates the link path once it is ready, and the read must not start before that.
  if (!WaitForPath(link, std::chrono::seconds(10))) throw std::runtime_error("tallyra-cli simulate did not start");

  std::string port = link.string();
  std::unique_ptr<ChildProgram> server;
  if (throughServer) {
    const int tcpPort = FreePort();
    const std::string config = (dir / "ser2net.yaml").string();
    std::ofstream(config) << "%YAML 1.1\n---\nconnection: &ecr\n    accepter: telnet(rfc2217),tcp,127.0.0.1,"
                          << tcpPort << "\n    connector: serialdev," << std::filesystem::canonical(link).string()
                          << ",38400n81,local\n";
    // Held by pointer so that it exists only on the ser2net path. Locals end in reverse order, so
    // ser2net is interrupted after the read and before the simulator.
    server = std::make_unique<ChildProgram>(kSer2net, std::vector<std::string>{"-n", "-u", "-c", config},
                                            (dir / "ser2net.log").string());
    if (!WaitForListening(tcpPort, std::chrono::seconds(10))) throw std::runtime_error("ser2net did not start");
    port = "rfc2217://127.0.0.1:" + std::to_string(tcpPort);
  }

  // Timing starts before the read command is spawned, so process start-up, the session and the
  // read all count.
  const auto start = std::chrono::steady_clock::now();
  ChildProgram read(cli,
                    {"read", "--port", port, "--speed", std::to_string(line.baud), "--checksum",
                     std::to_string(kCheckSumSize), "--z", "1", "10", "--out", (dir / "out").string(),
                     "--force"},
                    (dir / "read.log").string());
  const int status = read.Wait();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) {
    throw std::runtime_error("tallyra-cli read ended with status " + std::to_string(status) + "; see " +
                             (dir / "read.log").string());
  }
  // Exit status 0 alone is not enough: the output directory must also hold a saved report.
  if (std::filesystem::is_empty(dir / "out")) {
    throw std::runtime_error("tallyra-cli read saved no report; see " + (dir / "read.log").string());
  }
  return seconds;
}

}  // namespace

std::vector<TFigure> CliReadFigures(const TOptions& options) {
  // An empty TLine gives the defaults, 64 KB at 38400 baud.
  const double wire = WireSeconds({});
  TFigure figure{"`tallyra-cli read`, 64 KB report paced at 38400 baud", 0, "s", wire + kBudgetOverWire,
                 false};
  if (!std::filesystem::exists(options.CliPath)) {
    figure.Skipped = "tallyra-cli not built";
    return {figure};
  }
  std::vector<double> walls;
  for (int i = 0; i < options.Runs; ++i) walls.push_back(ReadOnce(options.CliPath, i));
  figure.Value = Median(walls);
  char note[200];
  std::snprintf(note, sizeof note,
                "wall time of the whole command (session and read); wire time %.2f s + %.1f s; "
                "median of %d",
                wire, kBudgetOverWire, options.Runs);
  figure.Note = note;

  TFigure served{"`tallyra-cli read` through ser2net (RFC 2217), 64 KB at 38400 baud", 0, "s",
                 wire + kBudgetOverWireThroughServer, false};
  // When ser2net is missing or not executable, the direct figure is still returned and the second
  // is marked skipped.
  if (::access(kSer2net, X_OK) != 0) {
    served.Skipped = "ser2net not installed";
    return {figure, served};
  }
  std::vector<double> servedWalls;
  for (int i = 0; i < options.Runs; ++i) servedWalls.push_back(ReadOnce(options.CliPath, i, true));
  served.Value = Median(servedWalls);
  std::snprintf(note, sizeof note,
                "as above, the line carried by ser2net on 127.0.0.1; wire time %.2f s + %.1f s; median of %d", wire,
                kBudgetOverWireThroughServer, options.Runs);
  served.Note = note;
  return {figure, served};
}

std::vector<TFigure> LongReadFigures(const TOptions& options) {
  // Reports that take longer on the line than the ECR's 100 s for the
  // first byte: the read goes on while bytes keep coming. One run each;
  // together they take about five minutes.
  struct TCase {
    const char* name;
    TLine line;
  };
  // 13 << 10 is 13,312 bytes and 150 << 10 is 153,600 bytes.
  const TCase cases[] = {
      {"`tallyra-cli read`, 13 KB report paced at 1200 baud (over 100 s on the line)", {13u << 10, 1200}},
      {"`tallyra-cli read`, 150 KB report paced at 9600 baud", {150u << 10, 9600}},
  };
  std::vector<TFigure> figures;
  for (const TCase& c : cases) {
    const double wire = WireSeconds(c.line);
    // A missing program skips each case separately, so the loop still returns one figure per case.
    TFigure figure{c.name, 0, "s", wire + kBudgetOverWireLong, false};
    if (!std::filesystem::exists(options.CliPath)) {
      figure.Skipped = "tallyra-cli not built";
    } else {
      // Run index 0 is enough, since the directory name already differs by speed and size.
      figure.Value = ReadOnce(options.CliPath, 0, false, c.line);
      char note[200];
      std::snprintf(note, sizeof note,
                    "wall time of the whole command, report read and saved; wire time %.1f s + %.1f s; one run",
                    wire, kBudgetOverWireLong);
      figure.Note = note;
    }
    figures.push_back(figure);
  }
  return figures;
}

}  // namespace tallyra::bench
