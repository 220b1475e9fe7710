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
// The records the node's statistics hold: the class total of a categorical
// target, the count of a continuous one; its record count while it has no
// statistics.
long qz_node_records(const qzt *node);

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
// Tree type: 0 no target chosen, 2 (T_DISC) categorical target (the
// target's current_map is 0), 1 continuous target.
enum { T_NONE = 0, T_CONT = 1, T_DISC = 2 };
int32_t qz_tree_type(const qzt *node);

// Flags of a tree information (0 for NULL: bit 0 a horizontal layout) and
// the depth the tree is shown to (0 all).
int32_t qz_info_flags(const qzi *info);
int32_t qz_info_max_depth(const qzi *info);
// How the tree was opened (0 for NULL): 1 not writable (saved only under a
// new name), 2 opened from a data file alone, 4 temporary, 8 read-only. The
// setter ignores a NULL info.
int32_t qz_info_open_flags(const qzi *info);
void qz_info_set_open_flags(qzi *info, int32_t flags);
// Which records of a partitioned tree count (0 for NULL or an unpartitioned
// tree): 1 the learning sample, 2 the records held out from it.
int32_t qz_info_partitioned(const qzi *info);
// Chooses which records of a partitioned tree count (1 or 2 as above);
// ignored for NULL or a tree without a sample.
void qz_info_set_partitioned(qzi *info, int32_t which);
// The sample's bit of a record (1 in the learning sample, 0 held out), -1
// without a sample or for a record beyond it.
int qz_info_sample_bit(const qzi *info, long record);
// The data file the tree was grown on (NULL when none is named).
const char *qz_info_data_file(const qzi *info);

// The host's block of a node as it is, without making it: NULL while there
// is none; *size its bytes (negative: a block the host lent the node).
void *qz_node_client_block(const qzt *node, long *size);

// Splits: their number, the current one (-1 none), a split's predictor field
// and its groups, and the child node of a split's group.
qzt *qz_node_root(qzt *node);
qzt *qz_node_parent(const qzt *node);
int32_t qz_node_nsplits(const qzt *node);
int32_t qz_node_current_split(const qzt *node);
int32_t qz_node_split_predictor(const qzt *node, int32_t split);
int32_t qz_node_split_groups(const qzt *node, int32_t split);
// The split's adjusted p-value (0 for a split out of range).
double qz_node_split_pvalue(const qzt *node, int32_t split);
qzt *qz_node_child(const qzt *node, int32_t split, int32_t group);
// The children of the current split, one per group (an entry may be NULL),
// with *n their number; NULL and 0 without a current split.
qzt *const *qz_node_children(const qzt *node, int *n);

// The node's second display word, which the tree file keeps (16 bits) and
// in which the host keeps its own marks; 0 for a NULL node. Setting it
// ignores a NULL node.
int32_t qz_node_marks(const qzt *node);
void qz_node_set_marks(qzt *node, int32_t marks);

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
