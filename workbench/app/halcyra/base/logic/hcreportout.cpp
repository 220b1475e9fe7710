/* hcreportout.cpp - grids, charts and the index written into the study's
 * report (hcreportout.h). */
#include "hcreportout.h"

#include <cctype>
#include <cstdio>

#include "hchtmlreport.h"
#include "hcstudy.h"

namespace {

// Turns grids, charts and the outline of a study into calls on its report object, and tells the
// user through the host's callbacks when something fails. A view page runs from start through a
// caller's body to done, after which the index is rewritten from the report's section array, so
// the new page is already listed. The grid and chart writers add to a page that is already open.
// Each report call's long result is cut to 16 bits and ORed into one status, which lets a writer
// carry on after a failed call. The remaining helpers check and build the paths of files held in
// the outline.
struct RoText {
  unsigned id;
  const char *text;
};

const RoText ro_texts[] = {
    {HC_IDS_REPORT_NO_STUDY, "The active study cannot be accessed."},
    {HC_IDS_REPORT_NOT_GENERATED, "The report cannot be generated."},
    {HC_IDS_REPORT_ERROR, "An error occurred while creating the report."},
    {HC_IDS_REPORT_INDEX_NOT_UPDATED, "The HTML index could not be updated."},
    {HC_IDS_REPORT_NO_DOCUMENT, "The active document cannot be accessed."},
    {HC_IDS_REPORT_NO_PAGE_NAME, "Please enter a name for your report."},
    {HC_IDS_REPORT_GRID_FAILED, "The grid cannot be written in the report."},
    {HC_IDS_REPORT_CHART_FAILED, "The chart cannot be drawn in the report."},
    {HC_IDS_REPORT_TITLE_OF, "Halcyra HTML Report of "},
    {HC_IDS_REPORT_TITLE, "Halcyra HTML Report"},
    {HC_IDS_REPORT_NO_INDEX, "An HTML index for the report cannot be generated."},
    {HC_IDS_REPORT_NO_CLUSTERING, "Information about the Clustering Assistant cannot be accessed."},
    {HC_IDS_REPORT_NO_BROWSER, "Your internet Browser cannot be launched."},
    {HC_IDS_REPORT_UNSAFE_FILE,
     "The report file '%1' was skipped: only files of the report folder ending in .htm or .gif are opened or "
     "deleted."},
};

// A report operation's long result folded into a 16-bit status.
unsigned short ro_status(long rc) { return static_cast<unsigned short>(rc); }

GXROWCOL ro_core_rows(const void *ctx) { return static_cast<const GxGridCore *>(ctx)->GetRowCount(); }
GXROWCOL ro_core_cols(const void *ctx) { return static_cast<const GxGridCore *>(ctx)->GetColCount(); }
// Both counts are valid indices, since row 0 and column 0 hold the headers; a position beyond them
// returns false and leaves *out untouched.
bool ro_core_style(const void *ctx, GXROWCOL row, GXROWCOL col, GxStyle *out) {
  const auto *grid = static_cast<const GxGridCore *>(ctx);
  if (row > grid->GetRowCount() || col > grid->GetColCount())
    return false;
  *out = grid->ComposeStyleRowCol(row, col);
  return true;
}

}  // namespace

// Linear search of the table above; an unknown id gives an empty string, so the result is never
// null.
const char *hc_ReportDefaultText(unsigned id) {
  for (const RoText &t : ro_texts)
    if (t.id == id)
      return t.text;
  return "";
}

void HcReportHost::Message(unsigned id) const {
  if (message)
    message(id, context);
}

void HcReportHost::Error(unsigned id, HCAtom *object) const {
  if (error)
    error(id, object, context);
}

std::string HcReportHost::Text(unsigned id) const {
  std::string out;
  // When the callback returns false, whatever it put in out is dropped and the built-in text is
  // used.
  if (text && text(id, out, context))
    return out;
  return hc_ReportDefaultText(id);
}

HCReport *hc_FindOrCreateReport(HCStudyManager *study, const std::string &help_dir, unsigned *message) {
  // Cleared before anything else, so a caller that passes message can tell success by 0; the
  // pointer itself may be null.
  if (message)
    *message = 0;
  if (!study) {
    if (message)
      *message = HC_IDS_REPORT_NO_STUDY;
    return nullptr;
  }
  if (HCReport *found = study->getReport("HtmlReport")) {
    // Without a help-files folder the report refuses every page.
    if (found->getHelpFilesDir().isNull())
      found->setHelpFilesDir(help_dir.c_str());
    return found;
  }
  HCHtmlReport *report = HCHtmlReport::create();
  if (!report) {
    if (message)
      *message = HC_IDS_REPORT_ERROR;
    return nullptr;
  }
  report->setHelpFilesDir(help_dir.c_str());
  report->insertReportInStudy(study, "HtmlReport");
  return report;
}

