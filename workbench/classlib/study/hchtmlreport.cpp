// The HTML report writer: its directory, its page names and the fixed
// fragments of every formatting operation.
#include "hchtmlreport.h"

#include "hcgif.h"
#include "hcstudy.h"
#include "sys_deps.h"
#include "textenc.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <unordered_set>

namespace {

// ---- fragments ----

// Pages are written in UTF-8 and say so: every text is recoded into it by
// its own reading (data of UTF-8 and of 1252 files beside the program's
// own texts), see htm_escape.
const char *const htm_headStart =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\r\n<HTML>\r\n<HEAD>\r\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n<TITLE>";
// Ends the title that htm_headStart leaves open, so the escaped page title goes between the two.
const char *const htm_headEnd = "</TITLE>\r\n</HEAD>\r\n";
const char *const htm_bodyStart = "<BODY BGCOLOR=\"#FFFFFF\">\r\n";
const char *const htm_pageEnd = "</BODY>\r\n</HTML>\r\n";
const char *const htm_footerStart = "<HR>\r\n<ADDRESS>";
const char *const htm_footerEnd = "</ADDRESS>\r\n";
const char *const htm_defaultAddress = "www.halcyra.example";
const char *const htm_largeHeadingStart =
    "<TABLE WIDTH=\"100%\">\r\n<TR>\r\n<TD BGCOLOR=\"#33CCCC\" ALIGN=center><TT><B><FONT "
    "SIZE=\"+2\">";
const char *const htm_largeHeadingEnd = "</FONT></B></TT></TD>\r\n</TR>\r\n</TABLE>\r\n";
const char *const htm_headingStart =
    "<TABLE WIDTH=\"100%\">\r\n<TR>\r\n<TD BGCOLOR=\"#33CCCC\" ALIGN=center><TT><B>";
const char *const htm_headingEnd = "</B></TT></TD>\r\n</TR>\r\n</TABLE>\r\n";
// Left without its ">", because the alignment's own ending follows: centred text gives "<P" + "
// ALIGN=center>".
const char *const htm_paragraphStart = "<P";
const char *const htm_paragraphClose = ">\r\n";
const char *const htm_paragraphRight = " ALIGN=right>\r\n";
const char *const htm_paragraphCentre = " ALIGN=center>\r\n";
const char *const htm_paragraphEnd = "</P>";
const char *const htm_leftBlock = "<DIV ALIGN=left>";
const char *const htm_leftBlockEnd = "</DIV>\r\n";
const char *const htm_centreBlock = "<CENTER>";
const char *const htm_centreBlockEnd = "</CENTER>\r\n";
const char *const htm_tableStart = "<TABLE";
const char *const htm_border = " BORDER=";
const char *const htm_spacing = " CELLSPACING=";
const char *const htm_cellpadding = " CELLPADDING=";
const char *const htm_pixelWidth = " WIDTH=";
const char *const htm_percentWidth = " WIDTH=\"";
const char *const htm_percentEnd = "%\"";
const char *const htm_tagClose = ">\r\n";
const char *const htm_firstRow = "<TR>\r\n";
// The row and cell ends come in two forms. The one for an empty cell puts a non-breaking space in
// first, since browsers may draw a cell without content with no border or background.
const char *const htm_nextRowAfterEmpty = "&nbsp;</TD>\r\n</TR>\r\n<TR>\r\n";
const char *const htm_nextRow = "</TD>\r\n</TR>\r\n<TR>\r\n";
// Stays open so that newCell() can append width, height, spans, alignment and colour before it
// writes the ">".
const char *const htm_firstCell = "<TD";
const char *const htm_nextCellAfterEmpty = "&nbsp;</TD>\r\n<TD";
const char *const htm_nextCell = "</TD>\r\n<TD";
const char *const htm_cellWidth = " WIDTH=";
const char *const htm_cellHeight = " HEIGHT=";
const char *const htm_colSpan = " COLSPAN=";
const char *const htm_rowSpan = " ROWSPAN=";
const char *const htm_cellCentre = " ALIGN=center";
const char *const htm_cellRight = " ALIGN=right";
const char *const htm_cellTop = " VALIGN=top";
const char *const htm_cellBottom = " VALIGN=bottom";
const char *const htm_cellColour = " BGCOLOR=\"";
const char *const htm_noWrap = " NOWRAP";
const char *const htm_tableEndAfterEmpty = "&nbsp;</TD>\r\n</TR>\r\n</TABLE>\r\n";
const char *const htm_tableEnd = "</TD>\r\n</TR>\r\n</TABLE>\r\n";
const char *const htm_fontStart = "<FONT ";
const char *const htm_colourAttribute = "COLOR=\"";
const char *const htm_fontEnd = "</FONT>";
const char *const htm_linkStart = "<A HREF=\"";
const char *const htm_anchorMark = "#";
const char *const htm_linkClose = "\">";
const char *const htm_linkEnd = "</A>";
const char *const htm_anchorStart = "<A NAME=\"";
const char *const htm_anchorClose = "\">";
const char *const htm_imageFrameStart = "<CENTER>\r\n<TABLE BORDER=3>\r\n<TR>\r\n<TD>";
const char *const htm_imageStart = "<IMG SRC=\"images/";
const char *const htm_altText = " ALT=\"";
const char *const htm_imageFrameEnd = "</TD>\r\n</TR>\r\n</TABLE>\r\n</CENTER>\r\n";
const char *const htm_glossary = "help/glossary.htm";

// Style tags in opening order: bold, italic, underline, typewriter, strike.
const char *const htm_styleOpen[] = {"<B>", "<I>", "<U>", "<TT>", "<STRIKE>"};
// Same index as htm_styleOpen, where the index is the bit number in the text style. text() walks
// this list backwards so that the tags nest.
const char *const htm_styleClose[] = {"</B>", "</I>", "</U>", "</TT>", "</STRIKE>"};

// Indexed by the three-bit size field of the text style, so all eight values need an entry. Fields
// 0 and 7 add no size.
const char *const htm_sizes[] = {"",           "SIZE=\"-1\"", "SIZE=\"-2\"", "SIZE=\"-3\"",
                                 "SIZE=\"+1\"", "SIZE=\"+2\"", "SIZE=\"+3\"", ""};

// Colour fields 1 to 14; 0 and 15 name no colour.
const char *const htm_colours[] = {nullptr,   "#000000", "#FFFFFF", "#666666", "#999999",
                                   "#CCCCCC", "#336666", "#339999", "#33CCCC", "#FF0000",
                                   "#00FF00", "#0000FF", "#00FFFF", "#FF00FF", "#FFFF00",
                                   nullptr};

// What each alignment writes: the end of a paragraph's start tag, the
// block around a table and its end.
struct HtmAlign {
    // Finishes the "<P" of htm_paragraphStart, so each entry must carry the closing ">".
    const char *paragraph;
    const char *block;
    const char *blockEnd;
};

// The index is the alignment value held in align_. Rows 0 and 3 put no block around a table, and
// their empty strings let callers append the block without a test.
const HtmAlign htm_alignments[] = {
    {htm_paragraphClose, "", ""},
    {htm_paragraphRight, htm_leftBlock, htm_leftBlockEnd},
    {htm_paragraphCentre, htm_centreBlock, htm_centreBlockEnd},
    {htm_paragraphClose, "", ""},
};

// Null for an alignment outside the list.
const HtmAlign *htm_align(long a)
{
    // The bound must follow the number of rows in htm_alignments. The null result is what makes
    // paragraph(), table() and doneTable() return -1.
    return a >= 0 && a < 4 ? &htm_alignments[a] : nullptr;
}

// One glossary entry: the anchor inside the glossary page, and the words shown as the link.
struct HtmTerm {
    const char *anchor;
    const char *text;
};

// definition() uses its enum value as the index here, so the order must match definitionList, and
// a new term needs its place in both. The first two rows share an anchor and differ only in the
// capital of the shown word.
const HtmTerm htm_terms[] = {
    {"Study", "study"},
    {"Study", "Study"},
    {"HtmlReport", "HTML Report"},
    {"EvaluationView", "Evaluation View"},
    {"InputTable", "Input Table"},
    {"Model", "Model"},
    {"OutputTable", "Output Table"},
    {"SummaryOutputTable", "Summary Output Table"},
    {"ErrorProfileModel", "Error Profile Model"},
    {"Success", "success"},
    {"Failure", "failure"},
    {"Undetermined", "undetermined"},
    {"NoPrediction", "no prediction"},
    {"UnderstandingView", "Understanding View"},
    {"AllRelationsView", "All Relations View"},
    {"RequiredView", "Required View"},
    {"ConjunctionsView", "Conjunctions View"},
    {"SpecificView", "Specific View"},
    {"IrrelevantView", "Irrelevant View"},
    {"Top5View", "Top 5 View"},
    {"Bottom5View", "Bottom 5 View"},
    {"Criteria", "criteria"},
    {"Impact", "Impact"},
    {"Frequency", "Frequency"},
    {"Differentiation", "Differentiation"},
    {"ClusteringAssistant", "Clustering Assistant"},
    {"Cluster", "clusters"},
    {"Iteration", "iterations"},
    {"ClassificationAssistant", "Classification Assistant"},
    {"DataDistributionSummary", "Data Distribution Summary"},
    {"Usage", "Usage"},
    {"Type", "Type"},
    {"Values", "Values"},
    {"Bins", "Bins"},
    {"Count", "Count"},
};

RWCString htm_number(long value)
{
    // A 64-bit long needs at most 20 characters with its sign, plus the terminating zero, so 24
    // bytes are enough.
    char buffer[24];
    snprintf(buffer, sizeof buffer, "%ld", value);
    return buffer;
}

RWCString htm_escapedName(const RWCString &name)
{
    // parseName() edits its argument in place, so the work is done on a copy and the caller's name
    // stays as it was.
    RWCString out = name;
    HCHtmlReport::parseName(out);
    return out;
}

// The section name cut or padded with blanks to n characters, file-safe.
RWCString htm_tag(const RWCString &name, size_t n)
{
    // With n = 4, "Model" is cut to "Mode" and "AB" gets two blanks. parseFilename() runs after
    // the padding, so it sees the blanks as well.
    RWCString tag = name.length() >= n ? name(0, n) : name + RWCString(' ', n - name.length());
    HCReport::parseFilename(tag);
    return tag;
}

// Sections before the current one whose n-character tag equals tag.
long htm_countBefore(const HCReportSectionArray &sections, short current, const RWCString &tag,
                     size_t n)
{
    // Only sections before the current one are counted, so appending a section later does not
    // change the number an earlier one gets. Both sides of the comparison have gone through
    // htm_tag().
    long count = 0;
    RWCString name;
    for (short i = 0; i < current; ++i) {
        sections.getNameOfSection(i, name);
        if (htm_tag(name, n) == tag)
            ++count;
    }
    return count;
}

// The stored form's "\" becomes the disk's "/".
RWCString htm_diskPath(RWCString path)
{
    // The path came in by value, so the caller's stored form keeps its backslashes.
    for (size_t i = 0; i < path.length(); ++i)
        if (path(i) == '\\')
            path(i) = '/';
    return path;
}

// The text in UTF-8 (read by its own encoding, textenc.h), then one pass:
// "&", "<", ">" and the double quote become entities; for page text (all)
// a tab also becomes four non-breaking spaces, a line feed a line break
// and a character beyond ASCII its number (so page text is ASCII whatever
// reads it); names keep their UTF-8.
void htm_escape(RWCString &text, bool all)
{
    // Recoding comes first because the loop below steps through UTF-8 sequences. The result is
    // built in a second string, so the "&" of an entity just written is not escaped again. A
    // second call on the same text would do that, though: "<" becomes "&lt;" and then "&amp;lt;".
    // Texts must therefore be passed in raw and escaped once.
    const std::string utf8 = textenc_recode(text.data(), text.length(), 1);
    RWCString out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const char *entity = nullptr;
        // The largest unsigned number gives "&#4294967295;", 13 characters and the zero, so 16
        // bytes hold any code. The buffer lives for one turn of the loop, and entity is used
        // before that turn ends.
        char code[16];
        size_t len = 1;
        switch (c) {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\t':
            // A null entity means the character is copied as it is, which is what names get for
            // tabs and line feeds.
            entity = all ? "&nbsp;&nbsp;&nbsp;&nbsp;" : nullptr;
            break;
        case '\n':
            entity = all ? "<BR>\r\n" : nullptr;
            break;
        default:
            if (c >= 128) {
                uint32_t cp = 0;
                // Yields the length of the sequence and its code point. The bytes C3 A9 give
                // length 2 and 233, so page text gets "&#233;", while a name has both bytes
                // copied.
                len = textenc_utf8_char(utf8.data() + i, utf8.size() - i, &cp);
                if (len == 0)
                    len = 1; // not reached: the text is UTF-8 throughout
                if (all) {
                    snprintf(code, sizeof code, "&#%u;", static_cast<unsigned>(cp));
                    entity = code;
                }
            }
        }
        if (entity)
            out += entity;
        else
            out.append(utf8.data() + i, len);
        // Moves past the whole sequence even when an entity replaced it; stepping by one would
        // read its trailing bytes as characters of their own.
        i += len;
    }
    text = std::move(out);
}

} // namespace

