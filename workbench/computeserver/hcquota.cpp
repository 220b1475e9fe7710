// What a tag's folder takes on the disk, measured at rest and while a run
// writes (see hcquota.h).
#include "hcquota.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

long long hcquota_fileBytes(unsigned long long size)
{
    const unsigned long long block = static_cast<unsigned long long>(HCQUOTA_BLOCK);
    const unsigned long long blocks = std::max(1ull, (size + block - 1) / block);
    // Sizes beyond what the count can hold are counted as the most it holds.
    if (blocks > static_cast<unsigned long long>(LLONG_MAX / HCQUOTA_BLOCK))
        return LLONG_MAX;
    return static_cast<long long>(blocks * block);
}

namespace {

void quota_add(HCDiskUse &use, long long bytes)
{
    use.bytes = bytes > LLONG_MAX - use.bytes ? LLONG_MAX : use.bytes + bytes;
    ++use.files;
}

// Gives each entry beneath the folder open as fd (fd is closed here), to
// HCQUOTA_DEPTH, its path relative to the folder and its status; a folder
// deeper is not walked and sets tooDeep. Each folder walked is also watched
// through notify when it is not negative. Links are never followed.
template <class Each>
void quota_visit(int fd, int depth, const std::string &prefix, int notify, bool &tooDeep, Each &&each)
{
    if (notify >= 0) {
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        inotify_add_watch(notify, self,
                          IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM);
    }
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string name = prefix + e->d_name;
        each(name, st);
        if (!S_ISDIR(st.st_mode))
            continue;
        if (depth + 1 >= HCQUOTA_DEPTH) {
            tooDeep = true;
            continue;
        }
        int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0)
            quota_visit(sub, depth + 1, name + "/", notify, tooDeep, each);
    }
    closedir(d);
}

HCDiskUse quota_measure(const std::string &folder, int notify)
{
    HCDiskUse use;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return use;
    quota_visit(fd, 0, "", notify, use.tooDeep, [&use](const std::string &, const struct stat &st) {
        // A file counts the blocks its size needs, any other entry one
        // block. What a file system sets aside ahead of a file being
        // written (and takes back when it is closed, or when room runs
        // short) is not counted: counted, runs that fit were stopped as
        // their files grew. A run cannot set aside blocks beyond the size
        // itself: its fence allows fallocate only in the mode that grows
        // the size.
        quota_add(use, S_ISREG(st.st_mode) ? hcquota_fileBytes(static_cast<unsigned long long>(st.st_size))
                                           : HCQUOTA_BLOCK);
    });
    return use;
}

// The names in the folder open as fd (the descriptor stays open).
std::vector<std::string> quota_names(int fd)
{
    std::vector<std::string> names;
    int again = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = again >= 0 ? fdopendir(again) : nullptr;
    if (!d) {
        if (again >= 0)
            close(again);
        return names;
    }
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

} // namespace

HCFolderEntries hcquota_entries(const std::string &folder)
{
    HCFolderEntries out;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool tooDeep = false;
    if (fd >= 0)
        quota_visit(fd, 0, "", -1, tooDeep, [&out](const std::string &name, const struct stat &st) {
            out[name] = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
        });
    return out;
}

long hcquota_removeAdded(const std::string &folder, const HCFolderEntries &before)
{
    // One folder open at a time, whatever the depth: each level keeps the
    // identity of its folder, its path and the subfolders it has done.
    struct Level {
        dev_t dev;
        ino_t ino;
        std::string path; // relative, "" for the folder itself
        std::string name; // in its parent
        std::vector<std::string> done;
    };
    long taken = 0;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return 0;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return 0;
    }
    std::vector<Level> levels{{st.st_dev, st.st_ino, "", "", {}}};
    for (;;) {
        Level &here = levels.back();
        std::string next; // a subfolder still to be walked
        for (const std::string &name : quota_names(fd)) {
            if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const std::string path = here.path.empty() ? name : here.path + "/" + name;
            auto was = before.find(path);
            if (S_ISDIR(st.st_mode)) {
                if (next.empty() && std::find(here.done.begin(), here.done.end(), name) == here.done.end())
                    next = name;
            } else if (was == before.end()) {
                taken += unlinkat(fd, name.c_str(), 0) == 0;
            } else if (S_ISREG(st.st_mode) && was->second >= 0 && st.st_size > was->second) {
                int file = openat(fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (file >= 0) {
                    taken += ftruncate(file, was->second) == 0;
                    close(file);
                }
            }
        }
        if (!next.empty()) {
            here.done.push_back(next);
            int sub = openat(fd, next.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || fstat(sub, &st) != 0) {
                if (sub >= 0)
                    close(sub);
                continue;
            }
            const std::string path = here.path.empty() ? next : here.path + "/" + next;
            close(fd);
            fd = sub;
            levels.push_back({st.st_dev, st.st_ino, path, next, {}});
            continue;
        }
        // This folder is done: back to the one it lies in, which must be
        // the folder it was found in.
        if (levels.size() == 1)
            break;
        const Level left = levels.back();
        levels.pop_back();
        int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = up;
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_dev != levels.back().dev || st.st_ino != levels.back().ino)
            break;
        if (before.find(left.path) == before.end())
            taken += unlinkat(fd, left.name.c_str(), AT_REMOVEDIR) == 0;
    }
    if (fd >= 0)
        close(fd);
    return taken;
}

HCDiskUse hcquota_folderUse(const std::string &folder) { return quota_measure(folder, -1); }

namespace {

// The processor time the calling thread has had.
std::chrono::steady_clock::duration quota_threadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                                          std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace

HCRunWatch::HCRunWatch(const std::string &folder, std::function<bool(const HCDiskUse &)> judge)
    : folder_(folder), judge_(std::move(judge))
{
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        thread_ = std::thread([this] { watch(); });
    } catch (...) {
        close(stopFd_);
        throw;
    }
}

HCRunWatch::~HCRunWatch()
{
    const uint64_t one = 1;
    ssize_t n = write(stopFd_, &one, sizeof one);
    (void)n;
    thread_.join();
    close(stopFd_);
}

void HCRunWatch::watch()
{
    using Clock = std::chrono::steady_clock;
    // Without notifications (none to be had) the folder is measured at the
    // watch's pace alone.
    const int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    for (;;) {
        const Clock::duration began = quota_threadTime();
        if (judge_(quota_measure(folder_, notify)))
            break;
        // A large folder is measured less often: at most a fifth of the
        // time goes to measuring. What a measure cost is this thread's own
        // time, so that a measure the machine kept waiting does not keep
        // the next one waiting longer still.
        const auto took = quota_threadTime() - began;
        const auto rest = std::max<Clock::duration>(std::chrono::milliseconds(2), 4 * took);
        std::this_thread::sleep_for(rest);
        pollfd waits[2] = {{stopFd_, POLLIN, 0}, {notify, POLLIN, 0}};
        const int ready = poll(waits, notify >= 0 ? 2 : 1, HCQUOTA_WATCH_MS);
        if (ready > 0 && (waits[0].revents & POLLIN))
            break;
        if (notify >= 0 && (waits[1].revents & POLLIN)) {
            char events[4096];
            while (read(notify, events, sizeof events) > 0) {
            }
        }
    }
    if (notify >= 0)
        close(notify);
}
