// The simulated ECR in a process of its own, so that the CPU time the
// benchmark process uses is Tallyra's alone. The child runs a TSimEcr,
// hands back the port path, and ends when this object goes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "sim/TSimEcr.h"

namespace tallyra::bench {

class SimProcess final {
 public:
  using Prepare = std::function<void(sim::TSimEcr&)>;
  using Summary = std::function<std::string(const sim::TSimEcr&)>;

  /// Forks (call it while this process runs no other thread). In the
  /// child: makes a TSimEcr with `options`, runs `prepare` on it, then
  /// reports its port path. Throws std::runtime_error when the child
  /// could not start its simulator. `summary` runs in the child when it is
  /// told to end; Finish returns its text.
  explicit SimProcess(sim::TSimOptions options, Prepare prepare = {}, Summary summary = {});
  /// Ends the child and waits for it.
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& PortPath() const { return portPath_; }
  /// Ends the child and waits for it; the text of the summary.
  std::string Finish();

 private:
  pid_t child_ = -1;
  int control_ = -1;  // closing it tells the child to end
  int result_ = -1;   // the child's summary comes back here
  std::string portPath_;
};

}  // namespace tallyra::bench
