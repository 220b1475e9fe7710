// The model result windows' grids and charts, without windows (see
// hcresultfill.h).
#include "hcresultfill.h"

#include "hcbinner.h"
#include "hcexample.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcreport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Turns evaluation summary rows, ranked fields and a model's field statistics into grid cells,
// chart series and report text. Evaluation rows pass one at a time through a shared template that
// writes each to the grid and adds a chart point from the same borrowed texts; handing the result
// to a chart is a separate, later step. The data summary has two stages: gathering copies what it
// needs out of the model and topic into plain structs, and filling reads only those structs. The
// report writers carry on after a failed operation and return the combined status bits.
const char *const kHcEvalHeaders[HC_EVAL_COLUMNS] = {"Output",    "# Success",          "% Success",
                                                     "# Failure", "% Failure",          "# Undetermined Pred",
                                                     "% Undetermined Pred", "# No Pred", "% No Pred",
                                                     "# Total"};

// Indexed by series number, in the same order as the percentage columns 2, 4, 6 and 8 that feed
// the series; a change of order in one needs the same change in the other.
const uint32_t kHcEvalSeriesColours[4] = {gx_rgb(135, 206, 235), gx_rgb(255, 218, 185), gx_rgb(0, 255, 0),
                                          gx_rgb(160, 32, 240)};

// Indexed by grid column. The empty entry keeps the index in step for column 0, which the fill
// hides without writing a header there.
const char *const kHcSummaryHeaders[HC_SUMMARY_COLUMNS + 1] = {
    "", "Field Name", "Use", "Type", "#Values", "Value", "Count", "Binning", "Low", "High"};

