// A whole report as the views and the settings sheet leave it: a view page
// with a grid and two charts drawn by the chart component, the description
// page twice, a template around every page, and a study saved and opened
// again. Every page must pass xmllint's HTML check, every link and picture
// must point at a file that is there, and the pictures must decode with
// giflib.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hcassist.h"
#include "hcreportsheet.h"
#include "report_host_log.h"
#include "xrt.h"

namespace {

// A directory passes as well as a file. A link such as "#top" has nothing before its '#', so it
// leaves the html folder itself to be checked.
bool rp_exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// Names are sorted because readdir returns them in no fixed order, so that callers can compare the
// list with a literal one. Names that begin with a dot are left out, which drops "." and ".." too.
// A folder that cannot be opened gives an empty list.
std::vector<std::string> rp_files(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.')
        out.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every value an XPath selects in an HTML file.
std::vector<std::string> rp_select(const std::string &file, const char *xpath) {
  std::vector<std::string> out;
  // The two options only keep the parser's messages out of the test output. Whether the HTML is
  // valid is checked apart from this, by rp_xmllint.
  htmlDocPtr doc = htmlReadFile(file.c_str(), nullptr, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (!doc)
    return out;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathObjectPtr res = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(xpath), ctx);
  // An XPath that does not evaluate, or selects no nodes, can leave either pointer null, and the
  // result is then an empty list.
  if (res && res->nodesetval)
    for (int i = 0; i < res->nodesetval->nodeNr; ++i) {
      // The content is a copy that belongs to the caller, so it is freed on each turn once the
      // string has been built. For an attribute node such as @href it is the attribute's value.
      xmlChar *v = xmlNodeGetContent(res->nodesetval->nodeTab[i]);
      out.emplace_back(v ? reinterpret_cast<const char *>(v) : "");
      xmlFree(v);
    }
  // The selected nodes belong to the document, so the result and the context are released before
  // it.
  xmlXPathFreeObject(res);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  return out;
}

// Width and height of a GIF as giflib decodes it; 0 x 0 when it does not.
std::pair<int, int> rp_gif_size(const std::string &file) {
  int err = 0;
  GifFileType *gif = DGifOpenFileName(file.c_str(), &err);
  if (!gif)
    return {0, 0};
  std::pair<int, int> size{0, 0};
  // DGifSlurp decodes the whole file, so a picture with a sound header but broken image data still
  // counts as 0 x 0. The size returned is that of the logical screen, not of the first image.
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1)
    size = {gif->SWidth, gif->SHeight};
  DGifCloseFile(gif, &err);
  return size;
}

// What xmllint's HTML check says of one file ("" when it is content), with
// its exit status.
std::string rp_xmllint(const std::string &file) {
  // xmllint reports on stderr, so that is folded into the pipe, and the echo adds the exit status
  // as the last line. The file name stands in single quotes and must not contain one itself.
  const std::string cmd = "xmllint --html --noout '" + file + "' 2>&1; echo \"status $?\"";
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p))
      out += buf;
    pclose(p);
  }
  // The comparison is with the entire output: a warning printed with exit status 0 is returned as
  // a complaint too.
  return out == "status 0\n" ? std::string() : out;
}

// The drawing callbacks get their chart as an untyped pointer. A 2D handle must go with rp_draw
// and a 3D handle with rp_draw3d, as rp_body pairs them, since nothing checks the cast.
int rp_draw(const char *path, void *ctx) { return XrtDrawToFile(static_cast<XrtHandle>(ctx), path, 1); }
int rp_draw3d(const char *path, void *ctx) { return Xrt3dDrawToFile(static_cast<Xrt3dHandle>(ctx), path, 1); }

// What rp_body needs, handed through hc_WriteViewPage as a void pointer. The fixture creates and
// destroys the two charts, while the host is only borrowed.
struct RpView {
  GxGridCore grid;
  XrtHandle chart2d = nullptr;
  Xrt3dHandle chart3d = nullptr;
  const HcReportHost *host = nullptr;
};

