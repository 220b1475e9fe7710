// The accountant and its collection: output bins with and without an output
// field, "-Missing-", the errors of addExample and setFields, keeping a
// mapping, the field kinds, the removed-field notice, histograms compared,
// and the stored forms (round trip, cuts refused with 607).
#include "stats_test_env.h"

#include "hcaccountant.h"
#include "hcfield.h"
#include "hcsettings.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Fixture for the accountant tests: it adds four input fields to the study and keeps their ids,
// which are -1 until SetUp has run. The helpers build accountants, id lists and examples from
// those ids, so a test can name fields without looking them up. Accountants added to the study are
// left to its deleteObjects in TearDown.
class HcAccountant : public StStudyEnv {
protected:
    void SetUp() override
    {
        StStudyEnv::SetUp();
        HCTopic *t = study.getTopic();
        t->generateStringField(colour, "colour", 1, HC_VIEW_SOURCE);
        t->generateNumericField(size, "size", 1, HC_VIEW_SOURCE);
        t->generateStringField(out, "out", 1, HC_VIEW_SOURCE);
        // The generate calls write the new id into their first argument, while createField returns
        // it. The date field is there to be refused: the collection has no accountant for that
        // type.
        date = t->createField("when", HC_VIEW_SOURCE, HCFieldDate, HCUsageInput);
    }
    // Makes an accountant that is already in the study. An outputField of -1 means none, and
    // setOutputFieldId is then not called at all. Adding comes first because setOutputFieldId
    // looks the field up through the study and records error 577 when there is none.
    HCAccountant *ac_make(long outputField)
    {
        HCAccountant *a = HCAccountant::create();
        long id = -1;
        EXPECT_EQ(study.addAccountant(a, id), 0);
        a->setName("stats");
        if (outputField != -1)
            a->setOutputFieldId(outputField);
        return a;
    }
    // Order and duplicates are kept as given, since the mapping tests depend on both.
    HCINT32Array ac_ids(std::initializer_list<long> ids)
    {
        HCINT32Array a;
        for (long i : ids)
            a.insert(static_cast<INT32>(i));
        return a;
    }
    // A null o leaves the output value out of the example, while "" puts an empty one in. The
    // accountant tells them apart: the empty value is counted under -Missing-, the absent one is
    // error 573.
    HCExample ac_row(const char *c, const char *s, const char *o)
    {
        HCExample ex;
        ex.add(HCValue(colour, c, ""));
        ex.add(HCValue(size, s, ""));
        if (o)
            ex.add(HCValue(out, o, ""));
        return ex;
    }
    // The brackets keep an empty label visible: one bin without a name gives "[]", no bins at all
    // give "".
    std::string ac_labels(HCAccountant &a)
    {
        std::string s;
        for (unsigned i = 0; i < a.getOutputValues().length(); ++i)
            s += "[" + a.getOutputValues()(i).str() + "]";
        return s;
    }
    // Loads s from the test's folder, as a study opened anew.
    long ac_reopen(HCStudyManager &s)
    {
        s.setDefaultSettings(&backSettings);
        return s.setPath(dir.c_str()) == 0 ? s.load() : -99;
    }
    long colour = -1, size = -1, out = -1, date = -1;
    HCAppSettings backSettings;
};


