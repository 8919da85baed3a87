/*
 * Tests the port list helpers. They sort port names as text without regard to case and insert a
 * name at its sorted place. They find a name by a case-insensitive match, then by its device. They
 * also cover the fixed speed table with its two lookups and the status bar text.
 */
#include "app/PortList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyra::app {
namespace {

using Names = std::vector<std::string>;

// The order is text order, not numeric: COM10 comes before COM3 and ttyS1 before ttyUSB0. The sort
// is stable, so names equal but for case keep their input order.
TEST(SortPortNames, SortsAsTextsWithoutRegardToCase) {
  struct Case {
    Names in;
    Names out;
  };
  const Case cases[] = {
      {{"COM1", "COM3", "COM10"}, {"COM1", "COM10", "COM3"}},
      {{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyS0"},
       {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"}},
      // Case does not matter, and names equal but for case keep their order.
      {{"com2", "COM1", "Com2", "COM2"}, {"COM1", "com2", "Com2", "COM2"}},
      {{"b", "a", "B", "A"}, {"a", "A", "b", "B"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SortPortNames(c.in), c.out);
}

// The return value is the index where the name went. A name equal to an existing one but for case
// goes after it, as com1 after COM1.
TEST(InsertPortName, PutsTheNameWhereTheSortedOrderHasIt) {
  struct Case {
    Names ports;
    const char* name;
    int index;
    Names after;
  };
  const Case cases[] = {
      {{"/dev/ttyS0", "/dev/ttyS1"}, "/dev/pts/4", 0, {"/dev/pts/4", "/dev/ttyS0", "/dev/ttyS1"}},
      {{"/dev/ttyS0", "/dev/ttyS1"}, "/dev/ttyS10", 2, {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS10"}},
      {{"COM1", "COM3"}, "com2", 1, {"COM1", "com2", "COM3"}},
      {{"COM1"}, "com1", 1, {"COM1", "com1"}},
      {{}, "/dev/serial/by-id/usb-FTDI-if00", 0, {"/dev/serial/by-id/usb-FTDI-if00"}},
  };
  for (const Case& c : cases) {
    Names ports = c.ports;
    EXPECT_EQ(InsertPortName(ports, c.name), c.index) << c.name;
    EXPECT_EQ(ports, c.after) << c.name;
  }
}

// A case-insensitive text match comes first. Failing that, both names are compared as devices, so
// COM1 finds /dev/ttyS0 and "/dev/ttyACM0" finds the bare "ttyACM0". No match, and an empty name,
// give -1.
TEST(FindPortIndex, MatchesWithoutCaseThenByDevice) {
  const Names ports{"/dev/ttyS0", "/dev/ttyUSB0", "COM2", "ttyACM0"};
  struct Case {
    const char* name;
    int index;
  };
  const Case cases[] = {
      {"com2", 2},          {"COM2", 2},
      {"/DEV/TTYUSB0", 1},  // case alone is enough
      {"COM1", 0},          // the device of COM1 is /dev/ttyS0
      {"/dev/ttyACM0", 3},  // a bare name is a device under /dev
      {"COM9", -1},         {"", -1}, {"/dev/ttyS00", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPortIndex(ports, c.name), c.index) << c.name;
  EXPECT_EQ(FindPortIndex({}, "COM1"), -1);
}

// The table holds eight speeds from 1200 to 38400.
TEST(PortSpeeds, TableOrderLookupAndText) {
  EXPECT_EQ(kPortSpeeds, (std::array<std::int32_t, 8>{1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400}));
  for (std::size_t i = 0; i < kPortSpeeds.size(); ++i) {
    EXPECT_EQ(FindSpeedIndex(kPortSpeeds[i]), static_cast<int>(i));
    EXPECT_EQ(SpeedOfText(std::to_string(kPortSpeeds[i])), kPortSpeeds[i]);
  }
  // Any other speed has no index. SpeedOfText gives 0 for text that is not exactly a number,
  // including a trailing blank and a number too large for 32 bits.
  for (std::int32_t speed : {57600, 0, -1, 115200}) EXPECT_EQ(FindSpeedIndex(speed), -1) << speed;
  for (const char* text : {"", "96OO", "9600 ", "x", "99999999999"}) EXPECT_EQ(SpeedOfText(text), 0) << text;
}

// The port name is copied in as text, not used as a format, so "%s" shows as it is.
TEST(PortStatusText, OneBlankAfterEachColon) {
  EXPECT_EQ(PortStatusText("COM1", 38400), "Serial port: COM1 Speed: 38400");
  EXPECT_EQ(PortStatusText("/dev/ttyUSB0", 9600), "Serial port: /dev/ttyUSB0 Speed: 9600");
  EXPECT_EQ(PortStatusText("%s", 1200), "Serial port: %s Speed: 1200");
}

}  // namespace
}  // namespace tallyra::app