// Writes the page's content for hc_WriteViewPage. The statuses are or'd together, so each step
// runs even after an earlier one failed, and a single non-zero status is enough to make the result
// non-zero.
short rp_body(HCReport *report, const RWCString &, void *ctx) {
  auto *v = static_cast<RpView *>(ctx);
  unsigned short status = 0;
  status |= static_cast<unsigned short>(report->paragraph());
  status |= static_cast<unsigned short>(report->text("Relations of the "));
  status |= static_cast<unsigned short>(report->definition(static_cast<HCReport::definitionList>(5)));
  status |= static_cast<unsigned short>(report->doneParagraph());
  status |= static_cast<unsigned short>(hc_WriteGridTable(report, hc_GridReaderOf(v->grid), *v->host));
  // The order of the two charts decides the picture names the tests expect: the 2D chart becomes
  // img0.gif and the 3D chart img1.gif.
  status |= static_cast<unsigned short>(hc_WriteChartPicture(report, rp_draw, v->chart2d, *v->host));
  status |= static_cast<unsigned short>(hc_WriteChartPicture(report, rp_draw3d, v->chart3d, *v->host));
  return static_cast<short>(status);
}


// Gives each test a small grid and two charts of different sizes on top of the report, study and
// host of ReportHostTest.
class ReportPageTest : public ReportHostTest {
protected:
  RpView view;
  void SetUp() override {
    ReportHostTest::SetUp();
    view.host = &host;
    // Row 0 and column 0 are headers outside these counts, so the written table has 4 rows of 3
    // cells, 12 in all.
    view.grid.SetRowCount(3);
    view.grid.SetColCount(2);
    view.grid.SetStyleRange(GxRange::Cell(0, 1), GxStyle().SetValue("Criterion"));
    view.grid.SetStyleRange(GxRange::Cell(0, 2), GxStyle().SetValue("Impact"));
    // Row 3, for example, reads "age > 30" and 21. Only the second column is red, which gives
    // three red cells in the whole grid.
    for (GXROWCOL r = 1; r <= 3; ++r) {
      view.grid.SetStyleRange(GxRange::Cell(r, 1), GxStyle().SetValue("age > " + std::to_string(r * 10)));
      view.grid.SetStyleRange(GxRange::Cell(r, 2),
                              GxStyle().SetValue(std::to_string(r * 7)).SetTextColor(gx_rgb(255, 0, 0)));
    }
    view.chart2d = XrtCreate();
    // The name and value pairs end with a 0. The two charts differ in size so that a swapped
    // picture shows up in the size checks.
    XrtSetValues(view.chart2d, XRTN_TYPE, XRT_TYPE_BAR, XRTN_WIDTH, 120, XRTN_HEIGHT, 80, 0);
    view.chart3d = Xrt3dCreate();
    Xrt3dSetValues(view.chart3d, XRTN_WIDTH, 90, XRTN_HEIGHT, 70, 0);
  }
  void TearDown() override {
    XrtDestroy(view.chart2d);
    Xrt3dDestroy(view.chart3d);
    ReportHostTest::TearDown();
  }
  // Every page of the report folder is valid HTML, and every link and
  // picture of it names a file that is there.
  void checkAllPages() {
    // Only the top level of the html folder is walked. Pages inside help are link targets here and
    // are not checked themselves.
    for (const std::string &name : rp_files(path("html"))) {
      // The length test comes first because size() - 4 would wrap round for a shorter name.
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".htm") != 0)
        continue;
      const std::string file = path("html/" + name);
      EXPECT_EQ(rp_xmllint(file), "") << name;
      for (const std::string &href : rp_select(file, "//a/@href")) {
        // Without a '#', find gives npos and substr keeps the whole href. With one,
        // "help/glossary.htm#x" is reduced to "help/glossary.htm".
        const std::string target = href.substr(0, href.find('#'));
        EXPECT_TRUE(rp_exists(path("html/" + target))) << name << " links " << href;
      }
      for (const std::string &src : rp_select(file, "//img/@src"))
        EXPECT_TRUE(rp_exists(path("html/" + src))) << name << " shows " << src;
    }
  }
};

