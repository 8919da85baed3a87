// File names on Windows: the program's names are UTF-8 (a report's name
// comes from code page 1250 and is converted), and the program's manifest
// makes UTF-8 the process's ANSI code page, so the letters reach the file
// system as letters.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "app/ReportFile.h"
#include "common/TempDir.h"

namespace tallyra::app {
namespace {

TEST(FileNames, TheProcessCodePageIsUtf8) { EXPECT_EQ(GetACP(), 65001u); }

TEST(FileNames, AReportNameWithPolishLettersIsSavedUnderThoseLetters) {
  testing::TempDir dir;
  const std::string folder = dir.Path().string();
  // "ŁÓDŹ.txt" in code page 1250, as the ECR names it.
  ASSERT_EQ(SaveReportLines(folder, "\xA3\xD3\x44\x8F.txt", {"A"}, false), TSaveResult::Saved);
  const std::filesystem::path wide = std::filesystem::path(dir.Path()) / L"\u0141\u00D3D\u0179.txt";
  EXPECT_TRUE(std::filesystem::exists(wide));
  EXPECT_EQ(std::filesystem::file_size(wide), 3u);
}

}  // namespace
}  // namespace tallyra::app
