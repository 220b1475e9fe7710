// qz_treetest: testing a tree on data: records from the tree's own data set
// (all, the held-out part or the training part), from an outside source
// read through an import driver (all or sampled), or synthetic, run down the
// current splits; hit and miss statistics, the share of correctly classified
// records or the relative squared error, test statistics in every node, and
// the resubstitution score of a subtree.
#pragma once

#include "qz_decl.h"

struct import_ops;
struct sample_spec;

// Record sources of a test.
enum {
    QZ_TEST_HELD_OUT = 1,   // records held out by the training sample (a sample must be in force)
    QZ_TEST_TRAINING = 2,   // records of the training sample (all records without a sample)
    QZ_TEST_ALL = 3,        // every record of the data set
    QZ_TEST_SOURCE = 4,     // an outside source, all records or sampled
    QZ_TEST_RANDOM = 5,     // synthetic: categories drawn uniformly
    QZ_TEST_RANDOM_FREQ = 6 // synthetic: categories drawn by their record counts
};

// Result of a test. stats is the starting node's statistics (borrowed);
// hit_stats and miss_stats (owned) hold the test records that reached a
// node with statistics and those that did not.
struct qz_test {
    qzc *stats;
    qzc *hit_stats;
    qzc *miss_stats;
    int32_t unusable; // records whose target was missing or not a known category
    double score;
};

// Runs a test from node. data: the data set of sources 1-3, 5 and 6 (NULL:
// the node's); it must be NULL for source 4, which reads the outside source
// (ops with the driver's context) onto the node's data set, sampled as
// sampling says (NULL: every record). Every node on a record's path adds
// the record to its test_stats. NULL when the request is not valid (EINVAL
// on the instance's error stack: an unknown source, a held-out test without
// a training sample, an outside source without operations or together with
// a data set, a node without statistics), when memory runs out, when the
// source cannot be opened, or when cancelled (EINTR on the stack).
qz_test *qz_tree_test(qzt *node, int source, qzd *data, const sample_spec *sampling,
                      const import_ops *ops, void *driver);
// Frees and clears test_stats in every node of the subtree, through all splits.
void qz_tree_test_free(qzt *node);
void qz_test_free(qz_test *test);

// Resubstitution score of the subtree on its own statistics, over the leaves
// reached through the current splits: categorical, the modal classes'
// weights over the total weights (each truncated to an integer); continuous,
// the leaves' sum of squares over node's own (0 when that is not above 0);
// 0 without a target.
double qz_node_test_score(qzt *node);
