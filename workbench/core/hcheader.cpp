/* hcheader.cpp - the 16-byte header of the model's binary files and its
 * byte-order check, byte swapping, and the operations on a model's file set:
 * conversion between byte orders, move and deletion by groups. The header
 * layout is in hcheader.h; the agent, label and index layouts that the
 * conversion walks are listed below.
 *
 * Agent file (".pyx"), as the conversion sees it:
 *   OFFSET SIZE MEANING
 *   0      16   file header
 *   16     48   store descriptor: u32 at 0, 4 and 20; u16 at 8, 10, 12, 14,
 *               16 (blockSize), 18, 28, 30, 40, 42; u32 signature 0xEF70 at 0
 *   64     1984 zero
 *   2048   ...  blocks of blockSize bytes, block k at 2048 + (k - 1) x blockSize
 * Blocks 1, 2 and 3 are the directory blocks of the bitmap, the first-block
 * table and the block-count table: u32 block numbers of the table's pages
 * ended by 0, the last u32 of a directory block naming the next directory
 * block of the same table. Every other block starts an agent record:
 *   OFFSET SIZE MEANING
 *   0      4    bytes, unchanged
 *   4      20   five i32 (id to examples)
 *   24     32   four f64
 *   56     40   ten i32: counts of Nez/Cez entries, children, Nez/Cez items,
 *               presentation offset, ip id, Nez/Cez/child list offsets
 *   96     12   bytes, unchanged
 *   108    20   five i32 (allocSize, usedSize at 112, varOffset, ...)
 *   list entry (16 bytes): u16 itemCount at 2, i32 at 8, f32 weight at 12,
 *   then itemCount items of 8 bytes with the i32 agent id at 4; child item
 *   (8 bytes): two 32-bit words.
 */
#include "hcheader.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "hcerror.h"
#include "hcguard.h"
#include "sys_deps.h"

namespace {

constexpr long kDataStart = 2048;
constexpr int kLabelSize = 280;
constexpr int kIndexPage = 2880;

/* Call ids of the conversion. */
constexpr long kIdAgent = 0x3701;
constexpr long kIdLabel = 0x3702;
constexpr long kIdIndex = 0x3703;
constexpr long kIdCopy = 0x3704;
constexpr long kIdMove = 0x3705;
constexpr long kIdDelete = 0x3706;

// The conversion, its clean-up after a failure and hc_moveModel all work through this list. The
// clean-up passes its length as the literal 5, so a new extension needs that number changed too.
const char *const kModelExts[] = {".pyx", ".ip", ".lab", ".ind", ".mdt"};

// Exchanges bytes from both ends towards the middle, so applying it twice gives the original back:
// AA BB CC DD becomes DD CC BB AA. It works on single bytes, so p needs no alignment, which
// matters for fields at arbitrary record offsets.
void swapBytes(uint8_t *p, int width)
{
    for (int i = 0; i < width / 2; i++) {
        uint8_t t = p[i];
        p[i] = p[width - 1 - i];
        p[width - 1 - i] = t;
    }
}

/* Reads a value of the source's byte order. */
uint32_t srcU32(const uint8_t *p, bool big)
{
    return big ? ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3] : le32(p);
}
uint16_t srcU16(const uint8_t *p, bool big) { return big ? (uint16_t)((p[0] << 8) | p[1]) : le16(p); }

/* Reverses a field when it lies wholly inside the buffer. */
void swapAt(std::vector<uint8_t> &buf, size_t base, size_t end, size_t off, int width)
{
    // A field that a damaged or cut-off record places past end is skipped without an error; the
    // conversion goes on with the others.
    if (base + off + (size_t)width <= end && end <= buf.size())
        swapBytes(&buf[base + off], width);
}

bool joinPath(char *out, size_t size, const char *base, const char *ext)
{
    // snprintf returns the length the full path needs, so n >= size reveals a cut-off result. The
    // callers' buffers have 16 bytes beyond SYS_DEPS_MAX_PATH, which makes the last test the
    // effective limit. out may hold a truncated path when false comes back.
    int n = snprintf(out, size, "%s%s", base, ext);
    return n > 0 && (size_t)n < size && (size_t)n <= SYS_DEPS_MAX_PATH;
}