TEST_F(HcAccountant, WithoutAnOutputFieldEveryExampleIsInBinZero)
{
    HCAccountant *a = ac_make(-1);
    HCExample ex = ac_row("red", "1", nullptr);
    // An example is refused as long as no fields are mapped; the same example is accepted below
    // once setFields has run.
    EXPECT_EQ(a->addExample(ex, 1), -1);
    EXPECT_EQ(st_error(*a), "1 571 0 stats");
    ASSERT_EQ(a->setFields(ac_ids({colour, size}), 0), 0);
    EXPECT_TRUE(a->isFresh());
    // The second argument is the weight of the example. Red is added with weight 2 and then 1, so
    // its count below is 3 after two calls.
    EXPECT_EQ(a->addExample(ex, 2), 0);
    EXPECT_EQ(a->addExample(ex, 1), 0);
    EXPECT_FALSE(a->isFresh());
    EXPECT_EQ(a->distinctOutputValues(), 1u);
    // Without an output field there is still one output bin, and its label is the empty text.
    EXPECT_EQ(ac_labels(*a), "[]");
    HCFieldAccountant *fc = a->findFieldAccountant(colour);
    ASSERT_NE(fc, nullptr);
    EXPECT_FALSE(fc->isNumeric());
    EXPECT_EQ(fc->getCount(0, 0), 3u);
    HCFieldAccountant *fs = a->findFieldAccountant(size);
    ASSERT_NE(fs, nullptr);
    EXPECT_TRUE(fs->isStringForNumeric());
    EXPECT_EQ(a->findFieldAccountant(out), nullptr);
    EXPECT_EQ(a->findFieldAccountant(-1), nullptr);
    EXPECT_EQ(a->findFieldAccountant(999), nullptr);
    EXPECT_EQ(study.getAccountantForField(colour), a);

    // Remapping after counting is refused; keeping adds with zero counts.
    EXPECT_EQ(a->setFields(ac_ids({out}), 0), -1);
    EXPECT_EQ(st_error(*a), "3 572 0 mapping");
    // The list names out twice and colour again, yet the mapping grows by one: colour and size
    // stay in their places and out is appended as the third. The new field accountant starts with
    // one output bin, as many as the collection already has.
    ASSERT_EQ(a->setFields(ac_ids({out, colour, out}), 1), 0);
    HCINT32Array ids;
    a->getFields(ids);
    ASSERT_EQ(ids.entries(), 3u);
    EXPECT_EQ(ids(2), out);
    ASSERT_NE(a->findFieldAccountant(out), nullptr);
    EXPECT_EQ(a->findFieldAccountant(out)->getOutputBinCount(), 1u);
    EXPECT_EQ(a->findFieldAccountant(colour)->getCount(0, 0), 3u);

    // Forgetting drops the counts and the output labels but not the mapping, so the three fields
    // are still there and counting could go on at once.
    a->forgetEverything();
    EXPECT_TRUE(a->isFresh());
    EXPECT_EQ(a->distinctOutputValues(), 0u);
    a->getFields(ids);
    EXPECT_EQ(ids.entries(), 3u);
}

TEST_F(HcAccountant, OutputLabelsMissingAndTheExampleErrors)
{
    HCAccountant *a = ac_make(out);
    ASSERT_EQ(a->setFields(ac_ids({colour, size}), 0), 0);
    // The rows go into one accountant in this order, so each expected label list builds on the
    // rows before it. A label gets its bin when first seen: the second "yes" adds none, and the
    // refused last row leaves the list as it was.
    struct Case {
        const char *c, *s, *o;
        long rc;
        const char *labels;
    } cases[] = {
        {"red", "1", "yes", 0, "[yes]"},
        {"blue", "2", "no", 0, "[yes][no]"},
        {"red", "3", "", 0, "[yes][no][-Missing-]"},
        {"red", "4", "yes", 0, "[yes][no][-Missing-]"},
        {"red", "5", nullptr, -1, "[yes][no][-Missing-]"},
    };
    for (const Case &c : cases) {
        HCExample ex = ac_row(c.c, c.s, c.o);
        EXPECT_EQ(a->addExample(ex, 1), c.rc) << c.s;
        EXPECT_EQ(ac_labels(*a), c.labels) << c.s;
    }
    EXPECT_EQ(st_error(*a), "1 573 0 undefined in this example");
    HCFieldAccountant *fc = a->findFieldAccountant(colour);
    EXPECT_EQ(fc->getOutputBinCount(), 3u);
    // getCount takes the value's bin first and the output bin second, both numbered by first
    // appearance. Red is value 0, blue 1; yes is output 0, no 1, -Missing- 2. Red came with yes in
    // the first and fourth rows, hence 2.
    EXPECT_EQ(fc->getCount(0, 0), 2u); // red under yes
    EXPECT_EQ(fc->getCount(0, 2), 1u); // red under -Missing-
    EXPECT_EQ(a->indexOfOutputValue("no"), 1);
    EXPECT_EQ(a->indexOfOutputValue("maybe"), -1);

    HCExample twice = ac_row("green", "6", "yes");
    twice.add(HCValue(out, "no", ""));
    // The result 5 is a warning and not a refusal, unlike -1: the example is counted all the same.
    // Green becomes value 2, and its counts under yes and no together are 2 although one example
    // of weight 1 was added.
    EXPECT_EQ(a->addExample(twice, 1), 5);
    EXPECT_EQ(st_error(*a), "1 102 0 output field found twice");
    EXPECT_EQ(fc->getCount(2, 0) + fc->getCount(2, 1), 2u);

    // Removing the output field forgets it; removing a mapped field clears
    // the collection.
    a->handleNotification(out, HC_NOTIFY_FIELD_REMOVED);
    EXPECT_EQ(a->getOutputFieldId(), -1);
    EXPECT_NE(a->findFieldAccountant(colour), nullptr);
    // A change notice leaves the mapping alone here, as colour is still a string field; the
    // removal notice after it takes size away together with colour.
    a->handleNotification(colour, HC_NOTIFY_FIELD_CHANGED);
    EXPECT_NE(a->findFieldAccountant(colour), nullptr);
    a->handleNotification(colour, HC_NOTIFY_FIELD_REMOVED);
    EXPECT_EQ(a->findFieldAccountant(colour), nullptr);
    EXPECT_EQ(a->findFieldAccountant(size), nullptr);
}

