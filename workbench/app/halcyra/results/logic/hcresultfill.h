/* hcresultfill.h - what the three model result windows show, without the
 * windows: the evaluation results (grid of the job's summary table and the
 * bar chart of its four percentages), the fields ranking table and the
 * data distribution summary table.
 *
 * Owns: reading the evaluation job's summary table into rows of texts,
 * writing those rows into a grid (headers, "%" cells, a red totals row,
 * group borders) and into four chart series (the totals row left out), the
 * chart label of a criterion, the ranking rows ("%g"; a field that cannot
 * be looked up shows its id), gathering a model's fields, values, counts
 * and bins, and writing them as field rows and value rows with the light
 * grey shading of every second field that has values.
 * Does not own: the dialogs, messages, column fitting (it measures drawn
 * text: the grid window does it), the chart window.
 *
 * Grids are the grid control's model (gxcore.h); charts the chart
 * component's handles (xrt.h). Nothing here shows a message or throws.
 */
#ifndef HCRESULTFILL_H
#define HCRESULTFILL_H

#include "gxcore.h"
#include "xrt.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class HCBinner;
class HCLogicalDataSourceIterator;
class HCModel;
class HCTopic;

/* ---- evaluation results -------------------------------------------------------- */

/* The summary table's columns: output label, then count and percentage of
 * success, failure, undetermined and no prediction, then the total. */
#define HC_EVAL_COLUMNS 10
/* Texts of the header row (strings 228-236 and 286) and the colours of
 * the four series (success, failure, undetermined, no prediction). */
extern const char *const kHcEvalHeaders[HC_EVAL_COLUMNS];
extern const uint32_t kHcEvalSeriesColours[4];
#define HC_EVAL_TOTALS_COLOUR 0x000000FFu /* RGB(255, 0, 0) */

typedef std::vector<std::vector<std::string>> HcTextRows;

/* Reads every row of the summary table through it (opened for reading
 * here, closed at the end): the values' texts in column order. 0, or -1
 * when it cannot be opened (the iterator keeps the error). */
long hc_ReadSummaryRows(HCLogicalDataSourceIterator &it, HcTextRows &rows);

/* The chart label of an output criterion's label: without the output
 * field's name and the one separator character after it (a blank or a
 * sign, no letter, digit or '_') when the label begins with them; any other label whole (a criterion labelled by its
 * value alone, "Chinstrap" for the output "species", keeps every letter). */
std::string hc_EvalChartLabel(std::string_view label, std::string_view output_name);

/* The chart part of a filled view: four series with one point per
 * criterion row (x = 1, 2, ...; y = the four percentages) and their
 * labels. The data object belongs to the caller. */
struct HcEvalChart {
  XrtData *data = nullptr;
  std::vector<std::string> labels;
};

/* Writes the summary rows into the grid: headers in row 0, rows 1..n with
 * "%" after the percentage cells, the last row (the totals) in red text,
 * a one-pixel right border on columns 2, 4, 6 and 8. Builds the chart's
 * data (the totals row is not a point). Only a real totals row is painted
 * and left out: no rows give no red row and no removal. The number of
 * grid data rows. */
long hc_FillEvaluation(const HcTextRows &rows, std::string_view output_name, GxGridCore &grid, HcEvalChart &chart);

/* The same, read straight from the summary table through it (opened for
 * reading here, closed at the end): the number of grid data rows, or -1
 * when it cannot be opened (the iterator keeps the error; the grid and
 * the chart part are left empty). */
long hc_FillEvaluationFrom(HCLogicalDataSourceIterator &it, std::string_view output_name, GxGridCore &grid,
                           HcEvalChart &chart);

/* Gives the chart the filled data, point labels, series labels and
 * series colours (the chart copies the texts; it only references data). */
void hc_ApplyEvaluationChart(XrtHandle chart, const HcEvalChart &filled);

/* The standard 2D chart set-up of the result views; a press of the left
 * button (the window message below) sends the chart's parent the click
 * notification. */
#define HC_RESULT_CHART_CLICK 0x0201u
void hc_SetupResultChart(XrtHandle chart);

/* The value label's text for a chart value ("%.2f"). */
std::string hc_ValueLabelText(double value);

/* ---- fields ranking ----------------------------------------------------------------- */

struct HcRankedField {
  long field_id = 0;
  double rank = 0.0;
};

