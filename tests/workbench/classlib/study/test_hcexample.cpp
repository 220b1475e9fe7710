// Values, examples and the row converter; sample ratios and the bucket
// generator; string sets, owning column lists and the writers' buffer.
#include "hcexample.h"

#include "hcdsr.h"
#include "hcmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Keeps the order given and any repeated ids, since a mapping may name a field twice, as {1, 1, 2,
// 1} does below.
HCINT32Array ex_ids(std::initializer_list<int> ids)
{
    HCINT32Array a;
    for (int i : ids)
        a.insert(i);
    return a;
}

HCStringArray ex_row(std::initializer_list<const char *> cells)
{
    HCStringArray r(static_cast<unsigned>(cells.size()));
    unsigned i = 0;
    for (const char *c : cells)
        r(i++) = c;
    return r;
}

std::vector<std::string> ex_cells(const HCStringArray &r)
{
    std::vector<std::string> v;
    for (unsigned i = 0; i < r.length(); ++i)
        v.push_back(r(i).str());
    return v;
}

} // namespace

TEST(HcExample, ValuesAndExamples)
{
    HCValue v;
    EXPECT_EQ(v.getFieldId(), -1);
    EXPECT_TRUE(v.getValue().isNull() && v.getBinnedValue().isNull());
    // Order depends on the field id alone: a and b share id 3, so neither comes before the other
    // in spite of their texts, while 3 < 4 puts a before c.
    HCValue a(3, "x", "b1"), b(3, "y", "b2"), c(4, "x", "b1");
    EXPECT_EQ(a < b, 0);
    EXPECT_EQ(b < a, 0);
    EXPECT_EQ(a < c, 1);
    a.getValue() += "z"; // changed in place
    EXPECT_EQ(a.getValue().str(), "xz");

    HCExample e1, e2;
    EXPECT_EQ(e1.capacity(), 64u);
    for (int i = 0; i < 70; ++i) {
        e1.add(HCValue(i, std::to_string(i).c_str(), ""));
        e2.append(HCValue(i, std::to_string(i).c_str(), ""));
    }
    ASSERT_EQ(e1.length(), 70u);
    for (unsigned i = 0; i < 70; ++i)
        EXPECT_TRUE(e1[i] == e2[i]);
    EXPECT_EQ(e1.getFieldId(69), 69);
    EXPECT_EQ(e1.capacity(), 128u);
    HCExample copy(e1);
    copy[0].setValue("changed");
    EXPECT_EQ(e1[0].getValue().str(), "0");
    // clear drops the values but keeps the room of 128, so the index checks after it must go by
    // length and not by capacity.
    e1.clear();
    EXPECT_EQ(e1.length(), 0u);
    EXPECT_EQ(e1.capacity(), 128u);
    EXPECT_THROW(e1[0], RWBoundsErr);
    EXPECT_THROW(e1.getFieldId(0), RWBoundsErr);
    const HCExample &ce = copy;
    EXPECT_THROW(ce[70], RWBoundsErr);
}

