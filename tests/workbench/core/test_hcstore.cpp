// Tests of the paged agent store: a new store's blocks, fetching free ids,
// records moving to larger runs, the cache's pinning, promotion and 70 %
// placement, removal and the highest id, many agents over close and reopen
// in both layouts, the scratch store's variable parts, read-only opens that
// leave every byte alone, what a crash or a damaged file leaves, a peek at
// a record in memory against a get and a store of it, and the count of the
// slots that hold a record.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hcerror.h"
#include "hchandle.h"
#include "hcheader.h"
#include "hcstore.h"
#include "model_dir_test.h"
#include "store_helpers.h"

using namespace storetest;

namespace {

const char *const kExts[] = {".pyx", ".ind", ".lab", ".ip"};

int16_t storeErr()
{
    int16_t callId = 0, code = 0;
    hc_GetErrCode(&callId, &code);
    return code;
}

class StoreTest : public ModelDirTest {
  protected:
    void createEmpty()
    {
        ModelHandle *m = nullptr;
        ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
        ASSERT_EQ(hc_hmModelClose(m), 0);
    }
    ModelHandle *open(int flags, int slots, int resident)
    {
        ModelHandle *m = nullptr;
        EXPECT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, flags, slots, resident), 0) << storeErr();
        return m;
    }
    // Adds an agent of `size` bytes before its variable part; its id.
    int32_t addAgent(ModelHandle *m, int32_t size)
    {
        PxRecord *r = nullptr;
        EXPECT_EQ(pb_GetNewPyxo(m, &r, 1), 0) << storeErr();
        if (r == nullptr)
            return 0;
        int32_t id = r->id;
        EXPECT_EQ(shapeRecord(m, &r, id, size), 0);
        EXPECT_EQ(pb_StorePyxo(m, id, r, 1), 0) << storeErr();
        return id;
    }
    void resize(ModelHandle *m, int32_t id, int32_t size)
    {
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetPyxo(m, id, &r, 1), 0) << storeErr();
        ASSERT_EQ(shapeRecord(m, &r, id, size), 0);
        ASSERT_EQ(pb_StorePyxo(m, id, r, 1), 0);
    }
    bool check(ModelHandle *m, int32_t id, int32_t size)
    {
        PxRecord *r = nullptr;
        if (pb_GetPyxo(m, id, &r, 0) != 0)
            return false;
        bool ok = hasPattern(r, id, size);
        pb_StorePyxo(m, id, r, 0);
        return ok;
    }
    std::map<std::string, std::vector<uint8_t>> snapshot() const
    {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            files[e.path().filename().string()] = readBytes(e.path().string());
        return files;
    }
    void restore(const std::map<std::string, std::vector<uint8_t>> &files) const
    {
        for (const auto &e : std::filesystem::directory_iterator(dir))
            std::filesystem::remove(e.path());
        for (const auto &[name, bytes] : files)
            writeBytes(dir + "/" + name, bytes);
    }
    // The files of a new model of ten agents: ids 1 and 2 resident, 3 to 10
    // in the cache's reach; 5 takes three blocks of 2,048 bytes.
    std::map<std::string, std::vector<uint8_t>> tenAgents()
    {
        createEmpty();
        ModelHandle *m = open(HM_OPEN_UPDATE, 6, 3);
        if (m == nullptr)
            return {};
        for (int32_t id = 1; id <= 10; id++)
            EXPECT_EQ(addAgent(m, id == 5 ? 5000 : 300 + 10 * id), id);
        EXPECT_EQ(hc_hmModelClose(m), 0);
        return snapshot();
    }
    // The model of files opened with six slots and three resident ids, the
    // records of ids fetched and stored (without write-back) in that order.
    ModelHandle *warm(const std::map<std::string, std::vector<uint8_t>> &files, std::initializer_list<int32_t> ids)
    {
        restore(files);
        ModelHandle *w = open(HM_OPEN_UPDATE, 6, 3);
        if (w == nullptr)
            return w;
        for (int32_t id : ids) {
            PxRecord *r = nullptr;
            EXPECT_EQ(pb_GetPyxo(w, id, &r, 0), 0);
            EXPECT_EQ(pb_StorePyxo(w, id, r, 0), 0);
        }
        return w;
    }
};

TEST_F(StoreTest, NewStoreHoldsOnlyTheDirectoryBlocks)
{
    ModelHandle *m = nullptr;
    ASSERT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), 0);
    BlockStore *s = m->store;
    for (uint32_t b = 1; b <= 3; b++)
        EXPECT_TRUE(pb_BlockUsed(s, b)) << b;
    for (uint32_t b = 4; b < 64; b++)
        EXPECT_FALSE(pb_BlockUsed(s, b)) << b;
    EXPECT_EQ(s->bitmapPages, 1);
    EXPECT_EQ(s->startPages, 1);
    EXPECT_EQ(s->countPages, 1);
    EXPECT_EQ(s->capacity, 4194294u);
    EXPECT_EQ(s->pagesPerGroup, 64);
    ASSERT_EQ(hc_hmModelClose(m), 0);

    // The closed file: header, descriptor, zeros to 2,048, three directory
    // blocks each naming one page, then the three pages.
    std::vector<uint8_t> f = readBytes(base + ".pyx");
    ASSERT_EQ(f.size(), 2048u + 6 * 2048u);
    EXPECT_EQ(le32(&f[0]), HC_HEADER_MAGIC);
    EXPECT_EQ(f[8], 1);
    EXPECT_EQ(le32(&f[16]), 0xEF70u);
    EXPECT_EQ(le32(&f[20]), 2048u);
    EXPECT_EQ(le16(&f[16 + 16]), 2048);
    EXPECT_EQ(f[16 + 44], 0) << "open mark cleared by the close";
    for (size_t i = 64; i < 2048; i++)
        ASSERT_EQ(f[i], 0) << i;
    // Saved in the order first-block table, block counts, bitmap: blocks 4, 5, 6.
    EXPECT_EQ(le32(&f[2048 + 0 * 2048]), 6u);
    EXPECT_EQ(le32(&f[2048 + 1 * 2048]), 4u);
    EXPECT_EQ(le32(&f[2048 + 2 * 2048]), 5u);
    EXPECT_EQ(f[2048 + 5 * 2048], 0x3F) << "blocks 1 to 6 in use";
}

