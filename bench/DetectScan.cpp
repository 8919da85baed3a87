/*
 * Times a link::TEcrDetector scan over three silent ports and a simulated ECR that answers only at
 * the last speed in the detector's order, paced like a real line. The budget is worked out
 * beforehand. On each silent port, every speed's try waits out its messages' line time plus the
 * take window. On the ECR's port, every speed except the answering one does the same. A scan that
 * finds anything other than exactly one ECR at that speed throws.
 */
#include "DetectScan.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/RawPty.h"
#include "link/EcrDetector.h"
#include "link/EcrWire.h"
#include "sim/TSimEcr.h"

namespace tallyra::bench {
namespace {

constexpr double kBudgetFactor = 1.5;
constexpr double kTakeWindowMs = 50;
constexpr int kSilentPorts = 3;

// Milliseconds `bytes` take on the line at `speed`, ten bits a byte.
double LineMs(std::size_t bytes, std::int32_t speed) { return static_cast<double>(bytes) * 10'000.0 / speed; }

// What one try must wait at least: the free and the take message leave the
// line, and where nothing answers the take window runs out after them.
double TryMs(std::int32_t speed, bool answered) {
  // fill is the preamble count for the speed's row; the free message is counted as two fills plus
  // three bytes, and the take message as four bytes.
  const std::size_t fill = static_cast<std::size_t>(link::PreambleCount(link::PreambleRowOf(speed)));
  const double sent = LineMs(2 * fill + 3, speed) + LineMs(4, speed);
  // An answered try counts only the messages' line time; an unanswered one adds the 50 ms take
  // window.
  return answered ? sent : sent + kTakeWindowMs;
}

}  // namespace

std::vector<TFigure> DetectScanFigures(const TOptions& options) {
  const std::vector<std::int32_t> speeds = link::TEcrDetector::SpeedOrder();
  const std::int32_t slowest = speeds.back();
  double windows = 0;
  for (int port = 0; port < kSilentPorts; ++port) {
    for (const std::int32_t speed : speeds) windows += TryMs(speed, false);
  }
  for (const std::int32_t speed : speeds) windows += TryMs(speed, speed == slowest);
  // windows is in milliseconds: windows of 2000 ms give a budget of 2.0 × 1.5 = 3.0 s.
  const double budget = windows / 1000.0 * kBudgetFactor;

  std::vector<double> seconds;
  for (int run = 0; run < options.Runs; ++run) {
    // Every run gets fresh silent ports and a fresh simulated ECR. The ports must stay alive
    // through Scan, since the ports list holds only their paths.
    std::vector<std::unique_ptr<testing::RawPty>> silent;
    std::vector<std::string> ports;
    for (int i = 0; i < kSilentPorts; ++i) {
      silent.push_back(std::make_unique<testing::RawPty>());
      ports.push_back(silent.back()->SlavePath());
    }
    sim::TSimOptions ecrOptions;
    ecrOptions.baud = static_cast<std::uint32_t>(slowest);
    ecrOptions.onlyAtBaud = true;
    ecrOptions.paceLine = true;
    sim::TSimEcr ecr(ecrOptions);
    // The ECR's port goes last in the list, after the three silent ones.
    ports.push_back(ecr.PortPath());
    link::TEcrDetector detector;
    const auto start = std::chrono::steady_clock::now();
    const link::TDetectResult result = detector.Scan(ports);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (result.Found.size() != 1 || result.Found[0].Speed != slowest) {
      throw std::runtime_error("detect: the ECR was not found at its speed");
    }
  }
  TFigure figure{"`detect`, 4 ports, the ECR on the last at " + std::to_string(slowest) + " baud", Median(seconds),
                 "s", budget, false,
                 "median of " + std::to_string(options.Runs) + " scans; budget 1.5 x the take windows waited (" +
                     std::to_string(windows / 1000.0).substr(0, 5) + " s: 3 silent ports x 8 speeds, then 7 on the "
                     "ECR's port, each the free and take messages' line time + 50 ms)"};
  return {figure};
}

}  // namespace tallyra::bench