TEST(HcExample, RowsBecomeExamplesAndBack)
{
    HCRow2Ex conv;
    conv.defineMapping(ex_ids({7, 3, 9}));
    HCINT32Array got;
    got.insert(99);
    conv.getMapping(got);
    ASSERT_EQ(got.entries(), 3u);
    EXPECT_EQ(got(2), 9);

    // A short row: missing cells give empty texts; values beyond the
    // mapping stay as they were.
    HCExample ex;
    ex.add(HCValue(1, "a", "b"));
    ex.add(HCValue(1, "a", "b"));
    ex.add(HCValue(1, "a", "b"));
    ex.add(HCValue(5, "keep", "me"));
    // Mapping entry i pairs with cell i and value i: x goes to field 7 and y to field 3, and field
    // 9 has no cell left. The first three values also lose their old binned text b.
    ASSERT_EQ(conv.row2ex(ex_row({"x", "y"}), ex), 0);
    ASSERT_EQ(ex.length(), 4u);
    EXPECT_TRUE(ex[0] == HCValue(7, "x", ""));
    EXPECT_TRUE(ex[1] == HCValue(3, "y", ""));
    EXPECT_TRUE(ex[2] == HCValue(9, "", ""));
    EXPECT_TRUE(ex[3] == HCValue(5, "keep", "me"));

    struct Case {
        const char *what;
        std::vector<HCValue> values;
        std::vector<std::string> row;
    } cases[] = {
        {"in mapping order", {{7, "a", ""}, {3, "b", ""}, {9, "c", ""}}, {"a", "b", "c"}},
        {"shuffled", {{9, "c", ""}, {7, "a", ""}, {3, "b", ""}}, {"a", "b", "c"}},
        {"a mapped field missing", {{7, "a", ""}, {9, "c", ""}}, {"a", "", "c"}},
        {"empty example", {}, {"", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HCExample e;
        for (const HCValue &v : c.values)
            e.add(v);
        HCStringArray row(9);
        ASSERT_EQ(conv.ex2row(e, row), 0);
        EXPECT_EQ(ex_cells(row), c.row);
    }

    // A field mapped twice takes its values in turn, wrapping round.
    HCRow2Ex twice;
    twice.defineMapping(ex_ids({1, 1, 2, 1}));
    HCExample e;
    e.add(HCValue(1, "p", ""));
    e.add(HCValue(2, "q", ""));
    e.add(HCValue(1, "r", ""));
    HCStringArray row;
    twice.ex2row(e, row);
    // Each search starts just after the last match: p at 0, r at 2, then q at 1 by wrapping round,
    // and from there r at 2 again.
    EXPECT_EQ(ex_cells(row), (std::vector<std::string>{"p", "r", "q", "r"}));
}

TEST(HcExample, SampleRatiosAndTheirStoredForm)
{
    HCSampleArray s;
    s.clear();
    for (double r : {0.25, 0.5, 0.125})
        s.add(r);
    // The running sums are 0.25, 0.75 and 0.875, and a draw belongs to the first bucket whose sum
    // is not below it. So 0.25 is still bucket 0, 0.26 is bucket 1, and 0.9 lies past the last sum
    // and gives -1. These ratios are exact in binary, so draws on a limit compare exactly.
    struct Case {
        double r;
        long want;
    } cases[] = {{0.0, 0}, {0.25, 0}, {0.26, 1}, {0.75, 1}, {0.875, 2}, {0.9, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(s.index(c.r), c.want) << c.r;
    EXPECT_EQ(s.checkSum(), 1);
    s.setAt(2, 0.5);
    EXPECT_EQ(s.checkSum(), 0);
    EXPECT_THROW(s.getRatio(3), RWBoundsErr);

    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    ASSERT_EQ(s.writeTo(out), 0);
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    HCSampleArray back;
    // With the ratio a new array has, this makes two old entries; readFrom must replace them, or
    // there would be five.
    back.add(9);
    ASSERT_EQ(back.readFrom(in), 0);
    ASSERT_EQ(back.entries(), 3u);
    EXPECT_EQ(back.getRatio(2), 0.5);

    // A count far beyond the data: fails at the end without reserving it.
    std::ostringstream hs(std::ios::binary);
    RWpostream h(hs);
    h << 0xFFFFFFFFFFul << 0.5;
    std::istringstream his(hs.str(), std::ios::binary);
    RWpistream hin(his);
    EXPECT_EQ(back.readFrom(hin), -1);
    // The old three ratios are gone, and just the one value that could be read before the data ran
    // out is left, so a failed read changes the array.
    EXPECT_EQ(back.entries(), 1u);
}

TEST(HcExample, SampleArraysPickTheBucketOfADraw)
{
    // A new array holds one ratio, 1.0: every draw is in bucket 0.
    HCSampleArray fresh;
    ASSERT_EQ(fresh.length(), 1u);
    EXPECT_EQ(fresh.getRatio(0), 1.0);
    EXPECT_EQ(fresh.checkSum(), 1);

    struct Case {
        const char *what;
        std::vector<double> ratios;
        double draw;
        long bucket;
        int sumOk;
    } cases[] = {
        {"new array, low draw", {1.0}, 0.0, 0, 1},
        {"new array, high draw", {1.0}, 0.99999, 0, 1},
        {"0.7/0.3 at 0.7", {0.7, 0.3}, 0.7, 0, 1},
        {"0.7/0.3 at 0.71", {0.7, 0.3}, 0.71, 1, 1},
        {"sum below 1, draw above it", {0.5, 0.25}, 0.8, -1, 1},
        {"sum below 1, draw inside", {0.5, 0.25}, 0.74, 1, 1},
        {"0.6/0.6", {0.6, 0.6}, 0.9, 1, 0},
        {"no ratios", {}, 0.0, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HCSampleArray a;
        // setAt overwrites the ratio 1.0 that a new array holds; a plain add would leave it in
        // front and shift each bucket by one. With no ratios to set, clear removes it.
        if (!c.ratios.empty())
            a.setAt(0, c.ratios[0]);
        else
            a.clear();
        for (size_t i = 1; i < c.ratios.size(); ++i)
            a.add(c.ratios[i]);
        EXPECT_EQ(a.length(), c.ratios.size());
        EXPECT_EQ(a.index(c.draw), c.bucket);
        EXPECT_EQ(a.checkSum(), c.sumOk);
        // A copy answers the same and is independent.
        HCSampleArray copy(a);
        EXPECT_EQ(copy.index(c.draw), c.bucket);
        copy.clear();
        EXPECT_EQ(a.length(), c.ratios.size());
    }
    HCSampleArray r;
    r.add(0.5);
    // Removing the initial 1.0 moves 0.5 down to index 0. Index 1 is then past the end, and setAt
    // throws there because it does not extend the array.
    r.removeAt(0);
    EXPECT_EQ(r.getRatio(0), 0.5);
    EXPECT_THROW(r.removeAt(1), RWBoundsErr);
    EXPECT_THROW(r.setAt(1, 0.1), RWBoundsErr);

    // Stream layout: count as unsigned long, then the doubles, read back
    // by an independent reader of the portable stream.
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    ASSERT_EQ(r.writeTo(out), 0);
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    unsigned long n = 0;
    double d = 0;
    in >> n >> d;
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(d, 0.5);
}

TEST(HcExample, RowSearchResumesAfterTheLastMatch)
{
    // The field mapped twice finds its second value after the first match
    // even when the field between them is missing.
    HCRow2Ex conv;
    conv.defineMapping(ex_ids({1, 2, 1}));
    HCExample e;
    e.add(HCValue(1, "p", ""));
    e.add(HCValue(1, "r", ""));
    HCStringArray row;
    // p at 0 answers the first entry, field 2 is not found and gives an empty cell, and the third
    // entry must still start after p. If the failed search reset the position, p would come out
    // twice.
    ASSERT_EQ(conv.ex2row(e, row), 0);
    EXPECT_EQ(ex_cells(row), (std::vector<std::string>{"p", "", "r"}));
    // row2ex: a two-cell row through a three-entry mapping.
    HCExample back;
    ASSERT_EQ(conv.row2ex(ex_row({"a", "b"}), back), 0);
    ASSERT_EQ(back.length(), 3u);
    EXPECT_TRUE(back[2] == HCValue(1, "", ""));
}

TEST(HcExample, BucketGeneratorFollowsItsFormula)
{
    // Hand-computed: (s * 8121 + 28411) wrapped to 32 bits, remainder by
    // 134456 with the dividend's sign.
    struct Case {
        int32_t seed;
        std::vector<int32_t> states;
    } cases[] = {{1, {36532, 94847}}, {1000000, {-58109}}, {-5, {-12194}}};
    for (const Case &c : cases) {
        HCRandomGenerator g(0);
        g.setSeed(c.seed);
        // The state is stepped before it is used, so seed 1 gives 1 * 8121 + 28411 = 36532 first.
        // For 1000000 the sum 8121028411 wraps to -468906181, and its remainder is -58109.
        for (int32_t want : c.states) {
            double u = g.nextUniform();
            EXPECT_EQ(g.getState(), want) << c.seed;
            EXPECT_DOUBLE_EQ(u, want / 134456.0);
        }
    }
}

TEST(HcExample, StringSetsAndColumnLists)
{
    HCStringSet set;
    // add works both ways: set, it asks for a missing string to be inserted, and it comes back 1
    // if that happened and 0 if the string was there. With 0 going in, the unknown b is just
    // reported as -1.
    int add = 1;
    EXPECT_EQ(set.find("a", add), 0);
    EXPECT_EQ(add, 1);
    EXPECT_EQ(set.find("a", add), 0);
    EXPECT_EQ(add, 0);
    EXPECT_EQ(set.length(), 1u);
    EXPECT_EQ(set.find("b", add), -1);
    EXPECT_EQ(set.insert("a"), 1); // no look-up
    EXPECT_EQ(set.find(RWCString("a")), 0);
    EXPECT_EQ(set.find(RWCString("A")), -1);
    set.clear();
    EXPECT_EQ(set.isEmpty(), 1);

    HCColumn c1("a", 10, HC_SQL_TEXT, 1), c2("b", 10, HC_SQL_TEXT, 1);
    EXPECT_EQ(c1.equivalent(c2), 1);
    c2.resetDirtyFlag();
    EXPECT_EQ(c1.equivalent(c2), 1);
    EXPECT_FALSE(c1 == c2);
    c2.setScale(1);
    EXPECT_EQ(c1.equivalent(c2), 0);
    EXPECT_EQ(c1.getPrecision(), 10);

    HCColumnList list;
    list.insert(new HCColumn(c1));
    list.insert(new HCColumn(c2));
    HCColumnList copy(list);
    ASSERT_EQ(copy.entries(), 2u);
    EXPECT_NE(copy(0), list(0)); // deep
    EXPECT_EQ(copy(1)->getScale(), 1);

    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    ASSERT_EQ(list.writeTo(out), 0);
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    HCColumnList held;
    // Reading a list appends, unlike reading a sample array: old stays at 0 and the two stored
    // columns follow.
    held.insert(new HCColumn("old"));
    ASSERT_EQ(held.readFrom(in), 0);
    ASSERT_EQ(held.entries(), 3u);
    EXPECT_EQ(held(0)->getFieldName().str(), "old");
    EXPECT_EQ(held(2)->getFieldName().str(), "b");
    copy = held;
    EXPECT_EQ(copy.entries(), 3u);
    EXPECT_EQ(copy.clearAndDestroy().entries(), 0u);

    std::ostringstream es(std::ios::binary);
    RWpostream eo(es);
    ASSERT_EQ(HCColumnList().writeTo(eo), 0);
    // The length 3 is needed because the two count bytes are zero and would end a plain literal
    // after H.
    EXPECT_EQ(es.str(), std::string("H\0\0", 3)); // the count alone
}

TEST(HcExample, WritersBufferGrowsBelowItsFreeRoom)
{
    struct Case {
        // With 8384 characters used, 8000 are free and the size stays; one more leaves 7999, and
        // the size doubles.
        long used;
        long wantSize;
    } cases[] = {{16384 - 8000, 16384}, {16384 - 7999, 32768}};
    for (const Case &c : cases) {
        long size = 16384;
        char *buf = static_cast<char *>(hcAlloc(size));
        // No used length is passed to checkBigBufSize, so it depends on the terminator, which has
        // to be in place before the call.
        memset(buf, 'x', static_cast<size_t>(c.used));
        buf[c.used] = '\0';
        ASSERT_EQ(HCDsr::checkBigBufSize(size, buf), 0);
        EXPECT_EQ(size, c.wantSize) << c.used;
        EXPECT_EQ(strlen(buf), static_cast<size_t>(c.used));
        hcFree(buf);
    }
}