TEST_F(ReportPageTest, ViewWithGridAndTwoChartsMakesAPageTwoPicturesAndTheIndex) {
  EXPECT_EQ(hc_WriteViewPage(report, 2, "Relations", rp_body, &view, host), 0);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_TRUE(log.errors.empty());
  const HCReportSectionArray &s = *report->getSectionArray();
  const std::string page_file = hc_FirstFileOfPage(s, 2, 0);
  ASSERT_FALSE(page_file.empty());
  // The list is sorted, so this also relies on the page's own file name coming after "index.htm".
  // "help" and "images" are folders.
  EXPECT_EQ(rp_files(path("html")), (std::vector<std::string>{"help", "images", "index.htm", page_file}));
  EXPECT_EQ(rp_files(path("html/images")), (std::vector<std::string>{"img0.gif", "img1.gif"}));
  EXPECT_EQ(rp_gif_size(path("html/images/img0.gif")), std::make_pair(120, 80));
  EXPECT_EQ(rp_gif_size(path("html/images/img1.gif")), std::make_pair(90, 70));
  // The page's own file and its two pictures.
  EXPECT_EQ(s.getNumberOfFiles(2, 0), 3);

  // The table as a reader sees it: headers, then the values.
  const std::string file = path("html/" + page_file);
  // The cellpadding attribute singles out the grid's table. Its cells come row by row, three to a
  // row, so the cell at row r and column c is number 3r + c: cells[4] is row 1, column 1, and
  // cells[11] is row 3, column 2, which holds 3 * 7 = 21.
  const std::vector<std::string> cells = rp_select(file, "//table[@cellpadding]//td");
  ASSERT_EQ(cells.size(), 12u);
  EXPECT_EQ(cells[1], "Criterion");
  EXPECT_EQ(cells[4], "age > 10");
  EXPECT_EQ(cells[11], "21");
  EXPECT_EQ(rp_select(file, "//td//font[@color='#FF0000']").size(), 3u);
  EXPECT_EQ(rp_select(file, "//img/@src"), (std::vector<std::string>{"images/img0.gif", "images/img1.gif"}));
  EXPECT_EQ(rp_select(path("html/index.htm"), "//a/@href"), std::vector<std::string>{page_file});
  checkAllPages();
}

TEST_F(ReportPageTest, DescriptionTwiceAndAViewPageAllValid) {
  CClusteringAssistant assistant;
  study.setTitle("Segments");
  // The description goes to section 1 and the view page to section 4. Writing the description
  // again must replace its page, not add a second one, and must leave the view page alone.
  EXPECT_EQ(hc_GenerateDescription(report, 2, &assistant, host), 0);
  EXPECT_EQ(hc_WriteViewPage(report, 4, "Summary", rp_body, &view, host), 0);
  EXPECT_EQ(hc_GenerateDescription(report, 2, &assistant, host), 0);
  const HCReportSectionArray &s = *report->getSectionArray();
  EXPECT_EQ(s.getNumberOfPages(1), 1);
  EXPECT_EQ(hc_FirstFileOfPage(s, 1, 0), "studdesc.htm");
  const std::vector<std::string> links = rp_select(path("html/index.htm"), "//a/@href");
  // One link for each page. The description leads because its section comes before that of the
  // view page.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], "studdesc.htm");
  // The description's glossary links reach the copied glossary.
  EXPECT_FALSE(rp_select(path("html/studdesc.htm"), "//a[starts-with(@href,'help/glossary.htm')]").empty());
  // Steps of kind 0 are headings, and each is written as one cell across both columns. The check
  // that there are some keeps the comparison below from passing with 0 on both sides.
  size_t headings = 0;
  for (short i = 0; i < assistant.GetStepCount(); ++i)
    headings += assistant.GetStepKind(i) == 0 ? 1 : 0;
  EXPECT_GT(headings, 0u);
  EXPECT_EQ(rp_select(path("html/studdesc.htm"), "//td[@colspan='2']").size(), headings);
  checkAllPages();
}

