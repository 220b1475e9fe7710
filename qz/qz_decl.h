// qz_decl: the names of the engine's records, for the engine's headers that
// pass records by pointer without their layouts (qz_rec.h holds those),
// with the public headers such declarations go with: values, category
// arrays and maps, data sets and the node readers.
#pragma once

#include "qz_array.h"
#include "qz_dataset.h"
#include "qz_map.h"
#include "qz_node.h"

struct qz_acc;
struct qz_attr;
struct qz_class;
struct qz_crosstabs;
struct qz_ctx;
struct qz_field;
struct qz_split;
struct qz_xtab;
struct qzc;