HCHtmlReport *HCHtmlReport::create()
{
    // The nothrow form returns null when memory runs out, so the caller has to test the result.
    HCHtmlReport *made = new (std::nothrow) HCHtmlReport();
    if (made)
        made->makeSafeForDelete();
    return made;
}

HCHtmlReport::HCHtmlReport() : footerAddress_(htm_defaultAddress) {}

HCHtmlReport::~HCHtmlReport()
{
    done();
}

long HCHtmlReport::setFooterAddress(RWCString address)
{
    // Kept as plain text. setCommonFooter() escapes it on each write, so an address that already
    // holds entities would be escaped twice.
    footerAddress_ = std::move(address);
    return 0;
}

long HCHtmlReport::startCreatingReport()
{
    if (isMissing(1, getStudy(), "pStudy"))
        return -1;
    // Worked out from where the study lies now, at every start: a study
    // that moved (or came back from a server) writes into its own folder.
    const RWCString base = getStudy()->getPath() + "html";
    // The parent folder stands first because the other two are created inside it. The study's path
    // must end in a separator, as "html" is appended to it directly.
    const RWCString dirs[] = {base, base + "/images", base + "/help"};
    for (const RWCString &dir : dirs) {
        FileStat st;
        // A folder that exists already is kept with its contents, so starting a report again is no
        // error.
        if (sys_deps_fio_Stat(dir.data(), &st) == 0 && st.isDirectory)
            continue;
        // Missing, or something other than a folder in its place.
        if (sys_deps_dir_Create(dir.data()) != 0) {
            setErrorCode(1, HC_ERR_REPORT_DIRECTORY, 0, dir.data());
            return -1;
        }
    }
    // Set once all three folders are there. The closing slash matters: image() appends "images/"
    // straight to the report path.
    setReportDirectory(base + "/");
    // The result is not looked at, so a report starts without the glossary too; the links written
    // by definition() are what point to this copy.
    sys_deps_fio_CopyFile(hc_joinPath(getHelpFilesDir(), "glossary.htm").data(),
                          (base + "/help/glossary.htm").data());
    return 0;
}

