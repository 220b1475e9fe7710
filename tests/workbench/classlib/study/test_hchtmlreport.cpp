// The HTML report writer: a whole page against its golden bytes and read
// back by libxml2's HTML parser, page and image names, escaping, tables,
// text styles, glossary links, and the report directory.
#include "report_test_env.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Answers for a directory as well as for a file, which DirectoryFailureIsRecordedAndRetried relies
// on for html/images. Any stat failure reads as absent.
bool hr_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Text contents or attribute values of every node an XPath selects.
std::vector<std::string> hr_select(xmlDocPtr doc, const char *xpath)
{
    std::vector<std::string> out;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    xmlXPathObjectPtr res = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(xpath), ctx);
    // The result is null when the expression cannot be evaluated, and nodesetval is null when it
    // selects nothing or yields no node set. Either way the caller gets an empty list.
    if (res && res->nodesetval)
        for (int i = 0; i < res->nodesetval->nodeNr; ++i) {
            // The content is a fresh allocation the caller must free with xmlFree. For an element
            // it joins the text of all its descendants, for an attribute it is the value with its
            // entities already resolved, always in UTF-8.
            xmlChar *text = xmlNodeGetContent(res->nodesetval->nodeTab[i]);
            out.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
            xmlFree(text);
        }
    // The strings were copied into out, so nothing returned points into the result or the
    // document. The document itself stays with the caller.
    xmlXPathFreeObject(res);
    xmlXPathFreeContext(ctx);
    return out;
}