short fail(long code, long callId, long detail, const char *text)
{
    hc_SetErrorCode(0, nullptr, code, callId, detail, text);
    return -1;
}

/* Whole file into memory; -1 with code 6 (open) or 9 (read). */
short readWhole(const char *path, std::vector<uint8_t> &out, long callId, long detail)
{
    RawFile *f = nullptr;
    if (sys_deps_fio_Open(&f, path, SYS_DEPS_FIO_READ) != 0)
        return fail(HC_ERR_OPEN, callId, detail, path);
    long size = 0, got = 0;
    short rc = 0;
    if (sys_deps_fio_XSeek(f, 0, SYS_DEPS_SEEK_END, &size) != 0 || size < 0 ||
        sys_deps_fio_Seek(f, 0, SYS_DEPS_SEEK_SET) != 0) {
        rc = fail(HC_ERR_READ, callId, detail, path);
    } else {
        // assign can throw when memory is short. Handling that here, instead of letting it leave
        // the function, lets f still reach the close below.
        try {
            out.assign((size_t)size, 0);
            if (size > 0 && (sys_deps_fio_Read(f, out.data(), size, &got) != 0 || got != size))
                rc = fail(HC_ERR_READ, callId, detail, path);
        }
        HC_NO_MEMORY_CATCH(callId, detail, rc = -1)
    }
    sys_deps_fio_Close(f);
    return rc;
}

/* Creates path with the bytes; -1 with code 5 (create) or 10 (write). */
short writeWhole(const char *path, const std::vector<uint8_t> &bytes, long callId, long detail)
{
    RawFile *f = nullptr;
    if (sys_deps_fio_Create(&f, path, SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_WRITE) != 0)
        return fail(HC_ERR_CANNOT_CREATE, callId, detail, path);
    long put = 0;
    short rc = 0;
    if (!bytes.empty() &&
        (sys_deps_fio_Write(f, bytes.data(), (long)bytes.size(), &put) != 0 || put != (long)bytes.size()))
        rc = fail(HC_ERR_WRITE, callId, detail, path);
    // The close stands first in the condition so that it runs even after a failed write. Its own
    // failure counts as a write error but does not replace an earlier one.
    if (sys_deps_fio_Close(f) != 0 && rc == 0)
        rc = fail(HC_ERR_WRITE, callId, detail, path);
    return rc;
}

/* Roles of the agent file's blocks. */
enum BlockRole : uint8_t { kRecord = 0, kDirectory, kStartPage, kCountPage, kBitmapPage };

/* Marks the pages of one table from its directory chain. */
short markChain(const std::vector<uint8_t> &buf, bool big, uint32_t bs, uint32_t blocks, uint32_t first,
                BlockRole pageRole, std::vector<uint8_t> &role)
{
    // With blocks of 512 bytes a directory block has 128 words: 127 page numbers and, as the last
    // word, the number of the next directory block.
    uint32_t perBlock = bs / 4;
    uint32_t dir = first;
    for (bool head = true; dir != 0; head = false) {
        /* Every continuation block is new to the walk, so a loop ends here. */
        if (dir > blocks || (!head && role[dir] != kRecord))
            return fail(HC_ERR_TEXT, kIdAgent, (long)dir, "corrupt agent file: directory chain");
        role[dir] = kDirectory;
        size_t at = (size_t)kDataStart + (size_t)(dir - 1) * bs;
        uint32_t next = 0;
        for (uint32_t i = 0; i < perBlock; i++) {
            if (at + 4 * i + 4 > buf.size())
                break;
            uint32_t v = srcU32(&buf[at + 4 * i], big);
            if (i == perBlock - 1) {
                next = v;
                break;
            }
            // A zero before the last word ends the table: next is still 0, so the outer loop stops
            // as well.
            if (v == 0)
                break;
            // A page must lie within the file, which also keeps the index into role valid, and
            // must not have a role yet. A page listed twice or shared by two tables would
            // otherwise be handled under the wrong element width.
            if (v > blocks || role[v] != kRecord)
                return fail(HC_ERR_TEXT, kIdAgent, (long)v, "corrupt agent file: table page");
            role[v] = pageRole;
        }
        dir = next;
    }
    return 0;
}

