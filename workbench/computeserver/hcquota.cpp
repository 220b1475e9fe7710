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
#include <system_error>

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

// Adds what the folder open as fd holds (fd is closed here); each folder
// walked is also watched through notify when it is not negative.
void quota_walk(int fd, int depth, HCDiskUse &use, int notify)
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
        if (S_ISREG(st.st_mode)) {
            // Blocks given beyond the size (allocated ahead) count too.
            const unsigned long long allocated = static_cast<unsigned long long>(st.st_blocks) * 512ull;
            quota_add(use, hcquota_fileBytes(std::max(static_cast<unsigned long long>(st.st_size), allocated)));
            continue;
        }
        quota_add(use, HCQUOTA_BLOCK);
        if (!S_ISDIR(st.st_mode))
            continue;
        if (depth + 1 >= HCQUOTA_DEPTH) {
            use.tooDeep = true;
            continue;
        }
        int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0)
            quota_walk(sub, depth + 1, use, notify);
    }
    closedir(d);
}

HCDiskUse quota_measure(const std::string &folder, int notify)
{
    HCDiskUse use;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        quota_walk(fd, 0, use, notify);
    return use;
}

} // namespace

HCDiskUse hcquota_folderUse(const std::string &folder) { return quota_measure(folder, -1); }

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
    auto lastTook = Clock::duration::zero();
    for (;;) {
        const auto began = Clock::now();
        if (judge_(quota_measure(folder_, notify)))
            break;
        lastTook = Clock::now() - began;
        // A large folder is measured less often: at most a fifth of the
        // time goes to measuring.
        const auto rest = std::max<Clock::duration>(std::chrono::milliseconds(2), 4 * lastTook);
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
