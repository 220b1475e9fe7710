// Agent destroy and reference purge: io_DestroyPx, px_DetachChild,
// px_RemoveChildItem, px_PurgeEntries and px_PurgeLearned, each followed by
// the reference invariant check of the whole model.
#include "learn_test.h"

namespace {

// Returns the agent ids of each list entry, nez entries first. It walks both lists in one pass,
// which relies on the cez list following directly after the nez list; without nez entries it
// starts at cezOffset. With no entries at all the loop does not run and the offset is not used.
std::vector<std::vector<int32_t>> pd_items(const RecordCopy &r)
{
    std::vector<std::vector<int32_t>> out;
    long pos = r.head.nezCount != 0 ? r.head.nezOffset : r.head.cezOffset;
    for (long e = 0; e < (long)r.head.nezCount + r.head.cezCount; e++) {
        PxListEntry h = r.entry(pos);
        std::vector<int32_t> ids;
        for (long k = 0; k < h.itemCount; k++)
            ids.push_back(r.item(pos + HC_PX_ENTRY_HEAD + k * HC_PX_ITEM_SIZE).agentId);
        out.push_back(ids);
        // Entries vary in length, so the next one is found from this one's item count: with a
        // 16-byte head and 8-byte items, two items move pos on by 32.
        pos += HC_PX_ENTRY_HEAD + (long)h.itemCount * HC_PX_ITEM_SIZE;
    }
    return out;
}

} // namespace

class PxDestroyTest : public LearnTest {
  protected:
    // Makes the named agent if needed and writes its lists, returning its id or 0 on failure.
    // Names in the lists become agents too, which is why tests can fetch them with idOf
    // afterwards. Each list can be given once per agent: a second hc_ioUpdatePx for the same part
    // returns 3, which counts as failure here.
    int32_t pd_make(const char *name, const char *nez = nullptr, const char *cez = nullptr)
    {
        // Looked up first because hc_hmCreatePx returns 3 for an existing name, which the next
        // test would take for a failure.
        int32_t id = idOf(name);
        if (id == 0 && hc_hmCreatePx(m, name, &id) != 0)
            return 0;
        if (nez != nullptr && hc_ioUpdatePx(m, id, HC_PART_NEZ, nez) != 0)
            return 0;
        if (cez != nullptr && hc_ioUpdatePx(m, id, HC_PART_CEZ, cez) != 0)
            return 0;
        return id;
    }
};

