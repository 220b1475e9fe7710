// dmz_smartware: the SmartWare database reader (id 2, ".db"). A checked
// 32-byte header with a summed block behind it, a table description at
// 2048, field descriptors of 28 bytes, and fixed- or variable-length
// records with one presence byte per field. Every length read from the file
// is checked against the record body before a value is taken from it.
//
// Layout (little-endian):
//   0     4   "S" 4 3 "1"
//   4     2   length L of the header block (L + 32 <= 1024)
//   6     2   K: the last K bytes of the block are outside the check sum
//   8     2   check value: plus the 16-bit sum of the first (L - K) / 2
//             words of the block gives 0 modulo 65536
//   10    2   flags: either low bit refuses the file
//   32    L   header block
//   2048  40  table description: [16] u32 record count, [20] u32 data
//             offset, [32] u16 field count, [34] u16 fixed-length flag,
//             [37] a byte that must be 0
//   2104  28  per field: [0] u16 length, [4] type byte, [6] name (zero-
//             terminated)
// Record: 4-byte head ([1] status, [2] u16 body length), a presence byte
// per field, then the values in field order.
//
// States: opened (header checked) -> fields read (positioned at the data)
// -> reading (record counter) -> closed.
#include <cerrno>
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
    MSG_DAMAGED = 0x20000001u,      // damaged record
    MSG_HEADER_LONG = 0x20000002u,  // header too long
    MSG_CHECKSUM = 0x20000003u,     // header check sum wrong
    MSG_TABLE = 0x20000004u,        // table not readable
    MSG_VERSION = 0x20000005u,      // version not supported (%s)
    MSG_NOT_SMARTWARE = 0x20000006u, // not a SmartWare file (%s)
    MSG_CANNOT_OPEN = 0x20000007u,  // cannot open (%s)
    MSG_FLAGS = 0x20000008u,        // refused by its flags
    MSG_READ = 0x20000009u,         // read failure (%ld bytes)
    MSG_POSITION = 0x2000000Au,     // cannot position (%ld)
};

enum {
    HEAD_SIZE = 32,
    HEAD_MAX = 1024,
    TABLE_AT = 2048,
    TABLE_SIZE = 40,
    TABLE_GAP = 16,
    DESC_SIZE = 28,
    NAME_MAX_BYTES = DESC_SIZE - 6,
};

constexpr double DAY_ZERO = 2415020.0; // Julian day before 1 January 1900

enum { T_TEXT, T_REAL, T_DATE, T_TIME, T_OTHER };

struct field_desc {
    std::string name;
    uint32_t length = 0;
    int type = T_OTHER;
    std::vector<char> text; // the text value, length + 1
};

struct sw_source {
    FILE *fp = nullptr;
    char own_message[IMPORT_MESSAGE_SIZE] = "";
    char *message = own_message;
    uint32_t nrec = 0;
    uint32_t data_at = 0;
    bool fixed = false;
    uint32_t record_length = 0; // fixed records: 4 + field lengths + field count
    std::vector<unsigned char> record;
    uint32_t counter = 0;
    std::vector<field_desc> fields;
    qz_row *row = nullptr;
};

void source_free(sw_source *s)
{
    if (s == nullptr)
        return;
    if (s->fp != nullptr)
        fclose(s->fp);
    qz_row_free(s->row);
    delete s;
}

// Refuses the file with a message of its own; NULL.
void *refuse(sw_source *s, char *message, uint32_t id, const char *name = nullptr)
{
    if (message != nullptr) {
        if (name != nullptr)
            dmz_msg_printf(message, id, name);
        else
            dmz_msg_set(message, id);
    }
    source_free(s);
    return nullptr;
}

