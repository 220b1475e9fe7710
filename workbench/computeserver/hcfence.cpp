// The kernel's fence around a job's thread (see hcfence.h).
#include "hcfence.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's structures, spelled here so that older headers do not limit
// what a newer kernel offers.
struct FenceRuleset {
    uint64_t handledFs;
    uint64_t handledNet;
    uint64_t scoped;
};
struct __attribute__((packed)) FencePathRule {
    uint64_t allowed;
    int32_t parentFd;
};

struct FenceNetRule {
    uint64_t allowed;
    uint64_t port;
};

const uint32_t FENCE_CREATE_VERSION = 1u << 0;
const int FENCE_RULE_PATH = 1;
const int FENCE_RULE_NET_PORT = 2;

enum : uint64_t {
    FS_EXECUTE = 1ull << 0,
    FS_WRITE_FILE = 1ull << 1,
    FS_READ_FILE = 1ull << 2,
    FS_READ_DIR = 1ull << 3,
    FS_REMOVE_DIR = 1ull << 4,
    FS_REMOVE_FILE = 1ull << 5,
    FS_MAKE_DIR = 1ull << 7,
    FS_MAKE_REG = 1ull << 8,
    FS_REFER = 1ull << 13,
    FS_TRUNCATE = 1ull << 14,
    NET_BIND_TCP = 1ull << 0,
    NET_CONNECT_TCP = 1ull << 1,
    // What a fenced thread may not reach outside its fence (version 6 on):
    // abstract unix sockets, and other processes by signals.
    SCOPE_ABSTRACT_UNIX = 1ull << 0,
    SCOPE_SIGNAL = 1ull << 1,
};

// Every file right the kernel of that version knows (special files and
// links included, so that none of them can be made).
uint64_t fence_handledFs(int version)
{
    uint64_t all = (1ull << 13) - 1;
    if (version >= 2)
        all |= FS_REFER;
    if (version >= 3)
        all |= FS_TRUNCATE;
    return all;
}

int fence_ruleset(const FenceRuleset &attr, size_t size)
{
    return static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
}

// Adds a rule for path with the rights that suit what it is (a file takes
// file rights only); a path that does not exist is skipped.
bool fence_allow(int ruleset, const std::string &path, uint64_t rights, uint64_t handled)
{
    int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        rights &= FS_EXECUTE | FS_WRITE_FILE | FS_READ_FILE | FS_TRUNCATE;
    FencePathRule rule{rights & handled, fd};
    long rc = syscall(SYS_landlock_add_rule, ruleset, FENCE_RULE_PATH, &rule, 0);
    close(fd);
    return rc == 0;
}

int fence_restrict(int ruleset)
{
    // A thread may restrict itself only once it can gain no privileges.
    bool ok = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return ok ? 0 : -1;
}

} // namespace

int hcfence_version()
{
    long v = syscall(SYS_landlock_create_ruleset, nullptr, 0, FENCE_CREATE_VERSION);
    return v > 0 ? static_cast<int>(v) : 0;
}