TEST_F(StoreTest, FreeIdGivesTwentyAndNoRecord)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 4, 2);
    ASSERT_NE(m, nullptr);
    for (int32_t id : {1, 5, 100}) {
        PxRecord *r = (PxRecord *)&m; // anything not null
        EXPECT_EQ(pb_GetPyxo(m, id, &r, 0), PB_FREE_ID) << id;
        EXPECT_EQ(r, nullptr);
    }
    EXPECT_EQ(pb_RemovePyxo(m, 0), -1);
    EXPECT_EQ(storeErr(), HC_ERR_AGENT_FREE);
    hc_ResetError();
    EXPECT_EQ(pb_RemovePyxo(m, 7), -1);
    EXPECT_EQ(storeErr(), HC_ERR_AGENT_FREE);
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

TEST_F(StoreTest, GrowingRecordMovesToNewConsecutiveBlocks)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 1, 1);
    ASSERT_NE(m, nullptr);
    BlockStore *s = m->store;
    int32_t a = addAgent(m, 5000);
    int32_t b = addAgent(m, 300); // evicts a: written to three blocks
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    ASSERT_GT(pb_FirstBlock(s, a), 0);
    const uint32_t first = (uint32_t)pb_FirstBlock(s, a);
    EXPECT_EQ(pb_BlockCount(s, a), 3);
    for (uint32_t k = first; k < first + 3; k++)
        EXPECT_TRUE(pb_BlockUsed(s, k));

    resize(m, a, 6200);        // a cached again (b written), now 6,200 bytes
    ASSERT_EQ(addAgent(m, 300), 3); // evicts a
    const uint32_t moved = (uint32_t)pb_FirstBlock(s, a);
    EXPECT_EQ(pb_BlockCount(s, a), 4);
    EXPECT_NE(moved, first);
    for (uint32_t k = moved; k < moved + 4; k++)
        EXPECT_TRUE(pb_BlockUsed(s, k)) << k;
    for (uint32_t k = first; k < first + 3; k++) {
        if (k < moved || k >= moved + 4) {
            EXPECT_FALSE(pb_BlockUsed(s, k)) << "old block " << k << " freed";
        }
    }

    // The tail of the last block is written as zeros.
    ASSERT_EQ(hc_hmModelClose(m), 0);
    std::vector<uint8_t> f = readBytes(base + ".pyx");
    size_t at = 2048 + (size_t)(moved - 1) * 2048;
    ASSERT_GE(f.size(), at + 4 * 2048);
    for (size_t i = at + 6200; i < at + 4 * 2048; i++)
        ASSERT_EQ(f[i], 0) << i;
    EXPECT_EQ(le32(&f[at + 112]), 6200u) << "usedSize written as varOffset";
    m = open(0, 4, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(check(m, a, 6200));
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

TEST_F(StoreTest, FullPinnedCacheRefusesWithoutEvicting)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 2, 1);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 3; i++)
        addAgent(m, 200);
    ASSERT_EQ(hc_hmModelClose(m), 0);

    m = open(HM_OPEN_UPDATE, 2, 1);
    PxRecord *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
    ASSERT_EQ(pb_GetPyxo(m, 1, &r1, 0), 0);
    ASSERT_EQ(pb_GetPyxo(m, 2, &r2, 0), 0);
    hc_ResetError();
    EXPECT_EQ(pb_GetPyxo(m, 3, &r3, 0), -1);
    EXPECT_EQ(r3, nullptr);
    EXPECT_EQ(storeErr(), HC_ERR_CACHE_PINNED);
    EXPECT_LT(pb_FirstBlock(m->store, 1), 0) << "still cached";
    EXPECT_LT(pb_FirstBlock(m->store, 2), 0);
    EXPECT_TRUE(hasPattern(r1, 1, 200));
    // Handing one back frees its slot for the third.
    ASSERT_EQ(pb_StorePyxo(m, 1, r1, 0), 0);
    ASSERT_EQ(pb_GetPyxo(m, 3, &r3, 0), 0);
    EXPECT_TRUE(hasPattern(r3, 3, 200));
    EXPECT_GT(pb_FirstBlock(m->store, 1), 0) << "evicted";
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

TEST_F(StoreTest, SlotsArePromotedAndEnterAtSeventyPercent)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 10, 1);
    for (int i = 0; i < 12; i++)
        addAgent(m, 200);
    ASSERT_EQ(hc_hmModelClose(m), 0);

    m = open(HM_OPEN_UPDATE, 10, 1);
    BlockStore *s = m->store;
    auto idAt = [&](int pos) { return s->slots[s->order[pos]].id; };
    for (int32_t id = 1; id <= 10; id++) {
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetPyxo(m, id, &r, 0), 0);
        ASSERT_EQ(pb_StorePyxo(m, id, r, 0), 0);
    }
    for (int pos = 0; pos < 10; pos++)
        EXPECT_EQ(idAt(pos), pos + 1) << "free slots are taken in order";
    // A fetch of a cached id moves it one place forward.
    PxRecord *r = nullptr;
    ASSERT_EQ(pb_GetPyxo(m, 4, &r, 0), 0);
    ASSERT_EQ(pb_StorePyxo(m, 4, r, 0), 0);
    EXPECT_EQ(idAt(2), 4);
    EXPECT_EQ(idAt(3), 3);
    // A new id takes the last unpinned slot and enters at place 7.
    ASSERT_EQ(pb_GetPyxo(m, 11, &r, 0), 0);
    ASSERT_EQ(pb_StorePyxo(m, 11, r, 0), 0);
    EXPECT_EQ(idAt(7), 11);
    EXPECT_EQ(idAt(8), 8);
    EXPECT_EQ(idAt(9), 9);
    EXPECT_GT(pb_FirstBlock(s, 10), 0) << "10 was evicted";
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

