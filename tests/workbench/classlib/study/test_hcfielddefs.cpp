// Field definitions table: the rows written per field, the round trip into
// another topic, the column map, and hostile or incomplete tables.
#include "hcfield.h"

#include "hcascii.h"

#include "classlib_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using FdTopicPtr = std::unique_ptr<HCTopic, void (*)(HCObject *)>;

// A topic comes from HCTopic::create() and has to go back through HCObject::destroy, so the
// pointer carries that function as its deleter. A default-deleter unique_ptr would call delete on
// it instead.
FdTopicPtr fd_topic() { return FdTopicPtr(HCTopic::create(), HCObject::destroy); }

} // namespace

// fd_save and fd_load share the default name "defs.txt", so a save followed by a load without
// names is a round trip through the same file. The last argument of createFieldsDefDrs picks the
// direction: 1 to write a table, 0 to read one.
class HcFieldDefs : public ClassLibTestEnv {
protected:
    // Saves the chosen fields of t into a fresh table and returns its rows.
    std::vector<std::string> fd_save(HCTopic &t, HCINT32Array ids, const char *name = "defs.txt")
    {
        HCDsr *dsr = nullptr;
        EXPECT_EQ(t.createFieldsDefDrs(dsr, path(name).c_str(), 1), 0);
        std::unique_ptr<HCDsr> owned(dsr);
        EXPECT_EQ(t.saveFieldsDef(dsr, ids), 0);
        std::vector<std::string> lines;
        // The file is read while the data source is still alive, as owned is destroyed only on
        // return. The rows must therefore be in the file as soon as saveFieldsDef returns.
        std::string all = slurp(name), line;
        // Stopping one character early keeps all[i + 1] in range and copes with an empty file.
        // Only text closed by CR LF becomes a row: "a\r\nb" yields just "a", so an unterminated
        // last row shows up as a missing one.
        for (size_t i = 0; i + 1 < all.size(); ++i) {
            if (all[i] == '\r' && all[i + 1] == '\n') {
                lines.push_back(line);
                line.clear();
                ++i;
            } else {
                line += all[i];
            }
        }
        return lines;
    }
    // On return the position in map is the table's column_id and the value is the id the field
    // received in t, with -1 for a column_id that no field used.
    long fd_load(HCTopic &t, HCINT32Array &map, const char *name = "defs.txt")
    {
        HCDsr *dsr = nullptr;
        EXPECT_EQ(t.createFieldsDefDrs(dsr, path(name).c_str(), 0), 0);
        std::unique_ptr<HCDsr> owned(dsr);
        // The value -99 marks a table that could not be opened and cannot be mistaken for the 0
        // and -1 that the tests expect from loadFieldsDef.
        return dsr ? t.loadFieldsDef(dsr, map) : -99;
    }
    HCField *fd_field(HCTopic &t, const char *name)
    {
        HCField *f = t.getFieldNamed(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
};

namespace {

// A binned number field with 3 bins, limits 0, 1.5, 3, 10.
long fd_binned(HCTopic &t, const char *name, short treatment)
{
    long id = -1;
    t.generateNumericField(id, name, 1, HC_VIEW_SOURCE);
    HCField *f = nullptr;
    t.getField(id, f);
    f->getNuller().setTreatment(treatment);
    // Binning is switched on before the binner is fetched, and the number of bins is set before
    // the limits are filled in.
    f->setBinning(1, nullptr);
    f->setBinsNumber(3, nullptr);
    HCBinner *b = f->getBinner();
    const double limits[] = {0, 1.5, 3, 10};
    // Three bins need four limits, so the index runs from 0 to 3, one past the last bin.
    for (short j = 0; j < 4; ++j)
        b->setLimit(j, limits[j]);
    // This is the one limit whose side differs: it is written as "high" in the bin_side row of
    // index 1, while the other three limits give "low".
    b->setIncluded(1, 1);
    b->setBinName(0, "small");
    b->setBinName(1, "mid");
    b->setBinName(2, "big");
    b->setBinZero(1);
    b->setStrategy("Equidistant");
    b->setStrategyParameters("p=1");
    return id;
}

} // namespace

TEST_F(HcFieldDefs, WritesTheRowsOfEachField)
{
    auto t = fd_topic();
    fd_binned(*t, "amount", 0);
    std::vector<std::string> lines = fd_save(*t, HCINT32Array());
    // One header, 13 rows that describe the field, then limit, side and name for each of the four
    // limits. Limit 3 closes the last bin and has no name of its own, hence "n_a".
    std::vector<std::string> want = {
        "field_name\tattribute\tattribute_index\tvalue",
        "amount\tcolumn_id\t\t0",
        "amount\tusage\t\tinput",
        "amount\ttype\t\tnumber",
        "amount\tcolumn_precision\t\t10",
        "amount\tcolumn_scale\t\t0",
        "amount\tsql_type\t\tSQL_LONG",
        "amount\tview\t\tsource",
        "amount\tnull_treatment\t\tunknown",
        "amount\tis_binning\t\tyes",
        "amount\tbinning_strategy\t\tEquidistant",
        "amount\tstrategy_param\t\tp=1",
        "amount\tbin_for_zero\t\tyes",
        "amount\tbins_number\t\t3",
        "amount\tbin_limit\t0\t0.0000000000",
        "amount\tbin_side\t0\tlow",
        "amount\tbin_name\t0\tsmall",
        "amount\tbin_limit\t1\t1.5000000000",
        "amount\tbin_side\t1\thigh",
        "amount\tbin_name\t1\tmid",
        "amount\tbin_limit\t2\t3.0000000000",
        "amount\tbin_side\t2\tlow",
        "amount\tbin_name\t2\tbig",
        "amount\tbin_limit\t3\t10.0000000000",
        "amount\tbin_side\t3\tlow",
        "amount\tbin_name\t3\tn_a",
    };
    EXPECT_EQ(lines, want);

    auto t2 = fd_topic();
    fd_binned(*t2, "amount", 1);
    long s = -1;
    t2->generateStringField(s, "name", 1, HC_VIEW_SOURCE);
    lines = fd_save(*t2, HCINT32Array());
    // Header, then 14 rows for the number field, one more than above because treatment 1 adds
    // null_translate, then its 12 limit rows and 8 rows for the text field.
    ASSERT_EQ(lines.size(), 1u + 14 + 12 + 8);
    // Index 0 is the header and index 8 the null_treatment row, so the added row comes straight
    // after it. No null value was set here, and the text written is "NULL".
    EXPECT_EQ(lines[9], "amount\tnull_translate\t\tNULL");
    // The text field: no scale row, no null value row.
    std::vector<std::string> text(lines.end() - 8, lines.end());
    EXPECT_EQ(text.front(), "name\tcolumn_id\t\t1");
    for (const std::string &l : text) {
        EXPECT_EQ(l.find("column_scale"), std::string::npos);
        EXPECT_EQ(l.find("null_translate"), std::string::npos);
    }
}

TEST_F(HcFieldDefs, WritesSourceFieldsUnlessIdsAreGiven)
{
    auto t = fd_topic();
    long a = -1, g = -1, b = -1;
    t->generateStringField(a, "a", 1, HC_VIEW_SOURCE);
    t->generateStringField(g, "gen", 1, HC_VIEW_GENERATED);
    t->generateStringField(b, "b", 1, HC_VIEW_SOURCE);
    auto ids_of = [](const std::vector<std::string> &lines) {
        std::vector<std::string> got;
        for (const std::string &l : lines)
            if (l.find("\tcolumn_id\t") != std::string::npos)
                got.push_back(l);
        return got;
    };
    // The generated field is left out and takes no number: "b" gets column_id 1 although it was
    // created third.
    EXPECT_EQ(ids_of(fd_save(*t, HCINT32Array())),
              (std::vector<std::string>{"a\tcolumn_id\t\t0", "b\tcolumn_id\t\t1"}));
    HCINT32Array chosen;
    chosen.insert(static_cast<INT32>(g));
    chosen.insert(77); // a free id is skipped
    chosen.insert(static_cast<INT32>(a));
    // With explicit ids, column_id is the position in the given array, not the field's id. The
    // array is {gen, 77, a}, and the skipped 77 still uses up position 1, so "a" is written with
    // 2.
    EXPECT_EQ(ids_of(fd_save(*t, chosen)),
              (std::vector<std::string>{"gen\tcolumn_id\t\t0", "a\tcolumn_id\t\t2"}));
}

// A guessed number field's marker of missing values is written as such and
// read back as a marker, not as a text that fills empty values.
TEST_F(HcFieldDefs, AGuessedMissingMarkerRoundTrips)
{
    auto t = fd_topic();
    long id = -1;
    t->generateNumericField(id, "ozone", 1, HC_VIEW_SOURCE);
    HCField *f = nullptr;
    t->getField(id, f);
    f->getNuller().setTreatment(HC_NULL_MARKER);
    f->getNuller().setNullValue("NA");
    std::vector<std::string> lines = fd_save(*t, HCINT32Array());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ozone\tnull_treatment\t\tmarker"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ozone\tnull_translate\t\tNA"), lines.end());
    auto back = fd_topic();
    HCINT32Array map;
    ASSERT_EQ(fd_load(*back, map), 0);
    HCField *ozone = fd_field(*back, "ozone");
    EXPECT_EQ(ozone->getNuller().getTreatment(), HC_NULL_MARKER);
    EXPECT_EQ(ozone->getNuller().getNullValue().str(), "NA");
    // The marker is only recognised if both the treatment and its text came back, so this checks
    // the two rows working together.
    EXPECT_EQ(ozone->isMissingMarker("NA"), 1);
}

