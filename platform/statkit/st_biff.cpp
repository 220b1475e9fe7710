// st_biff: Excel work sheets written as BIFF8 in a compound file: one
// workbook stream holding the workbook globals and one sheet, "Sheet1".
// Row 1 holds the variable names, each observation one row below it;
// numbers are NUMBER cells, dates NUMBER cells of a date-formatted XF
// (built-in format 14) holding the serial (days from 30 Dec 1899), texts
// LABEL cells; missing values leave their cell empty. A sheet holds at most
// 65,536 rows and 256 columns: a definition with more columns fails at
// open, an observation past the last row fails its write.
//
// The workbook stream is written as it grows, straight into the file from
// its sector 0 (file offset 512); close pads it to at least 4096 bytes (the
// compound file's mini-stream cutoff, so no mini stream is needed), then
// appends the directory sector, the FAT sectors and, past 109 FAT sectors,
// the DIFAT sectors, and writes the header last.
//
// Compound file header (little-endian):
//   OFFSET SIZE MEANING
//   0      8    signature D0 CF 11 E0 A1 B1 1A E1
//   24     2    minor version 0x003E; 26: major version 3
//   28     2    byte order 0xFFFE; 30: sector shift 9; 32: mini shift 6
//   44     4    number of FAT sectors
//   48     4    first directory sector
//   56     4    mini-stream cutoff 4096
//   60     4    first mini-FAT sector (end of chain); 64: their number 0
//   68     4    first DIFAT sector; 72: number of DIFAT sectors
//   76     436  the first 109 FAT sector numbers
//
// BIFF records: u16 type, u16 length, body. The sheet's DIMENSIONS record
// is written with the sheet and patched at close.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "st_impl.h"
#include "statkit.h"

namespace st {
namespace {

enum : uint32_t {
    SECTOR = 512,
    FAT_PER_SECTOR = 128,
    HEADER_DIFAT = 109,
    MINI_CUTOFF = 4096,
    FREESECT = 0xFFFFFFFFu,
    ENDOFCHAIN = 0xFFFFFFFEu,
    FATSECT = 0xFFFFFFFDu,
    DIFSECT = 0xFFFFFFFCu,
    NOSTREAM = 0xFFFFFFFFu
};
enum { MAX_ROWS = 65536, MAX_COLS = 256, MAX_LABEL = 255 };
enum { XF_CELL = 15, XF_DATE = 16 };
const uint64_t MAX_STREAM = 0x7FFFFFFFu; // far below the 32-bit stream size of the format

void put16(std::vector<unsigned char> &b, unsigned v)
{
    b.resize(b.size() + 2);
    put_le16(b.data() + b.size() - 2, v);
}
void put32(std::vector<unsigned char> &b, uint32_t v)
{
    b.resize(b.size() + 4);
    put_le32(b.data() + b.size() - 4, v);
}

// Code points of UTF-8 text (bytes that are not UTF-8 read as Latin-1).
std::vector<uint32_t> code_points(const std::string &raw)
{
    std::string s = utf8_of(raw);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t cp = more == 0 ? c : more == 1 ? (c & 0x1F) : more == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= more && i + (size_t)k < s.size(); k++)
            cp = cp << 6 | ((unsigned char)s[i + (size_t)k] & 0x3F);
        out.push_back(cp);
        i += (size_t)more + 1;
    }
    return out;
}

// An XLUnicodeString body: a count of characters (16-bit, or 8-bit for
// the short form), the high-byte flag, the characters.
void put_string(std::vector<unsigned char> &b, const std::string &text, bool short_form, size_t max_chars)
{
    std::vector<uint32_t> cps = code_points(text);
    std::vector<uint16_t> units;
    bool high = false;
    for (uint32_t cp : cps) {
        size_t need = cp > 0xFFFF ? 2 : 1;
        if (units.size() + need > max_chars)
            break;
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            units.push_back((uint16_t)(0xD800 | cp >> 10));
            units.push_back((uint16_t)(0xDC00 | (cp & 0x3FF)));
            high = true;
        } else {
            units.push_back((uint16_t)cp);
            high = high || cp > 0xFF;
        }
    }
    if (short_form)
        b.push_back((unsigned char)units.size());
    else
        put16(b, (unsigned)units.size());
    b.push_back(high ? 1 : 0);
    for (uint16_t u : units) {
        b.push_back((unsigned char)u);
        if (high)
            b.push_back((unsigned char)(u >> 8));
    }
}

