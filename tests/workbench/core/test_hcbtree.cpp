// Tests of the name index: page shapes after splits, rotations, borrowing
// and merging, the free chain, ordered scans, the cache, bounded keys and
// buffers, corrupt files, and a random comparison against std::map with the
// file closed and reopened between phases.
//
// The file bytes are checked by an inspector of their own that decodes the
// pages from the layout table, independently of the index's decoder.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "btree_memio.h"
#include "hcbtree.h"
#include "hcerror.h"
#include "sys_deps.h"
#include "../../scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Joins four bytes, lowest first, so F0 FF FF FF reads as 0xFFFFFFF0. The range is not checked
// here: the caller must see to it that at + 3 lies inside b.
uint32_t le32(const Bytes &b, size_t at)
{
    return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

// Counterpart of le32, used to damage pages in place: the value 999 is stored as E7 03 00 00. The
// four bytes must exist already, as b is not grown.
void put32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

// In a leaf the number beside a key is the value stored with it. In an inner page it is the child
// whose keys start at that key, and first is the child left of the first key.
struct Node {
    uint32_t no = 0;
    bool leaf = false;
    // Signed, because -1 has a meaning: an inner page holds -1 in prev and next, while a leaf
    // holds 0 there at the ends of the chain.
    int32_t prev = 0, first = 0, next = 0;
    std::vector<std::pair<std::string, int32_t>> entries;
};

// What the inspector found in a file; every invariant it checks is reported
// through gtest failures.
struct Shape {
    // pages counts the header too, so a tree of one leaf has pages == 2. A root or freeHead of 0
    // means none, which works because page 0 is the header.
    uint32_t pages = 0, root = 0, freeHead = 0;
    std::vector<uint32_t> freeList;
    std::map<uint32_t, Node> nodes;
    std::vector<std::vector<uint32_t>> levels; // pages of each depth, in key order
    // Leaf entries with their values, appended as walk reaches the leaves from left to right, so
    // in a sound tree they come out sorted.
    std::vector<std::pair<std::string, int32_t>> keys;

    const Node &at(int depth, int i) const { return nodes.at(levels.at(depth).at(i)); }
};

// Decodes five 32-bit words, then entries of 260 bytes: a number of 4 and a key of 256. Entry 1
// thus starts at byte 280 of the page and its key at 284. p must be below the page count, which
// walk checks first.
Node readNode(const Bytes &b, uint32_t p)
{
    Node n;
    size_t base = (size_t)p * BT_PAGE_SIZE;
    n.no = le32(b, base);
    n.prev = (int32_t)le32(b, base + 4);
    n.first = (int32_t)le32(b, base + 8);
    int32_t count = (int32_t)le32(b, base + 12);
    n.next = (int32_t)le32(b, base + 16);
    // prev tells the two kinds of page apart: the leftmost leaf has 0 there, which leaves -1 free
    // to mark an inner page.
    n.leaf = n.prev != -1;
    EXPECT_EQ(n.no, p);
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 11);
    // The checks on count above do not stop the function, so the loop has its own bound of 11. A
    // negative count gives no entries.
    for (int i = 0; i < count && i < 11; i++) {
        size_t e = base + 20 + 260 * (size_t)i;
        const char *k = (const char *)&b[e + 4];
        n.entries.push_back({std::string(k, strnlen(k, 256)), (int32_t)le32(b, e)});
    }
    return n;
}

// Walks the subtree of p at depth d; keys must lie in [lo, hi) (empty: open).
std::string walk(const Bytes &b, Shape &s, uint32_t p, size_t d, const std::string *lo, const std::string *hi)
{
    // An expectation records a failure and goes on, so the same tests follow as a plain if. The
    // depth limit ends the descent when a child points back to a page above it.
    EXPECT_LT(d, 40u);
    EXPECT_TRUE(p > 0 && p < s.pages) << "page " << p;
    if (d >= 40 || p == 0 || p >= s.pages)
        return "";
    EXPECT_EQ(s.nodes.count(p), 0u) << "page reached twice " << p;
    Node n = readNode(b, p);
    s.nodes[p] = n;
    if (s.levels.size() <= d)
        s.levels.resize(d + 1);
    s.levels[d].push_back(p);
    // The root is exempt: right after the first split it holds a single separator, and a small
    // tree may have fewer than five keys.
    if (p != s.root) {
        EXPECT_GE(n.entries.size(), 5u) << "page " << p << " under-full";
    }
    for (size_t i = 1; i < n.entries.size(); i++)
        EXPECT_LT(n.entries[i - 1].first, n.entries[i].first);
    for (auto &e : n.entries) {
        // The lower bound is inclusive and the upper exclusive because a separator equals the
        // first key on its right: with separator k06, k06 itself belongs to the right child.
        if (lo) {
            EXPECT_GE(e.first, *lo);
        }
        if (hi) {
            EXPECT_LT(e.first, *hi);
        }
    }
    if (n.leaf) {
        EXPECT_EQ(n.first, 0);
        for (auto &e : n.entries)
            s.keys.push_back(e);
        // The smallest key of the subtree goes back up, where the parent compares it with its
        // separator.
        return n.entries.empty() ? "" : n.entries[0].first;
    }
    EXPECT_EQ(n.next, -1);
    std::string minKey = walk(b, s, (uint32_t)n.first, d + 1, lo, n.entries.empty() ? hi : &n.entries[0].first);
    for (size_t i = 0; i < n.entries.size(); i++) {
        // An entry covers the keys from its own up to the next one, and the last reaches to hi.
        // With separators k06 and k12 the children cover [lo, k06), [k06, k12) and [k12, hi).
        const std::string *upper = i + 1 < n.entries.size() ? &n.entries[i + 1].first : hi;
        std::string sub = walk(b, s, (uint32_t)n.entries[i].second, d + 1, &n.entries[i].first, upper);
        EXPECT_EQ(sub, n.entries[i].first) << "separator is not the first key on its right";
    }
    return minKey;
}

