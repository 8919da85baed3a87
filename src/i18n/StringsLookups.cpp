/*
 * Keeps the one living recorder in a global pointer under a mutex: the constructor registers it
 * and refuses a second, and the destructor clears it. Note first looks at an atomic flag so that
 * lookups with no recorder take no lock. It then locks the global mutex before the recorder's own.
 */
#include "i18n/StringsLookups.h"

#include <atomic>
#include <stdexcept>

namespace tallyra::i18n {
namespace {

std::mutex gRecorderMutex;
TStringsLookupRecorder* gRecorder = nullptr;  // guarded by gRecorderMutex
std::atomic<bool> gRecording{false};          // a cheap look before the lock

}  // namespace

TStringsLookupRecorder::TStringsLookupRecorder() {
  std::lock_guard<std::mutex> guard(gRecorderMutex);
  if (gRecorder != nullptr) throw std::logic_error("a strings lookup recorder is already recording");
  gRecorder = this;
  gRecording = true;
}

TStringsLookupRecorder::~TStringsLookupRecorder() {
  std::lock_guard<std::mutex> guard(gRecorderMutex);
  gRecorder = nullptr;
  gRecording = false;
}

std::set<TStringsKey> TStringsLookupRecorder::Keys() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return keys_;
}

void TStringsLookupRecorder::Note(const std::string& section, const std::string& key) {
  if (!gRecording) return;
  std::lock_guard<std::mutex> guard(gRecorderMutex);
  // The recorder may have gone since the flag was read.
  if (gRecorder == nullptr) return;
  std::lock_guard<std::mutex> keysGuard(gRecorder->mutex_);
  gRecorder->keys_.emplace(section, key);
}

}  // namespace tallyra::i18n
