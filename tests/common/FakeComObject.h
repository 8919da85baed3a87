// A scripted communication object for tests of the poll threads and the
// ECR server: each exchange returns the next scripted reply (or a default)
// and every call is recorded, in order, as a short text:
//   "open", "close", "close nofree", "noise on", "noise off", "free",
//   "take <ecr>", "send <data>", "get <maxLength> <firstWaitMs>".
// All operations are thread-safe; scripts may be changed while a poll
// thread runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/ECommError.h"
#include "link/LinkResult.h"
#include "link/TBasicCommunicationObject.h"

namespace tallyra::testing {

class FakeComObject final : public link::TBasicCommunicationObject {
 public:
  /// One scripted outcome: the link result, the text delivered (answer of
  /// a take or block of GetBlock) and an optional action run inside the
  /// call, on the caller's thread, before it returns (to simulate a read
  /// error that closes the port, an answer arriving meanwhile, ...).
  struct Reply {
    int result = link::kLinkTimeOut;
    std::string text;
    std::function<void()> action;
  };

  /// `open`: start with the port open, as if Open had been called.
  explicit FakeComObject(bool open = false) : open_(open) {}

  // --- scripting -----------------------------------------------------

  /// Queues the reply to the next take of `ecr`. A reply with result 0
  /// goes through OnTake first, as the real object does; a refusal there
  /// turns it into 6 (the text is delivered either way).
  void ScriptTake(int ecr, Reply reply) { Locked([&] { takes_[ecr].push_back(std::move(reply)); }); }
  /// The reply of every take of `ecr` once its queue is used up (at first:
  /// a time-out, as from a silent ECR).
  void SetTakeDefault(int ecr, Reply reply) { Locked([&] { takeDefaults_[ecr] = std::move(reply); }); }
  /// Queues the reply to the next SendBlock (only its result and action count).
  void ScriptSend(Reply reply) { Locked([&] { sends_.push_back(std::move(reply)); }); }
  /// The result of SendBlock once its queue is used up (at first 0).
  void SetSendDefault(int result) { Locked([&] { sendDefault_ = result; }); }
  /// Queues the reply to the next GetBlock.
  void ScriptGet(Reply reply) { Locked([&] { gets_.push_back(std::move(reply)); }); }
  /// The reply of GetBlock once its queue is used up (at first a time-out).
  void SetGetDefault(Reply reply) { Locked([&] { getDefault_ = std::move(reply); }); }
  /// After `count` more exchanges (take, free, send, get) every further
  /// one throws ECommError("Script ended"): a poll loop then ends, so a
  /// test can assert its exact sequence of calls.
  void FailAfter(std::size_t count) { Locked([&] { exchangesLeft_ = count; }); }
  /// Each take, send and get lasts this long, as the line would make it.
  void SetExchangeDelay(std::chrono::milliseconds delay) { Locked([&] { delay_ = delay; }); }
  /// What LineBusyAtFirstTake answers (at first false).
  void SetLineBusyAtFirstTake(bool busy) { Locked([&] { lineBusy_ = busy; }); }

  // --- inspection ----------------------------------------------------

  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
  }
  void ClearCalls() { Locked([&] { calls_.clear(); }); }
  /// Records `text` among the calls, so that a test can put the events it
  /// observes in line with the exchanges.
  void Note(const std::string& text) { Locked([&] { RecordLocked(text); }); }
  /// Waits until at least `count` calls have been recorded.
  bool WaitForCalls(std::size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
  }
  /// Waits until `predicate`(calls) holds.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return predicate(calls_); });
  }
  bool IsOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_;
  }

  // --- TBasicCommunicationObject ---------------------------------------

  void Configure() override {}
  void Open() override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (open_) throw link::ECommError("Port already open");
    open_ = true;
    RecordLocked("open");
  }
  void Close(bool noFreeEcr) override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) return;
    if (!noFreeEcr) RecordLocked("free");
    open_ = false;
    RecordLocked(noFreeEcr ? "close nofree" : "close");
  }
  bool LineBusyAtFirstTake() const override {
    std::lock_guard<std::mutex> guard(mutex_);
    return lineBusy_;
  }
  void StartNoise() override { Locked([&] { RecordLocked("noise on"); }); }
  void StopNoise() override { Locked([&] { RecordLocked("noise off"); }); }

  int TakeEcr(int ecr, std::string& answer, int maxLength) override {
    answer.clear();
    Reply reply = Exchange("take " + std::to_string(ecr), [&] {
      auto& queue = takes_[ecr];
      if (!queue.empty()) {
        Reply next = std::move(queue.front());
        queue.pop_front();
        return next;
      }
      auto found = takeDefaults_.find(ecr);
      return found != takeDefaults_.end() ? found->second : Reply{};
    });
    int result = reply.result;
    if (result == link::kLinkOk && OnTake) {
      bool accept = true;
      OnTake(*this, static_cast<std::uint8_t>(ecr), reply.text, accept);
      if (!accept) result = link::kLinkRefused;
    }
    if (result == link::kLinkOk || result == link::kLinkRefused)
      answer = reply.text.substr(0, static_cast<std::size_t>(std::max(maxLength, 0)));
    if (reply.action) reply.action();
    return result;
  }
  void FreeEcr() override { Exchange("free", [] { return Reply{}; }); }
  int SendBlock(const std::string& data) override {
    Reply reply = Exchange("send " + data, [&] {
      if (sends_.empty()) return Reply{sendDefault_, {}, {}};
      Reply next = std::move(sends_.front());
      sends_.pop_front();
      return next;
    });
    if (reply.action) reply.action();
    return reply.result;
  }
  int GetBlock(std::string& data, int maxLength, std::uint32_t firstWaitMs) override {
    data.clear();
    Reply reply = Exchange("get " + std::to_string(maxLength) + " " + std::to_string(firstWaitMs), [&] {
      if (gets_.empty()) return getDefault_;
      Reply next = std::move(gets_.front());
      gets_.pop_front();
      return next;
    });
    if (reply.result == link::kLinkOk)
      data = reply.text.substr(0, static_cast<std::size_t>(std::max(maxLength, 0)));
    if (reply.action) reply.action();
    return reply.result;
  }

 private:
  template <class F>
  void Locked(F&& f) {
    std::lock_guard<std::mutex> guard(mutex_);
    f();
  }
  void RecordLocked(std::string call) {
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  // Records the call and picks its reply; throws as the real object does
  // on a closed port, or when the script has ended.
  template <class Pick>
  Reply Exchange(const std::string& call, Pick&& pick) {
    std::chrono::milliseconds delay{0};
    Reply reply;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!open_) throw link::ECommError("Port not open");
      if (exchangesLeft_) {
        if (*exchangesLeft_ == 0) throw link::ECommError("Script ended");
        --*exchangesLeft_;
      }
      RecordLocked(call);
      reply = pick();
      if (call != "free") delay = delay_;
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    return reply;
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool open_;
  bool lineBusy_ = false;
  std::vector<std::string> calls_;
  std::map<int, std::deque<Reply>> takes_;
  std::map<int, Reply> takeDefaults_;
  std::deque<Reply> sends_;
  int sendDefault_ = link::kLinkOk;
  std::deque<Reply> gets_;
  Reply getDefault_;
  std::optional<std::size_t> exchangesLeft_;
  std::chrono::milliseconds delay_{0};
};

}  // namespace tallyra::testing
