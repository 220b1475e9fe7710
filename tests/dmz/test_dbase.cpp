// The dBase driver: the committed table written by another library (ten
// records, two deleted), positioning by live record, the engine's sampled
// import, patched headers refused with their messages, automatic
// detection, and the export checked byte for byte against the committed
// export that dbview listed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "autodmz.h"
#include "dmz_driver_test.h"
#include "dmz_test_util.h"
#include "qz_import.h"
#include "../support/files.h"

namespace {

using dmz_fix::write_file;

// TEST_SOURCE_DIR must be a string macro set by the build. The path ends in a slash, so tests
// append a bare file name to it.
const std::string DBASE_CORPUS = std::string(TEST_SOURCE_DIR) + "/corpus/dbase/";

// The members drv, open, tmp and message used by the tests come from this base.
class Dbase : public dmz_fix::driver_test<DMZ_ID_DBASE> {};

// The script's records (tests/data/dmz/make_stat_fixtures.sh) less the two
// deleted ones; NAN stands for no value.
struct person {
    // Null when the name is blank in the table: the reader must then give V_NONE, not an empty
    // string.
    const char *name;
    double amount;
    int y, m, d; // y 0: no date
    int ok;      // -1: no value
    // Present in each live record, so expect_person checks it without a case for no value. The
    // numbers run from 1 to 10 without 2 and 7, which leaves the eight live records.
    double count;
};
// The index is the live record number that seek takes, so the order must stay that of the file:
// LIVE[3] is Eve, the fifth record stored, because one deleted record lies before her.
const person LIVE[] = {
    {"Anna", 12.5, 1997, 12, 31, 1, 1}, {nullptr, NAN, 0, 0, 0, -1, 3},
    {"Dee", 0, 1970, 1, 1, 1, 4},        {"Eve", 1000.75, 1582, 10, 15, 0, 5},
    {"Fay", 7, 2024, 6, 1, 1, 6},        {"Hal", 9, 1998, 3, 4, 1, 8},
    {"Ivy", 10, 1997, 5, 6, 0, 9},       {"Jo", 11, 1996, 7, 8, 1, 10},
};

// Compares the five slots in field order. A failed ASSERT here leaves only this helper, so the
// calling test goes on to its next record.
void expect_person(const import_record *r, const person &p)
{
    ASSERT_NE(r, nullptr);
    const qz_value *v[5];
    for (int k = 0; k < 5; k++)
        v[k] = &r->slots[k].value;
    if (p.name == nullptr) {
        EXPECT_EQ(v[0]->type, V_NONE);
    } else {
        ASSERT_EQ(v[0]->type, V_STRING);
        EXPECT_STREQ(v[0]->payload.s, p.name);
    }
    // NAN is unequal to itself, so a plain comparison could never pick out the missing amount.
    if (std::isnan(p.amount)) {
        EXPECT_EQ(v[1]->type, V_NONE);
    } else {
        ASSERT_EQ(v[1]->type, V_DOUBLE);
        // Exact comparison works because the amounts, such as 12.5 and 1000.75, have exact binary
        // forms.
        EXPECT_EQ(v[1]->payload.d, p.amount);
    }
    if (p.y == 0) {
        EXPECT_EQ(v[2]->type, V_NONE);
    } else {
        ASSERT_EQ(v[2]->type, V_DATE);
        // A date travels as a day number in the double payload, not as an integer. The table
        // includes 15 October 1582, the first day of the Gregorian calendar, where a wrong
        // calendar switch would show.
        EXPECT_EQ(v[2]->payload.d, (double)qz_ymd_to_day(p.y, p.m, p.d));
    }
    if (p.ok < 0) {
        EXPECT_EQ(v[3]->type, V_NONE);
    } else {
        ASSERT_EQ(v[3]->type, V_INT8);
        EXPECT_EQ(v[3]->payload.i, p.ok);
    }
    ASSERT_EQ(v[4]->type, V_DOUBLE);
    EXPECT_EQ(v[4]->payload.d, p.count);
}

TEST_F(Dbase, TableOfAnotherWriterWithDeletedRecords)
{
    void *h = open(DBASE_CORPUS + "people.dbf");
    ASSERT_NE(h, nullptr) << message;
    EXPECT_EQ(drv->ops.count(h), 8); // 10 records, 2 deleted
    import_record *f = drv->ops.fields(h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->nf, 5);
    const char *names[] = {"NAME", "AMOUNT", "BORN", "OK", "COUNT"};
    const int kinds[] = {V_STRING, V_DOUBLE, V_DATE, V_INT8, V_DOUBLE};
    // In the record returned by fields, spare carries the width declared in the table. With the
    // deletion flag these widths give a record of 10 + 8 + 8 + 1 + 5 + 1 = 33 bytes.
    const int lengths[] = {10, 8, 8, 1, 5};
    for (int k = 0; k < 5; k++) {
        EXPECT_STREQ(f->slots[k].name, names[k]);
        EXPECT_EQ(f->slots[k].kind, kinds[k]);
        EXPECT_EQ(f->slots[k].spare, lengths[k]);
    }
    for (const person &p : LIVE)
        expect_person(drv->ops.next(h), p);
    // Null from next means either the end or a failure, and errno tells them apart. A nonzero
    // value set beforehand proves that next itself clears it at the end.
    errno = 5;
    EXPECT_EQ(drv->ops.next(h), nullptr);
    EXPECT_EQ(errno, 0);
    // 31 December 1997 is Julian day 2450814 (hand-computed).
    ASSERT_EQ(drv->ops.rewind(h), 1);
    import_record *r = drv->ops.next(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->slots[2].value.payload.d, 2450814.0);
    drv->ops.close(h);
}

// Memo fields of a table written by python3-dbf read as texts from the
// memo file beside it: a short memo, an empty one (no value), one longer
// than a block, one with a line end and quotes; without the memo file the
// memos have no value and the other fields read as before.
TEST_F(Dbase, MemosComeFromTheMemoFile)
{
    // Index 1 is the empty memo, which must have no value. The null at index 2 is only a gap: that
    // record is compared with long_note.
    const char *const notes[] = {"short note", nullptr, nullptr, "two\r\nlines, \"quoted\"", "last"};
    const std::string long_note(700, 'x');
    for (bool with_memo_file : {true, false}) {
        std::string table = DBASE_CORPUS + "memo.dbf";
        if (!with_memo_file) {
            // Only the .dbf is copied, under a new name into the temporary directory, so no memo
            // file lies beside it.
            table = tmp.path("alone.dbf");
            write_file(table, test_support::file_bytes(DBASE_CORPUS + "memo.dbf"));
        }
        void *h = open(table);
        ASSERT_NE(h, nullptr) << message;
        import_record *f = drv->ops.fields(h);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->nf, 2);
        EXPECT_STREQ(f->slots[1].name, "NOTE");
        EXPECT_EQ(f->slots[1].kind, V_STRING);
        for (int i = 0; i < 5; i++) {
            import_record *r = drv->ops.next(h);
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->slots[0].value.type, V_STRING);
            const qz_value &v = r->slots[1].value;
            const char *want = i == 2 ? long_note.c_str() : notes[i];
            // Without the memo file V_NONE is expected for the five notes alike, while the first
            // field was already required to be a string.
            if (!with_memo_file || want == nullptr) {
                EXPECT_EQ(v.type, V_NONE) << i;
                continue;
            }
            ASSERT_EQ(v.type, V_STRING) << i;
            EXPECT_STREQ(v.payload.s, want) << i;
        }
        EXPECT_EQ(drv->ops.next(h), nullptr);
        // The end is reported as a normal one in both passes, so a missing memo file must not
        // surface as a read error.
        EXPECT_EQ(errno, 0);
        drv->ops.close(h);
    }
}