// Fixture for the tests below. Short cases go through body(), which compares only what lies
// between the fixed head and footer, while tests about whole pages, names or files call start()
// and done() themselves.
class HtmlReportTest : public ReportTestEnv {
protected:
    // Size of the open page file as it stands (written through).
    long pageSize(const std::string &name)
    {
        struct stat st;
        // A missing file gives -1, so it cannot be confused with an empty one.
        return stat(path("html/" + name).c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }
    // Starts a page, runs body, finishes it and returns the bytes between
    // the page head and the footer.
    template <class F>
    std::string body(F body)
    {
        // The head must match the writer's output exactly, including the title "B" that start() is
        // given below. When the writer's head or footer changes, every body() caller reports
        // "<malformed>" until these two strings follow.
        const std::string head = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\r\n<HTML>\r\n"
                                 "<HEAD>\r\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n"
                                 "<TITLE>B</TITLE>\r\n</HEAD>\r\n<BODY BGCOLOR=\"#FFFFFF\">\r\n";
        const std::string foot = "<HR>\r\n<ADDRESS>www.halcyra.example</ADDRESS>\r\n</BODY>\r\n</HTML>\r\n";
        // Each call takes a new file name, because a test may call body() many times on the same
        // report. Naming the file outright also keeps these pages clear of the automatic page
        // numbering.
        std::string name = "body" + std::to_string(bodies_++) + ".htm";
        EXPECT_EQ(report->start(0, "B", name.c_str()), 0);
        // This calls the functor passed in, which hides the member function of the same name.
        body();
        EXPECT_EQ(report->done(), 0);
        std::string all = page(name);
        // The size test comes first. It keeps all.size() - foot.size() from wrapping below zero
        // and makes sure head and footer do not overlap in a short page.
        if (all.size() < head.size() + foot.size() || all.compare(0, head.size(), head) != 0 ||
            all.compare(all.size() - foot.size(), foot.size(), foot) != 0)
            return "<malformed>" + all;
        return all.substr(head.size(), all.size() - head.size() - foot.size());
    }

    int bodies_ = 0;
};

// One page with both headings, styled text, a glossary link, a table
// whose last cell stays empty, an anchor, a link whose target holds "&"
// and a double quote, and a converted chart: byte for byte, then as
// libxml2's HTML parser reads it.
TEST_F(HtmlReportTest, GoldenPageReadBackByAnHtmlParser)
{
    // The name is kept raw here and used for a real page before the main one is started, so that
    // the check of local links at the end of this test finds a file behind it.
    const RWCString target = "p&\"q\".htm";
    ASSERT_EQ(report->start(1, "Other", target), 0);
    ASSERT_EQ(report->done(), 0);

    // An empty file name makes the report choose one itself: section 0 gives main0.htm.
    ASSERT_EQ(report->start(0, "Tests & \"Goldens\"", ""), 0);
    EXPECT_EQ(report->getCurrentFileName(), "main0.htm");
    EXPECT_EQ(report->heading("Large <one>", HCReport::LargeHeading), 0);
    EXPECT_EQ(report->heading("Normal", HCReport::NormalHeading), 0);
    EXPECT_EQ(report->setAlign(HCReport::AlignNone), 0);
    EXPECT_EQ(report->paragraph(), 0);
    // 0x0521 splits into 0x01 for bold, 0x20 for subscript and 5 in the size digit, which is
    // written as "+2". The later 0x9700 has a size digit that writes no size and a colour digit 9,
    // which is red.
    EXPECT_EQ(report->setTextStyle(0x0521), 0);
    EXPECT_EQ(report->text("sub"), 0);
    EXPECT_EQ(report->setTextStyle(0x9700), 0);
    EXPECT_EQ(report->text("red"), 0);
    EXPECT_EQ(report->setTextStyle(0), 0);
    // The byte E9 at the end of the text is not valid UTF-8, so this string is read as code page
    // 1252 and gives &#233;. The tab becomes four non-breaking spaces and the newline a BR.
    EXPECT_EQ(report->text("tab\tline\nacc\xE9"), 0); // code page 1252
    // The encoding is decided for each text() call on its own, which lets both kinds share a page.
    // The literal is split before "d" because that letter is a hex digit and would be drawn into
    // the \xB3 escape.
    EXPECT_EQ(report->text(" \xC5\x81\xC3\xB3" "d\xC5\xBA"), 0);  // UTF-8 in the same page
    EXPECT_EQ(report->definition(static_cast<HCReport::definitionList>(2)), 0);
    EXPECT_EQ(report->doneParagraph(), 0);
    EXPECT_EQ(report->setAlign(HCReport::AlignCenter), 0);
    EXPECT_EQ(report->table(HCReport::BorderedTable), 0);
    EXPECT_EQ(report->newRow(), 0);
    // 0x2029 is colour 2 in the top digit, 0x20 for NOWRAP, 0x08 for centred and 0x01 for top. It
    // is set back to 0 before the next cell, since the style stays in force until it is changed.
    EXPECT_EQ(report->setCellStyle(0x2029), 0);
    EXPECT_EQ(report->newCell(HCReport::PlainCell), 0);
    EXPECT_EQ(report->text("a"), 0);
    EXPECT_EQ(report->setCellStyle(0), 0);
    EXPECT_EQ(report->newCell(HCReport::PlainCell), 0);
    EXPECT_EQ(report->text("b"), 0);
    // There is no call to end a cell or a row: newRow() closes whatever cell and row are open
    // before it starts the next one.
    EXPECT_EQ(report->newRow(), 0);
    EXPECT_EQ(report->newCell(HCReport::PlainCell), 0);
    EXPECT_EQ(report->text("c"), 0);
    // No text follows, so doneTable() has to fill this cell with &nbsp; before closing it.
    EXPECT_EQ(report->newCell(HCReport::PlainCell), 0);
    EXPECT_EQ(report->doneTable(), 0);
    // The alignment may change only after doneTable(), which depends on it too: the last block of
    // TablesCellsAndAlignments shows doneTable() failing while the alignment is out of range.
    EXPECT_EQ(report->setAlign(HCReport::AlignNone), 0);
    EXPECT_EQ(report->anchor("top"), 0);
    // Target and fragment are escaped separately and joined by a plain "#", so the result is
    // p&amp;&quot;q&quot;.htm#a&lt;b.
    EXPECT_EQ(report->link(target, "a<b"), 0);
    EXPECT_EQ(report->text("go"), 0);
    EXPECT_EQ(report->doneLink(), 0);
    spit("html/tmp.bmp", rt_bitmap());
    EXPECT_EQ(report->setAlign(HCReport::AlignCenter), 0);
    EXPECT_EQ(report->paragraph(), 0);
    // image() takes the name by reference and replaces it with the name it registers. That one has
    // a backslash, while the page itself gets images/img0.gif with a forward slash.
    RWCString chart = "tmp.bmp";
    EXPECT_EQ(report->image(chart, "Chart \"1\"", HCReport::FramedImage), 0);
    EXPECT_EQ(chart, "images\\img0.gif");
    EXPECT_EQ(report->doneParagraph(), 0);
    EXPECT_EQ(report->done(), 0);

    // Every line break is CR LF, and the two blanks in "<FONT  COLOR" belong to the expected
    // bytes: the separating blank is written even though size digit 7 yields no SIZE.
    const std::string golden =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\r\n<HTML>\r\n<HEAD>\r\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n"
        "<TITLE>Tests &amp; &quot;Goldens&quot;</TITLE>\r\n</HEAD>\r\n"
        "<BODY BGCOLOR=\"#FFFFFF\">\r\n"
        "<TABLE WIDTH=\"100%\">\r\n<TR>\r\n<TD BGCOLOR=\"#33CCCC\" ALIGN=center><TT><B>"
        "<FONT SIZE=\"+2\">Large &lt;one&gt;</FONT></B></TT></TD>\r\n</TR>\r\n</TABLE>\r\n"
        "<TABLE WIDTH=\"100%\">\r\n<TR>\r\n<TD BGCOLOR=\"#33CCCC\" ALIGN=center><TT><B>"
        "Normal</B></TT></TD>\r\n</TR>\r\n</TABLE>\r\n"
        "<P>\r\n"
        "<B><SUB><FONT SIZE=\"+2\">sub</FONT></SUB></B>"
        "<FONT  COLOR=\"#FF0000\">red</FONT>"
        "tab&nbsp;&nbsp;&nbsp;&nbsp;line<BR>\r\nacc&#233; &#321;&#243;d&#378;"
        "<A HREF=\"help/glossary.htm#HtmlReport\">HTML Report</A>"
        "</P>"
        "<CENTER><TABLE BORDER=1 CELLSPACING=1 CELLPADDING=3>\r\n"
        "<TR>\r\n"
        "<TD ALIGN=center VALIGN=top BGCOLOR=\"#FFFFFF\" NOWRAP>a"
        "</TD>\r\n<TD>b"
        "</TD>\r\n</TR>\r\n<TR>\r\n"
        "<TD>c"
        "</TD>\r\n<TD>"
        "&nbsp;</TD>\r\n</TR>\r\n</TABLE>\r\n</CENTER>\r\n"
        "<A NAME=\"top\">"
        "<A HREF=\"p&amp;&quot;q&quot;.htm#a&lt;b\">go</A>"
        "<P ALIGN=center>\r\n"
        "<CENTER>\r\n<TABLE BORDER=3>\r\n<TR>\r\n<TD><IMG SRC=\"images/img0.gif\" "
        "ALT=\"Chart &quot;1&quot;\"></TD>\r\n</TR>\r\n</TABLE>\r\n</CENTER>\r\n"
        "</P>"
        "<HR>\r\n<ADDRESS>www.halcyra.example</ADDRESS>\r\n"
        "</BODY>\r\n</HTML>\r\n";
    EXPECT_EQ(page("main0.htm"), golden);
    // The source bitmap is removed once it has been converted to a GIF.
    EXPECT_FALSE(hr_exists(path("html/tmp.bmp")));

    const std::string file = path("html/main0.htm");
    // HTML_PARSE_NONET keeps the parser from fetching anything over the network, and the other two
    // options silence its messages. The checks below judge the resulting tree instead.
    htmlDocPtr doc = htmlReadFile(file.c_str(), nullptr,
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(hr_select(doc, "//title"), std::vector<std::string>{"Tests & \"Goldens\""});
    // BORDER=1 singles out the data table: the heading tables have no border attribute and the
    // frame around the chart has BORDER=3.
    EXPECT_EQ(hr_select(doc, "//table[@border='1']//tr").size(), 2u);
    // The fourth cell is the empty one. Its &nbsp; comes back from the parser as U+00A0, which is
    // C2 A0 in UTF-8.
    EXPECT_EQ(hr_select(doc, "//table[@border='1']//td"),
              (std::vector<std::string>{"a", "b", "c", "\xC2\xA0"}));
    const std::vector<std::string> paragraphs = hr_select(doc, "//p");
    ASSERT_FALSE(paragraphs.empty());
    EXPECT_NE(paragraphs[0].find("tab\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0line"), std::string::npos);
    EXPECT_NE(paragraphs[0].find("acc\xC3\xA9 \xC5\x81\xC3\xB3" "d\xC5\xBA"), std::string::npos);
    EXPECT_EQ(hr_select(doc, "//p[1]/br").size(), 1u);
    EXPECT_EQ(hr_select(doc, "//a/@href"),
              (std::vector<std::string>{"help/glossary.htm#HtmlReport", "p&\"q\".htm#a<b"}));
    EXPECT_EQ(hr_select(doc, "//a/@name"), std::vector<std::string>{"top"});
    EXPECT_EQ(hr_select(doc, "//img/@alt"), std::vector<std::string>{"Chart \"1\""});
    // Every picture and every local link is there.
    for (const std::string &src : hr_select(doc, "//img/@src"))
        EXPECT_TRUE(hr_exists(path("html/" + src))) << src;
    // Taken by value because the fragment is cut off below. The glossary file exists because
    // start() puts it into the report directory.
    for (std::string href : hr_select(doc, "//a/@href")) {
        href = href.substr(0, href.find('#'));
        EXPECT_TRUE(hr_exists(path("html/" + href))) << href;
    }
    xmlFreeDoc(doc);

    // The outline: the page with its file and its picture.
    RWCString f;
    // The indexes are section, page and file. File 0 of a page is the page itself and its pictures
    // follow in the order they were registered.
    report->getSectionArray()->getPathOfFile(0, 0, 0, f);
    EXPECT_EQ(f, "main0.htm");
    report->getSectionArray()->getPathOfFile(0, 0, 1, f);
    EXPECT_EQ(f, "images\\img0.gif");
}

// Page names: four letters of the section, numbered when earlier sections
// share them, then the lowest free number.
TEST_F(HtmlReportTest, PageNamesFollowTheSections)
{
    // The five sections added here come after five that the report already has, so "Evaluation 2"
    // is section 5 and "ab" is section 9.
    HCReportSectionArray *s = report->getSectionArray();
    for (const char *name : {"Evaluation 2", "Evaluation 3", "Evaluation 4", "Evaluation 5", "ab"})
        s->addSection(name);
    // Section 5 shares "eval" with one earlier section, so it is cut to "eva", then takes the
    // count 1 and page number 0: eva10.htm. Section 8 has four namesakes and gives eva40.htm. "ab"
    // is padded with underscores to four characters. The order of the rows matters, as the second
    // page of sections 0 and 3 must get number 1.
    struct {
        short section;
        const char *file;
    } cases[] = {{0, "main0.htm"}, {0, "main1.htm"}, {1, "stud0.htm"}, {2, "unde0.htm"},
                 {3, "eval0.htm"}, {4, "data0.htm"}, {5, "eva10.htm"}, {6, "eva20.htm"},
                 {7, "eva30.htm"}, {8, "eva40.htm"}, {9, "ab__0.htm"}, {3, "eval1.htm"}};
    for (const auto &c : cases) {
        ASSERT_EQ(report->start(c.section, "P", ""), 0) << c.file;
        EXPECT_EQ(report->getCurrentFileName(), c.file);
        EXPECT_EQ(report->done(), 0);
        EXPECT_TRUE(hr_exists(path(std::string("html/") + c.file)));
    }
    // Ten and more earlier namesakes: two letters and the three-letter
    // count.
    for (int i = 0; i < 7; ++i)
        s->addSection("Evaluation x");
    // The last section is number 16. Its earlier namesakes are sections 3, 5 to 8 and 10 to 15,
    // eleven in all, so the name is "ev", then 11, then page number 0.
    const short last = static_cast<short>(s->getNumberOfSections() - 1);
    ASSERT_EQ(report->start(last, "P", ""), 0);
    EXPECT_EQ(report->getCurrentFileName(), "ev110.htm");
    EXPECT_EQ(report->done(), 0);
}

// With every number up to 9,999 taken in a section, no name is free: -1
// and the page is not kept.
TEST_F(HtmlReportTest, PageNamesStopAt9999)
{
    // The section's pages are laid out in one piece: appending ten
    // thousand of them one by one would only slow the test.
    HCReportSectionArray *s = report->getSectionArray();
    // Page numbers start at 0 and the maximum is itself usable, hence one element more than the
    // maximum.
    HCReportPageArray full(HC_REPORT_MAX_PAGE_NUMBER + 1);
    for (unsigned k = 0; k <= HC_REPORT_MAX_PAGE_NUMBER; ++k) {
        full(k).name = "P";
        // Only the file name in the outline marks a number as taken. None of these pages is
        // written to disk, so the failure below comes from the section array and not from existing
        // files.
        full(k).files = HCStringArray(1, RWCString(("stud" + std::to_string(k) + ".htm").c_str()));
    }
    (*s)[1].pages = std::move(full);
    // The count is compared before and after the failed start() to show that the rejected page
    // does not stay in the outline.
    const short pages = s->getNumberOfPages(1);
    EXPECT_EQ(report->start(1, "One more", ""), -1);
    EXPECT_EQ(s->getNumberOfPages(1), pages);
    EXPECT_FALSE(hr_exists(path("html/stud10000.htm")));
    EXPECT_FALSE(hr_exists(path("html/stud1000.htm")));
    // Freeing one number gives it out again.
    s->delPage(1, 1234);
    // Element k was given the name stud<k>.htm, so deleting page 1234 frees exactly that number,
    // and the search for the lowest free one must find it.
    ASSERT_EQ(report->start(1, "One more", ""), 0);
    EXPECT_EQ(report->getCurrentFileName(), "stud1234.htm");
    EXPECT_EQ(report->done(), 0);
}

// A chart bitmap takes the first free GIF number; the bitmap goes; other
// names are registered as they are.
TEST_F(HtmlReportTest, ImagesAreNumberedConvertedAndRegistered)
{
    ASSERT_EQ(report->start(3, "Charts", ""), 0);
    // Dummy files are enough to occupy numbers 0 and 1: image numbers are judged by what lies in
    // html/images, unlike page numbers, which come from the outline.
    spit("html/images/img0.gif", "x");
    spit("html/images/img1.gif", "x");
    spit("html/tmp.bmp", rt_bitmap());
    RWCString name = "tmp.bmp";
    const long before = pageSize("eval0.htm");
    EXPECT_EQ(report->image(name, "", HCReport::FramedImage), 0);
    EXPECT_EQ(name, "images\\img2.gif");
    EXPECT_FALSE(hr_exists(path("html/tmp.bmp")));
    EXPECT_TRUE(hr_exists(path("html/images/img2.gif")));

    // The extension is recognised in capitals too. The style value 1 is not accepted, but only
    // after the bitmap has been converted and registered, so the call returns -1 while img3.gif
    // stays in the outline.
    spit("html/CHART.BMP", rt_bitmap());
    RWCString upper = "CHART.BMP";
    EXPECT_EQ(report->image(upper, "", static_cast<HCReport::imageStyle>(1)), -1);
    // The name comes back without its folder here, whereas the outline holds images\img3.gif, as
    // the list at the end of the test shows.
    EXPECT_EQ(upper, "img3.gif"); // registered, nothing written

    // A name that is not a bitmap is neither converted nor renamed, and no such file is needed on
    // disk. The page still refers to it under images/.
    RWCString plain = "logo.gif";
    EXPECT_EQ(report->image(plain, "", HCReport::FramedImage), 0);
    EXPECT_EQ(plain, "logo.gif");

    // The content fails to convert. The name is left as it was and nothing is registered, but the
    // bitmap file is removed all the same.
    spit("html/bad.bmp", "BMnot a bitmap");
    RWCString bad = "bad.bmp";
    EXPECT_EQ(report->image(bad, "alt", HCReport::FramedImage), -1);
    EXPECT_EQ(bad, "bad.bmp");
    EXPECT_FALSE(hr_exists(path("html/bad.bmp")));
    const long after = pageSize("eval0.htm");
    EXPECT_EQ(report->done(), 0);

    std::string text = page("eval0.htm");
    EXPECT_NE(text.find("<IMG SRC=\"images/img2.gif\">"), std::string::npos);
    EXPECT_NE(text.find("<IMG SRC=\"images/logo.gif\">"), std::string::npos);
    EXPECT_EQ(text.find("img3.gif"), std::string::npos);
    EXPECT_GE(after, before);
    std::vector<std::string> files;
    RWCString f;
    for (short k = 0; k < report->getSectionArray()->getNumberOfFiles(3, 0); ++k) {
        report->getSectionArray()->getPathOfFile(3, 0, k, f);
        files.push_back(f.str());
    }
    // The order is that of the image() calls, with the page first. The failed bad.bmp does not
    // appear.
    EXPECT_EQ(files, (std::vector<std::string>{"eval0.htm", "images\\img2.gif", "images\\img3.gif",
                                               "logo.gif"}));
}

// When every image number is taken the bitmap is not converted: -1, the
// bitmap goes, nothing is registered.
TEST_F(HtmlReportTest, ImageNumbersAreBounded)
{
    EXPECT_EQ(HC_REPORT_IMAGE_NUMBERS, 100000);
    // Lowering the limit to 2 lets two files, numbers 0 and 1, fill the range, instead of the
    // hundred thousand that the constant allows.
    report->imageNumbers_ = 2;
    ASSERT_EQ(report->start(0, "Full", ""), 0);
    spit("html/images/img0.gif", "x");
    spit("html/images/img1.gif", "x");
    spit("html/tmp.bmp", rt_bitmap());
    RWCString name = "tmp.bmp";
    EXPECT_EQ(report->image(name, "", HCReport::FramedImage), -1);
    EXPECT_FALSE(hr_exists(path("html/tmp.bmp")));
    EXPECT_FALSE(hr_exists(path("html/images/img2.gif")));
    // The one file left is the page itself.
    EXPECT_EQ(report->getSectionArray()->getNumberOfFiles(0, 0), 1);
    EXPECT_EQ(report->done(), 0);
}

TEST_F(HtmlReportTest, TextEscaping)
{
    // In the fourth row E9 80 could begin a UTF-8 sequence, but FF never occurs in UTF-8, so the
    // whole string is read as code page 1252, where 80 is the euro sign, U+20AC or 8364. The
    // "&amp;" row shows that existing entities are not recognised: text must be escaped once only.
    struct {
        const char *in, *out;
    } cases[] = {
        {"plain", "plain"},
        {"\t\n", "&nbsp;&nbsp;&nbsp;&nbsp;<BR>\r\n"},
        {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
        {"\xE9\x80\xFF", "&#233;&#8364;&#255;"},                      // code page 1252
        {"Z\xC3\xBCrich \xCE\x91\xCE\xB8", "Z&#252;rich &#913;&#952;"}, // UTF-8
        {"\xF0\x9F\x98\x80", "&#128512;"},
        {"cr\rstays", "cr\rstays"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const auto &c : cases) {
        RWCString s = c.in;
        // parseText() and parseName() rewrite the string in place, so each row works on its own
        // copy.
        EXPECT_EQ(HCHtmlReport::parseText(s), 0);
        EXPECT_EQ(s, c.out) << c.in;
    }
    // Names in attributes: plain names stay as they read, in UTF-8; the four
    // characters that would end or break the attribute are escaped.
    struct {
        // Unlike parseText(), characters beyond ASCII stay as UTF-8 bytes instead of becoming
        // numeric references, and a tab stays a tab.
        const char *in, *out;
    } names[] = {{"help/glossary.htm", "help/glossary.htm"},
                 {"Top5View", "Top5View"},
                 {"a b\t\xE9.htm", "a b\t\xC3\xA9.htm"},                     // 1252 into UTF-8
                 {"\xCE\x91\xCE\xB8.htm", "\xCE\x91\xCE\xB8.htm"},
                 {"x\"><script>&", "x&quot;&gt;&lt;script&gt;&amp;"}};
    for (const auto &c : names) {
        RWCString s = c.in;
        EXPECT_EQ(HCHtmlReport::parseName(s), 0);
        EXPECT_EQ(s, c.out);
    }
    // An empty fragment leaves out the "#" as well, and anchor() escapes its name like a link
    // target.
    EXPECT_EQ(body([&] {
                  report->link("a.htm", "");
                  report->doneLink();
                  report->anchor("n\"1");
              }),
              "<A HREF=\"a.htm\"></A><A NAME=\"n&quot;1\">");
}

// Text styles: tags in their order, sizes, colours and the blank between
// them, superscript only without subscript; an empty text writes nothing.
TEST_F(HtmlReportTest, TextStyles)
{
    // The low five bits nest B, I, U, TT and STRIKE, closed in reverse. With 0x20 and 0x40 both
    // set, SUB wins. The third hex digit from the right is the size (1 gives -1, 4 gives +1, 7
    // none) and the top digit the colour (F none). Any value in these two digits writes a FONT
    // tag, even an empty one, and a blank goes between them when both are nonzero.
    struct {
        unsigned short style;
        const char *piece;
    } cases[] = {
        {0x0000, "x"},
        {0x001F, "<B><I><U><TT><STRIKE>x</STRIKE></TT></U></I></B>"},
        {0x0040, "<SUP>x</SUP>"},
        {0x0060, "<SUB>x</SUB>"},
        {0x0100, "<FONT SIZE=\"-1\">x</FONT>"},
        {0x0300, "<FONT SIZE=\"-3\">x</FONT>"},
        {0x0600, "<FONT SIZE=\"+3\">x</FONT>"},
        {0x0700, "<FONT >x</FONT>"},
        {0xE000, "<FONT COLOR=\"#FFFF00\">x</FONT>"},
        {0x1400, "<FONT SIZE=\"+1\" COLOR=\"#000000\">x</FONT>"},
        {0xF000, "<FONT >x</FONT>"},
        {0x0521, "<B><SUB><FONT SIZE=\"+2\">x</FONT></SUB></B>"},
        {0x9700, "<FONT  COLOR=\"#FF0000\">x</FONT>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(body([&] {
                      report->setTextStyle(c.style);
                      report->text("x");
                  }),
                  c.piece)
            << std::hex << c.style;
    }
    // An empty text must not even write the tags of the style in force.
    EXPECT_EQ(body([&] {
                  report->setTextStyle(0x0521);
                  EXPECT_EQ(report->text(""), 0);
              }),
              "");
    // With no page open nothing can be written.
    EXPECT_EQ(report->text("x"), -1);
    // An empty text succeeds without an open page because there is nothing to write. Everything
    // else that writes gets -1.
    EXPECT_EQ(report->text(""), 0);
    EXPECT_EQ(report->paragraph(), -1);
}

// Tables: the five-number form, the cell attributes and styles, the flags
// that close an empty cell with a non-breaking space, and the alignments.
TEST_F(HtmlReportTest, TablesCellsAndAlignments)
{
    // -1 leaves an attribute out, but -3 is written as it stands. Width and percent exclude each
    // other: with 10 and 50 both given, neither is written.
    struct {
        short border, spacing, padding, width, percent;
        const char *start;
    } tables[] = {
        {-1, -1, -1, -1, -1, "<TABLE>\r\n"},
        {0, 2, -3, 400, -1, "<TABLE BORDER=0 CELLSPACING=2 CELLPADDING=-3 WIDTH=400>\r\n"},
        {-1, -1, -1, -1, 50, "<TABLE WIDTH=\"50%\">\r\n"},
        {-1, -1, -1, 10, 50, "<TABLE>\r\n"},
    };
    const std::string tail = "<TR>\r\n<TD>&nbsp;</TD>\r\n</TR>\r\n</TABLE>\r\n";
    for (const auto &t : tables) {
        EXPECT_EQ(body([&] {
                      report->table(t.border, t.spacing, t.padding, t.width, t.percent);
                      report->newRow();
                      report->newCell(HCReport::PlainCell);
                      report->doneTable();
                  }),
                  t.start + tail);
    }
    // The lowest two bits are the vertical alignment, 1 top and 3 bottom. The next three are the
    // horizontal one, 2 centred and 3 right: 0x0C gives right but 0x1C gives nothing. In 0xB00B, B
    // at the top is blue and the low 0x0B is 8 + 3, centred and bottom.
    struct {
        unsigned short style;
        const char *cell;
    } cells[] = {
        {0x0001, "<TD VALIGN=top>"},      {0x0002, "<TD>"},
        {0x0003, "<TD VALIGN=bottom>"},   {0x0004, "<TD>"},
        {0x0008, "<TD ALIGN=center>"},    {0x000C, "<TD ALIGN=right>"},
        {0x001C, "<TD>"},                 {0x0020, "<TD NOWRAP>"},
        {0xB00B, "<TD ALIGN=center VALIGN=bottom BGCOLOR=\"#0000FF\">"},
        {0xF000, "<TD>"},
    };
    for (const auto &c : cells) {
        EXPECT_EQ(body([&] {
                      report->table(HCReport::PlainTable);
                      report->newRow();
                      report->setCellStyle(c.style);
                      report->newCell(HCReport::PlainCell);
                      report->text("v");
                      report->doneTable();
                  }),
                  std::string("<TABLE>\r\n<TR>\r\n") + c.cell + "v</TD>\r\n</TR>\r\n</TABLE>\r\n")
            << std::hex << c.style;
    }
    EXPECT_EQ(body([&] {
                  report->setAlign(HCReport::AlignRight);
                  report->table(HCReport::PlainTable);
                  report->newRow();
                  // The arguments are width, height, row span and column span, though COLSPAN is
                  // written before ROWSPAN. Here too -1 leaves an attribute out, as in the second
                  // cell.
                  report->newCell(5, 6, 7, 8);
                  report->newRow();
                  report->newCell(-1, -1, 2, -1);
                  report->text("t");
                  report->doneTable();
                  report->paragraph();
              }),
              "<DIV ALIGN=left><TABLE>\r\n<TR>\r\n<TD WIDTH=5 HEIGHT=6 COLSPAN=8 ROWSPAN=7>"
              "&nbsp;</TD>\r\n</TR>\r\n<TR>\r\n<TD ROWSPAN=2>t</TD>\r\n</TR>\r\n</TABLE>\r\n"
              "</DIV>\r\n<P ALIGN=right>\r\n");
    // Values outside the lists: -1 and nothing written.
    EXPECT_EQ(body([&] {
                  report->table(HCReport::PlainTable);
                  report->newRow();
                  report->newCell(HCReport::PlainCell);
                  // Alignment 4 is outside the list and is only noticed when something uses it.
                  // The failing doneTable() writes neither &nbsp; nor closing tags, so the
                  // expected text stops inside the cell. Definitions run from 0 to 34, hence the
                  // two values just beyond.
                  report->setAlign(static_cast<HCReport::alignment>(4));
                  EXPECT_EQ(report->paragraph(), -1);
                  EXPECT_EQ(report->table(HCReport::PlainTable), -1);
                  EXPECT_EQ(report->doneTable(), -1);
                  EXPECT_EQ(report->table(static_cast<HCReport::tableStyle>(2)), -1);
                  EXPECT_EQ(report->newCell(static_cast<HCReport::cellStyle>(1)), -1);
                  EXPECT_EQ(report->heading("h", static_cast<HCReport::headingStyle>(2)), -1);
                  EXPECT_EQ(report->definition(static_cast<HCReport::definitionList>(35)), -1);
                  EXPECT_EQ(report->definition(static_cast<HCReport::definitionList>(-1)), -1);
              }),
              "<TABLE>\r\n<TR>\r\n<TD>");
}

// definition() writes the link and puts the text inside it in the current style, here italic. The
// anchor and the visible text are separate: items 0 and 1 share the anchor Study but differ in
// capitals.
TEST_F(HtmlReportTest, GlossaryEntries)
{
    struct {
        int item;
        const char *anchor, *text;
    } cases[] = {{0, "Study", "study"},          {1, "Study", "Study"},
                 {12, "NoPrediction", "no prediction"}, {19, "Top5View", "Top 5 View"},
                 {26, "Cluster", "clusters"},     {34, "Count", "Count"}};
    for (const auto &c : cases) {
        EXPECT_EQ(body([&] {
                      report->setTextStyle(0x0002);
                      EXPECT_EQ(report->definition(static_cast<HCReport::definitionList>(c.item)), 0);
                  }),
                  std::string("<A HREF=\"help/glossary.htm#") + c.anchor + "\"><I>" + c.text +
                      "</I></A>");
    }
    // Covers the whole list, so that no item in range comes out empty.
    for (int item = 0; item <= 34; ++item)
        EXPECT_NE(body([&] { report->definition(static_cast<HCReport::definitionList>(item)); }), "");
    EXPECT_EQ(slurp("html/help/glossary.htm"), glossaryText);
}

// The report directory is worked out from where the study lies at every
// start: a stored directory of another place is not written into.
TEST_F(HtmlReportTest, MovedStudyWritesIntoItsOwnDirectory)
{
    // Stands for a path stored while the study lay elsewhere. start() must replace it, not try to
    // create it.
    report->setReportPath("/nonexistent/old/place/html/");
    ASSERT_EQ(report->start(0, "Here", ""), 0);
    EXPECT_EQ(report->getReportPath(), (dir + "/html/").c_str());
    EXPECT_EQ(report->done(), 0);
    EXPECT_TRUE(hr_exists(path("html/main0.htm")));

    // The study moves: the next page follows it.
    std::string moved = dir + "/moved";
    mkdir(moved.c_str(), 0755);
    ASSERT_EQ(study.setPath(moved.c_str()), 0);
    ASSERT_EQ(report->start(0, "There", ""), 0);
    EXPECT_EQ(report->getReportPath(), (moved + "/html/").c_str());
    EXPECT_EQ(report->done(), 0);
    // The number goes on from main0.htm although the new directory holds no page yet, because
    // taken numbers come from the outline. The glossary is put into the new directory as well.
    EXPECT_TRUE(hr_exists(moved + "/html/main1.htm"));
    EXPECT_TRUE(hr_exists(moved + "/html/help/glossary.htm"));
}

// A directory that cannot be made: 586 with its path, the report path
// stays unset, and the next start tries again.
TEST_F(HtmlReportTest, DirectoryFailureIsRecordedAndRetried)
{
    // The html folder is made by hand so that a plain file can sit where the help folder should
    // go, which makes creating that folder fail.
    mkdir(path("html").c_str(), 0755);
    spit("html/help", "a file where the folder goes");
    EXPECT_EQ(report->start(0, "P", ""), -1);
    ASSERT_NE(report->getError(), nullptr);
    EXPECT_EQ(report->getError()->getErrorId(), 586u);
    EXPECT_EQ(report->getError()->getPlace(), 1u);
    EXPECT_EQ(report->getError()->getText(), (dir + "/html/help").c_str());
    EXPECT_EQ(report->getReportPath(), "");
    // The images folder is made even though the help folder fails, so the retry has to cope with a
    // directory that is already partly there.
    EXPECT_TRUE(hr_exists(path("html/images")));
    EXPECT_EQ(report->getSectionArray()->getNumberOfPages(0), 0);

    // Once the obstacle is gone the same report must succeed, which proves that the failure is not
    // remembered as final.
    unlink(path("html/help").c_str());
    ASSERT_EQ(report->start(0, "P", ""), 0);
    EXPECT_EQ(report->done(), 0);
    EXPECT_EQ(slurp("html/help/glossary.htm"), glossaryText);

    // This report is never added to a study, so it has no place to derive its directory from. It
    // also has no owner, which is why the test destroys it itself.
    RtReport *loose = RtReport::make();
    loose->setHelpFilesDir(path("helpsrc").c_str());
    loose->getSectionArray()->addSection("S");
    EXPECT_EQ(loose->start(0, "P", ""), -1);
    ASSERT_NE(loose->getError(), nullptr);
    EXPECT_EQ(loose->getError()->getErrorId(), 577u);
    EXPECT_EQ(loose->getError()->getDetail(), 160);
    EXPECT_EQ(loose->getError()->getText(), "pStudy");
    HCObject::destroy(loose);
}

// The destructor finishes an open page.
TEST_F(HtmlReportTest, DestroyingFinishesTheOpenPage)
{
    RtReport *other = RtReport::make();
    long id = -1;
    ASSERT_EQ(study.addReport(other, id), 0);
    other->getSectionArray()->addSection("Main");
    other->setHelpFilesDir(path("helpsrc").c_str());
    ASSERT_EQ(other->start(0, "Open", "open.htm"), 0);
    other->text("left open");
    // The report is taken out of the study first, so that the study does not keep a pointer to an
    // object about to be destroyed.
    study.remove(other);
    HCObject::destroy(other);
    const std::string text = page("open.htm");
    EXPECT_NE(text.find("left open<HR>\r\n<ADDRESS>"), std::string::npos);
    // 18 is the length of the expected ending: 7 characters for each of the two tags and 2 for
    // each CR LF.
    EXPECT_EQ(text.substr(text.size() - 18), "</BODY>\r\n</HTML>\r\n");
}

} // namespace
