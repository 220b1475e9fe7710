/* sys_deps_fio.cpp - owns the portability layer's files: the buffered file
 * object RawFile, opening with share and lock modes, reading, buffered
 * writing, seeking, truncating, byte-range locks, copies, comparisons,
 * temporary names and file status. Paths are resolved by sys_deps_dir.cpp;
 * every file is reached through sys_deps_root.cpp, so a thread's job root
 * confines it.
 *
 * Failures go to the error log only (hc_LogErrorCode); the error record is
 * left to the callers.
 *
 * Sharing between opens is kept with flock() on each open file: an
 * exclusive open (0x100) takes the lock exclusively, every other open takes
 * it shared, so an exclusive open and any other open of the same file
 * refuse each other (code 6). Byte-range locks are open-file-description
 * locks (F_OFD_SETLK), so they belong to one open like the file object.
 */
#include "sys_deps.h"
#include "sys_deps_root.h"

#include "hcerror.h"
#include "hcmem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Larger than the 4 KB write buffer, so each full chunk of a copy bypasses that buffer in
// sys_deps_fio_Write instead of being copied twice.
const long FIO_COPY_CHUNK = 65280;
const long FIO_COMPARE_BLOCK = 2048;

// detail numbers the step that failed within one call id, so two failures of the same call can be
// told apart in the log. Keep the numbers distinct when adding a step.
void fio_log(long code, long callId, long detail, const char *text = nullptr)
{
    hc_LogErrorCode(0, nullptr, code, callId, detail, text);
}

/* The pointer is a live, open file object; logs code 16 otherwise. The
 * registry is asked first so that a closed object is never read. */
bool fio_valid(const RawFile *file, long callId)
{
    if (file && hcMemIsLive(file) && file->tag == SYS_DEPS_RAWFILE_TAG && file->handle >= 0)
        return true;
    fio_log(HC_ERR_NULL_ARG, callId, 1);
    return false;
}

