/* hcmem.cpp - owns the tagged allocator: block headers, the registry of live
 * blocks and the byte counters. It records its own failures in the error
 * record (hcerror.h) and nothing else.
 */
#include "hcmem.h"

#include "hcerror.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

/* Counters and registry are shared by every thread that allocates (the
 * per-thread directory blocks come from here too), so one lock guards them. */
std::mutex mem_lock;
std::unordered_set<const void *> *mem_live; /* created on first use, never freed */
uint32_t mem_in_use;
uint32_t mem_peak;
uint32_t mem_checkpoint_peak;

// Call with mem_lock held: neither the first-use creation nor the set itself is synchronised here.
std::unordered_set<const void *> &mem_registry()
{
    if (!mem_live) mem_live = new std::unordered_set<const void *>();
    return *mem_live;
}

// Call with mem_lock held. A free or a shrink passes a negative delta, which lowers only the bytes
// in use: with 100 in use and a peak of 100, a delta of -40 leaves 60 in use and both peaks as
// they were.
void mem_count(long delta)
{
    mem_in_use = static_cast<uint32_t>(static_cast<long>(mem_in_use) + delta);
    if (mem_in_use > mem_peak) mem_peak = mem_in_use;
    if (mem_in_use > mem_checkpoint_peak) mem_checkpoint_peak = mem_in_use;
}