// Takes the bytes of a closed index, since changed pages may stay in memory until the close. The
// tree is walked before the free chain, because a free page is tested against the nodes found in
// the tree.
Shape inspect(const Bytes &b)
{
    Shape s;
    EXPECT_EQ(b.size() % BT_PAGE_SIZE, 0u);
    s.pages = (uint32_t)(b.size() / BT_PAGE_SIZE);
    if (s.pages == 0)
        return s;
    s.freeHead = le32(b, 0);
    s.root = le32(b, 4);
    if (s.root != 0)
        walk(b, s, s.root, 0, nullptr, nullptr);
    if (!s.levels.empty()) {
        // Leaves all at the deepest level, chained both ways in key order.
        const auto &leaves = s.levels.back();
        for (size_t d = 0; d + 1 < s.levels.size(); d++)
            for (uint32_t p : s.levels[d])
                EXPECT_FALSE(s.nodes[p].leaf) << "leaf above the leaf level";
        // The links must repeat the order of the walk: for leaves 1, 2, 4 the prev fields are 0,
        // 1, 2 and the next fields 2, 4, 0.
        for (size_t i = 0; i < leaves.size(); i++) {
            const Node &n = s.nodes[leaves[i]];
            EXPECT_TRUE(n.leaf);
            EXPECT_EQ(n.prev, i == 0 ? 0 : (int32_t)leaves[i - 1]);
            EXPECT_EQ(n.next, i + 1 == leaves.size() ? 0 : (int32_t)leaves[i + 1]);
        }
    }
    // A free page keeps the number of the next free one in its first word, where a tree page has
    // its own number. The bound on the list's size ends a chain that loops.
    for (uint32_t p = s.freeHead; p != 0 && s.freeList.size() <= s.pages; p = le32(b, (size_t)p * BT_PAGE_SIZE)) {
        EXPECT_LT(p, s.pages);
        if (p >= s.pages)
            break;
        EXPECT_EQ(s.nodes.count(p), 0u) << "free page in the tree " << p;
        s.freeList.push_back(p);
    }
    // The 1 is the header page. After the first split of a new file this gives 3 nodes + 0 free +
    // 1 = 4 pages.
    EXPECT_EQ(s.nodes.size() + s.freeList.size() + 1, s.pages) << "pages lost or counted twice";
    return s;
}

// The leading zero makes byte order equal number order from 0 to 99: k02 sorts before k10, where
// k2 would not.
std::string key2(int i)
{
    char k[16];
    snprintf(k, sizeof k, "k%02d", i);
    return k;
}

// An index over a MemFile that is closed (flushed) and reopened on demand.
struct MemIndex {
    MemFile file;
    BTreeIndex *ix = nullptr;
    MemIndex()
    {
        BTreeIo io = memIo(&file);
        EXPECT_EQ(btree_create_io(&ix, &io), 0);
    }
    // close() clears ix, so an index closed by the test is not closed a second time here.
    ~MemIndex()
    {
        if (ix)
            btree_close(ix);
    }
    void reopen()
    {
        close();
        BTreeIo io = memIo(&file);
        ASSERT_EQ(btree_open_io(&ix, &io), 0);
    }
    void close()
    {
        if (ix) {
            EXPECT_EQ(btree_close(ix), 0);
        }
        ix = nullptr;
    }
    // Closing writes the changed pages out before the bytes are inspected. The index comes back
    // with an empty cache and a new handle in ix, so a copy of the old pointer is no longer valid.
    Shape shape()
    {
        close();
        Shape s = inspect(file.bytes);
        reopen();
        return s;
    }
    void add(const std::string &k, int32_t v = 0) { ASSERT_EQ(ajout_cle(ix, v, k.c_str()), 0) << k; }
    void del(const std::string &k) { ASSERT_EQ(sup_cle(ix, k.c_str()), 0) << k; }
};

