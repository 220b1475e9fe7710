// The system calls a job's thread may not make (see hcfence.h): a seccomp
// filter installed on the calling thread alone (no TSYNC), so the server's
// other threads keep every call. A refused call fails with EPERM.
#include "hcfence.h"

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/stat.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
const unsigned FILTER_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
const unsigned FILTER_ARCH = AUDIT_ARCH_AARCH64;
#else
const unsigned FILTER_ARCH = 0;
#endif

const unsigned FILTER_NR = offsetof(struct seccomp_data, nr);
const unsigned FILTER_ARCH_AT = offsetof(struct seccomp_data, arch);
// The low 32 bits of an argument (little-endian).
unsigned filter_arg(int n) { return static_cast<unsigned>(offsetof(struct seccomp_data, args) + 8 * n); }

struct FilterProgram {
    std::vector<sock_filter> code;
    void load(unsigned at) { code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at)); }
    void ret(unsigned value) { code.push_back(BPF_STMT(BPF_RET | BPF_K, value)); }
    // Refuses the call nr outright.
    void refuse(long nr)
    {
        load(FILTER_NR);
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
        ret(SECCOMP_RET_ERRNO | EPERM);
    }
    // Starts the program: calls of another architecture (or of the x32
    // numbering) are refused, as the numbers below are this one's.
    void begin()
    {
        load(FILTER_ARCH_AT);
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FILTER_ARCH, 1, 0));
        ret(SECCOMP_RET_ERRNO | EPERM);
#if defined(__x86_64__)
        load(FILTER_NR);
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
        ret(SECCOMP_RET_ERRNO | EPERM);
#endif
    }
    // 0 installed, 1 when the kernel offers no filter, -1 failed; with
    // SECCOMP_FILTER_FLAG_NEW_LISTENER in flags, the listener's descriptor
    // goes to *listener.
    int install(unsigned flags = 0, int *listener = nullptr)
    {
        ret(SECCOMP_RET_ALLOW);
        sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
        // A thread may filter itself only once it can gain no privileges.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
            return -1;
        const long rc = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
        if (rc >= 0) {
            if (listener)
                *listener = static_cast<int>(rc);
            return 0;
        }
        return errno == EINVAL || errno == ENOSYS ? 1 : -1;
    }
};

} // namespace

namespace {

// A rule for one call: what it returns, or checks of its arguments; each
// block ends with a return of its own.
struct FilterBlock {
    std::vector<sock_filter> code;
    void load(int arg) { code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, filter_arg(arg))); }
    void ret(unsigned value) { code.push_back(BPF_STMT(BPF_RET | BPF_K, value)); }
};

const unsigned FILTER_REFUSE = SECCOMP_RET_ERRNO | EPERM;
const unsigned FILTER_ABSENT = SECCOMP_RET_ERRNO | ENOSYS;

void filter_when(FilterProgram &p, long nr, const FilterBlock &block)
{
    p.load(FILTER_NR);
    p.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0,
                              static_cast<unsigned char>(block.code.size())));
    p.code.insert(p.code.end(), block.code.begin(), block.code.end());
}

void filter_answer(FilterProgram &p, long nr, unsigned value)
{
    FilterBlock b;
    b.ret(value);
    filter_when(p, nr, b);
}

// A call that creates a file or folder: refused when the mode it asks
// for (argument modeArg) holds the set-user, set-group or sticky bit; with
// flagsArg not negative, only when the flags create (O_CREAT, O_TMPFILE).
void filter_creation(FilterProgram &p, long nr, int flagsArg, int modeArg)
{
    FilterBlock b;
    if (flagsArg >= 0) {
        b.load(flagsArg);
        b.code.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, O_CREAT | (O_TMPFILE & ~O_DIRECTORY)));
        b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 3, 0));
    }
    b.load(modeArg);
    b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, S_ISUID | S_ISGID | S_ISVTX, 0, 1));
    b.ret(FILTER_REFUSE);
    b.ret(SECCOMP_RET_ALLOW);
    filter_when(p, nr, b);
}

// A socket of one family and type, with any of the protocols.
struct FilterSocketKind {
    unsigned family;
    unsigned type;
    std::vector<unsigned> protocols;
};

