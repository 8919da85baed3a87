#include "link/EcrDetector.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "link/ECommError.h"
#include "link/EcrWire.h"
#include "link/LinkResult.h"
#include "link/NetworkMessages.h"
#include "link/NetworkPortName.h"
#include "link/TSimpleComObject.h"

namespace tallyra::link {
namespace {

// The most common settings of ECRs first; the rest from fast to slow.
constexpr std::int32_t kCommonSpeeds[] = {38400, 19200, 9600};

// Sends the free and the take message once and says whether an ECR
// answered with a sound block. The answer is refused in the take event, so
// no acknowledgement goes out: the port sees nothing but the two messages
// (and the free message again after an answer).
bool EcrAnswers(TSimpleComObject& com, int ecr) {
  com.FreeEcr();
  com.OnTake = [](TBasicCommunicationObject&, std::uint8_t, const std::string&, bool& accept) { accept = false; };
  std::string answer;
  const int result = com.TakeEcr(ecr, answer, kMaxFrameText);
  com.OnTake = nullptr;
  // Refused (6) comes only after a block whose check value was sound.
  if (result != kLinkRefused && result != kLinkOk) return false;
  com.FreeEcr();
  return true;
}

}  // namespace

std::vector<std::int32_t> TEcrDetector::SpeedOrder() {
  std::vector<std::int32_t> order(std::begin(kCommonSpeeds), std::end(kCommonSpeeds));
  for (auto row = kPreambleTable.rbegin(); row != kPreambleTable.rend(); ++row) {
    bool listed = false;
    for (std::int32_t speed : order) listed = listed || speed == row->speed;
    if (!listed) order.push_back(row->speed);
  }
  return order;
}

TDetectResult TEcrDetector::Scan(const std::vector<std::string>& ports, const std::atomic<bool>* cancel) const {
  TDetectResult result;
  const std::vector<std::int32_t> speeds = SpeedOrder();
  auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
  LineFactory lines = Lines;
  if (!lines) {
    LineLimits limits;
    limits.Cancel = cancelled;
    lines = RealLines(limits);
  }
  for (const std::string& port : ports) {
    if (cancelled()) break;
    const std::optional<TNetworkPortName> network = ParseNetworkPortName(port);
    const bool speedOnServer = network && network->Kind == TNetworkLineKind::RawTcp;
    // Whether the latest open got as far as a line: a failure after that
    // is the line refusing the speed, not the port being unusable.
    bool lineOpened = false;
    TSimpleComObject com([&](const std::string& name) {
      LineOpening opening = lines(name);
      lineOpened = opening.Opened != nullptr;
      return opening;
    });
    std::vector<TSpeedTrouble> refused;
    bool givenUp = false;
    const auto refuse = [&](std::int32_t speed, const ECommError& e) {
      refused.push_back({port, speed, e.what()});
      if (OnSpeedRefused) OnSpeedRefused(refused.back());
    };
    const auto giveUp = [&](const TPortTrouble& trouble, bool busy) {
      (busy ? result.Busy : result.Unusable).push_back(trouble);
      if (OnTrouble) OnTrouble(trouble, busy);
      givenUp = true;
    };
    for (std::int32_t speed : speeds) {
      if (cancelled()) break;
      if (!com.IsOpen()) {
        // The first try, or the one after a speed that the line refused: a
        // refused configuration closes the line.
        com.PortName = port;
        com.SetSpeed(speed);
        lineOpened = false;
        try {
          com.Open();
        } catch (const ECommError& e) {
          if (cancelled()) break;  // the open was cut short: no trouble of the port's
          if (!lineOpened) {
            giveUp({port, e.what()}, e.SystemError == EBUSY || IsServerTurnedAway(e.SystemError));
            break;
          }
          if (OnProgress) OnProgress(port, speed);
          refuse(speed, e);
          continue;
        }
        if (OnProgress) OnProgress(port, speed);
      } else {
        if (OnProgress) OnProgress(port, speed);
        try {
          com.SetSpeed(speed);
        } catch (const ECommError& e) {
          if (cancelled()) break;  // a network line's settings were cut short
          refuse(speed, e);
          continue;
        }
      }
      try {
        if (EcrAnswers(com, Ecr)) {
          result.Found.push_back({port, speedOnServer ? 0 : speed});
          break;
        }
        if (const int gone = com.LineFailure(); gone != 0) {
          // The line went: the server closed it or turned this program away.
          std::string why = com.LineFailureText();
          if (why.empty()) why = std::strerror(gone);
          giveUp({port, why}, IsServerTurnedAway(gone));
          break;
        }
      } catch (const ECommError& e) {
        if (cancelled()) break;
        giveUp({port, e.what()}, false);  // the device went away: nothing more to try
        break;
      }
    }
    // A port that took no speed at all could not be used.
    if (!givenUp && !refused.empty() && refused.size() == speeds.size()) {
      const TPortTrouble trouble{port, refused.back().Message};
      result.Unusable.push_back(trouble);
      if (OnTrouble) OnTrouble(trouble, false);
    }
    result.RefusedSpeeds.insert(result.RefusedSpeeds.end(), refused.begin(), refused.end());
    // Freed already where an ECR answered; no further free message.
    com.Close(true);
    if (StopAtFirst && !result.Found.empty()) break;
  }
  result.Cancelled = cancelled();
  return result;
}

}  // namespace tallyra::link