TEST_F(HcFieldDefs, RoundTripsIntoAnotherTopic)
{
    auto t = fd_topic();
    fd_binned(*t, "amount", 1);
    HCField *f = nullptr;
    long s = -1, d = -1;
    t->generateStringField(s, "city", 1, HC_VIEW_SOURCE);
    t->getField(s, f);
    f->setUsage(HCUsageIdentifier, 0);
    f->setPrecision(40);
    f->getNuller().setTreatment(1);
    // The tab is also the table's column separator, so this value shows whether writing and
    // reading keep it inside one cell.
    f->getNuller().setNullValue("none\there"); // a tab inside a value
    t->generateStringField(d, "when", 1, HC_VIEW_SOURCE);
    t->getField(d, f);
    f->setFieldType(HCFieldDate);
    f->setUsage(HCUsageOutput, 0);
    f->setView(HC_VIEW_GENERATED);
    HCINT32Array ids;
    // The order reverses that of creation: "when" becomes column 0, "city" 1 and "amount" 2.
    // Amount was the first field of the topic and has id 0. A map that merely followed creation
    // order would fail below.
    for (long id : {d, s, 0L})
        ids.insert(static_cast<INT32>(id));
    fd_save(*t, ids);

    auto back = fd_topic();
    long pre = -1;
    back->generateStringField(pre, "already", 1, HC_VIEW_SOURCE); // ids differ in the new topic
    HCINT32Array map;
    ASSERT_EQ(fd_load(*back, map), 0);
    ASSERT_EQ(map.entries(), 3u);
    EXPECT_EQ(map(0), back->getFieldId("when"));
    EXPECT_EQ(map(1), back->getFieldId("city"));
    EXPECT_EQ(map(2), back->getFieldId("amount"));
    // Amount had id 0 in the first topic, but "already" was created first here. A map holding the
    // old ids would be caught by this line.
    EXPECT_NE(map(2), 0);

    HCField *when = fd_field(*back, "when");
    EXPECT_EQ(when->getFieldType(), HCFieldDate);
    EXPECT_EQ(when->getUsage(), HCUsageOutput);
    EXPECT_EQ(when->getView(), HC_VIEW_GENERATED);
    EXPECT_EQ(when->isUserDefined(), 1);
    HCField *city = fd_field(*back, "city");
    EXPECT_EQ(city->getUsage(), HCUsageIdentifier);
    EXPECT_EQ(city->getPrecision(), 40);
    EXPECT_EQ(city->getNuller().getTreatment(), 1);
    EXPECT_EQ(city->getNuller().getNullValue().str(), "none\there");
    HCField *amount = fd_field(*back, "amount");
    ASSERT_TRUE(amount->isBinning());
    HCBinner *b = amount->getBinner();
    HCBinner *orig = t->getFieldNamed("amount")->getBinner();
    // The bin names are compared one by one further down, for bins 0 to 2, since limit 3 has no
    // name.
    EXPECT_EQ(b->isCompatible(orig), 1);
    EXPECT_EQ(b->isBinZero(), 1);
    EXPECT_EQ(b->getStrategy().str(), "Equidistant");
    EXPECT_EQ(b->getStrategyParameters().str(), "p=1");
    for (short j = 0; j < 3; ++j) {
        RWCString x, y;
        b->getBinName(j, x);
        orig->getBinName(j, y);
        EXPECT_EQ(x.str(), y.str());
    }
    // Saving the read topic's fields gives the same table, but for the
    // "sql_type" rows: reading takes the kind from "type" and leaves a
    // created field's SQL type at the text default.
    std::vector<std::string> first = fd_save(*t, ids, "first.txt");
    HCINT32Array again;
    // Walking the map in column order hands the new ids over in the order of the first save, so
    // both tables list the fields alike and give them the same column_id values.
    for (unsigned i = 0; i < map.entries(); ++i)
        again.insert(map(i));
    std::vector<std::string> second = fd_save(*back, again, "again.txt");
    // The vector is taken by value, so the rows are removed from a copy and first and second stay
    // whole for the size comparison that follows. That comparison still notices a missing or extra
    // sql_type row.
    auto no_sql = [](std::vector<std::string> v) {
        std::erase_if(v, [](const std::string &l) { return l.find("\tsql_type\t") != std::string::npos; });
        return v;
    };
    EXPECT_EQ(no_sql(second), no_sql(first));
    EXPECT_EQ(second.size(), first.size());
}

