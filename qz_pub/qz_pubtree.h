// qz_tree (public): the operations on an open tree by handle (handle type
// 2). Functions that give a code return 0 or a negative engine code; every
// setter marks the tree modified. A handle that is not an open tree gives
// -5 (or 0 for the getters).
#pragma once

struct qzi;

int qz_pub_tree_open(int inst, const char *name, int *handle);
int qz_pub_tree_close(int handle);
// Saves under name, or under the tree's own tree file when name is NULL;
// -110 when neither is given.
int qz_pub_tree_save(int handle, const char *name);
int qz_pub_tree_modified(int handle);
int qz_pub_set_modified(int handle, int modified);
int qz_pub_tree_open_flags(int handle);
qzi *qz_pub_tree_info(int handle);
int qz_pub_get_target(int handle);
int qz_pub_set_target(int handle, int f);
int qz_pub_get_exhaustive(int handle);
int qz_pub_set_exhaustive(int handle, int on);
int qz_pub_get_test_method(int handle);
int qz_pub_set_test_method(int handle, int method);
double qz_pub_get_pvalue_factor(int handle);
int qz_pub_set_pvalue_factor(int handle, double factor);
int qz_pub_get_flags(int handle);
int qz_pub_set_flags(int handle, int flags);
int qz_pub_add_flags(int handle, int flags);
int qz_pub_clear_flags(int handle, int flags);
int qz_pub_get_min_group(int handle);
int qz_pub_set_min_group(int handle, int n);
int qz_pub_get_min_split_size(int handle);
int qz_pub_set_min_split_size(int handle, int n);
double qz_pub_get_alpha(int handle);
int qz_pub_set_alpha(int handle, double alpha);
int qz_pub_get_max_categories(int handle);
int qz_pub_set_max_categories(int handle, int n);
int qz_pub_field_count(int handle);
