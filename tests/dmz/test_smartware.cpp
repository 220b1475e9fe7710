// The SmartWare reader on databases laid out by the generator: fixed and
// variable records value by value, statuses, dates and times, texts bounded
// by their field and the record, and each refusal with its message.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "dmz_driver_test.h"
#include "dmz_test_util.h"
#include "smartware_gen.h"
#include "../support/files.h"

namespace {

namespace smw = smartware_gen;

// Reads SmartWare databases through the driver's operations, from two committed files and from
// images that the generator builds as strings. To reach rare paths the tests patch bytes at fixed
// offsets: the header from 0, the field table at 2048 and, in the variable images, the records at
// 4096. The checks come in stages, the header at open, the table at fields and a record at next,
// so a damaged file can pass the earlier calls. Null from next means the end when errno is 0 and a
// failure when it is EIO.
const std::string SMARTWARE_CORPUS = std::string(TEST_DATA_DIR) + "/../dmz/corpus/smartware/";

class SmartWare : public dmz_fix::driver_test<DMZ_ID_SMARTWARE> {
  protected:
    // Calls without a name use t.db, so a later write takes the place of the database before it.
    std::string write(const std::string &bytes, const std::string &name = "t.db")
    {
        dmz_fix::write_file(tmp.path(name), bytes);
        return tmp.path(name);
    }
};

TEST_F(SmartWare, CommittedFixturesAreTheGeneratorsOutput)
{
    EXPECT_EQ(test_support::file_bytes(SMARTWARE_CORPUS + "fixed.db"), smw::bytes(smw::people(true)));
    EXPECT_EQ(test_support::file_bytes(SMARTWARE_CORPUS + "variable.db"), smw::bytes(smw::people(false)));
}

TEST_F(SmartWare, FixedAndVariableRecordsValueByValue)
{
    // Both storage forms hold the same people, so one table of expected values serves for both.
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed" : "variable");
        void *h = open(SMARTWARE_CORPUS + (fixed ? "fixed.db" : "variable.db"));
        ASSERT_NE(h, nullptr) << message;
        import_record *f = drv->ops.fields(h);
        ASSERT_NE(f, nullptr) << message;
        ASSERT_EQ(f->nf, 6);
        const char *names[] = {"NAME", "SCORE", "BORN", "AT", "MEMO", "ODD"};
        const int kinds[] = {V_STRING, V_DOUBLE, V_DATE, V_TIME, V_STRING, V_UINT8};
        const int lengths[] = {12, 8, 8, 8, 6, 2};
        for (int k = 0; k < 6; k++) {
            EXPECT_STREQ(f->slots[k].name, names[k]);
            EXPECT_EQ(f->slots[k].kind, kinds[k]);
            EXPECT_EQ(f->slots[k].spare, lengths[k]);
        }
        // The count is one more than the four rows read below, because next skips the deleted
        // record. It is not the number of records to expect.
        EXPECT_EQ(drv->ops.count(h), 5); // the deleted record counts
        // Day numbers are added to 2415020: day 1 gives 2415021 and day 36525 gives 2451545. The
        // last row tells an empty text and a score of 0 from no value, as both must arrive with
        // their type.
        struct expect {
            const char *name; // nullptr: no value
            double score;     // NAN: no value
            double born, at;
            const char *memo;
        } rows[] = {
            {"Ann", 2.5, 2415021, 0.5, "x"}, // day 1 is 1 January 1900
            {nullptr, -7.25, 2415020 + 36525.0, 0.75, "memo12"},
            {"Bob Smith", NAN, NAN, NAN, nullptr},
            {"twelve chars", 0.0, 2415022, 0.25, ""},
        };
        for (int pass = 0; pass < 2; pass++) {
            for (const expect &e : rows) {
                import_record *r = drv->ops.next(h);
                ASSERT_NE(r, nullptr) << message;
                const qz_value *v = &r->slots[0].value;
                if (e.name == nullptr) {
                    EXPECT_EQ(v[0].type, V_NONE);
                } else {
                    ASSERT_EQ(v[0].type, V_STRING);
                    EXPECT_STREQ(v[0].payload.s, e.name);
                }
                // NAN does not equal itself, so the mark for no value needs its own test. The
                // other numbers here are exact in binary and are compared without a tolerance.
                auto number = [](const qz_value &got, int kind, double want) {
                    if (std::isnan(want)) {
                        EXPECT_EQ(got.type, V_NONE);
                    } else {
                        EXPECT_EQ(got.type, kind);
                        EXPECT_EQ(got.payload.d, want);
                    }
                };
                number(r->slots[1].value, V_DOUBLE, e.score);
                number(r->slots[2].value, V_DATE, e.born);
                number(r->slots[3].value, V_TIME, e.at);
                if (e.memo == nullptr) {
                    EXPECT_EQ(r->slots[4].value.type, V_NONE);
                } else {
                    ASSERT_EQ(r->slots[4].value.type, V_STRING);
                    EXPECT_STREQ(r->slots[4].value.payload.s, e.memo);
                }
                EXPECT_EQ(r->slots[5].value.type, V_NONE); // unknown type byte
            }
            errno = 0;
            EXPECT_EQ(drv->ops.next(h), nullptr);
            EXPECT_EQ(errno, 0);
            EXPECT_EQ(drv->ops.rewind(h), 1);
        }
        drv->ops.close(h);
    }
}

