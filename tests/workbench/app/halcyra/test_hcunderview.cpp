// The Understanding View's decisions without its window: the filter options
// of each explicit selection, the relation limit texts, the sort keys and
// their refusals, the description texts, the style views in the settings,
// the criteria grid's cells, locks and validation, and the three displays
// filled from a hand-written result table read back through the sorted
// iterator.
#include "hcunderview.h"

#include "../../classlib/study/job_tables.h"

#include "hcunderstand.h"

#include <algorithm>
#include <array>

#include <map>

namespace {

// A result row: Output, Input, Conjunction, Frequency, Occurrence, Impact,
// Required, Type, Differentiation.
using UvtCells = std::array<const char *, 9>;

// Reads column col from row 1 down, because row 0 holds the headings. Entry i of the result is
// therefore grid row i + 1, and the size of the result doubles as a check of the row count.
std::vector<std::string> uvt_column(const GxGridCore &g, GXROWCOL col) {
  std::vector<std::string> out;
  for (GXROWCOL r = 1; r <= g.GetRowCount(); ++r)
    out.push_back(g.GetValueRowCol(r, col));
  return out;
}

// The counterpart of uvt_column for row 0. Column 0 is left out because it holds row names, such
// as "Freq" in row 2 of the criteria grid, so entry i is the heading of column i + 1.
std::vector<std::string> uvt_heads(const GxGridCore &g) {
  std::vector<std::string> out;
  for (GXROWCOL c = 1; c <= g.GetColCount(); ++c)
    out.push_back(g.GetValueRowCol(0, c));
  return out;
}

// Builds a row straight from literals, so the chart tests need no study, table or sort. The rows
// reach the chart in the order written, so a test has to list them already grouped by output.
HcUvRow uvt_row(const UvtCells &c) {
  HcUvRow r;
  for (int i = 0; i < 9; ++i)
    r.cell[i] = c[i];
  return r;
}

} // namespace

// Tests that need fields and tables take study and topic from JtStudyTest. The usual path is
// uvt_table to store literal rows, uvt_sorted to read them back in view order, then a fill
// function on the result.
class UvView : public JtStudyTest {
public:
  // A memory table of the study with the job's nine columns and the rows.
  HCLogicalDataSource *uvt_table(const std::vector<UvtCells> &rows) {
    // The order here has to match UvtCells: one index i picks the name, the field id in map and
    // the cell of each row. Moving a name without moving the cells would store values under the
    // wrong field.
    static const char *const names[9] = {"Output", "Input", "Conjunction", "Frequency", "Occurrence",
                                         "Impact", "Required", "Type", "Differentiation"};
    HCLogicalDataSource *lds = study.getLDS("relations", 1);
    EXPECT_EQ(lds->createOfType(HCDsr::Memory), 0);
    HCINT32Array map;
    for (int i = 0; i < 9; ++i) {
      // Output, Input, Required and Type are text and the other five columns are numbers. The type
      // decides the sort: the impacts 75, 30 and 5 of "Risk high" come back in that order, where
      // text would put "5" before "30".
      bool text = i <= 1 || i == 6 || i == 7;
      map.insert(static_cast<INT32>(
          topic->createField(names[i], HC_VIEW_INTERNAL, text ? HCFieldString : HCFieldNumber, HCUsageIgnored)));
    }
    // The mapping lists the field ids in column order and is in place before createTable and
    // before the insert iterator is opened. The rows below use the same ids through map(i).
    lds->setMapping(map);
    EXPECT_EQ(lds->createTable(), 0);
    HCLogicalDataSourceIterator it(*lds, 0);
    EXPECT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0);
    for (const UvtCells &r : rows) {
      HCExample ex;
      // Every cell goes in as text, also for the number fields. An empty string stands for a
      // measure without a value, as in the "Risk mid", "Sex m" row.
      for (int i = 0; i < 9; ++i)
        ex.add(HCValue(map(i), r[i], ""));
      EXPECT_EQ(it.add(ex), 0);
    }
    it.close();
    return lds;
  }
  // The rows of the table in the view's order for the Sort cells.
  std::vector<HcUvRow> uvt_sorted(HCLogicalDataSource *lds, const std::string sort[3], int descending) {
    // The Sort cells become field ids first, and those ids drive the read. The callback copies
    // each row into the vector, so the result stays usable after the table has been read.
    HCINT32Array keys;
    std::string message;
    EXPECT_EQ(hc_UvSortKeys(*topic, sort, keys, message), 0u) << message;
    std::vector<HcUvRow> rows;
    EXPECT_EQ(hc_UvReadTable(*lds, keys, descending, [&](const HcUvRow &r) { rows.push_back(r); }, nullptr), 0u);
    return rows;
  }
  // Creates just the four fields that hc_UvSortKeys looks up, without a table. Output is a number
  // here, unlike in uvt_table, which does not matter because only the ids are compared.
  void uvt_measureFields() {
    for (const char *n : {"Output", "Impact", "Frequency", "Differentiation"})
      topic->createField(n, HC_VIEW_INTERNAL, HCFieldNumber, HCUsageIgnored);
  }
};

// Relations of Age and Sex on Risk (three outputs), worked by hand: Impact
// orders them within each output.
const std::vector<UvtCells> kUvtRelations = {
    {"Risk low", "Age young", "", "80.00", "40", "60", "Yes", "Specific", "10.00"},
    {"Risk high", "Age old", "", "70.00", "35", "75", "Maybe", "", "20.00"},
    {"Risk low", "Sex f", "", "55.00", "30", "20", "", "", "5.00"},
    {"Risk mid", "Age middle", "", "50.00", "25", "45", "", "Specific", "30.00"},
    {"Risk high", "Sex m", "", "65.00", "33", "30", "", "", "7.50"},
    {"Risk low", "Age middle", "2", "10.00", "5", "90", "", "", "40.00"},
    {"Risk mid", "Sex f", "", "45.00", "22", "15", "", "", "2.00"},
    {"Risk high", "Age young", "", "5.00", "2", "5", "", "", "1.00"},
    {"Risk mid", "Sex m", "", "", "", "", "", "Irrelevant", ""},
};

TEST(UvFilter, ExplicitSelectionsGiveTheirSetsLabelsAndDirection) {
  struct Case {
    bool explicit_on;
    int sel;
    bool conj;
    unsigned type, required, conj_set;
    unsigned label;
    // The direction is both read and written. Explicit off and the unknown selection 7 leave it as
    // it was, selections 0 to 3 set it to 1, and selection 4 sets it to 0. Two starting values are
    // needed to tell "left alone" from "set to the same value".
    int direction_from_0, direction_from_1;
  };
  const Case cases[] = {
      {false, 0, false, 5, 255, 255, 0, 0, 1},
      {false, 4, true, 5, 255, 1, 0, 0, 1},
      {true, 0, false, 5, 3, 255, 259, 1, 1},
      {true, 1, false, 1, 255, 255, 278, 1, 1},
      {true, 2, true, 2, 255, 1, 279, 1, 1},
      {true, 3, false, 5, 255, 255, 280, 1, 1},
      {true, 4, false, 5, 255, 255, 281, 0, 0},
      {true, 7, false, 5, 255, 255, 0, 0, 1}, // no such selection: as Explicit off
  };
  // Value cells in the order Impact, Frequency, Differentiation. They are read as whole numbers:
  // "12.9" gives 12, "abc" gives 0 and "-3" stays -3, so neither bad text nor a negative value is
  // refused at this point.
  const std::string values[3] = {"12.9", "abc", "-3"};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.explicit_on) + " " + std::to_string(c.sel));
    for (int start : {0, 1}) {
      // A fresh copy for each call, since the call may overwrite it and the next start value would
      // otherwise be lost.
      int direction = start;
      HcUvFilterOptions o = hc_UvFilterOptions(c.explicit_on, c.sel, c.conj, values, direction);
      EXPECT_EQ(o.type_set, c.type);
      EXPECT_EQ(o.required_set, c.required);
      EXPECT_EQ(o.conjunction_set, c.conj_set);
      EXPECT_EQ(o.label_id, c.label);
      EXPECT_EQ(direction, start == 0 ? c.direction_from_0 : c.direction_from_1);
      EXPECT_EQ(o.min_impact, 12.0);
      EXPECT_EQ(o.min_frequency, 0.0);
      EXPECT_EQ(o.min_differentiation, -3.0);
      EXPECT_EQ(o.differentiation, 1);
    }
  }
}

