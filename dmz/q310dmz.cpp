// q310dmz: the legacy 3.10 reader (id 29): data sets of the program's
// earlier version, a binary format file ".fmt" (fields, label and number
// tables) and a column-oriented data file ".dat" of the same name. Every
// count, offset and width read from either file is checked against the
// file's size and the column table before it is used; an inconsistent pair
// is refused at open, and a record that cannot be read fails alone.
//
// ".fmt" (little-endian; offsets from the start of the file):
//   OFFSET SIZE MEANING
//   0      4    format version, 5
//   4      2    field count F
//   6      2    a field number, below F
//   8      2    a field number, signed, -1 .. F-1
//   570    4F   offset of each field descriptor (180 bytes must follow it)
// Field descriptor:
//   0      32   field name, zero-padded
//   46     2    value table of a coded field: 0 text labels, 1 numbers
//   82     2    field kind: 0 coded (an index into a table), 1 real, 2 text
//   144    36   nine table offsets, -1 or inside the file; [0] labels,
//               [6] numbers
// Label or number table:
//   8      2    entry width (label characters; 4 or 8 for numbers)
//   12     4    entry count
//   18     4    total size = width * count
//   22     ...  the entries
//
// ".dat":
//   0      20   header: [4] u32 first column offset, [8] u32 record count N,
//               [16] u16 field count (= F), [18] u16 column count K
//   20     4K   per column: u16 value width, 2 bytes unused
//   20+4K  4F   per field: i16 column, i16 second column (-1 none)
//   column j starts at the first column offset plus the sizes (width * N)
//   of columns 0 .. j-1; value r of a column lies at start + r * width.
//
// States: opened (both files checked, whole ".fmt" in memory) -> reading
// (record counter) -> closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytes.h"
#include "dmz_msg.h"
#include "filedmz.h"
#include "qz_row.h"