long HCHtmlReport::setFile()
{
    // Builds a name of a four-character section tag and a page number, kept to eight characters
    // before ".htm". The tag tells sections with similar names apart, and the number tells the
    // pages of one section apart.
    const HCReportSectionArray &sections = *getSectionArray();
    const short current = getCurrentSection();
    RWCString name;
    sections.getNameOfSection(current, name);
    RWCString tag = htm_tag(name, 4);
    long n = htm_countBefore(sections, current, tag, 4);
    // The first section with a tag keeps it unchanged. The third section called "Model" finds two
    // before it, so "Mode" becomes "Mod2".
    if (n >= 1 && n <= 9) {
        tag = tag(0, 3) + htm_number(n);
    } else if (n >= 10) {
        // From ten on, one digit is not enough. The count is taken again over the shorter prefix,
        // because sections with different fourth letters now compete for the same names: 12
        // earlier "Mod" sections give "Mo12". From 100 on, the two-letter prefix is counted in the
        // same way, and 100 gives "M100".
        long m = htm_countBefore(sections, current, htm_tag(name, 3), 3);
        if (m < 100)
            tag = tag(0, 2) + htm_number(m);
        else
            tag = tag(0, 1) + htm_number(htm_countBefore(sections, current, htm_tag(name, 2), 2));
    }
    // A count of 1000 would make five characters; four are kept so that the page number has room
    // within the eight.
    if (tag.length() > 4)
        tag = tag(0, 4);
    parseFilename(tag);

    // The names the section's pages use already.
    std::unordered_set<std::string> used;
    RWCString path;
    for (short j = 0; j < sections.getNumberOfPages(current); ++j)
        for (short f = 0; f < sections.getNumberOfFiles(current, j); ++f) {
            // The comparison below is exact, letter case included. Pictures registered by image()
            // carry an "images\" prefix and so do not clash with page names.
            sections.getPathOfFile(current, j, f, path);
            used.insert(path.str());
        }
    // Takes the lowest free number, so the first page of "Mode" is "Mode0.htm". The upper limit is
    // itself tried.
    for (long k = 0; k <= HC_REPORT_MAX_PAGE_NUMBER; ++k) {
        RWCString candidate = tag + htm_number(k);
        if (candidate.length() > 8)
            candidate = candidate(0, 8);
        candidate += ".htm";
        if (used.count(candidate.str()) == 0) {
            setCurrentFileName(candidate);
            return 0;
        }
    }
    // Every number is taken; the current file name has not been touched.
    return -1;
}

