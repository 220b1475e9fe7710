// The case prediction window's tables, without the window (see
// hcpredictfill.h).
#include "hcpredictfill.h"

#include "hcresultfill.h"
#include "hcexample.h"
#include "hcmodelobj.h"
#include "hcvectors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The format must consume two doubles. Text longer than 95 characters is cut, still terminated, so
// a huge score cannot overrun the buffer.
std::string pf_format(const char *format, double a, double b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

std::string pf_g(double value) { return hc_RankText(value); }

void pf_cell(GxGridCore &grid, GXROWCOL row, GXROWCOL col, const std::string &text) {
  grid.SetValueRange(GxRange::Cell(row, col), text);
}

// Columns and headers for groups first..last - 1.
void pf_groups(GxGridCore &grid, size_t first, size_t last) {
  // The width follows from last, not from the number of groups added, so the columns before group
  // first stay and only the new groups get headers.
  grid.SetColCount(static_cast<GXROWCOL>(4 * last));
  for (size_t g = first; g < last; ++g) {
    const GXROWCOL c = static_cast<GXROWCOL>(4 * g);
    pf_cell(grid, 0, c + 1, hc_OutputHeader(static_cast<int>(g)));
    pf_cell(grid, 0, c + 2, "State");
    pf_cell(grid, 0, c + 3, "Score");
    pf_cell(grid, 0, c + 4, "Differ");
  }
}

} // namespace

// The label is copied by pointer and length, so it does not stop at an embedded null character.
// Only a flag of exactly 1 counts as validated; every other value shows as unvalidated.
HcPredictionText hc_PredictionText(const HCPrediction &prediction) {
  HcPredictionText t;
  t.label.assign(prediction.value.data(), prediction.value.length());
  t.score = prediction.score;
  t.differentiation = prediction.secondScore;
  t.validated = prediction.flag == 1;
  return t;
}

std::string hc_OutputHeader(int group) {
  // A negative group is treated like group 0.
  if (group <= 0)
    return "Best Output";
  const int n = group + 1;
  const char *suffix = group == 1 ? "nd Output" : group == 2 ? "rd Output" : "th Output";
  return std::to_string(n) + suffix;
}

std::string hc_ScoreText(const HcPredictionText &prediction) {
  // A validated prediction with score 12.4 and differentiation 80 gives "V 12 (80%)". The doubled
  // percent sign prints one.
  return pf_format(prediction.validated ? "V %.0f (%.0f%%)" : "U %.0f (%.0f%%)", prediction.score,
                   prediction.differentiation);
}

void hc_FillPredictionRow(GxGridCore &grid, GXROWCOL row, const std::vector<HcPredictionText> &predictions) {
  // The first row sets both counts to zero before the headers are written, so the group count of
  // an earlier run does not carry over.
  if (row <= 1) {
    grid.SetRowCount(0);
    grid.SetColCount(0);
    pf_groups(grid, 0, predictions.size());
  } else if (4 * predictions.size() > grid.GetColCount()) {
    // With 8 columns and 3 predictions, 12 exceeds 8, so only group 2 is added, in columns 9 to
    // 12. The division relies on the column count being a multiple of four, which pf_groups keeps.
    pf_groups(grid, grid.GetColCount() / 4, predictions.size());
  }
  // The row becomes the last one of the grid, so rows must be filled in ascending order. A case
  // with fewer predictions than groups writes nothing to the remaining columns.
  grid.SetRowCount(row);
  for (size_t g = 0; g < predictions.size(); ++g) {
    const HcPredictionText &p = predictions[g];
    const GXROWCOL c = static_cast<GXROWCOL>(4 * g);
    pf_cell(grid, row, c + 1, p.label);
    pf_cell(grid, row, c + 2, p.validated ? "Validated" : "Unvalidated");
    pf_cell(grid, row, c + 3, pf_g(p.score));
    pf_cell(grid, row, c + 4, pf_g(p.differentiation));
  }
}

