// Topics and fields: ids and their reuse, names and synonyms, the iterator,
// types and SQL types, binning switches and strategies, translation,
// notifications, the stored forms, and the number test.
#include "hcfield.h"
#include "hcstatiter.h"

#include "hcsettings.h"

#include "classlib_test_env.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// A study that records what it is told.
class FldStudy : public HCStudyManager {
public:
    // Keeps each call in order, so a test can compare the whole sequence. In the tests below 1
    // follows adding a field, 16 removing it and 2 a change to it.
    void notify(long id, short what) override { seen.emplace_back(id, what); }
    HCLogicalDataSource *getLDSForField(long id) override
    {
        // The topic asks this to learn whether a field is in use. The pointer is no data source
        // but just a non-null answer, so it must not be used as one.
        return id == usedId ? reinterpret_cast<HCLogicalDataSource *>(this) : nullptr;
    }
    std::vector<std::pair<long, short>> seen;
    long usedId = -100;
};

// Holds a topic made by HCTopic::create, which goes back through HCObject::destroy, so the pointer
// carries that function as its deleter. The two operators let tests use the holder like a pointer.
struct FldTopic {
    std::unique_ptr<HCTopic, void (*)(HCObject *)> topic{HCTopic::create(), HCObject::destroy};
    HCTopic *operator->() { return topic.get(); }
    HCTopic &operator*() { return *topic; }
};

long fld_add(HCTopic &t, const char *name, unsigned short view = HC_VIEW_SOURCE)
{
    long id = -1;
    // The new field is handed over to the topic. The checks are EXPECT since the ASSERT macros
    // return without a value and cannot stand in a function returning long.
    EXPECT_EQ(t.addField(id, new HCField(name)), 0);
    HCField *f = nullptr;
    EXPECT_EQ(t.getField(id, f), 0);
    f->setView(view);
    return id;
}

} // namespace

class HcField : public ClassLibTestEnv {};

