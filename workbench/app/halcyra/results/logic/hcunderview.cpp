/* hcunderview.cpp - the Understanding View's decisions without a window:
 * filter, limit, sort keys, description, style views, criteria grid and
 * the three result displays (see hcunderview.h). */
#include "hcunderview.h"

#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcassistant.h"
#include "hcjob.h"
#include "hcreport.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "hcvectors.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

struct UvText {
  unsigned id;
  const char *text;
};

// The ids 287 to 293 must stay consecutive and in the order of the default style views, because
// hc_UvWriteDefaultStyleViews and hc_UvWriteReportText reach these names by adding an index to
// HC_UV_IDS_VIEW_FIRST. The newline in 271 separates the entries of the Select drop-down.
const UvText kUvTexts[] = {
    {130, "The Discovery model cannot be accessed."},
    {132, "The field (id: '%1') cannot be accessed."},
    {133, "The criteria list for '%1' cannot be accessed."},
    {134, "The 2D chart cannot be created."},
    {135, "The 3D chart cannot be created."},
    {136, "Please enter a number between 0 and 100."},
    {137, "The Understanding task cannot be run."},
    {138, "The initialization of Understanding task has failed."},
    {139, "The font for displaying a label cannot be created."},
    {146, " A new table cannot be added to the study."},
    {154, "Field '%1' cannot be located."},
    {166, "The fields ranking information cannot be accessed; ensure that Discovery has been conducted."},
    {167, "The fields for the tables associated with this study cannot be accessed."},
    {169, "The active study cannot be accessed."},
    {187, "Because there are more than 5 output criteria, the default Understanding View will not be displayed ."},
    {190, "The results stored in memory cannot be accessed."},
    {202, "The report cannot be generated."},
    {204, "The chart cannot be copied to the clipboard."},
    {207, "Please specify a sorting key of 1, 2 or 3 only."},
    {208, "The sorting key '%1' is used twice.  Please ensure that all sorting keys are unique and in the range 1-3."},
    {209, "Only 100 criteria will be displayed in the chart."},
    {212, "Value"},
    {220, "Differ"},
    {228, "Output"},
    {256, "Input"},
    {257, "Conjunction"},
    {258, "Impact"},
    {259, "Required"},
    {266, "Show"},
    {267, "Sort"},
    {268, "Select"},
    {269, "Frequency"},
    {270, "Differentiation"},
    {271, "Above\nBelow"},
    {272, "Above"},
    {273, "<<Standard"},
    {274, "Advanced>>"},
    {275, "Impact of: %1 on "},
    {276, "Impact of: All the Inputs on "},
    {277, "the output: %1"},
    {278, "Specific"},
    {279, "Irrelevant"},
    {280, "Top 5"},
    {281, "Bottom 5"},
    {282, "No data found"},
    {283, "Freq"},
    {284, "Occur"},
    {285, "No qualifying criteria"},
    {287, "All Relations View"},
    {288, "Required View"},
    {289, "Conjunctions"},
    {290, "Specific View"},
    {291, "Irrelevant View"},
    {292, "Top 5 View"},
    {293, "Bottom 5 View"},
    {299, "An error occurred while creating the report."},
    {300, "The HTML index could not be updated."},
    {301, "All"},
    {308, "Understanding View for the model '%1'"},
    {315, "Filter used: %1"},
    {340, "The chart cannot be printed."},
    {341, "The grid cannot be printed."},
    {344, "Please associated a model with the Understanding task."},
};

/* The explicit selections: type set, required set, label, direction. */
struct UvExplicit {
  unsigned char type, required;
  unsigned label;
  int direction;
};
// Indexed directly by the explicit selection, so the order must follow the enum from
// HC_UV_REQUIRED to HC_UV_BOTTOM5. Top 5 and Bottom 5 keep the default type and required sets and
// differ from each other in label and direction; their limit of five comes from the limit text,
// not from here.
const UvExplicit kUvExplicit[5] = {{5, 3, HC_UV_IDS_REQUIRED, 1},
                                   {1, 255, HC_UV_IDS_SPECIFIC, 1},
                                   {2, 255, HC_UV_IDS_IRRELEVANT, 1},
                                   {5, 255, HC_UV_IDS_TOP5, 1},
                                   {5, 255, HC_UV_IDS_BOTTOM5, 0}};

/* The keys of a style view's rows. */
const char *const kUvRowKey[3] = {"Impact", "Freq", "Differ"};

// The pattern must hold exactly one %d: "bExplicit_%d" with 3 gives "bExplicit_3". A key longer
// than 63 characters would be cut to fit the buffer.
std::string uv_key(const char *pattern, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, n);
  return buf;
}
// Row 0 with "Show" and view 2 gives "szImpactShow_2". Reading and writing both build their keys
// here, so a change of the form makes the stored views unreadable.
std::string uv_row_key(const char *what, int row, int n) {
  return uv_key(("sz" + std::string(kUvRowKey[row]) + what + "_%d").c_str(), n);
}

// Returns a std::string copy, so that no caller holds a pointer into the temporary string of the
// settings.
std::string uv_get(HCAppSettings &s, const std::string &key, const char *deflt) {
  return s.getSetting(RWCString(key.c_str()), RWCString(deflt)).data();
}
int uv_get_int(HCAppSettings &s, const std::string &key, int deflt) {
  return s.getIntSetting(RWCString(key.c_str()), deflt);
}

// Starts from the cell's present style, so that its check box, drop-down or colour is written back
// together with the new value.
void uv_cell(GxGridCore &grid, GXROWCOL row, GXROWCOL col, const std::string &value) {
  GxStyle s = grid.GetCellStyle(row, col);
  s.SetValue(value);
  grid.SetStyleRange(GxRange::Cell(row, col), s);
}

