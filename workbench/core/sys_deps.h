/* sys_deps.h - the core module's portability layer: buffered files,
 * directory searches, paths, the per-thread current directory, string and
 * number helpers, processes, time and hooks.
 *
 * Results are 16-bit status codes: 0 success, -1 failure, unless a function
 * says otherwise. Failures of the layer are written to the error log with
 * hc_LogErrorCode (hcerror.h); the error record itself is left alone, so a
 * caller that wants it filled records its own code.
 *
 * Paths: a path is absolute when it begins with "/" (or "\"); any other path
 * is joined to the calling thread's current directory. Paths hold at most
 * SYS_DEPS_MAX_PATH - 1 characters; buffers that receive a path hold
 * SYS_DEPS_MAX_PATH bytes. Longer results are refused with code 83.
 */
#ifndef SYS_DEPS_H
#define SYS_DEPS_H

#include <stdint.h>

#define SYS_DEPS_MAX_PATH 260
#define SYS_DEPS_PATH_SEP '/'
#define SYS_DEPS_PATH_SEP_STR "/"

/* ---- Files ------------------------------------------------------------- */

/* Open flags (may be combined). */
#define SYS_DEPS_FIO_CREATE 0x001     /* create or empty the file */
#define SYS_DEPS_FIO_MUST_EXIST 0x002 /* refuse (code 3) when missing */
#define SYS_DEPS_FIO_MUST_NOT_EXIST 0x004
#define SYS_DEPS_FIO_READ 0x008
#define SYS_DEPS_FIO_READWRITE 0x010
#define SYS_DEPS_FIO_WRITE 0x020 /* stored flags also get 0x018 */
#define SYS_DEPS_FIO_WRITE2 0x080
#define SYS_DEPS_FIO_EXCLUSIVE 0x100 /* no sharing with other opens */
#define SYS_DEPS_FIO_COMPRESSED 0x200 /* accepted, no effect here */
#define SYS_DEPS_FIO_MAPPED 0x400     /* accepted and dropped */

/* Seek origins. */
#define SYS_DEPS_SEEK_SET 256
#define SYS_DEPS_SEEK_CUR 512
#define SYS_DEPS_SEEK_END 1024

#define SYS_DEPS_FIO_BUFFER 4096
#define SYS_DEPS_RAWFILE_TAG 0x52617746u /* "RawF" */

/* Buffered file object; from sys_deps_fio_Open, freed by sys_deps_fio_Close. */
struct RawFile {
    uint32_t tag;       /* "RawF" while open, 0 once closed */
    int handle;         /* system file descriptor */
    uint32_t flags;     /* open flags as stored (see sys_deps_fio_AccessMode) */
    uint32_t reserved1; /* stay 0 */
    uint32_t reserved2;
    int32_t bufferSize; /* 4,096 */
    int32_t buffered;   /* bytes waiting in the write buffer */
    char *buffer;       /* the write buffer below */
    char data[SYS_DEPS_FIO_BUFFER];
};

/* Status of a file or directory. */
struct FileStat {
    int32_t isDirectory;
    int32_t accessTime; /* seconds since 1 January 1970 */
    int32_t modifyTime;
    int32_t changeTime;
    int32_t size;
};

/* Call ids (module 0x26). */
#define SYS_DEPS_ID_OPEN 0x2601
#define SYS_DEPS_ID_FLUSH 0x2604
#define SYS_DEPS_ID_ACCESS 0x2605
#define SYS_DEPS_ID_CLOSE 0x2606
#define SYS_DEPS_ID_READ 0x2608
#define SYS_DEPS_ID_WRITE 0x2609
#define SYS_DEPS_ID_TRUNCATE 0x260B
#define SYS_DEPS_ID_SEEK 0x260D
#define SYS_DEPS_ID_COPY 0x260E
#define SYS_DEPS_ID_COMPARE 0x260F
#define SYS_DEPS_ID_LOCK 0x2610
#define SYS_DEPS_ID_TEMPNAME 0x2611
#define SYS_DEPS_ID_SEARCH 0x2612
#define SYS_DEPS_ID_SEARCH_CLOSE 0x2614
#define SYS_DEPS_ID_DIR_CREATE 0x2615
#define SYS_DEPS_ID_RECURSE_DELETE 0x2616
#define SYS_DEPS_ID_PATH_BUILD 0x2617
#define SYS_DEPS_ID_PATH_SPLIT 0x2618
#define SYS_DEPS_ID_STAT 0x261C
#define SYS_DEPS_ID_BUFFER 0x261D

