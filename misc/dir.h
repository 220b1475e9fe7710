// dir: the program's home directory and the search of it. The home
// directory is found once and may hold several directories separated by
// ';', which then serve as the search list for the program's library files
// (catalogues, pixmaps, rule bases). Paths use '/'.
#pragma once

#include <cstdio>

enum { HOME_DIR_MAX = 129 }; // characters kept of the setting

// Stores at most 129 characters of the directory, or of home_dir_lookup()'s
// result when dir is NULL.
void home_dir_set(const char *dir);

// The setting (empty until set).
const char *home_dir(void);

// The home directory of this process: the argument behind "-s" on its
// command line, else the environment variable DENDRAVA, else the directory
// above the one that holds the program (path_program_dir of the program
// file). The text lives in a static buffer.
const char *home_dir_lookup(void);

// The variable's value when a name is given and the variable is set;
// otherwise the parent of the program's directory: the path up to its last
// '/' (or, without '/', the first directory of PATH holding the file; empty
// when there is none), one trailing '/' removed, then "." gives ".." and
// anything else loses its last component ("." when no '/' is left). The text
// lives in a static buffer, overwritten by the next call.
const char *path_program_dir(const char *program, const char *env_name);

// For each directory of the search list in order, the directory, a '/'
// when it is not empty and does not end in one, and the name; the first
// existing file is taken, else the last candidate tried. Every '\' of the
// result becomes '/'. Static buffer, overwritten by the next call.
const char *path_find_file(const char *name);

// The same for an existing directory.
const char *path_find_dir(const char *name);

// The file path_find_file gives, opened with the mode.
FILE *path_fopen(const char *name, const char *mode);
