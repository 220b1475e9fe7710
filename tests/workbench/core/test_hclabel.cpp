// Tests of the label file, its table and one-record cache, new label numbers,
// the internal-process source file, the summary in label 0, and the two
// label-level operations of the name index.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hcbtree.h"
#include "hcerror.h"
#include "hclabel.h"
#include "sys_deps.h"
#include "../../scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Opens the path on its own stream, apart from the handles held by the model, so a test has to
// call flush() first for its writes to show up here. A file that cannot be opened gives an empty
// vector, which is why callers assert the size before they index into it.
Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts from an all-zero record, so the bytes after the name's NUL and the unused bytes are zero.
// The tests that compare whole records with memcmp depend on this, because stored labels have
// those bytes zeroed. A name too long for the field is cut by snprintf.
LabelRecord makeLabel(const char *name, int32_t px, int32_t main, int32_t next, int32_t kind)
{
    LabelRecord r{};
    snprintf(r.name, sizeof r.name, "%s", name);
    r.pxId = px;
    r.mainLabel = main;
    r.nextLabel = next;
    r.labelKind = kind;
    return r;
}

// A model handle with its label table, ".lab", ".ip" and ".ind" files in a
// fresh directory.
class LabelTest : public ::testing::Test {
  protected:
    std::unique_ptr<ModelHandle> model{new ModelHandle()};
    // Storage for the labels kept in memory. In these tests numbers up to 141 live here, while 142
    // and above go through the label file and the one-record cache.
    std::vector<LabelRecord> table = std::vector<LabelRecord>(HC_LABEL_TABLE_SLOTS);
    ScratchDir scratch{"hclabel"};
    std::string dir, lab, ip, ind;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        lab = dir + "/m.lab";
        ip = dir + "/m.ip";
        ind = dir + "/m.ind";
        // The handle works directly on this vector's storage, so tests can set up or inspect a
        // slot through table[n] without a call. The vector must not be resized while the model is
        // in use, or this pointer would dangle.
        model->labels = table.data();
        const uint32_t rw = SYS_DEPS_FIO_CREATE | SYS_DEPS_FIO_READWRITE;
        ASSERT_EQ(sys_deps_fio_Create(&model->labFile, lab.c_str(), rw), 0);
        ASSERT_EQ(sys_deps_fio_Create(&model->ipFile, ip.c_str(), rw), 0);
        ASSERT_EQ(btree_create(&model->nameIndex, ind.c_str()), 0);
        // Clears anything recorded during setup, so a test that expects code 0 sees the effect of
        // its own calls alone.
        hc_ResetError();
    }
    // Runs even when an assertion in SetUp failed, so each handle is tested for null before it is
    // closed. The files are closed before the directory that holds them is removed.
    void TearDown() override
    {
        flush();
        if (model->labFile)
            sys_deps_fio_Close(model->labFile);
        if (model->ipFile)
            sys_deps_fio_Close(model->ipFile);
        if (model->nameIndex)
            btree_close(model->nameIndex);
        scratch.Remove();
    }
    void flush()
    {
        if (model->labFile)
            sys_deps_fio_Flush(model->labFile);
        if (model->ipFile)
            sys_deps_fio_Flush(model->ipFile);
    }
    // Returns the pair as code first, then call id, the reverse of the order in which
    // hc_GetErrCode fills its arguments. Tests therefore read the code from .first.
    std::pair<int16_t, int16_t> error()
    {
        int16_t id = 0, code = 0;
        hc_GetErrCode(&id, &code);
        return {code, id};
    }
    // Changes a name in the file behind the model's back, so a test can tell a cached record from
    // one read again. Opening with both in and out keeps the existing contents; out alone would
    // truncate the file. The name is the first field, so record n's name starts at n *
    // HC_LABEL_SIZE, and bytes after the new NUL keep their old values.
    void putName(const std::string &path, int32_t n, const char *name)
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp((std::streamoff)n * HC_LABEL_SIZE);
        f.write(name, (std::streamsize)strlen(name) + 1);
    }
};