/* Opens or creates a file; *file is null on failure. Without
 * SYS_DEPS_FIO_CREATE the file must exist. Reading is always allowed;
 * writing with 0x010, 0x020 or 0x080. Other opens of the same file share it
 * unless one of them asks for 0x100 (advisory locks between opens). */
short sys_deps_fio_Open(RawFile **file, const char *path, uint32_t flags);
short sys_deps_fio_Create(RawFile **file, const char *path, uint32_t flags);
/* Writes the buffer, closes and frees; -1 when closing failed (freed all the
 * same) or file is not an open file object. */
short sys_deps_fio_Close(RawFile *file);
/* Reads up to length bytes at the file position (pending buffered bytes are
 * written first); *count is 0 at the end of the file. */
short sys_deps_fio_Read(RawFile *file, void *buffer, long length, long *count);
/* Writes through the 4 KB buffer; bytes that do not fit after the buffer has
 * been written out go directly to the file. count may be null. */
short sys_deps_fio_Write(RawFile *file, const void *buffer, long length, long *count);
short sys_deps_fio_Flush(RawFile *file);
/* Moves the position (origins 256, 512, 1024; others: code 95); position may
 * be null. */
short sys_deps_fio_XSeek(RawFile *file, long offset, int origin, long *position);
short sys_deps_fio_Seek(RawFile *file, long offset, int origin);
short sys_deps_fio_Tell(RawFile *file, long *position);
/* Sets the length; the position becomes min(old position, length). */
short sys_deps_fio_Truncate(RawFile *file, long length);
short sys_deps_fio_AccessMode(RawFile *file, uint32_t *flags);
/* flag bit 0x1: lock the byte range for this open; clear: unlock it. */
short sys_deps_fio_Lock(RawFile *file, long offset, long length, int flag);
/* 0 when the path exists (file or directory), -1 when not. */
short sys_deps_fio_Exist(const char *path);
short sys_deps_fio_Delete(const char *path);
/* Paths as given (relative to the process directory). 1 success, 0 failure. */
short sys_deps_fio_Rename(const char *oldPath, const char *newPath);
/* Copies the whole file; -1 (code 6, as a sharing violation) when the
 * destination names the source file itself, which is left as it was. */
short sys_deps_fio_CopyFile(const char *source, const char *destination);
/* 1 when both paths name one existing file (links and other spellings
 * included), else 0. */
short sys_deps_fio_SameFile(const char *path1, const char *path2);
short hc_CopyFile(const char *source, const char *destination);
/* 0 same bytes, 1 different, -1 when either cannot be opened. */
short sys_deps_fio_CompareFiles(const char *path1, const char *path2);
/* The name part of path ends in "XXXXXX"; they are replaced in place by a
 * letter and the last five digits of the thread id, and a file of that name
 * is created empty so that no other caller can take it. */
short sys_deps_fio_TempName(char *path);
short sys_deps_fio_Stat(const char *path, FileStat *stat);
short sys_deps_fio_NameTrans(void);
short sys_deps_fio_DiskStats(int *a, int *b, int *c);
short sys_deps_fio_CheckPoint(int *value);
void sys_deps_fio_Choke(void);

/* ---- Directories, paths, threads ---------------------------------------- */

