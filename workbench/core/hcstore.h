/* hcstore.h - the paged agent store: the agent file ".pyx" of a model, its
 * three tables (block bitmap, first block of each id, block count of each
 * id), the resident records, the cache slots, and in the large layout the
 * scratch store ".es" that keeps the variable part of every record between
 * fetches. The model handle (hchandle.h) opens and closes the store; every
 * other caller goes through the pb_ operations.
 *
 * Agent file (little-endian on the writing machine):
 *   OFFSET                      SIZE       MEANING
 *   0                           16         file header (hcheader.h), kind 1
 *   16                          48         store descriptor (below)
 *   64                          1984       zero
 *   2048 + (k - 1) x blockSize  blockSize  block k, k from 1
 *
 * Store descriptor (offsets from byte 16 of the file):
 *   OFFSET SIZE MEANING
 *   0      4    signature 0xEF70
 *   4      4    dataStart, 2048
 *   8      2    pagesPerGroup = 131,072 / blockSize
 *   10     2    bitmapPages: pages of the block bitmap
 *   12     2    startPages: pages of the first-block table
 *   14     2    countPages: pages of the block-count table
 *   16     2    blockSize: 2,048 (512 in a scratch store)
 *   18     2    residentCount as the last opener had it
 *   20     4    capacity = blockSize x pagesPerGroup x 32 - 10
 *   24     4    not used, written as held
 *   28     2    cacheSlots as the last opener had it
 *   30     2    not used, written as held
 *   32     8    not used
 *   40     2    layout as the last opener had it
 *   42     2    freeSlots as the last opener had it
 *   44     1    open mark: 1 from an open for update until its clean close
 *   45     3    not used
 *
 * Blocks 1, 2 and 3 are the directory blocks of the bitmap, the first-block
 * table and the block-count table: u32 numbers of the table's pages in order,
 * ended by 0; the last u32 of a directory block names the next directory
 * block of the same table (0: none). Each page fills one block:
 *   bitmap page n:            bit j of byte i = block n x blockSize x 8 + i x 8 + j + 1
 *   first-block page n:       i32 per id from n x blockSize / 4: 0 free, -1 in use
 *                             without blocks, k > 0 starts at block k
 *   block-count page n:       u16 per id from n x blockSize / 2
 * Every other block in use belongs to a record: the bytes of the record
 * before its variable part (usedSize and allocSize written as varOffset, so
 * that the bytes on disk depend on the record's content only), in consecutive
 * blocks, the tail of the last block zero.
 *
 * Scratch store (".es", large layout): the same file form with 512-byte
 * blocks; its tables live only in memory. A variable part is kept under the
 * agent's id in consecutive blocks, each beginning with a u32 (the length of
 * the variable part in the first block, 0 in the others) followed by up to
 * 508 bytes of it.
 *
 * States of a store: open for update (open mark set on disk), open read only
 * (nothing is ever written), failed (a write failed: no further writes, the
 * open mark stays), closed.
 *
 * Crash safety. The tables on disk change only at close. A store opened for
 * update sets the open mark in the descriptor and forces it to disk before
 * any other write; the clean close writes the records, then the tables, forces
 * them to disk, and only then writes the descriptor with the mark cleared. A
 * crash (or a failed write) anywhere between the two leaves the mark set, and
 * the next open refuses the file with code 56 ("not closed") instead of
 * reading tables that may no longer match the blocks. A file cut short or
 * damaged after a clean close is caught by the checks of the open: every
 * directory, page and record block must lie inside the file, be marked in
 * the bitmap and belong to one owner; a fetched record's blocks must hold
 * its own id and exactly as many blocks as its length needs (else code 56).
 * What the store does not do is repair: a file refused this way has to be
 * restored from a copy.
 *
 * A record that cannot be written at close (a size check, the store full)
 * costs that record only: the failure is recorded and the close reports
 * it, but every other record, the tables and the descriptor are written
 * and the mark is cleared. The id keeps the blocks of its last written
 * form, or, when it never had any, stays in use without blocks (-1 on disk),
 * which a fetch reports as corrupt.
 */
#ifndef HCSTORE_H
#define HCSTORE_H

#include <stdint.h>

#include <vector>

#include "hcmodel.h"

#define PB_DATA_START 2048
#define PB_SIGNATURE 0xEF70u
#define PB_DESC_SIZE 48
#define PB_BLOCK_SIZE 2048
#define PB_SCRATCH_BLOCK_SIZE 512

