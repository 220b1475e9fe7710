// The report base: the outline and its copies, putting a report into a
// study, the template settings, the page cycle with and without a
// template, and the stored form.
#include "report_test_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Sections, pages and files of an outline, one text per file, as
// "section/page/file".
std::vector<std::string> rp_flatten(const HCReportSectionArray &a)
{
    std::vector<std::string> out;
    RWCString s, p, f;
    for (short i = 0; i < a.getNumberOfSections(); ++i) {
        a.getNameOfSection(i, s);
        out.push_back(s.str());
        for (short j = 0; j < a.getNumberOfPages(i); ++j) {
            a.getNameOfPage(i, j, p);
            out.push_back(s.str() + "/" + p.str());
            for (short k = 0; k < a.getNumberOfFiles(i, j); ++k) {
                a.getPathOfFile(i, j, k, f);
                out.push_back(s.str() + "/" + p.str() + "/" + f.str());
            }
        }
    }
    return out;
}

// The access mode of this process's open descriptor of path: O_RDONLY,
// O_WRONLY or O_RDWR; -1 when the path is not open.
int rp_openMode(const std::string &path)
{
    char want[PATH_MAX];
    if (!realpath(path.c_str(), want))
        return -1;
    DIR *d = opendir("/proc/self/fd");
    int mode = -1;
    while (dirent *e = d ? readdir(d) : nullptr) {
        char link[PATH_MAX];
        std::string fdPath = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(fdPath.c_str(), link, sizeof link - 1);
        if (n <= 0)
            continue;
        link[n] = 0;
        if (std::string(link) != want)
            continue;
        std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
        std::string key;
        while (info >> key)
            if (key == "flags:") {
                std::string octal;
                info >> octal;
                mode = static_cast<int>(std::stol(octal, nullptr, 8)) & O_ACCMODE;
            }
    }
    if (d)
        closedir(d);
    return mode;
}

class ReportTest : public ReportTestEnv {};

TEST(ReportOutline, SectionsPagesAndFilesKeepTheirOrder)
{
    HCReportSectionArray a;
    EXPECT_EQ(a.getNumberOfSections(), 0);
    EXPECT_EQ(a.addSection("One"), 0);
    EXPECT_EQ(a.addSection("Two"), 1);
    EXPECT_EQ(a.addSection("Three"), 2);
    EXPECT_EQ(a.addPage(1, "p0"), 0);
    EXPECT_EQ(a.addPage(1, "p1"), 1);
    EXPECT_EQ(a.addFile(1, 0, "a.htm"), 0);
    EXPECT_EQ(a.addFile(1, 0, "images\\img0.gif"), 1);
    EXPECT_EQ(a.addFile(1, 1, "b.htm"), 0);
    EXPECT_EQ(rp_flatten(a), (std::vector<std::string>{"One", "Two", "Two/p0", "Two/p0/a.htm",
                                                        "Two/p0/images\\img0.gif", "Two/p1",
                                                        "Two/p1/b.htm", "Three"}));
    EXPECT_EQ(a.swapPages(1, 0, 1), 0);
    EXPECT_EQ(a.swapSections(0, 2), 0);
    EXPECT_EQ(rp_flatten(a), (std::vector<std::string>{"Three", "Two", "Two/p1", "Two/p1/b.htm",
                                                        "Two/p0", "Two/p0/a.htm",
                                                        "Two/p0/images\\img0.gif", "One"}));
    EXPECT_EQ(a.delPage(1, 0), 0);
    EXPECT_EQ(a.delSection(0), 0);
    EXPECT_EQ(rp_flatten(a), (std::vector<std::string>{"Two", "Two/p0", "Two/p0/a.htm",
                                                        "Two/p0/images\\img0.gif", "One"}));
}

