/* hcstore.cpp - owns the paged agent store: opening and creating the agent
 * file and the scratch store, the three tables and their directory chains,
 * block allocation, the resident records and the cache slots with their
 * promotion, loading and writing records, and the pb_ operations. The file
 * layouts and the crash-safety rule are in hcstore.h. Opening the model's
 * other files and the model summary belong to the model handle.
 */
#include "hcstore.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "hcerror.h"
#include "hcguard.h"
#include "hcheader.h"
#include "hcmem.h"
#include "hcpxindex.h"
#include "sys_deps.h"

namespace {

/* Writes left before the injected fault; -1: no fault. The fault is a
 * failed write, or a failed seek before it when g_faultIsSeek is set. */
long g_writeFault = -1;
bool g_faultIsSeek = false;

// The value is used twice: as the index into the store's chains, and, plus 1, as the number of the
// table's fixed directory block. Bitmap, starts and counts therefore begin at blocks 1, 2 and 3,
// and the order may not change.
enum Table { kBitmap = 0, kStarts = 1, kCounts = 2 };

/* Size of a record's variable part in a new large-layout record, and the
 * values a fresh variable part starts with. */
constexpr int kVarHead = 72;
// Bytes allocated for a new or temporary record, well above what it uses at first, so that lists
// can be added before it has to be resized.
constexpr int kNewRecordSize = 2048;
// Spare bytes behind a record loaded without a scratch store, for the same reason.
constexpr int kNormalSlack = 512;

// Returns -1 so that a caller can record an error and leave in one statement.
short fail(long code, long callId, long detail, const char *text = nullptr)
{
    hc_SetErrorCode(0, nullptr, code, callId, detail, text);
    return -1;
}

short corrupt(long callId, long detail, const char *what)
{
    char text[128];
    snprintf(text, sizeof text, "corrupt agent file: %s", what);
    return fail(HC_ERR_TEXT, callId, detail, text);
}

// Hands on only the id of the outer call. The code and detail must have been recorded further
// down, by fail or by the call that failed.
short passOn(long callId)
{
    hc_SetErrorCall(0, nullptr, callId);
    return -1;
}

// Null both for a null model and for a model without a store, so one test in the caller covers the
// two.
BlockStore *storeOf(ModelHandle *model) { return model != nullptr ? model->store : nullptr; }

/* ---- Descriptor ------------------------------------------------------- */

void encodeDescriptor(const BlockStore *s, uint8_t *d)
{
    // Fixed little-endian positions from 0 to 47, independent of how the host lays out BlockStore.
    // The fields this code gives no use are written too, so that what openFile read from them
    // survives a close.
    memset(d, 0, PB_DESC_SIZE);
    put_le32(d + 0, s->signature);
    put_le32(d + 4, s->dataStart);
    put_le16(d + 8, s->pagesPerGroup);
    put_le16(d + 10, s->bitmapPages);
    put_le16(d + 12, s->startPages);
    put_le16(d + 14, s->countPages);
    put_le16(d + 16, s->blockSize);
    put_le16(d + 18, s->residentCount);
    put_le32(d + 20, s->capacity);
    memcpy(d + 24, s->unused24, 4);
    put_le16(d + 28, s->cacheSlots);
    put_le16(d + 30, s->word30);
    memcpy(d + 32, s->unused32, 8);
    put_le16(d + 40, s->layout);
    put_le16(d + 42, s->freeSlots);
    d[44] = s->openMark;
    memcpy(d + 45, s->unused45, 3);
}

// Must use the same offsets as encodeDescriptor. Nothing is checked here; openFile judges the
// values before it takes any of them over.
void decodeDescriptor(const uint8_t *d, BlockStore *s)
{
    s->signature = le32(d + 0);
    s->dataStart = le32(d + 4);
    s->pagesPerGroup = le16(d + 8);
    s->bitmapPages = le16(d + 10);
    s->startPages = le16(d + 12);
    s->countPages = le16(d + 14);
    s->blockSize = le16(d + 16);
    s->residentCount = le16(d + 18);
    s->capacity = le32(d + 20);
    memcpy(s->unused24, d + 24, 4);
    s->cacheSlots = le16(d + 28);
    s->word30 = le16(d + 30);
    memcpy(s->unused32, d + 32, 8);
    s->layout = le16(d + 40);
    s->freeSlots = le16(d + 42);
    s->openMark = d[44];
    memcpy(s->unused45, d + 45, 3);
}

/* ---- File access ------------------------------------------------------ */

long blockOffset(const BlockStore *s, uint32_t block)
{
    // Blocks count from 1. With 4,096-byte blocks, block 1 starts at PB_DATA_START and block 3
    // lies 8,192 bytes after it. Block 0 stands for "none" in the tables and must not be passed
    // in.
    return PB_DATA_START + (long)(block - 1) * s->blockSize;
}

/* How a failed write is recorded: code 10 under callId with `detail`, or
 * with the bytes written when detail is kPutCount; a failed seek code 11
 * under seekCallId with seekDetail. */
constexpr long kPutCount = -1;
struct WriteErr {
    long callId;
    long detail;
    long seekCallId;
    long seekDetail;
};

/* Every write of the store goes through here. */
short writeAt(BlockStore *s, long offset, const void *bytes, long len, const WriteErr &err)
{
    // The failed mark is permanent: after one failed write each later one is refused, so tables or
    // a cleared open mark cannot reach the disk on top of missing data.
    if (s->readOnly || s->failed)
        return fail(HC_ERR_WRITE, err.callId, err.detail == kPutCount ? 0 : err.detail, nullptr);
    if (g_writeFault == 0 && !g_faultIsSeek) {
        s->failed = 1;
        return fail(HC_ERR_WRITE, err.callId, err.detail == kPutCount ? 0 : err.detail, nullptr);
    }
    if ((g_writeFault == 0 && g_faultIsSeek) || sys_deps_fio_Seek(s->file, offset, SYS_DEPS_SEEK_SET) != 0) {
        s->failed = 1;
        return fail(HC_ERR_SEEK, err.seekCallId, err.seekDetail);
    }
    long put = 0;
    // A short write is a failure too, even when the call itself reports success.
    if (sys_deps_fio_Write(s->file, bytes, len, &put) != 0 || put != len) {
        s->failed = 1;
        return fail(HC_ERR_WRITE, err.callId, err.detail == kPutCount ? put : err.detail);
    }
    // Only writes that succeed count down: with 2 set, two writes pass and the third fails.
    if (g_writeFault > 0)
        g_writeFault--;
    return 0;
}

/* Reads len bytes at offset; code 9 with detail on a short read. */
short readAt(BlockStore *s, long offset, void *bytes, long len, long callId, long detail)
{
    long got = 0;
    if (sys_deps_fio_Seek(s->file, offset, SYS_DEPS_SEEK_SET) != 0)
        return fail(HC_ERR_SEEK, PB_ID_SEEK_BLOCK, detail);
    if (sys_deps_fio_Read(s->file, bytes, len, &got) != 0 || got != len)
        return fail(HC_ERR_READ, callId, detail);
    return 0;
}

short writeBlocks(BlockStore *s, uint32_t first, const uint8_t *bytes, uint32_t n)
{
    if (writeAt(s, blockOffset(s, first), bytes, (long)n * s->blockSize,
                WriteErr{PB_ID_WRITE_BLOCKS, kPutCount, PB_ID_SEEK_BLOCK, first}) != 0)
        return -1;
    // The highest block written so far, raised only after the write succeeded. Writing 3 blocks
    // from block 5 makes it at least 7. loadRecord refuses runs that end beyond it.
    if (first + n - 1 > s->fileBlocks)
        s->fileBlocks = first + n - 1;
    return 0;
}

/* ---- Tables ----------------------------------------------------------- */

uint32_t startsPerPage(const BlockStore *s) { return s->blockSize / 4u; }
// A first-block entry takes 4 bytes and a count 2, so a 4,096-byte page holds 1,024 starts but
// 2,048 counts, and the two tables grow at different ids.
uint32_t countsPerPage(const BlockStore *s) { return s->blockSize / 2u; }

// The entry tells the state of an id: 0 is free, a positive value is the first block of its run,
// -1 is in use but not yet written, and a value below -1 is a record held in a cache slot whose
// run starts at the negated number. Records start at block 4 or later, so -1 cannot be mistaken
// for a block. Ids outside the table read as free.
int32_t getStart(const BlockStore *s, int32_t id)
{
    return id > 0 && (size_t)id < s->starts.size() ? s->starts[(size_t)id] : 0;
}

uint16_t getCount(const BlockStore *s, int32_t id)
{
    return id > 0 && (size_t)id < s->counts.size() ? s->counts[(size_t)id] : 0;
}

/* Grows a table page by page so that index i exists. */
template <typename T> void growTo(std::vector<T> &table, size_t i, uint32_t perPage, uint16_t &pages)
{
    // Grows by whole pages, so that the size stays a multiple of perPage; saveTable copies whole
    // pages and relies on it. With 2,048 counts a page, index 5,000 needs 3 pages, or 6,144
    // entries. The page counter is raised in step with it.
    while (table.size() <= i) {
        table.resize(table.size() + perPage, 0);
        pages++;
    }
}

void setStart(BlockStore *s, int32_t id, int32_t value)
{
    // The id must not be negative: as a size_t it would ask for an enormous table.
    growTo(s->starts, (size_t)id, startsPerPage(s), s->startPages);
    s->starts[(size_t)id] = value;
    // slotOf is kept at least as long as starts, so that an id with an entry also has a place for
    // its slot.
    if (s->slotOf.size() < s->starts.size())
        s->slotOf.resize(s->starts.size(), 0);
}

void setCount(BlockStore *s, int32_t id, uint16_t value)
{
    growTo(s->counts, (size_t)id, countsPerPage(s), s->countPages);
    s->counts[(size_t)id] = value;
}

// Block b is bit b - 1: block 10 is bit 1 of byte 1. A block behind the end of the bitmap counts
// as free, which is how allocation reaches new space; block 0 gives false.
bool blockUsed(const BlockStore *s, uint32_t block)
{
    uint32_t bit = block - 1;
    return block >= 1 && bit / 8 < s->bitmap.size() && (s->bitmap[bit / 8] >> (bit % 8)) & 1;
}

void markBlocks(BlockStore *s, uint32_t first, uint32_t n, bool used)
{
    uint32_t last = first + n - 1;
    // Only marking blocks as used extends the bitmap. This can add a page to the bitmap while
    // saveTable is laying it out, which is why its loop asks for the page count again.
    if (used)
        growTo(s->bitmap, (size_t)(last - 1) / 8, s->blockSize, s->bitmapPages);
    for (uint32_t b = first; b <= last; b++) {
        uint32_t bit = b - 1;
        // Behind the end of the bitmap there is nothing left to clear.
        if (bit / 8 >= s->bitmap.size())
            break;
        if (used)
            s->bitmap[bit / 8] |= (uint8_t)(1u << (bit % 8));
        else
            s->bitmap[bit / 8] &= (uint8_t) ~(1u << (bit % 8));
    }
    // Lowered on each release below it, so that no free block lies under the hint; the first-fit
    // search depends on that.
    if (!used && first < s->freeHint)
        s->freeHint = first;
}

/* First run of n free blocks from block 1 upward, below capacity. The hint
 * only skips blocks known to be in use, so the result is the first fit. */
short allocBlocks(BlockStore *s, uint32_t n, uint32_t *first)
{
    uint32_t limit = s->capacity;
    uint32_t b = std::max<uint32_t>(s->freeHint, 1);
    bool hintMoves = true;
    while (b + n - 1 <= limit) {
        uint32_t bit = b - 1;
        // Whole bytes are skipped only from a byte boundary; elsewhere adding 8 would jump over
        // blocks of the next byte that were not looked at.
        if (bit % 8 == 0 && bit / 8 < s->bitmap.size() && s->bitmap[bit / 8] == 0xFF) {
            b += 8; /* a full byte */
            continue;
        }
        if (blockUsed(s, b)) {
            b++;
            continue;
        }
        // The first free block met becomes the hint, even when its run proves too short. Later
        // free blocks must not move it, or the small gap would be lost to smaller requests.
        if (hintMoves) {
            s->freeHint = b;
            hintMoves = false;
        }
        uint32_t run = 1;
        while (run < n && !blockUsed(s, b + run))
            run++;
        if (run == n) {
            markBlocks(s, b, n, true);
            // The run began at the hint, so the blocks up to its end are now in use and the next
            // search may start behind it.
            if (s->freeHint == b)
                s->freeHint = b + n;
            *first = b;
            return 0;
        }
        // The block that ended the run is in use, so the search goes on behind it. With blocks 10
        // and 11 free and 12 used, a request for 3 continues at 13.
        b += run + 1;
    }
    return fail(HC_ERR_STORE_FULL, PB_ID_WRITE_BLOCKS, (long)n);
}

/* Writes the image of n blocks under id: the id's blocks are reused when the
 * count is the same, else a new run is taken before the old one is freed. */
short putRun(BlockStore *s, int32_t id, const uint8_t *image, uint32_t n)
{
    // An entry of -1 has no old run; any other negative entry names a run whose record is in the
    // cache, so its sign is dropped.
    int32_t entry = getStart(s, id);
    uint32_t old = entry == -1 ? 0 : (uint32_t)(entry < 0 ? -entry : entry);
    uint16_t oldCount = getCount(s, id);
    uint32_t first = 0;
    // A run of the same length is overwritten in place. Any other length takes new blocks, since
    // the neighbours of the old run may belong to other records.
    bool fresh = !(old != 0 && oldCount == n);
    if (!fresh)
        first = old;
    else if (allocBlocks(s, n, &first) != 0)
        return -1;
    if (writeBlocks(s, first, image, n) != 0) {
        // The tables still name the old run, so giving back the new blocks restores the state
        // before the call. An overwritten run has nothing to give back.
        if (fresh)
            markBlocks(s, first, n, false);
        return -1;
    }
    // The old run is freed only now that the new one is written; freed earlier, its blocks could
    // have been chosen for the new image and the last good form lost.
    if (fresh && old != 0)
        markBlocks(s, old, oldCount, false);
    setCount(s, id, (uint16_t)n);
    // Stores a positive entry even when the record sits in a cache slot.
    setStart(s, id, (int32_t)first);
    return 0;
}

/* ---- Records ---------------------------------------------------------- */

/* Bytes of the record that the agent file keeps. */
int32_t persistentLength(const PxRecord *r) { return r->varOffset != 0 ? r->varOffset : r->usedSize; }

PxRecord *newRecord(int64_t size)
{
    // Sizes are kept in the record as 32-bit signed numbers, hence the upper limit. A null result
    // can mean a bad size as well as no memory; the callers report both as lack of memory.
    if (size < HC_PX_HEAD_SIZE || size > 0x7FFFFFFF)
        return nullptr;
    PxRecord *r = (PxRecord *)hcAlloc((long)size);
    if (r != nullptr)
        r->allocSize = (int32_t)size;
    return r;
}

void freshVarPart(uint8_t *var, int64_t length)
{
    // The length must be at least kVarHead, which covers the fixed positions set below. They are
    // filled with memcpy because the part follows lists of varying length and need not be aligned
    // for a double.
    memset(var, 0, (size_t)length);
    const double hundred = 100.0;
    memcpy(var + 24, &hundred, 8);
    memcpy(var + 32, &hundred, 8);
    var[60] = 1;
}

/* The variable part of a large-layout record into the scratch store. */
short writeVarPart(BlockStore *scratch, const PxRecord *r, int32_t id)
{
    int64_t length = pb_VarPartLength(r);
    // The length follows from the counts in the record, so it is checked against the allocation
    // before the bytes are copied.
    if (r->varOffset < HC_PX_HEAD_SIZE || length < kVarHead || r->varOffset + length > r->allocSize)
        return fail(HC_ERR_RECORD_SIZE, PB_ID_WRITE_VAR, id);
    // Each scratch block gives 4 bytes to a length field. With 512-byte blocks the payload is 508,
    // so a part of 1,100 bytes takes 3 blocks holding 508, 508 and 84.
    uint32_t payload = scratch->blockSize - 4u;
    uint32_t n = (uint32_t)((length + payload - 1) / payload);
    // The counts table stores 16 bits for each run; a longer one would be recorded with a wrong
    // length.
    if (n > 0xFFFF)
        return fail(HC_ERR_RECORD_SIZE, PB_ID_WRITE_VAR, id);
    std::vector<uint8_t> image((size_t)n * scratch->blockSize, 0);
    const uint8_t *var = (const uint8_t *)r + r->varOffset;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t *block = &image[(size_t)i * scratch->blockSize];
        // The first block carries the length of the whole part and the others 0. readVarPart takes
        // its byte count from that first field.
        put_le32(block, i == 0 ? (uint32_t)length : 0u);
        uint32_t take = (uint32_t)std::min<int64_t>(payload, length - (int64_t)i * payload);
        memcpy(block + 4, var + (size_t)i * payload, take);
    }
    if (putRun(scratch, id, image.data(), n) != 0)
        return passOn(PB_ID_WRITE_VAR);
    return 0;
}