/* Writes every byte, looping over short writes. */
bool fio_write_all(int fd, const char *data, long length)
{
    // write() may take only part of the data: of 5,000 bytes it may accept 3,000, and the next
    // turn sends the other 2,000. An interrupted call is repeated, while a result of 0 counts as a
    // failure, since repeating it could loop forever.
    while (length > 0) {
        ssize_t n = write(fd, data, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fio_log(HC_ERR_WRITE, SYS_DEPS_ID_BUFFER, 4);
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

/* Writes out the pending buffered bytes. */
bool fio_drain(RawFile *file)
{
    if (file->buffered == 0) return true;
    long pending = file->buffered;
    // The count is cleared before the write, so bytes that fail to go out are dropped and a later
    // drain or close does not send them a second time. The caller learns of the loss only from
    // this return value.
    file->buffered = 0;
    return fio_write_all(file->handle, file->buffer, pending);
}

bool fio_exists(const char *resolved)
{
    struct stat st;
    return sys_deps_root_Stat(resolved, &st) == 0;
}

/* Removes one trailing separator (not from a bare root). */
void fio_drop_trailing_sep(char *path)
{
    size_t n = strlen(path);
    if (n > 1 && (path[n - 1] == '/' || path[n - 1] == '\\')) path[n - 1] = '\0';
}

} // namespace

// Works in a fixed order: resolve the path, check the existence flags, open the descriptor, take
// the share lock, empty the file if asked, and only then build the object. Each failure after the
// descriptor exists closes it, which also gives up the share lock.
short sys_deps_fio_Open(RawFile **file, const char *path, uint32_t flags)
{
    if (!file) {
        fio_log(HC_ERR_NULL_ARG, SYS_DEPS_ID_OPEN, 1);
        return -1;
    }
    *file = nullptr;
    char resolved[SYS_DEPS_MAX_PATH];
    if (!path) {
        fio_log(HC_ERR_NULL_ARG, SYS_DEPS_ID_OPEN, 1);
        return -1;
    }
    if (sys_deps_path_Resolve(path, resolved) != 0) return -1;
    // Without SYS_DEPS_FIO_CREATE the open itself would refuse a missing file. Together with that
    // flag, this check is what keeps O_CREAT from making one.
    if ((flags & SYS_DEPS_FIO_MUST_EXIST) && !fio_exists(resolved)) {
        fio_log(HC_ERR_SYSTEM, SYS_DEPS_ID_OPEN, 1, resolved);
        return -1;
    }
    struct stat seen;
    if ((flags & SYS_DEPS_FIO_MUST_NOT_EXIST) && lstat(resolved, &seen) == 0) {
        fio_log(HC_ERR_SYSTEM, SYS_DEPS_ID_OPEN, 1, resolved);
        return -1;
    }
    bool writing = (flags & (SYS_DEPS_FIO_READWRITE | SYS_DEPS_FIO_WRITE | SYS_DEPS_FIO_WRITE2)) != 0;
    bool create = (flags & SYS_DEPS_FIO_CREATE) != 0;
    // Creating asks for write access even when no write flag is given, because the ftruncate()
    // below needs a writable descriptor. O_CLOEXEC keeps the descriptor, and the locks tied to it,
    // out of programs that are started later.
    int oflags = O_CLOEXEC | ((writing || create) ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0);
    /* A file that must be new is made new: never an existing file, never
     * through a link (a dangling one included). */
    if (create && (flags & SYS_DEPS_FIO_MUST_NOT_EXIST))
        oflags |= O_EXCL | O_NOFOLLOW;
    int fd = sys_deps_root_Open(resolved, oflags, 0666);
    if (fd < 0) {
        fio_log(HC_ERR_OPEN, SYS_DEPS_ID_OPEN, 2, resolved);
        return -1;
    }
    struct stat st;
    // LOCK_NB makes a conflicting open fail at once instead of waiting for the other opener. The
    // directory test is needed because a directory can be opened read-only without an error.
    int share = (flags & SYS_DEPS_FIO_EXCLUSIVE) ? LOCK_EX : LOCK_SH;
    /* The share check comes before emptying, so a refused create leaves the
     * other opener's file whole. */
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || flock(fd, share | LOCK_NB) != 0 ||
        (create && ftruncate(fd, 0) != 0)) {
        close(fd);
        fio_log(HC_ERR_OPEN, SYS_DEPS_ID_OPEN, 2, resolved);
        return -1;
    }
    RawFile *f = static_cast<RawFile *>(hcAlloc(sizeof(RawFile)));
    if (!f) {
        close(fd);
        fio_log(HC_ERR_SYSTEM, SYS_DEPS_ID_OPEN, 6, resolved);
        return -1;
    }
    f->tag = SYS_DEPS_RAWFILE_TAG;
    f->handle = fd;
    // These are the flags that sys_deps_fio_AccessMode reports, not the ones passed in. For
    // example 0x421 loses the mapped bit and becomes 0x021, then the write bit adds 0x18, giving
    // 0x039.
    f->flags = flags & ~static_cast<uint32_t>(SYS_DEPS_FIO_MAPPED);
    if (flags & SYS_DEPS_FIO_WRITE) f->flags |= 0x18;
    f->bufferSize = SYS_DEPS_FIO_BUFFER;
    f->buffered = 0;
    // buffer points into the object itself, so a RawFile must not be copied or moved in memory:
    // the copy would still point at the data of the first one.
    f->buffer = f->data;
    *file = f;
    return 0;
}

short sys_deps_fio_Create(RawFile **file, const char *path, uint32_t flags)
{
    return sys_deps_fio_Open(file, path, flags | SYS_DEPS_FIO_CREATE);
}

// Once the object has passed the check, it is gone whatever the result, so the caller must not
// retry a close that returned -1.
short sys_deps_fio_Close(RawFile *file)
{
    if (!fio_valid(file, SYS_DEPS_ID_CLOSE)) return -1;
    // Bytes held back by earlier successful writes reach the system here, so a full disk may show
    // up only now. A failed drain does not stop the close, or the descriptor would leak.
    bool ok = fio_drain(file);
    if (close(file->handle) != 0) ok = false;
    file->tag = 0;
    file->handle = -1;
    hcFree(file);
    if (!ok) {
        fio_log(HC_ERR_CLOSE, SYS_DEPS_ID_CLOSE, 2);
        return -1;
    }
    return 0;
}

// Keeps reading until length bytes have arrived or the file ends, so a successful call with a
// smaller count means the end was reached. After a read error count still tells how many bytes
// were placed in the buffer.
short sys_deps_fio_Read(RawFile *file, void *buffer, long length, long *count)
{
    if (count) *count = 0;
    if (!fio_valid(file, SYS_DEPS_ID_READ)) return -1;
    if (!buffer || !count || length < 0) {
        fio_log(HC_ERR_NULL_ARG, SYS_DEPS_ID_READ, 1);
        return -1;
    }
    /* Bytes still in the write buffer belong before the position: write them
     * out so that the read sees them and starts at the right place. */
    if (!fio_drain(file)) {
        fio_log(HC_ERR_READ, SYS_DEPS_ID_READ, 2);
        return -1;
    }
    char *at = static_cast<char *>(buffer);
    long done = 0;
    while (done < length) {
        ssize_t n = read(file->handle, at + done, static_cast<size_t>(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *count = done;
            fio_log(HC_ERR_READ, SYS_DEPS_ID_READ, 2);
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    *count = done;
    return 0;
}

// Success may only mean that the bytes were buffered; an error in writing them out then appears in
// whichever later call drains the buffer, such as a read, seek, flush or close.
short sys_deps_fio_Write(RawFile *file, const void *buffer, long length, long *count)
{
    if (count) *count = 0;
    if (!fio_valid(file, SYS_DEPS_ID_WRITE)) return -1;
    if (length < 0 || (!buffer && length > 0)) {
        fio_log(HC_ERR_NULL_ARG, SYS_DEPS_ID_WRITE, 1);
        return -1;
    }
    const char *data = static_cast<const char *>(buffer);
    // With 4,000 bytes pending, 96 are free: a write of 200 drains the buffer first and is then
    // buffered whole, while a write of 5,000 drains it and goes straight to the file. Draining
    // first keeps the bytes in the order they were written.
    if (length > file->bufferSize - file->buffered) {
        if (!fio_drain(file)) {
            fio_log(HC_ERR_WRITE, SYS_DEPS_ID_WRITE, 3);
            return -1;
        }
        if (length > file->bufferSize) {
            if (!fio_write_all(file->handle, data, length)) {
                fio_log(HC_ERR_WRITE, SYS_DEPS_ID_WRITE, 3);
                return -1;
            }
            if (count) *count = length;
            return 0;
        }
    }
    // At this point length is at most the free space, so neither the copy nor the cast to 32 bits
    // can overflow.
    memcpy(file->buffer + file->buffered, data, static_cast<size_t>(length));
    file->buffered += static_cast<int32_t>(length);
    if (count) *count = length;
    return 0;
}

// Goes further than the drain done by the other calls: fsync() also asks the system to put the
// data on the device, so it can be slow.
short sys_deps_fio_Flush(RawFile *file)
{
    if (!fio_valid(file, SYS_DEPS_ID_FLUSH)) return -1;
    if (!fio_drain(file) || fsync(file->handle) != 0) {
        fio_log(HC_ERR_SYSTEM, SYS_DEPS_ID_FLUSH, 3);
        return -1;
    }
    return 0;
}

short sys_deps_fio_XSeek(RawFile *file, long offset, int origin, long *position)
{
    if (!fio_valid(file, SYS_DEPS_ID_SEEK)) return -1;
    int whence;
    switch (origin) {
    case SYS_DEPS_SEEK_SET: whence = SEEK_SET; break;
    case SYS_DEPS_SEEK_CUR: whence = SEEK_CUR; break;
    case SYS_DEPS_SEEK_END: whence = SEEK_END; break;
    default:
        fio_log(HC_ERR_SEEK_ORIGIN, SYS_DEPS_ID_SEEK, 2);
        return -1;
    }
    // The system's file position does not count buffered bytes. With 100 bytes in the file and 20
    // more pending at its end, a seek to the end would give 100 instead of 120 without this drain.
    if (!fio_drain(file)) return -1;
    off_t at = lseek(file->handle, static_cast<off_t>(offset), whence);
    if (at < 0) {
        fio_log(HC_ERR_SEEK, SYS_DEPS_ID_SEEK, 3);
        return -1;
    }
    if (position) *position = static_cast<long>(at);
    return 0;
}

short sys_deps_fio_Seek(RawFile *file, long offset, int origin)
{
    return sys_deps_fio_XSeek(file, offset, origin, nullptr);
}

// Implemented as a seek by 0 from the current position, so asking for the position also writes out
// the buffer and can fail for that reason.
short sys_deps_fio_Tell(RawFile *file, long *position)
{
    return sys_deps_fio_XSeek(file, 0, SYS_DEPS_SEEK_CUR, position);
}

short sys_deps_fio_Truncate(RawFile *file, long length)
{
    if (!fio_valid(file, SYS_DEPS_ID_TRUNCATE)) return -1;
    // Pending bytes must land before the cut; written afterwards, they could make the file longer
    // again.
    if (!fio_drain(file)) return -1;
    off_t old = lseek(file->handle, 0, SEEK_CUR);
    if (old < 0 || length < 0 || ftruncate(file->handle, static_cast<off_t>(length)) != 0) {
        fio_log(HC_ERR_SYSTEM, SYS_DEPS_ID_TRUNCATE, 2);
        return -1;
    }
    // ftruncate() leaves the position alone, so it is put back by hand. Cutting to 200 with the
    // position at 500 moves it to 200; setting the length to 300 with the position at 100 leaves
    // it at 100, and an extended part reads as zeros.
    off_t at = old < static_cast<off_t>(length) ? old : static_cast<off_t>(length);
    if (lseek(file->handle, at, SEEK_SET) < 0) {
        fio_log(HC_ERR_SYSTEM, SYS_DEPS_ID_TRUNCATE, 3);
        return -1;
    }
    return 0;
}

short sys_deps_fio_AccessMode(RawFile *file, uint32_t *flags)
{
    if (!fio_valid(file, SYS_DEPS_ID_ACCESS) || !flags) return -1;
    *flags = file->flags;
    return 0;
}

short sys_deps_fio_Lock(RawFile *file, long offset, long length, int flag)
{
    if (!fio_valid(file, SYS_DEPS_ID_LOCK)) return -1;
    struct flock range;
    // Open-file-description locks require l_pid to be 0, so the structure has to be cleared before
    // the fields are set.
    memset(&range, 0, sizeof range);
    range.l_type = (flag & 0x1) ? F_WRLCK : F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    // A length of 0 would mean "to the end of the file, however far it grows" to fcntl(), so it is
    // refused here. F_OFD_SETLK does not wait: a range held by another open fails at once. A write
    // lock also needs a descriptor opened for writing.
    if (offset < 0 || length <= 0 || fcntl(file->handle, F_OFD_SETLK, &range) != 0) {
        fio_log(HC_ERR_LOCK, SYS_DEPS_ID_LOCK, 3);
        return -1;
    }
    return 0;
}

short sys_deps_fio_Exist(const char *path)
{
    char resolved[SYS_DEPS_MAX_PATH];
    if (!path || sys_deps_path_Resolve(path, resolved) != 0) return -1;
    return fio_exists(resolved) ? 0 : -1;
}

short sys_deps_fio_Delete(const char *path)
{
    char resolved[SYS_DEPS_MAX_PATH];
    if (!path || sys_deps_path_Resolve(path, resolved) != 0) return -1;
    return sys_deps_root_Unlink(resolved) == 0 ? 0 : -1;
}

// Returns 1 for success and 0 for failure, the reverse of the sense used by its neighbours, so do
// not test it against 0 as if it were a status code.
short sys_deps_fio_Rename(const char *oldPath, const char *newPath)
{
    if (!oldPath || !newPath) return 0;
    if (sys_deps_root_Rename(oldPath, newPath) == 0) return 1;
    /* A move to another file system: copy, then remove the original. */
    if (errno != EXDEV) return 0;
    if (sys_deps_fio_CopyFile(oldPath, newPath) != 0) {
        sys_deps_root_Unlink(newPath);
        return 0;
    }
    return sys_deps_root_Unlink(oldPath) == 0 ? 1 : 0;
}

// Measures the source by seeking to its end, then copies that many bytes in chunks: 100,000 bytes
// go as 65,280 and then 34,720. Bytes added to the source after the measuring are not copied. A
// failure midway leaves the partial destination in place for the caller to deal with.
short sys_deps_fio_CopyFile(const char *source, const char *destination)
{
    if (!source || !destination) {
        fio_log(HC_ERR_NULL_ARG, SYS_DEPS_ID_COPY, 1);
        return -1;
    }
    RawFile *in = nullptr;
    RawFile *out = nullptr;
    char *chunk = nullptr;
    long size = 0;
    short result = -1;
    if (sys_deps_fio_Open(&in, source, SYS_DEPS_FIO_READ) != 0) {
        fio_log(HC_ERR_OPEN, SYS_DEPS_ID_COPY, 2, source);
        return -1;
    }
    /* Creating the destination would empty the source before it is read. */
    if (sys_deps_fio_SameFile(source, destination)) {
        fio_log(HC_ERR_OPEN, SYS_DEPS_ID_OPEN, 2, destination);
        goto cleanup;
    }
    if (sys_deps_fio_Open(&out, destination, SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_READWRITE) != 0)
        goto cleanup;
    if (sys_deps_fio_XSeek(in, 0, SYS_DEPS_SEEK_END, &size) != 0 ||
        sys_deps_fio_Seek(in, 0, SYS_DEPS_SEEK_SET) != 0)
        goto cleanup;
    if (size > 0) {
        long chunkSize = size < FIO_COPY_CHUNK ? size : FIO_COPY_CHUNK;
        chunk = static_cast<char *>(hcAlloc(chunkSize));
        if (!chunk) {
            fio_log(HC_ERR_NO_MEMORY, SYS_DEPS_ID_COPY, 3);
            goto cleanup;
        }
        while (size > 0) {
            long want = size < chunkSize ? size : chunkSize;
            long got = 0;
            long put = 0;
            // A read of nothing while bytes are still expected means the source shrank during the
            // copy; treating it as a failure also keeps the loop from running forever.
            if (sys_deps_fio_Read(in, chunk, want, &got) != 0 || got <= 0) goto cleanup;
            if (sys_deps_fio_Write(out, chunk, got, &put) != 0 || put != got) {
                fio_log(HC_ERR_WRITE, SYS_DEPS_ID_COPY, 4);
                goto cleanup;
            }
            size -= got;
        }
    }
    result = 0;
cleanup:
    if (chunk) hcFree(chunk);
    // A small last piece may still sit in the write buffer, so the copy has succeeded only once
    // the destination has closed without an error.
    if (out && sys_deps_fio_Close(out) != 0) result = -1;
    sys_deps_fio_Close(in);
    return result;
}

short sys_deps_fio_SameFile(const char *path1, const char *path2)
{
    char resolved1[SYS_DEPS_MAX_PATH];
    char resolved2[SYS_DEPS_MAX_PATH];
    struct stat st1;
    struct stat st2;
    if (!path1 || !path2 || sys_deps_path_Resolve(path1, resolved1) != 0 ||
        sys_deps_path_Resolve(path2, resolved2) != 0 || sys_deps_root_Stat(resolved1, &st1) != 0 ||
        sys_deps_root_Stat(resolved2, &st2) != 0)
        return 0;
    // An inode number is unique only within one file system, so the device has to match as well. A
    // path that cannot be resolved or looked up gives 0, which lets a copy to a new name go ahead.
    return st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino ? 1 : 0;
}

short hc_CopyFile(const char *source, const char *destination)
{
    return sys_deps_fio_CopyFile(source, destination);
}

// Reads both files in step, one block at a time, and stops at the first difference. Both are
// opened shared, so comparing a file with itself works, but an exclusive open held elsewhere makes
// the result -1.
short sys_deps_fio_CompareFiles(const char *path1, const char *path2)
{
    const uint32_t mode = SYS_DEPS_FIO_MUST_EXIST | SYS_DEPS_FIO_READ;
    RawFile *a = nullptr;
    RawFile *b = nullptr;
    char *bufA = nullptr;
    char *bufB = nullptr;
    short result = -1;
    if (sys_deps_fio_Open(&a, path1, mode) != 0) {
        fio_log(HC_ERR_OPEN, SYS_DEPS_ID_COMPARE, 1, path1);
        return -1;
    }
    if (sys_deps_fio_Open(&b, path2, mode) != 0) {
        fio_log(HC_ERR_OPEN, SYS_DEPS_ID_COMPARE, 2, path2);
        goto cleanup;
    }
    bufA = static_cast<char *>(hcAlloc(FIO_COMPARE_BLOCK));
    if (!bufA) {
        fio_log(HC_ERR_NO_MEMORY, SYS_DEPS_ID_COMPARE, 3);
        goto cleanup;
    }
    bufB = static_cast<char *>(hcAlloc(FIO_COMPARE_BLOCK));
    if (!bufB) {
        fio_log(HC_ERR_NO_MEMORY, SYS_DEPS_ID_COMPARE, 4);
        goto cleanup;
    }
    for (;;) {
        long gotA = 0;
        long gotB = 0;
        short ra = sys_deps_fio_Read(a, bufA, FIO_COMPARE_BLOCK, &gotA);
        short rb = sys_deps_fio_Read(b, bufB, FIO_COMPARE_BLOCK, &gotB);
        // Only one of the two reads failed. This is reported as different, not as -1, which is
        // kept for failures before the comparison starts.
        if (ra != rb) {
            result = 1;
            break;
        }
        // sys_deps_fio_Read fills the block unless the file ends, so after two good reads unequal
        // counts mean unequal lengths.
        if (gotA != gotB) {
            fio_log(HC_ERR_SYSTEM, SYS_DEPS_ID_COMPARE, 6);
            result = 1;
            break;
        }
        // Both files ended together with all earlier blocks equal. If both reads failed without
        // delivering a byte, the files are not called the same.
        if (gotA == 0) {
            result = ra == 0 ? 0 : 1;
            break;
        }
        if (memcmp(bufA, bufB, static_cast<size_t>(gotA)) != 0) {
            fio_log(HC_ERR_SYSTEM, SYS_DEPS_ID_COMPARE, 5);
            result = 1;
            break;
        }
    }
cleanup:
    if (bufA) hcFree(bufA);
    if (bufB) hcFree(bufB);
    if (b) sys_deps_fio_Close(b);
    sys_deps_fio_Close(a);
    return result;
}

// Changes the caller's path in place and leaves an empty file behind on success, which the caller
// has to delete when done. On failure the six X characters are put back, so the same buffer can be
// used again.
short sys_deps_fio_TempName(char *path)
{
    if (!path) {
        fio_log(HC_ERR_NULL_ARG, SYS_DEPS_ID_TEMPNAME, 1);
        return -1;
    }
    size_t len = strlen(path);
    char name[SYS_DEPS_MAX_PATH];
    sys_deps_path_Split(path, nullptr, name);
    size_t nameLen = strlen(name);
    bool shaped = nameLen >= 6 && len >= 6 && strcmp(path + len - 6, "XXXXXX") == 0;
    if (shaped) {
        /* Last five: digits of the thread id, lowest last; first: a letter. */
        unsigned long tid = static_cast<unsigned long>(syscall(SYS_gettid)) % 100000UL;
        char *x = path + len - 6;
        // Fills from the right, padding with zeros: thread id 1234567 is cut to 34567 and gives
        // "a34567", while thread id 42 gives "a00042".
        for (int i = 5; i >= 1; i--) {
            x[i] = static_cast<char>('0' + tid % 10);
            tid /= 10;
        }
        // Threads whose ids share the last five digits, or files left from earlier, are told apart
        // by the letter, so up to 26 names are tried.
        for (char letter = 'a'; letter <= 'z'; letter++) {
            x[0] = letter;
            char resolved[SYS_DEPS_MAX_PATH];
            if (sys_deps_path_Resolve(path, resolved) != 0) break;
            /* Creating the file is the test: no other caller can take the
             * same name between our check and our use. */
            int fd = sys_deps_root_Open(resolved, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) {
                close(fd);
                return 0;
            }
            // Only a name already taken is worth another letter; an error such as a missing
            // directory would be the same for each of them.
            if (errno != EEXIST) break;
        }
        memcpy(x, "XXXXXX", 6);
    }
    fio_log(HC_ERR_LOCK, SYS_DEPS_ID_TEMPNAME, 2, path);
    return -1;
}

short sys_deps_fio_Stat(const char *path, FileStat *info)
{
    char resolved[SYS_DEPS_MAX_PATH];
    if (!path || !info) {
        fio_log(HC_ERR_NULL_ARG, SYS_DEPS_ID_STAT, 1);
        return -1;
    }
    struct stat st;
    if (sys_deps_path_Resolve(path, resolved) != 0) return -1;
    // "name/" would otherwise fail for a plain file, and a trailing "\" would be taken as part of
    // the name.
    fio_drop_trailing_sep(resolved);
    if (sys_deps_root_Stat(resolved, &st) != 0) {
        fio_log(HC_ERR_SYSTEM, SYS_DEPS_ID_STAT, 2, resolved);
        return -1;
    }
    info->isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    info->accessTime = static_cast<int32_t>(st.st_atime);
    info->modifyTime = static_cast<int32_t>(st.st_mtime);
    info->changeTime = static_cast<int32_t>(st.st_ctime);
    info->size = static_cast<int32_t>(st.st_size);
    return 0;
}

short sys_deps_fio_NameTrans(void) { return 0; }

// Nothing is measured: the outputs are set to 0 so that callers do not read unset variables, and
// success is reported regardless.
short sys_deps_fio_DiskStats(int *a, int *b, int *c)
{
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
    return 0;
}

short sys_deps_fio_CheckPoint(int *value)
{
    if (value) *value = 0;
    return 0;
}

void sys_deps_fio_Choke(void) {}
