// qz_classify: where a record belongs in a tree and how a model tree's
// analysis settings carry over to a tree built from new data: the group of
// a field value on a map, the test whether a record reaches a node, the
// walk of a record down the tree (with test statistics), the node's target
// statistics from its cross-tabulation, and the inheritance of settings.
#pragma once

#include "qz_decl.h"

// Group of field f's value on map: a category index is first turned into
// the category's real value for maps that cut real values (kinds 8, 9, 12,
// 13); any other value is first looked up among the field's categories.
// A missing result is group 0; -1 when the map yields none.
int32_t qz_field_group(qzd *data, int32_t f, const qz_map *map, const qz_value *value);

// Group of category i in a split's map; -1 when it has none.
int32_t qz_split_child(const qz_split *split, int32_t i);

// 1 when the record reaches node: its target value is usable and, at every
// level up to the root, the parent's split sends it to this branch. With no
// target chosen every record does. data NULL: the node's data set.
int qz_node_holds_record(qzt *node, qzd *data, const qz_row *row);
// The target part of that test for the target field's value raw: 1 when
// a record with this target value counts.
int qz_target_value_usable(qzd *data, const qzi *info, const qz_value *raw);

// Walks the record down from node along the current splits and returns the
// leaf it reaches, or NULL when a value cannot be mapped. With accumulate
// set, every node passed adds the record to its test statistics: value is
// the record's target class (V_INDEX) for a categorical target, or its
// target value for a continuous one.
qzt *qz_tree_drop_record(qzt *node, const qz_row *row, const qz_value *value, double weight,
                         int accumulate);

// Rebuilds the node's target statistics from its cross-tabulation of the
// target (built first when missing). 0, or -1 when the tables cannot be
// built or memory runs out. A tree without target gives 0 and changes
// nothing.
int qz_node_stats_from_crosstab(qzt *node);

// Copies the analysis settings of the tree from onto tree (as when data are
// re-imported with a model tree): tree-level settings, and for every field
// the settings and maps of from's field of the same display name, maps
// converted to this tree's categories. Returns tree.
qzt *qz_tree_inherit(qzt *tree, const qzt *from);
