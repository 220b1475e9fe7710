// qz_node (public): a tree's nodes without their record layouts: a node's
// counts, target statistics and cross-tabulations, its splits, their tests
// and children, walks over a subtree, and the settings of the tree and of
// its fields' analysis attributes. A NULL node, or a split or group out of
// range, reads as 0 (counts), -1 (indexes) or NULL (nodes). Only the
// setters named as such change anything (the current split, a node's own
// format and marks, tree and attribute settings, an attribute's maps); none
// of them grows or prunes a tree or marks it modified.
#pragma once

#include <cstdint>
#include <vector>

struct qz_map;
struct qzd;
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

// Statistics records read without their layout: a node's own statistics
// and those of the test records that reached it (NULL while it has none),
// and of a record: its classes (0 for a continuous record or NULL; class
// nclass is the total), a class's count and weight (0 out of range), the
// records counted into its accumulator, and the accumulator's weighted mean
// and standard deviation (both 0 for NULL).
struct qzc;
const qzc *qz_node_stats(const qzt *node);
const qzc *qz_node_test_stats(const qzt *node);
int32_t qz_stats_nclass(const qzc *stats);
int32_t qz_stats_class_count(const qzc *stats, int32_t g);
double qz_stats_class_weight(const qzc *stats, int32_t g);
long qz_stats_count(const qzc *stats);
void qz_stats_moments(const qzc *stats, double *mean, double *sd);

// The tree information of a node's tree (walking up), or NULL; the tree's
// target field (-1 none) and flags (0 without tree information).
qzi *qz_node_info(const qzt *node);
// The data set of the node's tree (NULL for a NULL node).
qzd *qz_tree_data(const qzt *node);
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
// How a tree was opened: the bits of qz_info_open_flags.
enum : int32_t {
    QZ_OPEN_NOT_WRITABLE = 1, // the tree file is not writable: saved only under a new name
    QZ_OPEN_FROM_DATA = 2,    // opened from a data file alone (no tree file yet)
    QZ_OPEN_TEMPORARY = 4,    // a temporary tree of the program's own
    QZ_OPEN_READ_ONLY = 8     // the tree file is held open for reading only
};
// How the tree was opened (0 for NULL): QZ_OPEN_* bits. The setter ignores
// a NULL info.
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
// Whether the tree has a sample (a partition was made); false for NULL.
bool qz_info_has_sample(const qzi *info);
// The data file the tree was grown on (NULL when none is named).
const char *qz_info_data_file(const qzi *info);

// The host's block of a node as it is, without making it: NULL while there
// is none; *size its bytes (negative: a block the host lent the node).
void *qz_node_client_block(const qzt *node, long *size);

// Splits: their number, the current one (-1 none), a split's predictor field
// and its groups, and the child node of a split's group.
qzt *qz_node_root(qzt *node);
qzt *qz_node_parent(const qzt *node);
// The split of its parent the node hangs from (-1 at the root).
int32_t qz_node_parent_split(const qzt *node);
int32_t qz_node_nsplits(const qzt *node);
int32_t qz_node_current_split(const qzt *node);
// Makes split `split` the current one; ignored for a split out of range.
void qz_node_set_current_split(qzt *node, int32_t split);
int32_t qz_node_split_predictor(const qzt *node, int32_t split);
int32_t qz_node_split_groups(const qzt *node, int32_t split);
// The split's adjusted p-value (0 for a split out of range).
double qz_node_split_pvalue(const qzt *node, int32_t split);
qzt *qz_node_child(const qzt *node, int32_t split, int32_t group);
// The map of a split of the node (its groups of the predictor's
// categories), NULL for a split out of range.
const qz_map *qz_node_split_groups_map(const qzt *node, int32_t split);
// The children of the current split, one per group (an entry may be NULL),
// with *n their number; NULL and 0 without a current split.
qzt *const *qz_node_children(const qzt *node, int *n);

// The node's second display word, which the tree file keeps (16 bits) and
// in which the host keeps its own marks; 0 for a NULL node. Setting it
// ignores a NULL node.
int32_t qz_node_marks(const qzt *node);
void qz_node_set_marks(qzt *node, int32_t marks);

// The node's display format, three bytes (detail, statistics table,
// header lines) with each byte the node leaves 0 taken from the tree's
// default; 0 for a NULL node. The _in form is given the tree information
// (no walk up to the root).
uint32_t qz_node_format(const qzt *node);
uint32_t qz_node_format_in(const qzt *node, const qzi *info);
// The format bytes the node sets itself (0 bytes take the tree's default);
// the setter ignores a NULL node.
uint32_t qz_node_own_format(const qzt *node);
void qz_node_set_own_format(qzt *node, uint32_t format);
// Directions are the arrow keys: in a vertical tree 0 parent, 1 middle
// child, 2 previous, 3 next; in a horizontal tree 0 previous, 1 next,
// 2 parent, 3 middle child.
qzt *qz_node_navigate(qzt *node, int direction);

