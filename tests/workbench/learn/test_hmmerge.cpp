// Thresholds and model merge: the occurrence threshold's entry states, the
// setters without outputs, the getters, and merging a second model (open
// for update) that stays byte-identical.
#include <gtest/gtest.h>

#include "learn_test.h"

#include "hcmem.h"
#include "../../support/files.h"

#include <fstream>
#include <iterator>
#include <map>

namespace {

struct MgEntry {
    int kind;
    int32_t coCount;
    uint8_t state;
    std::vector<std::string> names;
    bool operator==(const MgEntry &o) const
    {
        return kind == o.kind && coCount == o.coCount && names == o.names;
    }
};

} // namespace

class HmMergeTest : public LearnTest {
  protected:
    ModelHandle *b = nullptr;
    std::string baseB;

    void TearDown() override
    {
        if (b != nullptr)
            hc_hmModelClose(b);
        b = nullptr;
        LearnTest::TearDown();
    }
    static int32_t mg_id(ModelHandle *model, const char *name)
    {
        int32_t id = 0;
        if (hc_hmCreatePx(model, name, &id) == 3)
            return id;
        return id;
    }
    // Learns times examples of target T (or another) with the observed names.
    static void mg_learn(ModelHandle *model, const std::vector<const char *> &observed, int times,
                         const char *target = "T")
    {
        std::vector<int32_t> targets{mg_id(model, target), 0};
        std::vector<int32_t> obs;
        for (const char *n : observed)
            obs.push_back(mg_id(model, n));
        obs.push_back(0);
        for (int i = 0; i < times; i++)
            ASSERT_EQ(hc_hmAddEx(model, targets.data(), obs.data()), 0);
    }
    std::vector<MgEntry> mg_entries(int32_t id) { return mg_entriesOf(m, id); }
    std::vector<MgEntry> mg_entriesOf(ModelHandle *model, int32_t id)
    {
        RecordCopy r;
        std::swap(m, model);
        r = record(id);
        std::swap(m, model);
        std::vector<MgEntry> out;
        long pos = r.head.nezCount != 0 ? r.head.nezOffset : r.head.cezOffset;
        for (long e = 0; e < (long)r.head.nezCount + r.head.cezCount; e++) {
            PxListEntry h = r.entry(pos);
            MgEntry x{h.listKind, h.coCount, h.entryState, {}};
            for (long k = 0; k < h.itemCount; k++) {
                int32_t item = r.item(pos + HC_PX_ENTRY_HEAD + k * HC_PX_ITEM_SIZE).agentId;
                char name[HC_NAME_LEN] = "";
                hc_ioGetPxName(model, item, name, sizeof name);
                x.names.push_back(name);
            }
            out.push_back(x);
            pos += HC_PX_ENTRY_HEAD + (long)h.itemCount * HC_PX_ITEM_SIZE;
        }
        return out;
    }
    std::map<std::string, std::string> mg_filesOf(const std::string &path)
    {
        std::map<std::string, std::string> out;
        for (const char *ext : {".pyx", ".ind", ".lab", ".ip"})
            out[ext] = test_support::file_bytes(path + ext);
        return out;
    }
};

// A learns {a}x2, B learns {a,b}x3: the merged output holds the Nez entry
// {a} counted 5 and the Cez entry {b} counted 3; B's files, open for update
// during the merge, are the same bytes afterwards.
TEST_F(HmMergeTest, MergeFoldsListsAndLeavesSecondModel)
{
    mg_id(m, "only in A"); // the agents' ids differ between the models
    mg_learn(m, {"a"}, 2);
    baseB = base + "B";
    ASSERT_EQ(hc_hmModelCreate(&b, baseB.c_str(), nullptr), 0);
    mg_learn(b, {"a", "b"}, 3);
    ASSERT_EQ(hc_hmModelClose(b), 0);
    b = nullptr;
    // An open for update and its close rewrite the store's tables once;
    // the files are taken after such a cycle.
    ASSERT_EQ(hc_hmModelOpen(&b, baseB.c_str(), nullptr, HM_OPEN_UPDATE, HM_SESSION_SLOTS, HM_SESSION_RESIDENT),
              0);
    ASSERT_EQ(hc_hmModelClose(b), 0);
    b = nullptr;
    auto before = mg_filesOf(baseB);
    ASSERT_EQ(hc_hmModelOpen(&b, baseB.c_str(), nullptr, HM_OPEN_UPDATE, HM_SESSION_SLOTS, HM_SESSION_RESIDENT),
              0);
    ASSERT_EQ(hc_hmModelMerge(m, b, 1), 0);
    ASSERT_EQ(hc_hmModelClose(b), 0);
    b = nullptr;
    auto after = mg_filesOf(baseB);
    for (const auto &[ext, bytes] : before)
        EXPECT_TRUE(after[ext] == bytes) << ext << " changed";

    std::vector<MgEntry> want{{HC_PX_NEZ, 5, 0, {"a"}}, {HC_PX_CEZ, 3, 0, {"b"}}};
    EXPECT_EQ(mg_entries(idOf("T")), want);
    EXPECT_EQ(record(idOf("T")).head.examples, 5);
    EXPECT_EQ(m->exampleCount, 5);
    EXPECT_EQ(refsProblem(), "");
}