// The reader keeps only the grid's address, so the grid must outlive it, and a later change to the
// grid shows in the next read.
HcGridReader hc_GridReaderOf(const GxGridCore &grid) {
  HcGridReader r;
  r.rows = ro_core_rows;
  r.cols = ro_core_cols;
  r.style = ro_core_style;
  r.context = &grid;
  return r;
}

bool hc_IsPureRed(uint32_t colour) { return gx_plain_rgb(colour) == gx_rgb(255, 0, 0); }

// Sorts the cell into one of four cases, tested in this order: column header, readable row header,
// unreadable row header, data cell. Row 0 is tested first, so the corner cell counts as a column
// header. An unreadable data cell falls through all of them and becomes an empty cell with only
// the smaller text size.
HcReportCell hc_ReportCellOf(GXROWCOL row, GXROWCOL col, bool readable, const GxStyle &style) {
  HcReportCell cell;
  unsigned text_style = 0;
  unsigned cell_style = 0;
  // Both flags include readable, so the branches below never take a value or colour from a style
  // that could not be read.
  const bool has_value = readable && style.Has(GxStyle::HAS_VALUE);
  const bool red = readable && style.Has(GxStyle::HAS_TEXT_COLOUR) && hc_IsPureRed(style.GetTextColor());
  if (row == 0) {
    // Column headers: grey and bold, also when the style cannot be read.
    cell_style = HC_CELL_GREY;
    text_style = HC_TEXT_BOLD;
    if (has_value)
      cell.text = style.GetValue();
  } else if (col == 0 && readable) {
    // A readable row header is grey but not bold, and keeps only its value and a red text colour;
    // weight and alignment are ignored.
    cell_style = HC_CELL_GREY;
    if (has_value)
      cell.text = style.GetValue();
    if (red)
      text_style = HC_TEXT_RED;
  } else if (col == 0) {
    cell_style = HC_CELL_GREY;
    text_style = HC_TEXT_BOLD;
    char number[16];
    // Without a style the row number stands in for the header, so row 7 shows "7".
    std::snprintf(number, sizeof number, "%d", static_cast<int>(row));
    cell.text = number;
  } else if (readable) {
    if (has_value)
      cell.text = style.GetValue();
    // 700 is the usual weight of a bold font; heavier ones count as bold too.
    if (style.Has(GxStyle::HAS_WEIGHT) && style.GetWeight() >= 700)
      text_style = HC_TEXT_BOLD;
    if (style.Has(GxStyle::HAS_HALIGN)) {
      // Horizontal alignment counts in steps of 4 and vertical in steps of 1 up to 3, so the two
      // can be added without mixing: centre and middle give 8 + 2 = 10. An alignment not listed
      // adds nothing.
      switch (style.GetHorizontalAlignment()) {
      case GX_ALIGN_LEFT: cell_style += 4; break;
      case GX_ALIGN_CENTER: cell_style += 8; break;
      case GX_ALIGN_RIGHT: cell_style += 12; break;
      }
    }
    if (style.Has(GxStyle::HAS_VALIGN)) {
      switch (style.GetVerticalAlignment()) {
      case GX_VALIGN_TOP: cell_style += 1; break;
      case GX_VALIGN_MIDDLE: cell_style += 2; break;
      case GX_VALIGN_BOTTOM: cell_style += 3; break;
      }
    }
    // 0x10000 - 0x7000 puts the red colour code into bits 12-15 and keeps
    // the bold bit.
    if (red)
      text_style = (text_style + 0x10000u - 0x7000u) & 0xFFFFu;
  }
  // The bit for the smaller size is not set by any branch above, so adding it is the same as
  // setting it: bold red 0x9001 becomes 0x9101.
  text_style += HC_TEXT_SMALLER;
  cell.text_style = static_cast<unsigned short>(text_style);
  cell.cell_style = static_cast<unsigned short>(cell_style);
  return cell;
}