TEST_F(HcFieldDefs, ReadsMapsPrecisionsAndUnknownRows)
{
    // The table has no is_binning row, so the bin rows alone must turn binning on for "n". The
    // unknown attributes, the row with an empty field name and the final row of only two cells
    // must not make the load fail.
    spit("t.txt", "field_name\tattribute\tattribute_index\tvalue\r\n"
                  "n\tcolumn_id\t\t5\r\n"
                  "n\ttype\t\tnumber\r\n"
                  "n\tcolumn_precision\t\t0\r\n"
                  "n\tcolumn_scale\t\t-3\r\n"
                  "n\tsql_type\t\tSQL_WHATEVER\r\n"
                  "n\tsomething_new\t\tx\r\n"
                  "n\tbins_number\t\t0\r\n"
                  "n\tbin_limit\t5\t2.5\r\n"
                  "n\tbin_name\t1\tn_a\r\n"
                  "n\tbin_colour\t0\tred\r\n"
                  "\tusage\t\toutput\r\n"
                  "t\tcolumn_id\t\t0\r\n"
                  "t\tcolumn_precision\t\t300\r\n"
                  "t\tusage\r\n");
    auto t = fd_topic();
    HCINT32Array map;
    ASSERT_EQ(fd_load(*t, map, "t.txt"), 0);
    // The highest column_id is 5, so the map has six entries. Positions 1 to 4 belong to no field
    // and hold -1.
    ASSERT_EQ(map.entries(), 6u);
    for (unsigned i = 1; i < 5; ++i)
        EXPECT_EQ(map(i), -1);
    EXPECT_EQ(map(5), t->getFieldId("n"));
    EXPECT_EQ(map(0), t->getFieldId("t"));
    HCField *n = fd_field(*t, "n");
    // A precision of 0 on a number field is replaced by 22, and the negative scale becomes 0.
    EXPECT_EQ(n->getPrecision(), 22);
    EXPECT_EQ(n->getScale(), 0);
    ASSERT_TRUE(n->isBinning());
    HCBinner *b = n->getBinner();
    // The bins_number row said 0, but a limit at index 5 means limits 0 to 5, which enclose five
    // bins.
    EXPECT_EQ(b->getBinsNumber(), 5); // index 5 widened the limits
    double limit = 0;
    HCLimitIncluded side = 0;
    b->getLimit(5, limit, side);
    EXPECT_EQ(limit, 2.5);
    ASSERT_NE(t->getError(), nullptr);
    // An unknown bin attribute leaves error 609 with the attribute's name as its text, yet the
    // load above still returned 0. A return of 0 therefore does not mean that no error is set.
    EXPECT_EQ(t->getError()->getErrorId(), 609u);
    EXPECT_EQ(t->getError()->getText().str(), "bin_colour");
    HCField *tf = fd_field(*t, "t");
    // The 300 in the table is cut to 254. The usage row without a value leaves the field as an
    // input.
    EXPECT_EQ(tf->getPrecision(), 254);
    EXPECT_EQ(tf->getUsage(), HCUsageInput);
}