/* The grid with its read-only switch lifted for a change. */
class UvWritable {
public:
  // Both switches are read before either is changed. Instances may nest, as when
  // hc_UvExplicitValues calls hc_UvLockValue: the inner one finds the grid writable and locked for
  // update, and leaves it so for the outer one.
  explicit UvWritable(GxGridCore &grid) : grid_(grid), was_(grid.IsReadOnly()), lock_(grid.IsLockUpdate()) {
    grid_.SetReadOnly(false);
    grid_.SetLockUpdate(true);
  }
  // Restoring in the destructor covers early returns too, such as the one in
  // hc_UvValidateCriteriaCell.
  ~UvWritable() {
    grid_.SetReadOnly(was_);
    grid_.SetLockUpdate(lock_);
  }
  // A copy would put the old switches back a second time, possibly in the middle of another
  // change.
  UvWritable(const UvWritable &) = delete;
  UvWritable &operator=(const UvWritable &) = delete;

private:
  GxGridCore &grid_;
  bool was_, lock_;
};

} // namespace

// The result is never null and points to a string literal, so callers may keep the pointer, as the
// label list of the 2D chart does.
const char *hc_UvText(unsigned id) {
  for (const UvText &t : kUvTexts)
    if (t.id == id)
      return t.text;
  return "";
}

std::string hc_UvFormat(unsigned id, const std::string &arg) {
  std::string text = hc_UvText(id);
  // The place is found before arg goes in, so a "%1" inside arg stays as it is. One occurrence is
  // replaced; a text without it comes back unchanged.
  size_t at = text.find("%1");
  if (at != std::string::npos)
    text.replace(at, 2, arg);
  return text;
}

HcUvFilterOptions hc_UvFilterOptions(bool explicit_on, int sel, bool conjunctions, const std::string values[3],
                                     int &descending) {
  HcUvFilterOptions o;
  if (explicit_on && sel >= 0 && sel < 5) {
    const UvExplicit &e = kUvExplicit[sel];
    o.type_set = e.type;
    o.required_set = e.required;
    o.label_id = e.label;
    descending = e.direction;
  }
  o.conjunction_set = conjunctions ? 1 : 255;
  // atol drops a fraction and reads an empty or non-numeric text as 0, so "12.7" gives a minimum
  // of 12 and "" sets none.
  o.min_impact = static_cast<double>(std::atol(values[0].c_str()));
  o.min_frequency = static_cast<double>(std::atol(values[1].c_str()));
  o.min_differentiation = static_cast<double>(std::atol(values[2].c_str()));
  return o;
}

long hc_UvRelationLimit(std::string &text) {
  // The displays count relations upward from 0 and compare for equality with the limit, so -1 is
  // never met and means no limit.
  if (strcasecmp(text.c_str(), hc_UvText(HC_UV_IDS_ALL)) == 0)
    return -1;
  long n = std::atoi(text.c_str());
  if (n == 0) {
    // The text is corrected along with the limit, so that the caller can show what is really
    // applied. Text without a leading number, such as "abc", also ends here as "1".
    text.assign(1, '1');
    n = 1;
  }
  return n;
}

HcUvDescription hc_UvDescribe(const std::vector<std::string> &inputs, const std::string &output_field,
                              const std::vector<std::string> &outputs, int output_items, bool chart,
                              unsigned label_id, bool conjunctions, int &two_d) {
  HcUvDescription d;
  d.input_filter = inputs;
  d.a = inputs.empty() ? hc_UvText(HC_UV_IDS_IMPACT_OF_ALL) : hc_UvFormat(HC_UV_IDS_IMPACT_OF, inputs.front());
  for (const std::string &o : outputs)
    d.output_filter.push_back(output_field + " " + o);
  // With one output the sentence is split: A is "Impact of: island Biscoe on " and B is "the
  // output: species Adelie". With none or several, B stays empty and A ends with the output field
  // alone.
  if (d.output_filter.size() == 1) {
    d.b = hc_UvFormat(HC_UV_IDS_THE_OUTPUT, d.output_filter.front());
    if (chart)
      two_d = 1;
  } else {
    d.a += hc_UvFormat(HC_UV_IDS_THE_OUTPUT, output_field);
    // Here either no output or more than one is selected. No selection stands for the whole list,
    // which suits the 2D chart when that list has a single item.
    if (chart)
      two_d = outputs.size() > 1 ? 0 : (output_items == 1 ? 1 : 0);
  }
  // The label and the conjunction mark go on last, so they follow the output field when A carries
  // it, and otherwise stand at the end of A ahead of B.
  if (label_id)
    d.a = d.a + " (" + hc_UvText(label_id) + ") ";
  if (conjunctions)
    d.a = d.a + " " + hc_UvText(HC_UV_IDS_CONJUNCTION) + " ";
  return d;
}

unsigned hc_UvSortKeys(HCTopic &topic, const std::string sort_cells[3], HCINT32Array &keys, std::string &message) {
  static const unsigned kField[4] = {HC_UV_IDS_OUTPUT, HC_UV_IDS_IMPACT, HC_UV_IDS_FREQUENCY,
                                     HC_UV_IDS_DIFFERENTIATION};
  // Index is sort priority, -1 a free place. Place 0 belongs to "Output", because the grid and the
  // 3D chart start a new group whenever the output changes and need its rows together. Sort cells
  // "2", "1", "3" for Impact, Freq and Differ give the order Output, Frequency, Impact,
  // Differentiation.
  INT32 slot[4] = {-1, -1, -1, -1};
  for (int a = 0; a < 4; ++a) {
    long pos = 0;
    if (a > 0) {
      pos = std::atol(sort_cells[a - 1].c_str());
      if (pos < 1 || pos > 3) {
        message = hc_UvText(HC_UV_IDS_SORT_RANGE);
        return HC_UV_IDS_SORT_RANGE;
      }
    }
    const char *name = hc_UvText(kField[a]);
    // The topic is searched by the view's own wording, so the texts of these four ids must equal
    // the field names of the result table.
    long id = topic.getFieldId(RWCString(name));
    if (id == -1) {
      message = hc_UvFormat(HC_UV_IDS_FIELD_MISSING, name);
      return HC_UV_IDS_FIELD_MISSING;
    }
    // A taken place means two cells hold the same number: with "2" and "2" the second one is
    // refused and the message names 2.
    if (slot[pos] != -1) {
      message = hc_UvFormat(HC_UV_IDS_SORT_TWICE, std::to_string(pos));
      return HC_UV_IDS_SORT_TWICE;
    }
    slot[pos] = static_cast<INT32>(id);
  }
  // The caller's keys are touched after all checks have passed, so a refusal leaves them as they
  // were.
  keys.clear();
  for (INT32 id : slot)
    keys.insert(id);
  return 0;
}

