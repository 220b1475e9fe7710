// The delimited text source: line reading, splitting, the separator and
// type guessers, column discovery, file creation and the row cursor.
#include "hcascii.h"

#include "hcerror.h"
#include "hcobject.h"
#include "sys_deps.h"
#include "textenc.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {


/* A table of the separator characters; null when there are none. */
struct SepTable {
    std::array<bool, 256> in{};
    bool any = false;
    explicit SepTable(const RWCString &seps)
    {
        for (size_t i = 0; i < seps.length(); ++i)
            in[static_cast<unsigned char>(seps(i))] = true;
        any = !seps.isNull();
    }
    bool operator()(char c) const { return in[static_cast<unsigned char>(c)]; }
};

bool asc_isLineEnd(char c) { return c == '\r' || c == '\n'; }

/* What the first block of a file says it is when it is no text: the
 * beginning of a known binary format, or a NUL byte anywhere in it (no
 * text of any 8-bit encoding holds one; UTF-16 text holds them too, and
 * it is not read either). The words name it for the user ("it begins as
 * a PNG picture does"); null when the block may be text. at becomes the
 * position of what was found. */
const char *asc_binaryKind(const char *p, size_t n, long &at)
{
    static const struct {
        const char *magic;
        size_t length;
        const char *words;
    } kinds[] = {
        {"\x89PNG\r\n\x1a\n", 8, "it begins as a PNG picture does"},
        {"GIF87a", 6, "it begins as a GIF picture does"},
        {"GIF89a", 6, "it begins as a GIF picture does"},
        {"\xFF\xD8\xFF", 3, "it begins as a JPEG picture does"},
        {"PK\x03\x04", 4, "it begins as a ZIP archive does (an .xlsx, .ods or .docx file is one)"},
        {"PK\x05\x06", 4, "it begins as a ZIP archive does (an .xlsx, .ods or .docx file is one)"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8,
         "it begins as a compound document does (an .xls or .doc file is one)"},
        {"%PDF-", 5, "it begins as a PDF document does"},
        {"\x1F\x8B", 2, "it begins as a gzip archive does"},
        {"BZh", 3, nullptr}, // with the block magic below
        {"\xFD" "7zXZ", 5, "it begins as an xz archive does"},
        {"7z\xBC\xAF\x27\x1C", 6, "it begins as a 7z archive does"},
        {"\x7F" "ELF", 4, "it begins as a program (ELF) does"},
        {"SQLite format 3", 15, "it begins as an SQLite database does"},
        {"$FL2", 4, "it begins as an SPSS data file does"},
        {"$FL3", 4, "it begins as an SPSS data file does"},
    };
    at = 0;
    for (const auto &k : kinds) {
        if (n < k.length || memcmp(p, k.magic, k.length) != 0)
            continue;
        if (k.words)
            return k.words;
        // bzip2: "BZh", the block size digit, then the block's own magic.
        if (n >= 10 && p[3] >= '1' && p[3] <= '9' && memcmp(p + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0)
            return "it begins as a bzip2 archive does";
    }
    const void *nul = memchr(p, 0, n);
    if (nul) {
        at = static_cast<const char *>(nul) - p;
        return "it holds NUL bytes, which no text holds";
    }
    return nullptr;
}

/* The bytes that stop the line scan: line ends and the double quote. */
const std::array<bool, 256> g_stop = [] {
    std::array<bool, 256> t{};
    t['\r'] = t['\n'] = t['"'] = true;
    return t;
}();

} // namespace

/* Reads a file in blocks and cuts it into lines. The unread bytes are kept
 * in a window that holds at most the line being cut and one block, so a
 * line of any length is collected whole. */
class HCAsciiLineReader {
public:
    HCAsciiLineReader() = default;
    HCAsciiLineReader(const HCAsciiLineReader &) = delete;
    HCAsciiLineReader &operator=(const HCAsciiLineReader &) = delete;
    ~HCAsciiLineReader() { close(); }

    short open(const char *path)
    {
        close();
        atStart_ = true;
        return sys_deps_fio_Open(&file_, path, SYS_DEPS_FIO_READ | SYS_DEPS_FIO_MUST_EXIST);
    }
    short close()
    {
        short rc = 0;
        if (file_)
            rc = sys_deps_fio_Close(file_);
        file_ = nullptr;
        win_.clear();
        head_ = 0;
        eof_ = false;
        return rc;
    }
    bool isOpen() const { return file_ != nullptr; }
    /* Back to the start of the file. */
    long rewind()
    {
        win_.clear();
        head_ = 0;
        eof_ = false;
        atStart_ = true;
        return file_ ? sys_deps_fio_Seek(file_, 0, SYS_DEPS_SEEK_SET) : -1;
    }
    /* No unread line is left. */
    bool atEnd()
    {
        if (!file_)
            return true;
        return skipLineEnds() != 0 || (head_ >= win_.size() && eof_);
    }

