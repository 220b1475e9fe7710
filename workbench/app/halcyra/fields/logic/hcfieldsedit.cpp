// The field editor's rules (hcfieldsedit.h).
#include "hcfieldsedit.h"

#include "hcaccountant.h"
#include "hcbinner.h"
#include "hcfield.h"
#include "hcstatiter.h"
#include "hcstudy.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The format must take exactly one long. snprintf cuts a result that exceeds the buffer rather
// than writing past it.
std::string fe_format_long(const char *format, long value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::string fe_format_double(const char *format, double value) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// "%ld", or "~%ld" for an interpolated count (a grid writes one a row:
// made without the printf machinery).
std::string fe_count_text(long count, bool approximate) {
  // to_chars writes no terminating zero, so the string is built from the two pointers. 32 bytes
  // hold the '~', a sign and the digits of a 64-bit long.
  char buf[32];
  char *at = buf;
  if (approximate)
    *at++ = '~';
  at = std::to_chars(at, buf + sizeof buf, count).ptr;
  return std::string(buf, at);
}

// "%.2f%%" of count x 100 / total; empty for no total.
std::string fe_percent_text(long count, unsigned long total) {
  if (total == 0)
    return std::string();
  char buf[64];
  // The count becomes a double before the multiplication, so count x 100 cannot overflow a long.
  // For 1 of 3 the result is "33.33%".
  const double value = static_cast<double>(count) * 100.0 / static_cast<double>(total);
  // One byte of the buffer is held back for the percent sign added after the number.
  char *at = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, 2).ptr;
  *at++ = '%';
  return std::string(buf, at);
}

// isalnum needs a value in the unsigned char range, hence the parameter type; a plain negative
// char would be undefined.
bool fe_is_name_char(unsigned char c) { return std::isalnum(c) || c == '_'; }

// hc_FieldRowText returns a reference, so its empty answer needs a string that outlives the call.
const std::string fe_empty;

} // namespace

/* ---- the fields list ---------------------------------------------------- */

HcFieldRow hc_FieldRow(HCField &field, bool clustering) {
  HcFieldRow row;
  row.id = field.getId();
  row.name = field.getName().str();
  const HCFieldType type = field.getFieldType();
  row.type = type == HCFieldNumber ? "Number" : type == HCFieldDate ? "Date" : "String";
  // Only numbers can show Y or N here; the other types get a dash whether or not they have a
  // binner.
  row.bins = type == HCFieldNumber ? (field.getBinner() ? "Y" : "N") : " - ";
  switch (field.getUsage()) {
  case HCUsageInput:
    row.use = "Input";
    break;
  case HCUsageOutput:
    row.use = "Output";
    break;
  case HCUsageIgnored:
    // Clustering is no usage of its own: it is an ignored field with view 2, and is named so only
    // when the caller asks for clustering. hc_UsageFromText maps both words back to
    // HCUsageIgnored.
    row.use = clustering && field.getView() == 2 ? "Clustering" : "Ignored";
    break;
  case HCUsageIdentifier:
    row.use = "Identifier";
    break;
  default:
    break;
  }
  return row;
}

// The reference points into the row, so it is valid only as long as the row lives and is not
// changed. Columns count from 1.
const std::string &hc_FieldRowText(const HcFieldRow &row, int column) {
  switch (column) {
  case 1:
    return row.name;
  case 2:
    return row.type;
  case 3:
    return row.bins;
  case 4:
    return row.use;
  default:
    return fe_empty;
  }
}

// The sort is stable, so rows with equal text keep their earlier order: sorting by name and then
// by type leaves the names ordered within each type. A column outside 1 to 4 changes nothing.
void hc_SortFieldRows(std::vector<HcFieldRow> &rows, int column, bool descending) {
  if (column < 1 || column > 4)
    return;
  std::stable_sort(rows.begin(), rows.end(), [&](const HcFieldRow &a, const HcFieldRow &b) {
    const std::string &x = hc_FieldRowText(a, column);
    const std::string &y = hc_FieldRowText(b, column);
    // std::string compares its chars as unsigned bytes (char_traits<char>).
    const int c = x.compare(y);
    // Descending swaps the test instead of reversing the result, which keeps equal rows in their
    // earlier order here too. Both tests are strict, as stable_sort requires.
    return descending ? c > 0 : c < 0;
  });
}