// Converts one agent record lying in buf from base up to end. Counts, offsets and item counts are
// only readable before swapping, so it first collects the positions of the list fields and swaps
// nothing until the lists have been walked; then the fixed fields and the collected ones are
// reversed.
void convertRecord(std::vector<uint8_t> &buf, size_t base, size_t end, bool big)
{
    auto u32 = [&](size_t off) -> uint32_t {
        return base + off + 4 <= end ? srcU32(&buf[base + off], big) : 0;
    };
    uint32_t nezCount = u32(56), cezCount = u32(60), childCount = u32(64);
    uint32_t nezOffset = u32(84), cezOffset = u32(88), childOffset = u32(92);
    /* List entries: counts read in the source's order before anything moves. */
    struct Span {
        size_t off;
        int width;
    };
    std::vector<Span> fields;
    size_t len = end - base;
    // Walks entries packed one after the other: 16 bytes, then 8 for each item. An entry with 3
    // items at 128 is followed by the next at 128 + 16 + 24 = 168. Both loops also stop at the
    // record's end, so a false count cannot run past it.
    auto list = [&](uint32_t offset, uint32_t count) {
        size_t at = offset;
        for (uint32_t e = 0; e < count && at + 16 <= len; e++) {
            uint32_t items = srcU16(&buf[base + at + 2], big);
            fields.push_back({at + 2, 2});
            fields.push_back({at + 8, 4});
            fields.push_back({at + 12, 4});
            at += 16;
            for (uint32_t i = 0; i < items && at + 8 <= len; i++, at += 8)
                fields.push_back({at + 4, 4});
        }
    };
    list(nezOffset, nezCount);
    list(cezOffset, cezCount);
    for (uint32_t c = 0; c < childCount && (size_t)childOffset + 8 * (size_t)c + 8 <= len; c++) {
        fields.push_back({childOffset + 8 * (size_t)c, 4});
        fields.push_back({childOffset + 8 * (size_t)c + 4, 4});
    }
    for (size_t off = 4; off < 24; off += 4)
        swapAt(buf, base, end, off, 4);
    for (size_t off = 24; off < 56; off += 8)
        swapAt(buf, base, end, off, 8);
    for (size_t off = 56; off < 96; off += 4)
        swapAt(buf, base, end, off, 4);
    for (size_t off = 108; off < 128; off += 4)
        swapAt(buf, base, end, off, 4);
    for (const Span &f : fields)
        swapAt(buf, base, end, f.off, f.width);
}