long HCHtmlReport::setHeader(const RWCString &title)
{
    RWCString escaped = title;
    parseText(escaped);
    if (getPageStyle() != WhitePage)
        return -1;
    // Leaves the body open: the page's content follows, and setFooter() closes it. With a page
    // style other than WhitePage nothing is written.
    return writeToFile(RWCString(htm_headStart) + escaped + htm_headEnd + htm_bodyStart);
}

long HCHtmlReport::setFooter()
{
    // Ends the body and the page, so it has to be the last write; setCommonFooter() belongs before
    // it.
    return writeToFile(htm_pageEnd);
}

long HCHtmlReport::setCommonFooter()
{
    RWCString address = footerAddress_;
    parseText(address);
    return writeToFile(RWCString(htm_footerStart) + address + htm_footerEnd);
}

long HCHtmlReport::parseText(RWCString &text)
{
    // Not to be applied twice to one text, as the "&" of the entities would be escaped again.
    htm_escape(text, true);
    return 0;
}

long HCHtmlReport::parseName(RWCString &name)
{
    htm_escape(name, false);
    return 0;
}

long HCHtmlReport::heading(const RWCString &text, headingStyle style)
{
    RWCString escaped = text;
    parseText(escaped);
    long rc;
    if (style == LargeHeading)
        rc = writeToFile(RWCString(htm_largeHeadingStart) + escaped + htm_largeHeadingEnd);
    else if (style == NormalHeading)
        rc = writeToFile(RWCString(htm_headingStart) + escaped + htm_headingEnd);
    else
        return -1;
    // A heading counts as cell content, so the cell around it is closed without the extra
    // non-breaking space.
    cellEmpty_ = 0;
    return rc;
}

