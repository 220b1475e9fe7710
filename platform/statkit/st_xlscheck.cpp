// st_xlscheck: a check of an .xls file before libfreexl reads it. libfreexl
// trusts string lengths and container links it reads from the file, so
// damaged files can make it read past its buffers. Here the compound file
// is walked (header, DIFAT, FAT, directory, the workbook stream's chain,
// mini stream) and the workbook stream's BIFF records are scanned: every
// record must lie inside the stream and hold at most 8224 bytes, and every
// string that the reader decodes (sheet names, number formats, font names,
// LABEL and RSTRING cells, the shared-string table across its CONTINUE
// records) must lie inside its record.
//
// Compound file header fields used (little-endian):
//   OFFSET SIZE MEANING
//   0      8    signature D0 CF 11 E0 A1 B1 1A E1
//   26     2    major version (3: 512-byte sectors, 4: 4096)
//   30     2    sector shift; 32: mini sector shift (6)
//   44     4    number of FAT sectors; 48: first directory sector
//   56     4    mini-stream cutoff; 60: first mini-FAT sector; 64: count
//   68     4    first DIFAT sector; 72: number of DIFAT sectors
//   76     436  the first 109 FAT sector numbers
// Directory entries (128 bytes): 0 name (UTF-16), 64 name length (bytes,
// at most 64), 66 type (0 unused, 1 storage, 2 stream, 5 root; at most 5),
// 116 first sector, 120 size.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bytes.h"
#include "st_impl.h"

namespace st {
namespace {

enum : uint32_t { ENDOFCHAIN = 0xFFFFFFFEu, MAX_RECORD = 8224 };

struct cfb {
    FILE *fp = nullptr;
    uint64_t size = 0;
    uint32_t sector = 512;
    uint64_t nsec = 0;
    std::vector<uint32_t> fat;
    std::string error;

    ~cfb()
    {
        if (fp != nullptr)
            fclose(fp);
    }
    bool fail(const char *why)
    {
        if (error.empty())
            error = why;
        return false;
    }
    bool read_at(uint64_t offset, unsigned char *buf, size_t n)
    {
        if (offset + n > size || fseeko(fp, (off_t)offset, SEEK_SET) != 0 || fread(buf, 1, n, fp) != n)
            return fail("The compound file is cut short");
        return true;
    }
    bool read_sector(uint32_t s, unsigned char *buf)
    {
        if (s >= nsec)
            return fail("A sector number lies outside the file");
        uint64_t at = (uint64_t)(s + 1) * sector;
        size_t n = at + sector <= size ? sector : (size_t)(size - at);
        memset(buf, 0, sector);
        return read_at(at, buf, n);
    }
    // The chain from start through table (a FAT or the mini FAT); false
    // when it leaves the table, loops or is shorter than need links.
    bool chain(const std::vector<uint32_t> &table, uint32_t start, uint64_t need, std::vector<uint32_t> &out)
    {
        out.clear();
        uint32_t s = start;
        while (s != ENDOFCHAIN) {
            if (s >= table.size() || out.size() > table.size())
                return fail("A sector chain of the compound file is broken");
            out.push_back(s);
            s = table[s];
        }
        if (out.size() < need)
            return fail("A stream is longer than its sector chain");
        return true;
    }
};

// Reads a stream sequentially from its sectors.
struct stream_reader {
    stream_reader(cfb *f, const std::vector<uint32_t> *s, uint32_t u, uint64_t n) : file(f), sectors(s), unit(u), size(n) {}
    cfb *file;
    const std::vector<uint32_t> *sectors;
    const std::vector<unsigned char> *mini = nullptr; // the mini stream, when small
    uint32_t unit;
    uint64_t size;
    uint64_t pos = 0;
    std::vector<unsigned char> buf;
    uint64_t buf_index = UINT64_MAX;

    bool read(unsigned char *out, size_t n)
    {
        if (pos + n > size)
            return false;
        while (n > 0) {
            uint64_t index = pos / unit;
            size_t off = (size_t)(pos % unit);
            if (index != buf_index) {
                buf.assign(unit, 0);
                uint32_t s = (*sectors)[index];
                if (mini != nullptr) {
                    if ((uint64_t)(s + 1) * unit > mini->size())
                        return file->fail("A mini sector lies outside the mini stream");
                    memcpy(buf.data(), mini->data() + (size_t)s * unit, unit);
                } else if (!file->read_sector(s, buf.data())) {
                    return false;
                }
                buf_index = index;
            }
            size_t take = unit - off < n ? unit - off : n;
            memcpy(out, buf.data() + off, take);
            out += take;
            n -= take;
            pos += take;
        }
        return true;
    }
};

bool name_is(const unsigned char *e, const char *name)
{
    size_t n = strlen(name);
    unsigned len = le16(e + 64);
    if (len != 2 * n + 2)
        return false;
    for (size_t k = 0; k < n; k++) {
        unsigned c = le16(e + 2 * k);
        unsigned w = (unsigned char)name[k];
        if (c != w && !(c < 128 && w < 128 && (c | 32) == (w | 32)))
            return false;
    }
    return true;
}

// The shared-string table: its strings, each possibly continued in the
// next CONTINUE record with a fresh flags byte.
struct sst_walk {
    std::vector<std::vector<unsigned char>> parts; // SST body, then CONTINUE bodies
    size_t part = 0, at = 0;