/* Writes a record of id: its persistent bytes to the agent file (not for a
 * read-only store), its variable part to the scratch store (large layout). */
short writeRecord(BlockStore *s, int32_t id, const PxRecord *r)
{
    // For a read-only store the agent file is left alone, but the variable part still goes to the
    // scratch store, so it survives the record leaving memory.
    if (!s->readOnly) {
        int32_t len = persistentLength(r);
        // A varOffset or usedSize that is too small or beyond the allocation would make the copy
        // below read outside the record.
        if (len < HC_PX_HEAD_SIZE || len > r->allocSize)
            return fail(HC_ERR_RECORD_SIZE, PB_ID_WRITE_RECORD, id);
        uint32_t n = (uint32_t)((len + s->blockSize - 1) / s->blockSize);
        if (n > 0xFFFF)
            return fail(HC_ERR_RECORD_SIZE, PB_ID_WRITE_RECORD, id);
        // Zero-filled, so the rest of the last block does not carry stray memory to the disk.
        std::vector<uint8_t> image((size_t)n * s->blockSize, 0);
        memcpy(image.data(), r, (size_t)len);
        // The image gets the id it is stored under, whatever the record says, because loadRecord
        // refuses a run that names another id. usedSize becomes the stored length, since the
        // variable part is not in the file.
        put_le32(&image[offsetof(PxRecord, id)], (uint32_t)id);
        put_le32(&image[offsetof(PxRecord, usedSize)], (uint32_t)len);
        /* The memory a record had is no part of it: the same content always
         * gives the same bytes on disk. */
        put_le32(&image[offsetof(PxRecord, allocSize)], (uint32_t)len);
        if (putRun(s, id, image.data(), n) != 0)
            return passOn(PB_ID_WRITE_RECORD);
    }
    if (s->scratch != nullptr && writeVarPart(s->scratch, r, id) != 0)
        return passOn(PB_ID_WRITE_RECORD);
    return 0;
}

/* Reads the saved variable part of id from the scratch store: *bytes empty
 * when there is none. */
short readVarPart(BlockStore *scratch, int32_t id, std::vector<uint8_t> &bytes)
{
    bytes.clear();
    int32_t first = getStart(scratch, id);
    uint16_t n = getCount(scratch, id);
    // No entry means the variable part was not saved in this session. That is not an error:
    // loadRecord builds a fresh one from the empty result.
    if (first <= 0 || n == 0)
        return 0;
    std::vector<uint8_t> image((size_t)n * scratch->blockSize);
    if (readAt(scratch, blockOffset(scratch, (uint32_t)first), image.data(), (long)image.size(),
               PB_ID_READ_BLOCKS, 4) != 0)
        return -1;
    uint32_t payload = scratch->blockSize - 4u;
    uint32_t length = le32(image.data());
    // Compared in 64 bits before the resize, so a damaged length cannot cause reads behind the
    // image.
    if (length > (uint64_t)n * payload)
        return corrupt(PB_ID_READ_BLOCKS, id, "scratch record");
    bytes.resize(length);
    for (uint32_t i = 0, done = 0; done < length; i++) {
        uint32_t take = std::min(payload, length - done);
        memcpy(&bytes[done], &image[(size_t)i * scratch->blockSize + 4], take);
        done += take;
    }
    return 0;
}