/* ---- style views ---------------------------------------------------------------------- */

void hc_UvWriteStyleView(HCAppSettings &s, int n, const HcUvStyleView &v) {
  s.setSetting(RWCString(uv_key("StyleView_%d", n).c_str()), RWCString(v.name.c_str()));
  s.setIntSetting(RWCString(uv_key("bExplicit_%d", n).c_str()), v.explicit_on);
  s.setIntSetting(RWCString(uv_key("nExplicitSel_%d", n).c_str()), v.explicit_sel);
  s.setIntSetting(RWCString(uv_key("bConjunction_%d", n).c_str()), v.conjunctions);
  for (int row = 0; row < 3; ++row) {
    s.setSetting(RWCString(uv_row_key("Show", row, n).c_str()), RWCString(v.show[row].c_str()));
    s.setSetting(RWCString(uv_row_key("Sort", row, n).c_str()), RWCString(v.sort[row].c_str()));
    s.setSetting(RWCString(uv_row_key("Select", row, n).c_str()), RWCString(v.select[row].c_str()));
    s.setSetting(RWCString(uv_row_key("Value", row, n).c_str()), RWCString(v.value[row].c_str()));
  }
  s.setSetting(RWCString(uv_key("szMaxRel_%d", n).c_str()), RWCString(v.max_rel.c_str()));
  s.setIntSetting(RWCString(uv_key("nDisplay_%d", n).c_str()), v.display);
}

void hc_UvWriteDefaultStyleViews(HCAppSettings &s) {
  // One row per view, holding Explicit, its selection and Conjunctions, in the order of the names
  // from id 287. The fourth row, {1, 1, 0}, is thus the Specific View with selection
  // HC_UV_SPECIFIC.
  static const int kDefaults[7][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}};
  s.setIntSetting(RWCString("StyleViewsNumber"), 7);
  for (int n = 1; n <= 7; ++n) {
    HcUvStyleView v;
    v.name = hc_UvText(HC_UV_IDS_VIEW_FIRST + n - 1);
    v.explicit_on = kDefaults[n - 1][0];
    v.explicit_sel = kDefaults[n - 1][1];
    v.conjunctions = kDefaults[n - 1][2];
    for (int row = 0; row < 3; ++row) {
      // Priorities 1, 2 and 3 are distinct, as hc_UvSortKeys demands. The Show cells keep the "1"
      // that HcUvStyleView gives them.
      v.sort[row] = std::to_string(row + 1);
      v.select[row] = hc_UvText(HC_UV_IDS_ABOVE);
      v.value[row].assign(1, '0');
    }
    // Views 6 and 7 are Top 5 and Bottom 5, which differ from the rest by their limit; the others
    // show all relations.
    v.max_rel = n >= 6 ? "5" : hc_UvText(HC_UV_IDS_ALL);
    v.display = 1;
    hc_UvWriteStyleView(s, n, v);
  }
}

std::vector<std::string> hc_UvStyleViewNames(HCAppSettings &s) {
  int count = uv_get_int(s, "StyleViewsNumber", 0);
  // An absent number and a stored 0 look alike here, and both bring the defaults back. The count
  // is then read again, because writing the defaults sets it.
  if (count == 0) {
    hc_UvWriteDefaultStyleViews(s);
    count = uv_get_int(s, "StyleViewsNumber", 0);
  }
  std::vector<std::string> names;
  // Name n lands at index n - 1. The second bound keeps a very large stored number from running
  // the loop without end in sight.
  for (int n = 1; n <= count && n <= 10000; ++n)
    names.push_back(uv_get(s, uv_key("StyleView_%d", n), ""));
  return names;
}

// Missing keys do not fail: the flags become 0, the display 1, the Show cells "1" and the other
// texts empty. A number without a stored view thus reads as a view with an empty name.
HcUvStyleView hc_UvReadStyleView(HCAppSettings &s, int n) {
  HcUvStyleView v;
  v.name = uv_get(s, uv_key("StyleView_%d", n), "");
  v.explicit_on = uv_get_int(s, uv_key("bExplicit_%d", n), 0);
  v.explicit_sel = uv_get_int(s, uv_key("nExplicitSel_%d", n), 0);
  v.conjunctions = uv_get_int(s, uv_key("bConjunction_%d", n), 0);
  v.max_rel = uv_get(s, uv_key("szMaxRel_%d", n), "");
  v.display = uv_get_int(s, uv_key("nDisplay_%d", n), 1);
  for (int row = 0; row < 3; ++row) {
    v.show[row] = uv_get(s, uv_row_key("Show", row, n), "1");
    v.sort[row] = uv_get(s, uv_row_key("Sort", row, n), "");
    v.select[row] = uv_get(s, uv_row_key("Select", row, n), "");
    v.value[row] = uv_get(s, uv_row_key("Value", row, n), "");
  }
  return v;
}