// An index that does not exist raises the bounds error and changes
// nothing.
TEST(ReportOutline, IndicesOutOfRangeRaiseTheBoundsError)
{
    HCReportSectionArray a;
    a.addSection("Main");
    a.addPage(0, "p");
    const std::vector<std::string> before = rp_flatten(a);
    RWCString name;
    EXPECT_THROW(a.addPage(1, "x"), RWBoundsErr);
    EXPECT_THROW(a.addPage(-1, "x"), RWBoundsErr);
    EXPECT_THROW(a.addFile(0, 1, "x"), RWBoundsErr);
    EXPECT_THROW(a.delSection(1), RWBoundsErr);
    EXPECT_THROW(a.delPage(0, 1), RWBoundsErr);
    EXPECT_THROW(a.swapSections(0, 1), RWBoundsErr);
    EXPECT_THROW(a.swapPages(0, 0, 1), RWBoundsErr);
    EXPECT_THROW(a.getNameOfSection(2, name), RWBoundsErr);
    EXPECT_THROW(a.getPathOfFile(0, 0, 0, name), RWBoundsErr);
    EXPECT_THROW(a.getNumberOfPages(3), RWBoundsErr);
    EXPECT_EQ(rp_flatten(a), before);
}

// Copies are deep: changing the copy leaves the original alone.
TEST(ReportOutline, CopiesAreDeep)
{
    HCReportSectionArray a;
    a.addSection("S");
    a.addPage(0, "P");
    a.addFile(0, 0, "f.htm");
    HCReportSectionArray copy(&a);
    EXPECT_EQ(rp_flatten(copy), rp_flatten(a));
    copy.addFile(0, 0, "g.htm");
    copy.addSection("T");
    EXPECT_EQ(rp_flatten(a), (std::vector<std::string>{"S", "S/P", "S/P/f.htm"}));
    HCReportSectionArray empty(nullptr);
    EXPECT_EQ(empty.getNumberOfSections(), 0);
}

TEST(ReportOutline, StandardSectionNames)
{
    const char *names[] = {"Main", "Study Definition", "Understanding Views", "Evaluation Views",
                           "Data Distribution Summary"};
    RWCString name;
    for (long k = 0; k < 5; ++k) {
        EXPECT_EQ(HCReport::getReportSectionStringFromEnum(static_cast<HCReport::reportSection>(k), name), 0);
        EXPECT_EQ(name, names[k]);
    }
    name = "kept";
    for (long k : {-1L, 5L, 100L})
        EXPECT_EQ(HCReport::getReportSectionStringFromEnum(static_cast<HCReport::reportSection>(k), name), -1);
    EXPECT_EQ(name, "kept");
}

TEST(ReportOutline, ParseFilenameKeepsLettersAndDigits)
{
    struct {
        const char *in, *out;
    } cases[] = {{"Main", "main"}, {"Study Definition", "study_definition"}, {"a.b-c/9", "a_b_c_9"},
                 {"", ""},         {"\xE9t\xE9", "_t_"},                  {"AB  ", "ab__"}};
    for (const auto &c : cases) {
        RWCString s = c.in;
        EXPECT_EQ(HCReport::parseFilename(s), 0);
        EXPECT_EQ(s, c.out);
    }
}

TEST_F(ReportTest, InsertedReportHasTheStandardSectionsAndTheDefaultTag)
{
    EXPECT_EQ(report->getId(), 0x1060000);
    EXPECT_EQ(report->getName(), "HtmlReport");
    EXPECT_EQ(study.getReport("HtmlReport"), report);
    EXPECT_EQ(rp_flatten(*report->getSectionArray()),
              (std::vector<std::string>{"Main", "Study Definition", "Understanding Views",
                                        "Evaluation Views", "Data Distribution Summary"}));
    RWCString tag;
    EXPECT_EQ(report->getTemplateTag(tag), -1); // no template yet
    report->setHasTemplate(1);
    EXPECT_EQ(report->getTemplateTag(tag), 0);
    EXPECT_EQ(tag, "***HALCYRA***");

    // Refused: an empty name, a null study; the report stays outside.
    RtReport *other = RtReport::make();
    EXPECT_EQ(other->insertReportInStudy(&study, ""), -1);
    EXPECT_EQ(other->insertReportInStudy(nullptr, "x"), -1);
    EXPECT_EQ(other->getStudy(), nullptr);
    EXPECT_EQ(other->getSectionArray()->getNumberOfSections(), 0);
    HCObject::destroy(other);
}