TEST_F(StoreTest, RemovalLowersTheHighestId)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 4, 3);
    for (int i = 0; i < 6; i++)
        addAgent(m, 300);
    ASSERT_EQ(m->maxPxId, 6);
    ASSERT_EQ(m->pxCount, 6);
    ASSERT_EQ(pb_RemovePyxo(m, 5), 0);
    EXPECT_EQ(m->maxPxId, 6) << "not the highest";
    ASSERT_EQ(pb_RemovePyxo(m, 6), 0);
    EXPECT_EQ(m->maxPxId, 4) << "next id in use";
    EXPECT_EQ(m->pxCount, 4);
    ASSERT_EQ(pb_RemovePyxo(m, 2), 0); // resident
    PxRecord *r = nullptr;
    EXPECT_EQ(pb_GetPyxo(m, 2, &r, 0), PB_FREE_ID);
    // The lowest free id is given out again.
    EXPECT_EQ(addAgent(m, 300), 2);
    ASSERT_EQ(hc_hmModelClose(m), 0);

    m = open(HM_OPEN_UPDATE, 4, 3);
    EXPECT_EQ(m->maxPxId, 4);
    EXPECT_EQ(m->pxCount, 4);
    for (int32_t id : {1, 2, 3, 4})
        EXPECT_TRUE(check(m, id, 300)) << id;
    ASSERT_EQ(pb_RemovePyxo(m, 3), 0);
    ASSERT_EQ(pb_RemovePyxo(m, 4), 0);
    EXPECT_EQ(m->maxPxId, 2) << "skips the removed 3";
    for (int32_t id = 2; id >= 1; id--)
        ASSERT_EQ(pb_RemovePyxo(m, id), 0);
    EXPECT_EQ(m->maxPxId, 0);
    EXPECT_EQ(m->pxCount, 0);
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

// Sizes from one block to several, some crossing from three to four blocks.
int32_t sizeOf(int32_t id)
{
    if (id % 97 == 0)
        return 5000;
    return 128 + (id * 7919) % 4500;
}

class StoreLayoutTest : public StoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoreLayoutTest, TenThousandAgentsSurviveCloseAndReopen)
{
    const int layoutFlag = GetParam();
    const int32_t n = 10000;
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE | layoutFlag, 200, 61);
    ASSERT_NE(m, nullptr);
    for (int32_t i = 1; i <= n; i++)
        ASSERT_EQ(addAgent(m, sizeOf(i)), i);
    ASSERT_EQ(hc_hmModelClose(m), 0);

    m = open(HM_OPEN_UPDATE | layoutFlag, 150, 61);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->maxPxId, n);
    EXPECT_EQ(m->pxCount, n);
    for (int32_t id = 97; id <= n; id += 97) {
        ASSERT_TRUE(check(m, id, 5000)) << id;
        resize(m, id, 6200);
    }
    ASSERT_EQ(hc_hmModelClose(m), 0);

    m = open(layoutFlag, 1500, 61);
    ASSERT_NE(m, nullptr);
    std::mt19937 rng(7);
    std::vector<int32_t> ids(n);
    for (int32_t i = 0; i < n; i++)
        ids[i] = i + 1;
    std::shuffle(ids.begin(), ids.end(), rng);
    for (int32_t id : ids)
        ASSERT_TRUE(check(m, id, id % 97 == 0 ? 6200 : sizeOf(id))) << id;
    BlockStore *s = m->store;
    for (int32_t id = 97; id <= n; id += 97)
        EXPECT_EQ(pb_BlockCount(s, id), 4);
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StoreLayoutTest, ::testing::Values(0, HM_OPEN_LARGE));

// With 512-byte blocks a directory block lists 127 pages, so 17,000 ids
// need a continuation block for the first-block table.
TEST_F(StoreTest, LongTablesChainDirectoryBlocks)
{
    const std::string path = base + ".pyx";
    ModelHandle *m = nullptr;
    ASSERT_EQ(GetInitIdModel(9, &m), 0);
    m->pxHeadSize = 128;
    ASSERT_EQ(pb_OpenStore(&m->store, path.c_str(), 8, 512, PB_LAYOUT_CREATE, 4, 0, nullptr), 0);
    const int32_t n = 17000;
    for (int32_t i = 1; i <= n; i++)
        ASSERT_EQ(addAgent(m, 200 + i % 700), i);
    ASSERT_EQ(pb_CloseStore(m->store, m), 0);
    m->store = nullptr;

    std::vector<uint8_t> f = readBytes(path);
    const size_t dir2 = 2048 + 512;
    const uint32_t cont = le32(&f[dir2 + 127 * 4]);
    ASSERT_GT(cont, 3u) << "continuation of the first-block table";
    EXPECT_NE(le32(&f[2048 + (size_t)(cont - 1) * 512]), 0u) << "it names further pages";
    EXPECT_EQ(le32(&f[2048 + (size_t)(cont - 1) * 512 + 127 * 4]), 0u) << "and ends the chain";

    ASSERT_EQ(pb_OpenStore(&m->store, path.c_str(), 8, 512, PB_LAYOUT_NORMAL, 4, 1, nullptr), 0);
    EXPECT_EQ(m->store->startPages, (n + 128) / 128);
    for (int32_t id : {1, 2, 127 * 128 - 1, 127 * 128, 127 * 128 + 1, n - 1, n})
        EXPECT_TRUE(check(m, id, 200 + id % 700)) << id;
    PxRecord *r = nullptr;
    EXPECT_EQ(pb_GetPyxo(m, n + 1, &r, 0), PB_FREE_ID);
    ASSERT_EQ(pb_CloseStore(m->store, m), 0);

    // Saving the tables again frees the old chain, continuation included, and
    // takes the same blocks: the file does not grow.
    ASSERT_EQ(pb_OpenStore(&m->store, path.c_str(), 8, 512, PB_LAYOUT_NORMAL, 4, 0, nullptr), 0);
    ASSERT_EQ(pb_CloseStore(m->store, m), 0);
    EXPECT_EQ(readBytes(path).size(), f.size());
    ASSERT_EQ(pb_OpenStore(&m->store, path.c_str(), 8, 512, PB_LAYOUT_NORMAL, 4, 1, nullptr), 0);
    EXPECT_TRUE(check(m, n, 200 + n % 700));
    ASSERT_EQ(pb_CloseStore(m->store, m), 0);
    m->store = nullptr;
    is_FreeInitIdModel(m);
}

