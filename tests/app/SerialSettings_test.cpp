// The serial settings as a value: what Load reads is what Save wrote, a
// missing file is the defaults, and a refused save leaves the value and the
// file as they were. The file's keys and their forms are proven through the
// base form in TBaseFormCore_test.cpp.
#include "app/SerialSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/EIniFileException.h"
#include "common/Platform.h"
#include "common/TempDir.h"

namespace tallyra::app {
namespace {

using testing::TempDir;

// `text` with "\n" as the platform's own line end, as the settings file is
// written: LF on Linux, CR LF on Windows.
std::string WithTextLineEnds(const std::string& text) {
  std::string result;
  for (const char c : text) c == '\n' ? result += (testing::kOnWindows ? "\r\n" : "\n") : result += c;
  return result;
}

TEST(SerialSettingsTest, AMissingFileIsTheDefaults) {
  TempDir dir;
  const TSerialSettings loaded = TSerialSettings::Load(dir.File("tallyra.ini"));
  EXPECT_EQ(loaded.ComPort, "COM1");
  EXPECT_EQ(loaded.Speed, 38400);
  EXPECT_EQ(loaded.CheckSumSize, 4);
  EXPECT_EQ(loaded.Ecr, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("tallyra.ini")));
}

TEST(SerialSettingsTest, LoadReadsWhatSaveWrote) {
  TempDir dir;
  const std::string path = dir.File("tallyra.ini");
  TSerialSettings settings;
  settings.ComPort = "rfc2217://[::1]:2000";
  settings.Speed = 1200;
  settings.CheckSumSize = 2;
  settings.Ecr = 7;
  settings.Save(path);
  EXPECT_EQ(TempDir::Read(path),
            WithTextLineEnds("[Settings]\nCOM=rfc2217://[::1]:2000\nSpeed=1200\nCheckSum=2\nEcr=7\n"));
  EXPECT_EQ(TSerialSettings::Load(path), settings);

  // Saved again to the same file: the keys change in place.
  settings.Speed = 9600;
  settings.Save(path);
  EXPECT_EQ(TempDir::Read(path),
            WithTextLineEnds("[Settings]\nCOM=rfc2217://[::1]:2000\nSpeed=9600\nCheckSum=2\nEcr=7\n"));
}

TEST(SerialSettingsTest, ARefusedSaveChangesNeitherValueNorFile) {
  TempDir dir;
  const std::string path = dir.Write("tallyra.ini", "[Settings]\r\nCOM=COM5\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  TSerialSettings settings = TSerialSettings::Load(path);
  settings.ComPort = "COM7";
  const TSerialSettings before = settings;
  try {
    settings.Save(path);
    FAIL() << "no error";
  } catch (const EIniFileException& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
  }
  EXPECT_EQ(settings, before);
  EXPECT_EQ(TempDir::Read(path), "[Settings]\r\nCOM=COM5\r\n");
}

}  // namespace
}  // namespace tallyra::app