/* Layouts of a store. */
#define PB_LAYOUT_LARGE 10
#define PB_LAYOUT_NORMAL 11
#define PB_LAYOUT_CREATE 12
#define PB_LAYOUT_SCRATCH 13

/* Slot flags. */
#define PB_SLOT_WRITE_BACK 1

/* Results besides 0 and -1. */
#define PB_FREE_ID 20

/* Call ids (module 0x20). */
#define PB_ID_OPEN 0x2001
#define PB_ID_CLOSE 0x2004
#define PB_ID_WRITE_BACK_ALL 0x2006
#define PB_ID_FIND_SLOT 0x2008
#define PB_ID_TAKE_SLOT 0x2009
#define PB_ID_WRITE_RECORD 0x200A
#define PB_ID_SEEK_BLOCK 0x200C
#define PB_ID_FREE_BLOCK 0x200D
#define PB_ID_STORE 0x200E
#define PB_ID_GET 0x200F
#define PB_ID_GET_NEW 0x2010
#define PB_ID_GET_NEW_TMP 0x2011
#define PB_ID_REPLACE 0x2012
#define PB_ID_RESIZE 0x2013
#define PB_ID_REMOVE_TMP 0x2014
#define PB_ID_LOAD_RECORD 0x2015
#define PB_ID_BUILD_RECORD 0x2016
#define PB_ID_WRITE_BLOCKS 0x2017
#define PB_ID_WRITE_VAR 0x2018
#define PB_ID_READ_BLOCKS 0x2019
#define PB_ID_REMOVE 0x201B
#define PB_ID_REPOINT 0x201C
#define PB_ID_TABLE_LOAD 0x201F
#define PB_ID_TABLE_SAVE 0x2020

/* One cache slot. Slots keep their place in `slots`; `order` lists them from
 * the most to the least protected and `pos` is a slot's place in it. */
struct StoreSlot {
    PxRecord *record;
    int32_t id; /* 0: empty */
    int32_t pos;
    uint8_t pins;
    uint8_t flags;
};

/* Lists of some records that another layer keeps in a form of its own and
 * writes into the record only when the record is needed (learning's lists).
 * While an id is held the record in memory is behind; the store settles it
 * before it hands the record out (but to the holder's own pb_GetHeldPyxo),
 * writes it, or gives it a fresh variable part. */
struct PbHeldLists {
    virtual ~PbHeldLists() = default;
    /* Writes the held lists of id into *record (which may move). */
    virtual short settle(int32_t id, PxRecord **record) = 0;
    /* Forgets the held lists of id (its record is removed). */
    virtual void drop(int32_t id) = 0;
};

/* An open store. Made by pb_OpenStore, freed by pb_CloseStore. */
struct BlockStore {
    /* The persistent descriptor. */
    uint32_t signature;
    uint32_t dataStart;
    uint16_t pagesPerGroup;
    uint16_t bitmapPages;
    uint16_t startPages;
    uint16_t countPages;
    uint16_t blockSize;
    uint16_t residentCount;
    uint32_t capacity;
    uint8_t unused24[4];
    uint16_t cacheSlots;
    uint16_t word30;
    uint8_t unused32[8];
    uint16_t layout;
    uint16_t freeSlots;
    uint8_t openMark;
    uint8_t unused45[3];

    RawFile *file;
    int readOnly;
    int failed;          /* a write failed: no further writes */
    uint32_t fileBlocks; /* blocks the file held at open, grown by writes */

    std::vector<uint8_t> bitmap;  /* bitmapPages x blockSize bytes */
    std::vector<int32_t> starts;  /* startPages x blockSize / 4 entries */
    std::vector<uint16_t> counts; /* countPages x blockSize / 2 entries */
    std::vector<uint32_t> chains[3]; /* directory continuation and page blocks
                                        of the bitmap, starts, counts tables */
    std::vector<int32_t> slotOf;     /* id -> slot index + 1, 0: none */
    int32_t slotsHeld;               /* slots that hold a record */
    uint32_t freeHint;               /* every block below it is in use */
    int32_t idHint;                  /* every id from 1 below it is in use */

    PxRecord **resident; /* residentCount pointers; ids below residentCount */
    StoreSlot *slots;
    int32_t *order;
    BlockStore *scratch; /* large layout */

    PbHeldLists *held;           /* owned; null until a holder comes */
    std::vector<uint8_t> heldIds; /* id -> 1 while its lists are held */
    int32_t heldCount;
    int32_t heldOwnFetch; /* the id pb_GetHeldPyxo fetches, 0 otherwise */
};