TEST_F(HcAccountant, MappingErrorsAndFieldKinds)
{
    // This accountant belongs to no study, so whatever needs the study fails with 577. The output
    // field id is kept even though its lookup failed. As no study owns the object, it has to be
    // destroyed by hand.
    HCAccountant *a = HCAccountant::create();
    EXPECT_EQ(a->setFields(ac_ids({colour}), 1), -1);
    EXPECT_EQ(st_error(*a), "3 577 160 m_pStudy");
    a->setOutputFieldId(out); // looked up at once
    EXPECT_EQ(st_error(*a), "4 577 160 m_pStudy");
    EXPECT_EQ(a->getOutputFieldId(), out);
    HCAccountant::destroy(a);
    HCAccountant *unknown = ac_make(-1);
    // An id that is no field of the study does not stop setFields; the failure comes with the
    // first example.
    unknown->setOutputFieldId(4242);
    ASSERT_EQ(unknown->setFields(ac_ids({colour}), 0), 0);
    HCExample ex = ac_row("red", "1", "yes");
    EXPECT_EQ(unknown->addExample(ex, 1), -1);
    EXPECT_EQ(unknown->getError()->getErrorId(), 577u);

    HCAccountant *b = ac_make(-1);
    // A date field stops the mapping: the ids before it stay.
    EXPECT_EQ(b->setFields(ac_ids({colour, date, size}), 0), 0);
    HCINT32Array ids;
    b->getFields(ids);
    EXPECT_EQ(ids.entries(), 2u);
    EXPECT_EQ(st_error(b->getCollection()), "3 115 0 date field type not supported");
    EXPECT_NE(b->findFieldAccountant(colour), nullptr);
    EXPECT_EQ(b->findFieldAccountant(size), nullptr);
    // An id that is no field.
    EXPECT_EQ(b->setFields(ac_ids({77}), 1), 0);
    EXPECT_EQ(st_error(b->getCollection()), "1 102 77 in the mapping");

    HCFieldAccountantCollection c;
    EXPECT_EQ(c.setFields(HCINT32Array(), study.getTopic(), 0, 0), 5);
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(c.width(), 0u);
    // The -1 among the ids is passed over, which leaves a height of 2 fields; the last argument
    // gives the width, 2 output bins. Colour is then at index 1, as the final check of this test
    // shows.
    EXPECT_EQ(c.setFields(ac_ids({size, -1, colour}), study.getTopic(), 1, 2), 0);
    EXPECT_EQ(c.height(), 2u);
    EXPECT_EQ(c.width(), 2u);
    EXPECT_EQ(c.addOutputBin(), 0u); // the collection's own count
    EXPECT_EQ(c.width(), 3u);
    auto spare = std::make_unique<HCStringFieldAccountant>();
    // For a field the collection does not hold, replaceWith refuses and the caller keeps the
    // object, hence the unique_ptr. In the next call it succeeds and the collection takes over the
    // new accountant, so nothing here deletes it.
    EXPECT_EQ(c.replaceWith(out, spare.get()), -1); // not taken
    EXPECT_EQ(c.replaceWith(colour, new HCNumericFieldAccountant()), 0);
    EXPECT_TRUE(c.findFieldAccountant(colour)->isNumeric());
    EXPECT_EQ(c.getFieldId(1), colour);
}

