// qz_view: owns the process-wide list of read-only file mappings that data
// sets and category arrays read their records and entries through. It does
// not own the files: they stay open and are closed by their owners. The list
// is used only from the engine's working thread.
#include "qz_view.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace {

struct mapped_file {
    dev_t dev;
    ino_t ino;
    off_t size;
    unsigned char *view;
    int users;
};

// The list outlives static destruction: a data set held by another static
// object may be freed after this file's statics are gone.
std::vector<mapped_file> &mapped_files()
{
    static auto *list = new std::vector<mapped_file>;
    return *list;
}

} // namespace

const unsigned char *qz_map_file(FILE *fp)
{
    if (fp == nullptr)
        return nullptr;
    // Whatever is buffered must reach the file before it is mapped.
    if (fflush(fp) != 0)
        return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return nullptr;
    auto &list = mapped_files();
    for (mapped_file &m : list) {
        if (m.dev == st.st_dev && m.ino == st.st_ino && m.size == st.st_size) {
            m.users++;
            return m.view;
        }
    }
    int saved = errno;
    void *p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_SHARED, fileno(fp), 0);
    if (p == MAP_FAILED) {
        errno = saved; // an absent view is not a failure
        return nullptr;
    }
    try {
        list.push_back({st.st_dev, st.st_ino, st.st_size, (unsigned char *)p, 1});
    } catch (...) {
        munmap(p, (size_t)st.st_size);
        return nullptr;
    }
    return (const unsigned char *)p;
}

void qz_unmap_file(const unsigned char *view)
{
    if (view == nullptr)
        return;
    auto &list = mapped_files();
    for (size_t k = 0; k < list.size(); k++) {
        if (list[k].view == view) {
            if (--list[k].users == 0) {
                munmap(list[k].view, (size_t)list[k].size);
                list.erase(list.begin() + (long)k);
            }
            return;
        }
    }
}

size_t qz_view_size(const unsigned char *view)
{
    if (view == nullptr)
        return 0;
    for (const mapped_file &m : mapped_files())
        if (m.view == view)
            return (size_t)m.size;
    return 0;
}
