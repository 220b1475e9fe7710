// Typed vectors of the class library: every instance's shape, the element
// records' equality, and the stream layouts of the stored lists (round
// trips, the order and types of the values, hostile counts).
#include "hcvectors.h"
#include "hcdsr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

// Runs the given writer against an in-memory stream and returns the bytes. The tests also build
// their expected layouts through it from plain values, so a comparison fixes the order and types
// of the values without spelling out the stream's own encoding. It expects the stream to stay
// good, so a test of a failing write has to set up its own stream.
std::string vec_write(const std::function<void(RWpostream &)> &write)
{
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    write(out);
    EXPECT_TRUE(out.good());
    return os.str();
}

// Reads bytes with read and reports whether the stream stayed good and
// reached the end.
bool vec_readAll(const std::string &bytes, const std::function<void(RWpistream &)> &read)
{
    std::istringstream is(bytes, std::ios::binary);
    RWpistream in(is);
    read(in);
    // Both conditions matter: a reader that takes too many bytes spoils good(), and one that takes
    // too few leaves data behind and misses eof().
    return in.good() && in.eof();
}

// Takes the element type from what data() points to and asks whether V is, or derives from,
// RWGVector of that element. The vector's own element type is thus checked along with its base.
template <class V>
constexpr bool vec_isFixed = std::is_base_of_v<RWGVector<typename std::remove_reference_t<
                                                   decltype(*std::declval<V>().data())>>,
                                               V>;

} // namespace

TEST(HcVectors, EveryInstanceHasItsShape)
{
    static_assert(vec_isFixed<HCStringArray>);
    static_assert(vec_isFixed<HCReportPageArray>);
    static_assert(vec_isFixed<HCPlxFieldMapRWGVector> && vec_isFixed<HCPredSetFieldRWGVector> &&
                  vec_isFixed<HCEvalSetFieldRWGVector> && vec_isFixed<HCEvtCriterionResultRWGVector> &&
                  vec_isFixed<HCBinLimitRWGVector> && vec_isFixed<HCReportSectionRWGVector> &&
                  vec_isFixed<PHCObjectRWGVector> && vec_isFixed<PHCFieldRWGVector> &&
                  vec_isFixed<PHCFARWGVector>);
    // The growing lists are checked against their named ordered vector instead, since they derive
    // from that and not from a fixed RWGVector.
    static_assert(std::is_base_of_v<INT32RWGOrderedVector, HCINT32Array>);
    static_assert(std::is_base_of_v<doubleRWGOrderedVector, HCDoubleArray>);
    static_assert(std::is_base_of_v<HCHistogramRWGOrderedVector, HCHistogramArray>);
    static_assert(std::is_base_of_v<PHCColumnRWGOrderedVector, HCColumnList>);
    static_assert(std::is_base_of_v<PHCSepStructRWGOrderedVector, HCSepStructList>);
    HCINT32Array ids;
    EXPECT_EQ(ids.capacity(), 64u);
    UINT32RWGOrderedVector counters;
    HCValueRWGOrderedVector values;
    HCRowRWGOrderedVector rows;
    HCIndexItemRWGOrderedVector items;
    HCFidAndUsageRWGOrderedVector usages;
    HCFieldRankRWGOrderedVector ranks;
    HCPredictionRWGOrderedVector predictions;
    // 65 is one more than the capacity of 64 seen above, so the last insertion makes a list grow,
    // and the loop below expects 128 for each element type.
    for (int i = 0; i < 65; ++i) {
        counters.insert(i);
        values.insert(HCValue{i, "v", "b"});
        rows.insert(HCRow(1, RWCString("c")));
        items.insert(HCIndexItem{i, 0});
        usages.insert(HCFidAndUsage{i, 1});
        ranks.insert(HCFieldRank{i, 0.5});
        predictions.insert(HCPrediction{"p", double(i), 0, 0});
    }
    for (unsigned n : {counters.capacity(), values.capacity(), rows.capacity(), items.capacity(),
                       usages.capacity(), ranks.capacity(), predictions.capacity()})
        EXPECT_EQ(n, 128u);
    EXPECT_EQ(values[64].fieldId, 64);
    // Index 65 lies within the capacity of 128 but past the 65 entries, so the check has to go by
    // entries and not by allocated room.
    EXPECT_THROW(values[65], RWBoundsErr);
    HCStringArray names(2);
    EXPECT_THROW(names[2], RWBoundsErr);
}

