// The statistics iterator: binding at the first query, totals per output
// value and summed, the raw walks over texts and buckets, bucket labels
// past "GroupThreshold", the binned walk with its approximate flags, the
// zero bin, interval counts adding up to the total, views and findLDS.
#include "stats_test_env.h"

#include "hcjob.h"
#include "hclds.h"

#include "small_decimals.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// One result of getNext, with the label copied out as a std::string, so a step stays readable
// after the iterator has moved on.
struct SiStep {
    std::string label;
    long count;
    int approximate;
};

// Runs the iterator from its start to its end and collects what it yields. The reset makes the
// result independent of earlier walks, so the same iterator can be walked again after its view,
// field or settings change. On return the iterator stands at its end, which the checks on a
// further getNext rely on.
std::vector<SiStep> si_walk(HCStatIterator &it)
{
    std::vector<SiStep> steps;
    RWCString label;
    long count = 0;
    int approximate = 0;
    it.reset();
    // The same three variables are filled anew on each pass; the loop ends at the first return of
    // 0.
    while (it.getNext(label, count, approximate))
        steps.push_back({label.str(), count, approximate});
    return steps;
}

// Joins up to n labels with single spaces, starting at index first. Where fewer steps remain, the
// text is just shorter, so a walk that came out too short shows as a failed comparison and not as
// a read past the end.
std::string si_labels(const std::vector<SiStep> &steps, size_t first, size_t n)
{
    std::string out;
    for (size_t i = first; i < first + n && i < steps.size(); ++i)
        out += (i > first ? " " : "") + steps[i].label;
    return out;
}

class HcStatIter : public StatsTestEnv {};


TEST_F(HcStatIter, WithoutStudyOrFieldEveryCountIsEmpty)
{
    HCStatIterator lone;
    HCStatIterator noField;
    noField.setStudy(&study);
    for (HCStatIterator *it : {&lone, &noField}) {
        // Both start at 7 so that the zeros checked below prove that getMinMax sets its outputs
        // even when it returns -1.
        double mn = 7, mx = 7;
        EXPECT_EQ(it->getMinMax(mn, mx), -1);
        EXPECT_EQ(mn, 0.0);
        EXPECT_EQ(mx, 0.0);
        EXPECT_EQ(it->totalCount(), 0u);
        EXPECT_EQ(it->getNullCount(), 0u);
        EXPECT_EQ(it->getDistinctCount(), 0u);
        EXPECT_EQ(it->totalNumberOfPoints(), 0);
        EXPECT_EQ(it->atEnd(), 1);
        EXPECT_EQ(it->getReadyToStart(0), 0);
        // Values that a real step would replace: a getNext that returns 0 has to leave the
        // caller's label as it was.
        RWCString label("kept");
        long count = 5;
        int approximate = 3;
        EXPECT_EQ(it->getNext(label, count, approximate), 0);
        EXPECT_EQ(label.str(), "kept");
        EXPECT_EQ(it->beNumeric(), -1);
        HCStringArray values;
        EXPECT_EQ(it->getAllOutputValues(values), -1);
    }
}

TEST_F(HcStatIter, TheFirstQueryFindsTheAccountantAndAnswers)
{
    // Twelve rows follow, then "abc". Rows 0, 4 and 8 are the nulls; the other nine hold 0 to 4,
    // which with "abc" makes 10 values, 6 of them distinct.
    HCAccountant *a = st_accountant(true);
    for (int i = 0; i < 12; ++i)
        st_add(a, i % 4 ? std::to_string(i % 5) : "", i % 3 ? "t" : "u", i % 2 ? "a" : "b");
    st_add(a, "abc", "t", "a");
    HCStatIterator it(vField, &study);
    EXPECT_EQ(it.totalCount(), 10u); // bound at once
    EXPECT_EQ(it.getNullCount(), 3u);
    EXPECT_EQ(it.getDistinctCount(), 6u); // 0 1 2 3 4 abc
    // The nulls lie in rows with an even i, which carry output value "b", so "a" has none. Its 7
    // values are the six odd rows and "abc".
    it.setOutputValue("a");
    EXPECT_EQ(it.getNullCount(), 0u);
    EXPECT_EQ(it.totalCount(), 7u);
    it.setOutputValue("zzz"); // unknown: summed
    EXPECT_EQ(it.getNullCount(), 3u);
    // Zeros are counted in the numeric view only: here the count is 0, while after beNumeric below
    // the same rows give 2 (i = 5 and i = 10).
    EXPECT_EQ(it.getZeroCount(), 0u);
    HCStringArray values;
    EXPECT_EQ(it.getAllOutputValues(values), 0);
    ASSERT_EQ(values.length(), 2u);
    // Row 0 brought in "b" before any row had "a", and "b" comes first here although "a" sorts
    // before it.
    EXPECT_EQ(values(0).str(), "b");

    // Numeric view: "abc" becomes an other value.
    it.setOutputValue("");
    EXPECT_EQ(it.beNumeric(), 0);
    EXPECT_TRUE(it.getFieldAccountant()->isNumeric());
    EXPECT_EQ(it.getOthersCount(), 1u);
    EXPECT_EQ(it.totalCount(), 9u);
    EXPECT_EQ(it.getDistinctCount(), 5u);
    EXPECT_EQ(it.getZeroCount(), 2u);
    EXPECT_EQ(it.getMin(), 0.0);
    EXPECT_EQ(it.getMax(), 4.0);
    EXPECT_EQ(it.beString(), 0);
    EXPECT_FALSE(it.getFieldAccountant()->isNumeric());
    // Asking for the view that is already in use succeeds too.
    EXPECT_EQ(it.beString(), 0);

    // A string field walks its texts in text order.
    HCStatIterator text(sField, &study);
    std::vector<SiStep> steps = si_walk(text);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].label, "t");
    EXPECT_EQ(steps[0].count, 9);
    EXPECT_EQ(steps[1].count, 4);
    RWCString label("kept");
    long count = 5;
    int approximate = 0;
    // The walk above ended the iterator, so one more call returns 0 and leaves both label and
    // count alone.
    EXPECT_EQ(text.getNext(label, count, approximate), 0);
    EXPECT_EQ(label.str(), "kept");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(text.atEnd(), 1);
}

