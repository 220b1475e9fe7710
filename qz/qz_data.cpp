// qz_data: owns the data-set file (.qzd) and everything that reads or
// writes it: the header, the data-set block with its field blocks, single
// records (through a shared read-only view when the file can be mapped),
// the distinct-value tables of fields being built, and the reading of an
// outside source's records onto a data set's fields. It does not own the
// records themselves (qz_records), the category arrays (qz_array) or the
// block framing (qz_block).
//
// Data file, in order (big-endian throughout):
//
//   header at header_pos (0 for files the engine makes)
//   OFFSET SIZE MEANING
//   0      4    magic "QZD1"
//   4      4    header length, always 22
//   8      4    record count
//   12     2    record length in bytes
//   14     2    field count
//   16     4    0
//   20     2    0
//
//   records from data_pos = header_pos + 22, each reclen bytes; per field in
//   field order: a continuous field (ncat 0) an 8-byte double, a categorical
//   field its category index in 1 byte (ncat <= 256), 2 bytes (<= 65536) or
//   4 bytes.
//
//   data-set block at data_pos + record count x reclen
//   OFFSET SIZE MEANING
//   0      4    magic "QZF1"
//   4      2    record length
//   6      4    record count
//   10     4    0
//   14     2    field count nf
//   16     2    tag of the field blocks (0x4B05), then nf field blocks
//
//   field block
//   SIZE MEANING
//   2    name length n (signed; -1: no name), then n bytes
//   2    length m of a second name (signed; written as -1); m >= 0: m bytes
//        follow and replace the name
//   2    value kind of the source field
//   2    flags (1 texts that are not numbers, 2 integers, 4 reals, 8 labelled
//        numbers of the source as their labels, 16 with their codes, 32
//        ranked)
//   2    longest text
//   2    0
//   4    ncat
//   2+   tag of the category-array block (0x4B0E) and the category array
//   4 x ncat  with flag 32 only: each category's place in the order of the
//        codes of a labelled field (category 0, the missing value, 0)
//
// Position states of a data set (pos_state): 0 the last access was a read
// (a read of next_rec needs no seek), 1 a write (a write of next_rec needs
// no seek), -1 unknown (every access seeks).
#include "qz_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crc32.h"
#include "massert.h"
#include "qz_array.h"
#include "qz_block.h"
#include "qz_bytes.h"
#include "qz_count.h"
#include "qz_ctx.h"
#include "qz_err.h"
#include "qz_rec.h"
#include "qz_view.h"
#include "import_driver.h"

namespace {

const unsigned char QZD_MAGIC[4] = {'Q', 'Z', 'D', '1'};
const unsigned char QZF_MAGIC[4] = {'Q', 'Z', 'F', '1'};
// Field-block flag: the categories' places in the order of their codes follow.
const int FIELD_RANKED = 32;

// The header remembered by the last qz_data_read_header for
// qz_data_attach_file.
struct last_header {
    long header_pos;
    long data_pos;
    uint32_t reclen;
    uint32_t nf;
    uint32_t nrec;
};
last_header g_last = {-1, -1, 0, 0, 0};

uint32_t get_u16(const unsigned char *p)
{
    return (uint32_t)(p[0] << 8 | p[1]);
}

long file_size(FILE *fp)
{
    struct stat st;
    if (fflush(fp) != 0 || fstat(fileno(fp), &st) != 0)
        return -1;
    return (long)st.st_size;
}

} // namespace

// ---------------------------------------------------------------------------
// Header

void qz_data_header_encode(unsigned char *b, uint32_t nrec, uint32_t reclen, uint32_t nf)
{
    memcpy(b, QZD_MAGIC, 4);
    write_u32_be(b + 4, QZD_HEADER_LEN);
    write_u32_be(b + 8, nrec);
    write_u16_be(b + 12, reclen);
    write_u16_be(b + 14, nf);
    write_u32_be(b + 16, 0);
    write_u16_be(b + 20, 0);
}

int qz_data_header_decode(const unsigned char *b, size_t n, qzd_header *out)
{
    if (n < QZD_HEADER_LEN || memcmp(b, QZD_MAGIC, 4) != 0)
        return QZD_BAD_HEADER;
    out->header_len = read_u32_be(b + 4);
    out->nrec = read_u32_be(b + 8);
    out->reclen = get_u16(b + 12);
    out->nf = get_u16(b + 14);
    if (out->header_len != QZD_HEADER_LEN)
        return QZD_BAD_HEADER;
    return 0;
}

int qz_data_check_limits(qzd *d)
{
    if (d->nf > 0xFFFF || qz_data_reclen(d) > 0xFFFF || (uint64_t)d->nrec > 0xFFFFFFFFu)
        return EFBIG;
    for (int k = 0; k < d->nf; k++) {
        const qz_field *f = d->fields[k];
        if (f->name != nullptr && strlen(f->name) > 0x7FFF)
            return EFBIG;
        if (f->max_len > 0xFFFF)
            return EFBIG;
    }
    return 0;
}