// The text is read by its leading number and may be rewritten. "All" in either letter case means
// -1, no limit. Text that yields 0, such as "", "0" or "abc", becomes limit 1 and the text turns
// into "1". "5x" counts as 5 and keeps its text, and "-2" passes through unchanged.
TEST(UvFilter, RelationLimitTexts) {
  const struct {
    const char *text;
    long limit;
    const char *after;
  } cases[] = {{"All", -1, "All"}, {"aLL", -1, "aLL"}, {"", 1, "1"},   {"0", 1, "1"},
               {"abc", 1, "1"},    {"7", 7, "7"},     {"5x", 5, "5x"}, {"-2", -2, "-2"}};
  for (const auto &c : cases) {
    // A copy that the call can change, so that both the returned limit and the text left for the
    // user can be checked.
    std::string text = c.text;
    EXPECT_EQ(hc_UvRelationLimit(text), c.limit) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
}

TEST(UvFilter, DescriptionsAndTheChoiceOf2D) {
  struct Case {
    std::vector<std::string> inputs, outputs;
    int items;
    bool chart;
    unsigned label;
    bool conj;
    const char *a, *b;
    int two_d;
  };
  const Case cases[] = {
      {{"Age"}, {"high"}, 3, true, 0, false, "Impact of: Age on ", "the output: Risk high", 1},
      {{"Age"}, {"high"}, 3, true, 259, false, "Impact of: Age on  (Required) ", "the output: Risk high", 1},
      {{}, {}, 3, true, 0, true, "Impact of: All the Inputs on the output: Risk Conjunction ", "", 0},
      {{}, {}, 1, true, 0, false, "Impact of: All the Inputs on the output: Risk", "", 1},
      {{"Sex", "Age"}, {"low", "high"}, 3, true, 0, false, "Impact of: Sex on the output: Risk", "", 0},
      {{}, {"low", "high"}, 3, false, 0, false, "Impact of: All the Inputs on the output: Risk", "", 7},
  };
  for (const Case &c : cases) {
    // 7 is a marker for "not touched". The last case has chart off and must leave it at 7. With a
    // chart, the answer is 1 when one output is selected, or when none is selected and items is 1;
    // otherwise it is 0.
    int two_d = 7;
    HcUvDescription d = hc_UvDescribe(c.inputs, "Risk", c.outputs, c.items, c.chart, c.label, c.conj, two_d);
    EXPECT_EQ(d.a, c.a);
    EXPECT_EQ(d.b, c.b);
    EXPECT_EQ(two_d, c.two_d) << c.a;
    // The filter keeps the whole selection even where the text names less: with "Sex" and "Age"
    // selected the text says only "Sex", yet both go into the filter.
    EXPECT_EQ(d.input_filter, c.inputs);
    ASSERT_EQ(d.output_filter.size(), c.outputs.size());
    // Outputs enter the filter with the field name in front, "high" becoming "Risk high", which is
    // how the Output cells of the result table are written. Inputs are passed on as they are.
    for (size_t i = 0; i < c.outputs.size(); ++i)
      EXPECT_EQ(d.output_filter[i], "Risk " + c.outputs[i]);
  }
}

TEST_F(UvView, SortKeysFromTheSortCellsAndTheirRefusals) {
  std::string message;
  HCINT32Array keys;
  const std::string missing[3] = {"1", "2", "3"};
  // This has to run before uvt_measureFields, while the topic lacks the fields. Output is the
  // first one reported missing, with answer 154.
  EXPECT_EQ(hc_UvSortKeys(*topic, missing, keys, message), 154u);
  EXPECT_EQ(message, "Field 'Output' cannot be located.");
  uvt_measureFields();
  long out = topic->getFieldId("Output"), imp = topic->getFieldId("Impact"), fr = topic->getFieldId("Frequency"),
       dif = topic->getFieldId("Differentiation");
  // The cells give the rank of Impact, Frequency and Differentiation, and Output is put in front
  // of them all. With "3", "1", "2" Frequency ranks first, Differentiation second and Impact
  // third, so the keys are Output, Frequency, Differentiation, Impact. A repeated key is reported
  // before one out of range: "2", "2", "0" gives 208, not 207.
  const struct {
    std::string cells[3];
    unsigned answer;
    std::vector<long> keys;
    const char *message;
  } cases[] = {
      {{"1", "2", "3"}, 0, {out, imp, fr, dif}, ""},
      {{"3", "1", "2"}, 0, {out, fr, dif, imp}, ""},
      {{"1", "1", "3"}, 208, {}, "The sorting key '1' is used twice.  Please ensure that all sorting keys are unique "
                                 "and in the range 1-3."},
      {{"1", "2", "4"}, 207, {}, "Please specify a sorting key of 1, 2 or 3 only."},
      {{"", "2", "3"}, 207, {}, "Please specify a sorting key of 1, 2 or 3 only."},
      {{"2", "2", "0"}, 208, {}, "The sorting key '2' is used twice.  Please ensure that all sorting keys are unique "
                                 "and in the range 1-3."},
  };
  for (const auto &c : cases) {
    // Both are cleared so that a message or keys left by the case before cannot satisfy this one.
    message.clear();
    keys.clear();
    EXPECT_EQ(hc_UvSortKeys(*topic, c.cells, keys, message), c.answer) << c.cells[0] << c.cells[1] << c.cells[2];
    EXPECT_EQ(message, c.message);
    if (c.answer == 0) {
      // The count is asserted first because the loop reads four entries by index.
      ASSERT_EQ(keys.entries(), 4u);
      for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(keys(i), c.keys[i]);
    }
  }
}

TEST(UvStyleViews, TheSevenDefaultsAreWrittenOnceInOrder) {
  HCAppSettings s;
  // Reading the names from empty settings is what writes the seven views. The checks below on the
  // number of views and on single keys depend on this call having run.
  std::vector<std::string> names = hc_UvStyleViewNames(s);
  EXPECT_EQ(names, (std::vector<std::string>{"All Relations View", "Required View", "Conjunctions", "Specific View",
                                             "Irrelevant View", "Top 5 View", "Bottom 5 View"}));
  EXPECT_EQ(s.getIntSetting(RWCString("StyleViewsNumber"), 0), 7);
  // Keys as written, hand-listed for view 6.
  const std::map<std::string, std::string> six = {
      {"StyleView_6", "Top 5 View"}, {"bExplicit_6", "1"},        {"nExplicitSel_6", "3"},
      {"bConjunction_6", "0"},       {"szImpactShow_6", "1"},     {"szImpactSort_6", "1"},
      {"szImpactSelect_6", "Above"}, {"szImpactValue_6", "0"},    {"szFreqShow_6", "1"},
      {"szFreqSort_6", "2"},         {"szFreqSelect_6", "Above"}, {"szFreqValue_6", "0"},
      {"szDifferShow_6", "1"},       {"szDifferSort_6", "3"},     {"szDifferSelect_6", "Above"},
      {"szDifferValue_6", "0"},      {"szMaxRel_6", "5"},         {"nDisplay_6", "1"}};
  // The fallback "?" matches none of the expected values, so a key that was not written fails
  // instead of passing through its default.
  for (const auto &[key, value] : six)
    EXPECT_EQ(std::string(s.getSetting(RWCString(key.c_str()), RWCString("?")).data()), value) << key;
  // One row per view: Explicit on, explicit selection, Conjunctions, and whether the limit is "5"
  // instead of "All". View 5, for example, is {1, 2, 0, 0}: Explicit on with selection 2, no
  // conjunctions, limit "All". View numbers start at 1, hence the n - 1 below.
  const int expected[7][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 0},
                              {1, 2, 0, 0}, {1, 3, 0, 1}, {1, 4, 0, 1}};
  for (int n = 1; n <= 7; ++n) {
    HcUvStyleView v = hc_UvReadStyleView(s, n);
    EXPECT_EQ(v.explicit_on, expected[n - 1][0]);
    EXPECT_EQ(v.explicit_sel, expected[n - 1][1]);
    EXPECT_EQ(v.conjunctions, expected[n - 1][2]);
    EXPECT_EQ(v.max_rel, expected[n - 1][3] ? "5" : "All");
  }
  // A renamed view stays renamed: the defaults are not written again.
  s.setSetting(RWCString("StyleView_1"), RWCString("Mine"));
  EXPECT_EQ(hc_UvStyleViewNames(s).front(), "Mine");
}