// index() returns the position of the first equal element, or 0xFFFFFFFF if there is none. Which
// members an element's operator== looks at therefore decides the result, and each block varies one
// or more members to pin that down.
TEST(HcVectors, ElementEqualityUsedByIndex)
{
    HCValueRWGOrderedVector values;
    values.insert(HCValue{1, "a", "x"});
    values.insert(HCValue{1, "a", "y"});
    // The two entries differ only in their last member, so finding the second one at 1 shows that
    // this member is compared.
    EXPECT_EQ(values.index(HCValue{1, "a", "y"}), 1u);
    EXPECT_EQ(values.index(HCValue{2, "a", "y"}), 0xFFFFFFFFu);

    HCPredictionRWGOrderedVector preds;
    preds.insert(HCPrediction{"yes", 0.8, 0.1, 1});
    // The text and the second score are not compared.
    EXPECT_EQ(preds.index(HCPrediction{"no", 0.8, 0.9, 1}), 0u);
    // Only the last member differs from the stored prediction here, and that is enough for no
    // match.
    EXPECT_EQ(preds.index(HCPrediction{"yes", 0.8, 0.1, 0}), 0xFFFFFFFFu);

    HCIndexItemRWGOrderedVector items;
    items.insert(HCIndexItem{4, 1});
    EXPECT_EQ(items.index(HCIndexItem{4, 9}), 0u); // only the row index counts

    HCRowRWGOrderedVector rows;
    HCRow r(2, RWCString("c"));
    rows.insert(r);
    EXPECT_EQ(rows.index(r), 0u);
    // All cells are "c" as in the stored row, but there are three instead of two: a row that
    // merely begins the same is not equal.
    HCRow longer(3, RWCString("c"));
    EXPECT_EQ(rows.index(longer), 0xFFFFFFFFu);
    // The list holds its own copy of the row. Were the cell shared with r, the stored row would
    // change too and the search below would still find it.
    r(1) = "d";
    EXPECT_EQ(rows.index(r), 0xFFFFFFFFu);

    HCHistogram h1, h2;
    h1.counters.insert(3);
    h2.counters.insert(3);
    EXPECT_TRUE(h1 == h2);
    h2.zeros = 1;
    EXPECT_FALSE(h1 == h2);

    PHCColumnRWGOrderedVector columns; // does not own: only the pointer is compared
    // The histogram's address serves only as a pointer value. It must never be dereferenced as a
    // column, and a list that deleted its elements would here delete an object on the stack.
    HCColumn *c1 = reinterpret_cast<HCColumn *>(&h1);
    columns.insert(c1);
    EXPECT_EQ(columns.index(c1), 0u);
}

TEST(HcVectors, ContainsAndIsBelow)
{
    HCINT32Array ids;
    // An empty list contains nothing, not even 0, although it already has room allocated.
    EXPECT_EQ(ids.contains(0), 0);
    ids.insert(-4);
    ids.insert(9);
    EXPECT_EQ(ids.contains(9), 1);
    EXPECT_EQ(ids.contains(8), 0);
    struct Case {
        double limit, value;
        HCLimitIncluded side;
        int below;
    };
    // The side matters only when the value equals the limit: with limit 1.0 and value 1.0, side 0
    // counts as below and side 1 does not. The last case, -3.0 against -2.0, is below even with
    // side 1.
    const Case cases[] = {{1.0, 0.5, 0, 1}, {1.0, 1.5, 0, 0}, {1.0, 1.0, 0, 1}, {1.0, 1.0, 1, 0},
                          {-2.0, -3.0, 1, 1}};
    for (const auto &c : cases) {
        HCBinLimit l{c.limit, c.side, "bin"};
        EXPECT_EQ(l.isBelow(c.value), c.below) << c.limit << " " << c.value << " " << c.side;
    }
}