TEST(HcFieldNumber, IsNumerical)
{
    // Blank text counts as a number, but a null pointer does not. Digits may be missing on one
    // side of the point, not on both; a sign needs a digit right after it, so -.5 fails where .5
    // passes; and an e needs digits behind it.
    struct Case {
        const char *text;
        int want;
    } cases[] = {{"12", 1},  {"  -1.5e+3  ", 1}, {"1.", 1},  {".5", 1},   {"1e5", 1}, {"", 1},
                 {"   ", 1}, {"\t7", 1},         {"-.5", 0}, {".", 0},    {"1e", 0},  {"1e+", 0},
                 {"+", 0},   {"1 2", 0},         {"1..2", 0}, {"abc", 0}, {"1.5.", 0}, {"1e5.", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(isNumerical(c.text), c.want) << '"' << c.text << '"';
    EXPECT_EQ(isNumerical(nullptr), 0);
}

// The one reading of a value as a number: decimal forms only, in any
// locale; what strtod would take besides (hexadecimal, infinities, not a
// number) reads as the 0 of "no number" or stops where the decimal ends.
TEST(HcFieldNumber, ReadsDecimalNumbersOnly)
{
    // used counts from the start of the text, leading blanks included: two blanks and the seven
    // characters of -1.5e+3 make 9. An e without digits is left unread, so 1e stops after 1, and
    // text with no number leaves the end at the start. Too large an exponent gives infinity and
    // too small a one 0, with the whole text read in both cases.
    struct Case {
        const char *text;
        double want;
        int used; // characters read
    } cases[] = {{"12", 12, 2},         {"  -1.5e+3  ", -1500, 9}, {"1.", 1, 2},       {".5", 0.5, 2},
                 {"+7", 7, 2},          {"\t3.25x", 3.25, 5},      {"1e", 1, 1},       {"1e+", 1, 1},
                 {"2E3", 2000, 3},      {"0x10", 0, 1},            {"0X1p3", 0, 1},    {"inf", 0, 0},
                 {"-inf", 0, 0},        {"INFINITY", 0, 0},        {"nan", 0, 0},      {"NaN(1)", 0, 0},
                 {"", 0, 0},            {"-", 0, 0},               {".", 0, 0},        {"-.5", -0.5, 3},
                 {"abc", 0, 0},         {"1,5", 1, 1},             {"1e999", HUGE_VAL, 5}, {"-1e999", -HUGE_VAL, 6},
                 {"1e-999", 0, 6},      {"0.004485", 0.004485, 8}};
    for (const Case &c : cases) {
        const char *end = nullptr;
        EXPECT_EQ(hc_readDecimal(c.text, &end), c.want) << '"' << c.text << '"';
        EXPECT_EQ(end - c.text, c.used) << '"' << c.text << '"';
    }
    EXPECT_EQ(hc_readDecimal(nullptr), 0.0);
}

// A plain decimal reads as the double from_chars gives, to the bit, and
// ends where from_chars ends: integers and fractions of up to 17 digits
// (on both sides of the 15 that need no more than one division), leading
// and trailing zeros, signs, halfway cases between two doubles, the
// largest integers a double holds exactly, from a fixed generator.
TEST(HcFieldNumber, PlainDecimalsReadAsFromCharsReadsThem)
{
    std::vector<std::string> texts = {"0",  "-0", "0.0", "-0.000", "000123.4500", "9007199254740993",
                                      "9007199254740992.5", "999999999999999", "0.999999999999999",
                                      "4139.31", "93.435", "0.1", "0.3", "2.675", "1.005", "123456789012.345",
                                      "5e-1", "12.5e2"};
    uint64_t x = 88172645463325252u;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // digits runs from 1 to 17 and point from 0 to digits. Both ends of that range leave the
        // text without a point: 0 is excluded in the loop and digits is never reached. With 3
        // digits, point 1 gives the form d.dd.
        const int digits = 1 + static_cast<int>(x % 17), point = static_cast<int>((x >> 8) % (digits + 1));
        std::string t = (x >> 16) % 4 == 0 ? "-" : "";
        uint64_t y = x >> 20;
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                t += '.';
            t += static_cast<char>('0' + y % 10);
            // x >> 20 has at most 44 bits, or 14 digits, so dividing alone would end longer
            // numbers in zeros; the added term keeps the digits varied.
            y = y / 10 + (y % 7) * 1000003;
        }
        texts.push_back(t);
    }
    for (const std::string &t : texts) {
        const char *from = t.c_str() + (t[0] == '-' ? 1 : 0);
        double want = 0;
        const auto r = std::from_chars(from, t.c_str() + t.size(), want, std::chars_format::general);
        if (t[0] == '-')
            want = -want;
        const char *end = nullptr;
        const double got = hc_readDecimal(t.c_str(), &end);
        // Comparing bytes tells 0 from -0, which == would hold equal; -0.000 has to come out as
        // -0.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << " " << got << " " << want;
        EXPECT_EQ(end, r.ptr) << t;
    }
}

// Numbers as European spreadsheets write them, given as plain numbers;
// 2 where only that convention reads them.
TEST(HcFieldNumber, ReadsDecimalCommaNumbers)
{
    // Points and blanks group digits in threes and a comma starts the fraction. So 1.234 is 1234,
    // while 1.5 and 1.2345 have no full group, 1234.567 has too long a first one, and 1.234 567
    // mixes two marks; those are refused. A comma needs digits on both sides. The no-break space
    // is taken as the single byte A0 or as the UTF-8 pair C2 A0; the literals are split so that
    // the digits after it do not join the hex escape.
    struct Case {
        const char *text;
        int want;
        const char *plain;
    } cases[] = {{"3,75", 2, "3.75"},          {"-0,5", 2, "-0.5"},        {"1.234,5", 2, "1234.5"},
                 {"12.345.678", 1, "12345678"}, {"1 234 567", 2, "1234567"}, {"1\xA0" "234,5", 2, "1234.5"},
                 {"1\xC2\xA0" "234", 2, "1234"},  {" 12 ", 1, "12"},          {"1.234", 1, "1234"},
                 {"+7,0", 2, "+7.0"},           {"1.5", 0, ""},              {"1.2345", 0, ""},
                 {"1234.567", 0, ""},           {"1.234.5", 0, ""},          {"1.234 567", 0, ""},
                 {"1,", 0, ""},                 {",5", 0, ""},               {"1,5,6", 0, ""},
                 {"1e5", 0, ""},                {"abc", 0, ""},              {"", 0, ""},
                 {"0x10", 0, ""},               {"1,2e3", 0, ""}};
    for (const Case &c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(hc_decimalCommaNumber(c.text, strlen(c.text), out), c.want) << '"' << c.text << '"';
        EXPECT_EQ(out, c.want ? std::string(c.plain) : std::string("unchanged")) << '"' << c.text << '"';
    }
}

