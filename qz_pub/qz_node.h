// qz_node (public): reading a tree's nodes without their record layouts:
// a node's counts and target statistics, its splits and children, and walks
// over a subtree. A NULL node, or a split or group out of range, reads as 0
// (counts), -1 (indexes) or NULL (nodes); nothing here changes a tree.
#pragma once

#include <cstdint>
#include <vector>

struct qzi;
struct qzt;

// The records counted into the node (0 before it is counted).
long qz_node_count(const qzt *node);
// The node's size for the growing rules: the weighted total of its target
// statistics when the tree has a frequency weight, the record total of its
// statistics otherwise, and its record count while it has no statistics.
double qz_node_size(const qzt *node);

// Target statistics. Classes of a categorical target (0 for a continuous
// target or a node without statistics); class g == qz_node_nclass is the
// total.
int32_t qz_node_nclass(const qzt *node);
int32_t qz_node_class_count(const qzt *node, int32_t g);
double qz_node_class_weight(const qzt *node, int32_t g);
// Records and weighted mean and standard deviation of a continuous target;
// 0 when the node has no continuous statistics (mean and sd left as they are).
int qz_node_mean_sd(const qzt *node, double *mean, double *sd);

// The tree information of a node's tree (walking up), or NULL; the tree's
// target field (-1 none) and flags (0 without tree information).
qzi *qz_node_info(const qzt *node);
int32_t qz_tree_target(const qzt *node);
int32_t qz_tree_flags(const qzt *node);

// Splits: their number, the current one (-1 none), a split's predictor field
// and its groups, and the child node of a split's group.
qzt *qz_node_parent(const qzt *node);
int32_t qz_node_nsplits(const qzt *node);
int32_t qz_node_current_split(const qzt *node);
int32_t qz_node_split_predictor(const qzt *node, int32_t split);
int32_t qz_node_split_groups(const qzt *node, int32_t split);
qzt *qz_node_child(const qzt *node, int32_t split, int32_t group);

// Walks over nodes never recurse (a tree file may hold a chain of any
// depth). Pushes node's children on a walk's stack so that they come off
// in split and group order (only the current split's with current_only).
void qz_node_push_children(qzt *node, std::vector<qzt *> &stack, bool current_only = false);
// Calls visit on every node of the subtree in pre-order (a node, then the
// subtrees of its splits in split order, each split's children in group
// order); visit may drop splits of the node it is given.
template <class Visit> void qz_tree_walk(qzt *node, Visit visit)
{
    if (!node)
        return;
    std::vector<qzt *> stack{node};
    while (!stack.empty()) {
        qzt *n = stack.back();
        stack.pop_back();
        visit(n);
        qz_node_push_children(n, stack);
    }
}
// Every node of the subtree, in pre-order.
void qz_tree_nodes(qzt *node, std::vector<qzt *> &out);
