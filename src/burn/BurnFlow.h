// How the main window burns: which burner it uses and whether it offers
// burning at all, and the burn of one file through the burning component
// that the command line runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "burn/TCDBurnService.h"

namespace tallyra::burn {

// --- Windows version classification ---------------------------------------

inline constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

/// The fields of an operating-system version answer that count.
struct TOSVersionInfo {
  std::uint32_t dwMajorVersion = 0;
  std::uint32_t dwMinorVersion = 0;
  std::uint32_t dwPlatformId = 0;
  std::string szCSDVersion;  // the service-pack text
};

/// Version codes.
inline constexpr std::uint8_t kWinUnknown = 0;
inline constexpr std::uint8_t kWin95 = 1;
inline constexpr std::uint8_t kWin98 = 2;
inline constexpr std::uint8_t kWin98SE = 3;
inline constexpr std::uint8_t kWinNT4 = 4;
inline constexpr std::uint8_t kWinMe = 5;
inline constexpr std::uint8_t kWin2000 = 6;
inline constexpr std::uint8_t kWinXP = 7;
inline constexpr std::uint8_t kWinVista = 8;
inline constexpr std::uint8_t kWin7 = 9;

/// The version code of a version answer; 0 when the query failed (no
/// answer) or nothing matches.
std::uint8_t GetWindowsVersion(const std::optional<TOSVersionInfo>& info);
/// This system's code: always 0, there is no Windows version to ask for.
std::uint8_t GetWindowsVersion();

// --- Start-up decision ------------------------------------------------------

enum class TBurnPath {
  None,         // no burn command
  ShellBurner,  // BurnWithShellBurner with the cdburner component
  ComBurner,    // BurnWithComBurner with the burning component
};

/// Where Print and Exit go when the burn button is hidden.
inline constexpr int kPrintLeftWithoutBurn = 218;
inline constexpr int kExitLeftWithoutBurn = 328;

struct TBurnerChoice {
  TBurnPath path = TBurnPath::None;
  /// Show btnBurnCD (and give acBurn the path's handler).
  bool showBurnButton = false;
  /// New left positions of btnPrint and btnExit; set only when the burn
  /// button is hidden, so that the tool bar has no gap.
  std::optional<int> printLeft;
  std::optional<int> exitLeft;
  /// Run InstallComBurner at start-up.
  bool installComBurner = false;
};

/// The choice by Windows version code: 7 the shell burner, 8 and 9 the
/// burning component, anything else no burning.
TBurnerChoice ChooseBurnerForWindowsVersion(std::uint8_t versionCode);
/// The choice on this system, from the burning service: with a recorder
/// (the shell burner component is equipped) the shell burner, else none.
TBurnerChoice ChooseBurner(bool recorderPresent);

/// Makes the burning component available to the program. It is part of
/// the program here, so there is nothing to write or register.
void InstallComBurner();

// --- One file through the burning component ---------------------------------

struct TBurnOutcome {
  bool ok = false;
  /// What happened, in a line for the user.
  std::string message;
};

/// Burns the file at `path` through CDBurn_TLB::TCDBurner: connect,
/// FileForWrite, Burn, release. Returns when the burn has ended. Fails
/// (ok false) when the file is missing, the component cannot be created,
/// there is no recorder, the file cannot be staged or the burn fails.
TBurnOutcome BurnFileWithComBurner(const std::string& path, const TBurnServiceOptions& options);

// --- Reports with their evidence ------------------------------------------

/// The files a burn of `paths` puts on the disc besides its index: each
/// path in order, and beside a report NAME.txt its raw copy NAME.bin (and
/// beside a NAME.bin its report) when that file is there; each file once.
/// A file named SHA256SUMS or README.txt is left out (`leftOut` gets it):
/// the disc gets its own.
std::vector<std::string> DiscFilesFor(const std::vector<std::string>& paths, std::vector<std::string>& leftOut);

/// Burns reports as evidence: DiscFilesFor(paths) are copied into a
/// private temporary folder with a README.txt and a SHA256SUMS of them all
/// (WriteDiscIndex), and that set goes through the burning component
/// (connect, FileForWrite for each, Burn) under a volume name made from
/// the first report's name (DiscVolumeName). Fails (ok false) as
/// BurnFileWithComBurner does, and when two files have the same name;
/// files staged before a failure are taken out of the staging folder
/// again.
TBurnOutcome BurnReportsWithComBurner(const std::vector<std::string>& paths, TBurnServiceOptions options);

}  // namespace tallyra::burn
