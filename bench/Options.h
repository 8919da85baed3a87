// What the benchmark program was asked to do (see Usage in main.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tallyra::bench {

struct TOptions {
  /// Runs of each line figure; the table gives their median.
  int Runs = 3;
  /// Data bytes of the reader's ingest stream.
  std::size_t IngestBytes = 8u << 20;
  /// What showing one status text costs the presenter, in microseconds.
  int ShowCostUs = 1000;
  /// Seconds of the polling figure.
  int PollSeconds = 10;
  /// The command-line program; empty: tallyra-cli beside this program.
  std::string CliPath;
  /// The desktop list figure's program; empty: tallyra-bench-gui beside
  /// this program.
  std::string GuiBenchPath;
  /// Figure groups to run (crc, decode, ingest, cli, long, poll, list,
  /// detect, windows, many); empty: all.
  std::vector<std::string> Only;

  bool Wants(const std::string& group) const;
};

}  // namespace tallyra::bench