// Reads back the words hc_FieldRow writes. The match is exact, case included; other text gives -1.
int hc_TypeFromText(const std::string &text) {
  if (text == "String")
    return HCFieldString;
  if (text == "Number")
    return HCFieldNumber;
  if (text == "Date")
    return HCFieldDate;
  return -1;
}

int hc_UsageFromText(const std::string &text) {
  if (text == "Input")
    return HCUsageInput;
  if (text == "Output")
    return HCUsageOutput;
  if (text == "Ignored" || text == "Clustering")
    return HCUsageIgnored;
  if (text == "Identifier")
    return HCUsageIdentifier;
  return -1;
}

// Position 3 serves two cases: an output field, and an ignored field of view 2 when clustering is
// on. An ignored field is otherwise at 1, and an unknown usage gives -1.
int hc_UseListIndex(int usage, unsigned short view, bool clustering) {
  switch (usage) {
  case HCUsageInput:
    return 2;
  case HCUsageOutput:
    return 3;
  case HCUsageIgnored:
    return clustering && view == 2 ? 3 : 1;
  case HCUsageIdentifier:
    return 0;
  default:
    return -1;
  }
}

std::string hc_SourceText(const std::vector<std::string> &tables) {
  std::string text = "In Table(s): ";
  for (const std::string &name : tables)
    text += name + ", ";
  // The loop leaves ", " after the last name. The blank is removed and the comma becomes a blank,
  // so tables A and B give "In Table(s): A, B " with one trailing blank. With no tables only the
  // colon's blank goes.
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  if (!text.empty() && text.back() == ',')
    text.back() = ' ';
  return text;
}

/* ---- synonyms ------------------------------------------------------------ */

std::vector<std::string> hc_SplitSynonyms(const std::string &text) {
  std::vector<std::string> names;
  std::string name;
  // Ends the current name: an empty one (two separators in a row) or one already listed is
  // dropped. Case counts, so "age, Age;age" gives age and Age.
  auto take = [&]() {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
    name.clear();
  };
  for (char ch : text) {
    if (fe_is_name_char(static_cast<unsigned char>(ch)))
      name += ch;
    else
      take();
  }
  // The last name has no separator after it and is taken here.
  take();
  return names;
}

int hc_ApplySynonyms(HCField &field, const std::vector<std::string> &names) {
  // First pass: names the field lacks are added. The list is fetched again for each name because
  // addSynonym may have changed it.
  for (const std::string &name : names) {
    HCStringArray &have = field.getSynonyms();
    bool found = false;
    for (unsigned i = 0; i < have.length() && !found; ++i)
      found = have(i) == name.c_str();
    if (!found)
      field.addSynonym(RWCString(name));
  }
  HCStringArray &syn = field.getSynonyms();
  // Second pass: synonyms not among the names must go. A field with a and b that is given b and c
  // has three after the additions; the lengths differ, so the list is rewritten as b, c. Order
  // alone does not cause a rewrite.
  bool same = syn.length() == names.size();
  for (unsigned i = 0; i < syn.length() && same; ++i)
    same = std::find(names.begin(), names.end(), syn(i).str()) != names.end();
  if (same)
    return 0;
  syn.reshape(static_cast<unsigned>(names.size()));
  for (unsigned i = 0; i < syn.length(); ++i)
    syn(i) = RWCString(names[i]);
  return 1;
}

std::string hc_JoinSynonyms(HCField &field) {
  std::string text;
  HCStringArray &syn = field.getSynonyms();
  for (unsigned i = 0; i < syn.length(); ++i)
    text.append(i ? ", " : "").append(syn(i).str());
  return text;
}

/* ---- keys ------------------------------------------------------------------- */

bool hc_IsSearchKey(unsigned key) {
  if (key == 0x26 || key == 0x28)
    return true;
  // The range test must come first: isalnum and ispunct are undefined for values that do not fit
  // an unsigned char.
  return key < 256 && (std::isalnum(static_cast<int>(key)) || std::ispunct(static_cast<int>(key)));
}

