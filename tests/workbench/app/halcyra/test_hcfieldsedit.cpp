// The field editor's rules: the fields list's rows and sort, the Use and
// Type texts, the Mapping synonyms, the letter search, bin validity and the
// zero bin's grid row, the distribution rows and chart points over a
// study's statistics, and the percentage split's slider and precise modes.
#include "hcfieldsedit.h"

#include "fields_study.h"

#include "hcbinner.h"
#include "hcstataccount.h"
#include "hcstatiter.h"

#include "../../classlib/study/small_decimals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Puts "|" between the items only, so a single string comparison checks the texts, their number
// and their order at once.
std::string fe_t_join(const std::vector<std::string> &v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i)
    s += (i ? "|" : "") + v[i];
  return s;
}

// "label=count" of each row, joined by blanks.
std::string fe_t_rows(const HcDistribution &d) {
  std::string s;
  for (size_t i = 0; i < d.rows.size(); ++i)
    s += (i ? " " : "") + d.rows[i].label + "=" + d.rows[i].count;
  return s;
}

} // namespace

// Each test gets its own fixture object, so records, settings and bins set up in one test do not
// reach the next. The iterator is declared after the study and is therefore destroyed before it.
class FieldsEditStudy : public ::testing::Test {
protected:
  FsStudy fs;
  HCStatIterator it;
  // Points the iterator at one field of the study's accountant. Each list or chart in these tests
  // is read after its own call of this, also when only a setting, a bin limit or the output value
  // has changed since the last one; keep that order when adding steps.
  void prepare(HCField *field) { hc_PrepareStatIterator(it, field, fs.accountant, &fs.study); }
};

TEST(FieldsEdit, SynonymTextsGiveNamesOnceInOrder) {
  const std::string long_name(300, 'n');
  struct Case {
    std::string text, names;
  } cases[] = {
      {"cust_id, CustomerId  x", "cust_id|CustomerId|x"},
      {"a, a", "a"},
      {"", ""},
      {" ,, ", ""},
      {"tail", "tail"},
      {"B,b", "B|b"},          // exact comparison
      {"a-b;c", "a|b|c"},      // any other character separates too
      {long_name + ",z", long_name + "|z"}, // names of any length
  };
  // The message shows only the first 40 characters, so that a failure of the 300-character name
  // stays readable.
  for (const Case &c : cases)
    EXPECT_EQ(fe_t_join(hc_SplitSynonyms(c.text)), c.names) << c.text.substr(0, 40);
}

TEST_F(FieldsEditStudy, SynonymsBecomeExactlyTheNamesUnlessTheSameSet) {
  HCField &f = *fs.cityField;
  // The field starts with one name that the new list lacks and one that it has. After the call
  // "old" is gone and "x" stands third, so the order comes from the new list and not from the
  // earlier one.
  f.addSynonym("old");
  f.addSynonym("x");
  EXPECT_EQ(hc_ApplySynonyms(f, hc_SplitSynonyms("cust_id, CustomerId  x")), 1);
  EXPECT_EQ(hc_JoinSynonyms(f), "cust_id, CustomerId, x");
  // The same names in another order leave the list as it is.
  EXPECT_EQ(hc_ApplySynonyms(f, hc_SplitSynonyms("x CustomerId,cust_id")), 0);
  // A result of 0 means that nothing was changed: the names were compared as a set, and the stored
  // order was not replaced by the order typed last.
  EXPECT_EQ(hc_JoinSynonyms(f), "cust_id, CustomerId, x");
  // An empty list is a valid request that removes the names. It counts as a change (1) because the
  // field still had three.
  EXPECT_EQ(hc_ApplySynonyms(f, {}), 1);
  EXPECT_EQ(hc_JoinSynonyms(f), "");
}

