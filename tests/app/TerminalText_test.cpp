#include "app/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyra::app {
namespace {

using namespace std::string_literals;

struct ControlCase {
  const char* name;
  std::string line;   // UTF-8, as printed before
  std::string shown;  // as a terminal gets it
};

class VisibleControlsTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(VisibleControlsTest, ShowsWhatATerminalWouldActOn) {
  EXPECT_EQ(VisibleControls(GetParam().line), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, VisibleControlsTest,
    ::testing::Values(
        ControlCase{"PlainAndNationalLettersKept", "SUMA \xC5\x81\xC4\x84" "CZNA 12.50", "SUMA \xC5\x81\xC4\x84" "CZNA 12.50"},
        ControlCase{"TabKept", "A\tB", "A\tB"},
        // ESC [ 2 J would clear the screen.
        ControlCase{"EscapeSequence", "\x1B[2J", "^[[2J"},
        // ESC ] 0 ; title BEL would set the window's title.
        ControlCase{"TitleAndBell", "\x1B]0;x\x07", "^[]0;x^G"},
        ControlCase{"NulDoesNotEndTheLine", "AB\0CD"s, "AB^@CD"},
        ControlCase{"CarriageReturnAndOthers", "A\rB\x01\x1F", "A^MB^A^_"},
        ControlCase{"Delete", "A\x7F", "A^?"},
        ControlCase{"C1Controls", "A\xC2\x9B" "B\xC2\x80", "A\xEF\xBF\xBD" "B\xEF\xBF\xBD"},
        ControlCase{"NoBreakSpaceIsNoC1Control", "A\xC2\xA0" "B", "A\xC2\xA0" "B"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyra::app