// Rows count from 1 and 0 means no match. The search starts below the current row and wraps, so
// repeated presses step through the matches. With Age, Amount, Sex and the key A, row 1 leads to 2
// and row 2 back to 1.
long hc_LetterSearch(const std::vector<std::string> &texts, long current, unsigned key) {
  const int want = std::toupper(static_cast<int>(key & 0xFF));
  auto matches = [&](long row) {
    const std::string &t = texts[static_cast<size_t>(row - 1)];
    return !t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == want;
  };
  const long n = static_cast<long>(texts.size());
  // The lower bound of 1 keeps a current row below zero from indexing in front of the vector.
  for (long row = std::max(current + 1, 1L); row <= n; ++row)
    if (matches(row))
      return row;
  // The second loop goes over all rows, so the current row is found again when it is the only
  // match.
  for (long row = 1; row <= n; ++row)
    if (matches(row))
      return row;
  return 0;
}

/* ---- bins ----------------------------------------------------------------- */

bool hc_BinInvalid(double lo, int lo_side, double hi, int hi_side) {
  // Limits that coincide, say 5 and 5, are accepted only if lo_side is not 0 and hi_side is not 1.
  // Reversed limits are invalid whatever their sides.
  return hi < lo || (hi == lo && (lo_side == 0 || hi_side == 1));
}

int hc_FirstInvalidBin(HCBinner &binner) {
  const short bins = binner.getBinsNumber();
  for (short i = 0; i < bins; ++i) {
    double lo = 0, hi = 0;
    HCLimitIncluded lo_side = 0, hi_side = 0;
    // Bin i lies between limits i and i + 1, so n bins read n + 1 limits. A limit that cannot be
    // read ends the search, and the answer is -1 as for no invalid bin.
    if (binner.getLimit(i, lo, lo_side) != 0 || binner.getLimit(static_cast<short>(i + 1), hi, hi_side) != 0)
      break;
    if (hc_BinInvalid(lo, lo_side, hi, hi_side))
      return i;
  }
  return -1;
}

// Rows count from 1, bins from 0. With a zero bin, row 1 gives -1 and row 2 bin 0; without one,
// row 1 is bin 0. The answer -2 means no bin row at all.
int hc_BinOfGridRow(long row, bool zero_bin) {
  if (row < 1)
    return -2;
  if (zero_bin)
    return row == 1 ? -1 : static_cast<int>(row - 2);
  return static_cast<int>(row - 1);
}

// 0 becomes 1 and 300 becomes 256, both with *changed set to true; 10 stays and sets it to false.
// The changed pointer may be null.
int hc_ClampBinsCount(long n, bool *changed) {
  const long c = std::clamp(n, 1L, 256L);
  if (changed)
    *changed = c != n;
  return static_cast<int>(c);
}

/* ---- the value distribution ---------------------------------------------- */

