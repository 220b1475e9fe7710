/* hctables.cpp - the table dialogs' and the table view's rules without a
 * window (hctables.h). */
#include "hctables.h"

#include <cmath>
#include <cstdlib>

#include "hcascii.h"
#include "hcassistant.h"
#include "hcdsr.h"
#include "hcexample.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcstudy.h"

void hc_SplitTablePath(const std::string &path, std::string &dir, std::string &file) {
  // A backslash anywhere wins over a later slash: "a\b/c" splits into "a\" and "b/c".
  std::string::size_type at = path.rfind('\\');
  if (at == std::string::npos)
    at = path.rfind('/');
  if (at == std::string::npos) {
    dir.clear();
    file = path;
    return;
  }
  dir = path.substr(0, at + 1);
  file = path.substr(at + 1);
}

unsigned hc_CheckTablePath(const std::string &path) {
  if (path.empty())
    return HC_IDS_ENTER_FILE_NAME;
  if (path.size() > HC_TABLE_MAX_PATH)
    return HC_IDS_FILE_NAME_TOO_LONG;
  return 0;
}

std::string hc_SeparatorFromText(const std::string &text) {
  if (text == HC_SEPARATOR_TAB)
    return "\t";
  if (text == HC_SEPARATOR_SPACE)
    return " ";
  return text;
}

namespace {

// The reverse of hc_SeparatorFromText; the two must agree, or a guessed separator put in the box
// would be read back as something else.
std::string tbl_separator_text(const RWCString &sep) {
  if (sep == "\t")
    return HC_SEPARATOR_TAB;
  if (sep == " ")
    return HC_SEPARATOR_SPACE;
  return sep.str();
}

// A source over the file at path with the given separator and header.
HCAsciiDsr tbl_source(const std::string &path, const std::string &separator) {
  std::string dir, file;
  hc_SplitTablePath(path, dir, file);
  // A bare file name has an empty directory, which is passed on as "./", the current directory.
  return HCAsciiDsr(RWCString(dir.empty() ? "./" : dir.c_str()), RWCString(file.c_str()),
                    RWCString(separator.c_str()), 1);
}

} // namespace

std::string hc_GuessSeparatorText(const std::string &path) {
  HCAsciiDsr source = tbl_source(path, "");
  RWCString sep;
  long rc = source.guessSeparator(sep, HC_TABLE_GUESS_LINES);
  // Results 0 and 2 both count as a guess, but only if a separator was really filled in.
  if ((rc != 0 && rc != 2) || sep.isNull())
    return std::string();
  return tbl_separator_text(sep);
}

std::string hc_QuotedNamesSeparator(const std::string &path, const std::string &separator) {
  if (separator.empty())
    return std::string();
  HCAsciiDsr chosen = tbl_source(path, separator);
  HCStringArray names; // the first line only, not the type guess of every line
  // More than one name means the chosen separator does split the line, so there is nothing to
  // suggest.
  if (chosen.readFirstLine(names) != 0 || names.length() != 1)
    return std::string();
  const std::string name = names(0).str();
  if (name.find('"') == std::string::npos)
    return std::string();
  HCAsciiDsr guessed = tbl_source(path, "");
  RWCString sep;
  long rc = guessed.guessSeparator(sep, HC_TABLE_GUESS_LINES);
  // The guess must be a character the chosen separator lacks and the single name contains. With
  // "," chosen and a first line of "id";"age", a guess of ";" passes both tests and is returned.
  if ((rc != 0 && rc != 2) || sep.isNull() || separator.find(sep(0)) != std::string::npos ||
      name.find(sep(0)) == std::string::npos)
    return std::string();
  return tbl_separator_text(sep);
}

const char *hc_TableTypeText(long type) {
  switch (type) {
  case HCDsr::Ascii:
    return "ASCII";
  case HCDsr::ODBC:
    return "ODBC";
  case HCDsr::Memory:
    return "Memory";
  case HCDsr::RedBrick:
    return "RedBrick";
  case HCDsr::Oracle:
    return "Oracle";
  case HCDsr::Informix:
    return "Informix";
  default:
    return "NotSet";
  }
}

double hc_PercentCellValue(const std::string &text) { return std::atof(text.c_str()); }

int hc_PercentsTotal100(const std::vector<std::string> &cells, double *sum) {
  double total = 0.0;
  for (const std::string &cell : cells)
    total += hc_PercentCellValue(cell);
  if (sum)
    *sum = total;
  return std::fabs(total - 100.0) <= 1e-6 ? 1 : 0;
}

void hc_ApplyPercents(HCSampleArray &samples, const std::vector<std::string> &cells) {
  // The loop stops at the shorter of the two, so samples without a cell keep their ratio.
  for (unsigned i = 0; i < samples.entries() && i < cells.size(); ++i)
    samples.setAt(i, hc_PercentCellValue(cells[i]) * 0.01);
}

int hc_CanAddSample(const HCSampleArray &samples) {
  return samples.entries() < HC_TABLE_MAX_SAMPLES ? 1 : 0;
}

void hc_FillSampleRemainder(HCSampleArray &samples) {
  unsigned n = samples.entries();
  if (n == 0) {
    samples.add(1.0);
    return;
  }
  double sum = 0.0;
  for (unsigned i = 0; i < n; ++i)
    sum += samples.getRatio(i);
  // Ratios 0.5 and 0.2 leave 0.3 over, so the last becomes 0.5. A sum of 1 or more changes
  // nothing.
  if (sum < 1.0)
    samples.setAt(n - 1, samples.getRatio(n - 1) + (1.0 - sum));
}