std::vector<size_t> leafCounts(const Shape &s)
{
    std::vector<size_t> c;
    if (!s.levels.empty())
        for (uint32_t p : s.levels.back())
            c.push_back(s.nodes.at(p).entries.size());
    return c;
}

class BtreeTest : public ::testing::Test {
  protected:
    // The record holds its first failure until it is reset, so one left by an earlier test would
    // hide the code this test provokes.
    void SetUp() override { hc_ResetError(); }
    int16_t errCode()
    {
        int16_t id = 0, code = 0;
        hc_GetErrCode(&id, &code);
        return code;
    }
};

TEST_F(BtreeTest, ElevenKeysStayInOneLeafAndTheTwelfthSplitsSixAndSix)
{
    MemIndex m;
    for (int i = 0; i < 11; i++)
        m.add(key2(i), i);
    Shape s = m.shape();
    ASSERT_EQ(s.levels.size(), 1u);
    EXPECT_EQ(leafCounts(s), (std::vector<size_t>{11}));
    EXPECT_EQ(s.pages, 2u);

    // The twelfth key does not fit in the leaf. k06, first key of the new right leaf, is copied
    // into a new root and stays in the leaf too. The second leaf and the root take the file from 2
    // pages to 4.
    m.add(key2(11), 11);
    s = m.shape();
    ASSERT_EQ(s.levels.size(), 2u);
    const Node &root = s.nodes.at(s.root);
    ASSERT_EQ(root.entries.size(), 1u);
    EXPECT_EQ(root.entries[0].first, "k06");
    EXPECT_EQ(leafCounts(s), (std::vector<size_t>{6, 6}));
    EXPECT_EQ(s.at(1, 0).entries.back().first, "k05");
    EXPECT_EQ(s.pages, 4u);
}