int hc_UvAddStyleView(HCAppSettings &s) {
  // The fallback of 7 equals the number of default views, so the first typed name becomes view 8
  // even when no number has been stored.
  int n = uv_get_int(s, "StyleViewsNumber", 7) + 1;
  s.setIntSetting(RWCString("StyleViewsNumber"), n);
  return n;
}

/* ---- the criteria grid ------------------------------------------------------------------- */

void hc_UvInitCriteriaGrid(GxGridCore &grid) {
  UvWritable w(grid);
  grid.SetUndoRecording(false);
  grid.SetRowCount(3);
  grid.SetColCount(4);
  static const unsigned kCols[4] = {HC_UV_IDS_SHOW, HC_UV_IDS_SORT, HC_UV_IDS_SELECT, HC_UV_IDS_VALUE};
  static const unsigned kRows[3] = {HC_UV_IDS_IMPACT, HC_UV_IDS_FREQ, HC_UV_IDS_DIFFER};
  for (GXROWCOL c = 1; c <= 4; ++c)
    grid.SetValueRange(GxRange::Cell(0, c), hc_UvText(kCols[c - 1]));
  GxStyle s;
  for (GXROWCOL r = 1; r <= 3; ++r) {
    grid.SetValueRange(GxRange::Cell(r, 0), hc_UvText(kRows[r - 1]));
    grid.SetStyleRange(GxRange::Cell(r, 1), s.Free().SetControl(GX_CONTROL_CHECKBOX).SetValue("1")
                                                .SetHorizontalAlignment(GX_ALIGN_CENTER)
                                                .SetVerticalAlignment(GX_VALIGN_MIDDLE));
    // The rows start with sort keys 1, 2 and 3, a set that hc_UvSortKeys accepts as it stands.
    grid.SetStyleRange(GxRange::Cell(r, 2), s.Free().SetValue(std::to_string(r)));
    grid.SetStyleRange(GxRange::Cell(r, 3), s.Free().SetControl(GX_CONTROL_DROPDOWN)
                                                .SetChoiceList(hc_UvText(HC_UV_IDS_SELECT_CHOICES))
                                                .SetValue(hc_UvText(HC_UV_IDS_ABOVE)));
    grid.SetStyleRange(GxRange::Cell(r, 4), s.Free().SetValue("0"));
  }
}

// The Value column is left to hc_UvExplicitValues, which must set texts and locks together.
void hc_UvPutCriteria(GxGridCore &grid, const HcUvStyleView &v) {
  UvWritable w(grid);
  for (GXROWCOL r = 1; r <= 3; ++r) {
    uv_cell(grid, r, 1, v.show[r - 1]);
    uv_cell(grid, r, 2, v.sort[r - 1]);
    uv_cell(grid, r, 3, v.select[r - 1]);
  }
}

// Row r goes to out[r - 1], the layout that hc_UvShowFlags expects of column 1, hc_UvSortKeys of
// column 2 and hc_UvFilterOptions of column 4.
void hc_UvCriteriaColumn(const GxGridCore &grid, GXROWCOL col, std::string out[3]) {
  for (GXROWCOL r = 1; r <= 3; ++r)
    out[r - 1] = grid.GetValueRowCol(r, col);
}

// The state is kept in the cell's style alone, and hc_UvIsValueLocked reads it back from there, so
// the red used here and there must stay the same.
void hc_UvLockValue(GxGridCore &grid, GXROWCOL row, bool lock) {
  UvWritable w(grid);
  GxStyle s = grid.GetCellStyle(row, 4);
  s.SetTextColor(lock ? gx_rgb(255, 0, 0) : gx_rgb(0, 0, 0));
  if (lock)
    s.SetReadOnly(true);
  grid.SetStyleRange(GxRange::Cell(row, 4), s);
}

bool hc_UvIsValueLocked(const GxGridCore &grid, GXROWCOL row) {
  GxStyle s = grid.GetCellStyle(row, 4);
  // Both marks are needed: a cell that is red but editable, or read-only but black, does not count
  // as locked. The presence of a text colour is tested before the colour is compared.
  return s.Has(GxStyle::HAS_TEXT_COLOUR) && gx_plain_rgb(s.GetTextColor()) == gx_rgb(255, 0, 0) &&
         s.GetReadOnly();
}

// The stored values go in first and the selection then overwrites what it fixes, so the forced
// "100" wins over the view's own text. Without Explicit the stored values stand and max_rel is
// unchanged.
void hc_UvExplicitValues(GxGridCore &grid, bool explicit_on, int sel, const std::string values[3],
                         std::string &max_rel) {
  UvWritable w(grid);
  for (GXROWCOL r = 1; r <= 3; ++r)
    uv_cell(grid, r, 4, values[r - 1]);
  bool lock[3] = {false, false, false};
  if (explicit_on) {
    switch (sel) {
    case HC_UV_REQUIRED:
      // Row 2 is Freq: Required holds the frequency at 100 and leaves Impact and Differ open.
      uv_cell(grid, 2, 4, "100");
      lock[1] = true;
      break;
    case HC_UV_SPECIFIC:
      // Row 3 is Differ: Specific holds the differentiation at 100.
      uv_cell(grid, 3, 4, "100");
      lock[2] = true;
      break;
    case HC_UV_IRRELEVANT:
      // Irrelevant locks all three rows but forces no number, so the view's stored values stay
      // visible.
      lock[0] = lock[1] = lock[2] = true;
      break;
    case HC_UV_TOP5:
    case HC_UV_BOTTOM5:
      // These two change no cell and lock none; they work through the relation limit and the sort
      // direction.
      max_rel = "5";
      break;
    default:
      break;
    }
  }
  // All rows are visited, so that a row not fixed by the new selection loses the red of an earlier
  // one.
  for (GXROWCOL r = 1; r <= 3; ++r)
    hc_UvLockValue(grid, r, lock[r - 1]);
}

