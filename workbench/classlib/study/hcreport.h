/* hcreport.h - a study's report: its outline of sections and pages, the
 * places of its files on disk, and the page cycle.
 *
 * A page is written in one cycle: start() registers a new page in a
 * section, creates its file in the report directory and writes its head
 * (or the part of the template ahead of the template tag); the caller then
 * writes the body through the formatting operations of the concrete writer
 * (hchtmlreport.h); done() writes the foot (or the rest of the template)
 * and closes the file. Only one page is open at a time.
 *
 * The outline keeps file paths relative to the report directory in the
 * stored form, with "\" between folder and name ("images\img0.gif"); on
 * disk the separator is "/". The report directory itself is stored
 * relative to the study's folder when it lies inside it ("html/"), so a
 * study names no folder of the computer it was made on and reads the same
 * wherever it is copied; a stored absolute directory (older studies) is
 * read as it is.
 *
 * Stored form after the HCObject part (hcobject.h):
 *   has-template flag (short), template file, template tag, report
 *   directory, help-files directory (texts), then the outline: the number
 *   of sections (unsigned short) and each section (hcvectors.h: its name,
 *   then its pages with their files).
 * Not stored: the page being written, the page style and the open files.
 *
 * Failures recorded (place 1 start, place 2 done):
 *   562 detail 8192 "calloc"       no copy buffer for a template
 *   587 page path                  the page file cannot be created
 *   588 template path              the template file does not exist
 *   589 template path, the mode    the template file cannot be opened
 *   590 template or page path      a file cannot be closed
 * and (place 3, a picture of the open page) 655, naming as its related
 * record what failed: 587 with the file that cannot be created (the
 * chart's bitmap, the GIF), 656 with the bitmap that cannot be read.
 * Every other failure is -1 without a record: an empty help-files
 * directory, a page open already, a section that does not exist, a
 * template without its tag, an empty tag, read, write, seek and cut
 * failures, writing with no page open.
 */
#ifndef HCREPORT_H
#define HCREPORT_H

#include "hcobject.h"

struct RawFile;

#define HC_ERR_REPORT_MEMORY 562
#define HC_ERR_REPORT_DIRECTORY 586
#define HC_ERR_REPORT_PAGE_CREATE 587
#define HC_ERR_REPORT_TEMPLATE_MISSING 588
#define HC_ERR_REPORT_TEMPLATE_OPEN 589
#define HC_ERR_REPORT_CLOSE 590
#define HC_ERR_REPORT_PICTURE 655
#define HC_ERR_REPORT_BITMAP 656

/* Bytes the template is read and copied in. */
#define HC_REPORT_BLOCK 8192

/* The outline: sections in insertion order, each with its pages, each page
 * with its files (the first is the page's own file). Indices out of range
 * raise RWBoundsErr and change nothing; a count that would pass 32,767
 * gives -1 and changes nothing. */
class HCReportSectionArray : public HCReportSectionRWGVector {
public:
    HCReportSectionArray() = default;
    /* Deep copy of other (an empty outline for null). */
    explicit HCReportSectionArray(const HCReportSectionArray *other);

    short getNumberOfSections() const;
    long getNameOfSection(short i, RWCString &name) const;
    short addSection(const RWCString &name);
    long delSection(short i);
    long swapSections(short i, short j);
    short getNumberOfPages(short i) const;
    long getNameOfPage(short i, short j, RWCString &name) const;
    short addPage(short i, const RWCString &name);
    long delPage(short i, short j);
    long swapPages(short i, short j, short k);
    short getNumberOfFiles(short i, short j) const;
    long getPathOfFile(short i, short j, short k, RWCString &path) const;
    short addFile(short i, short j, const RWCString &path);

    /* Section count (unsigned short), then each section; more than 65,535
     * sections fail the stream. */
    long writeTo(RWpostream &out) const;
    /* Replaces the outline by the one read; -1 when the stream failed (the
     * sections read whole before the failure are kept). */
    long readFrom(RWpistream &in);
};

class HCStudyManager;

class HCReport : public HCObject {
public:
    /* Enumerations take any long: a value outside a list is refused by
     * the operation it is given to. */
    enum reportSection : long {
        Main = 0,
        StudyDefinition = 1,
        UnderstandingViews = 2,
        EvaluationViews = 3,
        DataDistributionSummary = 4
    };
    enum pageStyle : long { WhitePage = 0 };
    enum headingStyle : long { LargeHeading = 0, NormalHeading = 1 };
    enum tableStyle : long { PlainTable = 0, BorderedTable = 1 };
    enum cellStyle : long { PlainCell = 0 };
    enum imageStyle : long { FramedImage = 0 };
    enum alignment : long { AlignNone = 0, AlignRight = 1, AlignCenter = 2, AlignDefault = 3 };
    enum definitionList : long { DefinitionFirst = 0, DefinitionLast = 34 };

    ~HCReport() override;
    HCReport(const HCReport &) = delete;
    HCReport &operator=(const HCReport &) = delete;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    void handleNotification(long id, short what) override = 0;
    long updateAll() override = 0;

