// Grids, charts and the index written into the study's report: each grid
// cell's styles from a table of cases, whole grid pages compared byte for
// byte with pages written by direct calls of the class library's writer,
// charts through the scratch bitmap into GIF files, the index rules, a
// view page's order and messages, and the filter for stored file paths.
#include "hcerrtext.h"
#include "hcreportout.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "report_host_log.h"


namespace {

struct RoDraw {
  int result = 1;
  bool garbage = false; // a "bitmap" that is no bitmap
  std::vector<std::string> paths;
};

// Draws by writing a file at the path it is given; nonzero means success. The path is recorded
// first, so a failed attempt is still counted.
int ro_draw(const char *path, void *ctx) {
  auto *d = static_cast<RoDraw *>(ctx);
  d->paths.emplace_back(path);
  if (d->result) {
    FILE *f = std::fopen(path, "wb");
    // A file that cannot be opened is reported like a failed drawing.
    if (!f)
      return 0;
    const std::string b = d->garbage ? std::string("not a bitmap") : rt_bitmap();
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  return d->result;
}

bool ro_exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// A grid whose cells listed as unreadable refuse their style.
struct RoGrid {
  // Borrowed, so the core must outlive the reader. The pairs below are row, then column.
  const GxGridCore *core;
  std::vector<std::pair<GXROWCOL, GXROWCOL>> unreadable;
};
GXROWCOL ro_rows(const void *ctx) { return static_cast<const RoGrid *>(ctx)->core->GetRowCount(); }
GXROWCOL ro_cols(const void *ctx) { return static_cast<const RoGrid *>(ctx)->core->GetColCount(); }
// For a listed cell it returns before touching out, so the caller gets no style at all. Other
// cells get the composed style, in which the grid's defaults are already merged with the cell's
// own settings.
bool ro_style(const void *ctx, GXROWCOL r, GXROWCOL c, GxStyle *out) {
  const auto *g = static_cast<const RoGrid *>(ctx);
  for (const auto &u : g->unreadable)
    if (u.first == r && u.second == c)
      return false;
  *out = g->core->ComposeStyleRowCol(r, c);
  return true;
}

// One cell as the direct calls write it.
struct RoCell {
  // Handed unchanged to setTextStyle and setCellStyle.
  unsigned short text_style, cell_style;
  const char *text;
};

}  // namespace

// Compares pages rather than calls: the grid writer and a hand-made sequence of writer calls each
// produce a page through pageOf, with the same section and title, so any difference in the bytes
// comes from the body. The report, the host and its log come from the base fixture.
class ReportOutTest : public ReportHostTest {
protected:
  // Writes a page of section 2 with the given body through the report and
  // returns its bytes.
  template <typename F> std::string pageOf(const char *title, F body) {
    // The body needs an open page, so it runs between start and done, and the bytes are read after
    // done. These checks are EXPECT because the function returns a value, which the ASSERT macros
    // do not allow.
    EXPECT_EQ(report->start(2, title, ""), 0);
    body();
    EXPECT_EQ(report->done(), 0);
    return page(std::string(report->getCurrentFileName().data()));
  }
  // The same table written by direct calls, rows of cells.
  std::string directTable(const char *title, const std::vector<std::vector<RoCell>> &rows) {
    // The order matters for the comparison: alignment before the table, both styles before the
    // cell they apply to, then the text.
    return pageOf(title, [&] {
      report->setAlign(HCReport::AlignCenter);
      report->table(HCReport::BorderedTable);
      for (const auto &row : rows) {
        report->newRow();
        for (const RoCell &c : row) {
          report->setTextStyle(c.text_style);
          report->setCellStyle(c.cell_style);
          report->newCell(HCReport::PlainCell);
          report->text(c.text);
        }
      }
      report->doneTable();
    });
  }
  std::string gridPage(const char *title, const HcGridReader &reader, short *status) {
    // pageOf returns the page's bytes, so the writer's own result has to leave the lambda through
    // the pointer.
    return pageOf(title, [&] { *status = hc_WriteGridTable(report, reader, host); });
  }
};

// Each case: the cell's place, whether its style can be read, the style.
TEST_F(ReportOutTest, CellStylesFollowTheirPlaceAndLook) {
  struct Case {
    const char *what;
    GXROWCOL row, col;
    bool readable;
    // Filled in for unreadable cells too, to show that a style that came with a failed read is
    // ignored: the text hidden must not appear.
    GxStyle style;
    // In the text style the lowest bit is bold, set from weight 700 up, and red turns 0x100 into
    // 0x9100. In the cell style the vertical alignment adds 1, 2 or 3 for top, middle and bottom,
    // and the horizontal one 4, 8 or 12 for left, centre and right, so centre and middle give 8 +
    // 2 = 10. Header cells have 0x5000 in place of the alignment.
    unsigned short text_style, cell_style;
    const char *text;
  };
  // Red counts on an exact match, given either as plain RGB or in the palette form; 254 instead of
  // 255 is already ordinary text.
  const uint32_t red = gx_rgb(255, 0, 0);
  const Case cases[] = {
      {"column header", 0, 2, true, GxStyle().SetValue("Age"), 0x101, 0x5000, "Age"},
      {"unreadable column header", 0, 3, false, GxStyle().SetValue("x"), 0x101, 0x5000, ""},
      {"corner", 0, 0, true, GxStyle(), 0x101, 0x5000, ""},
      {"row header", 4, 0, true, GxStyle().SetValue("r4").SetWeight(700), 0x100, 0x5000, "r4"},
      {"red row header", 4, 0, true, GxStyle().SetValue("r4").SetTextColor(red), 0x9100, 0x5000, "r4"},
      {"unreadable row header", 12, 0, false, GxStyle().SetValue("r"), 0x101, 0x5000, "12"},
      {"plain body", 1, 1, true, GxStyle().SetValue("3.5"), 0x100, 0, "3.5"},
      {"bold red body", 1, 1, true, GxStyle().SetValue("7").SetWeight(700).SetTextColor(red), 0x9101, 0, "7"},
      {"palette red body", 1, 1, true, GxStyle().SetTextColor(gx_palette_rgb(255, 0, 0)), 0x9100, 0, ""},
      {"nearly red body", 1, 1, true, GxStyle().SetTextColor(gx_rgb(254, 0, 0)), 0x100, 0, ""},
      {"weight 699", 1, 1, true, GxStyle().SetWeight(699), 0x100, 0, ""},
      {"heavy weight", 1, 1, true, GxStyle().SetWeight(900), 0x101, 0, ""},
      {"left top", 2, 2, true, GxStyle().SetHorizontalAlignment(GX_ALIGN_LEFT).SetVerticalAlignment(GX_VALIGN_TOP),
       0x100, 5, ""},
      {"centre middle", 2, 2, true,
       GxStyle().SetHorizontalAlignment(GX_ALIGN_CENTER).SetVerticalAlignment(GX_VALIGN_MIDDLE), 0x100, 10, ""},
      {"right bottom", 2, 2, true,
       GxStyle().SetHorizontalAlignment(GX_ALIGN_RIGHT).SetVerticalAlignment(GX_VALIGN_BOTTOM), 0x100, 15, ""},
      {"right only", 2, 2, true, GxStyle().SetHorizontalAlignment(GX_ALIGN_RIGHT), 0x100, 12, ""},
      {"unreadable body", 2, 2, false, GxStyle().SetValue("hidden").SetWeight(700), 0x100, 0, ""},
  };
  // Place decides before look. Column headers and the corner are bold whatever their style, while
  // a readable row header stays plain even at weight 700. An unreadable row header shows its row
  // number in bold, 12 for row 12, and an unreadable column header or body cell is empty.
  for (const Case &c : cases) {
    const HcReportCell cell = hc_ReportCellOf(c.row, c.col, c.readable, c.style);
    EXPECT_EQ(cell.text_style, c.text_style) << c.what;
    EXPECT_EQ(cell.cell_style, c.cell_style) << c.what;
    EXPECT_EQ(cell.text, c.text) << c.what;
  }
}

TEST_F(ReportOutTest, GridPageEqualsTheWritersOwnTable) {
  GxGridCore core;
  // The counts leave out the headers, so two rows and two columns make a table of three by three.
  ASSERT_TRUE(core.SetRowCount(2));
  ASSERT_TRUE(core.SetColCount(2));
  core.SetStyleRange(GxRange::Cell(0, 1), GxStyle().SetValue("Field"));
  core.SetStyleRange(GxRange::Cell(0, 2), GxStyle().SetValue("Value <b>"));
  core.SetStyleRange(GxRange::Cell(1, 0), GxStyle().SetValue("1"));
  core.SetStyleRange(GxRange::Cell(1, 1), GxStyle().SetValue("age").SetHorizontalAlignment(GX_ALIGN_RIGHT));
  core.SetStyleRange(GxRange::Cell(1, 2),
                     GxStyle().SetValue("42").SetWeight(700).SetTextColor(gx_rgb(255, 0, 0)));
  core.SetStyleRange(GxRange::Cell(2, 1), GxStyle().SetValue("a & b"));
  // The header of row 2 cannot be read, so the expected table has the bold number 2 in its place.
  RoGrid grid{&core, {{2, 0}}};
  HcGridReader reader{ro_rows, ro_cols, ro_style, &grid};

  // Starts at a value other than success, so the 0 checked below must have come from the writer.
  short status = -2;
  const std::string written = gridPage("Grid", reader, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(log.messages.empty());
  // The composed style of a body cell is left and middle unless set.
  const std::string direct = directTable("Grid", {{{0x101, 0x5000, ""}, {0x101, 0x5000, "Field"}, {0x101, 0x5000, "Value <b>"}},
                                                  {{0x100, 0x5000, "1"}, {0x100, 14, "age"}, {0x9101, 6, "42"}},
                                                  {{0x101, 0x5000, "2"}, {0x100, 6, "a & b"}, {0x100, 6, ""}}});
  // Alignment is where the composed style shows: age is right over the default middle, 12 + 2 =
  // 14, and the untouched cell is left and middle, 4 + 2 = 6.
  EXPECT_EQ(written, direct);
  // Two equal pages could both lack their colours, so the red text and the grey header background
  // are looked for separately.
  EXPECT_NE(written.find("FF0000"), std::string::npos);
  EXPECT_NE(written.find("CCCCCC"), std::string::npos);
}

TEST_F(ReportOutTest, EmptyGridIsOneGreyCorner) {
  GxGridCore core;
  short status = -2;
  // With no rows and no columns the header row and header column still cross at 0, 0, which leaves
  // one cell.
  const std::string written = gridPage("Empty", hc_GridReaderOf(core), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(written, directTable("Empty", {{{0x101, 0x5000, ""}}}));
  EXPECT_NE(written.find("<TD"), std::string::npos);
}

TEST_F(ReportOutTest, GridWithoutPageFailsWithMessage) {
  GxGridCore core;
  // No start came before this call, so there is no page to write to. The user gets one message,
  // the same as for the null report below.
  EXPECT_NE(hc_WriteGridTable(report, hc_GridReaderOf(core), host), 0);
  EXPECT_EQ(log.messages, std::vector<unsigned>{HC_IDS_REPORT_GRID_FAILED});
  // Emptied so that the next comparison sees the second call's message alone.
  log.messages.clear();
  EXPECT_EQ(hc_WriteGridTable(nullptr, hc_GridReaderOf(core), host), -1);
  EXPECT_EQ(log.messages, std::vector<unsigned>{HC_IDS_REPORT_GRID_FAILED});
}

TEST_F(ReportOutTest, TwoChartsBecomeTwoPicturesOfThePage) {
  RoDraw draw;
  short status = -2;
  ASSERT_EQ(report->start(3, "Charts", ""), 0);
  status = hc_WriteChartPicture(report, ro_draw, &draw, host);
  // The results are combined with OR, so 0 below means that both charts succeeded.
  status |= hc_WriteChartPicture(report, ro_draw, &draw, host);
  // Read while the page is open, since they ask for the current one; the section array is searched
  // with them after done.
  const short section = report->getCurrentSection(), pg = report->getCurrentPage();
  ASSERT_EQ(report->done(), 0);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(draw.paths.size(), 2u);
  // Both charts go through the same scratch file, which works because each is converted before the
  // next is drawn. It must be gone afterwards, while the GIF files get numbers of their own.
  EXPECT_EQ(draw.paths[0], path("html/tmp.bmp"));
  EXPECT_EQ(draw.paths[1], draw.paths[0]);
  EXPECT_FALSE(ro_exists(path("html/tmp.bmp")));
  EXPECT_TRUE(ro_exists(path("html/images/img0.gif")));
  EXPECT_TRUE(ro_exists(path("html/images/img1.gif")));
  const HCReportSectionArray &s = *report->getSectionArray();
  // The page's own file is at index 0, and the pictures follow in the order they were written.
  ASSERT_EQ(s.getNumberOfFiles(section, pg), 3);
  RWCString f1, f2;
  s.getPathOfFile(section, pg, 1, f1);
  s.getPathOfFile(section, pg, 2, f2);
  // The stored path is relative to the report's html directory and uses a backslash, unlike the
  // path on disk checked above.
  EXPECT_EQ(f1, "images\\img0.gif");
  EXPECT_EQ(f2, "images\\img1.gif");
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(log.errors.empty());
}

// A chart whose picture cannot be made leaves no picture on the page, and
// the page's error names what failed as its related record, so the error
// box's details say it.
struct RoPictureFailure {
  const char *name;
  int result;
  bool garbage;
  // The error id expected in the related record, not in the page's own error.
  unsigned long reason;
};
// The two cases fail at different steps: in the first the drawing itself reports failure and
// leaves no file, in the second it reports success but its file cannot be converted.
const RoPictureFailure kRoPictureFailures[] = {
    {"bitmap not written", 0, false, 587},
    {"bitmap unreadable", 1, true, HC_ERR_REPORT_BITMAP},
};

// Gives each message its own id and its inserted value as text, so the details can be searched for
// both without the real wording.
bool ro_lookup(unsigned id, std::string &out, void *) {
  out = std::to_string(id) + " [%1]";
  return true;
}

// A view page's body gets a single context pointer, while the chart writer needs both the drawing
// state and the host, hence the pair.
short ro_chart_body(HCReport *report, const RWCString &, void *ctx) {
  auto *d = static_cast<std::pair<RoDraw *, const HcReportHost *> *>(ctx);
  return hc_WriteChartPicture(report, ro_draw, d->first, *d->second);
}

TEST_F(ReportOutTest, ChartThatCannotBeDrawnLeavesNoTraceAndSaysWhy) {
  for (const RoPictureFailure &c : kRoPictureFailures) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by both cases, so entries from the first must not reach the second.
    log = ReportHostLog();
    RoDraw draw;
    draw.result = c.result;
    draw.garbage = c.garbage;
    ASSERT_EQ(report->start(3, "Charts", ""), 0);
    const short section = report->getCurrentSection(), pg = report->getCurrentPage();
    const std::string before = report->getCurrentFileName().data();
    EXPECT_NE(hc_WriteChartPicture(report, ro_draw, &draw, host), 0);
    ASSERT_EQ(report->done(), 0);
    // The page's own file is the one entry: a picture that failed must not be registered, or the
    // index and the files on disk would disagree.
    EXPECT_EQ(report->getSectionArray()->getNumberOfFiles(section, pg), 1);
    EXPECT_EQ(page(before).find("<IMG"), std::string::npos);
    // The scratch file has to go after a failed conversion as well; in the second case it did
    // exist.
    EXPECT_FALSE(ro_exists(path("html/tmp.bmp")));
    EXPECT_FALSE(ro_exists(path("html/images/img0.gif")));
    const HCError *e = report->getError();
    ASSERT_NE(e, nullptr);
    // Two levels: the outer record says that the picture failed, and the related one gives the
    // reason, with the scratch file's path as its text.
    EXPECT_EQ(e->getErrorId(), static_cast<unsigned long>(HC_ERR_REPORT_PICTURE));
    ASSERT_NE(e->getRelatedError(), nullptr);
    EXPECT_EQ(e->getRelatedError()->getErrorId(), c.reason);
    EXPECT_EQ(std::string(e->getRelatedError()->getText().data()), path("html/tmp.bmp"));

    // Within a view page: the page's error box has the reason in its details.
    log = ReportHostLog();
    // Holds the addresses of locals, which is enough because the body runs before hc_WriteViewPage
    // returns.
    std::pair<RoDraw *, const HcReportHost *> ctx{&draw, &host};
    EXPECT_NE(hc_WriteViewPage(report, 3, "Chart page", ro_chart_body, &ctx, host), 0);
    ASSERT_FALSE(log.errors.empty());
    // The page's error is the last one logged, and the object logged with it is what the dialog
    // texts are built from.
    EXPECT_EQ(log.errors.back(), HC_IDS_REPORT_ERROR);
    std::string message, details;
    hc_ErrorDialogTexts("An error occurred while creating the report.", log.error_objects.back(), ro_lookup, nullptr,
                        message, details);
    // Texts for error records are looked up at 20000 plus the error id, so reason 587 appears as
    // 20587, followed by the scratch path in brackets.
    EXPECT_NE(details.find(std::to_string(20000 + c.reason) + " [" + path("html/tmp.bmp") + "]"),
              std::string::npos)
        << details;
  }
}

TEST_F(ReportOutTest, IndexListsSectionsWithPagesAndComesFirst) {
  // Section 2 gets two pages, section 3 none, section 4 a page without
  // files; section 0 gets a page of its own that must not be listed.
  ASSERT_EQ(report->start(2, "Relations", ""), 0);
  ASSERT_EQ(report->done(), 0);
  ASSERT_EQ(report->start(2, "Styles & more", ""), 0);
  ASSERT_EQ(report->done(), 0);
  HCReportSectionArray *s = report->getSectionArray();
  // Added straight to the array and not through start, so the page exists without a file of its
  // own.
  ASSERT_GE(s->addPage(4, "No files"), 0);
  ASSERT_GE(s->addPage(0, "Old main page"), 0);
  ASSERT_EQ(s->addFile(0, 0, "old.htm"), 0);

  EXPECT_EQ(hc_UpdateReportIndex(report, host), 0);
  EXPECT_TRUE(log.errors.empty());
  // The old first page of section 0 was taken as the previous index.
  ASSERT_EQ(s->getNumberOfPages(0), 1);
  EXPECT_EQ(hc_FirstFileOfPage(*report->getSectionArray(), 0, 0), "index.htm");
  const std::string index = page("index.htm");
  EXPECT_NE(index.find("Halcyra HTML Report"), std::string::npos);
  // The study has no title yet, so the heading must not end in a dangling of.
  EXPECT_EQ(index.find("Halcyra HTML Report of"), std::string::npos);
  EXPECT_NE(index.find("Understanding Views"), std::string::npos);
  EXPECT_NE(index.find("Relations"), std::string::npos);
  // Page titles are escaped on their way into the index.
  EXPECT_NE(index.find("Styles &amp; more"), std::string::npos);
  EXPECT_LT(index.find("Relations"), index.find("Styles &amp; more"));
  // Section 3 has no page, so its heading is left out.
  EXPECT_EQ(index.find("Evaluation Views"), std::string::npos);
  // A section with a page gets its heading even when the page has no file.
  EXPECT_NE(index.find("Data Distribution Summary"), std::string::npos);
  // There is no file to link to, so the page's title is not listed although its section's heading
  // is.
  EXPECT_EQ(index.find("No files"), std::string::npos);
  EXPECT_EQ(index.find("Old main page"), std::string::npos);
  EXPECT_EQ(index.find("\"Main"), std::string::npos);
  const std::string first = hc_FirstFileOfPage(*s, 2, 0), second = hc_FirstFileOfPage(*s, 2, 1);
  // A link leads to the first file of its page, which is the page's HTML file and not one of its
  // pictures.
  EXPECT_NE(index.find("HREF=\"" + first + "\""), std::string::npos);
  EXPECT_NE(index.find("HREF=\"" + second + "\""), std::string::npos);

  // A second rewrite with a titled study and another page of section 0:
  // still one index page, first.
  study.setTitle("Churn");
  // Goes in behind the index page. The rewrite must replace the old index and put the new one back
  // in front, so the count stays 2 and Later keeps its place after it.
  ASSERT_GE(s->addPage(0, "Later"), 0);
  EXPECT_EQ(hc_UpdateReportIndex(report, host), 0);
  s = report->getSectionArray();
  ASSERT_EQ(s->getNumberOfPages(0), 2);
  RWCString title;
  s->getNameOfPage(0, 0, title);
  EXPECT_EQ(title, "Halcyra HTML Report of Churn");
  s->getNameOfPage(0, 1, title);
  EXPECT_EQ(title, "Later");
  EXPECT_NE(page("index.htm").find("Halcyra HTML Report of Churn"), std::string::npos);
}

TEST_F(ReportOutTest, IndexWithoutStudyOrPageFails) {
  // Made without a study, which the index needs for its title. It does not belong to the fixture
  // and has to be destroyed here.
  RtReport *loose = RtReport::make();
  EXPECT_EQ(hc_UpdateReportIndex(loose, host), -1);
  EXPECT_EQ(log.messages, std::vector<unsigned>{HC_IDS_REPORT_NO_STUDY});
  HCReport::destroy(loose);
  // A page already open refuses the index page.
  ASSERT_EQ(report->start(2, "Open", ""), 0);
  // Unlike the missing study, which gives a plain message, this failure is logged as an error
  // together with the report, so that the dialog can show the report's own error.
  EXPECT_EQ(hc_UpdateReportIndex(report, host), -1);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0], HC_IDS_REPORT_NO_INDEX);
  EXPECT_EQ(log.error_objects[0], report);
  // Closes the page that was opened to block the index.
  report->done();
}

