// The interface of a communication object that carries the ECR block
// protocol over one serial port: take an ECR and read its answer, send a
// block and wait for its acknowledgement, receive a block, release the
// ECRs, and keep an idle line alive with noise. TSimpleComObject is the
// real one; tests put scripted fakes in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tallyra::link {

class TBasicCommunicationObject {
 public:
  /// Called inside TakeEcr when an answer block has passed its check,
  /// before it is acknowledged: sender, ECR number, the whole answer text,
  /// accept flag (arrives true; false refuses the answer: result 6).
  using TakeEvent = std::function<void(TBasicCommunicationObject& sender, std::uint8_t ecr,
                                       const std::string& answer, bool& accept)>;

  TBasicCommunicationObject() = default;
  virtual ~TBasicCommunicationObject() = default;
  TBasicCommunicationObject(const TBasicCommunicationObject&) = delete;
  TBasicCommunicationObject& operator=(const TBasicCommunicationObject&) = delete;

  /// Applies Speed and the fixed line settings to the open port.
  virtual void Configure() = 0;
  virtual void Open() = 0;
  /// Sends a free message unless `noFreeEcr`, stops the noise, closes.
  virtual void Close(bool noFreeEcr) = 0;
  virtual void StartNoise() = 0;
  virtual void StopNoise() = 0;
  /// Link result 0, 3, 4, 5 or 6.
  virtual int TakeEcr(int ecr, std::string& answer, int maxLength) = 0;
  virtual void FreeEcr() = 0;
  /// Link result 0, 1 or 3.
  virtual int SendBlock(const std::string& data) = 0;
  /// Link result 0, 1, 3 or 4; `firstWaitMs` counts from the latest write.
  virtual int GetBlock(std::string& data, int maxLength, std::uint32_t firstWaitMs) = 0;
  /// True when bytes were already coming in at the first take after the
  /// port was opened, before anything had asked the ECR for them: the ECR
  /// is still sending (a report whose read was cancelled, as a rule), and
  /// its takes go unanswered until it has finished. Safe from any thread.
  virtual bool LineBusyAtFirstTake() const { return false; }

  /// Stores ByteTime = 100000000 div baud and Speed, then Configure.
  /// Throws std::domain_error for 0 and stores nothing.
  void SetSpeed(std::int32_t baud);
  /// Milliseconds that `chars` characters take on the line:
  /// ceil(chars * ByteTime / 10000) in unsigned 32-bit arithmetic.
  std::uint32_t TransmitTime(std::uint32_t chars) const;

  std::int32_t Speed = 0;
  TakeEvent OnTake;
  /// Time of one ten-bit character in units of 0.1 us (10416 at 9600 baud).
  std::int32_t ByteTime = 0;
  /// The port's name as set, later the device path.
  std::string PortName;
};

}  // namespace tallyra::link