void hc_AddPredictionCase(HcPredictionGrid &grid, size_t i, size_t k, const std::string &value,
                          const std::vector<HcPredictionText> &predictions, std::string_view output_name) {
  // Case 0 must come first: it discards the earlier contents and fixes both dimensions, which
  // later cases only fill.
  if (i == 0) {
    grid.xlabels.assign(k, std::string());
    grid.ylabels.clear();
    for (const HcPredictionText &p : predictions)
      grid.ylabels.push_back(hc_EvalChartLabel(p.label, output_name));
    // Scores start at 0.0, so an output that a later case does not predict is charted with score
    // zero.
    grid.values.assign(k, std::vector<double>(grid.ylabels.size(), 0.0));
  }
  // This also ignores a later case that arrives before case 0 has sized the grid.
  if (i >= grid.xlabels.size())
    return;
  grid.xlabels[i] = value;
  for (const HcPredictionText &p : predictions) {
    // The label is cut by the same call that built ylabels; otherwise the comparison below would
    // not match.
    const std::string label = hc_EvalChartLabel(p.label, output_name);
    for (size_t y = 0; y < grid.ylabels.size(); ++y)
      if (grid.ylabels[y] == label) {
        grid.values[i][y] = p.score;
        break;
      }
  }
}

Xrt3dData *hc_PredictionGridData(const HcPredictionGrid &grid) {
  if (grid.values.empty() || grid.ylabels.empty())
    return nullptr;
  Xrt3dData *data = Xrt3dMakeGridData(static_cast<int>(grid.values.size()), static_cast<int>(grid.ylabels.size()),
                                      XRT_HOLE, 1.0, 1.0, 0.0, 0.0, 0);
  if (!data)
    return nullptr;
  // Every row must hold ylabels.size() scores, as hc_AddPredictionCase allocates them.
  for (size_t x = 0; x < grid.values.size(); ++x)
    for (size_t y = 0; y < grid.ylabels.size(); ++y)
      data->values[x][y] = grid.values[x][y];
  return data;
}

HcPredictionChart hc_PredictionChart2D(const std::vector<HcPredictionText> &predictions, std::string_view output_name) {
  HcPredictionChart chart;
  chart.data = XrtDataCreate(XRT_DATA_ARRAY, 1, 0);
  for (size_t i = 0; i < predictions.size(); ++i) {
    const double y = predictions[i].score;
    // When the chart data cannot be created, the labels are still filled and data stays null.
    if (chart.data)
      XrtArrDataAppendPts(chart.data, static_cast<double>(i + 1), &y);
    chart.labels.push_back(hc_EvalChartLabel(predictions[i].label, output_name));
  }
  return chart;
}

void hc_SetupPredictionChart3D(Xrt3dHandle chart) {
  if (!chart)
    return;
  // The chart's, plotting area's and legend's colours stay the component's
  // defaults (the set-up asks for "default" there).
  Xrt3dSetValues(chart, XRT3DN_TYPE, XRT3D_TYPE_BAR, 260, 1, 261, 1, 258, 0, 262, 1, 0);
  // These argument lists are variadic and end with 0. Nothing converts the numbers, so 45.0 must
  // not be shortened to 45.
  Xrt3dSetValues(chart, XRT3DN_XROTATION, 45.0, XRT3DN_YROTATION, 0.0, XRT3DN_ZROTATION, -25.0, 0);
  Xrt3dSetValues(chart, 17922, 3, 1030, 3, 265, 0, XRT3DN_PERSPECTIVE, 500.0, 17923, 5, 0);
  Xrt3dSetPropString(chart, XRTN_HEADER_FONT, "Arial, 10,Bold");
  Xrt3dSetPropString(chart, XRTN_AXIS_FONT, "Times, 10,Regular");
  Xrt3dSetPropString(chart, XRTN_FOOTER_FONT, "Times, 10,Regular");
  Xrt3dSetValues(chart, 263, 0, XRTN_LEGEND_SHOW, 3, 17153, 3, 0x4700, 1, 0);
  Xrt3dSetValues(chart, XRT3DN_XSCALE, 2.5, XRT3DN_YSCALE, 2.0, XRT3DN_ZSCALE, 3.5, 0);
  Xrt3dSetValues(chart, XRT3DN_ZAXIS_TITLE, "Score", 19457, 14, 1025, 150, 0);
}