// Walks the grid row by row and lets hc_ReportCellOf decide how each cell looks. A missing report
// or reader function stops it before the report is touched; after that a failed call only marks
// the status, and doneTable still runs, so the table is closed.
short hc_WriteGridTable(HCReport *report, const HcGridReader &grid, const HcReportHost &host) {
  unsigned short status = 0;
  if (!report || !grid.rows || !grid.cols || !grid.style) {
    host.Message(HC_IDS_REPORT_GRID_FAILED);
    return -1;
  }
  status |= ro_status(report->setAlign(HCReport::AlignCenter));
  status |= ro_status(report->table(HCReport::BorderedTable));
  // The bounds are inclusive because index 0 is the header: 3 data rows and 2 data columns make 4
  // x 3 = 12 cells.
  for (GXROWCOL r = 0; r <= grid.rows(grid.context); ++r) {
    status |= ro_status(report->newRow());
    for (GXROWCOL c = 0; c <= grid.cols(grid.context); ++c) {
      // A new style for each cell, so nothing of the previous cell is left in it when the read
      // fails.
      GxStyle style;
      const bool readable = grid.style(grid.context, r, c, &style);
      const HcReportCell cell = hc_ReportCellOf(r, c, readable, style);
      // Both styles are set for every cell, even when they are plain, so that a header's grey or
      // bold does not carry over to the cells after it.
      status |= ro_status(report->setTextStyle(cell.text_style));
      status |= ro_status(report->setCellStyle(cell.cell_style));
      status |= ro_status(report->newCell(HCReport::PlainCell));
      status |= ro_status(report->text(RWCString(cell.text.c_str())));
    }
  }
  status |= ro_status(report->doneTable());
  if (status != 0)
    host.Message(HC_IDS_REPORT_GRID_FAILED);
  // As a short, a status of 0xFFFF reads as -1, the same value as the early exit above.
  return static_cast<short>(status);
}

// Works in two steps: the caller's function draws into the scratch bitmap, then the report takes
// that file in as an image. Every chart uses the same scratch name, so a second chart must not be
// drawn before image() has taken in the first.
short hc_WriteChartPicture(HCReport *report, HcChartDraw draw, void *context, const HcReportHost &host) {
  if (!report || !draw) {
    host.Message(HC_IDS_REPORT_CHART_FAILED);
    return -1;
  }
  const std::string path = hc_ReportFileOnDisk(*report, HC_REPORT_SCRATCH_IMAGE);
  // The report path is tested first, so draw is not called when there is no report directory to
  // write into.
  if (report->getReportPath().isNull() || draw(path.c_str(), context) == 0) {
    // The bitmap that could not be written is what the report's error
    // names, so the error of the page that follows says what failed.
    report->recordPictureFailure(RWCString(path.c_str()));
    host.Message(HC_IDS_REPORT_CHART_FAILED);
    return -1;
  }
  // The framed picture is a centred table of its own: inside a paragraph
  // it would end the paragraph early and leave its closing tag stray, so
  // the picture stands alone.
  unsigned short status = 0;
  // The report is given the bare name, whereas draw was given the full path on disk.
  RWCString name = HC_REPORT_SCRATCH_IMAGE;
  status |= ro_status(report->image(name, RWCString(), HCReport::FramedImage));
  if (status != 0)
    host.Error(HC_IDS_REPORT_CHART_FAILED, report);
  return static_cast<short>(status);
}

long hc_MoveLastPageFirst(HCReportSectionArray *sections, short section) {
  if (!sections || section < 0 || section >= sections->getNumberOfSections())
    return -1;
  // Adjacent swaps keep the other pages in order: A B C becomes A C B, then C A B. With one page
  // or none the loop does not run and the result is 0. A swap that fails partway leaves the page
  // where it had got to.
  for (short j = static_cast<short>(sections->getNumberOfPages(section) - 1); j > 0; --j)
    if (sections->swapPages(section, j, static_cast<short>(j - 1)) != 0)
      return -1;
  return 0;
}

