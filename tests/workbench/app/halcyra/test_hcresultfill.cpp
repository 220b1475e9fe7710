// The model result windows' tables without windows: the evaluation summary
// (a committed file in the evaluation job's ten-column layout, read through
// the iterator) in the grid and in four chart series, the totals row red
// and kept out of the chart, chart labels cut after the output field's
// name; the ranking's "%g" texts and the id of a field that cannot be
// looked up; the distribution summary's field and value rows, sums, limits
// and shading. Expected values are worked out by hand from the files.
#include "hcresultfill.h"

#include "../../classlib/study/stats_test_env.h"

#include "hcbinner.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "../../../support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The committed test files are read from the source tree, whose place the build passes in as
// TEST_DATA_DIR.
std::string rt_data(const char *name) {
  return test_support::file_bytes(std::string(TEST_DATA_DIR) + "/workbench/app/halcyra/" + name);
}

// The y values of one chart series in point order. A series without points gives an empty list.
std::vector<double> rt_series(XrtData *data, int set) {
  std::vector<double> ys;
  for (int p = 0; p < XrtDataGetNPoints(data, set); ++p) {
    double y = 0;
    XrtDataGetYElementIndirect(data, set, p, &y);
    ys.push_back(y);
  }
  return ys;
}

// Starts at column 0, the row header, so the list has one entry more than GetColCount().
std::vector<std::string> rt_row(const GxGridCore &grid, GXROWCOL row) {
  std::vector<std::string> cells;
  for (GXROWCOL c = 0; c <= grid.GetColCount(); ++c)
    cells.push_back(grid.GetValueRowCol(row, c));
  return cells;
}

// True only when each cell of the row, its header included, has the totals colour. The Has test
// comes first because a style without a text colour has none to compare.
bool rt_red(const GxGridCore &grid, GXROWCOL row) {
  for (GXROWCOL c = 0; c <= grid.GetColCount(); ++c) {
    GxStyle s = grid.ComposeStyleRowCol(row, c);
    if (!s.Has(GxStyle::HAS_TEXT_COLOUR) || s.GetTextColor() != HC_EVAL_TOTALS_COLOUR)
      return false;
  }
  return true;
}

// Looks at single cells, header row and header column included, so one coloured cell anywhere is
// enough. rt_red, by contrast, needs the full row.
bool rt_any_red(const GxGridCore &grid) {
  for (GXROWCOL r = 0; r <= grid.GetRowCount(); ++r)
    for (GXROWCOL c = 0; c <= grid.GetColCount(); ++c) {
      GxStyle s = grid.ComposeStyleRowCol(r, c);
      if (s.Has(GxStyle::HAS_TEXT_COLOUR) && s.GetTextColor() == HC_EVAL_TOTALS_COLOUR)
        return true;
    }
  return false;
}

} // namespace

// A study whose delimited table is the committed summary file, over ten
// text fields in the summary's column order.
class HcEvalSummaryFile : public StStudyEnv {
protected:
  void SetUp() override {
    StStudyEnv::SetUp();
    spit("summary.csv", rt_data("eval_summary.csv"));
    HCTopic *t = study.getTopic();
    const char *names[HC_EVAL_COLUMNS] = {"Output",        "Success_Count",        "Success_Percent",
                                          "Failure_Count", "Failure_Percent",      "Undetermined_Count",
                                          "Undetermined_Percent", "No_Pred_Count", "No_Pred_Percent",
                                          "Total_Count"};
    // The field ids are collected in the file's column order, because the mapping ties a column to
    // a field by position. Changing the order of names above would put values under the wrong
    // fields.
    HCINT32Array map;
    for (const char *name : names) {
      long id = -1;
      t->generateStringField(id, name, 1, HC_VIEW_SOURCE);
      map.insert(static_cast<INT32>(id));
    }
    lds = study.getLDS("summary.csv", 1);
    ASSERT_EQ(lds->createOfType(HCDsr::Ascii), 0);
    // The cast relies on the source having just been created as Ascii.
    auto *ascii = static_cast<HCAsciiDsr *>(lds->getPhysicalSource());
    ascii->setFileName("summary.csv");
    ascii->setSeparator(",");
    // The first line of the summary file holds column titles, not a result row.
    ascii->setSkipFirstLine(1);
    ASSERT_EQ(lds->setMapping(map), 0);
  }
  // Reads all rows through an iterator of its own, so it can be called after another iterator has
  // been through the same table.
  HcTextRows read() {
    HCOutputMask mask;
    lds->getMaskAll(mask);
    HCLogicalDataSourceIterator it(*lds, mask);
    HcTextRows rows;
    EXPECT_EQ(hc_ReadSummaryRows(it, rows), 0);
    return rows;
  }
  HCLogicalDataSource *lds = nullptr;
};

