/* sys_deps_root.cpp - owns a thread's job root: the descriptor of the
 * folder a job runs in, and the calls that reach files only beneath it
 * (see sys_deps.h, "A job's root").
 *
 * Each path is turned into a name relative to the root's descriptor and
 * handed to the kernel, which resolves it beneath the descriptor with
 * openat2 (RESOLVE_BENEATH, no links). Where openat2 is missing the name is
 * walked one step at a time with openat and O_NOFOLLOW, refusing every ".."
 * step, which is as strict. Renames, removals and status work on the
 * descriptor of the parent folder reached the same way, with the last name
 * of the path.
 */
#include "sys_deps.h"
#include "sys_deps_root.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct JobRoot {
    int fd = -1;
    std::string folder; /* as entered, absolute, without a final "/" */
    std::string real;   /* the same folder with its links resolved */
    ~JobRoot()
    {
        if (fd >= 0) close(fd);
    }
};
thread_local JobRoot job_root;

/* Set once openat2 answered ENOSYS; the test seam sets it too. */
std::atomic<bool> root_stepwise{false};

bool root_active() { return job_root.fd >= 0; }

void root_trim(std::string &path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}

/* The name relative to a folder's descriptor for path: a relative path as
 * it is, an absolute one only when it begins with one of the folder's
 * spellings followed by a separator or its end. Which names are beneath
 * the folder is the kernel's to say; this only spells the name. */
bool root_relative(const char *path, const std::string &folder, const std::string &real, std::string &rel)
{
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    if (path[0] != '/') {
        rel = path;
        return true;
    }
    for (const std::string *prefix : {&folder, &real}) {
        size_t n = prefix->size();
        if (n == 0 || strncmp(path, prefix->c_str(), n) != 0 || (path[n] != '/' && path[n] != '\0')) continue;
        const char *rest = path + n;
        while (*rest == '/') ++rest;
        rel = *rest ? rest : ".";
        return true;
    }
    errno = EXDEV;
    return false;
}

/* The steps of a relative name without empty and "." steps; false (EXDEV)
 * when one is "..". */