/* Opens (layout 11 normal, 10 large) or creates (12 agent file, becoming 11;
 * 13 scratch store) a store. readOnly opens never write the file. The large
 * layout also creates the scratch store at scratchPath. */
short pb_OpenStore(BlockStore **out, const char *path, int cacheSlots, int blockSize, int layout,
                   int residentCount, int readOnly, const char *scratchPath);
/* Writes back the records, then the tables and the descriptor (not for a
 * read-only or scratch store), recomputes the model's memory budgets when a
 * model is given, frees everything. -1 when a step failed (the close goes
 * on). */
short pb_CloseStore(BlockStore *store, ModelHandle *model);

/* The pb_ operations on a model's store. Results 0, -1 (error record set),
 * or PB_FREE_ID. */
short pb_GetPyxo(ModelHandle *model, int32_t pxId, PxRecord **record, int writeBack);
short pb_StorePyxo(ModelHandle *model, int32_t pxId, PxRecord *record, int writeBack);
/* A record already in memory, for a caller that reads it and may change its
 * variable part in place but starts nothing before it is done with it: the
 * store is left as pb_GetPyxo then pb_StorePyxo of the unchanged record
 * (both with writeBack 1) would leave it, without the two calls. Null when
 * the record is not in memory or that pair would do more than this (a load,
 * a pin count at its limit, a record larger than the summary's largest); the
 * caller then takes the usual way. */
PxRecord *pb_PeekPyxo(ModelHandle *model, int32_t pxId);
/* For a caller that only checks that record pxId is there: the store is left
 * as pb_GetPyxo then pb_StorePyxo of the unchanged record (both with
 * writeBack 0) would leave it, and the result is the get's, the record (or
 * null) in *found. A record in memory among the resident ones, whose lists
 * are not held, costs no pair of calls. */
short pb_CheckPyxo(ModelHandle *model, int32_t pxId, PxRecord **found);
short pb_GetNewPyxo(ModelHandle *model, PxRecord **record, int writeBack);

/* The holder of held lists for the model's store (the store owns it from
 * then on; null when none came yet). */
void pb_SetHeldLists(ModelHandle *model, PbHeldLists *holder);
PbHeldLists *pb_HeldLists(ModelHandle *model);
/* Marks id's lists held (its record is behind until settled). */
void pb_HoldLists(ModelHandle *model, int32_t id);
bool pb_ListsHeld(ModelHandle *model, int32_t id);
/* pb_GetPyxo (writeBack 1) for the holder: a record whose lists it holds is
 * handed out as it is, behind. */
short pb_GetHeldPyxo(ModelHandle *model, int32_t pxId, PxRecord **record);
/* Settles every held id. */
short pb_SettleHeld(ModelHandle *model);
short pb_GetNewTmpPyxo(ModelHandle *model, PxRecord **record);
short pb_ReplacePyxo(ModelHandle *model, int32_t pxId, PxRecord *tmp);
short pb_ResizePyxo(ModelHandle *model, PxRecord **record, int32_t newSize);
short pb_RemoveTmpPyxo(PxRecord *record);
short pb_RemovePyxo(ModelHandle *model, int32_t pxId);
short hc_hmGetPxMaxSize(ModelHandle *model, int32_t *out);

/* Gives a loaded large-layout record a fresh variable part: zero but for the
 * f64 100.0 at offsets 24 and 32 and the byte 1 at offset 60. */
short pb_FreshVarPart(PxRecord **record);
/* Forgets every variable part that the scratch store keeps. */
void pb_ClearScratch(BlockStore *scratch);
/* Length of the variable part of the large layout. */
int64_t pb_VarPartLength(const PxRecord *record);

/* Table lookups of an open store (0 beyond the tables). */
int32_t pb_FirstBlock(const BlockStore *store, int32_t id);
uint16_t pb_BlockCount(const BlockStore *store, int32_t id);
int pb_BlockUsed(const BlockStore *store, uint32_t block);
/* Highest id whose first-block entry is not 0 (0 when none). */
int32_t pb_HighestId(const BlockStore *store);

/* Fault injection for tests of the write paths: after `writes` more writes
 * of any store succeed, every further write fails as a full disk would (with
 * seek set, its seek fails first); -1 switches it off. */
void pb_SetWriteFault(long writes, int seek = 0);

#endif