// A field of a type the driver does not read (here COUNT made type Q) has
// no value in any record, and the window is told once, naming it.
TEST_F(Dbase, AFieldOfAnUnreadTypeIsTold)
{
    std::string bytes = test_support::file_bytes(DBASE_CORPUS + "people.dbf");
    // The fixed header and each field descriptor take 32 bytes, and the type letter is byte 11 of
    // a descriptor. COUNT is the fifth field, so its type is at 32 + 128 + 11 = 171.
    bytes[32 + 4 * 32 + 11] = 'Q';
    const std::string table = tmp.path("q.dbf");
    write_file(table, bytes);
    dmz_fix::fake_window win;
    win.install();
    // Calls the driver directly, because this test has to hand over a window as the last argument.
    void *h = drv->open(table.c_str(), message, nullptr, win.as_wad());
    // The fake window is a local object, so it is unhooked before the first ASSERT that could
    // leave the test.
    dmz_set_window_ops(nullptr);
    ASSERT_NE(h, nullptr) << message;
    ASSERT_EQ(win.warnings.size(), 1u);
    char want[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(want, 0x1600000Au, table.c_str(), "COUNT", 'Q');
    EXPECT_EQ(win.warnings[0], want);
    // The expected text comes from the same catalogue entry as the warning, so equality alone
    // would not show that the text is useful. These checks require the field name in it and rule
    // out a bare message number.
    EXPECT_NE(win.warnings[0].find("COUNT"), std::string::npos);
    EXPECT_EQ(win.warnings[0].find("message 0x"), std::string::npos);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    // Counts from 0, so the value 1 in the loop is the second live record, which is number 3 in
    // the file since number 2 is deleted.
    long records = 0;
    while (import_record *r = drv->ops.next(h)) {
        EXPECT_EQ(r->slots[4].value.type, V_NONE);
        EXPECT_EQ(r->slots[0].value.type == V_STRING || records == 1, true); // the blank name of record 3
        ++records;
    }
    EXPECT_EQ(records, 8);
    drv->ops.close(h);
}

TEST_F(Dbase, SeekNumbersLiveRecords)
{
    void *h = open(DBASE_CORPUS + "people.dbf");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    drv->ops.next(h); // reading position is kept by count
    EXPECT_EQ(drv->ops.count(h), 8);
    expect_person(drv->ops.next(h), LIVE[1]);
    // Jumps both forward and back, and touches the first and the last live record. Seeking to 5
    // must pass both deleted records and land on Hal, stored as number 8.
    for (int n : {3, 0, 7, 1, 5}) {
        ASSERT_EQ(drv->ops.seek(h, n), 1);
        expect_person(drv->ops.next(h), LIVE[n]);
    }
    // A position equal to the count is valid and gives a normal end, whereas a negative one is
    // refused with 2.
    EXPECT_EQ(drv->ops.seek(h, 8), 1); // at the end
    EXPECT_EQ(drv->ops.next(h), nullptr);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(drv->ops.seek(h, -1), 2);
    drv->ops.close(h);
}

TEST_F(Dbase, SampledImportTakesEachLiveRecordOnce)
{
    // Eight takes the whole table and five a true subset. A record drawn twice would still give
    // the wanted nrec, but fewer categories of COUNT than expected.
    for (int wanted : {8, 5}) {
        void *h = open(DBASE_CORPUS + "people.dbf");
        ASSERT_NE(h, nullptr);
        qzt_fix::test_host host;
        FILE *fp = fopen(tmp.path("out.qzd").c_str(), "wb+");
        sample_spec spec{SAMPLE_COUNT, wanted, 0.0};
        qzd *d = qz_data_import(host.handle, &drv->ops, h, fp, &spec);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->nrec, wanted);
        // COUNT differs in every record: as many categories as records
        // (category 0 stands for no value).
        EXPECT_EQ(d->fields[4]->ncat, wanted + 1);
        // The test closes fp itself, so the data set gives up its pointer before it is freed.
        d->fp = nullptr;
        qz_data_free(d);
        fclose(fp);
    }
}

