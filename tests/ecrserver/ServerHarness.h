// A server on a scripted communication object, with an inbox that records
// every message the server hands to the application, and helpers to make
// requests and wait for what comes back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/FakeComObject.h"
#include "ecrserver/ApiMessage.h"
#include "ecrserver/TEcrSrv.h"

namespace tallyra::ecrserver::testing {

using Reply = tallyra::testing::FakeComObject::Reply;

/// One message as the application received it.
struct Received {
  ClientId Client = 0;
  TApiMessage Msg;
};

inline bool operator==(const TApiMessage& a, const TApiMessage& b) {
  return a.Set == b.Set && a.Code == b.Code && a.Ecr == b.Ecr && a.Result == b.Result &&
         a.Text1 == b.Text1 && a.Text2 == b.Text2;
}
inline std::ostream& operator<<(std::ostream& out, const TApiMessage& m) {
  return out << "(" << int(m.Set) << ", " << int(m.Code) << ", " << int(m.Ecr) << ", "
             << int(m.Result) << ", \"" << m.Text1 << "\", \"" << m.Text2 << "\")";
}
inline bool operator==(const Received& a, const Received& b) {
  return a.Client == b.Client && a.Msg == b.Msg;
}
inline std::ostream& operator<<(std::ostream& out, const Received& r) {
  return out << "to " << r.Client << ": " << r.Msg;
}

/// The message (set, code, ecr, result, text1, text2) for client `client`.
inline Received To(ClientId client, int set, int code, int ecr, int result,
                   const std::string& text1 = {}, const std::string& text2 = {}) {
  Received r;
  r.Client = client;
  r.Msg.Set = static_cast<std::uint8_t>(set);
  r.Msg.Code = static_cast<std::uint8_t>(code);
  r.Msg.Text1Len = static_cast<std::uint8_t>(text1.size());
  r.Msg.Ecr = static_cast<std::uint8_t>(ecr);
  r.Msg.Result = static_cast<std::uint8_t>(result);
  r.Msg.Text1 = text1;
  r.Msg.Text2 = text2;
  return r;
}

/// Messages from the server, in the order the callback got them; any
/// thread may add, the test thread waits.
class Inbox final {
 public:
  void Add(ClientId client, const std::string& message) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      received_.push_back({client, SplitApiMessage(message)});
    }
    changed_.notify_all();
  }
  std::vector<Received> All() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
  }
  /// Everything so far, leaving the inbox empty.
  std::vector<Received> Take() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Received> taken;
    taken.swap(received_);
    return taken;
  }
  bool WaitForCount(std::size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Received> received_;
};

/// Hands every call to a shared scripted object, so that a test can still
/// read the calls after the server (the proxy's owner) has gone.
class ComProxy final : public link::TBasicCommunicationObject {
 public:
  explicit ComProxy(std::shared_ptr<tallyra::testing::FakeComObject> fake)
      : fake_(std::move(fake)) {
    fake_->OnTake = [this](TBasicCommunicationObject&, std::uint8_t ecr,
                           const std::string& answer, bool& accept) {
      if (OnTake) OnTake(*this, ecr, answer, accept);
    };
  }
  ~ComProxy() override { fake_->OnTake = nullptr; }
  void Configure() override { fake_->Configure(); }
  void Open() override { fake_->Open(); }
  void Close(bool noFreeEcr) override { fake_->Close(noFreeEcr); }
  void StartNoise() override { fake_->StartNoise(); }
  void StopNoise() override { fake_->StopNoise(); }
  int TakeEcr(int ecr, std::string& answer, int maxLength) override {
    return fake_->TakeEcr(ecr, answer, maxLength);
  }
  void FreeEcr() override { fake_->FreeEcr(); }
  int SendBlock(const std::string& data) override { return fake_->SendBlock(data); }
  int GetBlock(std::string& data, int maxLength, std::uint32_t firstWaitMs) override {
    return fake_->GetBlock(data, maxLength, firstWaitMs);
  }

 private:
  std::shared_ptr<tallyra::testing::FakeComObject> fake_;
};