TEST_F(HcAccountant, HistogramsCompareAllTheirFields)
{
    HCHistogram a, b;
    a.counters.insert(1u);
    b.counters.insert(1u);
    EXPECT_TRUE(a == b);
    b.others = 1;
    EXPECT_FALSE(a == b);
    // The 4 given to the constructor does not count as bins: the array reports 0 until a histogram
    // is inserted.
    HCHistogramArray arr(4);
    EXPECT_EQ(arr.getNumberOfBins(), 0u);
    arr.insert(a);
    EXPECT_EQ(arr.getNumberOfBins(), 1u);
}

TEST_F(HcAccountant, TheStoredFormRoundTripsAndCutsAreCorrupt)
{
    HCAccountant *a = ac_make(out);
    ASSERT_EQ(a->setFields(ac_ids({colour, size}), 0), 0);
    // The 300 rows hold 2 colours, 140 different sizes (0 to 139) and 2 outputs. Row 0 has i % 4
    // == 0, so "b" is seen before "a", and the label order "[b][a]" must survive the round trip.
    for (int i = 0; i < 300; ++i) {
        HCExample ex = ac_row(i % 3 ? "red" : "blue", std::to_string(i % 140).c_str(), i % 4 ? "a" : "b");
        ASSERT_EQ(a->addExample(ex, 1), 0);
    }
    std::ostringstream os(std::ios::binary);
    RWpostream w(os);
    ASSERT_EQ(a->writeTo(w), 0);
    std::string bytes = os.str();

    HCAccountant *back = HCAccountant::create();
    {
        std::istringstream is(bytes);
        RWpistream r(is);
        ASSERT_EQ(back->readFrom(r), 0);
    }
    EXPECT_EQ(back->getOutputFieldId(), out);
    EXPECT_FALSE(back->isFresh());
    EXPECT_EQ(ac_labels(*back), "[b][a]");
    std::ostringstream again(std::ios::binary);
    RWpostream w2(again);
    ASSERT_EQ(back->writeTo(w2), 0);
    // Writing what was read must give the same bytes, which also compares the parts of the state
    // that no getter is asked for here.
    EXPECT_EQ(again.str(), bytes);
    // Tries at most 101 lengths, from 0 up to but not including the full one, whatever the size of
    // the record. The same object is read into each time, so a refused read must leave it fit for
    // another.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 101) {
        std::istringstream is(bytes.substr(0, cut));
        RWpistream r(is);
        EXPECT_NE(back->readFrom(r), 0) << cut;
    }
    HCAccountant::destroy(back);
}

