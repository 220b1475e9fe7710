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

/* Forbids the calling thread to change the mode, owner or access lists of
 * any file (chmod, fchmod, fchmodat, fchmodat2, chown, fchown, lchown,
 * fchownat, and setting or removing extended attributes), by a seccomp
 * filter on that thread alone; the call fails with EPERM. 0, 1 when the
 * kernel offers no filter (nothing changed), -1 failed. */
int hcfence_calls();

/* Forbids the calling thread datagrams: a socket of any type but a stream
 * (so no UDP, raw or packet socket), and sendto() with an address, by a
 * seccomp filter on that thread alone. 0, 1 when the kernel offers no
 * filter, -1 failed. */
int hcfence_datagrams();

/* Forbids the calling thread to connect or bind TCP sockets (Landlock 4
 * on). 0, 1 when the kernel cannot fence TCP (nothing changed), -1 failed. */
int hcfence_tcp();

/* The network as a whole: hcfence_tcp() and hcfence_datagrams(). 0 when
 * either applied, 1 when neither could, -1 failed. */
int hcfence_network();

#endif