// A number field holding texts too: every value counts in the total of
// the text view, also after the numeric view was used (as the field editor
// does: numeric first, then the texts when they are few); the numeric view
// counts the numbers and leaves the texts to the other values.
TEST_F(HcStatIter, AMixedFieldCountsEveryValue)
{
    HCAccountant *a = st_accountant(false);
    for (const char *value : {"1", "2", "2", "abc", "x7"})
        st_add(a, value);
    HCStatIterator it(vField, &study);
    ASSERT_EQ(it.getReadyToStart(0), 1);
    // The second round starts from the numeric view that the first one left behind, so it shows
    // that going back to texts restores the full total of 5.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(it.beString(), 0);
        EXPECT_EQ(it.totalCount(), 5u);
        std::vector<SiStep> steps = si_walk(it);
        long sum = 0;
        for (const SiStep &st : steps)
            sum += st.count;
        // Five rows but four steps, since the two rows with "2" share one.
        EXPECT_EQ(steps.size(), 4u);
        EXPECT_EQ(sum, 5);
        ASSERT_EQ(it.beNumeric(), 0);
        EXPECT_EQ(it.totalCount(), 3u);
        EXPECT_EQ(it.getOthersCount(), 2u);
    }
}

TEST_F(HcStatIter, RawBucketsAndTheGroupThreshold)
{
    HCAccountant *a = st_accountant(false);
    // Added from 30 down to 1, so an ascending walk cannot come from the order of adding. The
    // expected "1 2 3" also rules out plain text order, which would give "1 10 11".
    for (int i = 30; i >= 1; --i)
        st_add(a, std::to_string(i));
    ASSERT_EQ(vField->setBinning(1, nullptr), 0);
    vField->getBinner()->setBinsNumber(4);

    // Texts until a numeric view exists.
    HCStatIterator it(vField, &study);
    // With the first argument 1 the walk goes over the values before binning: 30 steps come out
    // although the binner is set to 4 bins.
    it.setBeforeBinning(1, 0);
    std::vector<SiStep> steps = si_walk(it);
    ASSERT_EQ(steps.size(), 30u);
    EXPECT_EQ(si_labels(steps, 0, 3), "1 2 3");

    HCStatIterator numeric(vField, &study);
    numeric.setBeforeBinning(1, 0);
    ASSERT_EQ(numeric.beNumeric(), 0);
    steps = si_walk(numeric);
    ASSERT_EQ(steps.size(), 30u);
    // In the numeric view a bucket's lower bound lies 0.001 below its value, as in (1.999,2]. The
    // text view shown as buckets, further down, starts each one at the value before it, as in
    // (1,2].
    EXPECT_EQ(si_labels(steps, 0, 3), "[0.999,1] (1.999,2] (2.999,3]");

    // 30 texts, a numeric view and a binner: above the threshold the text
    // view shows buckets.
    it.setBeforeBinning(1, 0);
    // The numeric view was made through the other iterator, yet it changes what this one shows:
    // the two share the field's counts. The field is set again before each new walk, here and
    // after the threshold changes.
    it.setField(vField);
    steps = si_walk(it);
    ASSERT_EQ(steps.size(), 30u);
    EXPECT_EQ(si_labels(steps, 0, 3), "[0.999,1] (1,2] (2,3]");
    EXPECT_EQ(steps[29].count, 1);
    // 30 texts are not above 40, so the walk goes back to single texts.
    settings.setIntSetting("GroupThreshold", 40L);
    it.setField(vField);
    steps = si_walk(it);
    EXPECT_EQ(si_labels(steps, 0, 3), "1 2 3");
    EXPECT_EQ(it.getExactThreshold(), 40);
}

