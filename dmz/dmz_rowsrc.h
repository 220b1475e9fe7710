// dmz_rowsrc: the row source that the two database drivers (ODBC and the
// Oracle 7 client) build on: the open's description and message slot, the
// columns with their places in one row buffer, the description's fields
// and the engine's record over that buffer, the texts of the description's
// encoding, and the failure path of a field list. Each driver derives its
// source (connection, statement or cursor) and its column (bound type)
// from these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dmz_db.h"
#include "filedmz.h"
#include "qz_row.h"

// One result column: its value type (V_NONE: left out, not fetched), the
// bytes of its value buffer and its place in the row buffer. A driver's
// column type adds what its client binds with.
struct dmz_row_column {
    int32_t kind = V_NONE;
    int32_t length = 0;
    size_t offset = 0;
};

struct dmz_row_source {
    wad *window = nullptr;
    iff_desc *desc = nullptr;
    iff_desc *own_desc = nullptr; // when the caller cannot take one
    char own_message[IMPORT_MESSAGE_SIZE] = "";
    char *message = own_message;
    long rows = 0;
    int ncols = 0;
    unsigned char *buffer = nullptr;
    qz_row *row = nullptr;
    int desc_encoding = 0;
    int program_encoding = 0;
    std::vector<std::string> copies; // converted texts, one per column
    bool executed = false;

    dmz_row_source() = default;
    dmz_row_source(const dmz_row_source &) = delete;
    dmz_row_source &operator=(const dmz_row_source &) = delete;
    // The driver's part goes first (its destructor), then the row buffer,
    // the record and a description of the source's own.
    virtual ~dmz_row_source();
};

// The start of an open: the caller's message slot (emptied) when given,
// the window, and the description (the caller's, else a new one for format,
// see dmz_db_description) with its encoding. false when there is no
// description (message no_description) or it is of another format
// (message wrong_format).
bool dmz_row_open(dmz_row_source *s, char *message, iff_desc **description, int format, wad *window,
                  uint32_t no_description, uint32_t wrong_format);

// A failed field list: the source is freed, errno is EIO, NULL.
import_record *dmz_row_fail(dmz_row_source *s);

// A column's field of the description (index i, present): a field that
// already has a type keeps it only when the column is of that type (else
// message type_message with the field's name, or the column's, and false);
// it takes the column's type and length, and the column's name when it has
// none (false when memory is short, the message said).
bool dmz_row_field(dmz_row_source *s, int i, const char *name, const dmz_row_column &column,
                   uint32_t type_message);

// The row buffer of total bytes (zeroed), the record of n slots (weight 1)
// and one converted-text place per column; false when memory is short (the
// message said).
bool dmz_row_alloc(dmz_row_source *s, int n, size_t total);

// Slot i of the record: the field's name, the column's kind and length.
void dmz_row_slot(dmz_row_source *s, int i, const dmz_row_column &column);

// A fetched text of column i in the program's encoding (converted into the
// column's place when the description's encoding differs).
char *dmz_row_text(dmz_row_source *s, int i, char *text);

// A machine number of a bound column (V_UINT8 to V_INT32: 1, 2 or 4 bytes;
// V_FLOAT 4, V_DOUBLE 8) read from p into v's payload; false for any other
// kind (v untouched).
bool dmz_row_number(int32_t kind, const unsigned char *p, qz_value *v);
