// dirlist: listing of a directory's entries, one name at a time. (The
// system's own opendir/readdir/closedir and <dirent.h> hold those names on
// this platform, hence the prefix.) The search pattern is the directory
// and "*.*", which matches every entry, "." and ".." included.
#pragma once

enum { DIRLIST_NAME_SIZE = 1024 };

struct dirlist;

// Handle of a listing of the directory, with the first entry already
// fetched; NULL when the directory cannot be searched (errno from the
// system) or memory runs out.
dirlist *dirlist_open(const char *directory);

// Name of the next entry (valid until the next call), or NULL at the end.
const char *dirlist_read(dirlist *handle);

// Ends the search and frees the handle; NULL is ignored.
void dirlist_close(dirlist *handle);