TEST_F(HcStatIter, BinnedWalkFlagsTheBinsThatCutABucket)
{
    HCAccountant *a = st_accountant(false);
    for (int i = 1; i <= 30; ++i)
        st_add(a, std::to_string(i));
    ASSERT_EQ(vField->setBinning(1, nullptr), 0);
    HCBinner &b = *vField->getBinner();
    b.setBinsNumber(3);
    b.setLimit(0, 0.0, 1);
    b.setLimit(1, 10.0, 0);
    // This limit falls inside the bucket of 16, which is (15.999,16]. The bucket is not split: its
    // one value counts in the middle bin, giving 11 to 16 = 6 there and 17 to 30 = 14 in the last.
    // Both bins next to the cut are flagged as approximate. The limit 10 is the upper end of a
    // bucket, so the first bin stays exact.
    b.setLimit(2, 15.9996, 0);
    b.setLimit(3, 30.0, 0);
    // Bins are numbered from 0, so this names the second one; the name takes the place of the
    // interval in its label.
    b.setBinName(1, "middle");
    HCStatIterator it(vField, &study);
    ASSERT_EQ(it.beNumeric(), 0);
    EXPECT_EQ(it.totalNumberOfPoints(), 3);
    std::vector<SiStep> steps = si_walk(it);
    ASSERT_EQ(steps.size(), 3u);
    struct Want {
        const char *label;
        long count;
        int approximate;
    } want[] = {{"[0,10]", 10, 0}, {"middle", 6, 1}, {"(15.9996,30]", 14, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(steps[i].label, want[i].label);
        EXPECT_EQ(steps[i].count, want[i].count) << i;
        EXPECT_EQ(steps[i].approximate, want[i].approximate) << i;
    }
}

TEST_F(HcStatIter, TheZeroBinTakesTheZerosOutOfTheirBucket)
{
    HCAccountant *a = st_accountant(false);
    // "0" and "0.0" are different texts but the same number, so the zero count is 2.
    for (const char *x : {"-2", "-1", "0", "0.0", "1", "2"})
        st_add(a, x);
    ASSERT_EQ(vField->setBinning(1, nullptr), 0);
    HCBinner &b = *vField->getBinner();
    b.setBinsNumber(2);
    b.setLimit(0, -3.0, 1);
    b.setLimit(1, 0.0, 0);
    b.setLimit(2, 3.0, 0);
    // Without a zero bin the interval from -3 to 0 would hold the zeros as well and count 4. With
    // it each of the two steps counts 2, and the zeros appear in neither.
    b.setBinZero(1);
    HCStatIterator it(vField, &study);
    ASSERT_EQ(it.beNumeric(), 0);
    EXPECT_EQ(it.getZeroCount(), 2u);
    std::vector<SiStep> steps = si_walk(it);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].count, 2);
    EXPECT_EQ(steps[1].count, 2);
}

TEST_F(HcStatIter, IntervalCountsAddUpToTheTotal)
{
    HCAccountant *a = st_accountant(true);
    // A fixed seed, so a failure can be repeated with the same values. They run from -50.00 to
    // 100.00 in steps of 0.01.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> d(-5000, 10000);
    for (int i = 0; i < 4000; ++i) {
        char buf[32];
        snprintf(buf, sizeof buf, "%.2f", d(rng) / 100.0);
        st_add(a, buf, "x", i % 3 ? "p" : "q");
    }
    ASSERT_EQ(vField->setBinning(1, nullptr), 0);
    HCBinner &b = *vField->getBinner();
    for (short bins : {1, 3, 7, 13}) {
        for (const char *out : {"", "p", "q"}) {
            HCStatIterator it(vField, &study);
            it.setOutputValue(out);
            ASSERT_EQ(it.beNumeric(), 0);
            // The binner belongs to the field and outlives each pass, so the limits of the pass
            // before are dropped before the strategy works out new ones.
            b.setLimitsNumber(0);
            b.setBinsNumber(bins);
            b.setStrategy("Equidistant");
            ASSERT_EQ(b.runStrategy(&it), 0);
            it.setBeforeBinning(0, 0);
            long total = static_cast<long>(it.totalCount());
            long sum = 0;
            int cut = 0;
            for (const SiStep &s : si_walk(it)) {
                sum += s.count;
                cut += s.approximate;
            }
            // A limit that cuts a bucket makes the counts beside it estimates, so the sum may miss
            // the total by one for each flagged bin, plus one. With 3 flagged bins a difference of
            // 4 still passes.
            EXPECT_LE(std::labs(sum - total), cut + 1) << bins << out;
            // Guards the check above, which an empty count would pass as 0 against 0.
            EXPECT_GT(total, 0);
        }
    }
}