TEST_F(ReportOutTest, MoveLastPageFirstKeepsTheOthersInOrder) {
  HCReportSectionArray s;
  s.addSection("A");
  for (const char *t : {"p0", "p1", "p2", "new"})
    s.addPage(0, t);
  // The last page moves to the front and the others shift back by one, so their order is
  // unchanged.
  EXPECT_EQ(hc_MoveLastPageFirst(&s, 0), 0);
  std::vector<std::string> titles;
  for (short j = 0; j < s.getNumberOfPages(0); ++j) {
    RWCString t;
    s.getNameOfPage(0, j, t);
    titles.emplace_back(t.data());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"new", "p0", "p1", "p2"}));
  // The array has one section, number 0, so 1 is out of range; that and a null array both give -1.
  EXPECT_EQ(hc_MoveLastPageFirst(&s, 1), -1);
  EXPECT_EQ(hc_MoveLastPageFirst(nullptr, 0), -1);
}

namespace {
// Counts its runs through the context, so a test can tell that a body was skipped.
short ro_body(HCReport *report, const RWCString &, void *ctx) {
  ++*static_cast<int *>(ctx);
  return static_cast<short>(report->text("body"));
}
// Does not touch its context, so null can be passed. The 4 is a result that can be recognised when
// it comes back.
short ro_failing_body(HCReport *, const RWCString &, void *) { return 4; }
}  // namespace