long HCHtmlReport::paragraph()
{
    const HtmAlign *a = htm_align(align_);
    if (!a)
        return -1;
    return writeToFile(RWCString(htm_paragraphStart) + a->paragraph);
}

long HCHtmlReport::doneParagraph()
{
    return writeToFile(htm_paragraphEnd);
}

long HCHtmlReport::table(tableStyle style)
{
    // -1 stands for an attribute that is left out. The bordered form writes BORDER=1,
    // CELLSPACING=1 and CELLPADDING=3.
    if (style == PlainTable)
        return table(-1, -1, -1, -1, -1);
    if (style == BorderedTable)
        return table(1, 1, 3, -1, -1);
    return -1;
}

long HCHtmlReport::table(short border, short cellSpacing, short cellPadding, short width,
                         short widthPercent)
{
    // Tells the next newRow() that there is no earlier row to close.
    tableStart_ = 1;
    const HtmAlign *a = htm_align(align_);
    if (!a)
        return -1;
    // The block opened here is closed by doneTable() from the alignment in force at that time, so
    // align_ must be the same at both calls or the tags do not match.
    RWCString piece = a->block;
    piece += htm_tableStart;
    if (border != -1)
        piece += htm_border + htm_number(border);
    if (cellSpacing != -1)
        piece += htm_spacing + htm_number(cellSpacing);
    if (cellPadding != -1)
        piece += htm_cellpadding + htm_number(cellPadding);
    // Pixels and percent exclude each other: with both given, neither is written.
    if (width != -1 && widthPercent == -1)
        piece += htm_pixelWidth + htm_number(width);
    else if (width == -1 && widthPercent != -1)
        piece += htm_percentWidth + htm_number(widthPercent) + htm_percentEnd;
    piece += htm_tagClose;
    return writeToFile(piece);
}