namespace {

// The format must take exactly one double. The text is bounded to 63 characters, so a longer one
// is cut rather than written past the buffer.
std::string rf_printf(const char *format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::string rf_long(long value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld", value);
  return buf;
}

void rf_cell(GxGridCore &grid, GXROWCOL row, GXROWCOL col, const std::string &text) {
  grid.SetValueRange(GxRange::Cell(row, col), text);
}

// A plain decimal text ("-12.34", "7", with or without a last "%") of at
// most 15 digits: its digits as an integer and the power of ten of its
// decimals are both exact doubles, so their quotient, rounded once, is the
// double the C library reads. False for any other text.
inline bool rf_plain_decimal(std::string_view text, double &out) {
  // Indexed by the number of decimals, which cannot exceed the 15 digits accepted below, so the
  // index stays inside the table.
  static const double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0, n = text.size();
  if (n && text[n - 1] == '%')
    --n;
  const bool negative = i < n && text[i] == '-';
  if (negative)
    ++i;
  uint64_t digits = 0;
  int count = 0, decimals = 0;
  bool dot = false;
  for (; i < n; ++i) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      // Digits are counted as written, leading zeros included: a 1 behind fifteen zeros is refused
      // here and goes to the slower reader, though its value is small.
      if (++count > 15)
        return false;
      digits = digits * 10 + static_cast<uint64_t>(ch - '0');
      decimals += dot ? 1 : 0;
    } else if (ch == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  // Refuses texts without a digit, such as a lone "-", "." or "%".
  if (count == 0)
    return false;
  // For "-12.34%" digits is 1234 and decimals is 2, so 1234 / 100 gives 12.34 and the sign is put
  // on last.
  const double value = static_cast<double>(digits) / kPowers[decimals];
  out = negative ? -value : value;
  return true;
}

// The number a text starts with, as atof reads it (0 when none), for the
// texts that are not plain decimals.
double rf_other_number(std::string_view text) {
  double value = 0.0;
  const char *first = text.data(), *last = first + text.size();
  // std::from_chars accepts neither leading blanks nor a plus sign, both of which atof takes, so a
  // text starting with anything but a minus or a digit goes straight to atof.
  if (first != last && (*first == '-' || (*first >= '0' && *first <= '9'))) {
    auto [end, error] = std::from_chars(first, last, value);
    // The fast result counts only if the number fills the text or is followed by '%'. For "0x1F"
    // from_chars stops after the 0 while atof can read on, so such a text is left to atof, as is
    // one whose value is out of range.
    if (error == std::errc() && (end == last || *end == '%'))
      return value;
  }
  // The copy supplies the terminating null that atof needs and a string_view does not promise.
  return std::atof(std::string(text).c_str());
}

// The number a text starts with, as atof reads it (0 when none); the
// summary's "%.2lf" texts are read without the C library's locale work.
inline double rf_number(std::string_view text) {
  // Left unset on purpose: it is read only when the plain reader has returned true and so has
  // written it.
  double value;
  return rf_plain_decimal(text, value) ? value : rf_other_number(text);
}

// The percentage columns of the evaluation summary.
bool rf_is_percent(size_t column) { return column == 2 || column == 4 || column == 6 || column == 8; }

// One summary row's texts, borrowed from where they are kept.
struct RfRow {
  // The views own nothing. A consumer has to copy what it keeps before it asks for the next row,
  // which may reuse the buffers behind them.
  std::string_view cells[HC_EVAL_COLUMNS];
  size_t count = 0;
};

} // namespace

// ---- evaluation results ------------------------------------------------------------------------

long hc_ReadSummaryRows(HCLogicalDataSourceIterator &it, HcTextRows &rows) {
  // Emptied before the open, so that a failed open leaves no rows of an earlier read behind.
  rows.clear();
  if (it.open(HCLogicalDataSourceIterator::Read) != 0)
    return -1;
  HCExample example;
  HCOutputMask bucket;
  // Any nonzero status ends the reading, and the rows collected up to then stand.
  while (it.getNext(example, bucket) == 0) {
    std::vector<std::string> row;
    row.reserve(example.length());
    for (unsigned i = 0; i < example.length(); ++i) {
      const RWCString &text = example[i].getValue();
      row.emplace_back(text.data(), text.length());
    }
    rows.push_back(std::move(row));
  }
  it.close();
  return 0;
}

namespace {

// The result is a view into label, not a copy, so it is valid only as long as the label's own
// text. With the output "Class", "Class Yes" gives "Yes", and a label that is just "Class" comes
// back whole.
std::string_view rf_chart_label(std::string_view label, std::string_view output_name) {
  if (label.size() <= output_name.size() || label.compare(0, output_name.size(), output_name) != 0)
    return label;
  // The separator is no part of a name: "Classy" is a value, not "Class".
  const unsigned char separator = static_cast<unsigned char>(label[output_name.size()]);
  // The cast to unsigned char matters: std::isalnum is undefined for a negative char, which a
  // letter outside ASCII can be.
  if (!output_name.empty() && (std::isalnum(separator) || separator == '_'))
    return label;
  return label.substr(output_name.size() + 1);
}

} // namespace

std::string hc_EvalChartLabel(std::string_view label, std::string_view output_name) {
  return std::string(rf_chart_label(label, output_name));
}

namespace {

// Fills grid and chart from the rows that next() gives one at a time (the
// texts of one row, false at the end): one pass, so that the view reads
// the summary straight into the grid.
template <class Next>
long rf_fill_evaluation(Next next, std::string_view output_name, GxGridCore &grid, HcEvalChart &chart) {
  grid.SetRowCount(0);
  grid.SetColCount(0);
  // Column 0 exists beside the counted ones, so ten columns need a count of nine. Rows work the
  // same way: row 0 is the header and row r the r-th data row.
  grid.SetColCount(HC_EVAL_COLUMNS - 1);
  for (GXROWCOL c = 0; c < HC_EVAL_COLUMNS; ++c)
    rf_cell(grid, 0, c, kHcEvalHeaders[c]);
  grid.SetColWidth(0, 0, 30);

  chart.labels.clear();
  // The old pointer is overwritten without being released, so a caller that reuses chart must deal
  // with its earlier data first. If creation gives null, the grid and labels are still filled, and
  // the uses of the data below are guarded.
  chart.data = XrtDataCreate(XRT_DATA_ARRAY, 4, 0);
  GXROWCOL r = 0;
  RfRow row;
  // The percentage cells' texts get their "%" in the grid.
  char suffixes[HC_EVAL_COLUMNS];
  for (size_t i = 0; i < HC_EVAL_COLUMNS; ++i)
    suffixes[i] = rf_is_percent(i) ? '%' : '\0';
  while (next(row)) {
    // The grid has to have the row before its values are written, and the number of rows is not
    // known until next() returns false, so it grows by one each time.
    grid.SetRowCount(++r);
    grid.SetRowValues(r, 0, row.cells, row.count, suffixes);
    // Copies the label, since the row's views do not outlast the next call. A row without cells
    // still adds an empty label, which keeps labels and points equal in number.
    chart.labels.emplace_back(rf_chart_label(row.count ? row.cells[0] : std::string_view(), output_name));
    double y[4];
    for (int s = 0; s < 4; ++s) {
      // Series 0 to 3 read columns 2, 4, 6 and 8. A row too short to reach its column gives 0, so
      // each point still has four values.
      size_t column = 2 + 2 * static_cast<size_t>(s);
      y[s] = column < row.count ? rf_number(row.cells[column]) : 0.0;
    }
    if (chart.data)
      XrtArrDataAppendPts(chart.data, static_cast<double>(r), y);
  }
  // The last row is recognised only once the source has run out, so the totals are added like any
  // other row and taken out here. With three rows, the point at index 2 and the third label go,
  // while the grid keeps all three. Without the test, an empty table would call pop_back on an
  // empty vector.
  if (r > 0) {
    // The last row holds the totals: in the grid, in red, but no point.
    if (chart.data)
      XrtArrDataRemovePts(chart.data, static_cast<int>(r) - 1, 1);
    chart.labels.pop_back();
    GxStyle red;
    red.SetTextColor(HC_EVAL_TOTALS_COLOUR);
    grid.SetStyleRange(GxRange::Rows(r, r), red);
  }
  // Each of these columns is the percentage that closes a count and percentage pair, so the lines
  // separate the pairs.
  for (GXROWCOL c = 2; c <= 8; c += 2) {
    GxStyle border;
    border.SetBorder(GX_SIDE_RIGHT, 1);
    grid.SetStyleRange(GxRange::Cols(c, c), border);
  }
  return static_cast<long>(r);
}

} // namespace

long hc_FillEvaluation(const HcTextRows &rows, std::string_view output_name, GxGridCore &grid, HcEvalChart &chart) {
  size_t at = 0;
  return rf_fill_evaluation(
      [&](RfRow &row) {
        if (at == rows.size())
          return false;
        // The cells will point into these strings, so rows must not change while the fill runs.
        const std::vector<std::string> &texts = rows[at++];
        // Texts beyond the tenth are dropped, as cells has no room for them. A shorter row leaves
        // older views in the cells past count, which is why readers have to test count first.
        row.count = std::min<size_t>(texts.size(), HC_EVAL_COLUMNS);
        for (size_t i = 0; i < row.count; ++i)
          row.cells[i] = texts[i];
        return true;
      },
      output_name, grid, chart);
}

long hc_FillEvaluationFrom(HCLogicalDataSourceIterator &it, std::string_view output_name, GxGridCore &grid,
                           HcEvalChart &chart) {
  if (it.open(HCLogicalDataSourceIterator::Read) != 0) {
    // The shared fill normally resets the grid and the chart part, but it is not reached on this
    // path, so both are emptied here.
    grid.SetRowCount(0);
    grid.SetColCount(0);
    chart.data = nullptr;
    chart.labels.clear();
    return -1;
  }
  // Lives outside the lambda because the views in row.cells point into its values and are still
  // used after the lambda has returned.
  HCExample example;
  HCOutputMask bucket;
  long n = rf_fill_evaluation(
      [&](RfRow &row) {
        if (it.getNext(example, bucket) != 0)
          return false;
        row.count = std::min<size_t>(example.length(), HC_EVAL_COLUMNS);
        for (size_t i = 0; i < row.count; ++i) {
          const RWCString &text = example[static_cast<unsigned>(i)].getValue();
          row.cells[i] = std::string_view(text.data(), text.length());
        }
        return true;
      },
      output_name, grid, chart);
  it.close();
  return n;
}

void hc_ApplyEvaluationChart(XrtHandle chart, const HcEvalChart &filled) {
  if (!chart)
    return;
  // These pointers lead into the strings of filled.labels, so the labels must stay unchanged until
  // XrtSetValues has returned.
  std::vector<char *> points;
  for (const std::string &label : filled.labels)
    points.push_back(const_cast<char *>(label.c_str()));
  // No count is passed along with the lists, so a null pointer marks the end of both the point
  // labels and the series labels.
  points.push_back(nullptr);
  char *sets[5] = {const_cast<char *>(kHcEvalHeaders[2]), const_cast<char *>(kHcEvalHeaders[4]),
                   const_cast<char *>(kHcEvalHeaders[6]), const_cast<char *>(kHcEvalHeaders[8]), nullptr};
  XrtSetValues(chart, XRTN_SET_LABELS, sets, XRTN_POINT_LABELS, points.data(), 0);
  for (int s = 0; s < 4; ++s) {
    // Starts from the series' present style and changes the colour alone, so that its other
    // settings survive.
    XrtDataStyle style = *XrtGetNthDataStyle(chart, s);
    style.color = kHcEvalSeriesColours[s];
    XrtSetNthDataStyle(chart, s, &style);
  }
  // The chart keeps a reference to the data, so the caller must not destroy it while the chart
  // still uses it.
  XrtSetValues(chart, XRTN_DATA, filled.data, 0);
}

void hc_SetupResultChart(XrtHandle chart) {
  if (!chart)
    return;
  // The value label follows a click: the action is bound to the left
  // button's press (0x201) of this chart component.
  XrtSetAction(chart, HC_RESULT_CHART_CLICK, 0, 0, XRT_ACTION_SEND_POINTER);
  // The background colours of the chart, its plotting area and its legend
  // stay the component's defaults (the set-up asks for "default" there).
  XrtSetValues(chart, XRTN_TYPE, XRT_TYPE_BAR, 2312, 20, 2314, 15, 2313, 10, 17668, 3, 1547, 5, 265, 1, 17665, 5, 0);
  XrtSetPropString(chart, XRTN_HEADER_FONT, "Arial, 10,Bold");
  XrtSetPropString(chart, XRTN_FOOTER_FONT, "Times, 10,Regular");
  XrtSetPropString(chart, XRTN_LEGEND_FONT, "Times, 10,Regular");
  // The arguments are pairs of a property and its value, and the lone 0 at the end closes the
  // list; a pair left incomplete would shift all that follow it.
  XrtSetValues(chart, 16640, 2, 0x4200, 32, 0);
  XrtSetPropString(chart, XRTN_AXIS_FONT, "Times, 8,Regular");
  XrtSetValues(chart, XRTN_LEGEND_SHOW, 1, 3603, 1, 3600, 1, 0);
}

std::string hc_ValueLabelText(double value) { return rf_printf("%.2f", value); }

// ---- fields ranking ------------------------------------------------------------------------------

std::string hc_RankText(double rank) { return rf_printf("%g", rank); }

void hc_FillRanking(const std::vector<HcRankedField> &ranked,
                    const std::function<bool(long id, std::string &name)> &lookup,
                    const std::function<void(long id)> &on_missing, GxGridCore &grid) {
  // The row count is set only inside the loop, so an empty ranking leaves the grid as it was.
  // Headers and columns are the caller's to prepare.
  for (size_t i = 0; i < ranked.size(); ++i) {
    std::string name;
    // Calling an empty std::function throws, so both callbacks are tested first. Without a lookup,
    // each row shows its id.
    if (!lookup || !lookup(ranked[i].field_id, name)) {
      if (on_missing)
        on_missing(ranked[i].field_id);
      // Replaces whatever a failed lookup may have left in name.
      name = rf_long(ranked[i].field_id);
    }
    GXROWCOL row = static_cast<GXROWCOL>(i + 1);
    grid.SetRowCount(row);
    rf_cell(grid, row, 1, name);
    // "%g" keeps six significant digits: 0.123456789 is shown as 0.123457.
    rf_cell(grid, row, 2, hc_RankText(ranked[i].rank));
  }
}

// ---- data distribution summary -----------------------------------------------------------------

const char *hc_UsageText(long usage) {
  switch (usage) {
  case HCUsageInput:
    return "Input";
  case HCUsageOutput:
    return "Output";
  case HCUsageIgnored:
    return "Ignored";
  case HCUsageIdentifier:
    return "Identifier";
  default:
    return "Uninitialized";
  }
}

namespace {

// Where a value of a number field stands: in order of its number (a bin at
// its lower limit, after a plain number equal to that limit), or after all
// numbers for a value that is none (the missing value's label).
struct RfValuePlace {
  bool number = false;
  double at = 0.0;
  int bin = 0; // 1 + the bin's index; 0 for a plain number and the zero bin

