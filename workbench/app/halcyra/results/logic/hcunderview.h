/* hcunderview.h - what the Understanding View decides without a window:
 * the filter it hands the understanding job, the relation limit, the sort
 * keys, the description texts, the named style views kept in the
 * application settings, the criteria grid (cells, locks, validation) and
 * the three result displays filled from the sorted result table (the
 * result grid on a grid model, the 2D and the 3D chart on chart handles).
 *
 * Does not own: the window, its controls and commands (hcunderdlg.h), the
 * job (hcunderstand.h), the result table (hclds.h), the grid and chart
 * components (gxcore.h, xrt.h).
 *
 * Result table row (the job's nine columns, in this order):
 *   POS  FIELD             TEXT
 *   0    "Output"          output field name, a blank, the value
 *   1    "Input"           input field name, a blank, the value
 *   2    "Conjunction"     "%ld" or empty
 *   3    "Frequency"       "%.2lf" (empty: Irrelevant)
 *   4    "Occurrence"      "%ld"
 *   5    "Impact"          "%ld"
 *   6    "Required"        "Yes", "Maybe" or empty
 *   7    "Type"            "Specific", "Irrelevant" or empty
 *   8    "Differentiation" "%.2lf"
 *
 * Texts: every text the view shows has a string id; hc_UvText gives the
 * program's wording of it (the window asks the string table first).
 * Functions that can refuse answer 0, or the id of the message to show
 * with its text in an out-parameter.
 */
#ifndef HCUNDERVIEW_H
#define HCUNDERVIEW_H

#include <functional>
#include <string>
#include <vector>

#include "gxcore.h"
#include "xrt.h"

class HCAppSettings;
class HCAtom;
class HCINT32Array;
class HCLogicalDataSource;
class HCTopic;
class HCModel;
class HCReport;
class HCStudyManager;

/* ---- texts ------------------------------------------------------------------------ */
enum : unsigned {
  HC_UV_IDS_NO_MODEL = 130,
  HC_UV_IDS_NO_FIELD = 132,
  HC_UV_IDS_NO_CRITERIA = 133,
  HC_UV_IDS_NO_2D = 134,
  HC_UV_IDS_NO_3D = 135,
  HC_UV_IDS_VALUE_RANGE = 136,
  HC_UV_IDS_RUN_FAILED = 137,
  HC_UV_IDS_INIT_FAILED = 138,
  HC_UV_IDS_NO_FONT = 139,
  HC_UV_IDS_NO_TABLE = 146,
  HC_UV_IDS_FIELD_MISSING = 154,
  HC_UV_IDS_NO_RANKING = 166,
  HC_UV_IDS_NO_TOPIC = 167,
  HC_UV_IDS_NO_STUDY = 169,
  HC_UV_IDS_TOO_MANY_OUTPUTS = 187,
  HC_UV_IDS_NO_RESULTS = 190,
  HC_UV_IDS_NO_REPORT = 202,
  HC_UV_IDS_NO_COPY = 204,
  HC_UV_IDS_SORT_RANGE = 207,
  HC_UV_IDS_SORT_TWICE = 208,
  HC_UV_IDS_ONLY_100 = 209,
  HC_UV_IDS_VALUE = 212,
  HC_UV_IDS_DIFFER = 220,
  HC_UV_IDS_OUTPUT = 228,
  HC_UV_IDS_INPUT = 256,
  HC_UV_IDS_CONJUNCTION = 257,
  HC_UV_IDS_IMPACT = 258,
  HC_UV_IDS_REQUIRED = 259,
  HC_UV_IDS_SHOW = 266,
  HC_UV_IDS_SORT = 267,
  HC_UV_IDS_SELECT = 268,
  HC_UV_IDS_FREQUENCY = 269,
  HC_UV_IDS_DIFFERENTIATION = 270,
  HC_UV_IDS_SELECT_CHOICES = 271,
  HC_UV_IDS_ABOVE = 272,
  HC_UV_IDS_STANDARD = 273,
  HC_UV_IDS_ADVANCED = 274,
  HC_UV_IDS_IMPACT_OF = 275,
  HC_UV_IDS_IMPACT_OF_ALL = 276,
  HC_UV_IDS_THE_OUTPUT = 277,
  HC_UV_IDS_SPECIFIC = 278,
  HC_UV_IDS_IRRELEVANT = 279,
  HC_UV_IDS_TOP5 = 280,
  HC_UV_IDS_BOTTOM5 = 281,
  HC_UV_IDS_NO_DATA = 282,
  HC_UV_IDS_FREQ = 283,
  HC_UV_IDS_OCCUR = 284,
  HC_UV_IDS_NO_QUALIFYING = 285,
  HC_UV_IDS_VIEW_FIRST = 287, /* .. 293, the seven default style views */
  HC_UV_IDS_REPORT_FAILED = 299,
  HC_UV_IDS_NO_INDEX = 300,
  HC_UV_IDS_ALL = 301,
  HC_UV_IDS_PRINT_TITLE = 308,
  HC_UV_IDS_PRINT_SUBTITLE = 315,
  HC_UV_IDS_NO_CHART_PRINT = 340,
  HC_UV_IDS_NO_GRID_PRINT = 341,
  HC_UV_IDS_NEED_MODEL = 344
};
#define HC_UV_BELOW_TEXT "Below: Not yet implemented"
#define HC_UV_NOT_IMPLEMENTED "Not yet implemented"