/* Converts the bytes of an agent file in place; 0 or -1 (recorded). */
short convertAgentBytes(std::vector<uint8_t> &buf, bool srcBig)
{
    // The checks come first and change nothing, and the role of each block is settled before the
    // first swap. A result of -1 therefore leaves buf as it was.
    if (buf.size() < (size_t)kDataStart)
        return fail(HC_ERR_READ, kIdAgent, 0, nullptr);
    if (srcU32(&buf[0], srcBig) != HC_HEADER_MAGIC || srcU32(&buf[4], srcBig) != HC_HEADER_MAGIC)
        return fail(HC_ERR_CACHE_SLOT, kIdAgent, 0, "File Type");
    const uint8_t *desc = &buf[HC_HEADER_SIZE];
    if (srcU32(desc, srcBig) != 0xEF70)
        return fail(HC_ERR_SIGNATURE, kIdAgent, 1, nullptr);
    uint32_t bs = srcU16(desc + 16, srcBig);
    // Directory and table pages are read as whole 32-bit words, and a record's fixed part takes
    // 128 bytes, so block sizes that are smaller or not divisible by 4 are refused.
    if (bs < 128 || bs % 4 != 0)
        return fail(HC_ERR_RECORD_SIZE, kIdAgent, 1, nullptr);
    // Rounded up, so a cut-off last block still counts. With bs 512 and a file of 2048 + 1300
    // bytes this gives (1300 + 511) / 512 = 3 blocks, the third holding 276 bytes.
    uint32_t blocks = (uint32_t)((buf.size() - kDataStart + bs - 1) / bs);
    std::vector<uint8_t> role((size_t)blocks + 1, kRecord);
    if (blocks < 3)
        return fail(HC_ERR_TEXT, kIdAgent, 0, "corrupt agent file: no directory blocks");
    if (markChain(buf, srcBig, bs, blocks, 1, kBitmapPage, role) != 0 ||
        markChain(buf, srcBig, bs, blocks, 2, kStartPage, role) != 0 ||
        markChain(buf, srcBig, bs, blocks, 3, kCountPage, role) != 0)
        return -1;

    // bs and the roles were taken out before this point, since the descriptor and directory words
    // can no longer be read with srcBig once they are reversed.
    swapBytes(&buf[0], 4);
    swapBytes(&buf[4], 4);
    uint8_t *d = &buf[HC_HEADER_SIZE];
    for (int off : {0, 4, 20})
        swapBytes(d + off, 4);
    for (int off : {8, 10, 12, 14, 16, 18, 28, 30, 40, 42})
        swapBytes(d + off, 2);

    // k moves by one for table blocks and by the record's block count otherwise, so the loop
    // header has no step. The element width follows the role: 32-bit words in directories and
    // start pages, 16-bit ones in count pages, while bitmap pages are plain bytes and stay as they
    // are.
    for (uint32_t k = 1; k <= blocks;) {
        size_t base = (size_t)kDataStart + (size_t)(k - 1) * bs;
        size_t end = base + bs < buf.size() ? base + bs : buf.size();
        switch (role[k]) {
        case kDirectory:
        case kStartPage:
            for (size_t at = base; at + 4 <= end; at += 4)
                swapBytes(&buf[at], 4);
            k++;
            continue;
        case kCountPage:
            for (size_t at = base; at + 2 <= end; at += 2)
                swapBytes(&buf[at], 2);
            k++;
            continue;
        case kBitmapPage:
            k++;
            continue;
        default:
            break;
        }
        /* A record runs over the blocks that its usedSize covers, up to the
         * next table block. */
        uint32_t used = base + 116 <= end ? srcU32(&buf[base + 112], srcBig) : 0;
        // A used size of 1300 with 512-byte blocks covers 3 blocks; 0 is taken as one block so
        // that k still advances. The sum is made in 64 bits because a value near 4 GiB plus bs
        // would wrap.
        uint32_t span = used == 0 ? 1 : (uint32_t)(((uint64_t)used + bs - 1) / bs);
        uint32_t n = 1;
        while (n < span && k + n <= blocks && role[k + n] == kRecord)
            n++;
        size_t recEnd = base + (size_t)n * bs;
        if (recEnd > buf.size())
            recEnd = buf.size();
        convertRecord(buf, base, recEnd, srcBig);
        k += n;
    }
    return 0;
}

// The destination is created only after the bytes have been read and converted, so a rejected
// source leaves dst untouched.
short convertAgentFile(const char *src, const char *dst, bool srcBig)
{
    std::vector<uint8_t> buf;
    if (readWhole(src, buf, kIdAgent, 0) != 0 || convertAgentBytes(buf, srcBig) != 0)
        return -1;
    return writeWhole(dst, buf, kIdAgent, 0);
}

short convertLabelFile(const char *src, const char *dst)
{
    std::vector<uint8_t> buf;
    if (readWhole(src, buf, kIdLabel, 1) != 0)
        return -1;
    if (buf.size() % kLabelSize != 0)
        return fail(HC_ERR_READ, kIdLabel, 1, src);
    for (size_t r = 0; r < buf.size() / kLabelSize; r++) {
        uint8_t *rec = &buf[r * kLabelSize];
        if (r == 0) {
            for (int off = 0; off <= 24; off += 4)
                swapBytes(rec + off, 4);
            swapBytes(rec + 32, 4);
            swapBytes(rec + 36, 4);
            for (int off = 40; off <= 56; off += 8)
                swapBytes(rec + off, 8);
        } else {
            // Behind the 256 name bytes, which have no byte order, come four 32-bit words: pxId,
            // mainLabel, nextLabel and labelKind.
            for (int off = 256; off <= 268; off += 4)
                swapBytes(rec + off, 4);
        }
    }
    return writeWhole(dst, buf, kIdLabel, 1);
}