// The same merge the other way round gives the same lists.
TEST_F(HmMergeTest, MergeOtherOrder)
{
    mg_learn(m, {"a", "b"}, 3);
    baseB = base + "B";
    ASSERT_EQ(hc_hmModelCreate(&b, baseB.c_str(), nullptr), 0);
    mg_learn(b, {"a"}, 2);
    ASSERT_EQ(hc_hmModelMerge(m, b, 1), 0);
    std::vector<MgEntry> want{{HC_PX_NEZ, 5, 0, {"a"}}, {HC_PX_CEZ, 3, 0, {"b"}}};
    EXPECT_EQ(mg_entries(idOf("T")), want);
    EXPECT_EQ(refsProblem(), "");
}

// Without the create flag a name missing from the first model stops the
// merge with "Get Only".
TEST_F(HmMergeTest, MergeWithoutCreate)
{
    baseB = base + "B";
    ASSERT_EQ(hc_hmModelCreate(&b, baseB.c_str(), nullptr), 0);
    mg_id(b, "only in B");
    EXPECT_EQ(hc_hmModelMerge(m, b, 0), -1);
    EXPECT_EQ(error().code, HC_ERR_NOT_FOUND);
    hc_ResetError();
    EXPECT_EQ(hc_hmModelMerge(m, nullptr, 1), -1);
    EXPECT_EQ(error().code, HC_ERR_NULL_ARG);
    hc_ResetError();
}

// Occurrence threshold 50 on an output with 10 examples: entries counted 5
// or more are kept (0), the others marked 2. Without outputs nothing is
// stored.
TEST_F(HmMergeTest, Thresholds)
{
    EXPECT_EQ(hc_hmSetOccThr(m, 50), -1);
    hc_ResetError();
    double occ = -1;
    EXPECT_EQ(hc_hmGetOccThr(m, &occ), 0);
    EXPECT_EQ(occ, 0.0);
    mg_learn(m, {"a", "b"}, 6);
    mg_learn(m, {"a"}, 4);
    ASSERT_EQ(hc_hmSetOccThr(m, 50), 0);
    for (const MgEntry &e : mg_entries(idOf("T")))
        EXPECT_EQ(e.state, e.coCount >= 5 ? 0 : 2) << e.coCount;
    ASSERT_EQ(hc_hmSetOccThr(m, 70), 0);
    for (const MgEntry &e : mg_entries(idOf("T")))
        EXPECT_EQ(e.state, e.coCount >= 7 ? 0 : 2) << e.coCount;
    EXPECT_EQ(hc_hmSetNezThr(m, 7), 0);
    int32_t nez = 0;
    EXPECT_EQ(hc_hmGetNezThr(m, &nez), 0);
    EXPECT_EQ(nez, 7);
    EXPECT_EQ(hc_hmSetExcThr(m, 3.5), 0);
    double exc = 0;
    EXPECT_EQ(hc_hmGetExcThr(m, &exc), 0);
    EXPECT_EQ(exc, 3.5);
    EXPECT_EQ(hc_hmGetExcThr(nullptr, &exc), -1);
    EXPECT_EQ(exc, 0.0);
    hc_ResetError();

    // The system output agent without a child: the value is stored and the
    // result is -1 (no output agent gave one).
    ASSERT_EQ(hc_hmResetKnowledge(m, 1), 0);
    ASSERT_NE(m->sysOutId, 0);
    ASSERT_EQ(record(m->sysOutId).head.childCount, 0);
    EXPECT_EQ(hc_hmSetOccThr(m, 30), -1);
    EXPECT_EQ(hc_hmGetOccThr(m, &occ), 0);
    EXPECT_EQ(occ, 30.0);
    EXPECT_EQ(hc_hmSetNezThr(m, 9), -1);
    EXPECT_EQ(hc_hmGetNezThr(m, &nez), 0);
    EXPECT_EQ(nez, 9);
    hc_ResetError();
}

