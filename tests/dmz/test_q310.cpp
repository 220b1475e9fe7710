// The legacy 3.10 reader on sets made by the layout generator: names,
// kinds and values, the missing-value threshold, positioning, read
// failures of single records, and corrupt variants refused at open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <string>

#include "dmz_driver_test.h"
#include "dmz_test_util.h"
#include "legacy_gen.h"
#include "qz_import.h"
#include "../support/files.h"

namespace {

using dmz_fix::temp_dir;

class Legacy : public dmz_fix::driver_test<DMZ_ID_QZ310> {
  protected:
    // Writes the set as base.fmt and base.dat and returns the .fmt name. A failed write is
    // reported but does not stop the test.
    std::string write(const legacy_gen::set &s, const std::string &base = "survey")
    {
        EXPECT_TRUE(legacy_gen::write(s, tmp.path(base)));
        return tmp.path(base + ".fmt");
    }
};

// Ties the committed files to the generator byte for byte: a change to the survey set or its
// layout needs both files written again.
TEST_F(Legacy, CommittedFixturesAreTheGeneratorsOutput)
{
    legacy_gen::set s = legacy_gen::survey();
    std::string dir = std::string(TEST_DATA_DIR) + "/dmz/";
    std::string fmt = test_support::file_bytes(dir + "survey.fmt");
    std::string dat = test_support::file_bytes(dir + "survey.dat");
    // Built from iterators, so zero bytes inside the file are compared too and do not end the
    // string.
    EXPECT_EQ(fmt, std::string(s.fmt.begin(), s.fmt.end()));
    EXPECT_EQ(dat, std::string(s.dat.begin(), s.dat.end()));
    // The committed pair opens in place.
    void *h = open(dir + "survey.fmt");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(drv->ops.count(h), 6);
    drv->ops.close(h);
}

TEST_F(Legacy, FieldsAndValues)
{
    void *h = open(write(legacy_gen::survey()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(drv->ops.count(h), 6);
    import_record *f = drv->ops.fields(h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->nf, 6);
    const char *names[] = {"AGE", "AGE_1", "SEX", "CITY", "INCOME", "SCORE"};
    // SEX is stored as an index into a label table but is delivered as the label's text, hence
    // V_STRING.
    const int kinds[] = {V_DOUBLE, V_DOUBLE, V_STRING, V_STRING, V_DOUBLE, V_DOUBLE};
    for (int k = 0; k < 6; k++) {
        EXPECT_STREQ(f->slots[k].name, names[k]);
        EXPECT_EQ(f->slots[k].kind, kinds[k]) << names[k];
    }
    struct expect {
        double age;  // NAN: no value
        double age1;
        const char *sex, *city;
        double income, score;
    } rows[] = {
        {31, 18.5, "male", "Basel", 1000.5, 0.5},
        {45, 30.0, "female", "Bern", 2000, 1.5},
        {NAN, 42.25, "female", "Zug", 3000, 2.5}, // -1e12 is missing
        {22, 42.25, "male", "", 4000, 3.5},
        {-1e11, 30.0, "unknown", "Chur", 5000, 4.5}, // -1e11 itself stays
        {60, 18.5, "female", "Sion", 6000.25, 5.5},
    };
    for (const expect &e : rows) {
        import_record *r = drv->ops.next(h);
        ASSERT_NE(r, nullptr);
        // NAN never compares equal, so it can only mark a row here; what the test checks is that
        // the reader gives the value no type.
        if (std::isnan(e.age)) {
            EXPECT_EQ(r->slots[0].value.type, V_NONE);
        } else {
            EXPECT_EQ(r->slots[0].value.type, V_DOUBLE);
            EXPECT_DOUBLE_EQ(r->slots[0].value.payload.d, e.age);
        }
        EXPECT_DOUBLE_EQ(r->slots[1].value.payload.d, e.age1);
        EXPECT_STREQ(r->slots[2].value.payload.s, e.sex);
        EXPECT_STREQ(r->slots[3].value.payload.s, e.city);
        EXPECT_DOUBLE_EQ(r->slots[4].value.payload.d, e.income);
        EXPECT_DOUBLE_EQ(r->slots[5].value.payload.d, e.score);
        EXPECT_DOUBLE_EQ(r->weight, 1.0);
    }
    // next returns null both at the end and on a failure, and errno tells them apart. The odd
    // starting value proves that the reader itself sets 0.
    errno = 77;
    EXPECT_EQ(drv->ops.next(h), nullptr);
    EXPECT_EQ(errno, 0); // the end, not a failure

    // Positioning: seek passes over records, rewind starts again.
    EXPECT_EQ(drv->ops.seek(h, 4), IMPORT_SEEK_PASSED);
    // The seek was made after the last record, yet 4 counts from the start: records 0 to 3 are
    // passed and the fifth, Chur, comes next.
    import_record *r = drv->ops.next(h);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->slots[3].value.payload.s, "Chur");
    EXPECT_EQ(drv->ops.rewind(h), 1);
    r = drv->ops.next(h);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->slots[3].value.payload.s, "Basel");
    drv->ops.close(h);
}

TEST_F(Legacy, NamesWithAnyExtensionOpenThePair)
{
    write(legacy_gen::survey());
    // The extension is replaced to find both files, so survey.x opens the pair although no such
    // file exists.
    for (const char *name : {"survey.fmt", "survey.dat", "survey.x"}) {
        void *h = open(tmp.path(name));
        EXPECT_NE(h, nullptr) << name;
        if (h != nullptr)
            drv->ops.close(h);
    }
    // Without an extension the name itself is used for both files.
    EXPECT_EQ(open(tmp.path("survey")), nullptr);
    EXPECT_EQ(open(tmp.path("nothing.fmt")), nullptr);
}

TEST_F(Legacy, AnIndexBeyondTheLabelsFailsThatRecord)
{
    legacy_gen::set s = legacy_gen::survey();
    // Valid indexes are 0 to 2, so 3 is the first one outside. It is put in the third record,
    // leaving two good ones before it.
    s.fields[2].reals[2] = 3; // SEX has three labels
    // The change was made to the field's values, so the file bytes have to be built again before
    // writing.
    legacy_gen::build(s);
    void *h = open(write(s));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(drv->ops.fields(h), nullptr);
    EXPECT_NE(drv->ops.next(h), nullptr);
    EXPECT_NE(drv->ops.next(h), nullptr);
    EXPECT_EQ(drv->ops.next(h), nullptr);
    // A non-zero errno marks the null above as a read failure and not the end of the data.
    EXPECT_NE(errno, 0);

    // Through the engine the import fails with the read failure.
    dmz_fix::temp_dir other;
    qzt_fix::test_host host;
    FILE *fp = fopen(other.path("out.qzd").c_str(), "wb+");
    // A new handle makes the import start at the first record, since the old one has already run
    // into the bad one.
    drv->ops.close(h);
    h = open(tmp.path("survey.fmt"));
    ASSERT_NE(h, nullptr);
    // Two records were readable, but the import returns nothing rather than a shortened result.
    EXPECT_EQ(qz_data_import(host.handle, &drv->ops, h, fp, nullptr), nullptr);
    fclose(fp);
}

TEST_F(Legacy, TheEngineImportsASampleThroughSeek)
{
    void *h = open(write(legacy_gen::survey()));
    ASSERT_NE(h, nullptr);
    qzt_fix::test_host host;
    FILE *fp = fopen(tmp.path("out.qzd").c_str(), "wb+");
    // Asks for a sample of 3 out of the 6 records, so the engine has to skip some of them.
    sample_spec spec{SAMPLE_COUNT, 3, 0.0};
    qzd *d = qz_data_import(host.handle, &drv->ops, h, fp, &spec);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nrec, 3);
    EXPECT_EQ(d->nf, 6);
    // With the pointer cleared, qz_data_free has no file to close, and the fclose below remains
    // the only one.
    d->fp = nullptr;
    qz_data_free(d);
    fclose(fp);
}

