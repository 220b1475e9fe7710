// The report settings sheet's rules: the description page of both
// assistant kinds (written twice, and stopping early with its page ended),
// the move and delete buttons of the Sections and Pages pages, and the
// deletion list with its path check.
#include "hcreportsheet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "report_host_log.h"
#include "hcassist.h"


namespace {


bool rs_exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// Titles of the pages of section i in their stored order, so that one comparison checks both which
// pages there are and how they are arranged.
std::vector<std::string> rs_titles(const HCReportSectionArray &s, short i) {
  std::vector<std::string> out;
  for (short j = 0; j < s.getNumberOfPages(i); ++j) {
    RWCString t;
    s.getNameOfPage(i, j, t);
    out.emplace_back(t.data());
  }
  return out;
}

// Positions of the pieces in text, in order; false when one is missing or
// out of order.
bool rs_in_order(const std::string &text, const std::vector<std::string> &pieces) {
  // Each search begins behind the previous match, so pieces cannot overlap, and a name listed
  // twice must occur twice.
  size_t at = 0;
  for (const std::string &p : pieces) {
    const size_t found = text.find(p, at);
    if (found == std::string::npos)
      return false;
    at = found + p.size();
  }
  return true;
}

}  // namespace

// Adds nothing to the base. It only gives these tests a suite name of their own.
class ReportSheetTest : public ReportHostTest {};

TEST_F(ReportSheetTest, DescriptionNamesAndFile) {
  EXPECT_EQ(hc_DescriptionTitle(), "Study Definition Description");
  EXPECT_EQ(hc_DescriptionFile(), "studdesc.htm");
}

TEST_F(ReportSheetTest, ClusteringDescriptionTwiceLeavesOnePageFirst) {
  study.setTitle("Churn");
  // Holds the characters HTML reserves, to show that they reach the page as &amp;, &lt; and &gt;.
  study.setDescription("Customers & their <plans>");
  CClusteringAssistant assistant;
  assistant.m_nClusters = 7;
  assistant.m_nIterations = 4;
  // A view page already in section 1.
  ASSERT_EQ(report->start(1, "Earlier page", ""), 0);
  ASSERT_EQ(report->done(), 0);

  // Kinds 2 and 3 both take a clustering assistant. The second call replaces the page written by
  // the first, so the section ends up with two pages, not three.
  EXPECT_EQ(hc_GenerateDescription(report, 2, &assistant, host), 0);
  EXPECT_EQ(hc_GenerateDescription(report, 3, &assistant, host), 0);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(log.errors.empty());
  const HCReportSectionArray &s = *report->getSectionArray();
  EXPECT_EQ(rs_titles(s, 1), (std::vector<std::string>{"Study Definition Description", "Earlier page"}));
  EXPECT_EQ(hc_FirstFileOfPage(s, 1, 0), "studdesc.htm");
  EXPECT_EQ(hc_FirstFileOfPage(s, 0, 0), "index.htm");

  const std::string page_text = page("studdesc.htm");
  // The sentences are cut into pieces where the page may have a link or other markup between the
  // words. The 7 and the 4 are the cluster and iteration counts set above.
  EXPECT_TRUE(rs_in_order(page_text, {"Study Definition Description", "Description of the ", "study",
                                      " Churn in ", "Customers &amp; their &lt;plans&gt;",
                                      "This study is based on the ", "Clustering Assistant", ".<BR>", "It uses 7 ",
                                      "clusters", " and  4 ", "iterations", ".",
                                      "The progress in the assistant process is:", "Step", "State",
                                      "Description"}))
      << page_text;
  // Every step of the table: names, states and descriptions in order.
  std::vector<std::string> rows;
  for (short i = 0; i < assistant.GetStepCount(); ++i)
    rows.push_back(assistant.GetStepName(i));
  EXPECT_TRUE(rs_in_order(page_text, rows));
  // Heading rows span two columns.
  EXPECT_NE(page_text.find("COLSPAN=2"), std::string::npos) << page_text;
  // Indexed by the step's state, which must therefore lie between 0 and 3.
  const char *states[] = {"Done", "Can be done", "Cannot be done", "Is best next"};
  EXPECT_NE(page_text.find(states[assistant.GetStepState(1)]), std::string::npos);
  // The index lists the description first in its section.
  EXPECT_TRUE(rs_in_order(page("index.htm"), {"Study Definition", "studdesc.htm", "Earlier page"}));
}