    /* The next non-empty line: 0, 2 at the end of the data, -1 when a read
     * fails. With separators, a value that begins with a double quote may
     * hold line ends (see hcascii.h). The line is left in the window: p and
     * n stay valid until the next call of any operation of the reader. */
    long nextView(const char *&p, size_t &n, const SepTable *seps)
    {
        if (!file_)
            return -1;
        if (skipLineEnds() != 0)
            return -1;
        if (head_ >= win_.size())
            return HC_END;
        bool quoting = seps && seps->any && !(*seps)('"');
        bool inQuote = false;
        size_t i = head_;
        for (;;) {
            if (i >= win_.size()) {
                if (!eof_) {
                    size_t off = i - head_;
                    if (fill() != 0)
                        return -1;
                    i = head_ + off;
                    continue;
                }
                if (inQuote)
                    return cutPlain(p, n);
                return take(i, p, n);
            }
            char c = win_[i];
            if (inQuote) {
                if (c == '"') {
                    if (i + 1 >= win_.size() && !eof_) {
                        size_t off = i - head_;
                        if (fill() != 0)
                            return -1;
                        i = head_ + off;
                        continue;
                    }
                    if (i + 1 < win_.size() && win_[i + 1] == '"')
                        ++i;
                    else
                        inQuote = false;
                }
                ++i;
                continue;
            }
            // Only a line end or a double quote stops the scan.
            const char *w = win_.data();
            size_t e = win_.size();
            while (i < e && !g_stop[static_cast<unsigned char>(w[i])])
                ++i;
            if (i >= e)
                continue;
            c = w[i];
            if (asc_isLineEnd(c))
                return take(i, p, n);
            if (quoting && atFieldStart(i, *seps))
                inQuote = true;
            ++i;
        }
    }
    long next(RWCString &line, const SepTable *seps)
    {
        const char *p = nullptr;
        size_t n = 0;
        long st = nextView(p, n, seps);
        if (st == 0)
            line = RWCString(p, n);
        return st;
    }

private:
    /* Reads the next block behind the unread bytes; 0 or -1. */
    long fill()
    {
        if (head_ > 0) {
            win_.erase(0, head_);
            head_ = 0;
        }
        size_t old = win_.size();
        win_.resize(old + HC_ASCII_BLOCK);
        long count = 0;
        short rc = sys_deps_fio_Read(file_, &win_[old], HC_ASCII_BLOCK, &count);
        if (rc != 0 || count < 0) {
            win_.resize(old);
            return -1;
        }
        win_.resize(old + static_cast<size_t>(count));
        if (count == 0)
            eof_ = true;
        if (atStart_) {
            atStart_ = false; // the first block: a UTF-8 byte order mark is no data
            if (win_.compare(0, 3, "\xEF\xBB\xBF") == 0)
                win_.erase(0, 3);
            binary_ = asc_binaryKind(win_.data(), win_.size(), binaryAt_);
        }
        return 0;
    }
    /* Moves past carriage returns and line feeds, reading on as needed. */
    long skipLineEnds()
    {
        for (;;) {
            while (head_ < win_.size() && asc_isLineEnd(win_[head_]))
                ++head_;
            if (head_ < win_.size() || eof_)
                return 0;
            if (fill() != 0)
                return -1;
        }
    }
    /* The line from head_ to i; head_ moves to its end. 0. */
    long take(size_t i, const char *&p, size_t &n)
    {
        p = win_.data() + head_;
        n = i - head_;
        head_ = i;
        return 0;
    }
    /* The quote at i opens a value: only blanks stand between it and the
     * line's start or a separator. */
    bool atFieldStart(size_t i, const SepTable &seps) const
    {
        size_t j = i;
        if (!seps(' '))
            while (j > head_ && win_[j - 1] == ' ')
                --j;
        return j == head_ || seps(win_[j - 1]);
    }
    /* A quote left open at the end of the file: the line ends at its first
     * line end as though there were no quotes. */
    long cutPlain(const char *&p, size_t &n)
    {
        size_t e = head_;
        while (e < win_.size() && !asc_isLineEnd(win_[e]))
            ++e;
        return take(e, p, n);
    }

public:
    /* Null, or the words saying why the file's first block is no text
     * (known once the first block is read), and where it showed. */
    const char *binaryKind() const { return binary_; }
    long binaryAt() const { return binaryAt_; }
    /* The separators of the rows read (set by the cursor that opens it). */
    SepTable seps{RWCString()};

private:
    RawFile *file_ = nullptr;
    std::string win_;
    size_t head_ = 0;
    bool eof_ = false;
    bool atStart_ = false; /* the next block read is the file's first */
    const char *binary_ = nullptr;
    long binaryAt_ = 0;
};

/* value, or when it is a plain decimal number with a point ("-0.25",
 * not "1e5" or "12") the same with a decimal comma, held in storage. */
static const RWCString &asc_withComma(const RWCString &value, RWCString &storage)
{
    const char *d = value.data();
    const char *point = strchr(d, '.');
    if (!point || strpbrk(d, "eE") || !isNumerical(d))
        return value;
    std::string text = value.str();
    text[static_cast<size_t>(point - d)] = ',';
    storage = RWCString(text.data(), text.size());
    return storage;
}

/* dst becomes p[0, n), in the storage it holds already. */
static void asc_set(RWCString &dst, const char *p, size_t n)
{
    dst.remove(0);
    dst.append(p, n);
}

/* Splits the line t[0, len) into fields (see hcascii.h). The entries of
 * fields are overwritten in place, so a row reused from line to line keeps
 * its storage. */
