// The report's outline, its persistence and its page cycle.
#include "hcreport.h"

#include "hcmem.h"
#include "hcstudy.h"
#include "sys_deps.h"

#include <climits>
#include <utility>
#include <vector>

// ---- outline ----

namespace {

// Largest count a short index can address.
constexpr unsigned rep_maxCount = SHRT_MAX;

// The vector made n long, its first min(length, n) elements moved over
// (a reshape would copy every page and file list).
template <class E>
void rep_resize(RWGVector<E> &v, unsigned n)
{
    // The vector is rebuilt at its new length on each call, so references into the old elements
    // are no longer good afterwards.
    RWGVector<E> fresh(n);
    for (unsigned i = 0; i < n && i < v.length(); ++i)
        fresh(i) = std::move(v(i));
    v.swap(fresh);
}

// Closes the gap by moving each later element down one place, then drops the last: with four
// elements and i = 1, elements 2 and 3 move to 1 and 2 and the length becomes 3. The checked
// access has to come first, since on an empty vector length() - 1 would wrap around to a huge
// unsigned size.
template <class E>
void rep_removeAt(RWGVector<E> &v, unsigned i)
{
    (void)v[i]; // bounds
    for (unsigned j = i + 1; j < v.length(); ++j)
        v(j - 1) = std::move(v(j));
    rep_resize(v, v.length() - 1);
}

// Returns the index of the new element, or -1 with the vector unchanged once it holds 32767
// elements; the highest index handed out is therefore 32766, which still fits the short.
template <class E>
short rep_append(RWGVector<E> &v, E value)
{
    unsigned n = v.length();
    if (n >= rep_maxCount)
        return -1;
    rep_resize(v, n + 1);
    v(n) = std::move(value);
    return static_cast<short>(n);
}

} // namespace

// A deep copy: nothing is shared with the other outline, and a null one gives an empty outline.
// Additions go through the indexes addSection and addPage return, so each page and file lands
// under its new parent.
HCReportSectionArray::HCReportSectionArray(const HCReportSectionArray *other)
{
    if (!other)
        return;
    // Section by section, page by page, file by file.
    for (short i = 0; i < other->getNumberOfSections(); ++i) {
        RWCString name;
        other->getNameOfSection(i, name);
        short s = addSection(name);
        for (short j = 0; j < other->getNumberOfPages(i); ++j) {
            other->getNameOfPage(i, j, name);
            short p = addPage(s, name);
            for (short k = 0; k < other->getNumberOfFiles(i, j); ++k) {
                other->getPathOfFile(i, j, k, name);
                addFile(s, p, name);
            }
        }
    }
}

short HCReportSectionArray::getNumberOfSections() const
{
    return static_cast<short>(length());
}

long HCReportSectionArray::getNameOfSection(short i, RWCString &name) const
{
    // The cast turns a negative index into a large one (-1 becomes 65535), so the checked
    // operator[] raises on it instead of reading ahead of the first element. The other accessors
    // index the same way.
    name = (*this)[static_cast<unsigned short>(i)].name;
    return 0;
}

short HCReportSectionArray::addSection(const RWCString &name)
{
    HCReportSection s;
    s.name = name;
    return rep_append(*this, std::move(s));
}

long HCReportSectionArray::delSection(short i)
{
    rep_removeAt(*this, static_cast<unsigned short>(i));
    return 0;
}

long HCReportSectionArray::swapSections(short i, short j)
{
    // Both indexes are checked before anything moves, so a bad one raises with the outline
    // unchanged. The pages and files of a section travel with it.
    HCReportSection &a = (*this)[static_cast<unsigned short>(i)];
    HCReportSection &b = (*this)[static_cast<unsigned short>(j)];
    std::swap(a, b);
    return 0;
}

short HCReportSectionArray::getNumberOfPages(short i) const
{
    return static_cast<short>((*this)[static_cast<unsigned short>(i)].pages.length());
}

long HCReportSectionArray::getNameOfPage(short i, short j, RWCString &name) const
{
    name = (*this)[static_cast<unsigned short>(i)].pages[static_cast<unsigned short>(j)].name;
    return 0;
}

short HCReportSectionArray::addPage(short i, const RWCString &name)
{
    HCReportPage p;
    p.name = name;
    return rep_append((*this)[static_cast<unsigned short>(i)].pages, std::move(p));
}

long HCReportSectionArray::delPage(short i, short j)
{
    rep_removeAt((*this)[static_cast<unsigned short>(i)].pages, static_cast<unsigned short>(j));
    return 0;
}