// B into a new, empty model with the create flag: every agent of B comes
// over by name, B's outputs become A's outputs with B's lists (Nez entries
// stay Nez entries) and counts.
TEST_F(HmMergeTest, MergeIntoEmptyModel)
{
    baseB = base + "B";
    ASSERT_EQ(hc_hmModelCreate(&b, baseB.c_str(), nullptr), 0);
    mg_id(b, "never learnt");
    mg_learn(b, {"a", "b"}, 3);
    mg_learn(b, {"a"}, 2);
    mg_learn(b, {"c"}, 4, "U");
    ASSERT_EQ(m->maxPxId, 0);
    ASSERT_EQ(hc_hmModelMerge(m, b, 1), 0);

    for (const char *name : {"never learnt", "a", "b", "c", "T", "U"})
        EXPECT_NE(idOf(name), 0) << name;
    int32_t *ids = nullptr, count = 0;
    ASSERT_EQ(hc_hmGetOutputIdList(m, &ids, &count), 0);
    std::vector<int32_t> outputs(ids, ids + count);
    void *block = ids;
    hcMemFree(&block);
    std::sort(outputs.begin(), outputs.end());
    std::vector<int32_t> want{idOf("T"), idOf("U")};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(outputs, want);
    for (const char *name : {"T", "U"}) {
        int32_t inB = 0;
        ASSERT_EQ(hc_hmGetIdPyx(b, name, &inB), 0);
        EXPECT_EQ(mg_entries(idOf(name)), mg_entriesOf(b, inB)) << name;
        EXPECT_EQ(record(idOf(name)).head.examples, name[0] == 'T' ? 5 : 4) << name;
    }
    std::vector<MgEntry> nezFirst{{HC_PX_NEZ, 5, 0, {"a"}}, {HC_PX_CEZ, 3, 0, {"b"}}};
    EXPECT_EQ(mg_entries(idOf("T")), nezFirst);
    EXPECT_EQ(m->exampleCount, b->exampleCount);
    EXPECT_EQ(refsProblem(), "");
}

// The merged run of an output is built in a buffer grown by 512 bytes: a
// run of 45568 bytes (89 steps) leaves the size warning alone, one item
// more needs a 90th step, 46080 bytes, past 45872, and sets it to 'G'.
TEST_F(HmMergeTest, MergeSizeWarning)
{
    struct {
        int entries, items, extra; // extra items in the first entry
        uint8_t warning;
    } cases[] = {{1, 1, 0, 0}, {64, 87, 0, 0}, {64, 87, 1, HC_SIZE_WARNING}};
    // 64 x (16 + 87 x 8) = 45568.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " x " + std::to_string(c.items) + " + " + std::to_string(c.extra));
        std::string at = dir + "/w" + std::to_string(c.entries) + "_" + std::to_string(c.extra);
        ModelHandle *a = nullptr, *src = nullptr;
        ASSERT_EQ(hc_hmModelCreate(&a, (at + "A").c_str(), nullptr), 0);
        ASSERT_EQ(hc_hmModelCreate(&src, (at + "B").c_str(), nullptr), 0);
        std::string text;
        for (int e = 0; e < c.entries; e++) {
            for (int k = 0; k < c.items + (e == 0 ? c.extra : 0); k++)
                text += "\"x" + std::to_string(k) + "\" ";
            text += "->1; ";
        }
        int32_t t = mg_id(src, "T");
        ASSERT_EQ(hc_ioUpdatePx(src, t, HC_PART_CEZ, text.c_str()), 0);
        PxRecord *r = nullptr;
        ASSERT_EQ(pb_GetPyxo(src, t, &r, 1), 0);
        r->examples = 1;
        ASSERT_EQ(pb_StorePyxo(src, t, r, 1), 0);
        ASSERT_EQ(hm_AttachOutput(src, t), 0);
        ASSERT_EQ(hc_hmModelMerge(a, src, 1), 0);
        ModelSummary sum;
        hc_SummaryFromLabel(&a->labels[0], &sum);
        EXPECT_EQ(sum.sizeWarning, c.warning);
        int32_t merged = 0;
        ASSERT_EQ(hc_hmGetIdPyx(a, "T", &merged), 0);
        PxRecord *ta = nullptr;
        ASSERT_EQ(pb_GetPyxo(a, merged, &ta, 0), 0);
        EXPECT_EQ(ta->cezCount, c.entries);
        EXPECT_EQ(ta->cezItemCount, c.entries * c.items + c.extra);
        pb_StorePyxo(a, merged, ta, 0);
        EXPECT_EQ(hc_hmModelClose(src), 0);
        EXPECT_EQ(hc_hmModelClose(a), 0);
    }
}