long HCHtmlReport::newRow()
{
    // Makes the next newCell() open a cell without closing one, since the end of the row before
    // has closed it already.
    rowStart_ = 1;
    if (tableStart_) {
        tableStart_ = 0;
        return writeToFile(htm_firstRow);
    }
    // Closes the last cell and row before opening the new one, which is why there is no separate
    // call for ending a row.
    return writeToFile(cellEmpty_ ? htm_nextRowAfterEmpty : htm_nextRow);
}

long HCHtmlReport::newCell(cellStyle style)
{
    if (style != PlainCell)
        return -1;
    return newCell(-1, -1, -1, -1);
}

long HCHtmlReport::newCell(short width, short height, short rowSpan, short colSpan)
{
    RWCString piece;
    if (rowStart_) {
        piece = htm_firstCell;
        rowStart_ = 0;
    } else {
        // Closes the previous cell of the row as well, with a non-breaking space if nothing was
        // put in it.
        piece = cellEmpty_ ? htm_nextCellAfterEmpty : htm_nextCell;
    }
    if (width != -1)
        piece += htm_cellWidth + htm_number(width);
    if (height != -1)
        piece += htm_cellHeight + htm_number(height);
    if (colSpan != -1)
        piece += htm_colSpan + htm_number(colSpan);
    if (rowSpan != -1)
        piece += htm_rowSpan + htm_number(rowSpan);
    // The cell style packs its fields: bits 0-1 vertical, 2-4 horizontal, 5 no wrapping, 12-15
    // colour. 0x8029 gives ALIGN=center, VALIGN=top, BGCOLOR "#33CCCC" and NOWRAP. Values without
    // a branch write nothing and leave the browser's default.
    const unsigned horizontal = (cellStyle_ >> 2) & 0x7;
    if (horizontal == 2)
        piece += htm_cellCentre;
    else if (horizontal == 3)
        piece += htm_cellRight;
    const unsigned vertical = cellStyle_ & 0x3;
    if (vertical == 1)
        piece += htm_cellTop;
    else if (vertical == 3)
        piece += htm_cellBottom;
    const unsigned colour = (cellStyle_ >> 12) & 0xF;
    if (htm_colours[colour])
        piece += RWCString(htm_cellColour) + htm_colours[colour] + "\"";
    if (cellStyle_ & 0x20)
        piece += htm_noWrap;
    piece += ">";
    // Holds until text(), heading() or image() puts something in the cell; the call that closes
    // the cell reads it.
    cellEmpty_ = 1;
    return writeToFile(piece);
}

