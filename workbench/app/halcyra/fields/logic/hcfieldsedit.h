/* hcfieldsedit.h - the field editor's rules, without windows: the rows of
 * the fields list and their sort, the Use and Type list texts, the synonyms
 * typed in the Mapping edit, the letter search, bin validity and the grid
 * row of a bin, the rows and points of a field's value distribution, and
 * the arithmetic of the percentage split (slider and precise modes).
 *
 * Owns: these computations. Does not own: the study objects (the class
 * library), the grid and chart windows and the dialogs (hcfieldsdlg.h).
 *
 * The distribution walks take an iterator already bound to the field, its
 * accountant and its study; they switch its views (binned or raw, numeric
 * or text) as the display needs and leave it where they stopped.
 */
#ifndef HCFIELDSEDIT_H
#define HCFIELDSEDIT_H

#include <string>
#include <vector>

class HCAccountant;
class HCBinner;
class HCField;
class HCStatIterator;
class HCStudyManager;

/* ---- the fields list ---------------------------------------------------- */

#define HC_FE_COLUMNS 5 /* Name, Type, Bins, Use, Id (hidden) */

struct HcFieldRow {
  long id = -1;
  std::string name, type, bins, use;
};

/* The texts of a field's row; clustering: the study was built by the
 * clustering assistant (assistant kind 2 or more). */
HcFieldRow hc_FieldRow(HCField &field, bool clustering);
/* The text of column 1 (name) to 4 (use); empty for any other. */
const std::string &hc_FieldRowText(const HcFieldRow &row, int column);
/* Sorts by column 1..4 (0: leaves the order), bytes compared unsigned. */
void hc_SortFieldRows(std::vector<HcFieldRow> &rows, int column, bool descending);

/* Type list text: "String" 0, "Number" 1, "Date" 2; -1 for any other. */
int hc_TypeFromText(const std::string &text);
/* Use list text: "Input" 0, "Output" 1, "Ignored" and "Clustering" 2,
 * "Identifier" 3; -1 for any other. */
int hc_UsageFromText(const std::string &text);
/* The Use list item of a usage (-1: no selection). The list reads
 * "Identifier", "Ignored", "Input" and "Output", or "Clustering" as item 3
 * in a clustering study. */
int hc_UseListIndex(int usage, unsigned short view, bool clustering);
/* "In Table(s): " and the names joined by ", ", blanks trimmed at the end
 * and a final comma made a blank. */
std::string hc_SourceText(const std::vector<std::string> &tables);

/* ---- synonyms ------------------------------------------------------------ */

/* The names of a Mapping text, each once in order of first appearance: a
 * name is a run of letters, digits and '_' of any length; every other
 * character separates names. */
std::vector<std::string> hc_SplitSynonyms(const std::string &text);
/* Gives the field exactly these synonyms (in their order) unless it holds
 * the same set already; 1 when its list changed. */
int hc_ApplySynonyms(HCField &field, const std::vector<std::string> &names);
/* The field's synonyms joined by ", ". */
std::string hc_JoinSynonyms(HCField &field);

/* ---- keys ------------------------------------------------------------------- */

/* Whether a key code starts a letter search (letters, digits, punctuation;
 * the arrow codes 0x26 and 0x28 count as punctuation). */
bool hc_IsSearchKey(unsigned key);
/* The row (1-based) whose text, in a column of rows 1..texts.size(),
 * begins with key (case ignored): the first below current, else the first
 * from row 1; 0 when none. */
long hc_LetterSearch(const std::vector<std::string> &texts, long current, unsigned key);

/* ---- bins ----------------------------------------------------------------- */

/* A bin between (lo, side) and (hi, side) holds no value: hi below lo, or
 * equal limits with the lower side 0 or the upper side 1. */
bool hc_BinInvalid(double lo, int lo_side, double hi, int hi_side);
/* The first invalid bin of a binner; -1 when all are sound. */
int hc_FirstInvalidBin(HCBinner &binner);
/* The bin a distribution-grid row (1-based) shows; -1 for the zero bin's
 * row (row 1 when the binner has one), -2 for row 0 or less. */
int hc_BinOfGridRow(long row, bool zero_bin);
/* A bins count brought into 1..256; *changed set when it was outside. */
int hc_ClampBinsCount(long n, bool *changed);