TEST_F(ReportTest, TemplateGettersAnswerOnlyWithTheFlagSet)
{
    report->setTemplateFile("t.htm");
    report->setTemplateTag("<!--X-->");
    RWCString file = "untouched", tag = "untouched";
    EXPECT_EQ(report->getTemplateFile(file), -1);
    EXPECT_EQ(report->getTemplateTag(tag), -1);
    EXPECT_EQ(file, "untouched");
    EXPECT_EQ(tag, "untouched");
    report->setHasTemplate(2);
    EXPECT_EQ(report->getHasTemplate(), 2);
    EXPECT_EQ(report->getTemplateFile(file), 0);
    EXPECT_EQ(report->getTemplateTag(tag), 0);
    EXPECT_EQ(file, "t.htm");
    EXPECT_EQ(tag, "<!--X-->");
}

TEST_F(ReportTest, OwnOutlineCopyAndReplacement)
{
    HCReportSectionArray *copy = report->getCopyOfSectionArray();
    ASSERT_NE(copy, report->getSectionArray());
    copy->delSection(0);
    EXPECT_EQ(report->getSectionArray()->getNumberOfSections(), 5);
    EXPECT_EQ(report->setSectionArray(copy), 0);
    EXPECT_EQ(report->getSectionArray(), copy);
    EXPECT_EQ(report->getSectionArray()->getNumberOfSections(), 4);
    EXPECT_EQ(report->setSectionArray(copy), 0); // its own: nothing changes
    EXPECT_EQ(report->getSectionArray()->getNumberOfSections(), 4);
    EXPECT_EQ(report->setSectionArray(nullptr), -1);
    EXPECT_EQ(report->getSectionArray(), copy);
}

// start() refuses without a help-files directory (creating nothing) and
// while a page is open; done() with no page open still resets the styles.
TEST_F(ReportTest, StartAndDoneRules)
{
    report->setHelpFilesDir("");
    EXPECT_EQ(report->start(0, "Title", ""), -1);
    struct stat st;
    EXPECT_NE(stat(path("html").c_str(), &st), 0);
    EXPECT_EQ(report->getSectionArray()->getNumberOfPages(0), 0);

    report->setHelpFilesDir(path("helpsrc").c_str());
    ASSERT_EQ(report->start(0, "Index", "index.htm"), 0);
    EXPECT_EQ(report->getCurrentFileName(), "index.htm");
    EXPECT_EQ(report->start(0, "Second", ""), -1);
    EXPECT_EQ(report->getCurrentFileName(), "index.htm");
    EXPECT_EQ(report->getSectionArray()->getNumberOfPages(0), 1);
    EXPECT_EQ(report->isOpen(), 1);
    EXPECT_EQ(report->done(), 0);
    EXPECT_EQ(report->isOpen(), 0);
    EXPECT_EQ(stat(path("html/index.htm").c_str(), &st), 0);
    EXPECT_EQ(slurp("html/help/glossary.htm"), glossaryText);

    report->setTextStyle(0x0521);
    report->setCellStyle(0x9029);
    report->setAlign(HCReport::AlignCenter);
    report->setPageStyle(static_cast<HCReport::pageStyle>(3));
    EXPECT_EQ(report->done(), 0);
    EXPECT_EQ(report->getTextStyle(), 0);
    EXPECT_EQ(report->getCellStyle(), 0);
    EXPECT_EQ(report->getAlign(), HCReport::AlignNone);
    EXPECT_EQ(report->getPageStyle(), HCReport::WhitePage);

    // A section that does not exist: -1, nothing registered.
    EXPECT_EQ(report->start(9, "Nowhere", ""), -1);
    EXPECT_EQ(report->start(-1, "Nowhere", ""), -1);
    EXPECT_EQ(report->isOpen(), 0);
}