TEST_F(Dbase, PatchedHeadersAreRefusedWithTheirMessages)
{
    const std::string good = test_support::file_bytes(DBASE_CORPUS + "people.dbf");
    ASSERT_GT(good.size(), 200u);
    // The header length is a little-endian 16-bit number in bytes 8 and 9. The casts keep bytes of
    // 128 and above from turning negative.
    unsigned header_len = (unsigned char)good[8] | (unsigned char)good[9] << 8;
    // The first five rows change one byte of a good table, so only one rule is broken at a time.
    // Byte 48 is the width of NAME: raising it from 10 to 11 makes the fields and the flag need 34
    // bytes in a record of 33. Forty bytes end inside the first field descriptor.
    struct row {
        const char *what;
        std::string bytes;
        uint32_t msg;
    } rows[] = {
        {"version 0x30", std::string(1, '\x30') + good.substr(1), 0x16000006u},
        {"version 0x33", std::string(1, '\x33') + good.substr(1), 0x16000003u},
        {"encrypted", good.substr(0, 15) + '\x01' + good.substr(16), 0x16000004u},
        {"no terminator", good.substr(0, header_len - 1) + ' ' + good.substr(header_len), 0x16000006u},
        {"field longer than the record", good.substr(0, 32 + 16) + '\x0b' + good.substr(32 + 17), 0x16000006u},
        {"too short for a field", good.substr(0, 40), 0x16000006u},
        {"not a table", "hello world", 0x16000006u},
    };
    for (const row &r : rows) {
        write_file(tmp.path("bad.dbf"), r.bytes);
        EXPECT_EQ(open(tmp.path("bad.dbf")), nullptr) << r.what;
        EXPECT_STREQ(message, dmz_text(r.msg)) << r.what;
    }
    // Truncated: the records announced do not fit the file. The message
    // names the table and the size it really has, beside what its header
    // asks for.
    std::string cut = good.substr(0, good.size() - 40);
    // Forty bytes are more than one 33-byte record, so a record is cut even if an end mark follows
    // the last one.
    write_file(tmp.path("cut.dbf"), cut);
    EXPECT_EQ(open(tmp.path("cut.dbf")), nullptr);
    char want[IMPORT_MESSAGE_SIZE];
    // Header plus ten records, deleted ones included, since they take up room in the file too. The
    // record length is in bytes 10 and 11, low byte first.
    long need = (long)header_len + 10L * ((unsigned char)good[10] | (unsigned char)good[11] << 8);
    const std::string said = message;
    EXPECT_NE(said.find(tmp.path("cut.dbf")), std::string::npos) << said;
    // The blank before the number keeps a longer number that merely ends in the same digits from
    // matching.
    EXPECT_NE(said.find(" " + std::to_string(cut.size()) + " bytes"), std::string::npos) << said;
    EXPECT_NE(said.find(" " + std::to_string(need) + " bytes"), std::string::npos) << said;
    EXPECT_NE(said.find(" 10 records"), std::string::npos) << said;
    EXPECT_EQ(said.find("Read failure"), std::string::npos) << said;
    // A missing file names itself.
    EXPECT_EQ(open(tmp.path("none.dbf")), nullptr);
    dmz_msg_printf(want, 0x1600000Cu, tmp.path("none.dbf").c_str()); // "Cannot open %s", no "or create"
    EXPECT_STREQ(message, want);
}

