/* hcbtree.h - the name index of a model: a B+-tree on disk (".ind") that maps
 * every agent name to its label number, with a 20-page cache.
 *
 * Index file: pages of 2,880 bytes, page n at byte n x 2,880, little-endian.
 *
 * Page 0, the header page:
 *   OFFSET SIZE MEANING
 *   0      4    freePage: first page of the free chain, 0 when none
 *   4      4    rootPage: 0 for an empty tree
 *   8      2872 zero
 *
 * Every other page in use (20-byte head, then 11 entries of 260 bytes):
 *   OFFSET     SIZE MEANING
 *   0          4    pageNo: the page's own number
 *   4          4    prevLeaf: previous leaf in key order, 0 at the first; -1 in
 *                   an interior page
 *   8          4    firstChild: interior: child holding the keys below entry 0;
 *                   0 in a leaf
 *   12         4    count: entries in use, 1 to 11
 *   16         4    nextLeaf: next leaf in key order, 0 at the last; -1 in an
 *                   interior page
 *   20 + 260 i 4    value: leaf: the key's label number; interior: the child
 *                   holding the keys at or above this entry's key
 *   24 + 260 i 256  key, NUL-terminated, at most 255 characters
 *
 * A free page keeps the number of the next free page in its first word and
 * zeros after it.
 *
 * Keys compare byte by byte as unsigned characters. All pairs lie in the
 * leaves; an interior key equals the first key of the subtree to its right.
 *
 * States of the index: created or opened (header page in memory), in use
 * (pages read into and written through the cache), closed (header and dirty
 * pages on disk, memory freed). Every page read from the file is checked
 * before use; a bad page gives -1 with code 56 and the page number recorded.
 */
#ifndef HCBTREE_H
#define HCBTREE_H

#include <stdint.h>

#include "hcmodel.h"

#define BT_PAGE_SIZE 2880
#define BT_KEY_LEN 256 /* key slot; keys hold at most 255 characters */
#define BT_ORDER 11    /* entries a page */
#define BT_MIN_FILL 5  /* a page below this borrows or merges */
#define BT_HEAD_SIZE 20
#define BT_ENTRY_SIZE 260
#define BT_CACHE_PAGES 20
#define BT_CACHE_CHAINS 3
#define BT_MAX_DEPTH 32 /* deeper than any sound tree; bounds a descent */

/* Call ids of the name index (module 0x24). */
#define BT_ID_ECRITURE 0x2401
#define BT_ID_LECTURE 0x2402
#define BT_ID_CLOSE 0x2403
#define BT_ID_CREATE 0x2404
#define BT_ID_OPEN 0x2405
#define BT_ID_AJOUT 0x2406
#define BT_ID_CHERCHE 0x2407
#define BT_ID_CHERCHE_SUP 0x2408
#define BT_ID_PREM 0x2409
#define BT_ID_SUIV 0x240A
#define BT_ID_SUP 0x240B
#define BT_ID_READ_PAGE 0x240C
#define BT_ID_WRITE_PAGE 0x240D
#define BT_ID_ALLOC_PAGE 0x240E
#define BT_ID_DERN 0x240F
#define BT_ID_PREC 0x2410
#define BT_ID_ROTATE 0x2415
#define BT_ID_SPLIT 0x2416
#define BT_ID_PATH 0x241D

/* Where the index's bytes live. The file-backed form is made by btree_open
 * and btree_create; tests and fuzzers hand in memory. Results 0 or -1. */
struct BTreeIo {
    void *ctx;
    /* Reads len bytes at offset; got receives the count actually read. */
    short (*read)(void *ctx, uint32_t offset, void *buf, int32_t len, int32_t *got);
    /* Writes len bytes at offset, growing the file as needed. */
    short (*write)(void *ctx, uint32_t offset, const void *buf, int32_t len);
    /* Current size of the file in bytes. */
    short (*size)(void *ctx, uint32_t *bytes);
    /* Releases ctx (may be null). */
    short (*close)(void *ctx);
};

struct BTreeEntry {
    int32_t value;
    char key[BT_KEY_LEN];
};

/* A page decoded from its 2,880 bytes. */
struct BTreePage {
    uint32_t pageNo;
    int32_t prevLeaf;
    int32_t firstChild;
    int32_t count;
    int32_t nextLeaf;
    BTreeEntry entries[BT_ORDER];
};

struct BTreePathStep {
    uint32_t page;
    int32_t pos; /* interior: entry followed, -1 for firstChild; leaf: place of the key */
};

struct BTreeCacheSlot {
    uint32_t pageNo; /* 0: slot empty */
    int32_t dirty;
    int32_t chainNext; /* next slot of the same hash chain, -1 ends */
    uint8_t bytes[BT_PAGE_SIZE];
};

struct BTreeIndex {
    BTreeIo io;
    int32_t keyLength; /* 256 */
    int32_t pageSize;  /* 2,880 */
    uint32_t freePage;
    uint32_t rootPage;
    uint32_t pageCount; /* pages of the file; the next new page number */
    uint32_t diskFree;  /* header page as the file holds it */
    uint32_t diskRoot;
    int32_t done;       /* ends the insertion loop */
    BTreePage cursor;   /* copy of the current leaf */
    int32_t cursorPos;
    int32_t cursorValid;
    BTreePathStep path[BT_MAX_DEPTH];
    int32_t depth;
    BTreeCacheSlot cache[BT_CACHE_PAGES];
    int32_t chainHead[BT_CACHE_CHAINS]; /* by page number modulo 3 */
    int32_t nextVictim;                 /* slot that entered the cache earliest */
    int32_t cacheUsed;
};

/* Open and close. flags are the file layer's open flags (8 read, 32 write). */
short btree_create(BTreeIndex **out, const char *path);
short btree_open(BTreeIndex **out, const char *path, uint32_t flags);
/* Same over caller-supplied bytes; io is copied, io.close is called at close
 * (and on a failed open). create writes a zero header page first. */
short btree_create_io(BTreeIndex **out, const BTreeIo *io);
short btree_open_io(BTreeIndex **out, const BTreeIo *io);
/* Writes the header page and the dirty pages, closes and frees; -1 when the
 * header cannot be written (everything is released all the same). */
short btree_close(BTreeIndex *index);

/* Keys are at most 255 characters. Output key buffers must hold BT_KEY_LEN
 * bytes; at most that many are written. */
short ajout_cle(BTreeIndex *index, int32_t value, const char *key);
short cherche_cle(BTreeIndex *index, const char *key, int32_t *value);
short cherche_sup(BTreeIndex *index, const char *key, char *foundKey, int32_t *value);
short prem_cle(BTreeIndex *index, char *key, int32_t *value);
short cle_suiv(BTreeIndex *index, char *key, int32_t *value);
short sup_cle(BTreeIndex *index, const char *key);
/* Module-internal: the last key, and the key before the cursor. */
short dern_cle(BTreeIndex *index, char *key, int32_t *value);
short cle_prec(BTreeIndex *index, char *key, int32_t *value);

/* Label-level operations on a model's index. */
short btree_lecture(ModelHandle *model, const char *name, int32_t *label);
short btree_ecriture(ModelHandle *model, const char *name, int32_t *found, LabelRecord *label,
                     int32_t *labelNo);

/* Decodes and checks the bytes of page pageNo of a file of pageCount pages.
 * 0, or -1 with why set to a short reason (nothing recorded). */
short btree_decode_page(const uint8_t *bytes, uint32_t pageNo, uint32_t pageCount, BTreePage *out,
                        const char **why);
void btree_encode_page(const BTreePage *page, uint8_t *bytes);

#endif
