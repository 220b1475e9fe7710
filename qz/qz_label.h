// qz_label: the texts of fields and groups as the analysis shows them:
// field names, category values, group and range labels on a field's tree
// map, and the listing of the values that lead to a node.
#pragma once

#include "qz_decl.h"

// The map a field is analysed through: current_map for the target,
// initial_map for every other field.
qz_map *qz_field_tree_map(const qzt *tree, int32_t f);

const char *qz_field_name(const qzt *tree, int32_t f);
const char *qz_data_field_name(const qzt *tree, int32_t f);
int qz_field_rename(qzt *tree, int32_t f, const char *text);
// Text of category i of field f, valid until the next call.
const char *qz_field_value_label(const qzt *tree, int32_t f, int32_t i);
int32_t qz_field_first_group(const qzt *tree, int32_t f);
// The first group a field's counting leaves it, once a record fell into
// group g: 0 when that is the missing category (0) and the field shows it,
// as the missing-as-a-category flag asks and a floating predictor always
// does (its missing records join a group of their own choosing), else 1.
int32_t qz_attr_first_group_for(const qz_attr *attr, int32_t g);
int32_t qz_field_group_count(const qzt *tree, int32_t f);
int32_t qz_field_shown_groups(const qzt *tree, int32_t f);

// Label of group g of field f's tree map ("???" for group 0 of a cut or
// proportional map), valid until the next call; NULL for g outside the map.
const char *qz_group_label(const qzt *tree, int32_t f, int32_t g);
// 1 when group g of field f's tree map is the one of no value (the group
// qz_group_label calls "???"), else 0.
int qz_group_is_missing(const qzt *tree, int32_t f, int32_t g);
// Labels of a run of groups: *cursor points into a list of group numbers
// ending with -1 and moves past what was shown; NULL at the end. out, when
// given, receives the range's lower bound as a real in its type and count
// words and the upper bound in its payload.
const char *qz_label_next(const qzt *tree, int32_t f, const int32_t **cursor, qz_value *out);
// The same with index-cut bounds at the tree information's precision.
const char *qz_label_next_info(const qzt *tree, const qzi *info, int32_t f, const int32_t **cursor,
                               qz_value *out);
// The same with every real in the shortest text that reads back as the
// same double (the rules' texts).
const char *qz_label_next_exact(const qzt *tree, int32_t f, const int32_t **cursor, qz_value *out);

// Values that lead to node: called with both outputs NULL it starts the
// listing (1; 0 at the root); each later call gives 1 (a single value in
// *low), 2 (a half-open range [*low, *high)), 3 (a closed range) or 0 at
// the end. The values are copies that the caller frees.
int qz_list_next(const qzt *node, qz_value **low, qz_value **high);