TEST_F(HcField, IdsAreSlotsAndAreReused)
{
    FldStudy study;
    FldTopic t;
    t->setStudy(&study);
    EXPECT_EQ(fld_add(*t, "a"), 0);
    EXPECT_EQ(fld_add(*t, "b"), 1);
    EXPECT_EQ(fld_add(*t, "c"), 2);
    EXPECT_EQ(t->removeField(1), 0);
    HCField *f = nullptr;
    EXPECT_EQ(t->getField(1, f), -1);
    // The slot freed by b is filled again, so d gets 1 and not 3. An id kept past removeField may
    // therefore come to mean another field.
    EXPECT_EQ(fld_add(*t, "d"), 1);
    EXPECT_EQ(t->removeField(5), -1);
    EXPECT_EQ(t->removeField(-1), -1);
    long id = 7;
    EXPECT_EQ(t->addField(id, nullptr), -1);
    EXPECT_EQ(id, -1);
    std::vector<std::pair<long, short>> want = {{0, 1}, {1, 1}, {2, 1}, {1, 16}, {1, 1}};
    EXPECT_EQ(study.seen, want);
}

TEST_F(HcField, FindsByNameAndSynonymExactly)
{
    FldTopic t;
    fld_add(*t, "age");
    long id = fld_add(*t, "income");
    HCField *f = nullptr;
    ASSERT_EQ(t->getField(id, f), 0);
    f->addSynonym("salary");
    f->addSynonym("income"); // already its name: not added
    EXPECT_EQ(f->getSynonyms().length(), 1u);
    EXPECT_EQ(t->getFieldId("salary"), id);
    EXPECT_EQ(t->getFieldId("Salary"), -1);
    EXPECT_EQ(t->getFieldNamed("age")->getId(), 0);
    EXPECT_EQ(t->getFieldUsage(99), HCUsageIgnored);
    EXPECT_EQ(t->setFieldUsage(id, HCUsageOutput), 0);
    EXPECT_EQ(t->getFieldUsage(id), HCUsageOutput);
    // createField returns an existing field's id.
    EXPECT_EQ(t->createField("salary", HC_VIEW_GENERATED, HCFieldNumber, HCUsageInput), id);
    long made = t->createField("new", HC_VIEW_GENERATED, HCFieldNumber, HCUsageIdentifier);
    ASSERT_EQ(t->getField(made, f), 0);
    EXPECT_EQ(f->getFieldType(), HCFieldNumber);
    EXPECT_EQ(f->getSQLType().getType(), HC_SQL_INTEGER);
    EXPECT_EQ(f->getView(), HC_VIEW_GENERATED);
    EXPECT_EQ(f->getUsage(), HCUsageIdentifier);
}

TEST_F(HcField, IteratorGivesNullForOtherViews)
{
    FldTopic t;
    fld_add(*t, "a", 1);
    fld_add(*t, "b", 2);
    fld_add(*t, "c", 1);
    fld_add(*t, "gone", 1);
    t->removeField(3);
    // The iterator visits one slot per call and gives null for a field of another view, so a loop
    // must test atEnd for the end and the pointer for a skip. a, null and c come from slots 0, 1
    // and 2; the emptied slot 3 does not count, so atEnd holds right after c.
    HCTopicIterator it(*t, 1);
    HCField *f = nullptr;
    ASSERT_FALSE(it.atEnd());
    it.getNext(f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getName().str(), "a");
    EXPECT_FALSE(it.atEnd());
    it.getNext(f);
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(it.atEnd());
    it.getNext(f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getName().str(), "c");
    EXPECT_TRUE(it.atEnd());
    it.getNext(f);
    EXPECT_EQ(f, nullptr);
    it.rewind();
    EXPECT_FALSE(it.atEnd());
}

