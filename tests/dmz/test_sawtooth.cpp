// The Sawtooth reader on pairs laid out by the generator: repeated
// questions, field kinds worked out from the data, blank answers, texts,
// the data file's name beside a dotted folder, and each failure with its
// message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "dmz_driver_test.h"
#include "dmz_test_util.h"
#include "sawtooth_gen.h"
#include "../support/files.h"

namespace {

namespace gen = sawtooth_gen;

// Drives the Sawtooth reader through its table of operations. Open takes the name of a layout, and
// the reader finds the data file of the same base name itself; the handle then goes through
// fields, count, next and rewind to close. The pairs come from the committed folder named here or
// are built by the generator and written to a temporary folder. A null from next can be the end or
// a failure, so errno and the message tell the two apart.
const std::string FIXTURES = std::string(TEST_DATA_DIR) + "/dmz/sawtooth/";

class Sawtooth : public dmz_fix::driver_test<DMZ_ID_SAWTOOTH> {
  protected:
    // Writes base.alp and base.tab; the layout's name.
    std::string write(const std::string &base, const std::string &layout, const std::string &data)
    {
        dmz_fix::write_file(base + ".alp", layout);
        dmz_fix::write_file(base + ".tab", data);
        return base + ".alp";
    }
};

TEST_F(Sawtooth, CommittedFixturesAreTheGeneratorsOutput)
{
    // The comparison is byte for byte, so a change to the generator fails here until the committed
    // pair is written anew.
    EXPECT_EQ(test_support::file_bytes(FIXTURES + "survey.alp"), gen::layout(gen::survey()));
    EXPECT_EQ(test_support::file_bytes(FIXTURES + "survey.tab"), gen::survey_data());
}

TEST_F(Sawtooth, QuestionsBecomeFieldsAndAnswersValues)
{
    void *h = open(FIXTURES + "survey.alp");
    ASSERT_NE(h, nullptr) << message;
    import_record *f = drv->ops.fields(h);
    ASSERT_NE(f, nullptr) << message;
    ASSERT_EQ(f->nf, 6);
    // The kinds follow from the answers: 40000 exceeds 32767, so INCOME needs V_INT32, and the
    // answer 1a makes Q5@1 a text while Q5 and Q5@2 stay V_INT16.
    struct {
        const char *name;
        int kind;
        int length;
    } fields[] = {{"ID", V_INT16, 3},     {"Q5", V_INT16, 2},   {"Q5@1", V_STRING, 2},
                  {"Q5@2", V_INT16, 2},   {"CITY", V_STRING, 4}, {"INCOME", V_INT32, 6}};
    for (int k = 0; k < 6; k++) {
        EXPECT_STREQ(f->slots[k].name, fields[k].name);
        EXPECT_EQ(f->slots[k].kind, fields[k].kind) << fields[k].name;
        EXPECT_EQ(f->slots[k].spare, fields[k].length) << fields[k].name;
    }
    // Four non-empty lines, the last without a line end.
    EXPECT_EQ(drv->ops.count(h), 4);
    // A blank number reads as 0 but a blank text keeps its columns: the third row expects two
    // spaces in Q5@1, and Zug keeps its trailing blank.
    struct row {
        int id, q5;
        const char *q5_1;
        int q5_2;
        const char *city;
        int income;
    } rows[] = {
        {1, 1, "2 ", 3, "Bern", 40000},
        {2, 0, "1a", 7, "Zug ", 0}, // blank columns and columns past the line read 0
        {3, 99, "  ", 0, "Chur", 123},
        {10, 0, "  ", 0, "Base", 0},
    };
    for (int pass = 0; pass < 2; pass++) {
        for (const row &r : rows) {
            import_record *rec = drv->ops.next(h);
            ASSERT_NE(rec, nullptr) << message;
            const qz_row_slot *s = rec->slots;
            EXPECT_EQ(s[0].value.type, V_INT16);
            EXPECT_EQ(s[0].value.payload.i, r.id);
            EXPECT_EQ(s[1].value.payload.i, r.q5);
            ASSERT_EQ(s[2].value.type, V_STRING);
            EXPECT_STREQ(s[2].value.payload.s, r.q5_1);
            EXPECT_EQ(s[3].value.type, V_INT16);
            EXPECT_EQ(s[3].value.payload.i, r.q5_2);
            ASSERT_EQ(s[4].value.type, V_STRING);
            EXPECT_STREQ(s[4].value.payload.s, r.city);
            EXPECT_EQ(s[5].value.type, V_INT32);
            EXPECT_EQ(s[5].value.payload.i, r.income);
        }
        // Cleared first, since a value left by an earlier call would look like a failure at the
        // end of the data.
        errno = 0;
        EXPECT_EQ(drv->ops.next(h), nullptr);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(drv->ops.rewind(h), 1);
    }
    drv->ops.close(h);
}

TEST_F(Sawtooth, RecordCountIsTheNonEmptyLines)
{
    std::vector<gen::question> qs = {{1, "N", 1, 1, 3, "A", {}}};
    std::string lines;
    for (int i = 0; i < 100; i++)
        lines += "  " + std::to_string(i % 10) + "\n";
    // Counting line ends would give 100, 99 and 102 for these three texts; the expected answer is
    // 100 for each.
    for (const std::string &data : {lines, lines.substr(0, lines.size() - 1), lines + "\n\n"}) {
        void *h = open(write(tmp.path("n"), gen::layout(qs), data));
        ASSERT_NE(h, nullptr) << message;
        ASSERT_NE(drv->ops.fields(h), nullptr);
        EXPECT_EQ(drv->ops.count(h), 100);
        int n = 0;
        while (drv->ops.next(h) != nullptr)
            n++;
        EXPECT_EQ(n, 100);
        drv->ops.close(h);
    }
}

TEST_F(Sawtooth, DataFileBesideADottedFolder)
{
    // The folder name holds a dot and survey does not. A name cut at its first dot would end at v1
    // and lose the folder.
    std::string dir = tmp.path("v1.2");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    void *h = open(write(dir + "/survey", gen::layout(gen::survey()), gen::survey_data()));
    ASSERT_NE(h, nullptr) << message;
    ASSERT_NE(drv->ops.fields(h), nullptr);
    EXPECT_EQ(drv->ops.count(h), 4);
    drv->ops.close(h);
    // A point in the base name.
    h = open(write(dir + "/wave.2", gen::layout(gen::survey()), gen::survey_data()));
    // Success is enough here, because open fails without a data file: wave.2.alp must lead to
    // wave.2.tab.
    ASSERT_NE(h, nullptr) << message;
    drv->ops.close(h);
}

TEST_F(Sawtooth, FailuresGiveTheirMessages)
{
    std::string layout = gen::layout(gen::survey());
    // No question of positive width, or no question at all.
    std::vector<gen::question> none = {{1, "S", 1, 1, 0, "TEXT", {}}};
    EXPECT_EQ(open(write(tmp.path("a"), gen::layout(none), "x\n")), nullptr);
    EXPECT_STREQ(message, dmz_text(0x1f000002u));
    EXPECT_EQ(open(write(tmp.path("b"), "garbage\n", "x\n")), nullptr);
    EXPECT_STREQ(message, dmz_text(0x1f000002u));
    // No data file: its name in the message.
    dmz_fix::write_file(tmp.path("c.alp"), layout);
    EXPECT_EQ(open(tmp.path("c.alp")), nullptr);
    EXPECT_NE(std::string(message).find(tmp.path("c.tab")), std::string::npos) << message;
    // With position 0, rfind can match at the start alone, which makes this a prefix test. The
    // message carries the file name, so it is not compared whole.
    EXPECT_EQ(std::string(message).rfind(std::string(dmz_text(0x1f000001u)).substr(0, 10), 0), 0u);
    // No layout file.
    EXPECT_EQ(open(tmp.path("missing.alp")), nullptr);
    EXPECT_NE(std::string(message).find("missing.alp"), std::string::npos) << message;
    // Another extension.
    EXPECT_EQ(open(tmp.path("c.tab")), nullptr);
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_OPEN_FAILED));
    // Lines gone after the count (past what was read ahead): a missing
    // line with error number 5.
    std::string data;
    // Each line has 27 bytes, 81000 in total, so that data are still unread when the file is
    // emptied.
    for (int i = 0; i < 3000; i++)
        data += "  1      1 2 3  Bern 40000\n";
    std::string name = write(tmp.path("d"), layout, data);
    void *h = open(name);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    ASSERT_NE(drv->ops.next(h), nullptr);
    ASSERT_EQ(truncate(tmp.path("d.tab").c_str(), 0), 0);
    long n = 1;
    while (drv->ops.next(h) != nullptr)
        n++;
    // How many records still arrive depends on how much was read ahead, so the test sets an upper
    // bound and no exact number.
    EXPECT_LT(n, 3000);
    EXPECT_EQ(errno, EIO);
    EXPECT_STREQ(message, dmz_text(0x1f000004u));
    drv->ops.close(h);
}

} // namespace
