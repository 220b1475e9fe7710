// Agent creation and the part update: hc_hmCreatePx, hc_ioUpdatePx, the
// initial values of a record and the appending of child links.
#include "learn_test.h"

// The tests call the creation and update routines on the model m from LearnTest, then read the
// stored state back through record(), labelOf() and idOf(), so a refusal is checked by what it
// leaves behind as well as by its return value. A result of 3 stands apart from the error result
// -1: the name already exists, the part is already written, or editing is switched off.
class PxCreateTest : public LearnTest {};

TEST_F(PxCreateTest, CreateByName)
{
    int32_t id = -1;
    // The name is new to the model, so it gets its own label as main label, with no next label
    // behind it.
    ASSERT_EQ(hc_hmCreatePx(m, "_hc_sysOut_:", &id), 0);
    EXPECT_EQ(id, 1);
    LabelRecord l = labelOf("_hc_sysOut_:");
    EXPECT_EQ(l.pxId, id);
    EXPECT_EQ(l.labelKind, HC_LABEL_CREATED);
    EXPECT_EQ(l.mainLabel, labelNoOf("_hc_sysOut_:"));
    EXPECT_EQ(l.nextLabel, 0);
    RecordCopy r = record(id);
    EXPECT_EQ(r.head.label, labelNoOf("_hc_sysOut_:"));
    EXPECT_EQ(r.head.headMark, 128);
    EXPECT_EQ(r.head.recordCode, 100);
    // 1.0 is the threshold px_SetDefaults gives for HC_DEFAULTS_OTHER; the definition kind would
    // show 100.0. That kind also sets flag6 to 0, so the 1 below depends on the order of the two
    // steps.
    EXPECT_EQ(r.head.exThreshold, 1.0);
    EXPECT_EQ(r.head.flag6, 1); // the flags come after the defaults
    EXPECT_EQ(r.head.flag3, 1);
    EXPECT_EQ(r.head.varOffset, 128);
    EXPECT_EQ(r.head.spare104, 1);

    int32_t again = -1;
    // Creating an existing name is no error: the call returns 3, hands back the id already in use
    // and leaves pxCount alone.
    EXPECT_EQ(hc_hmCreatePx(m, "_hc_sysOut_:", &again), 3);
    EXPECT_EQ(again, id);
    EXPECT_EQ(m->pxCount, 1);
}

TEST_F(PxCreateTest, CreateRefusals)
{
    // The limit is 255 characters: 255 passes, 256 is refused.
    struct Row {
        std::string name;
        short result;
        int code;
    } rows[] = {
        {std::string(255, 'x'), 0, 0},
        {std::string(256, 'x'), -1, HC_ERR_TOO_LONG},
        {"", -1, HC_ERR_EMPTY_NAME},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name.size());
        hc_ResetError();
        // Starting from -1 shows that a refused call itself writes 0 into id.
        int32_t id = -1;
        EXPECT_EQ(hc_hmCreatePx(m, row.name.c_str(), &id), row.result);
        EXPECT_EQ(error().code, row.code);
        if (row.result != 0)
            EXPECT_EQ(id, 0);
        else
            EXPECT_GT(id, 0);
    }
    int32_t id = -1;
    EXPECT_EQ(hc_hmCreatePx(m, nullptr, &id), -1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(hc_hmCreatePx(nullptr, "a", &id), -1);
}

TEST_F(PxCreateTest, DefaultsByKind)
{
    // The record lives on the stack only. Odd values in flag1, id and allocSize show that
    // px_SetDefaults leaves these fields to its caller.
    PxRecord rec{};
    rec.flag1 = 9;
    rec.id = 44;
    rec.allocSize = 2048;
    px_SetDefaults(m, &rec, HC_DEFAULTS_DEFINITION);
    EXPECT_EQ(rec.exThreshold, 100.0);
    EXPECT_EQ(rec.flag6, 1);
    EXPECT_EQ(rec.flag1, 9); // left alone
    EXPECT_EQ(rec.id, 44);
    EXPECT_EQ(rec.allocSize, 2048);
    px_SetDefaults(m, &rec, HC_DEFAULTS_OTHER);
    EXPECT_EQ(rec.exThreshold, 1.0);
    EXPECT_EQ(rec.flag6, 0);
    px_SetDefaultFlags(m, &rec);
    // memcmp covers seven bytes from flag4 on, so the check relies on the flags lying next to each
    // other in this order.
    const uint8_t expected[7] = {1, 0, 1, 1, 1, 0, 1}; // flag4 flag5 flag6 flag7 flag1 flag2 flag3
    EXPECT_EQ(memcmp(&rec.flag4, expected, 7), 0);
    EXPECT_EQ(px_ResetVarPart(m, &rec), 0); // normal layout: nothing
}

TEST_F(PxCreateTest, LargeLayoutVariablePart)
{
    reopen(HM_OPEN_UPDATE | HM_OPEN_LARGE);
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "big", &id), 0);
    RecordCopy r = record(id);
    // The HC_VAR_ offsets count from varOffset, not from the start of the record, so it must be
    // read from the record first.
    long v = r.head.varOffset;
    EXPECT_EQ(r.at<double>(v + HC_VAR_INITIAL_100), 100.0);
    EXPECT_EQ(r.at<double>(v + HC_VAR_MODULATION), 100.0);
    EXPECT_EQ(r.bytes[v + HC_VAR_IP_IN_USE], 1);
    EXPECT_EQ(r.at<double>(v + HC_VAR_EXCITATION), 0.0);
}

