// The binner and the binning strategies: binIt over one table of cases,
// interval labels and limit texts, the setters with default and user
// names, compatibility, the stored form, and the generators over real
// statistics (equidistant, equidistributed, percentage split) with their
// errors 597, 598, 599, 600 and the unknown names.
#include "stats_test_env.h"

#include "small_decimals.h"

#include <sstream>

namespace {

std::string bn_names(HCBinner &b)
{
    std::string out;
    for (short i = 0; i < b.getBinsNumber(); ++i) {
        RWCString name;
        b.getBinName(i, name);
        out += (i ? " " : "") + name.str();
    }
    return out;
}

// Limits 0, 10, 20 with the sides the generators give.
void bn_three(HCBinner &b)
{
    // The count must come first, because setLimit refuses an index beyond the limits, and two bins
    // have three of them. Side 1 puts a limit into the bin above it, side 0 into the bin below,
    // which gives [0,10] and (10,20].
    b.setBinsNumber(2);
    b.setLimit(0, 0.0, 1);
    b.setLimit(1, 10.0, 0);
    b.setLimit(2, 20.0, 0);
}

class HcBinner : public StatsTestEnv {};


TEST_F(HcBinner, BinItTable)
{
    HCBinner b;
    bn_three(b);
    EXPECT_EQ(bn_names(b), "[0,10] (10,20]");
    HCBinner one;
    // A single limit bounds no interval; binIt then answers with the one name whatever the number,
    // for 7 and -7 alike.
    one.setLimitsNumber(1);
    one.setBinName(0, "only");
    HCBinner none;
    HCBinner zero;
    bn_three(zero);
    // The zero bin goes before the intervals: 0 and 0.0 are labelled zero here, while b, which has
    // no zero bin, puts 0 into [0,10].
    zero.setBinZero(1);
    // Numbers outside the limits go into the nearest bin, -5 into the first and 25 into the last.
    // 10 lies on a limit of side 0 and so belongs to the lower bin; 12abc is read as 12 and 15,5
    // as 15.
    struct Case {
        HCBinner *binner;
        const char *value, *label;
    } cases[] = {
        {&b, "", ""},          {&b, "abc", "abc"},        {&b, "10", "[0,10]"},    {&b, "10.5", "(10,20]"},
        {&b, "-5", "[0,10]"},  {&b, "25", "(10,20]"},     {&b, "0", "[0,10]"},     {&b, "20", "(10,20]"},
        {&b, "12abc", "(10,20]"}, {&zero, "0", "zero"},   {&zero, "0.0", "zero"},  {&zero, "3", "[0,10]"},
        {&one, "7", "only"},   {&one, "-7", "only"},      {&none, "42", "42"},     {&none, "", ""},
        // Texts that are no decimal numbers pass through, though strtod
        // would read them; a decimal number before other text is binned.
        {&b, "0x10", "0x10"},  {&b, "0x1A", "0x1A"},      {&b, "inf", "inf"},      {&b, "-inf", "-inf"},
        {&b, "nan", "nan"},    {&b, "NAN", "NAN"},        {&b, "Infinity", "Infinity"}, {&zero, "0x0", "0x0"},
        {&zero, "inf", "inf"}, {&b, "1e1", "[0,10]"},     {&b, " 12", "(10,20]"},  {&b, "15,5", "(10,20]"},
    };
    for (const Case &c : cases) {
        RWCString label("junk");
        EXPECT_EQ(c.binner->binIt(c.value, label), 0);
        EXPECT_EQ(label.str(), c.label) << c.value;
    }
}

TEST_F(HcBinner, LabelsLimitTextsAndNames)
{
    // The two flags choose square or round brackets. Scale 0 prints the digits the number needs,
    // so 2.5 stays 2.5; another scale caps the decimals without padding: 3.14159 at 2 gives 3.14,
    // and 100 at 3 stays 100.
    struct Case {
        double lo, hi;
        int loIn, hiIn;
        unsigned short scale;
        const char *label;
    } cases[] = {{0, 25, 1, 1, 0, "[0,25]"},       {25, 50, 0, 1, 0, "(25,50]"},
                 {2.5, 10, 0, 0, 0, "(2.5,10)"},   {-1.25, 3.14159, 1, 0, 2, "[-1.25,3.14)"},
                 {0.001, 0.002, 0, 1, 0, "(0.001,0.002]"}, {100, 200, 1, 1, 3, "[100,200]"}};
    for (const Case &c : cases) {
        RWCString out;
        HCBinner::formatLabel(out, c.lo, c.hi, c.loIn, c.hiIn, c.scale);
        EXPECT_EQ(out.str(), c.label);
    }
    HCBinner b;
    b.setBinsNumber(1);
    b.setLimit(0, 3.14159);
    b.setLimit(1, 2.0);
    RWCString text;
    b.setLabelScale(2);
    EXPECT_EQ(b.getLimitAsString(0, text), 0);
    EXPECT_EQ(text.str(), "3.14");
    b.setLabelScale(0);
    EXPECT_EQ(b.getLimitAsString(1, text), 0);
    EXPECT_EQ(text.str(), "2");
    EXPECT_EQ(b.getLimitAsString(2, text), -1);
    EXPECT_EQ(st_error(b), "0 561 159 index");

    // User names stay through limit changes and resizes; default names
    // follow the limits.
    HCBinner n;
    bn_three(n);
    EXPECT_EQ(n.setBinName(1, "high"), 0);
    // Moving limit 1 renames bin 0 to [0,12]; bin 1 keeps the user's name although its lower limit
    // moved as well.
    n.setLimit(1, 12.0);
    EXPECT_EQ(bn_names(n), "[0,12] high");
    n.setBinZeroName("nil");
    EXPECT_EQ(n.getBinState(), 1);
    // Even with an unchanged count this puts the zero bin's name back from nil to zero, but the
    // limits and the user name stay.
    EXPECT_EQ(n.setLimitsNumber(3), 0); // same count: names only
    RWCString zname;
    n.getBinZeroName(zname);
    EXPECT_EQ(zname.str(), "zero");
    EXPECT_EQ(bn_names(n), "[0,12] high");
    // The third bin brings a fourth limit, which starts as 0, hence the name (20,0].
    n.setBinsNumber(3);
    EXPECT_EQ(bn_names(n), "[0,12] high (20,0]");
    double lo = 0, hi = 0;
    EXPECT_EQ(n.getBinLimits(1, lo, hi), 0);
    EXPECT_EQ(lo, 12.0);
    EXPECT_EQ(hi, 20.0);
    // Three bins have indexes 0 to 2 and their limits 0 to 3, so 3 is refused as a bin here, while
    // setBinName below still takes it.
    EXPECT_EQ(n.getBinLimits(3, lo, hi), -1);
    EXPECT_EQ(n.setBinLimits(3, 1, 2), -1);
    EXPECT_EQ(n.setLimit(-1, 2), -1);
    EXPECT_EQ(n.setIncluded(4, 1), -1);
    EXPECT_EQ(n.setBinName(3, "x"), 0); // tested against the limits
    EXPECT_EQ(n.setBinName(4, "x"), -1);
    EXPECT_EQ(n.getBinsNumber(), 3);
    HCBinner empty;
    EXPECT_EQ(empty.getBinsNumber(), 0);
    EXPECT_EQ(empty.getBinState(), 0);
}

TEST_F(HcBinner, StrategyStateCompatibilityAndStoredForm)
{
    HCBinner a;
    EXPECT_EQ(a.setStrategy("Manual"), 0);
    EXPECT_EQ(a.getBinState(), 0);
    // On a new binner Manual leaves the state at 0, while this strategy raises it to 1.
    a.setStrategy("Equidistant");
    EXPECT_EQ(a.getBinState(), 1);
    bn_three(a);
    a.setBinName(1, "top");
    a.setStrategyParameters("p");
    a.setLabelScale(3);
    a.setBinZero(1);

    HCBinner copy(a);
    EXPECT_EQ(copy.isCompatible(&a), 1);
    EXPECT_EQ(a.isCompatible(nullptr), 0);
    HCBinner other;
    other = a;
    // Bin 1 carries the user name top, so moving limit 2 changes no name. A default name would
    // follow the limit, and binners whose names differ are not compatible.
    other.setLimit(2, 99.0); // the last limit is not compared
    EXPECT_EQ(other.isCompatible(&a), 1);
    other.setLimit(1, 11.0);
    EXPECT_EQ(other.isCompatible(&a), 0);
    // Starting again from a copy of a leaves one difference at a time to decide the answer.
    other = a;
    other.setBinName(0, "low");
    EXPECT_EQ(other.isCompatible(&a), 0);
    other = a;
    other.setStrategy("Manual");
    EXPECT_EQ(other.isCompatible(&a), 0);

    std::ostringstream os(std::ios::binary);
    RWpostream w(os);
    ASSERT_EQ(a.writeTo(w), 0);
    std::string bytes = os.str();
    // The record field by field, read back independently.
    {
        std::istringstream is(bytes);
        RWpistream r(is);
        int zero = 0, state = 0;
        long reserved = 0;
        RWCString zname, strategy, params;
        unsigned long n = 0;
        r >> zero >> zname >> strategy >> params >> state >> reserved >> n;
        EXPECT_EQ(zero, 1);
        EXPECT_EQ(strategy.str(), "Equidistant");
        EXPECT_EQ(params.str(), "p");
        EXPECT_EQ(reserved, -1);
        // Limits are stored, not bins: each of the three comes with a side and a name, so the last
        // one has a name field too, though two bins need just two.
        ASSERT_EQ(n, 3u);
        double limit = 0;
        short side = 0;
        RWCString name;
        r >> limit >> side >> name;
        EXPECT_EQ(limit, 0.0);
        EXPECT_EQ(side, 1);
        EXPECT_EQ(name.str(), "[0,10]");
        r >> limit >> side >> name >> limit >> side >> name;
        unsigned short scale = 0;
        r >> scale;
        EXPECT_EQ(scale, 3);
        EXPECT_TRUE(r.good());
    }
    HCBinner back;
    std::istringstream is(bytes);
    RWpistream r(is);
    ASSERT_EQ(back.readFrom(r), 0);
    EXPECT_EQ(back.isCompatible(&a), 1);
    EXPECT_EQ(back.getLabelScale(), 3);
    // isCompatible ignores the last limit, so the limits are compared as text as well; the plus
    // marks side 1.
    EXPECT_EQ(st_limits(back), "0+ 10 20");
    // Every shorter prefix of the record must be refused and leave no bins, so limits read before
    // the stream ran out may not stay in the binner.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::istringstream cs(bytes.substr(0, cut));
        RWpistream cr(cs);
        HCBinner partial;
        EXPECT_EQ(partial.readFrom(cr), -1) << cut;
        EXPECT_EQ(partial.getBinsNumber(), 0);
    }