TEST_F(StoreTest, LargeLayoutKeepsVariablePartsBetweenFetches)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE | HM_OPEN_LARGE, 1, 1);
    ASSERT_NE(m, nullptr);
    addAgent(m, 400);
    addAgent(m, 400);
    ASSERT_EQ(hc_hmModelClose(m), 0);

    m = open(HM_OPEN_UPDATE | HM_OPEN_LARGE, 1, 1);
    PxRecord *r = nullptr;
    ASSERT_EQ(pb_GetPyxo(m, 1, &r, 0), 0);
    // A first fetch gets a fresh variable part.
    uint8_t *var = (uint8_t *)r + r->varOffset;
    double d24 = 0, d32 = 0;
    memcpy(&d24, var + 24, 8);
    memcpy(&d32, var + 32, 8);
    EXPECT_EQ(d24, 100.0);
    EXPECT_EQ(d32, 100.0);
    EXPECT_EQ(var[60], 1);
    EXPECT_EQ(r->usedSize, 400 + 72);
    double excitation = 0.75;
    memcpy(var + 48, &excitation, 8);
    ASSERT_EQ(pb_StorePyxo(m, 1, r, 1), 0);
    ASSERT_EQ(pb_GetPyxo(m, 2, &r, 0), 0);  // evicts 1
    ASSERT_EQ(pb_StorePyxo(m, 2, r, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(base + ".es"));
    ASSERT_EQ(pb_GetPyxo(m, 1, &r, 0), 0);
    var = (uint8_t *)r + r->varOffset;
    double back = 0;
    memcpy(&back, var + 48, 8);
    EXPECT_EQ(back, 0.75);
    ASSERT_EQ(pb_StorePyxo(m, 1, r, 0), 0);
    // Reinitialising forgets it.
    ASSERT_EQ(hc_hmReinitAllPx(m), 0);
    ASSERT_EQ(pb_GetPyxo(m, 2, &r, 0), 0); // evicts 1 again
    ASSERT_EQ(pb_StorePyxo(m, 2, r, 0), 0);
    ASSERT_EQ(pb_GetPyxo(m, 1, &r, 0), 0);
    memcpy(&back, (uint8_t *)r + r->varOffset + 48, 8);
    EXPECT_EQ(back, 0.0);
    ASSERT_EQ(pb_StorePyxo(m, 1, r, 0), 0);
    ASSERT_EQ(hc_hmModelClose(m), 0);
    EXPECT_FALSE(std::filesystem::exists(base + ".es")) << "scratch deleted at close";
}

TEST_F(StoreTest, ReadOnlyOpenLeavesEveryFileByteIdentical)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 4, 2);
    for (int i = 1; i <= 20; i++)
        addAgent(m, sizeOf(i));
    ASSERT_EQ(hc_hmModelClose(m), 0);
    const auto before = snapshot();

    for (int flags : {0, HM_OPEN_LARGE}) {
        SCOPED_TRACE(flags);
        m = open(flags, 3, 2);
        ASSERT_NE(m, nullptr);
        for (int32_t id = 1; id <= 20; id++) {
            PxRecord *r = nullptr;
            ASSERT_EQ(pb_GetPyxo(m, id, &r, 1), 0);
            r->occurrences = 99; // changed, and handed back for writing
            ASSERT_EQ(pb_StorePyxo(m, id, r, 1), 0);
        }
        PxRecord *r = nullptr;
        EXPECT_EQ(pb_GetNewPyxo(m, &r, 1), -1) << "nothing new in a read-only store";
        EXPECT_EQ(pb_RemovePyxo(m, 3), -1);
        m->maxLabel += 0;
        hc_ResetError();
        ASSERT_EQ(hc_hmModelClose(m), 0);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(StoreTest, OpeningWithoutAgentFileCreatesNothing)
{
    createEmpty();
    std::filesystem::remove(base + ".pyx");
    const auto before = snapshot();
    ModelHandle *m = nullptr;
    for (int flags : {HM_OPEN_UPDATE, HM_OPEN_UPDATE | HM_OPEN_LARGE, 0}) {
        hc_ResetError();
        EXPECT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, flags, 10, 5), -1);
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(storeErr(), HC_ERR_CANNOT_CREATE);
        EXPECT_EQ(snapshot(), before);
    }
}

// A crash after any number of the writes of a session: either the whole
// session reached the disk, or the reopen refuses the file. It never opens
// with other contents.
TEST_F(StoreTest, CrashBetweenWritesIsDetectedAtReopen)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 3, 2);
    for (int i = 1; i <= 8; i++)
        addAgent(m, sizeOf(i));
    ASSERT_EQ(hc_hmModelClose(m), 0);
    const auto clean = snapshot();

    bool completed = false;
    int refused = 0;
    for (long writes = 0; !completed && writes < 200; writes++) {
        SCOPED_TRACE(writes);
        restore(clean);
        m = open(HM_OPEN_UPDATE, 3, 2);
        ASSERT_NE(m, nullptr);
        pb_SetWriteFault(writes);
        for (int32_t id = 1; id <= 8; id++) {
            PxRecord *r = nullptr;
            if (pb_GetPyxo(m, id, &r, 1) == 0) {
                shapeRecord(m, &r, id, 5000 + id);
                pb_StorePyxo(m, id, r, 1);
            }
        }
        for (int i = 0; i < 3; i++) {
            PxRecord *r = nullptr;
            if (pb_GetNewPyxo(m, &r, 1) == 0) {
                int32_t id = r->id;
                shapeRecord(m, &r, id, 300);
                pb_StorePyxo(m, id, r, 1);
            }
        }
        pb_RemovePyxo(m, 4);
        short closed = hc_hmModelClose(m);
        pb_SetWriteFault(-1);
        hc_ResetError();
        m = nullptr;
        short reopened = hc_hmModelOpen(&m, base.c_str(), nullptr, 0, 4, 2);
        if (reopened != 0) {
            EXPECT_NE(closed, 0) << "a clean close must reopen";
            EXPECT_EQ(storeErr(), HC_ERR_TEXT);
            refused++;
            continue;
        }
        ASSERT_EQ(closed, 0) << "a failed close must not reopen silently";
        completed = true;
        for (int32_t id : {1, 2, 3, 5, 6, 7, 8})
            EXPECT_TRUE(check(m, id, 5000 + id)) << id;
        PxRecord *r = nullptr;
        EXPECT_EQ(pb_GetPyxo(m, 4, &r, 0), PB_FREE_ID);
        for (int32_t id : {9, 10, 11})
            EXPECT_TRUE(check(m, id, 300)) << id;
        ASSERT_EQ(hc_hmModelClose(m), 0);
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(refused, 10);
}