int hcfence_files(const std::string &folder, const std::vector<std::string> &readable,
                  const std::vector<std::string> &writable, const std::vector<std::string> &working)
{
    int version = hcfence_version();
    if (version == 0)
        return 1;
    uint64_t handled = fence_handledFs(version);
    FenceRuleset attr{handled, 0, 0};
    size_t size = sizeof attr.handledFs;
    if (version >= 6) {
        attr.scoped = SCOPE_ABSTRACT_UNIX | SCOPE_SIGNAL;
        size = sizeof attr;
    }
    int ruleset = fence_ruleset(attr, size);
    if (ruleset < 0)
        return -1;
    const uint64_t reading = FS_EXECUTE | FS_READ_FILE | FS_READ_DIR;
    const uint64_t workingRights = FS_WRITE_FILE | FS_READ_FILE | FS_READ_DIR | FS_REMOVE_DIR | FS_REMOVE_FILE |
                             FS_MAKE_DIR | FS_MAKE_REG | FS_REFER | FS_TRUNCATE;
    // What the C and C++ libraries, the ODBC driver manager and its drivers
    // (loaded when first asked for) read. Of /proc only the one file the C
    // library's allocator asks about its threads' heaps: never a file of
    // the process (its environment, memory, maps) or of another one.
    static const char *const system[] = {
        "/usr", "/lib", "/lib64", "/lib32", "/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
        "/etc/localtime", "/etc/timezone", "/etc/locale.alias", "/etc/nsswitch.conf", "/etc/passwd", "/etc/group",
        "/etc/hosts", "/etc/host.conf", "/etc/resolv.conf", "/etc/gai.conf", "/etc/services", "/etc/ssl/certs", "/etc/ssl/openssl.cnf",
        "/etc/odbc.ini", "/etc/odbcinst.ini", "/etc/ODBCDataSources", "/etc/unixODBC", "/proc/sys/vm/overcommit_memory",
        "/sys/devices/system/cpu", "/dev/urandom", "/dev/random",
    };
    bool ok = fence_allow(ruleset, folder, workingRights, handled);
    for (const std::string &path : working)
        ok = ok && fence_allow(ruleset, path, workingRights, handled);
    for (const char *path : system)
        ok = ok && fence_allow(ruleset, path, reading, handled);
    for (const std::string &path : readable)
        ok = ok && fence_allow(ruleset, path, reading, handled);
    for (const std::string &path : writable)
        ok = ok && fence_allow(ruleset, path, FS_WRITE_FILE, handled);
    ok = ok && fence_allow(ruleset, "/dev/null", FS_READ_FILE | FS_WRITE_FILE, handled);
    if (!ok) {
        close(ruleset);
        return -1;
    }
    return fence_restrict(ruleset);
}

int hcfence_tcpPorts(const std::vector<long> &ports)
{
    // TCP is fenced from version 4 on.
    if (hcfence_version() < 4)
        return 1;
    FenceRuleset attr{0, NET_BIND_TCP | NET_CONNECT_TCP, 0};
    int ruleset = fence_ruleset(attr, offsetof(FenceRuleset, scoped));
    if (ruleset < 0)
        return -1;
    for (long port : ports) {
        FenceNetRule rule{NET_CONNECT_TCP, static_cast<uint64_t>(port)};
        if (port <= 0 || port > 65535 || syscall(SYS_landlock_add_rule, ruleset, FENCE_RULE_NET_PORT, &rule, 0) != 0) {
            close(ruleset);
            return -1;
        }
    }
    return fence_restrict(ruleset);
}

// TCP is fenced from version 4 on: no port at all.
int hcfence_tcp() { return hcfence_tcpPorts({}); }

int hcfence_scopes() { return hcfence_version() >= 6 ? 0 : 1; }

int hcfence_network()
{
    const int tcp = hcfence_tcp();
    if (tcp < 0)
        return -1;
    const int datagrams = hcfence_datagrams();
    if (datagrams < 0)
        return -1;
    const int connects = hcfence_noConnect();
    if (connects < 0)
        return -1;
    return tcp == 0 || datagrams == 0 || connects == 0 ? 0 : 1;
}

int hcfence_descriptors()
{
    // A table of its own with nothing past the standard three, in one call
    // where the kernel has it (5.9 on); else unshared, then emptied.
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_UNSHARE) != 0) {
        if (errno != ENOSYS && errno != EINVAL)
            return -1;
        if (unshare(CLONE_FILES) != 0)
            return errno == EINVAL || errno == ENOSYS ? 1 : -1;
        struct rlimit most;
        const rlim_t last = getrlimit(RLIMIT_NOFILE, &most) == 0 && most.rlim_cur != RLIM_INFINITY
                                ? most.rlim_cur
                                : 65536;
        for (rlim_t fd = 3; fd < last; ++fd)
            close(static_cast<int>(fd));
    }
    // The standard three stay, unless one of them is a socket (a server
    // started with one there).
    for (int fd = 0; fd < 3; ++fd) {
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0)
            return -1;
        const bool ok = null == fd || dup2(null, fd) == fd;
        if (null != fd)
            close(null);
        if (!ok)
            return -1;
    }
    return 0;
}