namespace {

// Where the raw walk of a numeric field goes in equal intervals.
struct FeGroups {
  bool on = false;
  double start = 0, width = 1.0;
  long cursor = 0;
};

// Grouping of a number field with more points than the iterator's group
// threshold: n becomes the threshold limited to lo..hi.
void fe_group(HCStatIterator &it, HCField &field, long &n, long lo, long hi, FeGroups &g) {
  // Fields that are not numbers, and those whose points fit within the exact threshold, leave n
  // and g untouched; callers test g.on to tell the cases apart.
  if (field.getFieldType() != HCFieldNumber || it.getExactThreshold() >= n)
    return;
  g.on = true;
  it.beNumeric();
  // With 1000 points, a threshold of 100 and limits 20 to 50, n becomes 50; values from 0 to 200
  // then give a width of 4. The lower limit must be above zero, because n divides the range below.
  n = std::clamp(it.getExactThreshold(), lo, hi);
  double mn = 0, mx = 0;
  it.getMinMax(mn, mx);
  g.start = mn;
  g.width = (mx - mn) / static_cast<double>(n);
}

// Interval k of n of a grouped walk: its count and its bounds.
long fe_interval(HCStatIterator &it, FeGroups &g, long k, long n, bool &approximate, double &lo, double &hi) {
  // Must be called for k = 0, 1, ... in order: each call starts where g.start was left by the one
  // before, and the iterator's place is carried in g.cursor.
  lo = g.start;
  hi = g.start + g.width;
  int approx = 0;
  // The low-side flag is 1 for every interval, the high-side flag only for the last. Neighbours
  // share a bound, and the field's maximum is the upper bound of the last interval.
  const long count = it.getCountInterval(lo, hi, 1, k == n - 1 ? 1 : 0, g.cursor, approx);
  approximate = approx != 0;
  g.start = hi;
  return count;
}

void fe_binned_rows(HCStatIterator &it, HCBinner &binner, long n, HcDistribution &d) {
  d.binned = true;
  it.beNumeric();
  const bool zero = binner.isBinZero() != 0;
  if (zero) {
    HcDistRow row;
    row.zero_bin = true;
    RWCString name;
    binner.getBinZeroName(name);
    row.label = name.str();
    row.width = "0";
    row.records = static_cast<long>(it.getZeroCount());
    row.count = fe_count_text(row.records, false);
    // The zero bin's records join the total here, which is why the percentages are worked out only
    // after all rows exist.
    d.total += it.getZeroCount();
    d.rows.push_back(row);
  }
  it.reset();
  for (long i = 0; i < n; ++i) {
    HcDistRow row;
    const short bin = static_cast<short>(i);
    double lo = 0, hi = 0;
    HCLimitIncluded lo_side = 0, hi_side = 0;
    binner.getLimit(bin, lo, lo_side);
    binner.getLimit(static_cast<short>(bin + 1), hi, hi_side);
    RWCString text;
    binner.getLimitAsString(bin, text);
    row.low = text.str();
    // The text is cleared so that nothing of the low limit remains when the high limit is fetched
    // into the same string.
    text = "";
    binner.getLimitAsString(static_cast<short>(bin + 1), text);
    row.high = text.str();
    row.width = fe_format_double("%g", hi - lo);
    row.invalid = hc_BinInvalid(lo, lo_side, hi, hi_side);
    RWCString name;
    binner.getBinName(bin, name);
    row.label = name.str();
    RWCString step;
    long count = 0;
    int approx = 0;
    // A bin for which the iterator has no entry still gets its row, with a count of 0, so that row
    // positions keep matching bin numbers.
    if (!it.getNext(step, count, approx))
      count = 0;
    row.records = count;
    row.approximate = approx != 0;
    row.count = fe_count_text(count, row.approximate);
    d.rows.push_back(row);
  }
  for (HcDistRow &row : d.rows)
    row.percent = fe_percent_text(row.records, d.total);
}

void fe_value_rows(HCStatIterator &it, HCField &field, long n, FeGroups &g, HcDistribution &d) {
  d.grouped = g.on;
  // Missing and other values get rows of their own below, so their counts go into the total that
  // the percentages divide by.
  d.total += it.getNullCount() + it.getOthersCount();
  it.setBeforeBinning(1, 0);
  std::vector<HcDistRow> candidates;
  // Two places more than n, for the missing row and the row of other values.
  candidates.reserve(static_cast<size_t>(n) + 2);
  auto add = [&](std::string label, long count, bool approximate) {
    // Rows without records are left out, so d.rows can be shorter than n and a row's position does
    // not tell its interval.
    if (count < 1)
      return;
    HcDistRow row;
    row.label = std::move(label);
    row.records = count;
    row.approximate = approximate;
    row.count = fe_count_text(count, approximate);
    candidates.push_back(std::move(row));
  };
  add("-Missing-", static_cast<long>(it.getNullCount()), false);
  add(field.getFieldType() == HCFieldNumber ? "-Not Number-" : "-Others-", static_cast<long>(it.getOthersCount()),
      false);
  if (g.on) {
    for (long k = 0; k < n; ++k) {
      bool approximate = false;
      double lo = 0, hi = 0;
      const long count = fe_interval(it, g, k, n, approximate, lo, hi);
      // As many digits as tell the two bounds apart.
      RWCString text;
      HCBinner::formatLabel(text, lo, hi, 1, 0, 0);
      add(text.str(), count, approximate);
    }
  } else {
    it.reset();
    RWCString label;
    long count = 0;
    int approx = 0;
    for (long k = 0; k < n && it.getNext(label, count, approx); ++k)
      add(label.str(), count, approx != 0);
  }
  for (HcDistRow &row : candidates)
    row.percent = fe_percent_text(row.records, d.total);
  d.rows = std::move(candidates);
}

} // namespace