TEST_F(HcField, TypesAndSqlTypes)
{
    FldTopic t;
    long id = -1;
    ASSERT_EQ(t->generateNumericField(id, "n", 1, HC_VIEW_SOURCE), 0);
    HCField *f = nullptr;
    ASSERT_EQ(t->getField(id, f), 0);
    EXPECT_EQ(f->getFieldType(), HCFieldNumber);
    EXPECT_EQ(f->getSize(), 4);
    EXPECT_EQ(f->getPrecision(), 10);

    HCColumn sql("x", 8, HC_SQL_FLOAT, 15, 2, 1);
    long again = -1;
    ASSERT_EQ(t->generateNumericField(again, "n", sql, 1, HC_VIEW_SOURCE), 0);
    EXPECT_EQ(again, id);
    EXPECT_EQ(f->getSQLType().getType(), HC_SQL_FLOAT); // replaced on an existing field

    long s = -1;
    ASSERT_EQ(t->generateStringField(s, "s", 1, HC_VIEW_SOURCE), 0);
    ASSERT_EQ(t->getField(s, f), 0);
    EXPECT_EQ(f->getSQLType().getType(), HC_SQL_TEXT);
    ASSERT_EQ(t->generateStringField(s, "s", sql, 1, HC_VIEW_SOURCE), 0);
    EXPECT_EQ(f->getSQLType().getType(), HC_SQL_TEXT); // left alone
    long none = 5;
    // With 0 in place of 1 a missing field is not made, yet the call still returns 0. Success
    // alone does not mean a field was found; the id has to be tested for -1.
    ASSERT_EQ(t->generateStringField(none, "absent", 0, HC_VIEW_SOURCE), 0);
    EXPECT_EQ(none, -1);

    int found = t->findFieldNamedTyped(none, "n", sql);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(none, id);
    HCColumn other(sql);
    other.resetDirtyFlag(); // the dirty flag takes part
    EXPECT_EQ(t->findFieldNamedTyped(none, "n", other), 0);
    EXPECT_EQ(none, -1);
}

TEST_F(HcField, BinningFollowsTheTypeAndTheSettings)
{
    FldStudy study;
    FldTopic t;
    t->setStudy(&study);
    long id = -1;
    t->generateNumericField(id, "n", 1, HC_VIEW_SOURCE);
    HCField *f = nullptr;
    ASSERT_EQ(t->getField(id, f), 0);

    // No study settings file: the study makes one in the application
    // directory, without "BinsNumber": 5 bins.
    ASSERT_EQ(profile_WriteString("Halcyra", "HC Directory", dir.c_str()), 0);
    // The number of bins comes from the study's settings, which are made on first use, so the
    // directory has to be in the profile before this call.
    ASSERT_EQ(f->setBinning(1, nullptr), 0);
    ASSERT_TRUE(f->isBinning());
    EXPECT_EQ(f->getBinner()->getBinsNumber(), 5);
    f->setFieldType(HCFieldNumber);
    EXPECT_TRUE(f->isBinning());
    f->setFieldType(HCFieldString);
    EXPECT_FALSE(f->isBinning());

    // The setting is read when binning is switched on, so the value 7 takes effect at the next
    // setBinning.
    study.getDefaultSettings()->setIntSetting("BinsNumber", 7L);
    f->setFieldType(HCFieldNumber);
    ASSERT_EQ(f->setBinning(1, nullptr), 0);
    EXPECT_EQ(f->getBinner()->getBinsNumber(), 7);
    EXPECT_EQ(f->setBinsNumber(3, nullptr), 0);
    EXPECT_EQ(f->setBinLimits(0, 0, 10), 0);
    RWCString strategy;
    ASSERT_EQ(f->getBinStrategy(strategy), 0);
    EXPECT_EQ(strategy.str(), HC_STRATEGY_MANUAL);
    HCStringArray all;
    EXPECT_EQ(f->getAllBinStrategies(all), 0);
    EXPECT_EQ(all.length(), 4u);

    HCField plain("p");
    // A field whose binning was never switched on has no binner to pass this to and fails with -1.
    EXPECT_EQ(plain.setBinsNumber(3, nullptr), -1);
    EXPECT_EQ(plain.getBinStrategy(strategy), -1);
}