// A file damaged after a clean close: every cut and every bad table entry
// is refused at open with a read or corruption error.
TEST_F(StoreTest, DamagedFilesAreRefusedAtOpen)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 3, 2);
    for (int i = 1; i <= 12; i++)
        addAgent(m, sizeOf(i));
    ASSERT_EQ(hc_hmModelClose(m), 0);
    const auto clean = snapshot();
    const std::vector<uint8_t> pyx = clean.at("m.pyx");

    struct Damage {
        const char *what;
        size_t at;      // byte to change, or the size to cut to
        bool cut;
        uint32_t value; // u32 written at `at`
        int16_t code;
    };
    const size_t blockOf3 = 2048 + 2 * 2048;
    const Damage cases[] = {
        {"cut inside the header", 10, true, 0, HC_ERR_READ},
        {"cut inside the descriptor", 40, true, 0, HC_ERR_READ},
        {"cut before the directory blocks", 2048 + 100, true, 0, HC_ERR_TEXT},
        {"last block cut", pyx.size() - 2048, true, 0, HC_ERR_TEXT},
        {"last byte cut", pyx.size() - 1, true, 0, HC_ERR_TEXT},
        {"bad signature", 16, false, 0x1234, HC_ERR_SIGNATURE},
        {"open mark set", 16 + 44, false, 1, HC_ERR_TEXT},
        {"page beyond the file", blockOf3, false, 900000, HC_ERR_TEXT},
        {"page on a directory block", blockOf3, false, 2, HC_ERR_TEXT},
        {"two tables share a page", blockOf3, false, le32(&pyx[2048 + 2048]), HC_ERR_TEXT},
        {"page count", 16 + 12, false, 7, HC_ERR_TEXT},
    };
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        restore(clean);
        std::vector<uint8_t> bad = pyx;
        if (d.cut)
            bad.resize(d.at);
        else if (d.at == 16 + 12)
            put_le16(&bad[d.at], (uint16_t)d.value);
        else
            put_le32(&bad[d.at], d.value);
        writeBytes(base + ".pyx", bad);
        hc_ResetError();
        m = nullptr;
        EXPECT_EQ(hc_hmModelOpen(&m, base.c_str(), nullptr, HM_OPEN_UPDATE, 4, 2), -1);
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(storeErr(), d.code);
        EXPECT_EQ(readBytes(base + ".pyx"), bad) << "a refused open writes nothing";
    }
}

TEST_F(StoreTest, RecordsOfAnotherShapeAndTemporaries)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 2, 2);
    int32_t id = addAgent(m, 1000);
    ASSERT_EQ(id, 1);
    addAgent(m, 200);
    PxRecord *tmp = nullptr;
    ASSERT_EQ(pb_GetNewTmpPyxo(m, &tmp), 0);
    EXPECT_EQ(tmp->id, 0);
    EXPECT_EQ(tmp->allocSize, 2048);
    EXPECT_EQ(tmp->usedSize, 128);
    EXPECT_EQ(tmp->varOffset, 128);
    ASSERT_EQ(pb_ResizePyxo(m, &tmp, 4000), 0);
    ASSERT_EQ(shapeRecord(m, &tmp, 2, 3000), 0);
    // Replace copies the temporary over the record of id 2, grown to fit.
    ASSERT_EQ(pb_ReplacePyxo(m, 2, tmp), 0);
    PxRecord *r = nullptr;
    ASSERT_EQ(pb_GetPyxo(m, 2, &r, 0), 0);
    EXPECT_TRUE(hasPattern(r, 2, 3000));
    EXPECT_GE(r->allocSize, 3000 + 128);
    ASSERT_EQ(pb_StorePyxo(m, 2, r, 1), 0);
    ASSERT_EQ(pb_StorePyxo(m, 2, r, 0), 0);
    int32_t maxSize = 0;
    ASSERT_EQ(hc_hmGetPxMaxSize(m, &maxSize), 0);
    EXPECT_EQ(maxSize, 3000);
    hc_ResetError();
    EXPECT_EQ(pb_StorePyxo(m, 2, nullptr, 0), -1);
    EXPECT_EQ(storeErr(), HC_ERR_NULL_ARG);
    ASSERT_EQ(hc_hmModelClose(m), 0);

    m = open(0, 2, 2);
    EXPECT_TRUE(check(m, 2, 3000));
    EXPECT_TRUE(check(m, 1, 1000));
    ASSERT_EQ(hc_hmGetPxMaxSize(m, &maxSize), 0);
    EXPECT_EQ(maxSize, 3000);
    int32_t b1 = 0, b2 = 0;
    ASSERT_EQ(hc_hmGetMemoryNeed(m, &b1, &b2), 0);
    EXPECT_EQ(b1, 3000 * 4 / 1024 + 1);
    EXPECT_EQ(b2, (int32_t)(readBytes(base + ".pyx").size() / 1024 + 1));
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

ErrorInfo errorInfo()
{
    ErrorInfo info{};
    info.size = HC_ERRORINFO_SIZE;
    hc_hmGetErrorInfo(&info);
    return info;
}

// One record that cannot be written at close (here a size check) costs that
// record only: every other record, the tables and the descriptor are saved,
// the file reopens, and the close still reports the failure. An agent that
// had been written before keeps its last written form; a new one stays in
// use without a record, which a fetch reports as corrupt.
TEST_F(StoreTest, OneBadRecordAtCloseLosesOnlyThatRecord)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 3, 2);
    for (int i = 1; i <= 6; i++)
        addAgent(m, sizeOf(i));
    ASSERT_EQ(hc_hmModelClose(m), 0);

    for (bool newAgent : {false, true}) {
        SCOPED_TRACE(newAgent ? "new agent" : "agent written before");
        m = open(HM_OPEN_UPDATE, 3, 2);
        ASSERT_NE(m, nullptr);
        resize(m, 5, 3100);
        int32_t bad = 4;
        PxRecord *r = nullptr;
        if (newAgent) {
            ASSERT_EQ(pb_GetNewPyxo(m, &r, 1), 0);
            bad = r->id;
        } else {
            ASSERT_EQ(pb_GetPyxo(m, bad, &r, 1), 0);
        }
        r->varOffset = r->allocSize + 1; // more than the record holds
        ASSERT_EQ(pb_StorePyxo(m, bad, r, 1), 0);
        hc_ResetError();
        EXPECT_EQ(hc_hmModelClose(m), -1);
        EXPECT_EQ(storeErr(), HC_ERR_RECORD_SIZE);

        hc_ResetError();
        m = open(0, 3, 2);
        ASSERT_NE(m, nullptr) << "one bad record must not cost the model";
        for (int32_t id : {1, 2, 3, 6})
            EXPECT_TRUE(check(m, id, sizeOf(id))) << id;
        EXPECT_TRUE(check(m, 5, 3100));
        PxRecord *got = nullptr;
        if (newAgent) {
            EXPECT_EQ(pb_GetPyxo(m, bad, &got, 0), -1);
            EXPECT_EQ(storeErr(), HC_ERR_TEXT);
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_TRUE(check(m, bad, sizeOf(bad)));
        }
        ASSERT_EQ(hc_hmModelClose(m), 0);
        if (newAgent) { // the lost record can be removed, and the file closes clean
            m = open(HM_OPEN_UPDATE, 3, 2);
            ASSERT_EQ(pb_RemovePyxo(m, bad), 0);
            ASSERT_EQ(hc_hmModelClose(m), 0);
        }
    }
}