HcDistribution hc_DistributionRows(HCStatIterator &it, HCField &field, bool after_binning, bool show_groups) {
  HcDistribution d;
  // Before or after binning has to be chosen first, since the number of points is read from the
  // iterator in that state.
  it.setBeforeBinning(after_binning ? 0 : 1, 0);
  if (after_binning)
    it.beNumeric();
  long n = it.totalNumberOfPoints();
  if (n < 1)
    return d;
  FeGroups g;
  if (field.getFieldType() == HCFieldNumber)
    it.beNumeric();
  else
    it.beString();
  if (show_groups && !after_binning)
    fe_group(it, field, n, 20, 200, g);
  // A raw walk with fewer points than the exact threshold is done by text, and the points are
  // counted again for the new mode. With grouping on, n is already the number of intervals and
  // must stay.
  if (!after_binning && !g.on && n < it.getExactThreshold()) {
    it.beString();
    n = it.totalNumberOfPoints();
  }
  d.total = it.totalCount();
  HCBinner *binner = field.getBinner();
  // Without a binner the value rows are made even when the caller asked for the binned view.
  if (after_binning && binner)
    fe_binned_rows(it, *binner, n, d);
  else
    fe_value_rows(it, field, n, g, d);
  return d;
}

std::vector<std::string> hc_NonNumberValues(HCStatIterator &it, HCField &field, size_t max, size_t *others) {
  std::vector<std::string> values;
  size_t more = 0;
  it.setBeforeBinning(1, 0);
  const RWCString &missing = field.getNuller().getNullValue();
  bool walked = false;
  if (it.totalNumberOfPoints() > 0 && it.beString() == 0) {
    walked = true;
    it.reset();
    RWCString label;
    long count = 0;
    int approximate = 0;
    while (it.getNext(label, count, approximate)) {
      // Empty labels, texts that read as numbers and the field's own missing-value text are not
      // reported.
      if (label.isNull() || isNumerical(label.data()) || label == missing)
        continue;
      // The first max values are listed and the rest only counted: five such values with max 3
      // give three names and 2 in *others.
      if (values.size() < max)
        values.push_back(label.str());
      else
        ++more;
    }
  }
  // A number view keeps only how many were no number.
  if (!walked)
    more = it.getOthersCount();
  if (others)
    *others = more;
  return values;
}

std::string hc_NonNumberMessage(const std::string &field, const std::vector<std::string> &values, size_t others) {
  std::string list;
  // Values are quoted and parted by commas. For a, b and 4 others the text reads: 'a', 'b' and 4
  // more. Without listed values it is just the count followed by "values".
  for (const std::string &v : values)
    list += (list.empty() ? "'" : ", '") + v + "'";
  std::string text = "Field '" + field + "' is now a number, but some of its values do not read as numbers";
  if (!list.empty())
    text += ": " + list;
  if (others > 0)
    text += (list.empty() ? ": " : " and ") + std::to_string(others) + (list.empty() ? " values" : " more");
  text += ". They are not binned: each stays a value of its own. Write them as numbers in the table (a decimal "
          "point, or a decimal comma in a table whose values are not separated by commas), or give the field "
          "back its type String.";
  return text;
}