TEST_F(PxCreateTest, UpdateRules)
{
    int32_t id = 0, other = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    ASSERT_EQ(hc_hmCreatePx(m, "U", &other), 0);
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_NEZ, "\"A\";"), 0);
    RecordCopy before = record(id);
    // A part can be written once. The second text is dropped before its names are compiled: the
    // record keeps its bytes and no agent B appears.
    EXPECT_EQ(hc_ioUpdatePx(m, id, HC_PART_NEZ, "\"B\";"), 3);
    EXPECT_EQ(record(id).bytes, before.bytes);
    EXPECT_EQ(idOf("B"), 0);

    // The second name lacks its closing quote. The failure must not mark the names as done, or the
    // correct text that follows would get 3 instead of 0.
    EXPECT_EQ(hc_ioUpdatePx(m, id, HC_PART_NAMES, "\"S1\";\"S2"), -1);
    EXPECT_EQ(error().code, HC_ERR_QUOTE);
    EXPECT_EQ(error().detail, HC_PART_NAMES);
    EXPECT_EQ(error().callId, HC_ID_UPDATE_PX);
    hc_ResetError();
    EXPECT_EQ(hc_ioUpdatePx(m, id, HC_PART_NAMES, "\"S1\""), 0);
    EXPECT_EQ(record(id).head.namesDone, HC_NAMES_DONE);
    EXPECT_EQ(hc_ioUpdatePx(m, id, HC_PART_NAMES, "\"S2\""), 3);
    EXPECT_EQ(labelOf("S1").pxId, id);
    EXPECT_EQ(idOf("S2"), 0);

    EXPECT_EQ(hc_ioUpdatePx(m, other, HC_PART_CHILDREN, "\"T\""), -1);
    EXPECT_EQ(error().code, HC_ERR_NO_CHILDREN);
    EXPECT_EQ(record(other).head.childrenDone, 0);
    hc_ResetError();

    before = record(id);
    EXPECT_EQ(hc_ioUpdatePx(m, id, HC_PART_NONE, "\"anything\""), 0);
    EXPECT_EQ(record(id).bytes, before.bytes);

    // The presentation has not been written yet, so the 3 comes from the edit switch and not from
    // the write-once rule.
    m->editEnabled = 0;
    EXPECT_EQ(hc_ioUpdatePx(m, id, HC_PART_PRES, "\"p\""), 3);
    m->editEnabled = 1;

    // No agent has id 99; the store's own code is passed on in the error detail.
    EXPECT_EQ(hc_ioUpdatePx(m, 99, HC_PART_PRES, "\"p\""), -1);
    EXPECT_EQ(error().code, HC_ERR_STORE_REFUSED);
    EXPECT_EQ(error().detail, PB_FREE_ID);
}

TEST_F(PxCreateTest, ChildItems)
{
    int32_t id = 0;
    ASSERT_EQ(hc_hmCreatePx(m, "T", &id), 0);
    int links = m->childLinks;
    // Adding 5 a second time succeeds without a second link, and 0 is refused as an id. Two links
    // remain, at 8 bytes each: 128 + 2 * 8 = 144.
    short r = onRecord(id, [&](PxRecord **rec) {
        short a = io_AddChildItem(m, rec, 5);
        short b = io_AddChildItem(m, rec, 6);
        short c = io_AddChildItem(m, rec, 5);
        short d = io_AddChildItem(m, rec, 0);
        return (short)(a == 0 && b == 0 && c == 0 && d == HC_ERR_RANGE ? 0 : 1);
    });
    EXPECT_EQ(r, 0);
    RecordCopy rec = record(id);
    EXPECT_EQ(rec.children(), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(rec.head.childOffset, 128);
    EXPECT_EQ(rec.head.varOffset, 144);
    EXPECT_EQ(rec.head.usedSize, 144);
    EXPECT_EQ(m->childLinks, links + 2);

    // A list of entries walked for an agent id.
    ASSERT_EQ(hc_ioUpdatePx(m, id, HC_PART_CEZ, "\"A\" \"B\";\"C\";"), 0);
    rec = record(id);
    // base points into the bytes of rec, so rec must not be reassigned while it is in use.
    const char *base = (const char *)rec.bytes.data() + rec.head.cezOffset;
    int32_t entry = -1, item = -1;
    EXPECT_EQ(io_FindEzItem(m, base, 56, rec.head.cezCount, idOf("C"), &entry, &item), 0);
    // The entry of A and B takes 16 + 2 * 8 = 32 bytes, so C's entry starts at 32 and its item at
    // 32 + 16 = 48. The list ends at 56, the length passed in.
    EXPECT_EQ(entry, 32);
    EXPECT_EQ(item, 48);
    EXPECT_EQ(io_FindEzItem(m, base, 56, rec.head.cezCount, 999, &entry, &item), HC_ERR_NOT_FOUND);
}

TEST_F(PxCreateTest, TextRoutines)
{
    char out[32];
    EXPECT_EQ(txt_Find("abcabc", "ca"), 2);
    EXPECT_EQ(txt_Find("ab", "abc"), -1);
    EXPECT_EQ(txt_CountChar("\"a\";\"b", '"'), 3);
    // The number is the index of the last character to copy, not a count: 2 copies three
    // characters.
    EXPECT_EQ(txt_CopyN("abcdef", 2, out), 2);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(txt_CopyN("abcdef", -1, out), -1);
    EXPECT_EQ(txt_Before("key=value", "=", out), 3);
    EXPECT_STREQ(out, "key");
    // With the separator at position 0 there is nothing before it, and out receives the whole
    // text.
    EXPECT_EQ(txt_Before("=value", "=", out), 0);
    EXPECT_STREQ(out, "=value");
    EXPECT_EQ(txt_Before("", "=", out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(dbl_ToInt(74.9), 74);
    // The fraction is cut off towards zero; rounding down would give -3.
    EXPECT_EQ(dbl_ToInt(-2.5), -2);
}