TEST_F(ReportOutTest, ViewPageRunsInOrderAndReportsEachFailure) {
  int bodies = 0;
  EXPECT_EQ(hc_WriteViewPage(report, 3, "Lift", ro_body, &bodies, host), 0);
  EXPECT_EQ(bodies, 1);
  EXPECT_TRUE(log.errors.empty());
  const HCReportSectionArray &s = *report->getSectionArray();
  ASSERT_EQ(s.getNumberOfPages(3), 1);
  const std::string file = hc_FirstFileOfPage(s, 3, 0);
  EXPECT_NE(page(file).find("body"), std::string::npos);
  // Writing a view page also rewrites the index, so the new page is linked without a further call.
  EXPECT_NE(page("index.htm").find(file), std::string::npos);

  // A failing body: the page stays, and the error dialog shows 299.
  EXPECT_EQ(hc_WriteViewPage(report, 3, "Bad", ro_failing_body, nullptr, host), 4);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0], HC_IDS_REPORT_ERROR);

  // A section that does not exist: 202, no body, no index.
  log.errors.clear();
  EXPECT_EQ(hc_WriteViewPage(report, 40, "Nowhere", ro_body, &bodies, host), -1);
  // Still 1 from the first call: the body must not run when the page could not be started.
  EXPECT_EQ(bodies, 1);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0], HC_IDS_REPORT_NOT_GENERATED);
}