// Looks at one cell on its own. Whether two sort keys are equal shows up later, in hc_UvSortKeys;
// columns 1 and 3 are accepted without a check.
unsigned hc_UvValidateCriteriaCell(GxGridCore &grid, GXROWCOL row, GXROWCOL col, std::string &message) {
  std::string value = grid.GetValueRowCol(row, col);
  if (col == 2) {
    long key = std::atol(value.c_str());
    if (key < 1 || key > 3) {
      message = hc_UvText(HC_UV_IDS_SORT_RANGE);
      return HC_UV_IDS_SORT_RANGE;
    }
  } else if (col == 4 && std::atof(value.c_str()) > 100.0) {
    message = hc_UvText(HC_UV_IDS_VALUE_RANGE);
    // The grid is made writable just for this correction and goes back to its former state on
    // return. A value of exactly 100 does not come here, 100.5 does.
    UvWritable w(grid);
    uv_cell(grid, row, col, "100");
    return HC_UV_IDS_VALUE_RANGE;
  }
  return 0;
}

/* ---- reading the result table -------------------------------------------------------------- */

unsigned hc_UvReadTable(HCLogicalDataSource &table, const HCINT32Array &keys, int descending,
                        const std::function<void(const HcUvRow &)> &each,
                        const std::function<void(HCAtom *)> &on_fail) {
  HCOutputMask mask;
  table.getMaskAll(mask);
  HCLogicalDataSourceIterator *it = HCLogicalDataSourceIterator::create(table, mask);
  if (!it) {
    // Without an iterator there is no object to ask for the error, so on_fail must accept null.
    if (on_fail)
      on_fail(nullptr);
    return HC_UV_IDS_NO_RESULTS;
  }
  long rc = it->open(keys, descending);
  // Both 0 and 5 count as opened, and reading goes on.
  if (rc != 0 && rc != 5) {
    // on_fail runs before the iterator is destroyed and must take what it needs during the call,
    // since the pointer is dead afterwards.
    if (on_fail)
      on_fail(it);
    HCLogicalDataSourceIterator::destroy(it);
    return HC_UV_IDS_NO_RESULTS;
  }
  HCExample ex;
  HCOutputMask bucket;
  HcUvRow row;
  while (!it->atEnd() && it->getNext(ex, bucket) == 0) {
    // The same row object serves the whole loop, so all nine cells are set each time; a cell
    // beyond the record's length becomes empty instead of keeping the previous row's text. For the
    // same reason each must copy what it wants to keep.
    for (unsigned v = 0; v < 9; ++v)
      row.cell[v] = v < ex.length() ? ex[v].getValue().data() : "";
    each(row);
  }
  it->close();
  HCLogicalDataSourceIterator::destroy(it);
  return 0;
}

// The position lives inside the returned function, which is why the lambda is mutable. A copy of
// the reader goes on from its own position, and a second pass needs a new reader.
HcUvRows hc_UvRowsOf(const std::vector<HcUvRow> &rows) {
  size_t at = 0;
  return [&rows, at](HcUvRow &row) mutable {
    if (at >= rows.size())
      return 0;
    row = rows[at++];
    return 1;
  };
}

HcUvShow hc_UvShowFlags(const std::string show_cells[3]) {
  HcUvShow s;
  s.impact = show_cells[0] == "1";
  s.freq = show_cells[1] == "1";
  s.differ = show_cells[2] == "1";
  return s;
}

// Expects the rows sorted by output, as the keys of hc_UvSortKeys arrange. A group ends when the
// output text changes, so an output that comes back later would start a second group with a fresh
// count.
int hc_UvFillResultGrid(GxGridCore &grid, const HcUvShow &show, long limit, const HcUvRows &rows) {
  // Both counts pass through zero, so the grid is built up from empty and not fitted onto the
  // previous result.
  grid.SetRowCount(0);
  grid.SetColCount(0);
  grid.SetColCount(5);
  static const unsigned kHeads[4] = {HC_UV_IDS_CONJUNCTION, HC_UV_IDS_INPUT, HC_UV_IDS_REQUIRED, HC_UV_IDS_OUTPUT};
  GxStyle s;
  for (GXROWCOL c = 1; c <= 4; ++c) {
    grid.SetValueRange(GxRange::Cell(0, c), hc_UvText(kHeads[c - 1]));
    grid.SetStyleRange(GxRange::Cols(c, c),
                       s.Free().SetHorizontalAlignment(c == 1 || c == 3 ? GX_ALIGN_CENTER : GX_ALIGN_LEFT));
  }
  /* The measure columns: which cell of a row each shows. */
  std::vector<int> measures;
  GXROWCOL col = 5;
  // The list of cells and the column number grow together, so measure m always stands in column 5
  // + m. With everything shown, Impact is 5, Freq 6, Occur 7 and Differ 8.
  auto add_column = [&](unsigned head, int cell) {
    if (grid.GetColCount() < col)
      grid.SetColCount(col);
    grid.SetValueRange(GxRange::Cell(0, col), hc_UvText(head));
    measures.push_back(cell);
    ++col;
  };
  if (show.impact)
    add_column(HC_UV_IDS_IMPACT, HC_UV_IMPACT);
  if (show.freq) {
    add_column(HC_UV_IDS_FREQ, HC_UV_FREQ);
    add_column(HC_UV_IDS_OCCUR, HC_UV_OCCUR);
  }
  if (show.differ)
    add_column(HC_UV_IDS_DIFFER, HC_UV_DIFFER);
  // With no measure chosen the fifth column remains, headed Impact, with its cells left blank.
  if (measures.empty())
    grid.SetValueRange(GxRange::Cell(0, 5), hc_UvText(HC_UV_IDS_IMPACT));
  grid.SetStyleRange(GxRange::Cols(5, grid.GetColCount()), s.Free().SetHorizontalAlignment(GX_ALIGN_CENTER));

  std::string previous;
  GXROWCOL r = 1;
  long count = 0;
  HcUvRow row;
  while (rows(row)) {
    if (row.output() != previous) {
      // The line above a group separates it from the one before, so the first group gets none. Row
      // r is created beforehand because it has to exist to take the border.
      if (r != 1) {
        grid.SetRowCount(r);
        grid.SetStyleRange(GxRange::Rows(r, r), s.Free().SetBorder(GX_SIDE_TOP, 2));
      }
      previous = row.output();
      count = 0;
    }
    // Skips the row but reads on, because the next output may follow. With limit 2 and outputs A,
    // A, A, B the third A is dropped and B lands in row 3 with a line above it.
    if (count == limit)
      continue;
    if (grid.GetRowCount() < r)
      grid.SetRowCount(r);
    auto put = [&](GXROWCOL c, const std::string &v) {
      GxStyle cell = grid.GetCellStyle(r, c);
      cell.SetValue(v);
      grid.SetStyleRange(GxRange::Cell(r, c), cell);
    };
    put(1, row.cell[HC_UV_CONJ]);
    put(2, row.cell[HC_UV_INPUT]);
    put(3, row.cell[HC_UV_REQ]);
    put(4, row.cell[HC_UV_OUTPUT]);
    for (size_t m = 0; m < measures.size(); ++m)
      put(static_cast<GXROWCOL>(5 + m), row.cell[measures[m]]);
    ++r;
    ++count;
  }
  // r still being 1 means that no row was written, so a single row with the notice takes their
  // place.
  if (r == 1) {
    grid.SetRowCount(1);
    grid.SetValueRange(GxRange::Cell(1, 1), hc_UvText(HC_UV_IDS_NO_QUALIFYING));
  }
  return 0;
}