// Whether the node holds target statistics (a counting pass made them).
bool qz_node_has_stats(const qzt *node);

// The cross-tabulations a counting pass leaves on a node, one table per
// predictor field: whether the node holds them, the rows (the field's
// groups) of field f's table, -1 when there is no table for f, and the
// records counted into one row (0 for a row out of range).
bool qz_node_has_crosstabs(const qzt *node);
int32_t qz_node_crosstab_rows(const qzt *node, int32_t f);
long qz_node_crosstab_count(const qzt *node, int32_t f, int32_t row);

// What the test of a split found: the kind of statistic (0 chi-square,
// 1 F, 2 entropy reduction, 3 variance reduction), the statistic with its
// degrees of freedom, the adjusted p-value and Bonferroni multiplier, and
// the two candidate tests it was chosen from.
struct qz_split_test {
    int32_t predictor;
    int32_t method;
    int32_t stat_kind;
    double stat1, p1, stat2, p2, stat, multiplier, pvalue;
    int32_t df, df_b, df2a, df2b, df1a, df1b;
};
struct qz_split;
// The test of split `split` of the node: 1, or 0 (out left as it is) for a
// split out of range; the same for a split of a candidate list (0 for NULL).
int qz_node_split_test(const qzt *node, int32_t split, qz_split_test *out);
int qz_split_test_of(const qz_split *split, qz_split_test *out);

// The settings a tree keeps in its tree information, read and written by
// key. Setting stores the value as it is (an integer key takes it
// truncated) and marks nothing modified; target and weight are only read
// here, as choosing them drops the tree's splits (qz_tree_set_target,
// qz_tree_set_weight). A NULL info reads as 0 and is not written.
enum qz_info_key {
    QZ_INFO_ALPHA,
    QZ_INFO_PVALUE_FACTOR,
    QZ_INFO_MIN_GROUP,
    QZ_INFO_MIN_SPLIT_SIZE,
    QZ_INFO_MAX_CATEGORIES,
    QZ_INFO_TEST_METHOD,
    QZ_INFO_EXHAUSTIVE,
    QZ_INFO_MAX_DEPTH,
    QZ_INFO_DEC_PVALUE,
    QZ_INFO_DEC_STAT,
    QZ_INFO_PRECISION,
    QZ_INFO_DEC_MEAN,
    QZ_INFO_DEC_SD,
    QZ_INFO_PARTITIONED,
    QZ_INFO_OPEN_FLAGS,
    QZ_INFO_FLAGS,
    QZ_INFO_FORMAT,
    QZ_INFO_TARGET,
    QZ_INFO_WEIGHT,
    QZ_INFO_WEIGHT_KIND,
    QZ_INFO_WEIGHT_FACTOR,
    QZ_INFO_KEYS
};
double qz_info_get(const qzi *info, int key);
void qz_info_set(qzi *info, int key, double value);
// An integer setting.
inline int32_t qz_info_int(const qzi *info, int key)
{
    return static_cast<int32_t>(qz_info_get(info, key));
}

// The analysis attributes of a field (qz_tree_attr gives them), by key,
// as the tree settings above: setting stores the value as it is. The
// predictor type (0 free, 1 floating, 2 ordinal, ...), the attribute
// flags, the map chosen first and the map in use (0 map, 1 index cuts,
// 2 value cuts), the merging level, and the first group and number of
// groups of the map in use. A NULL attribute reads as 0 and is not written.
struct qz_attr;
enum qz_attr_key {
    QZ_ATTR_PRED_TYPE,
    QZ_ATTR_FLAGS,
    QZ_ATTR_INITIAL_MAP,
    QZ_ATTR_CURRENT_MAP,
    QZ_ATTR_MERGE_ALPHA,
    QZ_ATTR_FIRST_GROUP,
    QZ_ATTR_NGROUPS,
    QZ_ATTR_KEYS
};
double qz_attr_get(const qz_attr *attr, int key);
void qz_attr_set(qz_attr *attr, int key, double value);
inline int32_t qz_attr_int(const qz_attr *attr, int key)
{
    return static_cast<int32_t>(qz_attr_get(attr, key));
}
// The map selected by a selector (0 map, 1 index_cut_map, 2 value_cut_map),
// or NULL; replacing one frees the map there (unless it is the new one) and
// the attribute owns the new map from then on.
qz_map *qz_attr_map(const qz_attr *attr, int32_t which);
void qz_attr_replace_map(qz_attr *attr, int32_t which, qz_map *map);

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