/* The ranking value as the table shows it ("%g"). */
std::string hc_RankText(double rank);

/* Writes rows 1..n (field name, "%g" value) in list order under headers
 * "Field" and "Ranking". lookup gives a field's name by id (false when it
 * cannot); such a row shows the field id ("%ld") and on_missing is told. */
void hc_FillRanking(const std::vector<HcRankedField> &ranked,
                    const std::function<bool(long id, std::string &name)> &lookup,
                    const std::function<void(long id)> &on_missing, GxGridCore &grid);

/* ---- data distribution summary ----------------------------------------------------- */

#define HC_SUMMARY_COLUMNS 9
extern const char *const kHcSummaryHeaders[HC_SUMMARY_COLUMNS + 1];
#define HC_SUMMARY_SHADE 0x00DFDFDFu /* RGB(223, 223, 223) */

struct HcSummaryValue {
  std::string label;
  bool has_count = false;
  unsigned long count = 0;
};

/* One pair of the model's field usage list, as far as it could be read. */
struct HcSummaryField {
  bool found = false; /* the topic holds the field; else the pair adds no row */
  std::string name;
  long usage = 0;
  bool numeric = false;
  bool has_values = false;
  std::vector<HcSummaryValue> values;
  bool has_strategy = false;
  std::string strategy;
  bool has_low = false, has_high = false;
  double low = 0.0, high = 0.0;
};

/* "Input", "Output", "Ignored", "Identifier", any other "Uninitialized". */
const char *hc_UsageText(long usage);

/* The values of a number field in the order of their numbers: a bin's
 * name (binner: the field's binner, null when it is not binned) or an
 * interval label at its lower limit, the zero bin's name at 0, a plain
 * number at itself; values that are no number (the missing value's label)
 * follow, in the order they came. */
void hc_OrderNumberValues(std::vector<HcSummaryValue> &values, HCBinner *binner);

/* The model's fields in the order of its field map, each looked up in the
 * topic, with its value list (a number field's in value order, missing
 * last), the values' counts and its bin limits. */
std::vector<HcSummaryField> hc_GatherDataSummary(HCModel &model, HCTopic &topic);

/* Writes the header row (column 0 hidden) and the field and value rows;
 * shades the groups at odd positions that have at least one value row
 * (a pair that added no row still counts its position). The number of
 * grid data rows. */
long hc_FillDataSummary(const std::vector<HcSummaryField> &fields, GxGridCore &grid);

/* ---- report pages --------------------------------------------------------------------- */

class HCReport;

/* One row of a page's characteristics table: a glossary term (a number of
 * the report's definition list) and its value. */
struct HcReportItem {
  long term = 0;
  std::string value;
};

/* Glossary terms the result windows' pages use. */
enum : long {
  HC_TERM_STUDY = 1,
  HC_TERM_HTML_REPORT = 2,
  HC_TERM_EVALUATION_VIEW = 3,
  HC_TERM_INPUT_TABLE = 4,
  HC_TERM_MODEL = 5,
  HC_TERM_OUTPUT_TABLE = 6,
  HC_TERM_SUMMARY_OUTPUT_TABLE = 7,
  HC_TERM_ERROR_PROFILE_MODEL = 8,
  HC_TERM_DATA_SUMMARY = 29
};

/* The study's row value: the title, " in " and the directory; the
 * directory alone when the title is empty. */
std::string hc_StudyItemText(const std::string &title, const std::string &path);
/* An input table's row value: its name, then ":n" for every sample n (1 to
 * 16) whose bit (n - 1) is set in the input mask. */
std::string hc_InputTableItemText(const std::string &name, unsigned mask);

/* After the page's heading: alignment and text style reset, the paragraph
 * "This HTML Report has been generated from <article> <view> which has the
 * following characteristics: " and the two-column table of the items. The
 * OR of the report operations' statuses. */
short hc_WriteViewCharacteristics(HCReport *report, long view_term, const char *article,
                                  const std::vector<HcReportItem> &items);
/* The evaluation page's line before its grid: "Here are the success,
 * failure, undetermined and no prediction results:". */
short hc_WriteEvaluationResultsLine(HCReport *report);
/* The summary page's line before its grid: "The following grid shows for
 * each field the Usage, Type, Values, Bins and Count". */
short hc_WriteSummaryGridLine(HCReport *report);

#endif
