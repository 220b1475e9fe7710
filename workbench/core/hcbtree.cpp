/* hcbtree.cpp - the name index of a model: the B+-tree of ".ind" files, its
 * page cache and free-page chain, and the two label-level operations. The
 * page layout is given in hcbtree.h. The file layer below is hcfile's; the
 * labels that the index writer hands out belong to hclabel.
 */
#include "hcbtree.h"

#include <stdio.h>
#include <string.h>

#include "hcerror.h"
#include "hcheader.h"
#include "hclabel.h"
#include "hcmem.h"
#include "sys_deps.h"

namespace {

/* The most entries a rotation or merge sees at once: a full page, the entry
 * being inserted, the separator and a neighbour. */
constexpr int kSeqMax = 2 * BT_ORDER + 2;
/* Largest page number whose offset fits the file layer's 32-bit seeks. */
constexpr uint32_t kMaxPages = 0x7FFFFFFFu / BT_PAGE_SIZE;

// A page is interior exactly when prevLeaf is -1; a leaf without a neighbour holds 0 there.
// newPage sets both links alike and btree_decode_page refuses a page where only one of them is -1,
// so testing one is enough.
bool isLeaf(const BTreePage *p) { return p->prevLeaf != -1; }

/* ---- errors ---------------------------------------------------------- */

short corrupt(uint32_t pageNo, const char *why)
{
    // A longer text is cut to 128 bytes by snprintf. The -1 result lets callers write "return
    // corrupt(...)" and record the error in the same step.
    char text[128];
    snprintf(text, sizeof text, "corrupt name index page %u: %s", (unsigned)pageNo, why);
    hc_SetErrorCode(0, nullptr, HC_ERR_TEXT, BT_ID_READ_PAGE, (long)pageNo, text);
    return -1;
}

// For a failure that is already recorded further down: adds only the call id, so the code and page
// number set at the point of failure stay as they are.
short passOn(long callId)
{
    hc_SetErrorCall(0, nullptr, callId);
    return -1;
}

/* ---- page cache ------------------------------------------------------ */

int cacheFind(BTreeIndex *ix, uint32_t pageNo)
{
    // A page can lie only in the chain of its number modulo BT_CACHE_CHAINS. Links are slot
    // numbers, and since 0 is a real slot a negative number ends the chain.
    for (int s = ix->chainHead[pageNo % BT_CACHE_CHAINS]; s >= 0; s = ix->cache[s].chainNext)
        if (ix->cache[s].pageNo == pageNo)
            return s;
    return -1;
}

// Must run while the slot still carries its old page number, because that number selects the chain
// to search.
void cacheUnlink(BTreeIndex *ix, int slot)
{
    // link points at the number that leads to the slot, be it the chain head or another slot's
    // chainNext, so removing the first slot needs no case of its own.
    int *link = &ix->chainHead[ix->cache[slot].pageNo % BT_CACHE_CHAINS];
    while (*link >= 0 && *link != slot)
        link = &ix->cache[*link].chainNext;
    if (*link == slot)
        *link = ix->cache[slot].chainNext;
    ix->cache[slot].chainNext = -1;
}

// The offset product fits 32 bits because page numbers are kept below kMaxPages by allocPage and
// btree_open_io.
short diskWrite(BTreeIndex *ix, uint32_t pageNo, const uint8_t *bytes)
{
    if (ix->io.write(ix->io.ctx, pageNo * BT_PAGE_SIZE, bytes, BT_PAGE_SIZE) != 0) {
        hc_SetErrorCode(0, nullptr, HC_ERR_WRITE, BT_ID_WRITE_PAGE, (long)pageNo, nullptr);
        return -1;
    }
    return 0;
}

/* The bytes of a page: from the cache, else from disk into the cache in
 * place of the page that entered it earliest. */
short readRaw(BTreeIndex *ix, uint32_t pageNo, uint8_t *bytes)
{
    // The cache has to be asked first: a dirty page is newer there than on disk. A page that is
    // not cached is current on disk, since eviction writes dirty pages out.
    int s = cacheFind(ix, pageNo);
    if (s >= 0) {
        memcpy(bytes, ix->cache[s].bytes, BT_PAGE_SIZE);
        return 0;
    }
    int32_t got = 0;
    // A short read counts as a failure too, so a page that lies partly beyond the end of the file
    // is not taken for a whole one.
    if (ix->io.read(ix->io.ctx, pageNo * BT_PAGE_SIZE, bytes, BT_PAGE_SIZE, &got) != 0 ||
        got != BT_PAGE_SIZE) {
        hc_SetErrorCode(0, nullptr, HC_ERR_READ, BT_ID_READ_PAGE, (long)pageNo, nullptr);
        return -1;
    }
    s = ix->nextVictim;
    BTreeCacheSlot *slot = &ix->cache[s];
    // Page number 0 marks a slot that has never been filled. It cannot be mistaken for a page, as
    // page 0 is the file header and does not pass through the cache.
    if (slot->pageNo != 0) {
        // The old page goes to disk before its slot is reused. If that write fails, the slot stays
        // linked and dirty, so the change is still held in memory for a later attempt.
        if (slot->dirty && diskWrite(ix, slot->pageNo, slot->bytes) != 0)
            return -1;
        cacheUnlink(ix, s);
    } else {
        ix->cacheUsed++;
    }
    // From here the slot belongs to the new page; the unlinking above needed the old number.
    slot->pageNo = pageNo;
    slot->dirty = 0;
    memcpy(slot->bytes, bytes, BT_PAGE_SIZE);
    slot->chainNext = ix->chainHead[pageNo % BT_CACHE_CHAINS];
    ix->chainHead[pageNo % BT_CACHE_CHAINS] = s;
    // Slots are reused in rotation. A cache hit does not move a page back in the queue, so a page
    // in steady use is evicted in its turn as well.
    ix->nextVictim = (s + 1) % BT_CACHE_PAGES;
    return 0;
}

/* A cached page is updated and marked dirty; any other is written at once. */
short writeRaw(BTreeIndex *ix, uint32_t pageNo, const uint8_t *bytes)
{
    // A page that is not cached is not brought in by a write. A new page therefore goes straight
    // to disk and enters the cache at its first read.
    int s = cacheFind(ix, pageNo);
    if (s < 0)
        return diskWrite(ix, pageNo, bytes);
    memcpy(ix->cache[s].bytes, bytes, BT_PAGE_SIZE);
    ix->cache[s].dirty = 1;
    return 0;
}

/* ---- pages ----------------------------------------------------------- */

short loadPage(BTreeIndex *ix, uint32_t pageNo, BTreePage *page)
{
    // Page 0 is the header and not part of the tree; pageCount is one past the last page, so with
    // pageCount 5 the pages 1 to 4 can be loaded.
    if (pageNo == 0 || pageNo >= ix->pageCount)
        return corrupt(pageNo, "page number outside the file");
    uint8_t bytes[BT_PAGE_SIZE];
    if (readRaw(ix, pageNo, bytes) != 0)
        return -1;
    const char *why = nullptr;
    // Decoding checks the page at each load, from the cache as well. Callers rely on it: a loaded
    // page has 1 to BT_ORDER entries, so entries[0] and entries[count - 1] exist.
    if (btree_decode_page(bytes, pageNo, ix->pageCount, page, &why) != 0)
        return corrupt(pageNo, why);
    return 0;
}

// Hands the page on by the number it carries. A cached page reaches the disk only when it is
// evicted or at btree_close.
short storePage(BTreeIndex *ix, const BTreePage *page)
{
    uint8_t bytes[BT_PAGE_SIZE];
    btree_encode_page(page, bytes);
    return writeRaw(ix, page->pageNo, bytes);
}

/* A new page: the head of the free chain, else one past the end. */
short allocPage(BTreeIndex *ix, uint32_t *pageNo)
{
    // Freed pages are used before the file grows. A head of 0 means the chain is empty.
    if (ix->freePage != 0) {
        uint32_t head = ix->freePage;
        if (head >= ix->pageCount)
            return corrupt(head, "free page outside the file");
        // Read as raw bytes, because a free page holds the chain link where a tree page holds its
        // own number and would be refused by loadPage.
        uint8_t bytes[BT_PAGE_SIZE];
        if (readRaw(ix, head, bytes) != 0)
            return -1;
        uint32_t next = le32(bytes);
        // A link to the page itself would hand the same page out again and again. A next of 0
        // passes: it ends the chain.
        if (next == head || next >= ix->pageCount)
            return corrupt(head, "bad free-chain link");
        // The new head is kept in memory only and reaches the header in btree_close.
        ix->freePage = next;
        *pageNo = head;
        return 0;
    }
    // Growing further would give an offset that the 32-bit seeks of the file layer cannot reach.
    // Otherwise the count is raised at once, so that loadPage accepts the new number; the file
    // itself grows when the page is first written.
    if (ix->pageCount >= kMaxPages) {
        hc_SetErrorCode(0, nullptr, HC_ERR_RANGE, BT_ID_ALLOC_PAGE, (long)ix->pageCount, nullptr);
        return -1;
    }
    *pageNo = ix->pageCount++;
    return 0;
}

// Puts the page at the head of the free chain. Its old contents are wiped, so the caller must have
// copied what it still needs and removed the references to it.
short freePage(BTreeIndex *ix, uint32_t pageNo)
{
    uint8_t bytes[BT_PAGE_SIZE];
    memset(bytes, 0, sizeof bytes);
    // The first four bytes link to the former head. The entry count is left at 0, so a stray
    // reference to this page is refused by btree_decode_page.
    put_le32(bytes, ix->freePage);
    if (writeRaw(ix, pageNo, bytes) != 0)
        return -1;
    // The head changes only after the write succeeded; a failed write leaves the chain as it was.
    ix->freePage = pageNo;
    return 0;
}

/* First entry whose key is >= key; found tells whether it is equal. */
int lowerBound(const BTreePage *p, const char *key, bool *found)
{
    // Entries before lo are below key and entries from hi on are not. With keys B, D, F the key D
    // gives 1 and found, C gives 1 without found, and G gives 3, the count, which is also where it
    // would be inserted.
    int lo = 0, hi = p->count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (strcmp(p->entries[mid].key, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < p->count && strcmp(p->entries[lo].key, key) == 0;
    return lo;
}

/* Interior: the entry to follow, -1 for firstChild. */
int childPos(const BTreePage *p, const char *key)
{
    // Counts the separators that are <= key and steps back by one. A key equal to a separator goes
    // right, since a separator is the lower bound of its page. With separators D and H, B gives
    // -1, D gives 0 and Z gives 1.
    int lo = 0, hi = p->count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (strcmp(p->entries[mid].key, key) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

// Treats firstChild as the child at position -1, so the child to the left of branch pos is
// childAt(p, pos - 1), also when pos is 0.
int32_t childAt(const BTreePage *p, int pos) { return pos < 0 ? p->firstChild : p->entries[pos].value; }

// Cuts src at BT_KEY_LEN - 1 characters and always writes the NUL. Bytes after the NUL keep their
// old contents, which does no harm as keys are compared and encoded only up to it.
void copyKey(char *dst, const char *src)
{
    size_t n = strnlen(src, BT_KEY_LEN - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

/* Goes down from the root to the leaf where key is or belongs, recording the
 * path. 0 with the leaf in *leaf (ix->depth 0 for an empty tree), or -1. */
short descend(BTreeIndex *ix, const char *key, BTreePage *leaf, bool *found)
{
    // depth counts the steps recorded in path, so on success path[depth - 1] is the leaf and
    // path[0] the root. Inserting and deleting climb back along this path instead of storing
    // parent links in the pages.
    ix->depth = 0;
    *found = false;
    uint32_t p = ix->rootPage;
    if (p == 0)
        return 0;
    for (;;) {
        // Bounds the walk when child links form a cycle, and keeps the path array from being
        // overrun.
        if (ix->depth >= BT_MAX_DEPTH)
            return corrupt(p, "tree deeper than any sound index (cycle)");
        if (loadPage(ix, p, leaf) != 0)
            return -1;
        BTreePathStep *step = &ix->path[ix->depth++];
        step->page = p;
        if (isLeaf(leaf)) {
            // In the leaf step, pos is the entry of the key or the place where it would be
            // inserted. In the interior steps it is the branch taken, -1 for firstChild.
            step->pos = lowerBound(leaf, key, found);
            return 0;
        }
        step->pos = childPos(leaf, key);
        p = (uint32_t)childAt(leaf, step->pos);
    }
}

/* Goes down from page p at depth `level` to depth `target` along the first
 * (rightmost false) or last (rightmost true) branches. */
short descendEdge(BTreeIndex *ix, uint32_t p, int level, int target, bool rightmost, BTreePage *out)
{
    // level must not be greater than target on entry, since only their equality ends the walk
    // normally.
    for (;;) {
        if (loadPage(ix, p, out) != 0)
            return -1;
        // Tested before the leaf check, because the target depth may itself be the leaf level.
        if (level == target)
            return 0;
        if (isLeaf(out))
            return corrupt(p, "leaf above the leaf level");
        p = (uint32_t)(rightmost ? out->entries[out->count - 1].value : out->firstChild);
        level++;
    }
}

/* ---- redistribution -------------------------------------------------- */

/* The ordered run of two neighbouring pages' entries: for interior pages the
 * separator, carrying the right page's firstChild, lies between them. */
int gather(const BTreeEntry *le, int ln, bool interior, const char *sep, int32_t rightFirst,
           const BTreeEntry *re, int rn, BTreeEntry *seq)
{
    // The lists are copied into seq, so the caller can write the result back into the same pages.
    // Leaves of 3 and 4 entries give 7; interior pages of the same sizes give 8, with the
    // separator between them.
    int n = 0;
    for (int i = 0; i < ln; i++)
        seq[n++] = le[i];
    // In an interior page the right page's firstChild has no key of its own. The separator is its
    // lower bound, so the two together form a complete entry.
    if (interior) {
        seq[n].value = rightFirst;
        copyKey(seq[n].key, sep);
        n++;
    }
    for (int i = 0; i < rn; i++)
        seq[n++] = re[i];
    return n;
}

/* Deals the run out again: the left page takes k entries; in a leaf entry k
 * starts the right page, in an interior page it goes up as the separator and
 * its child becomes the right page's firstChild. */
void scatter(const BTreeEntry *seq, int n, int k, bool interior, BTreePage *left, BTreePage *right,
             char *sep)
{
    // k must be below n, as entry k supplies the separator. A leaf run of 13 with k 6 gives pages
    // of 6 and 7; an interior run of 13 gives 6 and 6 with one entry moved up.
    left->count = k;
    for (int i = 0; i < k; i++)
        left->entries[i] = seq[i];
    // In a leaf the separator is a copy: entry k stays in the right page, because only leaves hold
    // the values of the keys.
    copyKey(sep, seq[k].key);
    int from = k;
    if (interior) {
        right->firstChild = seq[k].value;
        from = k + 1;
    }
    // Entries beyond the new count are not cleared here; btree_encode_page writes only the counted
    // ones.
    right->count = n - from;
    for (int i = from; i < n; i++)
        right->entries[i - from] = seq[i];
}

/* Where the left page of a balanced pair stops. */
int balancePoint(int n, bool interior) { return interior ? (n - 1) / 2 : n / 2; }

/* A full page at depth `level` whose entries plus the new one are in seq
 * (12 of them): moves entries into a neighbour at the same depth that has
 * room, through the separator of the nearest common ancestor. 1 done, 0 no
 * neighbour with room, -1 failure. */
short rotateInsert(BTreeIndex *ix, int level, BTreePage *node, const BTreeEntry *seq, int n)
{
    // node holds the old page and seq its entries with the new one already in order, so node's own
    // entries are not read again. Only its links, firstChild and number are used.
    bool interior = !isLeaf(node);
    BTreeEntry run[kSeqMax];
    BTreePage anc, other;
    char sep[BT_KEY_LEN];
    /* Left neighbour: up to the first ancestor where the search did not take
     * the first branch, then down the rightmost branches. */
    for (int a = level - 1; a >= 0; a--) {
        // The search took the first branch here, so nothing under this ancestor lies to the left;
        // a higher one has to be tried.
        if (ix->path[a].pos < 0)
            continue;
        if (loadPage(ix, ix->path[a].page, &anc) != 0)
            return -1;
        // The branch taken hangs on entry sepIdx, whose key separates it from the branch to its
        // left. That key is the one that changes when entries cross the border.
        int sepIdx = ix->path[a].pos;
        if (sepIdx >= anc.count)
            return corrupt(anc.pageNo, "search path out of step");
        // The neighbour may hang under another parent. From the branch left of the path, the last
        // branches lead down to the page directly before node at the same depth.
        if (descendEdge(ix, (uint32_t)childAt(&anc, sepIdx - 1), a + 1, level, true, &other) != 0)
            return -1;
        if (isLeaf(&other) != !interior || other.pageNo == node->pageNo)
            return corrupt(other.pageNo, "neighbour of another kind");
        // Only the nearest page on each side is considered. A full left neighbour ends this search
        // and the right side is tried.
        if (other.count >= BT_ORDER)
            break;
        int m = gather(other.entries, other.count, interior, anc.entries[sepIdx].key, node->firstChild, seq,
                       n, run);
        // With 8 entries in a left leaf and 12 in seq, the run of 20 is dealt out as 10 and 10.
        // For interior pages the run is 21: 10 stay left, one goes up and 10 go right.
        scatter(run, m, balancePoint(m, interior), interior, &other, node, sep);
        // The common ancestor gets the new border key but no new entry. It cannot overflow, so the
        // insertion ends here.
        copyKey(anc.entries[sepIdx].key, sep);
        if (storePage(ix, &other) != 0 || storePage(ix, node) != 0 || storePage(ix, &anc) != 0)
            return -1;
        return 1;
    }
    /* Right neighbour: the first ancestor where the search did not take the
     * last branch, then down the leftmost branches. */
    for (int a = level - 1; a >= 0; a--) {
        if (loadPage(ix, ix->path[a].page, &anc) != 0)
            return -1;
        // The branch after the one taken. For a path position of -1 this is entry 0, the first
        // branch after firstChild.
        int sepIdx = ix->path[a].pos + 1;
        if (sepIdx >= anc.count)
            continue;
        if (descendEdge(ix, (uint32_t)anc.entries[sepIdx].value, a + 1, level, false, &other) != 0)
            return -1;
        if (isLeaf(&other) != !interior || other.pageNo == node->pageNo)
            return corrupt(other.pageNo, "neighbour of another kind");
        // Both neighbours are now full or absent, and the caller has to split.
        if (other.count >= BT_ORDER)
            return 0;
        // Here node is the left page, so seq comes first and the neighbour's firstChild travels
        // down with the separator. At most 12 + 1 + 10 entries arise, which fits run.
        int m = gather(seq, n, interior, anc.entries[sepIdx].key, other.firstChild, other.entries, other.count,
                       run);
        scatter(run, m, balancePoint(m, interior), interior, node, &other, sep);
        copyKey(anc.entries[sepIdx].key, sep);
        if (storePage(ix, &other) != 0 || storePage(ix, node) != 0 || storePage(ix, &anc) != 0)
            return -1;
        return 1;
    }
    return 0;
}

// The caller makes sure that the page has room and that pos lies in 0 to count. Entries are moved
// from the end backwards so that none is overwritten before it is copied.
void insertEntry(BTreePage *p, int pos, const BTreeEntry *e)
{
    for (int i = p->count; i > pos; i--)
        p->entries[i] = p->entries[i - 1];
    p->entries[pos] = *e;
    p->count++;
}

// May leave the page with no entries. Such a page would not pass the check on loading, so sup_cle
// has to free or refill it.
void removeEntry(BTreePage *p, int pos)
{
    for (int i = pos; i + 1 < p->count; i++)
        p->entries[i] = p->entries[i + 1];
    p->count--;
    memset(&p->entries[p->count], 0, sizeof(BTreeEntry));
}

// Leaf links start at 0, no neighbour; interior pages carry -1 in both, which is what isLeaf
// tests. The caller fills in entries and count before storing.
void newPage(BTreePage *p, uint32_t pageNo, bool leaf)
{
    memset(p, 0, sizeof *p);
    p->pageNo = pageNo;
    p->prevLeaf = leaf ? 0 : -1;
    p->nextLeaf = leaf ? 0 : -1;
}

/* Inserts ent into the page at path depth `level`, rotating or splitting
 * upwards as needed. */
short insertAt(BTreeIndex *ix, int level, BTreeEntry ent)
{
    BTreePage node, right;
    BTreeEntry seq[BT_ORDER + 1];
    ix->done = 0;
    while (!ix->done) {
        // The page is loaded afresh at each level, as after a split the loop continues with the
        // parent and the separator in ent.
        if (loadPage(ix, ix->path[level].page, &node) != 0)
            return -1;
        bool leaf = isLeaf(&node);
        // In a leaf pos is already the insertion place. In an interior page it is the branch that
        // was split, and the new right half belongs directly after it: branch -1 gives place 0.
        int pos = leaf ? ix->path[level].pos : ix->path[level].pos + 1;
        if (pos < 0 || pos > node.count)
            return corrupt(node.pageNo, "search path out of step");
        // The simple case ends the climb: with room in the page, nothing above it has to change.
        if (node.count < BT_ORDER) {
            insertEntry(&node, pos, &ent);
            if (storePage(ix, &node) != 0)
                return -1;
            ix->done = 1;
            break;
        }
        // Builds the overfull page outside the node, since its entry array has no room for one
        // more. A new entry that belongs after the last one is not met in the loop and is appended
        // afterwards.
        int n = 0;
        for (int i = 0; i < node.count; i++) {
            if (i == pos)
                seq[n++] = ent;
            seq[n++] = node.entries[i];
        }
        if (pos == node.count)
            seq[n++] = ent;
        // Moving entries to a neighbour is tried first; it needs no new page and no new entry in
        // the parent.
        short r = rotateInsert(ix, level, &node, seq, n);
        if (r < 0)
            return passOn(BT_ID_ROTATE);
        if (r > 0) {
            ix->done = 1;
            break;
        }
        /* Split at 6: the left page keeps 0..5. */
        uint32_t rp;
        if (allocPage(ix, &rp) != 0)
            return passOn(BT_ID_SPLIT);
        newPage(&right, rp, leaf);
        char up[BT_KEY_LEN];
        // The 12 entries become 6 and 6 in leaves. In interior pages they become 6 and 5, and the
        // one between goes up as separator.
        scatter(seq, n, (BT_ORDER + 1) / 2, !leaf, &node, &right, up);
        // The new leaf is linked in between node and its former successor. Interior pages keep -1
        // in both links from newPage.
        if (leaf) {
            right.prevLeaf = (int32_t)node.pageNo;
            right.nextLeaf = node.nextLeaf;
            node.nextLeaf = (int32_t)rp;
        }
        if (storePage(ix, &node) != 0 || storePage(ix, &right) != 0)
            return passOn(BT_ID_SPLIT);
        // The former successor still points back to node; without this step, walking backwards
        // would skip the new leaf. Link 0 means that node was the last leaf.
        if (leaf && right.nextLeaf != 0) {
            BTreePage follow;
            if (loadPage(ix, (uint32_t)right.nextLeaf, &follow) != 0)
                return passOn(BT_ID_SPLIT);
            follow.prevLeaf = (int32_t)rp;
            if (storePage(ix, &follow) != 0)
                return passOn(BT_ID_SPLIT);
        }
        // The entry for the next level up: the border key with the new right page as its child.
        ent.value = (int32_t)rp;
        copyKey(ent.key, up);
        // The root itself was split. It keeps its page number and becomes firstChild of a new root
        // whose single entry leads to the right half. This is the only place where the tree gains
        // a level.
        if (level == 0) {
            uint32_t rootNo;
            if (allocPage(ix, &rootNo) != 0)
                return passOn(BT_ID_SPLIT);
            BTreePage root;
            newPage(&root, rootNo, false);
            root.firstChild = (int32_t)node.pageNo;
            root.count = 1;
            root.entries[0] = ent;
            if (storePage(ix, &root) != 0)
                return passOn(BT_ID_SPLIT);
            // Set after the new root is stored, so a failed write leaves rootPage on the old one.
            // The header on disk follows in btree_close.
            ix->rootPage = rootNo;
            ix->done = 1;
            break;
        }
        level--;
    }
    return 0;
}

// a is the caller's key pointer. The check comes before the first access to ix in the public key
// operations.
short badArgs(BTreeIndex *ix, const void *a, long callId)
{
    if (ix == nullptr || a == nullptr) {
        hc_SetErrorCode(0, nullptr, HC_ERR_NULL_ARG, callId, 0, nullptr);
        return -1;
    }
    return 0;
}

/* Key too long for a slot: no such key can be stored. */
bool keyFits(const char *key) { return strnlen(key, BT_KEY_LEN) < BT_KEY_LEN; }

// Callers must have put cursorPos on an entry. Either output may be null when it is not wanted,
// and the result 1 is passed on by them as "found".
short giveCursor(BTreeIndex *ix, char *key, int32_t *value)
{
    const BTreeEntry *e = &ix->cursor.entries[ix->cursorPos];
    if (key != nullptr)
        copyKey(key, e->key);
    if (value != nullptr)
        *value = e->value;
    return 1;
}

/* Moves the cursor to the next (step 1) or previous (step -1) leaf, checking
 * that keys keep going the same way so that a looping chain ends. 1 moved,
 * 0 at the end, -1 failure. */
short stepLeaf(BTreeIndex *ix, int step)
{
    // The cursor is a decoded copy of a leaf, so its own links and keys serve here without loading
    // that page again.
    int32_t link = step > 0 ? ix->cursor.nextLeaf : ix->cursor.prevLeaf;
    if (link == 0)
        return 0;
    // Loaded into a separate page, so that on failure, as at the end of the chain, the cursor
    // stays where it was.
    BTreePage next;
    if (loadPage(ix, (uint32_t)link, &next) != 0)
        return -1;
    if (!isLeaf(&next))
        return corrupt(next.pageNo, "leaf chain reaches an interior page");
    // Compares the last key of this leaf with the first key of the next, or the reverse when going
    // back. Strict order across the border means that no leaf can be reached twice.
    const char *here = ix->cursor.entries[step > 0 ? ix->cursor.count - 1 : 0].key;
    const char *there = next.entries[step > 0 ? 0 : next.count - 1].key;
    if ((step > 0 && strcmp(there, here) <= 0) || (step < 0 && strcmp(there, here) >= 0))
        return corrupt(next.pageNo, "leaf chain out of key order");
    ix->cursor = next;
    ix->cursorPos = step > 0 ? 0 : next.count - 1;
    return 1;
}

short edgeKey(BTreeIndex *ix, char *key, int32_t *value, bool last, long callId)
{
    if (ix == nullptr) {
        hc_SetErrorCode(0, nullptr, HC_ERR_NULL_ARG, callId, 0, nullptr);
        return -1;
    }
    // Cleared before the walk, because pages are loaded straight into the cursor. After a failure
    // it may hold an interior page and must not be stepped from.
    ix->cursorValid = 0;
    if (ix->rootPage == 0)
        return 0;
    uint32_t p = ix->rootPage;
    for (int depth = 0;; depth++) {
        // Same guard as in descend, needed because this walk does not go through it or record a
        // path.
        if (depth >= BT_MAX_DEPTH)
            return corrupt(p, "tree deeper than any sound index (cycle)");
        if (loadPage(ix, p, &ix->cursor) != 0)
            return passOn(callId);
        if (isLeaf(&ix->cursor))
            break;
        p = (uint32_t)(last ? ix->cursor.entries[ix->cursor.count - 1].value : ix->cursor.firstChild);
    }
    ix->cursorPos = last ? ix->cursor.count - 1 : 0;
    ix->cursorValid = 1;
    return giveCursor(ix, key, value);
}

short stepKey(BTreeIndex *ix, char *key, int32_t *value, int step, long callId)
{
    if (ix == nullptr) {
        hc_SetErrorCode(0, nullptr, HC_ERR_NULL_ARG, callId, 0, nullptr);
        return -1;
    }
    // Without a valid cursor, stepping reports the end and no error. A search or prem_cle or
    // dern_cle has to come first.
    if (!ix->cursorValid || ix->cursor.count < 1)
        return 0;
    int pos = ix->cursorPos + step;
    // Most of the work of a scan stays within the copied leaf and reads no page.
    if (pos >= 0 && pos < ix->cursor.count) {
        ix->cursorPos = pos;
        return giveCursor(ix, key, value);
    }
    short r = stepLeaf(ix, step);
    if (r < 0)
        return passOn(callId);
    // At the end the cursor stays on the last key given, so one step in the other direction gives
    // the key before it, not that key again.
    if (r == 0)
        return 0;
    return giveCursor(ix, key, value);
}

/* ---- file-backed bytes ------------------------------------------------ */

short fileRead(void *ctx, uint32_t offset, void *buf, int32_t len, int32_t *got)
{
    // These callbacks let the tree work on a RawFile through the general BTreeIo; ctx is the file.
    RawFile *f = (RawFile *)ctx;
    long count = 0;
    *got = 0;
    // Each access seeks first, so it does not depend on where the previous one left the file
    // position. A short read is no failure here: got reports it and the callers compare it with
    // the wanted length.
    if (sys_deps_fio_Seek(f, (long)offset, SYS_DEPS_SEEK_SET) != 0 || sys_deps_fio_Read(f, buf, len, &count) != 0)
        return -1;
    *got = (int32_t)count;
    return 0;
}

short fileWrite(void *ctx, uint32_t offset, const void *buf, int32_t len)
{
    RawFile *f = (RawFile *)ctx;
    long put = 0;
    // Unlike a short read, a short write is a failure at once, as the interface has no way to
    // report the count.
    if (sys_deps_fio_Seek(f, (long)offset, SYS_DEPS_SEEK_SET) != 0 || sys_deps_fio_Write(f, buf, len, &put) != 0 ||
        put != len)
        return -1;
    return 0;
}

// Finds the size by seeking to the end. The moved position does not matter, since fileRead and
// fileWrite set their own.
short fileSize(void *ctx, uint32_t *bytes)
{
    long pos = 0;
    if (sys_deps_fio_XSeek((RawFile *)ctx, 0, SYS_DEPS_SEEK_END, &pos) != 0 || pos < 0)
        return -1;
    *bytes = (uint32_t)pos;
    return 0;
}

short fileClose(void *ctx) { return sys_deps_fio_Close((RawFile *)ctx); }

BTreeIo fileIo(RawFile *f) { return BTreeIo{f, fileRead, fileWrite, fileSize, fileClose}; }

// On failure io is not closed here; btree_create_io and btree_open_io do that themselves.
short newIndex(BTreeIndex **out, const BTreeIo *io)
{
    BTreeIndex *ix = (BTreeIndex *)hcAlloc((long)sizeof(BTreeIndex));
    if (ix == nullptr)
        return -1;
    // Copied by value, so the caller's BTreeIo may be a local variable, as it is in btree_create
    // and btree_open.
    ix->io = *io;
    ix->keyLength = BT_KEY_LEN;
    ix->pageSize = BT_PAGE_SIZE;
    // Page 0, the header, exists from the start, so the first page allocated in a new file is 1.
    ix->pageCount = 1;
    // Chain heads must be -1: 0 would name the first slot.
    for (int c = 0; c < BT_CACHE_CHAINS; c++)
        ix->chainHead[c] = -1;
    for (int s = 0; s < BT_CACHE_PAGES; s++)
        ix->cache[s].chainNext = -1;
    *out = ix;
    return 0;
}

// For an index that could not be created or opened: closes the file and frees the memory without
// writing header or pages. btree_close is the counterpart that writes.
void dropIndex(BTreeIndex *ix)
{
    if (ix->io.close != nullptr)
        ix->io.close(ix->io.ctx);
    hcFree(ix);
}

} // namespace

/* ---- page coding -------------------------------------------------------- */

void btree_encode_page(const BTreePage *page, uint8_t *bytes)
{
    // Clearing first gives unused entries and the bytes after each key a fixed value, whatever the
    // structure in memory holds there.
    memset(bytes, 0, BT_PAGE_SIZE);
    put_le32(bytes + 0, page->pageNo);
    put_le32(bytes + 4, (uint32_t)page->prevLeaf);
    put_le32(bytes + 8, (uint32_t)page->firstChild);
    put_le32(bytes + 12, (uint32_t)page->count);
    put_le32(bytes + 16, (uint32_t)page->nextLeaf);
    // Bounds the loop to the entry array even for a bad count. The count field above is written as
    // it stands, so decoding such a page refuses it.
    int n = page->count < 0 ? 0 : page->count > BT_ORDER ? BT_ORDER : page->count;
    for (int i = 0; i < n; i++) {
        uint8_t *e = bytes + BT_HEAD_SIZE + i * BT_ENTRY_SIZE;
        put_le32(e, (uint32_t)page->entries[i].value);
        // At most BT_KEY_LEN - 1 characters are copied, so at least one of the cleared bytes
        // remains as the NUL.
        size_t len = strnlen(page->entries[i].key, BT_KEY_LEN - 1);
        memcpy(e + 4, page->entries[i].key, len);
    }
}

short btree_decode_page(const uint8_t *bytes, uint32_t pageNo, uint32_t pageCount, BTreePage *out,
                        const char **why)
{
    const char *reason = nullptr;
    // out is filled while the checks run. After a -1 it may hold part of a bad page and must not
    // be used.
    memset(out, 0, sizeof *out);
    out->pageNo = le32(bytes + 0);
    out->prevLeaf = (int32_t)le32(bytes + 4);
    out->firstChild = (int32_t)le32(bytes + 8);
    out->count = (int32_t)le32(bytes + 12);
    out->nextLeaf = (int32_t)le32(bytes + 16);
    // A usable link is neither the header, nor beyond the file, nor the page itself. Whether leaf
    // link 0 is allowed is decided separately below.
    auto inFile = [&](int32_t p) { return p > 0 && (uint32_t)p < pageCount && (uint32_t)p != pageNo; };
    if (out->pageNo != pageNo)
        reason = "page number field differs (free or foreign page)";
    else if (out->count < 1 || out->count > BT_ORDER)
        reason = "bad entry count";
    else if ((out->prevLeaf == -1) != (out->nextLeaf == -1))
        reason = "page is neither leaf nor interior";
    else if (out->prevLeaf != -1) {
        if (out->firstChild != 0)
            reason = "leaf with a child";
        else if ((out->prevLeaf != 0 && !inFile(out->prevLeaf)) || (out->nextLeaf != 0 && !inFile(out->nextLeaf)))
            reason = "leaf link outside the file";
    } else if (!inFile(out->firstChild)) {
        reason = "child page outside the file";
    }
    // Stops at the first fault found, so why names the earliest one.
    for (int i = 0; reason == nullptr && i < out->count; i++) {
        const uint8_t *e = bytes + BT_HEAD_SIZE + i * BT_ENTRY_SIZE;
        out->entries[i].value = (int32_t)le32(e);
        // Has to precede the copy and the strcmp below, which would otherwise run past the end of
        // the key.
        if (memchr(e + 4, 0, BT_KEY_LEN) == nullptr) {
            reason = "key without its end";
            break;
        }
        memcpy(out->entries[i].key, e + 4, BT_KEY_LEN);
        // Keys must rise strictly, so a duplicate is refused as well. The binary searches depend
        // on this order.
        if (out->prevLeaf == -1 && !inFile(out->entries[i].value))
            reason = "child page outside the file";
        else if (i > 0 && strcmp(out->entries[i - 1].key, out->entries[i].key) >= 0)
            reason = "keys out of order";
    }
    if (reason != nullptr) {
        if (why != nullptr)
            *why = reason;
        return -1;
    }
    return 0;
}

/* ---- open and close --------------------------------------------------- */

short btree_create_io(BTreeIndex **out, const BTreeIo *io)
{
    // With a null argument nothing is taken over and io is not closed. Past this point the
    // function owns io and closes it on any failure.
    if (out == nullptr || io == nullptr) {
        hc_SetErrorCode(0, nullptr, HC_ERR_NULL_ARG, BT_ID_CREATE, 0, nullptr);
        return -1;
    }
    *out = nullptr;
    BTreeIndex *ix = nullptr;
    if (newIndex(&ix, io) != 0) {
        if (io->close != nullptr)
            io->close(io->ctx);
        return passOn(BT_ID_CREATE);
    }
    uint8_t zero[BT_PAGE_SIZE];
    memset(zero, 0, sizeof zero);
    // An all-zero header says no free page and no root, that is, an empty index. It is written at
    // once because btree_close leaves out an unchanged header, and an index that never gets a key
    // would otherwise have none.
    if (ix->io.write(ix->io.ctx, 0, zero, BT_PAGE_SIZE) != 0) {
        hc_SetErrorCode(0, nullptr, HC_ERR_WRITE, BT_ID_CREATE, 0, nullptr);
        dropIndex(ix);
        return -1;
    }
    *out = ix;
    return 0;
}

// Takes over io like btree_create_io: once the arguments are checked, a failure closes it.
short btree_open_io(BTreeIndex **out, const BTreeIo *io)
{
    if (out == nullptr || io == nullptr) {
        hc_SetErrorCode(0, nullptr, HC_ERR_NULL_ARG, BT_ID_OPEN, 0, nullptr);
        return -1;
    }
    *out = nullptr;
    BTreeIndex *ix = nullptr;
    if (newIndex(&ix, io) != 0) {
        if (io->close != nullptr)
            io->close(io->ctx);
        return passOn(BT_ID_OPEN);
    }
    uint8_t head[BT_PAGE_SIZE];
    uint32_t size = 0;
    int32_t got = 0;
    if (ix->io.size(ix->io.ctx, &size) != 0 || ix->io.read(ix->io.ctx, 0, head, BT_PAGE_SIZE, &got) != 0 ||
        got != BT_PAGE_SIZE) {
        hc_SetErrorCode(0, nullptr, HC_ERR_READ, BT_ID_OPEN, 0, nullptr);
        dropIndex(ix);
        return -1;
    }
    // Counts whole pages only; a rest shorter than a page at the end is left out and cannot be
    // reached by a link.
    ix->pageCount = size / BT_PAGE_SIZE;
    if (ix->pageCount > kMaxPages)
        ix->pageCount = kMaxPages;
    // diskFree and diskRoot keep what the file says, so that btree_close can tell whether the
    // header has changed.
    ix->freePage = ix->diskFree = le32(head);
    ix->rootPage = ix->diskRoot = le32(head + 4);
    short bad = 0;
    if (ix->freePage >= ix->pageCount)
        bad = corrupt(0, "free page outside the file");
    else if (ix->rootPage >= ix->pageCount)
        bad = corrupt(0, "root page outside the file");
    /* Walk the free chain once: a chain longer than the file loops. */
    uint32_t p = ix->freePage;
    // A chain without a loop has fewer than pageCount links, so reaching that many steps proves a
    // repeat. The links are read past the cache, which is still empty. The last test also moves p
    // on to the next page.
    for (uint32_t steps = 0; bad == 0 && p != 0; steps++) {
        uint8_t word[4];
        if (steps >= ix->pageCount)
            bad = corrupt(p, "free chain loops");
        else if (ix->io.read(ix->io.ctx, p * BT_PAGE_SIZE, word, 4, &got) != 0 || got != 4)
            bad = corrupt(p, "free page cannot be read");
        else if ((p = le32(word)) >= ix->pageCount)
            bad = corrupt(p, "free chain leaves the file");
    }
    if (bad != 0) {
        hc_SetErrorCall(0, nullptr, BT_ID_OPEN);
        dropIndex(ix);
        return -1;
    }
    *out = ix;
    return 0;
}

short btree_create(BTreeIndex **out, const char *path)
{
    RawFile *f = nullptr;
    if (out == nullptr || path == nullptr) {
        hc_SetErrorCode(0, nullptr, HC_ERR_NULL_ARG, BT_ID_CREATE, 0, nullptr);
        return -1;
    }
    *out = nullptr;
    if (sys_deps_fio_Create(&f, path, SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_WRITE) != 0) {
        hc_SetErrorCode(0, nullptr, HC_ERR_OPEN, BT_ID_CREATE, 1, path);
        return -1;
    }
    // From here the file belongs to the index: btree_create_io closes it if it fails, so there is
    // nothing to clean up here.
    BTreeIo io = fileIo(f);
    return btree_create_io(out, &io);
}

short btree_open(BTreeIndex **out, const char *path, uint32_t flags)
{
    RawFile *f = nullptr;
    if (out == nullptr || path == nullptr) {
        hc_SetErrorCode(0, nullptr, HC_ERR_NULL_ARG, BT_ID_OPEN, 0, nullptr);
        return -1;
    }
    *out = nullptr;
    // flags go unchanged to the file layer, so the caller decides on the access mode.
    if (sys_deps_fio_Open(&f, path, flags) != 0) {
        hc_SetErrorCode(0, nullptr, HC_ERR_OPEN, BT_ID_OPEN, 1, path);
        return -1;
    }
    // As in btree_create, closing the file after a failure is left to the called function.
    BTreeIo io = fileIo(f);
    return btree_open_io(out, &io);
}

short btree_close(BTreeIndex *ix)
{
    if (ix == nullptr) {
        hc_SetErrorCode(0, nullptr, HC_ERR_NULL_ARG, BT_ID_CLOSE, 0, nullptr);
        return -1;
    }
    // A failed step sets rc but does not end the work: the other pages are still written, the file
    // closed and the memory freed. ix is gone afterwards, also when the result is -1.
    short rc = 0;
    uint8_t head[BT_PAGE_SIZE];
    memset(head, 0, sizeof head);
    put_le32(head, ix->freePage);
    put_le32(head + 4, ix->rootPage);
    /* An unchanged header is not written again, so that an index opened for
     * reading closes cleanly. */
    bool changed = ix->freePage != ix->diskFree || ix->rootPage != ix->diskRoot;
    if (changed && ix->io.write(ix->io.ctx, 0, head, BT_PAGE_SIZE) != 0) {
        hc_SetErrorCode(0, nullptr, HC_ERR_WRITE, BT_ID_CLOSE, 0, nullptr);
        rc = -1;
    }
    // Changed pages still in the cache are not on disk yet; this has to happen before the file is
    // closed.
    for (int s = 0; s < BT_CACHE_PAGES; s++) {
        BTreeCacheSlot *slot = &ix->cache[s];
        if (slot->pageNo != 0 && slot->dirty && diskWrite(ix, slot->pageNo, slot->bytes) != 0)
            rc = -1;
    }
    if (ix->io.close != nullptr && ix->io.close(ix->io.ctx) != 0) {
        hc_SetErrorCode(0, nullptr, HC_ERR_CLOSE, BT_ID_CLOSE, 1, nullptr);
        rc = -1;
    }
    hcFree(ix);
    return rc;
}

/* ---- key operations ------------------------------------------------------ */

short ajout_cle(BTreeIndex *ix, int32_t value, const char *key)
{
    if (badArgs(ix, key, BT_ID_AJOUT) != 0)
        return -1;
    // An insertion refuses a key that is too long with an error, where cherche_cle and sup_cle
    // simply report that there is no such key.
    if (!keyFits(key)) {
        hc_SetErrorCode(0, nullptr, HC_ERR_RANGE, BT_ID_AJOUT, 1, nullptr);
        return -1;
    }
    BTreePage leaf;
    bool found = false;
    if (descend(ix, key, &leaf, &found) != 0)
        return passOn(BT_ID_AJOUT);
    // An existing key keeps its old value, and the result is 0 as for a new one. To change a
    // value, the key has to be deleted first.
    if (found)
        return 0;
    BTreeEntry ent;
    memset(&ent, 0, sizeof ent);
    ent.value = value;
    copyKey(ent.key, key);
    // Empty tree: the first key gets a leaf that is also the root, with no neighbours. rootPage is
    // set only once that leaf is stored.
    if (ix->depth == 0) {
        uint32_t p;
        if (allocPage(ix, &p) != 0)
            return passOn(BT_ID_AJOUT);
        newPage(&leaf, p, true);
        leaf.count = 1;
        leaf.entries[0] = ent;
        if (storePage(ix, &leaf) != 0)
            return passOn(BT_ID_AJOUT);
        ix->rootPage = p;
        return 0;
    }
    // descend has just left the leaf at path[depth - 1]; insertAt works from that path, so nothing
    // may search in between.
    if (insertAt(ix, ix->depth - 1, ent) != 0)
        return passOn(BT_ID_AJOUT);
    return 0;
}

short cherche_cle(BTreeIndex *ix, const char *key, int32_t *value)
{
    if (badArgs(ix, key, BT_ID_CHERCHE) != 0)
        return -1;
    // Returns before the cursor is touched, so an earlier position stays valid.
    if (!keyFits(key))
        return 0;
    bool found = false;
    ix->cursorValid = 0;
    // Searches directly in the cursor page, so that cle_suiv and cle_prec can go on from the
    // result.
    if (descend(ix, key, &ix->cursor, &found) != 0)
        return passOn(BT_ID_CHERCHE);
    if (ix->depth == 0)
        return 0;
    ix->cursorValid = 1;
    ix->cursorPos = ix->path[ix->depth - 1].pos;
    // A miss leaves the cursor at the place of the key, pulled back to the last entry if that is
    // past the end. In a leaf A, C, E the key D rests on E, and Z gives position 3, moved to 2,
    // also E.
    if (!found) {
        if (ix->cursorPos >= ix->cursor.count)
            ix->cursorPos = ix->cursor.count - 1;
        return 0;
    }
    if (value != nullptr)
        *value = ix->cursor.entries[ix->cursorPos].value;
    return 1;
}

short cherche_sup(BTreeIndex *ix, const char *key, char *foundKey, int32_t *value)
{
    if (badArgs(ix, key, BT_ID_CHERCHE_SUP) != 0)
        return -1;
    char probe[BT_KEY_LEN];
    /* A key longer than a slot sorts after its first 255 characters. */
    copyKey(probe, key);
    // No stored key has more than 255 characters, so one that differs from the probe differs in
    // the same way from the full key. Only a key equal to the probe needs care: it is below the
    // longer key and is skipped.
    bool longer = !keyFits(key);
    bool found = false;
    ix->cursorValid = 0;
    if (descend(ix, probe, &ix->cursor, &found) != 0)
        return passOn(BT_ID_CHERCHE_SUP);
    if (ix->depth == 0)
        return 0;
    ix->cursorValid = 1;
    int pos = ix->path[ix->depth - 1].pos;
    if (found && longer)
        pos++;
    // The first key not below the wanted one lies in this leaf, exact match or not.
    if (pos < ix->cursor.count) {
        ix->cursorPos = pos;
        return giveCursor(ix, foundKey, value);
    }
    // All keys of this leaf are smaller, so the answer is the first key of the next leaf. The
    // cursor is first put on a real entry, where it stays if there is no next leaf.
    ix->cursorPos = ix->cursor.count - 1;
    short r = stepLeaf(ix, 1);
    if (r < 0)
        return passOn(BT_ID_CHERCHE_SUP);
    if (r == 0)
        return 0;
    return giveCursor(ix, foundKey, value);
}

// The four cursor calls share edgeKey and stepKey; they differ in direction and in the call id
// recorded with a failure.
short prem_cle(BTreeIndex *ix, char *key, int32_t *value) { return edgeKey(ix, key, value, false, BT_ID_PREM); }
short dern_cle(BTreeIndex *ix, char *key, int32_t *value) { return edgeKey(ix, key, value, true, BT_ID_DERN); }
short cle_suiv(BTreeIndex *ix, char *key, int32_t *value) { return stepKey(ix, key, value, 1, BT_ID_SUIV); }
short cle_prec(BTreeIndex *ix, char *key, int32_t *value) { return stepKey(ix, key, value, -1, BT_ID_PREC); }

// 0 when the key was deleted, 12 when there is no such key, -1 on failure. The removal starts in
// the leaf and climbs the recorded path as long as pages become too small.
short sup_cle(BTreeIndex *ix, const char *key)
{
    if (badArgs(ix, key, BT_ID_SUP) != 0)
        return -1;
    if (!keyFits(key))
        return 12;
    BTreePage node;
    bool found = false;
    // The cursor holds a copy of a leaf that may be changed, merged or freed below, so it is given
    // up, even if the key turns out not to exist.
    ix->cursorValid = 0;
    if (descend(ix, key, &node, &found) != 0)
        return passOn(BT_ID_SUP);
    if (!found)
        return 12;
    int level = ix->depth - 1;
    int pos = ix->path[level].pos;
    removeEntry(&node, pos);
    // The only leaf has lost its last key. A page without entries cannot be stored, so it is freed
    // and the tree becomes empty.
    if (node.count == 0 && level == 0) {
        if (freePage(ix, node.pageNo) != 0)
            return passOn(BT_ID_SUP);
        ix->rootPage = 0;
        return 0;
    }
    if (storePage(ix, &node) != 0)
        return passOn(BT_ID_SUP);
    /* The separator equal to the deleted key takes the key that followed it. */
    if (pos == 0 && node.count > 0) {
        // Only the first key of a leaf can stand as a separator higher up. Its place is the
        // nearest ancestor where the search did not take the first branch.
        for (int a = level - 1; a >= 0; a--) {
            if (ix->path[a].pos < 0)
                continue;
            BTreePage anc;
            if (loadPage(ix, ix->path[a].page, &anc) != 0)
                return passOn(BT_ID_SUP);
            BTreeEntry *sep = &anc.entries[ix->path[a].pos];
            // The separator need not equal the deleted key, as an earlier deletion may have left
            // another lower bound; then it still separates correctly and stays.
            if (ix->path[a].pos < anc.count && strcmp(sep->key, key) == 0) {
                copyKey(sep->key, node.entries[0].key);
                if (storePage(ix, &anc) != 0)
                    return passOn(BT_ID_SUP);
            }
            break;
        }
    }
    /* Refill pages that fell below the limit, from the leaf upwards. */
    BTreeEntry run[kSeqMax];
    // The root has no lower limit and no neighbour, so the loop ends at level 0.
    while (level > 0 && node.count < BT_MIN_FILL) {
        bool interior = !isLeaf(&node);
        BTreePage parent, left, right;
        // Loaded after the separator was replaced above, so that the change is not overwritten
        // when the parent is stored again.
        if (loadPage(ix, ix->path[level - 1].page, &parent) != 0)
            return passOn(BT_ID_SUP);
        int ppos = ix->path[level - 1].pos;
        // Confirms that the parent still leads to node through the branch taken, before entries
        // are moved between its children.
        if (ppos < -1 || ppos >= parent.count || (uint32_t)childAt(&parent, ppos) != node.pageNo)
            return corrupt(parent.pageNo, "search path out of step");
        // Only neighbours under the same parent are used here, unlike in rotateInsert, because a
        // merge has to remove the separator from that parent.
        bool hasLeft = ppos >= 0, hasRight = ppos + 1 < parent.count;
        if (hasLeft && loadPage(ix, (uint32_t)childAt(&parent, ppos - 1), &left) != 0)
            return passOn(BT_ID_SUP);
        if (hasRight && loadPage(ix, (uint32_t)parent.entries[ppos + 1].value, &right) != 0)
            return passOn(BT_ID_SUP);
        if ((hasLeft && isLeaf(&left) == interior) || (hasRight && isLeaf(&right) == interior))
            return corrupt(parent.pageNo, "children of different kinds");
        /* Pair the page with a neighbour: (lo, hi) with separator sepIdx. */
        BTreePage *lo, *hi;
        int sepIdx;
        // Borrowing is preferred to merging, and the left neighbour to the right. In each case
        // sepIdx is the parent's entry whose child is hi.
        if (hasLeft && left.count > BT_MIN_FILL) {
            lo = &left, hi = &node, sepIdx = ppos;
        } else if (hasRight && right.count > BT_MIN_FILL) {
            lo = &node, hi = &right, sepIdx = ppos + 1;
        } else if (hasLeft) {
            lo = &left, hi = &node, sepIdx = ppos;
        } else if (hasRight) {
            lo = &node, hi = &right, sepIdx = ppos + 1;
        } else {
            return corrupt(parent.pageNo, "interior page without entries");
        }
        int m = gather(lo->entries, lo->count, interior, parent.entries[sepIdx].key, hi->firstChild, hi->entries,
                       hi->count, run);
        // node is below the limit, so only the neighbour can be above it. With a leaf of 4 beside
        // one of 6, the run of 10 is dealt out as 5 and 5. The parent keeps its number of entries
        // and the climb ends.
        if (lo->count > BT_MIN_FILL || hi->count > BT_MIN_FILL) {
            /* Borrow: both pages end with at least 5 entries. */
            scatter(run, m, balancePoint(m, interior), interior, lo, hi, parent.entries[sepIdx].key);
            if (storePage(ix, lo) != 0 || storePage(ix, hi) != 0 || storePage(ix, &parent) != 0)
                return passOn(BT_ID_SUP);
            return 0;
        }
        /* Merge hi into lo and drop the separator. */
        if (m > BT_ORDER)
            return corrupt(hi->pageNo, "pages too full to merge");
        // lo keeps its page number and firstChild, so the links that lead to it stay valid. Leaves
        // of 4 and 5 give 9 entries; interior pages give 10, as the separator comes down between
        // them.
        lo->count = m;
        for (int i = 0; i < m; i++)
            lo->entries[i] = run[i];
        // Takes hi out of the leaf chain in both directions before its page is freed; otherwise a
        // scan would run into a free page.
        if (!interior) {
            lo->nextLeaf = hi->nextLeaf;
            if (hi->nextLeaf != 0) {
                BTreePage follow;
                if (loadPage(ix, (uint32_t)hi->nextLeaf, &follow) != 0)
                    return passOn(BT_ID_SUP);
                follow.prevLeaf = (int32_t)lo->pageNo;
                if (storePage(ix, &follow) != 0)
                    return passOn(BT_ID_SUP);
            }
        }
        if (storePage(ix, lo) != 0)
            return passOn(BT_ID_SUP);
        // The removed entry carried the link to hi, so nothing in the parent leads there any more.
        removeEntry(&parent, sepIdx);
        // With its last entry gone, the root has only firstChild left, which is lo. The tree loses
        // a level here.
        if (level - 1 == 0 && parent.count == 0) {
            /* The root gives way to its only child; the merged-away page
             * still ends at the head of the free chain. */
            ix->rootPage = lo->pageNo;
            if (freePage(ix, parent.pageNo) != 0 || freePage(ix, hi->pageNo) != 0)
                return passOn(BT_ID_SUP);
            return 0;
        }
        if (freePage(ix, hi->pageNo) != 0 || storePage(ix, &parent) != 0)
            return passOn(BT_ID_SUP);
        // The parent has lost an entry and is already stored; the next round checks whether it is
        // now too small itself. The path above it is still right, as no higher page has changed
        // its branches.
        node = parent;
        level--;
    }
    return 0;
}

/* ---- label-level operations -------------------------------------------- */

short btree_lecture(ModelHandle *model, const char *name, int32_t *label)
{
    // Cleared before the checks, so the caller reads 0 after any result other than success.
    if (label != nullptr)
        *label = 0;
    if (name == nullptr || model == nullptr || label == nullptr) {
        hc_SetErrorCode(0, model, HC_ERR_NULL_ARG, BT_ID_LECTURE, 0, nullptr);
        return -1;
    }
    int32_t value = 0;
    // A model without a name index fails in cherche_cle, through its check for null.
    short r = cherche_cle(model->nameIndex, name, &value);
    if (r < 0)
        return passOn(BT_ID_LECTURE);
    // An unknown name is no error: 12 is returned and nothing is recorded.
    if (r == 0)
        return 12;
    *label = value;
    return 0;
}

short btree_ecriture(ModelHandle *model, const char *name, int32_t *found, LabelRecord *label,
                     int32_t *labelNo)
{
    if (name == nullptr || model == nullptr || found == nullptr || label == nullptr || labelNo == nullptr) {
        hc_SetErrorCode(0, model, HC_ERR_NULL_ARG, BT_ID_ECRITURE, 0, nullptr);
        return -1;
    }
    int32_t value = 0;
    // Looks the name up before a label is given out, so a known name gets its existing number and
    // not a second one.
    short r = cherche_cle(model->nameIndex, name, &value);
    if (r < 0)
        return passOn(BT_ID_ECRITURE);
    if (r == 1) {
        *found = 1;
        *labelNo = value;
        // found and labelNo are already set at this point, so they hold their values even if
        // reading the label record fails.
        if (lire_label(model, label, value) != 0)
            return passOn(BT_ID_ECRITURE);
        return 0;
    }
    *found = 0;
    // For a new name only a label number is obtained. Neither the index nor the record in label is
    // changed here; entering the name takes a call of ajout_cle.
    if (hc_NewLabel(model, labelNo) != 0)
        return passOn(BT_ID_ECRITURE);
    return 0;
}