TEST_F(Dbase, AutomaticDetectionChoosesDbase)
{
    import_driver *driver = nullptr;
    void *handle = nullptr;
    std::string name = DBASE_CORPUS + "people.dbf";
    ASSERT_EQ(open_source(name.c_str(), DMZ_ID_AUTO, message, nullptr, &driver, &handle, nullptr), 1)
        << message;
    // The handle that automatic detection returns wraps the real source. Unwrapping gives the
    // chosen driver and that driver's own handle, so the close below must go through the real
    // driver.
    import_driver *real = nullptr;
    void *source = nullptr;
    autodetect_unwrap(handle, &real, &source);
    EXPECT_EQ(real, drv);
    real->ops.close(source);
}

// ---------------------------------------------------------------------------
// Export

struct export_table {
    // The two MEASUREMENT names agree in their first ten characters, the longest name a field can
    // have, so the export has to make them differ.
    std::vector<std::string> names{"AMOUNT", "N", "CITY", "BORN", "AT", "SMALL", "MEASUREMENT1",
                                   "MEASUREMENT2", "EMPTY", "WIDE", "NARROW"};
    std::vector<int32_t> kinds{V_DOUBLE, V_INT32, V_STRING, V_DATE, V_TIME, V_UINT8,
                               V_DOUBLE, V_DOUBLE, V_NONE, V_STRING, V_STRING};
    // Widths for the string columns: 300 is above the limit of 254 and 0 must still give a column
    // of width 1.
    std::vector<int32_t> lengths{0, 0, 12, 0, 0, 0, 0, 0, 0, 300, 0};
    qz_row *templ = nullptr;
    std::vector<qz_row *> rows;
    // The string values point into these texts, so the vector must not change after the rows are
    // built and must live as long as they do.
    std::vector<std::string> texts{"Basel", "x", "yz", "Zurich-long-name-cut", "Chur"};
    export_table()
    {
        size_t nf = names.size();
        templ = qz_row_create((int32_t)nf);
        for (size_t k = 0; k < nf; k++) {
            templ->slots[k].name = names[k].c_str();
            templ->slots[k].kind = kinds[k];
            templ->slots[k].spare = lengths[k];
        }
        auto real = [](double x) { return qzt_fix::v_real(V_DOUBLE, x); };
        auto text = [this](int i) {
            qz_value v{};
            v.type = V_STRING;
            v.payload.s = texts[(size_t)i].data();
            return v;
        };
        qz_value none{};
        // Both are copied into the rows when the list is built, so changing their payloads later
        // affects only the third row.
        qz_value date{}, time{};
        date.type = V_DATE;
        date.payload.d = (double)qz_ymd_to_day(1997, 12, 31);
        time.type = V_TIME;
        time.payload.d = 0.5;
        std::vector<std::vector<qz_value>> values = {
            {real(123.5), qzt_fix::v_int(V_INT32, -42), text(0), date, time, qzt_fix::v_uint(V_UINT8, 200),
             real(1e18), real(-1e18), none, text(1), text(2)},
            {none, none, none, none, none, none, none, none, none, none, none},
        };
        date.payload.d = (double)qz_ymd_to_day(2000, 2, 29);
        // Two whole days plus 13:05:07. Only the time of day is exported, so the days must drop
        // out.
        time.payload.d = 2.0 + 13.0 / 24 + 5.0 / 1440 + 7.0 / 86400;
        values.push_back({real(-0.25), qzt_fix::v_int(V_INT32, 7), text(3), date, time,
                          qzt_fix::v_uint(V_UINT8, 0), real(3.14159265), real(1e17), none, text(4), none});
        for (const auto &vs : values) {
            qz_row *r = qz_row_create((int32_t)nf);
            for (size_t k = 0; k < nf; k++) {
                // Copying the template slot first gives the row its name, kind and width; the
                // value is then set over it.
                r->slots[k] = templ->slots[k];
                r->slots[k].value = vs[k];
            }
            rows.push_back(r);
        }
    }
    ~export_table()
    {
        qz_row_free(templ);
        for (qz_row *r : rows)
            qz_row_free(r);
    }
};

