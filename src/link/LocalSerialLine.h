// A line on a serial port of this machine: the termios port layer as it
// stands.
#pragma once

#include "link/Line.h"
#include "link/SerialPort.h"

namespace tallyra::link {

class LocalSerialLine final : public Line {
 public:
  PortError Open(const std::string& path) override { return port_.Open(path); }
  PortError Configure(std::uint32_t baud) override { return port_.Configure(baud); }
  PortError SetInputQueue(std::size_t bytes) override { return port_.SetInputQueue(bytes); }
  PortError Purge(SerialPort::PurgeWhat what) override { return port_.Purge(what); }
  long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) override {
    return port_.Read(buffer, max, timeoutMs);
  }
  PortError Write(const std::uint8_t* data, std::size_t size) override { return port_.Write(data, size); }
  void Close() override { port_.Close(); }
  bool IsOpen() const override { return port_.IsOpen(); }

 private:
  SerialPort port_;
};

}  // namespace tallyra::link
