// qz_view: read-only shared views of whole data files. A process-wide list
// holds one mapping per file; mapping a file that is already mapped counts
// one more user and returns the same view.
#pragma once

#include <cstddef>
#include <cstdio>

// A read-only view of the whole file, or NULL when the file cannot be
// mapped (empty, not a regular file, no memory): the caller then reads
// through the file. The file position is left where it was.
const unsigned char *qz_map_file(FILE *fp);
// One user less; the mapping goes with its last user. NULL is ignored.
void qz_unmap_file(const unsigned char *view);
// Bytes covered by a view (0 for NULL or a view not in the list).
size_t qz_view_size(const unsigned char *view);