TEST_F(HcEvalSummaryFile, GridCellsPercentCellsRedTotalsAndFourSeriesWithoutTheTotalsPoint) {
  // Straight from the table, as the view fills it.
  HCOutputMask mask;
  lds->getMaskAll(mask);
  HCLogicalDataSourceIterator it(*lds, mask);
  GxGridCore grid;
  HcEvalChart chart;
  // The count returned includes the totals row: three result rows and one for the totals.
  EXPECT_EQ(hc_FillEvaluationFrom(it, "Class", grid, chart), 4);
  // Filling reads the table to its end and leaves the iterator closed.
  EXPECT_FALSE(it.isOpen());
  // The ten values of a row go to columns 0 to 9, and column 0 is not counted.
  EXPECT_EQ(grid.GetColCount(), 9u);
  EXPECT_EQ(grid.GetRowCount(), 4u);
  // Row 0 holds the headings. The percentages gain a "%" while the counts stay as read. The last
  // row can be checked against the others: 30 + 18 + 10 = 58 successes out of 40 + 30 + 10 = 80
  // make 72.50%.
  const std::vector<std::vector<std::string>> want = {
      {"Output", "# Success", "% Success", "# Failure", "% Failure", "# Undetermined Pred", "% Undetermined Pred",
       "# No Pred", "% No Pred", "# Total"},
      {"Class:c0", "30", "75.00%", "6", "15.00%", "2", "5.00%", "2", "5.00%", "40"},
      {"Class:c1", "18", "60.00%", "9", "30.00%", "3", "10.00%", "0", "0.00%", "30"},
      {"Clas", "10", "100.00%", "0", "0.00%", "0", "0.00%", "0", "0.00%", "10"},
      {"Class", "58", "72.50%", "15", "18.75%", "5", "6.25%", "2", "2.50%", "80"}};
  for (GXROWCOL r = 0; r < want.size(); ++r)
    EXPECT_EQ(rt_row(grid, r), want[r]) << "row " << r;
  for (GXROWCOL r = 1; r <= 3; ++r)
    EXPECT_FALSE(rt_red(grid, r)) << r;
  EXPECT_TRUE(rt_red(grid, 4));
  // A line on the right closes each pair of count and percentage, so it belongs to columns 2, 4, 6
  // and 8. Column 0 is even too but is the label, hence the lower bound.
  for (GXROWCOL c = 0; c <= 9; ++c)
    EXPECT_EQ(grid.ComposeStyleRowCol(2, c).GetBorder(GX_SIDE_RIGHT), c >= 2 && c <= 8 && c % 2 == 0 ? 1 : 0) << c;

  ASSERT_TRUE(chart.data != nullptr);
  EXPECT_EQ(XrtDataGetNSets(chart.data), 4);
  // One series for each percentage column, with one point for each result row. The totals row of
  // the grid has no point.
  EXPECT_EQ(rt_series(chart.data, 0), (std::vector<double>{75, 60, 100}));
  EXPECT_EQ(rt_series(chart.data, 1), (std::vector<double>{15, 30, 0}));
  EXPECT_EQ(rt_series(chart.data, 2), (std::vector<double>{5, 10, 0}));
  EXPECT_EQ(rt_series(chart.data, 3), (std::vector<double>{5, 0, 0}));
  double x = 0;
  XrtDataGetXElementIndirect(chart.data, 0, 2, &x);
  // Points are numbered from 1 on the x axis, so the one with index 2 lies at 3.
  EXPECT_EQ(x, 3.0);
  // Cut after "Class" and its separator; "Clas" is not longer: kept whole.
  EXPECT_EQ(chart.labels, (std::vector<std::string>{"c0", "c1", "Clas"}));

  XrtHandle h = XrtCreate();
  // The general setup is done first, then the data, labels and styles of this table are applied to
  // the same chart.
  hc_SetupResultChart(h);
  hc_ApplyEvaluationChart(h, chart);
  char **points = nullptr, **sets = nullptr;
  int type = 0;
  XrtGetValues(h, XRTN_POINT_LABELS, &points, XRTN_SET_LABELS, &sets, XRTN_TYPE, &type, 0);
  ASSERT_NE(points, nullptr);
  EXPECT_STREQ(points[0], "c0");
  EXPECT_STREQ(points[2], "Clas");
  // The label lists end with a null pointer, which stands right behind the three points.
  EXPECT_EQ(points[3], nullptr);
  ASSERT_NE(sets, nullptr);
  EXPECT_STREQ(sets[0], "% Success");
  EXPECT_STREQ(sets[3], "% No Pred");
  EXPECT_EQ(type, XRT_TYPE_BAR);
  EXPECT_EQ(XrtGetNthDataStyle(h, 1)->color, gx_rgb(255, 218, 185));
  EXPECT_EQ(XrtGetAction(h, HC_RESULT_CHART_CLICK, 0), XRT_ACTION_SEND_POINTER);
  // The chart does not take the data with it: chart.data is read again below and must be destroyed
  // separately at the end.
  XrtDestroy(h);

  // The rows read first and then filled give the same grid and points.
  HcTextRows rows = read();
  ASSERT_EQ(rows.size(), 4u);
  GxGridCore again;
  HcEvalChart second;
  EXPECT_EQ(hc_FillEvaluation(rows, "Class", again, second), 4);
  for (GXROWCOL r = 0; r <= 4; ++r)
    EXPECT_EQ(rt_row(again, r), rt_row(grid, r));
  EXPECT_EQ(rt_series(second.data, 3), rt_series(chart.data, 3));
  EXPECT_EQ(second.labels, chart.labels);
  XrtDataDestroy(second.data);
  XrtDataDestroy(chart.data);
}

