// qz_import: import of an outside source, read through an import driver's
// operations, into a new data set and data file; and the spill file that
// keeps a source's records when it cannot be read twice.
#pragma once

#include <cstdint>
#include <cstdio>

#include "import_driver.h"
#include "qz_value.h"

struct qzd;
struct qz_row;

// Requests to the host during an import (qz_ctx_request codes).
enum {
    QZ_REQ_FIELD_FIRST = 0, // first field report of the first round; data: qz_field_report
    QZ_REQ_FIELD = 1,       // any other field report; data: qz_field_report
    QZ_REQ_IMPORT_DONE = 2, // after the first pass and at the end; no data
    QZ_REQ_ROUND_END = 3    // end of a round of field reports; no data
};
// Answers of the host to a field report.
enum {
    QZ_ANSWER_DROP = 1,     // drop the field from the data set
    QZ_ANSWER_REPORT_ALL = 2 // report every field again
};

// What the host is told about a field while the first pass runs.
struct qz_field_report {
    int32_t reserved;
    const char *name;
    long records;     // records read so far
    long ncat;        // distinct values + 1
    long array_bytes; // bytes held by the field's category array
    long table_bytes; // bytes of its distinct-value table
};

// Spill file: records kept as value blocks, one per source field.
struct qz_spill {
    FILE *fp;
    char *name;
    qz_row *row;       // the source's layout; values of the last record read
    qz_value **values; // one per field, owned
    int nf;
};

qz_spill *qz_spill_create(const qz_row *layout);
int qz_spill_write(qz_spill *s, const qz_row *row);
qz_row *qz_spill_read(qz_spill *s);
int qz_spill_rewind(qz_spill *s);
long qz_spill_tell(qz_spill *s);
int qz_spill_seek(qz_spill *s, long pos);
void qz_spill_close(qz_spill *s);

// Reading a source in parts (import_ops.parts): the threads that read and
// encode parts at once (0: one per core; 1: all on the calling thread), and
// the part size asked of the driver (0: the driver's own). They hold for
// every later import of the process; the data file is the same whatever
// they are.
void qz_import_set_parts(int threads, long part_bytes);
// The threads an import uses now.
int qz_import_threads(void);

// Imports the source into a new data set whose records go into fp (open
// for update; the header is written where fp stands). NULL on failure with
// the errno on the instance's error stack. The caller then reads the header
// back and appends the data-set block (qz_data_write_block). When code is
// given it receives 0, or the failure's engine code: QZ_ERR_BAD_HANDLE for
// an instance handle that is not one (refused before the driver is called;
// there is no error stack to push on), else the code of the error on top of
// the stack.
qzd *qz_data_import(int inst, const import_ops *ops, void *driver, FILE *fp,
                    const sample_spec *spec, int *code = nullptr);
