// tallyra-cli detect: finds the port and speed of an ECR by trying each
// port at each speed of the line (see link/EcrDetector.h for what goes on
// the wire). One line "PORT SPEED" per ECR found on standard output, the
// tries and busy ports on standard error. A raw TCP port (tcp://) is
// printed without a speed, which is set on the server; standard error
// says so, and --save then keeps the Speed of the settings.
#pragma once

#include <string>
#include <vector>

namespace tallyra::cli {

struct TDetectOptions {
  /// The ports to try as the user typed them; none: every serial port of
  /// the machine.
  std::vector<std::string> Ports;
  int Ecr = 1;
  /// Writes the first ECR found as COM and Speed into the settings file.
  bool Save = false;
};

/// Exit status: 0 an ECR found, 1 none (or the settings could not be
/// saved), 130 interrupted.
int RunDetect(const TDetectOptions& options);

}  // namespace tallyra::cli