HcDistChart hc_DistributionChart(HCStatIterator &it, HCField &field, bool after_binning, bool cumulative) {
  HcDistChart chart;
  chart.x_title = field.getName().str();
  chart.y_title = cumulative ? "Cumulative # Records" : "# Records";
  it.setBeforeBinning(after_binning ? 0 : 1, 0);
  if (after_binning)
    it.beNumeric();
  long n = it.totalNumberOfPoints();
  if (n < 1)
    return chart;
  FeGroups g;
  double mn = 0, mx = 0;
  if (!after_binning) {
    fe_group(it, field, n, 20, 50, g);
    // The range is kept apart for the end labels, because fe_interval moves g.start along with
    // every step.
    if (g.on)
      it.getMinMax(mn, mx);
    else
      it.beString();
  }
  it.reset();
  double sum = 0;
  for (long j = 1; j <= n; ++j) {
    long count = 0;
    std::string text;
    if (g.on) {
      bool approximate = false;
      double lo = 0, hi = 0;
      count = fe_interval(it, g, j - 1, n, approximate, lo, hi);
    } else {
      RWCString label;
      int approx = 0;
      // An iterator that ends early ends the chart too; the points gathered so far are returned.
      if (!it.getNext(label, count, approx))
        break;
      text = label.str();
    }
    sum += static_cast<double>(count);
    HcDistPoint p;
    p.y = cumulative ? sum : static_cast<double>(count);
    if (g.on) {
      // In a grouped chart just the two ends are labelled, with the field's minimum and maximum;
      // the points between keep an empty label.
      if (j == 1)
        p.label = fe_format_double("%g", mn);
      else if (j == n)
        p.label = fe_format_double("%g", mx);
    } else if (!cumulative || j == 1 || j == n) {
      p.label = text;
    }
    chart.points.push_back(std::move(p));
  }
  return chart;
}

void hc_PrepareStatIterator(HCStatIterator &it, HCField *field, HCAccountant *accountant, HCStudyManager *study) {
  // Held as a copy, not a reference, so that the output value survives initialize and can be put
  // back after it.
  const RWCString output = it.getOutputValue();
  it.initialize();
  it.setOutputValue(output);
  it.setField(field);
  it.setAccountant(accountant);
  it.setStudy(study);
}

/* ---- percentage split ------------------------------------------------------ */

std::string hc_DefaultSplitParameters(int n) {
  std::string text;
  if (n < 1)
    return text;
  // Writes n - 1 entries and leaves the last bin out, since Load gives it whatever remains. For n
  // = 3 the text is "33;33;", for n = 1 it is empty.
  for (int j = 1; j < n; ++j)
    text += fe_format_long("%ld;", 100L / n);
  return text;
}

void HcSplitSlider::Load(int n, const std::string &parameters) {
  n = std::clamp(n, 1, HC_SPLIT_MAX_BINS);
  // Bins count from 1, so there is one element more than bins and element 0 stays 0. An element
  // holds the width of its bin, not a running position.
  positions_.assign(static_cast<size_t>(n) + 1, 0);
  const std::string text = parameters.empty() ? hc_DefaultSplitParameters(n) : parameters;
  int j = 1;
  std::string number;
  for (char ch : text) {
    if (ch == ';') {
      if (j > n)
        break;
      positions_[static_cast<size_t>(j++)] = HC_SPLIT_PIXELS_PER_PERCENT * std::atoi(number.c_str());
      number.clear();
    } else if (!std::isspace(static_cast<unsigned char>(ch))) {
      number += ch;
    }
  }
  // A last number without a semicolon counts only for bins before the last. In "20;30;50" with
  // three bins the 50 is passed over, and the third bin gets its width from the filling step
  // below.
  if (!number.empty() && j < n)
    positions_[static_cast<size_t>(j)] = HC_SPLIT_PIXELS_PER_PERCENT * std::atoi(number.c_str());
  long sum = 0;
  for (int k = 1; k <= n; ++k) {
    // Every bin gets at least one percent, which also covers entries that are absent, zero,
    // negative or no number.
    positions_[static_cast<size_t>(k)] = std::max(positions_[static_cast<size_t>(k)], HC_SPLIT_PIXELS_PER_PERCENT);
    sum += positions_[static_cast<size_t>(k)];
  }
  if (sum < HC_SPLIT_FULL_WIDTH) {
    positions_[static_cast<size_t>(n)] += static_cast<int>(HC_SPLIT_FULL_WIDTH - sum);
  } else if (sum > HC_SPLIT_FULL_WIDTH) {
    // Too wide a sum discards the given widths for an even split in whole percents, the remainder
    // going to the first bins: three bins get 34, 33, 33, and seven get 15, 15 and five times 14.
    for (int k = 1; k <= n; ++k)
      positions_[static_cast<size_t>(k)] =
          (100 / n) * HC_SPLIT_PIXELS_PER_PERCENT + (k <= 100 % n ? HC_SPLIT_PIXELS_PER_PERCENT : 0);
  }
}

