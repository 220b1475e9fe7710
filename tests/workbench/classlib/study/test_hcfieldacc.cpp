// Field accountants: bucket keys and limits, widening with its merge and
// the key looked up again, bounded buckets over a million distinct values,
// string texts with their capacity and sort orders, the numeric view of a
// string accountant, minimum and maximum, and stream round trips of both
// kinds with corrupt records refused.
#include "classlib_test_env.h"

#include "hcfieldacc.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fa_num(double v)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// Total of every counter of an output bin.
unsigned long fa_total(const HCFieldAccountant &fa, unsigned long o)
{
    unsigned long sum = 0;
    for (unsigned long p = 0; p < fa.getNumberOfPoints(); ++p)
        sum += fa.getCount(p, o);
    return sum;
}

// Keys strictly ascending.
bool fa_ascending(const HCNumericFieldAccountant &n)
{
    for (unsigned long p = 1; p < n.getNumberOfPoints(); ++p)
        if (!(n.getKey(p - 1) < n.getKey(p)))
            return false;
    return true;
}

std::string fa_stored(HCFieldAccountant &fa)
{
    std::ostringstream os(std::ios::binary);
    RWpostream w(os);
    EXPECT_EQ(fa.writeTo(w), 0);
    return os.str();
}

bool fa_sameCounts(HCFieldAccountant &a, HCFieldAccountant &b)
{
    if (a.getOutputBinCount() != b.getOutputBinCount() || a.getNumberOfPoints() != b.getNumberOfPoints())
        return false;
    for (unsigned long o = 0; o < a.getOutputBinCount(); ++o) {
        if (a.getNullCount(o) != b.getNullCount(o) || a.getOthersCount(o) != b.getOthersCount(o) ||
            a.getZeroCount(o) != b.getZeroCount(o))
            return false;
        for (unsigned long p = 0; p < a.getNumberOfPoints(); ++p)
            if (a.getCount(p, o) != b.getCount(p, o) || !(a.getValue(p) == b.getValue(p)))
                return false;
    }
    return true;
}

class HcFieldAcc : public ClassLibTestEnv {};


TEST_F(HcFieldAcc, NumericKeysAreUpperEndsOnTheWidthGrid)
{
    struct Case {
        const char *value;
        double key;
    } cases[] = {{"1", 1.0},       {"0.0035", 0.004}, {"-0.0035", -0.003}, {"0.001", 0.001},
                 {"0.0011", 0.002}, {"0", 0.0},        {"-2.5", -2.5},      {" 7 ", 7.0}};
    for (const Case &c : cases) {
        HCNumericFieldAccountant n;
        n.addOutputBin();
        ASSERT_EQ(n.addValue(c.value, 0, 1), 0) << c.value;
        ASSERT_EQ(n.getNumberOfPoints(), 1u) << c.value;
        EXPECT_NEAR(n.getKey(0), c.key, 1e-12) << c.value;
    }
}

TEST_F(HcFieldAcc, NullsOthersZerosAndBadOutputBins)
{
    HCNumericFieldAccountant n;
    EXPECT_EQ(n.addValue("1", 0, 1), -1); // no output bin yet
    n.addOutputBin();
    n.addOutputBin();
    EXPECT_EQ(n.addValue("", 1, 2), 0);
    EXPECT_EQ(n.addValue("abc", 1, 3), 0);
    EXPECT_EQ(n.addValue("1e999", 1, 1), 0); // not a finite number
    EXPECT_EQ(n.addValue("0", 0, 4), 0);
    EXPECT_EQ(n.addValue("0.0", 0, 1), 0);
    EXPECT_EQ(n.addValue("5", 2, 1), -1);
    EXPECT_EQ(n.getNullCount(1), 2u);
    EXPECT_EQ(n.getOthersCount(1), 4u);
    EXPECT_EQ(n.getZeroCount(0), 5u);
    EXPECT_EQ(n.getNumberOfPoints(), 1u);
    EXPECT_EQ(n.getCount(0, 0), 5u);
    EXPECT_EQ(n.getCount(0, 1), 0u);
    EXPECT_EQ(n.getCount(1, 0), 0u);
    EXPECT_EQ(n.getCount(0, 9), 0u);
    EXPECT_EQ(n.getNullCount(9), 0u);
    EXPECT_EQ(n.getValue(0), RWCString());
    EXPECT_EQ(n.getNumberOfValues(), 0u);
}