// A full leaf moves entries into a neighbour with room instead of splitting.
TEST_F(BtreeTest, FullLeafRotatesIntoNeighbourBeforeSplitting)
{
    // The cases start from 6 | 6. Five extra keys fill one leaf to 11 and the sixth makes 12; with
    // 6 in the neighbour, the 18 keys are shared as 9 and 9. In the third case the neighbour has
    // been filled to 11 as well, so k00f splits the left leaf into 6 and 6.
    struct Case {
        const char *name;
        std::vector<std::string> extra; // after k00..k11, in order
        std::vector<size_t> counts;
    } cases[] = {
        {"into the right neighbour", {"k00a", "k00b", "k00c", "k00d", "k00e", "k00f"}, {9, 9}},
        {"into the left neighbour", {"k11a", "k11b", "k11c", "k11d", "k11e", "k11f"}, {9, 9}},
        {"both full: split", {"k00a", "k00b", "k00c", "k00d", "k00e", "k11a", "k11b", "k11c", "k11d", "k11e", "k00f"},
         {6, 6, 11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemIndex m;
        std::set<std::string> all;
        for (int i = 0; i < 12; i++)
            m.add(key2(i), i), all.insert(key2(i));
        for (auto &k : c.extra)
            m.add(k, 99), all.insert(k);
        Shape s = m.shape();
        EXPECT_EQ(leafCounts(s), c.counts);
        // Header, root and two leaves make 4 pages, so sharing keys with a neighbour must not use
        // up a page; the split adds the fifth.
        EXPECT_EQ(s.pages, c.counts.size() == 2 ? 4u : 5u);
        std::vector<std::string> got;
        for (auto &kv : s.keys)
            got.push_back(kv.first);
        EXPECT_EQ(got, std::vector<std::string>(all.begin(), all.end()));
    }
}

TEST_F(BtreeTest, LeafBelowFiveBorrowsFromARicherNeighbour)
{
    MemIndex m;
    for (int i = 0; i < 12; i++)
        m.add(key2(i), i);
    m.add("k11a", 50); // 6 | 7
    m.del("k00");
    m.del("k01"); // 4 | 7 -> borrow -> 5 | 6
    Shape s = m.shape();
    // The 11 keys are shared out as 5 and 6: k06 crosses to the left leaf, so the right one starts
    // at k07 and the separator must follow.
    EXPECT_EQ(leafCounts(s), (std::vector<size_t>{5, 6}));
    EXPECT_EQ(s.nodes.at(s.root).entries[0].first, "k07");
    EXPECT_TRUE(s.freeList.empty());
}

TEST_F(BtreeTest, MergeFreesThePageAndTheRootGivesWayToItsOnlyChild)
{
    MemIndex m;
    for (int i = 0; i < 12; i++)
        m.add(key2(i), i);
    Shape before = m.shape();
    uint32_t oldRoot = before.root, rightLeaf = before.levels[1][1];
    m.del("k06"); // 6 | 5: the separator takes k07
    Shape mid = m.shape();
    EXPECT_EQ(mid.nodes.at(mid.root).entries[0].first, "k07");
    m.del("k00");
    // The right leaf has just five keys and can lend none without falling below five, so the two
    // become one leaf of 4 + 5 = 9.
    m.del("k01"); // 4 | 5 -> merge
    Shape s = m.shape();
    ASSERT_EQ(s.levels.size(), 1u);
    EXPECT_EQ(leafCounts(s), (std::vector<size_t>{9}));
    // The right leaf heads the chain with the old root behind it. The left leaf is the page that
    // survives, now as the root.
    EXPECT_EQ(s.freeList, (std::vector<uint32_t>{rightLeaf, oldRoot}));
    int32_t v = -1;
    EXPECT_EQ(cherche_cle(m.ix, "k11", &v), 1);
    EXPECT_EQ(v, 11);
}

// Three leaves at five each: emptying the middle one below five merges it
// into its left neighbour; the page heads the free chain and the next split
// takes it again.
TEST_F(BtreeTest, MergedPageHeadsTheFreeChainAndIsReusedBySplit)
{
    MemIndex m;
    // Two leaves hold 22 keys at most, so the 23rd makes a third leaf certain.
    for (int i = 0; i < 23; i++)
        m.add(key2(i), i);
    Shape s = m.shape();
    ASSERT_EQ(s.levels.size(), 2u);
    ASSERT_GE(s.levels[1].size(), 3u);
    for (size_t l = 0; l < s.levels[1].size(); l++) {
        const Node &leaf = s.at(1, l);
        // Leaves the first five keys in place. No leaf falls under five and no first key changes,
        // so the snapshot in s still matches the tree's structure during the deletes. A leaf of
        // five is skipped, as i starts at 4.
        for (size_t i = leaf.entries.size() - 1; i >= 5; i--)
            m.del(leaf.entries[i].first);
    }
    s = m.shape();
    EXPECT_EQ(leafCounts(s), (std::vector<size_t>{5, 5, 5}));
    uint32_t middle = s.levels[1][1];
    uint32_t pages = s.pages;
    size_t leaves = s.levels[1].size();
    // Taking the third key leaves the separator alone. Four keys remain, neither neighbour can
    // spare one, and the left leaf takes them: 5 + 4 = 9.
    m.del(s.at(1, 1).entries[2].first);
    s = m.shape();
    std::vector<size_t> expect(leaves - 1, 5);
    expect[0] = 9;
    EXPECT_EQ(leafCounts(s), expect);
    ASSERT_FALSE(s.freeList.empty());
    EXPECT_EQ(s.freeList[0], middle);

    // New keys: the first page they need is the one at the head of the chain.
    for (int i = 0; i < 200 && !s.freeList.empty(); i++) {
        // These keys sort between k00 and k01. The two leaves of 9 and 5 have room for 8 more, so
        // the ninth key at the latest needs a page.
        m.add("k00+" + std::to_string(100 + i), i);
        s = m.shape();
    }
    EXPECT_TRUE(s.freeList.empty());
    EXPECT_EQ(s.pages, pages);
    EXPECT_TRUE(s.nodes.count(middle));
}

TEST_F(BtreeTest, ScansGiveEveryKeyInUnsignedByteOrderBothWays)
{
    MemIndex m;
    const std::vector<std::string> keys = {"b", "a", "\xff", "B", "\x80z", "ab", "a\x01", "zz", "Zz", "~", "0"};
    for (int r = 0; r < 20; r++)
        for (size_t i = 0; i < keys.size(); i++)
            m.add(keys[i] + std::to_string(r), (int32_t)(r * 100 + i));
    std::vector<std::string> sorted;
    for (int r = 0; r < 20; r++)
        for (auto &k : keys)
            sorted.push_back(k + std::to_string(r));
    // Spells the unsigned comparison out: where char is signed, comparing the characters directly
    // would put \xff and \x80z before "0".
    std::sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
    });
    std::vector<std::string> fwd, back;
    char key[BT_KEY_LEN];
    int32_t v;
    // 1 means a key was given, 0 the end, -1 a failure. Either of the last two stops the loop, so
    // a failed scan shows up as a list that is too short.
    for (short r = prem_cle(m.ix, key, &v); r == 1; r = cle_suiv(m.ix, key, &v))
        fwd.push_back(key);
    EXPECT_EQ(cle_suiv(m.ix, key, &v), 0); // stays at the end
    for (short r = dern_cle(m.ix, key, &v); r == 1; r = cle_prec(m.ix, key, &v))
        back.push_back(key);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(fwd, sorted);
    EXPECT_EQ(back, sorted);
}