#define SYS_DEPS_SEARCH_TAG 0x53726368u /* "Srch" */
struct DirSearch;

/* First name matching the pattern ("dir/name-pattern", wildcards "*" and
 * "?", "*.*" for every name; "." and ".." included); -1 when none. The name
 * buffer holds SYS_DEPS_MAX_PATH bytes. */
short sys_deps_dir_First(DirSearch **search, const char *pattern, char *name);
short sys_deps_dir_Next(DirSearch *search, char *name);
short sys_deps_dir_Close(DirSearch *search);
short sys_deps_dir_Create(const char *path);
/* Deletes everything under the directory, and (Delete) the directory. Links
 * inside are removed, never followed. */
short sys_deps_dir_Delete(const char *path);
short sys_deps_dir_Clean(const char *path);
short _sys_deps_dir_RecurseDelete(const char *path, int flag);
short sys_deps_dir_Cwd(char *buffer, int length);
short sys_deps_dir_Chdir(const char *path);
/* Appends "/" (unless dir is empty or ends in "/" or "\") and name. dir holds
 * SYS_DEPS_MAX_PATH bytes. */
short sys_deps_path_Build(char *dir, const char *name);
/* Splits at the last "/" or "\" at a position of 1 or more; either out may
 * be null. */
short sys_deps_path_Split(const char *path, char *dir, char *name);
/* The path resolved against the thread's current directory. */
short sys_deps_path_Resolve(const char *path, char *out);
short sys_deps_thread_Start(void);
short sys_deps_thread_End(void);

/* ---- Strings and numbers ----------------------------------------------- */

long sys_deps_str_len(const char *text);
char *sys_deps_str_cpy(char *destination, const char *source);
char *sys_deps_str_cat(char *destination, const char *source);
char *sys_deps_str_lwr(char *text);
char *sys_deps_str_upr(char *text);
int sys_deps_str_cmp(const char *text1, const char *text2);
/* The value in radix 2..36 (minus sign only in radix 10, other radices show
 * the 32-bit pattern); -1 and an empty text when the buffer of length bytes
 * is too small or the radix is out of range. */
short sys_deps_ltostr(int32_t value, int radix, char *buffer, int length);
short sys_deps_strtol(const char *text, int radix, int32_t *value);
short sys_deps_strtod(const char *text, double *value);
short sys_deps_strtof(const char *text, float *value);
uint16_t sys_deps_ntohs(uint16_t value);

/* ---- Processes, time and hooks ----------------------------------------- */

/* The message pump: calls the hook the host set (none: nothing happens).
 * The hook serves only the thread that installed it; sys_deps_yield on any
 * other thread does nothing. A null hook removes it. */
typedef void (*sys_deps_yield_hook)(void *context);
void sys_deps_set_yield_hook(sys_deps_yield_hook hook, void *context);
void sys_deps_yield(void);
void sys_deps_sleep(long milliseconds);
int sys_deps_random(void);
/* 0 when the file name matches the pattern; -1 for "." and ".."; else 1. */
int sys_deps_regcmp(const char *pattern, const char *name, int flag);
/* Starts a program and waits for it; 0 when it exits with 0, else -1 (also
 * when it cannot be started). The one-string form splits the command line
 * into arguments (see sys_deps_split_command); no shell is involved and the
 * program is looked up in PATH. */
short sys_deps_system(const char *commandLine);
short sys_deps_system_argv(const char *const argv[]);
/* Splits a command line: blanks and tabs separate arguments, double quotes
 * group (and are dropped), a backslash before a double quote makes it a
 * plain character; other backslashes are kept. Fills at most max - 1
 * pointers into storage (same size as the line plus one) and a final null.
 * Returns the argument count, or -1 when there are more than max - 1. */
int sys_deps_split_command(const char *commandLine, char *storage, char **argv, int max);
short sys_deps_crit_enter(void);
void sys_deps_crit_exit(void);

#endif