long HCHtmlReport::doneTable()
{
    // With an alignment outside the table the end is not written.
    const HtmAlign *a = htm_align(align_);
    if (!a)
        return -1;
    // Also closes the last cell and row, so it expects an open cell.
    return writeToFile(RWCString(cellEmpty_ ? htm_tableEndAfterEmpty : htm_tableEnd) + a->blockEnd);
}

long HCHtmlReport::text(const RWCString &s)
{
    // An empty text writes no tags and leaves the cell marked empty, so it still gets its
    // non-breaking space.
    if (s.isNull())
        return 0;
    // Bits 0-4 are the style tags, 5 subscript, 6 superscript, 8-10 size, 12-15 colour. 0x9401
    // wraps the text as <B><FONT SIZE="+1" COLOR="#FF0000">, closed by </FONT></B>.
    const unsigned style = textStyle_;
    RWCString open, close;
    for (int bit = 0; bit < 5; ++bit)
        if (style & (1u << bit))
            open += htm_styleOpen[bit];
    const bool sub = (style & 0x20) != 0;
    // Subscript wins when both bits are set, so the two tags never appear together.
    const bool sup = !sub && (style & 0x40) != 0;
    if (sub)
        open += "<SUB>";
    else if (sup)
        open += "<SUP>";
    const unsigned size = (style >> 8) & 0x7;
    const unsigned colour = (style >> 12) & 0xF;
    const bool font = size != 0 || colour != 0;
    if (font) {
        open += htm_fontStart;
        open += htm_sizes[size];
        if (size != 0 && colour != 0)
            open += " ";
        if (htm_colours[colour])
            open += RWCString(htm_colourAttribute) + htm_colours[colour] + "\"";
        open += ">";
        // The closing tags are gathered in the reverse of the opening order: font, then sub or
        // sup, then the styles from strike back to bold.
        close += htm_fontEnd;
    }
    if (sub)
        close += "</SUB>";
    else if (sup)
        close += "</SUP>";
    for (int bit = 4; bit >= 0; --bit)
        if (style & (1u << bit))
            close += htm_styleClose[bit];

    // A failed write does not stop the ones after it, so the closing tags are still tried; the
    // failure is kept in rc.
    long rc = writeToFile(open);
    RWCString escaped = s;
    parseText(escaped);
    if (!escaped.isNull()) {
        if (writeToFile(escaped) != 0)
            rc = -1;
        cellEmpty_ = 0;
    }
    if (writeToFile(close) != 0)
        rc = -1;
    return rc;
}

long HCHtmlReport::link(const RWCString &target, RWCString anchorName)
{
    // Leaves the link open for the words to be shown, and doneLink() must follow. The target
    // "help/glossary.htm" with the anchor "Study" gives HREF="help/glossary.htm#Study".
    RWCString piece = RWCString(htm_linkStart) + htm_escapedName(target);
    if (!anchorName.isNull())
        piece += htm_anchorMark + htm_escapedName(anchorName);
    piece += htm_linkClose;
    return writeToFile(piece);
}

long HCHtmlReport::doneLink()
{
    return writeToFile(htm_linkEnd);
}

long HCHtmlReport::anchor(const RWCString &name)
{
    // Opens the tag only; the matching end is the one doneLink() writes.
    return writeToFile(RWCString(htm_anchorStart) + htm_escapedName(name) + htm_anchorClose);
}