TEST_F(HcEvalSummaryFile, ATableThatCannotBeOpenedIsRefusedWithTheIteratorsError) {
  // The file goes only after SetUp has described the table, so the failure comes when the rows are
  // read.
  std::remove(path("summary.csv").c_str());
  HCOutputMask mask;
  lds->getMaskAll(mask);
  HCLogicalDataSourceIterator it(*lds, mask);
  // Begins with a row in it to show that a failed read empties the list and does not leave old
  // rows behind.
  HcTextRows rows{{"stale"}};
  EXPECT_EQ(hc_ReadSummaryRows(it, rows), -1);
  EXPECT_TRUE(rows.empty());
  EXPECT_NE(it.getError(), nullptr);
  GxGridCore grid;
  HcEvalChart chart;
  // On failure no chart data is created, so there is nothing to destroy here, and the grid gets no
  // rows.
  EXPECT_EQ(hc_FillEvaluationFrom(it, "Class", grid, chart), -1);
  EXPECT_TRUE(chart.data == nullptr);
  EXPECT_EQ(grid.GetRowCount(), 0u);
}

// Edge tables: only the totals row, no rows at all, a row shorter than ten
// values.
TEST(HcEvalFill, OnlyTotalsGiveOneRedRowAndNoPointsNoRowsGiveNeither) {
  struct Case {
    const char *what;
    HcTextRows rows;
    long grid_rows;
    int points;
    bool red_last;
  };
  const Case cases[] = {
      {"only totals", {{"Class", "3", "100.00", "0", "0.00", "0", "0.00", "0", "0.00", "3"}}, 1, 0, true},
      {"no rows", {}, 0, 0, false},
      {"short row then totals", {{"Class:a", "1", "50.00"}, {"Class", "1", "50.00"}}, 2, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GxGridCore grid;
    HcEvalChart chart;
    EXPECT_EQ(hc_FillEvaluation(c.rows, "Class", grid, chart), c.grid_rows);
    ASSERT_TRUE(chart.data != nullptr);
    EXPECT_EQ(XrtDataGetNPoints(chart.data, 0), c.points);
    // There are as many labels as points, so the totals row has no label either.
    EXPECT_EQ(chart.labels.size(), static_cast<size_t>(c.points));
    EXPECT_EQ(rt_any_red(grid), c.red_last);
    if (c.red_last) {
      EXPECT_TRUE(rt_red(grid, static_cast<GXROWCOL>(c.grid_rows)));
    }
    XrtDataDestroy(chart.data);
  }
}

// The chart reads each percentage text as atof reads it, bit for bit:
// plain decimals of every kind, and texts that are not plain decimals.
TEST(HcEvalFill, PercentagesAreReadAsAtofReadsThem) {
  // Among these, 9007199254740993 is 2^53 + 1, which a double cannot hold, and 2.675 and 1.005
  // have no exact binary form. Others stop being a number part way: "4.5%x" reads as 4.5, "1.2.3"
  // as 1.2 and "abc" as 0.
  const char *const texts[] = {"12.34",  "0.00",   "100.00", "33.33", "66.67", "-0.5",  "-0",
                               "0.1",    "0.3",    "2.675",  "1.005", ".5",    "5.",    "007.50",
                               "123456789012.345",   "1234567890123456.5", "9007199254740993",
                               "1e2",    "+4.5",   "4.5%x",  "abc",   "",      "-",     ".",
                               "1.2.3",  "0.000000000000001", "99.995", "12,5"};
  HcTextRows rows;
  for (const char *t : texts)
    rows.push_back({"Class:v", "1", t, "1", t, "1", t, "1", t, "4"});
  // Serves as the totals row. Without it the last text would be taken for the totals and would
  // have no point.
  rows.push_back({"Class", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
  GxGridCore grid;
  HcEvalChart chart;
  ASSERT_EQ(hc_FillEvaluation(rows, "Class", grid, chart), static_cast<long>(std::size(texts)) + 1);
  for (int set = 0; set < 4; ++set) {
    const std::vector<double> ys = rt_series(chart.data, set);
    ASSERT_EQ(ys.size(), std::size(texts));
    for (size_t i = 0; i < ys.size(); ++i) {
      const double want = std::atof(texts[i]);
      // Compared as bytes because == holds 0 and -0 to be equal, and "-0" must keep its sign.
      EXPECT_EQ(std::memcmp(&ys[i], &want, sizeof want), 0) << texts[i] << ": " << ys[i] << " != " << want;
    }
  }
  // The grid shows the text itself with "%" added, not the number parsed for the chart. The count
  // beside it is unchanged.
  EXPECT_EQ(grid.GetValueRowCol(1, 2), "12.34%");
  EXPECT_EQ(grid.GetValueRowCol(1, 1), "1");
  XrtDataDestroy(chart.data);
}

TEST(HcEvalFill, ChartLabelsAndValueLabelTexts) {
  struct Case {
    const char *label;
    const char *name;
    const char *want;
  };
  // A label that does not begin with the output's name is its value alone
  // and keeps every letter, however much longer than the name it is.
  const Case cases[] = {{"Class:c0", "Class", "c0"},
                        {"Class", "Class", "Class"},
                        {"Cla", "Class", "Cla"},
                        {"Class:", "Class", ""},
                        {"x", "", ""},
                        {"", "abc", ""},
                        {"Chinstrap", "species", "Chinstrap"},
                        {"Adelie", "species", "Adelie"},
                        {"species=Chinstrap", "species", "Chinstrap"},
                        {"Classy:a", "Class", "Classy:a"},
                        {"Class c1", "Class", "c1"}};
  for (const Case &c : cases)
    EXPECT_EQ(hc_EvalChartLabel(c.label, c.name), c.want) << c.label << " " << c.name;
  EXPECT_EQ(hc_ValueLabelText(75), "75.00");
  // The double nearest to 18.755 lies slightly below it, so two decimals give 18.75 and not 18.76.
  EXPECT_EQ(hc_ValueLabelText(18.755), "18.75");
  EXPECT_EQ(hc_ValueLabelText(0), "0.00");
}

TEST(HcRankFill, RowsInListOrderWithGFormatAndTheIdOfAFieldThatCannotBeLookedUp) {
  // The list is in no order of id or value, so the grid must show the rows as they come. With "%g"
  // and its six significant digits, 3.0 becomes "3" and 123456789 becomes "1.23457e+08".
  const std::vector<HcRankedField> ranked = {{7, 0.25}, {9, 1e-05}, {42, 3.0}, {8, 123456789.0}};
  std::vector<long> missing;
  GxGridCore grid;
  // The columns are set up by the caller, and hc_FillRanking only sets the rows.
  grid.SetColCount(2);
  hc_FillRanking(
      ranked,
      [](long id, std::string &name) {
        // A lookup that fails does not drop the row: the id itself, "42", stands in the name
        // column, and the id is also passed to the second callback.
        if (id == 42)
          return false;
        name = "F" + std::to_string(id);
        return true;
      },
      [&](long id) { missing.push_back(id); }, grid);
  ASSERT_EQ(grid.GetRowCount(), 4u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"F7", "0.25"}, {"F9", "1e-05"}, {"42", "3"}, {"F8", "1.23457e+08"}};
  for (GXROWCOL r = 1; r <= 4; ++r) {
    EXPECT_EQ(grid.GetValueRowCol(r, 1), want[r - 1].first);
    EXPECT_EQ(grid.GetValueRowCol(r, 2), want[r - 1].second);
  }
  EXPECT_EQ(missing, std::vector<long>{42});
  GxGridCore empty;
  empty.SetColCount(2);
  // With an empty list neither callback is needed, so null ones will do.
  hc_FillRanking({}, nullptr, nullptr, empty);
  EXPECT_EQ(empty.GetRowCount(), 0u);
}

namespace {

// Builds a field that the topic knows and whose values are known. The binning strategy and the
// limits are left unset, so their cells stay empty unless a test fills them in.
HcSummaryField rt_field(const char *name, long usage, bool numeric, std::vector<HcSummaryValue> values) {
  HcSummaryField f;
  f.found = true;
  f.name = name;
  f.usage = usage;
  f.numeric = numeric;
  f.has_values = true;
  f.values = std::move(values);
  return f;
}

// Column 0 is hidden in this grid and is left out of the check.
bool rt_shaded(const GxGridCore &grid, GXROWCOL row) {
  for (GXROWCOL c = 1; c <= 9; ++c) {
    GxStyle s = grid.ComposeStyleRowCol(row, c);
    if (!s.Has(GxStyle::HAS_INTERIOR) || s.GetInterior() != HC_SUMMARY_SHADE)
      return false;
  }
  return true;
}

} // namespace

// Each field takes one row and one more for each of its values: Age 1 + 2, Sex 1 + 3 and Zip 1 + 0
// make 8. Shading goes by the field's position counted from 0, and an odd position is shaded, so
// Sex at position 1 has rows 4 to 7 shaded.
TEST(HcSummaryFill, AgeSexZipGiveEightRowsOnlySexShadedSumsAndLimits) {
  HcSummaryField age = rt_field("Age", HCUsageInput, true, {{"18-30", true, 10}, {"31-60", true, 32}});
  age.has_strategy = true;
  age.strategy = "Equal Width";
  age.has_low = age.has_high = true;
  age.low = 0;
  age.high = 10;
  HcSummaryField sex =
      rt_field("Sex", HCUsageOutput, false, {{"F", true, 5}, {"M", true, 6}, {"U", false, 0}});
  // 7 is none of the known uses and is shown as "Uninitialized". The value list is known but
  // empty, which gives "0" for both the number of values and the sum.
  HcSummaryField zip = rt_field("Zip", 7, false, {});
  GxGridCore grid;
  EXPECT_EQ(hc_FillDataSummary({age, sex, zip}, grid), 8);
  EXPECT_EQ(grid.GetColCount(), 9u);
  EXPECT_TRUE(grid.IsColHidden(0));
  const std::vector<std::vector<std::string>> want = {
      {"", "Field Name", "Use", "Type", "#Values", "Value", "Count", "Binning", "Low", "High"},
      {"", "Age", "Input", "Number", "2", "", "42", "Equal Width", "0", "10"},
      {"", "", "", "", "", "18-30", "10", "", "", ""},
      {"", "", "", "", "", "31-60", "32", "", "", ""},
      {"", "Sex", "Output", "String", "3", "", "11", "", "", ""},
      {"", "", "", "", "", "F", "5", "", "", ""},
      {"", "", "", "", "", "M", "6", "", "", ""},
      {"", "", "", "", "", "U", "", "", "", ""},
      {"", "Zip", "Uninitialized", "String", "0", "", "0", "", "", ""}};
  for (GXROWCOL r = 0; r < want.size(); ++r)
    EXPECT_EQ(rt_row(grid, r), want[r]) << "row " << r;
  for (GXROWCOL r = 1; r <= 8; ++r)
    EXPECT_EQ(rt_shaded(grid, r), r >= 4 && r <= 7) << "row " << r;
}

TEST(HcSummaryFill, AFieldTheTopicLacksAddsNoRowButKeepsItsPosition) {
  // Left as constructed, so it is not marked as found. It adds no row but still uses up position
  // 0, which makes A the odd, shaded field.
  HcSummaryField lost;                                            // position 0
  HcSummaryField a = rt_field("A", HCUsageInput, false, {{"x", true, 1}}); // position 1: shaded
  HcSummaryField b = rt_field("B", HCUsageIgnored, false, {{"y", true, 2}});
  HcSummaryField c = rt_field("C", HCUsageIdentifier, false, {}); // position 3, no values: not shaded
  // Unlike an empty list, which shows "0", values that are not known leave the cells for their
  // number and sum blank. They also keep the row unshaded, although position 3 is odd.
  c.has_values = false;
  GxGridCore grid;
  // A and B take two rows each and C takes one.
  EXPECT_EQ(hc_FillDataSummary({lost, a, b, c}, grid), 5);
  EXPECT_EQ(grid.GetValueRowCol(1, 1), "A");
  EXPECT_TRUE(rt_shaded(grid, 1));
  EXPECT_TRUE(rt_shaded(grid, 2));
  EXPECT_EQ(grid.GetValueRowCol(3, 2), "Ignored");
  EXPECT_FALSE(rt_shaded(grid, 3));
  EXPECT_EQ(grid.GetValueRowCol(5, 2), "Identifier");
  EXPECT_EQ(grid.GetValueRowCol(5, 4), "");
  EXPECT_EQ(grid.GetValueRowCol(5, 6), "");
  EXPECT_FALSE(rt_shaded(grid, 5));
}

// A number field's values come in the model's order (the order the learning
// met them): the summary lists them by value, the missing value last.
TEST(HcSummaryFill, NumberValuesInValueOrderMissingLast) {
  // Five limits make four bins. Only the first limit is set with the flag 1, so the first default
  // name opens with '[' and the others with '('.
  HCBinner binner;
  ASSERT_EQ(binner.setLimitsNumber(5), 0);
  const double limits[5] = {33.1, 38.3, 42, 46.1, 59.6};
  for (short i = 0; i < 5; ++i)
    ASSERT_EQ(binner.setLimit(i, limits[i], i == 0 ? 1 : 0), 0);
  binner.setDefaultNames();
  std::vector<std::string> bins;
  for (short k = 0; k < 4; ++k) {
    RWCString name;
    ASSERT_EQ(binner.getBinName(k, name), 0);
    bins.emplace_back(name.data());
  }
  ASSERT_EQ(bins[0].front(), '[');
  ASSERT_EQ(bins[1].front(), '(');
  struct Case {
    const char *what;
    HCBinner *binner;
    std::vector<std::string> in, want;
  };
  // With a binner, the labels follow the order of its bins. Without one, an interval is placed by
  // its lower limit, so "(42,46.1]" comes before "(49.4,59.6]", and a plain number by its value,
  // so "1e3" comes after "10". "nan" and "inf" are not taken as numbers and stay among the other
  // texts in the order they came.
  const Case cases[] = {
      {"bins", &binner, {bins[2], bins[0], bins[3], "", bins[1]}, {bins[0], bins[1], bins[2], bins[3], ""}},
      {"renamed or changed bins by their lower limits", nullptr,
       {"(49.4,59.6]", "[33.1,38.3]", "(42,46.1]", "NA", "(38.3,42]"},
       {"[33.1,38.3]", "(38.3,42]", "(42,46.1]", "(49.4,59.6]", "NA"}},
      {"plain numbers; texts that are no number keep their order", nullptr,
       {"10", "n_a", "-2.5", "1e3", "nan", "9", "?", "inf"},
       {"-2.5", "9", "10", "1e3", "n_a", "nan", "?", "inf"}},
      {"none", nullptr, {}, {}},
  };
  for (const Case &c : cases) {
    std::vector<HcSummaryValue> values;
    // Counts run 1, 2, 3 in input order, so a value from index i must still carry i + 1 after
    // sorting. This works because no label occurs twice within a case.
    unsigned long count = 0;
    for (const std::string &label : c.in)
      values.push_back({label, true, ++count});
    hc_OrderNumberValues(values, c.binner);
    std::vector<std::string> got;
    for (const HcSummaryValue &v : values) {
      got.push_back(v.label);
      // Each count goes with its value.
      const size_t at = static_cast<size_t>(std::find(c.in.begin(), c.in.end(), v.label) - c.in.begin());
      EXPECT_EQ(v.count, at + 1) << c.what << ": " << v.label;
    }
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(HcResultReportItems, StudyAndInputTableTexts) {
  EXPECT_EQ(hc_StudyItemText("Churn", "/s/Stdy_1/"), "Churn in /s/Stdy_1/");
  // Without a title the text is the path alone, with no "in" before it.
  EXPECT_EQ(hc_StudyItemText("", "/s/Stdy_1/"), "/s/Stdy_1/");
  struct Case {
    unsigned mask;
    const char *want;
  };
  // Each of the lowest 16 bits that is set adds its number counted from 1: 0x5 has bits 0 and 2
  // and gives ":1:3", and 0x8001 gives ":1:16". Bit 16, as in 0x10000, is beyond the range and
  // adds nothing.
  const Case cases[] = {{0, "T"}, {1, "T:1"}, {0x5, "T:1:3"}, {0x8001, "T:1:16"}, {0x10000, "T"}};
  for (const Case &c : cases)
    EXPECT_EQ(hc_InputTableItemText("T", c.mask), c.want) << c.mask;
}