class biff_output : public output {
public:
    ~biff_output() override
    {
        if (fp_ != nullptr)
            abandon();
    }

    int open(const std::string &path, const std::vector<out_var> &vars) override
    {
        if (vars.size() > MAX_COLS) {
            error = "An Excel sheet holds at most 256 columns (the data have " + std::to_string(vars.size()) + ")";
            return -1;
        }
        vars_ = vars;
        fp_ = fopen(path.c_str(), "wb+");
        if (fp_ == nullptr) {
            error = "Cannot create " + path + ": " + strerror(errno);
            return -1;
        }
        path_ = path;
        if (fseek(fp_, SECTOR, SEEK_SET) != 0)
            return io_failed_at_open();
        globals();
        sheet_start();
        std::vector<unsigned char> b;
        for (size_t c = 0; c < vars_.size(); c++)
            label(0, (unsigned)c, vars_[c].name);
        rows_ = 1;
        if (!flush())
            return io_failed_at_open();
        return 0;
    }

    int write(const std::vector<out_cell> &row) override
    {
        if (rows_ >= MAX_ROWS) {
            error = "An Excel sheet holds at most 65,536 rows: the export does not fit";
            return -1;
        }
        for (size_t c = 0; c < vars_.size(); c++) {
            const out_cell &cell = row[c];
            if (!cell.has)
                continue;
            if (vars_[c].kind == ST_ITYPE_STRING)
                label(rows_, (unsigned)c, cell.text);
            else
                number(rows_, (unsigned)c, vars_[c].kind == ST_ITYPE_DATE ? std::floor(cell.num) : cell.num,
                       vars_[c].kind == ST_ITYPE_DATE ? XF_DATE : XF_CELL);
        }
        rows_++;
        if ((uint64_t)stream_pos() > MAX_STREAM) {
            error = "The Excel sheet would pass the largest workbook stream (2 GB)";
            return -1;
        }
        if (buf_.size() >= (1u << 16) && !flush()) {
            error = "Write failure: " + std::string(strerror(errno));
            return -1;
        }
        return 0;
    }

    int close() override
    {
        record(0x000A, {}); // EOF of the sheet
        bool ok = flush() && finish_file();
        ok = fclose(fp_) == 0 && ok;
        fp_ = nullptr;
        if (!ok) {
            error = "Cannot complete " + path_ + ": " + strerror(errno);
            remove(path_.c_str());
            return -1;
        }
        return 0;
    }

    void abandon() override
    {
        if (fp_ == nullptr)
            return;
        fclose(fp_);
        fp_ = nullptr;
        remove(path_.c_str());
    }

private:
    int io_failed_at_open()
    {
        error = "Write failure: " + std::string(strerror(errno));
        abandon();
        return -1;
    }

    void record(unsigned type, const std::vector<unsigned char> &body)
    {
        put16(buf_, type);
        put16(buf_, (unsigned)body.size());
        buf_.insert(buf_.end(), body.begin(), body.end());
    }

    // Bytes of the stream so far (written and buffered).
    uint32_t stream_pos() const { return written_ + (uint32_t)buf_.size(); }

    bool flush()
    {
        if (buf_.empty())
            return true;
        bool ok = fwrite(buf_.data(), 1, buf_.size(), fp_) == buf_.size();
        written_ += (uint32_t)buf_.size();
        buf_.clear();
        return ok;
    }

    void bof(unsigned kind)
    {
        std::vector<unsigned char> b;
        put16(b, 0x0600);
        put16(b, kind);
        put16(b, 0x0DBB);
        put16(b, 0x07CC);
        put32(b, 0);
        put32(b, 6);
        record(0x0809, b);
    }

    void xf(unsigned format, bool style, unsigned used)
    {
        std::vector<unsigned char> b;
        put16(b, 0);                      // font
        put16(b, format);                 // number format
        put16(b, style ? 0xFFF5 : 0x0001); // style XF / locked cell of parent 0
        b.push_back(0x20);                // bottom aligned
        b.push_back(0);
        b.push_back(0);
        b.push_back((unsigned char)used);
        put32(b, 0);
        put32(b, 0);
        put16(b, 0x20C0);
        record(0x00E0, b);
    }