TEST_F(ReportPageTest, TemplateWrapsEveryPage) {
  // The page's content takes the place of the marker line, so the marker must be gone and the
  // content must lie between the two paragraphs.
  spit("frame.htm", "<HTML><HEAD><TITLE>Ours</TITLE></HEAD><BODY><P>Top of frame</P>\n***HALCYRA***\n"
                    "<P>Bottom of frame</P></BODY></HTML>\n");
  ASSERT_EQ(report->setTemplateFile(path("frame.htm").c_str()), 0);
  ASSERT_EQ(report->setHasTemplate(1), 0);
  EXPECT_EQ(hc_WriteViewPage(report, 3, "Lift", rp_body, &view, host), 0);
  EXPECT_TRUE(log.errors.empty());
  for (const std::string &name : {hc_FirstFileOfPage(*report->getSectionArray(), 3, 0), std::string("index.htm")}) {
    const std::string text = page(name);
    const size_t top = text.find("Top of frame"), bottom = text.find("Bottom of frame");
    EXPECT_EQ(text.find("***HALCYRA***"), std::string::npos) << name;
    ASSERT_NE(top, std::string::npos) << name;
    ASSERT_NE(bottom, std::string::npos) << name;
    // The index is recognised by its heading, the view page by its title. If that text were
    // missing, find would give npos and the next comparison would fail, as no position is greater
    // than npos.
    EXPECT_LT(top, text.find(name == "index.htm" ? "Halcyra HTML Report" : "Lift")) << name;
    EXPECT_GT(bottom, text.find(name == "index.htm" ? "Halcyra HTML Report" : "Lift")) << name;
  }
  checkAllPages();
}

TEST_F(ReportPageTest, ReopenedStudyAcceptsANewPage) {
  EXPECT_EQ(hc_WriteViewPage(report, 2, "Before", rp_body, &view, host), 0);
  ASSERT_EQ(study.save(), 0);
  HCStudyManager back;
  ASSERT_EQ(back.setPath(dir.c_str()), 0);
  ASSERT_EQ(back.load(), 0);
  // Starts at 1 so that the 0 expected below shows that the call has set it.
  unsigned message = 1;
  HCReport *found = hc_FindOrCreateReport(&back, path("elsewhere"), &message);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(message, 0u);
  // The folder was kept with the report.
  EXPECT_EQ(std::string(found->getHelpFilesDir().data()), path("helpsrc"));
  EXPECT_EQ(hc_WriteViewPage(found, 2, "After", rp_body, &view, host), 0);
  // "Before", read back from the saved study, and "After", added to the reopened one.
  EXPECT_EQ(found->getSectionArray()->getNumberOfPages(2), 2);

  // A report that comes without the folder is given the application's.
  found->setHelpFilesDir("");
  EXPECT_EQ(hc_FindOrCreateReport(&back, path("helpsrc"), &message), found);
  EXPECT_EQ(std::string(found->getHelpFilesDir().data()), path("helpsrc"));
  EXPECT_EQ(hc_WriteViewPage(found, 2, "Again", rp_body, &view, host), 0);
  EXPECT_TRUE(log.errors.empty());
  checkAllPages();
}

TEST_F(ReportPageTest, FindOrCreateMakesTheStandardSections) {
  HCStudyManager fresh;
  ASSERT_EQ(fresh.setPath(dir.c_str()), 0);
  unsigned message = 1;
  HCReport *made = hc_FindOrCreateReport(&fresh, path("helpsrc"), &message);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(message, 0u);
  // The new report is registered in the study under this name, which is how a later call finds it
  // again.
  EXPECT_EQ(fresh.getReport("HtmlReport"), made);
  std::vector<std::string> names;
  for (short i = 0; i < made->getSectionArray()->getNumberOfSections(); ++i) {
    RWCString n;
    made->getSectionArray()->getNameOfSection(i, n);
    names.emplace_back(n.data());
  }
  // The order matters because pages are addressed by section index: the description page, for
  // instance, goes to index 1, "Study Definition".
  EXPECT_EQ(names, (std::vector<std::string>{"Main", "Study Definition", "Understanding Views", "Evaluation Views",
                                              "Data Distribution Summary"}));
  // An existing report is returned as it is, even when no help folder is given. Without a study
  // there is no report, and the message says why.
  EXPECT_EQ(hc_FindOrCreateReport(&fresh, "", &message), made);
  EXPECT_EQ(hc_FindOrCreateReport(nullptr, "", &message), nullptr);
  EXPECT_EQ(message, static_cast<unsigned>(HC_IDS_REPORT_NO_STUDY));
}

}  // namespace