static void asc_parse(const char *t, size_t len, const SepTable &seps, HCStringArray &fields)
{
    const bool quoting = seps.any && !seps('"');
    const bool blankSeparates = seps(' ');
    unsigned n = 0;
    auto slot = [&]() -> RWCString & {
        if (n >= fields.length())
            fields.reshape(n + 100);
        return fields(n++);
    };
    size_t i = 0;
    while (i < len) {
        size_t b = i;
        if (quoting) {
            size_t q = i;
            while (q < len && t[q] == ' ' && !blankSeparates)
                ++q;
            size_t close = q + 1; // the closing quote, when there is one
            if (q < len && t[q] == '"') {
                while (close < len && !(t[close] == '"' && !(close + 1 < len && t[close + 1] == '"')))
                    close += t[close] == '"' ? 2 : 1;
            }
            if (q < len && t[q] == '"' && close < len) {
                RWCString &v = slot();
                v.remove(0);
                for (size_t k = q + 1; k < close; ++k) {
                    v += t[k];
                    if (t[k] == '"')
                        ++k; // a doubled quote stands for one
                }
                size_t e = close + 1;
                while (e < len && !seps(t[e]))
                    ++e;
                size_t te = e; // text after the closing quote, blanks dropped
                while (te > close + 1 && t[te - 1] == ' ')
                    --te;
                v.append(t + close + 1, te - close - 1);
                if (e >= len)
                    break;
                i = e + 1;
                continue;
            }
        }
        size_t e = len;
        if (seps.any) {
            e = b;
            while (e < len && !seps(t[e]))
                ++e;
        }
        size_t s0 = b, s1 = e;
        while (s0 < s1 && t[s0] == ' ')
            ++s0;
        while (s1 > s0 && t[s1 - 1] == ' ')
            --s1;
        if (s0 == s1 && e > b)
            asc_set(slot(), " ", 1); // blanks alone keep one
        else
            asc_set(slot(), t + s0, s1 - s0);
        if (e >= len)
            break;
        i = e + 1;
    }
    fields.reshape(n);
}

// ---- HCSepStruct ----

long HCSepStruct::writeTo(RWpostream &out)
{
    out << word << character << static_cast<short>(most) << static_cast<short>(fewest);
    return out.good() ? 0 : -1;
}

long HCSepStruct::readFrom(RWpistream &in)
{
    short m = 0, f = 0;
    in >> word >> character >> m >> f;
    most = m;
    fewest = f;
    return in.good() ? 0 : -1;
}

// ---- HCAsciiDsr ----

HCAsciiDsr::HCAsciiDsr() = default;

HCAsciiDsr::HCAsciiDsr(RWCString path, RWCString fileName, RWCString separator, int header)
    : path_(std::move(path)), fileName_(std::move(fileName)), separator_(std::move(separator)),
      header_(header)
{
}

HCAsciiDsr::HCAsciiDsr(const HCAsciiDsr &o)
    : HCDsr(), path_(o.path_), fileName_(o.fileName_), separator_(o.separator_), header_(o.header_)
{
    if (o.columns_)
        columns_ = std::make_unique<HCColumnList>(*o.columns_);
    markers_ = o.markers_;
    commas_ = o.commas_;
    writeEncoding_ = o.writeEncoding_;
    writeDecimalComma_ = o.writeDecimalComma_;
}

HCAsciiDsr::~HCAsciiDsr() = default;

long HCAsciiDsr::writeTo(RWpostream &out)
{
    // A file beside the study is stored without a folder, so the study
    // still finds it once moved or sent elsewhere.
    out << (isBesideStudy() ? RWCString() : path_) << fileName_ << separator_ << header_;
    return 0;
}

long HCAsciiDsr::readFrom(RWpistream &in)
{
    in >> path_ >> fileName_ >> separator_ >> header_;
    return 0;
}

long HCAsciiDsr::setPath(RWCString path)
{
    if (path.length() >= HC_ASCII_MAX_PATH)
        return -1;
    path_ = std::move(path);
    return 0;
}

long HCAsciiDsr::setFileName(RWCString name)
{
    if (name.length() >= HC_ASCII_MAX_NAME)
        return -1;
    fileName_ = std::move(name);
    return 0;
}

RWCString HCAsciiDsr::getPath() const { return path_.length() > 1 ? path_ : ownerStudyFolder(); }

int HCAsciiDsr::isBesideStudy() const
{
    if (path_.length() <= 1)
        return 1;
    RWCString folder = ownerStudyFolder();
    if (folder.isNull())
        return 0;
    RWCString mine = path_;
    if (mine(mine.length() - 1) != SYS_DEPS_PATH_SEP)
        mine += SYS_DEPS_PATH_SEP;
    return mine == folder ? 1 : 0;
}
RWCString HCAsciiDsr::getFullName() const { return hc_joinPath(getPath(), fileName_.data()); }

RWCString HCAsciiDsr::getSeparator()
{
    if (separator_.isNull())
        guessSeparator(separator_);
    return separator_;
}

void HCAsciiDsr::setColumns(const HCColumnList &cols)
{
    columns_ = std::make_unique<HCColumnList>(cols);
    markers_.clear();
    commas_.clear();
}

RWCString HCAsciiDsr::getMissingMarker(unsigned column) const
{
    return column < markers_.size() ? markers_[column] : RWCString();
}

int HCAsciiDsr::isDecimalCommaColumn(unsigned column) const
{
    return column < commas_.size() && commas_[column] ? 1 : 0;
}

int HCAsciiDsr::hasDecimalCommaColumns() const
{
    for (char c : commas_)
        if (c)
            return 1;
    return 0;
}

long HCAsciiDsr::getName(RWCString &out)
{
    out = fileName_;
    return out.isNull() ? -1 : 0;
}

long HCAsciiDsr::getID(RWCString &out)
{
    out = getFullName();
    return out.isNull() ? -1 : 0;
}