TEST(ReportFiles, OnlyRelativeHtmlAndGifPathsPass) {
  // The path must be relative, without a drive or a leading separator, and its last extension must
  // be htm or gif in either case, so x.htm.exe and x.html fail. Two dots are refused as a whole
  // path part but allowed inside a name, as in a..b.htm.
  const std::pair<const char *, bool> cases[] = {
      {"stud0.htm", true},      {"images\\img3.gif", true}, {"images/IMG3.GIF", true}, {"a..b.htm", true},
      {"../x.htm", false},      {"a\\..\\b.htm", false},    {"C:\\x.htm", false},      {"x.exe", false},
      {"\\x.htm", false},       {"/etc/x.htm", false},      {"", false},               {".htm", true},
      {"..", false},            {"x.html", false},          {"images\\..", false},     {"x.htm.exe", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hc_IsSafeReportFile(c.first), c.second) << c.first;
}

TEST(ReportFiles, DefaultTextsCoverEveryId) {
  for (unsigned id : {169u, 202u, 299u, 300u, 338u, 370u, 371u, 372u, 373u, 374u, 375u, 376u, 377u})
    EXPECT_STRNE(hc_ReportDefaultText(id), "") << id;
  // An unknown id gives an empty string and not null, so the result can be used as text without a
  // check.
  EXPECT_STREQ(hc_ReportDefaultText(1), "");
  // With nothing filled in, the host falls back on the built-in texts, and its message and error
  // calls simply have to return.
  HcReportHost none;
  EXPECT_EQ(none.Text(374), "Halcyra HTML Report");
  none.Message(169);
  none.Error(202, nullptr);
}
