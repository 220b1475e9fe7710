/* hcreportout.h - what the views write into the study's HTML report, without
 * windows: a grid as a table, a chart as a picture, the index page, the
 * order of a view page (start, body, done, index), the report files that
 * may be opened or deleted, and moving a new page to the front of its
 * section.
 *
 * Owns: the choice of report operations, their order and their values (the
 * styles of each grid cell, the index's headings and links), the statuses
 * they return and the messages that follow a failure.
 * Does not own: the markup (the report object, hchtmlreport.h), drawing a
 * chart into a bitmap file (the caller's draw function), showing messages
 * and loading strings (the host below), the report-information dialog.
 *
 * Status: each writer returns the bitwise OR of the 16-bit statuses of the
 * report operations it called (0 success); 0xFFFF (-1) when it stopped
 * early (a page that cannot be started, a chart that cannot be drawn, a
 * report without a study). A failing operation never stops a writer.
 */
#ifndef HCREPORTOUT_H
#define HCREPORTOUT_H

#include <string>

#include "gxcore.h"
#include "hcreport.h"

class HCAtom;
class HCStudyManager;

/* String ids the report side shows. */
enum : unsigned {
  HC_IDS_REPORT_NO_STUDY = 169,        /* "The active study cannot be accessed." */
  HC_IDS_REPORT_NOT_GENERATED = 202,   /* "The report cannot be generated." */
  HC_IDS_REPORT_ERROR = 299,           /* "An error occurred while creating the report." */
  HC_IDS_REPORT_INDEX_NOT_UPDATED = 300, /* "The HTML index could not be updated." */
  HC_IDS_REPORT_NO_DOCUMENT = 338,     /* "The active document cannot be accessed." */
  HC_IDS_REPORT_NO_PAGE_NAME = 370,    /* "Please enter a name for your report." */
  HC_IDS_REPORT_GRID_FAILED = 371,     /* "The grid cannot be written in the report." */
  HC_IDS_REPORT_CHART_FAILED = 372,    /* "The chart cannot be drawn in the report." */
  HC_IDS_REPORT_TITLE_OF = 373,        /* "Halcyra HTML Report of " */
  HC_IDS_REPORT_TITLE = 374,           /* "Halcyra HTML Report" */
  HC_IDS_REPORT_NO_INDEX = 375,        /* "An HTML index for the report cannot be generated." */
  HC_IDS_REPORT_NO_CLUSTERING = 376,   /* "Information about the Clustering Assistant cannot be accessed." */
  HC_IDS_REPORT_NO_BROWSER = 377,      /* "Your internet Browser cannot be launched." */
  HC_IDS_REPORT_UNSAFE_FILE = 27620    /* "The report file '%1' was skipped: ..." */
};

/* The fallback text of one of the ids above ("" for any other id). */
const char *hc_ReportDefaultText(unsigned id);

/* How the report side talks to the user. message: a plain message box
 * (OK) with the string id; error: the error dialog with the string id and
 * the object whose errors it lists; text: a string of the program (false:
 * the fallback above is used); unsafe: the refusal of a stored file path.
 * Unset members show nothing. */
struct HcReportHost {
  void (*message)(unsigned id, void *context) = nullptr;
  void (*error)(unsigned id, HCAtom *object, void *context) = nullptr;
  bool (*text)(unsigned id, std::string &out, void *context) = nullptr;
  void (*unsafe)(const std::string &path, void *context) = nullptr;
  void *context = nullptr;

  void Message(unsigned id) const;
  void Error(unsigned id, HCAtom *object) const;
  std::string Text(unsigned id) const;
};

/* ---- the study's report ------------------------------------------------------------- */
/* The study's report "HtmlReport": the one it has (given help_dir as its
 * help-files folder when it has none, as a report of an older study may
 * come), or a new HTML report with help_dir, put into the study with the
 * five standard sections. Null with *message set: 169 without a study, 299
 * when the report cannot be made. */
HCReport *hc_FindOrCreateReport(HCStudyManager *study, const std::string &help_dir, unsigned *message);