// Blocks that hold another id's record, or a record whose length does not
// match its block count, are refused at the fetch with code 56; the other
// agents still read.
TEST_F(StoreTest, RecordsThatDoNotMatchTheirIdOrBlocksAreRefused)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 3, 2);
    for (int i = 1; i <= 4; i++)
        addAgent(m, i == 3 ? 3000 : 500);
    ASSERT_EQ(hc_hmModelClose(m), 0);
    m = open(0, 3, 2);
    const long at3 = PB_DATA_START + (long)(pb_FirstBlock(m->store, 3) - 1) * PB_BLOCK_SIZE;
    ASSERT_EQ(hc_hmModelClose(m), 0);
    const auto clean = snapshot();

    struct Damage {
        const char *what;
        size_t field;
        uint32_t value;
    };
    const Damage cases[] = {
        {"id of another agent", offsetof(PxRecord, id), 2},
        {"id 0", offsetof(PxRecord, id), 0},
        {"length beyond its blocks", offsetof(PxRecord, varOffset), 5000},
        {"length short of its blocks", offsetof(PxRecord, varOffset), 600},
        {"length below the head", offsetof(PxRecord, varOffset), 40},
    };
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        restore(clean);
        std::vector<uint8_t> pyx = clean.at("m.pyx");
        put_le32(&pyx[(size_t)at3 + d.field], d.value);
        writeBytes(base + ".pyx", pyx);
        hc_ResetError();
        m = open(0, 3, 2);
        ASSERT_NE(m, nullptr);
        PxRecord *r = nullptr;
        EXPECT_EQ(pb_GetPyxo(m, 3, &r, 0), -1);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(storeErr(), HC_ERR_TEXT);
        for (int32_t id : {1, 2, 4})
            EXPECT_TRUE(check(m, id, 500)) << id;
        ASSERT_EQ(hc_hmModelClose(m), 0);
    }
}

// A failed header write at create is code 10 detail 4 of the open; at
// close code 10 detail 2, and a failed seek before it code 11 detail 1, of
// the close.
TEST_F(StoreTest, HeaderWriteFailuresCarryTheirDetails)
{
    pb_SetWriteFault(0);
    ModelHandle *m = nullptr;
    EXPECT_EQ(hc_hmModelCreate(&m, base.c_str(), nullptr), -1);
    pb_SetWriteFault(-1);
    ErrorInfo info = errorInfo();
    EXPECT_EQ(info.code, HC_ERR_WRITE);
    EXPECT_EQ(info.callId, PB_ID_OPEN);
    EXPECT_EQ(info.detail, 4);

    createEmpty();
    m = open(HM_OPEN_UPDATE, 3, 2);
    for (int i = 1; i <= 3; i++)
        addAgent(m, 700);
    ASSERT_EQ(hc_hmModelClose(m), 0);
    const auto clean = snapshot();
    struct Want {
        int seek;
        int16_t code;
        int32_t detail;
    };
    for (const Want w : {Want{0, HC_ERR_WRITE, 2}, Want{1, HC_ERR_SEEK, 1}}) {
        SCOPED_TRACE(w.seek);
        // The header is the last write of a close: the most writes a close can
        // be allowed and still fail.
        ErrorInfo last{};
        for (long writes = 0; writes < 100; writes++) {
            restore(clean);
            m = open(HM_OPEN_UPDATE, 3, 2);
            ASSERT_NE(m, nullptr);
            hc_ResetError();
            pb_SetWriteFault(writes, w.seek);
            short closed = hc_hmModelClose(m);
            pb_SetWriteFault(-1);
            if (closed == 0)
                break;
            last = errorInfo();
        }
        EXPECT_EQ(last.code, w.code);
        EXPECT_EQ(last.callId, PB_ID_CLOSE);
        EXPECT_EQ(last.detail, w.detail);
    }
}

// Everything of an open store that a fetch can change: the cache's slots
// front to back (id, pins, marks), every id's first-block entry, the bytes
// of every record in memory, the counts and the summary's largest record.
struct StoreState {
    std::vector<int32_t> ids;
    std::vector<int> pins, flags;
    std::vector<int32_t> starts;
    std::map<int32_t, std::vector<uint8_t>> records;
    int32_t held = 0, freeSlots = 0, maxSize = 0, maxPxId = 0, pxCount = 0;
    bool operator==(const StoreState &) const = default;
};

std::vector<uint8_t> recordBytes(const PxRecord *r)
{
    const uint8_t *b = (const uint8_t *)r;
    return std::vector<uint8_t>(b, b + r->usedSize);
}

StoreState stateOf(ModelHandle *m)
{
    const BlockStore *s = m->store;
    StoreState st;
    for (int32_t p = 0; p < s->cacheSlots; p++) {
        const StoreSlot &slot = s->slots[s->order[p]];
        st.ids.push_back(slot.id);
        st.pins.push_back(slot.pins);
        st.flags.push_back(slot.flags);
        if (slot.record != nullptr)
            st.records[slot.id] = recordBytes(slot.record);
    }
    for (int32_t id = 1; id < s->residentCount; id++)
        if (s->resident[id] != nullptr)
            st.records[id] = recordBytes(s->resident[id]);
    for (int32_t id = 1; id <= m->maxPxId + 1; id++)
        st.starts.push_back(pb_FirstBlock(s, id));
    st.held = s->slotsHeld;
    st.freeSlots = s->freeSlots;
    st.maxSize = hc_SummaryMaxPxSize(&m->labels[0]);
    st.maxPxId = m->maxPxId;
    st.pxCount = m->pxCount;
    return st;
}

bool inCache(const ModelHandle *m, int32_t id)
{
    const BlockStore *s = m->store;
    return id > 0 && (size_t)id < s->slotOf.size() && s->slotOf[(size_t)id] != 0;
}

// The slots that hold a record, counted one by one.
int32_t slotsWithRecord(const BlockStore *s)
{
    int32_t n = 0;
    for (int32_t i = 0; i < s->cacheSlots; i++)
        n += s->slots[i].record != nullptr;
    return n;
}