void *sw_open(const char *source, char *message, iff_desc **, wad *)
{
    int saved = errno;
    if (source == nullptr || !dmz_has_extension(source, ".db"))
        return refuse(nullptr, message, DMZ_MSG_NOT_THIS_TYPE);
    auto *s = new (std::nothrow) sw_source;
    if (s == nullptr)
        return refuse(nullptr, message, DMZ_MSG_NO_MEMORY);
    if (message != nullptr)
        s->message = message;
    s->fp = dmz_open_regular(source);
    errno = saved;
    if (s->fp == nullptr)
        return refuse(s, message, MSG_CANNOT_OPEN, source);
    unsigned char head[HEAD_SIZE];
    if (fread(head, 1, HEAD_SIZE, s->fp) != HEAD_SIZE || head[0] != 'S' || head[1] != 4)
        return refuse(s, message, MSG_NOT_SMARTWARE, source);
    if (head[2] != 3 || head[3] != '1')
        return refuse(s, message, MSG_VERSION, source);
    uint32_t length = le16(head + 4), unsummed = le16(head + 6);
    if (length + HEAD_SIZE > HEAD_MAX)
        return refuse(s, message, MSG_HEADER_LONG);
    unsigned char block[HEAD_MAX];
    if (fread(block, 1, length, s->fp) != length || unsummed > length)
        return refuse(s, message, MSG_CHECKSUM);
    uint32_t sum = le16(head + 8);
    for (uint32_t w = 0; w < (length - unsummed) / 2; w++)
        sum += le16(block + 2 * w);
    if ((sum & 0xFFFFu) != 0)
        return refuse(s, message, MSG_CHECKSUM);
    if ((le16(head + 10) & 3) != 0)
        return refuse(s, message, MSG_FLAGS);
    return s;
}

void sw_close(void *handle)
{
    source_free(static_cast<sw_source *>(handle));
}

// Fails fields(): the message, the source closed, NULL.
import_record *fields_failed(sw_source *s, uint32_t id, long arg = -1)
{
    if (arg >= 0)
        dmz_msg_printf(s->message, id, arg);
    else
        dmz_msg_set(s->message, id);
    sw_close(s);
    errno = EIO;
    return nullptr;
}

import_record *sw_fields(void *handle)
{
    auto *s = static_cast<sw_source *>(handle);
    errno = 0;
    if (s->row != nullptr)
        return s->row;
    if (fseek(s->fp, TABLE_AT, SEEK_SET) != 0)
        return fields_failed(s, MSG_POSITION, TABLE_AT);
    unsigned char table[TABLE_SIZE + TABLE_GAP];
    if (fread(table, 1, sizeof table, s->fp) != sizeof table || table[37] != 0)
        return fields_failed(s, MSG_TABLE);
    s->nrec = le32(table + 16);
    s->data_at = le32(table + 20);
    uint32_t nf = le16(table + 32);
    s->fixed = le16(table + 34) != 0;
    if (nf == 0)
        return fields_failed(s, MSG_TABLE);
    std::vector<unsigned char> desc((size_t)nf * DESC_SIZE);
    if (fread(desc.data(), 1, desc.size(), s->fp) != desc.size())
        return fields_failed(s, MSG_READ, (long)desc.size());
    s->fields.resize(nf);
    uint32_t total = 4 + nf;
    for (uint32_t k = 0; k < nf; k++) {
        const unsigned char *d = desc.data() + (size_t)k * DESC_SIZE;
        field_desc &f = s->fields[k];
        f.length = le16(d);
        switch (d[4]) {
        case 1:
        case 2:
            f.type = T_TEXT;
            break;
        case 3:
        case 4:
            f.type = T_REAL;
            break;
        case 5:
            f.type = T_DATE;
            break;
        case 6:
            f.type = T_TIME;
            break;
        default:
            f.type = T_OTHER;
        }
        const char *name = reinterpret_cast<const char *>(d + 6);
        f.name.assign(name, strnlen(name, NAME_MAX_BYTES));
        f.text.assign(f.type == T_TEXT ? f.length + 1 : 1, '\0');
        total += f.length;
    }
    s->record_length = total;
    s->row = qz_row_create((int32_t)nf);
    if (s->row == nullptr)
        return fields_failed(s, DMZ_MSG_NO_MEMORY);
    static const int32_t kinds[] = {V_STRING, V_DOUBLE, V_DATE, V_TIME, V_UINT8};
    for (uint32_t k = 0; k < nf; k++) {
        qz_row_slot &slot = s->row->slots[k];
        slot.name = s->fields[k].name.c_str();
        slot.kind = kinds[s->fields[k].type];
        slot.spare = (int32_t)s->fields[k].length;
    }
    s->row->weight = 1.0;
    if (fseek(s->fp, (long)s->data_at, SEEK_SET) != 0)
        return fields_failed(s, MSG_POSITION, (long)s->data_at);
    s->counter = 0;
    return s->row;
}

// Fails next(): the message, error number 5, NULL.
import_record *next_failed(sw_source *s, uint32_t id, long arg = -1)
{
    if (arg >= 0)
        dmz_msg_printf(s->message, id, arg);
    else
        dmz_msg_set(s->message, id);
    errno = EIO;
    return nullptr;
}

