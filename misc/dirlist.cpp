// dirlist: directory listing over the system's directory stream (see
// dirlist.h).
//
// Handle states: the first entry fetched and not yet returned (pending
// set), entries being returned, and the end (no entry pending, stream
// exhausted).
#include "dirlist.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>

struct dirlist {
    std::string pattern;               // the directory, '/' and "*.*"
    DIR *stream;                       // the system's search handle
    bool pending;                      // the fetched entry was not returned yet
    char name[DIRLIST_NAME_SIZE];      // the entry last fetched
};

// Whether a name matches the last component of the pattern. "*.*" matches
// every name, as its users expect; other patterns follow fnmatch.
static bool pattern_matches(const std::string &pattern, const char *name)
{
    std::string last = pattern.substr(pattern.rfind('/') + 1);
    return last == "*.*" || fnmatch(last.c_str(), name, 0) == 0;
}

// Fetches the next matching entry into the name buffer; false at the end.
static bool fetch(dirlist *h)
{
    for (struct dirent *e; (e = readdir(h->stream)) != nullptr;) {
        if (!pattern_matches(h->pattern, e->d_name))
            continue;
        size_t n = strnlen(e->d_name, sizeof h->name - 1);
        std::memcpy(h->name, e->d_name, n);
        h->name[n] = '\0';
        return true;
    }
    return false;
}

dirlist *dirlist_open(const char *directory)
{
    if (!directory) {
        errno = EINVAL;
        return nullptr;
    }
    dirlist *h = new (std::nothrow) dirlist();
    if (!h) {
        errno = ENOMEM;
        return nullptr;
    }
    h->pattern = directory;
    if (h->pattern.empty() || h->pattern.back() != '/')
        h->pattern += '/';
    h->pattern += "*.*";
    h->stream = opendir(directory);
    if (!h->stream) {
        delete h;
        return nullptr;
    }
    if (!fetch(h)) {
        closedir(h->stream);
        delete h;
        errno = ENOENT;
        return nullptr;
    }
    h->pending = true;
    return h;
}

const char *dirlist_read(dirlist *handle)
{
    if (!handle)
        return nullptr;
    if (handle->pending) {
        handle->pending = false;
        return handle->name;
    }
    return fetch(handle) ? handle->name : nullptr;
}

void dirlist_close(dirlist *handle)
{
    if (!handle)
        return;
    closedir(handle->stream);
    delete handle;
}