// socket(): only the kinds given; any other is refused.
void filter_sockets(FilterProgram &p, const std::vector<FilterSocketKind> &kinds)
{
    FilterBlock b;
    std::vector<size_t> allowJumps; // the protocols' jumps, to the allowing return
    for (const FilterSocketKind &k : kinds) {
        const size_t length = 6 + k.protocols.size();
        b.load(0);
        b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k.family, 0, static_cast<unsigned char>(length - 2)));
        b.load(1);
        b.code.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf)); // the type without its flags
        b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k.type, 0, static_cast<unsigned char>(length - 5)));
        b.load(2);
        for (unsigned protocol : k.protocols) {
            allowJumps.push_back(b.code.size());
            b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, protocol, 0, 0));
        }
    }
    b.ret(FILTER_REFUSE);
    const size_t allow = b.code.size();
    b.ret(SECCOMP_RET_ALLOW);
    for (size_t at : allowJumps)
        b.code[at].jt = static_cast<unsigned char>(allow - at - 1);
    filter_when(p, SYS_socket, b);
    // A connected pair reaches no one else: of the local kind only.
    FilterBlock pair;
    pair.load(0);
    pair.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 1, 0));
    pair.ret(FILTER_REFUSE);
    pair.ret(SECCOMP_RET_ALLOW);
    filter_when(p, SYS_socketpair, pair);
}

// The call is allowed only with argument arg null (all of its 64 bits).
FilterBlock filter_nullOnly(int arg)
{
    FilterBlock b;
    b.load(arg);
    b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3));
    b.code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, filter_arg(arg) + 4));
    b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1));
    b.ret(SECCOMP_RET_ALLOW);
    b.ret(FILTER_REFUSE);
    return b;
}

// sendto() with an address (a datagram to wherever the call names, or a
// TCP connection opened with its first data), and sendmsg() or sendmmsg()
// asking for such a connection (MSG_FASTOPEN).
void filter_addressedSends(FilterProgram &p)
{
    filter_when(p, SYS_sendto, filter_nullOnly(4));
    for (const auto &[nr, flagsArg] : {std::pair<long, int>{SYS_sendmsg, 2}, std::pair<long, int>{SYS_sendmmsg, 3}}) {
        FilterBlock b;
        b.load(flagsArg);
        b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, MSG_FASTOPEN, 0, 1));
        b.ret(FILTER_REFUSE);
        b.ret(SECCOMP_RET_ALLOW);
        filter_when(p, nr, b);
    }
}

} // namespace

int hcfence_calls(bool localSockets, bool datagrams)
{
    if (FILTER_ARCH == 0)
        return 1;
    FilterProgram p;
    p.begin();
    // Modes, owners and access lists (extended attributes) of files.
    for (long nr : {
#ifdef SYS_chmod
             static_cast<long>(SYS_chmod),
#endif
#ifdef SYS_chown
             static_cast<long>(SYS_chown),
#endif
#ifdef SYS_lchown
             static_cast<long>(SYS_lchown),
#endif
#ifdef SYS_fchmodat2
             static_cast<long>(SYS_fchmodat2),
#else
             452L,
#endif
             static_cast<long>(SYS_fchmod), static_cast<long>(SYS_fchmodat), static_cast<long>(SYS_fchown),
             static_cast<long>(SYS_fchownat), static_cast<long>(SYS_setxattr), static_cast<long>(SYS_lsetxattr),
             static_cast<long>(SYS_fsetxattr), static_cast<long>(SYS_removexattr),
             static_cast<long>(SYS_lremovexattr), static_cast<long>(SYS_fremovexattr),
#ifdef SYS_setxattrat
             static_cast<long>(SYS_setxattrat), static_cast<long>(SYS_removexattrat),
#else
             463L, 466L,
#endif
         })
        p.refuse(nr);
    // Calls whose work the filter cannot see: the kernel's asynchronous
    // rings (opening files, sockets, attributes without these calls).
    for (long nr : {static_cast<long>(SYS_io_uring_setup), static_cast<long>(SYS_io_uring_enter),
                    static_cast<long>(SYS_io_uring_register)})
        p.refuse(nr);
    // No other process: no fork, no exec (which would replace the server),
    // and clone only for threads of this one. clone3 keeps its flags in
    // memory, where the filter cannot read them: it is absent, so the C
    // library falls back on clone.
#ifdef SYS_fork
    p.refuse(SYS_fork);
#endif
#ifdef SYS_vfork
    p.refuse(SYS_vfork);
#endif
    p.refuse(SYS_execve);
    p.refuse(SYS_execveat);
    {
        FilterBlock clone;
        clone.load(0);
        clone.code.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
        clone.ret(SECCOMP_RET_ALLOW);
        clone.ret(FILTER_REFUSE);
        filter_when(p, SYS_clone, clone);
    }
#ifdef SYS_clone3
    filter_answer(p, SYS_clone3, FILTER_ABSENT);
#else
    filter_answer(p, 435L, FILTER_ABSENT);
#endif
    // The server's descriptors: no connection taken from a listener, and
    // no descriptor taken from the process through a descriptor of it.
    p.refuse(SYS_accept);
    p.refuse(SYS_accept4);
#ifdef SYS_pidfd_getfd
    p.refuse(SYS_pidfd_getfd);
#else
    p.refuse(438L);
#endif
    // Files are made without the set-user, set-group and sticky bits, and
    // nothing but files and folders is made. openat2 keeps its mode in
    // memory: it is absent (the C library opens through openat).
#ifdef SYS_open
    filter_creation(p, SYS_open, 1, 2);
#endif
#ifdef SYS_creat
    filter_creation(p, SYS_creat, -1, 1);
#endif
#ifdef SYS_mkdir
    filter_creation(p, SYS_mkdir, -1, 1);
#endif
#ifdef SYS_mknod
    p.refuse(SYS_mknod);
#endif
    filter_creation(p, SYS_openat, 2, 3);
    filter_creation(p, SYS_mkdirat, -1, 2);
    p.refuse(SYS_mknodat);
#ifdef SYS_openat2
    filter_answer(p, SYS_openat2, FILTER_ABSENT);
#else
    filter_answer(p, 437L, FILTER_ABSENT);
#endif
    // Sockets of the kinds a database source needs: TCP over IPv4 and IPv6
    // (not multipath TCP nor SCTP), UDP for name look-ups unless datagrams
    // are refused, and local stream sockets when a source reaches its
    // server through one.
    std::vector<FilterSocketKind> kinds = {
        {AF_INET, SOCK_STREAM, {0, IPPROTO_TCP}},
        {AF_INET6, SOCK_STREAM, {0, IPPROTO_TCP}},
    };
    if (datagrams) {
        kinds.push_back({AF_INET, SOCK_DGRAM, {0, IPPROTO_UDP}});
        kinds.push_back({AF_INET6, SOCK_DGRAM, {0, IPPROTO_UDP}});
    } else {
        filter_addressedSends(p);
    }
    if (localSockets)
        kinds.push_back({AF_UNIX, SOCK_STREAM, {0}});
    filter_sockets(p, kinds);
    return p.install();
}