/* ---- the value distribution ---------------------------------------------- */

#define HC_FE_GRID_COLUMNS 6 /* Label, Low, High, Width, # Records, % Records */

struct HcDistRow {
  std::string label, low, high, width, count, percent;
  long records = 0;
  bool approximate = false;
  bool zero_bin = false;
  bool invalid = false; /* a real bin whose limits hold no value */
};

struct HcDistribution {
  bool binned = false;  /* the bins layout (Label, Low, High, Width) */
  bool grouped = false; /* value layout of "[lo,hi)" intervals */
  unsigned long total = 0;
  std::vector<HcDistRow> rows;
};

/* The rows of the distribution grid (binned layout for after_binning with
 * a binner, else the value layout; show_groups: the setting
 * "ShowGroupsInGrid"). No points: no rows. */
HcDistribution hc_DistributionRows(HCStatIterator &it, HCField &field, bool after_binning, bool show_groups);

struct HcDistPoint {
  double y = 0;
  std::string label;
};

struct HcDistChart {
  std::string x_title, y_title;
  std::vector<HcDistPoint> points; /* x = 1, 2, ... */
};

/* The bars (cumulative: the running sum of the plot) of a distribution. */
HcDistChart hc_DistributionChart(HCStatIterator &it, HCField &field, bool after_binning, bool cumulative);

/* The values of the field's statistics that do not read as numbers (nor
 * are its missing-value text), in the statistics' order, at most max of
 * them; *others gets how many more there are (values the statistics
 * counted as no number without keeping their texts included). For a
 * field made Number whose table writes them otherwise ("3,5 kg", "n/a"). */
std::vector<std::string> hc_NonNumberValues(HCStatIterator &it, HCField &field, size_t max, size_t *others);

/* The message that tells it: the field, the values quoted, how many more. */
std::string hc_NonNumberMessage(const std::string &field, const std::vector<std::string> &values, size_t others);

/* Binds the iterator to the field, the accountant and the study, after
 * re-initialising it with its output value kept. */
void hc_PrepareStatIterator(HCStatIterator &it, HCField *field, HCAccountant *accountant, HCStudyManager *study);

/* ---- percentage split ------------------------------------------------------ */

#define HC_SPLIT_MAX_BINS 40
#define HC_SPLIT_PIXELS_PER_PERCENT 5
#define HC_SPLIT_FULL_WIDTH 500

/* "%d;" of 100 / n, n - 1 times ("" for n below 2). */
std::string hc_DefaultSplitParameters(int n);

/* The slider: position j (1..n) is bin j's column width, 5 pixels a per
 * cent; the positions always add up to 500 and each is at least 5. */
class HcSplitSlider {
public:
  /* n bins (1..40 expected; brought into that range) read from the
   * parameter text (the default when it is empty). */
  void Load(int n, const std::string &parameters);
  int Bins() const { return static_cast<int>(positions_.size()) - 1; }
  int Position(int j) const { return positions_[static_cast<size_t>(j)]; }
  int Percent(int j) const { return positions_[static_cast<size_t>(j)] / HC_SPLIT_PIXELS_PER_PERCENT; }
  /* Column j was dragged to width pixels; the positions change only when
   * the last bin can give the difference. 1 when they changed. */
  int Drag(int j, int width);
  /* "%d" of each percentage joined by "; ". */
  std::string Text() const;

private:
  std::vector<int> positions_{0};
};

/* The texts of n precise edits from a parameter text ("0" for the rest). */
std::vector<std::string> hc_PreciseEditTexts(int n, const std::string &parameters);
/* Whether the edits add up to 100 within half a per cent. */
bool hc_PreciseTotalOk(const std::vector<std::string> &edits);
/* The parameter text of the edits, adjusted to add up to 100: "%.2f"
 * values joined by "; ", "0.0" once the total is reached. */
std::string hc_PreciseParameters(const std::vector<std::string> &edits);

/* ---- layout ------------------------------------------------------------------ */

/* An edge scaled by r, to the nearest integer, halves upward. */
long hc_ScaleEdge(long x, double r);
/* The start of a window of that extent moved onto a screen of that
 * extent: the far edge inside when it fits, the near edge never below 0. */
long hc_KeepOnScreen(long start, long extent, long screen);

#endif
