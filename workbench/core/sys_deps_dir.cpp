/* sys_deps_dir.cpp - owns the portability layer's directories and paths:
 * directory searches (DirSearch), directory creation and recursive
 * deletion, path joining, splitting and resolving, and the current
 * directory kept per thread.
 *
 * Each thread may hold a block of SYS_DEPS_MAX_PATH bytes with its own
 * current directory; a thread without one (or with an empty one) resolves
 * relative paths against the process's current directory.
 */
#include "sys_deps.h"
#include "sys_deps_root.h"

#include "hcerror.h"
#include "hcmem.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

struct DirSearch {
    uint32_t tag; /* "Srch" while open */
    DIR *handle;
    char pattern[SYS_DEPS_MAX_PATH]; /* the name part of the pattern */
};

namespace {

/* The thread's directory block; freed by sys_deps_thread_End or, at the
 * latest, when the thread ends. */
struct ThreadDir {
    char *block = nullptr;
    ~ThreadDir()
    {
        if (block) hcFree(block);
    }
};
thread_local ThreadDir thread_dir;

bool dir_is_sep(char c) { return c == '/' || c == '\\'; }

void dir_log(long code, long callId, long detail, const char *text = nullptr)
{
    hc_LogErrorCode(0, nullptr, code, callId, detail, text);
}

/* Copies the process's current directory into out (SYS_DEPS_MAX_PATH). */
void dir_process_cwd(char *out)
{
    if (!getcwd(out, SYS_DEPS_MAX_PATH)) out[0] = '\0';
}

bool dir_search_valid(const DirSearch *search)
{
    return search && hcMemIsLive(search) && search->tag == SYS_DEPS_SEARCH_TAG && search->handle;
}

/* Next name of the open search that matches its pattern. */
bool dir_search_step(DirSearch *search, char *name)
{
    bool all = strcmp(search->pattern, "*.*") == 0;
    while (struct dirent *entry = readdir(search->handle)) {
        if (all || fnmatch(search->pattern, entry->d_name, 0) == 0) {
            snprintf(name, SYS_DEPS_MAX_PATH, "%s", entry->d_name);
            return true;
        }
    }
    return false;
}

/* The entry is a directory in its own right (a link to one is not). */
bool dir_is_real_dir(const char *path)
{
    struct stat st;
    return sys_deps_root_Lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

short sys_deps_path_Resolve(const char *path, char *out)
{
    if (!path || !out) return -1;
    if (dir_is_sep(path[0])) {
        if (strlen(path) >= SYS_DEPS_MAX_PATH) {
            dir_log(HC_ERR_PATH_TOO_LONG, SYS_DEPS_ID_PATH_BUILD, 2, path);
            return -1;
        }
        strcpy(out, path);
        return 0;
    }
    /* Under a job root a relative path starts at the root. */
    if (const char *root = sys_deps_root_Folder())
        snprintf(out, SYS_DEPS_MAX_PATH, "%s", root);
    else if (thread_dir.block && thread_dir.block[0])
        strcpy(out, thread_dir.block);
    else
        dir_process_cwd(out);
    return sys_deps_path_Build(out, path);
}

short sys_deps_path_Build(char *dir, const char *name)
{
    if (!dir) {
        dir_log(HC_ERR_CLOSE, SYS_DEPS_ID_PATH_BUILD, 1);
        return -1;
    }
    size_t len = strlen(dir);
    bool sep = len > 0 && !dir_is_sep(dir[len - 1]);
    size_t add = (sep ? 1 : 0) + (name ? strlen(name) : 0);
    if (len + add >= SYS_DEPS_MAX_PATH) {
        dir_log(HC_ERR_PATH_TOO_LONG, SYS_DEPS_ID_PATH_BUILD, 2, name);
        return -1;
    }
    if (sep) dir[len++] = SYS_DEPS_PATH_SEP;
    dir[len] = '\0';
    if (name) strcpy(dir + len, name);
    return 0;
}

short sys_deps_path_Split(const char *path, char *dir, char *name)
{
    if (!path) {
        dir_log(HC_ERR_CLOSE, SYS_DEPS_ID_PATH_SPLIT, 1);
        return -1;
    }
    size_t len = strlen(path);
    size_t cut = 0; /* length of the directory part */
    for (size_t i = len; i > 1; i--) {
        if (dir_is_sep(path[i - 1])) {
            cut = i;
            break;
        }
    }
    if (len - cut >= SYS_DEPS_MAX_PATH || cut >= SYS_DEPS_MAX_PATH) {
        dir_log(HC_ERR_PATH_TOO_LONG, SYS_DEPS_ID_PATH_SPLIT, 2, path);
        return -1;
    }
    if (dir) {
        memcpy(dir, path, cut);
        dir[cut] = '\0';
    }
    if (name) strcpy(name, path + cut);
    return 0;
}

short sys_deps_thread_Start(void)
{
    if (!thread_dir.block) {
        thread_dir.block = static_cast<char *>(hcAlloc(SYS_DEPS_MAX_PATH));
        if (!thread_dir.block) return -1;
    }
    dir_process_cwd(thread_dir.block);
    return 0;
}

short sys_deps_thread_End(void)
{
    if (thread_dir.block) hcFree(thread_dir.block);
    thread_dir.block = nullptr;
    return 0;
}

short sys_deps_dir_Cwd(char *buffer, int length)
{
    if (!buffer || length <= 0) return -1;
    char cwd[SYS_DEPS_MAX_PATH];
    if (thread_dir.block && thread_dir.block[0])
        strcpy(cwd, thread_dir.block);
    else
        dir_process_cwd(cwd);
    snprintf(buffer, static_cast<size_t>(length), "%s", cwd);
    return 0;
}

short sys_deps_dir_Chdir(const char *path)
{
    if (!path) return -1;
    /* The block is made from the directory we are leaving, so that a
     * relative path is joined to it once. */
    if (!thread_dir.block && sys_deps_thread_Start() != 0) return -1;
    char target[SYS_DEPS_MAX_PATH];
    if (dir_is_sep(path[0])) {
        /* Cut short, the path could name another directory: refuse it. */
        if (strlen(path) >= SYS_DEPS_MAX_PATH) {
            dir_log(HC_ERR_PATH_TOO_LONG, SYS_DEPS_ID_PATH_BUILD, 2, path);
            return -1;
        }
        strcpy(target, path);
    } else {
        strcpy(target, thread_dir.block);
        if (sys_deps_path_Build(target, path) != 0) return -1;
    }
    int changed = chdir(target);
    strcpy(thread_dir.block, target);
    return changed == 0 ? 0 : -1;
}

short sys_deps_dir_First(DirSearch **search, const char *pattern, char *name)
{
    if (search) *search = nullptr;
    if (!search || !pattern || !pattern[0] || !name) {
        dir_log(HC_ERR_NULL_ARG, SYS_DEPS_ID_SEARCH, 1);
        return -1;
    }
    char resolved[SYS_DEPS_MAX_PATH];
    char dir[SYS_DEPS_MAX_PATH];
    char part[SYS_DEPS_MAX_PATH];
    if (sys_deps_path_Resolve(pattern, resolved) != 0 ||
        sys_deps_path_Split(resolved, dir, part) != 0)
        return -1;
    DirSearch *s = static_cast<DirSearch *>(hcAlloc(sizeof(DirSearch)));
    if (!s) {
        dir_log(HC_ERR_NO_MEMORY, SYS_DEPS_ID_SEARCH, 6);
        return -1;
    }
    s->handle = sys_deps_root_OpenDir(dir[0] ? dir : "/");
    snprintf(s->pattern, sizeof s->pattern, "%s", part);
    s->tag = SYS_DEPS_SEARCH_TAG;
    if (!s->handle || !dir_search_step(s, name)) {
        if (s->handle) closedir(s->handle);
        hcFree(s);
        return -1;
    }
    *search = s;
    return 0;
}

short sys_deps_dir_Next(DirSearch *search, char *name)
{
    if (!dir_search_valid(search) || !name) return -1;
    return dir_search_step(search, name) ? 0 : -1;
}

short sys_deps_dir_Close(DirSearch *search)
{
    if (!dir_search_valid(search)) {
        dir_log(HC_ERR_NULL_ARG, SYS_DEPS_ID_SEARCH_CLOSE, 1);
        return -1;
    }
    closedir(search->handle);
    search->handle = nullptr;
    search->tag = 0;
    hcFree(search);
    return 0;
}

short sys_deps_dir_Create(const char *path)
{
    char resolved[SYS_DEPS_MAX_PATH];
    if (!path || sys_deps_path_Resolve(path, resolved) != 0 || sys_deps_root_Mkdir(resolved, 0777) != 0) {
        dir_log(HC_ERR_OPEN, SYS_DEPS_ID_DIR_CREATE, 1, path);
        return -1;
    }
    return 0;
}

short _sys_deps_dir_RecurseDelete(const char *path, int flag)
{
    char dir[SYS_DEPS_MAX_PATH];
    if (!path || sys_deps_path_Resolve(path, dir) != 0) return -1;
    char pattern[SYS_DEPS_MAX_PATH];
    strcpy(pattern, dir);
    /* Names are gathered first so that deleting never disturbs the search. */
    std::vector<std::string> names;
    DirSearch *search = nullptr;
    char name[SYS_DEPS_MAX_PATH];
    bool gathered = true;
    if (sys_deps_path_Build(pattern, "*.*") == 0 &&
        sys_deps_dir_First(&search, pattern, name) == 0) {
        try {
            do {
                if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) names.push_back(name);
            } while (sys_deps_dir_Next(search, name) == 0);
        } catch (const std::bad_alloc &) {
            gathered = false;
        }
        sys_deps_dir_Close(search);
    }
    if (!gathered) {
        dir_log(HC_ERR_NO_MEMORY, SYS_DEPS_ID_RECURSE_DELETE, 0, dir);
        return -1;
    }
    for (const std::string &n : names) {
        char entry[SYS_DEPS_MAX_PATH];
        strcpy(entry, dir);
        if (sys_deps_path_Build(entry, n.c_str()) != 0) continue;
        /* Links are removed as files: what they point to is not ours. */
        if (dir_is_real_dir(entry))
            sys_deps_dir_Delete(entry);
        else
            sys_deps_root_Unlink(entry);
    }
    if (flag == 1 && sys_deps_root_Rmdir(dir) != 0) {
        dir_log(HC_ERR_CLOSE, SYS_DEPS_ID_RECURSE_DELETE, 1, dir);
        return -1;
    }
    return 0;
}

short sys_deps_dir_Delete(const char *path) { return _sys_deps_dir_RecurseDelete(path, 1); }

short sys_deps_dir_Clean(const char *path) { return _sys_deps_dir_RecurseDelete(path, 0); }