/* The program's text of a string id; "" for an id the view does not use. */
const char *hc_UvText(unsigned id);
/* The text with its "%1" replaced by arg. */
std::string hc_UvFormat(unsigned id, const std::string &arg);

/* ---- the filter ---------------------------------------------------------------------- */
/* Explicit selections of combo box 1050. */
enum { HC_UV_REQUIRED = 0, HC_UV_SPECIFIC, HC_UV_IRRELEVANT, HC_UV_TOP5, HC_UV_BOTTOM5 };

struct HcUvFilterOptions {
  unsigned char type_set = 5, required_set = 255, conjunction_set = 255;
  double min_frequency = 0, min_impact = 0, min_differentiation = 0;
  int differentiation = 1;
  unsigned label_id = 0; /* the explicit label of the description; 0 none */
};
/* The options for Explicit (on or off) with selection sel, Conjunctions,
 * and the three Value cells (Impact, Freq, Differ rows) read with atol.
 * descending keeps its value without Explicit, else becomes the
 * selection's direction (0 only for Bottom 5). A selection outside 0..4
 * counts as Explicit off. */
HcUvFilterOptions hc_UvFilterOptions(bool explicit_on, int sel, bool conjunctions, const std::string values[3],
                                     int &descending);

/* The limit of relations per output from the text of "# Relations/Output:":
 * -1 for "All" in any case; else atoi, and 0 makes the text "1" and the
 * limit 1. */
long hc_UvRelationLimit(std::string &text);

/* The description parts A and B and the 2D choice of Apply. inputs and
 * outputs are the selected list texts in list order; output_items the
 * number of items of the Output list; chart is the Chart display. two_d
 * changes only in chart display. */
struct HcUvDescription {
  std::string a, b;
  std::vector<std::string> input_filter, output_filter;
};
HcUvDescription hc_UvDescribe(const std::vector<std::string> &inputs, const std::string &output_field,
                              const std::vector<std::string> &outputs, int output_items, bool chart,
                              unsigned label_id, bool conjunctions, int &two_d);

/* ---- sort keys ---------------------------------------------------------------------- */
/* Keys from the Sort cells of rows Impact, Freq, Differ: four ids, the
 * field "Output" first, then the measures at their priority. 0, or 207
 * (a key outside 1..3), 208 (a key used twice), 154 (a field missing from
 * the topic) with message set. */
unsigned hc_UvSortKeys(HCTopic &topic, const std::string sort_cells[3], HCINT32Array &keys, std::string &message);