short convertIndexFile(const char *src, const char *dst)
{
    std::vector<uint8_t> buf;
    if (readWhole(src, buf, kIdIndex, 2) != 0)
        return -1;
    if (buf.size() % kIndexPage != 0)
        return fail(HC_ERR_READ, kIdIndex, 2, src);
    for (size_t p = 0; p < buf.size() / kIndexPage; p++) {
        uint8_t *page = &buf[p * kIndexPage];
        for (int off = 0; off < 20; off += 4)
            swapBytes(page + off, 4);
        // Each 260-byte entry starts with a 32-bit word; its other 256 bytes are left as they are.
        // The last entry starts at 20 + 260 x 10 = 2620 and ends with the page at 2880.
        for (int i = 0; i < 11; i++)
            swapBytes(page + 20 + 260 * i, 4);
    }
    return writeWhole(dst, buf, kIdIndex, 2);
}

void deleteSet(const char *base, const char *const *exts, int count)
{
    char path[SYS_DEPS_MAX_PATH + 16];
    for (int i = 0; i < count; i++)
        if (joinPath(path, sizeof path, base, exts[i]))
            sys_deps_fio_Delete(path);
}

} // namespace

void exch_16(uint16_t *value)
{
    if (value != nullptr)
        swapBytes((uint8_t *)value, 2);
}

void exch_32(uint32_t *value)
{
    if (value != nullptr)
        swapBytes((uint8_t *)value, 4);
}

void exch_db(double *value)
{
    if (value != nullptr)
        swapBytes((uint8_t *)value, 8);
}

// The magic is copied in this machine's order, or reversed first when swapped is set; the
// remaining bytes are single and need no order. Both copies are equal, as hc_CheckFileHeader
// demands, and bytes 9 to 11 read back there as version 2 x 100 + 1 x 10 + 1 = 211.
void hc_MakeFileHeader(uint8_t out[HC_HEADER_SIZE], int kind, int swapped)
{
    uint32_t magic = HC_HEADER_MAGIC;
    if (swapped)
        exch_32(&magic);
    memcpy(out, &magic, 4);
    memcpy(out + 4, &magic, 4);
    out[8] = (uint8_t)kind;
    out[9] = 2;
    out[10] = 1;
    out[11] = 1;
    out[12] = 8;
    out[13] = out[14] = out[15] = 0;
}

short hc_WriteFileHeader(RawFile *file, int kind)
{
    uint8_t header[HC_HEADER_SIZE];
    hc_MakeFileHeader(header, kind, 0);
    long put = 0;
    if (file == nullptr || sys_deps_fio_Seek(file, 0, SYS_DEPS_SEEK_SET) != 0 ||
        sys_deps_fio_Write(file, header, HC_HEADER_SIZE, &put) != 0 || put != HC_HEADER_SIZE)
        return -1;
    return 0;
}

short hc_ReadFileHeader(RawFile *file, HeaderCheck *check, short *swap)
{
    if (check == nullptr || swap == nullptr)
        return fail(HC_ERR_NULL_ARG, HC_ID_CONVERT, 0, nullptr);
    uint8_t header[HC_HEADER_SIZE];
    long got = 0;
    if (file == nullptr || sys_deps_fio_Seek(file, 0, SYS_DEPS_SEEK_SET) != 0 ||
        sys_deps_fio_Read(file, header, HC_HEADER_SIZE, &got) != 0 || got != HC_HEADER_SIZE)
        return fail(HC_ERR_READ, check->callId, 1, check->fileName);
    return hc_CheckFileHeader(header, check, swap);
}