TEST_F(HcFieldAcc, LimitsMinMaxAndScale)
{
    HCNumericFieldAccountant n;
    n.addOutputBin();
    n.addOutputBin();
    double lo = 0, hi = 0;
    EXPECT_EQ(n.getMinMax(hi, lo), -1);
    EXPECT_EQ(n.getError()->getErrorId(), 574u);
    EXPECT_EQ(n.getError()->getPlace(), 2u);
    for (const char *v : {"3", "1", "2"})
        n.addValue(v, 1, 1);
    n.addValue("-4", 0, 1);
    EXPECT_EQ(n.sortValues(0), 0);
    ASSERT_EQ(n.getNumberOfPoints(), 4u);
    double mx = 0, mn = 0;
    EXPECT_EQ(n.getMinMax(mx, mn), 0);
    EXPECT_EQ(mx, 3.0);
    EXPECT_EQ(mn, -4.0);
    struct Case {
        unsigned long point;
        int own;
        double lo, hi;
    } cases[] = {{0, 0, -4.001, -4}, {1, 0, -4, 1}, {1, 1, 0.999, 1}, {3, 0, 2, 3}};
    for (const Case &c : cases) {
        ASSERT_EQ(n.getBucketLimits(c.point, lo, hi, c.own), 0);
        EXPECT_NEAR(lo, c.lo, 1e-9) << c.point;
        EXPECT_NEAR(hi, c.hi, 1e-9) << c.point;
    }
    EXPECT_EQ(n.getBucketLimits(4, lo, hi, 0), -1);
    EXPECT_EQ(n.getError()->getErrorId(), 561u);
    EXPECT_EQ(n.getError()->getDetail(), 159);
    EXPECT_EQ(n.getError()->getText(), "bucketIndex = 4, m_buckets = 4");
    EXPECT_EQ(n.getScale(), 0);

    HCNumericFieldAccountant f;
    f.addOutputBin();
    f.addValue("0.1", 0, 1);
    f.addValue("0.102", 0, 1);
    EXPECT_EQ(f.getScale(), 3);

    // Reserved points are empty buckets above the keys in use.
    EXPECT_EQ(f.reservePoints(1), 0);
    EXPECT_EQ(f.reservePoints(4), 1);
    EXPECT_EQ(f.getNumberOfPoints(), 4u);
    f.sortValues(1);
    EXPECT_TRUE(fa_ascending(f));
    EXPECT_EQ(fa_total(f, 0), 2u);
    HCStringFieldAccountant s;
    EXPECT_EQ(s.reservePoints(9), 0);
}

TEST_F(HcFieldAcc, TheFirstKeyPastCapacityWidensAndMerges)
{
    HCNumericFieldAccountant n;
    n.addOutputBin();
    n.addOutputBin();
    // 512 keys 0.001 .. 0.512, added in a shuffled order.
    std::vector<int> order(512);
    for (int i = 0; i < 512; ++i)
        order[i] = i + 1;
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    for (int i : order)
        ASSERT_EQ(n.addValue(fa_num(i * 0.001).c_str(), static_cast<unsigned long>(i % 2), i), 0);
    EXPECT_EQ(n.getNumberOfPoints(), 512u);
    EXPECT_NEAR(n.getWidth(), 0.001, 1e-15);
    unsigned long before = fa_total(n, 0) + fa_total(n, 1);

    ASSERT_EQ(n.addValue("0.5135", 0, 1), 0);
    EXPECT_NEAR(n.getWidth(), 0.002, 1e-15);
    EXPECT_LT(n.getNumberOfPoints(), 512u);
    EXPECT_TRUE(fa_ascending(n));
    EXPECT_EQ(fa_total(n, 0) + fa_total(n, 1), before + 1);
    // 0.001 and 0.002 share the bucket (0, 0.002].
    EXPECT_NEAR(n.getKey(0), 0.002, 1e-12);
    EXPECT_EQ(n.getCount(0, 0) + n.getCount(0, 1), 3u);
    // A value whose key stands after the widening lands in that bucket.
    unsigned long points = n.getNumberOfPoints();
    ASSERT_EQ(n.addValue("0.0015", 1, 1), 0);
    EXPECT_EQ(n.getNumberOfPoints(), points);
}