// Drops the old index page, writes a new one from the outline and moves it to the front of section
// 0. The move relies on start() having added the page as the last of that section.
short hc_UpdateReportIndex(HCReport *report, const HcReportHost &host) {
  if (!report) {
    host.Message(HC_IDS_REPORT_NO_STUDY);
    return -1;
  }
  HCReportSectionArray *sections = report->getSectionArray();
  // Page 0 of section 0 is taken to be the previous index; its title is not compared.
  if (sections->getNumberOfSections() > 0 && sections->getNumberOfPages(0) > 0)
    sections->delPage(0, 0);
  report->setPageStyle(HCReport::WhitePage);
  HCStudyManager *study = report->getStudy();
  if (!study) {
    host.Message(HC_IDS_REPORT_NO_STUDY);
    return -1;
  }
  RWCString title;
  if (!study->getTitle().isNull())
    title = RWCString(host.Text(HC_IDS_REPORT_TITLE_OF).c_str()) + study->getTitle();
  else
    title = host.Text(HC_IDS_REPORT_TITLE).c_str();
  if (report->start(0, title, "index.htm") != 0) {
    host.Error(HC_IDS_REPORT_NO_INDEX, report);
    return -1;
  }
  // The outline may be replaced while the page is written: read it again.
  unsigned short status = 0;
  status |= ro_status(report->heading(title, HCReport::LargeHeading));
  // Starts at 1, as section 0 holds the index itself. The section array is fetched anew on each
  // pass, so no pointer is kept across report calls.
  for (short s = 1; s < report->getSectionArray()->getNumberOfSections(); ++s) {
    const HCReportSectionArray &all = *report->getSectionArray();
    const short pages = all.getNumberOfPages(s);
    // A section without pages gets no heading either.
    if (pages <= 0)
      continue;
    RWCString name;
    all.getNameOfSection(s, name);
    status |= ro_status(report->heading(name, HCReport::NormalHeading));
    status |= ro_status(report->paragraph());
    for (short j = 0; j < pages; ++j) {
      const std::string file = hc_FirstFileOfPage(all, s, j);
      // With no file there is nothing to link to, so the page is left out of the list.
      if (file.empty())
        continue;
      // Links need forward slashes, while stored paths may use backslashes; the copy is changed
      // and the outline keeps its own form.
      std::string target = file;
      for (char &ch : target)
        if (ch == '\\')
          ch = '/';
      RWCString page_title;
      all.getNameOfPage(s, j, page_title);
      status |= ro_status(report->link(RWCString(target.c_str()), RWCString()));
      status |= ro_status(report->text(page_title + "\n"));
      status |= ro_status(report->doneLink());
    }
    status |= ro_status(report->doneParagraph());
  }
  status |= ro_status(report->done());
  // Overrides the ORed bits, so an index that is not in front returns -1.
  if (hc_MoveLastPageFirst(report->getSectionArray(), 0) != 0)
    status = 0xFFFF;
  if (status != 0)
    host.Error(HC_IDS_REPORT_NO_INDEX, report);
  return static_cast<short>(status);
}

short hc_WriteViewPage(HCReport *report, short section, const RWCString &title, HcReportBody body, void *context,
                       const HcReportHost &host) {
  if (!report) {
    host.Message(HC_IDS_REPORT_ERROR);
    return -1;
  }
  report->setPageStyle(HCReport::WhitePage);
  if (report->start(section, title, RWCString()) != 0) {
    host.Error(HC_IDS_REPORT_NOT_GENERATED, report);
    return -1;
  }
  unsigned short status = 0;
  status |= ro_status(report->heading(title, HCReport::LargeHeading));
  // The body may be null, which gives a page with only its heading. Its short result is cut to 16
  // bits, so -1 ORs in as 0xFFFF.
  if (body)
    status |= static_cast<unsigned short>(body(report, title, context));
  status |= ro_status(report->done());
  // Runs after done() and also when the page had errors, since the page is in the outline by then.
  if (hc_UpdateReportIndex(report, host) != 0)
    host.Error(HC_IDS_REPORT_INDEX_NOT_UPDATED, report);
  if (status != 0)
    host.Error(HC_IDS_REPORT_ERROR, report);
  return static_cast<short>(status);
}

// Judges the text of the path alone and does not look at the disk. "images\a.GIF" passes;
// "a/../b.htm" and "a.bmp" do not.
bool hc_IsSafeReportFile(const std::string &path) {
  if (path.empty() || path[0] == '\\' || path[0] == '/')
    return false;
  // "c:a.htm" has no leading separator, so the drive is caught by its colon; one anywhere in the
  // path is refused.
  if (path.find(':') != std::string::npos)
    return false;
  // No ".." part between separators.
  size_t start = 0;
  // Compares whole parts, so "a..b.htm" passes this test. The bound is inclusive so that the empty
  // part after a final separator is looked at too; start then becomes size + 1 and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos)
      end = path.size();
    if (path.compare(start, end - start, "..") == 0)
      return false;
    start = end + 1;
  }
  // Must come before the substr below: with fewer than four characters size() - 4 would wrap round
  // and substr would throw.
  if (path.size() < 4)
    return false;
  std::string ext = path.substr(path.size() - 4);
  // tolower is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char &ch : ext)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return ext == ".htm" || ext == ".gif";
}

std::string hc_ReportFileOnDisk(const HCReport &report, const std::string &path) {
  // The two parts are joined as they stand, so the separator between them has to come from the
  // report path. No check is made here; hc_DeleteReportFiles tests the path before it calls this.
  std::string full(report.getReportPath().data(), report.getReportPath().length());
  full += path;
  for (char &ch : full)
    if (ch == '\\')
      ch = '/';
  return full;
}

std::string hc_FirstFileOfPage(const HCReportSectionArray &sections, short i, short j) {
  // The order matters: each index is checked before it is used to ask for the next count.
  if (i < 0 || i >= sections.getNumberOfSections() || j < 0 || j >= sections.getNumberOfPages(i) ||
      sections.getNumberOfFiles(i, j) <= 0)
    return std::string();
  RWCString path;
  if (sections.getPathOfFile(i, j, 0, path) != 0)
    return std::string();
  return std::string(path.data(), path.length());
}