/// What a harness server is made with.
struct HarnessOptions {
  std::uint8_t Options = 0;
  std::uint8_t Mode = 1;
  int CodeTable = 3;
  std::int32_t Speed = 9600;
  std::uint32_t OnlineAnswerWaitMs = 6000;
};

/// A server in mode 1 (unless told otherwise) on a scripted line. Silent
/// ECRs answer every take with a time-out after a millisecond, so polling
/// goes on at a gentle pace.
class ServerHarness {
 public:
  explicit ServerHarness(HarnessOptions options = {})
      : fake(std::make_shared<tallyra::testing::FakeComObject>()) {
    fake->SetExchangeDelay(std::chrono::milliseconds(1));
    TEcrSrvSetup setup;
    setup.MakeCom = [f = fake] { return std::make_unique<ComProxy>(f); };
    setup.PollTimings.OnlineAnswerWaitMs = options.OnlineAnswerWaitMs;
    setup.DestroyPauseMs = 0;
    srv = std::make_unique<TEcrSrv>(
        "COM1", options.Speed, options.CodeTable, options.Options, options.Mode, this,
        [this](void* owner, ClientId client, const std::string& message) {
          EXPECT_EQ(owner, this);
          inbox.Add(client, message);
          if (onMessage) onMessage(client, message);
        },
        setup);
  }
  virtual ~ServerHarness() { srv.reset(); }

  /// Request (set, code, ecr) with `text2` from `client`.
  void Request(int set, int code, int ecr, const std::string& text2 = {},
               ClientId client = 1) {
    srv->ProcessApiMessage(client, BuildApiMessage(static_cast<std::uint8_t>(set),
                                                   static_cast<std::uint8_t>(code),
                                                   static_cast<std::uint8_t>(ecr), 0, {}, text2));
  }
  /// The request's messages, leaving the inbox empty.
  std::vector<Received> Ask(int set, int code, int ecr, const std::string& text2 = {},
                            ClientId client = 1) {
    inbox.Take();
    Request(set, code, ecr, text2, client);
    return inbox.Take();
  }
  /// The Result of the answer to `client` of request (set, code, ecr), or
  /// nothing when there was none.
  std::optional<int> ResultOf(int set, int code, int ecr, const std::string& text2 = {},
                              ClientId client = 1) {
    for (const Received& r : Ask(set, code, ecr, text2, client)) {
      if (r.Client == client) return r.Msg.Result;
    }
    return std::nullopt;
  }
  /// Takes SET `set` of ECR `ecr` for `client`; fails the test otherwise.
  void Take(int set, int ecr, ClientId client = 1) {
    ASSERT_EQ(ResultOf(set, 1, ecr, {}, client), std::optional<int>(0))
        << "take of SET " << set << " of ECR " << ecr;
  }

  /// Waits until the calls recorded from position `from` on contain `call`.
  bool WaitForCall(const std::string& call, std::size_t from = 0) {
    return fake->WaitFor([&](const std::vector<std::string>& calls) {
      return from <= calls.size() &&
             std::find(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), call) !=
                 calls.end();
    });
  }
  /// Waits until the poll thread has finished the cycle in progress and
  /// taken `ecr` twice more (so anything scripted before has been used).
  bool WaitForTwoMoreTakes(int ecr) {
    const std::size_t from = fake->Calls().size();
    const std::string take = "take " + std::to_string(ecr);
    return fake->WaitFor([&](const std::vector<std::string>& calls) {
      return std::count(calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())),
                        calls.end(), take) >= 2;
    });
  }
  std::vector<std::string> Sends() const {
    std::vector<std::string> sends;
    for (const std::string& call : fake->Calls()) {
      if (call.rfind("send ", 0) == 0) sends.push_back(call.substr(5));
    }
    return sends;
  }

  std::shared_ptr<tallyra::testing::FakeComObject> fake;
  Inbox inbox;
  /// Runs inside the callback after the message is recorded.
  std::function<void(ClientId, const std::string&)> onMessage;
  std::unique_ptr<TEcrSrv> srv;
};

}  // namespace tallyra::ecrserver::testing