/* Loads the record of id from its blocks. */
short loadRecord(BlockStore *s, int32_t id, PxRecord **out)
{
    *out = nullptr;
    int32_t entry = getStart(s, id);
    uint32_t first = (uint32_t)(entry < 0 ? -entry : entry);
    uint32_t count = getCount(s, id);
    // The id is in use but has no blocks, so there is nothing to load.
    if (entry == -1)
        return corrupt(PB_ID_LOAD_RECORD, id, "record never written");
    // Blocks 1 to 3 are the directories, so no record can start there; the run must also end
    // within the written part of the file.
    if (first < 4 || count == 0 || first + count - 1 > s->fileBlocks)
        return corrupt(PB_ID_LOAD_RECORD, id, "record blocks");
    /* The run is read whole: one seek and one read a record. */
    std::vector<uint8_t> image((size_t)count * s->blockSize);
    if (readAt(s, blockOffset(s, first), image.data(), (long)image.size(), PB_ID_READ_BLOCKS, 0) != 0)
        return passOn(PB_ID_LOAD_RECORD);
    // The stored length is varOffset, or usedSize when varOffset is 0, the same rule
    // persistentLength applies when writing.
    int64_t vo = (int32_t)le32(&image[offsetof(PxRecord, varOffset)]);
    if (vo == 0)
        vo = (int32_t)le32(&image[offsetof(PxRecord, usedSize)]);
    // The length must need exactly the number of blocks the table gives: 5,000 bytes in 4,096-byte
    // blocks need 2, and a count of 1 or 3 is refused. This also proves that the copies of vo
    // bytes below stay inside the image.
    uint32_t n = vo > 0 ? (uint32_t)((vo + s->blockSize - 1) / s->blockSize) : 0;
    if (vo < HC_PX_HEAD_SIZE || n != count)
        return corrupt(PB_ID_LOAD_RECORD, id, "record length");
    /* The blocks must hold the record of the id asked for. */
    if ((int32_t)le32(&image[offsetof(PxRecord, id)]) != id)
        return corrupt(PB_ID_LOAD_RECORD, id, "record of another id");

    PxRecord *r = nullptr;
    // Without a scratch store the record has no variable part in memory: it is its stored bytes
    // plus spare room. With one, the variable part is put behind the stored bytes.
    if (s->scratch == nullptr) {
        r = newRecord(vo + kNormalSlack);
        if (r == nullptr)
            return fail(HC_ERR_NO_MEMORY, PB_ID_BUILD_RECORD, vo);
        memcpy(r, image.data(), (size_t)vo);
        r->allocSize = (int32_t)(vo + kNormalSlack);
        r->usedSize = (int32_t)vo;
    } else {
        const PxRecord *head = (const PxRecord *)image.data();
        int64_t length = pb_VarPartLength(head);
        // The counts come from the disk. The upper bound ties them to the stored length, so
        // damaged counts cannot ask for a huge allocation: 1,000 stored bytes allow at most 1,072.
        if (length < kVarHead || length > vo + kVarHead)
            return corrupt(PB_ID_LOAD_RECORD, id, "record counts");
        std::vector<uint8_t> saved;
        if (readVarPart(s->scratch, id, saved) != 0)
            return passOn(PB_ID_LOAD_RECORD);
        // With 1,000 stored bytes and a variable part of 200, a first load gets 2,000 bytes, twice
        // the stored size. After a saved part of 300 bytes it gets 1,300, enough for both the
        // saved bytes and the length the counts give.
        int64_t size = saved.empty() ? std::max<int64_t>(2 * vo, vo + length)
                                     : vo + std::max<int64_t>((int64_t)saved.size(), length);
        r = newRecord(size);
        if (r == nullptr)
            return fail(HC_ERR_NO_MEMORY, PB_ID_BUILD_RECORD, size);
        memcpy(r, image.data(), (size_t)vo);
        if (saved.empty())
            freshVarPart((uint8_t *)r + vo, length);
        else
            memcpy((uint8_t *)r + vo, saved.data(), saved.size());
        r->allocSize = (int32_t)size;
        r->usedSize = (int32_t)(vo + length);
    }
    // Set also when the file had 0 there, so that the next write finds the same stored length
    // again and does not take the variable part along.
    r->varOffset = (int32_t)vo;
    *out = r;
    return 0;
}

/* ---- Slots ------------------------------------------------------------ */

StoreSlot *slotOfId(BlockStore *s, int32_t id)
{
    // slotOf holds the slot's index plus 1, which leaves 0 to mean that the id is in no slot.
    if (id <= 0 || (size_t)id >= s->slotOf.size() || s->slotOf[(size_t)id] == 0)
        return nullptr;
    return &s->slots[s->slotOf[(size_t)id] - 1];
}

void bindSlot(BlockStore *s, int32_t slot, int32_t id)
{
    if ((size_t)id >= s->slotOf.size())
        s->slotOf.resize((size_t)id + 1, 0);
    // The record pointer must be set in the slot before this call, because slotsHeld is raised
    // only for a slot that has one.
    s->slotOf[(size_t)id] = slot + 1;
    s->slots[slot].id = id;
    /* A record enters a slot together with its id. */
    if (s->slots[slot].record != nullptr)
        s->slotsHeld++;
}

void emptySlot(BlockStore *s, StoreSlot *slot)
{
    // Only the bookkeeping is cleared. Freeing the record and counting the slot as free are the
    // caller's part: releaseSlot frees and keeps the slot for reuse, while untakeSlot and
    // pb_RemovePyxo also raise freeSlots. The slot keeps its place in the order.
    if (slot->id > 0 && (size_t)slot->id < s->slotOf.size())
        s->slotOf[(size_t)slot->id] = 0;
    if (slot->record != nullptr)
        s->slotsHeld--;
    slot->record = nullptr;
    slot->id = 0;
    slot->pins = 0;
    slot->flags = 0;
}

/* A record with no blocks yet is written whenever it leaves memory, so that
 * an id in use never reaches the disk without its record. */
bool mustWrite(const BlockStore *s, const StoreSlot *slot)
{
    return (slot->flags & PB_SLOT_WRITE_BACK) != 0 || getStart(s, slot->id) == -1;
}

/* Brings the record of id up to its held lists, when they are held (but
 * for the holder's own fetch). */
short settleHeld(BlockStore *s, int32_t id, PxRecord **record)
{
    if (s->heldCount == 0 || id <= 0 || (size_t)id >= s->heldIds.size() || s->heldIds[(size_t)id] == 0 ||
        id == s->heldOwnFetch)
        return 0;
    // The mark is cleared before the holder is called, so a fetch of the same id from within
    // settle does not start a second one. The record goes by address because the holder may put
    // another pointer there.
    s->heldIds[(size_t)id] = 0;
    s->heldCount--;
    return s->held->settle(id, record);
}

/* Writes back (when needed) and frees the record of a slot; the slot's
 * first-block entry becomes positive again. */
short releaseSlot(BlockStore *s, StoreSlot *slot)
{
    // First of all, because the held lists belong in the record that is about to be written. On a
    // failure here or in the write, the record stays in its slot and nothing is lost.
    if (settleHeld(s, slot->id, &slot->record) != 0)
        return -1;
    if (mustWrite(s, slot)) {
        if (writeRecord(s, slot->id, slot->record) != 0)
            return -1;
    } else {
        // An unchanged record still has its good run on disk; only the sign goes, for instance
        // from -37 to 37.
        int32_t entry = getStart(s, slot->id);
        if (entry < -1)
            setStart(s, slot->id, -entry);
    }
    // Still negative after a write for a read-only store, where writeRecord does not touch the
    // agent file or its entry.
    if (getStart(s, slot->id) < -1)
        setStart(s, slot->id, -getStart(s, slot->id));
    hcFree(slot->record);
    emptySlot(s, slot);
    return 0;
}

/* Takes a slot for a record entering the cache; its index in *slot. */
short takeSlot(BlockStore *s, int32_t *slot)
{
    if (s->cacheSlots == 0)
        return fail(HC_ERR_CACHE_PINNED, PB_ID_TAKE_SLOT, 1);
    if (s->freeSlots != 0) {
        // An empty slot is known by id 0, and a taken one keeps id 0 until bindSlot. Each slot
        // taken must therefore be bound or given back before the next is taken.
        for (int32_t p = 0; p < s->cacheSlots; p++) {
            int32_t i = s->order[p];
            if (s->slots[i].id == 0) {
                s->freeSlots--;
                s->slots[i].flags = 0;
                *slot = i;
                return 0;
            }
        }
    }
    // Looks from the back of the order for the first slot that nobody has pinned; records at the
    // front stay longest. When all are pinned the call fails, because callers still hold pointers
    // to those records.
    int32_t from = -1;
    for (int32_t p = s->cacheSlots - 1; p >= 0; p--)
        if (s->slots[s->order[p]].pins == 0) {
            from = p;
            break;
        }
    if (from < 0)
        return fail(HC_ERR_CACHE_PINNED, PB_ID_TAKE_SLOT, 1);
    // The slot's record is written back and freed before the slot is moved. If that fails, order
    // and contents stay as they were.
    int32_t i = s->order[from];
    if (releaseSlot(s, &s->slots[i]) != 0)
        return passOn(PB_ID_TAKE_SLOT);
    /* A slot entering the cache goes to 70 % depth unless it lies before it. */
    int32_t place = (int32_t)(0.7 * s->cacheSlots);
    // With 10 slots the place is 7: a slot taken from position 9 moves to 7, and those at 7 and 8
    // move back by one. A slot found at position 3 stays there. order and pos have to change
    // together.
    if (from > place) {
        for (int32_t p = from; p > place; p--) {
            s->order[p] = s->order[p - 1];
            s->slots[s->order[p]].pos = p;
        }
        s->order[place] = i;
        s->slots[i].pos = place;
    }
    s->slots[i].flags = 0;
    *slot = i;
    return 0;
}

/* Gives a taken slot back unused. */
void untakeSlot(BlockStore *s, int32_t slot)
{
    // Right for both ways a slot is taken: an empty one was counted down by takeSlot, and one
    // whose record was released is now empty as well.
    emptySlot(s, &s->slots[slot]);
    s->freeSlots++;
}

void promote(BlockStore *s, StoreSlot *slot)
{
    // Changes places with the neighbour in front, one step for each use, so a record used often
    // moves away from the end where slots are reclaimed.
    int32_t p = slot->pos;
    if (p == 0)
        return;
    int32_t other = s->order[p - 1];
    s->order[p - 1] = s->order[p];
    s->order[p] = other;
    s->slots[other].pos = p;
    slot->pos = p - 1;
}

/* Points the registration of a record that moved to its new address. */
void repoint(BlockStore *s, const PxRecord *old, PxRecord *moved)
{
    // old is compared only and must not be read, since the reallocation may have released it. The
    // id in the record gives the quick answer; the searches below handle a record kept under
    // another id. A temporary record matches nowhere and nothing changes.
    int32_t id = moved->id;
    if (id > 0 && id < s->residentCount && s->resident[id] == old) {
        s->resident[id] = moved;
        return;
    }
    StoreSlot *slot = slotOfId(s, id);
    if (slot != nullptr && slot->record == old) {
        slot->record = moved;
        return;
    }
    /* The record may carry another id than the one it is held under. */
    for (int32_t i = 1; i < s->residentCount; i++)
        if (s->resident[i] == old) {
            s->resident[i] = moved;
            return;
        }
    for (int32_t i = 0; i < s->cacheSlots; i++)
        if (s->slots[i].record == old) {
            s->slots[i].record = moved;
            return;
        }
}

/* ---- Open and close --------------------------------------------------- */