TEST(UvStyleViews, ATypedNameBecomesViewEightAndReadsBack) {
  HCAppSettings s;
  // Writes the seven defaults first, which is why the added view gets number 8.
  hc_UvStyleViewNames(s);
  HcUvStyleView v;
  v.name = "Mine";
  v.explicit_on = 1;
  v.explicit_sel = 2;
  v.max_rel = "3";
  // Display 0 and the "0" in show differ from what absent keys read as, 1 and "1". A field that
  // was not stored would therefore come back with another value and be noticed.
  v.display = 0;
  v.show[1] = "0";
  v.sort[0] = "2";
  v.sort[1] = "1";
  v.sort[2] = "3";
  v.select[2] = "Below";
  v.value[0] = "40";
  int n = hc_UvAddStyleView(s);
  EXPECT_EQ(n, 8);
  hc_UvWriteStyleView(s, n, v);
  EXPECT_EQ(s.getIntSetting(RWCString("StyleViewsNumber"), 0), 8);
  HcUvStyleView back = hc_UvReadStyleView(s, 8);
  EXPECT_EQ(back.name, "Mine");
  EXPECT_EQ(back.explicit_sel, 2);
  EXPECT_EQ(back.display, 0);
  EXPECT_EQ(back.max_rel, "3");
  EXPECT_EQ(back.show[1], "0");
  EXPECT_EQ(back.sort[0], "2");
  EXPECT_EQ(back.select[2], "Below");
  EXPECT_EQ(back.value[0], "40");
  EXPECT_EQ(hc_UvStyleViewNames(s).size(), 8u);
  // Absent keys read as their defaults; without a number a new view is 8.
  HCAppSettings empty;
  // Reading a single view does not write the defaults: view 3 of empty settings comes back with
  // fallback values. Show falls back to "1" and display to 1, but sort falls back to an empty
  // text, which hc_UvSortKeys would refuse with 207.
  HcUvStyleView none = hc_UvReadStyleView(empty, 3);
  EXPECT_EQ(none.show[2], "1");
  EXPECT_EQ(none.sort[2], "");
  EXPECT_EQ(none.display, 1);
  EXPECT_EQ(hc_UvAddStyleView(empty), 8);
}