TEST_F(ReportSheetTest, ClassificationDescriptionLinksItsAssistant) {
  CClassificationAssistant assistant;
  EXPECT_EQ(hc_GenerateDescription(report, 1, &assistant, host), 0);
  const std::string page_text = page("studdesc.htm");
  EXPECT_TRUE(rs_in_order(page_text, {"This study is based on the ", "Classification Assistant", "."}));
  // The sentence about clusters and iterations belongs to the clustering kinds only.
  EXPECT_EQ(page_text.find("It uses"), std::string::npos);
  // Without a title the sentence names the directory alone.
  const std::string dir = study.getPath().data();
  EXPECT_NE(page_text.find(" " + dir), std::string::npos);
  EXPECT_EQ(page_text.find(" in " + dir), std::string::npos);
}

TEST_F(ReportSheetTest, DescriptionThatStopsEndsItsPage) {
  // A classification assistant, which does not fit kind 2 used first but does fit kind 1 used at
  // the end. That last call is therefore refused only because a page is open.
  CClassificationAssistant wrong;
  // Clustering kind without a clustering assistant: 376, and the page is
  // ended, so the next page is accepted.
  EXPECT_EQ(hc_GenerateDescription(report, 2, &wrong, host), -1);
  EXPECT_EQ(log.messages, std::vector<unsigned>{HC_IDS_REPORT_NO_CLUSTERING});
  EXPECT_FALSE(report->isOpen());
  // Unknown kind: no message, page ended.
  EXPECT_EQ(hc_GenerateDescription(report, 9, &wrong, host), -1);
  EXPECT_EQ(log.messages.size(), 1u);
  EXPECT_FALSE(report->isOpen());
  // Still one description page, first.
  EXPECT_EQ(rs_titles(*report->getSectionArray(), 1), std::vector<std::string>{"Study Definition Description"});
  EXPECT_EQ(report->start(2, "Next", ""), 0);
  EXPECT_EQ(report->done(), 0);
  // A page already open refuses the description: 375.
  ASSERT_EQ(report->start(2, "Open", ""), 0);
  EXPECT_EQ(hc_GenerateDescription(report, 1, &wrong, host), -1);
  // This refusal is reported as an error, whereas the wrong assistant above was reported as a
  // message.
  EXPECT_EQ(log.errors, std::vector<unsigned>{HC_IDS_REPORT_NO_INDEX});
  // Ends the page opened by the test itself, which the refused description left open.
  report->done();
}