long HCAsciiDsr::openAndReadFirstLine(HCAsciiLineReader &reader, RWCString &line)
{
    line = RWCString();
    RWCString full = getFullName();
    if (full.isNull()) {
        setErrorCode(HC_PLACE_ASCII_READ, HC_ERR_INTERNAL, 158, "fileName");
        return -1;
    }
    const RWCString io = ioName();
    if (sys_deps_fio_Exist(io.data()) != 0) {
        setErrorCode(HC_PLACE_ASCII_READ, HC_DSR_ERR_FILE_MISSING, 0, full.data());
        return HC_MISSING;
    }
    short rc = reader.open(io.data());
    if (rc != 0) {
        setErrorCode(HC_PLACE_ASCII_READ, HC_DSR_ERR_OPEN, 72, full.data());
        return rc;
    }
    SepTable seps(separator_);
    long st = reader.next(line, &seps);
    if (st != -1 && reader.binaryKind()) {
        // A picture, archive, spreadsheet or program renamed as a table
        // would give a column named with its binary bytes, and rows of
        // garbage after it.
        line = RWCString();
        setErrorCodeExt(HC_PLACE_ASCII_READ, HC_DSR_ERR_NOT_TEXT, reader.binaryAt(), 0, full.data(),
                        reader.binaryKind());
        reader.close();
        return -1;
    }
    if (st == 2)
        return 0; // an empty file: an empty first line and no rows
    if (st != 0) {
        setErrorCode(HC_PLACE_ASCII_READ, HC_DSR_ERR_READ, 0, full.data());
        reader.close();
    }
    return st;
}

void HCAsciiDsr::parseFields(const RWCString &line, HCStringArray &fields) const
{
    asc_parse(line.data(), line.length(), SepTable(separator_), fields);
}

void HCAsciiDsr::formatRow(const HCStringArray &row, long columns, RWCString &out) const
{
    SepTable seps(separator_);
    char sep = separator_.isNull() ? '\t' : separator_(0);
    bool quoting = seps.any && !seps('"');
    unsigned n = row.length();
    size_t start = out.length();
    RWCString recoded, commaed;
    const bool decimalComma = writeDecimalComma_ && !seps(',');
    for (unsigned i = 0; i < n; ++i) {
        if (i > 0)
            out += sep;
        const RWCString &v = decimalComma ? asc_withComma(recode(row(i), recoded), commaed) : recode(row(i), recoded);
        size_t len = v.length();
        bool quote = false;
        if (quoting && len > 0) {
            quote = v(0) == ' ' || v(len - 1) == ' ';
            for (size_t k = 0; k < len && !quote; ++k) {
                char c = v(k);
                quote = c == '"' || seps(c) || asc_isLineEnd(c);
            }
        }
        // An empty last value beyond the columns would read back as no
        // value at all (a separator at the end of a line ends the line).
        if (quoting && len == 0 && i + 1 == n && static_cast<long>(n) > columns && n > 1)
            quote = true;
        if (!quote) {
            out += v;
            continue;
        }
        out += '"';
        for (size_t k = 0; k < len; ++k) {
            if (v(k) == '"')
                out += '"';
            out += v(k);
        }
        out += '"';
    }
    for (long k = n; k < columns; ++k)
        out += sep;
    if (quoting && out.length() == start)
        out += "\"\""; // an empty value alone on its line
    out += "\r\n";
}

const RWCString &HCAsciiDsr::recode(const RWCString &value, RWCString &storage) const
{
    if (writeEncoding_ != TEXTENC_UTF8 && writeEncoding_ != TEXTENC_CP1252)
        return value;
    const char *d = value.data();
    size_t len = value.length(), j = 0;
    while (j < len && static_cast<unsigned char>(d[j]) < 0x80)
        ++j;
    if (j == len)
        return value;
    std::string text = textenc_recode(d, len, writeEncoding_ == TEXTENC_UTF8);
    storage = RWCString(text.data(), text.size());
    return storage;
}

int HCAsciiDsr::fileTextEncoding() const
{
    RWCString full = ioName();
    RawFile *file = nullptr;
    if (full.isNull() || sys_deps_fio_Open(&file, full.data(), SYS_DEPS_FIO_READ | SYS_DEPS_FIO_MUST_EXIST) != 0)
        return -1;
    TextencScan scan;
    std::string block(HC_ASCII_BLOCK, '\0');
    int kind = -1;
    for (;;) {
        long count = 0;
        if (sys_deps_fio_Read(file, block.data(), HC_ASCII_BLOCK, &count) != 0 || count < 0)
            break;
        if (count == 0) {
            kind = scan.kind();
            break;
        }
        scan.feed(block.data(), static_cast<size_t>(count));
        if (scan.settled()) {
            kind = scan.kind(); // no later byte can change it
            break;
        }
    }
    sys_deps_fio_Close(file);
    return kind;
}

long HCAsciiDsr::readFirstLine(HCStringArray &fields)
{
    fields = HCStringArray();
    HCAsciiLineReader reader;
    RWCString line;
    long st = openAndReadFirstLine(reader, line);
    if (st == 0)
        parseFields(line, fields);
    return st;
}

namespace {

/* The separator of a line of names with no data line after it, from what
 * stands outside the quoted names (a double quote opens one at the line's
 * start or after a character that may separate, a lone one closes it): a
 * tab, else a comma, a semicolon or a bar, else the character found most
 * often that is neither a letter, a digit, a blank nor one of "_.-" (the
 * first of equals), else a blank; with none of them a comma (one name,
 * nothing to split). */
char asc_headerSeparator(const RWCString &line)
{
    auto nameChar = [](unsigned char c) {
        return std::isalnum(c) || c >= 0x80 || c == '_' || c == '.' || c == '-';
    };
    std::array<long, 256> count{};
    std::string order; /* candidates in the order first seen */
    bool quoted = false, blanks = false;
    const size_t n = line.length();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(line(i));
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && line(i + 1) == '"')
                    ++i; /* a doubled quote stands for one */
                else
                    quoted = false;
            }
            continue;
        }
        if (c == '"') {
            size_t j = i;
            while (j > 0 && line(j - 1) == ' ')
                --j;
            quoted = j == 0 || !nameChar(static_cast<unsigned char>(line(j - 1)));
            continue;
        }
        if (c == ' ')
            blanks = true;
        if (nameChar(c) || c == ' ')
            continue;
        if (count[c]++ == 0)
            order += static_cast<char>(c);
    }
    for (char c : {'\t', ',', ';', '|'})
        if (count[static_cast<unsigned char>(c)] > 0)
            return c;
    char best = blanks ? ' ' : ',';
    long most = 0;
    for (char c : order)
        if (count[static_cast<unsigned char>(c)] > most) {
            best = c;
            most = count[static_cast<unsigned char>(c)];
        }
    return best;
}

} // namespace

