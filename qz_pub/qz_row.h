// qz_row (public): the row record in which a data record's values are
// handed around: between the import drivers and the engine (the drivers
// fill it, see import_driver.h), and from the engine's data sets to their
// readers. A head (field count, weight) and one slot per field.
#pragma once

#include "qz_value.h"

#include <cstdint>

struct qz_row_slot {
    const char *name; // field name (borrowed from the data set or source)
    int32_t kind;     // value kind of the field; 0: a dropped field
    int32_t spare;
    qz_value value;
};
struct qz_row {
    int32_t nf;
    int32_t spare;
    double weight; // 1.0
    qz_row_slot slots[];
};

// A row record of nf slots, all missing and unnamed, weight 1.0; NULL with
// errno EINVAL for a negative nf, ENOMEM when memory runs out.
qz_row *qz_row_create(int32_t nf);
// Frees the record alone: the slots' names and texts belong to whoever
// filled them.
void qz_row_free(qz_row *row);