  bool operator<(const RfValuePlace &o) const {
    if (number != o.number)
      return number;
    // Two values that are no numbers compare as equal both ways, so the stable sort keeps them in
    // the order they came.
    if (!number)
      return false;
    if (at != o.at)
      return at < o.at;
    // Breaks a tie at the same number: a plain 42 (bin 0) comes before the interval "(42,46.1]"
    // (bin 1), which does not contain 42.
    return bin < o.bin;
  }
};

// The number a text is, whole; false for anything else and for "nan" and
// "inf", which order nowhere.
bool rf_whole_number(std::string_view text, double &out) {
  if (text.empty())
    return false;
  std::string copy(text);
  char *end = nullptr;
  out = std::strtod(copy.c_str(), &end);
  // strtod has to stop exactly at the end of the copy, so "12 kg" is refused. An overflowing text
  // such as "1e999" becomes infinity and is refused too. out may have been written even when the
  // result is false.
  return end == copy.c_str() + copy.size() && std::isfinite(out);
}

RfValuePlace rf_value_place(const std::string &label, HCBinner *binner) {
  RfValuePlace place;
  if (binner) {
    // Bin names are tried before the label is read as a number, because a bin may have a name that
    // looks like one: a bin called "5" with the lower limit 0 belongs at 0. If a matching bin's
    // limits cannot be read, the label falls through to the tests below.
    const short bins = binner->getBinsNumber();
    for (short k = 0; k < bins; ++k) {
      RWCString name;
      double lo = 0.0, hi = 0.0;
      if (binner->getBinName(k, name) == 0 && label == std::string_view(name.data(), name.length()) &&
          binner->getBinLimits(k, lo, hi) == 0)
        return {true, lo, k + 1};
    }
    RWCString zero;
    if (binner->isBinZero() && binner->getBinZeroName(zero) == 0 &&
        label == std::string_view(zero.data(), zero.length()))
      return {true, 0.0, 0};
  }
  double x = 0.0;
  if (rf_whole_number(label, x))
    return {true, x, 0};
  // An interval label ("[33.1,38.3]", "(42,46.1]") of bins since renamed
  // or changed stands at its lower limit.
  if (label.size() > 2 && (label[0] == '[' || label[0] == '(')) {
    // In "(42,46.1]" the comma is at index 3, so the two characters after the bracket give 42, and
    // the round bracket puts it after a plain 42. "[33.1,38.3]" includes its limit and shares the
    // place of a plain 33.1.
    const size_t comma = label.find(',');
    if (comma != std::string::npos && rf_whole_number(std::string_view(label).substr(1, comma - 1), x))
      return {true, x, label[0] == '(' ? 1 : 0};
  }
  // Still the default place, with number false, which sorts behind all numbers.
  return place;
}

} // namespace

void hc_OrderNumberValues(std::vector<HcSummaryValue> &values, HCBinner *binner) {
  // Each place is worked out once, ahead of the sort, since finding it can mean walking through
  // all the bins; doing so in the comparison would repeat that many times.
  std::vector<std::pair<RfValuePlace, HcSummaryValue>> placed;
  placed.reserve(values.size());
  // std::move is only a cast, so the place is computed from v.label before the pair's constructor
  // takes the value over, whatever order the arguments are evaluated in.
  for (HcSummaryValue &v : values)
    placed.emplace_back(rf_value_place(v.label, binner), std::move(v));
  std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (size_t i = 0; i < placed.size(); ++i)
    values[i] = std::move(placed[i].second);
}

std::vector<HcSummaryField> hc_GatherDataSummary(HCModel &model, HCTopic &topic) {
  std::vector<HcSummaryField> fields;
  HCFidAndUsageRWGOrderedVector usages;
  if (model.getFieldsUsage(usages, 1) != 0)
    return fields;
  for (unsigned i = 0; i < usages.entries(); ++i) {
    const HCFidAndUsage pair = usages[i];
    HcSummaryField f;
    HCField *field = nullptr;
    if (topic.getField(pair.fieldId, field) != 0 || !field) {
      // A field the topic cannot supply still gets an entry, with found false, because the grid's
      // shading goes by position in this list.
      fields.push_back(f);
      continue;
    }
    f.found = true;
    RWCString name = field->getName();
    f.name.assign(name.data(), name.length());
    f.usage = static_cast<long>(pair.usage);
    f.numeric = field->getFieldType() == HCFieldNumber;
    HCStringArray values;
    if (model.getFieldValueList(pair.fieldId, values, 0) == 0) {
      // Set even if the list turns out empty: the grid then shows a count of 0 values, and a blank
      // cell means that the list could not be read.
      f.has_values = true;
      for (unsigned v = 0; v < values.length(); ++v) {
        HcSummaryValue value;
        value.label.assign(values[v].data(), values[v].length());
        unsigned long count = 0;
        // A failed count leaves has_count false, which keeps an unknown count apart from a real 0.
        if (model.getCriterionOccurrence(pair.fieldId, values[v], &count) == 0) {
          value.has_count = true;
          value.count = count;
        }
        f.values.push_back(std::move(value));
      }
      if (f.numeric)
        hc_OrderNumberValues(f.values, field->isBinning() ? field->getBinner() : nullptr);
    }
    if (field->isBinning()) {
      RWCString strategy;
      if (field->getBinStrategy(strategy) == 0) {
        f.has_strategy = true;
        f.strategy.assign(strategy.data(), strategy.length());
      }
      HCBinner *binner = field->getBinner();
      short bins = binner->getBinsNumber();
      // Only the lower limit of the first bin and the upper limit of the last are kept; a single
      // bin supplies both. If one of those two bins cannot give its limits, its flag stays false
      // and its cell stays blank.
      for (short k = 0; k < bins; ++k) {
        double lo = 0.0, hi = 0.0;
        if (binner->getBinLimits(k, lo, hi) != 0)
          continue;
        if (k == 0) {
          f.has_low = true;
          f.low = lo;
        }
        if (k == bins - 1) {
          f.has_high = true;
          f.high = hi;
        }
      }
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

long hc_FillDataSummary(const std::vector<HcSummaryField> &fields, GxGridCore &grid) {
  grid.SetRowCount(0);
  grid.SetColCount(HC_SUMMARY_COLUMNS);
  for (GXROWCOL c = 1; c <= HC_SUMMARY_COLUMNS; ++c)
    rf_cell(grid, 0, c, kHcSummaryHeaders[c]);
  grid.HideCols(0, 0);
  GXROWCOL r = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const HcSummaryField &f = fields[i];
    if (!f.found)
      continue;
    // Kept because r moves on through the value rows, while the number of values, the sum and the
    // bin texts go back into the field's own row. A field at row 1 with three values takes rows 1
    // to 4, and the next one starts at row 5.
    const GXROWCOL field_row = ++r;
    grid.SetRowCount(r);
    rf_cell(grid, r, 1, f.name);
    rf_cell(grid, r, 2, hc_UsageText(f.usage));
    rf_cell(grid, r, 3, f.numeric ? "Number" : "String");
    if (f.has_values) {
      rf_cell(grid, field_row, 4, rf_long(static_cast<long>(f.values.size())));
      // Adds up only the counts that could be read; a value without one has a blank count cell and
      // adds nothing.
      long sum = 0;
      for (const HcSummaryValue &v : f.values) {
        grid.SetRowCount(++r);
        rf_cell(grid, r, 5, v.label);
        if (v.has_count) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%lu", v.count);
          rf_cell(grid, r, 6, buf);
          sum += static_cast<long>(v.count);
        }
      }
      rf_cell(grid, field_row, 6, rf_long(sum));
    }
    if (f.has_strategy)
      rf_cell(grid, field_row, 7, f.strategy);
    if (f.has_low)
      rf_cell(grid, field_row, 8, rf_printf("%g", f.low));
    if (f.has_high)
      rf_cell(grid, field_row, 9, rf_printf("%g", f.high));
    // i is the position in the list, entries not found included, so two neighbouring groups on
    // screen can both be shaded or both be plain. r stays at field_row when the field has no value
    // rows.
    if (i % 2 == 1 && r > field_row) {
      for (GXROWCOL row = field_row; row <= r; ++row)
        for (GXROWCOL c = 1; c <= HC_SUMMARY_COLUMNS; ++c) {
          // Reads each cell's style and writes it back with only the interior changed, so that
          // what the style already holds is kept.
          GxStyle s = grid.GetCellStyle(row, c);
          s.SetInterior(HC_SUMMARY_SHADE);
          grid.SetStyleRange(GxRange::Cell(row, c), s);
        }
    }
  }
  return static_cast<long>(r);
}

// ---- report pages ----------------------------------------------------------------------------------

namespace {

// The statuses of report operations, ORed as the report writers do.
struct RfStatus {
  unsigned short bits = 0;
  // Keeps the low sixteen bits of each status. The total is zero only if those bits were zero in
  // each one, and it does not tell which operation set a bit.
  void operator+=(long status) { bits = static_cast<unsigned short>(bits | static_cast<unsigned short>(status)); }
  short value() const { return static_cast<short>(bits); }
};

void rf_text(HCReport *report, RfStatus &status, const char *text) { status += report->text(RWCString(text)); }

void rf_term(HCReport *report, RfStatus &status, long term) {
  status += report->definition(static_cast<HCReport::definitionList>(term));
}

} // namespace

std::string hc_StudyItemText(const std::string &title, const std::string &path) {
  return title.empty() ? path : title + " in " + path;
}

std::string hc_InputTableItemText(const std::string &name, unsigned mask) {
  // A table "T" with the mask 0x0005 gives "T:1:3". A mask of 0 leaves the name alone, and bits
  // above the sixteenth are ignored.
  std::string text = name;
  for (unsigned bit = 0; bit < 16; ++bit)
    if (mask & (1u << bit))
      text.append(":").append(std::to_string(bit + 1));
  return text;
}

short hc_WriteViewCharacteristics(HCReport *report, long view_term, const char *article,
                                  const std::vector<HcReportItem> &items) {
  // report must be a valid pointer, as it is used without a test. Operations are not cut short by
  // a bad status, so each opened paragraph and table also gets its closing call.
  RfStatus status;
  status += report->setAlign(HCReport::AlignNone);
  status += report->setTextStyle(0);
  status += report->paragraph();
  rf_text(report, status, "This ");
  rf_term(report, status, HC_TERM_HTML_REPORT);
  // Nothing is put between the article and the term that follows, so a blank wanted there has to
  // come with article.
  rf_text(report, status, (std::string(" has been generated from ") + article).c_str());
  rf_term(report, status, view_term);
  rf_text(report, status, " which has the following characteristics: ");
  status += report->doneParagraph();
  status += report->setAlign(HCReport::AlignNone);
  status += report->table(HCReport::PlainTable);
  // Each item becomes one row: the term and a colon in the first cell, the value in the second. An
  // empty list gives a table without rows.
  for (const HcReportItem &item : items) {
    status += report->newRow();
    status += report->newCell(HCReport::PlainCell);
    rf_term(report, status, item.term);
    rf_text(report, status, ": ");
    status += report->newCell(HCReport::PlainCell);
    status += report->text(RWCString(item.value.c_str()));
  }
  status += report->doneTable();
  return status.value();
}

namespace {

// One part of a line of a page: a text, or (text null) a glossary term.
struct RfPart {
  // Null, not an empty text, is what selects the term.
  const char *text;
  long term;
};

// A paragraph of texts and glossary terms.
short rf_write_line(HCReport *report, std::initializer_list<RfPart> parts) {
  RfStatus status;
  status += report->paragraph();
  // Nothing is added between parts, so the blanks and commas of a sentence have to be in its
  // texts.
  for (const RfPart &part : parts) {
    if (part.text)
      rf_text(report, status, part.text);
    else
      rf_term(report, status, part.term);
  }
  status += report->doneParagraph();
  return status.value();
}

} // namespace

short hc_WriteEvaluationResultsLine(HCReport *report) {
  // The 0 beside each text is only a filler, as the term is read solely where the text is null.
  return rf_write_line(report, {{"Here are the ", 0},
                                {nullptr, 9},
                                {", ", 0},
                                {nullptr, 10},
                                {", ", 0},
                                {nullptr, 11},
                                {" and ", 0},
                                {nullptr, 12},
                                {" results:", 0}});
}

short hc_WriteSummaryGridLine(HCReport *report) {
  return rf_write_line(report, {{"The following grid shows for each field the ", 0},
                                {nullptr, 30},
                                {", ", 0},
                                {nullptr, 31},
                                {", ", 0},
                                {nullptr, 32},
                                {", ", 0},
                                {nullptr, 33},
                                {" and ", 0},
                                {nullptr, 34}});
}
