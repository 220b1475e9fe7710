// qz_split: splits in a tree: candidate lists, installing splits into a node
// (growing), dropping splits and predictors, the target and weight fields,
// the per-field maps and attributes as the analysis sees them, and the
// small queries of nodes and trees. The split record and its block are
// declared in qz_rec.h.
#pragma once

#include "qz_decl.h"

// Frees every split of a candidate list and the list; nothing for a
// negative count or no list.
void qz_split_list_free(qz_split **list, int32_t count);

// Replaces node by a new node that carries the count splits of the list
// (moved out of it: the entries become NULL), the first current, with one
// new child per group. Returns the new node (node is freed), or NULL when
// memory runs out (then node is unchanged but the splits already moved are
// freed).
qzt *qz_tree_grow(qzt *node, qz_split **splits, int32_t count);
// Drops split k with its subtrees, or every split when k < 0.
void qz_node_drop_splits(qzt *node, int32_t k);
// Drops every split on field f in the subtree.
void qz_tree_drop_predictor(qzt *node, int32_t f);
// Drops all splits, frees the node and returns its data set.
qzd *qz_tree_free(qzt *node);
// Stores the data set in every node of the subtree.
void qz_tree_set_data(qzt *node, qzd *data);

// Target (f < 0 clears it) and weight field (f < 0 clears it; the target is
// then chosen again). Both drop every split of the node they are given.
void qz_tree_set_target(qzt *tree, int32_t f);
void qz_tree_set_weight(qzt *tree, int32_t f, int32_t kind, double factor);

// Queries (qz_tree_type and qz_tree_data are among the node readers,
// qz_node.h).
qzi *qz_tree_info(const qzt *node);
qz_field *qz_tree_field(const qzt *node, int32_t f);
qz_attr *qz_tree_attr(const qzt *node, int32_t f);
qz_map *qz_tree_map(const qzt *node, int32_t f);
// Frees the map in use for f and puts map in its place.
void qz_tree_set_map(qzt *node, int32_t f, qz_map *map);
// Whether the weights of the tree are frequencies: with any weight field
// (kind 2, the weighting dialog's "as frequency", kind 1 scaled by its
// factor, or kind 0): sizes of nodes and groups are then weighted counts,
// so that a table of weighted cells and the records it counts grow the
// same tree.
bool qz_tree_frequency_weights(const qzt *node);
// A node's size (qz_node_size) is declared with the node readers.
// Whether automatic growth splits the node: not at or below the depth
// limit (max_depth, 0 none); the root always, another node when its size is
// above min_split_size.
int qz_node_may_split(const qzt *node);
int32_t qz_node_depth(const qzt *node);  // 1 at the root
int32_t qz_tree_height(const qzt *node); // 0 for none, 1 for a leaf
int qz_tree_modified(const qzt *node);
void qz_tree_set_modified(qzt *node);
void qz_tree_set_saved(qzt *node);
int32_t qz_node_split_field(const qzt *node); // -1 at the root
const qz_map *qz_node_split_map(const qzt *node);
const int32_t *qz_node_group(const qzt *node);
void *qz_node_client_data(qzt *node);

// Category arrays of fields (0 or -1).
int qz_data_load_categories(qzt *node, int32_t f);
void qz_data_unload_categories(qzt *node, int32_t f);
int qz_data_load_all_categories(qzt *node, int32_t f);
int qz_data_categories_loaded(const qzt *node, int32_t f);
// The category value of a V_INDEX value of field f; any other value, or a
// field outside the data set, is returned as it is.
const qz_value *qz_field_category(qzt *node, int32_t f, const qz_value *value);