namespace {

enum {
    FMT_VERSION = 5,
    FMT_DESC_TABLE = 570,
    FMT_DESC_SIZE = 180,
    TABLE_HEAD = 22,
    DAT_HEAD = 20,
    CHUNK_BYTES = 16384, // bytes read ahead per column
};
constexpr double NO_VALUE_BELOW = -1e11;

enum { KIND_CODED = 0, KIND_REAL = 1, KIND_TEXT = 2 };

struct table {
    uint64_t entries = 0; // offset of the first entry
    uint32_t width = 0;
    uint32_t count = 0;
};

struct field_desc {
    std::string name;
    int kind = KIND_TEXT;
    int numbers = 0; // coded: 1 number table, 0 labels
    table labels, values;
    int column = -1;
    int column2 = -1;
    std::vector<char> text; // the field's text area
};

// A column of the ".dat" file with a window of values read ahead.
struct column {
    uint32_t width = 0;
    uint64_t start = 0;
    std::vector<unsigned char> chunk;
    long first = -1; // record number of the chunk's first value
    long held = 0;   // values in the chunk
};

struct legacy_source {
    int fd = -1;
    uint64_t dat_size = 0;
    long nrec = 0;
    std::vector<unsigned char> fmt;
    std::vector<field_desc> fields;
    std::vector<column> columns;
    qz_row *row = nullptr;
    long counter = 0;
};

void source_free(legacy_source *s)
{
    if (s == nullptr)
        return;
    if (s->fd >= 0)
        close(s->fd);
    qz_row_free(s->row);
    delete s;
}

// The name with its extension (after the last point behind the last slash
// or backslash) replaced; unchanged when there is no such point.
std::string with_extension(const char *name, const char *ext)
{
    std::string s = name;
    size_t slash = s.find_last_of("/\\");
    size_t dot = s.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return s;
    return s.substr(0, dot + 1) + ext;
}

bool read_whole(const std::string &path, std::vector<unsigned char> &out)
{
    FILE *fp = dmz_open_regular(path.c_str());
    if (fp == nullptr)
        return false;
    bool ok = fseek(fp, 0, SEEK_END) == 0;
    long size = ok ? ftell(fp) : -1;
    ok = ok && size >= 0 && fseek(fp, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize((size_t)size);
        ok = size == 0 || fread(out.data(), 1, (size_t)size, fp) == (size_t)size;
    }
    fclose(fp);
    return ok;
}

bool read_table(const std::vector<unsigned char> &fmt, int32_t offset, table &t)
{
    uint64_t size = fmt.size();
    if (offset < 0 || (uint64_t)offset + TABLE_HEAD > size)
        return false;
    const unsigned char *p = fmt.data() + offset;
    t.width = le16(p + 8);
    t.count = le32(p + 12);
    uint64_t total = le32(p + 18);
    if ((uint64_t)t.width * t.count != total || (uint64_t)offset + TABLE_HEAD + total > size)
        return false;
    t.entries = (uint64_t)offset + TABLE_HEAD;
    return true;
}

bool parse_fmt(legacy_source *s)
{
    const std::vector<unsigned char> &f = s->fmt;
    uint64_t size = f.size();
    if (size < FMT_DESC_TABLE || le32(f.data()) != FMT_VERSION)
        return false;
    uint32_t nf = le16(f.data() + 4);
    if (le16(f.data() + 6) >= nf)
        return false;
    int32_t second = (int16_t)le16(f.data() + 8);
    if (second < -1 || second >= (int32_t)nf)
        return false;
    if ((uint64_t)FMT_DESC_TABLE + 4ull * nf > size)
        return false;
    s->fields.resize(nf);
    int suffixes = 0;
    for (uint32_t k = 0; k < nf; k++) {
        uint64_t off = le32(f.data() + FMT_DESC_TABLE + 4 * k);
        if (off + FMT_DESC_SIZE > size)
            return false;
        const unsigned char *d = f.data() + off;
        field_desc &fd = s->fields[k];
        fd.name.assign(reinterpret_cast<const char *>(d), strnlen(reinterpret_cast<const char *>(d), 32));
        for (uint32_t j = 0; j < k; j++) {
            if (s->fields[j].name == fd.name) {
                fd.name.append("_").append(std::to_string(++suffixes));
                break;
            }
        }
        int numbers = le16(d + 46);
        fd.kind = le16(d + 82);
        if (fd.kind != KIND_CODED && fd.kind != KIND_REAL && fd.kind != KIND_TEXT)
            return false;
        int32_t tables[9];
        for (int t = 0; t < 9; t++) {
            tables[t] = (int32_t)le32(d + 144 + 4 * t);
            if (tables[t] != -1 && (tables[t] < 0 || (uint64_t)tables[t] >= size))
                return false;
        }
        bool has_labels = tables[0] != -1 && read_table(f, tables[0], fd.labels);
        bool has_values = tables[6] != -1 && read_table(f, tables[6], fd.values);
        if ((tables[0] != -1 && !has_labels) || (tables[6] != -1 && !has_values))
            return false;
        if (has_values && fd.values.width != 4 && fd.values.width != 8)
            return false;
        if (fd.kind == KIND_CODED) {
            if (numbers != 0 && numbers != 1)
                return false;
            fd.numbers = numbers;
            if (numbers == 0 && (!has_labels || fd.labels.count == 0))
                return false;
            if (numbers == 1 && !has_values)
                return false;
        }
    }
    return true;
}

bool parse_dat(legacy_source *s)
{
    unsigned char head[DAT_HEAD];
    if (pread(s->fd, head, DAT_HEAD, 0) != DAT_HEAD)
        return false;
    uint64_t first = le32(head + 4);
    uint64_t nrec = le32(head + 8);
    uint32_t nf = le16(head + 16);
    uint32_t nc = le16(head + 18);
    if (nf != s->fields.size() || nrec > (uint64_t)LONG_MAX)
        return false;
    uint64_t tables = 4ull * nc + 4ull * nf;
    if (DAT_HEAD + tables > s->dat_size)
        return false;
    std::vector<unsigned char> t((size_t)tables);
    if (tables > 0 && pread(s->fd, t.data(), (size_t)tables, DAT_HEAD) != (ssize_t)tables)
        return false;
    s->nrec = (long)nrec;
    s->columns.resize(nc);
    uint64_t at = first;
    for (uint32_t j = 0; j < nc; j++) {
        column &c = s->columns[j];
        c.width = le16(t.data() + 4 * j);
        c.start = at;
        at += (uint64_t)c.width * nrec;
        if (at > s->dat_size)
            return false; // the column runs past the end of the file
    }
    for (uint32_t k = 0; k < nf; k++) {
        const unsigned char *p = t.data() + 4 * nc + 4 * k;
        field_desc &fd = s->fields[k];
        fd.column = (int16_t)le16(p);
        fd.column2 = (int16_t)le16(p + 2);
        if (fd.column < 0 || fd.column >= (int)nc || fd.column2 < -1 || fd.column2 >= (int)nc)
            return false;
        int col = fd.column;
        if (fd.kind == KIND_REAL && fd.column2 >= 0 && s->columns[col].width != 4 &&
            s->columns[col].width != 8)
            col = fd.column2;
        fd.column = col;
        uint32_t w = s->columns[col].width;
        size_t text = fd.kind == KIND_TEXT ? w : (fd.kind == KIND_CODED && !fd.numbers ? fd.labels.width : 0);
        fd.text.assign(text + 1, '\0');
    }
    return true;
}

// The bytes of value r of column c, or NULL on a read failure.
const unsigned char *column_value(legacy_source *s, column &c, long r)
{
    if (c.width == 0)
        return nullptr;
    if (c.first < 0 || r < c.first || r >= c.first + c.held) {
        long per = c.width >= CHUNK_BYTES ? 1 : CHUNK_BYTES / (long)c.width;
        long n = s->nrec - r < per ? s->nrec - r : per;
        if (n <= 0)
            return nullptr;
        size_t bytes = (size_t)n * c.width;
        if (c.chunk.size() < bytes)
            c.chunk.resize(bytes);
        ssize_t got = pread(s->fd, c.chunk.data(), bytes, (off_t)(c.start + (uint64_t)r * c.width));
        if (got != (ssize_t)bytes) {
            c.first = -1;
            return nullptr;
        }
        c.first = r;
        c.held = n;
    }
    return c.chunk.data() + (size_t)(r - c.first) * c.width;
}

double real_of(const unsigned char *p, uint32_t width)
{
    if (width == 4) {
        uint32_t u = le32(p);
        float f;
        memcpy(&f, &u, 4);
        return f;
    }
    uint64_t u = (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32;
    double d;
    memcpy(&d, &u, 8);
    return d;
}

void set_real(qz_value &v, double d)
{
    if (d < NO_VALUE_BELOW) {
        v.type = V_NONE;
        return;
    }
    v.type = V_DOUBLE;
    v.payload.d = d;
}

void set_text(qz_value &v, field_desc &fd, const unsigned char *p, size_t n)
{
    if (fd.text.size() < n + 1)
        fd.text.resize(n + 1);
    memcpy(fd.text.data(), p, n);
    while (n > 0 && fd.text[n - 1] == ' ')
        n--;
    fd.text[n] = '\0';
    v.type = V_STRING;
    v.payload.s = fd.text.data();
}

bool read_record(legacy_source *s, long r)
{
    if (s->row == nullptr) {
        s->row = qz_row_create((int32_t)s->fields.size());
        if (s->row == nullptr)
            return false;
        for (size_t k = 0; k < s->fields.size(); k++) {
            field_desc &fd = s->fields[k];
            s->row->slots[k].name = fd.name.c_str();
            bool text = fd.kind == KIND_TEXT || (fd.kind == KIND_CODED && !fd.numbers);
            s->row->slots[k].kind = text ? V_STRING : V_DOUBLE;
            s->row->slots[k].spare =
                fd.kind == KIND_TEXT ? (int32_t)s->columns[fd.column].width
                                     : (fd.kind == KIND_CODED && !fd.numbers ? (int32_t)fd.labels.width : 0);
        }
    }
    s->row->weight = 1.0;
    if (r < 0 || r >= s->nrec)
        return false;
    for (size_t k = 0; k < s->fields.size(); k++) {
        field_desc &fd = s->fields[k];
        column &c = s->columns[fd.column];
        qz_value &v = s->row->slots[k].value;
        v = qz_value{};
        const unsigned char *p = column_value(s, c, r);
        if (p == nullptr)
            return false;
        if (fd.kind == KIND_CODED) {
            uint32_t index;
            if (c.width == 1)
                index = p[0];
            else if (c.width == 2)
                index = le16(p);
            else if (c.width == 4)
                index = le32(p);
            else
                return false;
            const table &t = fd.numbers ? fd.values : fd.labels;
            if (index >= t.count)
                return false;
            const unsigned char *e = s->fmt.data() + t.entries + (uint64_t)index * t.width;
            if (fd.numbers)
                set_real(v, real_of(e, t.width));
            else
                set_text(v, fd, e, t.width);
        } else if (fd.kind == KIND_REAL) {
            if (c.width != 4 && c.width != 8)
                return false;
            set_real(v, real_of(p, c.width));
        } else {
            set_text(v, fd, p, c.width);
        }
    }
    return true;
}

void *legacy_open(const char *source, char *, iff_desc **, wad *)
{
    int saved = errno;
    if (source == nullptr || source[0] == '\0')
        return nullptr;
    auto *s = new (std::nothrow) legacy_source;
    if (s == nullptr)
        return nullptr;
    std::string dat = with_extension(source, "dat"), fmt = with_extension(source, "fmt");
    struct stat st;
    s->fd = open(dat.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    bool ok = s->fd >= 0 && fstat(s->fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        s->dat_size = (uint64_t)st.st_size;
        ok = read_whole(fmt, s->fmt) && parse_fmt(s) && parse_dat(s);
    }
    if (!ok) {
        source_free(s);
        errno = saved;
        return nullptr;
    }
    errno = saved;
    return s;
}

void legacy_close(void *handle)
{
    source_free(static_cast<legacy_source *>(handle));
}

import_record *legacy_fields(void *handle)
{
    auto *s = static_cast<legacy_source *>(handle);
    s->counter = 0;
    errno = 0;
    if (s->fields.empty() || !read_record(s, 0)) {
        legacy_close(s);
        errno = EIO;
        return nullptr;
    }
    return s->row;
}

import_record *legacy_next(void *handle)
{
    auto *s = static_cast<legacy_source *>(handle);
    errno = 0;
    if (s->counter >= s->nrec)
        return nullptr;
    if (!read_record(s, s->counter)) {
        errno = EIO;
        return nullptr;
    }
    s->counter++;
    return s->row;
}

int legacy_seek(void *handle, long record)
{
    static_cast<legacy_source *>(handle)->counter = record < 0 ? 0 : record;
    return IMPORT_SEEK_PASSED;
}

int legacy_rewind(void *handle)
{
    static_cast<legacy_source *>(handle)->counter = 0;
    return 1;
}

long legacy_count(void *handle)
{
    return static_cast<legacy_source *>(handle)->nrec;
}

} // namespace

void dmz_plug_qz310(import_driver *d)
{
    d->open = legacy_open;
    d->ops.fields = legacy_fields;
    d->ops.next = legacy_next;
    d->ops.seek = legacy_seek;
    d->ops.rewind = legacy_rewind;
    d->ops.count = legacy_count;
    d->ops.close = legacy_close;
}
