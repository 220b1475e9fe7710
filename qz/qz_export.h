// qz_export: writing the records that fall into a node through an
// export-capable driver: the field table (one output kind and text width
// per field, from the field's categories), the conversion of every value to
// its field's output kind, raw or as the label of its group, and the export
// loop itself. Formatting and writing belong to the driver.
#pragma once

#include "qz_decl.h"

struct import_ops;

// Field table: a row record with one slot per field of the data set: name
// (the display name), kind (the output kind), spare (the width: the longest
// text to expect, 0 for numbers) and a value whose type is the output kind;
// for a text field its payload points to a buffer of width + 1 bytes that
// the table owns. NULL when memory runs out or there is no data set.
qz_row *qz_export_fields(qzt *node, int grouped);
void qz_export_fields_free(qz_row *table);

// Writes every record of node's data set that reaches node (and is not held
// out by the training sample) through ops->create, ops->write and
// ops->finish, each field raw or, with grouped, as its group's label.
// 0, or -1 when the table cannot be made, the driver refuses to open or to
// write a record (a negative write result), its finish fails, or the
// export is cancelled (EINTR on the instance's error stack).
int qz_node_export(const import_ops *ops, const char *file, qzt *node, int grouped);
// The same under the name the tree window's commands call it by.
int qz_tree_export(const import_ops *ops, const char *file, qzt *node, int grouped);