int hc_UvFill2DChart(XrtHandle chart, HcUvShow &show, long limit, size_t prefix, const HcUvRows &rows,
                     XrtData *&data) {
  struct Set {
    bool shown;
    unsigned label;
    uint32_t colour;
    int cell;
  };
  // show belongs to the caller, who thereby learns that Impact was switched on and can show the
  // same choice in its controls.
  if (!show.impact && !show.freq && !show.differ)
    show.impact = true;
  const Set sets[3] = {{show.impact, HC_UV_IDS_IMPACT, gx_rgb(135, 205, 235), HC_UV_IMPACT},
                       {show.freq, HC_UV_IDS_FREQ, gx_rgb(255, 218, 185), HC_UV_FREQ},
                       {show.differ, HC_UV_IDS_DIFFER, gx_rgb(0, 255, 0), HC_UV_DIFFER}};
  std::vector<const char *> labels;
  std::vector<int> cells;
  for (const Set &set : sets) {
    if (!set.shown)
      continue;
    // Sets are numbered by what is shown, not by measure: with Freq alone, Freq is set 0. Styles,
    // labels and the values in y all follow this numbering.
    int k = static_cast<int>(labels.size());
    const XrtDataStyle *old = XrtGetNthDataStyle(chart, k);
    // The set's existing style is copied so that only its colour changes; the literal serves when
    // the chart has none for this set yet.
    XrtDataStyle style = old ? *old : XrtDataStyle{0, 1, 0, 0};
    style.color = set.colour;
    XrtSetNthDataStyle(chart, k, &style);
    labels.push_back(hc_UvText(set.label));
    cells.push_back(set.cell);
  }
  // The label lists handed to the chart end with a null pointer.
  labels.push_back(nullptr);
  XrtSetValues(chart, static_cast<int>(XRTN_SET_LABELS), const_cast<char **>(labels.data()), 0);
  data = XrtDataCreate(XRT_DATA_ARRAY, static_cast<int>(cells.size()), 0);
  if (!data)
    return -1;
  std::vector<std::string> point_labels;
  std::vector<double> y(cells.size());
  HcUvRow row;
  // The limit is for the whole chart here, not per output, and is tested before a row is fetched,
  // so no row is read in vain. -1 never equals the size and lets all rows through.
  while (static_cast<long>(point_labels.size()) != limit && rows(row)) {
    point_labels.push_back(hc_UvPointLabel(row.input(), prefix));
    for (size_t k = 0; k < cells.size(); ++k)
      y[k] = std::atof(row.cell[cells[k]].c_str());
    // The label was added first, so the size is already the point's x position: 1 for the first
    // point, 2 for the second.
    XrtArrDataAppendPts(data, static_cast<double>(point_labels.size()), y.data());
  }
  // The pointers are gathered after the last label is in place, because a growing vector moves its
  // strings and would leave earlier pointers dangling.
  std::vector<const char *> plist;
  for (const std::string &l : point_labels)
    plist.push_back(l.c_str());
  plist.push_back(nullptr);
  XrtSetValues(chart, static_cast<int>(XRTN_POINT_LABELS), const_cast<char **>(plist.data()),
               static_cast<int>(XRTN_DATA), data, 0);
  return point_labels.empty() ? HC_UV_NOTHING_SHOWN : 0;
}

std::string hc_UvCut(const std::string &text, size_t p) {
  // "species Adelie" with p 7 has its blank at index 7 and gives "Adelie"; with p 3 that character
  // is a "c" and the text stays whole. The length test comes first so that text[p] is a real
  // character.
  return p != 0 && text.size() > p && text[p] == ' ' ? text.substr(p + 1) : text;
}

std::string hc_UvPointLabel(const std::string &text, size_t p) {
  std::string label = hc_UvCut(text, p);
  if (label.size() > HC_UV_LABEL_MOST)
    label = label.substr(0, HC_UV_LABEL_MOST - 3) + "...";
  return label;
}

