// qz_rec: the tree engine's in-memory records: tree nodes (qzt), the tree
// information of a root (qzi) with one analysis-attribute record per field
// (qz_attr), the data set (qzd) with its field descriptors (qz_field), and
// the split (qz_split) and statistics (qzc) records that nodes own. The row
// record in which a data record's values are handed around is public
// (qz_row.h). Private to the engine: callers outside it read nodes and trees
// through qz_node.h and the engine's other public headers.
#pragma once

#include "qz_array.h"
#include "qz_dataset.h"
#include "qz_make.h"
#include "qz_map.h"
#include "qz_node.h"
#include "qz_number.h"
#include "qz_row.h"
#include "qz_value.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct qz_ctx;
struct qzt;

// Distinct-value table of a field being built: its growing category array
// and an open-addressing table of category indexes (0 marks a free slot).
struct qz_hash {
    qz_array *array;
    uint32_t size; // slots
    int32_t *slots;
};
// Frees the table and returns its category array.
qz_array *qz_hash_release(qz_hash *hash);

// Field descriptor.
struct qz_field {
    char *name;
    int32_t type;    // value kind of the source field
    int32_t flags;   // as found by the import: QZ_FIELD_* (qz_dataset.h)
    int32_t max_len; // longest text
    int32_t ncat;    // number of categories; 0 = continuous
    qz_hash *hash;   // distinct-value table while the field is being built
    qz_array *categories;
    int32_t *rank; // ncat entries: a labelled field's categories in code order, else NULL
};

// Data set: one allocation holding the fixed part, nf field pointers and a
// record buffer of 8 bytes per field plus 4.
struct qzd {
    FILE *fp;
    long header_pos;
    long data_pos;
    const unsigned char *view; // read-only mapped view of the data file
    int32_t owns_view;
    int32_t reclen;
    long next_rec;
    unsigned char *recbuf;
    int32_t pos_state; // 0 last access read, 1 last access write, -1 unknown
    long nrec;
    qz_row *row; // row record of the last read, owned
    struct qz_columns *columns; // counting cache (qz_count), owned; never shared by copies
    int32_t nf;
    qz_field *fields[];
};

// Predictor types 0 to QZ_PRED_TYPE_LAST (free, floating, ordinal,
// clustered, free clustered first when large, none; qz_search.cpp).
constexpr int32_t QZ_PRED_TYPE_LAST = 5;

// Analysis attributes of one field.
struct qz_attr {
    char *label; // display name; NULL = the data set's field name
    int32_t pred_type;
    int32_t attr_flags;
    int32_t initial_map; // 0 map, 1 index_cut_map, 2 value_cut_map
    int32_t current_map;
    double merge_alpha;
    qz_map *map;
    qz_map *index_cut_map;
    qz_map *value_cut_map;
    int32_t first_group;
    int32_t ngroups;
    double aux_real_1;
    double aux_real_2;
};

// Tree information, held by the root.
struct qzi {
    char *name;
    FILE *tree_fp;
    char *tree_file;
    int32_t open_flags; // QZ_OPEN_* bits (qz_node.h)
    int32_t target;
    int32_t target_groups;
    int32_t weight;
    int32_t weight_kind;
    double weight_factor;
    int32_t modified;
    uint32_t format;
    double pvalue_factor;
    int32_t test_method;
    int32_t exhaustive;
    int32_t min_group;
    int32_t min_split_size;
    int32_t max_categories;
    double alpha;
    int32_t dec_pvalue;
    int32_t dec_stat;
    int32_t precision; // decimals of range labels
    int32_t dec_mean;
    int32_t dec_sd;
    int32_t flags; // bit 0 horizontal layout, bit 4 revenues edited, bit 7 host option
    int32_t max_depth;
    int32_t partitioned;
    unsigned char *sample;
    uint32_t sample_bytes;
    char *data_file;
    int32_t nattrs;
    qz_attr *attrs[];
};

// Running mean and variance of a weighted continuous variable.
struct qz_acc {
    int32_t tag;
    int32_t n;
    double w;
    double mean;
    double ss;
};