/* ---- grid as a table ---------------------------------------------------------------- */
/* A grid as the table writer reads it: its numbers of data rows and
 * columns (read again after every cell) and a cell's composed style
 * (false: the style cannot be read). */
struct HcGridReader {
  GXROWCOL (*rows)(const void *context) = nullptr;
  GXROWCOL (*cols)(const void *context) = nullptr;
  bool (*style)(const void *context, GXROWCOL row, GXROWCOL col, GxStyle *out) = nullptr;
  const void *context = nullptr;
};
/* The reader of a grid model: every cell inside the grid can be read. */
HcGridReader hc_GridReaderOf(const GxGridCore &grid);

/* Report style values used here. */
#define HC_CELL_GREY 0x5000u       /* light grey background */
#define HC_TEXT_BOLD 0x0001u
#define HC_TEXT_SMALLER 0x0100u    /* one font size smaller */
#define HC_TEXT_RED 0x9000u

/* What one grid cell becomes: its text style (one size smaller included),
 * cell style and text. readable false: the style could not be read. */
struct HcReportCell {
  unsigned short text_style = 0;
  unsigned short cell_style = 0;
  std::string text;
};
HcReportCell hc_ReportCellOf(GXROWCOL row, GXROWCOL col, bool readable, const GxStyle &style);
/* A colour that shows as pure red (palette flag dropped). */
bool hc_IsPureRed(uint32_t colour);

/* The whole grid as one centred, bordered table of the open page. A
 * non-zero status shows message 371. */
short hc_WriteGridTable(HCReport *report, const HcGridReader &grid, const HcReportHost &host);

/* ---- chart as a picture ---------------------------------------------------------------- */
/* Draws the chart into a Windows bitmap file at path; non-zero drawn. */
using HcChartDraw = int (*)(const char *path, void *context);
/* The name every chart passes through in the report directory. */
#define HC_REPORT_SCRATCH_IMAGE "tmp.bmp"
/* The chart as a centred, framed picture of the open page (the report
 * turns the bitmap into a GIF of its "images" folder), not wrapped in a
 * paragraph: the frame is a table, which a paragraph cannot hold. Drawing failure: message 372
 * and -1, the page gets nothing; another failure: the error dialog with
 * 372. */
short hc_WriteChartPicture(HCReport *report, HcChartDraw draw, void *context, const HcReportHost &host);

/* ---- the index ------------------------------------------------------------------------- */
/* Rewrites "index.htm" as the first page of section 0: the title, then each
 * later section that has pages, with a link to every page that has a file.
 * No study: message 169 and -1; the page cannot be started: the error
 * dialog with 375 and -1; another failure: the error dialog with 375. */
short hc_UpdateReportIndex(HCReport *report, const HcReportHost &host);

/* Moves the last page of a section to its front by swapping it with its
 * predecessor until it is first; -1 for a section that does not exist. */
long hc_MoveLastPageFirst(HCReportSectionArray *sections, short section);

/* ---- a view's page --------------------------------------------------------------------- */
/* The body of a view page, written between start and done; its status. */
using HcReportBody = short (*)(HCReport *report, const RWCString &title, void *context);
/* A view page in its fixed order: page style 0, start(section, title, "")
 * (failure: the error dialog with 202, nothing else, and -1), heading(title,
 * 0), the body, done, then the index (non-zero: the error dialog with 300)
 * and, when the page itself failed, the error dialog with 299. Returns the
 * page status (the index's status not included). */
short hc_WriteViewPage(HCReport *report, short section, const RWCString &title, HcReportBody body, void *context,
                       const HcReportHost &host);

/* ---- report files ----------------------------------------------------------------------- */
/* A path stored in the report's outline that may be opened or deleted: not
 * empty, relative (no leading separator, no drive), no ".." part, ending
 * (case ignored) in ".htm" or ".gif". Either separator counts. */
bool hc_IsSafeReportFile(const std::string &path);
/* The file on disk: the report directory followed by the path with "/"
 * between names. */
std::string hc_ReportFileOnDisk(const HCReport &report, const std::string &path);
/* The first file of page j of section i, "" when there is none. */
std::string hc_FirstFileOfPage(const HCReportSectionArray &sections, short i, short j);

#endif