TEST_F(HcFieldAcc, WideningLooksTheKeyUpAgain)
{
    // Keys 0.001, 0.002 and 1 .. 510 fill the table. 4.9985 has the new key
    // 4.999; at width 0.002 the first two buckets merge and its key becomes
    // 5, which stands already: it is counted there, not in a second bucket
    // of key 5.
    HCNumericFieldAccountant n;
    n.addOutputBin();
    n.addValue("0.001", 0, 1);
    n.addValue("0.002", 0, 1);
    for (int i = 1; i <= 510; ++i)
        n.addValue(std::to_string(i).c_str(), 0, 1);
    ASSERT_EQ(n.getNumberOfPoints(), 512u);
    ASSERT_EQ(n.addValue("4.9985", 0, 1), 0);
    EXPECT_NEAR(n.getWidth(), 0.002, 1e-15);
    EXPECT_EQ(n.getNumberOfPoints(), 511u);
    EXPECT_TRUE(fa_ascending(n));
    EXPECT_EQ(fa_total(n, 0), 513u);
    EXPECT_NEAR(n.getKey(5), 5.0, 1e-12);
    EXPECT_EQ(n.getCount(5, 0), 2u);
    EXPECT_EQ(n.getCount(0, 0), 2u);
}

TEST_F(HcFieldAcc, AMillionDistinctValuesStayWithinCapacity)
{
    HCNumericFieldAccountant n;
    n.addOutputBin();
    n.addOutputBin();
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> d(-5000.0, 5000.0);
    unsigned long counted[2] = {0, 0};
    for (int i = 0; i < 1000000; ++i) {
        unsigned long o = static_cast<unsigned long>(i & 1);
        ASSERT_EQ(n.addValue(fa_num(d(rng)).c_str(), o, 1), 0);
        ++counted[o];
        ASSERT_LE(n.getNumberOfPoints(), 512u);
    }
    n.sortValues(1);
    EXPECT_TRUE(fa_ascending(n));
    EXPECT_EQ(fa_total(n, 0), counted[0]);
    EXPECT_EQ(fa_total(n, 1), counted[1]);
    double mx = 0, mn = 0;
    ASSERT_EQ(n.getMinMax(mx, mn), 0);
    EXPECT_GE(n.getKey(n.getNumberOfPoints() - 1), mx);
    EXPECT_LT(n.getKey(0) - n.getWidth(), mn);
}

TEST_F(HcFieldAcc, StringTextsCapacityAndSortOrders)
{
    HCStringFieldAccountant s;
    s.addOutputBin();
    for (int i = 0; i < 520; ++i)
        ASSERT_EQ(s.addValue(("t" + std::to_string(i)).c_str(), 0, 1), 0);
    EXPECT_EQ(s.getNumberOfValues(), 512u);
    EXPECT_EQ(s.getOthersCount(0), 8u);
    EXPECT_EQ(s.addValue("t3", 0, 2), 0);
    EXPECT_EQ(s.getCount(3, 0), 3u);
    s.addOutputBin();
    EXPECT_EQ(s.getCount(3, 1), 0u);
    EXPECT_EQ(s.addValue("", 1, 1), 0);
    EXPECT_EQ(s.getNullCount(1), 1u);
    EXPECT_EQ(s.addValue("x", 2, 1), -1);

    HCStringFieldAccountant t;
    t.addOutputBin();
    for (const char *v : {"b", "10", "a", "9", "B", "x"})
        t.addValue(v, 0, 1);
    t.addValue("9", 0, 4);
    struct Case {
        int type;
        long rc;
        const char *order;
    } cases[] = {{2, -1, "b 10 a 9 B x"}, {0, 0, "10 9 B a b x"}, {1, 0, "B a b x 9 10"}};
    for (const Case &c : cases) {
        EXPECT_EQ(t.sortValues(c.type), c.rc) << c.type;
        std::string got;
        for (unsigned long p = 0; p < t.getNumberOfPoints(); ++p)
            got += (p ? " " : "") + t.getValue(p).str();
        EXPECT_EQ(got, c.order) << c.type;
    }
    EXPECT_EQ(t.getCount(4, 0), 5u); // "9" kept its counter
    double lo = 0, hi = 0;
    EXPECT_EQ(t.getBucketLimits(0, lo, hi, 1), 0);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 0.0);
    EXPECT_EQ(t.getMinMax(hi, lo), -1);
    EXPECT_EQ(t.getError()->getErrorId(), 577u);
    EXPECT_EQ(t.getError()->getDetail(), 567);
    EXPECT_EQ(t.getValue(99), RWCString());
}

