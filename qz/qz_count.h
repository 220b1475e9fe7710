// qz_count: the fast way to a node's cross-tabulations. A data set keeps a
// counting cache: how its fields lie in the rows of the mapped data file
// (their category numbers checked once), or, when the file cannot be
// mapped, its fields as columns of category numbers (or reals) decoded
// once from the records; and the record numbers that reach each
// node, derived from the parent's while the parent's split is applied and
// looked up by what decides them (sample, target, the splits on the way
// from the root), so that a node's count visits only its own records and
// reads only the fields it tables. The tables are the same, cell for cell
// and bit for bit, as one record at a time in record order (qz_crunch's
// plain count), whatever the partition count. The cache itself is
// qz_colcache.h; the threads that share a count, qz_workers.h.
#pragma once

#include "qz_crunch.h"

#include <cstddef>
#include <functional>

struct qz_columns;

// Releases a data set's counting cache.
void qz_columns_free(qz_columns *cache);
// Forgets the data set's counting cache (its records changed).
void qz_columns_drop(qzd *data);

// Counts the node's tables with make/free_tables as in qz_partitioned_run.
// 1: counted (*out the tables, the node's cases set); -1: failed or
// cancelled (*out NULL, cases 0); 0: this way does not apply to the node
// (a record the plain read refuses, a map that yields groups outside its
// table, an unknown sample mode...) and nothing was counted.
int qz_count_node(qzt *node, qz_tables_make_fn make, qz_tables_free_fn free_tables,
                  qz_crosstabs **out);

// As qz_count_node, and with several partitions the node's siblings (the
// other children of its parent's split) that have no tables yet are
// counted in the same job, as a level's nodes are (node by node growth
// asks for them next): their tables are kept in the data set's counting
// cache, with what they were made of, until their own count takes them;
// a count that finds them made of anything else (a changed map, weight,
// sample, target...) counts anew. The node and every field's first group
// are left as counting each node when asked would leave them.
int qz_count_node_ahead(qzt *node, qz_tables_make_fn make, qz_tables_free_fn free_tables,
                        qz_crosstabs **out);

// Counts the tables of several nodes (a level of a growing tree) as
// qz_count_node counts each, in one job shared by the calling thread and
// the counting workers: the pieces of every node's records are counted
// into integer tables of that node, so the tables are the same as each
// node's alone. result[i]: 1 counted (out[i] the tables, cases set), -1
// failed or cancelled, 0 not counted here (to be counted alone: a plan
// whose sums depend on their order, or one qz_count_node refuses).
void qz_count_nodes(qzt **nodes, size_t n, qz_tables_make_fn make, qz_tables_free_fn free_tables,
                    qz_crosstabs **out, int *result);
