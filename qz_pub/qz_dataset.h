// qz_dataset (public): reading an engine data set without its record
// layout: its size, its fields' names, kinds and categories, and the values
// its row records hold. A NULL data set or a field out of range reads as 0
// (counts and kinds) or NULL (texts and values).
#pragma once

#include "qz_row.h"
#include "qz_value.h"

#include <cstdint>
#include <cstdio>

struct qzd;
struct qz_array;

int32_t qz_dataset_nf(const qzd *data);
long qz_dataset_nrec(const qzd *data);
// The data file the data set reads and writes (NULL while none is attached).
FILE *qz_dataset_file(const qzd *data);

const char *qz_dataset_field_name(const qzd *data, int32_t f);
// Value kind of the source field (V_*).
int32_t qz_dataset_field_kind(const qzd *data, int32_t f);
// As found by the import: QZ_FIELD_* bits.
int32_t qz_dataset_field_flags(const qzd *data, int32_t f);
enum {
    QZ_FIELD_TEXTS = 1,     // texts that are not numbers
    QZ_FIELD_INTEGERS = 2,  // integers (or their texts)
    QZ_FIELD_REALS = 4,     // reals (or their texts)
    QZ_FIELD_LABELLED = 8,  // the source's labelled numbers, as their labels
    QZ_FIELD_CODED = 16     // with LABELLED: each as its code and label, "002 - label"
};
// Longest text of the field.
int32_t qz_dataset_field_max_len(const qzd *data, int32_t f);
// Number of categories; 0 for a continuous field.
int32_t qz_dataset_field_ncat(const qzd *data, int32_t f);
// The field's category values (category 0 the missing value), or NULL.
qz_array *qz_dataset_field_categories(const qzd *data, int32_t f);

// The category value of a V_INDEX value (NULL for a field out of range);
// any other value is returned as it is.
const qz_value *qz_data_value(qzd *data, int32_t f, const qz_value *value);
// Frees the row record, the field descriptors and the data set; returns the
// data file, which the caller closes.
FILE *qz_data_free(qzd *data);