    HCNuller nul(1);
    EXPECT_EQ(nul.getNullValue().str(), "NULL");
    nul.setNullValue("?");
    nul.setTreatment(1);
    EXPECT_EQ(nul.getNullValue().str(), "?");
    // nullIt does not touch its output for an ordinary value such as x, so a caller has to fill it
    // beforehand.
    RWCString out("kept");
    nul.nullIt("x", out);
    EXPECT_EQ(out.str(), "kept");
    nul.nullIt("", out);
    EXPECT_EQ(out.str(), "?");
    std::ostringstream ns(std::ios::binary);
    RWpostream nw(ns);
    nul.writeTo(nw);
    std::istringstream nis(ns.str());
    RWpistream nr(nis);
    HCNuller nback;
    EXPECT_EQ(nback.readFrom(nr), 0);
    EXPECT_EQ(nback.getTreatment(), 1);
    EXPECT_EQ(nback.getNullValue().str(), "?");
    nul.setTreatment(0);
    EXPECT_EQ(nul.getNullValue().str(), "");
}

TEST_F(HcBinner, GeneratorsOverTheValuesOneToAThousand)
{
    st_range(1, 1000);
    ASSERT_EQ(vField->setBinning(1, nullptr), 0);
    HCBinner &b = *vField->getBinner();
    b.setLabelScale(0);
    HCStatIterator it(vField, &study);
    // Percentage Split adds up its shares: 10;20;30 cuts the 1000 values after 100, 300 and 600,
    // and the rest makes a fourth bin in place of the 5 asked for. 10;20;70 reaches 100 percent
    // and leaves no rest; 50;60 is capped there. Equidistant steps by (1000 - 1) / 3 = 333, from 1
    // to 334, 667 and 1000. Names are case-sensitive, so "manual" is unknown and gives 2.
    struct Case {
        const char *strategy, *params;
        short bins;
        long rc;
        const char *limits;
    } cases[] = {
        {"Equidistributed", "", 5, 0, "1+ 200 400 600 800 1000"},
        {"Percentage Split", "10;20;30", 5, 0, "1+ 100 300 600 1000"},
        {"Percentage Split", "30", 5, 0, "1+ 300 1000"},
        {"Percentage Split", "10;20;70", 5, 0, "1+ 100 300 1000"},
        {"Percentage Split", "50;60", 5, 0, "1+ 500 1000"},
        {"Equidistant", "", 3, 0, "1+ 334 667 1000"},
        {"manual", "", 2, 2, "0 0 0"},
        {"Manual", "", 2, 0, "0 0 0"},
    };
    for (const Case &c : cases) {
        // Going through zero limits drops the values of the case before, so the last two cases,
        // which generate nothing, show 0 0 0.
        b.setLimitsNumber(0);
        b.setBinsNumber(c.bins);
        b.setStrategy(c.strategy);
        b.setStrategyParameters(c.params);
        EXPECT_EQ(b.runStrategy(&it), c.rc) << c.strategy << c.params;
        EXPECT_EQ(st_limits(b), c.limits) << c.strategy << c.params;
        if (c.rc == 0) {
            EXPECT_EQ(b.getBinState(), 1); // cleared, then set by the default names
        }
    }
    HCStringArray names;
    HCBinStrategy catalogue;
    catalogue.getAlgorithms(names);
    ASSERT_EQ(names.length(), 4u);
    EXPECT_EQ(names(3).str(), "Percentage Split");
}