// The layout is the count as an unsigned long followed by each string. Element 1 is left unset on
// purpose, to show that a null string still takes its place in the stream.
TEST(HcVectors, StringVectorLayout)
{
    HCStringArray names(3);
    names(0) = "alpha";
    // The explicit length keeps the zero byte inside the string. Reading back three characters
    // shows that the stream goes by length and not by a terminator.
    names(2) = RWCString("z\0z", 3);
    std::string bytes = vec_write([&](RWpostream &o) { o << names; });
    EXPECT_TRUE(vec_readAll(bytes, [](RWpistream &in) {
        unsigned long n = 0;
        RWCString a, b, c;
        in >> n >> a >> b >> c;
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(a, "alpha");
        EXPECT_TRUE(b.isNull());
        EXPECT_EQ(c.length(), 3u);
    }));
    // Longer than the stored vector, so reading has to shrink it from 5 to 3; the empty vector
    // further down then shrinks it from 3 to 0.
    HCStringArray back(5);
    EXPECT_TRUE(vec_readAll(bytes, [&](RWpistream &in) { in >> back; }));
    ASSERT_EQ(back.length(), 3u);
    EXPECT_EQ(back(2), names(2));

    HCStringArray empty;
    std::string e = vec_write([&](RWpostream &o) { o << empty; });
    EXPECT_EQ(e, vec_write([](RWpostream &o) { o << 0UL; }));
    EXPECT_TRUE(vec_readAll(e, [&](RWpistream &in) { in >> back; }));
    EXPECT_EQ(back.length(), 0u);
}

TEST(HcVectors, LongListLayoutReplacesEntriesAndGrows)
{
    HCINT32Array ids;
    for (int i = 0; i < 100; ++i)
        ids.insert(i * 1000 - 50000);
    std::string bytes = vec_write([&](RWpostream &o) { o << ids; });
    // Reads the values one by one as long, which shows that the entries are stored in that type
    // although the list holds INT32. The values run from -50000 to 49000 in steps of 1000.
    EXPECT_TRUE(vec_readAll(bytes, [](RWpistream &in) {
        unsigned long n = 0;
        long first = 0;
        in >> n >> first;
        EXPECT_EQ(n, 100u);
        EXPECT_EQ(first, -50000);
        for (int i = 1; i < 100; ++i)
            in >> first;
    }));
    HCINT32Array back;
    // 777 is not a multiple of 1000, so it cannot come from the stored data. If it were still
    // there after the read, the read would have appended instead of replaced.
    back.insert(777);
    EXPECT_TRUE(vec_readAll(bytes, [&](RWpistream &in) { in >> back; }));
    ASSERT_EQ(back.entries(), 100u);
    EXPECT_EQ(back.contains(777), 0);
    EXPECT_EQ(back(99), 49000);
    EXPECT_EQ(back.capacity(), 100u); // reserved for the stored count
}

TEST(HcVectors, ReportPagesAndSections)
{
    HCReportSection section;
    section.name = "Models";
    // The page count is an unsigned short, while the file count inside each page is an unsigned
    // long. A section without pages still writes its count of 0.
    EXPECT_EQ(vec_write([&](RWpostream &o) { o << section; }),
              vec_write([](RWpostream &o) { o << RWCString("Models") << static_cast<unsigned short>(0); }));
    section.pages.reshape(2);
    section.pages(0).name = "p0";
    section.pages(0).files.reshape(2);
    section.pages(0).files(0) = "a.html";
    section.pages(0).files(1) = "a.gif";
    section.pages(1).name = "p1";
    std::string bytes = vec_write([&](RWpostream &o) { o << section; });
    EXPECT_EQ(bytes, vec_write([](RWpostream &o) {
                  o << RWCString("Models") << static_cast<unsigned short>(2) << RWCString("p0") << 2UL
                    << RWCString("a.html") << RWCString("a.gif") << RWCString("p1") << 0UL;
              }));
    HCReportSection back;
    EXPECT_TRUE(vec_readAll(bytes, [&](RWpistream &in) { in >> back; }));
    EXPECT_EQ(back.name, "Models");
    ASSERT_EQ(back.pages.length(), 2u);
    EXPECT_EQ(back.pages(0).files(1), "a.gif");
    EXPECT_EQ(back.pages(1).files.length(), 0u);
}

TEST(HcVectors, MorePagesThanTheCountHoldsFailTheWrite)
{
    // One page more than an unsigned short can count. Cut to 16 bits, 65536 would become 0 and
    // read back as an empty vector, so the write must fail before it puts out a single byte.
    HCReportPageArray pages(65536);
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    out << pages;
    EXPECT_TRUE(out.fail());
    EXPECT_TRUE(os.str().empty());
}