// A field whose type changes after its values were counted: the statistics
// follow the new type, the views the field editor asks for work, and the
// study saves and reopens with every accountant.
TEST_F(HcAccountant, AFieldWhoseTypeChangesKeepsItsStatisticsThroughASave)
{
    // The types in "to" are set one after the other on the same field, so the last one is the type
    // the study is saved with.
    struct Case {
        const char *what;
        HCFieldType from;
        std::vector<HCFieldType> to;
        bool binned;
    };
    const Case cases[] = {
        {"string to number", HCFieldString, {HCFieldNumber}, false},
        {"string to number, binned", HCFieldString, {HCFieldNumber}, true},
        {"number to string", HCFieldNumber, {HCFieldString}, false},
        {"number to string and back", HCFieldNumber, {HCFieldString, HCFieldNumber}, false},
        {"string to number and back", HCFieldString, {HCFieldNumber, HCFieldString}, false},
    };
    HCTopic *t = study.getTopic();
    std::vector<long> fields;
    int n = 0;
    // Each case has a field and an accountant of its own. The ids go into fields in the order of
    // cases, because the loop after reopening pairs the two by index.
    for (const Case &c : cases) {
        std::string name = "f" + std::to_string(n++);
        long id = t->createField(name.c_str(), HC_VIEW_SOURCE, c.from, HCUsageInput);
        fields.push_back(id);
        HCAccountant *a = ac_make(out);
        a->setName(("stats " + name).c_str());
        ASSERT_EQ(a->setFields(ac_ids({id}), 0), 0);
        // 100 distinct numbers twice each, an empty value, and the output
        // split in two.
        for (int i = 0; i <= 200; ++i) {
            HCExample ex;
            // The numbers run from 7 (i = 0 and 100) to 304 (i = 99 and 199). The pointer from
            // c_str() is good until the end of the whole statement, so the text must be handed
            // over within it and not kept in a variable.
            ex.add(HCValue(id, i == 200 ? "" : std::to_string(i % 100 * 3 + 7).c_str(), ""));
            ex.add(HCValue(out, i % 2 ? "odd" : "even", ""));
            ASSERT_EQ(a->addExample(ex, 1), 0) << c.what;
        }
        HCField *f = nullptr;
        ASSERT_EQ(t->getField(id, f), 0);
        for (HCFieldType type : c.to) {
            f->setFieldType(type);
            // What the field editor asks of the new type.
            HCStatIterator it(f, &study);
            it.setBeforeBinning(1, 0);
            EXPECT_GT(it.totalNumberOfPoints(), 0) << c.what;
            if (type == HCFieldNumber)
                EXPECT_EQ(it.beNumeric(), 0) << c.what;
            else
                EXPECT_EQ(it.beString(), 0) << c.what;
            // 201 examples were added, but the one with the empty value is a null and not part of
            // the total.
            EXPECT_EQ(it.totalCount(), 200u) << c.what;
        }
        if (c.binned) {
            HCStatIterator it(f, &study);
            ASSERT_EQ(f->setBinning(1, &it), 0);
            ASSERT_TRUE(f->isBinning());
        }
    }
    ASSERT_EQ(study.save(), 0);

    HCStudyManager back;
    ASSERT_EQ(ac_reopen(back), 0) << st_error(back);
    for (size_t i = 0; i < fields.size(); ++i) {
        const Case &c = cases[i];
        HCField *f = nullptr;
        ASSERT_EQ(back.getTopic()->getField(fields[i], f), 0);
        HCAccountant *a = back.getAccountantForField(fields[i]);
        ASSERT_NE(a, nullptr) << c.what;
        HCFieldAccountant *fa = a->findFieldAccountant(fields[i]);
        ASSERT_NE(fa, nullptr) << c.what;
        const bool number = c.to.back() == HCFieldNumber;
        // A number field is counted by a string accountant marked as holding numbers, so the mark
        // tells whether the stored accountant agrees with the field's last type.
        EXPECT_EQ(fa->isStringForNumeric(), number ? 1 : 0) << c.what;
        HCStatIterator it(f, &back);
        it.setBeforeBinning(1, 0);
        EXPECT_EQ(it.totalCount(), 200u) << c.what;
        EXPECT_EQ(it.getNullCount(), 1u) << c.what;
        if (number) {
            ASSERT_EQ(it.beNumeric(), 0) << c.what;
            double mn = 0, mx = 0;
            ASSERT_EQ(it.getMinMax(mn, mx), 0) << c.what;
            // 0 * 3 + 7 and 99 * 3 + 7. The binned case gives the same limits because the iterator
            // was set to the values before binning.
            EXPECT_EQ(mn, 7.0) << c.what;
            EXPECT_EQ(mx, 304.0) << c.what;
        } else {
            // Every number is a text of its own again.
            EXPECT_EQ(it.getDistinctCount(), 100u) << c.what;
        }
    }
    back.deleteObjects();
}

