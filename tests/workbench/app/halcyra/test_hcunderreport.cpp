// The Understanding View's report page: the page text (study, model,
// display, style view as a glossary term or as text, the filter table)
// followed by a result grid, written into the study's report, read as
// HTML by xmllint without a complaint, and its parts found in order.
#include "hcunderview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "report_host_log.h"

namespace {

struct UrPage {
  bool grid;
  std::string view;
  std::vector<std::string> inputs, outputs;
  GxGridCore *table;
  const HcReportHost *host;
  std::string file; // the page's file, as the body writes it
};

short ur_body(HCReport *report, const RWCString &, void *ctx) {
  auto *p = static_cast<UrPage *>(ctx);
  p->file = report->getCurrentFileName().data();
  short status = hc_UvWriteReportText(*report, report->getStudy(), nullptr, p->grid, p->view, p->inputs, p->outputs);
  if (p->table)
    status |= hc_WriteGridTable(report, hc_GridReaderOf(*p->table), *p->host);
  return status;
}

// xmllint's complaints about an HTML file ("" when none).
std::string ur_lint(const std::string &file) {
  std::string cmd = "xmllint --html --noout '" + file + "' 2>&1";
  std::string out;
  FILE *f = popen(cmd.c_str(), "r");
  if (!f)
    return "xmllint did not start";
  char buf[256];
  while (fgets(buf, sizeof buf, f))
    out += buf;
  int rc = pclose(f);
  return rc == 0 ? out : out + " (exit " + std::to_string(rc) + ")";
}

} // namespace

class UvReport : public ReportHostTest {};

TEST_F(UvReport, PageTextAndGridPassXmllint) {
  GxGridCore grid;
  HcUvShow all;
  std::vector<HcUvRow> rows(2);
  const char *cells[2][9] = {{"Risk high", "Age old", "", "70.00", "35", "75", "Yes", "Specific", "20.00"},
                             {"Risk low", "Sex f & <m>", "3", "5.00", "2", "5", "", "", "1.50"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 9; ++c)
      rows[r].cell[c] = cells[r][c];
  ASSERT_EQ(hc_UvFillResultGrid(grid, all, -1, hc_UvRowsOf(rows)), 0);

  const struct {
    bool grid;
    const char *view;
    std::vector<std::string> inputs, outputs;
    const char *shown;
    const char *filter_row;
  } cases[] = {
      {true, "Required View", {"Age"}, {}, "grid ", "All the Outputs"},
      {false, "My own view", {}, {"Risk high", "Risk low"}, "chart ", "All the Inputs"},
      {true, "All Relations View", {}, {}, "grid ", "All the Inputs"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.view);
    UrPage page{c.grid, c.view, c.inputs, c.outputs, c.grid ? &grid : nullptr, &host, ""};
    std::string title = "Understanding " + std::to_string(++n);
    EXPECT_EQ(hc_WriteViewPage(report, 2, title.c_str(), ur_body, &page, host), 0);
    std::string file = page.file;
    std::string html = this->page(file);
    EXPECT_EQ(ur_lint(path("html/" + file)), "");
    size_t intro = html.find("has been generated from an");
    size_t shown = html.find(std::string("The following ") + c.shown);
    size_t filter = html.find(c.filter_row);
    ASSERT_NE(intro, std::string::npos);
    ASSERT_NE(shown, std::string::npos);
    ASSERT_NE(filter, std::string::npos);
    EXPECT_LT(intro, shown);
    EXPECT_LT(shown, filter);
    for (const std::string &i : c.inputs)
      EXPECT_NE(html.find(i, filter - 200), std::string::npos);
    for (const std::string &o : c.outputs)
      EXPECT_NE(html.find(o), std::string::npos);
    // A name of the defaults is a glossary term, any other name plain text.
    if (std::string(c.view) == "My own view") {
      EXPECT_NE(html.find(" of My own view for the following"), std::string::npos);
    } else {
      EXPECT_EQ(html.find(" of " + std::string(c.view) + " for the following"), std::string::npos);
    }
    if (c.grid) {
      EXPECT_NE(html.find("Age old"), std::string::npos);
    }
    EXPECT_TRUE(log.errors.empty());
  }
}