// The list starts with two counts, the histograms and the counters in each, and an empty list
// writes both as 0. Each histogram then gives nulls, zeros, others and its counters, which is not
// the order in which the loop sets them: the first one is 20, 30, 10, 0, 1, 2.
TEST(HcVectors, HistogramListLayout)
{
    HCHistogramArray list;
    EXPECT_EQ(vec_write([&](RWpostream &o) { o << list; }),
              vec_write([](RWpostream &o) { o << 0UL << 0UL; }));
    for (int h = 0; h < 2; ++h) {
        HCHistogram hist;
        hist.others = 10 + h;
        hist.nulls = 20 + h;
        hist.zeros = 30 + h;
        for (unsigned c = 0; c < 3; ++c)
            hist.counters.insert(100 * h + c);
        list.insert(hist);
    }
    std::string bytes = vec_write([&](RWpostream &o) { o << list; });
    EXPECT_EQ(bytes, vec_write([](RWpostream &o) {
                  o << 2UL << 3UL << 20UL << 30UL << 10UL << 0UL << 1UL << 2UL << 21UL << 31UL
                    << 11UL << 100UL << 101UL << 102UL;
              }));
    HCHistogramArray back;
    back.insert(HCHistogram{});
    EXPECT_TRUE(vec_readAll(bytes, [&](RWpistream &in) { in >> back; }));
    ASSERT_EQ(back.entries(), 2u);
    EXPECT_TRUE(back(0) == list(0));
    EXPECT_TRUE(back(1) == list(1));

    // The number of counters is stored once for the whole list, taken from the first histogram.
    // The second now has two, so writing its third counter goes out of bounds and throws; all
    // histograms of a list need the same number.
    list(1).counters.pop(); // fewer counters than the first histogram
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    EXPECT_THROW(out << list, RWBoundsErr);
}

TEST(HcVectors, RecordLayouts)
{
    HCPlxFieldMap map;
    map.studyFieldId = -7;
    // The largest unsigned 32-bit value, which must come back as it is and not as -1.
    map.engineFieldId = 0xFFFFFFFFul;
    map.usage = 2;
    map.engineFieldName = "AGE";
    map.memo = "writer's";
    std::string bytes = vec_write([&](RWpostream &o) { EXPECT_EQ(map.writeTo(o), 0); });
    EXPECT_EQ(bytes, vec_write([](RWpostream &o) {
                  o << static_cast<unsigned char>(2) << RWCString("AGE") << -7L << 0xFFFFFFFFul;
              }));
    HCPlxFieldMap back;
    // The memo is not part of the stream: the writer's text is not stored, and the reader's own
    // text must survive the read.
    back.memo = "reader's";
    EXPECT_TRUE(vec_readAll(bytes, [&](RWpistream &in) { EXPECT_EQ(back.readFrom(in), 0); }));
    EXPECT_EQ(back.studyFieldId, -7);
    EXPECT_EQ(back.engineFieldId, 0xFFFFFFFFul);
    EXPECT_EQ(back.usage, 2u);
    EXPECT_EQ(back.engineFieldName, "AGE");
    EXPECT_EQ(back.memo, "reader's");

    HCFidAndUsage fu{42, 3};
    bytes = vec_write([&](RWpostream &o) { EXPECT_EQ(fu.writeTo(o), 0); });
    EXPECT_EQ(bytes, vec_write([](RWpostream &o) { o << 42L << static_cast<unsigned char>(3); }));
    HCFidAndUsage fuBack;
    EXPECT_TRUE(vec_readAll(bytes, [&](RWpistream &in) { fuBack.readFrom(in); }));
    EXPECT_TRUE(fuBack == fu);

    // Sets the highest and the lowest of 16 bits, so a lost byte or a sign extension would show in
    // the value read back.
    HCOutputMask mask{0x8001};
    bytes = vec_write([&](RWpostream &o) { mask.writeTo(o); });
    EXPECT_EQ(bytes, vec_write([](RWpostream &o) { o << static_cast<unsigned short>(0x8001); }));
    HCOutputMask maskBack;
    EXPECT_TRUE(vec_readAll(bytes, [&](RWpistream &in) { maskBack.readFrom(in); }));
    EXPECT_EQ(maskBack.mask, 0x8001);
}