long HCReportSectionArray::swapPages(short i, short j, short k)
{
    // Pages trade places only within section i; each takes its file list along.
    HCReportPageArray &pages = (*this)[static_cast<unsigned short>(i)].pages;
    HCReportPage &a = pages[static_cast<unsigned short>(j)];
    HCReportPage &b = pages[static_cast<unsigned short>(k)];
    std::swap(a, b);
    return 0;
}

short HCReportSectionArray::getNumberOfFiles(short i, short j) const
{
    const HCReportPage &p =
        (*this)[static_cast<unsigned short>(i)].pages[static_cast<unsigned short>(j)];
    return static_cast<short>(p.files.length());
}

long HCReportSectionArray::getPathOfFile(short i, short j, short k, RWCString &path) const
{
    const HCReportPage &p =
        (*this)[static_cast<unsigned short>(i)].pages[static_cast<unsigned short>(j)];
    path = p.files[static_cast<unsigned short>(k)];
    return 0;
}

short HCReportSectionArray::addFile(short i, short j, const RWCString &path)
{
    HCReportPage &p = (*this)[static_cast<unsigned short>(i)].pages[static_cast<unsigned short>(j)];
    return rep_append(p.files, path);
}

long HCReportSectionArray::writeTo(RWpostream &out) const
{
    // The count is stored as an unsigned short. A longer outline marks the stream failed before
    // anything is written, rather than storing a count that has wrapped.
    if (length() > USHRT_MAX) {
        out.setFailed();
        return -1;
    }
    out << static_cast<unsigned short>(length());
    for (unsigned i = 0; i < length(); ++i)
        out << (*this)(i);
    return out.good() ? 0 : -1;
}

long HCReportSectionArray::readFrom(RWpistream &in)
{
    unsigned short count = 0;
    in >> count;
    // Sections gather in a list of their own so a stored count never sizes
    // an allocation: only sections that arrive whole are kept.
    std::vector<HCReportSection> read;
    for (unsigned i = 0; in.good() && i < count; ++i) {
        HCReportSection s;
        in >> s;
        if (!in.good())
            break;
        read.push_back(std::move(s));
    }
    // The outline is replaced even when the read fails. If the count says 5 and the stream breaks
    // off in the third section, the two whole sections are kept and -1 is returned; if the count
    // itself cannot be read, the outline ends up empty.
    reshape(static_cast<unsigned>(read.size()));
    for (unsigned i = 0; i < read.size(); ++i)
        (*this)(i) = std::move(read[i]);
    return in.good() ? 0 : -1;
}

// ---- report ----

HCReport::HCReport() : sections_(new HCReportSectionArray()) {}

HCReport::~HCReport()
{
    // The writer finishes an open page; whatever is still open is let go.
    closeAll();
    delete sections_;
}

namespace {

// Holds the reason of a failed picture (reported as the report) while the
// report's record takes it as its related record.
class rep_Reason : public HCAtom {
public:
    explicit rep_Reason(unsigned long type) : type_(type) {}
    void record(unsigned long code, const RWCString &path) { setErrorCode(3, code, 0, path.data()); }
    unsigned long getAtomType() const override { return type_; }

private:
    unsigned long type_;
};

} // namespace

// Builds a two-level error: the report's own record says that a picture failed, and the related
// record below it carries the path and which of the two causes it was. The reason object lives
// only until this method returns.
void HCReport::recordPictureFailure(const RWCString &path, bool unreadable)
{
    rep_Reason reason(getAtomType());
    reason.record(unreadable ? HC_ERR_REPORT_BITMAP : HC_ERR_REPORT_PAGE_CREATE, path);
    setErrorCode(3, HC_ERR_REPORT_PICTURE, 0, nullptr, reason.getError());
}

namespace {

// The folder of the report's study ("" without one), ending with its
// separator.
RWCString rep_studyFolder(const HCStudyManager *study)
{
    return study ? study->getPath() : RWCString();
}

} // namespace

RWCString HCReport::getReportPath() const
{
    const RWCString folder = rep_studyFolder(getStudy());
    // The empty test has to come before the look at the first character. With the study in "/s/",
    // a directory "rep/" gives "/s/rep/", while "/r/" is returned as it is.
    if (reportDir_.isNull() || reportDir_(0) == SYS_DEPS_PATH_SEP || folder.isNull())
        return reportDir_;
    return folder + reportDir_;
}

