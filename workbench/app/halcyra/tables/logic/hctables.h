/* hctables.h - what the table dialogs and the table view decide without a
 * window: the checks and splits of a new delimited-text table, the type
 * texts of the tables list, the sample percentages and their masks, and
 * the reading of one page of a table.
 *
 * Owns: those rules. Does not own: the dialogs and the view (hctabledlgs.h
 * in the windowed program), the study, its tables and tasks (class
 * library), deleting tasks and their icons (the study document).
 *
 * Message ids returned below are string ids of the program's string table
 * (0: no message).
 */
#ifndef HCTABLES_H
#define HCTABLES_H

#include <functional>
#include <string>
#include <vector>

class HCAtom;
class HCExample;
class HCLogicalDataSource;
class HCSampleArray;
class HCStudyManager;

/* Longest file path the definition dialog takes. */
#define HC_TABLE_MAX_PATH 255
/* A task's mask holds this many samples: no table gets more. */
#define HC_TABLE_MAX_SAMPLES 16
/* Page size of the table view without the setting "TableViewPageSize". */
#define HC_TABLE_PAGE_SIZE 40

/* The texts of the table definition dialog's separator box. */
#define HC_SEPARATOR_TAB "Tab"
#define HC_SEPARATOR_SPACE "Space"

/* String ids of these rules. */
enum : unsigned {
  HC_IDS_ENTER_FILE_NAME = 157,  /* "Please enter a file name." */
  HC_IDS_FILE_NAME_TOO_LONG = 158,
  HC_IDS_NO_TABLE_TO_VIEW = 150,
  HC_IDS_BAD_HEADER_FILE = 178,
  HC_IDS_NO_SOURCE_NAME = 180,
  HC_IDS_NO_DATABASE_NAME = 181,
  HC_IDS_NO_TABLE_LIST = 182,
  HC_IDS_BAD_DATA_SOURCE = 183,
  HC_IDS_NO_TABLE_NAME = 296,
  HC_IDS_SERVER_DOWN = 302,
  HC_IDS_TABLE_NOT_FOUND = 366,
  HC_IDS_NO_COLUMNS = 367,
  HC_IDS_PERCENT_TOTAL = 387,
  HC_IDS_TABLE_NOT_DELETED = 388,
  HC_IDS_TABLE_NO_MEMORY = 395,
  HC_IDS_HEADER_FILE_UNUSABLE = 396,
  HC_IDS_TABLE_NOT_ADDED = 397,
  HC_IDS_ASK_NEW_TABLE = 398,
  HC_IDS_TABLE_NOT_READ = 399,
  HC_IDS_TOO_MANY_SAMPLES = 27320, /* "A table holds at most %1 samples." */
  HC_IDS_SEPARATOR_MISMATCH = 27336 /* the names of the first line are quoted and
                                       separated by another separator (%1) */
};

/* Directory and file name of a file path: split after the last backslash,
 * else after the last slash; the directory keeps that separator at its
 * end. Without either the directory is empty and the file name the whole
 * path ("a/b\c" -> "a/b\", "c"). */
void hc_SplitTablePath(const std::string &path, std::string &dir, std::string &file);

/* 0 for a usable file path; 157 when empty, 158 when longer than
 * HC_TABLE_MAX_PATH characters. */
unsigned hc_CheckTablePath(const std::string &path);

/* The separator a typed or chosen text stands for: "Tab" a tab, "Space" a
 * blank (exact case); any other text as it is ("tab" stays three
 * letters). */
std::string hc_SeparatorFromText(const std::string &text);

/* The lines after the first the dialog's separator guesses read at most
 * (a big file is not read through on a focus change). */
#define HC_TABLE_GUESS_LINES 100

/* The separator box's text for the separator guessed from the delimited
 * file at path (a native path): ",", "Tab", "Space" or the character
 * itself, from its first line and at most HC_TABLE_GUESS_LINES after it;
 * empty when the file cannot be read or no separator is found. */
