// qz_tree: the tree file (.qzt), the node block, and the opening, saving,
// closing and removal of a tree's two files. Functions that give a code
// return 0 or a negative engine code (qz_err.h).
#pragma once

#include "qz_decl.h"

#include <cstdio>

// Node block: current version (tag 0x4B11, all 24 format bits) and the first
// version (0x4B02, the low 16 format bits read back sign-extended).
int qz_node_write_block(FILE *fp, const qzt *node);
int qz_node_write_block_old(FILE *fp, const qzt *node);
qzt *qz_node_read_block(FILE *fp);
qzt *qz_node_read_block_old(FILE *fp);

// Writes the whole tree of node (ids stamped 1.. in pre-order); 0 or -1.
int qz_tree_write(FILE *fp, qzt *node);
// Reads a tree file; the root, or NULL (errno set) with nothing allocated.
qzt *qz_tree_read(FILE *fp);

// Opens a file for update with other writers denied, else read-only;
// *flags: QZ_OPEN_NOT_WRITABLE, QZ_OPEN_READ_ONLY (qz_node.h). NULL when both
// fail.
FILE *qz_file_open_update(const char *name, int *flags);

// Whether a tree read from a tree file fits a data set: one attribute
// record per field, target, weight and split predictors among the fields,
// and the maps of each field and each split within its categories.
bool qz_tree_fits_data(const qzt *tree, const qzd *data);
// Opens a data file alone (a new tree) or a tree file with its data file;
// a pair that does not fit is refused as a corrupt tree file (the code of
// EINVAL).
int qz_tree_open(int inst, const char *name, qzt **tree);
int qz_tree_save(const char *name, qzt *tree);
int qz_tree_write_file(const char *tree_name, qzt *tree);
// Frees the tree with its data set and closes both files.
void qz_tree_close(qzt *tree);
// Deletes both files of a name; 0 or the first failure's errno.
int qz_tree_remove_files(const char *name);
// 1 when both data files exist and are one file, 0 when they differ or the
// first is missing, -1 when the second is missing.
int qz_files_same(const char *name1, const char *name2);
// Copies the data file of from_name to the data file of to_name; the new
// data-file name (the caller frees it), or NULL with errno. A partial copy
// is deleted; a data file is never copied onto itself.
char *qz_data_copy_file(const char *to_name, const char *from_name);
