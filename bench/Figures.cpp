/*
 * Turns measured figures into a Markdown table. Median reduces repeated runs to one value and
 * Number picks a precision by size. FormatTable writes one row per figure, and a skipped figure
 * shows its reason in place of its value, ratio and verdict.
 */
#include "Figures.h"

#include <algorithm>
#include <cstdio>

namespace tallyra::bench {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  // {3, 1, 2} sorts to 1, 2, 3 and gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

namespace {

std::string Number(double value) {
  char text[32];
  // 123.4 prints as 123, 12.34 as 12.3 and 1.2345 as 1.23.
  std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : value >= 10 ? "%.1f" : "%.3g", value);
  return text;
}

}  // namespace

std::string FormatTable(const std::vector<TFigure>& figures) {
  std::string table =
      "| figure | median | budget | ratio | holds |\n"
      "| --- | ---: | ---: | ---: | :---: |\n";
  for (const TFigure& f : figures) {
    const std::string budget = (f.AtLeast ? ">= " : "<= ") + Number(f.Budget) + " " + f.Unit;
    if (!f.Skipped.empty()) {
      table += "| " + f.Name + " | - | " + budget + " | - | skipped: " + f.Skipped + " |\n";
      continue;
    }
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2f", f.Ratio());
    table += "| " + f.Name + " | " + Number(f.Value) + " " + f.Unit + " | " + budget + " | " +
             ratio + " | " + (f.Holds() ? "yes" : "**no**") + " |\n";
  }
  return table;
}

}  // namespace tallyra::bench