TEST_F(HcBinner, EquidistantLabelsAndTheErrorsOfTheGenerators)
{
    st_range(0, 100);
    ASSERT_EQ(vField->setBinning(1, nullptr), 0);
    HCBinner &b = *vField->getBinner();
    b.setLabelScale(0);
    HCStatIterator it(vField, &study);
    b.setBinsNumber(4);
    b.setStrategy("Equidistant");
    ASSERT_EQ(b.runStrategy(&it), 0);
    EXPECT_EQ(st_limits(b), "0+ 25 50 75 100");
    EXPECT_EQ(bn_names(b), "[0,25] (25,50] (50,75] (75,100]");

    // More bins than points: 598, all limits set, result -1.
    b.setBinsNumber(101);
    b.setStrategy("Equidistributed");
    // The result -1 does not mean that the limits are untouched: the last two of the 102 are
    // checked below and hold 99 and 100.
    EXPECT_EQ(b.runStrategy(&it), -1);
    EXPECT_EQ(st_error(b), "0 598 101 Equidistributed");
    double last = 0;
    HCLimitIncluded side = 0;
    b.getLimit(101, last, side);
    EXPECT_EQ(last, 100.0);
    b.getLimit(100, last, side);
    EXPECT_EQ(last, 99.0);

    // No bin, no iterator.
    HCBinStrategy strategy;
    HCBinner empty;
    // doIt is called on the strategy itself, so the error is read from there; after runStrategy it
    // is read from the binner.
    EXPECT_EQ(strategy.doIt(&empty, "Equidistant", &it, "", nullptr), -1);
    EXPECT_EQ(st_error(strategy), "0 561 159 #bin");
    EXPECT_EQ(strategy.doIt(&b, "Equidistant", nullptr, "", nullptr), -1);
    EXPECT_EQ(st_error(strategy), "0 561 160 ");
    // A string field has no numeric view.
    HCStatIterator text(sField, &study);
    EXPECT_EQ(strategy.doIt(&b, "Equidistant", &text, "", nullptr), -1);
    EXPECT_EQ(st_error(strategy), "0 597 0 Equidistant");
}