void hc_UvCollectXLabels(const std::vector<std::vector<std::string>> &values_per_field, size_t p,
                         std::vector<std::string> &labels, bool &truncated) {
  truncated = false;
  for (const auto &values : values_per_field) {
    for (const std::string &v : values) {
      // Tested before adding, so exactly 100 values are not reported as truncated; the 101st is
      // what sets the flag. Labels already in the list count too, since it is not cleared here.
      if (labels.size() == 100) {
        truncated = true;
        return;
      }
      labels.push_back(hc_UvCut(v, p));
    }
  }
}

int hc_UvFill3DChart(Xrt3dHandle chart, const std::vector<std::string> &x_labels, unsigned n, size_t q, size_t p,
                     long limit, const HcUvRows &rows, Xrt3dData *&impact, Xrt3dData *&differ) {
  // Refused before anything is created, so impact and differ keep what the caller had in them.
  if (x_labels.empty() || n == 0)
    return -1;
  int m = static_cast<int>(x_labels.size());
  impact = Xrt3dMakeGridData(m, static_cast<int>(n), 0.0, 1.0, 1.0, 0.0, 0.0, 0);
  differ = Xrt3dMakeGridData(m, static_cast<int>(n), 0.0, 1.0, 1.0, 0.0, 0.0, 0);
  if (!impact || !differ)
    return -1;
  // Each label is tied to its index, the same number that addresses values[x][y] below. An entry
  // with a null text ends the list.
  std::vector<Xrt3dValueLabel> xl;
  for (int k = 0; k < m; ++k)
    xl.push_back({static_cast<double>(k), const_cast<char *>(x_labels[k].c_str())});
  xl.push_back({0.0, nullptr});
  Xrt3dSetValues(chart, static_cast<int>(XRT3DN_XVALUE_LABELS), xl.data(), 0);
  std::string previous;
  bool first = true;
  long y = -1, count = 0;
  HcUvRow row;
  while (rows(row)) {
    // The flag makes the first row open a group even if its output text is empty and so equals the
    // initial previous. y then moves from -1 to 0.
    if (first || row.output() != previous) {
      first = false;
      ++y;
      previous = row.output();
      std::string label = hc_UvCut(row.output(), q);
      // The label is set just when it differs from the one the axis already has.
      const char *old = Xrt3dGetValueLabel(chart, XRT3D_AXIS_Y, static_cast<double>(y));
      if (!old || label != old)
        Xrt3dSetValueLabel(chart, XRT3D_AXIS_Y, static_cast<double>(y), label.c_str());
      count = 0;
    }
    if (count == limit)
      continue;
    std::string input = hc_UvCut(row.input(), p);
    // The input is matched by its cut text, so the x labels must have been cut with the same p. A
    // row without a matching label, for instance one past the 100 collected, draws nothing but
    // still counts toward the limit. The test of y keeps outputs beyond n from writing outside the
    // grids.
    for (int x = 0; x < m; ++x) {
      if (x_labels[x] == input && y < static_cast<long>(n)) {
        impact->values[x][y] = std::atof(row.cell[HC_UV_IMPACT].c_str());
        differ->values[x][y] = std::atof(row.cell[HC_UV_DIFFER].c_str());
        break;
      }
    }
    ++count;
  }
  static const double kLevels[5] = {0, 20, 50, 80, 99.99};
  Xrt3dDistnTable *distn = Xrt3dMakeDistnTable(kLevels, 5);
  Xrt3dSetValues(chart, static_cast<int>(XRTN_DATA), impact, static_cast<int>(XRT3DN_DISTN_TABLE), distn,
                 static_cast<int>(XRT3DN_DATA2), differ, 0);
  Xrt3dFreeDistnTable(distn);
  return 0;
}

/* ---- the report page ------------------------------------------------------------------------ */