int hcfence_datagrams()
{
    if (FILTER_ARCH == 0)
        return 1;
    FilterProgram p;
    p.begin();
    // Only TCP sockets (which the network fence keeps from connecting);
    // no datagram, raw, packet or local socket.
    filter_sockets(p, {{AF_INET, SOCK_STREAM, {0, IPPROTO_TCP}}, {AF_INET6, SOCK_STREAM, {0, IPPROTO_TCP}}});
    filter_addressedSends(p);
    return p.install();
}

namespace {

// Every connect() answered so (a refusal, or handed to a listener).
int filter_connects(unsigned answer, unsigned flags, int *listener)
{
    if (FILTER_ARCH == 0)
        return 1;
    FilterProgram p;
    p.begin();
    filter_answer(p, SYS_connect, answer);
    return p.install(flags, listener);
}

} // namespace

int hcfence_noConnect() { return filter_connects(SECCOMP_RET_ERRNO | EACCES, 0, nullptr); }

int hcfence_connectListener()
{
    // Once the other process holds the call, only a fatal signal ends the
    // wait (Linux 5.19 on), so that a call it made is not told as cut
    // short; an older kernel without.
    int listener = -1;
    int rc = filter_connects(SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER | SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV, &listener);
    if (rc == 1)
        rc = filter_connects(SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER, &listener);
    return rc == 0 ? listener : -1;
}