TEST_F(HcBinner, SkewedBinsAndEmptyFields)
{
    // Half of the values are 5: the second bin cannot stay near its share.
    HCAccountant *a = st_accountant(false);
    // The field gets 5 fifty times, then 51 to 100 once each. A bin's share is 100 / 4 = 25, but
    // the first bin takes all fifty 5s and (5,51] holds one value. Error 599 carries that bin's
    // index, 1, and the limits are written all the same.
    for (int i = 1; i <= 100; ++i)
        st_add(a, i <= 50 ? "5" : std::to_string(i));
    ASSERT_EQ(vField->setBinning(1, nullptr), 0);
    HCBinner &b = *vField->getBinner();
    HCStatIterator it(vField, &study);
    b.setBinsNumber(4);
    b.setStrategy("Equidistributed");
    EXPECT_EQ(b.runStrategy(&it), -1);
    EXPECT_EQ(st_error(b), "0 599 1 Equidistributed");
    b.setLabelScale(0);
    EXPECT_EQ(st_limits(b), "5+ 5 51 75 100");
}

TEST_F(HcBinner, AFieldOfNoValuesLeavesTheLimits)
{
    HCAccountant *e = st_accountant(false);
    ASSERT_EQ(vField->setBinning(1, nullptr), 0);
    HCBinner &b = *vField->getBinner();
    b.setLabelScale(0);
    st_add(e, "");
    HCStatIterator none(vField, &study);
    b.setBinsNumber(2);
    // The 7 is a marker: with no values to split, the strategy fails with 600 and the marker must
    // still be there afterwards.
    b.setLimit(1, 7.0);
    b.setStrategy("Percentage Split");
    b.setStrategyParameters("40");
    EXPECT_EQ(b.runStrategy(&none), -1);
    EXPECT_EQ(st_error(b), "0 600 0 ");
    EXPECT_EQ(st_limits(b), "0 7 0");
}

