// filename: file-name helpers and the tree's data and tree file names (see
// filename.h).
#include "filename.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

const char *fname_basename(const char *path)
{
    if (!path)
        return nullptr;
    // The result points into path itself, so it lives only as long as path does. "lib/en/" gives
    // the empty text behind the last slash.
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int fname_stricmp(const char *a, const char *b)
{
    // tolower is defined only for unsigned char values and EOF, hence the casts; NULL compares
    // like an empty text.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a ? a : "");
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b ? b : "");
    for (;; ++p, ++q) {
        int d = std::tolower(*p) - std::tolower(*q);
        // Testing *p alone is enough: if b ends first, d is already non-zero.
        if (d != 0 || *p == '\0')
            return d;
    }
}

int fn_stricmp(const char *a, const char *b)
{
    return fname_stricmp(a, b);
}

int fname_suffix_pos(const char *name, const char *suffix)
{
    if (!name || !suffix)
        return -1;
    size_t n = std::strlen(name), s = std::strlen(suffix);
    // An equal length counts as absent, so a base name is never empty: ".qzd" gives -1, while
    // "a.qzd" gives 5 - 4 = 1.
    if (s >= n)
        return -1;
    return fname_stricmp(name + (n - s), suffix) == 0 ? static_cast<int>(n - s) : -1;
}

// Writes base (len characters) and the extension into buf; -1 when it does
// not fit.
static int compose(char *buf, size_t size, const char *base, int len, const char *ext)
{
    if (!buf)
        return 0;
    // The precision len cuts off the old suffix without a copy. snprintf returns the length needed
    // without the terminator, so n equal to size is already too long.
    int n = std::snprintf(buf, size, "%.*s%s", len, base, ext);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        if (size > 0)
            buf[0] = '\0';
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

int fname_data_tree_names(const char *name, char *data_name, size_t data_size, char *tree_name,
                          size_t tree_size)
{
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    // "run.QZT" gives len 3, hence "run.qzd" and "run.qzt".
    int len = fname_suffix_pos(name, ".qzd");
    if (len < 0)
        len = fname_suffix_pos(name, ".qzt");
    if (len < 0)
        len = static_cast<int>(strnlen(name, 0x7FFFFFFF));
    int a = compose(data_name, data_size, name, len, ".qzd");
    int b = compose(tree_name, tree_size, name, len, ".qzt");
    return a < 0 || b < 0 ? -1 : 0;
}
