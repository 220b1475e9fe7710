// filename: the names of a tree's two files (data ".qzd", tree ".qzt") and
// small file-name helpers. Paths use '/'.
#pragma once

#include <cstddef>

// The part behind the last '/', or the whole path (NULL for NULL).
const char *fname_basename(const char *path);

// Negative, 0 or positive: comparison of the lower-cased characters.
int fname_stricmp(const char *a, const char *b);

// The same name as used by the toolkit and the import code.
int fn_stricmp(const char *a, const char *b);

// Index where the suffix starts (compared without regard to case), or -1
// when absent or not shorter than the name.
int fname_suffix_pos(const char *name, const char *suffix);

// The base is the name without a final ".qzd" or ".qzt" (any case); the
// data name is base + ".qzd", the tree name base + ".qzt", each written to
// its buffer (of the given size) when the buffer is not NULL. 0, or -1
// with errno ENAMETOOLONG when a name does not fit its buffer (the buffer
// then holds an empty text), EINVAL for no name.
int fname_data_tree_names(const char *name, char *data_name, size_t data_size, char *tree_name,
                          size_t tree_size);