TEST_F(HcField, AFailingStrategyRecordsItAndFallsBackToManual)
{
    HCField f("income");
    f.setFieldType(HCFieldNumber);
    ASSERT_EQ(f.setBinning(1, nullptr), 0);
    f.setBinStrategy("Equidistant");
    // An iterator of no study has no statistics to show as numbers.
    HCStatIterator noStats;
    HCStatIterator *stats = &noStats;
    // The failure is reported as a chain: the outer error 601 names the field in its text, and its
    // related error 597 lies beneath. The chosen strategy is dropped as well, so a later reader
    // sees manual and not Equidistant.
    EXPECT_EQ(f.runBinStrategy(stats), -1);
    ASSERT_NE(f.getError(), nullptr);
    EXPECT_EQ(f.getError()->getErrorId(), 601u);
    EXPECT_EQ(f.getError()->getPlace(), 1u);
    EXPECT_EQ(f.getError()->getText().str(), "income");
    ASSERT_NE(f.getError()->getRelatedError(), nullptr);
    EXPECT_EQ(f.getError()->getRelatedError()->getErrorId(), 597u);
    RWCString s;
    f.getBinStrategy(s);
    EXPECT_EQ(s.str(), HC_STRATEGY_MANUAL);

    // A null iterator is refused with 561. With an iterator but no statistics the error is 601
    // again, and place 2 tells this call from runBinStrategy, which gives place 1.
    EXPECT_EQ(f.initBinStrategy("Equidistributed", "", 4, nullptr), -1);
    EXPECT_EQ(f.getError()->getErrorId(), 561u);
    EXPECT_EQ(f.initBinStrategy("Equidistributed", "p", 4, stats), -1);
    EXPECT_EQ(f.getError()->getErrorId(), 601u);
    EXPECT_EQ(f.getError()->getPlace(), 2u);
    EXPECT_EQ(f.getBinner()->getBinsNumber(), 4);
    EXPECT_EQ(f.runBinStrategy(nullptr), -1);
}

TEST_F(HcField, TranslatesNullsAndBins)
{
    FldTopic t;
    long n = -1, s = -1;
    t->generateNumericField(n, "n", 1, HC_VIEW_SOURCE);
    t->generateStringField(s, "s", 1, HC_VIEW_SOURCE);
    HCField *fn = nullptr, *fs = nullptr;
    t->getField(n, fn);
    t->getField(s, fs);
    // Treatment 1 with no text of its own set fills an empty value with NULL; n has no treatment
    // set, so its empty value stays empty.
    fs->getNuller().setTreatment(1);
    fn->setBinning(1, nullptr);
    HCBinner *b = fn->getBinner();
    // Two bins need three limits. The limit shared by the two bins belongs to the lower one here,
    // so 10 is low and 15 high; values outside, such as 21 and -3, go to the nearest bin. abc is
    // no number and keeps its own text as its binned value.
    b->setBinsNumber(2);
    b->setLimit(0, 0);
    b->setLimit(1, 10);
    b->setLimit(2, 20);
    b->setBinName(0, "low");
    b->setBinName(1, "high");

    struct Case {
        long field;
        const char *in, *text, *binned;
    } cases[] = {{s, "", "NULL", "NULL"}, {s, "x", "x", "x"},    {n, "0", "0", "low"},
                 {n, "10", "10", "low"},  {n, "15", "15", "high"}, {n, "20", "20", "high"},
                 {n, "21", "21", "high"}, {n, "-3", "-3", "low"},   {n, "abc", "abc", "abc"},
                 {n, "", "", ""}};
    HCExample ex;
    for (const Case &c : cases)
        ex.add(HCValue(c.field, c.in, "junk"));
    EXPECT_EQ(t->translate(ex), 0);
    for (unsigned i = 0; i < ex.length(); ++i) {
        SCOPED_TRACE(cases[i].in);
        EXPECT_EQ(ex[i].getValue().str(), cases[i].text);
        EXPECT_EQ(ex[i].getBinnedValue().str(), cases[i].binned);
    }
    HCExample bad;
    bad.add(HCValue(42, "v", ""));
    EXPECT_THROW(t->translate(bad), RWBoundsErr);
}