TEST_F(HcBinner, EquidistributedBinsAtEveryScale)
{
    // The small decimals written at other scales and signs. Each variant
    // gets a field of its own; its bins must hold what a direct count of
    // the values between their limits gives, and their names tell the
    // limits apart.
    struct Case {
        const char *name;
        double factor;
        const char *format;
        // A positive factor keeps the shape of the values, so those variants share their counts;
        // the factor -1 reverses the order, and the counts with it.
        long quarters[4]; // the equal-width counts, low to high
    } cases[] = {
        {"plain", 1.0, "%.6f", {241, 126, 27, 4}},
        {"tiny", 1e-5, "%.4e", {241, 126, 27, 4}},        // 6.3990e-08
        {"large", 1e8, "%.1f", {241, 126, 27, 4}},        // 639900.0
        {"huge", 1e12, "%.4e", {241, 126, 27, 4}},        // 6.3990e+09
        {"negative", -1.0, "%.6f", {4, 27, 126, 241}},
    };
    HCTopic *topic = study.getTopic();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        long id = -1;
        ASSERT_EQ(topic->generateNumericField(id, c.name, 1, HC_VIEW_SOURCE), 0);
        HCField *field = nullptr;
        topic->getField(id, field);
        HCAccountant *a = HCAccountant::create();
        long aid = -1;
        ASSERT_EQ(study.addAccountant(a, aid), 0);
        HCINT32Array ids;
        ids.insert(static_cast<INT32>(id));
        ASSERT_EQ(a->setFields(ids, 0), 0);
        std::vector<double> values;
        for (const char *text : kSmallDecimals) {
            char buf[64];
            snprintf(buf, sizeof buf, c.format, strtod(text, nullptr) * c.factor);
            // The formatted text is parsed again because the accountant is given this rounded
            // text, and the direct count must compare the same numbers.
            values.push_back(strtod(buf, nullptr));
            HCExample ex;
            ex.add(HCValue(id, buf, ""));
            ASSERT_EQ(a->addExample(ex, 1), 0);
        }
        // Values between limit i and i + 1, counted here.
        auto direct = [&values](HCBinner &b, short bin) {
            // A value on a limit counts if the lower limit has side 1 or the upper one side 0.
            // Neighbouring bins share a limit and its side, so such a value falls into one of them
            // and not both.
            double lo = 0, hi = 0;
            HCLimitIncluded loSide = 0, hiSide = 0;
            b.getLimit(bin, lo, loSide);
            b.getLimit(static_cast<short>(bin + 1), hi, hiSide);
            long n = 0;
            for (double x : values)
                n += (x > lo || (x == lo && loSide == 1)) && (x < hi || (x == hi && hiSide == 0)) ? 1 : 0;
            return n;
        };
        HCStatIterator it(field, &study);
        it.setAccountant(a);
        EXPECT_EQ(it.getOthersCount(), 0u);
        EXPECT_EQ(it.totalCount(), static_cast<unsigned long>(kSmallDecimalsRows));

        ASSERT_EQ(field->initBinStrategy("Equidistributed", "", 5, &it), 0) << st_error(*field);
        // The reference is read again after the second initBinStrategy, so the field has to keep
        // the same binner object through that call.
        HCBinner &b = *field->getBinner();
        HCStatIterator binned(field, &study);
        binned.setAccountant(a);
        binned.setBeforeBinning(0, 0);
        RWCString label;
        long count = 0, sum = 0;
        int approximate = 0;
        std::vector<std::string> names;
        for (short bin = 0; binned.getNext(label, count, approximate); ++bin) {
            EXPECT_EQ(count, direct(b, bin)) << label.str();
            // A bin may hold 15 to 25 percent of the rows: a fifth, give or take a twentieth.
            EXPECT_NEAR(count, kSmallDecimalsRows / 5.0, kSmallDecimalsRows * 0.05) << label.str();
            sum += count;
            // "[lo,hi]" or "(lo,hi]": two numbers that differ.
            std::string name = label.str();
            // The parse starts after the bracket and strtod stops at the comma; the second one
            // starts after the comma. Limits too close for the label's scale would print alike and
            // fail the comparison.
            double lo = strtod(name.c_str() + 1, nullptr);
            double hi = strtod(name.c_str() + name.find(',') + 1, nullptr);
            EXPECT_LT(lo, hi) << name;
            names.push_back(name);
        }
        EXPECT_EQ(names.size(), 5u);
        EXPECT_EQ(sum, kSmallDecimalsRows);

        // Equal widths: the counts sqlite3 gave for the plain values.
        ASSERT_EQ(field->initBinStrategy("Equidistant", "", 4, &it), 0) << st_error(*field);
        for (short bin = 0; bin < 4; ++bin)
            EXPECT_EQ(direct(b, bin), c.quarters[bin]) << bin;
        // The bins have changed and the iterator has run to its end, so field and mode are set
        // again before the second walk.
        binned.setField(field);
        binned.setBeforeBinning(0, 0);
        sum = 0;
        for (short bin = 0; binned.getNext(label, count, approximate); ++bin) {
            // The iterator's counts may be off by one in a bin and by two in the sum, while the
            // direct counts above must match exactly.
            EXPECT_NEAR(count, c.quarters[bin], 1) << label.str();
            sum += count;
        }
        EXPECT_NEAR(sum, kSmallDecimalsRows, 2);
    }
}

} // namespace
