/* hcmem.h - the core module's tagged allocator.
 *
 * Blocks that cross a library boundary of the workbench come from here and
 * go back here. Every block is zero-filled when it is handed out, carries a
 * hidden header in front of it and is known to a registry of live blocks, so
 * that freeing anything else is refused with -1 instead of touching memory.
 * The counters are in bytes asked for (headers not counted).
 */
#ifndef HCMEM_H
#define HCMEM_H

#include <stdint.h>

/* Header in front of every block: "MemS" read as a big-endian word, the size
 * asked for, and padding that keeps the caller's bytes aligned for any type. */
#define HC_MEM_TAG 0x4D656D53u
struct MemBlockHeader {
    uint32_t tag;
    int32_t size;
    uint64_t reserved;
};

/* Call ids of the allocator (module 0x25). */
#define HC_ID_MEM_ALLOC 0x2501
#define HC_ID_MEM_REALLOC 0x2502
#define HC_ID_MEM_FREE 0x2503

/* A zeroed block of size bytes, or null with code 18 recorded. */
void *hcAlloc(long size);
/* Null block: as hcAlloc. A pointer that is not a live block: null, nothing
 * recorded. Otherwise the block resized (new bytes not cleared); on failure
 * null with code 18 recorded and the old block still valid. */
void *hcRealloc(void *block, long size);
/* 0; -1 for null, and -1 with code 67 recorded for a pointer that is not a
 * live block (freed already, or never given by hcAlloc). */
short hcFree(void *block);
/* 1 when block is a live block of this allocator, else 0. */
int hcMemIsLive(const void *block);

short hcMemAlloc(void **out, long size);
short hcMemRealloc(void **block, long size);
short hcMemFree(void **block);
void hcMemSet(void *block, int value, long count);

/* Counters: peak, bytes in use, and the peak since the last checkpoint. */
short hcMemStatus(uint32_t *peak, uint32_t *inUse);
short hcMemCheckpoint(uint32_t *previous);
short hcMemGetCheckpoint(uint32_t *value);

/* Debug forms: the same as the plain ones. */
void *hcAllocDebug(long size);
void *hcReallocDebug(void *block, long size);
short hcFreeDebug(void *block);
short hcMemAllocDebug(void **out, long size);
short hcMemReallocDebug(void **block, long size);
short hcMemFreeDebug(void **block);

/* Hooks kept for callers; they do nothing. */
short hcMemSetupLog(void);
short hcMemStopLog(void);
void hcMemLogging(void);
void hcMemChoke(void);

#endif