/* ---- style views ---------------------------------------------------------------------- */
struct HcUvStyleView {
  std::string name;
  int explicit_on = 0, explicit_sel = 0, conjunctions = 0, display = 1;
  std::string max_rel;
  /* rows Impact, Freq, Differ */
  std::string show[3] = {"1", "1", "1"}, sort[3], select[3], value[3];
};
/* The seven defaults, "StyleViewsNumber" 7 first. */
void hc_UvWriteDefaultStyleViews(HCAppSettings &settings);
/* The names of style views 1..n (the defaults written first when there
 * is no number). */
std::vector<std::string> hc_UvStyleViewNames(HCAppSettings &settings);
HcUvStyleView hc_UvReadStyleView(HCAppSettings &settings, int n);
void hc_UvWriteStyleView(HCAppSettings &settings, int n, const HcUvStyleView &view);
/* A new number for a typed name: "StyleViewsNumber" (7 when absent) + 1,
 * written back. */
int hc_UvAddStyleView(HCAppSettings &settings);

/* ---- the criteria grid ------------------------------------------------------------------- */
/* Rows 1 Impact, 2 Freq, 3 Differ; columns 1 Show, 2 Sort, 3 Select, 4 Value. */
void hc_UvInitCriteriaGrid(GxGridCore &grid);
/* Show, Sort and Select cells from a view (Value cells untouched). */
void hc_UvPutCriteria(GxGridCore &grid, const HcUvStyleView &view);
/* The cell texts of one column, rows 1..3. */
void hc_UvCriteriaColumn(const GxGridCore &grid, GXROWCOL col, std::string out[3]);
/* Lock (red, read-only) or unlock (black) a Value cell. */
void hc_UvLockValue(GxGridCore &grid, GXROWCOL row, bool lock);
bool hc_UvIsValueLocked(const GxGridCore &grid, GXROWCOL row);
/* The Value cells and locks of an explicit selection; values are the
 * view's stored Value texts, max_rel its limit text (Top 5 and Bottom 5
 * make it "5"). */
void hc_UvExplicitValues(GxGridCore &grid, bool explicit_on, int sel, const std::string values[3],
                         std::string &max_rel);
/* Validation of a criteria cell: 0, 207 (the value stays) or 136 (the cell
 * becomes "100"), message set. */
unsigned hc_UvValidateCriteriaCell(GxGridCore &grid, GXROWCOL row, GXROWCOL col, std::string &message);

/* ---- reading the result table -------------------------------------------------------------- */
struct HcUvRow {
  std::string cell[9];
  const std::string &output() const { return cell[0]; }
  const std::string &input() const { return cell[1]; }
};
enum { HC_UV_OUTPUT = 0, HC_UV_INPUT, HC_UV_CONJ, HC_UV_FREQ, HC_UV_OCCUR, HC_UV_IMPACT, HC_UV_REQ, HC_UV_TYPE,
       HC_UV_DIFFER };
/* Gives the next row (1) or says the end (0). */
using HcUvRows = std::function<int(HcUvRow &)>;
/* The rows of a vector in order (the vector outlives the reader). */
HcUvRows hc_UvRowsOf(const std::vector<HcUvRow> &rows);

/* Reads the result table sorted by keys; 0 with every row passed to each,
 * or 190 when the table cannot be opened (on_fail is first given the
 * iterator, whose error tells why). */
unsigned hc_UvReadTable(HCLogicalDataSource &table, const HCINT32Array &keys, int descending,
                        const std::function<void(const HcUvRow &)> &each,
                        const std::function<void(HCAtom *)> &on_fail);

/* Measures shown: Impact, Frequency (with Occurrence), Differentiation. */
struct HcUvShow {
  bool impact = true, freq = true, differ = true;
};
/* Show flags from the Show cells ("1" shown). */
HcUvShow hc_UvShowFlags(const std::string show_cells[3]);