long qz_data_write_header(qzd *d)
{
    d->pos_state = -1;
    unsigned char b[QZD_HEADER_LEN];
    long reclen = qz_data_reclen(d);
    if (d->nf > 0xFFFF || reclen > 0xFFFF || d->nrec < 0 || d->nrec > 0xFFFFFFFFL) {
        errno = EFBIG;
        return -1;
    }
    qz_data_header_encode(b, (uint32_t)d->nrec, (uint32_t)reclen, (uint32_t)d->nf);
    if (fseek(d->fp, d->header_pos, SEEK_SET) != 0)
        return -1;
    if (fwrite(b, 1, sizeof b, d->fp) != sizeof b || fflush(d->fp) != 0) {
        if (errno == 0)
            errno = EIO;
        return -1;
    }
    d->data_pos = d->header_pos + QZD_HEADER_LEN;
    return d->data_pos;
}

int qz_data_read_header(FILE *fp, long *block_pos)
{
    long pos = ftell(fp);
    if (pos < 0)
        return QZD_BAD_HEADER;
    unsigned char b[QZD_HEADER_LEN];
    if (fread(b, 1, sizeof b, fp) != sizeof b)
        return QZD_BAD_HEADER;
    qzd_header h;
    if (qz_data_header_decode(b, sizeof b, &h) != 0)
        return QZD_BAD_HEADER;
    long data_pos = pos + (long)h.header_len;
    long block = data_pos + (long)h.nrec * (long)h.reclen;
    // Counts beyond the file: the records and the block head must be there.
    long size = file_size(fp);
    if (size < 0 || block > size)
        return QZD_BAD_HEADER;
    g_last = {pos, data_pos, h.reclen, h.nf, h.nrec};
    if (block_pos != nullptr)
        *block_pos = block;
    return 0;
}

int qz_data_check_file(FILE *fp)
{
    long block;
    int rc = qz_data_read_header(fp, &block);
    if (rc != 0)
        return rc;
    if (fseek(fp, block, SEEK_SET) != 0)
        return qz_errno_code(errno);
    return 0;
}

int qz_data_attach_file(qzd *d, FILE *fp)
{
    if (qz_data_read_header(fp, nullptr) != 0)
        return -1;
    if ((long)g_last.nf != d->nf || (long)g_last.reclen != qz_data_reclen(d))
        return -1;
    d->pos_state = -1;
    d->data_pos = g_last.data_pos;
    d->header_pos = g_last.header_pos;
    d->fp = fp;
    return 0;
}

// ---------------------------------------------------------------------------
// Field and data-set blocks

int qz_field_write_block(FILE *fp, qz_field *f)
{
    long name_len = f->name != nullptr ? (long)strlen(f->name) : -1;
    if (name_len > 0x7FFF || f->max_len > 0xFFFF) {
        errno = EFBIG;
        return -1;
    }
    if (qz_put_u16(fp, (uint32_t)(name_len & 0xFFFF)) != 0)
        return -1;
    if (name_len > 0 && qz_put_bytes(fp, f->name, (size_t)name_len) != 0)
        return -1;
    int flags = f->rank != nullptr ? f->flags | FIELD_RANKED : f->flags & ~FIELD_RANKED;
    if (qz_put_u16(fp, 0xFFFF) != 0 || qz_put_u16(fp, (uint32_t)f->type) != 0 ||
        qz_put_u16(fp, (uint32_t)flags) != 0 || qz_put_u16(fp, (uint32_t)f->max_len) != 0 ||
        qz_put_u16(fp, 0) != 0 || qz_put_u32(fp, (uint32_t)f->ncat) != 0)
        return -1;
    if (f->hash != nullptr) {
        f->categories = qz_hash_release(f->hash);
        f->hash = nullptr;
    }
    if (f->categories == nullptr) {
        // a continuous field keeps an empty array
        int32_t index;
        qz_value none = {};
        f->categories = qz_array_add(nullptr, &none, &index);
        if (f->categories == nullptr)
            return -1;
    }
    qz_block_write_fn writer = qz_block_writer(fp, QZ_BLK_ARRAY);
    if (writer == nullptr)
        return -1;
    long start = ftell(fp);
    if (start < 0 || writer(fp, f->categories) != 0)
        return -1;
    long end = ftell(fp);
    if (end < 0)
        return -1;
    // The entries are now in the file (behind the array's five head words)
    // and are read from it on demand; a view of the file they were read
    // from before does not show them.
    if (f->categories->file != fp)
        qz_array_unmap_view(f->categories);
    f->categories->file = fp;
    f->categories->file_pos = start + 20;
    qz_array *small = qz_array_unload(f->categories);
    if (small != nullptr)
        f->categories = small;
    if (f->rank != nullptr) {
        if (fseek(fp, end, SEEK_SET) != 0)
            return -1;
        for (long i = 0; i < f->ncat; i++)
            if (qz_put_u32(fp, (uint32_t)f->rank[i]) != 0)
                return -1;
    }
    return 0;
}

