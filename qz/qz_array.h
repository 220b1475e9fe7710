// qz_array: the category array of one field: its distinct values (index 1
// upward; index 0 stands for "missing") with their record counts, resident
// in memory or paged out to the data file; and the category-array block
// (tag 0x4B0E).
#pragma once

#include "qz_value.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One entry per category from index 1: an 8-byte payload (a 32-bit integer
// in its first word, a double, or for a string the distance of its text
// from the end of the allocation) and the record count.
struct qz_array_entry {
    union {
        uint32_t u;
        int32_t i;
        double d;
        uint64_t off;
    } v;
    int32_t count;
};

// One allocation: this head, the entries, free space, and the texts of a
// string field packed downward from the end of the allocation.
struct qz_array {
    int32_t type;       // value kind of all categories (of the first value added)
    int32_t count;      // categories including index 0
    int32_t missing;    // records with a missing value (count of index 0)
    int32_t text_bytes; // bytes used by packed texts (terminators included)
    int32_t max_len;    // longest text
    int32_t paged;      // 1: entries are in the file, not in memory
    size_t size;        // bytes allocated
    size_t text_top;    // offset of the packed texts
    size_t next_entry;  // offset of the first free entry
    FILE *file;         // data file the entries can be paged in from
    long file_pos;      // offset of the entries in that file
    const unsigned char *view; // mapped view of that file, or NULL
    int32_t view_owned; // 1: the view was mapped for this array (qz_array_map_view)
    char *slot_text;    // text of a string category paged in by the last lookup
    qz_value slot;      // the category returned by the last lookup
    qz_array_entry entries[];
};

// Appends a value as the next category (count 0) and sets *index; a missing
// value or "???" is not stored and gives index 0. Creates the array when
// array is NULL. Returns the array (it may have moved) or NULL when memory
// runs out (the old array is then unchanged).
qz_array *qz_array_add(qz_array *array, const qz_value *value, int32_t *index);
// Category i: index 0 gives V_NONE with the missing count; otherwise the
// array's own value slot, valid until the next lookup. NULL for an index
// outside the array or an entry that cannot be paged in.
const qz_value *qz_array_get(qz_array *array, int32_t i);
// The text of string category i (i >= 1) of an array held in memory,
// without a lookup slot; NULL for other arrays and indexes.
inline const char *qz_array_text(const qz_array *array, int32_t i)
{
    if (!array || array->paged || array->type != V_STRING || i < 1 || i >= array->count)
        return nullptr;
    // the texts are packed at the end of the array's own allocation
    return reinterpret_cast<const char *>(array) + array->size - array->entries[i - 1].v.off;
}
int32_t qz_array_count(const qz_array *array, int32_t i);
// Raises the record count of category i by one (index 0: the missing count);
// -1 for an index outside the array or a paged-out array.
inline int qz_array_count_up(qz_array *array, int32_t i)
{
    if (!array || i < 0 || i >= array->count || array->paged)
        return -1;
    if (i == 0)
        array->missing++;
    else
        array->entries[i - 1].count++;
    return 0;
}
// Raises the record count of category i by n (index 0: the missing count);
// -1 for an index outside the array or a paged-out array.
inline int qz_array_count_add(qz_array *array, int32_t i, int32_t n)
{
    if (!array || i < 0 || i >= array->count || array->paged)
        return -1;
    if (i == 0)
        array->missing += n;
    else
        array->entries[i - 1].count += n;
    return 0;
}
// Number of categories with index 0.
inline int32_t qz_array_size(const qz_array *array)
{
    return array ? array->count : 0;
}
// Sorts the categories by value (index 0 stays); when to is given (count
// entries), to[i] is where category i went.
void qz_array_sort(qz_array *array, int32_t *to = nullptr);
// Index of a value: 0 for a missing value or "???", -1 when not found.
int32_t qz_array_find(qz_array *array, const qz_value *value);
// Brings paged-out entries into memory; returns the array (it may have
// moved) or NULL on failure (the old array is then unchanged).
qz_array *qz_array_load(qz_array *array);
// Shrinks an array that can be paged in again back to its head.
qz_array *qz_array_unload(qz_array *array);
int qz_array_resident(const qz_array *array);
// Maps the array's data file (a shared view) so that lookups read from
// memory; returns 0, or -1 when the file cannot be mapped (lookups then read
// through the file). qz_array_unmap_view gives the view back.
int qz_array_map_view(qz_array *array);
void qz_array_unmap_view(qz_array *array);
// Uses a view that its owner maps and unmaps (the data set's view).
void qz_array_set_view(qz_array *array, const unsigned char *view);
int qz_array_mapped(const qz_array *array);
qz_array *qz_array_clone_empty(qz_array *array);
qz_array *qz_array_copy(const qz_array *array);
void qz_array_free(qz_array *array);

// Category-array block, big-endian: u32 kind, u32 count, u32 missing, u32
// text bytes, u32 longest text; per category 1..count-1 a u32 record count
// and the payload; the packed texts. Reading keeps the head and the file
// position of the entries (paged out).
qz_array *qz_array_read_block(FILE *fp);
int qz_array_write_block(FILE *fp, qz_array *array);