// Writes the table through the driver; the file's bytes.
std::string write_export(import_driver *drv, const std::string &path)
{
    export_table t;
    void *w = drv->ops.create(path.c_str(), t.templ);
    // An ASSERT cannot be used in a function that returns a value, hence the EXPECT and the
    // explicit return.
    EXPECT_NE(w, nullptr);
    if (w == nullptr)
        return "";
    for (qz_row *r : t.rows)
        EXPECT_EQ(drv->ops.write(w, r), 1);
    // The file is read only after finish, since the record count in the header is not complete
    // before.
    EXPECT_EQ(drv->ops.finish(w), 1);
    return test_support::file_bytes(path);
}

class DbaseExport : public Dbase {};

TEST_F(DbaseExport, BytesEqualTheCommittedExport)
{
    std::string path = tmp.path("export.dbf");
    std::string bytes = write_export(drv, path);
    // Runs before the comparison, so a changed export can be kept even when it no longer equals
    // the committed one.
    if (const char *keep = getenv("DMZ_DBASE_EXPORT_TO"))
        write_file(keep, bytes); // the fixture script keeps this export
    std::string committed = test_support::file_bytes(DBASE_CORPUS + "export.dbf");
    ASSERT_EQ(bytes.size(), committed.size());
    // The update date (bytes 1-3) is today's.
    EXPECT_EQ(bytes.substr(4), committed.substr(4));
    EXPECT_EQ(bytes[0], committed[0]);
}