    /* Puts the report into the study's report table, names it, appends the
     * five standard sections and sets the writer's default tag. -1 for a
     * null study or an empty name; otherwise the study's add result. */
    long insertReportInStudy(HCStudyManager *study, RWCString name);
    /* The name of a standard section; -1 (name untouched) for any other
     * value. */
    static long getReportSectionStringFromEnum(reportSection which, RWCString &name);

    HCReportSectionArray *getSectionArray() { return sections_; }
    /* A deep copy the caller owns. */
    HCReportSectionArray *getCopyOfSectionArray() const;
    /* Takes ownership of sections and frees the old outline; null is
     * refused (-1). */
    long setSectionArray(HCReportSectionArray *sections);

    /* The report directory on disk: a directory stored relative to the
     * study's folder (see above) is joined to it. */
    RWCString getReportPath() const;
    /* The report directory as stored (relative or absolute). */
    const RWCString &getStoredReportPath() const { return reportDir_; }
    long setReportPath(RWCString path) { return rep_keep(reportDir_, std::move(path)); }
    /* The template file as set, whatever the has-template flag. */
    const RWCString &getTemplatePath() const { return templateFile_; }
    const RWCString &getHelpFilesDir() const { return helpDir_; }
    long setHelpFilesDir(RWCString dir) { return rep_keep(helpDir_, std::move(dir)); }
    long setTemplateFile(RWCString file) { return rep_keep(templateFile_, std::move(file)); }
    long setTemplateTag(RWCString tag) { return rep_keep(templateTag_, std::move(tag)); }
    long setHasTemplate(int flag);
    long setPageStyle(pageStyle style);
    pageStyle getPageStyle() const { return pageStyle_; }
    int getHasTemplate() const { return hasTemplate_; }
    /* -1 (argument untouched) while the has-template flag is 0. */
    long getTemplateFile(RWCString &file) const;
    long getTemplateTag(RWCString &tag) const;

    /* Opens a new page of the section; with an empty fileName the writer
     * names the file. */
    long start(short section, const RWCString &pageTitle, RWCString fileName);
    /* Finishes the open page (0 also when none is open) and resets the page
     * style, the alignment and both styles. */
    long done();

    const RWCString &getCurrentFileName() const { return currentFile_; }
    short getCurrentSection() const { return currentSection_; }
    short getCurrentPage() const { return currentPage_; }

    /* Records that a picture of the open page cannot be made (655), the
     * reason being a file that cannot be created (587 with path) or, with
     * unreadable set, a bitmap that cannot be read (656 with path); a
     * chart's drawer tells it so when it cannot write the bitmap. */
    void recordPictureFailure(const RWCString &path, bool unreadable = false);

    /* Every byte that is not an ASCII letter or digit becomes "_", then the
     * text is lower-cased; 0. */
    static long parseFilename(RWCString &name);

    virtual RWCString getDefaultTemplateTag() = 0;
    virtual long heading(const RWCString &text, headingStyle style) = 0;
    virtual long paragraph() = 0;
    virtual long doneParagraph() = 0;
    virtual long table(tableStyle style) = 0;
    virtual long table(short border, short cellSpacing, short cellPadding, short width,
                       short widthPercent) = 0;
    virtual long newRow() = 0;
    virtual long newCell(cellStyle style) = 0;
    virtual long newCell(short width, short height, short rowSpan, short colSpan) = 0;
    virtual long doneTable() = 0;
    virtual long text(const RWCString &text) = 0;
    virtual long link(const RWCString &target, RWCString anchorName) = 0;
    virtual long doneLink() = 0;
    virtual long anchor(const RWCString &name) = 0;
    virtual long image(RWCString &fileName, RWCString altText, imageStyle style) = 0;
    virtual long definition(definitionList item) = 0;
    virtual long setTextStyle(unsigned short style) = 0;
    virtual long setCellStyle(unsigned short style) = 0;
    virtual long setAlign(alignment align) = 0;

protected:
    HCReport();

    /* Names the page file of the current section; -1 when no name is
     * free. */
    virtual long setFile() = 0;
    /* Makes the report directory and sets the report path. */
    virtual long startCreatingReport() = 0;
    virtual long setHeader(const RWCString &title) = 0;
    virtual long setFooter() = 0;
    virtual long setCommonFooter() = 0;

    /* Appends the bytes to the open page; -1 with no page open or when the
     * write fails. */
    long writeToFile(const RWCString &bytes) const;
    int isOpen() const { return out_ ? 1 : 0; }
    /* The template, report and help folders the report names. */
    void addNamedPaths(std::vector<RWCString> &out) const override;
    void setCurrentFileName(RWCString name) { currentFile_ = std::move(name); }
    void setReportDirectory(RWCString dir) { reportDir_ = std::move(dir); }

private:
    static long rep_keep(RWCString &field, RWCString value)
    {
        field = std::move(value);
        return 0;
    }
    long openTemplatePage(const RWCString &pagePath);
    long copyTemplateRest();
    void closeAll();

    RWCString helpDir_;
    RWCString currentFile_;
    short currentSection_ = -1;
    short currentPage_ = -1;
    RWCString reportDir_;
    pageStyle pageStyle_ = WhitePage;
    HCReportSectionArray *sections_;
    RawFile *out_ = nullptr;
    RWCString templateFile_;
    RawFile *template_ = nullptr;
    RWCString templateTag_;
    short hasTemplate_ = 0;
    RWCString pagePath_;
};

#endif