long HCReport::writeTo(RWpostream &out)
{
    long rc = HCObject::writeTo(out);
    if (rc != 0)
        return rc;
    // A directory inside the study's folder is stored as the part below it.
    RWCString dir = reportDir_;
    const RWCString folder = rep_studyFolder(getStudy());
    // With the study in "/s/one/", the directory "/s/one/rep/" is stored as "rep/". The folder's
    // closing separator keeps "/s/one2/" from counting as inside, and a directory equal to the
    // folder itself is stored whole. Only the local copy is shortened, not the member.
    if (!folder.isNull() && dir.length() > folder.length() && dir(0, folder.length()) == folder)
        dir = dir(folder.length(), dir.length() - folder.length());
    // The order of these fields, with the sections last, is the stored format; readFrom takes them
    // in the same order.
    out << hasTemplate_ << templateFile_ << templateTag_ << dir << helpDir_;
    if (sections_->writeTo(out) != 0)
        return -1;
    return out.good() ? 0 : -1;
}

void HCReport::addNamedPaths(std::vector<RWCString> &out) const
{
    // The paths are appended as they are held, so a report directory relative to the study is not
    // resolved here. Entries already in the list stay.
    for (const RWCString *named : {&templateFile_, &reportDir_, &helpDir_})
        if (!named->isNull())
            out.push_back(*named);
}

long HCReport::readFrom(RWpistream &in)
{
    long rc = HCObject::readFrom(in);
    if (rc != 0)
        return rc;
    in >> hasTemplate_ >> templateFile_ >> templateTag_ >> reportDir_ >> helpDir_;
    auto *fresh = new HCReportSectionArray();
    rc = in.good() ? fresh->readFrom(in) : -1;
    // The old outline goes even after a failed read, so the report then holds whatever sections
    // arrived, possibly none, and the caller learns of it from rc.
    setSectionArray(fresh);
    return rc;
}

long HCReport::getReportSectionStringFromEnum(reportSection which, RWCString &name)
{
    static const char *const names[] = {"Main", "Study Definition", "Understanding Views",
                                        "Evaluation Views", "Data Distribution Summary"};
    long i = static_cast<long>(which);
    // The refusal past the last name also ends the loop in insertReportInStudy, which counts up
    // from 0 until it gets -1.
    if (i < 0 || i >= static_cast<long>(sizeof names / sizeof names[0]))
        return -1;
    name = names[i];
    return 0;
}

long HCReport::insertReportInStudy(HCStudyManager *study, RWCString name)
{
    if (!study || name.isNull() || !sections_)
        return -1;
    long id = -1;
    // The study has to accept the report first; if it refuses, the name, outline and tag are left
    // untouched.
    long rc = study->addReport(this, id);
    if (rc != 0)
        return rc;
    setName(std::move(name));
    RWCString section;
    // The standard sections are appended in enum order, so in an outline that was empty each
    // section's index equals its enum value, "Main" being 0.
    for (long k = 0; getReportSectionStringFromEnum(static_cast<reportSection>(k), section) == 0;
         ++k)
        sections_->addSection(section);
    setTemplateTag(getDefaultTemplateTag());
    return 0;
}

HCReportSectionArray *HCReport::getCopyOfSectionArray() const
{
    // The caller owns the copy and has to delete it, or hand it back through setSectionArray.
    return new HCReportSectionArray(sections_);
}

// Takes ownership of the outline and deletes the one held before. Null is refused because the
// other methods use sections_ without a test, and passing the held outline again changes nothing,
// as deleting it would leave a dangling pointer.
long HCReport::setSectionArray(HCReportSectionArray *sections)
{
    if (!sections)
        return -1;
    if (sections != sections_) {
        delete sections_;
        sections_ = sections;
    }
    return 0;
}

long HCReport::setHasTemplate(int flag)
{
    hasTemplate_ = static_cast<short>(flag);
    return 0;
}

long HCReport::setPageStyle(pageStyle style)
{
    pageStyle_ = style;
    return 0;
}

long HCReport::getTemplateFile(RWCString &file) const
{
    // Without a template the caller's string is left as it was; getTemplateTag does the same.
    if (hasTemplate_ == 0)
        return -1;
    file = templateFile_;
    return 0;
}

long HCReport::getTemplateTag(RWCString &tag) const
{
    if (hasTemplate_ == 0)
        return -1;
    tag = templateTag_;
    return 0;
}