short hc_UvWriteReportText(HCReport &report, HCStudyManager *study, HCModel *model, bool grid, const std::string &view,
                           const std::vector<std::string> &inputs, const std::vector<std::string> &outputs) {
  unsigned short status = 0;
  // A failed call does not stop the page: the low 16 bits of each status are collected and the
  // remaining calls still run.
  auto add = [&status](long rc) { status |= rc == 0 ? 0 : static_cast<unsigned short>(rc & 0xFFFF); };
  auto text = [&](const std::string &t) { add(report.text(RWCString(t.c_str()))); };
  auto term = [&](long k) { add(report.definition(static_cast<HCReport::definitionList>(k))); };
  add(report.setAlign(HCReport::AlignNone));
  add(report.paragraph());
  text("This ");
  term(2);
  text(" has been generated from an ");
  term(13);
  text(" which has the following characteristics: ");
  add(report.doneParagraph());

  add(report.table(HCReport::PlainTable));
  if (study) {
    add(report.newRow());
    add(report.newCell(HCReport::PlainCell));
    term(1);
    text(": ");
    add(report.newCell(HCReport::PlainCell));
    std::string title = study->getTitle().data(), path = study->getPath().data();
    // An untitled study is shown by its path alone, a titled one as "title in path".
    text(title.empty() ? path : title + " in " + path);
  }
  if (model) {
    add(report.newRow());
    add(report.newCell(HCReport::PlainCell));
    term(5);
    text(": ");
    add(report.newCell(HCReport::PlainCell));
    text(model->getName().data());
  }
  if (study && model) {
    HCStudyIterator it(*study, HC_TYPE_JOB_DISCOVERY);
    HCJob *job = nullptr;
    while (it.getNextJob(job) == 0 && job) {
      // Jobs of other models and jobs without an input table are passed over; each remaining job
      // adds one table row.
      HCLogicalDataSource *table = job->getModel() == model ? job->getInputLDS() : nullptr;
      if (!table)
        continue;
      std::string cell = table->getName().data();
      unsigned short mask = job->getInputMask();
      // The bits that are set are added as numbers from 1: a mask of 5 on table "birds" gives
      // "birds:1:3".
      for (int i = 0; i < 16; ++i)
        if (mask & (1u << i))
          cell.append(":").append(std::to_string(i + 1));
      add(report.newRow());
      add(report.newCell(HCReport::PlainCell));
      term(4);
      text(": ");
      add(report.newCell(HCReport::PlainCell));
      text(cell);
    }
  }
  add(report.doneTable());

  add(report.paragraph());
  text("The following ");
  text(grid ? "grid " : "chart ");
  text(" shows the ");
  term(22);
  text(", ");
  term(23);
  text(" and ");
  term(24);
  text(" of ");
  // A default style view is written as a glossary term, 14 for the first up to 20 for the seventh,
  // so "Specific View" at index 3 becomes term 17. Another name, such as one typed by the user,
  // goes in as plain text.
  int known = -1;
  for (int k = 0; k < 7; ++k)
    if (view == hc_UvText(HC_UV_IDS_VIEW_FIRST + static_cast<unsigned>(k)))
      known = k;
  if (known >= 0)
    term(14 + known);
  else
    text(view);
  text(" for the following ");
  term(21);
  add(report.doneParagraph());

  add(report.setAlign(HCReport::AlignCenter));
  add(report.table(HCReport::BorderedTable));
  add(report.setTextStyle(257));
  add(report.setCellStyle(0x5000));
  add(report.newRow());
  add(report.newCell(HCReport::PlainCell));
  text("Input");
  add(report.newCell(HCReport::PlainCell));
  text("Output");
  // The cell and text styles set above were for the heading row and are changed back before the
  // filter rows.
  add(report.setCellStyle(0));
  add(report.setTextStyle(256));
  // At least one row is needed, so that empty filters can still say "All the Inputs" and "All the
  // Outputs". With three inputs and no output there are three rows, the output cell filled in the
  // first and blank in the others.
  size_t rows = std::max<size_t>(1, std::max(inputs.size(), outputs.size()));
  for (size_t k = 0; k < rows; ++k) {
    add(report.newRow());
    add(report.newCell(HCReport::PlainCell));
    if (k < inputs.size())
      text(inputs[k]);
    else if (k == 0)
      text("All the Inputs");
    add(report.newCell(HCReport::PlainCell));
    if (k < outputs.size())
      text(outputs[k]);
    else if (k == 0)
      text("All the Outputs");
  }
  add(report.doneTable());
  add(report.paragraph());
  text("\n");
  add(report.doneParagraph());
  return static_cast<short>(status);
}

/* ---- the result table ------------------------------------------------------------------------ */

unsigned hc_UvMakeResultTable(HCStudyManager *study, HCLogicalDataSource *&table) {
  // Overwrites the pointer it is given, so an earlier table must go through
  // hc_UvReleaseResultTable first. The table is made before the study is checked, which is how it
  // can exist without one.
  table = HCLogicalDataSource::create();
  if (table)
    table->createOfType(HCDsr::Memory);
  if (!study)
    return HC_UV_IDS_NO_STUDY;
  long id = -1;
  // When the study does not take the table, the pointer stays with the caller, who still has to
  // release it.
  if (!table || study->addLDS(table, id) != 0)
    return HC_UV_IDS_NO_TABLE;
  return 0;
}

void hc_UvReleaseResultTable(HCStudyManager *own_study, HCLogicalDataSource *&table) {
  if (!table)
    return;
  // The study gives the table up before it is destroyed, so that it is not left with a dead
  // pointer. Without a study the table is simply destroyed.
  if (own_study)
    own_study->remove(table);
  HCLogicalDataSource::destroy(table);
  table = nullptr;
}

/* ---- the default view ---------------------------------------------------------------------- */

HcUvDefaultView hc_UvDefaultView(int setting, HCModel *model, const std::vector<long> &input_ids) {
  HcUvDefaultView v;
  switch (setting) {
  // Nothing is shown at first; just the transpose choice is set.
  case 0:
    v.transpose = 1;
    v.answer = -1;
    break;
  // Selects the first input and the first output and asks for a result at once.
  case 1:
    v.select_input = 0;
    v.select_output = 0;
    v.transpose = 1;
    v.display = 0;
    v.answer = 0;
    break;
  case 2: {
    if (!model) {
      v.answer = -1;
      break;
    }
    // Six or more is the "more than 5" of the message. This is tested before the ranking is
    // fetched, so a model with too many outputs reports that and not a missing ranking.
    if (model->getOutputCriteriaCount() >= 6) {
      v.message = HC_UV_IDS_TOO_MANY_OUTPUTS;
      v.answer = -1;
      break;
    }
    HCFieldRankRWGOrderedVector ranked;
    if (model->getRankedFields(ranked, 1) != 0) {
      v.message = HC_UV_IDS_NO_RANKING;
      v.answer = -1;
      break;
    }
    if (ranked.entries() == 0) {
      v.answer = -1;
      break;
    }
    // Turns the field id of the first ranked field into a list position: ids 4, 9, 2 with field 9
    // ranked first select item 1. If the field is not in the list, the selections stay at -1 and
    // the answer is still 0.
    for (size_t i = 0; i < input_ids.size(); ++i) {
      if (input_ids[i] == ranked(0).fieldId) {
        v.select_input = static_cast<int>(i);
        v.select_output = 0;
        v.display = 0;
        v.transpose = 1;
        break;
      }
    }
    v.answer = 0;
    break;
  }
  case 3:
    // Counted from 0 in the order of hc_UvStyleViewNames, item 5 is view 6, the Top 5 View among
    // the defaults.
    v.style_view = 5;
    v.display = 1;
    v.answer = 0;
    break;
  // An unknown setting changes no selection and still asks for a result to be shown.
  default:
    v.answer = 0;
    break;
  }
  return v;
}