    size_t left() const { return part < parts.size() ? parts[part].size() - at : 0; }
    bool next_part()
    {
        if (part + 1 >= parts.size())
            return false;
        part++;
        at = 0;
        return true;
    }
    // n bytes that may span records (rich-text runs, extension data).
    bool skip(uint64_t n)
    {
        while (n > 0) {
            if (left() == 0 && !next_part())
                return false;
            size_t take = left() < n ? left() : (size_t)n;
            at += take;
            n -= take;
        }
        return true;
    }
    bool get(unsigned char *out, size_t n)
    {
        if (left() == 0 && !next_part())
            return false;
        if (left() < n)
            return false; // a string header is never split
        memcpy(out, parts[part].data() + at, n);
        at += n;
        return true;
    }
    bool check()
    {
        unsigned char head[8];
        if (!get(head, 8))
            return false;
        uint32_t count = le32(head + 4);
        for (uint32_t i = 0; i < count; i++) {
            unsigned char h[3];
            if (!get(h, 3))
                return false;
            unsigned chars = le16(h);
            unsigned flags = h[2];
            uint32_t runs = 0, ext = 0;
            unsigned char more[4];
            if ((flags & 8) != 0) {
                if (!get(more, 2))
                    return false;
                runs = le16(more);
            }
            if ((flags & 4) != 0) {
                if (!get(more, 4))
                    return false;
                ext = le32(more);
            }
            uint64_t remaining = chars;
            bool wide = (flags & 1) != 0;
            while (remaining > 0) {
                if (left() == 0) {
                    if (!next_part() || left() < 1)
                        return false;
                    wide = (parts[part][at] & 1) != 0;
                    at++;
                }
                size_t width = wide ? 2 : 1;
                uint64_t fit = left() / width;
                if (fit == 0)
                    return false;
                uint64_t take = fit < remaining ? fit : remaining;
                at += (size_t)(take * width);
                remaining -= take;
            }
            if (!skip(4ull * runs + ext))
                return false;
        }
        return true;
    }
};

// Where a record's string lies: its character count and its first
// character, for the records whose strings the reader decodes.
bool record_strings_fit(int biff, unsigned type, const unsigned char *b, size_t len)
{
    auto fits = [&](size_t count_at, bool count16, bool has_flags) {
        size_t head = count_at + (count16 ? 2 : 1) + (has_flags ? 1 : 0);
        if (len < head)
            return false;
        size_t chars = count16 ? le16(b + count_at) : b[count_at];
        size_t width = has_flags && (b[head - 1] & 1) != 0 ? 2 : 1;
        return head + chars * width <= len;
    };
    bool b8 = biff >= 8;
    switch (type) {
    case 0x0085: // BOUNDSHEET
        return fits(6, false, b8);
    case 0x041E: // FORMAT
        return b8 ? fits(2, true, true) : fits(2, false, false);
    case 0x001E: // FORMAT (BIFF2-3)
        return fits(0, false, false);
    case 0x0031: // FONT
        return b8 ? fits(14, false, true) : fits(14, false, false);
    case 0x0204: // LABEL
    case 0x00D6: // RSTRING
        return b8 ? fits(6, true, true) : fits(6, true, false);
    case 0x0004: // LABEL (BIFF2)
        return fits(7, false, false);
    default:
        return true;
    }
}

// Whether a cell record lies inside the sheet's dimensions (rows below
// rows, columns below cols): its row and first column lead the record, a
// MULRK or MULBLANK ends with its last column.
bool cell_fits(unsigned type, const unsigned char *b, size_t len, uint32_t rows, uint32_t cols)
{
    switch (type) {
    case 0x0203: // NUMBER
    case 0x027E: // RK
    case 0x00FD: // LABELSST
    case 0x0204: // LABEL
    case 0x00D6: // RSTRING
    case 0x0205: // BOOLERR
    case 0x0201: // BLANK
    case 0x0006: // FORMULA
        return len >= 4 && le16(b) < rows && le16(b + 2) < cols;
    case 0x00BD: // MULRK
    case 0x00BE: // MULBLANK
        return len >= 6 && le16(b) < rows && le16(b + 2) < cols && le16(b + len - 2) < cols &&
               le16(b + 2) <= le16(b + len - 2);
    default:
        return true;
    }
}

bool scan_biff(cfb &f, stream_reader &in)
{
    std::vector<unsigned char> body(MAX_RECORD);
    int biff = 0;
    sst_walk sst;
    bool in_sst = false;
    // The current sheet's dimensions, once its DIMENSION record came.
    bool dimensioned = false, dimensions_seen = false;
    uint32_t rows = 0, cols = 0;
    std::vector<bool> given; // the cells met so far, row by row
    // Whether a cell record gives a cell given before (libfreexl then
    // loses the first value's text).
    auto again = [&](unsigned type, const unsigned char *b, size_t len) {
        unsigned first = le16(b + 2), last = first;
        if (type == 0x00BD || type == 0x00BE)
            last = le16(b + len - 2);
        else if (type != 0x0203 && type != 0x027E && type != 0x00FD && type != 0x0204 && type != 0x00D6 &&
                 type != 0x0205 && type != 0x0201 && type != 0x0006)
            return false;
        for (unsigned c = first; c <= last; c++) {
            size_t at = (size_t)le16(b) * cols + c;
            if (given[at])
                return true;
            given[at] = true;
        }
        return false;
    };
    for (;;) {
        unsigned char head[4];
        if (!in.read(head, 4))
            break; // the stream ends (padding or a missing EOF)
        unsigned type = le16(head), len = le16(head + 2);
        if (len > MAX_RECORD)
            return f.fail("A record of the workbook is longer than 8224 bytes");
        if (!in.read(body.data(), len))
            return f.fail("A record of the workbook passes the end of its stream");
        if (in_sst && type != 0x003C) {
            if (!sst.check())
                return f.fail("A string of the shared-string table passes its records");
            in_sst = false;
        }
        if (type == 0x0809 || type == 0x0409 || type == 0x0209 || type == 0x0009) {
            unsigned version = len >= 2 ? le16(body.data()) : 0;
            biff = type == 0x0809 && version == 0x0600 ? 8 : type == 0x0809 ? 5 : 4;
            dimensioned = dimensions_seen = false;
        } else if (type == 0x0200 && biff >= 8) {
            // DIMENSION: first row, row past the last (32 bits each), first
            // column, column past the last. libfreexl sizes the sheet's cells
            // by it, each time it comes: one more, or one cut short, would
            // have it write the cells met before past their new room.
            if (len < 14 || dimensions_seen)
                return f.fail("The sheet's dimensions are damaged");
            dimensions_seen = true;
            if (le32(body.data() + 4) > 65536 || le16(body.data() + 10) > 256)
                return f.fail("The sheet's dimensions are damaged");
            rows = le32(body.data() + 4);
            cols = le16(body.data() + 10);
            given.assign((size_t)rows * cols, false);
            dimensioned = true;
        } else if (dimensioned && !cell_fits(type, body.data(), len, rows, cols)) {
            return f.fail("A cell of the workbook lies outside its sheet");
        } else if (dimensioned && again(type, body.data(), len)) {
            return f.fail("A cell of the workbook is given twice");
        } else if (type == 0x00FC && biff >= 8) {
            sst.parts.assign(1, std::vector<unsigned char>(body.begin(), body.begin() + len));
            sst.part = sst.at = 0;
            in_sst = true;
        } else if (type == 0x003C && in_sst) {
            sst.parts.emplace_back(body.begin(), body.begin() + len);
        } else if (!record_strings_fit(biff, type, body.data(), len)) {
            return f.fail("A string of the workbook passes the end of its record");
        }
    }
    if (in_sst && !sst.check())
        return f.fail("A string of the shared-string table passes its records");
    return true;
}

} // namespace

std::string xls_check(const std::string &path)
{
    cfb f;
    f.fp = fopen(path.c_str(), "rb");
    struct stat st;
    if (f.fp == nullptr || fstat(fileno(f.fp), &st) != 0)
        return "The file cannot be opened";
    f.size = (uint64_t)st.st_size;
    unsigned char h[512];
    static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (f.size < 512 || !f.read_at(0, h, 512) || memcmp(h, sig, 8) != 0) {
        // Not a compound file: a BIFF2-4 sheet stands alone; libfreexl
        // refuses those itself.
        return "";
    }
    unsigned major = le16(h + 26), shift = le16(h + 30), mini_shift = le16(h + 32);
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || mini_shift != 6)
        return "The compound file header is damaged";
    f.sector = 1u << shift;
    if (f.size < f.sector)
        return "The compound file is cut short";
    f.nsec = (f.size - f.sector + f.sector - 1) / f.sector;
    uint32_t per = f.sector / 4;
    uint32_t nfat = le32(h + 44);
    if (nfat == 0 || nfat > f.nsec)
        return "The compound file's allocation table is damaged";
    std::vector<uint32_t> fat_sectors;
    for (uint32_t k = 0; k < 109 && fat_sectors.size() < nfat; k++)
        fat_sectors.push_back(le32(h + 76 + 4 * k));
    std::vector<unsigned char> sec(f.sector);
    uint32_t difat = le32(h + 68), ndifat = le32(h + 72);
    for (uint32_t d = 0; d < ndifat && fat_sectors.size() < nfat; d++) {
        if (!f.read_sector(difat, sec.data()))
            return f.error;
        for (uint32_t k = 0; k + 1 < per && fat_sectors.size() < nfat; k++)
            fat_sectors.push_back(le32(sec.data() + 4 * k));
        difat = le32(sec.data() + 4 * (per - 1));
    }
    if (fat_sectors.size() < nfat)
        return "The compound file's allocation table is damaged";
    for (uint32_t s : fat_sectors) {
        if (!f.read_sector(s, sec.data()))
            return f.error;
        for (uint32_t k = 0; k < per; k++)
            f.fat.push_back(le32(sec.data() + 4 * k));
    }
    if (f.fat.size() > f.nsec)
        f.fat.resize(f.nsec); // entries past the file's sectors are never valid links
    // Directory: the root entry and the workbook stream.
    std::vector<uint32_t> dir;
    if (!f.chain(f.fat, le32(h + 48), 1, dir))
        return f.error;
    std::vector<unsigned char> root, book;
    for (uint32_t s : dir) {
        if (!f.read_sector(s, sec.data()))
            return f.error;
        for (uint32_t e = 0; e < f.sector; e += 128) {
            const unsigned char *p = sec.data() + e;
            // The name is read whole by its length: at most 32 UTF-16
            // characters, the end mark included.
            unsigned name_len = le16(p + 64);
            if (name_len > 64 || name_len % 2 != 0 || p[66] > 5)
                return "The compound file's directory is damaged";
            if (p[66] == 5 && root.empty())
                root.assign(p, p + 128);
            else if (p[66] == 2 && book.empty() && (name_is(p, "Workbook") || name_is(p, "Book")))
                book.assign(p, p + 128);
        }
    }
    if (root.empty() || book.empty())
        return "The file holds no workbook";
    uint64_t size = le32(book.data() + 120);
    if (major == 4)
        size |= (uint64_t)le32(book.data() + 124) << 32;
    uint32_t cutoff = le32(h + 56);
    std::vector<uint32_t> chain;
    std::vector<unsigned char> ministream;
    stream_reader in(&f, &chain, f.sector, size);
    if (size < cutoff) {
        // In the mini stream: the root's stream, indexed by the mini FAT.
        std::vector<uint32_t> root_chain, minifat_chain;
        uint64_t root_size = le32(root.data() + 120);
        if (root_size > (64u << 20))
            return "The compound file's mini stream is damaged";
        if (!f.chain(f.fat, le32(root.data() + 116), (root_size + f.sector - 1) / f.sector, root_chain))
            return f.error;
        ministream.assign((size_t)root_size, 0);
        stream_reader rs(&f, &root_chain, f.sector, root_size);
        if (!rs.read(ministream.data(), (size_t)root_size))
            return "The compound file's mini stream is damaged";
        std::vector<uint32_t> minifat;
        if (le32(h + 64) > 0 && !f.chain(f.fat, le32(h + 60), le32(h + 64), minifat_chain))
            return f.error;
        for (uint32_t s : minifat_chain) {
            if (!f.read_sector(s, sec.data()))
                return f.error;
            for (uint32_t k = 0; k < per; k++)
                minifat.push_back(le32(sec.data() + 4 * k));
        }
        if (!f.chain(minifat, le32(book.data() + 116), (size + 63) / 64, chain))
            return f.error;
        in.mini = &ministream;
        in.unit = 64;
    } else if (!f.chain(f.fat, le32(book.data() + 116), (size + f.sector - 1) / f.sector, chain)) {
        return f.error;
    }
    if (!scan_biff(f, in))
        return f.error;
    return "";
}

} // namespace st