    void globals()
    {
        bof(0x0005);
        record(0x0042, {0xB0, 0x04}); // CODEPAGE 1200: texts are Unicode
        std::vector<unsigned char> w;
        for (unsigned v : {0u, 0u, 0x3000u, 0x1E00u, 0x0038u, 0u, 0u, 1u, 0x0258u})
            put16(w, v);
        record(0x003D, w); // WINDOW1
        for (int f = 0; f < 4; f++) {
            std::vector<unsigned char> b;
            for (unsigned v : {200u, 0u, 0x7FFFu, 400u, 0u})
                put16(b, v);
            b.insert(b.end(), {0, 0, 0, 0});
            put_string(b, "Arial", true, 255);
            record(0x0031, b); // FONT
        }
        for (int x = 0; x < 15; x++)
            xf(0, true, x == 0 ? 0 : 0xF4);
        xf(0, false, 0);     // XF 15: cells
        xf(14, false, 0x04); // XF 16: dates
        record(0x0293, {0x00, 0x80, 0x00, 0xFF}); // STYLE: Normal
        // BOUNDSHEET: the sheet's BOF follows this record and the EOF.
        std::vector<unsigned char> b;
        size_t at = buf_.size() + 4;
        put32(b, 0);
        b.push_back(0);
        b.push_back(0);
        put_string(b, "Sheet1", true, 31);
        record(0x0085, b);
        record(0x000A, {});
        put_le32(&buf_[at], stream_pos());
    }

    void sheet_start()
    {
        bof(0x0010);
        dimensions_at_ = stream_pos();
        std::vector<unsigned char> b(14, 0);
        record(0x0200, b);
        std::vector<unsigned char> w;
        put16(w, 0x06B6);
        for (int i = 0; i < 3; i++)
            put16(w, i == 2 ? 0x40 : 0);
        for (int i = 0; i < 5; i++)
            put16(w, 0);
        record(0x023E, w); // WINDOW2
    }

    void label(unsigned row, unsigned col, const std::string &text)
    {
        std::vector<unsigned char> b;
        put16(b, row);
        put16(b, col);
        put16(b, XF_CELL);
        put_string(b, text, false, MAX_LABEL);
        record(0x0204, b);
    }

    void number(unsigned row, unsigned col, double x, unsigned xf)
    {
        std::vector<unsigned char> b;
        put16(b, row);
        put16(b, col);
        put16(b, xf);
        unsigned char bytes[8];
        memcpy(bytes, &x, 8);
        b.insert(b.end(), bytes, bytes + 8);
        record(0x0203, b);
    }

    bool write_at(long offset, const void *data, size_t n)
    {
        return fseek(fp_, offset, SEEK_SET) == 0 && fwrite(data, 1, n, fp_) == n;
    }