std::string hc_GuessSeparatorText(const std::string &path);
/* With the names in the first line: when that line, split at separator
 * (its characters, as the table will), is one name holding a double quote
 * and the separator the file's lines show, that separator's box text
 * (",", "Tab", "Space" or the character): the table would be one field
 * named after the whole line. Empty otherwise (a file that cannot be read
 * included: the table's own checks report it). */
std::string hc_QuotedNamesSeparator(const std::string &path, const std::string &separator);
/* Type text of a physical source's type: "ASCII", "ODBC", "Memory",
 * "RedBrick", "Oracle", "Informix"; anything else "NotSet". */
const char *hc_TableTypeText(long type);

/* Value of a Percent cell: the leading number of the text (the C
 * library's text-to-double conversion); text that is no number is 0. */
double hc_PercentCellValue(const std::string &text);
/* 1 when the cells add up to 100 within 1e-6 (so 0.1 + 64.1 + 35.8 is
 * taken although its binary sum is not exactly 100); sum gets the total
 * when given. */
int hc_PercentsTotal100(const std::vector<std::string> &cells, double *sum = nullptr);
/* The ratios of the cells (percent times 0.01) set on the samples; the
 * cells are as many as the samples (extra cells are ignored). */
void hc_ApplyPercents(HCSampleArray &samples, const std::vector<std::string> &cells);

/* 1 when one more sample fits (fewer than HC_TABLE_MAX_SAMPLES now). */
int hc_CanAddSample(const HCSampleArray &samples);

/* After samples were deleted: when some remain and their ratios add up to
 * less than 1, the last grows by the difference; when none remains, one
 * sample of ratio 1 is added. */
void hc_FillSampleRemainder(HCSampleArray &samples);

/* A task's sample mask after sample index was deleted from its table: the
 * bits below index stay, bit index goes, the bits above move down one. */
unsigned short hc_MaskWithoutSample(unsigned short mask, unsigned index);

/* Moves the masks of the study's tasks that read the table down over the
 * deleted sample index (hc_MaskWithoutSample). Tasks that used the sample
 * itself are the caller's to delete first. How many tasks changed. */
int hc_ShiftTaskMasks(HCStudyManager &study, long table_id, unsigned index);

/* Takes the study's tasks that read the table (sample -1: through any
 * sample; else those whose mask holds that sample) out of the study and
 * destroys them; how many. Their diagram icons are the document's. */
int hc_DeleteTasksUsing(HCStudyManager &study, long table_id, long sample);

/* How a new table whose columns were read fares (the result of
 * initDefaultMapping and the table's compute-server state). */
enum HcMappingOutcome {
  HC_MAP_OK = 0,          /* result 0 */
  HC_MAP_SERVER_DOWN = 1, /* any failure while the server is configured but not available: 302 */
  HC_MAP_BROKEN = 2,      /* -1 and every unknown result: 183 */
  HC_MAP_ASK_NEW = 3      /* 2, the table does not exist: question 398 */
};
HcMappingOutcome hc_MappingOutcome(long result, int configured, int available);

/* First row skipped before page (from 0) of size rows: size times page, a
 * negative product 0. */
long hc_PageFirstRow(long page, long size);

/* A page read: the column headers and the rows, each its number in the
 * table (from 1) and its value texts. */
struct HcTableRow {
  long number = 0;
  std::vector<std::string> cells;
};
struct HcTablePage {
  std::vector<std::string> headers;
  /* 1 when reading stopped because the page was full (a next page may
   * exist), 0 when the table ended first. */
  int full = 0;
  /* Rows read from the table, the skipped ones included. */
  long rows_read = 0;
};

/* Reads page (from 0) of the table, size rows per page (size 0 or less:
 * every row), from the start of the table through an iterator over all
 * its samples; each row of the page goes to on_row. The column headers
 * are filled first. 0 done; else the message id of the failure, also
 * handed to on_failure with the object whose error chain tells why while
 * that object still lives: 366 no physical source (no object), 367 its
 * columns (the source), 399 the iterator did not open (the iterator). */
unsigned hc_ReadTablePage(HCLogicalDataSource &table, long page, long size, HcTablePage &out,
                          const std::function<void(const HcTableRow &)> &on_row,
                          const std::function<void(unsigned, HCAtom *)> &on_failure = nullptr);

#endif