TEST_F(DbaseExport, HeaderFieldsAndValues)
{
    std::string b = write_export(drv, tmp.path("e.dbf"));
    ASSERT_GT(b.size(), 32u);
    auto u16 = [&](size_t at) { return (unsigned)(unsigned char)b[at] | (unsigned)(unsigned char)b[at + 1] << 8; };
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ((unsigned char)b[4], 3u); // the count after finish
    // 32 bytes of fixed header, 352 for eleven descriptors and 1 for the terminator make 385.
    EXPECT_EQ(u16(8), 32u * 11 + 33);
    struct field {
        const char *name;
        char type;
        int length, decimals;
    } want[] = {{"AMOUNT", 'N', 19, 6}, {"N", 'N', 11, 0},      {"CITY", 'C', 12, 0},
                {"BORN", 'D', 8, 0},    {"AT", 'C', 8, 0},      {"SMALL", 'N', 4, 0},
                {"MEASUREMEN", 'N', 19, 6}, {"MEASUREME1", 'N', 19, 6}, {"EMPTY", 'C', 3, 0},
                {"WIDE", 'C', 254, 0},  {"NARROW", 'C', 1, 0}};
    // Starts at 1 for the deletion flag. The widths add up to 358, so a record has 359 bytes.
    unsigned reclen = 1;
    for (size_t k = 0; k < 11; k++) {
        const char *d = b.data() + 32 + 32 * k;
        EXPECT_STREQ(d, want[k].name);
        EXPECT_EQ(d[11], want[k].type) << k;
        EXPECT_EQ((unsigned char)d[16], (unsigned)want[k].length) << k;
        EXPECT_EQ((unsigned char)d[17], (unsigned)want[k].decimals) << k;
        reclen += (unsigned)want[k].length;
    }
    EXPECT_EQ(u16(10), reclen);
    EXPECT_EQ(b[32 + 32 * 11], 13);
    // 385 + 3 * 359 = 1462 bytes, which leaves no room for an end mark after the last record.
    EXPECT_EQ(b.size(), 32u * 11 + 33 + 3 * reclen);
    std::string r1 = b.substr(32 * 11 + 33, reclen);
    // The flag is at offset 0, so AMOUNT starts at 1, N at 20 and CITY at 31. Numbers stand at the
    // left of their field and are padded with blanks.
    EXPECT_EQ(r1.substr(0, 1 + 19), " 123.500000         ");
    EXPECT_EQ(r1.substr(20, 11), "-42        ");
    EXPECT_EQ(r1.substr(31, 12), "Basel       ");
    EXPECT_EQ(r1.substr(43, 8), "19971231");
    EXPECT_EQ(r1.substr(51, 8), "12:00:00");
    EXPECT_EQ(r1.substr(59, 4), "200 ");
    EXPECT_EQ(r1.substr(63, 19), "1.000000e+18       ");
    EXPECT_EQ(r1.substr(82, 19), "-1.000000e+18      ");
    EXPECT_EQ(r1.substr(101, 3), "   ");
    EXPECT_EQ(r1.substr(104, 2), "x ");
    // NARROW has one place, so "yz" loses its second letter.
    EXPECT_EQ(r1.substr(358, 1), "y");
    std::string r2 = b.substr(32 * 11 + 33 + reclen, reclen);
    // A row without values is blank throughout, and its blank flag marks it as live.
    EXPECT_EQ(r2, std::string(reclen, ' '));
    std::string r3 = b.substr(32 * 11 + 33 + 2 * reclen, reclen);
    EXPECT_EQ(r3.substr(1, 19), "-0.250000          ");
    EXPECT_EQ(r3.substr(31, 12), "Zurich-long-");
    EXPECT_EQ(r3.substr(43, 8), "20000229");
    EXPECT_EQ(r3.substr(51, 8), "13:05:07");
    // The 18 digits and the point fill the 19 places, so the decimals are cut off.
    EXPECT_EQ(r3.substr(82, 19), "100000000000000000."); // 1e17 itself is not above
    // Read back by the reader.
    void *h = open(tmp.path("e.dbf"));
    ASSERT_NE(h, nullptr) << message;
    EXPECT_EQ(drv->ops.count(h), 3);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    import_record *r = drv->ops.next(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->slots[0].value.payload.d, 123.5);
    EXPECT_EQ(r->slots[3].value.payload.d, (double)qz_ymd_to_day(1997, 12, 31));
    // Was written in exponent form, which the reader must accept as well.
    EXPECT_EQ(r->slots[6].value.payload.d, 1e18);
    drv->ops.close(h);
}

