// A scratch folder of a fuzz target: made once per process (in memory where
// the machine has a memory file system, else under /tmp) with
// a unique name, and at exit cleared of the files the target names (one by
// one, relative to the folder), then its named subfolders and the folder
// itself are removed when empty. Nothing else is ever deleted: a file the
// target did not name keeps its folder.
#ifndef SCRATCH_FOLDER_H
#define SCRATCH_FOLDER_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "../../../support/files.h"
#include <unistd.h>

namespace scratch {

// Kept in plain storage: it must outlive the static objects destroyed
// before the exit handler runs.
inline char g_folder[64];
inline const char *const *g_files = nullptr;
inline const char *const *g_subfolders = nullptr;

inline void clear()
{
    char path[512];
    for (const char *const *f = g_files; f && *f; ++f) {
        snprintf(path, sizeof path, "%s/%s", g_folder, *f);
        unlink(path);
    }
    // Deepest first: the list names parents before their children.
    int n = 0;
    while (g_subfolders && g_subfolders[n])
        ++n;
    for (int i = n - 1; i >= 0; --i) {
        snprintf(path, sizeof path, "%s/%s", g_folder, g_subfolders[i]);
        rmdir(path);
    }
    rmdir(g_folder);
}

// The folder (made on the first call; null-terminated lists of the files
// and subfolders that may appear in it, both static).
inline std::string folder(const char *prefix, const char *const *files, const char *const *subfolders)
{
    if (!g_folder[0]) {
        snprintf(g_folder, sizeof g_folder, "%s/%s_XXXXXX", test_support::scratch_root(), prefix);
        if (!mkdtemp(g_folder))
            abort();
        g_files = files;
        g_subfolders = subfolders;
        for (const char *const *d = subfolders; d && *d; ++d)
            mkdir((std::string(g_folder) + "/" + *d).c_str(), 0700);
        atexit(clear);
    }
    return g_folder;
}

inline void put(const std::string &path, const void *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

} // namespace scratch

#endif