// A guessed number field's "Missing values are" names the marker of its
// missing values: the marker and an empty value come out missing, never a
// value beside the numbers; a text field still turns an empty value into it.
TEST_F(HcField, ANumberFieldsMissingMarkerIsAMissingValue)
{
    FldTopic t;
    long n = -1, s = -1, plain = -1;
    t->generateNumericField(n, "ozone", 1, 1);
    t->generateStringField(s, "city", 1, 1);
    t->generateNumericField(plain, "wind", 1, 1);
    HCField *fn = nullptr, *fs = nullptr;
    t->getField(n, fn);
    t->getField(s, fs);
    // The treatment decides what NA means: with HC_NULL_MARKER it is read in the data as missing,
    // with 1 it is only written in place of empties. So n turns NA into an empty text, and s turns
    // an empty text into NA. The match is exact, so na stays a plain text.
    fn->getNuller().setTreatment(HC_NULL_MARKER);
    fs->getNuller().setTreatment(1);
    for (HCField *f : {fn, fs})
        f->getNuller().setNullValue("NA");
    fn->setBinning(1, nullptr);
    HCBinner *b = fn->getBinner();
    b->setBinsNumber(1);
    b->setLimit(0, 0);
    b->setLimit(1, 100);
    b->setBinName(0, "all");
    struct Case {
        long field;
        const char *in, *text, *binned;
        int marker;
    } cases[] = {{n, "NA", "", "", 1},      {n, "", "", "", 0},          {n, "5", "5", "all", 0},
                 {n, "na", "na", "na", 0},  {s, "NA", "NA", "NA", 0},    {s, "", "NA", "NA", 0},
                 {plain, "NA", "NA", "NA", 0}, {plain, "", "", "", 0}};
    HCExample ex;
    for (const Case &c : cases)
        ex.add(HCValue(c.field, c.in, "junk"));
    EXPECT_EQ(t->translate(ex), 0);
    for (unsigned i = 0; i < ex.length(); ++i) {
        SCOPED_TRACE(std::to_string(i) + " " + cases[i].in);
        EXPECT_EQ(ex[i].getValue().str(), cases[i].text);
        EXPECT_EQ(ex[i].getBinnedValue().str(), cases[i].binned);
        HCField *f = nullptr;
        t->getField(cases[i].field, f);
        // Asked with the raw input, because translate has already emptied the marker in ex. An
        // empty input gives 0: it is missing, but it is not the marker.
        EXPECT_EQ(f->isMissingMarker(cases[i].in), cases[i].marker);
    }
}

// A number field whose "Missing values are" was filled by hand (treatment 1)
// keeps its meaning: an empty value becomes that text, and the same text
// in the data stays the value it is (a study saved with "0" keeps its zeros).
TEST_F(HcField, AFilledMissingValueOfANumberFieldStillFillsEmptiesOnly)
{
    FldTopic t;
    long n = -1;
    t->generateNumericField(n, "count", 1, 1);
    HCField *fn = nullptr;
    t->getField(n, fn);
    fn->getNuller().setTreatment(1);
    fn->getNuller().setNullValue("0");
    // Stored and read back as a saved study holds it.
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    ASSERT_EQ(t->writeTo(out), 0);
    FldTopic back;
    {
        std::istringstream is(os.str(), std::ios::binary);
        RWpistream in(is);
        ASSERT_EQ(back->readFrom(in), 0);
    }
    HCField *f = nullptr;
    ASSERT_EQ(back->getField(n, f), 0);
    // The stored treatment must come back as 1; read as HC_NULL_MARKER, the zeros in the data
    // would turn into missing values.
    ASSERT_EQ(f->getNuller().getTreatment(), 1);
    struct Case {
        const char *in, *text;
    } cases[] = {{"0", "0"}, {"", "0"}, {"7", "7"}, {"NA", "NA"}};
    HCExample ex;
    for (const Case &c : cases)
        ex.add(HCValue(n, c.in, "junk"));
    EXPECT_EQ(back->translate(ex), 0);
    for (unsigned i = 0; i < ex.length(); ++i) {
        SCOPED_TRACE(cases[i].in);
        EXPECT_EQ(ex[i].getValue().str(), cases[i].text);
        EXPECT_EQ(f->isMissingMarker(cases[i].in), 0);
    }
}