TEST_F(HcStatIter, FindLdsNamesTheInputOfTheStatisticsJob)
{
    HCLogicalDataSource *lds = study.createLDS();
    HCAccountant *acc = study.getAccountantForLds(lds->getId(), 1);
    ASSERT_NE(acc, nullptr);
    HCStatIterator it(vField, &study);
    // The accountant is given directly here, so the answer depends on this one and not on what a
    // first query would find.
    it.setAccountant(acc);
    EXPECT_EQ(it.findLDS(), 0);
    EXPECT_EQ(it.getLDS(), lds);
    HCAccountant *other = st_accountant(false);
    it.setAccountant(other);
    // 2 means that the accountant is there but no data source is found for it; -1, below, is the
    // answer of an iterator that has nothing set.
    EXPECT_EQ(it.findLDS(), 2);
    HCStatIterator none;
    EXPECT_EQ(none.findLDS(), -1);
    EXPECT_EQ(it.setOutputFieldID(o), 0);
    EXPECT_EQ(it.getOutputField()->getName().str(), "o");
    EXPECT_EQ(none.setOutputFieldID(o), -1);
}

TEST_F(HcStatIter, SmallDecimalsAreNumbersCountedOnce)
{
    // Far more distinct texts than the text table holds: every one is still
    // a number, in a bucket of its own, and counted once.
    HCAccountant *a = st_accountant(false);
    for (const char *value : kSmallDecimals)
        st_add(a, value);
    HCStatIterator it(vField, &study);
    it.setBeforeBinning(1, 0);
    EXPECT_EQ(it.getOthersCount(), 0u);
    EXPECT_EQ(it.getNullCount(), 0u);
    EXPECT_EQ(it.totalCount(), static_cast<unsigned long>(kSmallDecimalsRows));
    double mn = 0, mx = 0;
    ASSERT_EQ(it.getMinMax(mn, mx), 0);
    EXPECT_EQ(mn, kSmallDecimalsMin);
    EXPECT_EQ(mx, kSmallDecimalsMax);

    // The raw walk: one step per distinct value, the smallest in the first.
    std::vector<SiStep> steps = si_walk(it);
    ASSERT_EQ(steps.size(), static_cast<size_t>(kSmallDecimalsDistinct));
    long sum = 0;
    for (const SiStep &s : steps)
        sum += s.count;
    EXPECT_EQ(sum, kSmallDecimalsRows);
    // Reads the bounds back out of a label such as "[0.999,1]": strtod starts after the bracket
    // and stops at the comma, then starts after the comma and stops at the closing bracket, giving
    // 0.999 and 1.
    double lo = strtod(steps.front().label.c_str() + 1, nullptr);
    double hi = strtod(steps.front().label.c_str() + steps.front().label.find(',') + 1, nullptr);
    EXPECT_LT(lo, kSmallDecimalsMin) << steps.front().label;
    EXPECT_EQ(hi, kSmallDecimalsMin) << steps.front().label;
    // The texts miss values: the string view is refused and the walk stays.
    EXPECT_EQ(it.beString(), -1);
    // The refused switch must not disturb the view in use, so a new walk still has one step per
    // distinct value.
    EXPECT_EQ(si_walk(it).size(), steps.size());

    // Bins cut at chosen limits count what an independent count gives.
    ASSERT_EQ(vField->setBinning(1, nullptr), 0);
    HCBinner &b = *vField->getBinner();
    b.setBinsNumber(5);
    // Five bins need six limits: the minimum, four cuts and the maximum. The 1 closes the first
    // interval at its lower end, so rows equal to the minimum are counted.
    b.setLimit(0, kSmallDecimalsMin, 1);
    for (short i = 1; i < 5; ++i)
        b.setLimit(i, kSmallDecimalsCuts[i - 1], 0);
    b.setLimit(5, kSmallDecimalsMax, 0);
    HCStatIterator binned(vField, &study);
    binned.setBeforeBinning(0, 0);
    steps = si_walk(binned);
    ASSERT_EQ(steps.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(steps[i].count, kSmallDecimalsCutCounts[i]) << steps[i].label;
        // No cut may split a bucket here, so the counts have to match exactly and no bin is
        // flagged.
        EXPECT_EQ(steps[i].approximate, 0) << steps[i].label;
    }
}

} // namespace