// Rows count from 1, and 0 stands for no row, both as the current row and as the result. From row
// 2 with 'P' the search passes "beta" and stops at "pear", row 4; from row 4 it finds nothing
// below, starts again at the top and stops at "Price", row 2.
TEST(FieldsEdit, LetterSearchFindsBelowThenFromTheTop) {
  const std::vector<std::string> names = {"alpha", "Price", "beta", "pear", "", "Zed"};
  struct Case {
    long current;
    unsigned key;
    long found;
  } cases[] = {
      {2, 'P', 4}, // next below, either case
      {4, 'P', 2}, // none below: from the top
      {1, 'Z', 6}, {6, 'A', 1}, {3, 'Q', 0}, // none at all: stays
      {0, 'B', 3}, {5, '1', 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hc_LetterSearch(names, c.current, c.key), c.found) << c.current << " " << char(c.key);
  // The casts give the braced list a single element type; characters next to the unsigned
  // constants would not compile in a range-based for.
  for (unsigned key : {unsigned('a'), unsigned('7'), unsigned('.'), 0x26u, 0x28u})
    EXPECT_TRUE(hc_IsSearchKey(key)) << key;
  for (unsigned key : {0x0Du, 0x20u, 0x10u, 0x1Bu})
    EXPECT_FALSE(hc_IsSearchKey(key)) << key;
}

// Sides matter only when both limits are equal: 5 to 5 is valid just with lower side 1 and upper
// side 0, which leaves the value 5 itself in the bin. With 4 below 5 the sides 0 and 1 are
// accepted, and 6 above 5 is invalid whatever they are.
TEST(FieldsEdit, BinValidityAndTheZeroBinsRow) {
  struct Case {
    double lo;
    int lo_side;
    double hi;
    int hi_side;
    bool invalid;
  } cases[] = {
      {5, 1, 5, 0, false}, {5, 0, 5, 0, true}, {5, 1, 5, 1, true},
      {4, 0, 5, 1, false}, {6, 1, 5, 0, true}, {-1, 0, 0, 0, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hc_BinInvalid(c.lo, c.lo_side, c.hi, c.hi_side), c.invalid) << c.lo << c.lo_side << c.hi << c.hi_side;
  // Row 0 belongs to no bin and gives -2. Otherwise the bin is the row less 1, or less 2 when a
  // zero bin takes row 1, which then gives -1. So row 4 is bin 2 with a zero bin, and row 3 is bin
  // 2 without one.
  struct Row {
    long row;
    bool zero;
    int bin;
  } rows[] = {{1, true, -1}, {2, true, 0}, {4, true, 2}, {1, false, 0}, {3, false, 2}, {0, false, -2}, {0, true, -2}};
  for (const Row &r : rows)
    EXPECT_EQ(hc_BinOfGridRow(r.row, r.zero), r.bin) << r.row << r.zero;
  // The count is held within 1 to 256. The flag is written in both directions: it is still true
  // from the call with 0 when the call with 256 sets it back to false.
  bool changed = false;
  EXPECT_EQ(hc_ClampBinsCount(300, &changed), 256);
  EXPECT_TRUE(changed);
  EXPECT_EQ(hc_ClampBinsCount(0, &changed), 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(hc_ClampBinsCount(256, &changed), 256);
  EXPECT_FALSE(changed);
}

TEST(FieldsEdit, FirstInvalidBinOfABinner) {
  HCBinner b;
  // Three bins have four limits, and neighbours share one: limit 1 ends bin 0 and starts bin 1.
  // Side 1 gives the limit's value to the bin that starts there, side 0 to the bin that ends
  // there.
  b.setBinsNumber(3);
  b.setLimit(0, 0, 1);
  b.setLimit(1, 5, 1);
  b.setLimit(2, 5, 0);
  b.setLimit(3, 9, 0);
  EXPECT_EQ(hc_FirstInvalidBin(b), -1); // [0,5) then 5 alone then (5,9]
  // Moving the side of limit 1 gives the value 5 to bin 0, which becomes [0,5] and stays valid.
  // Bin 1 is left with equal limits and no value, so its index is the one returned.
  b.setIncluded(1, 0);
  EXPECT_EQ(hc_FirstInvalidBin(b), 1);
  HCBinner fresh;
  fresh.setBinsNumber(5); // all limits 0
  EXPECT_EQ(hc_FirstInvalidBin(fresh), 0);
}

TEST_F(FieldsEditStudy, AStringFieldShowsMissingAndItsValues) {
  const char *cities[] = {"Oslo", "", "Bern", "Oslo", "", "Rome", "Rome", "Rome"};
  for (const char *c : cities)
    ASSERT_EQ(fs.add("1", c), 0);
  prepare(fs.cityField);
  // Percentages are taken of all 8 records, the missing ones included: 2 of 8 is 25.00% and 3 of 8
  // is 37.50%. The row for missing values comes before the sorted texts.
  HcDistribution d = hc_DistributionRows(it, *fs.cityField, false, false);
  EXPECT_FALSE(d.binned);
  EXPECT_EQ(fe_t_rows(d), "-Missing-=2 Bern=1 Oslo=2 Rome=3");
  EXPECT_EQ(d.total, 8u);
  ASSERT_EQ(d.rows.size(), 4u);
  EXPECT_EQ(d.rows[0].percent, "25.00%");
  EXPECT_EQ(d.rows[3].percent, "37.50%");
}

TEST_F(FieldsEditStudy, ManyNumbersShowInIntervalsOfTheThreshold) {
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(fs.add(std::to_string(i), "x"), 0);
  // The values run from 0 to 999, so 20 intervals are 999 / 20 = 49.95 wide. A threshold of 500
  // still gives only 200 rows, each 999 / 200 = 4.995 wide, which shows the upper bound on rows in
  // the grid.
  struct Case {
    long threshold;
    size_t rows;
    const char *first;
  } cases[] = {{20, 20, "[0,49.95)"}, {500, 200, "[0,4.995)"}};
  for (const Case &c : cases) {
    fs.settings.setIntSetting("GroupThreshold", c.threshold);
    prepare(fs.incomeField);
    HcDistribution d = hc_DistributionRows(it, *fs.incomeField, false, true);
    EXPECT_TRUE(d.grouped);
    ASSERT_EQ(d.rows.size(), c.rows) << c.threshold;
    EXPECT_EQ(d.rows[0].label, c.first);
    // The last label ends in ",999)" as if 999 were left out, yet its row counts that record.
    // Without it the sum would be 999.
    long sum = 0;
    for (const HcDistRow &r : d.rows)
      sum += r.records;
    EXPECT_EQ(sum, 1000) << "the last interval also counts the maximum";
    EXPECT_EQ(d.rows.back().label.substr(d.rows.back().label.find(',')), ",999)");
  }
  // Without "ShowGroupsInGrid" no intervals are made.
  fs.settings.setIntSetting("GroupThreshold", 20L);
  prepare(fs.incomeField);
  EXPECT_FALSE(hc_DistributionRows(it, *fs.incomeField, false, false).grouped);
}

TEST_F(FieldsEditStudy, BinnedLayoutPutsTheZeroBinFirst) {
  const char *values[] = {"0", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "9"};
  for (const char *v : values)
    ASSERT_EQ(fs.add(v, "x"), 0);
  HCField &f = *fs.incomeField;
  // The strategy takes its limits from the iterator, so the iterator has to be prepared before the
  // bins are made. It is prepared again afterwards, because the rows are then read through the new
  // bins.
  prepare(&f);
  ASSERT_EQ(f.initBinStrategy(HC_STRATEGY_EQUIDISTANT, "", 3, &it), 0);
  ASSERT_EQ(f.setBinZero(1), 0);
  prepare(&f);
  HcDistribution d = hc_DistributionRows(it, f, true, false);
  EXPECT_TRUE(d.binned);
  ASSERT_EQ(d.rows.size(), 4u);
  EXPECT_TRUE(d.rows[0].zero_bin);
  EXPECT_EQ(d.rows[0].label, "zero");
  // The zero bin has a label but no limits of its own, so its low cell stays empty. The ordinary
  // bins start in the next row, with the lowest limit 0.
  EXPECT_EQ(d.rows[0].low, "");
  EXPECT_EQ(d.rows[0].count, "2");
  long sum = 0;
  for (const HcDistRow &r : d.rows)
    sum += r.records;
  // The two zeros are counted in the zero bin's row and not again in the bin that starts at 0;
  // otherwise the rows would add up to 14 instead of 12. Their share is 2 of 12, or 16.67%.
  EXPECT_EQ(static_cast<unsigned long>(sum), d.total);
  EXPECT_EQ(d.total, 12u);
  EXPECT_EQ(d.rows[0].percent, "16.67%");
  EXPECT_EQ(d.rows[1].low, "0");
  EXPECT_EQ(d.rows[3].high, "9");
  for (const HcDistRow &r : d.rows)
    EXPECT_FALSE(r.invalid) << r.label;
  // A bin of equal limits is black with the lower side 1 and the upper 0,
  // red with the lower side 0.
  HCBinner &b = *f.getBinner();
  // Limits 1 and 2 enclose bin 1. Its row is rows[2], since the zero bin takes rows[0] and bin 0
  // takes rows[1].
  b.setLimit(1, 5, 1);
  b.setLimit(2, 5, 0);
  prepare(&f);
  d = hc_DistributionRows(it, f, true, false);
  EXPECT_FALSE(d.rows[2].invalid);
  b.setIncluded(1, 0);
  prepare(&f);
  d = hc_DistributionRows(it, f, true, false);
  EXPECT_TRUE(d.rows[2].invalid);
  EXPECT_EQ(d.rows[2].low + " " + d.rows[2].high, "5 5");
}

TEST_F(FieldsEditStudy, ThePlotsLastPointIsTheTotal) {
  const char *values[] = {"1", "2", "2", "3", "3", "3"};
  for (const char *v : values)
    ASSERT_EQ(fs.add(v, "x"), 0);
  prepare(fs.incomeField);
  // The last argument asks for running totals: 1, 2 and 3 records give the heights 1, 3 and 6. In
  // this form only the first and last points carry a label, while the bars read below label the
  // middle one too.
  HcDistChart plot = hc_DistributionChart(it, *fs.incomeField, false, true);
  EXPECT_EQ(plot.x_title, "Income");
  EXPECT_EQ(plot.y_title, "Cumulative # Records");
  ASSERT_EQ(plot.points.size(), 3u);
  EXPECT_EQ(plot.points.back().y, 6.0);
  EXPECT_EQ(plot.points[0].label, "1");
  EXPECT_EQ(plot.points[1].label, "");
  EXPECT_EQ(plot.points[2].label, "3");
  prepare(fs.incomeField);
  HcDistChart bars = hc_DistributionChart(it, *fs.incomeField, false, false);
  EXPECT_EQ(bars.y_title, "# Records");
  ASSERT_EQ(bars.points.size(), 3u);
  EXPECT_EQ(bars.points[1].y, 2.0);
  EXPECT_EQ(bars.points[1].label, "2");
}

TEST_F(FieldsEditStudy, ManyNumbersChartInAtMostFiftyIntervals) {
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(fs.add(std::to_string(i), "x"), 0);
  // The chart has a lower bound on detail than the grid: with a threshold of 500 it stops at 50
  // intervals where the grid goes up to 200. The two end points are labelled with the smallest and
  // largest value, not with interval limits.
  struct Case {
    long threshold;
    size_t points;
  } cases[] = {{20, 20}, {500, 50}};
  for (const Case &c : cases) {
    fs.settings.setIntSetting("GroupThreshold", c.threshold);
    prepare(fs.incomeField);
    HcDistChart bars = hc_DistributionChart(it, *fs.incomeField, false, false);
    ASSERT_EQ(bars.points.size(), c.points) << c.threshold;
    double sum = 0;
    for (const HcDistPoint &p : bars.points)
      sum += p.y;
    EXPECT_EQ(sum, 1000.0);
    EXPECT_EQ(bars.points.front().label, "0");
    EXPECT_EQ(bars.points.back().label, "999");
    EXPECT_EQ(bars.points[1].label, "");
  }
}

// A number field of few values is listed by its texts: a text that is no
// number is one of them; only the missing values have a row of their own.
TEST_F(FieldsEditStudy, AFewTextsOfANumberFieldAreListedAsTheyCame) {
  const char *values[] = {"1", "2", "2", "abc", "", "x7"};
  for (const char *v : values)
    ASSERT_EQ(fs.add(v, "x"), 0);
  prepare(fs.incomeField);
  // The texts that are no numbers come after the missing row and before the numbers, and each
  // keeps its own count.
  HcDistribution d = hc_DistributionRows(it, *fs.incomeField, false, false);
  EXPECT_FALSE(d.grouped);
  EXPECT_EQ(fe_t_rows(d), "-Missing-=1 abc=1 x7=1 1=1 2=2");
}

TEST_F(FieldsEditStudy, ForValueRestrictsTheCounts) {
  const char *rows[][2] = {{"Oslo", "a"}, {"Oslo", "b"}, {"Rome", "a"}, {"Rome", "a"}};
  for (auto &r : rows)
    ASSERT_EQ(fs.add("1", r[0], r[1]), 0);
  // The third value passed to add is the one compared here. With "a" set, the Oslo record that has
  // "b" drops out, which leaves one Oslo and two Rome. The output value is set before the iterator
  // is prepared.
  it.setOutputValue("a");
  prepare(fs.cityField);
  EXPECT_EQ(fe_t_rows(hc_DistributionRows(it, *fs.cityField, false, false)), "Oslo=1 Rome=2");
  it.setOutputValue("");
  prepare(fs.cityField);
  EXPECT_EQ(fe_t_rows(hc_DistributionRows(it, *fs.cityField, false, false)), "Oslo=2 Rome=2");
}

// The editor reads the Statistics dialog's current accountant.
TEST_F(FieldsEditStudy, TheRememberedAccountantComesFirst) {
  EXPECT_EQ(hc_CurrentAccountant(&fs.study), fs.accountant);
  HCAccountant *other = HCAccountant::create();
  long id = -1;
  ASSERT_EQ(fs.study.addAccountant(other, id), 0);
  // Adding a second accountant does not change which one is current; only remembering it does. A
  // study that has none gives a null pointer, which callers must expect.
  EXPECT_EQ(hc_CurrentAccountant(&fs.study), fs.accountant);
  fs.study.remember(other, HC_LRU_ACCOUNTANT);
  EXPECT_EQ(hc_CurrentAccountant(&fs.study), other);
  HCStudyManager empty;
  EXPECT_EQ(hc_CurrentAccountant(&empty), nullptr);
}

TEST_F(FieldsEditStudy, FieldRowsAndTheirSort) {
  HCField &income = *fs.incomeField;
  std::vector<HcFieldRow> rows = {hc_FieldRow(income, false), hc_FieldRow(*fs.cityField, false),
                                  hc_FieldRow(*fs.classField, false)};
  // The three columns are compared as one string; the dash that a String field shows for its bins
  // includes a blank on either side.
  EXPECT_EQ(rows[0].type + rows[0].bins + rows[0].use, "NumberNInput");
  EXPECT_EQ(rows[1].type + rows[1].bins + rows[1].use, "String - Input");
  EXPECT_EQ(rows[2].use, "Output");
  EXPECT_EQ(rows[0].id, fs.income);
  // Column 1 is the name, column 2 the type and column 0 means no sorting. The last argument turns
  // the order round, so Number comes before String first and after it in the next call.
  hc_SortFieldRows(rows, 2, false);
  EXPECT_EQ(rows[0].name, "Income");
  hc_SortFieldRows(rows, 2, true);
  EXPECT_EQ(rows[2].name, "Income");
  hc_SortFieldRows(rows, 1, false);
  EXPECT_EQ(rows[0].name + rows[1].name + rows[2].name, "CityClassIncome");
  hc_SortFieldRows(rows, 0, true); // unsorted: stays
  EXPECT_EQ(rows[0].name, "City");
  fs.cityField->setUsage(HCUsageIgnored, 0);
  fs.cityField->setView(2);
  // The same field reads differently by the second argument: ignored usage together with view 2 is
  // worded "Clustering" only when that argument is true.
  EXPECT_EQ(hc_FieldRow(*fs.cityField, true).use, "Clustering");
  EXPECT_EQ(hc_FieldRow(*fs.cityField, false).use, "Ignored");
}

TEST(FieldsEdit, UseAndTypeListTexts) {
  // "Ignored" and "Clustering" both give usage 2, so the usage code alone cannot tell them apart;
  // the view has to be kept beside it. Texts are matched with their case, and an unknown one gives
  // -1.
  struct Use {
    const char *text;
    int usage;
  } uses[] = {{"Input", 0}, {"Output", 1}, {"Ignored", 2}, {"Clustering", 2}, {"Identifier", 3}, {"input", -1}, {"", -1}};
  for (const Use &u : uses)
    EXPECT_EQ(hc_UsageFromText(u.text), u.usage) << u.text;
  struct Type {
    const char *text;
    int type;
  } types[] = {{"String", 0}, {"Number", 1}, {"Date", 2}, {"Text", -1}};
  for (const Type &t : types)
    EXPECT_EQ(hc_TypeFromText(t.text), t.type) << t.text;
  // The list positions do not follow the usage codes: usage 0 is item 2 and usage 3 is item 0.
  // Usage 2 is item 1, except with view 2 and the clustering flag together, where it is item 3. An
  // unknown usage gives -1.
  struct Index {
    int usage;
    unsigned short view;
    bool clustering;
    int item;
  } items[] = {{0, 1, false, 2}, {1, 1, false, 3}, {2, 1, false, 1}, {2, 2, false, 1},
               {2, 2, true, 3},  {2, 1, true, 1},  {3, 1, false, 0}, {7, 1, false, -1}};
  for (const Index &i : items)
    EXPECT_EQ(hc_UseListIndex(i.usage, i.view, i.clustering), i.item) << i.usage << i.view << i.clustering;
  EXPECT_EQ(hc_SourceText({"Cars", "Trucks"}), "In Table(s): Cars, Trucks ");
  EXPECT_EQ(hc_SourceText({}), "In Table(s):");
  // Halves are rounded up: 5 * 1.5 = 7.5 gives 8 and 3 * 0.5 = 1.5 gives 2.
  EXPECT_EQ(hc_ScaleEdge(5, 1.5), 8);
  EXPECT_EQ(hc_ScaleEdge(3, 0.5), 2);
  EXPECT_EQ(hc_ScaleEdge(10, 1.0), 10);
  // A window that would pass the far edge is moved back: 700 + 500 is more than 1024, so it starts
  // at 1024 - 500 = 524. One larger than the screen starts at 0, because its near edge takes
  // precedence.
  struct Place {
    long start, extent, screen, kept;
  } places[] = {{100, 500, 1024, 100}, {700, 500, 1024, 524}, {-50, 500, 1024, 0}, {100, 1200, 1024, 0}};
  for (const Place &p : places)
    EXPECT_EQ(hc_KeepOnScreen(p.start, p.extent, p.screen), p.kept) << p.start << " " << p.extent;
}

TEST(FieldsEdit, TheSliderKeepsAHundredPercent) {
  // The last bin's share is not written, as it is whatever remains: five bins give four numbers,
  // and three bins give 33 twice, leaving 34.
  EXPECT_EQ(hc_DefaultSplitParameters(5), "20;20;20;20;");
  EXPECT_EQ(hc_DefaultSplitParameters(3), "33;33;");
  EXPECT_EQ(hc_DefaultSplitParameters(1), "");
  // The last bin's own number counts towards the check for more than 100 but is not shown as
  // given. 50 + 40 alone would leave 10; with the 30 the sum is 120, so equal shares are used, the
  // first taking the odd percent.
  struct Case {
    int bins;
    const char *parameters;
    const char *shown;
  } cases[] = {
      {5, "", "20; 20; 20; 20; 20"},
      {3, "50;40;30;", "34; 33; 33"},       // over 100: equal shares
      {3, " 10 ; 0;", "10; 1; 89"},         // at least 1 %, the rest to the last
      {3, "10;20;30", "10; 20; 70"},        // a final number only below the last bin
      {2, "10;20;30;40;", "10; 90"},        // numbers past the last bin are not read
      {1, "", "100"},
  };
  for (const Case &c : cases) {
    HcSplitSlider s;
    s.Load(c.bins, c.parameters);
    EXPECT_EQ(s.Text(), c.shown) << c.bins << " " << c.parameters;
    // Rounding to whole percents must not leave a gap: the column widths in pixels always have to
    // fill the full width.
    int sum = 0;
    for (int j = 1; j <= s.Bins(); ++j)
      sum += s.Position(j);
    EXPECT_EQ(sum, HC_SPLIT_FULL_WIDTH);
  }
  HcSplitSlider s;
  // Five equal columns are 100 pixels each, so 5 pixels make 1 %. A drag takes its width from the
  // last column or returns it there: widening column 1 to 150 leaves the last one 50. The later
  // drag to 1 pixel is raised to 1 %, and the last column gets 100 - 1 - 60 = 39.
  s.Load(5, "");
  EXPECT_EQ(s.Drag(1, 150), 1); // 50 pixels wider
  EXPECT_EQ(s.Text(), "30; 20; 20; 20; 10");
  EXPECT_EQ(s.Drag(2, 160), 0); // would need 60 of the last bin's 50: snaps back
  EXPECT_EQ(s.Text(), "30; 20; 20; 20; 10");
  EXPECT_EQ(s.Drag(2, 102), 0); // less than 1 %
  EXPECT_EQ(s.Drag(1, 1), 1);   // narrowest: 1 %
  EXPECT_EQ(s.Percent(1), 1);
  EXPECT_EQ(s.Percent(5), 39);
  EXPECT_EQ(s.Drag(5, 300), 0); // the last column itself
  EXPECT_EQ(s.Drag(0, 300), 0);
  EXPECT_EQ(s.Drag(6, 300), 0);
}

TEST(FieldsEdit, PreciseValuesAreAdjustedToAHundred) {
  // The total may be slightly off: 99.9 and 100.4 are accepted, 110 and 20 are not. The parameters
  // are built in either case, with the last number replaced by the rest up to 100, so 33.3 three
  // times ends in 33.40. A text that is no number counts as 0.
  struct Case {
    std::vector<std::string> edits;
    bool ok;
    const char *text;
  } cases[] = {
      {{"50", "30", "30"}, false, "50.00; 30.00; 20.00"},
      {{"60", "40", "10"}, false, "60.00; 40.00; 0.0"},
      {{"25", "25", "50"}, true, "25.00; 25.00; 50.00"},
      {{"33.3", "33.3", "33.3"}, true, "33.30; 33.30; 33.40"},
      {{"10", "10"}, false, "10.00; 90.00"},
      {{"abc", "100.4"}, true, "0.00; 100.00"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(hc_PreciseTotalOk(c.edits), c.ok) << c.text;
    EXPECT_EQ(hc_PreciseParameters(c.edits), c.text);
  }
  EXPECT_EQ(fe_t_join(hc_PreciseEditTexts(5, "")), "20|20|20|20|0");
  // The blanks after the semicolons are dropped, and a last number without a semicolon is read
  // too. The next call shows that numbers beyond the bin count are left out.
  EXPECT_EQ(fe_t_join(hc_PreciseEditTexts(3, " 50.00; 30.00; 20.00")), "50.00|30.00|20.00");
  EXPECT_EQ(fe_t_join(hc_PreciseEditTexts(2, "1;2;3;")), "1|2");
}

TEST_F(FieldsEditStudy, SmallDecimalsAreCountedOnceAsNumbers) {
  // 398 decimals of 379 distinct values (more than the text table holds):
  // no row claims values are no numbers, the rows add up to every value,
  // and the smallest value is in the first row.
  for (const char *v : kSmallDecimals)
    ASSERT_EQ(fs.add(v, "x"), 0);
  // Both layouts are read from the same records, so neither may lose or double a value when the
  // other is right.
  for (bool groups : {false, true}) {
    SCOPED_TRACE(groups ? "groups" : "values");
    prepare(fs.incomeField);
    HcDistribution d = hc_DistributionRows(it, *fs.incomeField, false, groups);
    EXPECT_EQ(d.grouped, groups);
    EXPECT_EQ(d.total, static_cast<unsigned long>(kSmallDecimalsRows));
    long sum = 0;
    for (const HcDistRow &r : d.rows) {
      EXPECT_NE(r.label, "-Not Number-");
      EXPECT_NE(r.label, "-Missing-");
      sum += r.records;
    }
    EXPECT_EQ(sum, kSmallDecimalsRows);
    ASSERT_FALSE(d.rows.empty());
    const std::string &first = d.rows.front().label;
    // An interval's label has the form [low,high), so reading starts after the bracket for the
    // lower limit and after the comma for the upper one. The smallest value has to lie between the
    // two.
    EXPECT_LE(std::strtod(first.c_str() + 1, nullptr), kSmallDecimalsMin) << first;
    EXPECT_GE(std::strtod(first.c_str() + first.find(',') + 1, nullptr), kSmallDecimalsMin) << first;
    if (!groups) {
      EXPECT_EQ(d.rows.size(), static_cast<size_t>(kSmallDecimalsDistinct));
    }
  }
}

// A field made Number whose statistics hold texts that are no numbers:
// those texts in the order the statistics keep (not the numbers, empty
// values or the missing-value text),
// at most as many as asked and a count of the rest, and the words that
// tell the user.
TEST_F(FieldsEditStudy, AFieldMadeANumberNamesTheValuesThatAreNone) {
  const char *cities[] = {"12", "3,5", "", "NA", "abc", "7.25", "3,5", "n/a", "1e3", "0x10"};
  for (const char *c : cities)
    ASSERT_EQ(fs.add("1", c), 0);
  // With "NA" as the missing-value text it is no longer reported, while "n/a" still is, since only
  // the exact text counts as missing.
  fs.cityField->getNuller().setTreatment(1);
  fs.cityField->getNuller().setNullValue("NA");
  fs.cityField->setFieldType(HCFieldNumber);
  struct Case {
    // Distinct texts are counted, not records: "3,5" occurs twice but is listed once, and with a
    // maximum of 0 the rest is 4. "1e3" reads as a number, "0x10" does not.
    size_t max;
    const char *values;
    size_t others;
  } cases[] = {{10, "3,5|abc|n/a|0x10|", 0}, {2, "3,5|abc|", 2}, {0, "", 4}};
  for (const Case &c : cases) {
    prepare(fs.cityField);
    // Starts at a value that no case expects, so the check also proves that the function writes
    // the count when nothing is left over.
    size_t others = 99;
    std::string got;
    for (const std::string &v : hc_NonNumberValues(it, *fs.cityField, c.max, &others))
      got += v + "|";
    EXPECT_EQ(got, c.values) << c.max;
    EXPECT_EQ(others, c.others) << c.max;
  }
  // Numbers alone: nothing to tell.
  for (const char *v : {"1", "2,5", "3"})
    ASSERT_EQ(fs.add(v, "12"), 0);
  prepare(fs.incomeField);
  size_t others = 99;
  // The single entry is "2,5": a decimal comma does not read as a number. The ten records added
  // earlier all put "1" into this field and add nothing.
  EXPECT_TRUE(hc_NonNumberValues(it, *fs.incomeField, 10, &others).size() == 1);
  EXPECT_EQ(others, 0u);
  // Only the start of the message is compared, so the advice after it can be reworded freely.
  // Listed values are quoted and followed by the count of the rest; with none listed, the count
  // stands directly after the colon.
  EXPECT_EQ(hc_NonNumberMessage("Preis", {"3,5", "abc"}, 2).substr(0, 101),
            "Field 'Preis' is now a number, but some of its values do not read as numbers: '3,5', 'abc' and 2 more");
  EXPECT_EQ(hc_NonNumberMessage("Preis", {}, 3).substr(0, 80),
            "Field 'Preis' is now a number, but some of its values do not read as numbers: 3 ");
}