/* Adds a block to the registry; false when there is no memory for it. */
bool mem_register(const void *block)
{
    std::lock_guard<std::mutex> guard(mem_lock);
    // Creating the set or inserting into it can throw; turning that into false lets the caller
    // undo its own allocation.
    try {
        mem_registry().insert(block);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Undoes the head + 1 step of hcAlloc. It is pure pointer arithmetic, so callers look the block up
// in the registry before they read the header.
MemBlockHeader *mem_header(void *block)
{
    return reinterpret_cast<MemBlockHeader *>(static_cast<char *>(block) - sizeof(MemBlockHeader));
}

} // namespace

void *hcAlloc(long size)
{
    void *raw = nullptr;
    // The bound keeps header plus size within an int32_t: with a 16-byte header the largest size
    // is 2147483631. A negative size leaves raw null and fails like exhausted memory; size 0
    // yields a live block with no usable bytes.
    if (size >= 0 && size <= INT32_MAX - static_cast<long>(sizeof(MemBlockHeader)))
        raw = calloc(1, sizeof(MemBlockHeader) + static_cast<size_t>(size));
    if (!raw) {
        hc_SetErrorCode(0, nullptr, HC_ERR_ALLOC, HC_ID_MEM_ALLOC, 1, nullptr);
        return nullptr;
    }
    MemBlockHeader *head = static_cast<MemBlockHeader *>(raw);
    head->tag = HC_MEM_TAG;
    head->size = static_cast<int32_t>(size);
    void *block = head + 1;
    if (!mem_register(block)) {
        free(raw);
        hc_SetErrorCode(0, nullptr, HC_ERR_ALLOC, HC_ID_MEM_ALLOC, 1, nullptr);
        return nullptr;
    }
    // Taken only after mem_register has released it, as std::mutex cannot be locked twice by one
    // thread.
    std::lock_guard<std::mutex> guard(mem_lock);
    mem_count(size);
    return block;
}

int hcMemIsLive(const void *block)
{
    if (!block) return 0;
    std::lock_guard<std::mutex> guard(mem_lock);
    return mem_registry().count(block) ? 1 : 0;
}

void *hcRealloc(void *block, long size)
{
    if (!block) return hcAlloc(size);
    {
        std::lock_guard<std::mutex> guard(mem_lock);
        if (!mem_registry().count(block)) return nullptr;
    }
    /* A new block is registered before the old one is let go, so that a
     * failure at any step leaves the old block as it was. */
    MemBlockHeader *head = mem_header(block);
    MemBlockHeader *moved = nullptr;
    if (size >= 0 && size <= INT32_MAX - static_cast<long>(sizeof(MemBlockHeader)))
        moved = static_cast<MemBlockHeader *>(malloc(sizeof(MemBlockHeader) + static_cast<size_t>(size)));
    if (moved && !mem_register(moved + 1)) {
        free(moved);
        moved = nullptr;
    }
    if (!moved) {
        hc_SetErrorCode(0, nullptr, HC_ERR_ALLOC, HC_ID_MEM_REALLOC, size, nullptr);
        return nullptr;
    }
    long old = head->size;
    // Copies the header and the smaller of the two sizes: shrinking 100 to 40 copies 16 + 40
    // bytes, and so does growing 40 to 100.
    memcpy(moved, head, sizeof(MemBlockHeader) + static_cast<size_t>(old < size ? old : size));
    moved->size = static_cast<int32_t>(size);
    head->tag = 0;
    std::lock_guard<std::mutex> guard(mem_lock);
    mem_registry().erase(block);
    free(head);
    // Only the difference is counted, so the peaks never include both copies at once.
    mem_count(size - old);
    return moved + 1;
}

short hcFree(void *block)
{
    if (!block) return -1;
    std::unique_lock<std::mutex> guard(mem_lock);
    // Lookup and removal are one step under the lock, so of two threads freeing the same block
    // only one gets past here, and the header of an unknown pointer is never read.
    if (!mem_registry().erase(block)) {
        // Released first so that the error is recorded without holding the allocator's lock.
        guard.unlock();
        hc_SetErrorCode(0, nullptr, HC_ERR_RANGE, HC_ID_MEM_FREE, 1, nullptr);
        return -1;
    }
    MemBlockHeader *head = mem_header(block);
    head->tag = 0;
    mem_count(-static_cast<long>(head->size));
    free(head);
    return 0;
}

short hcMemAlloc(void **out, long size)
{
    if (!out) return -1;
    *out = hcAlloc(size);
    return *out ? 0 : -1;
}

// A null *block is allocated afresh. On failure *block keeps its old value, so the caller still
// owns that block.
short hcMemRealloc(void **block, long size)
{
    if (!block) return -1;
    void *moved = hcRealloc(*block, size);
    if (!moved) return -1;
    *block = moved;
    return 0;
}

// Returns 0 and nulls the pointer even when hcFree refuses it, so a repeated call does nothing.
short hcMemFree(void **block)
{
    if (!block) return 0;
    hcFree(*block);
    *block = nullptr;
    return 0;
}

void hcMemSet(void *block, int value, long count)
{
    if (block && count > 0) memset(block, value, static_cast<size_t>(count));
}

short hcMemStatus(uint32_t *peak, uint32_t *inUse)
{
    std::lock_guard<std::mutex> guard(mem_lock);
    if (peak) *peak = mem_peak;
    if (inUse) *inUse = mem_in_use;
    return 0;
}

// Restarts the checkpoint peak at the bytes now in use, not at 0: with 300 in use and a checkpoint
// peak of 900, previous receives 900 and the next peak starts from 300. The overall peak is
// untouched.
short hcMemCheckpoint(uint32_t *previous)
{
    std::lock_guard<std::mutex> guard(mem_lock);
    if (previous) *previous = mem_checkpoint_peak;
    mem_checkpoint_peak = mem_in_use;
    return 0;
}

short hcMemGetCheckpoint(uint32_t *value)
{
    std::lock_guard<std::mutex> guard(mem_lock);
    if (value) *value = mem_checkpoint_peak;
    return 0;
}

void *hcAllocDebug(long size) { return hcAlloc(size); }
void *hcReallocDebug(void *block, long size) { return hcRealloc(block, size); }
short hcFreeDebug(void *block) { return hcFree(block); }
short hcMemAllocDebug(void **out, long size) { return hcMemAlloc(out, size); }
short hcMemReallocDebug(void **block, long size) { return hcMemRealloc(block, size); }
short hcMemFreeDebug(void **block) { return hcMemFree(block); }
short hcMemSetupLog(void) { return 0; }
short hcMemStopLog(void) { return 0; }
void hcMemLogging(void) {}
void hcMemChoke(void) {}
