// The case prediction window's tables without the window: ordinal output
// headers, the single case's score text, results rows (four columns per
// output, a later case with more outputs widening the grid instead of being
// cut), the 2D chart of one case and the 3D grid of all cases (an output
// first seen in a later case is left out). Values worked out by hand.
#include "hcpredictfill.h"

#include "hcvectors.h"

#include <gtest/gtest.h>

namespace {

HcPredictionText pt(const char *label, double score, double differentiation, bool validated) {
  HcPredictionText p;
  p.label = label;
  p.score = score;
  p.differentiation = differentiation;
  p.validated = validated;
  return p;
}

// Starts at column 1, so the row header in column 0 is left out. Row 0 returns the column
// headings.
std::vector<std::string> pt_row(const GxGridCore &grid, GXROWCOL row) {
  std::vector<std::string> cells;
  for (GXROWCOL c = 1; c <= grid.GetColCount(); ++c)
    cells.push_back(grid.GetValueRowCol(row, c));
  return cells;
}

} // namespace

TEST(HcPredictFill, OrdinalHeadersUseOnlyThreeSuffixes) {
  // The argument counts from 0 and the heading from 1. The suffix depends on the whole number, not
  // its last digit, so index 20 gives 21th just as index 10 gives 11th.
  const std::vector<std::pair<int, const char *>> cases = {
      {0, "Best Output"}, {1, "2nd Output"}, {2, "3rd Output"}, {3, "4th Output"},
      {10, "11th Output"}, {20, "21th Output"}, {21, "22th Output"}, {22, "23th Output"}};
  for (const auto &c : cases)
    EXPECT_EQ(hc_OutputHeader(c.first), c.second) << c.first;
}

TEST(HcPredictFill, ScoreTextsAndPredictionsFromTheLibrary) {
  // The first letter follows validated, and both numbers are rounded to whole ones: 345.4 gives
  // 345 and 15.5 gives 16. The halves used here, 15.5 and 99.5, both have an even upper neighbour,
  // so rounding half up and half to even would pass alike.
  EXPECT_EQ(hc_ScoreText(pt("Class:a", 345.4, 15.5, true)), "V 345 (16%)");
  EXPECT_EQ(hc_ScoreText(pt("Class:a", 0, 0, false)), "U 0 (0%)");
  EXPECT_EQ(hc_ScoreText(pt("Class:a", 99.5, 100, false)), "U 100 (100%)");
  // The library's secondScore becomes differentiation and its flag becomes validated; changing
  // flag alone must flip the result.
  HCPrediction lib;
  lib.value = "Class:b";
  lib.score = 2.5;
  lib.secondScore = 40;
  lib.flag = 1;
  HcPredictionText t = hc_PredictionText(lib);
  EXPECT_EQ(t.label, "Class:b");
  EXPECT_EQ(t.score, 2.5);
  EXPECT_EQ(t.differentiation, 40);
  EXPECT_TRUE(t.validated);
  lib.flag = 0;
  EXPECT_FALSE(hc_PredictionText(lib).validated);
}

TEST(HcPredictFill, RowsOfFourColumnsPerOutputAndALaterLongerCaseWidensTheGrid) {
  GxGridCore grid;
  // Two outputs at four columns make eight. The output at index k starts at column 4k + 1, so the
  // second one's label is in column 5.
  hc_FillPredictionRow(grid, 1, {pt("Class:a", 12, 60, true), pt("Class:b", 8, 40, false)});
  EXPECT_EQ(grid.GetColCount(), 8u);
  EXPECT_EQ(pt_row(grid, 0), (std::vector<std::string>{"Best Output", "State", "Score", "Differ", "2nd Output",
                                                       "State", "Score", "Differ"}));
  EXPECT_EQ(pt_row(grid, 1), (std::vector<std::string>{"Class:a", "Validated", "12", "60", "Class:b", "Unvalidated",
                                                       "8", "40"}));
  // A second case with three outputs: the third group is added, not cut.
  hc_FillPredictionRow(grid, 2, {pt("Class:c", 0.5, 1e-05, false), pt("Class:a", 0.25, 2, true),
                                 pt("Class:b", 0.125, 3, true)});
  EXPECT_EQ(grid.GetRowCount(), 2u);
  // Three outputs need 12 columns, and the third group starts at 4 * 2 + 1 = 9.
  EXPECT_EQ(grid.GetColCount(), 12u);
  EXPECT_EQ(grid.GetValueRowCol(0, 9), "3rd Output");
  EXPECT_EQ(grid.GetValueRowCol(2, 9), "Class:b");
  // Column 4 is the first output's Differ value; a very small number keeps its exponent form
  // instead of being rounded to 0.
  EXPECT_EQ(grid.GetValueRowCol(2, 4), "1e-05");
  // Row 1 was written while the grid had eight columns, so its cells in the added group stay
  // empty.
  EXPECT_EQ(grid.GetValueRowCol(1, 9), "");
  // Row 1 again starts a new table.
  hc_FillPredictionRow(grid, 1, {pt("Class:z", 1, 1, true)});
  // The grid must shrink from two rows and 12 columns to one row and four, or cells of the former
  // table would remain beside the new ones.
  EXPECT_EQ(grid.GetRowCount(), 1u);
  EXPECT_EQ(grid.GetColCount(), 4u);
  EXPECT_EQ(grid.GetValueRowCol(1, 1), "Class:z");
}