// Compares the two magic copies with each other before looking at their value, so headers of both
// byte orders get as far as the version checks. version is filled in once the copies and the kind
// agree, even if it is then refused; swap is set only on success.
short hc_CheckFileHeader(const uint8_t *header, HeaderCheck *check, short *swap)
{
    if (header == nullptr || check == nullptr || swap == nullptr)
        return fail(HC_ERR_NULL_ARG, HC_ID_CONVERT, 0, nullptr);
    uint32_t m1, m2;
    memcpy(&m1, header, 4);
    memcpy(&m2, header + 4, 4);
    if (m1 != m2 || header[8] != check->kind)
        return fail(HC_ERR_FILE_KIND, check->callId, 1, check->fileName);
    uint8_t major = header[9], minor = header[10], patch = header[11];
    check->version = (uint16_t)(major * 100 + minor * 10 + patch);
    // Version 2.1.1 passes at once. Any 1.0.x is refused with a recorded error; others of 110 and
    // below, such as 1.1.0 = 110, are refused without one, and only if checkVersion is set.
    if (!(major == 2 && minor == 1 && patch == 1)) {
        if (major == 1 && minor == 0)
            return fail(HC_ERR_VERSION, check->callId, 2, check->fileName);
        if (check->checkVersion && check->version <= 110)
            return -1;
    }
    if (m1 == HC_HEADER_MAGIC) {
        *swap = 0;
        return 0;
    }
    // A header from the other byte order reads as 0xDDCCBBAA here and becomes the magic once
    // reversed; any other value is refused as a wrong kind of file.
    exch_32(&m1);
    if (m1 != HC_HEADER_MAGIC)
        return fail(HC_ERR_FILE_KIND, check->callId, 1, check->fileName);
    *swap = 1;
    return 0;
}

short hc_convAgentImage(uint8_t *bytes, uint32_t size, int sourceBigEndian)
try {
    if (bytes == nullptr)
        return fail(HC_ERR_NULL_ARG, kIdAgent, 0, nullptr);
    // The conversion runs on a copy, and the caller's bytes are overwritten only when it
    // succeeded, so a failure leaves them unchanged.
    std::vector<uint8_t> buf(bytes, bytes + size);
    if (convertAgentBytes(buf, sourceBigEndian != 0) != 0)
        return -1;
    memcpy(bytes, buf.data(), size);
    return 0;
}
HC_BOUNDARY(kIdAgent, 0)

short hc_convHcFiles(const char *destBase, const char *sourceBase, int mode)
{
    if (destBase == nullptr || sourceBase == nullptr)
        return fail(HC_ERR_NULL_ARG, HC_ID_CONVERT, 0, nullptr);
    if (mode != 1 && mode != 2)
        return fail(HC_ERR_RANGE, HC_ID_CONVERT, 0, nullptr);
    char src[SYS_DEPS_MAX_PATH + 16], dst[SYS_DEPS_MAX_PATH + 16];
    // Every path is tried once before a file is touched, so the later joinPath calls need no check
    // of their own.
    for (const char *ext : kModelExts)
        if (!joinPath(src, sizeof src, sourceBase, ext) || !joinPath(dst, sizeof dst, destBase, ext))
            return fail(HC_ERR_PATH_TOO_LONG, HC_ID_CONVERT, 0, nullptr);

    joinPath(src, sizeof src, sourceBase, ".pyx");
    RawFile *f = nullptr;
    if (sys_deps_fio_Open(&f, src, SYS_DEPS_FIO_READ) != 0)
        return fail(HC_ERR_OPEN, HC_ID_CONVERT, 0, src);
    HeaderCheck check = {(int16_t)sizeof(HeaderCheck), (int16_t)HC_ID_CONVERT, src, 0, 0, HC_KIND_AGENT_FILE};
    short swap = 0;
    short rc = hc_ReadFileHeader(f, &check, &swap);
    sys_deps_fio_Close(f);
    if (rc != 0)
        return -1;
    // The ".pyx" header alone decides the byte order for the whole set; the other files are not
    // asked.
    if (swap == 0 && mode != 2)
        return 1;
    if (swap != 0 && mode == 2)
        return fail(HC_ERR_CACHE_SLOT, HC_ID_CONVERT, 0, "File Type");
    /* A destination that is the source itself would be overwritten, and
     * removed with the rest on a failure: refuse before writing anything. */
    for (const char *ext : kModelExts) {
        joinPath(src, sizeof src, sourceBase, ext);
        joinPath(dst, sizeof dst, destBase, ext);
        if (sys_deps_fio_SameFile(src, dst))
            return fail(HC_ERR_CANNOT_CREATE, HC_ID_CONVERT, 0, dst);
    }
    joinPath(src, sizeof src, sourceBase, ".pyx");
    /* The source's byte order: the other one in mode 1, this machine's in 2. */
    uint32_t probe = 1;
    // The first byte of 1 is 1 on a little-endian machine, so hostBig is false there; srcBig then
    // becomes true in mode 1 and false in mode 2.
    bool hostBig = *(uint8_t *)&probe == 0;
    bool srcBig = mode == 1 ? !hostBig : hostBig;

    joinPath(dst, sizeof dst, destBase, ".pyx");
    try {
        rc = convertAgentFile(src, dst, srcBig);
        if (rc == 0) {
            joinPath(src, sizeof src, sourceBase, ".lab");
            joinPath(dst, sizeof dst, destBase, ".lab");
            rc = convertLabelFile(src, dst);
        }
        if (rc == 0) {
            joinPath(src, sizeof src, sourceBase, ".ind");
            joinPath(dst, sizeof dst, destBase, ".ind");
            rc = convertIndexFile(src, dst);
        }
    }
    HC_NO_MEMORY_CATCH(HC_ID_CONVERT, 0, rc = -1)
    const struct {
        const char *ext;
        long detail;
    } copies[] = {{".ip", 3}, {".mdt", 6}};
    // These two are copied byte for byte, with no field reversed. Testing rc in the condition
    // skips them after an earlier failure and stops the loop after the first failed copy.
    for (int i = 0; rc == 0 && i < 2; i++) {
        joinPath(src, sizeof src, sourceBase, copies[i].ext);
        joinPath(dst, sizeof dst, destBase, copies[i].ext);
        if (sys_deps_fio_CopyFile(src, dst) != 0)
            rc = fail(HC_ERR_CANNOT_CREATE, kIdCopy, copies[i].detail, dst);
    }
    if (rc != 0) {
        hc_SetErrorCall(0, nullptr, HC_ID_CONVERT);
        deleteSet(destBase, kModelExts, 5);
        return -1;
    }
    return 0;
}

