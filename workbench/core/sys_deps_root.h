/* sys_deps_root.h - the portability layer's job root (sys_deps_root.cpp).
 *
 * While a thread holds a job root, every file this layer (and the code
 * above it that asks these functions) opens, creates, renames, removes,
 * lists or examines is reached through a descriptor of the root folder and
 * cannot leave it, whatever the path says: a relative path starts at the
 * root, an absolute one must name a place beneath it, no step may be "..",
 * and no link is followed. What would leave the root fails with EXDEV (a
 * link with ELOOP). Without a root, the calls behave as the plain system
 * calls do. The root belongs to the calling thread alone.
 */
#ifndef SYS_DEPS_ROOT_H
#define SYS_DEPS_ROOT_H

#include <stdio.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

/* Opens the folder and makes it the thread's root; 0, or -1 when it cannot
 * be opened as a folder (the thread then has no root). */
short sys_deps_root_Enter(const char *folder);
void sys_deps_root_Leave(void);
/* The root's folder as entered (no final "/"), or null without one. */
const char *sys_deps_root_Folder(void);
/* Descriptor calls; -1 with errno on failure, as the system calls. */
int sys_deps_root_Open(const char *path, int oflags, mode_t mode);
FILE *sys_deps_root_Fopen(const char *path, const char *mode);
DIR *sys_deps_root_OpenDir(const char *path);
int sys_deps_root_Stat(const char *path, struct stat *st);  /* follows a last link outside a root */
int sys_deps_root_Lstat(const char *path, struct stat *st);
int sys_deps_root_Rename(const char *oldPath, const char *newPath);
int sys_deps_root_Unlink(const char *path);
int sys_deps_root_Mkdir(const char *path, mode_t mode);
int sys_deps_root_Rmdir(const char *path);
/* 0 when path (absolute, or relative to folder) names a place beneath the
 * folder that the root's rules would let a job reach: no ".." step, no link
 * on the part that exists; else -1. Needs no root of the thread. */
int sys_deps_root_Inside(const char *folder, const char *path);
/* For tests: 1 makes the calls walk the path step by step as they do where
 * the kernel lacks openat2; 0 returns to openat2. */
void sys_deps_root_Stepwise(int on);

#endif