// A page file that cannot be created: 587 with the page path; the page
// stays registered.
TEST_F(ReportTest, PageThatCannotBeCreatedRecords587)
{
    EXPECT_EQ(report->start(1, "Lost", "no/such/dir.htm"), -1);
    ASSERT_NE(report->getError(), nullptr);
    EXPECT_EQ(report->getError()->getErrorId(), 587u);
    EXPECT_EQ(report->getError()->getPlace(), 1u);
    EXPECT_EQ(report->getError()->getText(), (dir + "/html/no/such/dir.htm").c_str());
    EXPECT_EQ(report->getSectionArray()->getNumberOfPages(1), 1);
    EXPECT_EQ(report->isOpen(), 0);
}

// Templates: the page holds the template's bytes ahead of the tag, then
// the body, the common footer and the template's bytes after the tag,
// wherever the tag lies against the 8,192-byte blocks.
TEST_F(ReportTest, TemplateTagInTheFirstBlockAcrossTheBoundaryAndAtTheEnd)
{
    const std::string tag = "***HALCYRA***";
    const std::string footer = "<HR>\r\n<ADDRESS>www.halcyra.example</ADDRESS>\r\n";
    struct Case {
        const char *what;
        std::string before, after;
    } cases[] = {
        {"first block", "<HTML><BODY>", "</BODY></HTML>\n"},
        {"across the boundary", std::string(8192 - 5, 'a'), std::string(100, 'z')},
        {"ends on the boundary", std::string(8192 - tag.size(), 'b'), "tail"},
        {"starts on the boundary", std::string(8192, 'c'), "tail"},
        {"at the very end", std::string(20000, 'd'), ""},
        {"after a false start", "**HALCYRA**" + std::string(9000, 'e') + "***HALCYR", "x" + tag},
    };
    report->setHasTemplate(1);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "tpl" + std::to_string(n) + ".htm";
        spit(name, c.before + tag + c.after);
        report->setTemplateFile(path(name).c_str());
        std::string pageName = "page" + std::to_string(n++) + ".htm";
        ASSERT_EQ(report->start(0, "T", pageName.c_str()), 0);
        EXPECT_EQ(report->text("BODY"), 0);
        EXPECT_EQ(report->done(), 0);
        EXPECT_EQ(page(pageName), c.before + "BODY" + footer + c.after);
    }
}

// A template without the tag: -1, both files closed, and the page holds a
// copy of the whole template. A missing template: 588; a template that
// cannot be opened: 589; an empty tag: -1.
TEST_F(ReportTest, TemplateFailures)
{
    report->setHasTemplate(1);
    const std::string body = std::string(10000, 'q') + "no tag here";
    spit("notag.htm", body);
    report->setTemplateFile(path("notag.htm").c_str());
    EXPECT_EQ(report->start(0, "T", "a.htm"), -1);
    EXPECT_EQ(report->isOpen(), 0);
    EXPECT_EQ(rp_openMode(path("notag.htm")), -1);
    EXPECT_EQ(rp_openMode(path("html/a.htm")), -1);
    EXPECT_EQ(page("a.htm"), body);

    report->setTemplateFile(path("missing.htm").c_str());
    EXPECT_EQ(report->start(0, "T", "b.htm"), -1);
    ASSERT_NE(report->getError(), nullptr);
    EXPECT_EQ(report->getError()->getErrorId(), 588u);
    EXPECT_EQ(report->getError()->getText(), path("missing.htm").c_str());

    report->setTemplateFile(path("helpsrc").c_str()); // a directory
    EXPECT_EQ(report->start(0, "T", "c.htm"), -1);
    EXPECT_EQ(report->getError()->getErrorId(), 589u);
    EXPECT_EQ(report->getError()->getText(), path("helpsrc").c_str());

    spit("tagged.htm", "a***HALCYRA***b");
    report->setTemplateFile(path("tagged.htm").c_str());
    report->setTemplateTag("");
    EXPECT_EQ(report->start(0, "T", "d.htm"), -1);
    EXPECT_EQ(report->isOpen(), 0);
}