TEST_F(HcFieldDefs, RefusesTablesItCannotTrust)
{
    // Each case holds the rows after the header, the expected error id, and the expected error
    // text, or null where the text is not checked.
    struct Case {
        const char *what;
        std::string rows;
        unsigned long code;
        const char *text;
    } cases[] = {
        {"a field without column_id", "a\tusage\t\tinput\r\nb\tcolumn_id\t\t0\r\n", 608, "b"},
        {"a huge column id", "a\tcolumn_id\t\t2000000000\r\n", 607, nullptr},
        {"a negative column id", "a\tcolumn_id\t\t-1\r\n", 607, nullptr},
        {"a huge bin index", "a\tcolumn_id\t\t0\r\na\tis_binning\t\tyes\r\na\tbin_limit\t99999999\t1\r\n",
         607, nullptr},
    };
    // For the table without a column_id the error names "b", not "a": the gap in "a" is reported
    // with the field that follows it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spit("bad.txt", "field_name\tattribute\tattribute_index\tvalue\r\n" + c.rows);
        auto t = fd_topic();
        HCINT32Array map;
        EXPECT_EQ(fd_load(*t, map, "bad.txt"), -1);
        ASSERT_NE(t->getError(), nullptr);
        EXPECT_EQ(t->getError()->getErrorId(), c.code);
        EXPECT_EQ(t->getError()->getPlace(), 1u);
        if (c.text) {
            EXPECT_EQ(t->getError()->getText().str(), c.text);
        }
        // A refused column id must not have sized the map first: 2000000000 would otherwise ask
        // for that many entries.
        EXPECT_LE(map.capacity(), 64u);
    }
    // The last field of a table is never tested for its column id.
    spit("last.txt", "field_name\tattribute\tattribute_index\tvalue\r\nz\tusage\t\toutput\r\n");
    auto t = fd_topic();
    HCINT32Array map;
    EXPECT_EQ(fd_load(*t, map, "last.txt"), 0);
    // Field "z" is accepted without a column_id but has no position to be entered under, so the
    // map stays empty.
    EXPECT_EQ(map.entries(), 0u);

    // The pointer starts as a non-null dummy so that the null seen afterwards can only have been
    // stored by the failed call. It must not be dereferenced or deleted.
    HCDsr *dsr = reinterpret_cast<HCDsr *>(1);
    EXPECT_EQ(t->createFieldsDefDrs(dsr, path("absent.txt").c_str(), 0), -1);
    EXPECT_EQ(dsr, nullptr);
}