// pb_PeekPyxo gives a record in memory and leaves the open store, and the
// files its close writes, exactly as pb_GetPyxo then pb_StorePyxo (both
// writing back) would: for the first id (resident), the slots at the front
// and at the back of the cache's order, and a record of three blocks. Where
// that pair would do more (a load, a pin count at its limit, a record
// larger than the summary's largest) or the id or model is bad, it gives
// null and changes nothing.
TEST_F(StoreTest, PeekLeavesTheStoreAsAGetAndAStore)
{
    const auto clean = tenAgents();
    ASSERT_FALSE(clean.empty());
    ModelHandle *m = nullptr;
    const int32_t sizes[] = {0, 310, 320, 330, 340, 5000, 360, 370, 380, 390, 400};

    // Opens the model, loads the resident 1 and 2 and brings 3 to 8 into
    // the six slots, 3 at the front and 8 at the back; 9 and 10 stay on
    // disk.
    auto warm = [&]() { return this->warm(clean, {1, 2, 3, 4, 5, 6, 7, 8}); };
    for (int32_t id : {1, 2, 3, 5, 8}) {
        SCOPED_TRACE(id);
        m = warm();
        ASSERT_NE(m, nullptr);
        PxRecord *got = nullptr;
        ASSERT_EQ(pb_GetPyxo(m, id, &got, 1), 0);
        ASSERT_EQ(pb_StorePyxo(m, id, got, 1), 0);
        const StoreState pair = stateOf(m);
        ASSERT_EQ(hc_hmModelClose(m), 0);
        const auto pairFiles = snapshot();

        m = warm();
        ASSERT_NE(m, nullptr);
        const StoreState before = stateOf(m);
        PxRecord *peeked = pb_PeekPyxo(m, id);
        ASSERT_NE(peeked, nullptr);
        EXPECT_TRUE(hasPattern(peeked, id, sizes[id]));
        EXPECT_TRUE(stateOf(m) == pair);
        if (id == 5)
            EXPECT_FALSE(before == pair) << "the slot moved forward and is marked for writing";
        ASSERT_EQ(hc_hmModelClose(m), 0);
        EXPECT_TRUE(snapshot() == pairFiles);
    }

    m = warm();
    ASSERT_NE(m, nullptr);
    const StoreState before = stateOf(m);
    const int32_t bad[] = {9, 10, 11, 0, -1, (int32_t)m->store->capacity, INT32_MAX};
    for (int32_t id : bad)
        EXPECT_EQ(pb_PeekPyxo(m, id), nullptr) << id;
    EXPECT_EQ(pb_PeekPyxo(nullptr, 3), nullptr);
    EXPECT_TRUE(stateOf(m) == before) << "an id on disk, free, out of range";

    // A pin count at its limit: the pair would leave it there.
    PxRecord *r = nullptr;
    for (int i = 0; i < 0xFF; i++)
        ASSERT_EQ(pb_GetPyxo(m, 4, &r, 0), 0);
    const StoreState pinned = stateOf(m);
    EXPECT_EQ(pb_PeekPyxo(m, 4), nullptr);
    EXPECT_TRUE(stateOf(m) == pinned);
    for (int i = 0; i < 0xFF; i++)
        ASSERT_EQ(pb_StorePyxo(m, 4, r, 0), 0);

    // A record larger than the summary's largest: the pair would raise it.
    const StoreState unpinned = stateOf(m);
    const int32_t largest = hc_SummaryMaxPxSize(&m->labels[0]);
    for (int32_t id : {2, 6}) {
        SCOPED_TRACE(id);
        hc_SummarySetMaxPxSize(&m->labels[0], sizes[id] - 1);
        const StoreState small = stateOf(m);
        EXPECT_EQ(pb_PeekPyxo(m, id), nullptr);
        EXPECT_TRUE(stateOf(m) == small);
    }
    hc_SummarySetMaxPxSize(&m->labels[0], largest);
    EXPECT_TRUE(stateOf(m) == unpinned);
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

// pb_CheckPyxo gives what pb_GetPyxo gives and leaves the open store, and
// the files its close writes, as pb_GetPyxo then pb_StorePyxo of the same
// record (both without write-back) would: for the resident ids (one of them
// not loaded yet), ids in the cache at its front and back, ids on disk, a
// free id and ids out of range; and for a resident record larger than the
// summary's largest, which the pair raises.
TEST_F(StoreTest, CheckLeavesTheStoreAsAGetAndAStore)
{
    const auto clean = tenAgents();
    ASSERT_FALSE(clean.empty());
    ModelHandle *m = nullptr;

    // The model opened with 1 resident in memory (2 resident on disk) and
    // 3 to 8 in the six slots.
    auto warm = [&]() { return this->warm(clean, {1, 3, 4, 5, 6, 7, 8}); };
    const int32_t ids[] = {1, 2, 3, 5, 8, 9, 10, 11, 0, -1, INT32_MAX};
    for (bool smallSummary : {false, true})
        for (int32_t id : ids) {
            SCOPED_TRACE(testing::Message() << id << (smallSummary ? " small summary" : ""));
            auto prepare = [&](ModelHandle *w) {
                if (smallSummary)
                    hc_SummarySetMaxPxSize(&w->labels[0], 100);
            };
            m = warm();
            ASSERT_NE(m, nullptr);
            prepare(m);
            PxRecord *got = nullptr;
            const short pairRc = pb_GetPyxo(m, id, &got, 0);
            if (pairRc == 0 && got != nullptr)
                ASSERT_EQ(pb_StorePyxo(m, id, got, 0), 0);
            const StoreState pair = stateOf(m);
            const std::vector<uint8_t> gotBytes = got != nullptr ? recordBytes(got) : std::vector<uint8_t>();
            ASSERT_EQ(hc_hmModelClose(m), 0);
            const auto pairFiles = snapshot();

            m = warm();
            ASSERT_NE(m, nullptr);
            prepare(m);
            PxRecord *found = reinterpret_cast<PxRecord *>(&m);
            EXPECT_EQ(pb_CheckPyxo(m, id, &found), pairRc);
            EXPECT_EQ(found != nullptr, got != nullptr);
            if (found != nullptr && got != nullptr)
                EXPECT_TRUE(recordBytes(found) == gotBytes);
            EXPECT_TRUE(stateOf(m) == pair);
            ASSERT_EQ(hc_hmModelClose(m), 0);
            EXPECT_TRUE(snapshot() == pairFiles);
        }
}

// The count of the slots that hold a record follows every way a record
// enters or leaves the cache (new agents, fetches, evictions, removals, a
// refused fetch, a failed load, a record stored for an id on disk, growth,
// replacement, close and reopen): it always equals a walk of the slots.
TEST_F(StoreTest, HeldSlotCountEqualsAWalkOfTheSlots)
{
    createEmpty();
    ModelHandle *m = open(HM_OPEN_UPDATE, 5, 2);
    ASSERT_NE(m, nullptr);
    auto expectHeld = [&](int32_t n, const char *when) {
        EXPECT_EQ(m->store->slotsHeld, slotsWithRecord(m->store)) << when;
        EXPECT_EQ(slotsWithRecord(m->store), n) << when;
    };
    // The first agent of the ids asked for that is on disk; 0 when none.
    auto onDisk = [&](std::initializer_list<int32_t> ids) {
        for (int32_t id : ids)
            if (pb_FirstBlock(m->store, id) > 0 && !inCache(m, id))
                return id;
        return 0;
    };
    auto size = [](int32_t id) { return id == 6 ? 3000 : 400; };
    expectHeld(0, "new store");
    for (int32_t id = 1; id <= 9; id++)
        ASSERT_EQ(addAgent(m, size(id)), id);
    expectHeld(5, "eight agents for five slots");
    ASSERT_TRUE(inCache(m, 9));
    ASSERT_EQ(pb_RemovePyxo(m, 9), 0);
    expectHeld(4, "a cached agent removed");
    const int32_t gone = onDisk({2, 3, 4, 5, 6, 7, 8});
    ASSERT_NE(gone, 0);
    ASSERT_EQ(pb_RemovePyxo(m, gone), 0);
    ASSERT_EQ(pb_RemovePyxo(m, 1), 0);
    expectHeld(4, "an agent on disk and a resident one removed");
    const int32_t fetched = onDisk({2, 3, 4, 5, 6, 7, 8});
    ASSERT_NE(fetched, 0);
    EXPECT_TRUE(check(m, fetched, size(fetched)));
    expectHeld(5, "a fetch into the free slot");

    // Every slot pinned: a further fetch is refused and takes none.
    std::vector<std::pair<int32_t, PxRecord *>> pinned;
    for (int p = 0; p < 5; p++) {
        const StoreSlot &slot = m->store->slots[m->store->order[p]];
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetPyxo(m, slot.id, &r, 0), 0);
        pinned.emplace_back(slot.id, r);
    }
    const int32_t refused = onDisk({2, 3, 4, 5, 6, 7, 8});
    ASSERT_NE(refused, 0);
    PxRecord *r = nullptr;
    EXPECT_EQ(pb_GetPyxo(m, refused, &r, 0), -1);
    expectHeld(5, "a refused fetch");
    for (auto &[id, rec] : pinned)
        ASSERT_EQ(pb_StorePyxo(m, id, rec, 0), 0);

    // A record stored for an id on disk while a slot is free takes it.
    int32_t freed = 0;
    for (int32_t id : {2, 3, 4, 5, 7, 8})
        if (freed == 0 && inCache(m, id))
            freed = id;
    const int32_t away = onDisk({2, 3, 4, 5, 6, 7, 8});
    ASSERT_NE(away, 0);
    ASSERT_NE(freed, 0);
    ASSERT_EQ(pb_RemovePyxo(m, freed), 0);
    expectHeld(4, "a slot freed");
    PxRecord *tmp = nullptr;
    ASSERT_EQ(pb_GetNewTmpPyxo(m, &tmp), 0);
    ASSERT_EQ(shapeRecord(m, &tmp, away, size(away)), 0);
    ASSERT_EQ(pb_StorePyxo(m, away, tmp, 1), 0);
    expectHeld(5, "a record stored for an id on disk");

    // Growth moves a record; a replacement copies over one.
    ASSERT_EQ(pb_GetPyxo(m, away, &r, 1), 0);
    ASSERT_EQ(pb_ResizePyxo(m, &r, 60000), 0);
    ASSERT_EQ(pb_StorePyxo(m, away, r, 1), 0);
    expectHeld(5, "a record grown");
    ASSERT_EQ(pb_GetNewTmpPyxo(m, &tmp), 0);
    ASSERT_EQ(shapeRecord(m, &tmp, 6, 3000), 0);
    ASSERT_EQ(pb_ReplacePyxo(m, 6, tmp), 0);
    expectHeld(5, "a record replaced");
    ASSERT_EQ(hc_hmModelClose(m), 0);

    m = open(HM_OPEN_UPDATE, 5, 2);
    ASSERT_NE(m, nullptr);
    expectHeld(0, "reopened");
    int32_t fetchedAgain = 0;
    for (int32_t id : {2, 3, 4, 5, 6, 7, 8})
        if (pb_FirstBlock(m->store, id) != 0) {
            EXPECT_TRUE(check(m, id, size(id))) << id;
            fetchedAgain++;
        }
    ASSERT_GE(fetchedAgain, 3);
    expectHeld(std::min(fetchedAgain, 5), "fetched after the reopen");
    ASSERT_EQ(hc_hmModelClose(m), 0);

    // A load that fails gives its slot back.
    m = open(0, 5, 2);
    ASSERT_NE(m, nullptr);
    const long at6 = PB_DATA_START + (long)(pb_FirstBlock(m->store, 6) - 1) * PB_BLOCK_SIZE;
    ASSERT_EQ(hc_hmModelClose(m), 0);
    std::vector<uint8_t> pyx = readBytes(base + ".pyx");
    put_le32(&pyx[(size_t)at6 + offsetof(PxRecord, id)], 3);
    writeBytes(base + ".pyx", pyx);
    m = open(0, 5, 2);
    ASSERT_NE(m, nullptr);
    int32_t sound = 0;
    for (int32_t id : {2, 3, 4, 5, 7, 8})
        if (sound == 0 && pb_FirstBlock(m->store, id) != 0)
            sound = id;
    ASSERT_NE(sound, 0);
    EXPECT_TRUE(check(m, sound, 400));
    EXPECT_EQ(pb_GetPyxo(m, 6, &r, 0), -1);
    expectHeld(1, "a damaged record not loaded");
    ASSERT_EQ(hc_hmModelClose(m), 0);
}

} // namespace
