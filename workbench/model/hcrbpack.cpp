// Packing and unpacking a study directory (stream format in hcrbpack.h).
#include "hcrbpack.h"

#include "bytes.h"

#include "hcrb32.h"
#include "sys_deps.h"
#include "sys_deps_root.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Four bytes of magic, two of version and two of tag length. It also sizes the acc buffer, so no
// fixed-size piece of the stream may be longer than 8 bytes.
constexpr size_t kPackHeader = 8;

// Slicing by eight: table k gives the CRC of a byte followed by k zero
// bytes, so eight input bytes are folded in per step.
uint32_t g_crcTable[8][256];
// Set only after both loops of pack_crcInit have finished, so a thread that sees it true also sees
// the complete tables.
std::atomic<bool> g_crcReady{false};

void pack_crcInit()
{
    if (g_crcReady.load())
        return;
    for (uint32_t i = 0; i < 256; ++i) {
        // Works out the effect of one byte, bit by bit from the lowest, with the reflected
        // polynomial of the common CRC-32 used by zip and gzip.
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        g_crcTable[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int t = 1; t < 8; ++t)
            g_crcTable[t][i] = (g_crcTable[t - 1][i] >> 8) ^ g_crcTable[0][g_crcTable[t - 1][i] & 0xFF];
    g_crcReady.store(true);
}

void pack_put16(std::string &out, uint32_t v)
{
    unsigned char b[2];
    put_le16(b, v);
    out.append(reinterpret_cast<const char *>(b), 2);
}
void pack_put32(std::string &out, uint32_t v)
{
    unsigned char b[4];
    put_le32(b, v);
    out.append(reinterpret_cast<const char *>(b), 4);
}
void pack_put64(std::string &out, uint64_t v)
{
    unsigned char b[8];
    put_le64(b, v);
    out.append(reinterpret_cast<const char *>(b), 8);
}
// Reads n bytes, lowest first, the counterpart of the pack_put functions: bytes 34 12 (hex) with n
// = 2 give 0x1234. n may be at most 8.
uint64_t pack_get(const unsigned char *p, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Gives -1 so that callers can record the text and return in one statement. HCPackTransfer, where
// 0 means failure, calls it for the record only.
short pack_fail(const char *text)
{
    hcrb_SetLastError(HCRB_ERR_PACK, text);
    return -1;
}

// An empty directory gives the bare name, which is relative to the current directory. A separator
// already at the end, of either kind, is not doubled.
std::string pack_join(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    char last = dir.back();
    return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

struct PackFile {
    std::string name;
    uint64_t size;
};

// Together with the process id this makes temporary names distinct between handles and threads of
// one process.
std::atomic<unsigned long> g_tempCounter{0};

} // namespace

// One handle type serves both directions, and unpacking decides which half of the fields is in
// use; the calls for one direction check it and refuse a handle of the other.
struct HCPackHandle {
    bool unpacking = false;
    std::string dir;
    std::string tag;

    // Packing: the files, and where the stream stands.
    std::vector<PackFile> files;
    // Length of the whole stream in bytes, fixed at setup from the sizes seen then.
    uint64_t total = 0;
    size_t next = 0;          // index of the next file to open
    std::string staged;       // header, entry head or trailer bytes waiting
    size_t stagedPos = 0;
    FILE *in = nullptr;       // the file being streamed
    uint64_t left = 0;        // its bytes still to send
    uint32_t crc = 0;
    bool ended = false;       // end mark staged

    // Unpacking.
    enum State { Header, TagText, Kind, NameLen, Name, Size, Data, Crc, Count, Done, Failed };
    // In the fixed-size states input gathers in acc until accHave reaches need. TagText and Name
    // gather need bytes in text instead, and Data counts down dataLeft.
    State state = Header;
    unsigned char acc[kPackHeader];
    size_t accHave = 0;
    size_t need = kPackHeader;
    std::string text;         // tag or name being read
    std::set<std::string> seen;
    // Each temporary file is listed from the moment it exists until it is renamed or deleted, so
    // unpack_discard can find them all.
    std::vector<std::pair<std::string, std::string>> written; // temp path, final name
    int out = -1;
    uint64_t dataLeft = 0;
    uint32_t entries = 0;
    bool complete = false;
    HCUnpackAdmit admit = nullptr; // asked before each file is made
    void *admitUser = nullptr;

    // Releases the open file and descriptor only. Temporary files are not deleted here;
    // HCPackClose and HCPackDiscard deal with them before deleting the handle.
    ~HCPackHandle()
    {
        if (in)
            fclose(in);
        if (out >= 0)
            close(out);
    }
};

// Start with 0 and pass each result to the next call: the inversion on entry undoes the one on
// exit, so a file in blocks of any size gets the same CRC as in one piece. A length of 0 returns
// crc unchanged.
uint32_t HCPackCrc32(uint32_t crc, const void *bytes, unsigned long length)
{
    pack_crcInit();
    const auto *p = static_cast<const unsigned char *>(bytes);
    crc = ~crc;
    while (length >= 8) {
        // Only the first four bytes are mixed with the running CRC, put together lowest first so
        // that the result does not depend on the machine's byte order. The first byte is followed
        // by seven others and so uses table 7; the last uses table 0.
        uint32_t lo = crc ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        crc = g_crcTable[7][lo & 0xFF] ^ g_crcTable[6][(lo >> 8) & 0xFF] ^ g_crcTable[5][(lo >> 16) & 0xFF] ^
              g_crcTable[4][lo >> 24] ^ g_crcTable[3][p[4]] ^ g_crcTable[2][p[5]] ^ g_crcTable[1][p[6]] ^
              g_crcTable[0][p[7]];
        p += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = g_crcTable[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Decides both which files are packed and which names from a stream are accepted. Refusing
// separators and the two dot names keeps a name inside the study directory, and control bytes, NUL
// included, are refused too. Bytes from 0x80 up pass, so UTF-8 names work.
int HCPackNameIsPlain(const char *name, unsigned long length)
{
    if (!name || length == 0 || length > HCPACK_NAME_MAX)
        return 0;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return 0;
    for (unsigned long i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return 0;
    }
    return 1;
}

// ---- packing -----------------------------------------------------------------

short HCPackSetup(HCPackHandle **handle, const char *dir, const char *tag, const char *pattern,
                  long)
{
    if (!handle)
        return pack_fail("pack: no handle");
    *handle = nullptr;
    if (!dir || !pattern)
        return pack_fail("pack: no directory or pattern");
    std::string t = tag ? tag : "";
    if (t.size() > HCPACK_TAG_MAX)
        return pack_fail("pack: tag too long");
    DIR *d = sys_deps_root_OpenDir(dir);
    if (!d)
        return pack_fail("pack: directory cannot be read");
    auto h = new HCPackHandle();
    h->dir = dir;
    h->tag = t;
    while (dirent *e = readdir(d)) {
        const char *name = e->d_name;
        size_t len = strlen(name);
        // Files that do not fit are passed over without an error, so a pattern that matches
        // nothing gives a valid stream with no entries.
        if (!HCPackNameIsPlain(name, len) || sys_deps_regcmp(pattern, name, 0) != 0)
            continue;
        struct stat st;
        // Lstat does not follow links, so a symbolic link is left out even when it leads to a
        // regular file, as are directories and devices.
        if (sys_deps_root_Lstat(pack_join(h->dir, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        h->files.push_back({name, static_cast<uint64_t>(st.st_size)});
    }
    closedir(d);
    // readdir gives names in no fixed order; sorting makes the same files give the same stream.
    std::sort(h->files.begin(), h->files.end(),
              [](const PackFile &a, const PackFile &b) { return a.name < b.name; });
    // The header and tag, then 5 for the end mark and its 32-bit count. Each file adds mark, name
    // length, name, size, data and CRC. With no tag and one file a.txt of 10 bytes: 8 + 0 + 5 + (1
    // + 2 + 5 + 8 + 10 + 4) = 43.
    h->total = kPackHeader + h->tag.size() + 5;
    for (const PackFile &f : h->files)
        h->total += 1 + 2 + f.name.size() + 8 + f.size + 4;
    // The header is staged now, so the first transfer starts with it and opens no file before it
    // has been sent.
    h->staged = HCPACK_MAGIC;
    pack_put16(h->staged, HCPACK_VERSION);
    pack_put16(h->staged, static_cast<uint32_t>(h->tag.size()));
    h->staged += h->tag;
    *handle = h;
    return 0;
}

// The byte count is what the transfers will deliver in all, since a file whose size has changed
// since setup makes HCPackTransfer fail. Either pointer may be null.
short HCPackageByteCount(HCPackHandle *handle, unsigned long *bytes, unsigned long *files)
{
    if (!handle || handle->unpacking)
        return pack_fail("pack: not a packing handle");
    if (bytes)
        *bytes = static_cast<unsigned long>(handle->total);
    if (files)
        *files = static_cast<unsigned long>(handle->files.size());
    return 0;
}

short HCPackageClose(HCPackHandle *handle, int freeIt)
{
    if (!handle)
        return pack_fail("pack: no handle");
    if (freeIt)
        delete handle;
    return 0;
}

// Stages what follows the current point of the stream: the next entry's
// head (opening its file) or the end mark. 0, or -1.
static short pack_stageNext(HCPackHandle *h)
{
    h->staged.clear();
    h->stagedPos = 0;
    // Reached once the last file's CRC has been sent, or straight after the header when there are
    // no files.
    if (h->next == h->files.size()) {
        h->staged.push_back('E');
        pack_put32(h->staged, static_cast<uint32_t>(h->files.size()));
        h->ended = true;
        return 0;
    }
    const PackFile &f = h->files[h->next++];
    h->in = sys_deps_root_Fopen(pack_join(h->dir, f.name).c_str(), "rb");
    if (!h->in)
        return pack_fail("pack: a file cannot be opened");
    // Takes the size seen at setup, which total counts and the entry head announces, and not the
    // size the file has now.
    h->left = f.size;
    h->crc = 0;
    h->staged.push_back('F');
    pack_put16(h->staged, static_cast<uint32_t>(f.name.size()));
    h->staged += f.name;
    pack_put64(h->staged, f.size);
    return 0;
}

// Returns 1 for success and 0 for failure, unlike the other calls here. The block is filled
// completely except at the end of the stream, so fewer bytes than asked for, or 0, mean the end.
// On failure *n stays 0, even if part of the block was already filled.
short HCPackTransfer(HCPackHandle *handle, void *block, long size, long *n)
{
    if (n)
        *n = 0;
    if (!handle || handle->unpacking || !block || size <= 0 || !n) {
        pack_fail("pack: bad transfer arguments");
        return 0;
    }
    HCPackHandle *h = handle;
    auto *out = static_cast<char *>(block);
    long done = 0;
    while (done < size) {
        // Staged bytes go first in every round, since they are the head of the file about to be
        // streamed or the CRC of the one just finished. An entry head may be split over several
        // blocks; stagedPos remembers where to go on.
        if (h->stagedPos < h->staged.size()) {
            size_t take = std::min(h->staged.size() - h->stagedPos, static_cast<size_t>(size - done));
            memcpy(out + done, h->staged.data() + h->stagedPos, take);
            h->stagedPos += take;
            done += static_cast<long>(take);
            continue;
        }
        if (h->in && h->left > 0) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(h->left, static_cast<uint64_t>(size - done)));
            size_t got = fread(out + done, 1, want, h->in);
            // The announced size is already in the stream, so a file that ends early cannot be
            // made good and the transfer fails. A read error ends here as well.
            if (got == 0) {
                pack_fail("pack: a file became shorter while packing");
                return 0;
            }
            h->crc = HCPackCrc32(h->crc, out + done, got);
            h->left -= got;
            done += static_cast<long>(got);
            continue;
        }
        // All announced bytes are sent. An empty file comes here directly, with its CRC still 0.
        if (h->in) {
            // The file is streamed: it must not have grown either.
            int extra = fgetc(h->in);
            fclose(h->in);
            h->in = nullptr;
            if (extra != EOF) {
                pack_fail("pack: a file became longer while packing");
                return 0;
            }
            h->staged.clear();
            h->stagedPos = 0;
            pack_put32(h->staged, h->crc);
            continue;
        }
        if (h->ended)
            break;
        if (pack_stageNext(h) != 0)
            return 0;
    }
    *n = done;
    return 1;
}

// ---- unpacking ---------------------------------------------------------------

short HCUnpackSetup(HCPackHandle **handle, const char *dir, const char *tag, long)
{
    if (!handle)
        return pack_fail("unpack: no handle");
    *handle = nullptr;
    if (!dir)
        return pack_fail("unpack: no directory");
    struct stat st;
    // Stat follows links, so the target may be a link to a directory. It must exist already, as it
    // is not made here.
    if (sys_deps_root_Stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return pack_fail("unpack: no such directory");
    auto h = new HCPackHandle();
    h->unpacking = true;
    h->dir = dir;
    // An empty tag accepts a stream of any tag; any other must match exactly.
    h->tag = tag ? tag : "";
    *handle = h;
    return 0;
}

// Set it before the first transfer, as it is asked only when an entry's size arrives. A result
// other than 0 refuses the file and fails the whole stream. A null admit removes the check.
void HCUnpackSetAdmit(HCPackHandle *handle, HCUnpackAdmit admit, void *user)
{
    if (!handle || !handle->unpacking)
        return;
    handle->admit = admit;
    handle->admitUser = admit ? user : nullptr;
}

// The descriptor is closed first, then every file still listed is deleted. With the list empty a
// second call does nothing, so failing and then closing the handle is fine.
static void unpack_discard(HCPackHandle *h)
{
    if (h->out >= 0) {
        close(h->out);
        h->out = -1;
    }
    for (const auto &w : h->written)
        sys_deps_root_Unlink(w.first.c_str());
    h->written.clear();
}

// Failed is final: HCUnpackTransfer refuses more input from then on, and the handle can only be
// closed or discarded.
static short unpack_fail(HCPackHandle *h, const char *text)
{
    unpack_discard(h);
    h->state = HCPackHandle::Failed;
    return pack_fail(text);
}

// The end mark came with every CRC and the count right: the files go into
// place when the handle is closed, unless more bytes follow.
static short unpack_finish(HCPackHandle *h)
{
    h->state = HCPackHandle::Done;
    return 0;
}

// Renames every temporary file into place.
static short unpack_commit(HCPackHandle *h)
{
    // Runs only from HCPackClose. The temporary files lie in the target directory itself, so each
    // rename stays within one file system, and it replaces a file that already has the final name.
    for (const auto &w : h->written) {
        std::string final = pack_join(h->dir, w.second);
        if (sys_deps_root_Rename(w.first.c_str(), final.c_str()) != 0)
            return unpack_fail(h, "unpack: a file cannot be put in place");
    }
    h->written.clear();
    h->complete = true;
    return 0;
}

// Acts on a completed fixed-size piece in h->acc.
static short unpack_piece(HCPackHandle *h)
{
    using S = HCPackHandle;
    switch (h->state) {
    case S::Header: {
        if (memcmp(h->acc, HCPACK_MAGIC, 4) != 0)
            return unpack_fail(h, "unpack: not a packed study");
        if (pack_get(h->acc + 4, 2) != HCPACK_VERSION)
            return unpack_fail(h, "unpack: unknown version");
        size_t t = static_cast<size_t>(pack_get(h->acc + 6, 2));
        if (t > HCPACK_TAG_MAX)
            return unpack_fail(h, "unpack: tag too long");
        h->text.clear();
        h->state = t ? S::TagText : S::Kind;
        // Without a tag the next piece is the 1-byte entry mark. With a tag, need is its length,
        // which may exceed acc because the tag is gathered in text.
        h->need = t ? t : 1;
        if (!t && !h->tag.empty())
            return unpack_fail(h, "unpack: the stream is of another tag");
        return 0;
    }
    case S::Kind:
        if (h->acc[0] == 'F') {
            h->state = S::NameLen;
            h->need = 2;
        } else if (h->acc[0] == 'E') {
            h->state = S::Count;
            h->need = 4;
        } else {
            return unpack_fail(h, "unpack: bad entry mark");
        }
        return 0;
    case S::NameLen: {
        size_t n = static_cast<size_t>(pack_get(h->acc, 2));
        if (n == 0 || n > HCPACK_NAME_MAX)
            return unpack_fail(h, "unpack: bad name length");
        h->text.clear();
        h->state = S::Name;
        h->need = n;
        return 0;
    }
    case S::Size: {
        uint64_t size = pack_get(h->acc, 8);
        if (size > HCPACK_FILE_MAX)
            return unpack_fail(h, "unpack: file too large");
        // The size is checked and the caller asked before anything is made on disk, so a refused
        // file leaves no trace. The caller sees the announced size, which is also the most that
        // will be written.
        if (h->admit && h->admit(h->admitUser, static_cast<unsigned long long>(size)) != 0)
            return unpack_fail(h, "unpack: the file is refused");
        char tmp[64];
        snprintf(tmp, sizeof tmp, ".hcpk%ld-%lu.tmp", static_cast<long>(getpid()),
                 g_tempCounter.fetch_add(1));
        std::string path = pack_join(h->dir, tmp);
        // O_EXCL makes the open fail if the name exists already, so no existing file is
        // overwritten and no link is followed.
        h->out = sys_deps_root_Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_NOFOLLOW, 0644);
        if (h->out < 0)
            return unpack_fail(h, "unpack: a temporary file cannot be made");
        // Listed as soon as it exists, so any later failure deletes it. text still holds the
        // entry's name here, checked when the name was complete.
        h->written.emplace_back(path, h->text);
        h->dataLeft = size;
        h->crc = 0;
        // An empty file has no Data phase and goes straight to its CRC, which must be 0. need is 0
        // for Data because that state goes by dataLeft.
        h->state = size ? S::Data : S::Crc;
        h->need = size ? 0 : 4;
        return 0;
    }
    case S::Crc: {
        close(h->out);
        h->out = -1;
        if (pack_get(h->acc, 4) != h->crc)
            return unpack_fail(h, "unpack: CRC mismatch");
        // Counted only once its CRC matched; the count in the end mark is compared with this.
        ++h->entries;
        h->state = S::Kind;
        h->need = 1;
        return 0;
    }
    case S::Count:
        if (pack_get(h->acc, 4) != h->entries)
            return unpack_fail(h, "unpack: wrong file count");
        return unpack_finish(h);
    default:
        return unpack_fail(h, "unpack: bad state");
    }
}

// Takes the stream in pieces of any length, down to single bytes, since all progress is kept in
// the handle. Success means only that nothing was wrong so far: no file has its final name before
// HCPackClose.
short HCUnpackTransfer(HCPackHandle *handle, const void *bytes, long length)
{
    using S = HCPackHandle;
    if (!handle || !handle->unpacking || length < 0 || (!bytes && length > 0))
        return pack_fail("unpack: bad transfer arguments");
    HCPackHandle *h = handle;
    if (h->state == S::Failed)
        return pack_fail("unpack: the stream already failed");
    const auto *p = static_cast<const unsigned char *>(bytes);
    long i = 0;
    while (i < length) {
        // Tested inside the loop, so a transfer of length 0 after the end mark is accepted, while
        // one more byte fails the stream and deletes the files.
        if (h->state == S::Done)
            return unpack_fail(h, "unpack: bytes after the end mark");
        if (h->state == S::Data) {
            size_t take = static_cast<size_t>(std::min<uint64_t>(h->dataLeft, static_cast<uint64_t>(length - i)));
            size_t off = 0;
            while (off < take) {
                // write may take fewer bytes than asked, so it is repeated from off; an
                // interruption by a signal is not an error and is tried again.
                ssize_t w = write(h->out, p + i + off, take - off);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return unpack_fail(h, "unpack: a file cannot be written");
                off += static_cast<size_t>(w);
            }
            h->crc = HCPackCrc32(h->crc, p + i, take);
            h->dataLeft -= take;
            i += static_cast<long>(take);
            if (h->dataLeft == 0) {
                h->state = S::Crc;
                h->need = 4;
            }
            continue;
        }
        if (h->state == S::TagText || h->state == S::Name) {
            size_t take = std::min(h->need - h->text.size(), static_cast<size_t>(length - i));
            h->text.append(reinterpret_cast<const char *>(p + i), take);
            i += static_cast<long>(take);
            if (h->text.size() < h->need)
                continue;
            if (h->state == S::TagText) {
                if (!h->tag.empty() && h->text != h->tag)
                    return unpack_fail(h, "unpack: the stream is of another tag");
                h->state = S::Kind;
                h->need = 1;
            } else {
                if (!HCPackNameIsPlain(h->text.data(), h->text.size()) ||
                    h->text.size() != strlen(h->text.c_str()))
                    return unpack_fail(h, "unpack: a file name is not a plain name");
                // Two entries of one name would be renamed onto each other, and the later would
                // silently replace the earlier.
                if (!h->seen.insert(h->text).second)
                    return unpack_fail(h, "unpack: a file name comes twice");
                h->state = S::Size;
                h->need = 8;
            }
            continue;
        }
        size_t take = std::min(h->need - h->accHave, static_cast<size_t>(length - i));
        memcpy(h->acc + h->accHave, p + i, take);
        h->accHave += take;
        i += static_cast<long>(take);
        if (h->accHave < h->need)
            continue;
        // Reset before the piece is handled, because unpack_piece sets need for the next one,
        // which has to start at the beginning of acc.
        h->accHave = 0;
        if (unpack_piece(h) != 0)
            return -1;
    }
    return 0;
}

// True from the end mark until more bytes arrive. The files still carry their temporary names at
// that point.
int HCUnpackComplete(const HCPackHandle *handle)
{
    return handle && handle->unpacking && handle->state == HCPackHandle::Done ? 1 : 0;
}

// Ends a handle of either kind and frees it even when it returns -1. An unpacking handle that has
// not reached Done, a failed one included, leaves none of its files behind and reports an error.
short HCPackClose(HCPackHandle *handle)
{
    if (!handle)
        return pack_fail("pack: no handle");
    short rc = 0;
    if (handle->unpacking && handle->state == HCPackHandle::Done)
        rc = unpack_commit(handle);
    else if (handle->unpacking) {
        unpack_discard(handle);
        rc = pack_fail("unpack: the stream ended before its end mark");
    }
    delete handle;
    return rc;
}

// Gives up without an error: even a stream received in full is dropped and its temporary files
// deleted, where HCPackClose would put them in place.
short HCPackDiscard(HCPackHandle *handle)
{
    if (!handle)
        return pack_fail("pack: no handle");
    if (handle->unpacking)
        unpack_discard(handle);
    delete handle;
    return 0;
}