// The template is only read: it is opened read-only, so a read-only
// template serves, and it is left as it was.
TEST_F(ReportTest, ReadOnlyTemplateIsOpenedForReading)
{
    const std::string text = "<HTML>\r\n***HALCYRA***\r\n</HTML>\r\n";
    spit("ro.htm", text);
    chmod(path("ro.htm").c_str(), 0444);
    report->setHasTemplate(1);
    report->setTemplateFile(path("ro.htm").c_str());
    ASSERT_EQ(report->start(2, "RO", ""), 0);
    EXPECT_EQ(rp_openMode(path("ro.htm")), O_RDONLY);
    EXPECT_EQ(report->done(), 0);
    EXPECT_EQ(slurp("ro.htm"), text);
    EXPECT_EQ(page("unde0.htm"),
              "<HTML>\r\n<HR>\r\n<ADDRESS>www.halcyra.example</ADDRESS>\r\n\r\n</HTML>\r\n");
}

// The stored form gives back the template settings, both directories (the
// report's relative to the study) and the outline in its order.
TEST_F(ReportTest, StoredFormRoundTrip)
{
    ASSERT_EQ(report->start(0, "Index", "index.htm"), 0);
    ASSERT_EQ(report->done(), 0);
    ASSERT_EQ(report->start(3, "Eval", ""), 0);
    RWCString img = "chart.gif";
    ASSERT_EQ(report->image(img, "", HCReport::FramedImage), 0);
    ASSERT_EQ(report->done(), 0);
    report->getSectionArray()->addSection("Extra");
    report->setHasTemplate(1);
    report->setTemplateFile("/some/template.htm");
    report->setTemplateTag("<!--HERE-->");

    std::stringstream bytes;
    RWpostream out(bytes);
    ASSERT_EQ(report->writeTo(out), 0);
    RtReport *back = RtReport::make();
    back->getSectionArray()->addSection("replaced");
    RWpistream in(bytes);
    ASSERT_EQ(back->readFrom(in), 0);
    EXPECT_EQ(rp_flatten(*back->getSectionArray()), rp_flatten(*report->getSectionArray()));
    EXPECT_EQ(rp_flatten(*back->getSectionArray())[2], "Main/Index/index.htm");
    RWCString file, tag;
    EXPECT_EQ(back->getHasTemplate(), 1);
    back->getTemplateFile(file);
    back->getTemplateTag(tag);
    EXPECT_EQ(file, "/some/template.htm");
    EXPECT_EQ(tag, "<!--HERE-->");
    // The report folder inside the study is stored as the part below it;
    // a report of no study reads it so.
    EXPECT_EQ(report->getReportPath(), (dir + "/html/").c_str());
    EXPECT_EQ(back->getStoredReportPath(), "html/");
    EXPECT_EQ(back->getReportPath(), "html/");
    EXPECT_EQ(back->getHelpFilesDir(), path("helpsrc").c_str());
    EXPECT_EQ(back->getName(), "HtmlReport");

    // A stream cut short fails and keeps the sections that arrived whole.
    std::string cut = bytes.str().substr(0, bytes.str().size() - 30);
    std::stringstream shortBytes(cut);
    RWpistream shortIn(shortBytes);
    RtReport *partial = RtReport::make();
    EXPECT_EQ(partial->readFrom(shortIn), -1);
    EXPECT_LT(partial->getSectionArray()->getNumberOfSections(), 6);
    HCObject::destroy(partial);
    HCObject::destroy(back);
}

// Saved with its study and loaded again, the report is an HTML report of
// version 2 with its outline and its folder in the study.
TEST_F(ReportTest, SavedAndLoadedWithTheStudy)
{
    ASSERT_EQ(report->start(4, "Summary", ""), 0);
    ASSERT_EQ(report->done(), 0);
    ASSERT_EQ(study.save(), 0);
    HCStudyManager back;
    ASSERT_EQ(back.setPath(dir.c_str()), 0);
    ASSERT_EQ(back.load(), 0);
    HCReport *r = back.getReport("HtmlReport");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getObjectVersion(), 2);
    EXPECT_EQ(rp_flatten(*r->getSectionArray()), rp_flatten(*report->getSectionArray()));
    // Its folder is the study's own, as before the save.
    EXPECT_EQ(r->getStoredReportPath(), "html/");
    EXPECT_EQ(r->getReportPath(), (dir + "/html/").c_str());
    back.deleteObjects();
}

} // namespace