void setGeometry(BlockStore *s, int blockSize)
{
    s->signature = PB_SIGNATURE;
    s->dataStart = PB_DATA_START;
    s->blockSize = (uint16_t)blockSize;
    s->pagesPerGroup = (uint16_t)(131072 / blockSize);
    // For a power of two the block size cancels out: 4,096 x 32 x 32 - 10 = 4,194,294, and 512 x
    // 256 x 32 - 10 gives the same. The capacity bounds both block numbers and ids.
    s->capacity = (uint32_t)blockSize * s->pagesPerGroup * 32u - 10u;
}

void freeStore(BlockStore *s)
{
    if (s == nullptr)
        return;
    // Releases memory and file without writing anything, so changes must have gone through saveAll
    // before. The pointers are tested one by one because a store whose opening failed halfway also
    // ends here.
    if (s->resident != nullptr) {
        for (int32_t i = 0; i < s->residentCount; i++)
            if (s->resident[i] != nullptr)
                hcFree(s->resident[i]);
        hcFree(s->resident);
    }
    if (s->slots != nullptr) {
        for (int32_t i = 0; i < s->cacheSlots; i++)
            if (s->slots[i].record != nullptr)
                hcFree(s->slots[i].record);
        hcFree(s->slots);
    }
    if (s->order != nullptr)
        hcFree(s->order);
    if (s->scratch != nullptr)
        freeStore(s->scratch);
    if (s->file != nullptr)
        sys_deps_fio_Close(s->file);
    delete s->held;
    delete s;
}

/* The file header and descriptor at offset 0: at create a failed write is
 * code 10 detail 4 under the open's call id; at close code 10 detail 2, and
 * a failed seek code 11 detail 1, under the close's. */
short writeHead(BlockStore *s, bool atCreate)
{
    // Writes the whole area before the first block, with zeros behind the descriptor. The open
    // mark goes out as it stands in the store, so the caller sets it first.
    uint8_t head[PB_DATA_START];
    memset(head, 0, sizeof head);
    hc_MakeFileHeader(head, HC_KIND_AGENT_FILE, 0);
    encodeDescriptor(s, head + HC_HEADER_SIZE);
    const WriteErr err = atCreate ? WriteErr{PB_ID_OPEN, 4, PB_ID_OPEN, 4} : WriteErr{PB_ID_CLOSE, 2, PB_ID_CLOSE, 1};
    return writeAt(s, 0, head, sizeof head, err);
}

/* Loads one table through its directory chain, checking every block. */
short loadTable(BlockStore *s, int table, std::vector<uint8_t> &owner)
{
    const uint32_t perDir = s->blockSize / 4u;
    const uint16_t expected = table == kBitmap ? s->bitmapPages : table == kStarts ? s->startPages : s->countPages;
    std::vector<uint8_t> dir(s->blockSize), page(s->blockSize);
    std::vector<uint32_t> &chain = s->chains[table];
    uint32_t pages = 0;
    // The first directory block has a fixed number and is not put into the chain; the chain lists
    // only blocks that saveTable may free and take anew.
    uint32_t at = (uint32_t)table + 1;
    bool head = true;
    while (at != 0) {
        if (!head) {
            // The owner test also ends a chain that leads back to itself: the second visit finds
            // the block already taken.
            if (at < 4 || at > s->fileBlocks || owner[at] != 0)
                return corrupt(PB_ID_TABLE_LOAD, at, "directory chain");
            owner[at] = 1;
            chain.push_back(at);
        }
        head = false;
        if (readAt(s, blockOffset(s, at), dir.data(), s->blockSize, PB_ID_TABLE_LOAD, at) != 0)
            return -1;
        // The last entry of a directory block is the link to the next one. With 4,096-byte blocks
        // that leaves 1,023 pages and one link.
        uint32_t next = le32(&dir[(perDir - 1) * 4]);
        for (uint32_t i = 0; i + 1 < perDir; i++) {
            uint32_t b = le32(&dir[i * 4]);
            // A zero entry ends the table at once, and the link of that directory block is
            // ignored.
            if (b == 0) {
                next = 0;
                break;
            }
            // A page must lie behind the directories and inside the file, belong to nobody yet,
            // and not exceed the number the descriptor announced, which also bounds the memory the
            // tables can take.
            if (b < 4 || b > s->fileBlocks || owner[b] != 0 || pages >= expected)
                return corrupt(PB_ID_TABLE_LOAD, b, "table page");
            owner[b] = 1;
            chain.push_back(b);
            if (readAt(s, blockOffset(s, b), page.data(), s->blockSize, PB_ID_TABLE_LOAD, b) != 0)
                return -1;
            if (table == kBitmap) {
                s->bitmap.insert(s->bitmap.end(), page.begin(), page.end());
            } else if (table == kStarts) {
                for (uint32_t j = 0; j < startsPerPage(s); j++)
                    s->starts.push_back((int32_t)le32(&page[j * 4]));
            } else {
                for (uint32_t j = 0; j < countsPerPage(s); j++)
                    s->counts.push_back(le16(&page[j * 2]));
            }
            pages++;
        }
        at = next;
    }
    if (pages != expected)
        return corrupt(PB_ID_TABLE_LOAD, table, "table length");
    return 0;
}

/* Checks the tables against each other and the file: every record run lies
 * inside the file, in blocks marked used and owned by nobody else. */
short checkTables(BlockStore *s, std::vector<uint8_t> &owner)
{
    if (s->bitmap.size() > (size_t)s->pagesPerGroup * 4 * s->blockSize)
        return corrupt(PB_ID_TABLE_LOAD, 0, "bitmap size");
    // The directories are claimed here, so the next loop demands that they too are marked used.
    for (uint32_t b = 1; b <= 3; b++)
        owner[b] = 1;
    for (uint32_t b = 1; b < owner.size(); b++)
        if (owner[b] != 0 && !blockUsed(s, b))
            return corrupt(PB_ID_TABLE_LOAD, b, "table block not marked used");
    // Id 0 is not a valid id, so whatever the file has there is dropped.
    if (!s->starts.empty())
        s->starts[0] = 0;
    for (size_t id = 1; id < s->starts.size(); id++) {
        int32_t entry = s->starts[id];
        uint32_t n = id < s->counts.size() ? s->counts[id] : 0;
        if (entry == 0 || (entry == -1 && n == 0 && id < s->capacity))
            continue; /* free; or in use without blocks (its record failed to be written) */
        // A value below -1 only has meaning while a record is in a cache slot, so a closed file
        // cannot contain one.
        if (entry < 0 || n == 0 || id >= s->capacity)
            return corrupt(PB_ID_TABLE_LOAD, (long)id, "first-block entry");
        uint32_t first = (uint32_t)entry;
        // Added in 64 bits, so a large first block cannot wrap round and appear to lie inside the
        // file.
        if (first < 4 || (uint64_t)first + n - 1 > s->fileBlocks)
            return corrupt(PB_ID_TABLE_LOAD, (long)id, "record outside the file");
        for (uint32_t b = first; b < first + n; b++) {
            if (owner[b] != 0 || !blockUsed(s, b))
                return corrupt(PB_ID_TABLE_LOAD, (long)id, "record blocks");
            // Each block is claimed as it is checked, so two records that share a block are found
            // at the second one.
            owner[b] = 2;
        }
    }
    return 0;
}

/* Saves one table: the old chain's blocks are freed, every page goes to a
 * newly taken block, and the directory block (with continuation blocks when
 * the pages do not fit) lists them. The bitmap goes last, so that it holds
 * every block taken for the other tables and for itself. */
short saveTable(BlockStore *s, int table)
{
    // One entry fewer than fits, because the last is the link to the next directory block.
    const uint32_t perDir = s->blockSize / 4u - 1u;
    std::vector<uint32_t> &chain = s->chains[table];
    for (uint32_t b : chain)
        markBlocks(s, b, 1, false);
    chain.clear();
    std::vector<uint32_t> pageBlocks, contBlocks;
    auto pagesNow = [&]() -> uint32_t {
        return table == kBitmap ? s->bitmapPages : table == kStarts ? s->startPages : s->countPages;
    };
    /* Taking blocks may grow the bitmap itself: take until it stops growing. */
    for (;;) {
        uint32_t pages = pagesNow();
        // Continuations start when the table's own block is full: with 1,023 entries a block,
        // 1,023 pages need none, 1,024 need one and 2,047 need two.
        uint32_t conts = pages > perDir ? (pages - 1) / perDir : 0;
        if (pageBlocks.size() >= pages && contBlocks.size() >= conts)
            break;
        uint32_t b = 0;
        if (allocBlocks(s, 1, &b) != 0)
            return passOn(PB_ID_TABLE_SAVE);
        if (pageBlocks.size() < pages)
            pageBlocks.push_back(b);
        else
            contBlocks.push_back(b);
    }
    std::vector<uint8_t> page(s->blockSize, 0);
    for (uint32_t p = 0; p < pageBlocks.size(); p++) {
        std::fill(page.begin(), page.end(), 0);
        if (table == kBitmap) {
            // Safe to copy in full pages because growTo extends a table by whole pages and keeps
            // the page count equal to its size.
            memcpy(page.data(), &s->bitmap[(size_t)p * s->blockSize], s->blockSize);
        } else if (table == kStarts) {
            for (uint32_t j = 0; j < startsPerPage(s); j++)
                put_le32(&page[j * 4], (uint32_t)s->starts[(size_t)p * startsPerPage(s) + j]);
        } else {
            for (uint32_t j = 0; j < countsPerPage(s); j++)
                put_le16(&page[j * 2], s->counts[(size_t)p * countsPerPage(s) + j]);
        }
        if (writeBlocks(s, pageBlocks[p], page.data(), 1) != 0)
            return passOn(PB_ID_TABLE_SAVE);
    }
    /* Directory blocks: the table's own block, then the continuations. */
    uint32_t at = (uint32_t)table + 1;
    size_t next = 0;
    // Runs once more than there are continuations, since the table's own block comes first. The
    // last block written gets the link 0.
    for (size_t d = 0; d <= contBlocks.size(); d++) {
        std::fill(page.begin(), page.end(), 0);
        for (uint32_t i = 0; i < perDir && next < pageBlocks.size(); i++)
            put_le32(&page[i * 4], pageBlocks[next++]);
        uint32_t cont = d < contBlocks.size() ? contBlocks[d] : 0;
        put_le32(&page[(size_t)perDir * 4], cont);
        if (writeBlocks(s, at, page.data(), 1) != 0)
            return passOn(PB_ID_TABLE_SAVE);
        at = cont;
    }
    // Remembered so that a later save can free these blocks. The table's own block is left out, as
    // it is rewritten in place.
    chain = contBlocks;
    chain.insert(chain.end(), pageBlocks.begin(), pageBlocks.end());
    return 0;
}