    bool finish_file()
    {
        // DIMENSIONS: rows 0..rows_-1, columns 0..n-1 (last + 1 each).
        unsigned char dim[14] = {};
        put_le32(dim + 4, (uint32_t)rows_);
        put_le16(dim + 10, (unsigned)vars_.size());
        if (!write_at(SECTOR + dimensions_at_ + 4, dim, sizeof dim))
            return false;
        uint32_t size = written_;
        if (size < MINI_CUTOFF)
            size = MINI_CUTOFF;
        uint32_t stream_sectors = (size + SECTOR - 1) / SECTOR;
        uint32_t padded = stream_sectors * SECTOR;
        if (padded > written_) {
            std::vector<unsigned char> zeros(padded - written_, 0);
            if (!write_at(SECTOR + (long)written_, zeros.data(), zeros.size()))
                return false;
        }
        uint32_t fat = 0, difat = 0;
        for (;;) {
            uint32_t total = stream_sectors + 1 + fat + difat;
            uint32_t f = (total + FAT_PER_SECTOR - 1) / FAT_PER_SECTOR;
            uint32_t d = f > HEADER_DIFAT ? (f - HEADER_DIFAT + 126) / 127 : 0;
            if (f == fat && d == difat)
                break;
            fat = f;
            difat = d;
        }
        uint32_t dir_sector = stream_sectors;
        uint32_t fat_first = dir_sector + 1;
        uint32_t difat_first = fat_first + fat;
        uint32_t total = difat_first + difat;
        // Directory: root, the workbook stream, two unused entries.
        std::vector<unsigned char> dir(SECTOR, 0);
        auto entry = [&](int i, const char *name, int type, uint32_t child, uint32_t start, uint32_t bytes) {
            unsigned char *e = dir.data() + 128 * i;
            size_t n = strlen(name);
            for (size_t k = 0; k < n; k++)
                e[2 * k] = (unsigned char)name[k];
            put_le16(e + 64, n > 0 ? (unsigned)(2 * n + 2) : 0);
            e[66] = (unsigned char)type;
            e[67] = type != 0 ? 1 : 0;
            put_le32(e + 68, NOSTREAM);
            put_le32(e + 72, NOSTREAM);
            put_le32(e + 76, child);
            put_le32(e + 116, start);
            put_le32(e + 120, bytes);
        };
        entry(0, "Root Entry", 5, 1, ENDOFCHAIN, 0);
        entry(1, "Workbook", 2, NOSTREAM, 0, size);
        entry(2, "", 0, NOSTREAM, 0, 0);
        entry(3, "", 0, NOSTREAM, 0, 0);
        long at = SECTOR + (long)dir_sector * SECTOR;
        if (!write_at(at, dir.data(), dir.size()))
            return false;
        // FAT sectors, written one sector at a time.
        std::vector<unsigned char> sec(SECTOR);
        for (uint32_t s = 0; s < fat; s++) {
            for (uint32_t k = 0; k < FAT_PER_SECTOR; k++) {
                uint32_t i = s * FAT_PER_SECTOR + k;
                uint32_t v = FREESECT;
                if (i < stream_sectors)
                    v = i + 1 < stream_sectors ? i + 1 : ENDOFCHAIN;
                else if (i == dir_sector)
                    v = ENDOFCHAIN;
                else if (i >= fat_first && i < difat_first)
                    v = FATSECT;
                else if (i >= difat_first && i < total)
                    v = DIFSECT;
                put_le32(sec.data() + 4 * k, v);
            }
            if (fwrite(sec.data(), 1, SECTOR, fp_) != SECTOR)
                return false;
        }
        // DIFAT sectors: 127 FAT sector numbers and the next DIFAT sector.
        for (uint32_t d = 0; d < difat; d++) {
            for (uint32_t k = 0; k < 127; k++) {
                uint32_t i = HEADER_DIFAT + d * 127 + k;
                put_le32(sec.data() + 4 * k, i < fat ? fat_first + i : FREESECT);
            }
            put_le32(sec.data() + 4 * 127, d + 1 < difat ? difat_first + d + 1 : ENDOFCHAIN);
            if (fwrite(sec.data(), 1, SECTOR, fp_) != SECTOR)
                return false;
        }
        unsigned char head[SECTOR];
        memset(head, 0, sizeof head);
        static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        memcpy(head, sig, 8);
        put_le16(head + 24, 0x003E);
        put_le16(head + 26, 3);
        put_le16(head + 28, 0xFFFE);
        put_le16(head + 30, 9);
        put_le16(head + 32, 6);
        put_le32(head + 44, fat);
        put_le32(head + 48, dir_sector);
        put_le32(head + 56, MINI_CUTOFF);
        put_le32(head + 60, ENDOFCHAIN);
        put_le32(head + 68, difat > 0 ? difat_first : ENDOFCHAIN);
        put_le32(head + 72, difat);
        for (uint32_t k = 0; k < HEADER_DIFAT; k++)
            put_le32(head + 76 + 4 * k, k < fat ? fat_first + k : FREESECT);
        return write_at(0, head, sizeof head) && fflush(fp_) == 0;
    }

    std::vector<out_var> vars_;
    std::string path_;
    FILE *fp_ = nullptr;
    std::vector<unsigned char> buf_;
    uint32_t written_ = 0;
    uint32_t dimensions_at_ = 0;
    unsigned rows_ = 0;
};

} // namespace

std::unique_ptr<output> make_biff_output()
{
    return std::make_unique<biff_output>();
}

} // namespace st
