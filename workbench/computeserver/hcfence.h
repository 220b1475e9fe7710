/* hcfence.h - the kernel's fence around a job's thread (Landlock, and a
 * seccomp filter): what the thread may still open once it has restricted
 * itself, whom it may signal, which calls it may make, and whether it may
 * open TCP connections or send datagrams. A restriction binds the calling thread and the
 * threads it starts from then on, never the rest of the process, and it
 * cannot be lifted: the server restricts the thread of one run, which ends
 * with the run.
 */
#ifndef HCFENCE_H
#define HCFENCE_H

#include <string>
#include <vector>

/* The kernel's Landlock version; 0 when it offers none (or has it off). */
int hcfence_version();

/* Restricts the calling thread's files: everything beneath folder and
 * beneath each of the working folders (those of the server's own database
 * files); reading (and loading libraries from) the system folders its
 * libraries and drivers need and the readable paths; appending to the
 * writable files (the server's logs, opened by name at each line). Paths
 * that do not exist are left out. 0 restricted, 1 when the kernel offers no
 * fence (nothing changed), -1 when it failed (the caller must not go on). */
int hcfence_files(const std::string &folder, const std::vector<std::string> &readable,
                  const std::vector<std::string> &writable, const std::vector<std::string> &working = {});

/* From Landlock 6 on, the same restriction also scopes the thread: it can
 * neither signal a process (nor a thread of another process) outside its
 * fence nor reach an abstract unix socket made outside it. 0 when the
 * kernel scopes so, 1 when it cannot. */
int hcfence_scopes();

/* Forbids the calling thread, by a seccomp filter on that thread alone
 * (a refused call fails with EPERM unless said otherwise):
 *   - to change the mode, owner or access lists of any file (chmod,
 *     fchmod, fchmodat, fchmodat2, chown, fchown, lchown, fchownat, and
 *     setting or removing extended attributes);
 *   - the kernel's asynchronous rings (io_uring_setup, io_uring_enter,
 *     io_uring_register), whose work no filter sees;
 *   - other processes: fork, vfork, execve, execveat, and clone without
 *     CLONE_THREAD; clone3 fails with ENOSYS, so the C library starts its
 *     threads through clone;
 *   - descriptors of the server: accept and accept4, pidfd_getfd;
 *   - files or folders made with the set-user, set-group or sticky bit
 *     (open, openat, creat with O_CREAT or O_TMPFILE, mkdir, mkdirat),
 *     and mknod, mknodat; openat2 fails with ENOSYS;
 *   - sockets but TCP and UDP over IPv4 and IPv6 (no multipath TCP, SCTP,
 *     VSOCK, netlink, raw or packet socket) and, when localSockets, local
 *     stream sockets; socket pairs of the local kind only;
 *   - without datagrams, also UDP sockets, sendto() with an address, and
 *     sendmsg() or sendmmsg() opening a TCP connection (MSG_FASTOPEN): a
 *     thread whose connect() another process makes (hcgate.h) then sends
 *     nothing that did not go through it.
 * 0, 1 when the kernel offers no filter (nothing changed), -1 failed. */
int hcfence_calls(bool localSockets = false, bool datagrams = true);

/* Allows the calling thread (and the threads it starts from then on) only
 * the calls a job makes, by a seccomp filter: reading and writing files and
 * sockets, the allocator, threads, time, signals to its own process, its
 * name and limits (read only); everything else fails with EPERM: other
 * processes, roots, working folders, mounts, namespaces, the kernel's
 * programs, keys, clocks and rings, tracing, ... Meant for a job's process
 * of its own, with hcfence_calls() beside it for the arguments of the calls
 * allowed. 0, 1 when the kernel offers no filter, -1 failed. */
int hcfence_allowlist();

/* Gives the calling thread a descriptor table of its own (the process's
 * other threads keep theirs), holding only the standard input, output and
 * error, a socket among them replaced by /dev/null: the server's listener,
 * its clients' connections and the other runs' files are out of the
 * thread's reach. The threads it starts from then on share its table. 0,
 * 1 when the kernel cannot (nothing changed), -1 failed. */
int hcfence_descriptors();

/* Forbids the calling thread datagrams and sockets but TCP: a socket of
 * any other kind (UDP, local, raw, packet, multipath TCP), and sendto()
 * with an address, by a seccomp filter on that thread alone. 0, 1 when
 * the kernel offers no filter, -1 failed. */
int hcfence_datagrams();

/* Refuses every connect() of the calling thread with EACCES, by a seccomp
 * filter, whoever would have made it (over a connect() another process
 * makes for the thread, see hcgate.h). 0, 1 when the kernel offers no
 * filter, -1 failed. */
int hcfence_noConnect();

/* Hands every connect() of the calling thread (and of the threads it starts
 * from then on) to another process, by a seccomp filter with a listener
 * (user notification): the listener's descriptor, which the caller must
 * give away and close; -1 when the kernel offers none or it failed (errno),
 * nothing changed. */
int hcfence_connectListener();

/* Forbids the calling thread to connect or bind TCP sockets (Landlock 4
 * on). 0, 1 when the kernel cannot fence TCP (nothing changed), -1 failed. */
int hcfence_tcp();

/* Lets the calling thread connect TCP sockets to the ports given only, and
 * bind none (Landlock 4 on); a port out of 1-65535 fails. 0, 1 when the
 * kernel cannot fence TCP (nothing changed), -1 failed. */
int hcfence_tcpPorts(const std::vector<long> &ports);

/* The network as a whole: hcfence_tcp(), hcfence_datagrams() and
 * hcfence_noConnect(). 0 when any applied, 1 when none could, -1 failed. */
int hcfence_network();

#endif