long HCHtmlReport::image(RWCString &fileName, RWCString altText, imageStyle style)
{
    if (!isOpen())
        return -1;
    const RWCString &dir = getReportPath();
    RWCString shown = fileName;
    RWCString registered = fileName;
    const size_t n = fileName.length();
    // The length is tested first because n - 4 would wrap around for a shorter name. The ending
    // counts in any letter case.
    if (n >= 4 && fileName(n - 4, 4).compareTo(".bmp", RWCString::ignoreCase) == 0) {
        const RWCString source = htm_diskPath(dir + fileName);
        RWCString gif;
        // Takes the first free name from img0.gif upwards; a nonzero result from
        // sys_deps_fio_Exist() is read as "not there". The loop stops once gif is filled.
        for (long k = 0; k < imageNumbers_ && gif.isNull(); ++k) {
            RWCString candidate = "img" + htm_number(k) + ".gif";
            if (sys_deps_fio_Exist((dir + "images/" + candidate).data()) != 0)
                gif = candidate;
        }
        // A failure is recorded with what failed: the bitmap that cannot
        // be read, or the GIF (or, with no free name, the images folder's
        // next one) that cannot be written.
        HCGifConverter converter;
        const RWCString target = dir + "images/" + (gif.isNull() ? RWCString("img*.gif") : gif);
        // Stays -1 unless writeGif() is reached, so the single test below covers all three ways to
        // fail.
        long converted = -1;
        if (gif.isNull())
            recordPictureFailure(target);
        else if (converter.readBitmap(source) != 0)
            recordPictureFailure(source, true);
        else if ((converted = converter.writeGif(target)) != 0)
            recordPictureFailure(target);
        // The bitmap is deleted whether or not the conversion worked, so the caller cannot use it
        // again.
        sys_deps_fio_Delete(source.data());
        if (converted != 0)
            return -1;
        fileName = gif;
        shown = gif;
        // The section array gets the stored form with a backslash, while the page gets the bare
        // name, as htm_imageStart already contains "images/".
        registered = "images\\" + gif;
    }
    // Without a valid current section and page there is nothing to register the picture under, and
    // it is only written to the page.
    if (getSectionArray()->getNumberOfSections() > getCurrentSection() && getCurrentSection() >= 0 &&
        getCurrentPage() >= 0)
        getSectionArray()->addFile(getCurrentSection(), getCurrentPage(), registered);
    if (style != FramedImage)
        return -1;
    RWCString piece = RWCString(htm_imageFrameStart) + htm_imageStart + htm_escapedName(shown) + "\"";
    if (!altText.isNull()) {
        parseText(altText);
        piece += htm_altText + altText + "\"";
    }
    piece += RWCString(">") + htm_imageFrameEnd;
    // Hands the registered name back to the caller: a converted bitmap returns as
    // "images\img0.gif", for instance, and other names return unchanged.
    fileName = registered;
    cellEmpty_ = 0;
    return writeToFile(piece);
}

long HCHtmlReport::definition(definitionList item)
{
    const long i = static_cast<long>(item);
    // Guards the table against enum values outside it; nothing is written then.
    if (i < 0 || i >= static_cast<long>(sizeof htm_terms / sizeof htm_terms[0]))
        return -1;
    // The words go through text(), so they carry the current text style. The link is closed even
    // if an earlier step failed.
    long rc = link(htm_glossary, htm_terms[i].anchor);
    if (text(htm_terms[i].text) != 0)
        rc = -1;
    if (doneLink() != 0)
        rc = -1;
    cellEmpty_ = 0;
    return rc;
}

long HCHtmlReport::setTextStyle(unsigned short style)
{
    // Stays in force for each later text() until it is set again.
    textStyle_ = style;
    return 0;
}

long HCHtmlReport::setCellStyle(unsigned short style)
{
    // Read when a cell is opened, so it must be set before newCell(); a cell already written does
    // not change.
    cellStyle_ = style;
    return 0;
}

long HCHtmlReport::setAlign(alignment align)
{
    // Not checked here: a value outside 0 to 3 shows up as -1 from the next paragraph(), table()
    // or doneTable().
    align_ = align;
    return 0;
}
