// dmz_dbase: the dBase driver (id 3): reads dBase III/IV tables (".dbf")
// and writes version 3 tables for File/Export. Fields of types C, D, F, N
// and L are converted, memo fields (M) read as texts from the memo file
// beside the table (".dbt": dBase III blocks of 512 bytes whose text ends
// with 0x1A; dBase IV blocks of the size at .dbt offset 20 that start with
// FF FF 08 00 and the length, header included). A memo file that is not
// there leaves the memos without value.
//
// File layout (little-endian):
//   OFFSET SIZE MEANING
//   0      1    version byte
//   1      3    date of the last update: year - 1900, month, day
//   4      4    record count
//   8      2    header length (32 + 32 per field + 1)
//   10     2    record length (1 + the field lengths)
//   15     1    encryption flag
//   32     32n  field descriptors: name (11 bytes, zero-filled), type
//               letter at 11, length at 16, decimal count at 17
//   hl-1   1    terminator 13
//   hl     ...  records: deletion byte ("*" deleted, blank otherwise),
//               then the fields as text of their lengths
//
// Everything read from the header is checked before use at open: the
// field lengths against the record length, and the header length, record
// count and record length against the file's size. `count` and `seek`
// number the live records: a table of 10 records with 2 deleted has 8.
//
// States (reading): opened (layout checked) -> reading (physical record
// number advances) -> closed. Writing: created (header written) ->
// records written -> finished (header rewritten with the count).
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "bytes.h"
#include "dmz_msg.h"
#include "filedmz.h"
#include "qz_row.h"