TEST_F(BtreeTest, SearchesOnEmptyTreeAndExistingKeys)
{
    MemIndex m;
    char key[BT_KEY_LEN];
    int32_t v = 7;
    EXPECT_EQ(prem_cle(m.ix, key, &v), 0);
    EXPECT_EQ(cherche_cle(m.ix, "x", &v), 0);
    EXPECT_EQ(cherche_sup(m.ix, "x", key, &v), 0);
    EXPECT_EQ(sup_cle(m.ix, "x"), 12);
    m.add("alpha", 1);
    EXPECT_EQ(ajout_cle(m.ix, 2, "alpha"), 0); // present: kept
    EXPECT_EQ(cherche_cle(m.ix, "alpha", &v), 1);
    EXPECT_EQ(v, 1);
    m.add("gamma", 3);
    // cherche_sup gives the first key at or after the one asked for: beta leads to gamma, gamma to
    // itself, and gamma! lies past the last key.
    EXPECT_EQ(cherche_sup(m.ix, "beta", key, &v), 1);
    EXPECT_STREQ(key, "gamma");
    EXPECT_EQ(cherche_sup(m.ix, "gamma", key, &v), 1);
    EXPECT_STREQ(key, "gamma");
    EXPECT_EQ(cherche_sup(m.ix, "gamma!", key, &v), 0);
    m.del("alpha");
    m.del("gamma");
    Shape s = m.shape();
    // With its last key gone the tree gives back its one leaf: the root is 0 and the leaf stands
    // on the free chain.
    EXPECT_EQ(s.root, 0u);
    EXPECT_EQ(s.freeList.size(), 1u);
}

// Keys longer than a slot are refused or simply not found; output keys never
// exceed their 256 bytes (the buffers below are exactly that size, so the
// address sanitizer sees any overrun).
TEST_F(BtreeTest, LongKeysAndOutputBuffersAreBounded)
{
    MemIndex m;
    std::string k255(255, 'q'), k256(256, 'q'), k300(300, 'r');
    // 255 characters and the closing zero fill the 256 bytes of a slot exactly, so this is the
    // longest key that can be stored.
    m.add(k255, 1);
    EXPECT_EQ(ajout_cle(m.ix, 2, k256.c_str()), -1);
    EXPECT_EQ(errCode(), HC_ERR_RANGE);
    EXPECT_EQ(cherche_cle(m.ix, k256.c_str(), nullptr), 0);
    EXPECT_EQ(sup_cle(m.ix, k300.c_str()), 12);
    std::vector<char> out(BT_KEY_LEN);
    int32_t v = 0;
    ASSERT_EQ(prem_cle(m.ix, out.data(), &v), 1);
    EXPECT_EQ(std::string(out.data()), k255);
    EXPECT_EQ(cherche_sup(m.ix, k256.c_str(), out.data(), &v), 0); // sorts after k255
    EXPECT_EQ(cherche_sup(m.ix, "q", out.data(), &v), 1);
    EXPECT_EQ(ajout_cle(m.ix, 1, nullptr), -1);
    EXPECT_EQ(ajout_cle(nullptr, 1, "a"), -1);
}

TEST_F(BtreeTest, CacheKeepsTwentyPagesAndWritesDirtyPagesAtClose)
{
    MemIndex m;
    // Four-digit numbers keep the keys in the order of i. 400 keys need at least 37 leaves of 11,
    // well over the twenty pages the cache keeps.
    for (int i = 0; i < 400; i++)
        m.add("key" + std::to_string(1000 + i), i);
    Shape s = m.shape(); // reopened: the cache is empty
    ASSERT_GT(s.levels.back().size(), 25u);
    int32_t v;
    int before = m.file.reads;
    ASSERT_EQ(cherche_cle(m.ix, "key1000", &v), 1);
    int firstLookup = m.file.reads - before;
    EXPECT_EQ(firstLookup, (int)s.levels.size()); // root to leaf
    ASSERT_EQ(cherche_cle(m.ix, "key1000", &v), 1);
    EXPECT_EQ(m.file.reads - before, firstLookup); // all cached now

    // A scan brings in every leaf; the first pages to enter leave first.
    char key[BT_KEY_LEN];
    for (short r = prem_cle(m.ix, key, &v); r == 1; r = cle_suiv(m.ix, key, &v)) {
    }
    before = m.file.reads;
    ASSERT_EQ(cherche_cle(m.ix, "key1000", &v), 1);
    EXPECT_GT(m.file.reads, before);

    // A change to a cached page stays in memory until the close.
    const Node *rich = nullptr;
    // A leaf with more than five keys can lose one without borrowing or merging. rich points into
    // s, so s must not be reassigned before its last use.
    for (uint32_t p : s.levels.back())
        if (s.nodes.at(p).entries.size() > 5)
            rich = &s.nodes.at(p);
    ASSERT_NE(rich, nullptr);
    // Brings the path to the leaf into the cache before the bytes and the write count are noted,
    // so the delete finds its pages in memory.
    ASSERT_EQ(cherche_cle(m.ix, rich->entries[0].first.c_str(), &v), 1);
    Bytes onDisk = m.file.bytes;
    int writes = m.file.writes;
    m.del(rich->entries.back().first);
    EXPECT_EQ(m.file.writes, writes);
    EXPECT_EQ(m.file.bytes, onDisk);
    m.close();
    EXPECT_GT(m.file.writes, writes);
    Shape after = inspect(m.file.bytes);
    EXPECT_EQ(after.keys.size(), 399u);
}