// Bin j trades width with the last bin, so the sum never changes. Returns 1 when something moved
// and 0 when the drag was refused or too small.
int HcSplitSlider::Drag(int j, int width) {
  const int n = Bins();
  if (j < 1 || j > n || width <= 0)
    return 0;
  // Integer division drops the part below a whole percent and rounds toward zero, so a shrinking
  // bin never ends up narrower than the width asked for.
  const int d = (width - positions_[static_cast<size_t>(j)]) / HC_SPLIT_PIXELS_PER_PERCENT;
  const int step = HC_SPLIT_PIXELS_PER_PERCENT * d;
  // The step must stay below the last bin's width, or nothing would be left of it. The last bin
  // has no partner to trade with and cannot be dragged.
  if (d == 0 || step >= positions_[static_cast<size_t>(n)] || j == n)
    return 0;
  positions_[static_cast<size_t>(n)] -= step;
  positions_[static_cast<size_t>(j)] += step;
  return 1;
}

std::string HcSplitSlider::Text() const {
  std::string text;
  // Load can read this text back: it skips the blanks and works out the last bin, which has no
  // semicolon after it, from the rest.
  for (int j = 1; j <= Bins(); ++j)
    text.append(j > 1 ? "; " : "").append(fe_format_long("%ld", Percent(j)));
  return text;
}

std::vector<std::string> hc_PreciseEditTexts(int n, const std::string &parameters) {
  // Bins without an entry keep "0". The default text for three bins has two entries, so the edits
  // show 33, 33 and 0. A negative n gives no edits.
  std::vector<std::string> edits(static_cast<size_t>(std::max(n, 0)), "0");
  const std::string text = parameters.empty() ? hc_DefaultSplitParameters(n) : parameters;
  size_t k = 0;
  std::string number;
  for (char ch : text) {
    if (ch == ';') {
      if (k < edits.size())
        edits[k++] = number;
      number.clear();
    } else if (!std::isspace(static_cast<unsigned char>(ch))) {
      number += ch;
    }
  }
  if (!number.empty() && k < edits.size())
    edits[k] = number;
  return edits;
}

bool hc_PreciseTotalOk(const std::vector<std::string> &edits) {
  double s = 0;
  for (const std::string &e : edits)
    s += std::atof(e.c_str());
  // The half percent each way allows for rounded entries: three times 33.3 is 99.9 and passes,
  // three times 33 is 99 and does not. Text that is no number counts as 0.
  return s >= 99.5 && s <= 100.5;
}

std::string hc_PreciseParameters(const std::vector<std::string> &edits) {
  std::string text;
  double t = 0;
  for (size_t i = 0; i < edits.size(); ++i) {
    if (i)
      text += "; ";
    if (t != 100.0) {
      // The last entry is ignored in favour of what is missing to 100, so three times 33.3 is
      // written as "33.30; 33.30; 33.40".
      double value = i + 1 == edits.size() ? 100.0 - t : std::atof(edits[i].c_str());
      // An entry that would pass 100 is cut to the rest, and those after it become 0.0: 60, 50, 10
      // gives "60.00; 40.00; 0.0".
      if (t + value > 100.0)
        value = 100.0 - t;
      text += fe_format_double("%.2f", value);
      t += value;
    } else {
      text += "0.0";
    }
  }
  return text;
}

/* ---- layout ------------------------------------------------------------------ */

long hc_ScaleEdge(long x, double r) { return static_cast<long>(std::floor(static_cast<double>(x) * r + 0.5)); }

long hc_KeepOnScreen(long start, long extent, long screen) {
  // A window at 900 that is 300 wide moves to 700 on a screen of 1000. One wider than the screen
  // would get a negative start and is put at 0, so its beginning stays visible.
  if (start + extent > screen)
    start = screen - extent;
  return start < 0 ? 0 : start;
}
