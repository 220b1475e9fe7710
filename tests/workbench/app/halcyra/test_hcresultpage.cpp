// The result windows' report pages without windows: the characteristics
// paragraph and table, the results line of the evaluation page and the
// grid line of the summary page, written into a real report page in the
// view page's order, with the evaluation grid filled from a summary; the
// page is read back by libxml2's HTML parser (xmllint) without a complaint.
#include "hcresultfill.h"

#include "report_host_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Travels through hc_WriteViewPage's void pointer to rvp_body. The grid and host are borrowed, so
// both must outlive the write; file is the only member the callback fills in.
struct RvpBody {
  long view_term;
  const char *article;
  std::vector<HcReportItem> items;
  bool evaluation;
  const GxGridCore *grid;
  const HcReportHost *host;
  std::string file; // the page's file, as the body saw it
};

// The statuses are OR-ed rather than tested one by one, so a failing part does not stop the later
// ones, and a nonzero bit from one of them still reaches the caller.
short rvp_body(HCReport *report, const RWCString &, void *context) {
  auto *b = static_cast<RvpBody *>(context);
  b->file = report->getCurrentFileName().data();
  short status = hc_WriteViewCharacteristics(report, b->view_term, b->article, b->items);
  status = static_cast<short>(status | (b->evaluation ? hc_WriteEvaluationResultsLine(report)
                                                      : hc_WriteSummaryGridLine(report)));
  return static_cast<short>(status | hc_WriteGridTable(report, hc_GridReaderOf(*b->grid), *b->host));
}

// Captures standard output only, so a command must redirect its own errors. If popen fails the
// result is empty, which cannot equal the "rc=0" text the tests compare with.
std::string rvp_run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    pclose(p);
  }
  return out;
}

} // namespace

class HcResultPage : public ReportHostTest {
protected:
  // Sets body.host itself, which is why the tests leave it null. The returned name is valid only
  // after the page is written, because rvp_body stores it during that call.
  std::string write(RvpBody &body, short section, const char *title) {
    body.host = &host;
    EXPECT_EQ(hc_WriteViewPage(report, section, title, rvp_body, &body, host), 0);
    return "html/" + body.file;
  }
  // Complaints land ahead of the rc line, so comparing with exactly "rc=0\n" demands both silence
  // and a zero exit status.
  static std::string lint(const std::string &file) {
    return rvp_run("xmllint --html --noout '" + file + "' 2>&1; echo rc=$?");
  }
};

TEST_F(HcResultPage, EvaluationAndSummaryPagesReadAsHtmlWithTheirTexts) {
  GxGridCore eval;
  HcEvalChart chart;
  // Each row's counts add up to its last column: 3 + 1 + 0 + 0 = 4, with 3 of 4 giving 75.00.
  hc_FillEvaluation({{"Class:a", "3", "75.00", "1", "25.00", "0", "0.00", "0", "0.00", "4"},
                     {"Class", "3", "75.00", "1", "25.00", "0", "0.00", "0", "0.00", "4"}},
                    "Class", eval, chart);
  XrtDataDestroy(chart.data);
  // The mask 0x3 has its two lowest bits set and must read ":1:2"; the angle brackets in the name
  // must come out escaped.
  RvpBody evaluation{HC_TERM_EVALUATION_VIEW, "an ",
                    {{HC_TERM_STUDY, hc_StudyItemText("Churn", "/s/Stdy_1")},
                     {HC_TERM_INPUT_TABLE, hc_InputTableItemText("Test <B>", 0x3)},
                     {HC_TERM_MODEL, "Churn Model"},
                     {HC_TERM_SUMMARY_OUTPUT_TABLE, "summary"}},
                    true, &eval, nullptr, {}};
  std::string page = write(evaluation, 3, "Evaluation View of Churn Model");
  EXPECT_EQ(lint(path(page)), "rc=0\n");
  std::string html = slurp(page);
  for (const char *want : {"This ", " has been generated from an ", " which has the following characteristics: ",
                           "Churn in /s/Stdy_1", "Test &lt;B&gt;:1:2", "Churn Model", "Here are the ", " results:",
                           "75.00%", "Class:a", "glossary.htm#"})
    EXPECT_NE(html.find(want), std::string::npos) << want;
  EXPECT_TRUE(log.errors.empty());

  GxGridCore summary;
  HcSummaryField f;
  f.found = true;
  f.name = "Age";
  f.has_values = true;
  f.values = {{"young", true, 2}};
  hc_FillDataSummary({f}, summary);
  // With evaluation false, rvp_body writes the summary grid line instead of the results line.
  RvpBody data{HC_TERM_DATA_SUMMARY, "a ", {{HC_TERM_MODEL, "Churn Model"}}, false, &summary, nullptr, {}};
  page = write(data, 4, "Data Summary of Churn Model");
  EXPECT_EQ(lint(path(page)), "rc=0\n");
  html = slurp(page);
  for (const char *want : {" has been generated from a ", "The following grid shows for each field the ", " and ",
                           "Field Name", "young"})
    EXPECT_NE(html.find(want), std::string::npos) << want;
  EXPECT_TRUE(log.errors.empty());
}