// A field made a date loses its counts; made a string or number again it
// gets a field accountant again, which counts the next examples and goes
// through a save.
TEST_F(HcAccountant, AFieldBackFromADateIsCountedAgainAndSaved)
{
    HCTopic *t = study.getTopic();
    long id = t->createField("back", HC_VIEW_SOURCE, HCFieldString, HCUsageInput);
    HCAccountant *a = ac_make(out);
    ASSERT_EQ(a->setFields(ac_ids({id, colour}), 0), 0);
    // A failed ASSERT in this lambda leaves the lambda only; the test itself goes on.
    auto count = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            HCExample ex;
            ex.add(HCValue(id, std::to_string(i).c_str(), ""));
            ex.add(HCValue(colour, "red", ""));
            ex.add(HCValue(out, i % 2 ? "odd" : "even", ""));
            ASSERT_EQ(a->addExample(ex, 1), 0);
        }
    };
    count(0, 10);
    HCField *f = nullptr;
    ASSERT_EQ(t->getField(id, f), 0);
    f->setFieldType(HCFieldDate);
    EXPECT_EQ(a->findFieldAccountant(id), nullptr);
    f->setFieldType(HCFieldNumber);
    HCFieldAccountant *fa = a->findFieldAccountant(id);
    ASSERT_NE(fa, nullptr);
    EXPECT_EQ(fa->isStringForNumeric(), 1);
    // The new field accountant starts with both output bins, even and odd, which the accountant
    // knows from the first ten examples. Without them the next examples would have no bin to go
    // to.
    EXPECT_EQ(fa->getOutputBinCount(), 2u);
    count(10, 16);
    {
        HCStatIterator it(f, &study);
        it.setBeforeBinning(1, 0);
        ASSERT_EQ(it.beNumeric(), 0);
        // Examples 10 to 15 only: the ten counted while the field was a string went when it became
        // a date.
        EXPECT_EQ(it.totalCount(), 6u);
    }
    ASSERT_EQ(study.save(), 0);

    HCStudyManager back;
    ASSERT_EQ(ac_reopen(back), 0) << st_error(back);
    HCField *bf = nullptr;
    ASSERT_EQ(back.getTopic()->getField(id, bf), 0);
    HCAccountant *ba = back.getAccountantForField(id);
    ASSERT_NE(ba, nullptr);
    ASSERT_NE(ba->findFieldAccountant(id), nullptr);
    EXPECT_EQ(ba->findFieldAccountant(id)->isStringForNumeric(), 1);
    HCStatIterator it(bf, &back);
    it.setBeforeBinning(1, 0);
    ASSERT_EQ(it.beNumeric(), 0);
    EXPECT_EQ(it.totalCount(), 6u);
    double mn = 0, mx = 0;
    ASSERT_EQ(it.getMinMax(mn, mx), 0);
    EXPECT_EQ(mn, 10.0);
    EXPECT_EQ(mx, 15.0);
    back.deleteObjects();
}

// A field's type changed while its accountant was not told (an older
// study, or a change made with the field apart from the study): the
// accountant still counts it as a string when the study is saved.
// Reopened, the counts are those of the field's present type; forgotten
// instead, the next counts are.
class HcAccountantBehindItsField : public HcAccountant {
protected:
    void SetUp() override
    {
        HcAccountant::SetUp();
        id = study.getTopic()->createField("n", HC_VIEW_SOURCE, HCFieldString, HCUsageInput);
        ASSERT_EQ(study.getTopic()->getField(id, field), 0);
        a = ac_make(out);
        ASSERT_EQ(a->setFields(ac_ids({id}), 0), 0);
        behind_count(0, 50);
        // The type changes unseen by the accountant.
        field->setStudy(nullptr);
        field->setFieldType(HCFieldNumber);
        field->setStudy(&study);
        ASSERT_NE(a->findFieldAccountant(id), nullptr);
        ASSERT_EQ(a->findFieldAccountant(id)->isStringForNumeric(), 0);
    }
    // Counts the numbers 3 i + 7 for i in [from, to).
    void behind_count(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            HCExample ex;
            ex.add(HCValue(id, std::to_string(3 * i + 7).c_str(), ""));
            ex.add(HCValue(out, i % 2 ? "odd" : "even", ""));
            ASSERT_EQ(a->addExample(ex, 1), 0);
        }
    }
    // The accountant counts f as a number: so many values from lo to hi.
    void behind_expect_numbers(HCStudyManager &s, HCField *f, unsigned long count, double lo, double hi)
    {
        HCAccountant *acc = s.getAccountantForField(id);
        ASSERT_NE(acc, nullptr);
        HCFieldAccountant *fa = acc->findFieldAccountant(id);
        ASSERT_NE(fa, nullptr);
        EXPECT_EQ(fa->isStringForNumeric(), 1);
        HCStatIterator it(f, &s);
        it.setBeforeBinning(1, 0);
        ASSERT_EQ(it.beNumeric(), 0);
        EXPECT_EQ(it.totalCount(), count);
        double mn = 0, mx = 0;
        ASSERT_EQ(it.getMinMax(mn, mx), 0);
        EXPECT_EQ(mn, lo);
        EXPECT_EQ(mx, hi);
    }
    long id = -1;
    HCField *field = nullptr;
    HCAccountant *a = nullptr;
};

