/* hcreportsheet.cpp - the description page and the rules of the report
 * settings sheet (hcreportsheet.h). */
#include "hcreportsheet.h"

#include <cstdio>

#include "hcassist.h"
#include "hcstudy.h"
#include "sys_deps.h"

namespace {

// Writes the study's description page into section 1 of the report and holds the rules for moving
// and deleting sections, pages and their files. The page is built from the study's title, path and
// description, a sentence chosen by the assistant's kind and a table of its steps; it is then
// moved to the front and the index is rewritten. Its title also serves as its mark: the next run
// finds the old page by it, and the page buttons use it to keep the page first. The collect
// functions gather file paths from the outline into a list for the delete function.
unsigned short rs_status(long rc) { return static_cast<unsigned short>(rc); }

// Null for an unknown state, which the step table turns into an empty cell.
const char *rs_state_text(int state) {
  switch (state) {
  case 0: return "Done";
  case 1: return "Can be done";
  case 2: return "Cannot be done";
  case 3: return "Is best next";
  default: return nullptr;
  }
}

RWCString rs_format(const char *format, int value) {
  // The format must take exactly one int; text beyond 63 characters is cut off.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The step table of the assistant's rows.
unsigned short rs_step_table(HCReport *report, CAssistant *assistant) {
  unsigned short status = 0;
  status |= rs_status(report->setAlign(HCReport::AlignCenter));
  status |= rs_status(report->table(HCReport::BorderedTable));
  status |= rs_status(report->newRow());
  // Grey cells with bold, smaller text for the header row, the same values that hc_ReportCellOf
  // gives a grid's column headers.
  status |= rs_status(report->setCellStyle(0x5000));
  status |= rs_status(report->setTextStyle(0x101));
  for (const char *head : {"Step", "State", "Description"}) {
    status |= rs_status(report->newCell(HCReport::PlainCell));
    status |= rs_status(report->text(head));
  }
  // Ends the grey of the header row; the text style is set again in each row below.
  status |= rs_status(report->setCellStyle(0));
  // Without an assistant the table has its header row only.
  for (short i = 0; assistant && i < assistant->GetStepCount(); ++i) {
    status |= rs_status(report->newRow());
    const RWCString name = assistant->GetStepName(i).c_str();
    const RWCString description = assistant->GetStepDescription(i).c_str();
    // Steps of kind 0 show no state: they open two cells instead of three, the first with 2 as its
    // last argument, and the name has a text style of its own.
    if (assistant->GetStepKind(i) == 0) {
      status |= rs_status(report->newCell(-1, -1, -1, 2));
      status |= rs_status(report->setTextStyle(0x107));
      status |= rs_status(report->text(name));
      status |= rs_status(report->newCell(HCReport::PlainCell));
      status |= rs_status(report->setTextStyle(0x100));
      status |= rs_status(report->text(description));
    } else {
      status |= rs_status(report->newCell(HCReport::PlainCell));
      status |= rs_status(report->setTextStyle(0x100));
      status |= rs_status(report->text(name));
      status |= rs_status(report->newCell(HCReport::PlainCell));
      // The cell is already open, so an unknown state leaves it empty and the description still
      // lands in the third column.
      if (const char *state = rs_state_text(assistant->GetStepState(i)))
        status |= rs_status(report->text(state));
      status |= rs_status(report->newCell(HCReport::PlainCell));
      status |= rs_status(report->text(description));
    }
  }
  status |= rs_status(report->doneTable());
  return status;
}

// Ends the description page and puts it first in section 1.
unsigned short rs_end_description(HCReport *report) {
  // The page is closed before it is moved, and it must be the last page of section 1 at that
  // point. A failed move sets every status bit.
  unsigned short status = rs_status(report->done());
  if (hc_MoveLastPageFirst(report->getSectionArray(), 1) != 0)
    status = 0xFFFF;
  return status;
}

}  // namespace

// hc_PageButtons builds the same title from the section name and the suffix to recognise this
// page, so the two must change together.
RWCString hc_DescriptionTitle() {
  RWCString name;
  HCReport::getReportSectionStringFromEnum(HCReport::StudyDefinition, name);
  return name + HC_DESCRIPTION_SUFFIX;
}

RWCString hc_DescriptionFile() {
  RWCString name;
  HCReport::getReportSectionStringFromEnum(HCReport::StudyDefinition, name);
  // At most the first four characters of the section name are used; a shorter name is taken whole.
  RWCString head = name.length() > 4 ? name(0, 4) : name;
  HCReport::parseFilename(head);
  return head + "desc.htm";
}

// Replaces the description page and returns the ORed status, or -1 when it stops early. Once
// start() has succeeded, each early exit goes through rs_end_description, so the page is closed
// and moved to the front even when incomplete; the index is not rewritten on those exits.
short hc_GenerateDescription(HCReport *report, int kind, CAssistant *assistant, const HcReportHost &host) {
  if (!report) {
    host.Message(HC_IDS_REPORT_ERROR);
    return -1;
  }
  const RWCString title = hc_DescriptionTitle();
  HCReportSectionArray *sections = report->getSectionArray();
  if (sections->getNumberOfSections() > 1 && sections->getNumberOfPages(1) > 0) {
    RWCString first;
    sections->getNameOfPage(1, 0, first);
    // Only a page with this very title is deleted, since another page may stand first in the
    // section.
    if (first == title)
      sections->delPage(1, 0);
  }
  report->setPageStyle(HCReport::WhitePage);
  if (report->start(1, title, hc_DescriptionFile()) != 0) {
    host.Error(HC_IDS_REPORT_NO_INDEX, report);
    return -1;
  }
  unsigned short status = 0;
  status |= rs_status(report->heading(title, HCReport::LargeHeading));
  HCStudyManager *study = report->getStudy();
  if (!study) {
    host.Message(HC_IDS_REPORT_NO_STUDY);
    rs_end_description(report);
    return -1;
  }
  status |= rs_status(report->paragraph());
  status |= rs_status(report->setTextStyle(1));
  status |= rs_status(report->text("Description of the "));
  status |= rs_status(report->definition(static_cast<HCReport::definitionList>(0)));
  // For a title T and a path P this gives " T in P", without a title just " P".
  RWCString where = " ";
  if (!study->getTitle().isNull())
    where += study->getTitle() + " in ";
  where += study->getPath();
  status |= rs_status(report->text(where));
  status |= rs_status(report->setTextStyle(0));
  if (!study->getDescription().isNull()) {
    status |= rs_status(report->paragraph());
    status |= rs_status(report->text(RWCString("\n") + study->getDescription()));
  }
  status |= rs_status(report->doneParagraph());
  status |= rs_status(report->paragraph());
  status |= rs_status(report->text("This study is based on the "));
  if (kind == 1) {
    status |= rs_status(report->definition(static_cast<HCReport::definitionList>(28)));
    status |= rs_status(report->text("."));
  } else if (kind == 2 || kind == 3) {
    // The cast also gives null for a null assistant, so kinds 2 and 3 need a clustering assistant,
    // while kind 1 can do without one.
    auto *clustering = dynamic_cast<CClusteringAssistant *>(assistant);
    if (!clustering) {
      host.Message(HC_IDS_REPORT_NO_CLUSTERING);
      rs_end_description(report);
      return -1;
    }
    status |= rs_status(report->definition(static_cast<HCReport::definitionList>(25)));
    // With 5 clusters this writes a full stop, a new line and "It uses 5 ".
    status |= rs_status(report->text(rs_format(".\nIt uses %d ", clustering->m_nClusters)));
    status |= rs_status(report->definition(static_cast<HCReport::definitionList>(26)));
    status |= rs_status(report->text(rs_format(" and  %d ", clustering->m_nIterations)));
    status |= rs_status(report->definition(static_cast<HCReport::definitionList>(27)));
    status |= rs_status(report->text("."));
  } else {
    rs_end_description(report);
    return -1;
  }
  status |= rs_status(report->doneParagraph());
  status |= rs_status(report->paragraph());
  status |= rs_status(report->text("The progress in the assistant process is:"));
  status |= rs_status(report->doneParagraph());
  status |= rs_step_table(report, assistant);
  status |= rs_end_description(report);
  // The index comes last, so it lists the description in its final place. Unlike in
  // hc_WriteViewPage, its status counts in the result.
  status |= static_cast<unsigned short>(hc_UpdateReportIndex(report, host));
  return static_cast<short>(status);
}

HcMoveButtons hc_SectionButtons(int p, int count) {
  HcMoveButtons b;
  // Sections 0 to 3 are fixed and get no buttons. With 7 sections, 4 can only go down or be
  // deleted, 5 can do everything and 6 cannot go down; section 4 may not go up, as that would
  // displace a fixed one.
  if (p < 4 || p >= count)
    return b;
  b.del = true;
  b.up = p != 4;
  b.down = p != count - 1;
  return b;
}

HcMoveButtons hc_PageButtons(const HCReportSectionArray &sections, short s, int q) {
  HcMoveButtons b;
  if (s < 0 || s >= sections.getNumberOfSections())
    return b;
  const int pages = sections.getNumberOfPages(s);
  if (q < 0 || q >= pages)
    return b;
  b.up = b.down = b.del = b.view = true;
  if (q == 0)
    b.up = false;
  if (q == pages - 1)
    b.down = false;
  RWCString kind_name;
  // Only the first two pages can be affected: a description at 0 may not go down, and page 1 may
  // not go up past it. A section number that has no standard name skips this rule.
  if ((q == 0 || q == 1) &&
      HCReport::getReportSectionStringFromEnum(static_cast<HCReport::reportSection>(s), kind_name) == 0) {
    RWCString first;
    sections.getNameOfPage(s, 0, first);
    if (first == kind_name + HC_DESCRIPTION_SUFFIX) {
      if (q == 0)
        b.down = false;
      else
        b.up = false;
    }
  }
  return b;
}

int hc_SelectionAfterDelete(int p, int remaining) {
  if (remaining <= 0)
    return -1;
  // Keeps the position, so the next entry is selected, or steps back when the last one went: p = 2
  // with 2 left gives 1.
  return p < remaining ? p : remaining - 1;
}

// Appends to the list without clearing it, which lets hc_CollectSectionFiles call it page after
// page. A file whose path cannot be read is left out.
void hc_CollectPageFiles(const HCReportSectionArray &sections, short i, short j, std::vector<std::string> &list) {
  if (i < 0 || i >= sections.getNumberOfSections() || j < 0 || j >= sections.getNumberOfPages(i))
    return;
  for (short k = 0; k < sections.getNumberOfFiles(i, j); ++k) {
    RWCString path;
    if (sections.getPathOfFile(i, j, k, path) == 0)
      list.emplace_back(path.data(), path.length());
  }
}

void hc_CollectSectionFiles(const HCReportSectionArray &sections, short i, std::vector<std::string> &list) {
  if (i < 0 || i >= sections.getNumberOfSections())
    return;
  for (short j = 0; j < sections.getNumberOfPages(i); ++j)
    hc_CollectPageFiles(sections, i, j, list);
}

// Returns how many paths were refused, not how many files were deleted. A refused path does not
// stop the rest, and it is counted even when the host has no unsafe callback.
int hc_DeleteReportFiles(const HCReport &report, const std::vector<std::string> &list, const HcReportHost &host) {
  int skipped = 0;
  for (const std::string &path : list) {
    // Without a report path the name would be taken relative to the current directory, so such
    // files are refused as well.
    if (!hc_IsSafeReportFile(path) || report.getReportPath().isNull()) {
      ++skipped;
      if (host.unsafe)
        host.unsafe(path, host.context);
      continue;
    }
    sys_deps_fio_Delete(hc_ReportFileOnDisk(report, path).c_str());
  }
  return skipped;
}