qz_field *qz_field_read_block(FILE *fp)
{
    qz_field *f = (qz_field *)calloc(1, sizeof(qz_field));
    if (f == nullptr)
        return nullptr;
    int32_t len, len2;
    uint32_t type, flags, max_len, spare, ncat;
    if (qz_get_i16(fp, &len) != 0)
        goto fail;
    if (len >= 0) {
        f->name = (char *)calloc((size_t)len + 1, 1);
        if (f->name == nullptr || qz_get_bytes(fp, f->name, (size_t)len) != 0)
            goto fail;
    }
    if (qz_get_i16(fp, &len2) != 0)
        goto fail;
    if (len2 >= 0) {
        char *second = (char *)calloc((size_t)len2 + 1, 1);
        if (second == nullptr)
            goto fail;
        if (qz_get_bytes(fp, second, (size_t)len2) != 0) {
            free(second);
            goto fail;
        }
        free(f->name);
        f->name = second;
    }
    if (qz_get_u16(fp, &type) != 0 || qz_get_u16(fp, &flags) != 0 ||
        qz_get_u16(fp, &max_len) != 0 || qz_get_u16(fp, &spare) != 0 ||
        qz_get_u32(fp, &ncat) != 0)
        goto fail;
    if (type > V_KIND_MAX || flags > 63 || ncat > 0x7FFFFFFF) {
        errno = EINVAL;
        goto fail;
    }
    f->type = (int)type;
    f->flags = (int)flags & ~FIELD_RANKED;
    f->max_len = max_len;
    f->ncat = (long)ncat;
    {
        qz_block_read_fn reader = qz_block_reader(fp, QZ_BLK_ARRAY);
        if (reader == nullptr)
            goto fail;
        f->categories = static_cast<qz_array *>(reader(fp));
        if (f->categories == nullptr)
            goto fail;
    }
    // a categorical field has exactly its ncat categories
    if (f->ncat != 0 && f->ncat != qz_array_size(f->categories)) {
        errno = EINVAL;
        goto fail;
    }
    if ((flags & FIELD_RANKED) != 0 && f->ncat > 0) {
        f->rank = (int32_t *)calloc((size_t)f->ncat, sizeof(int32_t));
        if (f->rank == nullptr)
            goto fail;
        for (long i = 0; i < f->ncat; i++) {
            uint32_t r;
            if (qz_get_u32(fp, &r) != 0)
                goto fail;
            if ((long)r >= f->ncat || (i == 0) != (r == 0)) {
                errno = EINVAL;
                goto fail;
            }
            f->rank[i] = (int32_t)r;
        }
    }
    return f;
fail:
    qz_field_free(f);
    return nullptr;
}

int qz_data_write_block(FILE *fp, qzd *d)
{
    d->pos_state = -1;
    long reclen = qz_data_reclen(d);
    if (d->nf > 0xFFFF || reclen > 0xFFFF || d->nrec < 0 || d->nrec > 0xFFFFFFFFL) {
        errno = EFBIG;
        return -1;
    }
    unsigned char head[QZD_BLOCK_HEAD_LEN];
    memcpy(head, QZF_MAGIC, 4);
    write_u16_be(head + 4, (uint32_t)reclen);
    write_u32_be(head + 6, (uint32_t)d->nrec);
    write_u32_be(head + 10, 0);
    write_u16_be(head + 14, (uint32_t)d->nf);
    if (qz_put_bytes(fp, head, sizeof head) != 0)
        return -1;
    qz_block_write_fn writer = qz_block_writer(fp, QZ_BLK_FIELD);
    if (writer == nullptr)
        return -1;
    for (int k = 0; k < d->nf; k++)
        if (qz_field_write_block(fp, d->fields[k]) != 0)
            return -1;
    if (fflush(fp) != 0)
        return -1;
    return 0;
}

