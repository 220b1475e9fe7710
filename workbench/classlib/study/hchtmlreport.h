/* hchtmlreport.h - the report writer that makes a study's report a
 * directory of HTML 3.2 pages.
 *
 * Directory (on disk, "/" between names): the study directory, "html/"
 * holds the pages; "images/" the GIF pictures ("img", a number below
 * 100,000, ".gif"); "help/" the glossary page copied from the help-files
 * directory. The directory is worked out from the study at every start of
 * a page, and the report path is set once its directories exist, so a
 * moved study writes where it now lies and a failure is tried again.
 *
 * Page files are named from the section: four letters or digits of its
 * name (made file-safe, numbered when earlier sections share them), then
 * the lowest number from 0 to 9,999 that no page of the section uses,
 * ".htm".
 *
 * Every piece of HTML written is one of the fixed fragments of the .cpp.
 * Texts are escaped (parseText); link targets, anchor names and image
 * names get "&", "<", ">" and the double quote escaped, so plain names
 * stay as they are.
 *
 * Text style bits: 0 bold, 1 italic, 2 underline, 3 typewriter, 4 strike,
 * 5 subscript, 6 superscript (not with 5), 8-10 size (1..6: -1,-2,-3,+1,
 * +2,+3), 12-15 colour (1..14 from the colour table). Cell style bits: 0-1
 * vertical (1 top, 3 bottom), 2-4 horizontal (2 centre, 3 right), 5 no
 * wrap, 12-15 background colour.
 *
 * Failures recorded (place 1, startCreatingReport): 577 detail 160
 * "pStudy" (no study); 586 the directory that cannot be made. Every other
 * failure is -1 without a record.
 */
#ifndef HCHTMLREPORT_H
#define HCHTMLREPORT_H

#include "hcreport.h"

/* Highest page number and first image number that is never used. */
#define HC_REPORT_MAX_PAGE_NUMBER 9999
#define HC_REPORT_IMAGE_NUMBERS 100000

class HCHtmlReport : public HCReport {
public:
    static HCHtmlReport *create();
    /* Finishes an open page first. */
    ~HCHtmlReport() override;

    void handleNotification(long, short) override {}
    long updateAll() override { return 0; }
    long getObjectType() const override { return HC_TYPE_HTML_REPORT; }
    unsigned short getObjectVersion() const override { return 2; }

    RWCString getDefaultTemplateTag() override { return "***HALCYRA***"; }
    long heading(const RWCString &text, headingStyle style) override;
    long paragraph() override;
    long doneParagraph() override;
    long table(tableStyle style) override;
    long table(short border, short cellSpacing, short cellPadding, short width,
               short widthPercent) override;
    long newRow() override;
    long newCell(cellStyle style) override;
    long newCell(short width, short height, short rowSpan, short colSpan) override;
    long doneTable() override;
    long text(const RWCString &text) override;
    long link(const RWCString &target, RWCString anchorName) override;
    long doneLink() override;
    long anchor(const RWCString &name) override;
    long image(RWCString &fileName, RWCString altText, imageStyle style) override;
    long definition(definitionList item) override;
    long setTextStyle(unsigned short style) override;
    long setCellStyle(unsigned short style) override;
    long setAlign(alignment align) override;

    unsigned short getTextStyle() const { return textStyle_; }
    unsigned short getCellStyle() const { return cellStyle_; }
    alignment getAlign() const { return align_; }

    /* The web address in every page's closing lines (a setting of the
     * report, not stored). */
    long setFooterAddress(RWCString address);
    const RWCString &getFooterAddress() const { return footerAddress_; }

    /* Escapes text in place for a page; 0. */
    static long parseText(RWCString &text);
    /* Escapes "&", "<", ">" and the double quote in place (names in
     * attributes); 0. */
    static long parseName(RWCString &name);

protected:
    HCHtmlReport();
    /* Image numbers tried: 0 up to this, exclusive. */
    long imageNumbers_ = HC_REPORT_IMAGE_NUMBERS;

    long setFile() override;
    long startCreatingReport() override;
    long setHeader(const RWCString &title) override;
    long setFooter() override;
    long setCommonFooter() override;

private:
    unsigned short textStyle_ = 0;
    unsigned short cellStyle_ = 0;
    alignment align_ = AlignNone;
    long tableStart_ = 1;
    long rowStart_ = 1;
    long cellEmpty_ = 1;
    RWCString footerAddress_;
};

#endif