TEST_F(HcFieldAcc, StringForNumericGrowsItsNumericView)
{
    HCStringFieldAccountant s;
    s.setStringForNumeric(1);
    EXPECT_EQ(s.getCapacity(), 128u);
    double mx = 0, mn = 0;
    EXPECT_EQ(s.getMinMax(mx, mn), -1);
    EXPECT_EQ(s.getError()->getErrorId(), 574u);
    s.addOutputBin();
    for (const char *v : {"3", "1", "2", "2", "", "n/a"})
        s.addValue(v, 0, 1);
    EXPECT_EQ(s.peekNumericAccountant(), nullptr);
    EXPECT_EQ(s.getNumberOfPoints(), 4u);
    EXPECT_EQ(s.getMinMax(mx, mn), 0);
    EXPECT_EQ(mx, 3.0);
    EXPECT_EQ(mn, 0.0); // "n/a" reads as 0

    HCNumericFieldAccountant *n = s.getNumericAccountant();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getNumberOfPoints(), 3u);
    EXPECT_EQ(s.getNumberOfPoints(), 3u);
    const char *labels[] = {"0.999 1", "1 2", "2 3"};
    for (unsigned long p = 0; p < 3; ++p) {
        double lo = 0, hi = 0;
        ASSERT_EQ(s.getBucketLimits(p, lo, hi, 1), 0);
        char buf[64];
        snprintf(buf, sizeof buf, "%g %g", lo, hi);
        EXPECT_EQ(std::string(buf), labels[p]);
    }
    EXPECT_EQ(n->getCount(1, 0), 2u);
    EXPECT_EQ(n->getOthersCount(0), 1u);
    EXPECT_EQ(n->getNullCount(0), 1u); // the nulls counted so far are its own
    // From now on every value reaches both.
    s.addValue("", 0, 1);
    s.addValue("2", 0, 1);
    EXPECT_EQ(n->getNullCount(0), 2u);
    EXPECT_EQ(s.getNullCount(0), 2u);
    EXPECT_EQ(n->getCount(1, 0), 3u);
    // A new output bin reaches the numeric view too.
    EXPECT_EQ(s.addOutputBin(), 1u);
    EXPECT_EQ(n->getOutputBinCount(), 2u);

    // A full text table makes the numeric view by itself.
    HCStringFieldAccountant full;
    full.setStringForNumeric(1);
    full.addOutputBin();
    for (int i = 0; i < 129; ++i)
        full.addValue(std::to_string(i).c_str(), 0, 1);
    ASSERT_NE(full.peekNumericAccountant(), nullptr);
    EXPECT_EQ(full.getNumberOfValues(), 128u);
    // The number that found no room is no other value; the view counts it.
    EXPECT_EQ(full.getOthersCount(0), 0u);
    EXPECT_EQ(fa_total(*full.peekNumericAccountant(), 0), 129u);
    EXPECT_EQ(full.holdsEveryValue(), 0);
    EXPECT_EQ(s.holdsEveryValue(), 1);
    // A text that is no number still is one.
    full.addValue("n/a", 0, 1);
    EXPECT_EQ(full.getOthersCount(0), 1u);
    EXPECT_EQ(full.peekNumericAccountant()->getOthersCount(0), 1u);
    full.forgetEverything();
    EXPECT_EQ(full.peekNumericAccountant(), nullptr);
    EXPECT_EQ(full.getOutputBinCount(), 0u);
}