long HCAsciiDsr::guessSeparator(RWCString &out, long maxLines)
{
    out = RWCString();
    HCAsciiLineReader reader;
    RWCString saved = separator_;
    separator_ = RWCString(); // the first line is cut without quotes
    RWCString line;
    long st = openAndReadFirstLine(reader, line);
    separator_ = saved;
    if (st != 0)
        return st;

    std::vector<HCSepStruct> cands;
    std::array<int, 256> slot;
    slot.fill(-1);
    for (size_t i = 0; i < line.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(line(i));
        if (slot[c] < 0) {
            slot[c] = static_cast<int>(cands.size());
            cands.emplace_back(static_cast<char>(c));
            cands.back().most = cands.back().fewest = 0;
        }
        HCSepStruct &s = cands[static_cast<size_t>(slot[c])];
        s.most = ++s.fewest;
    }

    std::array<long, 256> count{};
    RWCString names = line;
    st = reader.next(line, nullptr);
    if (st == 2 && !names.isNull()) {
        // Names and no data (what R writes for a frame without rows):
        // the separator is what stands between them.
        out = RWCString(asc_headerSeparator(names));
        return st;
    }
    for (long lines = 0; st == 0 && cands.size() >= 2 && (maxLines < 0 || lines < maxLines); ++lines) {
        if (lines > 0 && (st = reader.next(line, nullptr)) != 0)
            break;
        count.fill(0);
        for (size_t i = 0; i < line.length(); ++i)
            ++count[static_cast<unsigned char>(line(i))];
        size_t keep = 0;
        for (size_t k = 0; k < cands.size(); ++k) {
            HCSepStruct s = cands[k];
            long c = count[static_cast<unsigned char>(s.character)];
            if (c == 0)
                continue; // gone from this line: dropped
            if (c > s.most)
                s.most = c;
            else if (c < s.fewest)
                s.fewest = c;
            cands[keep++] = s;
        }
        cands.resize(keep);
    }
    if (st != 0 && st != 2) {
        setErrorCode(HC_PLACE_ASCII_READ, HC_DSR_ERR_READ, 0, getFullName().data());
        return st;
    }

    if (cands.size() == 1) {
        out = RWCString(cands[0].character);
    } else if (cands.size() >= 2) {
        size_t bestVar = 0;
        long bestDiff = 500;
        long bestVarMost = cands[0].most;
        long constCount = 0;
        long bestConst = -1, otherConst = -1;
        for (size_t k = 0; k < cands.size(); ++k) {
            const HCSepStruct &s = cands[k];
            if (s.most != s.fewest) {
                long diff = s.most - s.fewest;
                if (diff < bestDiff || (diff == bestDiff && s.most > bestVarMost)) {
                    bestVar = k;
                    bestDiff = diff;
                    bestVarMost = s.most;
                }
            } else if (s.most > constCount) {
                bestConst = static_cast<long>(k);
                constCount = s.most;
            } else {
                otherConst = static_cast<long>(k);
            }
        }
        auto tabOrComma = [&](long k) {
            char c = cands[static_cast<size_t>(k)].character;
            return c == '\t' || c == ',';
        };
        size_t pick = bestVar;
        if (bestConst >= 0) {
            if (otherConst < 0 || tabOrComma(bestConst) || !tabOrComma(otherConst))
                pick = static_cast<size_t>(bestConst);
            else
                pick = static_cast<size_t>(otherConst);
        }
        out = RWCString(cands[pick].character);
    }
    if ((st == 0 || st == 2) && out.isNull())
        st = -1;
    return st;
}

namespace {

/* The missing-value markers other programs write into number columns. */
bool asc_isMarker(const RWCString &v) { return v == "NA" || v == "NaN" || v == "nan"; }

} // namespace