TEST_F(LabelTest, LabelBytesFollowTheLayout)
{
    LabelRecord r = makeLabel("abc", 0x01020304, 5, 6, 19);
    r.unused[7] = 0xEE;
    uint8_t b[HC_LABEL_SIZE];
    hc_LabelToBytes(&r, b);
    EXPECT_EQ(std::string((char *)b), "abc");
    // The four integers follow the 256-byte name, low byte first: 0x01020304 is stored as 04 03 02
    // 01. They fill bytes 256 to 271, so the eight unused bytes are 272 to 279 and unused[7] is
    // the last of them.
    const uint8_t tail[] = {0x04, 0x03, 0x02, 0x01, 5, 0, 0, 0, 6, 0, 0, 0, 19, 0, 0, 0};
    EXPECT_EQ(memcmp(b + 256, tail, sizeof tail), 0);
    EXPECT_EQ(b[279], 0xEE);
    LabelRecord back;
    hc_LabelFromBytes(b, &back);
    EXPECT_EQ(memcmp(&back, &r, sizeof r), 0);
    init_label(&back);
    EXPECT_EQ(back.name[0], '\0');
    EXPECT_EQ(back.pxId | back.mainLabel | back.nextLabel | back.labelKind, 0);
}

TEST_F(LabelTest, SummaryTakesBytesZeroToSeventyNineOfLabelZero)
{
    ModelSummary s{};
    s.maxPxId = 7;
    // Four different byte values, so a swapped byte order or a shifted offset shows up in the
    // comparison below.
    s.pxCount = 0x0A0B0C0D;
    s.ipCount = 3;
    s.statusByte = 2;
    s.sizeWarning = 1;
    s.nezThreshold = 50;
    s.occThreshold = 0.5;
    s.dscThreshold = -2.0;
    s.memoryBudget2 = 0x11223344;
    LabelRecord r0{};
    r0.nextLabel = 99; // free-label head, untouched
    hc_SummaryToLabel(&s, &r0);
    const uint8_t *b = (const uint8_t *)r0.name;
    EXPECT_EQ(b[0], 7);
    const uint8_t px[] = {0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(memcmp(b + 4, px, 4), 0);
    EXPECT_EQ(b[24], 3);
    EXPECT_EQ(b[28], 2);
    EXPECT_EQ(b[29], 1);
    EXPECT_EQ(b[32], 50);
    // 0.5 as an IEEE double is 0x3FE0000000000000, so with the low byte first its non-zero bytes
    // E0 3F come last. In the same way -2.0, 0xC000000000000000, ends in 00 C0.
    const uint8_t half[] = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    EXPECT_EQ(memcmp(b + 40, half, 8), 0);
    const uint8_t minusTwo[] = {0, 0, 0, 0, 0, 0, 0x00, 0xC0};
    EXPECT_EQ(memcmp(b + 56, minusTwo, 8), 0);
    const uint8_t budget[] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(memcmp(b + 76, budget, 4), 0);
    EXPECT_EQ(r0.nextLabel, 99);
    ModelSummary back;
    hc_SummaryFromLabel(&r0, &back);
    EXPECT_EQ(memcmp(&back, &s, sizeof s), 0);
}

TEST_F(LabelTest, TableLabelsStayInMemory)
{
    LabelRecord in = makeLabel("five", 3, 5, 0, 30), out{};
    EXPECT_EQ(ecrire_label(model.get(), &in, 5), 0);
    EXPECT_EQ(lire_label(model.get(), &out, 5), 0);
    EXPECT_STREQ(out.name, "five");
    EXPECT_EQ(out.labelKind, 30);
    EXPECT_EQ(ecrire_label(model.get(), &in, 141), 0);
    flush();
    EXPECT_EQ(std::filesystem::file_size(lab), 0u);
    // Label 0 holds the summary and the free-chain head, so the single-label calls refuse it, as
    // they do negative numbers. The refusal is the return value -1 alone; no error is recorded.
    EXPECT_EQ(lire_label(model.get(), &out, 0), -1);
    EXPECT_EQ(ecrire_label(model.get(), &in, -3), -1);
    EXPECT_EQ(error().first, 0);
}

TEST_F(LabelTest, LabelAboveTheTableIsReadOnceThenServedFromItsSlot)
{
    std::vector<LabelRecord> recs = {makeLabel("first", 1, 142, 0, 19), makeLabel("other", 2, 143, 0, 19)};
    ASSERT_EQ(ecrire_dk_label(model.get(), recs.data(), 142, 2), 0);
    flush();
    LabelRecord out{};
    ASSERT_EQ(lire_label(model.get(), &out, 142), 0);
    EXPECT_STREQ(out.name, "first");
    // The file now says "second" while the cache slot still holds "first", so the next read shows
    // which of the two was used.
    putName(lab, 142, "second");
    ASSERT_EQ(lire_label(model.get(), &out, 142), 0);
    EXPECT_STREQ(out.name, "first"); // the slot, not the file
    // There is a single cache slot, so reading 143 pushes 142 out and the read after it has to go
    // back to the file, where it finds "second".
    ASSERT_EQ(lire_label(model.get(), &out, 143), 0);
    ASSERT_EQ(lire_label(model.get(), &out, 142), 0);
    EXPECT_STREQ(out.name, "second");
    EXPECT_EQ(model->cachedLabel, 142);
}

TEST_F(LabelTest, WrittenLabelAboveTheTableGoesThroughToTheFile)
{
    LabelRecord in = makeLabel("two hundred", 9, 200, 0, 28), out{};
    ASSERT_EQ(ecrire_label(model.get(), &in, 200), 0);
    EXPECT_EQ(model->cachedLabel, 200);
    // Writing label 200 extended the file, and the records skipped over read as zeros. This read
    // also evicts 200 from the slot, so the next read of 200 proves that the write reached the
    // file.
    ASSERT_EQ(lire_label(model.get(), &out, 150), 0); // a hole of zeros
    EXPECT_STREQ(out.name, "");
    EXPECT_EQ(model->cachedLabel, 150);
    ASSERT_EQ(lire_label(model.get(), &out, 200), 0);
    EXPECT_STREQ(out.name, "two hundred");
    EXPECT_EQ(out.pxId, 9);
    flush();
    Bytes b = readFile(lab);
    // Record 0 has a place in the file too, so a highest label of 200 means 201 records.
    ASSERT_EQ(b.size(), 201u * HC_LABEL_SIZE);
    EXPECT_STREQ((const char *)&b[200 * HC_LABEL_SIZE], "two hundred");
    EXPECT_EQ(b[200 * HC_LABEL_SIZE + 256], 9);

    // Past the end: -1 with nothing recorded.
    EXPECT_EQ(lire_label(model.get(), &out, 500), -1);
    EXPECT_EQ(error().first, 0);
}

TEST_F(LabelTest, NameWithoutItsEndIsCutWhenRead)
{
    LabelRecord in = makeLabel("x", 1, 1, 0, 0), out{};
    ASSERT_EQ(ecrire_label(model.get(), &in, 160), 0);
    flush();
    {
        std::fstream f(lab, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(160 * HC_LABEL_SIZE);
        // Fills all 256 bytes of the name, leaving no NUL in the field. The reader has to force
        // one into the last byte, which leaves 255 characters.
        std::string full(256, 'n');
        f.write(full.data(), 256);
    }
    ASSERT_EQ(lire_label(model.get(), &out, 161), -1); // beyond the file
    // The write above left label 160 in the cache slot. Setting the number to 0, which lire_label
    // never serves, marks the slot as empty so that the read goes to the altered file.
    model->cachedLabel = 0;
    ASSERT_EQ(lire_label(model.get(), &out, 160), 0);
    EXPECT_EQ(strlen(out.name), 255u);
}

TEST_F(LabelTest, SeveralRecordsMoveBetweenFileAndMemory)
{
    std::vector<LabelRecord> recs = {makeLabel("", 0, 0, 4, 0), makeLabel("a", 1, 1, 0, 19),
                                     makeLabel("b", 2, 2, 0, 19)};
    // A count of zero is refused for writing and, further down, for reading; it is not treated as
    // an empty success.
    EXPECT_EQ(ecrire_dk_label(model.get(), recs.data(), 0, 0), -1);
    ASSERT_EQ(ecrire_dk_label(model.get(), recs.data(), 0, 3), 0);
    std::vector<LabelRecord> back(3);
    ASSERT_EQ(lire_dk_label(model.get(), back.data(), 0, 3), 0);
    EXPECT_EQ(memcmp(back.data(), recs.data(), 3 * sizeof(LabelRecord)), 0);
    // Records 0 to 2 exist, so a run of two from 2 would need record 3. A partly satisfied read
    // counts as a failure.
    EXPECT_EQ(lire_dk_label(model.get(), back.data(), 2, 2), -1); // only one left
    EXPECT_EQ(lire_dk_label(model.get(), back.data(), 0, 0), -1);

    // A run longer than the module's chunks.
    std::vector<LabelRecord> many(700), again(700);
    for (int i = 0; i < 700; i++)
        many[i] = makeLabel(("label " + std::to_string(i)).c_str(), i, i, i + 1, 19);
    // The run starts at record 3 and covers 3 to 702, which gives the 703 records checked at the
    // end. Distinct names and numbers reveal a chunk that was repeated, skipped or misplaced.
    ASSERT_EQ(ecrire_dk_label(model.get(), many.data(), 3, 700), 0);
    ASSERT_EQ(lire_dk_label(model.get(), again.data(), 3, 700), 0);
    EXPECT_EQ(memcmp(again.data(), many.data(), 700 * sizeof(LabelRecord)), 0);
    flush();
    EXPECT_EQ(std::filesystem::file_size(lab), 703u * HC_LABEL_SIZE);
}

// Bytes after a name's NUL and the unused bytes of a label are written as
// zeros whatever the memory held there (a record filled through init_label
// and a name copy need not have cleared them); record 0, the summary, is
// written as it is.
TEST_F(LabelTest, LabelsAreWrittenWithZerosAfterTheName)
{
    // First checks that init_label clears the whole name and the unused bytes, then fills the
    // record with 0xCC again and sets just the name up to its NUL and the four integers. What it
    // returns has 0xCC in the name's tail and in the unused bytes, which the write calls must turn
    // into zeros.
    auto dirty = [](const char *name) {
        LabelRecord r;
        memset(&r, 0xCC, sizeof r);
        init_label(&r);
        EXPECT_EQ(std::string(r.name, sizeof r.name), std::string(sizeof r.name, '\0'));
        EXPECT_EQ(r.unused[0] | r.unused[7], 0);
        memset(&r, 0xCC, sizeof r);
        memcpy(r.name, name, strlen(name) + 1);
        r.pxId = 1;
        r.mainLabel = 2;
        r.nextLabel = 0;
        r.labelKind = 19;
        return r;
    };
    // Compares all HC_NAME_LEN bytes of the name, not just the text up to the NUL, so leftover
    // bytes in the tail are caught. Byte 256 is the low byte of pxId, which dirty() sets to 1; it
    // shows that the zeroing stopped at the end of the name.
    auto clean = [](const Bytes &file, int32_t n, const char *name) {
        const uint8_t *b = &file[(size_t)n * HC_LABEL_SIZE];
        std::string want(name);
        want.resize(HC_NAME_LEN, '\0');
        EXPECT_EQ(std::string((const char *)b, HC_NAME_LEN), want) << "label " << n;
        EXPECT_EQ(Bytes(b + 272, b + 280), Bytes(8, 0)) << "label " << n;
        EXPECT_EQ(b[256], 1) << "label " << n;
    };
    LabelRecord above = dirty("above the table"), slot{};
    ASSERT_EQ(ecrire_label(model.get(), &above, 200), 0);
    ASSERT_EQ(lire_label(model.get(), &slot, 200), 0);
    EXPECT_EQ(slot.name[20], '\0'); // the cached copy is the written one
    LabelRecord inTable = dirty("in the table");
    ASSERT_EQ(ecrire_label(model.get(), &inTable, 7), 0);
    // Labels kept in memory are cleaned as they enter the table, not later when the table is
    // written out. "in the table" has 12 characters, so byte 100 lies well inside the tail.
    EXPECT_EQ(table[7].name[100], '\0');
    EXPECT_EQ(table[7].unused[3], 0);

    std::vector<LabelRecord> run = {dirty("summary"), dirty("one"), dirty("two")};
    ASSERT_EQ(ecrire_dk_label(model.get(), run.data(), 0, 3), 0);
    flush();
    Bytes b = readFile(lab);
    // Writing records 0 to 2 after record 200 leaves the file's length at 201 records.
    ASSERT_EQ(b.size(), 201u * HC_LABEL_SIZE);
    clean(b, 1, "one");
    clean(b, 2, "two");
    clean(b, 200, "above the table");
    // Record 0 keeps every byte: the summary is binary.
    uint8_t raw[HC_LABEL_SIZE];
    // run[0] still holds its 0xCC bytes, and hc_LabelToBytes copies them unchanged, so this is the
    // exact image expected for record 0.
    hc_LabelToBytes(&run[0], raw);
    EXPECT_EQ(memcmp(b.data(), raw, HC_LABEL_SIZE), 0);
    EXPECT_EQ(b[100], 0xCC);
}

TEST_F(LabelTest, NewLabelsComeFromTheFreeChainThenAfterMaxLabel)
{
    model->maxLabel = 10;
    // Builds the free chain 0 -> 3 -> 7 -> 0. Slot 0 holds the head, each free label's nextLabel
    // names the following one, and 0 ends the chain. Taking 3 moves the head to 7, and taking 7
    // leaves it at 0. With the chain empty, the third call returns maxLabel + 1, which is 11, and
    // raises maxLabel to match.
    table[0].nextLabel = 3;
    table[3].nextLabel = 7;
    table[7].nextLabel = 0;
    int32_t n = 0;
    ASSERT_EQ(hc_NewLabel(model.get(), &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(table[0].nextLabel, 7);
    ASSERT_EQ(hc_NewLabel(model.get(), &n), 0);
    EXPECT_EQ(n, 7);
    ASSERT_EQ(hc_NewLabel(model.get(), &n), 0);
    EXPECT_EQ(n, 11);
    EXPECT_EQ(model->maxLabel, 11);
    // Taking a free label requires reading it to learn the next head. Label 900 lies above the
    // table and the file is empty, so that read fails, and here, unlike in lire_label alone, an
    // error is recorded.
    table[0].nextLabel = 900; // not in the file
    EXPECT_EQ(hc_NewLabel(model.get(), &n), -1);
    EXPECT_EQ(error().first, HC_ERR_READ);
    // A negative highest label never gives a number below 1.
    hc_ResetError();
    table[0].nextLabel = 0;
    // -3 + 1 would give -2, which is not a usable label number. The call reports a range error and
    // leaves maxLabel as it was.
    model->maxLabel = -3;
    EXPECT_EQ(hc_NewLabel(model.get(), &n), -1);
    EXPECT_EQ(error().first, HC_ERR_RANGE);
    EXPECT_EQ(model->maxLabel, -3);
}

TEST_F(LabelTest, InternalProcessRecordsAreTextPaddedWithZeros)
{
    // Record number 0 and a null text are both accepted as nothing to do: the calls return 0 and
    // the file stays empty.
    EXPECT_EQ(ecrire_ip_source(model.get(), 0, "ignored"), 0);
    EXPECT_EQ(ecrire_ip_source(model.get(), 1, nullptr), 0);
    flush();
    EXPECT_EQ(std::filesystem::file_size(ip), 0u);

    // A caller's text shorter than a record is read only up to its end.
    std::unique_ptr<char[]> shortText(new char[4]);
    memcpy(shortText.get(), "abc", 4);
    ASSERT_EQ(ajout_ip_source(model.get(), shortText.get()), 0);
    EXPECT_EQ(model->ipCount, 1);
    std::string full(2500, 'f');
    // Appending raises ipCount and writes at that number, so "abc" became record 1 and this text
    // becomes record 2. Record 0 is never written, which makes three records in the file. A text
    // of 2500 characters fills its record completely and has no terminating NUL there.
    ASSERT_EQ(ajout_ip_source(model.get(), full.c_str()), 0);
    // Rewriting with a shorter text must also clear what the old one left: "zz" over "abc" leaves
    // two characters and 2498 zeros, with no trailing "c".
    ASSERT_EQ(ecrire_ip_source(model.get(), 1, "zz"), 0);
    flush();
    Bytes b = readFile(ip);
    ASSERT_EQ(b.size(), 3u * HC_IP_RECORD_SIZE);
    EXPECT_STREQ((const char *)&b[HC_IP_RECORD_SIZE], "zz");
    EXPECT_EQ(std::count(b.begin() + HC_IP_RECORD_SIZE + 2, b.begin() + 2 * HC_IP_RECORD_SIZE, 0), 2498);
    EXPECT_EQ(std::count(b.begin() + 2 * HC_IP_RECORD_SIZE, b.end(), 'f'), 2500);

    sys_deps_fio_Close(model->ipFile);
    // Setting the handle to null makes the next append fail, and also keeps TearDown from closing
    // the file twice. The failed append must leave ipCount at 2, or the count would include a
    // record that was not written.
    model->ipFile = nullptr;
    EXPECT_EQ(ajout_ip_source(model.get(), "x"), -1);
    EXPECT_EQ(error(), (std::pair<int16_t, int16_t>{HC_ERR_WRITE, HC_ID_AJOUT_IP}));
    EXPECT_EQ(model->ipCount, 2);
}

TEST_F(LabelTest, NameLookupsThroughTheIndex)
{
    int32_t label = -1, found = -1, labelNo = 0;
    LabelRecord rec{};
    // A missing name has its own return value, 12, distinct from the -1 used for errors, and the
    // label is set to 0 instead of keeping its earlier value.
    EXPECT_EQ(btree_lecture(model.get(), "absent", &label), 12);
    EXPECT_EQ(label, 0);
    model->maxLabel = 4;
    // For an unknown name the call reports found as 0 and hands out a fresh number, here 5 after a
    // maxLabel of 4. The test then stores the record and adds the key itself. The second call
    // finds the name, returns the same number and fills rec from the stored label.
    ASSERT_EQ(btree_ecriture(model.get(), "fresh", &found, &rec, &labelNo), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(labelNo, 5);
    LabelRecord made = makeLabel("fresh", 8, 5, 0, 30);
    ASSERT_EQ(ecrire_label(model.get(), &made, labelNo), 0);
    ASSERT_EQ(ajout_cle(model->nameIndex, labelNo, "fresh"), 0);
    ASSERT_EQ(btree_ecriture(model.get(), "fresh", &found, &rec, &labelNo), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(labelNo, 5);
    EXPECT_EQ(rec.pxId, 8);
    EXPECT_EQ(btree_lecture(model.get(), "fresh", &label), 0);
    EXPECT_EQ(label, 5);

    // Pairs each call with the id it must record. The lambdas capture nothing, so they convert to
    // plain function pointers, and their output variables can stay unset because the null name
    // makes the call fail.
    struct Case {
        short (*call)(ModelHandle *);
        int16_t callId;
    } cases[] = {
        {[](ModelHandle *m) {
             int32_t l;
             return btree_lecture(m, nullptr, &l);
         },
         BT_ID_LECTURE},
        {[](ModelHandle *m) {
             int32_t f, n;
             LabelRecord r;
             return btree_ecriture(m, nullptr, &f, &r, &n);
         },
         BT_ID_ECRITURE},
    };
    for (const Case &c : cases) {
        // Without the reset, the error left by the previous case could be taken for this one's.
        hc_ResetError();
        EXPECT_EQ(c.call(model.get()), -1);
        EXPECT_EQ(error(), (std::pair<int16_t, int16_t>{HC_ERR_NULL_ARG, c.callId}));
    }
}

} // namespace