TEST_F(HcField, RemoveAllKeepsInternalAndUsedFields)
{
    FldTopic t;
    fld_add(*t, "a");
    EXPECT_EQ(t->removeAllFields(), 0); // without a study nothing happens
    HCField *f = nullptr;
    EXPECT_EQ(t->getField(0, f), 0);
    FldStudy study;
    t->setStudy(&study);
    fld_add(*t, "internal", HC_VIEW_INTERNAL);
    fld_add(*t, "used");
    fld_add(*t, "gen", HC_VIEW_GENERATED);
    // The fields a, internal, used and gen have the ids 0 to 3, so this protects used.
    study.usedId = 2;
    study.seen.clear();
    EXPECT_EQ(t->removeAllFields(), 0);
    EXPECT_EQ(t->getField(0, f), -1);
    EXPECT_EQ(t->getField(1, f), 0);
    EXPECT_EQ(t->getField(2, f), 0);
    EXPECT_EQ(t->getField(3, f), -1);
    EXPECT_EQ(study.seen, (std::vector<std::pair<long, short>>{{0, 16}, {3, 16}}));
}

TEST_F(HcField, TopicRoundTripsAndRefusesCorruptStreams)
{
    FldTopic t;
    t->setName("topic");
    long a = fld_add(*t, "a");
    long b = fld_add(*t, "b", HC_VIEW_GENERATED);
    fld_add(*t, "gone");
    // The emptied slot is stored as well: back has three slots with nothing in the last, and the
    // other ids keep their meaning.
    t->removeField(2);
    HCField *f = nullptr;
    t->getField(a, f);
    f->addSynonym("alpha");
    f->setUsage(HCUsageOutput, 0);
    f->getNuller().setTreatment(1);
    f->getNuller().setNullValue("?");
    t->getField(b, f);
    f->setFieldType(HCFieldNumber);
    f->setDefaultSQLType(HCFieldNumber);
    f->setBinning(1, nullptr);
    f->getBinner()->setBinsNumber(2);
    f->getBinner()->setLimit(2, 9.5);
    f->getBinner()->setBinName(1, "top");
    f->setAsUserDefined();

    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    ASSERT_EQ(t->writeTo(out), 0);
    const std::string bytes = os.str();

    FldTopic back;
    {
        std::istringstream is(bytes, std::ios::binary);
        RWpistream in(is);
        ASSERT_EQ(back->readFrom(in), 0);
    }
    EXPECT_EQ(back->slotCount(), 3u);
    EXPECT_EQ(back->getField(2, f), -1);
    ASSERT_EQ(back->getField(a, f), 0);
    EXPECT_EQ(f->getName().str(), "a");
    EXPECT_EQ(f->isNamed("alpha"), 1);
    EXPECT_EQ(f->getUsage(), HCUsageOutput);
    EXPECT_EQ(f->getNuller().getNullValue().str(), "?");
    ASSERT_EQ(back->getField(b, f), 0);
    EXPECT_EQ(f->getView(), HC_VIEW_GENERATED);
    EXPECT_EQ(f->isUserDefined(), 1);
    EXPECT_EQ(f->getSQLType().getType(), HC_SQL_INTEGER);
    ASSERT_TRUE(f->isBinning());
    double limit = 0;
    HCLimitIncluded side = 0;
    f->getBinner()->getLimit(2, limit, side);
    EXPECT_EQ(limit, 9.5);
    RWCString name;
    f->getBinner()->getBinName(1, name);
    EXPECT_EQ(name.str(), "top");
    // Writing the read topic gives the same bytes.
    std::ostringstream os2(std::ios::binary);
    RWpostream out2(os2);
    ASSERT_EQ(back->writeTo(out2), 0);
    EXPECT_EQ(os2.str(), bytes);

    // Every cut of the stream fails cleanly with 607 or the object part's
    // own error, never a crash or a huge allocation.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        std::istringstream is(bytes.substr(0, cut), std::ios::binary);
        RWpistream in(is);
        FldTopic part;
        EXPECT_NE(part->readFrom(in), 0) << cut;
    }
}

TEST_F(HcField, AHugeSlotCountIsNotAllocated)
{
    FldTopic t;
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    // Naming HCObject writes the base part alone, which puts the made-up slot count where the
    // topic expects its own.
    ASSERT_EQ(t->HCObject::writeTo(out), 0);
    out << 0xFFFFFFF0u << 1; // claims four billion slots, holds part of one
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    FldTopic back;
    EXPECT_EQ(back->readFrom(in), -1);
    ASSERT_NE(back->getError(), nullptr);
    EXPECT_EQ(back->getError()->getErrorId(), 607u);
    EXPECT_EQ(back->getError()->getDetail(), 2);
    // Slots are made as they are read and not from the count, so at most one can exist after the
    // failure.
    EXPECT_LE(back->slotCount(), 1u);
}