TEST_F(PxDestroyTest, EntryNamingTheAgentGoesWithIt)
{
    // P names D and Q in one nez entry and R in a cez entry.
    int32_t P = pd_make("P", "\"D\" \"Q\";", "\"R\";");
    int32_t D = idOf("D"), Q = idOf("Q"), R = idOf("R");
    ASSERT_GT(P, 0);
    // A presentation and a synonym give D more to clean up than its plain record.
    ASSERT_EQ(hc_ioUpdatePx(m, D, HC_PART_PRES, "\"presented\""), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, D, HC_PART_NAMES, "\"D2\""), 0);
    EXPECT_EQ(refsProblem(), "");
    ASSERT_EQ(io_DestroyPx(m, D), 0);
    EXPECT_EQ(refsProblem(), "");
    RecordCopy p = record(P);
    // The whole entry goes, not just D's item, so Q loses P as a child although Q itself stays.
    // The cez list then moves up to 128, where the nez list began.
    EXPECT_EQ(pd_items(p), (std::vector<std::vector<int32_t>>{{R}}));
    EXPECT_EQ(p.head.nezCount, 0);
    EXPECT_EQ(p.head.nezOffset, 0);
    EXPECT_EQ(p.head.cezOffset, 128);
    EXPECT_TRUE(record(Q).children().empty());
    EXPECT_EQ(record(R).children(), (std::vector<int32_t>{P}));
    EXPECT_EQ(idOf("D"), 0);
    EXPECT_EQ(idOf("D2"), 0);
    PxRecord *gone = nullptr;
    EXPECT_EQ(pb_GetPyxo(m, D, &gone, 0), PB_FREE_ID);

    // The agent's own lists: the agents they name lose it as a child.
    ASSERT_EQ(io_DestroyPx(m, P), 0);
    EXPECT_TRUE(record(R).children().empty());
    EXPECT_EQ(refsProblem(), "");
    // Reopening repeats the check on what was written to the files.
    reopen(HM_OPEN_UPDATE);
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(PxDestroyTest, NamedTwiceAndNamingItself)
{
    // D stands in both lists. Both its entries must go, and R's place with them, which leaves the
    // entry of S alone.
    int32_t P = pd_make("P", "\"D\";", "\"D\" \"R\";\"S\";");
    int32_t D = idOf("D"), S = idOf("S");
    // Self is its own child, so destroying it means removing references that lie in the very
    // record being destroyed.
    int32_t self = pd_make("Self", "\"Self\" \"S\";");
    EXPECT_EQ(refsProblem(), "");
    ASSERT_EQ(io_DestroyPx(m, D), 0);
    EXPECT_EQ(pd_items(record(P)), (std::vector<std::vector<int32_t>>{{S}}));
    EXPECT_EQ(refsProblem(), "");
    ASSERT_EQ(io_DestroyPx(m, self), 0);
    EXPECT_EQ(record(S).children(), (std::vector<int32_t>{P}));
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(PxDestroyTest, GenericConceptLeavesPlainAgents)
{
    int32_t G = pd_make("G"), I = pd_make("G..one"), J = pd_make("other");
    PxParam gp{}, ip{};
    ASSERT_EQ(hc_ioGetPxParam(m, G, &gp), 0);
    gp.type = 1;
    ASSERT_EQ(hc_ioSetPxParam(m, G, &gp, HC_PXP_TYPE), 0);
    // Type and gcId are written straight into the record, so the instance exists without a save
    // against its concept.
    ASSERT_EQ(onRecord(I, [&](PxRecord **r) {
                  (*r)->type = 2;
                  (*r)->gcId = G;
                  return (short)0;
              }),
              0);
    // An instance of another concept: the destroy must compare gcId and not reset every record of
    // type 2.
    ASSERT_EQ(onRecord(J, [&](PxRecord **r) {
                  (*r)->type = 2;
                  (*r)->gcId = 77;
                  return (short)0;
              }),
              0);
    (void)ip;
    ASSERT_EQ(io_DestroyPx(m, G), 0);
    EXPECT_EQ(record(I).head.type, 0);
    EXPECT_EQ(record(J).head.type, 2);
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(PxDestroyTest, LearntOutputAndTheSystemOutputAgent)
{
    int32_t X = pd_make("X"), a = pd_make("a"), b = pd_make("b");
    // Both id lists end with 0.
    int32_t t[] = {X, 0}, o[] = {a, b, 0};
    ASSERT_EQ(hc_hmAddEx(m, t, o), 0);
    ASSERT_EQ(m->outputCount, 1);
    ASSERT_EQ(io_DestroyPx(m, a), 0);
    EXPECT_EQ(pd_items(record(X)), (std::vector<std::vector<int32_t>>{}));
    EXPECT_TRUE(record(b).children().empty()); // b was named only by the dropped entry
    EXPECT_EQ(refsProblem(), "");
    // Destroying a learnt output also has to lower outputCount and unlink it from the system
    // output agent.
    ASSERT_EQ(io_DestroyPx(m, X), 0);
    EXPECT_EQ(m->outputCount, 0);
    EXPECT_TRUE(record(m->sysOutId).children().empty());
    EXPECT_EQ(refsProblem(), "");
    // The model must forget the id as well, or sysOutId would name a freed agent.
    ASSERT_EQ(io_DestroyPx(m, m->sysOutId), 0);
    EXPECT_EQ(m->sysOutId, 0);
    EXPECT_EQ(refsProblem(), "");

    hc_ResetError();
    // X is already gone, so the store refuses the id.
    EXPECT_EQ(io_DestroyPx(m, X), -1);
    EXPECT_EQ(error().code, HC_ERR_STORE_REFUSED);
    EXPECT_EQ(error().callId, HC_ID_DESTROY_PX);
}

TEST_F(PxDestroyTest, ChildItemsAndDetach)
{
    int32_t P = pd_make("P", "\"A\";\"B\";");
    int32_t A = idOf("A");
    RecordCopy before = record(A);
    // A child that is not in the list is reported and the record keeps its bytes.
    short r = onRecord(A, [&](PxRecord **rec) { return px_RemoveChildItem(m, *rec, 999); });
    EXPECT_EQ(r, HC_ERR_NOT_FOUND);
    EXPECT_EQ(record(A).bytes, before.bytes);
    EXPECT_EQ(px_DetachChild(m, A, 999), HC_ERR_NOT_FOUND);
    int links = m->childLinks;
    // P was the only child, so the list disappears and the record shrinks back to its 128-byte
    // head. Only A's side changes: P's nez entry goes on naming A.
    EXPECT_EQ(px_DetachChild(m, A, P), 0);
    EXPECT_TRUE(record(A).children().empty());
    EXPECT_EQ(record(A).head.varOffset, 128);
    EXPECT_EQ(record(A).head.usedSize, 128);
    EXPECT_EQ(m->childLinks, links - 1);
    // An unknown agent gives -1, unlike an unknown child of an existing agent, which gives
    // HC_ERR_NOT_FOUND.
    EXPECT_EQ(px_DetachChild(m, 999, P), -1);
}

TEST_F(PxDestroyTest, PurgeEntriesAndLearned)
{
    int32_t P = pd_make("P", "\"A\" \"B\";", "\"C\";\"A\";");
    ASSERT_EQ(hc_ioUpdatePx(m, P, HC_PART_PRES, "\"abcde\""), 0);
    int32_t A = idOf("A"), B = idOf("B"), C = idOf("C");
    // A stands in the first nez entry and the second cez entry. Both are dropped, and B, named
    // beside A, loses P as a child.
    ASSERT_EQ(onRecord(P, [&](PxRecord **rec) { return px_PurgeEntries(m, *rec, A); }), 0);
    RecordCopy p = record(P);
    EXPECT_EQ(pd_items(p), (std::vector<std::vector<int32_t>>{{C}}));
    EXPECT_EQ(p.head.nezOffset, 0);
    // The five characters of the presentation take 8 bytes after the head, so the list starts at
    // 136.
    EXPECT_EQ(p.head.cezOffset, 128 + 8);
    EXPECT_TRUE(record(B).children().empty());
    // A keeps P as a child: purging the entries does not touch the agent
    // that went (its destroy does).
    EXPECT_EQ(record(A).children(), (std::vector<int32_t>{P}));
    // The test removes the link left on A by hand; until then A would have a child that no longer
    // names it.
    ASSERT_EQ(px_DetachChild(m, A, P), 0);
    EXPECT_EQ(refsProblem(), "");

    // Learned children and entries naming learned agents go.
    int32_t K1 = pd_make("K1", "\"Q\";"), K2 = pd_make("K2", "\"Q\";"), K3 = pd_make("K3", "\"Q\";");
    int32_t Q = idOf("Q");
    ASSERT_EQ(hc_ioUpdatePx(m, Q, HC_PART_CEZ, "\"L\";\"N\";"), 0);
    int32_t L = idOf("L");
    for (int32_t id : {K1, K2, L})
        ASSERT_EQ(onRecord(id, [](PxRecord **rec) {
                      (*rec)->occurrences = 1;
                      return (short)0;
                  }),
                  0);
    // The children stand in the order in which the agents naming Q were made.
    ASSERT_EQ(record(Q).children(), (std::vector<int32_t>{K1, K2, K3}));
    // An occurrence count of 1 makes K1, K2 and L count as learned. The purge drops K1 and K2 as
    // children and the entry of L, while K3 and N stay.
    ASSERT_EQ(onRecord(Q, [&](PxRecord **rec) { return px_PurgeLearned(m, *rec); }), 0);
    RecordCopy q = record(Q);
    EXPECT_EQ(q.children(), (std::vector<int32_t>{K3}));
    EXPECT_EQ(pd_items(q), (std::vector<std::vector<int32_t>>{{idOf("N")}}));
    EXPECT_TRUE(record(L).children().empty());
    EXPECT_EQ(refsProblem(), "");
}

TEST_F(PxDestroyTest, EntryHelpers)
{
    int32_t P = pd_make("P", nullptr, "\"A\" \"B\";\"A\";");
    RecordCopy p = record(P);
    const char *base = (const char *)p.bytes.data() + p.head.cezOffset;
    int32_t n = -1;
    // Two entries are searched and A is found in both; the count comes back as the result and in
    // n.
    EXPECT_EQ(ez_CountItem(m, idOf("A"), base, 2, &n), 2);
    EXPECT_EQ(n, 2);
    char found = -1;
    int32_t at = -1;
    int16_t count = -1;
    EXPECT_EQ(ez_EntryHasItem(m, base, idOf("B"), &found, &at, &count), 0);
    EXPECT_EQ(found, 1);
    // The offset counts from the start of the entry: 16 for its head plus 8 for A's item.
    EXPECT_EQ(at, 24);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ez_EntryHasItem(m, base + 32, idOf("B"), &found, &at, &count), HC_ERR_NOT_FOUND);
    EXPECT_EQ(found, 0);
    // The item count is filled in even when the agent is not found.
    EXPECT_EQ(count, 1);
}