// Works in place and keeps the length: "Study Definition" becomes "study_definition". Dots and
// path separators are replaced too, so an extension has to be added afterwards. Different titles
// can give the same name, as "A b" and "a-b" both give "a_b".
long HCReport::parseFilename(RWCString &name)
{
    for (size_t i = 0; i < name.length(); ++i) {
        char c = name(i);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep)
            name(i) = '_';
    }
    name.toLower();
    return 0;
}

long HCReport::writeToFile(const RWCString &bytes) const
{
    if (!out_)
        return -1;
    if (bytes.isNull())
        return 0;
    return sys_deps_fio_Write(out_, bytes.data(), static_cast<long>(bytes.length()), nullptr) == 0
               ? 0
               : -1;
}

// Lets go of both files without reporting a failed close, for the destructor and for error paths
// that have already recorded their cause; done() is the path that reports one. Clearing the
// handles makes a second call harmless.
void HCReport::closeAll()
{
    if (template_)
        sys_deps_fio_Close(template_);
    template_ = nullptr;
    if (out_)
        sys_deps_fio_Close(out_);
    out_ = nullptr;
}

long HCReport::start(short section, const RWCString &pageTitle, RWCString fileName)
{
    // One page at a time: while a page is open, a new one is refused until done() has closed it.
    if (helpDir_.isNull() || out_)
        return -1;
    if (startCreatingReport() != 0)
        return -1;
    // A section that does not exist is refused here rather than raised.
    if (section < 0 || section >= sections_->getNumberOfSections())
        return -1;
    currentSection_ = section;
    currentPage_ = sections_->addPage(section, pageTitle);
    if (currentPage_ < 0)
        return -1;
    if (fileName.isNull()) {
        // The page was just appended, so it is the section's last and taking it out again shifts
        // no other index.
        if (setFile() != 0) {
            // No free name: the page never got a file, so it goes again.
            sections_->delPage(section, currentPage_);
            currentPage_ = -1;
            return -1;
        }
    } else {
        currentFile_ = std::move(fileName);
    }
    sections_->addFile(currentSection_, currentPage_, currentFile_);
    pagePath_ = hc_joinPath(reportDir_, currentFile_.data());

    // Without a template the page opens with the generated header; with one, the template's text
    // ahead of the tag takes that place.
    if (hasTemplate_ == 0) {
        if (sys_deps_fio_Create(&out_, pagePath_.data(), SYS_DEPS_FIO_WRITE) != 0) {
            out_ = nullptr;
            setErrorCode(1, HC_ERR_REPORT_PAGE_CREATE, 0, pagePath_.data());
            return -1;
        }
        return setHeader(pageTitle);
    }
    return openTemplatePage(pagePath_);
}

namespace {

// Failure table of the tag for a scan that carries over block ends.
std::vector<size_t> rep_tagTable(const RWCString &tag)
{
    // Entry n is the length of the longest proper prefix of the tag that also ends its first n
    // characters, hence one slot more than the tag has characters. For "aab" the table is 0, 0, 1,
    // 0: after "aa" a mismatch can fall back to one matched character instead of starting over.
    std::vector<size_t> fail(tag.length() + 1, 0);
    size_t k = 0;
    for (size_t i = 1; i < tag.length(); ++i) {
        while (k > 0 && tag(i) != tag(k))
            k = fail[k];
        if (tag(i) == tag(k))
            ++k;
        fail[i + 1] = k;
    }
    return fail;
}

} // namespace

