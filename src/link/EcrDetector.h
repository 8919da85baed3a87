// Finds an ECR on a machine's serial ports: which port, which speed.
//
// For each port and each speed of the preamble table (the common ones
// first: 38400, 19200, 9600, then the rest from fast to slow) the port is
// opened exclusively and configured, and the free message and the take
// message of the ECR number go out, exactly as a poll cycle sends them; the
// take window is then waited for once. A complete block with a sound check
// value means an ECR answered: it is freed again and the port and speed
// are reported. Nothing else (silence, noise, a block with a wrong check
// value) counts, and nothing but the free and take messages is ever sent,
// not even the acknowledgement, so a modem or another device on a port is
// left undisturbed. A port held by another program is reported busy and
// left alone. A speed that the line refuses (a serial device server that
// does not confirm it, an adapter that cannot set it) is reported and
// skipped, and the rest are tried, the port opened again where the refusal
// closed it; a port that refuses every speed is reported unusable.
//
// Behind a serial device server in raw TCP mode (tcp://) the line's speed
// is the server's, which this program can neither set nor learn: an ECR
// answers there at any speed tried that gives its answer enough time, so a
// speed found that way says nothing about the line. Such a port is
// reported without a speed (TEcrFound::Speed 0), and the user gives the
// server's speed. A network line that goes during the tries (the server
// closed the connection, turned this program away) ends that port's tries
// with what the server did.
//
// Threads: Scan runs in the caller's thread (a worker's, in the desktop
// program) and calls its progress function there; `cancel` may be set
// from any thread and is looked at before each try and while a network
// line connects.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/OpenLine.h"

namespace tallyra::link {

struct TEcrFound {
  std::string Port;
  /// 0 over raw TCP: the speed is set on the server, not known here.
  std::int32_t Speed = 0;
  bool SpeedKnown() const { return Speed > 0; }
};

struct TPortTrouble {
  std::string Port;
  std::string Message;  // the port's message, with the system's reason
};

/// A speed that a port's line refused, and the port's message.
struct TSpeedTrouble {
  std::string Port;
  std::int32_t Speed = 0;
  std::string Message;
};

struct TDetectResult {
  std::vector<TEcrFound> Found;
  std::vector<TPortTrouble> Busy;      // held by another program: skipped
  std::vector<TPortTrouble> Unusable;  // missing, no access, not a serial port, no speed taken
  std::vector<TSpeedTrouble> RefusedSpeeds;  // skipped; the port's other speeds were tried
  bool Cancelled = false;
};

class TEcrDetector final {
 public:
  /// Called before each try.
  using ProgressEvent = std::function<void(const std::string& port, std::int32_t speed)>;
  /// Called for a port that cannot be tried (busy or unusable).
  using TroubleEvent = std::function<void(const TPortTrouble& trouble, bool busy)>;
  /// Called for a speed that the port's line refused, after its progress.
  using SpeedRefusedEvent = std::function<void(const TSpeedTrouble& refused)>;

  /// The speeds in the order they are tried.
  static std::vector<std::int32_t> SpeedOrder();

  /// The ECR number asked for (1..99).
  int Ecr = 1;
  /// Ends the scan at the first ECR found instead of trying every port.
  bool StopAtFirst = false;
  ProgressEvent OnProgress;
  TroubleEvent OnTrouble;
  SpeedRefusedEvent OnSpeedRefused;
  /// Where the lines of the ports come from; unset: the real lines, whose
  /// connect the scan's cancel ends.
  LineFactory Lines;

  /// Tries `ports` in their order. `cancel`, when set, ends the scan
  /// before its next try (Cancelled is then true).
  TDetectResult Scan(const std::vector<std::string>& ports, const std::atomic<bool>* cancel = nullptr) const;
};

}  // namespace tallyra::link
