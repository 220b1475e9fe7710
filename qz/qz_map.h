// qz_map: category maps that fold a field's categories or values into
// groups (cut points on values or on category indexes, a category-to-group
// table, proportional and identity maps), each group with a label, a note
// and a revenue value; their application, the equal-frequency range maps of
// a field, and the map block (tag 0x4B01).
#pragma once

#include "qz_value.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct qzd;

// Map kinds.
enum {
    M_CUT_FLOAT = 8,
    M_CUT_DOUBLE = 9,
    M_GROUPS = 10,
    M_KIND11 = 11, // carries no data of its own; applying it yields none
    M_CUT_DATE = 12,
    M_CUT_TIME = 13,
    M_PROPORTIONAL = 14,
    M_IDENTITY = 15,
    M_INDEX_CUT = 16,
    M_INDEX_CUT_FLOAT = 17,
    M_INDEX_CUT_DOUBLE = 18,
    M_INDEX_CUT_DATE = 19,
    M_INDEX_CUT_TIME = 20
};

struct qz_map_group {
    int32_t *members; // input categories of the group, ending with -1 (kind 10)
    double revenue;
    char *label;      // owned, or NULL
    char *note;       // owned, or NULL
};

// One allocation: this head, the n_out groups, then the cut points (n_in
// doubles) or the index area of kind 10 (n_in group numbers, -1 = not
// mapped, followed by each group's member list ending with -1; room for
// n_in + n_in + n_out numbers).
struct qz_map {
    int32_t kind;
    int32_t n_in;  // input categories, or cut points
    int32_t n_out; // groups, group 0 included
    size_t size;   // bytes
    double *cuts;
    int32_t *index_area;
    qz_map_group groups[];
};

int qz_map_is_value_cut(int kind); // 8, 9, 12, 13
int qz_map_is_index_cut(int kind); // 16..20
int qz_map_is_cut(int kind);       // either

qz_map *qz_map_create_cuts(int32_t n);
qz_map *qz_map_create_prop(int32_t n_in, int32_t n_out);
qz_map *qz_map_create_identity(int32_t n);
// Kind 10 from a category -> group vector of n entries (-1 = not mapped);
// NULL when the largest group number is above n.
qz_map *qz_map_from_groups(const int32_t *groups, int32_t n);
// Kind 10 from group member lists: lists[g] ends with -1, the array of
// lists ends with NULL. Labels, notes and revenues of groups that map had
// carry over; map is freed. NULL on failure (map is then unchanged).
qz_map *qz_map_from_lists(qz_map *map, const int32_t *const *lists);
qz_map *qz_map_copy(const qz_map *map);
void qz_map_free(qz_map *map);

// Maps v in place to its group (a V_INDEX value) and returns v; returns
// NULL when the value yields none (it is then V_NONE with its payload
// cleared; on kind 10 an index outside the table keeps V_INDEX with -1).
qz_value *qz_map_apply(const qz_map *map, qz_value *v);
// Member list of group g: a shared one-entry list {g, -1} for the kinds 9
// and 12 to 15, the group's list for kind 10, else NULL.
const int32_t *qz_map_entry(const qz_map *map, int32_t g);

int qz_map_set_label(qz_map *map, int32_t g, const char *text);
int qz_map_set_text(qz_map *map, int32_t g, const char *text);
const char *qz_map_label(const qz_map *map, int32_t g); // NULL when unset
const char *qz_map_text(const qz_map *map, int32_t g);  // "" when unset
int qz_map_set_revenue(qz_map *map, int32_t g, double x);
double qz_map_revenue(const qz_map *map, int32_t g);

// Equal-frequency range map of field f with b groups: f >= 0 cuts category
// indexes, -1 - f cuts the categories' real values (index cuts for fields
// whose values are not reals).
qz_map *qz_field_range_map(qzd *data, int32_t f, int32_t b);

// Map block, big-endian: u16 kind, u32 n_in, u32 n_out; per group i16 label
// length (-1 none), i16 note length (-1 none), f64 revenue, label, note;
// then n_in f64 cut points (cut kinds) or 2 n_in + n_out i16 (kind 10).
qz_map *qz_map_read_block(FILE *fp);
int qz_map_write_block(FILE *fp, const qz_map *map);