// Copies the template into the new page block by block while searching for the tag, then cuts the
// page back to where the tag began. On success both files stay open, the page at its end and the
// template just past the tag, ready for the content and for copyTemplateRest. On failure neither
// is left open.
long HCReport::openTemplatePage(const RWCString &pagePath)
{
    // The scan compares against the tag's first character, so an empty tag cannot be searched for.
    if (templateTag_.isNull())
        return -1;
    if (sys_deps_fio_Exist(templateFile_.data()) != 0) {
        setErrorCode(1, HC_ERR_REPORT_TEMPLATE_MISSING, 0, templateFile_.data());
        return -1;
    }
    // The template is only read: a read-only template serves as well.
    if (sys_deps_fio_Open(&template_, templateFile_.data(), SYS_DEPS_FIO_READ) != 0) {
        template_ = nullptr;
        setErrorCode(1, HC_ERR_REPORT_TEMPLATE_OPEN, SYS_DEPS_FIO_READ, templateFile_.data());
        return -1;
    }
    if (sys_deps_fio_Create(&out_, pagePath.data(), SYS_DEPS_FIO_WRITE) != 0) {
        out_ = nullptr;
        setErrorCode(1, HC_ERR_REPORT_PAGE_CREATE, 0, pagePath.data());
        closeAll();
        return -1;
    }
    auto *buffer = static_cast<char *>(hcAlloc(HC_REPORT_BLOCK));
    if (!buffer) {
        setErrorCode(1, HC_ERR_REPORT_MEMORY, HC_REPORT_BLOCK, "calloc");
        closeAll();
        return -1;
    }
    const std::vector<size_t> fail = rep_tagTable(templateTag_);
    const size_t tagLength = templateTag_.length();
    // The match length lives outside the block loop, so a tag split between two blocks is still
    // found.
    size_t matched = 0;
    long scanned = 0;
    bool found = false, failed = false;
    while (!found && !failed) {
        long count = 0;
        if (sys_deps_fio_Read(template_, buffer, HC_REPORT_BLOCK, &count) != 0) {
            failed = true;
            break;
        }
        if (count <= 0)
            break;
        // The block is written whole before it is searched, so the page may for a while hold the
        // tag and text beyond it; the truncation below removes both.
        if (sys_deps_fio_Write(out_, buffer, count, nullptr) != 0) {
            failed = true;
            break;
        }
        for (long i = 0; i < count; ++i) {
            ++scanned;
            // With the tag "aab" and the text "aaab", the third "a" fails against "b", the match
            // falls from 2 back to 1 and grows to 2 again, and the "b" completes it. Restarting
            // from 0 there would miss the tag.
            while (matched > 0 && buffer[i] != templateTag_(matched))
                matched = fail[matched];
            if (buffer[i] == templateTag_(matched))
                ++matched;
            // Only the first tag counts. In that example scanned is 4 here, so the page is cut to
            // 4 - 3 = 1 byte and the template resumes at offset 4.
            if (matched == tagLength) {
                found = true;
                break;
            }
        }
    }
    hcFree(buffer);
    if (found && !failed) {
        // The page keeps exactly the bytes ahead of the tag; the template
        // goes on after it.
        if (sys_deps_fio_Seek(template_, scanned, SYS_DEPS_SEEK_SET) == 0 &&
            sys_deps_fio_Truncate(out_, scanned - static_cast<long>(tagLength)) == 0 &&
            sys_deps_fio_Seek(out_, 0, SYS_DEPS_SEEK_END) == 0)
            return 0;
    }
    closeAll();
    return -1;
}

long HCReport::copyTemplateRest()
{
    auto *buffer = static_cast<char *>(hcAlloc(HC_REPORT_BLOCK));
    if (!buffer) {
        setErrorCode(2, HC_ERR_REPORT_MEMORY, HC_REPORT_BLOCK, "calloc");
        return -1;
    }
    long rc = 0;
    for (;;) {
        long count = 0;
        if (sys_deps_fio_Read(template_, buffer, HC_REPORT_BLOCK, &count) != 0) {
            rc = -1;
            break;
        }
        // A failed write is remembered, but reading goes on to the end of the template.
        if (count > 0 && sys_deps_fio_Write(out_, buffer, count, nullptr) != 0)
            rc = -1;
        // A short block marks the end. When the rest is an exact multiple of the block size, one
        // more round reads 0 bytes and stops.
        if (count < HC_REPORT_BLOCK)
            break;
    }
    hcFree(buffer);
    return rc;
}

long HCReport::done()
{
    long rc = 0;
    if (out_) {
        // The common footer belongs to the page's content, so it has to be written before the rest
        // of the template.
        rc = setCommonFooter();
        if (!template_) {
            // Or-ing keeps an earlier failure when this step succeeds.
            rc |= setFooter();
        } else {
            if (copyTemplateRest() != 0)
                rc = -1;
            if (sys_deps_fio_Close(template_) != 0) {
                setErrorCode(2, HC_ERR_REPORT_CLOSE, 0, templateFile_.data());
                rc = -1;
            }
            // Cleared even when the close failed, so closeAll will not close the same handle
            // again.
            template_ = nullptr;
        }
        if (sys_deps_fio_Close(out_) != 0) {
            setErrorCode(2, HC_ERR_REPORT_CLOSE, 0, pagePath_.data());
            rc = -1;
        }
        out_ = nullptr;
    }
    // The style goes back to its defaults even when no page was open, so the settings of one page
    // do not carry over into the next.
    pageStyle_ = WhitePage;
    setAlign(AlignNone);
    setTextStyle(0);
    setCellStyle(0);
    return rc;
}