short allocMemory(BlockStore *s, int cacheSlots, int residentCount)
{
    s->cacheSlots = (uint16_t)cacheSlots;
    s->freeSlots = (uint16_t)cacheSlots;
    s->residentCount = (uint16_t)residentCount;
    // At least one element is asked for, so that a count of 0 does not turn into a request for 0
    // bytes.
    s->resident = (PxRecord **)hcAlloc((long)std::max(residentCount, 1) * (long)sizeof(PxRecord *));
    if (s->resident == nullptr)
        return fail(HC_ERR_NO_MEMORY, PB_ID_OPEN, 15);
    s->slots = (StoreSlot *)hcAlloc((long)std::max(cacheSlots, 1) * (long)sizeof(StoreSlot));
    if (s->slots == nullptr)
        return fail(HC_ERR_NO_MEMORY, PB_ID_OPEN, 16);
    s->order = (int32_t *)hcAlloc((long)std::max(cacheSlots, 1) * (long)sizeof(int32_t));
    if (s->order == nullptr)
        return fail(HC_ERR_NO_MEMORY, PB_ID_OPEN, 17);
    // order lists slot indexes from front to back, and pos is the inverse: slots[order[p]].pos is
    // p. takeSlot and promote keep it so.
    for (int32_t i = 0; i < cacheSlots; i++) {
        s->order[i] = i;
        s->slots[i].pos = i;
    }
    return 0;
}

short createFile(BlockStore *s, const char *path)
{
    if (sys_deps_fio_Create(&s->file, path, SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_WRITE | SYS_DEPS_FIO_MAPPED) != 0)
        return fail(HC_ERR_CANNOT_CREATE, PB_ID_OPEN, 0, path);
    // Set before the head is written, so a new file counts as not closed until its first clean
    // close.
    s->openMark = 1;
    s->bitmapPages = s->startPages = s->countPages = 0;
    // Each table starts with one page, which makes the tables exist before markBlocks and the
    // first records use them.
    growTo(s->bitmap, 0, s->blockSize, s->bitmapPages);
    growTo(s->starts, 0, startsPerPage(s), s->startPages);
    growTo(s->counts, 0, countsPerPage(s), s->countPages);
    s->slotOf.assign(s->starts.size(), 0);
    markBlocks(s, 1, 3, true);
    s->freeHint = 4;
    if (writeHead(s, true) != 0)
        return -1;
    // The directories are written as zeros at once; the file then has 3 blocks, and the first
    // record can go to block 4.
    std::vector<uint8_t> zero((size_t)3 * s->blockSize, 0);
    if (writeBlocks(s, 1, zero.data(), 3) != 0 || sys_deps_fio_Flush(s->file) != 0)
        return fail(HC_ERR_WRITE, PB_ID_OPEN, 4);
    return 0;
}

short openFile(BlockStore *s, const char *path, int blockSize)
{
    if (sys_deps_fio_Exist(path) != 0)
        return fail(HC_ERR_CANNOT_CREATE, PB_ID_OPEN, 0, path);
    // A read-only store asks for read access only, and its descriptor is not marked as open
    // further down.
    uint32_t flags = s->readOnly ? SYS_DEPS_FIO_READ : SYS_DEPS_FIO_WRITE | SYS_DEPS_FIO_MAPPED;
    if (sys_deps_fio_Open(&s->file, path, flags) != 0)
        return fail(HC_ERR_OPEN, PB_ID_OPEN, 1, path);
    long size = 0;
    if (sys_deps_fio_XSeek(s->file, 0, SYS_DEPS_SEEK_END, &size) != 0)
        return fail(HC_ERR_SEEK, PB_ID_OPEN, 1);
    uint8_t head[HC_HEADER_SIZE + PB_DESC_SIZE];
    // Two different details for a file that is too short: 131 when not even the file header is
    // there, 13 when the descriptor is cut off.
    if (size < HC_HEADER_SIZE)
        return fail(HC_ERR_READ, PB_ID_OPEN, 131);
    if (size < (long)sizeof head)
        return fail(HC_ERR_READ, PB_ID_OPEN, 13);
    if (readAt(s, 0, head, sizeof head, PB_ID_OPEN, 131) != 0)
        return -1;
    HeaderCheck check = {(int16_t)sizeof(HeaderCheck), (int16_t)PB_ID_OPEN, path, 0, 0, HC_KIND_AGENT_FILE};
    short swap = 0;
    if (hc_CheckFileHeader(head, &check, &swap) != 0)
        return passOn(PB_ID_OPEN);
    if (swap != 0)
        return fail(HC_ERR_FILE_KIND, PB_ID_OPEN, 2, path); /* convert the set first */
    // Decoded into a store of its own, so that the checks come before anything is taken over.
    // Cache slots, resident count, layout and capacity stay as the caller's arguments set them and
    // are not replaced by the file's.
    BlockStore disk;
    decodeDescriptor(head + HC_HEADER_SIZE, &disk);
    if (disk.signature != PB_SIGNATURE)
        return fail(HC_ERR_SIGNATURE, PB_ID_OPEN, 14);
    // The mark is cleared only at the end of a clean close, so a set mark means the tables on disk
    // may not match the records.
    if (disk.openMark != 0)
        return corrupt(PB_ID_OPEN, 44, "not closed");
    if (disk.dataStart != PB_DATA_START || disk.blockSize != blockSize)
        return corrupt(PB_ID_OPEN, 16, "descriptor");
    s->bitmapPages = disk.bitmapPages;
    s->startPages = disk.startPages;
    s->countPages = disk.countPages;
    memcpy(s->unused24, disk.unused24, 4);
    s->word30 = disk.word30;
    memcpy(s->unused32, disk.unused32, 8);
    memcpy(s->unused45, disk.unused45, 3);
    if (size < PB_DATA_START + 3L * blockSize)
        return corrupt(PB_ID_OPEN, 3, "no directory blocks");
    // Rounded down: bytes behind the last whole block do not count, and a run that reaches into
    // them is refused.
    s->fileBlocks = (uint32_t)((size - PB_DATA_START) / blockSize);
    if (s->bitmapPages > 4u * s->pagesPerGroup || s->startPages > s->fileBlocks ||
        s->countPages > s->fileBlocks || s->bitmapPages > s->fileBlocks)
        return corrupt(PB_ID_OPEN, 10, "page counts");
    // One byte for each block, indexed by block number, so the size has one more for the unused 0.
    // The values are 0 for unclaimed, 1 for a table's block and 2 for a record's.
    std::vector<uint8_t> owner((size_t)s->fileBlocks + 1, 0);
    for (int t = kBitmap; t <= kCounts; t++)
        if (loadTable(s, t, owner) != 0)
            return passOn(PB_ID_OPEN);
    if (checkTables(s, owner) != 0)
        return passOn(PB_ID_OPEN);
    s->slotOf.assign(s->starts.size(), 0);
    // The safe start after loading: the first allocation searches from block 1 and moves the hint
    // to the first gap.
    s->freeHint = 1;
    if (!s->readOnly) {
        /* From here until the clean close the file says it is open. */
        s->openMark = 1;
        uint8_t desc[PB_DESC_SIZE];
        encodeDescriptor(s, desc);
        // Only the descriptor is rewritten, and it is flushed before any record can change, so an
        // interrupted session is recognised at the next open.
        if (writeAt(s, HC_HEADER_SIZE, desc, PB_DESC_SIZE, WriteErr{PB_ID_OPEN, 4, PB_ID_OPEN, 4}) != 0 ||
            sys_deps_fio_Flush(s->file) != 0)
            return fail(HC_ERR_WRITE, PB_ID_OPEN, 4);
    }
    return 0;
}

short openStore(BlockStore **out, const char *path, int cacheSlots, int blockSize, int layout,
                int residentCount, int readOnly)
{
    *out = nullptr;
    BlockStore *s = new (std::nothrow) BlockStore();
    if (s == nullptr)
        return fail(HC_ERR_NO_MEMORY, PB_ID_OPEN, 15);
    // A store that is created, scratch stores included, has to be written, so the read-only wish
    // is ignored for it.
    s->readOnly = readOnly != 0 && layout != PB_LAYOUT_CREATE && layout != PB_LAYOUT_SCRATCH;
    s->idHint = 1;
    setGeometry(s, blockSize);
    s->layout = (uint16_t)(layout == PB_LAYOUT_CREATE ? PB_LAYOUT_NORMAL : layout);
    short rc = allocMemory(s, cacheSlots, residentCount);
    try {
        if (rc == 0)
            rc = layout == PB_LAYOUT_CREATE || layout == PB_LAYOUT_SCRATCH ? createFile(s, path)
                                                                           : openFile(s, path, blockSize);
    }
    HC_NO_MEMORY_CATCH(PB_ID_OPEN, 5, rc = -1)
    if (rc != 0) {
        s->readOnly = 1; /* nothing more is written */
        freeStore(s);
        return -1;
    }
    *out = s;
    return 0;
}

} // namespace

short pb_OpenStore(BlockStore **out, const char *path, int cacheSlots, int blockSize, int layout,
                   int residentCount, int readOnly, const char *scratchPath)
{
    if (out == nullptr || path == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_OPEN, 0);
    *out = nullptr;
    // The test with blockSize - 1 admits powers of two only: 4,096 and 4,095 share no bit, while
    // 3,000 and 2,999 do. The table page sizes and the capacity depend on it.
    if (blockSize < 512 || blockSize > 32768 || (blockSize & (blockSize - 1)) != 0 || cacheSlots < 0 ||
        cacheSlots > 0xFFFF || residentCount < 0 || residentCount > 0x7FFF ||
        (layout < PB_LAYOUT_LARGE || layout > PB_LAYOUT_SCRATCH) ||
        (layout == PB_LAYOUT_LARGE && scratchPath == nullptr))
        return fail(HC_ERR_RANGE, PB_ID_OPEN, 0);
    BlockStore *s = nullptr;
    if (openStore(&s, path, cacheSlots, blockSize, layout, residentCount, readOnly) != 0)
        return -1;
    if (layout == PB_LAYOUT_LARGE) {
        // The scratch store is created anew at each open, with no cache slots and no resident
        // records: it is used only through its tables and block runs.
        if (openStore(&s->scratch, scratchPath, 0, PB_SCRATCH_BLOCK_SIZE, PB_LAYOUT_SCRATCH, 0, 0) != 0) {
            s->scratch = nullptr;
            // The agent file already carries the open mark, so it goes through the full close,
            // which clears the mark again. Freeing the store alone would leave the file looking
            // unclosed.
            pb_CloseStore(s, nullptr);
            return passOn(PB_ID_OPEN);
        }
        // Both stores are indexed by the same ids, so the smaller capacity, less 10, applies to
        // both.
        uint32_t cap = std::min(s->capacity, s->scratch->capacity) - 10u;
        s->capacity = s->scratch->capacity = cap;
    }
    *out = s;
    return 0;
}

