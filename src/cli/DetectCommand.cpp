/*
 * Finds which port and speed an ECR answers on, prints each find, and can write the first one into
 * the settings file. RunDetect picks the ports (those typed or every serial port), lets
 * TEcrDetector scan them while reporting progress, busy ports and refused speeds on standard
 * error, and prints each find on standard output. The scan watches the interrupt flag, and an
 * interrupt decides the exit status before anything is saved. Saving goes through SaveFound, which
 * loads the whole settings file and writes it back with the port and, when known, the speed
 * changed.
 */
#include "cli/DetectCommand.h"

#include <cstdio>
#include <exception>

#include "app/SerialSettings.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/ProgramTexts.h"
#include "cli/SerialPortList.h"
#include "link/EcrDetector.h"
#include "link/NetworkMessages.h"
#include "link/NetworkPortName.h"
#include "support/FileLocations.h"

namespace tallyra::cli {
namespace {

// As the serial port dialog writes it: the port and the speed change,
// everything else in the file stays.
bool SaveFound(const link::TEcrFound& found) {
  // Loading first and saving the same object back keeps every other setting as it was; if Load or
  // Save throws, the message is printed and the command fails.
  const std::string path = support::SettingsFilePath();
  try {
    app::TSerialSettings settings = app::TSerialSettings::Load(path);
    settings.ComPort = found.Port;
    // Over raw TCP no speed was found: the one in the settings stays.
    if (found.SpeedKnown()) settings.Speed = found.Speed;
    settings.Save(path);
    // Here settings.Speed is the value loaded from the file, so the message names the speed that
    // stays in force.
    if (!found.SpeedKnown()) {
      std::fprintf(stderr, "Saved %s in %s; Speed stays %d\n", found.Port.c_str(), path.c_str(), settings.Speed);
      return true;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
  std::fprintf(stderr, "Saved %s at %d in %s\n", found.Port.c_str(), found.Speed, path.c_str());
  return true;
}

}  // namespace

int RunDetect(const TDetectOptions& options) {
  LoadProgramTexts();
  // Ports typed by the user are tried as they are, and in that order; with none, the machine's
  // serial list is used, and an empty list ends the command before any detector is made.
  const std::vector<std::string> ports = options.Ports.empty() ? ListSerialPorts() : options.Ports;
  if (ports.empty()) {
    std::fprintf(stderr, "No serial ports on this machine.\n");
    return kExitFailure;
  }
  link::TEcrDetector detector;
  detector.Ecr = options.Ecr;
  detector.OnProgress = [](const std::string& port, std::int32_t speed) {
    std::fprintf(stderr, "Trying %s at %d ...\n", port.c_str(), speed);
  };
  detector.OnTrouble = [](const link::TPortTrouble& trouble, bool busy) {
    // A serial device server says itself who holds it.
    if (busy && !link::IsNetworkPortName(trouble.Port)) {
      std::fprintf(stderr, "%s is busy (held by another program): skipped\n", trouble.Port.c_str());
    } else {
      std::fprintf(stderr, "%s\n", trouble.Message.c_str());
    }
  };
  detector.OnSpeedRefused = [](const link::TSpeedTrouble& refused) {
    std::fprintf(stderr, "%s\n%s at %d skipped; trying the other speeds.\n", refused.Message.c_str(),
                 refused.Port.c_str(), refused.Speed);
  };
  // Scan is handed the interrupt flag, so Ctrl-C cuts the scan short; whatever was found until
  // then is still printed below.
  const link::TDetectResult result = detector.Scan(ports, &InterruptFlag());
  for (const link::TEcrFound& found : result.Found) {
    if (found.SpeedKnown()) {
      std::printf("%s %d\n", found.Port.c_str(), found.Speed);
    } else {
      // Over raw TCP: the port only; the speed is the server's.
      std::printf("%s\n", found.Port.c_str());
      std::fprintf(stderr, "%s\n", link::NetworkMessage(link::NET_SPEED_ON_SERVER, {found.Port}).c_str());
    }
  }
  // Output is flushed before the exit status is chosen, so a find is not lost even when the run
  // ends interrupted.
  std::fflush(stdout);
  // An interrupt wins over finds: nothing is saved and the status is 130.
  if (result.Cancelled || Interrupted()) return kExitInterrupted;
  if (result.Found.empty()) {
    std::fprintf(stderr, "No ECR %d answered on %zu port(s).\n", options.Ecr, ports.size());
    return kExitFailure;
  }
  // Only the first find is saved; a failed save turns a successful scan into status 1.
  if (options.Save && !SaveFound(result.Found.front())) return kExitFailure;
  return kExitOk;
}

}  // namespace tallyra::cli