long HCAsciiDsr::guessFieldTypes(HCAsciiLineReader &reader, RWGVector<int32_t> &types,
                                 std::vector<RWCString> &markers, long maxReads)
{
    SepTable seps(separator_);
    HCStringArray fields;
    RWCString line;
    unsigned textColumns = 0;
    const unsigned columns = types.length();
    markers.assign(columns, RWCString());
    std::vector<char> number(columns, 0); // a column has shown a number
    // Decimal commas, where no comma separates values: bit 1 a column held
    // a value that reads only with a decimal comma ("3,75"), bit 2 one that
    // reads only with a decimal point ("1.5"); both make it text, since its
    // numbers cannot be told.
    const bool commasAllowed = !seps(',');
    std::vector<char> comma(columns, 0);
    std::string plain;
    for (unsigned i = 0; i < columns; ++i)
        types(i) = HC_SQL_FLOAT;
    bool anyLine = false;
    for (long reads = 0; textColumns < columns && (maxReads < 0 || reads < maxReads); ++reads) {
        long st = reader.next(line, &seps);
        if (st == 2)
            break;
        if (st != 0) {
            setErrorCode(HC_PLACE_ASCII_READ, HC_DSR_ERR_READ, 0, getFullName().data());
            return st;
        }
        anyLine = true;
        parseFields(line, fields);
        if (fields.length() > columns && reads < HC_ASCII_TYPE_LINES) {
            setErrorCode(HC_PLACE_ASCII_TYPES, HC_DSR_ERR_COLUMN_COUNT, static_cast<long>(fields.length()));
            return -1;
        }
        const unsigned n = fields.length() < columns ? fields.length() : columns;
        for (unsigned c = 0; c < n; ++c) {
            if (types(c) != HC_SQL_FLOAT)
                continue;
            const RWCString &v = fields(c);
            bool isText = false;
            if (isNumerical(v.data())) {
                if (!v.isNull() && v != " ") {
                    number[c] = 1;
                    if (commasAllowed && hc_decimalCommaNumber(v.data(), v.length(), plain) == 0)
                        comma[c] |= 2;
                }
            } else if (commasAllowed && hc_decimalCommaNumber(v.data(), v.length(), plain) != 0) {
                number[c] = 1;
                comma[c] |= 1;
            } else if (asc_isMarker(v) && (markers[c].isNull() || markers[c] == v)) {
                markers[c] = v;
            } else {
                isText = true;
            }
            if (isText || comma[c] == 3) {
                types(c) = HC_SQL_TEXT;
                markers[c] = RWCString();
                ++textColumns;
            }
        }
    }
    // A column of markers alone holds no number: text ("NA" may be a name);
    // and under names without a line of data no value says number.
    const bool namesAlone = header_ && !anyLine;
    scanCommas_.assign(columns, 0);
    for (unsigned c = 0; c < columns; ++c) {
        if (types(c) == HC_SQL_FLOAT && (namesAlone || (!markers[c].isNull() && !number[c]))) {
            types(c) = HC_SQL_TEXT;
            markers[c] = RWCString();
        }
        if (types(c) == HC_SQL_FLOAT && comma[c] == 1)
            scanCommas_[c] = 1;
    }
    return 0;
}

long HCAsciiDsr::scanColumns(HCStringArray &names, RWGVector<int32_t> &types, std::vector<RWCString> &markers,
                             long maxReads)
{
    HCAsciiLineReader reader;
    RWCString line;
    if (separator_.isNull() && guessSeparator(separator_) == -1) {
        // Nothing to guess from: an empty file says so.
        if (openAndReadFirstLine(reader, line) == 0 && line.isNull())
            setErrorCode(HC_PLACE_ASCII_COLUMNS, HC_DSR_ERR_EMPTY_FILE, 0, getFullName().data());
        return -1;
    }
    long st = openAndReadFirstLine(reader, line);
    if (st != 0)
        return st;
    // Text has no control bytes but tabs and line ends in its first line:
    // a database or program file read as text would give columns named
    // with its binary bytes.
    for (size_t i = 0; i < line.length(); ++i) {
        const auto c = static_cast<unsigned char>(line(i));
        if (c < 0x20 && c != '\t' && c != '\f') {
            setErrorCodeExt(HC_PLACE_ASCII_COLUMNS, HC_DSR_ERR_NOT_TEXT, static_cast<long>(i), 0,
                            getFullName().data(), "its first line holds bytes that no text holds");
            return -1;
        }
    }
    parseFields(line, names);
    if (names.length() == 0) {
        if (line.isNull())
            setErrorCode(HC_PLACE_ASCII_COLUMNS, HC_DSR_ERR_EMPTY_FILE, 0, getFullName().data());
        else
            setErrorCode(HC_PLACE_ASCII_COLUMNS, HC_DSR_ERR_NO_COLUMNS, 5);
        return -1;
    }
    types.reshape(names.length());
    return guessFieldTypes(reader, types, markers, maxReads) != 0 ? -1 : 0;
}

long HCAsciiDsr::countColumns(unsigned &count)
{
    count = 0;
    if (columns_) {
        count = columns_->entries();
        return 0;
    }
    // The lines the column count is held against, not the whole type guess.
    HCStringArray names;
    RWGVector<int32_t> types;
    std::vector<RWCString> markers;
    long st = scanColumns(names, types, markers, HC_ASCII_TYPE_LINES);
    if (st == 0)
        count = names.length();
    return st;
}

long HCAsciiDsr::getColumns(HCColumnList &list, int refresh)
{
    if (columns_ && !refresh) {
        list = *columns_;
        return 0;
    }
    columns_.reset();
    markers_.clear();
    commas_.clear();
    HCStringArray names;
    RWGVector<int32_t> types;
    std::vector<RWCString> markers;
    long st = scanColumns(names, types, markers, -1);
    if (st != 0)
        return st;
    auto cols = std::make_unique<HCColumnList>();
    for (unsigned i = 0; i < names.length(); ++i) {
        RWCString name = names(i);
        if (!header_) {
            char buf[32];
            snprintf(buf, sizeof buf, "Field%04u", i + 1);
            name = buf;
        }
        bool number = types(i) == HC_SQL_FLOAT;
        cols->insert(new HCColumn(name, number ? 8 : 254, static_cast<short>(types(i)),
                                  static_cast<unsigned short>(number ? 15 : 254), 0, 1));
    }
    columns_ = std::move(cols);
    markers_ = std::move(markers);
    commas_ = scanCommas_;
    list = *columns_;
    return 0;
}