namespace {

/* Steps 1 and 2 of the close. */
short saveAll(BlockStore *s)
{
    short rc = 0;
    /* 1. Records back to their blocks. A record that cannot be written (a
     * size check, the store full) is recorded and the others still go: its
     * id keeps the blocks of its last written form, or stays in use without
     * blocks (-1) when it never had any, so that the tables stay true. */
    if (!s->readOnly && s->layout != PB_LAYOUT_SCRATCH) {
        // Resident records carry no write-back mark, so each one in memory is written, changed or
        // not.
        for (int32_t id = 1; id < s->residentCount; id++)
            if (s->resident[id] != nullptr &&
                (settleHeld(s, id, &s->resident[id]) != 0 || writeRecord(s, id, s->resident[id]) != 0))
                rc = passOn(PB_ID_WRITE_BACK_ALL);
        for (int32_t i = 0; i < s->cacheSlots; i++) {
            StoreSlot *slot = &s->slots[i];
            if (slot->id == 0)
                continue;
            // A failure to settle is recorded, but the record is still written below if it needs
            // to be.
            if (settleHeld(s, slot->id, &slot->record) != 0)
                rc = passOn(PB_ID_WRITE_BACK_ALL);
            if (mustWrite(s, slot) && writeRecord(s, slot->id, slot->record) != 0)
                rc = passOn(PB_ID_WRITE_BACK_ALL);
            // Slot entries become positive again before the tables are saved; checkTables would
            // refuse a negative block number at the next open.
            if (getStart(s, slot->id) < -1)
                setStart(s, slot->id, -getStart(s, slot->id));
        }
    }
    // Variable parts last for one session only, so the scratch store is freed without saving its
    // tables.
    if (s->scratch != nullptr) {
        freeStore(s->scratch);
        s->scratch = nullptr;
    }
    /* 2. Tables, then the descriptor with the open mark cleared, each forced
     * to disk before the next. After a failed write (s->failed) nothing more
     * is written and the mark stays. */
    if (!s->readOnly && s->layout != PB_LAYOUT_SCRATCH) {
        bool saved = s->failed == 0;
        // Saving a table takes and frees blocks, which changes the bitmap; it must therefore come
        // after the other two.
        for (int t : {kStarts, kCounts, kBitmap})
            if (saved && saveTable(s, t) != 0)
                saved = false;
        // fail returns -1, so the comparison gives false: the error is recorded and saved is
        // cleared in one statement.
        if (saved && sys_deps_fio_Flush(s->file) != 0)
            saved = fail(HC_ERR_WRITE, PB_ID_CLOSE, 3) == 0;
        if (saved) {
            s->openMark = 0;
            if (writeHead(s, false) != 0 || sys_deps_fio_Flush(s->file) != 0)
                saved = fail(HC_ERR_WRITE, PB_ID_CLOSE, 2) == 0;
        }
        if (!saved)
            rc = -1;
    }
    return rc;
}

} // namespace

short pb_CloseStore(BlockStore *s, ModelHandle *model)
{
    if (s == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_CLOSE, 0);
    // Whatever saveAll returns, the store is freed below. After -1 the pointer is as dead as after
    // 0, and the close cannot be repeated.
    short rc = 0;
    try {
        rc = saveAll(s);
    }
    HC_NO_MEMORY_CATCH(PB_ID_CLOSE, 0, rc = -1)
    if (model != nullptr && model->labels != nullptr && s->layout != PB_LAYOUT_SCRATCH) {
        // Measured after saving, when the file has its final length, and before freeStore closes
        // it.
        long size = 0;
        if (sys_deps_fio_XSeek(s->file, 0, SYS_DEPS_SEEK_END, &size) != 0)
            size = 0;
        ModelSummary sum;
        hc_SummaryFromLabel(&model->labels[0], &sum);
        // In KiB, rounded down plus 1: a largest record of 10,000 bytes gives 40,000 / 1,024 + 1 =
        // 40. The product is formed in 64 bits so that it cannot overflow.
        sum.memoryBudget1 = (int32_t)(((int64_t)sum.maxPxSize * 4) / 1024 + 1);
        sum.memoryBudget2 = (int32_t)(size / 1024 + 1);
        hc_SummaryToLabel(&sum, &model->labels[0]);
    }
    /* 3, 4. Memory and file. */
    freeStore(s);
    if (rc != 0)
        hc_SetErrorCall(0, model, PB_ID_CLOSE);
    return rc;
}


/* ---- Operations ------------------------------------------------------- */

int64_t pb_VarPartLength(const PxRecord *r)
{
    // For 2 Nez and 1 Cez entries with 5 and 3 items and 2 children: 72 + 24 + 16 + 4 = 116 bytes.
    // The terms are widened first so that large counts cannot overflow.
    return kVarHead + 8 * ((int64_t)r->nezCount + r->cezCount) + 2 * ((int64_t)r->nezItemCount + r->cezItemCount) +
           2 * (int64_t)r->childCount;
}

/* A record handed out or back for writing may have new lists, unless the
 * caller changes variable parts only (PxIndexVarOnly). */
static void noteWrite(ModelHandle *model)
{
    if (!hc_PxIndexVarOnlyNow())
        hc_PxIndexListsChanged(model);
}

/* The record of id when it is a resident one in memory whose lists are not
 * held: a get or a store of it changes nothing in the store. */
static PxRecord *residentInMemory(const BlockStore *s, int32_t pxId)
{
    if (s == nullptr || pxId <= 0 || (uint32_t)pxId >= s->capacity || pxId >= s->residentCount)
        return nullptr;
    // A record with held lists is not yet up to date; null sends the caller to the full path,
    // which settles it first.
    if (s->heldCount != 0 && (size_t)pxId < s->heldIds.size() && s->heldIds[(size_t)pxId] != 0)
        return nullptr;
    return s->resident[pxId];
}

/* The full paths, kept out of line: the short ones above them need no frame. */
[[gnu::noinline]] static short getPyxo(ModelHandle *model, int32_t pxId, PxRecord **record, int writeBack);

// Gives 0 with the record, PB_FREE_ID for an id not in use, or -1 with the error recorded. A
// record outside the resident range comes pinned, and each get needs one pb_StorePyxo to drop the
// pin; until then its slot cannot be reclaimed.
short pb_GetPyxo(ModelHandle *model, int32_t pxId, PxRecord **record, int writeBack)
{
    /* The usual case first, with no frame for the failures: a resident
     * record in memory is handed out as the full path hands it out. */
    if (PxRecord *r = record != nullptr ? residentInMemory(storeOf(model), pxId) : nullptr) {
        if (writeBack)
            noteWrite(model);
        *record = r;
        hc_PxIndexApplyAsked(model, pxId, r);
        return 0;
    }
    return getPyxo(model, pxId, record, writeBack);
}

static short getPyxo(ModelHandle *model, int32_t pxId, PxRecord **record, int writeBack)
try {
    if (writeBack)
        noteWrite(model);
    BlockStore *s = storeOf(model);
    if (record == nullptr || s == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_GET, 0);
    *record = nullptr;
    if (pxId <= 0 || (uint32_t)pxId >= s->capacity)
        return fail(HC_ERR_RANGE, PB_ID_GET, pxId);
    int32_t entry = getStart(s, pxId);
    if (pxId < s->residentCount) {
        // Resident records are read at the first get and then stay in memory until they are
        // removed or the store is freed. They need no slot and no pin.
        if (s->resident[pxId] == nullptr) {
            if (entry == 0)
                return PB_FREE_ID;
            if (loadRecord(s, pxId, &s->resident[pxId]) != 0)
                return passOn(PB_ID_GET);
        }
        if (settleHeld(s, pxId, &s->resident[pxId]) != 0)
            return passOn(PB_ID_GET);
        *record = s->resident[pxId];
        hc_PxIndexApplyAsked(model, pxId, *record);
        return 0;
    }
    if (entry == 0)
        return PB_FREE_ID;
    StoreSlot *held = slotOfId(s, pxId);
    if (held != nullptr) {
        // The count stops at 255 instead of running over to 0, which would make a slot in use look
        // free to reclaim.
        if (held->pins < 0xFF)
            held->pins++;
        held->flags |= (uint8_t)(writeBack ? PB_SLOT_WRITE_BACK : 0);
        promote(s, held);
        if (settleHeld(s, pxId, &held->record) != 0)
            return passOn(PB_ID_GET);
        *record = held->record;
        hc_PxIndexApplyAsked(model, pxId, *record);
        return 0;
    }
    // A negative entry says the record is in memory, yet no slot has it, so the file's copy cannot
    // be relied on.
    if (entry < 0)
        return corrupt(PB_ID_GET, pxId, "record not held");
    int32_t slot = 0;
    if (takeSlot(s, &slot) != 0)
        return passOn(PB_ID_GET);
    PxRecord *r = nullptr;
    short loaded = -1;
    // The inner try keeps an exception from skipping untakeSlot; the slot would otherwise stay
    // counted as taken with no id bound to it.
    try {
        loaded = loadRecord(s, pxId, &r);
    }
    HC_NO_MEMORY_CATCH(PB_ID_GET, 0, loaded = -1)
    if (loaded != 0) {
        untakeSlot(s, slot);
        return passOn(PB_ID_GET);
    }
    StoreSlot *sl = &s->slots[slot];
    // The record goes in before bindSlot, which counts held slots by it.
    sl->record = r;
    bindSlot(s, slot, pxId);
    sl->flags |= (uint8_t)(writeBack ? PB_SLOT_WRITE_BACK : 0);
    sl->pins = 1;
    // From here the entry says that the record is in a slot, for example -37 for a run starting at
    // block 37; releaseSlot turns it back.
    setStart(s, pxId, -entry);
    *record = r;
    hc_PxIndexApplyAsked(model, pxId, r);
    return 0;
}
HC_BOUNDARY(PB_ID_GET, 0)

