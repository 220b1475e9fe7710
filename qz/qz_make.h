// qz_make: making, copying and freeing the engine's records (tree nodes and
// trees, tree information and analysis attributes, data sets and field
// descriptors, splits and statistics) without their layouts, which stay
// private to the engine (qz_rec.h). What a caller reads of a record goes
// through the public readers (qz_node.h, qz_dataset.h).
#pragma once

#include "qz_decl.h"
#include "qz_row.h"
#include "qz_value.h"

#include <cstdint>
#include <cstdio>

struct qzi;
struct qzt;
struct qzd;

// Nodes and trees. qz_tree_copy copies a whole tree with its tree
// information, sharing its data set; qz_node_free frees a node with its
// subtrees and tree information, not its data set.
qzt *qz_tree_create(qzd *data);
qzt *qz_node_new(const qzt *model, int32_t nsplits);
qzt *qz_node_copy(const qzt *node);
qzt *qz_tree_copy(const qzt *tree);
void qz_node_free(qzt *node);
int qz_tree_set_inst(qzt *node, int inst);
void qz_tree_set_ctx(qzt *node, qz_ctx *ctx);

// Tree information and analysis attributes.
qzi *qz_info_create(qzd *data);
// The automatic smallest node to split for a data set of that many cases
// (its records, or their total weight when the weights are frequencies):
// the integer square root, at least 20 (and at most what the tree file
// keeps).
int32_t qz_info_auto_min_split(double cases);
qzi *qz_info_copy(const qzi *info);
void qz_info_free(qzi *info);
// The data file and the tree file a tree information names; each setter
// takes the name (NULL: none) and frees the one before.
void qz_info_set_data_file(qzi *info, char *name);
void qz_info_set_tree_file(qzi *info, char *name);
qz_attr *qz_attr_create(qzd *data, int32_t f);
qz_attr *qz_attr_copy(const qz_attr *attr);
void qz_attr_free(qz_attr *attr);
// Their settings and maps are read and written through qz_node.h.

// Data sets.
qzd *qz_data_alloc(int32_t nf);
qzd *qz_data_clone_layout(const qzd *data);
qzd *qz_data_copy(const qzd *data);
void qz_data_copy_free(qzd *data);
int32_t qz_data_category_index(qzd *data, int32_t f, const qz_row_slot *slot);
long qz_data_current(const qzd *data);
// The data set's row record filled with random category indexes (weight
// 1.0): mode 5 uniformly among each field's categories (category 0 only
// when it has records), any other mode by the categories' record counts.
// Continuous fields are left missing.
qz_row *qz_data_random_row(qzd *data, int mode);
// The data set's row record, made on first use (names and kinds of fields).
qz_row *qz_data_row(qzd *data);
// Field descriptors.
qz_field *qz_field_create(const char *name, int32_t type);
void qz_field_free(qz_field *field);
qz_field *qz_field_copy(const qz_field *field);
void qz_field_copy_free(qz_field *field);

// Hands the data set the file it reads and writes, as it is (no header
// read); NULL takes the file back without closing it.
void qz_data_set_file(qzd *data, FILE *fp);

// Writing a data file by hand (the example files, tests and benchmarks).
// A field descriptor of value kind type with the given categories
// (category 0, the missing value, comes first by itself), flags as the
// import would find them (1 texts, 2 integers, 4 reals) and the longest of
// its texts; NULL (errno set) when memory runs out.
qz_field *qz_field_create_categorical(const char *name, int32_t type, int32_t flags, const qz_value *values,
                                      int32_t n);
// Puts field into slot f of the data set, which owns it from then on (a
// field already there is freed); nothing for a slot out of range.
void qz_data_set_field(qzd *data, int32_t f, qz_field *field);
// Starts the data file of nrec records on fp, from its start: writes the
// header and attaches fp. The position of record 0, or -1 (errno set).
long qz_data_create_file(qzd *data, FILE *fp, long nrec);
// Ends the data file once nrec records are written: the header with that
// count and the field block after the last record. 0, or -1 (errno set).
// The file stays attached (qz_data_free gives it back).
int qz_data_finish_file(qzd *data, long nrec);

// Splits and statistics.
qz_split *qz_split_create(int32_t predictor, qz_map *map);
qz_split *qz_split_copy(const qz_split *split);
void qz_split_free(qz_split *split);
qzc *qz_stats_create_disc(int32_t nclass);
qzc *qz_stats_create_cont(int32_t weight_kind);
qzc *qz_stats_copy(const qzc *stats);
void qz_stats_free(qzc *stats);
void qz_crosstabs_free(qz_crosstabs *tabs);