TEST_F(HcFieldAcc, RecordsRoundTripAndCorruptOnesAreRefused)
{
    HCStringFieldAccountant s;
    s.setStringForNumeric(1);
    s.addOutputBin();
    s.addOutputBin();
    for (int i = 0; i < 200; ++i)
        s.addValue(std::to_string(i % 150).c_str(), static_cast<unsigned long>(i % 2), 1);
    s.addValue("", 1, 3);
    s.addValue("0", 0, 1);
    ASSERT_NE(s.peekNumericAccountant(), nullptr);
    HCStringFieldAccountant plain;
    plain.addOutputBin();
    plain.addValue("a", 0, 2);
    HCNumericFieldAccountant n;
    n.addOutputBin();
    for (int i = 0; i < 700; ++i)
        n.addValue(std::to_string(i * 3).c_str(), 0, 1);
    // A string field's accountant asked for its numeric view, as earlier
    // versions stored it after the field had become a number.
    HCStringFieldAccountant viewed;
    viewed.addOutputBin();
    viewed.addValue("12", 0, 2);
    viewed.addValue("7.5", 0, 1);
    ASSERT_NE(viewed.getNumericAccountant(), nullptr);

    HCFieldAccountant *originals[] = {&s, &plain, &n, &viewed};
    for (HCFieldAccountant *a : originals) {
        std::string bytes = fa_stored(*a);
        std::unique_ptr<HCFieldAccountant> back;
        if (a->isNumeric())
            back = std::make_unique<HCNumericFieldAccountant>();
        else
            back = std::make_unique<HCStringFieldAccountant>();
        std::istringstream is(bytes);
        RWpistream r(is);
        ASSERT_EQ(back->readFrom(r), 0);
        EXPECT_TRUE(fa_sameCounts(*a, *back));
        EXPECT_EQ(back->isStringForNumeric(), a->isStringForNumeric());
        EXPECT_EQ(back->getCapacity(), a->getCapacity());
        EXPECT_EQ(fa_stored(*back), bytes);
        // Every cut of the record is refused with 607.
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 97) {
            std::istringstream cs(bytes.substr(0, cut));
            RWpistream cr(cs);
            EXPECT_EQ(back->readFrom(cr), -1) << cut;
            EXPECT_EQ(back->getError()->getErrorId(), 607u);
            EXPECT_EQ(back->getOutputBinCount(), 0u);
        }
    }
    // A numeric record whose width is 0 is corrupt.
    std::ostringstream os(std::ios::binary);
    RWpostream w(os);
    HCHistogramArray none;
    w << 512ul << none << 0ul << 0ul << 0.0 << 0.0 << 0ul << 0ul;
    std::istringstream is(os.str());
    RWpistream r(is);
    HCNumericFieldAccountant z;
    EXPECT_EQ(z.readFrom(r), -1);
}

TEST_F(HcFieldAcc, AViewBuiltFromTextsStartsAsFineAsTheirDecimals)
{
    struct Case {
        std::vector<const char *> texts;
        double width;
    } cases[] = {
        {{"0.00587", "0.0134"}, 1e-5},
        {{"1e-7", "3E-7"}, 1e-7},
        {{"-0.000250", "n/a"}, 1e-6},
        {{"12", "0.5"}, 1e-3},
        {{"2.5E+3", "7"}, 1e-3},
        // Finer than the numbers' own precision is no use: 1e-9 at 123456
        // becomes the first width of the sequence at or above 1.2e-7.
        {{"123456.123456789"}, 2e-7},
        {{"abc"}, 1e-3},
    };
    for (const Case &c : cases) {
        HCStringFieldAccountant s;
        s.setStringForNumeric(1);
        s.addOutputBin();
        for (const char *t : c.texts)
            s.addValue(t, 0, 1);
        HCNumericFieldAccountant *n = s.getNumericAccountant();
        ASSERT_NE(n, nullptr) << c.texts[0];
        EXPECT_NEAR(n->getWidth() / c.width, 1.0, 1e-9) << c.texts[0];
    }

    // 300 distinct decimals of the scale of 0.001: one bucket each, keys
    // equal to the values; from there the width widens 1e-6, 2e-6, 1e-5 ...
    HCStringFieldAccountant s;
    s.setStringForNumeric(1);
    s.addOutputBin();
    for (int i = 0; i < 300; ++i)
        s.addValue(fa_num(0.002 + i * 0.000037).c_str(), 0, 1);
    HCNumericFieldAccountant *n = s.getNumericAccountant();
    ASSERT_EQ(n->getNumberOfPoints(), 300u);
    EXPECT_NEAR(n->getWidth(), 1e-6, 1e-18);
    for (unsigned long p = 0; p < 300; ++p)
        EXPECT_NEAR(n->getKey(p), 0.002 + static_cast<double>(p) * 0.000037, 1e-12);
    EXPECT_EQ(n->getScale(), 5); // neighbours 0.000037 apart
    const double widths[] = {2e-6, 1e-5, 2e-5, 1e-4};
    int next = 0;
    unsigned long added = 300;
    for (int i = 0; i < 20000 && next < 4; ++i, ++added) {
        s.addValue(fa_num(0.002 + i * 0.0000011).c_str(), 0, 1);
        if (n->getWidth() > 1.5e-6 && std::fabs(n->getWidth() / widths[next] - 1.0) < 1e-9)
            ++next;
        ASSERT_LE(n->getNumberOfPoints(), 512u);
    }
    EXPECT_EQ(next, 4) << n->getWidth();
    EXPECT_EQ(fa_total(*n, 0), added);
    // Every key is a whole multiple of the width, above the values it holds.
    for (unsigned long p = 0; p < n->getNumberOfPoints(); ++p)
        EXPECT_NEAR(n->getKey(p) / 1e-4, std::nearbyint(n->getKey(p) / 1e-4), 1e-6) << n->getKey(p);
}

} // namespace