PxRecord *pb_PeekPyxo(ModelHandle *model, int32_t pxId)
{
    // Does a get and a store for writing in one step, but only for a record already in memory.
    // Null is not an error: the caller then has to take the full way. No pin is left behind, so
    // the pointer to a cached record holds only until its slot may be reclaimed.
    noteWrite(model);
    BlockStore *s = model != nullptr ? storeOf(model) : nullptr;
    if (s == nullptr || model->labels == nullptr || pxId <= 0 || (uint32_t)pxId >= s->capacity)
        return nullptr;
    if (s->heldCount != 0 && (size_t)pxId < s->heldIds.size() && s->heldIds[(size_t)pxId] != 0)
        return nullptr; /* the get settles it */
    PxRecord *r = nullptr;
    if (pxId < s->residentCount) {
        r = s->resident[pxId];
        if (r == nullptr || getStart(s, pxId) == 0)
            return nullptr;
    } else {
        StoreSlot *held = slotOfId(s, pxId);
        if (held == nullptr || held->record == nullptr || held->pins >= 0xFF || getStart(s, pxId) == 0)
            return nullptr;
        r = held->record;
        // A record above the summary's largest size would have to raise that value, which is left
        // to the store call.
        if (r->usedSize > hc_SummaryMaxPxSize(&model->labels[0]))
            return nullptr;
        /* What the get and the store leave: the pins as they were, the
         * write-back mark, the slot one place nearer the front. */
        held->flags |= (uint8_t)PB_SLOT_WRITE_BACK;
        promote(s, held);
        hc_PxIndexApplyAsked(model, pxId, r);
        return r;
    }
    if (r->usedSize > hc_SummaryMaxPxSize(&model->labels[0]))
        return nullptr;
    hc_PxIndexApplyAsked(model, pxId, r);
    return r;
}

short pb_CheckPyxo(ModelHandle *model, int32_t pxId, PxRecord **found)
{
    *found = nullptr;
    BlockStore *s = storeOf(model);
    // The short way requires a store open for writing and a resident record in memory without held
    // lists; anything else goes through the real get and store below.
    if (s != nullptr && model->labels != nullptr && !s->readOnly && pxId > 0 && pxId < s->residentCount &&
        (uint32_t)pxId < s->capacity && s->resident[pxId] != nullptr &&
        !(s->heldCount != 0 && (size_t)pxId < s->heldIds.size() && s->heldIds[(size_t)pxId] != 0)) {
        /* What the get does to a resident record in memory, then what the
         * store of the same record does. */
        PxRecord *r = s->resident[pxId];
        hc_PxIndexApplyAsked(model, pxId, r);
        if (r->usedSize > hc_SummaryMaxPxSize(&model->labels[0]))
            hc_SummarySetMaxPxSize(&model->labels[0], r->usedSize);
        *found = r;
        return 0;
    }
    PxRecord *r = nullptr;
    short got = pb_GetPyxo(model, pxId, &r, 0);
    // The store gives back the pin the get took, so found is not protected by a pin of this call.
    if (got == 0 && r != nullptr)
        pb_StorePyxo(model, pxId, r, 0);
    *found = r;
    return got;
}

[[gnu::noinline]] static short storePyxo(ModelHandle *model, int32_t pxId, PxRecord *record, int writeBack);

short pb_StorePyxo(ModelHandle *model, int32_t pxId, PxRecord *record, int writeBack)
{
    /* The usual case first: a resident record in memory handed back as it
     * was handed out (of a store open for writing) only raises the
     * summary's largest size when it grew. */
    BlockStore *s = storeOf(model);
    if (s != nullptr && record != nullptr && model->labels != nullptr && !s->readOnly &&
        residentInMemory(s, pxId) == record) {
        if (writeBack)
            noteWrite(model);
        if (record->usedSize > hc_SummaryMaxPxSize(&model->labels[0]))
            hc_SummarySetMaxPxSize(&model->labels[0], record->usedSize);
        return 0;
    }
    return storePyxo(model, pxId, record, writeBack);
}

static short storePyxo(ModelHandle *model, int32_t pxId, PxRecord *record, int writeBack)
try {
    if (writeBack)
        noteWrite(model);
    BlockStore *s = storeOf(model);
    if (s == nullptr || record == nullptr || model->labels == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_STORE, 9, "hModel or pyxoBody");
    if (pxId <= 0 || (uint32_t)pxId >= s->capacity)
        return fail(HC_ERR_RANGE, PB_ID_STORE, pxId);
    // A read-only store can take back a record it handed out, but a new id has no place in it.
    if (s->readOnly && getStart(s, pxId) == 0)
        return fail(HC_ERR_WRITE, PB_ID_STORE, 2, "read only");
    // Remembered because the summary is raised before the record is placed, and has to return to
    // this value if that fails.
    int32_t oldMax = hc_SummaryMaxPxSize(&model->labels[0]);
    bool grew = record->usedSize > oldMax;
    if (grew)
        hc_SummarySetMaxPxSize(&model->labels[0], record->usedSize);
    short rc = 0;
    if (pxId < s->residentCount) {
        // Another pointer than the one held replaces the old record, which is freed: the store
        // owns what is handed to it here.
        if (s->resident[pxId] != record) {
            if (s->resident[pxId] != nullptr)
                hcFree(s->resident[pxId]);
            s->resident[pxId] = record;
            // A new id is in use without blocks until it is written; the close gives it its first
            // run.
            if (getStart(s, pxId) == 0)
                setStart(s, pxId, -1);
        }
    } else if (StoreSlot *held = slotOfId(s, pxId)) {
        if (held->record != record) {
            hcFree(held->record);
            held->record = record;
        }
        held->flags |= (uint8_t)(writeBack ? PB_SLOT_WRITE_BACK : 0);
        // Gives back one pin, the counterpart of the get. The record stays in its slot until the
        // slot is needed.
        if (held->pins > 0)
            held->pins--;
    } else if (s->freeSlots != 0) {
        int32_t slot = 0;
        // With freeSlots above 0 an empty slot is found and nothing has to be released.
        takeSlot(s, &slot);
        StoreSlot *sl = &s->slots[slot];
        sl->record = record;
        bindSlot(s, slot, pxId);
        sl->flags = (uint8_t)(writeBack ? PB_SLOT_WRITE_BACK : 0);
        sl->pins = 0;
        int32_t entry = getStart(s, pxId);
        // An entry of 37 becomes -37, a free id becomes -1, and an entry that is already negative
        // stays.
        setStart(s, pxId, entry > 0 ? -entry : entry == 0 ? -1 : entry);
    } else if (s->readOnly && s->scratch == nullptr) {
        hcFree(record); /* nothing of it can be kept */
    } else if (settleHeld(s, pxId, &record) == 0 && writeRecord(s, pxId, record) == 0) {
        hcFree(record);
    } else {
        rc = passOn(PB_ID_STORE);
    }
    if (rc != 0 && grew)
        hc_SummarySetMaxPxSize(&model->labels[0], oldMax);
    return rc;
}
HC_BOUNDARY(PB_ID_STORE, 0)

void pb_SetHeldLists(ModelHandle *model, PbHeldLists *holder)
{
    BlockStore *s = storeOf(model);
    // The holder passes into the store's ownership: kept, it is deleted by freeStore; refused
    // because there is no store or one is already set, it is deleted here. The caller must not use
    // it after a refusal.
    if (s == nullptr || s->held != nullptr) {
        delete holder;
        return;
    }
    s->held = holder;
}

PbHeldLists *pb_HeldLists(ModelHandle *model)
{
    BlockStore *s = storeOf(model);
    return s != nullptr ? s->held : nullptr;
}

void pb_HoldLists(ModelHandle *model, int32_t id)
{
    BlockStore *s = storeOf(model);
    // An id already marked is not counted again; heldCount must equal the number of marks, as the
    // quick tests rely on it being 0 when there are none.
    if (s == nullptr || s->held == nullptr || id <= 0 || pb_ListsHeld(model, id))
        return;
    if ((size_t)id >= s->heldIds.size())
        s->heldIds.resize((size_t)id + 1, 0);
    s->heldIds[(size_t)id] = 1;
    s->heldCount++;
}

bool pb_ListsHeld(ModelHandle *model, int32_t id)
{
    BlockStore *s = storeOf(model);
    return s != nullptr && id > 0 && (size_t)id < s->heldIds.size() && s->heldIds[(size_t)id] != 0;
}

short pb_GetHeldPyxo(ModelHandle *model, int32_t pxId, PxRecord **record)
{
    BlockStore *s = storeOf(model);
    // Exempts this id from settling during the fetch, so the holder gets the record as it stands
    // and its mark stays set. The exemption is lifted right after, whether the fetch worked or
    // not.
    if (s != nullptr)
        s->heldOwnFetch = pxId;
    short r = pb_GetPyxo(model, pxId, record, 1);
    if (s != nullptr)
        s->heldOwnFetch = 0;
    return r;
}

short pb_SettleHeld(ModelHandle *model)
{
    BlockStore *s = storeOf(model);
    if (s == nullptr)
        return 0;
    /* In place: the order of the slots stays as it is. */
    short rc = 0;
    // Both loops stop as soon as no mark is left. A failure is noted and the remaining records
    // still go; an id whose record is not in memory keeps its mark.
    for (int32_t id = 1; id < s->residentCount && s->heldCount != 0; id++)
        if (s->resident[id] != nullptr && settleHeld(s, id, &s->resident[id]) != 0)
            rc = passOn(PB_ID_STORE);
    for (int32_t i = 0; i < s->cacheSlots && s->heldCount != 0; i++)
        if (s->slots[i].id != 0 && s->slots[i].record != nullptr &&
            settleHeld(s, s->slots[i].id, &s->slots[i].record) != 0)
            rc = passOn(PB_ID_STORE);
    return rc;
}

short pb_GetNewPyxo(ModelHandle *model, PxRecord **record, int writeBack)
try {
    hc_PxIndexListsChanged(model);
    BlockStore *s = storeOf(model);
    if (record == nullptr || s == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_GET_NEW, 0);
    *record = nullptr;
    if (s->readOnly)
        return fail(HC_ERR_WRITE, PB_ID_GET_NEW, 1, "read only");
    // The hint is the lowest id that may be free: it moves past each id given out, and
    // pb_RemovePyxo pulls it down to a removed one. Freed ids are thus used again before new ones.
    int32_t id = std::max(s->idHint, 1);
    while ((uint32_t)id < s->capacity && getStart(s, id) != 0)
        id++;
    if ((uint32_t)id >= s->capacity)
        return fail(HC_ERR_STORE_FULL, PB_ID_GET_NEW, 7);
    s->idHint = id + 1;
    PxRecord *r = newRecord(kNewRecordSize);
    if (r == nullptr)
        return fail(HC_ERR_NO_MEMORY, PB_ID_GET_NEW, 1);
    r->usedSize = model->pxHeadSize != 0 ? model->pxHeadSize : HC_PX_HEAD_SIZE;
    // Lists are still empty, so the variable part begins right behind the fixed head.
    r->varOffset = HC_PX_HEAD_SIZE;
    r->id = id;
    if (id < s->residentCount) {
        s->resident[id] = r;
    } else {
        int32_t slot = 0;
        // Without a slot the new id is undone completely: the record is freed and the hint goes
        // back, so the next call tries the same id.
        if (takeSlot(s, &slot) != 0) {
            hcFree(r);
            s->idHint = id;
            return passOn(PB_ID_GET_NEW);
        }
        StoreSlot *sl = &s->slots[slot];
        sl->record = r;
        sl->flags = (uint8_t)(writeBack ? PB_SLOT_WRITE_BACK : 0);
        // Pinned like a record from a get; the caller hands it back with pb_StorePyxo.
        sl->pins = 1;
        setStart(s, id, -1);
        bindSlot(s, slot, id);
    }
    // The -1 makes the id count as used before it has blocks, and makes mustWrite true, so the
    // record is written when it leaves memory even without a write-back mark.
    setStart(s, id, -1);
    // The model's numbers change only here, after every step that can fail.
    if (id > model->maxPxId)
        model->maxPxId = id;
    model->pxCount++;
    *record = r;
    return 0;
}
HC_BOUNDARY(PB_ID_GET_NEW, 1)