long HCAsciiDsr::createWithColumns(const HCColumnList &cols)
{
    RWCString full = getFullName();
    if (fileName_.isNull() || full.isNull() || separator_.isNull() ||
        (header_ && cols.entries() == 0)) {
        setErrorCode(HC_PLACE_ASCII_CREATE, HC_DSR_ERR_BAD_ARGUMENT, 1);
        return -1;
    }
    if (stage_ != 0 && stageForWrite(false) != 0)
        return -1;
    RawFile *file = nullptr;
    short rc = sys_deps_fio_Create(&file, ioName().data(), SYS_DEPS_FIO_READ | SYS_DEPS_FIO_READWRITE);
    if (rc != 0) {
        setErrorCode(HC_PLACE_ASCII_CREATE, HC_DSR_ERR_CREATE, 0, full.data());
        return rc;
    }
    long result = 0;
    if (header_) {
        HCStringArray names(cols.entries());
        for (unsigned i = 0; i < cols.entries(); ++i)
            names(i) = cols(i)->getFieldName();
        RWCString text;
        formatRow(names, 0, text);
        long written = 0;
        rc = sys_deps_fio_Write(file, text.data(), static_cast<long>(text.length()), &written);
        if (rc != 0 || written != static_cast<long>(text.length())) {
            setErrorCode(HC_PLACE_ASCII_CREATE, HC_DSR_ERR_WRITE, static_cast<long>(text.length()),
                         text.data());
            result = rc != 0 ? rc : -1;
        } else {
            columns_ = std::make_unique<HCColumnList>(cols);
            markers_.clear();
    commas_.clear();
        }
    }
    if (sys_deps_fio_Close(file) != 0 && result == 0) {
        setErrorCode(HC_PLACE_ASCII_CREATE, HC_DSR_ERR_WRITE, 0, full.data());
        result = -1;
    }
    return result;
}

long HCAsciiDsr::deleteAllRows()
{
    HCColumnList cols;
    if (header_) {
        long rc = getColumns(cols, 0);
        if (rc != 0)
            return rc;
    }
    deleteDsr();
    return createWithColumns(cols);
}

long HCAsciiDsr::deleteDsr()
{
    columns_.reset();
    markers_.clear();
    commas_.clear();
    if (stage_ != 0) {
        // Staged: the table reads as gone; the file goes at the commit.
        if (stageForWrite(false) != 0)
            return -1;
        return sys_deps_fio_Exist(ioName().data()) == 0 ? sys_deps_fio_Delete(ioName().data()) : 0;
    }
    return sys_deps_fio_Delete(getFullName().data());
}

RWCString HCAsciiDsr::ioName() const
{
    RWCString full = getFullName();
    return stage_ == 2 ? full + HC_ASCII_STAGED_SUFFIX : full;
}

long HCAsciiDsr::stageForWrite(bool copy)
{
    if (stage_ != 1)
        return 0;
    const RWCString full = getFullName();
    const RWCString staged = full + HC_ASCII_STAGED_SUFFIX;
    if (sys_deps_fio_Exist(staged.data()) == 0)
        sys_deps_fio_Delete(staged.data());
    if (copy && sys_deps_fio_Exist(full.data()) == 0 && sys_deps_fio_CopyFile(full.data(), staged.data()) != 0) {
        sys_deps_fio_Delete(staged.data());
        setErrorCode(HC_PLACE_ASCII_STAGE, HC_DSR_ERR_NEW_FILE, 0, staged.data());
        return -1;
    }
    stage_ = 2;
    return 0;
}

long HCAsciiDsr::beginStaging()
{
    if (stage_ != 0)
        discardStaging();
    stage_ = 1;
    return 0;
}

long HCAsciiDsr::commitStaging()
{
    const int stage = stage_;
    stage_ = 0;
    if (stage != 2)
        return 0;
    const RWCString full = getFullName();
    const RWCString staged = full + HC_ASCII_STAGED_SUFFIX;
    if (sys_deps_fio_Exist(staged.data()) != 0) {
        // The run removed the table.
        if (sys_deps_fio_Exist(full.data()) == 0)
            sys_deps_fio_Delete(full.data());
        return 0;
    }
    RawFile *file = nullptr;
    bool forced = sys_deps_fio_Open(&file, staged.data(), SYS_DEPS_FIO_READ | SYS_DEPS_FIO_READWRITE) == 0;
    if (forced)
        forced = sys_deps_fio_Flush(file) == 0;
    if (file && sys_deps_fio_Close(file) != 0)
        forced = false;
    if (!forced || sys_deps_fio_Rename(staged.data(), full.data()) != 1) {
        sys_deps_fio_Delete(staged.data());
        columns_.reset();
        markers_.clear();
    commas_.clear();
        setErrorCode(HC_PLACE_ASCII_STAGE, HC_DSR_ERR_NEW_FILE, 0, full.data());
        return -1;
    }
    hc_syncFolder(getPath().data());
    return 0;
}

void HCAsciiDsr::discardStaging()
{
    const int stage = stage_;
    stage_ = 0;
    if (stage != 2)
        return;
    const RWCString staged = getFullName() + HC_ASCII_STAGED_SUFFIX;
    if (sys_deps_fio_Exist(staged.data()) == 0)
        sys_deps_fio_Delete(staged.data());
    // What the source remembers describes the staged table.
    columns_.reset();
    markers_.clear();
    commas_.clear();
}

long HCAsciiDsr::isExist(int &exists)
{
    exists = 0;
    if (sys_deps_fio_Exist(ioName().data()) != 0) {
        columns_.reset();
        markers_.clear();
    commas_.clear();
        return 0;
    }
    if (!header_) {
        exists = 1;
        return 0;
    }
    HCColumnList cols;
    if (columns_ || getColumns(cols, 0) == 0) {
        exists = 1;
        return 0;
    }
    setErrorCode(HC_PLACE_ASCII_EXIST, HC_DSR_ERR_NO_COLUMNS, 0, getFullName().data());
    return -1;
}

