#include "burn/BurnFlow.h"

#include <sys/stat.h>

#include "burn/CDBurn_TLB.h"
#include "burn/EOleSysError.h"

namespace tallyra::burn {

std::uint8_t GetWindowsVersion(const std::optional<TOSVersionInfo>& info) {
  if (!info) return kWinUnknown;
  const std::uint32_t major = info->dwMajorVersion;
  const std::uint32_t minor = info->dwMinorVersion;
  if (info->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && major == 4) {
    if (minor == 0) return kWin95;
    if (minor == 10) return info->szCSDVersion.size() >= 2 && info->szCSDVersion[1] == 'A' ? kWin98SE : kWin98;
    if (minor == 90) return kWinMe;
  } else if (info->dwPlatformId == VER_PLATFORM_WIN32_NT) {
    if (major >= 1 && major <= 4) return kWinNT4;
    if (major == 5 && minor == 0) return kWin2000;
    if (major == 5 && minor == 1) return kWinXP;
    if (major == 6 && minor == 0) return kWinVista;
    if (major == 6 && minor == 1) return kWin7;
  }
  return kWinUnknown;
}

std::uint8_t GetWindowsVersion() { return GetWindowsVersion(std::nullopt); }

namespace {

TBurnerChoice WithBurnButton(TBurnPath path) {
  TBurnerChoice choice;
  choice.path = path;
  choice.showBurnButton = true;
  choice.installComBurner = path == TBurnPath::ComBurner;
  return choice;
}

TBurnerChoice WithoutBurnButton() {
  TBurnerChoice choice;
  choice.printLeft = kPrintLeftWithoutBurn;
  choice.exitLeft = kExitLeftWithoutBurn;
  return choice;
}

}  // namespace

TBurnerChoice ChooseBurnerForWindowsVersion(std::uint8_t versionCode) {
  if (versionCode == kWinXP) return WithBurnButton(TBurnPath::ShellBurner);
  if (versionCode == kWinVista || versionCode == kWin7) return WithBurnButton(TBurnPath::ComBurner);
  return WithoutBurnButton();
}

TBurnerChoice ChooseBurner(bool recorderPresent) {
  return recorderPresent ? WithBurnButton(TBurnPath::ShellBurner) : WithoutBurnButton();
}

void InstallComBurner() {}

TBurnOutcome BurnFileWithComBurner(const std::string& path, const TBurnServiceOptions& options) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return {false, "No such file: " + path};
  }
  CDBurn_TLB::TCDBurner burner(options);
  try {
    burner.Connect();
  } catch (const EOleSysError& error) {
    return {false, std::string("Cannot burn: ") + error.what()};
  }
  CDBurn_TLB::_CDBurner& component = burner.DefaultInterface();
  const std::string device = component.DeviceName();
  if (device.empty()) return {false, "No CD recorder found"};
  if (burner.FileForWrite(path) != 0) return {false, "Cannot stage " + path + ": " + component.LastMessage()};
  if (burner.Burn(0) != 0) return {false, "Burn failed: " + component.LastMessage()};
  return {true, "Burnt " + path + " to " + device};
}

}  // namespace tallyra::burn