TEST_F(SmartWare, VariableTextsStopAtTheirFieldAndTheRecord)
{
    smw::database db;
    db.fixed = false;
    db.fields = {{"T", 4, smw::TEXT}, {"R", 8, smw::REAL}};
    db.records = {{0, {std::string("abcd"), 1.0}}};
    // For the edit below: the record starts at 4096, and four bytes of record head, two presence
    // bytes and four letters put the terminator at offset 4106. The real still starts at 4107, so
    // the reader has to step over the changed byte although it no longer ends the text.
    std::string bytes = smw::bytes(db);
    // No terminator within the field: the text is cut at its four
    // characters and the real behind it still reads.
    bytes[4096 + 4 + 2 + 4] = 'e';
    void *h = open(write(bytes));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    import_record *r = drv->ops.next(h);
    ASSERT_NE(r, nullptr) << message;
    EXPECT_STREQ(r->slots[0].value.payload.s, "abcd");
    EXPECT_EQ(r->slots[1].value.payload.d, 1.0);
    drv->ops.close(h);
    // A body that ends inside a text: the text stops at the body.
    db.fields = {{"T", 200, smw::TEXT}};
    db.records = {{0, {std::string("xyz")}}};
    bytes = smw::bytes(db);
    bytes.pop_back(); // the terminator
    // The body length lies two bytes into the record head. It becomes 4, one presence byte and
    // three letters, to match the file that has just lost its terminator.
    smw::put16(bytes, 4096 + 2, 4);
    h = open(write(bytes));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    ASSERT_NE(r = drv->ops.next(h), nullptr) << message;
    EXPECT_STREQ(r->slots[0].value.payload.s, "xyz");
    drv->ops.close(h);
    // A body too short for its presence bytes and values is damaged.
    db.fields = {{"R", 8, smw::REAL}};
    db.records = {{0, {1.0}}};
    bytes = smw::bytes(db);
    // One presence byte and an eight-byte real need 9; a length of 5 leaves four bytes for the
    // real.
    smw::put16(bytes, 4096 + 2, 5);
    h = open(write(bytes));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    errno = 0;
    EXPECT_EQ(drv->ops.next(h), nullptr);
    EXPECT_EQ(errno, EIO);
    EXPECT_STREQ(message, dmz_text(0x20000001u));
    drv->ops.close(h);
}

TEST_F(SmartWare, RefusalsAndFailuresGiveTheirMessages)
{
    const std::string good = smw::bytes(smw::people(true));
    std::string name = tmp.path("t.db");
    // Each spoil works on a fresh copy of the good file, so the damage does not add up. Changed
    // flags at byte 10 must give the flags message and not the check sum one, and a file of 20
    // bytes counts as not SmartWare.
    struct {
        const char *what;
        std::function<void(std::string &)> spoil;
        uint32_t id;
        bool with_name;
    } cases[] = {
        {"not SmartWare", [](std::string &b) { b[0] = 'T'; }, 0x20000006u, true},
        {"version", [](std::string &b) { b[3] = '2'; }, 0x20000005u, true},
        {"header too long", [](std::string &b) { smw::put16(b, 4, 1000); }, 0x20000002u, false},
        {"check sum", [](std::string &b) { b[40] ^= 1; }, 0x20000003u, false},
        {"flags", [](std::string &b) { smw::put16(b, 10, 2); }, 0x20000008u, false},
        {"truncated header", [](std::string &b) { b.resize(20); }, 0x20000006u, true},
    };
    for (auto &c : cases) {
        std::string b = good;
        c.spoil(b);
        write(b);
        EXPECT_EQ(open(name), nullptr) << c.what;
        std::string want = dmz_text(c.id);
        // Messages with the file name in them are searched for that name; the others are compared
        // whole.
        if (c.with_name)
            EXPECT_NE(std::string(message).find(name), std::string::npos) << c.what << ": " << message;
        else
            EXPECT_EQ(message, want) << c.what;
    }
    // A byte of the unsummed tail does not matter.
    std::string b = good;
    // This is byte 95. A flip at byte 40 above breaks the check sum, while this one must leave the
    // file readable.
    b[32 + 63] ^= 1;
    void *h = open(write(b));
    ASSERT_NE(h, nullptr) << message;
    drv->ops.close(h);
    // The table byte at 37 refuses the table when its fields are read.
    b = good;
    // Open succeeds in spite of this byte; the refusal comes from fields.
    b[2048 + 37] = 1;
    ASSERT_NE(h = open(write(b)), nullptr);
    // No close follows, because the handle is already released after this failure and must not be
    // used again.
    EXPECT_EQ(drv->ops.fields(h), nullptr); // closes itself
    EXPECT_STREQ(message, dmz_text(0x20000004u));
    // Records cut short: a read failure with error number 5.
    b = good;
    b.resize(b.size() - 10);
    ASSERT_NE(h = open(write(b)), nullptr);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    int got = 0;
    while (drv->ops.next(h) != nullptr)
        got++;
    EXPECT_EQ(errno, EIO);
    // The cut falls in the last of the four records that next would return, so three arrive whole
    // before the failure.
    EXPECT_EQ(got, 3);
    EXPECT_EQ(std::string(message).rfind(std::string(dmz_text(0x20000009u)).substr(0, 8), 0), 0u) << message;
    drv->ops.close(h);
    // Other extensions and missing files.
    EXPECT_EQ(open(tmp.path("t.dbf")), nullptr);
    // No t.dbf was written, so the extension decides here; missing.db has the right one and gets a
    // message with its name.
    EXPECT_STREQ(message, dmz_text(DMZ_MSG_NOT_THIS_TYPE));
    EXPECT_EQ(open(tmp.path("missing.db")), nullptr);
    EXPECT_NE(std::string(message).find("missing.db"), std::string::npos);
}

} // namespace