TEST(UvCriteria, InitialCellsLocksAndValidation) {
  GxGridCore g;
  hc_UvInitCriteriaGrid(g);
  EXPECT_EQ(uvt_heads(g), (std::vector<std::string>{"Show", "Sort", "Select", "Value"}));
  // Rows 1 to 3 are Impact, Freq and Differ. The initial Sort cells 1, 2, 3 are a valid ranking,
  // so a new grid can be used for sorting without any entry by the user.
  EXPECT_EQ(uvt_column(g, 1), (std::vector<std::string>{"1", "1", "1"}));
  EXPECT_EQ(uvt_column(g, 2), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(uvt_column(g, 3), (std::vector<std::string>{"Above", "Above", "Above"}));
  EXPECT_EQ(uvt_column(g, 4), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(g.GetValueRowCol(2, 0), "Freq");
  EXPECT_EQ(g.ComposeStyleRowCol(1, 1).GetControl(), GX_CONTROL_CHECKBOX);
  EXPECT_EQ(g.ComposeStyleRowCol(3, 3).GetChoices(), (std::vector<std::string>{"Above", "Below"}));

  // Each explicit selection: Value cells and locks; the limit text.
  struct Case {
    bool on;
    int sel;
    std::vector<std::string> values;
    bool locked[3];
    const char *max_rel;
  };
  // The user's own values, which a selection can cover but must not lose. Selection 0 puts 100
  // over Freq and locks it, selection 1 does the same to Differ, and selection 2 locks all three
  // rows with the stored values showing.
  const std::string stored[3] = {"10", "0", "20"};
  const Case cases[] = {
      {true, 0, {"10", "100", "20"}, {false, true, false}, "All"},
      {true, 1, {"10", "0", "100"}, {false, false, true}, "All"},
      {true, 2, {"10", "0", "20"}, {true, true, true}, "All"},
      {true, 3, {"10", "0", "20"}, {false, false, false}, "5"},
      {true, 4, {"10", "0", "20"}, {false, false, false}, "5"},
      {false, 0, {"10", "0", "20"}, {false, false, false}, "All"},
  };
  for (const Case &c : cases) {
    // Starts again at "All" for each case because selections 3 and 4 overwrite it with "5". The
    // grid, in contrast, is shared by all cases, so each call also has to undo the values and
    // locks of the one before: after selection 1 Differ must go from 100 back to "20".
    std::string max_rel = "All";
    hc_UvExplicitValues(g, c.on, c.sel, stored, max_rel);
    EXPECT_EQ(uvt_column(g, 4), c.values) << c.sel;
    for (GXROWCOL r = 1; r <= 3; ++r) {
      EXPECT_EQ(hc_UvIsValueLocked(g, r), c.locked[r - 1]) << c.sel << " row " << r;
      // A locked value is also shown in red, and unlocking has to bring the colour back to 0. Lock
      // and colour are checked together so that they cannot drift apart.
      uint32_t colour = gx_plain_rgb(g.GetCellStyle(r, 4).GetTextColor());
      EXPECT_EQ(colour, c.locked[r - 1] ? gx_rgb(255, 0, 0) : 0u);
    }
    EXPECT_EQ(max_rel, c.max_rel);
  }

  // Validation: sort keys outside 1..3 are kept with 207, values above 100
  // become "100" with 136; 100 and negative values pass.
  const struct {
    GXROWCOL row, col;
    const char *typed;
    unsigned answer;
    const char *after;
  } checks[] = {{1, 2, "4", 207, "4"},  {2, 2, "0", 207, "0"},        {3, 2, "3", 0, "3"},
                {1, 4, "150", 136, "100"}, {2, 4, "100", 0, "100"}, {3, 4, "-5", 0, "-5"},
                {1, 4, "100.5", 136, "100"}, {1, 3, "Below", 0, "Below"}};
  GxGridCore v;
  hc_UvInitCriteriaGrid(v);
  for (const auto &c : checks) {
    // The text is stored before it is validated: hc_UvValidateCriteriaCell judges what is in the
    // cell and may replace it. The checks share one grid, so "100.5" is typed over the "100" left
    // by "150".
    v.SetValueRange(GxRange::Cell(c.row, c.col), c.typed);
    std::string message;
    EXPECT_EQ(hc_UvValidateCriteriaCell(v, c.row, c.col, message), c.answer) << c.typed;
    EXPECT_EQ(v.GetValueRowCol(c.row, c.col), c.after);
    // The message has to be the text of the answer's own id, and it stays empty when the cell is
    // accepted.
    EXPECT_EQ(message, c.answer ? hc_UvText(c.answer) : "");
  }
}

TEST_F(UvView, SortedReadGroupsByOutputAndOrdersByTheChosenMeasure) {
  HCLogicalDataSource *lds = uvt_table(kUvtRelations);
  const std::string impact_first[3] = {"1", "2", "3"};
  std::vector<std::string> got;
  // Descending turns only the measures round. The outputs stay in rising order, high, low, mid,
  // and within "Risk high" the impacts run 75, 30, 5. The row with an empty impact comes last in
  // its group.
  for (const HcUvRow &r : uvt_sorted(lds, impact_first, 1))
    got.push_back(r.output() + "|" + r.input());
  EXPECT_EQ(got, (std::vector<std::string>{"Risk high|Age old", "Risk high|Sex m", "Risk high|Age young",
                                           "Risk low|Age middle", "Risk low|Age young", "Risk low|Sex f",
                                           "Risk mid|Age middle", "Risk mid|Sex f", "Risk mid|Sex m"}));
  // Differentiation first, smallest first.
  const std::string differ_first[3] = {"2", "3", "1"};
  // The ranks "2", "3", "1" make Differentiation the first measure. With direction 0 "Risk low"
  // reads 5.00, 10.00, 40.00, and the row without a value now leads its group, so an empty measure
  // sorts below the numbers.
  got.clear();
  for (const HcUvRow &r : uvt_sorted(lds, differ_first, 0))
    got.push_back(r.output() + "|" + r.input());
  EXPECT_EQ(got, (std::vector<std::string>{"Risk high|Age young", "Risk high|Sex m", "Risk high|Age old",
                                           "Risk low|Sex f", "Risk low|Age young", "Risk low|Age middle",
                                           "Risk mid|Sex m", "Risk mid|Sex f", "Risk mid|Age middle"}));
  // A table that is not in memory cannot be read sorted: 190.
  HCLogicalDataSource *other = study.getLDS("plain", 1);
  HCINT32Array keys;
  int failures = 0;
  // This table has not been given the Memory type, unlike the one from uvt_table. The refusal
  // arrives twice, as the answer 190 and as one call of the failure callback, and no row is
  // expected.
  EXPECT_EQ(hc_UvReadTable(*other, keys, 1, [](const HcUvRow &) {}, [&](HCAtom *) { ++failures; }), 190u);
  EXPECT_EQ(failures, 1);
}

TEST_F(UvView, ResultGridGroupsOutputsWithBordersUpToTheLimit) {
  HCLogicalDataSource *lds = uvt_table(kUvtRelations);
  const std::string sort[3] = {"1", "2", "3"};
  std::vector<HcUvRow> rows = uvt_sorted(lds, sort, 1);
  GxGridCore g;
  HcUvShow all;
  // The limit counts rows per output, not in total: nine relations in three groups of three leave
  // 2 + 2 + 2 = 6 rows. Rows have to arrive grouped by output, which uvt_sorted provides by
  // putting Output first among the keys.
  ASSERT_EQ(hc_UvFillResultGrid(g, all, 2, hc_UvRowsOf(rows)), 0);
  EXPECT_EQ(uvt_heads(g), (std::vector<std::string>{"Conjunction", "Input", "Required", "Output", "Impact", "Freq",
                                                    "Occur", "Differ"}));
  EXPECT_EQ(uvt_column(g, 4), (std::vector<std::string>{"Risk high", "Risk high", "Risk low", "Risk low",
                                                        "Risk mid", "Risk mid"}));
  EXPECT_EQ(uvt_column(g, 2), (std::vector<std::string>{"Age old", "Sex m", "Age middle", "Age young",
                                                        "Age middle", "Sex f"}));
  EXPECT_EQ(uvt_column(g, 1), (std::vector<std::string>{"", "", "2", "", "", ""}));
  EXPECT_EQ(uvt_column(g, 3), (std::vector<std::string>{"Maybe", "", "", "Yes", "", ""}));
  EXPECT_EQ(uvt_column(g, 5), (std::vector<std::string>{"75", "30", "90", "60", "45", "15"}));
  EXPECT_EQ(uvt_column(g, 8), (std::vector<std::string>{"20.00", "7.50", "40.00", "10.00", "30.00", "2.00"}));
  // A line of width 2 is drawn above the first row of each output except the first one. With two
  // rows per output that is above rows 3 and 5, across all eight columns.
  const bool border[6] = {false, false, true, false, true, false};
  for (GXROWCOL r = 1; r <= 6; ++r)
    for (GXROWCOL c = 1; c <= 8; ++c)
      EXPECT_EQ(g.ComposeStyleRowCol(r, c).GetBorder(GX_SIDE_TOP), border[r - 1] ? 2 : 0) << r << "," << c;
  // Only the long texts, Input in column 2 and Output in column 4, are aligned left; the other
  // columns checked here are centred.
  EXPECT_EQ(g.ComposeStyleRowCol(1, 1).GetHorizontalAlignment(), GX_ALIGN_CENTER);
  EXPECT_EQ(g.ComposeStyleRowCol(1, 2).GetHorizontalAlignment(), GX_ALIGN_LEFT);
  EXPECT_EQ(g.ComposeStyleRowCol(1, 3).GetHorizontalAlignment(), GX_ALIGN_CENTER);
  EXPECT_EQ(g.ComposeStyleRowCol(1, 4).GetHorizontalAlignment(), GX_ALIGN_LEFT);
  EXPECT_EQ(g.ComposeStyleRowCol(1, 7).GetHorizontalAlignment(), GX_ALIGN_CENTER);

  // No limit, Frequency alone: every row, Freq and Occur.
  HcUvShow freq{false, true, false};
  ASSERT_EQ(hc_UvFillResultGrid(g, freq, -1, hc_UvRowsOf(rows)), 0);
  // The grid filled before is used again, so the fill has to reset its size: the rows grow from 6
  // to 9 while the columns shrink from 8 to 6. The frequency flag brings two columns, Freq and
  // Occur.
  EXPECT_EQ(g.GetRowCount(), 9u);
  EXPECT_EQ(uvt_heads(g), (std::vector<std::string>{"Conjunction", "Input", "Required", "Output", "Freq", "Occur"}));
  // The last row is "Risk mid" with "Sex m", which has no occurrence; an empty cell stays empty
  // and does not turn into 0.
  EXPECT_EQ(uvt_column(g, 6).back(), "");

  // Nothing shown: five columns, the fifth "Impact" and empty.
  HcUvShow none{false, false, false};
  ASSERT_EQ(hc_UvFillResultGrid(g, none, 1, hc_UvRowsOf(rows)), 0);
  EXPECT_EQ(uvt_heads(g), (std::vector<std::string>{"Conjunction", "Input", "Required", "Output", "Impact"}));
  EXPECT_EQ(uvt_column(g, 5), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(uvt_column(g, 2), (std::vector<std::string>{"Age old", "Age middle", "Age middle"}));

  // No relation: one row with "No qualifying criteria".
  std::vector<HcUvRow> empty;
  ASSERT_EQ(hc_UvFillResultGrid(g, all, -1, hc_UvRowsOf(empty)), 0);
  // The message takes the place of a relation in row 1, so a row count of 1 does not by itself
  // mean that one was found.
  EXPECT_EQ(g.GetRowCount(), 1u);
  EXPECT_EQ(g.GetValueRowCol(1, 1), "No qualifying criteria");
}

TEST(UvCharts, TwoDimensionalSetsLabelsColoursAndLimit) {
  std::vector<HcUvRow> rows;
  for (const UvtCells &c : {UvtCells{"Risk high", "Age old", "", "70.00", "35", "75", "", "", "20.00"},
                            UvtCells{"Risk high", "Age young", "", "5.00", "2", "5", "", "", "1.50"},
                            UvtCells{"Risk high", "Agent x", "", "1.00", "1", "1", "", "", "0.25"}})
    rows.push_back(uvt_row(c));
  XrtHandle chart = XrtCreate();
  // The fill hands the data back through this pointer and the chart shows the same object, as the
  // comparison below proves. The test destroys it itself, so the chart does not own it.
  XrtData *data = nullptr;
  HcUvShow show{true, false, true};
  ASSERT_EQ(hc_UvFill2DChart(chart, show, 2, 3, hc_UvRowsOf(rows), data), 0);
  char **sets = nullptr, **points = nullptr;
  XrtData *shown = nullptr;
  // The argument list is pairs of a resource and an address, closed by 0. Without the closing 0
  // the call could not tell where the list ends.
  XrtGetValues(chart, static_cast<int>(XRTN_SET_LABELS), &sets, static_cast<int>(XRTN_POINT_LABELS), &points,
               static_cast<int>(XRTN_DATA), &shown, 0);
  ASSERT_TRUE(sets && points);
  EXPECT_STREQ(sets[0], "Impact");
  EXPECT_STREQ(sets[1], "Differ");
  // Label lists end with a null pointer. One label per shown measure is followed by the end mark,
  // and likewise the limit 2 leaves two points, so the third row, "Agent x", is absent.
  EXPECT_EQ(sets[2], nullptr);
  EXPECT_STREQ(points[0], "old");
  EXPECT_STREQ(points[1], "young");
  EXPECT_EQ(points[2], nullptr);
  EXPECT_TRUE(shown == data);
  EXPECT_EQ(XrtDataGetNSets(data), 2);
  EXPECT_EQ(XrtDataGetNPoints(data, 0), 2);
  double y = 0, x = 0;
  // Set 1, point 1 is Differ of "Age young", 1.50. Indexes start at 0 but x positions at 1, so the
  // second point lies at x = 2.
  XrtDataGetYElementIndirect(data, 1, 1, &y);
  XrtDataGetXElementIndirect(data, 1, 1, &x);
  EXPECT_EQ(y, 1.5);
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(XrtGetNthDataStyle(chart, 0)->color, gx_rgb(135, 205, 235));
  EXPECT_EQ(XrtGetNthDataStyle(chart, 1)->color, gx_rgb(0, 255, 0));
  XrtDataDestroy(data);

  // Nothing shown: the single set "Impact"; two inputs keep the names.
  HcUvShow none{false, false, false};
  ASSERT_EQ(hc_UvFill2DChart(chart, none, -1, 0, hc_UvRowsOf(rows), data), 0);
  // A chart without any set cannot be drawn, so the fill switches Impact on in the caller's own
  // HcUvShow. Callers have to expect their flags to change.
  EXPECT_TRUE(none.impact);
  XrtGetValues(chart, static_cast<int>(XRTN_SET_LABELS), &sets, static_cast<int>(XRTN_POINT_LABELS), &points, 0);
  EXPECT_STREQ(sets[0], "Impact");
  EXPECT_EQ(sets[1], nullptr);
  EXPECT_STREQ(points[2], "Agent x");
  EXPECT_EQ(XrtDataGetNPoints(data, 0), 3);
  XrtDataDestroy(data);

  // No relation: 6.
  std::vector<HcUvRow> empty;
  // Without relations the answer is 6 instead of 0. The data is destroyed after this call as well,
  // so the call must replace the pointer freed above and not leave the old one in place.
  EXPECT_EQ(hc_UvFill2DChart(chart, show, -1, 0, hc_UvRowsOf(empty), data), 6);
  XrtDataDestroy(data);
  XrtDestroy(chart);
}

// A 2D label: the selected field's name and blank cut off only when the
// text begins with a name of that length and a blank; longer than
// HC_UV_LABEL_MOST, its beginning and "...".
TEST(UvCharts, PointLabelsKeepTheirBeginningAndEndInDotsWhenLong) {
  // Exactly 40 letters still fit. One more gives 37 letters and "...", 40 again. The cut is made
  // after the field name has been removed, so the long flipper text loses its first 18 characters
  // before it is measured.
  const std::string forty(40, 'x'), long_conj = "NA AND bill_length_mm NA AND bill_depth_mm NA AND body_mass_g NA";
  const struct {
    std::string text;
    size_t prefix;
    std::string label;
  } cases[] = {
      {"Age old", 3, "old"},
      {"Age old", 0, "Age old"},
      {"Agent x", 3, "Agent x"},            // another field: whole
      {"bill_length_mm NA", 17, "bill_length_mm NA"},
      {"bill_length_mm 39.1", 17, "bill_length_mm 39.1"}, // not the 17 letters of the field
      {"flipper_length_mm NA AND bill_length_mm NA", 17, "NA AND bill_length_mm NA"},
      {"flipper_length_mm 181 AND island Torgersen", 17, "181 AND island Torgersen"},
      {"Age", 3, "Age"},
      {"Age ", 3, ""},                      // an empty value
      {"", 3, ""},
      {forty, 0, forty},
      {forty + "y", 0, std::string(37, 'x') + "..."},
      {"flipper_length_mm " + long_conj, 17, "NA AND bill_length_mm NA AND bill_dep..."},
  };
  // Only a length is passed, not the name, so the blank at that position is what decides. With
  // length 17, "bill_length_mm NA" ends right there and "bill_length_mm 39.1" has its full stop
  // there, so both stay whole. In "Agent x" position 3 is an "n". "Age" ends before the blank and
  // also stays.
  for (const auto &c : cases)
    EXPECT_EQ(hc_UvPointLabel(c.text, c.prefix), c.label) << c.text << " " << c.prefix;
  EXPECT_EQ(hc_UvPointLabel(long_conj, 0).size(), static_cast<size_t>(HC_UV_LABEL_MOST));
}

TEST(UvCharts, ThreeDimensionalGridsOverInputAndOutputValues) {
  std::vector<HcUvRow> rows;
  for (const UvtCells &c : {UvtCells{"Risk high", "Age old", "", "70.00", "35", "75", "", "", "20.00"},
                            UvtCells{"Risk high", "Age young", "", "5.00", "2", "5", "", "", "1.50"},
                            UvtCells{"Risk low", "Age young", "", "80.00", "40", "60", "", "", "10.00"},
                            UvtCells{"Risk low", "Age gone", "", "1.00", "1", "99", "", "", "9.00"}})
    rows.push_back(uvt_row(c));
  std::vector<std::string> labels;
  // Set to true beforehand so that the false below must come from the call.
  bool truncated = true;
  hc_UvCollectXLabels({{"Age old", "Age young", "Age middle"}}, 3, labels, truncated);
  EXPECT_FALSE(truncated);
  EXPECT_EQ(labels, (std::vector<std::string>{"old", "young", "middle"}));
  Xrt3dHandle chart = Xrt3dCreate();
  Xrt3dData *impact = nullptr, *differ = nullptr;
  // 2 is the number of outputs, 4 and 3 are the lengths of "Risk" and "Age", which are cut from
  // the labels, and -1 means no limit. The two grids returned are released by the test.
  ASSERT_EQ(hc_UvFill3DChart(chart, labels, 2, 4, 3, -1, hc_UvRowsOf(rows), impact, differ), 0);
  ASSERT_TRUE(impact && differ);
  EXPECT_EQ(impact->nx, 3);
  EXPECT_EQ(impact->ny, 2);
  EXPECT_EQ(impact->values[0][0], 75.0);
  EXPECT_EQ(impact->values[1][0], 5.0);
  // Cells are addressed by input, then output: values[1][1] is "young" with "low", an impact of
  // 60. "middle" has no relation and stays 0. "Age gone" is not among the labels and so has no
  // column to go to.
  EXPECT_EQ(impact->values[1][1], 60.0);
  EXPECT_EQ(impact->values[2][1], 0.0);
  EXPECT_EQ(differ->values[1][0], 1.5);
  EXPECT_STREQ(Xrt3dGetValueLabel(chart, XRT3D_AXIS_X, 2.0), "middle");
  // The output labels follow the order in which the outputs first appear in the rows, with "Risk "
  // cut off.
  EXPECT_STREQ(Xrt3dGetValueLabel(chart, XRT3D_AXIS_Y, 0.0), "high");
  EXPECT_STREQ(Xrt3dGetValueLabel(chart, XRT3D_AXIS_Y, 1.0), "low");
  Xrt3dDistnTable *distn = nullptr;
  Xrt3dGetValues(chart, static_cast<int>(XRT3DN_DISTN_TABLE), &distn, 0);
  ASSERT_TRUE(distn);
  EXPECT_EQ(distn->nlevels, 5);
  EXPECT_EQ(distn->levels[4], 99.99);
  Xrt3dDestroyData(impact, 1);
  Xrt3dDestroyData(differ, 1);
  // Limit 1: only the first relation of each output.
  ASSERT_EQ(hc_UvFill3DChart(chart, labels, 2, 4, 3, 1, hc_UvRowsOf(rows), impact, differ), 0);
  // "Age old" uses up the limit for "Risk high", so "young" drops from 5 to 0 there, while "young"
  // is the first relation of "Risk low" and keeps its 60.
  EXPECT_EQ(impact->values[1][0], 0.0);
  EXPECT_EQ(impact->values[1][1], 60.0);
  Xrt3dDestroyData(impact, 1);
  Xrt3dDestroyData(differ, 1);
  // Nothing to show.
  EXPECT_EQ(hc_UvFill3DChart(chart, {}, 2, 4, 3, -1, hc_UvRowsOf(rows), impact, differ), -1);
  EXPECT_EQ(hc_UvFill3DChart(chart, labels, 0, 4, 3, -1, hc_UvRowsOf(rows), impact, differ), -1);
  Xrt3dDestroy(chart);

  // More than 100 values over two fields: the first 100.
  std::vector<std::string> a(60), b(60);
  // 60 + 60 = 120 values. The first 100 are all of a and the first 40 of b, so index 99 holds b's
  // number 39. Prefix 0 keeps the field name in the label.
  for (int i = 0; i < 60; ++i) {
    a[i] = "A v" + std::to_string(i);
    b[i] = "B w" + std::to_string(i);
  }
  labels.clear();
  hc_UvCollectXLabels({a, b}, 0, labels, truncated);
  EXPECT_TRUE(truncated);
  ASSERT_EQ(labels.size(), 100u);
  EXPECT_EQ(labels[99], "B w39");
}

TEST(UvDefaultView, SettingsWithoutAModel) {
  // -1 means that nothing is chosen. Setting 1 picks the first input and output, and these are
  // positions in the list, 0 and not the field id 11. Setting 2 needs a model and answers -1
  // without one. The unknown setting 9 still answers 0 but chooses nothing.
  const struct {
    int setting;
    int answer, input, output, display, transpose, style;
  } cases[] = {{0, -1, -1, -1, -1, 1, -1}, {1, 0, 0, 0, 0, 1, -1},  {2, -1, -1, -1, -1, -1, -1},
               {3, 0, -1, -1, 1, -1, 5},   {9, 0, -1, -1, -1, -1, -1}};
  for (const auto &c : cases) {
    HcUvDefaultView v = hc_UvDefaultView(c.setting, nullptr, {11, 12});
    EXPECT_EQ(v.answer, c.answer) << c.setting;
    EXPECT_EQ(v.select_input, c.input) << c.setting;
    EXPECT_EQ(v.select_output, c.output) << c.setting;
    EXPECT_EQ(v.display, c.display) << c.setting;
    EXPECT_EQ(v.transpose, c.transpose) << c.setting;
    EXPECT_EQ(v.style_view, c.style) << c.setting;
    EXPECT_EQ(v.message, 0u);
  }
}

TEST(UvTexts, FormattedMessages) {
  EXPECT_EQ(hc_UvFormat(HC_UV_IDS_PRINT_TITLE, "m1"), "Understanding View for the model 'm1'");
  EXPECT_EQ(hc_UvFormat(HC_UV_IDS_NO_CRITERIA, "7"), "The criteria list for '7' cannot be accessed.");
  EXPECT_STREQ(hc_UvText(HC_UV_IDS_NO_TABLE), " A new table cannot be added to the study.");
  // An id without a text gives an empty string and not a null pointer, so the result can be shown
  // or compared directly.
  EXPECT_STREQ(hc_UvText(1), "");
}

// The view's filter given to the understanding job of models whose
// relations are worked out by hand (the class library's four-example
// models): each explicit selection keeps the relations of its type and
// required state, Conjunctions keeps the conjunction, and the result table
// read back in the view's order fills the grid.
class UvJob : public JtStudyTest {
public:
  // The job run with the view's options for Explicit (sel) and
  // Conjunctions and the Value cells; the rows as "Output|Input|Type|Required".
  std::vector<std::string> uvj_run(HCModel *model, bool explicit_on, int sel, bool conj,
                                   const std::string values[3], const std::vector<std::string> &inputs = {}) {
    HCLogicalDataSource *result = study.getLDS("relations", 1);
    // Runs within one test share the table "relations". It gets its type on the first run only;
    // later runs find its source present and go straight to the job.
    if (!result->getPhysicalSource()) {
      EXPECT_EQ(result->createOfType(HCDsr::Memory), 0);
    }
    HCJobUnderstand *job = HCJobUnderstand::create();
    long id = -1;
    EXPECT_EQ(study.addJob(job, id), 0);
    EXPECT_EQ(job->setModel(model), 0);
    HCStringArray criteria(static_cast<unsigned>(inputs.size()));
    // The array was given its size above, so entries are assigned in place. With no inputs it has
    // size 0, and the job then keeps the relations of every field.
    for (size_t i = 0; i < inputs.size(); ++i)
      criteria(static_cast<unsigned>(i)) = inputs[i].c_str();
    EXPECT_EQ(job->setInputFilter(criteria), 0);
    // Starts descending as the view does. hc_UvFilterOptions can turn it round, and the same
    // variable is passed to hc_UvReadTable below, so the rows come back in the order the selection
    // asks for.
    int descending = 1;
    HcUvFilterOptions o = hc_UvFilterOptions(explicit_on, sel, conj, values, descending);
    // The job takes the frequency minimum before the impact minimum, while the Value cells have
    // Impact first. Swapping the two would go unnoticed by the compiler, as both have the same
    // type in HcUvFilterOptions.
    EXPECT_EQ(job->setFilterOptions(o.type_set, o.required_set, o.conjunction_set, o.min_frequency, o.min_impact,
                                    o.min_differentiation, o.differentiation),
              0);
    EXPECT_EQ(job->setResultLDS(result), 0);
    EXPECT_EQ(job->run(), 0) << jt_error(*job);
    // The job leaves the study before it is destroyed, so the study keeps no pointer to it. The
    // result table belongs to the study and can still be read afterwards.
    EXPECT_EQ(study.remove(job), 0);
    HCJobUnderstand::destroy(job);
    HCINT32Array keys;
    const std::string sort[3] = {"1", "2", "3"};
    std::string message;
    EXPECT_EQ(hc_UvSortKeys(*topic, sort, keys, message), 0u) << message;
    std::vector<std::string> rows;
    EXPECT_EQ(hc_UvReadTable(*result, keys, descending, [&](const HcUvRow &r) {
      rows.push_back(r.output() + "|" + r.input() + "|" + r.cell[HC_UV_TYPE] + "|" + r.cell[HC_UV_REQ] +
                     (r.cell[HC_UV_CONJ].empty() ? "" : "|conj"));
    }, nullptr), 0u);
    // Remembered for uvj_lastRows, which returns whole rows instead of the joined texts. It has to
    // be called after a run, and before the next one writes to the same table.
    lastResult = result;
    return rows;
  }
  // The last run's relations in the view's order (Sort 1, 2, 3, descending).
  std::vector<HcUvRow> uvj_lastRows() {
    HCINT32Array keys;
    const std::string sort[3] = {"1", "2", "3"};
    std::string message;
    EXPECT_EQ(hc_UvSortKeys(*topic, sort, keys, message), 0u) << message;
    std::vector<HcUvRow> rows;
    EXPECT_EQ(hc_UvReadTable(*lastResult, keys, 1, [&](const HcUvRow &r) { rows.push_back(r); }, nullptr), 0u);
    return rows;
  }
  // Null until the first uvj_run. It points to a table of the study, so the fixture does not
  // release it.
  HCLogicalDataSource *lastResult = nullptr;
};

TEST_F(UvJob, ExplicitSelectionsKeepTheHandWorkedRelationsOfTheirKind) {
  // Item sets under both outputs, the occurrence threshold at 60 percent:
  // c0 a0 and c1 b0 (Maybe, not specific), the four others Irrelevant.
  HCModel *model = jt_fourExamples({{"a0", "b0", "c0"}, {"a0", "b1", "c0"}, {"a1", "b0", "c1"}, {"a0", "b0", "c1"}});
  const std::string zero[3] = {"0", "0", "0"};
  // Without the threshold: the Specific view (Differ locked at 100) keeps
  // the two relations of differentiation 100.
  const std::string differ100[3] = {"0", "0", "100"};
  // b1 occurs only under c0 and a1 only under c1, which is why just these two reach a
  // differentiation of 100.
  EXPECT_EQ(uvj_run(model, true, HC_UV_SPECIFIC, false, differ100),
            (std::vector<std::string>{"Class c0|Noise1 b1|Specific|", "Class c1|Rule a1|Specific|"}));
  // The threshold is changed between opening the model for learning and closing it, and it applies
  // to the runs that follow. With 60 percent, a0 stays relevant to c0 because it is in both of its
  // examples (100 percent), whereas b1 is in one of two (50 percent) and becomes Irrelevant.
  ASSERT_EQ(model->openPLX(nullptr, HCRB_MODE_LEARN), 0) << jt_error(*model);
  ASSERT_EQ(model->setOccurrenceThreshold(60), 0);
  ASSERT_EQ(model->closePLX(), 0);

  const std::string freq100[3] = {"0", "100", "0"};
  // Each selection is run with the values its locked cells would hold, such as 100 for the
  // frequency of the required relations. The Specific case is now empty: its two relations fell
  // below the threshold, although the same call found them before.
  const struct {
    bool on;
    int sel;
    const std::string *values;
    std::vector<std::string> rows;
  } cases[] = {
      {false, 0, zero, {"Class c0|Rule a0||Maybe", "Class c1|Noise1 b0||Maybe"}},
      {true, HC_UV_REQUIRED, freq100, {"Class c0|Rule a0||Maybe", "Class c1|Noise1 b0||Maybe"}},
      {true, HC_UV_SPECIFIC, differ100, {}},
      {true, HC_UV_IRRELEVANT, zero,
       {"Class c0|Noise1 b0|Irrelevant|", "Class c0|Noise1 b1|Irrelevant|", "Class c1|Rule a0|Irrelevant|",
        "Class c1|Rule a1|Irrelevant|"}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> rows = uvj_run(model, c.on, c.sel, false, c.values);
    if (c.sel == HC_UV_IRRELEVANT)
      std::sort(rows.begin(), rows.end()); // equal keys: any order
    EXPECT_EQ(rows, c.rows) << c.on << " " << c.sel;
  }
  // Bottom 5 turns the order within an output round (all keys equal here
  // but for the output), and the input filter keeps one field's criteria.
  EXPECT_EQ(uvj_run(model, false, 0, false, zero, {"Noise1 b0", "Noise1 b1"}),
            (std::vector<std::string>{"Class c1|Noise1 b0||Maybe"}));
  int descending = 1;
  hc_UvFilterOptions(true, HC_UV_BOTTOM5, false, zero, descending);
  EXPECT_EQ(descending, 0);
}

TEST_F(UvJob, ConjunctionsKeepTheConjunctionAndTheGridShowsIt) {
  // c0 lists [a0], [b0], [b1], [a1]; c1 the conjunction [a1 b1] (Maybe).
  HCModel *model = jt_fourExamples({{"a0", "b0", "c0"}, {"a0", "b1", "c0"}, {"a1", "b0", "c0"}, {"a1", "b1", "c1"}});
  const std::string zero[3] = {"0", "0", "0"};
  // a1 alone and b1 alone also occur under c0; only together do they point to c1. With
  // Conjunctions on, the four single relations of c0 are filtered out and this one remains.
  EXPECT_EQ(uvj_run(model, false, 0, true, zero), (std::vector<std::string>{"Class c1|Rule a1 AND Noise1 b1|Specific|Maybe|conj"}));
  std::vector<std::string> all = uvj_run(model, false, 0, false, zero);
  ASSERT_EQ(all.size(), 5u);
  // The grid at limit 2: two rows of c0, then c1's conjunction after a border.
  std::vector<HcUvRow> rows = uvj_lastRows();
  GxGridCore grid;
  HcUvShow show;
  // The order of the rows decides what the limit keeps: c0 has four relations, of which the first
  // two are shown, and c1 adds its only one, giving 3 rows.
  ASSERT_EQ(hc_UvFillResultGrid(grid, show, 2, hc_UvRowsOf(rows)), 0);
  ASSERT_EQ(grid.GetRowCount(), 3u);
  EXPECT_EQ(grid.GetValueRowCol(1, 5), "100");
  EXPECT_EQ(grid.GetValueRowCol(2, 5), "100");
  EXPECT_EQ(grid.GetValueRowCol(3, 4), "Class c1");
  EXPECT_FALSE(grid.GetValueRowCol(3, 1).empty());
  EXPECT_EQ(grid.GetValueRowCol(3, 3), "Maybe");
  EXPECT_EQ(grid.GetValueRowCol(3, 8), "150.00");
  EXPECT_EQ(grid.ComposeStyleRowCol(3, 1).GetBorder(GX_SIDE_TOP), 2);
}

// A field's chart: the job keeps the relations naming a criterion of the
// selected field, and the conjunction [a1 b1] reads in either field's chart
// from that field's value on, with the other premise whole after " AND ";
// every label is a value of the field or begins with one.
TEST_F(UvJob, AFieldsChartListsItsRelationsAndConjunctionsLeadWithItsValue) {
  HCModel *model = jt_fourExamples({{"a0", "b0", "c0"}, {"a0", "b1", "c0"}, {"a1", "b0", "c0"}, {"a1", "b1", "c1"}});
  const std::string zero[3] = {"0", "0", "0"};
  const struct {
    const char *field;
    std::vector<std::string> criteria;
    std::vector<std::string> labels;
    std::vector<std::string> values;
  } cases[] = {
      {"Noise1", {"Noise1 b0", "Noise1 b1"}, {"b0", "b1", "b1 AND Rule a1"}, {"b0", "b1"}},
      {"Rule", {"Rule a0", "Rule a1"}, {"a0", "a1", "a1 AND Noise1 b1"}, {"a0", "a1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.field);
    // Only the table is of interest here, so the joined texts are dropped and the rows are read
    // again by uvj_lastRows. The criteria limit the run to relations that name the field.
    uvj_run(model, false, 0, false, zero, c.criteria);
    std::vector<HcUvRow> rows = uvj_lastRows();
    XrtHandle chart = XrtCreate();
    XrtData *data = nullptr;
    HcUvShow show;
    // The prefix is the length of the selected field's name. Without a filter the conjunction
    // reads "Rule a1 AND Noise1 b1"; in the chart of Noise1 its own premise comes first, and
    // cutting "Noise1 " leaves "b1 AND Rule a1".
    ASSERT_EQ(hc_UvFill2DChart(chart, show, -1, std::string(c.field).size(), hc_UvRowsOf(rows), data), 0);
    char **points = nullptr;
    XrtGetValues(chart, static_cast<int>(XRTN_POINT_LABELS), &points, 0);
    std::vector<std::string> labels;
    for (char **p = points; p && *p; ++p)
      labels.push_back(*p);
    // c0: impacts 100 and 25, then c1's conjunction.
    EXPECT_EQ(labels, c.labels);
    for (const std::string &l : labels) {
      bool own = false;
      // rfind from position 0 tests only the beginning of the label. A label such as "Rule a1 AND
      // Noise1 b1" would fail for both fields, because it begins with a name and not with a value.
      for (const std::string &v : c.values)
        own = own || l == v || l.rfind(v + " AND ", 0) == 0;
      EXPECT_TRUE(own) << l;
    }
    XrtDataDestroy(data);
    XrtDestroy(chart);
  }
}

TEST_F(UvJob, DefaultViewTwoSelectsTheBestRankedInput) {
  HCModel *model = jt_fourExamples({{"a0", "b0", "c0"}, {"a0", "b1", "c0"}, {"a1", "b0", "c0"}, {"a1", "b1", "c1"}});
  HCFieldRankRWGOrderedVector ranked;
  ASSERT_EQ(model->getRankedFields(ranked, 1), 0) << jt_error(*model);
  // The first ranked field is read below, so an empty ranking has to stop the test here.
  ASSERT_GT(ranked.entries(), 0u);
  // The Input list sorts its items: Noise1 before Rule.
  const std::vector<long> items = {fNoise1, fRule};
  HcUvDefaultView v = hc_UvDefaultView(2, model, items);
  EXPECT_EQ(v.answer, 0);
  EXPECT_EQ(v.message, 0u);
  ASSERT_GE(v.select_input, 0);
  // The answer is a position in the item list, not a field id, so it is turned back into an id
  // before it is compared with the best-ranked field. The lower bound was asserted above because
  // -1 would index outside the list.
  EXPECT_EQ(items[static_cast<size_t>(v.select_input)], ranked(0).fieldId);
  EXPECT_EQ(v.select_output, 0);
  EXPECT_EQ(v.display, 0);
  EXPECT_EQ(v.transpose, 1);
  // The best field not in the list: nothing selected, still a result.
  v = hc_UvDefaultView(2, model, {});
  EXPECT_EQ(v.answer, 0);
  EXPECT_EQ(v.select_input, -1);
  EXPECT_EQ(v.display, -1);
}

// The window's result table belongs to its own study while the window
// lives: with another study active, releasing it takes it out of its own
// study and destroys it once (a second release does nothing); the other
// study keeps its tables.
TEST_F(UvView, ResultTableLeavesItsOwnStudyOnceWhateverStudyIsActive) {
  HCStudyManager other;
  // The second study gets a path of its own, so its tables do not mix with those of the fixture's
  // study.
  ASSERT_EQ(other.setPath(path("other").c_str()), 0);
  HCLogicalDataSource *kept = other.getLDS("kept", 1);
  ASSERT_NE(kept, nullptr);
  HCLogicalDataSource *table = nullptr;
  ASSERT_EQ(hc_UvMakeResultTable(&study, table), 0u);
  ASSERT_NE(table, nullptr);
  // Taken while the table still exists: releasing it destroys the object and sets the pointer to
  // null, and the id is the only way left to ask the study for it.
  long id = table->getId();
  HCLogicalDataSource *found = nullptr;
  ASSERT_EQ(study.getLDS(found, id), 0);
  EXPECT_EQ(found, table);
  hc_UvReleaseResultTable(&study, table);
  EXPECT_EQ(table, nullptr);
  found = nullptr;
  // Either an error or a null result counts as gone. found was set to null first, so the pointer
  // from the earlier lookup cannot be mistaken for a new answer.
  EXPECT_TRUE(study.getLDS(found, id) != 0 || found == nullptr);
  hc_UvReleaseResultTable(&study, table); // nothing left to release
  EXPECT_EQ(other.getLDS("kept", 0), kept);
  other.deleteObjects();

  // Without a study the table is made and kept by its maker alone.
  EXPECT_EQ(hc_UvMakeResultTable(nullptr, table), static_cast<unsigned>(HC_UV_IDS_NO_STUDY));
  // The answer is not 0, and yet a table was made. A caller that gives up on a non-zero answer
  // without releasing the table would leak it.
  ASSERT_NE(table, nullptr);
  hc_UvReleaseResultTable(nullptr, table);
  EXPECT_EQ(table, nullptr);
}
