// The exit statuses of tallyra-cli.
#pragma once

namespace tallyra::cli {

inline constexpr int kExitOk = 0;
/// Any failure; the system's message is on standard error.
inline constexpr int kExitFailure = 1;
/// Wrong arguments, or an input check of the report parameters failed.
inline constexpr int kExitUsage = 2;
/// Interrupted by Ctrl-C (128 + SIGINT); nothing was saved.
inline constexpr int kExitInterrupted = 130;

}  // namespace tallyra::cli
