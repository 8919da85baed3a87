// One measured figure of the table: its median value, its budget and
// whether the budget is a floor or a ceiling.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tallyra::bench {

struct TFigure {
  TFigure(std::string name, double value, std::string unit, double budget, bool atLeast,
          std::string note = {})
      : Name(std::move(name)), Value(value), Unit(std::move(unit)), Budget(budget),
        AtLeast(atLeast), Note(std::move(note)) {}

  std::string Name;
  double Value = 0;
  std::string Unit;
  /// The budget in the figure's unit.
  double Budget = 0;
  /// True: the figure must be at least the budget; false: at most.
  bool AtLeast = false;
  /// How it was measured (runs, sizes), shown under the table.
  std::string Note;
  /// Empty when measured; otherwise why it was not (the row shows it).
  std::string Skipped;

  double Ratio() const { return Budget == 0 ? 0 : Value / Budget; }
  bool Holds() const { return Skipped.empty() && (AtLeast ? Value >= Budget : Value <= Budget); }
};

/// The median of `values` (the mean of the middle two for an even count).
double Median(std::vector<double> values);

/// The table as Markdown: figure, value, budget, ratio, holds.
std::string FormatTable(const std::vector<TFigure>& figures);

}  // namespace tallyra::bench
