// qz_search: the split search of a node: for every predictor the grouping
// of its categories by repeated merging of the most similar groups (chi-
// square tests for a categorical target, F tests for a continuous one),
// resplitting, minimum group size, the floating missing category and
// clustering; the candidate list, best first.
#pragma once

#include "qz_decl.h"

#include <vector>

// Candidate splits of node, best first, owned by the caller (free with
// qz_split_list_free). *count = -1 and NULL when the node's cross-
// tabulations cannot be built; 0 and NULL when cancelled or when no split
// qualifies.
qz_split **qz_tree_eval(qzt *node, int32_t *count);
// The candidate lists of several nodes as qz_tree_eval gives them, node
// after node (lists[i] and counts[i] of nodes[i]; statuses and messages in
// that order), the nodes' tables counted together first and, with several
// partitions, every predictor of every node searched in one shared job.
void qz_nodes_eval(qzt **nodes, size_t n, qz_split ***lists, int32_t *counts);
// The split of one predictor (whether or not it passes the tests), or NULL.
qz_split *qz_best_split(qzt *node, int32_t f);
// Total order of candidates: statistic kind, then p-value (ascending for
// chi-square and F, reduction descending for kinds 2 and 3), statistic
// descending, predictor ascending. Negative when a comes first.
int qz_split_compare(const qz_split *a, const qz_split *b);

// Merging of one predictor's categories, for tests and tools: cats are the
// predictor's tree-map categories present at the node, in slot order; the
// result is the member lists of the groups (category numbers) in slot
// order, empty when cancelled or out of memory.
std::vector<std::vector<int32_t>> qz_merge_categories(qzt *node, int32_t f,
                                                      const std::vector<int32_t> &cats,
                                                      int32_t type, double alpha,
                                                      double alpha_split, int32_t min_group);
// The categories of f present at node (ancestor splits on f and empty
// categories left out), sorted for a free predictor as the search does.
std::vector<int32_t> qz_split_categories(qzt *node, int32_t f);