qzd *qz_data_read_block(FILE *fp)
{
    unsigned char head[QZD_BLOCK_HEAD_LEN];
    if (qz_get_bytes(fp, head, sizeof head) != 0 || memcmp(head, QZF_MAGIC, 4) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    uint32_t reclen = get_u16(head + 4);
    uint32_t nrec = read_u32_be(head + 6);
    uint32_t nf = get_u16(head + 14);
    qzd *d = qz_data_alloc((int)nf);
    if (d == nullptr)
        return nullptr;
    d->nrec = nrec;
    d->reclen = 0;
    if (qz_block_reader(fp, QZ_BLK_FIELD) == nullptr)
        goto fail;
    for (uint32_t k = 0; k < nf; k++) {
        d->fields[k] = qz_field_read_block(fp);
        if (d->fields[k] == nullptr)
            goto fail;
    }
    // the record length stored must be that of the fields read
    if ((uint32_t)qz_data_reclen(d) != reclen) {
        errno = EINVAL;
        goto fail;
    }
    d->owns_view = 1;
    d->pos_state = -1;
    d->view = qz_map_file(fp);
    for (uint32_t k = 0; k < nf; k++)
        qz_array_set_view(d->fields[k]->categories, d->view);
    return d;
fail:
    qz_data_free(d);
    return nullptr;
}

qzd *qz_data_open(const char *name, int *code)
{
    int rc = 0;
    qzd *d = nullptr;
    FILE *fp = fopen(name, "rb");
    if (fp == nullptr) {
        rc = qz_errno_code(errno);
        goto done;
    }
    rc = qz_data_check_file(fp);
    if (rc != 0)
        goto fail;
    errno = 0;
    d = qz_data_read_block(fp);
    if (d == nullptr) {
        rc = errno != 0 ? qz_errno_code(errno) : QZD_BAD_HEADER;
        goto fail;
    }
    rewind(fp);
    if (qz_data_attach_file(d, fp) != 0) {
        rc = QZD_BAD_HEADER;
        goto fail;
    }
    // the block's count governs; its records must lie before the block
    if (d->nrec > (long)g_last.nrec) {
        rc = QZD_BAD_HEADER;
        goto fail;
    }
    rewind(fp);
    goto done;
fail:
    if (d != nullptr) {
        d->fp = nullptr;
        qz_data_free(d);
        d = nullptr;
    }
    fclose(fp);
done:
    if (code != nullptr)
        *code = rc;
    return d;
}

// ---------------------------------------------------------------------------
// Records

int qz_data_field_width(const qz_field *f)
{
    if (f->ncat == 0)
        return 8;
    if (f->ncat <= 256)
        return 1;
    if (f->ncat <= 65536)
        return 2;
    return 4;
}

long qz_data_reclen(qzd *d)
{
    if (d->reclen == 0) {
        long len = 0;
        for (int k = 0; k < d->nf; k++)
            len += qz_data_field_width(d->fields[k]);
        d->reclen = len;
    }
    return d->reclen;
}

qz_row *qz_data_read(qzd *d, long n)
{
    if (d == nullptr || n < 0 || n >= d->nrec)
        return nullptr;
    long reclen = qz_data_reclen(d);
    const unsigned char *rec;
    size_t view_size = qz_view_size(d->view);
    long offset = d->data_pos + n * reclen;
    if (d->view != nullptr && offset >= 0 && (size_t)(offset + reclen) <= view_size) {
        rec = d->view + offset;
    } else {
        if (d->fp == nullptr) {
            MASSERT(d->fp != nullptr);
            return nullptr;
        }
        if (d->pos_state != 0 || d->next_rec != n) {
            if (fseek(d->fp, offset, SEEK_SET) != 0) {
                d->next_rec = -1;
                return nullptr;
            }
        }
        if (fread(d->recbuf, 1, (size_t)reclen, d->fp) != (size_t)reclen) {
            d->next_rec = -1;
            d->pos_state = -1;
            if (errno == 0)
                errno = EIO;
            return nullptr;
        }
        d->pos_state = 0;
        d->next_rec = n + 1;
        rec = d->recbuf;
    }
    qz_row *row = qz_data_row(d);
    if (row == nullptr)
        return nullptr;
    row->weight = 1.0;
    const unsigned char *p = rec;
    for (int k = 0; k < d->nf; k++) {
        const qz_field *f = d->fields[k];
        qz_value *v = &row->slots[k].value;
        v->count = 0;
        if (f->ncat == 0) {
            v->type = V_DOUBLE;
            v->payload.d = read_f64_be(p);
            p += 8;
            continue;
        }
        uint32_t index;
        switch (qz_data_field_width(f)) {
        case 1:
            index = p[0];
            p += 1;
            break;
        case 2:
            index = get_u16(p);
            p += 2;
            break;
        default:
            index = read_u32_be(p);
            p += 4;
            break;
        }
        if ((long)index >= f->ncat) {
            // a record of a corrupt file
            errno = EINVAL;
            return nullptr;
        }
        v->type = V_INDEX;
        v->payload.i = (int32_t)index;
    }
    return row;
}

namespace {

// The category index of a value for a categorical field: -1 when the value
// is not among the field's categories.
long category_of(qz_field *f, const qz_value *v)
{
    if (v->type == V_INDEX)
        return v->payload.i >= 0 && v->payload.i < f->ncat ? v->payload.i : -1;
    if (f->hash != nullptr)
        return qz_hash_find(f->hash, v);
    return qz_array_find(f->categories, v);
}

} // namespace

int qz_data_encode(qzd *d, const qz_row *row, unsigned char *p)
{
    int f_index = 0;
    for (int k = 0; k < row->nf; k++) {
        if (row->slots[k].kind == 0)
            continue; // a dropped field takes no field
        if (f_index >= d->nf) {
            errno = EINVAL;
            return -1;
        }
        qz_field *f = d->fields[f_index++];
        const qz_value *v = &row->slots[k].value;
        if (f->ncat == 0) {
            if (v->type != V_FLOAT && v->type != V_DOUBLE) {
                errno = EINVAL;
                return -1;
            }
            p = write_f64_be(p, v->payload.d);
            continue;
        }
        long index = category_of(f, v);
        if (index < 0) {
            errno = EINVAL;
            return -1;
        }
        qz_array_count_up(f->categories, (int32_t)index);
        switch (qz_data_field_width(f)) {
        case 1:
            *p++ = (unsigned char)index;
            break;
        case 2:
            p = write_u16_be(p, (uint32_t)index);
            break;
        default:
            p = write_u32_be(p, (uint32_t)index);
            break;
        }
    }
    if (f_index != d->nf) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

int qz_data_write_records(qzd *d, long n, const unsigned char *bytes, long count)
{
    qz_columns_drop(d); // the counting cache no longer tells the records
    long reclen = qz_data_reclen(d);
    if (d->pos_state != 1 || d->next_rec != n) {
        if (fseek(d->fp, d->data_pos + n * reclen, SEEK_SET) != 0) {
            d->pos_state = -1;
            return -1;
        }
    }
    d->pos_state = 1;
    size_t len = (size_t)reclen * (size_t)count;
    if (fwrite(bytes, 1, len, d->fp) != len) {
        d->pos_state = -1;
        if (errno == 0)
            errno = EIO;
        return -1;
    }
    d->next_rec = n + count;
    return 1;
}

int qz_data_write(qzd *d, long n, const qz_row *row)
{
    qz_columns_drop(d); // the counting cache no longer tells the records
    qz_data_reclen(d);
    if (qz_data_encode(d, row, d->recbuf) != 0)
        return -1;
    return qz_data_write_records(d, n, d->recbuf, 1);
}

// ---------------------------------------------------------------------------
// Distinct-value tables

namespace {

enum { HASH_FIRST_SIZE = 1024 };

// The slots are one block of size quadruples {category index (0 marks a
// free slot), hash of its value, and two words telling the value: for a
// text its length and the place of its text in the category array, for
// other kinds the value's own payload bits}, so that a lookup compares the
// bytes of a text only when its hash and length already agree, compares a
// number without looking at the array, and finds all four in one cache
// line.
enum { SLOT_WORDS = 4 };

size_t slot_block_bytes(uint32_t size)
{
    return (size_t)size * SLOT_WORDS * sizeof(int32_t);
}

int32_t &slot_index(const qz_hash *t, uint32_t pos)
{
    return t->slots[SLOT_WORDS * (size_t)pos];
}

uint32_t &slot_hash(const qz_hash *t, uint32_t pos)
{
    return *(uint32_t *)&t->slots[SLOT_WORDS * (size_t)pos + 1];
}

uint32_t &slot_length(const qz_hash *t, uint32_t pos)
{
    return *(uint32_t *)&t->slots[SLOT_WORDS * (size_t)pos + 2];
}

// The distance of the category's text from the end of its array (that of
// qz_array_text), or 0 for a category without a text in memory.
uint32_t &slot_text(const qz_hash *t, uint32_t pos)
{
    return *(uint32_t *)&t->slots[SLOT_WORDS * (size_t)pos + 3];
}

// The payload bits of a category that is not a text (the words of a text's
// length and place).
uint64_t slot_bits(const qz_hash *t, uint32_t pos)
{
    uint64_t bits;
    memcpy(&bits, &t->slots[SLOT_WORDS * (size_t)pos + 2], sizeof bits);
    return bits;
}

// The bits a value that is not a text keeps in its slot: its double, or
// its 32-bit integer in the low word.
uint64_t value_bits(const qz_value *v)
{
    if (qz_value_is_real(v->type)) {
        uint64_t bits;
        memcpy(&bits, &v->payload.d, sizeof bits);
        return bits;
    }
    return v->payload.u;
}

// The slot text of category index of the array.
uint32_t text_place(const qz_array *array, int32_t index)
{
    const char *text = qz_array_text(array, index);
    return text != nullptr ? (uint32_t)((const char *)array + array->size - text) : 0;
}

// The value's hash; *len the length of a text (0 for other kinds).
uint32_t hash_value(const qz_value *v, uint32_t *len)
{
    *len = 0;
    switch (v->type) {
    case V_UINT8:
    case V_UINT16:
    case V_UINT32:
    case V_INT8:
    case V_INT16:
    case V_INT32:
        return crc32_buffer(0xFFFFFFFFu, &v->payload.u, 4);
    case V_FLOAT:
    case V_DOUBLE:
    case V_DATE:
    case V_TIME: {
        // -0.0 equals 0.0 and must land in the same chain
        double d = v->payload.d == 0.0 ? 0.0 : v->payload.d;
        return crc32_buffer(0xFFFFFFFFu, &d, 8);
    }
    case V_INDEX:
        return (uint32_t)v->payload.i;
    case V_STRING: {
        const char *s = v->payload.s != nullptr ? v->payload.s : "";
        size_t n = strlen(s);
        *len = (uint32_t)n;
        return crc32_buffer(0xFFFFFFFFu, s, n);
    }
    default:
        MASSERT(0);
        return 0;
    }
}

// x mod size; a mask for the sizes the tables have (powers of two).
uint32_t mod_size(uint32_t x, uint32_t size)
{
    return (size & (size - 1)) == 0 ? x & (size - 1) : x % size;
}

uint32_t probe_step(uint32_t hash, uint32_t size)
{
    return mod_size((hash * 1664525u + 1013904223u) | 1u, size);
}

// Whether text category index holds v; len is the length of v (equal to
// the category's already).
int same_text(qz_array *array, int32_t index, const qz_value *v, uint32_t len)
{
    if (array->type == V_STRING) {
        const char *text = qz_array_text(array, index);
        if (text != nullptr)
            return qz_same_bytes(text, v->payload.s != nullptr ? v->payload.s : "", len);
    }
    const qz_value *c = qz_array_get(array, index);
    return c != nullptr && c->type == v->type && qz_value_compare_same(c, v) == 0;
}

// Whether slot bits hold the number v (a value of the table's kind): reals
// as numbers (-0.0 is 0.0), integers by their word.
bool same_number(uint64_t bits, const qz_value *v, bool real)
{
    if (real) {
        double d;
        memcpy(&d, &bits, sizeof d);
        return d == v->payload.d;
    }
    return (uint32_t)bits == v->payload.u;
}

// The slot that holds the value, or the free slot where it belongs; -1 after
// a full cycle without either.
long hash_probe(const qz_hash *t, const qz_value *v, uint32_t hash, uint32_t len)
{
    uint32_t size = t->size;
    uint32_t pos = mod_size(hash, size);
    uint32_t step = probe_step(hash, size);
    if (v->type != V_STRING) {
        // a value of another kind than the table's categories is none of them
        const bool kind = t->array != nullptr && t->array->type == v->type;
        const bool real = qz_value_is_real(v->type);
        for (uint32_t k = 0; k < size; k++) {
            if (slot_index(t, pos) == 0)
                return pos;
            if (kind && slot_hash(t, pos) == hash && same_number(slot_bits(t, pos), v, real))
                return pos;
            pos = mod_size(pos + step, size);
        }
        return -1;
    }
    // the texts of an array in memory are read straight from the slots
    const char *end = nullptr;
    if (!t->array->paged && t->array->type == V_STRING)
        end = (const char *)t->array + t->array->size;
    for (uint32_t k = 0; k < size; k++) {
        int32_t index = slot_index(t, pos);
        if (index == 0)
            return pos;
        if (slot_hash(t, pos) == hash && slot_length(t, pos) == len) {
            uint32_t place = slot_text(t, pos);
            if (end != nullptr && place != 0) {
                if (qz_same_bytes(end - place, v->payload.s != nullptr ? v->payload.s : "", len))
                    return pos;
            } else if (same_text(t->array, index, v, len)) {
                return pos;
            }
        }
        pos = mod_size(pos + step, size);
    }
    return -1;
}

// Fills free slot pos with category index holding v (hash h, text length
// len).
void slot_fill(qz_hash *t, uint32_t pos, int32_t index, const qz_value *v, uint32_t h, uint32_t len)
{
    slot_index(t, pos) = index;
    slot_hash(t, pos) = h;
    if (v->type == V_STRING) {
        slot_length(t, pos) = len;
        slot_text(t, pos) = text_place(t->array, index);
    } else {
        uint64_t bits = value_bits(v);
        memcpy(&t->slots[SLOT_WORDS * (size_t)pos + 2], &bits, sizeof bits);
    }
}

// Moves every category's slot into a fresh set of size slots (the slots
// tell their hashes and values: the categories are all distinct, so each
// takes the first free slot of its chain).
int hash_rebuild(qz_hash *t, uint32_t size)
{
    int32_t *slots = (int32_t *)calloc(1, slot_block_bytes(size));
    if (slots == nullptr)
        return -1;
    int32_t *old = t->slots;
    uint32_t old_size = t->size;
    for (uint32_t from = 0; from < old_size; from++) {
        const int32_t *s = &old[SLOT_WORDS * (size_t)from];
        if (s[0] == 0)
            continue;
        uint32_t h = (uint32_t)s[1];
        uint32_t pos = mod_size(h, size);
        uint32_t step = probe_step(h, size);
        for (uint32_t k = 0; slots[SLOT_WORDS * (size_t)pos] != 0; k++) {
            if (k == size) {
                free(slots);
                errno = ENOMEM;
                return -1; // cannot happen: more slots than categories
            }
            pos = mod_size(pos + step, size);
        }
        memcpy(&slots[SLOT_WORDS * (size_t)pos], s, SLOT_WORDS * sizeof(int32_t));
    }
    free(old);
    t->slots = slots;
    t->size = size;
    return 0;
}

} // namespace

qz_hash *qz_hash_add(qz_hash *t, const qz_value *v)
{
    int32_t index;
    return qz_hash_put(t, v, &index);
}

namespace {

// Whether a value enters a table: not missing, of a kind that fields have.
bool enters(const qz_value *v)
{
    return v != nullptr && !qz_value_is_missing(v) && v->type <= V_KIND_MAX && v->type != V_KIND3;
}

// qz_hash_put; when hashed, h and len are the value's hash and text length
// already. A table that must grow makes room for the more values still to
// come as well, at once.
qz_hash *put(qz_hash *t, const qz_value *v, bool hashed, uint32_t h, uint32_t len, int32_t *found,
             uint32_t more = 0)
{
    qz_hash *made = nullptr;
    int err = ENOMEM;
    *found = 0;
    if (t == nullptr) {
        made = t = (qz_hash *)calloc(1, sizeof(qz_hash));
        if (t == nullptr)
            return nullptr;
        t->slots = (int32_t *)calloc(1, slot_block_bytes(HASH_FIRST_SIZE));
        int32_t index;
        qz_value none = {};
        t->array = qz_array_add(nullptr, &none, &index);
        if (t->slots == nullptr || t->array == nullptr) {
            free(t->slots);
            qz_array_free(t->array);
            free(t);
            return nullptr;
        }
        t->size = HASH_FIRST_SIZE;
    }
    if (!enters(v))
        return t; // category 0; kinds that no field has are not entered
    if (t->array->type != V_NONE && t->array->type != v->type) {
        // a field's categories are all of one kind: a value of another kind
        // could not be compared with them
        err = EINVAL;
        goto fail;
    }
    // distinct values entered = categories other than 0
    if (10ull * (uint32_t)qz_array_size(t->array) > 4ull * t->size) {
        if (t->size > 0x3FFFFFFF)
            goto fail;
        uint32_t size = t->size * 2;
        while (size <= 0x3FFFFFFF && 10ull * ((uint64_t)(uint32_t)qz_array_size(t->array) + more) > 4ull * size)
            size *= 2;
        if (hash_rebuild(t, size) != 0)
            goto fail;
    }
    {
        if (!hashed)
            h = hash_value(v, &len);
        long pos = hash_probe(t, v, h, len);
        if (pos < 0) {
            MASSERT(pos >= 0);
            *found = -1;
            return t;
        }
        if (slot_index(t, (uint32_t)pos) != 0) {
            *found = slot_index(t, (uint32_t)pos);
            return t; // known already
        }
        int32_t index;
        qz_array *grown = qz_array_add(t->array, v, &index);
        if (grown == nullptr)
            goto fail;
        t->array = grown;
        slot_fill(t, (uint32_t)pos, index, v, h, len);
        *found = index;
    }
    return t;
fail:
    if (made != nullptr) {
        qz_array_free(made->array);
        free(made->slots);
        free(made);
    }
    errno = err;
    return nullptr;
}

} // namespace

qz_hash *qz_hash_put(qz_hash *t, const qz_value *v, int32_t *found)
{
    return put(t, v, false, 0, 0, found);
}

namespace {

// qz_hash_put of values[i] into the table at tables[i * stride] for each i
// below n: the hashes of a group first, each asking for its first slot, so
// that the slots are on their way while the next hashes are computed. With
// ahead, a table that grows makes room for all the values still to come.
int put_many(qz_hash **tables, size_t stride, const qz_value *values, int32_t n, int32_t *indexes, bool ahead)
{
    enum { GROUP = 32 };
    uint32_t h[GROUP], len[GROUP];
    bool hashed[GROUP];
    for (int32_t first = 0; first < n; first += GROUP) {
        int32_t m = n - first < GROUP ? n - first : GROUP;
        for (int32_t i = 0; i < m; i++) {
            const qz_hash *t = tables[(size_t)(first + i) * stride];
            const qz_value *v = &values[first + i];
            hashed[i] = t != nullptr && enters(v);
            h[i] = len[i] = 0;
            if (hashed[i]) {
                h[i] = hash_value(v, &len[i]);
                __builtin_prefetch(&slot_index(t, mod_size(h[i], t->size)));
            }
        }
        for (int32_t i = 0; i < m; i++) {
            qz_hash *&table = tables[(size_t)(first + i) * stride];
            qz_hash *t = put(table, &values[first + i], hashed[i], h[i], len[i], &indexes[first + i],
                             ahead ? (uint32_t)(n - first - i) : 0);
            if (t == nullptr)
                return -1;
            table = t;
        }
    }
    return 0;
}

} // namespace

qz_hash *qz_hash_put_values(qz_hash *t, const qz_value *values, int32_t n, int32_t *indexes)
{
    qz_hash *given = t;
    if (put_many(&t, 0, values, n, indexes, true) == 0)
        return t;
    if (given == nullptr && t != nullptr) {
        int err = errno;
        qz_array_free(qz_hash_release(t)); // made here
        errno = err;
    }
    return nullptr;
}

int qz_hash_put_all(qz_hash **tables, const qz_value *values, int32_t n, int32_t *indexes)
{
    return put_many(tables, 1, values, n, indexes, false);
}

long qz_hash_find(const qz_hash *t, const qz_value *v)
{
    if (v == nullptr || qz_value_is_missing(v))
        return 0;
    if (t == nullptr || v->type > V_KIND_MAX || v->type == V_KIND3)
        return -1;
    uint32_t len;
    uint32_t h = hash_value(v, &len);
    long pos = hash_probe(t, v, h, len);
    if (pos < 0 || slot_index(t, (uint32_t)pos) == 0)
        return -1;
    return slot_index(t, (uint32_t)pos);
}

qz_hash *qz_hash_sort(qz_hash *t, int32_t *to)
{
    if (t == nullptr || t->array == nullptr) {
        if (to != nullptr)
            to[0] = 0;
        return t;
    }
    std::vector<int32_t> own;
    if (to == nullptr) {
        own.resize((size_t)qz_array_size(t->array));
        to = own.data();
    }
    qz_array_sort(t->array, to);
    // the slots keep their hashes, values and texts' places: only the
    // indexes move with the categories
    for (uint32_t pos = 0; pos < t->size; pos++)
        if (slot_index(t, pos) != 0)
            slot_index(t, pos) = to[slot_index(t, pos)];
    return t;
}

long qz_hash_ncat(const qz_hash *t)
{
    return t != nullptr && t->array != nullptr ? qz_array_size(t->array) : 1;
}

qz_array *qz_hash_array(const qz_hash *t)
{
    return t != nullptr ? t->array : nullptr;
}

long qz_hash_bytes(const qz_hash *t)
{
    return t != nullptr ? (long)sizeof(qz_hash) + (long)t->size * (long)sizeof(int32_t) : 0;
}

// ---------------------------------------------------------------------------
// Outside source

qz_row *qz_source_open(qz_ctx *ctx, const import_ops *ops, qzd *d, void *driver)
{
    if (ctx == nullptr || ops == nullptr || d == nullptr)
        return nullptr;
    qz_source_close(ctx);
    long count = ops->count != nullptr ? ops->count(driver) : 0;
    const qz_row *fields = ops->fields != nullptr ? ops->fields(driver) : nullptr;
    if (fields == nullptr)
        return nullptr;
    ctx->src_ops = ops;
    ctx->src_driver = driver;
    ctx->src_fields = (void *)fields;
    if (ops->select != nullptr) {
        fields = ops->select(driver, (qz_row *)fields);
        if (fields == nullptr) {
            qz_source_close(ctx);
            return nullptr;
        }
        ctx->src_fields = (void *)fields;
    }
    int nsrc = fields->nf > 0 ? fields->nf : 0;
    int *map = (int *)calloc(nsrc > 0 ? (size_t)nsrc : 1, sizeof(int));
    qz_row *row = qz_data_row(d);
    if (map == nullptr || row == nullptr) {
        free(map);
        qz_source_close(ctx);
        return nullptr;
    }
    for (int k = 0; k < nsrc; k++) {
        map[k] = -1;
        const char *name = fields->slots[k].name;
        for (int f = 0; name != nullptr && f < d->nf; f++) {
            if (d->fields[f]->name != nullptr && strcmp(d->fields[f]->name, name) == 0) {
                map[k] = f;
                break;
            }
        }
        if (map[k] < 0) {
            qz_ctx_message(ctx, 12, name != nullptr ? name : "");
            qz_ctx_message(ctx, 13);
        }
    }
    ctx->src_map = map;
    ctx->src_data = d;
    ctx->src_count = count > 0 ? count : 0;
    return row;
}

qz_row *qz_source_read(qz_ctx *ctx)
{
    if (ctx == nullptr || ctx->src_ops == nullptr || ctx->src_data == nullptr)
        return nullptr;
    const qz_row *src = ctx->src_ops->next(ctx->src_driver);
    if (src == nullptr)
        return nullptr;
    qzd *d = ctx->src_data;
    qz_row *row = qz_data_row(d);
    if (row == nullptr)
        return nullptr;
    const qz_row *fields = (const qz_row *)ctx->src_fields;
    row->weight = src->weight == 0.0 ? 1.0 : src->weight;
    for (int f = 0; f < d->nf; f++)
        row->slots[f].value.type = V_NONE;
    int n = src->nf < fields->nf ? src->nf : fields->nf;
    for (int k = 0; k < n; k++)
        if (ctx->src_map[k] >= 0)
            row->slots[ctx->src_map[k]].value = src->slots[k].value;
    return row;
}

long qz_source_count(qz_ctx *ctx)
{
    return ctx != nullptr ? ctx->src_count : 0;
}

void qz_source_close(qz_ctx *ctx)
{
    if (ctx == nullptr)
        return;
    if (ctx->src_ops != nullptr && ctx->src_fields != nullptr)
        ctx->src_ops->close(ctx->src_driver);
    free(ctx->src_map);
    ctx->src_map = nullptr;
    ctx->src_fields = nullptr;
    ctx->src_ops = nullptr;
    ctx->src_driver = nullptr;
    ctx->src_data = nullptr;
    ctx->src_count = 0;
}