unsigned short hc_MaskWithoutSample(unsigned short mask, unsigned index) {
  // An index past the mask has no bit to take out; the return also keeps the shifts below in
  // range.
  if (index >= HC_TABLE_MAX_SAMPLES)
    return mask;
  // Worked for mask 11 (bits 0, 1 and 3) and index 1: below is 1, above is 11 >> 2 = 2 shifted
  // back by 1 = 4, and the result is 5, bits 0 and 2.
  unsigned below = mask & ((1u << index) - 1u);
  unsigned above = (static_cast<unsigned>(mask) >> (index + 1)) << index;
  return static_cast<unsigned short>(below | above);
}

int hc_ShiftTaskMasks(HCStudyManager &study, long table_id, unsigned index) {
  HCLogicalDataSource *table = nullptr;
  if (study.getLDS(table, table_id) != 0 || !table)
    return 0;
  int changed = 0;
  HCStudyIterator it(study, 1); /* every kind of task */
  HCJob *job = nullptr;
  while (it.getNextJob(job) == 0 && job) {
    if (job->getInputLdsId() != table_id)
      continue;
    unsigned short before = job->getInputMask();
    HCOutputMask mask;
    mask.mask = hc_MaskWithoutSample(before, index);
    // Only masks that really differ are set again, and only accepted changes count.
    if (mask.mask != before && job->setInputLDS(table, mask) == 0)
      ++changed;
  }
  return changed;
}

int hc_DeleteTasksUsing(HCStudyManager &study, long table_id, long sample) {
  // The tasks are gathered first and removed afterwards, so the study does not change under the
  // running iterator.
  std::vector<HCJob *> doomed;
  HCStudyIterator it(study, 1);
  HCJob *job = nullptr;
  while (it.getNextJob(job) == 0 && job) {
    if (job->getInputLdsId() != table_id)
      continue;
    // The range test guards the shift; a sample number of 16 or more matches no task.
    if (sample < 0 || (sample < HC_TABLE_MAX_SAMPLES && (job->getInputMask() & (1u << sample))))
      doomed.push_back(job);
  }
  int removed = 0;
  for (HCJob *j : doomed) {
    // A task the study will not release is neither destroyed nor counted, since the study still
    // holds it.
    if (study.remove(j) == 0) {
      HCJob::destroy(j);
      ++removed;
    }
  }
  return removed;
}

HcMappingOutcome hc_MappingOutcome(long result, int configured, int available) {
  if (result == 0)
    return HC_MAP_OK;
  // This test must precede the one for a missing table: with the server down, even that result is
  // reported as the server's, and no new table is offered.
  if (configured && !available)
    return HC_MAP_SERVER_DOWN;
  if (result == HC_MISSING)
    return HC_MAP_ASK_NEW;
  return HC_MAP_BROKEN;
}

long hc_PageFirstRow(long page, long size) {
  long first = page * size;
  return first < 0 ? 0 : first;
}

// Rows are not stored in out; they go to on_row alone. The same row object is refilled each time,
// so a receiver must copy what it wants to keep.
unsigned hc_ReadTablePage(HCLogicalDataSource &table, long page, long size, HcTablePage &out,
                          const std::function<void(const HcTableRow &)> &on_row,
                          const std::function<void(unsigned, HCAtom *)> &on_failure) {
  out = HcTablePage();
  // The callback runs before the return, while the local iterator it may be given still exists.
  auto fail = [&](unsigned id, HCAtom *object) {
    if (on_failure)
      on_failure(id, object);
    return id;
  };
  HCDsr *source = table.getPhysicalSource();
  if (!source)
    return fail(HC_IDS_TABLE_NOT_FOUND, nullptr);
  HCColumnList columns;
  if (source->getColumns(columns, 0) != 0)
    return fail(HC_IDS_NO_COLUMNS, source);
  // A null column still adds an empty header, so headers keep the positions of their columns.
  for (unsigned i = 0; i < columns.entries(); ++i)
    out.headers.push_back(columns[i] ? std::string(columns[i]->getFieldName().data()) : std::string());

  HCOutputMask mask;
  table.getMaskAll(mask);
  HCLogicalDataSourceIterator it(table, mask);
  if (it.open(HCLogicalDataSourceIterator::Read) != 0)
    return fail(HC_IDS_TABLE_NOT_READ, &it);
  const long first = hc_PageFirstRow(page, size);
  HCExample example;
  HCOutputMask bucket;
  HcTableRow row;
  long number = 0;
  while (!it.atEnd() && it.getNext(example, bucket) == 0) {
    ++number;
    out.rows_read = number;
    // Rows before the page are read and counted but not delivered, so a later page takes longer to
    // reach.
    if (number <= first)
      continue;
    row.number = number;
    row.cells.clear();
    for (unsigned i = 0; i < example.length(); ++i)
      row.cells.emplace_back(example[i].getValue().data());
    if (on_row)
      on_row(row);
    // Page 1 of size 40 skips 40 rows, delivers 41 to 80 and stops with full set, even if row 80
    // is the table's last. With size 0 or less the number never matches, so reading runs to the
    // end.
    if (number == first + size) {
      out.full = 1;
      break;
    }
  }
  it.close();
  return 0;
}