TEST_F(HcAccountantBehindItsField, ReopenedItCountsThePresentType)
{
    ASSERT_EQ(study.save(), 0);
    HCStudyManager back;
    ASSERT_EQ(ac_reopen(back), 0) << st_error(back);
    HCField *f = nullptr;
    ASSERT_EQ(back.getTopic()->getField(id, f), 0);
    EXPECT_EQ(f->getFieldType(), HCFieldNumber);
    // The 50 values counted as strings in SetUp are now numbers, from 3 * 0 + 7 = 7 to 3 * 49 + 7
    // = 154.
    behind_expect_numbers(back, f, 50, 7.0, 154.0);
    back.deleteObjects();
}

TEST_F(HcAccountantBehindItsField, ForgottenItCountsThePresentType)
{
    ASSERT_EQ(a->forgetEverything(), 0);
    // A range apart from the one in SetUp: 3 * 100 + 7 = 307 to 3 * 109 + 7 = 334. Any old count
    // left behind would show as a minimum of 7 and a total above 10.
    behind_count(100, 110);
    behind_expect_numbers(study, field, 10, 307.0, 334.0);
}

// A stored accountant whose record the reader refuses (two equal texts)
// fails the load with a record that names the object's file; the study
// keeps the object's slot and file through a save, and tries it again.
TEST_F(HcAccountant, ARefusedAccountantFileIsNamedAndKeptThroughASave)
{
    HCAccountant *a = ac_make(out);
    ASSERT_EQ(a->setFields(ac_ids({colour}), 0), 0);
    // Unusual texts, so that the search in the file's bytes below finds the stored value and not
    // something else.
    for (const char *c : {"zzq1", "zzq2", "zzq1"}) {
        HCExample ex = ac_row(c, "1", "a");
        ASSERT_EQ(a->addExample(ex, 1), 0);
    }
    ASSERT_EQ(study.save(), 0);
    const std::string file = std::string(HCObject::baseFileNameOf(a->getId()).data()) + HC_OBJECT_FILE_EXT;
    const std::string path = dir + "/" + file;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.is_open()) << path;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t at = bytes.find("zzq2");
    ASSERT_NE(at, std::string::npos);
    // The replacement is as long as the original, so lengths and offsets in the record still fit
    // and the equal texts are the one thing wrong with it.
    bytes.replace(at, 4, "zzq1");
    ASSERT_EQ(std::remove(path.c_str()), 0);
    {
        // Inside this block out is the stream and hides the field id of the same name. The block's
        // end closes the file, which must happen before the study is loaded.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    HCStudyManager back;
    // -1 comes from load itself; a folder that could not be set would give -99. The study's own
    // error is 605, and the related error under it carries the cause, 607, with the file name as
    // its text.
    EXPECT_EQ(ac_reopen(back), -1);
    ASSERT_NE(back.getError(), nullptr);
    EXPECT_EQ(back.getError()->getErrorId(), 605u);
    const HCError *cause = back.getError()->getRelatedError();
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->getErrorId(), 607u);
    EXPECT_EQ(std::string(cause->getText().data()), file);
    ASSERT_EQ(back.getDamaged().size(), 1u);
    EXPECT_EQ(back.getDamaged()[0].id, a->getId());
    EXPECT_EQ(back.getDamaged()[0].file, file);
    // Nothing was changed since the load.
    EXPECT_EQ(back.IsModified(), 0);

    // A new accountant takes another slot; the save leaves the file alone.
    HCAccountant *fresh = HCAccountant::create();
    long id = -1;
    // The damaged object's id must not be given out again, or saving the new accountant would
    // write over the file that is being kept.
    ASSERT_EQ(back.addAccountant(fresh, id), 0);
    EXPECT_NE(id, a->getId());
    ASSERT_EQ(back.save(), 0);
    {
        std::ifstream in(path, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, bytes);
    }
    HCStudyManager again;
    EXPECT_EQ(ac_reopen(again), -1);
    ASSERT_EQ(again.getDamaged().size(), 1u);
    EXPECT_EQ(again.getDamaged()[0].file, file);
    HCAccountant *kept = nullptr;
    // The load reports failure because of the damaged file, yet the accountant added beside it is
    // read and can be fetched.
    EXPECT_EQ(again.getAccountant(kept, id), 0);
    again.deleteObjects();
    back.deleteObjects();
}

} // namespace