// ---- HCAsciiAccessor ----

HCAsciiAccessor::HCAsciiAccessor() = default;
HCAsciiAccessor::HCAsciiAccessor(HCAsciiDsr *dsr) : dsr_(dsr) {}
HCAsciiAccessor::~HCAsciiAccessor() { close(); }

int HCAsciiAccessor::isOpen() const { return (reader_ && reader_->isOpen()) || out_ ? 1 : 0; }

long HCAsciiAccessor::open(openMode mode)
{
    if (!dsr_)
        return -1;
    close();
    if (mode == Read) {
        reader_ = std::make_unique<HCAsciiLineReader>();
        reader_->seps = SepTable(dsr_->separator_);
        RWCString first;
        long st = dsr_->openAndReadFirstLine(*reader_, first);
        if (st == 0 && !dsr_->header_)
            st = reader_->rewind(); // the first line is a row
        if (st == 0 && !dsr_->columns_ && !reader_->seps(',')) {
            // Where values may hold decimal commas the columns say which do:
            // found once, then remembered.
            HCColumnList found;
            dsr_->getColumns(found, 0);
        }
        if (st != 0) {
            close();
            return st;
        }
    } else {
        // The columns first: the source reads the file, which the exclusive
        // open below would refuse it.
        columns_ = 0;
        numberOfColumns();
        if (dsr_->stage_ != 0 && dsr_->stageForWrite(true) != 0)
            return -1;
        RWCString full = dsr_->ioName();
        short rc = sys_deps_fio_Open(&out_, full.data(),
                                     SYS_DEPS_FIO_READ | SYS_DEPS_FIO_READWRITE |
                                         SYS_DEPS_FIO_WRITE | SYS_DEPS_FIO_EXCLUSIVE);
        if (rc != 0) {
            hc_SetError(HC_DSR_ERR_OPEN, HC_CALL_ASCII_OPEN, 1, full.data());
            out_ = nullptr;
            return rc;
        }
        long size = 0;
        rc = sys_deps_fio_XSeek(out_, 0, SYS_DEPS_SEEK_END, &size);
        char last = '\n';
        if (rc == 0 && size > 0) {
            long got = 0;
            rc = sys_deps_fio_Seek(out_, size - 1, SYS_DEPS_SEEK_SET);
            if (rc == 0)
                rc = sys_deps_fio_Read(out_, &last, 1, &got);
            if (rc == 0 && got != 1)
                rc = -1;
            if (rc == 0)
                rc = sys_deps_fio_Seek(out_, 0, SYS_DEPS_SEEK_END);
        }
        if (rc != 0) {
            hc_SetError(HC_DSR_ERR_SEEK, HC_CALL_ASCII_OPEN, 4, full.data());
            close();
            return rc;
        }
        needLineEnd_ = !asc_isLineEnd(last);
        return 0;
    }
    columns_ = 0;
    numberOfColumns();
    return 0;
}

long HCAsciiAccessor::close()
{
    long rc = 0;
    if (reader_)
        rc = reader_->close();
    reader_.reset();
    if (out_ && sys_deps_fio_Close(out_) != 0)
        rc = -1;
    out_ = nullptr;
    needLineEnd_ = false;
    return rc;
}

long HCAsciiAccessor::reset()
{
    if (!dsr_)
        return -1;
    close();
    return open(Read);
}

short HCAsciiAccessor::numberOfColumns()
{
    unsigned count = 0;
    if (columns_ == 0 && dsr_ && dsr_->countColumns(count) == 0)
        columns_ = static_cast<int32_t>(count);
    return static_cast<short>(columns_ > 0x7FFF ? 0x7FFF : columns_);
}

int HCAsciiAccessor::atEnd()
{
    if (!reader_)
        return 1;
    return reader_->atEnd() ? 1 : 0;
}

long HCAsciiAccessor::getNextRow(HCStringArray &row)
{
    if (!reader_ || !reader_->isOpen())
        return -1;
    const char *p = nullptr;
    size_t n = 0;
    long st = reader_->nextView(p, n, &reader_->seps);
    if (st != 0)
        return st;
    asc_parse(p, n, reader_->seps, row);
    valuesRead_ = row.length();
    const std::vector<char> &commas = dsr_->commas_;
    if (!commas.empty()) {
        // Numbers written with a decimal comma are given as plain ones.
        std::string plain;
        const unsigned m = row.length() < commas.size() ? row.length() : static_cast<unsigned>(commas.size());
        for (unsigned i = 0; i < m; ++i)
            if (commas[i] && hc_decimalCommaNumber(row(i).data(), row(i).length(), plain) != 0)
                row(i) = RWCString(plain.data(), plain.size());
    }
    unsigned want = static_cast<unsigned>(columns_ > 0 ? columns_ : 0);
    if (row.length() < want) {
        unsigned n = row.length();
        row.reshape(want);
        for (unsigned i = n; i < want; ++i)
            row(i) = RWCString();
    }
    return 0;
}

long HCAsciiAccessor::executeInsert(const HCStringArray &row)
{
    if (!out_ || numberOfColumns() < 1 || row.length() == 0)
        return -1;
    line_ = needLineEnd_ ? RWCString("\r\n") : RWCString();
    dsr_->formatRow(row, columns_, line_);
    long written = 0;
    short rc = sys_deps_fio_Write(out_, line_.data(), static_cast<long>(line_.length()), &written);
    if (rc != 0)
        return rc;
    if (written != static_cast<long>(line_.length()))
        return -1;
    needLineEnd_ = false;
    return 0;
}