namespace {

enum : uint32_t {
    MSG_OPEN = 0x16000001u,      // %s: a file to write
    MSG_READ_OPEN = DMZ_MSG_READ_OPEN, // %s: a file to read
    MSG_POSITION = 0x16000002u,  // %ld
    MSG_VERSION = 0x16000003u,
    MSG_ENCRYPTED = 0x16000004u,
    MSG_NOT_DBASE = 0x16000006u,
    MSG_READ = 0x16000007u,      // %ld
    MSG_WRITE = 0x16000008u,     // %ld
    MSG_UNREAD_TYPE = 0x1600000Au, // %s %s %c: table, field, type letter
    MSG_CUT_SHORT = 0x1600000Bu,   // %s %lld %lu %lld: table, its size, records announced, bytes they need
};

enum { HEAD = 32, DESC = 32, TERMINATOR = 13, NAME_MAX_READ = 11, NAME_MAX_WRITE = 10 };

struct field {
    char name[NAME_MAX_READ + 1] = {};
    char type = 'C';
    uint32_t length = 0;
    uint32_t decimals = 0;
    uint32_t offset = 0;   // in the record, after the deletion byte
    std::vector<char> text; // the value's text (writable, handed out)
};

struct dbf {
    char *message = nullptr;
    FILE *fp = nullptr;
    // Header values.
    unsigned version = 0;
    uint32_t records = 0;     // physical records (deleted ones included)
    uint32_t header_len = 0;
    uint32_t record_len = 0;
    uint32_t physical = 0;    // number of the record next() reads
    std::vector<field> fields;
    std::vector<unsigned char> record;
    qz_row *row = nullptr;
    // Live records: built on the first count() or seek(); `indexed` false
    // until then. `live` stays empty when no record is deleted.
    bool indexed = false;
    uint32_t live_count = 0;
    std::vector<uint32_t> live;
    // Writing.
    bool writing = false;
    uint32_t written = 0;
    std::vector<unsigned char> header; // header, descriptors, terminator
    // Memo file (".dbt"), when a field is of type M and the file is there.
    FILE *memo = nullptr;
    uint64_t memo_size = 0;
    uint32_t memo_block = 512;
};

// Longest memo text taken; the rest of a longer memo is dropped.
constexpr uint32_t MEMO_MAX = 1u << 16;

void dbf_free(dbf *h)
{
    if (h == nullptr)
        return;
    if (h->fp != nullptr)
        fclose(h->fp);
    if (h->memo != nullptr)
        fclose(h->memo);
    qz_row_free(h->row);
    delete h;
}

int32_t kind_of(char type)
{
    switch (type) {
    case 'C':
    case 'M':
        return V_STRING;
    case 'D':
        return V_DATE;
    case 'F':
    case 'N':
        return V_DOUBLE;
    case 'L':
        return V_INT8;
    default:
        return V_UINT8;
    }
}

// Reads and checks the header and descriptors of the table `source`; 0,
// or -1 with the message.
int read_layout(dbf *h, const char *source)
{
    unsigned char head[HEAD];
    struct stat st;
    if (fstat(fileno(h->fp), &st) != 0 || fseek(h->fp, 0, SEEK_SET) != 0) {
        dmz_msg_printf(h->message, MSG_POSITION, 0L);
        return -1;
    }
    if (fread(head, 1, HEAD, h->fp) != HEAD) {
        dmz_msg_set(h->message, MSG_NOT_DBASE);
        return -1;
    }
    h->version = head[0];
    if ((h->version & 3) == 0) {
        dmz_msg_set(h->message, MSG_NOT_DBASE);
        return -1;
    }
    if (head[15] != 0) {
        dmz_msg_set(h->message, MSG_ENCRYPTED);
        return -1;
    }
    if ((h->version & 0x70) != 0) {
        dmz_msg_set(h->message, MSG_VERSION);
        return -1;
    }
    h->records = le32(head + 4);
    h->header_len = le16(head + 8);
    h->record_len = le16(head + 10);
    uint64_t size = (uint64_t)st.st_size;
    if (h->header_len < HEAD + DESC + 1 || h->header_len > size || h->record_len < 2) {
        dmz_msg_set(h->message, MSG_NOT_DBASE);
        return -1;
    }
    size_t nf = (h->header_len - HEAD - 1) / DESC;
    std::vector<unsigned char> desc(nf * DESC + 1);
    if (fread(desc.data(), 1, desc.size(), h->fp) != desc.size() || desc[nf * DESC] != TERMINATOR) {
        dmz_msg_set(h->message, MSG_NOT_DBASE);
        return -1;
    }
    unsigned char last = 0;
    if (fseek(h->fp, (long)h->header_len - 1, SEEK_SET) != 0 || fread(&last, 1, 1, h->fp) != 1 ||
        last != TERMINATOR) {
        dmz_msg_set(h->message, MSG_NOT_DBASE);
        return -1;
    }
    h->fields.assign(nf, field{});
    uint32_t offset = 1;
    for (size_t k = 0; k < nf; k++) {
        const unsigned char *d = desc.data() + k * DESC;
        field &f = h->fields[k];
        memcpy(f.name, d, NAME_MAX_READ);
        f.name[NAME_MAX_READ] = '\0';
        f.type = (char)d[11];
        f.length = d[16];
        f.decimals = d[17];
        f.offset = offset;
        offset += f.length;
        if (f.length == 0) {
            dmz_msg_set(h->message, MSG_NOT_DBASE);
            return -1;
        }
        f.text.assign(f.length + 1, '\0');
    }
    if (offset != h->record_len) {
        dmz_msg_set(h->message, MSG_NOT_DBASE);
        return -1;
    }
    uint64_t need = (uint64_t)h->header_len + (uint64_t)h->records * h->record_len;
    if (need > size) {
        dmz_msg_printf(h->message, MSG_CUT_SHORT, source, (long long)size, (unsigned long)h->records,
                       (long long)need);
        return -1;
    }
    h->record.assign(h->record_len, 0);
    return 0;
}

// Positions before physical record n; 0 or -1.
int position(dbf *h, uint32_t n)
{
    long at = (long)h->header_len + (long)n * (long)h->record_len;
    if (fseek(h->fp, at, SEEK_SET) != 0) {
        dmz_msg_printf(h->message, MSG_POSITION, at);
        return -1;
    }
    h->physical = n;
    return 0;
}

// Opens the memo file beside a table with memo fields (its name with the
// extension ".dbt" in either case) and reads its block size.
void open_memo(dbf *h, const char *source)
{
    bool memos = false;
    for (const field &f : h->fields)
        memos = memos || f.type == 'M';
    const std::string name = source;
    if (!memos || name.size() < 4)
        return;
    const std::string stem = name.substr(0, name.size() - 4);
    for (const char *ext : {".dbt", ".DBT"}) {
        h->memo = dmz_open_regular((stem + ext).c_str());
        if (h->memo != nullptr)
            break;
    }
    struct stat st;
    unsigned char head[22];
    if (h->memo == nullptr || fstat(fileno(h->memo), &st) != 0)
        return;
    h->memo_size = (uint64_t)st.st_size;
    // dBase IV keeps its block size in the header; dBase III uses 512.
    if ((h->version & 0x0F) == 0x0B && fread(head, 1, sizeof head, h->memo) == sizeof head && le16(head + 20) >= 64)
        h->memo_block = le16(head + 20);
}

// The memo that a memo field's block number points to, as text in f.text;
// no value for block 0, a block beyond the memo file or an empty memo.
void memo_value(dbf *h, field &f, const unsigned char *at, qz_value &v)
{
    v = qz_value{};
    char digits[24] = {};
    uint32_t n = f.length < sizeof digits - 1 ? f.length : (uint32_t)sizeof digits - 1;
    memcpy(digits, at, n);
    char *end = nullptr;
    unsigned long block = strtoul(digits, &end, 10);
    if (h->memo == nullptr || block == 0)
        return;
    uint64_t pos = (uint64_t)block * h->memo_block;
    if (pos >= h->memo_size || fseek(h->memo, (long)pos, SEEK_SET) != 0)
        return;
    uint64_t room = h->memo_size - pos;
    uint32_t want = room < MEMO_MAX ? (uint32_t)room : MEMO_MAX;
    std::string text(want, '\0');
    text.resize(fread(&text[0], 1, want, h->memo));
    if (text.size() >= 8 && (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFF && text[2] == 8 &&
        text[3] == 0) {
        uint32_t len = le32(reinterpret_cast<const unsigned char *>(text.data()) + 4);
        len = len >= 8 ? len - 8 : 0;
        text = text.substr(8, len < text.size() - 8 ? len : text.size() - 8);
    } else {
        size_t stop = text.find('\x1a');
        if (stop != std::string::npos)
            text.resize(stop);
    }
    size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    if (text.empty())
        return;
    f.text.assign(text.begin(), text.end());
    f.text.push_back('\0');
    v.type = V_STRING;
    v.payload.s = f.text.data();
}

// A field of a type this driver does not read has no value: the window
// is told once per field when the table is opened.
void warn_unread_types(const dbf *h, const char *source, wad *window)
{
    const dmz_window_ops *ops = dmz_window();
    for (const field &f : h->fields) {
        if (strchr("CDFNLM", f.type) != nullptr || f.type == '\0')
            continue;
        char text[IMPORT_MESSAGE_SIZE];
        dmz_msg_printf(text, MSG_UNREAD_TYPE, source, f.name, f.type);
        if (ops != nullptr && ops->warning != nullptr && window != nullptr)
            ops->warning(window, text);
    }
}

void *dbf_open(const char *source, char *message, iff_desc **, wad *window)
{
    auto *h = dmz_open_file_handle<dbf>(source, message, MSG_READ_OPEN, [](dbf *x) -> FILE *& { return x->fp; }, 1 << 16);
    if (h == nullptr)
        return nullptr;
    if (read_layout(h, source) != 0 || fseek(h->fp, 0, SEEK_SET) != 0) {
        dbf_free(h);
        return nullptr;
    }
    open_memo(h, source);
    warn_unread_types(h, source, window);
    return h;
}

void dbf_close(void *handle)
{
    dbf_free(static_cast<dbf *>(handle));
}

import_record *dbf_fields(void *handle)
{
    auto *h = static_cast<dbf *>(handle);
    int32_t nf = (int32_t)h->fields.size();
    if (h->row == nullptr && (h->row = qz_row_create(nf)) == nullptr) {
        dbf_close(h);
        errno = ENOMEM;
        return nullptr;
    }
    if (position(h, 0) != 0) {
        dbf_close(h);
        errno = EIO;
        return nullptr;
    }
    for (int32_t k = 0; k < nf; k++) {
        qz_row_slot &s = h->row->slots[k];
        s.name = h->fields[(size_t)k].name;
        s.kind = kind_of(h->fields[(size_t)k].type);
        s.spare = (int32_t)h->fields[(size_t)k].length;
        s.value = qz_value{};
    }
    h->row->weight = 1.0;
    return h->row;
}

// The eight digits of a date field as a day number; false when they are
// not a date.
bool date_of(const char *t, double *day)
{
    if (strlen(t) != 8)
        return false;
    for (int i = 0; i < 8; i++)
        if (t[i] < '0' || t[i] > '9')
            return false;
    int y = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
    int m = (t[4] - '0') * 10 + (t[5] - '0');
    int d = (t[6] - '0') * 10 + (t[7] - '0');
    if (y == 0 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    *day = (double)qz_ymd_to_day(y, m, d);
    return true;
}

void convert(field &f, const unsigned char *at, qz_value &v)
{
    v = qz_value{};
    uint32_t n = f.length;
    while (n > 0 && (at[n - 1] == ' ' || at[n - 1] == '\0'))
        n--;
    char *t = f.text.data();
    memcpy(t, at, n);
    t[n] = '\0';
    if (n == 0)
        return;
    switch (f.type) {
    case 'C':
        v.type = V_STRING;
        v.payload.s = t;
        break;
    case 'D':
        if (date_of(t, &v.payload.d))
            v.type = V_DATE;
        break;
    case 'F':
    case 'N': {
        char *end = nullptr;
        double x = strtod(t, &end);
        if (end != t && *end == '\0' && std::isfinite(x)) {
            v.type = V_DOUBLE;
            v.payload.d = x;
        }
        break;
    }
    case 'L':
        if (strchr("FNfn", t[0]) != nullptr) {
            v.type = V_INT8;
            v.payload.i = 0;
        } else if (strchr("TYty", t[0]) != nullptr) {
            v.type = V_INT8;
            v.payload.i = 1;
        }
        break;
    default:
        break;
    }
}

import_record *dbf_next(void *handle)
{
    auto *h = static_cast<dbf *>(handle);
    errno = 0;
    if (h->row == nullptr) {
        errno = EIO;
        return nullptr;
    }
    for (;;) {
        if (h->physical >= h->records)
            return nullptr;
        if (fread(h->record.data(), 1, h->record_len, h->fp) != h->record_len) {
            dmz_msg_printf(h->message, MSG_READ, (long)h->record_len);
            errno = EIO;
            return nullptr;
        }
        h->physical++;
        if (h->record[0] != '*')
            break;
    }
    for (size_t k = 0; k < h->fields.size(); k++) {
        field &f = h->fields[k];
        if (f.type == 'M')
            memo_value(h, f, h->record.data() + f.offset, h->row->slots[k].value);
        else
            convert(f, h->record.data() + f.offset, h->row->slots[k].value);
    }
    h->row->weight = 1.0;
    return h->row;
}

// Finds the live records once (reading only their deletion bytes in large
// pieces); the position of next() is kept. 0 or -1.
int build_index(dbf *h)
{
    if (h->indexed)
        return 0;
    long keep = ftell(h->fp);
    uint32_t keep_physical = h->physical;
    if (keep < 0 || position(h, 0) != 0)
        return -1;
    std::vector<uint32_t> live;
    bool deleted = false;
    uint32_t per_chunk = (1u << 20) / h->record_len + 1;
    if (per_chunk > h->records)
        per_chunk = h->records;
    std::vector<unsigned char> chunk((size_t)per_chunk * h->record_len);
    for (uint32_t r = 0; r < h->records;) {
        uint32_t n = h->records - r < per_chunk ? h->records - r : per_chunk;
        size_t bytes = (size_t)n * h->record_len;
        if (fread(chunk.data(), 1, bytes, h->fp) != bytes) {
            dmz_msg_printf(h->message, MSG_READ, (long)bytes);
            return -1;
        }
        for (uint32_t i = 0; i < n; i++) {
            bool gone = chunk[(size_t)i * h->record_len] == '*';
            if (gone && !deleted) {
                deleted = true;
                live.reserve(h->records);
                for (uint32_t j = 0; j < r + i; j++)
                    live.push_back(j);
            } else if (!gone && deleted) {
                live.push_back(r + i);
            }
        }
        r += n;
    }
    if (fseek(h->fp, keep, SEEK_SET) != 0)
        return -1;
    h->physical = keep_physical;
    h->live_count = deleted ? (uint32_t)live.size() : h->records;
    h->live.swap(live);
    h->indexed = true;
    return 0;
}

long dbf_count(void *handle)
{
    auto *h = static_cast<dbf *>(handle);
    return build_index(h) == 0 ? (long)h->live_count : 0;
}

int dbf_seek(void *handle, long n)
{
    auto *h = static_cast<dbf *>(handle);
    if (n < 0 || build_index(h) != 0)
        return IMPORT_SEEK_FAILED;
    uint32_t physical = h->records;
    if ((uint64_t)n < h->live_count)
        physical = h->live.empty() ? (uint32_t)n : h->live[(size_t)n];
    return position(h, physical) == 0 ? IMPORT_SEEK_PASSED : IMPORT_SEEK_FAILED;
}

int dbf_rewind(void *handle)
{
    return position(static_cast<dbf *>(handle), 0) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Writing

struct out_field {
    char type;
    uint32_t length;
    uint32_t decimals;
};

out_field out_type(const qz_row_slot &s)
{
    switch (s.kind) {
    case V_UINT8:
    case V_INT8:
        return {'N', 4, 0};
    case V_UINT16:
    case V_INT16:
        return {'N', 6, 0};
    case V_UINT32:
    case V_INT32:
        return {'N', 11, 0};
    case V_FLOAT:
    case V_DOUBLE:
        return {'N', 19, 6};
    case V_DATE:
        return {'D', 8, 0};
    case V_TIME:
        return {'C', 8, 0};
    case V_STRING:
    case V_INDEX: {
        // A text field's length must fit its byte and be at least 1.
        int32_t n = s.spare < 1 ? 1 : s.spare > 254 ? 254 : s.spare;
        return {'C', (uint32_t)n, 0};
    }
    default:
        return {'C', 3, 0};
    }
}

// The first 10 characters of a field name, made unique among the earlier
// ones by a running number written into its last characters.
std::string unique_name(const char *name, const std::vector<std::string> &earlier)
{
    std::string base(name != nullptr ? name : "");
    if (base.size() > NAME_MAX_WRITE)
        base.resize(NAME_MAX_WRITE);
    auto taken = [&](const std::string &n) {
        for (const std::string &e : earlier)
            if (strcasecmp(e.c_str(), n.c_str()) == 0)
                return true;
        return false;
    };
    std::string name_out = base;
    for (unsigned k = 1; taken(name_out) && k < 1000; k++) {
        std::string digits = std::to_string(k);
        size_t keep = NAME_MAX_WRITE - digits.size();
        name_out = base.substr(0, base.size() < keep ? base.size() : keep) + digits;
    }
    return name_out;
}

void put_header(dbf *h)
{
    unsigned char *p = h->header.data();
    put_le32(p + 4, h->written);
}

void *dbf_create(const char *target, const import_record *templ)
{
    if (target == nullptr || templ == nullptr || templ->nf <= 0 || templ->nf > (65535 - 33) / 32)
        return nullptr;
    auto *h = new (std::nothrow) dbf;
    if (h == nullptr)
        return nullptr;
    h->writing = true;
    h->fp = fopen(target, "wb");
    if (h->fp == nullptr) {
        delete h;
        return nullptr;
    }
    static_cast<void>(setvbuf(h->fp, nullptr, _IOFBF, 1 << 16));
    size_t nf = (size_t)templ->nf;
    h->header_len = (uint32_t)(HEAD + DESC * nf + 1);
    h->header.assign(h->header_len, 0);
    unsigned char *p = h->header.data();
    time_t now = time(nullptr);
    struct tm tmv = {};
    localtime_r(&now, &tmv);
    p[0] = 3;
    p[1] = (unsigned char)tmv.tm_year;
    p[2] = (unsigned char)(tmv.tm_mon + 1);
    p[3] = (unsigned char)tmv.tm_mday;
    std::vector<std::string> names;
    h->fields.assign(nf, field{});
    uint32_t offset = 1;
    for (size_t k = 0; k < nf; k++) {
        const qz_row_slot &s = templ->slots[k];
        out_field o = out_type(s);
        std::string name = unique_name(s.name, names);
        names.push_back(name);
        field &f = h->fields[k];
        snprintf(f.name, sizeof f.name, "%s", name.c_str());
        f.type = o.type;
        f.length = o.length;
        f.decimals = o.decimals;
        f.offset = offset;
        offset += o.length;
        unsigned char *d = p + HEAD + DESC * k;
        memcpy(d, name.data(), name.size());
        d[11] = (unsigned char)o.type;
        d[16] = (unsigned char)o.length;
        d[17] = (unsigned char)o.decimals;
    }
    if (offset > 65535) {
        dbf_free(h);
        return nullptr;
    }
    h->record_len = offset;
    put_le16(p + 8, h->header_len);
    put_le16(p + 10, h->record_len);
    p[h->header_len - 1] = TERMINATOR;
    h->record.assign(h->record_len, ' ');
    put_header(h);
    if (fwrite(p, 1, h->header_len, h->fp) != h->header_len) {
        dmz_msg_printf(h->message, MSG_WRITE, (long)h->header_len);
        fclose(h->fp);
        h->fp = nullptr;
        remove(target);
        dbf_free(h);
        return nullptr;
    }
    return h;
}

// The text of one value for its field (not cut).
std::string format_value(const field &f, const qz_value &v)
{
    char buf[512];
    buf[0] = '\0';
    int w = (int)f.length;
    switch (v.type) {
    case V_UINT8:
    case V_UINT16:
    case V_UINT32:
        snprintf(buf, sizeof buf, "%-*ld", w, (long)v.payload.u);
        break;
    case V_INT8:
    case V_INT16:
    case V_INT32:
        snprintf(buf, sizeof buf, "%-*ld", w, (long)v.payload.i);
        break;
    case V_FLOAT:
    case V_DOUBLE:
        if (!std::isfinite(v.payload.d))
            break;
        if (v.payload.d > 1e17 || v.payload.d < -1e17)
            snprintf(buf, sizeof buf, "%e", v.payload.d);
        else
            snprintf(buf, sizeof buf, "%-*.*f", w, (int)f.decimals, v.payload.d);
        break;
    case V_STRING:
        return v.payload.s != nullptr ? std::string(v.payload.s) : std::string();
    case V_DATE: {
        if (!std::isfinite(v.payload.d))
            break;
        int y = 0, m = 0, d = 0;
        qz_day_to_ymd((long)std::floor(v.payload.d), &y, &m, &d);
        snprintf(buf, sizeof buf, "%4d%02d%02d", y, m, d);
        break;
    }
    case V_TIME: {
        if (!std::isfinite(v.payload.d))
            break;
        double frac = v.payload.d - std::floor(v.payload.d);
        long s = std::lround(frac * 86400.0) % 86400;
        snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        break;
    }
    default:
        break;
    }
    return buf;
}

int dbf_write(void *writer, const import_record *row)
{
    auto *h = static_cast<dbf *>(writer);
    if (h == nullptr || row == nullptr || h->fp == nullptr)
        return -1;
    std::fill(h->record.begin(), h->record.end(), (unsigned char)' ');
    size_t nf = h->fields.size() < (size_t)row->nf ? h->fields.size() : (size_t)row->nf;
    for (size_t k = 0; k < nf; k++) {
        const field &f = h->fields[k];
        std::string t = format_value(f, row->slots[k].value);
        size_t n = t.size() < f.length ? t.size() : f.length;
        memcpy(h->record.data() + f.offset, t.data(), n);
    }
    if (fwrite(h->record.data(), 1, h->record_len, h->fp) != h->record_len)
        return -1;
    h->written++;
    return 1;
}

int dbf_finish(void *writer)
{
    auto *h = static_cast<dbf *>(writer);
    if (h == nullptr)
        return 1;
    put_header(h);
    bool ok = fseek(h->fp, 0, SEEK_SET) == 0 && fwrite(h->header.data(), 1, HEAD, h->fp) == HEAD;
    ok = fclose(h->fp) == 0 && ok;
    h->fp = nullptr;
    dbf_free(h);
    return ok ? 1 : -1;
}

} // namespace

void dmz_plug_dbase(import_driver *d)
{
    d->open = dbf_open;
    d->ops.create = dbf_create;
    d->ops.fields = dbf_fields;
    d->ops.next = dbf_next;
    d->ops.write = dbf_write;
    d->ops.seek = dbf_seek;
    d->ops.close = dbf_close;
    d->ops.finish = dbf_finish;
    d->ops.rewind = dbf_rewind;
    d->ops.count = dbf_count;
}
