// dmz_paradox: the Paradox table reader (id 9, ".db"). The table header,
// the field descriptions, and the records of the data blocks; every value
// is delivered as text (numbers formatted, dates as eight digits year,
// month, day) and the engine works out which fields are numeric.
//
// Header (little-endian):
//   0   2  record size
//   2   2  header size: the first data block starts here
//   4   1  file type
//   5   1  block size in units of 1024 bytes
//   6   4  record count
//   10  2  blocks in use
//   33  1  field count
//   88 or 120: per field two bytes (type, size); then four bytes per field
//      and four more; then the table name, zero-terminated, and zero bytes;
//      then the field names, each zero-terminated and followed by zero
//      bytes. 88 is taken when every field type there lies in 1..6, else
//      120 under the same test.
// Data blocks follow from the header size on, block size x 1024 bytes
// each: a 6-byte head whose 16-bit value at 4 is (records - 1) x record
// size, then the records. Values are big-endian with the sign bit
// inverted; a value whose first byte is 0 is "???".
//
// Every record position is bounded by its block and by the file.
//
// States: opened (header and descriptions read, positions known) ->
// reading (record number; seek moves it) -> closed.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bytes.h"
#include "dmz_msg.h"
#include "filedmz.h"
#include "qz_row.h"

namespace {

enum : uint32_t {
    MSG_DATE_RANGE = 0x1c000001u, // date out of range
    MSG_FIELD_TYPE = 0x1c000002u, // unsupported field type (%s)
    MSG_NO_FIELDS = 0x1c000003u,  // no fields
    MSG_READ = 0x1c000004u,       // a record of %s cannot be read
};

enum {
    HEAD_MIN = 88,
    DESC_SHORT = 88,
    DESC_LONG = 120,
    BLOCK_HEAD = 6,
    ALPHA_KEPT = 50,
};

enum { F_ALPHA = 1, F_DATE = 2, F_SHORT = 3, F_LONG = 4, F_CURRENCY = 5, F_NUMBER = 6 };

struct field_desc {
    int type = 0;
    uint32_t size = 0;   // bytes in the record
    uint32_t offset = 0; // from the start of the record
    std::string name;
    char text[QZ_VALUE_TEXT_MAX];
};

struct px_source {
    FILE *fp = nullptr;
    std::string name;
    char own_message[IMPORT_MESSAGE_SIZE] = "";
    char *message = own_message;
    uint32_t record_size = 0;
    std::vector<field_desc> fields;
    std::vector<uint64_t> positions;
    std::vector<unsigned char> record;
    long current = 0;
    qz_row *row = nullptr;
    int64_t corrupt_at = -1; // where a table's layout breaks, -1 when it holds
};

void source_free(px_source *s)
{
    if (s == nullptr)
        return;
    if (s->fp != nullptr)
        fclose(s->fp);
    qz_row_free(s->row);
    delete s;
}

bool types_fit(const std::vector<unsigned char> &head, size_t at, uint32_t nf)
{
    if (at + 2 * (size_t)nf > head.size())
        return false;
    for (uint32_t k = 0; k < nf; k++) {
        unsigned t = head[at + 2 * k];
        if (t < F_ALPHA || t > F_NUMBER)
            return false;
    }
    return true;
}

// A zero-terminated text at *at inside the header, then the zero bytes
// behind it; false when it runs past the header.
bool take_name(const std::vector<unsigned char> &head, size_t &at, std::string &out)
{
    if (at >= head.size())
        return false;
    const void *zero = memchr(head.data() + at, 0, head.size() - at);
    if (zero == nullptr)
        return false;
    size_t end = (size_t)(static_cast<const unsigned char *>(zero) - head.data());
    out.assign(reinterpret_cast<const char *>(head.data() + at), end - at);
    at = end;
    while (at < head.size() && head[at] == 0)
        at++;
    return true;
}

// Reads the header, the descriptions and the names, and lays out the
// record positions over the blocks. False: the file is not a table this
// reader can take.
bool read_table(px_source *s)
{
    struct stat st;
    if (fstat(fileno(s->fp), &st) != 0)
        return false;
    uint64_t file_size = (uint64_t)st.st_size;
    unsigned char fixed[HEAD_MIN];
    if (fread(fixed, 1, HEAD_MIN, s->fp) != HEAD_MIN)
        return false;
    s->record_size = le16(fixed);
    uint32_t head_size = le16(fixed + 2);
    uint32_t block_size = (uint32_t)fixed[5] * 1024u;
    uint32_t nrec = le32(fixed + 6);
    uint32_t blocks = le16(fixed + 10);
    uint32_t nf = fixed[33];
    if (s->record_size == 0 || head_size < HEAD_MIN || head_size > file_size)
        return false;
    std::vector<unsigned char> head(head_size);
    if (fseek(s->fp, 0, SEEK_SET) != 0 || fread(head.data(), 1, head_size, s->fp) != head_size)
        return false;
    size_t at;
    if (types_fit(head, DESC_SHORT, nf))
        at = DESC_SHORT;
    else if (types_fit(head, DESC_LONG, nf))
        at = DESC_LONG;
    else
        return false;
    s->fields.resize(nf);
    uint32_t offset = 0;
    for (uint32_t k = 0; k < nf; k++) {
        field_desc &f = s->fields[k];
        f.type = head[at + 2 * k];
        f.size = head[at + 2 * k + 1];
        f.offset = offset;
        offset += f.size;
        if (f.size == 0)
            return false;
    }
    if (offset > s->record_size)
        return false; // the fields do not fit their records
    at += 2 * (size_t)nf + 4 * (size_t)nf + 4;
    std::string table;
    bool named = take_name(head, at, table);
    for (uint32_t k = 0; k < nf; k++) {
        field_desc &f = s->fields[k];
        if (!named || !take_name(head, at, f.name) || f.name.empty()) {
            named = false;
            f.name = "FIELD" + std::to_string(k + 1);
        }
    }
    // The records of the blocks in use, each inside its block and the file.
    // A table that claims records must have blocks that hold one, and each
    // block in use must lie whole in the file: else it is damaged.
    if (nrec > 0 && blocks > 0 && block_size == 0) {
        s->corrupt_at = 5;
        return false;
    }
    if (nrec > 0 && blocks > 0 && s->record_size > block_size - BLOCK_HEAD) {
        s->corrupt_at = 0;
        return false;
    }
    if (block_size > 0) {
        uint64_t per_block = (block_size - BLOCK_HEAD) / s->record_size;
        uint64_t start = head_size;
        for (uint32_t b = 0; b < blocks && s->positions.size() < nrec; b++, start += block_size) {
            unsigned char bh[BLOCK_HEAD];
            if (start + block_size > file_size) {
                s->corrupt_at = (int64_t)file_size; // the file ends inside a block in use
                return false;
            }
            if (fseek(s->fp, (long)start, SEEK_SET) != 0 || fread(bh, 1, BLOCK_HEAD, s->fp) != BLOCK_HEAD)
                break;
            int32_t value = (int16_t)le16(bh + 4);
            if (value < 0)
                continue; // an empty block
            uint64_t n = (uint64_t)value / s->record_size + 1;
            if (n > per_block)
                n = per_block;
            for (uint64_t i = 0; i < n && s->positions.size() < nrec; i++) {
                uint64_t pos = start + BLOCK_HEAD + i * s->record_size;
                if (pos + s->record_size > file_size)
                    break;
                s->positions.push_back(pos);
            }
        }
    }
    s->record.resize(s->record_size);
    return true;
}

void *px_open(const char *source, char *message, iff_desc **, wad *)
{
    int saved = errno;
    if (source == nullptr || !dmz_has_extension(source, ".db")) {
        dmz_msg_set(message, DMZ_MSG_NOT_THIS_TYPE);
        return nullptr;
    }
    auto *s = new (std::nothrow) px_source;
    if (s == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        return nullptr;
    }
    if (message != nullptr)
        s->message = message;
    s->name = source;
    s->fp = dmz_open_regular(source);
    if (s->fp == nullptr || !read_table(s)) {
        if (s->corrupt_at >= 0)
            dmz_msg_printf(message, DMZ_MSG_CORRUPT, source, (unsigned long)s->corrupt_at);
        else
            dmz_msg_set(message, DMZ_MSG_OPEN_FAILED);
        source_free(s);
        errno = saved;
        return nullptr;
    }
    errno = saved;
    return s;
}

void px_close(void *handle)
{
    source_free(static_cast<px_source *>(handle));
}

import_record *px_fields(void *handle)
{
    auto *s = static_cast<px_source *>(handle);
    errno = 0;
    if (s->row != nullptr)
        return s->row;
    if (s->fields.empty()) {
        dmz_msg_set(s->message, MSG_NO_FIELDS);
        px_close(s);
        errno = EIO;
        return nullptr;
    }
    s->row = qz_row_create((int32_t)s->fields.size());
    if (s->row == nullptr) {
        dmz_msg_set(s->message, DMZ_MSG_NO_MEMORY);
        px_close(s);
        errno = ENOMEM;
        return nullptr;
    }
    s->row->weight = 1.0;
    for (size_t k = 0; k < s->fields.size(); k++) {
        const field_desc &f = s->fields[k];
        qz_row_slot &slot = s->row->slots[k];
        slot.name = f.name.c_str();
        slot.kind = V_STRING;
        slot.spare = f.type == F_ALPHA ? (int32_t)(f.size < (uint32_t)ALPHA_KEPT ? f.size : (uint32_t)ALPHA_KEPT)
                                       : (f.type == F_DATE ? 8 : 0);
    }
    return s->row;
}

// Eight digits year, month, day of a day count (day 1 = 1 January of year
// 1); false when the day fits no month.
bool date_text(int32_t d, char *out, size_t size)
{
    if (d < 1 || d > 3652059) // 31 December 9999
        return false;
    auto before = [](long y) { return 365 * (y - 1) + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400; };
    auto leap = [](long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    long y = (long)(d * 0.002737907006988508) + 1;
    if (d <= before(y))
        y--;
    long day = d - before(y);
    if (day > (leap(y) ? 366 : 365)) {
        day -= leap(y) ? 366 : 365;
        y++;
    }
    static const int cumulative[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    for (int m = 1; m <= 12; m++) {
        long first = cumulative[m - 1] + (m > 2 && leap(y) ? 1 : 0);
        long last = cumulative[m] + (m >= 2 && leap(y) ? 1 : 0);
        if (day > first && day <= last) {
            snprintf(out, size, "%04ld%02d%02ld", y, m, day - first);
            return true;
        }
    }
    return false;
}

// Converts one field of the record into its text; false for no value.
bool convert(px_source *s, field_desc &f, const unsigned char *p)
{
    if (p[0] == 0) {
        strcpy(f.text, "???");
        return true;
    }
    switch (f.type) {
    case F_ALPHA: {
        size_t n = f.size < (uint32_t)ALPHA_KEPT ? f.size : (uint32_t)ALPHA_KEPT;
        const void *zero = memchr(p, 0, n);
        if (zero != nullptr)
            n = (size_t)(static_cast<const unsigned char *>(zero) - p);
        memcpy(f.text, p, n);
        f.text[n] = '\0';
        return true;
    }
    case F_SHORT:
        if (f.size < 2)
            return false;
        snprintf(f.text, sizeof f.text, "%d", (int)(int16_t)(uint16_t)((p[0] ^ 0x80) << 8 | p[1]));
        return true;
    case F_DATE:
    case F_LONG: {
        if (f.size < 4)
            return false;
        uint32_t u = (uint32_t)(p[0] ^ 0x80) << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        if (f.type == F_LONG) {
            snprintf(f.text, sizeof f.text, "%d", (int)(int32_t)u);
            return true;
        }
        if (date_text((int32_t)u, f.text, sizeof f.text))
            return true;
        dmz_msg_set(s->message, MSG_DATE_RANGE);
        return false;
    }
    case F_CURRENCY:
    case F_NUMBER: {
        if (f.size < 8)
            return false;
        unsigned char b[8];
        memcpy(b, p, 8);
        if ((b[0] & 0x80) != 0)
            b[0] &= 0x7f;
        else
            for (unsigned char &c : b)
                c = (unsigned char)~c;
        uint64_t u = 0;
        for (int i = 0; i < 8; i++)
            u = u << 8 | b[i];
        double d;
        memcpy(&d, &u, 8);
        snprintf(f.text, sizeof f.text, "%f", d);
        return true;
    }
    default:
        if (s->message != nullptr)
            dmz_msg_printf(s->message, MSG_FIELD_TYPE, s->name.c_str());
        return false;
    }
}

import_record *px_next(void *handle)
{
    auto *s = static_cast<px_source *>(handle);
    errno = 0;
    if (s->row == nullptr || s->current < 0 || (size_t)s->current >= s->positions.size())
        return nullptr;
    uint64_t pos = s->positions[(size_t)s->current];
    s->current++;
    if (pread(fileno(s->fp), s->record.data(), s->record_size, (off_t)pos) != (ssize_t)s->record_size) {
        dmz_msg_printf(s->message, MSG_READ, s->name.c_str());
        errno = EIO;
        return nullptr;
    }
    for (size_t k = 0; k < s->fields.size(); k++) {
        field_desc &f = s->fields[k];
        qz_value &v = s->row->slots[k].value;
        v = qz_value{};
        if (convert(s, f, s->record.data() + f.offset)) {
            v.type = V_STRING;
            v.payload.s = f.text;
        }
    }
    return s->row;
}

int px_seek(void *handle, long record)
{
    static_cast<px_source *>(handle)->current = record < 0 ? 0 : record;
    return IMPORT_SEEK_PASSED;
}

int px_rewind(void *handle)
{
    static_cast<px_source *>(handle)->current = 0;
    return 1;
}

long px_count(void *handle)
{
    return (long)static_cast<px_source *>(handle)->positions.size();
}

} // namespace

void dmz_plug_paradox(import_driver *d)
{
    d->open = px_open;
    d->ops.fields = px_fields;
    d->ops.next = px_next;
    d->ops.seek = px_seek;
    d->ops.rewind = px_rewind;
    d->ops.count = px_count;
    d->ops.close = px_close;
}