TEST_F(DbaseExport, DbviewListingMatchesTheFields)
{
    // The committed listing of the committed export by dbview: each record
    // a block of "Name : value" lines in field order.
    std::string listing = test_support::file_bytes(DBASE_CORPUS + "export.txt");
    std::string bytes = test_support::file_bytes(DBASE_CORPUS + "export.dbf");
    ASSERT_FALSE(listing.empty());
    std::vector<std::string> values;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(at, end - at);
        size_t colon = line.find(": ");
        // A value may itself hold a colon, so the line is split at the first ": ". A line that
        // ends in a colon is an empty value, and lines with neither, such as blank ones, are
        // skipped.
        if (colon != std::string::npos)
            values.push_back(line.substr(colon + 2));
        else if (line.size() > 0 && line.back() == ':')
            values.push_back("");
        at = end + 1;
    }
    unsigned nf = 11, reclen = (unsigned char)bytes[10] | (unsigned char)bytes[11] << 8;
    ASSERT_EQ(values.size(), 3u * nf);
    for (unsigned r = 0; r < 3; r++) {
        // Skips the 385 header bytes, the earlier records and the deletion flag, so the first
        // field of record 0 starts at 386.
        size_t rec = 32 * nf + 33 + (size_t)r * reclen + 1;
        for (unsigned k = 0; k < nf; k++) {
            unsigned len = (unsigned char)bytes[32 + 32 * k + 16];
            std::string raw = bytes.substr(rec, len);
            rec += len;
            // Trailing blanks are padding, which the listing may or may not show, so they are
            // removed on both sides.
            while (!raw.empty() && raw.back() == ' ')
                raw.pop_back();
            std::string shown = values[r * nf + k];
            while (!shown.empty() && shown.back() == ' ')
                shown.pop_back();
            EXPECT_EQ(shown, raw) << "record " << r << " field " << k;
        }
    }
}

TEST_F(DbaseExport, NullWriterAndFailedCreate)
{
    // Finishing without a writer must be harmless and must not report a negative result.
    EXPECT_GE(drv->ops.finish(nullptr), 0);
    export_table t;
    EXPECT_EQ(drv->ops.create(tmp.path("no/such/dir.dbf").c_str(), t.templ), nullptr);
}

} // namespace
