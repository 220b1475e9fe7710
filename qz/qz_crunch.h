// qz_crunch: a node's cross-tabulations: one pass over the node's records
// counting, for every field, how they fall over the field's groups and the
// target (class counts and weights for a categorical target, accumulators
// for a continuous one), optionally in stride partitions that are counted
// separately and merged.
#pragma once

#include "kthread.h"
#include "qz_decl.h"

// One partition's count: records first, first + stride, ... of its own
// data set (a copy sharing the mapped file when partitioned).
struct qz_crunch_job {
    qzt *node;
    qzd *data;
    long first;
    long stride;
    long seen; // records that reach the node
    qz_crosstabs *tabs;
    int (*count)(qz_crunch_job *job);
    kthread_t worker;
    int status; // 0 counted, -1 failed or cancelled
};

typedef qz_crosstabs *(*qz_tables_make_fn)(qzt *node);
typedef void (*qz_tables_free_fn)(qzt *node, qz_crosstabs *tabs);
typedef int (*qz_tables_count_fn)(qz_crunch_job *job); // 0, or -1 on failure or cancel
typedef int (*qz_tables_merge_fn)(qzt *node, qz_crosstabs *into, const qz_crosstabs *from);

// Frees the node's tables and builds new ones, reporting progress under the
// title "Crunching". 0, or -1 (the node then has none).
int qz_node_crunch(qzt *node);
void qz_node_crosstabs_free(qzt *node);
// Crunches several nodes at once (the nodes of a level): the same tables,
// cases and statistics as qz_node_crunch on each in turn, counted in one
// job shared by the partitions. 0, or -1 when a node could not be counted
// or the count was cancelled (the nodes not counted then have no tables).
int qz_nodes_crunch(qzt **nodes, size_t n);
// The same tables counted one record at a time in record order, every
// field of every record decoded (the simple way the fast count must agree
// with), without progress report.
int qz_node_crunch_plain(qzt *node);

// The generic driver: with the instance's partition count P > 1 and a
// mapped data file, P jobs count every P-th record each and are merged;
// otherwise one job counts all records. Sets the node's cases. Returns the
// tables, or NULL (cases 0) on failure or cancel.
qz_crosstabs *qz_partitioned_run(qzt *node, qz_tables_make_fn make, qz_tables_free_fn free_tables,
                                 qz_tables_count_fn count, qz_tables_merge_fn merge);

// The weight a record counts with when the weight field's value is raw:
// |value|, times the factor for a weight of kind 1; 1 without a weight
// field; 0 for a value that is not a number.
double qz_weight_of(qzd *data, const qzi *info, const qz_value *raw);
// The real target value of a record whose target value is raw (NaN when
// missing).
double qz_target_real_of(qzd *data, int32_t t, const qz_value *raw);

// Records of the tree's data set that its nodes leave out: those without a
// value of the target (no node holds them) and, of the others, those
// without a weight (a missing or zero weight: they count for nothing).
struct qz_left_out {
    long records;   // in the data set
    long no_target;
    long no_weight;
};
// 0, or -1 when the tree has no data set or a record cannot be read.
int qz_tree_left_out(qzt *tree, qz_left_out *out);