short pb_GetNewTmpPyxo(ModelHandle *model, PxRecord **record)
{
    if (record == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_GET_NEW_TMP, 0);
    // The record belongs to no store and has no slot or entry. Its owner ends it with
    // pb_RemoveTmpPyxo, or hands it to pb_ReplacePyxo, which frees it when it succeeds.
    PxRecord *r = newRecord(kNewRecordSize);
    if (r == nullptr) {
        *record = nullptr;
        return fail(HC_ERR_NO_MEMORY, PB_ID_GET_NEW_TMP, 1);
    }
    r->usedSize = model != nullptr && model->pxHeadSize != 0 ? model->pxHeadSize : HC_PX_HEAD_SIZE;
    r->varOffset = HC_PX_HEAD_SIZE;
    *record = r;
    return 0;
}

short pb_ReplacePyxo(ModelHandle *model, int32_t pxId, PxRecord *tmp)
{
    hc_PxIndexListsChanged(model);
    if (model == nullptr || tmp == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_REPLACE, 9, "hModel or PyxoTmp");
    // The copy below takes usedSize bytes from tmp, so that many must really be allocated.
    if (tmp->usedSize < HC_PX_HEAD_SIZE || tmp->usedSize > tmp->allocSize)
        return fail(HC_ERR_RECORD_SIZE, PB_ID_REPLACE, tmp->usedSize);
    PxRecord *r = nullptr;
    short got = pb_GetPyxo(model, pxId, &r, 0);
    if (got != 0)
        return got == PB_FREE_ID ? got : passOn(PB_ID_REPLACE);
    // Grows with 128 bytes to spare: content of 3,000 bytes leads to an allocation of 3,128. The
    // resize also updates the store's pointer if the record moves.
    if (r->allocSize < tmp->usedSize && pb_ResizePyxo(model, &r, tmp->usedSize + 128) != 0)
        return passOn(PB_ID_REPLACE);
    // The copy overwrites the head, allocSize included. The target's own size is put back
    // afterwards, or the record would claim the temporary one's memory. tmp is freed only on this
    // path; after an error it is still the caller's.
    int32_t capacity = r->allocSize;
    memcpy(r, tmp, (size_t)tmp->usedSize);
    r->allocSize = capacity;
    hcFree(tmp);
    /* Another record in its place: no deferred question holds for it. */
    hc_PxIndexAskClear(model, pxId);
    return 0;
}

short pb_ResizePyxo(ModelHandle *model, PxRecord **record, int32_t newSize)
{
    hc_PxIndexListsChanged(model);
    BlockStore *s = storeOf(model);
    if (s == nullptr || record == nullptr || *record == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_RESIZE, 9, "hModel or PyxoTmp");
    if (newSize < HC_PX_HEAD_SIZE)
        return fail(HC_ERR_RANGE, PB_ID_RESIZE, newSize);
    PxRecord *old = *record;
    // Read before the reallocation, since old may no longer be read afterwards.
    int32_t oldSize = old->allocSize;
    PxRecord *moved = (PxRecord *)hcRealloc(old, newSize);
    // On failure the old block is still valid, and both the store and *record go on pointing to
    // it.
    if (moved == nullptr)
        return fail(HC_ERR_NO_MEMORY, PB_ID_RESIZE, newSize);
    // The added bytes are cleared, so new list space does not start with stray memory.
    if (newSize > oldSize && oldSize > 0)
        memset((uint8_t *)moved + oldSize, 0, (size_t)(newSize - oldSize));
    moved->allocSize = newSize;
    // The store's table must follow the move; other pointers the caller has to this record are
    // stale from here.
    if (moved != old)
        repoint(s, old, moved);
    *record = moved;
    return 0;
}

short pb_RemoveTmpPyxo(PxRecord *record)
{
    if (record == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_REMOVE_TMP, 0);
    return hcFree(record);
}

short pb_RemovePyxo(ModelHandle *model, int32_t pxId)
try {
    hc_PxIndexListsChanged(model);
    hc_PxIndexAskClear(model, pxId);
    BlockStore *s = storeOf(model);
    if (s == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_REMOVE, 0);
    if (pxId == 0)
        return fail(HC_ERR_AGENT_FREE, PB_ID_REMOVE, 4);
    // Read before anything is changed, because the old run is freed by it further down. A negative
    // id reads as 0 as well.
    int32_t entry = getStart(s, pxId);
    if (pxId < 0 || entry == 0)
        return fail(HC_ERR_AGENT_FREE, PB_ID_REMOVE, 1);
    if (s->readOnly)
        return fail(HC_ERR_WRITE, PB_ID_REMOVE, 2, "read only");
    // The lists of a removed record are not worth settling; the holder is told to drop them, and
    // the mark goes so that a new agent under this id starts without it.
    if (s->heldCount != 0 && (size_t)pxId < s->heldIds.size() && s->heldIds[(size_t)pxId] != 0) {
        s->heldIds[(size_t)pxId] = 0;
        s->heldCount--;
        s->held->drop(pxId);
    }
    if (pxId < s->residentCount) {
        if (s->resident[pxId] != nullptr)
            hcFree(s->resident[pxId]);
        s->resident[pxId] = nullptr;
    } else if (StoreSlot *held = slotOfId(s, pxId)) {
        hcFree(held->record);
        emptySlot(s, held);
        s->freeSlots++;
    }
    // -1 means no blocks were written. Any other negative entry names the run of a record in the
    // cache, so the sign is dropped before freeing it.
    if (entry != -1)
        markBlocks(s, (uint32_t)(entry < 0 ? -entry : entry), getCount(s, pxId), false);
    setStart(s, pxId, 0);
    setCount(s, pxId, 0);
    // The scratch run goes too; left behind, a later agent under the same id would be given this
    // one's variable part.
    if (s->scratch != nullptr && getStart(s->scratch, pxId) > 0) {
        markBlocks(s->scratch, (uint32_t)getStart(s->scratch, pxId), getCount(s->scratch, pxId), false);
        setStart(s->scratch, pxId, 0);
        setCount(s->scratch, pxId, 0);
    }
    if (pxId < s->idHint)
        s->idHint = pxId;
    if (pxId == model->maxPxId) {
        // Looks downward for the next id in use: with 1, 2 and 5 present, removing 5 makes the
        // highest 2. With nothing left it becomes 0.
        int32_t id = pxId - 1;
        while (id > 0 && getStart(s, id) == 0)
            id--;
        model->maxPxId = id;
    }
    model->pxCount--;
    return 0;
}
HC_BOUNDARY(PB_ID_REMOVE, 0)

short hc_hmGetPxMaxSize(ModelHandle *model, int32_t *out)
{
    if (model == nullptr || out == nullptr || model->labels == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_GET, 0);
    ModelSummary sum;
    hc_SummaryFromLabel(&model->labels[0], &sum);
    *out = sum.maxPxSize;
    return 0;
}

short pb_FreshVarPart(PxRecord **record)
{
    if (record == nullptr || *record == nullptr)
        return fail(HC_ERR_NULL_ARG, PB_ID_BUILD_RECORD, 0);
    PxRecord *r = *record;
    int64_t length = pb_VarPartLength(r);
    int64_t need = (int64_t)r->varOffset + length;
    // The sum is formed in 64 bits and must fit the record's 32-bit sizes. The counts in the
    // record have to be final, since the length is taken from them.
    if (r->varOffset < HC_PX_HEAD_SIZE || length < kVarHead || need > 0x7FFFFFFF)
        return fail(HC_ERR_RECORD_SIZE, PB_ID_BUILD_RECORD, r->varOffset);
    // Only the caller's pointer follows a move here; the store's tables are not updated, so the
    // record should be one that no table points to.
    if (need > r->allocSize) {
        PxRecord *moved = (PxRecord *)hcRealloc(r, (long)need);
        if (moved == nullptr)
            return fail(HC_ERR_NO_MEMORY, PB_ID_BUILD_RECORD, (long)need);
        moved->allocSize = (int32_t)need;
        r = *record = moved;
    }
    freshVarPart((uint8_t *)r + r->varOffset, length);
    r->usedSize = (int32_t)need;
    return 0;
}

void pb_ClearScratch(BlockStore *scratch)
{
    if (scratch == nullptr)
        return;
    // Only the tables in memory are emptied and the file is not touched. Every id then has no
    // saved variable part, so the next load of a record builds a fresh one. The tables keep their
    // sizes and page counts.
    std::fill(scratch->bitmap.begin(), scratch->bitmap.end(), 0);
    std::fill(scratch->starts.begin(), scratch->starts.end(), 0);
    std::fill(scratch->counts.begin(), scratch->counts.end(), 0);
    // The directory blocks must be taken again, since the fill cleared them as well; runs then
    // start at block 4, as after creation.
    markBlocks(scratch, 1, 3, true);
    scratch->freeHint = 4;
}

// The raw entry, so a record in a cache slot shows as a negative number and one not yet written as
// -1.
int32_t pb_FirstBlock(const BlockStore *store, int32_t id) { return store != nullptr ? getStart(store, id) : 0; }

uint16_t pb_BlockCount(const BlockStore *store, int32_t id) { return store != nullptr ? getCount(store, id) : 0; }

int pb_BlockUsed(const BlockStore *store, uint32_t block) { return store != nullptr && blockUsed(store, block); }

int32_t pb_HighestId(const BlockStore *store)
{
    if (store == nullptr)
        return 0;
    // Searches from the end and tests id 1 last; index 0 is not an id. The table is longer than
    // the ids in use because it grows by pages.
    for (size_t id = store->starts.size(); id-- > 1;)
        if (store->starts[id] != 0)
            return (int32_t)id;
    return 0;
}

void pb_SetWriteFault(long writes, int seek)
{
    // Applies to every store in the process, scratch stores included. With 0 the very next write
    // fails; -1 switches the fault off, but a store that has already failed stays failed.
    g_writeFault = writes;
    g_faultIsSeek = seek != 0;
}