// Each case pairs bytes whose count or value cannot be honoured with a reader that checks what was
// kept. Complete elements read before the data ran out stay, an incomplete one is dropped, and the
// loop at the end requires the stream to have failed in every case.
TEST(HcVectors, HostileCountsStopAtTheEndOfTheData)
{
    struct Case {
        const char *what;
        std::string bytes;
        std::function<void(RWpistream &)> read;
    };
    const Case cases[] = {
        {"string vector claims 2^32-2",
         vec_write([](RWpostream &o) { o << 0xFFFFFFFEul << RWCString("one"); }),
         [](RWpistream &in) {
             HCStringArray v;
             in >> v;
             EXPECT_EQ(v.length(), 1u);
         }},
        {"string vector count beyond 32 bits", vec_write([](RWpostream &o) { o << (1ul << 40); }),
         [](RWpistream &in) {
             // The low 32 bits of 2^40 are all zero, so a count cut to 32 bits would pass for an
             // empty vector. The length alone cannot tell the two apart; the failed stream does.
             HCStringArray v;
             in >> v;
             EXPECT_EQ(v.length(), 0u);
         }},
        {"long list claims 2^32-2", vec_write([](RWpostream &o) { o << 0xFFFFFFFEul << 5L; }),
         [](RWpistream &in) {
             HCINT32Array v;
             in >> v;
             EXPECT_EQ(v.entries(), 1u);
             // The claimed count must not decide how much is allocated: the reservation ahead of
             // reading stays within HC_READ_RESERVE_MAX.
             EXPECT_LE(v.capacity(), HC_READ_RESERVE_MAX);
         }},
        {"long list entry beyond 32 bits", vec_write([](RWpostream &o) { o << 1ul << (1L << 35); }),
         [](RWpistream &in) {
             // 2^35 would turn into 0 if cut to 32 bits, so the entry must be refused and not
             // inserted as a wrong number.
             HCINT32Array v;
             in >> v;
             EXPECT_EQ(v.entries(), 0u);
         }},
        {"histograms with 2^32-2 counters",
         vec_write([](RWpostream &o) { o << 0xFFFFFFFEul << 0xFFFFFFFEul << 1UL << 2UL << 3UL << 4UL; }),
         [](RWpistream &in) {
             // The four values fill nulls, zeros, others and one counter of the first histogram.
             // It is never completed, so the list stays empty.
             HCHistogramArray v;
             in >> v;
             EXPECT_EQ(v.entries(), 0u);
         }},
        {"page vector of 65535 pages, one there",
         vec_write([](RWpostream &o) { o << static_cast<unsigned short>(65535) << RWCString("p") << 0UL; }),
         [](RWpistream &in) {
             HCReportPageArray v;
             in >> v;
             EXPECT_EQ(v.length(), 1u);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream is(c.bytes, std::ios::binary);
        RWpistream in(is);
        c.read(in);
        EXPECT_TRUE(in.fail());
    }
}

// hcFormatDouble writes what snprintf writes with the same format: exact
// ties (rounded to even), signs of zero, a text too long for its buffer,
// numbers that are not finite, formats of other kinds, and a run of numbers
// of every size from a fixed generator.
TEST(HcVectors, FormatDoubleWritesWhatPrintfWrites)
{
    const char *const formats[] = {"%.2lf", "%.0lf", "%.3f", "%.17lf", "%.2e", "%g", "%8.2lf", "%.2lfx"};
    // 0.125 and 0.375 are exact in binary and thus true ties at two decimals, giving 0.12 and
    // 0.38. 1.005 only looks like one: the stored double lies slightly below it and gives 1.00.
    std::vector<double> values = {0.0, -0.0, 0.125, 0.375, 2.5, 3.5, -2.5, 0.005, 1.005, -0.001, 99.995,
                                  1e15 + 0.5, 4503599627370497.0, 1e22, 1e300, -1e300, 5e-324, 123456.785,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::nan("")};
    // The start value is fixed, so each run tests the same numbers. It must not be zero, since the
    // shifts and exclusive ors below would then yield zero forever.
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 4000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double v = 0;
        // Keeps the sign and the 52 fraction bits and replaces the exponent. The remainder is 0 to
        // 79, so the power of two runs from -40 to 39, and the result is always a finite, normal
        // number.
        const uint64_t bits = (x & 0x800FFFFFFFFFFFFFu) | ((uint64_t)(1023 + (int)(x >> 52) % 80 - 40) << 52);
        std::memcpy(&v, &bits, sizeof v);
        // Odd rounds take the number as it is. Even rounds make it a multiple of 1/8, so that
        // exact ties at two decimals, such as 0.125, come up often instead of almost never.
        values.push_back(i % 2 ? v : std::round(v * 1000.0) / 8.0);
    }
    for (const char *format : formats)
        for (double v : values) {
            // Deliberately too small for some texts: 1e300 with "%.2lf" needs 304 characters, of
            // which snprintf keeps 63 and the terminator. hcFormatDouble has to cut at the same
            // place.
            char want[64];
            std::snprintf(want, sizeof want, format, v);
            // Comparing texts and not numbers lets NaN match itself and tells -0.0 from 0.0.
            EXPECT_EQ(hcFormatDouble(format, v).str(), std::string(want)) << format << " " << v;
        }
}