short hc_moveModel(const char *destBase, const char *sourceBase)
{
    if (destBase == nullptr || sourceBase == nullptr)
        return fail(HC_ERR_NULL_ARG, kIdMove, 0, nullptr);
    char src[SYS_DEPS_MAX_PATH + 16], dst[SYS_DEPS_MAX_PATH + 16];
    for (const char *ext : kModelExts) {
        if (!joinPath(src, sizeof src, sourceBase, ext) || !joinPath(dst, sizeof dst, destBase, ext))
            return fail(HC_ERR_PATH_TOO_LONG, kIdMove, 0, nullptr);
        // Each source is deleted only after its own copy succeeded. When a later copy fails, the
        // files before it have already moved and stay at the destination.
        if (sys_deps_fio_CopyFile(src, dst) != 0)
            return fail(HC_ERR_CANNOT_CREATE, kIdMove, 1, dst);
        sys_deps_fio_Delete(src);
    }
    return 0;
}

short hc_DeleteSession(const char *base, int flags)
{
    if (base == nullptr)
        return fail(HC_ERR_NULL_ARG, kIdDelete, 0, nullptr);
    static const char *const group1[] = {".pyx", ".ind", ".lab", ".ip", ".mdt"};
    static const char *const group2[] = {".ini", ".dsk", ".tra", ".mdh", ".cat", ".lea"};
    static const char *const group4[] = {".es"};
    static const char *const group8[] = {".kb"};
    static const char *const group128[] = {".lck"};
    // Compared as a whole, not tested as a bit: flags of 128 | 4 delete ".es" and leave ".lck"
    // alone.
    if (flags == HC_SESSION_LOCK) {
        deleteSet(base, group128, 1);
        return 0;
    }
    if (flags & HC_SESSION_MODEL)
        deleteSet(base, group1, 5);
    if (flags & HC_SESSION_WORK)
        deleteSet(base, group2, 6);
    if (flags & HC_SESSION_ES)
        deleteSet(base, group4, 1);
    if (flags & HC_SESSION_KB)
        deleteSet(base, group8, 1);
    return 0;
}