// p is the selected section and count the number of sections. The first four, 0 to 3, can be
// neither moved nor deleted. From 4 on, a section can be deleted, can go up if it is not at 4, and
// down if it is not the last. So 5 of 7 has all three buttons, while 4 of 5 can only be deleted. A
// position outside the list has none.
TEST(ReportSheetRules, SectionButtons) {
  struct Case {
    int p, count;
    HcMoveButtons expected;
  };
  auto b = [](bool up, bool down, bool del) {
    HcMoveButtons m;
    m.up = up;
    m.down = down;
    m.del = del;
    return m;
  };
  const Case cases[] = {
      {-1, 6, b(false, false, false)}, {0, 6, b(false, false, false)}, {3, 6, b(false, false, false)},
      {4, 6, b(false, true, true)},    {5, 6, b(true, false, true)},   {4, 5, b(false, false, true)},
      {6, 7, b(true, false, true)},    {5, 7, b(true, true, true)},    {7, 7, b(false, false, false)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hc_SectionButtons(c.p, c.count), c.expected) << c.p << " of " << c.count;
}

// Page 0 of section 1 is the description and keeps its place, so neither it nor page 1 can go up,
// and it cannot go down either. It can still be deleted and viewed. In section 2 the first page
// moves freely: page 0 can go down and page 1 up. A page or section that does not exist turns all
// buttons off.
TEST(ReportSheetRules, PageButtonsKeepTheDescriptionFirst) {
  HCReportSectionArray s;
  for (const char *name : {"Main", "Study Definition", "Understanding Views"})
    s.addSection(name);
  for (const char *t : {"Study Definition Description", "Second", "Third"})
    s.addPage(1, t);
  for (const char *t : {"A", "B"})
    s.addPage(2, t);
  struct Case {
    short s;
    int q;
    bool up, down;
    // Expected for both the delete and the view button, which are on whenever a page is selected.
    bool any;
  };
  const Case cases[] = {
      {1, -1, false, false, false}, {1, 0, false, false, true}, {1, 1, false, true, true},
      {1, 2, true, false, true},    {2, 0, false, true, true},  {2, 1, true, false, true},
      {2, 2, false, false, false},  {5, 0, false, false, false},
  };
  for (const Case &c : cases) {
    const HcMoveButtons got = hc_PageButtons(s, c.s, c.q);
    EXPECT_EQ(got.up, c.up) << c.s << "/" << c.q;
    EXPECT_EQ(got.down, c.down) << c.s << "/" << c.q;
    EXPECT_EQ(got.del, c.any) << c.s << "/" << c.q;
    EXPECT_EQ(got.view, c.any) << c.s << "/" << c.q;
  }
  // The arguments are the deleted position and the number of entries left. The selection stays
  // where it was, moves to the last entry if it would fall off the end (position 2 with 2 left
  // gives 1), and is -1 when nothing is left.
  EXPECT_EQ(hc_SelectionAfterDelete(0, 0), -1);
  EXPECT_EQ(hc_SelectionAfterDelete(2, 2), 1);
  EXPECT_EQ(hc_SelectionAfterDelete(1, 3), 1);
}

TEST_F(ReportSheetTest, DeletionListTakesOnlyReportFiles) {
  ASSERT_EQ(report->start(4, "Chart page", ""), 0);
  spit("html/tmp.bmp", std::string("BM"));
  ASSERT_EQ(report->done(), 0);
  HCReportSectionArray *s = report->getSectionArray();
  // addFile returns the index of the new entry. The page's own file already has index 0, so these
  // two get 1 and 2.
  ASSERT_EQ(s->addFile(4, 0, "images\\img5.gif"), 1);
  ASSERT_EQ(s->addFile(4, 0, "..\\..\\victim.htm"), 2);
  spit("html/images/img5.gif", "GIF89a");
  spit("victim.htm", "keep me");
  const std::string page_file = hc_FirstFileOfPage(*s, 4, 0);

  std::vector<std::string> list;
  hc_CollectSectionFiles(*s, 4, list);
  // Collecting takes the names as they are recorded and filters nothing. The path check is made
  // when the files are deleted.
  EXPECT_EQ(list, (std::vector<std::string>{page_file, "images\\img5.gif", "..\\..\\victim.htm"}));
  // The result counts the names that were not dealt with. Here that is the one leading out of the
  // report folder: it is logged and its file stays, while the other two are deleted, the backslash
  // in "images\\img5.gif" being taken as a folder separator.
  EXPECT_EQ(hc_DeleteReportFiles(*report, list, host), 1);
  EXPECT_EQ(log.unsafe, std::vector<std::string>{"..\\..\\victim.htm"});
  EXPECT_FALSE(rs_exists(path("html/" + page_file)));
  EXPECT_FALSE(rs_exists(path("html/images/img5.gif")));
  EXPECT_TRUE(rs_exists(path("victim.htm")));
  // Deleting again: missing files are no failure.
  EXPECT_EQ(hc_DeleteReportFiles(*report, {page_file}, host), 0);
}
