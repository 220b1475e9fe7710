/* hcreportsheet.h - the rules of the report settings sheet, without
 * windows: the study description page, which move and delete buttons a
 * selection allows on the Sections and Pages pages, the files that a
 * removed page or section leaves to delete, and deleting them at apply.
 *
 * Owns: the description page's content and order, the button rules, the
 * deletion list's paths and the check of each path before it is deleted.
 * Does not own: the pages' controls (hcreportsheet in the windowed part),
 * the outline's operations (hcreport.h), the assistant's step table
 * (hcassist.h).
 */
#ifndef HCREPORTSHEET_H
#define HCREPORTSHEET_H

#include <string>
#include <vector>

#include "hcreportout.h"

class CAssistant;

/* The description page's file and the suffix of its title. */
#define HC_DESCRIPTION_SUFFIX " Description"

/* The description page's title: section kind 1's name and " Description". */
RWCString hc_DescriptionTitle();
/* Its file: the first four characters of that name made file-safe, then
 * "desc.htm" ("studdesc.htm"). */
RWCString hc_DescriptionFile();

/* Writes the study description as the first page of section 1 (an earlier
 * one first in the section is replaced), then rewrites the index; returns
 * the OR of all statuses, -1 when it stopped early. kind is the document's
 * assistant kind (1 classification, 2 or 3 clustering), assistant its
 * assistant (a CClusteringAssistant for 2 and 3). Messages: 375 (error
 * dialog) when the page cannot be started, 169 without a study, 376 without
 * the clustering assistant. A started page is ended on every path. */
short hc_GenerateDescription(HCReport *report, int kind, CAssistant *assistant, const HcReportHost &host);

/* Which of Up, Down and Delete a selection allows. */
struct HcMoveButtons {
  bool up = false;
  bool down = false;
  bool del = false;
  bool view = false; /* Pages page only */
  bool operator==(const HcMoveButtons &o) const {
    return up == o.up && down == o.down && del == o.del && view == o.view;
  }
};

/* Sections page: list position p (-1 none) of count entries (sections 1 to
 * n-1). Positions 0 to 3 are the standard sections: nothing moves or goes;
 * position 4, the first added section, cannot move up. */
HcMoveButtons hc_SectionButtons(int p, int count);
/* Pages page: position q (-1 none) in section s of the outline. The
 * section's description page stays first. */
HcMoveButtons hc_PageButtons(const HCReportSectionArray &sections, short s, int q);
/* The position selected after deleting position p from a list that now
 * has remaining entries (-1 none). */
int hc_SelectionAfterDelete(int p, int remaining);

/* Files of page j of section i (the page file, then its pictures), appended
 * to list. */
void hc_CollectPageFiles(const HCReportSectionArray &sections, short i, short j, std::vector<std::string> &list);
/* Files of every page of section i, appended to list. */
void hc_CollectSectionFiles(const HCReportSectionArray &sections, short i, std::vector<std::string> &list);
/* Deletes every listed file of the report folder; a path that is not a
 * plain file of the folder (hc_IsSafeReportFile) is skipped and shown
 * through the host. Failures to delete are ignored. Returns the number of
 * files skipped. */
int hc_DeleteReportFiles(const HCReport &report, const std::vector<std::string> &list, const HcReportHost &host);

#endif