TEST(HcPredictFill, TwoDimensionalChartOfOneCase) {
  HcPredictionChart chart =
      hc_PredictionChart2D({pt("Class:a", 12, 60, true), pt("Class:bb", 8, 40, false), pt("Cl", 1, 1, false)}, "Class");
  ASSERT_TRUE(chart.data != nullptr);
  EXPECT_EQ(XrtDataGetNSets(chart.data), 1);
  ASSERT_EQ(XrtDataGetNPoints(chart.data, 0), 3);
  // Point index 1 is the second output: y is its score, 8, and x is its place counted from 1, so
  // 2.
  double y = 0, x = 0;
  XrtDataGetYElementIndirect(chart.data, 0, 1, &y);
  XrtDataGetXElementIndirect(chart.data, 0, 1, &x);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(x, 2);
  // The field name and its colon are cut from the front of a label. Cl does not begin with them
  // and stays whole.
  EXPECT_EQ(chart.labels, (std::vector<std::string>{"a", "bb", "Cl"}));
  // The caller has to release the chart's data.
  XrtDataDestroy(chart.data);
}

TEST(HcPredictFill, ThreeDimensionalGridLeavesOutAnOutputFirstSeenInALaterCase) {
  // The first case fixes the outputs, here a and b, and later cases are matched to them by label.
  // The numbers passed with a case are its index and the total number of cases.
  HcPredictionGrid grid;
  hc_AddPredictionCase(grid, 0, 3, "young", {pt("Class:a", 10, 1, true), pt("Class:b", 5, 1, true)}, "Class");
  hc_AddPredictionCase(grid, 1, 3, "middle", {pt("Class:b", 7, 1, true), pt("Class:c", 9, 1, true)}, "Class");
  hc_AddPredictionCase(grid, 2, 3, "old", {pt("Class:a", 3, 1, true)}, "Class");
  EXPECT_EQ(grid.xlabels, (std::vector<std::string>{"young", "middle", "old"}));
  EXPECT_EQ(grid.ylabels, (std::vector<std::string>{"a", "b"}));
  // The outer index is the case, the inner one the output. The middle case has no a, so its first
  // value stays 0, and its c with score 9 has no column to go to.
  EXPECT_EQ(grid.values, (std::vector<std::vector<double>>{{10, 5}, {0, 7}, {3, 0}}));
  Xrt3dData *data = hc_PredictionGridData(grid);
  ASSERT_TRUE(data != nullptr);
  EXPECT_EQ(data->nx, 3);
  EXPECT_EQ(data->ny, 2);
  EXPECT_EQ(data->values[1][1], 7);
  EXPECT_EQ(data->xorig, 0.0);
  EXPECT_EQ(data->xstep, 1.0);
  Xrt3dDestroyData(data, 1);
  // A grid without cases gives null instead of an empty data object, so a caller must check before
  // drawing.
  EXPECT_TRUE(hc_PredictionGridData(HcPredictionGrid{}) == nullptr);
}

TEST(HcPredictFill, ExplanationRowsInFileOrderAndEmptyRowsKept) {
  GxGridCore grid;
  // The second row is empty and the third has five of the seven cells. Neither may shift or drop a
  // row: missing cells become empty text.
  hc_FillExplanation({{"1", "Class:a", "Rule:r0", "", "40", "Yes", "V"}, {}, {"2", "Class:b", "Rule:r1", "2", "7"}},
                     grid);
  EXPECT_EQ(pt_row(grid, 0),
            (std::vector<std::string>{"Example", "Output", "Input", "Conjunction", "Impact", "Required", "State"}));
  ASSERT_EQ(grid.GetRowCount(), 3u);
  EXPECT_EQ(pt_row(grid, 1), (std::vector<std::string>{"1", "Class:a", "Rule:r0", "", "40", "Yes", "V"}));
  EXPECT_EQ(pt_row(grid, 2), (std::vector<std::string>(7)));
  EXPECT_EQ(pt_row(grid, 3), (std::vector<std::string>{"2", "Class:b", "Rule:r1", "2", "7", "", ""}));
  GxGridCore empty;
  hc_FillExplanation({}, empty);
  // Without rows the headings are still written, up to State in column 7.
  EXPECT_EQ(empty.GetRowCount(), 0u);
  EXPECT_EQ(empty.GetValueRowCol(0, 7), "State");
}

// The values a case may take: bins by their place (not as text, where
// "(69,76]" would come before "[56,69]"), numbers by value, and no missing
// value among a number field's; other fields' as given, without the empty.
TEST(HcPredictFill, CaseValuesInValueOrderWithoutMissingOnes) {
  const std::vector<std::string> bins = {"[1,56]", "[56,69]", "(69,76]", "(76,85]", "(85,97]"};
  // For a number field the empty text, NA and the lone dot are dropped, and values outside the bin
  // list follow it in numeric order: 9.5 comes before 12 and 110, which text order would reverse.
  // For other fields NA is an ordinary value and stays.
  const struct {
    const char *name;
    std::vector<std::string> values;
    bool number;
    std::vector<std::string> bins, listed;
  } cases[] = {
      {"bins as text, with NA", {"(69,76]", "(76,85]", "(85,97]", "NA", "[1,56]", "[56,69]"}, true, bins,
       {"[1,56]", "[56,69]", "(69,76]", "(76,85]", "(85,97]"}},
      {"the zero bin first", {"[56,69]", "zero", "[1,56]"}, true, {"zero", "[1,56]", "[56,69]"},
       {"zero", "[1,56]", "[56,69]"}},
      {"plain numbers by value", {"110", "12", "", "NA", "9.5", "-3", "."}, true, {}, {"-3", "9.5", "12", "110"}},
      {"numbers after the bins", {"7", "[1,56]"}, true, {"[1,56]"}, {"[1,56]", "7"}},
      {"texts as given, without the empty", {"Jul", "", "Aug", "NA"}, false, {}, {"Jul", "Aug", "NA"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hc_CaseValues(c.values, c.number, c.bins), c.listed) << c.name;
}
