// The system calls a job's thread may not make (see hcfence.h): a seccomp
// filter installed on the calling thread alone (no TSYNC), so the server's
// other threads keep every call. A refused call fails with EPERM.
#include "hcfence.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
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
    int install()
    {
        ret(SECCOMP_RET_ALLOW);
        sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
        // A thread may filter itself only once it can gain no privileges.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
            return -1;
        if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0)
            return 0;
        return errno == EINVAL || errno == ENOSYS ? 1 : -1;
    }
};

} // namespace

int hcfence_calls()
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
    return p.install();
}

int hcfence_datagrams()
{
    if (FILTER_ARCH == 0)
        return 1;
    FilterProgram p;
    p.begin();
    // socket() and socketpair() of any type but a stream (datagrams, raw
    // and packet sockets); the type's flags (SOCK_CLOEXEC, ...) aside.
    for (long nr : {static_cast<long>(SYS_socket), static_cast<long>(SYS_socketpair)}) {
        p.load(FILTER_NR);
        p.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 5));
        p.load(filter_arg(1));
        p.code.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf));
        p.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_STREAM, 1, 0));
        p.ret(SECCOMP_RET_ERRNO | EPERM);
        p.ret(SECCOMP_RET_ALLOW);
    }
    // sendto() with an address: a datagram to wherever the call names.
    p.load(FILTER_NR);
    p.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(SYS_sendto), 0, 6));
    p.load(filter_arg(4));
    p.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3));
    p.load(filter_arg(4) + 4);
    p.code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1));
    p.ret(SECCOMP_RET_ALLOW);
    p.ret(SECCOMP_RET_ERRNO | EPERM);
    return p.install();
}