// Each row spoils a sound two-level file; every operation then gives -1 (or
// the open fails) with the error record filled, and nothing loops.
TEST_F(BtreeTest, CorruptFilesGiveMinusOneWithTheErrorRecord)
{
    MemIndex sound;
    for (int i = 0; i < 60; i++)
        sound.add(key2(i), i);
    for (int i = 0; i < 30; i++)
        sound.del(key2(10 + i)); // something on the free chain
    Shape s = sound.shape();
    // shape() left the index open again; it is closed so that no change is still in memory when
    // the bytes are copied.
    sound.close();
    ASSERT_EQ(s.levels.size(), 2u);
    ASSERT_FALSE(s.freeList.empty());
    const Bytes good = sound.file.bytes;
    const uint32_t root = s.root, leaf0 = s.levels[1][0], leaf1 = s.levels[1][1], free0 = s.freeList[0];
    // Offsets used below: 0 is the page number or, in a free page, the next link; 8 the first
    // child; 12 the count; 20 the first entry's number; 24 its key; 24 + 260 the second key.
    auto at = [](uint32_t page, size_t off) { return (size_t)page * BT_PAGE_SIZE + off; };

    // Count 12 is one above the most a page holds, and 0xFFFFFFF0 reads as -16. A second key
    // starting with 0x01 sorts below the first, which starts with k. Damage to the root number or
    // the free chain must be found by the open; damage inside a tree page may wait until the page
    // is used.
    struct Case {
        const char *name;
        std::function<void(Bytes &)> spoil;
        int open; // 0 opens, 1 fails, 2 either
    } cases[] = {
        {"count 0", [&](Bytes &b) { put32(b, at(leaf0, 12), 0); }, 0},
        {"count 12", [&](Bytes &b) { put32(b, at(root, 12), 12); }, 0},
        {"negative count", [&](Bytes &b) { put32(b, at(leaf1, 12), 0xFFFFFFF0u); }, 0},
        {"child past the file", [&](Bytes &b) { put32(b, at(root, 8), 999); }, 0},
        {"entry child past the file", [&](Bytes &b) { put32(b, at(root, 20), 0x7FFFFFFF); }, 0},
        {"child is the page itself", [&](Bytes &b) { put32(b, at(root, 8), root); }, 0},
        {"page number field differs", [&](Bytes &b) { put32(b, at(leaf0, 0), leaf1); }, 0},
        {"key without its end", [&](Bytes &b) { memset(&b[at(leaf0, 24)], 'x', 256); }, 0},
        {"keys out of order", [&](Bytes &b) { b[at(leaf0, 24 + 260)] = 0x01; }, 0},
        {"root past the file", [&](Bytes &b) { put32(b, 4, 5000); }, 1},
        {"free chain loops", [&](Bytes &b) { put32(b, at(free0, 0), free0); }, 1},
        {"free chain leaves the file", [&](Bytes &b) { put32(b, at(free0, 0), 77777); }, 1},
        {"truncated file", [&](Bytes &b) { b.resize(b.size() - 100); }, 2},
        {"short header", [&](Bytes &b) { b.resize(100); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemFile f;
        f.bytes = good;
        c.spoil(f.bytes);
        hc_ResetError();
        BTreeIndex *ix = nullptr;
        BTreeIo io = memIo(&f);
        short r = btree_open_io(&ix, &io);
        // The truncated file may be refused at once or fail later. A refused open must leave ix
        // null, so the caller has nothing to close.
        if (c.open == 1 || (c.open == 2 && r != 0)) {
            EXPECT_EQ(r, -1);
            EXPECT_NE(errCode(), 0);
            EXPECT_EQ(ix, nullptr);
            continue;
        }
        ASSERT_EQ(r, 0);
        // Somewhere among these operations the bad page is met.
        char key[BT_KEY_LEN];
        int32_t v;
        bool failed = false;
        short rc = prem_cle(ix, key, &v);
        for (int n = 0; rc == 1 && n < 1000; n++)
            rc = cle_suiv(ix, key, &v);
        failed |= rc < 0;
        // Where the scan did not meet the damage, searches, inserts and deletes go on until one
        // does. 0, 1 and 12 are normal answers here, as k10 to k39 were deleted before; a negative
        // one counts as the failure.
        for (int i = 0; i < 40 && !failed; i++) {
            failed |= cherche_cle(ix, key2(i).c_str(), &v) < 0;
            failed |= ajout_cle(ix, i, (key2(i) + "+").c_str()) < 0;
            failed |= sup_cle(ix, key2(i).c_str()) < 0;
        }
        EXPECT_TRUE(failed);
        EXPECT_NE(errCode(), 0);
        btree_close(ix);
    }
}

TEST_F(BtreeTest, LeafChainLoopEndsTheScanWithMinusOne)
{
    MemIndex m;
    for (int i = 0; i < 30; i++)
        m.add(key2(i), i);
    Shape s = m.shape();
    m.close();
    ASSERT_GE(s.levels[1].size(), 3u);
    // Offset 16 is the next link. Followed blindly, the links would lead through leaves 1, 2, 3,
    // 1, 2, 3 without end. The change is made while the index is closed, so that the reopened one
    // reads it.
    put32(m.file.bytes, (size_t)s.levels[1][2] * BT_PAGE_SIZE + 16, s.levels[1][0]); // third -> first
    m.reopen();
    char key[BT_KEY_LEN];
    int32_t v;
    short rc = prem_cle(m.ix, key, &v);
    int n = 0;
    while (rc == 1 && n < 100000)
        rc = cle_suiv(m.ix, key, &v), n++;
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(errCode(), HC_ERR_TEXT);
}

TEST_F(BtreeTest, IndexOpenedForReadingClosesCleanly)
{
    ScratchDir scratch("hcbtree");
    ASSERT_TRUE(scratch.ok());
    std::string path = scratch / "r.ind";
    BTreeIndex *ix = nullptr;
    ASSERT_EQ(btree_create(&ix, path.c_str()), 0);
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(ajout_cle(ix, i, key2(i).c_str()), 0);
    ASSERT_EQ(btree_close(ix), 0);
    ASSERT_EQ(btree_open(&ix, path.c_str(), SYS_DEPS_FIO_READ), 0);
    int32_t v = 0;
    EXPECT_EQ(cherche_cle(ix, "k42", &v), 1);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(btree_close(ix), 0);
}

TEST_F(BtreeTest, FailedWritesReportMinusOne)
{
    MemIndex m;
    m.file.failWrites = true;
    EXPECT_EQ(ajout_cle(m.ix, 1, "a"), -1); // a new page goes to disk at once
    EXPECT_EQ(errCode(), HC_ERR_WRITE);
    m.file.failWrites = false;
    // The failed insert must leave the index usable: the same key goes in once writes work again.
    m.add("a", 1);
    m.file.failWrites = true;
    EXPECT_EQ(btree_close(m.ix), -1); // the changed header cannot be written
    // The handle has been given to btree_close, so the destructor must not close it again.
    m.ix = nullptr;
}

// Random inserts, deletes and searches against std::map, on a real file that
// is closed and reopened between phases.
TEST_F(BtreeTest, AgreesWithStdMapUnderRandomOperations)
{
    ScratchDir scratch("hcbtree");
    ASSERT_TRUE(scratch.ok());
    std::string path = scratch / "names.ind";
    std::mt19937 rng(20261216);
    auto randomKey = [&]() {
        // One key in eight may be up to 255 bytes long, the most a slot takes; the rest have up to
        // 24. Bytes run from 1 to 255, because a zero would end the key early in the index while
        // the model kept the rest.
        size_t len = rng() % 8 == 0 ? 1 + rng() % 255 : 1 + rng() % 24;
        std::string k(len, ' ');
        for (auto &c : k)
            c = (char)(1 + rng() % 255);
        return k;
    };
    std::map<std::string, int32_t, std::less<>> model; // std::string compares bytes unsigned
    BTreeIndex *ix = nullptr;
    ASSERT_EQ(btree_create(&ix, path.c_str()), 0);

    // Compares the file's leaves with the model entry by entry before the index is opened again.
    // The size check comes first, so that the iterator cannot run past the model's end.
    auto reopen = [&]() {
        ASSERT_EQ(btree_close(ix), 0);
        std::ifstream in(path, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Shape s = inspect(bytes);
        ASSERT_EQ(s.keys.size(), model.size());
        auto it = model.begin();
        for (auto &kv : s.keys) {
            ASSERT_EQ(kv.first, it->first);
            ASSERT_EQ(kv.second, it->second);
            ++it;
        }
        ASSERT_EQ(btree_open(&ix, path.c_str(), SYS_DEPS_FIO_WRITE), 0);
    };
    // Steps the index and the model together. The end check inside the loop catches a surplus key,
    // the one after it a scan that stopped early.
    auto checkScan = [&]() {
        char key[BT_KEY_LEN];
        int32_t v;
        auto it = model.begin();
        for (short r = prem_cle(ix, key, &v); r == 1; r = cle_suiv(ix, key, &v), ++it) {
            ASSERT_NE(it, model.end());
            ASSERT_EQ(std::string(key), it->first);
            ASSERT_EQ(v, it->second);
        }
        ASSERT_EQ(it, model.end());
    };

    // Phase 1: inserts, some of them repeated.
    std::vector<std::string> keys;
    for (int i = 0; i < 30000; i++) {
        // One insert in ten takes a key used before, with a new value. The index keeps the old
        // value and so does emplace, which keeps the two alike; assigning through model[k] would
        // not.
        std::string k = (i % 10 == 9 && !keys.empty()) ? keys[rng() % keys.size()] : randomKey();
        int32_t v = (int32_t)rng();
        ASSERT_EQ(ajout_cle(ix, v, k.c_str()), 0);
        if (model.emplace(k, v).second)
            keys.push_back(k);
    }
    reopen();
    checkScan();

    // Phase 2: mixed operations.
    for (int i = 0; i < 30000; i++) {
        int op = (int)(rng() % 4);
        // Deletes do not remove names from keys, so a key drawn from it may be gone by now. Absent
        // keys are thus searched and deleted too, and deleted ones inserted again.
        std::string k = (rng() % 2 && !keys.empty()) ? keys[rng() % keys.size()] : randomKey();
        int32_t v = 0;
        char found[BT_KEY_LEN];
        if (op == 0) {
            int32_t nv = (int32_t)rng();
            ASSERT_EQ(ajout_cle(ix, nv, k.c_str()), 0);
            if (model.emplace(k, nv).second)
                keys.push_back(k);
        } else if (op == 1) {
            short r = sup_cle(ix, k.c_str());
            // erase returns the number of entries removed, 1 or 0, which maps to the answers 0 and
            // 12.
            ASSERT_EQ(r, model.erase(k) ? 0 : 12) << i;
        } else if (op == 2) {
            auto it = model.find(k);
            ASSERT_EQ(cherche_cle(ix, k.c_str(), &v), it == model.end() ? 0 : 1);
            if (it != model.end()) {
                ASSERT_EQ(v, it->second);
            }
        } else {
            auto it = model.lower_bound(k);
            short r = cherche_sup(ix, k.c_str(), found, &v);
            ASSERT_EQ(r, it == model.end() ? 0 : 1);
            if (it != model.end()) {
                ASSERT_EQ(std::string(found), it->first);
                ASSERT_EQ(v, it->second);
            }
        }
    }
    reopen();
    checkScan();

    // Phase 3: delete everything in random order; every page goes free.
    std::vector<std::string> left;
    for (auto &kv : model)
        left.push_back(kv.first);
    std::shuffle(left.begin(), left.end(), rng);
    for (size_t i = 0; i < left.size(); i++) {
        ASSERT_EQ(sup_cle(ix, left[i].c_str()), 0);
        model.erase(left[i]);
        if (i % 5000 == 4999)
            reopen();
    }
    reopen();
    ASSERT_EQ(btree_close(ix), 0);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Shape s = inspect(bytes);
    EXPECT_EQ(s.root, 0u);
    EXPECT_EQ(s.freeList.size() + 1, s.pages);

    // Phase 4: new keys take the free pages; the file does not grow.
    ASSERT_EQ(btree_open(&ix, path.c_str(), SYS_DEPS_FIO_WRITE), 0);
    for (int i = 0; i < 5000; i++) {
        std::string k = randomKey();
        ASSERT_EQ(ajout_cle(ix, i, k.c_str()), 0);
        // The model is empty when this phase starts. Short random keys can repeat, and then both
        // sides keep the first value.
        model.emplace(k, i);
    }
    reopen();
    checkScan();
    ASSERT_EQ(btree_close(ix), 0);
    // bytes still holds the file as it was after phase 3. 5,000 keys need far fewer pages than the
    // larger set before them left free, so growth would mean that free pages were passed over.
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
}

} // namespace
