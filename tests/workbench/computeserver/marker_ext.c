/* A library whose loading leaves a mark: its constructor makes the empty
 * file "<the library's path>.loaded". The database tests of the compute
 * server plant it where a hostile study asks a driver to load it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

__attribute__((constructor)) static void marker_loaded(void)
{
    Dl_info info;
    char path[4096];
    if (!dladdr((void *)marker_loaded, &info) || !info.dli_fname)
        return;
    if (snprintf(path, sizeof path, "%s.loaded", info.dli_fname) >= (int)sizeof path)
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0)
        close(fd);
}
