/* hcfence.h - the kernel's fence around a job's thread (Landlock): what the
 * thread may still open once it has restricted itself, and whether it may
 * open TCP connections. A restriction binds the calling thread and the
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

/* Forbids the calling thread to connect or bind TCP sockets. 0, 1 when the
 * kernel cannot fence the network (nothing changed), -1 failed. */
int hcfence_network();

#endif