TEST_F(HcField, CompatibilityAndSqlTypeStoredForm)
{
    HCField a("a"), b("b");
    EXPECT_EQ(a.isCompatible(nullptr), 0);
    EXPECT_EQ(a.isCompatible(&b), 1);
    b.setView(HC_VIEW_GENERATED);
    EXPECT_EQ(a.isCompatible(&b), 0);

    HCColumn c("col", 12, HC_SQL_DECIMAL, 10, -3, 0);
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    ASSERT_EQ(c.writeTo(out), 0);
    // size 'l', precision 'H', scale 'h', nullable 'h', type 'h', dirty 'i', name 's'.
    std::string tags;
    const std::string bytes = os.str();
    size_t i = 0;
    // Each value is one tag byte and then its data. The step must match the tag, or a data byte
    // would be taken for the next tag.
    while (i < bytes.size()) {
        char tag = bytes[i];
        tags += tag;
        size_t size = tag == 'l' ? 8 : tag == 'i' ? 4 : 2;
        if (tag == 's')
            size = 4 + static_cast<unsigned char>(bytes[i + 1]); // short name: one count byte
        i += 1 + size;
    }
    EXPECT_EQ(tags, "lHhhhis");
    std::istringstream is(bytes, std::ios::binary);
    RWpistream in(is);
    HCColumn back;
    ASSERT_EQ(back.readFrom(in), 0);
    EXPECT_TRUE(back == c);
    EXPECT_EQ(back.getScale(), -3);
    EXPECT_EQ(back.getFieldName().str(), "col");
}

TEST_F(HcField, SettersTellTheStudyOnlyOfChanges)
{
    FldStudy study;
    FldTopic t;
    t->setStudy(&study);
    long id = fld_add(*t, "f");
    HCField *f = nullptr;
    ASSERT_EQ(t->getField(id, f), 0);
    study.seen.clear();
    f->setUsage(HCUsageOutput, 0);    // asked not to tell
    f->setUsage(HCUsageOutput, 1);    // no change
    f->setUsage(HCUsageIgnored, 1);   // told
    f->setFieldType(HCFieldString);   // no change
    f->setFieldType(HCFieldNumber);   // told
    f->setBinning(1, nullptr);        // the binner set, then binning on
    f->setStrategyParameters("x");    // never told
    EXPECT_EQ(study.seen, (std::vector<std::pair<long, short>>{{id, 2}, {id, 2}, {id, 2}, {id, 2}}));
}

TEST_F(HcField, TheStudyHandsOutItsSettings)
{
    FldStudy study;
    RWCString out("unchanged");
    // Returns 0 although nothing was read, so the result does not tell whether there was a value.
    // Without a settings object out stays as it is; with one, an unknown name empties it, as Other
    // does below.
    EXPECT_EQ(study.getStrSetting("BrevanHost", out), 0);
    EXPECT_EQ(out.str(), "unchanged"); // no settings object yet
    HCAppSettings mine;
    mine.setSetting("BrevanHost", "server7");
    // mine is a local object, so the study must not delete it; the one it makes itself, further
    // down, it does delete.
    study.setDefaultSettings(&mine);
    EXPECT_EQ(study.getDefaultSettings(), &mine);
    EXPECT_EQ(study.getStrSetting("BrevanHost", out), 0);
    EXPECT_EQ(out.str(), "server7");
    EXPECT_EQ(study.getStrSetting("Other", out), 0);
    EXPECT_EQ(out.str(), "");

    // Made on first use over halcyra.app in the application directory.
    ASSERT_EQ(profile_WriteString("Halcyra", "HC Directory", (dir + "/").c_str()), 0);
    {
        FldStudy fresh;
        HCAppSettings *made = fresh.getDefaultSettings();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getPath().str(), dir + "/halcyra.app");
        made->setSetting("WelcomeAtStartup", "1");
    } // the study deletes it, which writes the table
    // Read after the inner block, because the file is written when the study goes. Tabs part the
    // columns, each row ends in CR LF, and a heading row comes first.
    EXPECT_EQ(slurp("halcyra.app"), "Name\tValue\r\nWelcomeAtStartup\t1\r\n");
}
