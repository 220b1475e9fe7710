// qz_data: the data-set file (.qzd) and record access: header, data-set
// block and field blocks, reading and writing single records (through a
// shared read-only view where there is one), the distinct-value tables of
// fields being built, and the reading of an outside source onto a data
// set's fields. The records themselves (qzd, qz_field) are the engine's
// own (qz_rec.h); the row record is public (qz_row.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qz_dataset.h"

struct qzd;
struct qz_field;
struct qz_array;
struct qz_hash;
struct qz_row;
struct qz_ctx;
struct import_ops;

// Header of a data file (big-endian, 22 bytes).
enum {
    QZD_HEADER_LEN = 22,
    QZD_BLOCK_HEAD_LEN = 16,
    QZD_BAD_HEADER = -100 // engine code of an invalid header
};

// Decoded header. Limits: record length and field count are 16-bit, the
// record count 32-bit.
struct qzd_header {
    uint32_t header_len;
    uint32_t nrec;
    uint32_t reclen;
    uint32_t nf;
};
// Decodes the 22 header bytes; 0, or QZD_BAD_HEADER for a wrong magic or
// header length.
int qz_data_header_decode(const unsigned char *bytes, size_t n, qzd_header *out);
void qz_data_header_encode(unsigned char *bytes, uint32_t nrec, uint32_t reclen, uint32_t nf);

// Header and file.
long qz_data_write_header(qzd *d);
int qz_data_read_header(FILE *fp, long *block_pos);
int qz_data_check_file(FILE *fp);
int qz_data_attach_file(qzd *d, FILE *fp);
qzd *qz_data_open(const char *name, int *code);
int qz_data_write_block(FILE *fp, qzd *d);
qzd *qz_data_read_block(FILE *fp);
int qz_field_write_block(FILE *fp, qz_field *f);
qz_field *qz_field_read_block(FILE *fp);

// Records.
int qz_data_field_width(const qz_field *f);
long qz_data_reclen(qzd *d);
qz_row *qz_data_read(qzd *d, long n);
int qz_data_write(qzd *d, long n, const qz_row *row);
// The two halves of qz_data_write, for writers of many records at once:
// qz_data_encode puts the row's record bytes (qz_data_reclen of them) at
// out and raises its categories' record counts (0, or -1 with errno set);
// qz_data_write_records writes count encoded records from record number n
// on (1, or -1).
int qz_data_encode(qzd *d, const qz_row *row, unsigned char *out);
int qz_data_write_records(qzd *d, long n, const unsigned char *bytes, long count);
// Refuses layouts that the file cannot hold: 0, or EFBIG when the record
// length or field count exceeds 16 bits, or a field's name or longest text
// exceeds what its block stores.
int qz_data_check_limits(qzd *d);

// Distinct-value table of a field being built.
qz_hash *qz_hash_add(qz_hash *t, const qz_value *v);
// The same; *index the value's category (0 for a missing value, -1 when
// the table had no room for it).
qz_hash *qz_hash_put(qz_hash *t, const qz_value *v, int32_t *index);
// qz_hash_put of values[i] into tables[i] (a NULL table is made) for each
// i below n, indexes[i] the category; 0, or -1 with errno set when a table
// could not be made or grown or a value's kind is not its table's (the
// tables before it hold their values then).
int qz_hash_put_all(qz_hash **tables, const qz_value *values, int32_t n, int32_t *indexes);
// qz_hash_put of values[0..n) into one table (a NULL table is made), which
// grows at most once for them; indexes[i] the category of values[i]. The
// table, or NULL with errno set as qz_hash_put_all (a table given then holds
// the values before the one that failed).
qz_hash *qz_hash_put_values(qz_hash *t, const qz_value *values, int32_t n, int32_t *indexes);
long qz_hash_find(const qz_hash *t, const qz_value *v);
// Sorts the categories by value; when to is given (qz_hash_ncat entries),
// to[i] is the new index of category i.
qz_hash *qz_hash_sort(qz_hash *t, int32_t *to = nullptr);
long qz_hash_ncat(const qz_hash *t);
qz_array *qz_hash_array(const qz_hash *t);
// Bytes held by the table's slots (for the import's field reports).
long qz_hash_bytes(const qz_hash *t);

// Outside source read onto a data set's fields.
qz_row *qz_source_open(qz_ctx *ctx, const import_ops *ops, qzd *d, void *driver);
qz_row *qz_source_read(qz_ctx *ctx);
long qz_source_count(qz_ctx *ctx);
void qz_source_close(qz_ctx *ctx);