namespace {

// The calls a job's process makes: its C and C++ libraries, the allocator,
// threads, files beneath its fence, the sockets of its data sources, time,
// and the sanitizers of the test build. Everything else is refused.
const long FILTER_ALLOWED[] = {
    SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_pread64, SYS_pwrite64, SYS_preadv, SYS_pwritev,
    SYS_preadv2, SYS_pwritev2, SYS_lseek, SYS_close, SYS_fstat, SYS_newfstatat, SYS_statx, SYS_statfs,
    SYS_fstatfs, SYS_openat, SYS_mkdirat, SYS_unlinkat, SYS_renameat, SYS_renameat2, SYS_getdents64,
    SYS_fcntl, SYS_flock, SYS_fsync, SYS_fdatasync, SYS_ftruncate, SYS_truncate, SYS_faccessat,
    SYS_faccessat2, SYS_readlinkat, SYS_getcwd, SYS_dup, SYS_dup3, SYS_pipe2,
    SYS_fadvise64, SYS_utimensat, SYS_getxattr, SYS_lgetxattr, SYS_fgetxattr, SYS_listxattr,
    SYS_llistxattr, SYS_flistxattr, SYS_copy_file_range, SYS_sendfile, SYS_splice,
    SYS_mmap, SYS_munmap, SYS_mprotect, SYS_mremap, SYS_madvise, SYS_brk, SYS_mincore, SYS_msync,
    SYS_futex, SYS_set_robust_list, SYS_get_robust_list, SYS_rseq, SYS_set_tid_address, SYS_clone,
    SYS_exit, SYS_exit_group, SYS_sched_yield, SYS_sched_getaffinity, SYS_getcpu,
    SYS_rt_sigaction, SYS_rt_sigprocmask, SYS_rt_sigreturn, SYS_rt_sigtimedwait, SYS_sigaltstack,
    SYS_restart_syscall, SYS_gettid, SYS_getpid, SYS_getppid, SYS_getuid, SYS_geteuid, SYS_getgid,
    SYS_getegid, SYS_getresuid, SYS_getresgid, SYS_getgroups, SYS_getpgrp, SYS_getrusage, SYS_times,
    SYS_clock_gettime, SYS_clock_getres, SYS_clock_nanosleep, SYS_nanosleep, SYS_gettimeofday,
    SYS_getrandom, SYS_uname, SYS_sysinfo, SYS_getrlimit, SYS_umask, SYS_membarrier,
    SYS_poll, SYS_ppoll, SYS_select, SYS_pselect6, SYS_epoll_create1, SYS_epoll_ctl, SYS_epoll_wait,
    SYS_epoll_pwait, SYS_eventfd2, SYS_timerfd_create, SYS_timerfd_settime, SYS_timerfd_gettime,
    SYS_socket, SYS_socketpair, SYS_connect, SYS_getsockopt, SYS_setsockopt, SYS_getsockname,
    SYS_getpeername, SYS_sendto, SYS_recvfrom, SYS_sendmsg, SYS_recvmsg, SYS_sendmmsg, SYS_recvmmsg,
    SYS_shutdown,
    // Landlock and seccomp: a job may only fence itself further.
    SYS_seccomp, SYS_landlock_create_ruleset, SYS_landlock_add_rule, SYS_landlock_restrict_self,
#ifdef SYS_open
    SYS_open, SYS_stat, SYS_lstat, SYS_access, SYS_readlink, SYS_mkdir, SYS_unlink, SYS_rmdir,
    SYS_rename, SYS_dup2, SYS_pipe, SYS_getdents, SYS_time, SYS_epoll_wait, SYS_epoll_create,
#endif
};

} // namespace

int hcfence_allowlist()
{
    if (FILTER_ARCH == 0)
        return 1;
    FilterProgram p;
    p.begin();
    // Calls whose arguments lie in memory, where no filter reads them, are
    // absent: the C library then falls back on clone and openat.
    filter_answer(p, SYS_clone3, FILTER_ABSENT);
    filter_answer(p, SYS_openat2, FILTER_ABSENT);
    const unsigned self = static_cast<unsigned>(getpid());
    // Signals to its own process only (abort, and the sanitizers' reports).
    for (long nr : {static_cast<long>(SYS_tgkill), static_cast<long>(SYS_kill)}) {
        FilterBlock b;
        b.load(0);
        b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, self, 0, 1));
        b.ret(SECCOMP_RET_ALLOW);
        b.ret(FILTER_REFUSE);
        filter_when(p, nr, b);
    }
    // Device controls, but not those that type into a terminal.
    {
        FilterBlock b;
        b.load(1);
        b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 1, 0));
        b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCLINUX, 0, 1));
        b.ret(FILTER_REFUSE);
        b.ret(SECCOMP_RET_ALLOW);
        filter_when(p, SYS_ioctl, b);
    }
    // Of the process's settings only its name and what it may read.
    {
        FilterBlock b;
        b.load(0);
        const unsigned options[] = {PR_SET_NAME, PR_GET_NAME, PR_GET_DUMPABLE, PR_GET_NO_NEW_PRIVS, PR_SET_NO_NEW_PRIVS,
                                   0x53564d41u};
        for (size_t i = 0; i < std::size(options); ++i)
            b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, options[i],
                                      static_cast<unsigned char>(std::size(options) - i), 0));
        b.ret(FILTER_REFUSE);
        b.ret(SECCOMP_RET_ALLOW);
        filter_when(p, SYS_prctl, b);
    }
    // Limits read, never set.
    {
        filter_when(p, SYS_prlimit64, filter_nullOnly(2));
    }
    // Its own niceness read (of no other process), never set.
    {
        FilterBlock b;
        b.load(1);
        b.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1));
        b.ret(SECCOMP_RET_ALLOW);
        b.ret(FILTER_REFUSE);
        filter_when(p, SYS_getpriority, b);
    }
    // Room for a file only as its size grows (mode 0): blocks set aside
    // beyond the size would take room that the quotas, which count the
    // size, do not see.
    filter_when(p, SYS_fallocate, filter_nullOnly(1));
    for (long nr : FILTER_ALLOWED) {
        p.load(FILTER_NR);
        p.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
        p.ret(SECCOMP_RET_ALLOW);
    }
    p.ret(FILTER_REFUSE);
    return p.install();
}