bool root_steps(const std::string &rel, std::vector<std::string> &steps)
{
    size_t at = 0;
    while (at <= rel.size()) {
        size_t end = rel.find('/', at);
        if (end == std::string::npos) end = rel.size();
        std::string step = rel.substr(at, end - at);
        at = end + 1;
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            errno = EXDEV;
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

/* Opens rel beneath the folder of dirfd one step at a time. */
int root_open_stepwise(int dirfd, const std::string &rel, int oflags, mode_t mode)
{
    std::vector<std::string> steps;
    if (!root_steps(rel, steps)) return -1;
    if (steps.empty()) return openat(dirfd, ".", oflags | O_CLOEXEC, mode);
    int at = dirfd;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        int next = openat(at, steps[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int saved = errno;
        if (at != dirfd) close(at);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        at = next;
    }
    int fd = openat(at, steps.back().c_str(), oflags | O_NOFOLLOW | O_CLOEXEC, mode);
    int saved = errno;
    if (at != dirfd) close(at);
    struct stat st;
    /* With O_PATH, O_NOFOLLOW hands back the link itself: refuse it. */
    if (fd >= 0 && (oflags & O_PATH) && fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
        close(fd);
        errno = ELOOP;
        return -1;
    }
    errno = saved;
    return fd;
}

int root_open_beneath(int dirfd, const std::string &rel, int oflags, mode_t mode)
{
    if (!root_stepwise.load(std::memory_order_relaxed)) {
        struct open_how how;
        memset(&how, 0, sizeof how);
        how.flags = static_cast<uint64_t>(oflags | O_CLOEXEC);
        how.mode = (oflags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (int tries = 0; tries < 8; ++tries) {
            long fd = syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno != EAGAIN) break;
        }
        if (errno != ENOSYS) return -1;
        root_stepwise.store(true, std::memory_order_relaxed);
    }
    return root_open_stepwise(dirfd, rel, oflags, mode);
}

/* The descriptor of path's parent folder beneath the root and the last
 * name; -1 when the path has no last name of its own (the root, "..",
 * "."). */
int root_parent(const char *path, std::string &last)
{
    std::string rel;
    if (!root_relative(path, job_root.folder, job_root.real, rel)) return -1;
    root_trim(rel);
    size_t slash = rel.rfind('/');
    std::string dir = slash == std::string::npos ? "." : rel.substr(0, slash);
    last = slash == std::string::npos ? rel : rel.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") {
        errno = last == ".." ? EXDEV : EBUSY;
        return -1;
    }
    return root_open_beneath(job_root.fd, dir.empty() ? "/" : dir, O_PATH | O_DIRECTORY, 0);
}

int root_open_flags(const char *mode)
{
    bool plus = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': return plus ? O_RDWR : O_RDONLY;
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

} // namespace

short sys_deps_root_Enter(const char *folder)
{
    sys_deps_root_Leave();
    if (!folder || !*folder) return -1;
    char real[PATH_MAX];
    if (!realpath(folder, real)) return -1;
    int fd = open(real, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    job_root.fd = fd;
    job_root.real = real;
    job_root.folder = folder[0] == '/' ? folder : real;
    root_trim(job_root.folder);
    return 0;
}

void sys_deps_root_Leave(void)
{
    if (job_root.fd >= 0) close(job_root.fd);
    job_root.fd = -1;
    job_root.folder.clear();
    job_root.real.clear();
}

const char *sys_deps_root_Folder(void) { return root_active() ? job_root.folder.c_str() : nullptr; }

int sys_deps_root_Open(const char *path, int oflags, mode_t mode)
{
    if (!root_active()) return open(path, oflags, mode);
    std::string rel;
    if (!root_relative(path, job_root.folder, job_root.real, rel)) return -1;
    return root_open_beneath(job_root.fd, rel, oflags, mode);
}

FILE *sys_deps_root_Fopen(const char *path, const char *mode)
{
    if (!root_active()) return fopen(path, mode);
    int oflags = mode ? root_open_flags(mode) : -1;
    if (oflags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = sys_deps_root_Open(path, oflags, 0666);
    if (fd < 0) return nullptr;
    FILE *file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
}

DIR *sys_deps_root_OpenDir(const char *path)
{
    if (!root_active()) return opendir(path);
    int fd = sys_deps_root_Open(path, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return nullptr;
    DIR *dir = fdopendir(fd);
    if (!dir) close(fd);
    return dir;
}

int sys_deps_root_Stat(const char *path, struct stat *st)
{
    if (!root_active()) return stat(path, st);
    int fd = sys_deps_root_Open(path, O_PATH, 0);
    if (fd < 0) return -1;
    int rc = fstat(fd, st);
    close(fd);
    return rc;
}

int sys_deps_root_Lstat(const char *path, struct stat *st)
{
    if (!root_active()) return lstat(path, st);
    std::string last;
    int dir = root_parent(path, last);
    if (dir < 0) return errno == EBUSY ? sys_deps_root_Stat(path, st) : -1;
    int rc = fstatat(dir, last.c_str(), st, AT_SYMLINK_NOFOLLOW);
    int saved = errno;
    close(dir);
    errno = saved;
    return rc;
}

int sys_deps_root_Rename(const char *oldPath, const char *newPath)
{
    if (!root_active()) return rename(oldPath, newPath);
    std::string from, to;
    int fromDir = root_parent(oldPath, from);
    if (fromDir < 0) return -1;
    int toDir = root_parent(newPath, to);
    if (toDir < 0) {
        int saved = errno;
        close(fromDir);
        errno = saved;
        return -1;
    }
    int rc = renameat(fromDir, from.c_str(), toDir, to.c_str());
    int saved = errno;
    close(fromDir);
    close(toDir);
    errno = saved;
    return rc;
}

namespace {
int root_at_parent(const char *path, int (*call)(int, const char *, int), int arg)
{
    std::string last;
    int dir = root_parent(path, last);
    if (dir < 0) return -1;
    int rc = call(dir, last.c_str(), arg);
    int saved = errno;
    close(dir);
    errno = saved;
    return rc;
}
int root_unlinkat(int dir, const char *name, int flags) { return unlinkat(dir, name, flags); }
int root_mkdirat(int dir, const char *name, int mode) { return mkdirat(dir, name, static_cast<mode_t>(mode)); }
} // namespace

int sys_deps_root_Unlink(const char *path)
{
    if (!root_active()) return unlink(path);
    return root_at_parent(path, root_unlinkat, 0);
}

int sys_deps_root_Rmdir(const char *path)
{
    if (!root_active()) return rmdir(path);
    return root_at_parent(path, root_unlinkat, AT_REMOVEDIR);
}

int sys_deps_root_Mkdir(const char *path, mode_t mode)
{
    if (!root_active()) return mkdir(path, mode);
    return root_at_parent(path, root_mkdirat, static_cast<int>(mode));
}

int sys_deps_root_Inside(const char *folder, const char *path)
{
    if (!folder || !*folder || !path || !*path) return -1;
    char real[PATH_MAX];
    if (!realpath(folder, real)) return -1;
    std::string given = folder;
    root_trim(given);
    std::string rel;
    std::vector<std::string> steps;
    if (!root_relative(path, given, real, rel) || !root_steps(rel, steps)) return -1;
    int at = open(real, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return -1;
    int verdict = 0;
    for (const std::string &step : steps) {
        struct stat st;
        if (fstatat(at, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            /* The rest does not exist yet: it is made beneath, if at all. */
            verdict = errno == ENOENT ? 0 : -1;
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            verdict = -1;
            break;
        }
        if (!S_ISDIR(st.st_mode)) break;
        int next = openat(at, step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(at);
        at = next;
        if (at < 0) return -1;
    }
    close(at);
    return verdict;
}

void sys_deps_root_Stepwise(int on) { root_stepwise.store(on != 0, std::memory_order_relaxed); }
