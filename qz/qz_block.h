// qz_block: the tagged-block framing of the engine files. Every record kind
// kept in a file is written as a run of blocks of one kind behind one
// 2-byte big-endian tag, chosen through one table of (kind, tag, reader,
// writer) rows. The newest version of a kind (its last row) is written;
// every listed version is read.
#pragma once

#include <cstdint>
#include <cstdio>

enum {
    QZ_BLK_MAP = 0,
    QZ_BLK_NODE = 1,
    QZ_BLK_SPLIT = 2,
    QZ_BLK_FIELD = 4,
    QZ_BLK_DATA = 5,
    QZ_BLK_VALUE = 6,
    QZ_BLK_ATTR = 8,
    QZ_BLK_STATS = 9,
    QZ_BLK_INFO = 10,
    QZ_BLK_ARRAY = 11
};

// A reader returns a new record or NULL; a writer returns 0 or -1.
typedef void *(*qz_block_read_fn)(FILE *fp);
typedef int (*qz_block_write_fn)(FILE *fp, const void *record);

struct qz_block_row {
    int kind;
    uint16_t tag;
    qz_block_read_fn reader;
    qz_block_write_fn writer;
};

// Writes the tag of the kind's last row and returns that row's writer; NULL
// (nothing written) when the kind has no row or writer, or the tag cannot
// be written.
qz_block_write_fn qz_block_writer(FILE *fp, int kind);
// Reads a tag and returns the reader of the row with that kind and tag;
// NULL (errno EINVAL) for a short read or a pair that is not listed.
qz_block_read_fn qz_block_reader(FILE *fp, int kind);
// The table and its length (for tests and tools).
const qz_block_row *qz_block_table(int *rows);
