// An ECR server on a scripted communication object for the fuzz targets:
// every take times out after a millisecond (a silent line), and every
// message the server hands to the application is checked for the
// properties that hold for any input.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "common/FakeComObject.h"
#include "ecrserver/ApiMessage.h"
#include "ecrserver/TEcrSrv.h"

namespace tallyra::fuzz {

class FuzzServer final {
 public:
  /// `eventsOnly`: every message must name an ECR in 1..99 (no request
  /// with another number is made).
  FuzzServer(std::uint8_t options, std::uint8_t mode, bool eventsOnly) : eventsOnly_(eventsOnly) {
    ecrserver::TEcrSrvSetup setup;
    setup.MakeCom = [] {
      auto com = std::make_unique<testing::FakeComObject>();
      com->SetExchangeDelay(std::chrono::milliseconds(1));
      return com;
    };
    setup.DestroyPauseMs = 0;
    srv = std::make_unique<ecrserver::TEcrSrv>(
        "ttyFUZZ", 9600, 3, options, mode, this,
        [this](void* owner, std::uint16_t client, const std::string& message) {
          FUZZ_CHECK(owner == this);
          Check(client, message);
        },
        std::move(setup));
  }

  /// A request; only the errors of attaching an ECR may come out of it.
  void Request(std::uint16_t client, const std::string& message) {
    request_ = message;
    try {
      srv->ProcessApiMessage(client, message);
    } catch (const std::runtime_error&) {
      // Too many ECRs, or a one-ECR server that serves another one.
    }
  }

  std::unique_ptr<ecrserver::TEcrSrv> srv;
  std::size_t messages = 0;

 private:
  void Check(std::uint16_t client, const std::string& message) {
    ++messages;
    FUZZ_CHECK(client != 0);
    FUZZ_CHECK(message.size() <= ecrserver::kApiMessageMax);
    const ecrserver::TApiMessage m = ecrserver::SplitApiMessage(message);
    if (eventsOnly_) FUZZ_CHECK(m.Ecr >= 1 && m.Ecr <= 99);
    // The monitor's copy of a request is the request as it came, malformed
    // or not; everything the server builds itself has its five header bytes
    // and splits and builds back.
    if (message != request_) {
      FUZZ_CHECK(message.size() >= 5);
      FUZZ_CHECK(ecrserver::BuildApiMessage(m.Set, m.Code, m.Ecr, m.Result, m.Text1, m.Text2) ==
                 message);
    }
  }

  const bool eventsOnly_;
  std::string request_;  // the request being handled
};

}  // namespace tallyra::fuzz
