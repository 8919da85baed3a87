#include "sim/ReportStream.h"

#include <stdexcept>

namespace tallyra::sim {

std::uint32_t ReportSum(std::string_view data) {
  std::uint32_t sum = 0;
  for (unsigned char byte : data) sum += byte;
  return sum;
}

std::string BuildReportStream(std::string_view data, int checkSumSize, bool wrongSum) {
  if (checkSumSize != 2 && checkSumSize != 4) {
    throw std::invalid_argument("report check sum size must be 2 or 4");
  }
  std::uint32_t sum = ReportSum(data);
  if (wrongSum) sum += 1;
  std::string stream(data);
  for (int shift = (checkSumSize - 1) * 8; shift >= 0; shift -= 8) {
    stream += static_cast<char>((sum >> shift) & 0xFF);
  }
  stream.append(kReportEndMarkLength, '\x0A');
  return stream;
}

std::string SampleReportData() {
  // ECR characters of code table 3 used below:
  //   0x24/0x26 A-ogonek, 0x27 Z-dot, 0x28 E-ogonek, 0x29 L-stroke,
  //   0x5B C-acute, 0x5C N-acute, 0x5D O-acute, 0x5E S-acute, 0x5F Z-acute;
  //   0xC1..0xDA and 0xE1..0xFA are the capitals A..Z with the high bit.
  // Markers: '@' prints as a blank, 0x82..0x84 switch the printer's font
  // and are dropped on screen, 0x85 is the currency sign " PL ".
  static const char kLines[] =
      "FM-REPORT-000123-Z0012-0040\r\n"
      "@@@@@@RAPORT OKRESOWY PE)NY@@@@@@\r\n"    // PELNY, L-stroke
      "\x82Z NR 0012 - 0040\x83\r\n"
      "OD 05.03.2009 DO 17.04.2009\r\n"
      "--------------------------------\r"        // ended by CR alone
      "SPRZEDA' OPODATKOWANA A@@@@@@12.50\x85\r\n"  // SPRZEDAZ, Z-dot
      "PODATEK PTU A 22%@@@@@@@@@@@@2.25\x85\n"     // ended by LF alone
      "\x84)&CZNA NALE'NO^[@@@@@@@@@@14.75\x85\r\n" // LACZNA NALEZNOSC
      "WARTO^[ GOT]WKI W KASIE@@@@@@50.00\x85\r\n"  // WARTOSC GOTOWKI
      "_R]D)O: \xD3\xD5\xCD\xC1 KONTROLNA\r\n"     // ZRODLO: SUMA (high bit)
      "ZAMKNI(CIE \xE4\xEE\xE9\xE1 28.04.2009\r\n"  // ZAMKNIECIE DNIA, E-ogonek
      "$ ( [ \\ ] ^ _\r\n"
      "KONIEC RAPORTU\r\n";
  return std::string(kLines, sizeof kLines - 1);
}

}  // namespace tallyra::sim