// Each row breaks one rule of the layout in an otherwise good set and must be refused by open,
// before any record is read.
TEST_F(Legacy, CorruptVariantsAreRefused)
{
    using legacy_gen::put16;
    using legacy_gen::put32;
    using damage = std::function<void(legacy_gen::set &)>;
    // The damage works on bytes already built, through the offsets the generator recorded, so the
    // rows follow the tables if the layout moves them.
    struct row {
        const char *what;
        damage fn;
    } rows[] = {
        {"version 4", [](legacy_gen::set &s) { put32(s.fmt, 0, 4); }},
        {"field number not below F", [](legacy_gen::set &s) { put16(s.fmt, 6, 6); }},
        {"second field number F", [](legacy_gen::set &s) { put16(s.fmt, 8, 6); }},
        {"second field number -2", [](legacy_gen::set &s) { put16(s.fmt, 8, 0xFFFE); }},
        {"descriptor offset outside", [](legacy_gen::set &s) { put32(s.fmt, 570, (uint32_t)s.fmt.size()); }},
        {"descriptor without 180 bytes", [](legacy_gen::set &s) { put32(s.fmt, 574, (uint32_t)s.fmt.size() - 100); }},
        {"format file cut short", [](legacy_gen::set &s) { s.fmt.resize(400); }},
        {"table offset outside", [](legacy_gen::set &s) { put32(s.fmt, s.desc_offsets[2] + 144, 0x7FFFFFF0); }},
        {"table offset negative", [](legacy_gen::set &s) { put32(s.fmt, s.desc_offsets[3] + 148, 0xFFFFFFF0); }},
        {"label total wrong", [](legacy_gen::set &s) { put32(s.fmt, s.table_offsets[2] + 18, 99); }},
        {"label table empty", [](legacy_gen::set &s) {
             // Count and total are both set to 0, so they agree with each other and only the
             // emptiness of the table is left to refuse.
             put32(s.fmt, s.table_offsets[2] + 12, 0);
             put32(s.fmt, s.table_offsets[2] + 18, 0);
         }},
        {"number width 6", [](legacy_gen::set &s) {
             // Width 6 times 4 entries is 24, the total written below, so the sizes agree and only
             // the width itself is wrong.
             put16(s.fmt, s.table_offsets[1] + 8, 6);
             put32(s.fmt, s.table_offsets[1] + 12, 4);
             put32(s.fmt, s.table_offsets[1] + 18, 24);
         }},
        {"coded without its table", [](legacy_gen::set &s) { put16(s.fmt, s.desc_offsets[2] + 46, 1); }},
        {"table kind 2", [](legacy_gen::set &s) { put16(s.fmt, s.desc_offsets[2] + 46, 2); }},
        {"field kind 3", [](legacy_gen::set &s) { put16(s.fmt, s.desc_offsets[0] + 82, 3); }},
        {"data field count", [](legacy_gen::set &s) { put16(s.dat, 16, 5); }},
        {"column number beyond the table", [](legacy_gen::set &s) { put16(s.dat, s.dat_field_table, 7); }},
        {"column number negative", [](legacy_gen::set &s) { put16(s.dat, s.dat_field_table + 4, 0xFFFF); }},
        {"second column beyond the table", [](legacy_gen::set &s) { put16(s.dat, s.dat_field_table + 2, 9); }},
        {"column runs past the file", [](legacy_gen::set &s) { s.dat.resize(s.dat.size() - 1); }},
        {"record count too large", [](legacy_gen::set &s) { put32(s.dat, 8, 0x40000000); }},
        {"data header cut", [](legacy_gen::set &s) { s.dat.resize(12); }},
        {"more fields than columns fit", [](legacy_gen::set &s) { put16(s.dat, 18, 200); }},
    };
    for (const row &r : rows) {
        // A fresh set for each row keeps one damage from adding to the next.
        legacy_gen::set s = legacy_gen::survey();
        // Applied after the set is generated and before it is written; calling build afterwards is
        // left out because the damage is in the bytes, not in the fields.
        r.fn(s);
        std::string name = write(s, "bad");
        // A marker value: unlike next, a refused open must leave errno as it found it.
        errno = 1234;
        EXPECT_EQ(open(name), nullptr) << r.what;
        EXPECT_EQ(errno, 1234) << r.what; // the shared error number is kept
    }
    // Every row writes over the same bad.fmt and bad.dat, so two files mean that no refused open
    // left anything else behind.
    EXPECT_EQ(tmp.files().size(), 2u);
}

} // namespace
