// Values: texts, rounding, comparison, dates, number classification and
// the value block.
#include "qz_test_util.h"
#include "qz_value.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>

namespace {

// Checks qz_value through tables of inputs and expected results: text output, rounding, ordering,
// conversion, calendar dates, number recognition and the stored block. make and value_of_text
// build the inputs, and fmt turns a value into a string for comparison. Tables keep their own
// inputs, so calls that change a value in place work on a copy or on a value built for that case.
// The block tests write a value to bytes, read it back through a temporary file and also feed
// hand-written bytes straight to the reader.
qz_value make(int kind, double d)
{
    return real_value(kind, d);
}

// The value borrows s instead of copying it, so s must outlive the value. The const_cast only fits
// the payload's type; the one text that gets shortened below is a duplicate.
qz_value value_of_text(const char *s)
{
    qz_value v{};
    v.type = V_STRING;
    v.payload.s = const_cast<char *>(s);
    return v;
}

std::string fmt(const qz_value &v)
{
    // The std::string is built from buf before the function returns, so the result doesn't depend
    // on the local buffer.
    char buf[QZ_VALUE_TEXT_MAX];
    return qz_value_format(buf, &v);
}

TEST(ValueFormat, Table)
{
    // Whole reals print without decimals up to 13 digits here, and the 14-digit one switches to
    // exponent form; other reals get six decimals, so -0.0000001 shrinks to "-0". Dates start with
    // a blank and drop the part of the day: 2440588.75 is still 1970/01/01. Times are fractions of
    // a day rounded to the second, so 0.999999999 reaches 24:00:00 and wraps to 00:00:00.
    struct Case {
        qz_value v;
        const char *text;
    } cases[] = {
        {make(V_NONE, 0), "???"},
        {make(V_UINT8, 200), "200"},
        {make(V_UINT32, 4000000000.0), "4000000000"},
        {make(V_INT8, -5), "-5"},
        {make(V_INT32, -2147483647.0), "-2147483647"},
        {make(V_DOUBLE, 12), "12"},
        {make(V_DOUBLE, 3.25), "3.250000"},
        {make(V_DOUBLE, 12.5), "12.500000"},
        {make(V_DOUBLE, -0.0000001), "-0"},
        {make(V_FLOAT, 1e25), "1e+25"},
        {make(V_DOUBLE, 1234567890123.0), "1234567890123"},
        {make(V_DOUBLE, 12345678901234.0), "1.23457e+13"},
        {make(V_DATE, 2451545), " 2000/01/01"},
        {make(V_DATE, 2440588.75), " 1970/01/01"},
        {make(V_DATE, 2299160), " 1582/10/04"},
        {make(V_DATE, 2299161), " 1582/10/15"},
        {make(V_TIME, 0.5), "12:00:00"},
        {make(V_TIME, 0.75 + 1.0 / 86400), "18:00:01"},
        {make(V_TIME, 0.999999999), "00:00:00"},
        {make(V_INDEX, 4), ""},
        {make(V_KIND3, 4), ""},
        {value_of_text("abc"), "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmt(c.v), c.text) << "kind " << c.v.type;
    // A null buffer makes the function allocate the text, even the placeholder for a null value,
    // and the caller must free it.
    char *uhoh = qz_value_format(nullptr, nullptr); // allocated
    EXPECT_STREQ(uhoh, "?uhoh?");
    std::free(uhoh);
}

TEST(ValueFormat, AllocatedBufferAndLongText)
{
    std::string longtext(1000, 'x');
    qz_value v = value_of_text(longtext.c_str());
    char *t = qz_value_format(nullptr, &v);
    EXPECT_EQ(std::string(t), longtext);
    std::free(t);
    char buf[QZ_VALUE_TEXT_MAX];
    // The caller's buffer has a fixed size, so the 1000 characters are cut to leave room for the
    // terminator; the allocated form above keeps them all.
    EXPECT_EQ(std::strlen(qz_value_format(buf, &v)), size_t{QZ_VALUE_TEXT_MAX - 1});
    qz_value big = make(V_DOUBLE, 1e300);
    t = qz_value_format(nullptr, &big);
    EXPECT_STREQ(t, "1e+300");
    std::free(t);
}

TEST(ValueFormat, Precision)
{
    // The precision applies only to reals with a fraction: 2.5 gives "2.500" with 3, and two
    // decimals without an info, while 7 stays "7".
    qzi info{};
    info.precision = 3;
    char buf[QZ_VALUE_TEXT_MAX];
    qz_value v = make(V_DOUBLE, 2.5);
    EXPECT_STREQ(qz_value_format_prec(&info, buf, &v), "2.500");
    EXPECT_STREQ(qz_value_format_prec(nullptr, buf, &v), "2.50");
    v = make(V_DOUBLE, 7);
    EXPECT_STREQ(qz_value_format_prec(&info, buf, &v), "7");
}

TEST(ValueRound, Table)
{
    // Values go to the nearest multiple of the step, and ties go toward zero: 7.5 / 5 = 1.5 gives
    // 5 and -7.5 gives -5, but 7.6 gives 10. For the date, 2451549 / 7 is about 350221.3, and
    // 350221 * 7 = 2451547. A step of 0 leaves the value alone.
    struct Case {
        int kind;
        double x, step, want;
    } cases[] = {
        {V_INT32, 7, 5, 5},   {V_INT32, 8, 5, 10},      {V_INT32, -8, 5, -10}, {V_DOUBLE, 7.5, 5, 5},
        {V_DOUBLE, 7.6, 5, 10}, {V_DOUBLE, -7.5, 5, -5}, {V_UINT16, 12, 10, 10}, {V_DOUBLE, 0.26, 0.5, 0.5},
        {V_DATE, 2451549, 7, 2451547}, {V_INT8, 3, 0, 3},
    };
    for (const Case &c : cases) {
        qz_value v = make(c.kind, c.x);
        ASSERT_EQ(qz_value_round(&v, c.step), &v);
        EXPECT_EQ(v.type, c.kind);
        EXPECT_DOUBLE_EQ(qz_value_real(&v), c.want) << c.x << " step " << c.step;
    }
    // An index is not a quantity, so rounding must leave 7 as it is and not turn it into 5.
    qz_value idx = make(V_INDEX, 7);
    qz_value_round(&idx, 5);
    EXPECT_EQ(idx.payload.i, 7);
}

TEST(ValueCompare, Table)
{
    qz_value a_text = value_of_text("abc"), b_text = value_of_text("abd"), ten_text = value_of_text("10");
    // An empty kind sorts below any number, even -100. Numbers of different kinds compare by
    // amount, so 7 equals 7.0, but a number against a text compares as text. 3000000000 guards the
    // unsigned path: read as a signed 32-bit number it would be negative and sort below 5.
    struct Case {
        qz_value a, b;
        int want;
    } cases[] = {
        {make(V_NONE, 0), make(V_NONE, 0), 0},
        {make(V_NONE, 0), make(V_INT32, -100), -1},
        {make(V_INT32, -100), make(V_NONE, 0), 1},
        {make(V_UINT32, 3000000000.0), make(V_UINT32, 5), 1},
        {make(V_INT32, -3), make(V_INT32, 2), -1},
        {make(V_INDEX, 2), make(V_INDEX, 2), 0},
        {a_text, b_text, -1},
        {make(V_DOUBLE, 2.5), make(V_INT32, 2), 1},
        {make(V_UINT8, 7), make(V_DOUBLE, 7), 0},
        {make(V_INT32, 9), ten_text, 1}, // "9" > "10" as texts
        {make(V_DATE, 2451545), make(V_DATE, 2451546), -1},
    };
    for (const Case &c : cases) {
        qz_value a = c.a, b = c.b;
        EXPECT_EQ(qz_value_compare(&a, &b), c.want);
        // The callers' values keep their kinds and payloads.
        EXPECT_EQ(std::memcmp(&a, &c.a, sizeof a), 0);
        EXPECT_EQ(std::memcmp(&b, &c.b, sizeof b), 0);
    }
    qz_value x = make(V_INT32, 1);
    EXPECT_EQ(qz_value_compare(nullptr, nullptr), 0);
    EXPECT_EQ(qz_value_compare(nullptr, &x), -1);
    qz_value s = make(V_INT32, 1), d = make(V_DOUBLE, 1);
    EXPECT_GT(qz_value_compare_same(&d, &s), 0); // kind difference
}

TEST(ValueConvert, ToRealAndCopies)
{
    qz_value v = make(V_INT16, -12);
    ASSERT_TRUE(qz_value_to_real(&v));
    EXPECT_EQ(v.type, V_DOUBLE);
    EXPECT_EQ(v.payload.d, -12);
    // A failed conversion returns null and must leave the kind untouched.
    qz_value idx = make(V_INDEX, 3);
    EXPECT_EQ(qz_value_to_real(&idx), nullptr);
    EXPECT_EQ(idx.type, V_INDEX);

    qz_value t = value_of_text("2.5e1");
    qz_value *dup = qz_value_dup(&t);
    ASSERT_TRUE(dup);
    // The 6 is the five characters of "2.5e1" plus the terminator. The text lies directly behind
    // the struct, so the size covers both.
    EXPECT_EQ(qz_value_size(dup), sizeof(qz_value) + 6);
    EXPECT_EQ(reinterpret_cast<char *>(dup + 1), dup->payload.s);
    // Cutting to three characters drops the exponent, so the conversion below must give 2.5 and
    // not 25.
    qz_value_truncate(dup, 3);
    EXPECT_STREQ(dup->payload.s, "2.5");
    ASSERT_TRUE(qz_value_to_real(dup));
    EXPECT_DOUBLE_EQ(dup->payload.d, 2.5);
    qz_value_free(dup);
    EXPECT_EQ(qz_value_dup(nullptr), nullptr);
}

TEST(ValueDates, Table)
{
    // Each row is checked in both directions. Consecutive day numbers cross two calendar jumps:
    // 2299160 to 2299161 goes from 4 to 15 October 1582, and 1721423 to 1721424 goes from year -1
    // to year 1, with no year 0.
    struct Case {
        int y, m, d;
        long day;
    } cases[] = {
        {2000, 1, 1, 2451545}, {1970, 1, 1, 2440588}, {1582, 10, 15, 2299161},
        {1582, 10, 4, 2299160}, {1, 1, 1, 1721424},   {-1, 12, 31, 1721423},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qz_ymd_to_day(c.y, c.m, c.d), c.day);
        int y, m, d;
        qz_day_to_ymd(c.day, &y, &m, &d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(NumberKind, Table)
{
    // Kind 1 is a whole number, 2 a number with a point or an exponent, and 0 no number. "1e5" is
    // therefore 2 although its amount is whole, and "1e" is 0 because the exponent has no digits.
    struct Case {
        const char *text;
        int kind;
    } cases[] = {
        {"12", 1},   {"-1.5", 2}, {"1e5", 2},   {"1e", 0},  {" 7 ", 1},  {"1.2.3", 0}, {"", 0},
        {"+-", 0},   {"--3", 1},  {"1e+-5", 2}, {"1e5-", 0}, {"3x", 0},  {".5", 2},    {"1E3", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qz_number_kind(c.text), c.kind) << '"' << c.text << '"';
}

TEST(ValueBlock, RoundTripEveryKind)
{
    qz_value hello = value_of_text("hello");
    qz_value empty = value_of_text("");
    qz_value values[] = {
        make(V_NONE, 0),   make(V_UINT8, 255),   make(V_UINT16, 65535), make(V_UINT32, 4000000000.0),
        make(V_INT8, -7),  make(V_INT16, -300),  make(V_INT32, -70000), make(V_FLOAT, 1.5),
        make(V_DOUBLE, -2.25e-7), make(V_INDEX, 12), hello, empty, make(V_DATE, 2451545),
        make(V_TIME, 0.25),
    };
    for (qz_value &v : values) {
        // A nonzero count shows that the count is stored too, not just left at its default.
        v.count = 17;
        Bytes first = block_bytes(QZ_BLK_VALUE, &v);
        ASSERT_FALSE(first.empty()) << v.type;
        EXPECT_EQ(first[0], 0x4B);
        EXPECT_EQ(first[1], 0x07);
        FILE *fp = file_with(first);
        // The reader lookup must come first: it works from the start of the file, and the function
        // it returns reads on from there.
        qz_block_read_fn r = qz_block_reader(fp, QZ_BLK_VALUE);
        ASSERT_TRUE(r);
        qz_value *back = static_cast<qz_value *>(r(fp));
        std::fclose(fp);
        ASSERT_TRUE(back) << v.type;
        EXPECT_EQ(back->type, v.type);
        EXPECT_EQ(back->count, 17);
        EXPECT_EQ(qz_value_compare(back, &v), 0);
        // Writing the value that was read must give identical bytes, which catches differences a
        // comparison might let through.
        EXPECT_EQ(block_bytes(QZ_BLK_VALUE, back), first);
        qz_value_free(back);
    }
}

TEST(ValueBlock, CorruptBlocksFail)
{
    // These bytes start at the kind, without the two leading bytes checked above: one byte of
    // kind, four of count, then the payload. A text has a two-byte length, high byte first, so
    // 0x00 0x05 promises five characters and only one follows.
    const Bytes cases[] = {
        {},                                   // nothing
        {3, 0, 0, 0, 0},                      // kind 3
        {14, 0, 0, 0, 0},                     // kind above 13
        {9, 0, 0, 0, 1, 0x3F},                // real cut off
        {11, 0, 0, 0, 1, 0x00, 0x05, 'a'},    // text shorter than its length
        {11, 0, 0, 0, 1, 0xFF, 0xFF},         // text length beyond the file
        {7, 0, 0},                            // count cut off
    };
    for (const Bytes &b : cases) {
        FILE *fp = file_with(b);
        // Clearing errno keeps an EINVAL left by the previous case from passing the check.
        errno = 0;
        EXPECT_EQ(qz_value_read_block(fp), nullptr);
        EXPECT_EQ(errno, EINVAL);
        std::fclose(fp);
    }
    qz_value bad = make(V_KIND3, 1);
    FILE *fp = std::tmpfile();
    EXPECT_EQ(qz_value_write_block(fp, &bad), -1);
    std::fclose(fp);
}

TEST(ValueBlock, SignExtension)
{
    // Two values lie back to back, so the second read works only if the first consumes exactly its
    // own bytes. 0xF9 is 249 - 256 = -7, and 0xFE 0xD4 is 65236 - 65536 = -300; without sign
    // extension the payloads would be 249 and 65236.
    Bytes b = {5, 0, 0, 0, 0, 0xF9, 6, 0, 0, 0, 0, 0xFE, 0xD4};
    FILE *fp = file_with(b);
    qz_value *a = qz_value_read_block(fp);
    qz_value *c = qz_value_read_block(fp);
    std::fclose(fp);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a->payload.i, -7);
    EXPECT_EQ(c->payload.i, -300);
    qz_value_free(a);
    qz_value_free(c);
}

} // namespace