struct qz_class {
    int32_t count;
    double weight;
};

// Target statistics of a node: nclass + 1 classes (the last the total), or
// for a continuous target nclass 0, modal -1 and the accumulator.
struct qzc {
    int32_t nclass;
    int32_t modal;
    qz_acc acc;
    qz_class cls[];
};

// Cross-tabulations of a node: one table per field (NULL for a field left
// out), rows = the field's groups; cells {count, weight} per target group
// plus the total, or one accumulator per row for a continuous target.
struct qz_xtab {
    int32_t nrows;
    int32_t ncells;
    qz_class *cells; // nrows * ncells
    qz_acc *accs;    // nrows
};
struct qz_crosstabs {
    int32_t nf;
    int32_t packed; // 1: the tables lie in this record's allocation (see qz_crosstabs_alloc_packed)
    qz_xtab *tabs[];
};

// A split of a node.
struct qz_split {
    int32_t method; // -1: the tree's test_method
    int32_t stat_kind;
    int32_t predictor;
    double stat1, p1, stat2, p2, stat, multiplier, pvalue;
    int32_t df, df_b, df2a, df2b, df1a, df1b;
    qz_map *map; // kind 10, owned
    uint32_t *child_ids; // ids read from a split block until the tree reader relinks them
    qzt *children[];
};

// Tree node.
struct qzt {
    qzt *parent;
    uint32_t id;
    qzd *data;
    qz_crosstabs *crosstabs;
    long cases;
    qzc *stats;
    qzc *test_stats;
    qzi *info; // root only
    qz_ctx *ctx;
    void *client_data;
    long client_size; // negative: a block lent by the host
    uint32_t format;  // three bytes, low byte first; 0 bytes take the tree default
    int32_t format2;
    int32_t tree_type; // -1 unknown
    int32_t cur_split;
    int32_t nsplits;
    int32_t parent_split;
    int32_t parent_group;
    qz_split *splits[];
};

// Nodes and trees: making, copying and freeing them (qz_make.h).
// The one place a node's record count is set (the counting passes).
void qz_node_set_count(qzt *node, long count);
// A node's display format and the arrow-key walk: qz_node.h.

// Tree information and analysis attributes: made and freed through
// qz_make.h, their settings read through qz_node.h.

// Tree-information block (current tag 0x4B10, old 0x4B0C) and attribute
// block (current 0x4B0F, old 0x4B09).
qzi *qz_info_read_block(FILE *fp);
qzi *qz_info_read_block_old(FILE *fp);
int qz_info_write_block(FILE *fp, const qzi *info);
qz_attr *qz_attr_read_block(FILE *fp);
qz_attr *qz_attr_read_block_old(FILE *fp);
int qz_attr_write_block(FILE *fp, const qz_attr *attr);

// Data sets and field descriptors: made and freed through qz_make.h.

// Splits and statistics: made and freed through qz_make.h.

// Split block (tag 0x4B03): the split's map with its own tag, 86 bytes of
// tests, one u32 child id per group. A split read from a block keeps the
// ids in child_ids (children NULL) for the tree reader.
qz_split *qz_split_read_block(FILE *fp);
int qz_split_write_block(FILE *fp, const qz_split *split);
// Statistics block: current tag 0x4B12 (exact weights), second version
// 0x4B0D, first version 0x4B0A (both with single-precision weights).
qzc *qz_stats_read_block(FILE *fp);
qzc *qz_stats_read_block_second(FILE *fp);
qzc *qz_stats_read_block_old(FILE *fp);
int qz_stats_write_block(FILE *fp, const qzc *stats);
int qz_stats_write_block_second(FILE *fp, const qzc *stats);
int qz_stats_write_block_first(FILE *fp, const qzc *stats);

// Group listing of proportional groups a..b (1-based): result 2 with an
// exclusive high value, 3 with an inclusive one, 0 when they cannot be
// listed. The values are copies owned by the caller.
int qz_list_range(const qz_map *map, qz_array *cats, int32_t a, int32_t b, qz_value **low,
                  qz_value **high);