// Takes the values of a live record from its body (presence bytes first).
// False when the body is too short for what the descriptors say.
bool take_values(sw_source *s, const unsigned char *body, size_t size)
{
    size_t nf = s->fields.size();
    if (size < nf)
        return false;
    const unsigned char *presence = body;
    size_t at = nf;
    for (size_t k = 0; k < nf; k++) {
        field_desc &f = s->fields[k];
        qz_value &v = s->row->slots[k].value;
        v = qz_value{};
        size_t left = size - at;
        if (f.type == T_TEXT && !s->fixed) {
            if (presence[k] != 1) {
                if (left < 1)
                    return false;
                at += 1; // an absent text keeps its terminator only
                continue;
            }
            // The text runs to its terminator, at most the field length.
            size_t window = left < (size_t)f.length + 1 ? left : (size_t)f.length + 1;
            const void *zero = memchr(body + at, 0, window);
            size_t n = zero != nullptr ? (size_t)(static_cast<const unsigned char *>(zero) - (body + at)) : window;
            if (n > f.length)
                n = f.length;
            memcpy(f.text.data(), body + at, n);
            f.text[n] = '\0';
            v.type = V_STRING;
            v.payload.s = f.text.data();
            at += zero != nullptr ? n + 1 : window;
            continue;
        }
        if (left < f.length)
            return false;
        const unsigned char *p = body + at;
        at += f.length;
        if (f.type == T_TEXT) {
            if (presence[k] != 1)
                continue;
            const void *zero = memchr(p, 0, f.length);
            size_t n = zero != nullptr ? (size_t)(static_cast<const unsigned char *>(zero) - p) : f.length;
            memcpy(f.text.data(), p, n);
            f.text[n] = '\0';
            v.type = V_STRING;
            v.payload.s = f.text.data();
        } else if (f.type != T_OTHER && presence[k] == 0 && f.length >= 8) {
            double d = le_double(p);
            if (f.type == T_DATE)
                d += DAY_ZERO;
            v.type = f.type == T_REAL ? V_DOUBLE : f.type == T_DATE ? V_DATE : V_TIME;
            v.payload.d = d;
        }
    }
    return true;
}

import_record *sw_next(void *handle)
{
    auto *s = static_cast<sw_source *>(handle);
    errno = 0;
    if (s->row == nullptr)
        return next_failed(s, MSG_TABLE);
    while (s->counter < s->nrec) {
        size_t body;
        if (s->fixed) {
            if (s->record.size() < s->record_length)
                s->record.resize(s->record_length);
            if (fread(s->record.data(), 1, s->record_length, s->fp) != s->record_length)
                return next_failed(s, MSG_READ, (long)s->record_length);
            body = s->record_length - 4;
            if (le16(s->record.data() + 2) != body)
                return next_failed(s, MSG_DAMAGED);
        } else {
            if (s->record.size() < 4)
                s->record.resize(4);
            if (fread(s->record.data(), 1, 4, s->fp) != 4)
                return next_failed(s, MSG_READ, 4L);
            body = le16(s->record.data() + 2);
            if (s->record.size() < 4 + body)
                s->record.resize(4 + body);
            if (fread(s->record.data() + 4, 1, body, s->fp) != body)
                return next_failed(s, MSG_READ, (long)body);
        }
        unsigned status = s->record[1];
        if (status >= 64) {
            if ((status & 0x80) != 0)
                s->counter++; // a deleted record still counts
            continue;
        }
        if (!take_values(s, s->record.data() + 4, body))
            return next_failed(s, MSG_DAMAGED);
        s->counter++;
        return s->row;
    }
    return nullptr;
}

int sw_rewind(void *handle)
{
    auto *s = static_cast<sw_source *>(handle);
    if (s->row == nullptr)
        return 0;
    s->counter = 0;
    return fseek(s->fp, (long)s->data_at, SEEK_SET) == 0 ? 1 : 0;
}

long sw_count(void *handle)
{
    auto *s = static_cast<sw_source *>(handle);
    if (s->row == nullptr) {
        unsigned char n[4];
        long at = ftell(s->fp);
        bool ok = fseek(s->fp, TABLE_AT + 16, SEEK_SET) == 0 && fread(n, 1, 4, s->fp) == 4;
        if (at >= 0)
            fseek(s->fp, at, SEEK_SET);
        return ok ? (long)le32(n) : 0;
    }
    return (long)s->nrec;
}

} // namespace

void dmz_plug_smartware(import_driver *d)
{
    d->open = sw_open;
    d->ops.fields = sw_fields;
    d->ops.next = sw_next;
    d->ops.rewind = sw_rewind;
    d->ops.count = sw_count;
    d->ops.close = sw_close;
}