/* The result grid from the rows (grouped by output); 0. */
int hc_UvFillResultGrid(GxGridCore &grid, const HcUvShow &show, long limit, const HcUvRows &rows);

/* What hc_UvFill2DChart gives when no point is shown. */
enum { HC_UV_NOTHING_SHOWN = 6 };
/* The 2D chart: set labels and colours, new data in data (the old one
 * destroyed by the caller before), point labels without the prefix of
 * length p (0: kept whole). 0 points shown, HC_UV_NOTHING_SHOWN none, -1
 * failed. show.impact becomes true when nothing is shown. */
int hc_UvFill2DChart(XrtHandle chart, HcUvShow &show, long limit, size_t prefix, const HcUvRows &rows,
                     XrtData *&data);

/* The 3D chart over the x labels (input values, at most 100, already cut)
 * and n outputs; q the output field name's length. New grids in impact and
 * differ. 0 or -1 (nothing to show). */
int hc_UvFill3DChart(Xrt3dHandle chart, const std::vector<std::string> &x_labels, unsigned n, size_t q, size_t p,
                     long limit, const HcUvRows &rows, Xrt3dData *&impact, Xrt3dData *&differ);
/* The text after the first p + 1 characters when p is not 0, the text is
 * longer than p and a blank follows its first p (a field's name and the
 * blank); else the text. */
std::string hc_UvCut(const std::string &text, size_t p);
/* The longest label of a 2D chart point (or legend entry). */
enum { HC_UV_LABEL_MOST = 40 };
/* A 2D chart's label of an Input text: cut by p as hc_UvCut does, and
 * when still longer than HC_UV_LABEL_MOST its beginning and "..." in that
 * many characters. A conjunction's text ("NA AND bill_length_mm NA") thus
 * keeps its leading premise, the selected field's value. */
std::string hc_UvPointLabel(const std::string &text, size_t p);
/* Collects the x labels of the 3D chart: each field's values (full
 * labels) appended, cut by p, at most 100 in all; truncated is set when
 * there were more. */
void hc_UvCollectXLabels(const std::vector<std::vector<std::string>> &values_per_field, size_t p,
                         std::vector<std::string> &labels, bool &truncated);

/* ---- the report page ------------------------------------------------------------------------ */
/* The page text before the grid or chart: the introduction, the study,
 * model and input-table rows, the display and style view, and the filter
 * table. view is the text of the View combo box; an empty filter reads
 * "All the Inputs" / "All the Outputs". The OR of the report calls'
 * statuses (0 success). */
short hc_UvWriteReportText(HCReport &report, HCStudyManager *study, HCModel *model, bool grid, const std::string &view,
                           const std::vector<std::string> &inputs, const std::vector<std::string> &outputs);

/* ---- the result table ------------------------------------------------------------------------ */
/* The window's memory table, added to its study; 0, or the message id: 169
 * without a study (the table is made and kept), 146 when the study does not
 * take it. table is null only when it cannot be made. */
unsigned hc_UvMakeResultTable(HCStudyManager *study, HCLogicalDataSource *&table);
/* The table leaves the study it was added to (whichever study is active
 * now) and is destroyed, once: table becomes null. */
void hc_UvReleaseResultTable(HCStudyManager *own_study, HCLogicalDataSource *&table);

/* ---- the default view ---------------------------------------------------------------------- */
struct HcUvDefaultView {
  int answer = -1;       /* 0: show a result when first shown */
  int select_input = -1; /* list item to select, -1 none */
  int select_output = -1;
  int display = -1;      /* -1 unchanged */
  int transpose = -1;    /* -1 unchanged */
  int style_view = -1;   /* item of the View combo box to select, -1 none */
  unsigned message = 0;  /* 166 (error dialog with the model) or 187 */
};
/* input_ids: the item data of the Input list in list order. */
HcUvDefaultView hc_UvDefaultView(int setting, HCModel *model, const std::vector<long> &input_ids);

#endif