void hc_FillExplanation(const std::vector<std::vector<std::string>> &rows, GxGridCore &grid) {
  static const char *const headers[7] = {"Example", "Output", "Input", "Conjunction", "Impact", "Required", "State"};
  grid.SetRowCount(0);
  grid.SetColCount(7);
  for (GXROWCOL c = 1; c <= 7; ++c)
    pf_cell(grid, 0, c, headers[c - 1]);
  GXROWCOL r = 0;
  for (const std::vector<std::string> &row : rows) {
    ++r;
    grid.SetRowCount(r);
    // Values after the seventh are dropped, and a shorter row leaves its last columns unwritten.
    for (size_t i = 0; i < row.size() && i < 7; ++i)
      pf_cell(grid, r, static_cast<GXROWCOL>(i + 1), row[i]);
  }
}

// The example is changed in place and keeps the last value tried, so a caller that needs the
// original value must save it first.
long hc_PredictAllCases(HCModel &model, HCExample &example, unsigned pos, const HCStringArray &values, long why_id,
                        const std::function<bool(size_t i, const std::string &value,
                                                 const std::vector<HcPredictionText> &predictions)> &on_case) {
  HCPredictionRWGOrderedVector predictions;
  std::vector<HcPredictionText> texts;
  long done = 0;
  for (unsigned i = 0; i < values.length(); ++i) {
    const RWCString &value = values[i];
    if (pos < example.length())
      example[pos].setValue(value);
    predictions.clear();
    // A failure returns -1 even when earlier cases succeeded; on_case has already received those.
    if (model.predictCase(example, predictions, why_id, static_cast<unsigned long>(i + 1)) < 0)
      return -1;
    // The case is counted before on_case is asked, so stopping at the third value returns 3.
    // Without a callback all values run.
    ++done;
    texts.clear();
    for (unsigned p = 0; p < predictions.entries(); ++p)
      texts.push_back(hc_PredictionText(predictions[p]));
    if (on_case && !on_case(i, std::string(value.data(), value.length()), texts))
      break;
  }
  return done;
}

std::vector<std::string> hc_CaseValues(const std::vector<std::string> &values, bool number,
                                       const std::vector<std::string> &bin_names) {
  std::vector<std::string> listed;
  // Order and duplicates are kept here.
  if (!number) {
    for (const std::string &v : values)
      if (!v.empty())
        listed.push_back(v);
    return listed;
  }
  // (place, number): a bin's place is its index, a number comes after
  // every bin in numeric order.
  std::vector<std::pair<std::pair<size_t, double>, std::string>> ordered;
  // With the bin "low" and the values "10", "2", "NA", "low", the keys are (1, 10), (1, 2), none
  // and (0, 0), which lists "low", "2", "10".
  for (const std::string &v : values) {
    // Bins are looked up before parsing, so a bin whose name reads as a number still takes its bin
    // place.
    auto bin = std::find(bin_names.begin(), bin_names.end(), v);
    if (bin != bin_names.end()) {
      ordered.push_back({{static_cast<size_t>(bin - bin_names.begin()), 0.0}, v});
      continue;
    }
    char *end = nullptr;
    const double x = v.empty() ? 0.0 : std::strtod(v.c_str(), &end);
    // The whole text must parse, so "12abc" is left out. strtod also accepts "nan" and "inf"; a
    // NaN key would break the ordering std::stable_sort requires.
    if (!v.empty() && end && *end == '\0' && std::isfinite(x))
      ordered.push_back({{bin_names.size(), x}, v});
  }
  // Only the keys are compared, so equal numbers written differently, such as "1" and "1.0", keep
  // their incoming order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (auto &o : ordered)
    listed.push_back(std::move(o.second));
  return listed;
}
