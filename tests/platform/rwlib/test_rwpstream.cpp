// Portable streams: the byte form of every value type (hand-written
// reference bytes), round trips over the values that matter, and reads
// that must fail.
#include "rwpstream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Pins down the byte format of RWpostream and RWpistream. One helper captures what a callback
// writes and another renders it as hex, so a table can compare each type with reference bytes.
// Further tests send extreme values through both streams and feed the reader malformed input,
// where the stream must fail and the target must be cleared rather than keep its old value.
std::string pst_bytes(const std::function<void(RWpostream &)> &write)
{
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    write(out);
    EXPECT_TRUE(out.good());
    return os.str();
}

std::string pst_hex(const std::string &s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string r;
    // The unsigned type matters: as a signed char, 0xFE shifted right would give a negative index
    // into digits. Here it gives 15 and 14, "FE".
    for (unsigned char c : s) {
        if (!r.empty())
            r += ' ';
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

struct PstLayoutCase {
    const char *what;
    std::function<void(RWpostream &)> write;
    const char *hex;
};

} // namespace

TEST(RWpstream, ByteFormOfEveryType)
{
    // Each value is a one-byte type tag followed by its payload, lowest byte first: the int -2 is
    // 0xFFFFFFFE and is written as 69 FE FF FF FF. Text has a four-byte length before its bytes,
    // so zeros inside it survive, and a null pointer is written as empty text. long and long long
    // share a tag.
    const PstLayoutCase cases[] = {
        {"char", [](RWpostream &o) { o << 'A'; }, "63 41"},
        {"unsigned char", [](RWpostream &o) { o << static_cast<unsigned char>(0xFE); }, "43 FE"},
        {"bool", [](RWpostream &o) { o << true; }, "62 01"},
        {"short -2", [](RWpostream &o) { o << static_cast<short>(-2); }, "68 FE FF"},
        {"unsigned short 257", [](RWpostream &o) { o << static_cast<unsigned short>(257); }, "48 01 01"},
        {"int -2", [](RWpostream &o) { o << -2; }, "69 FE FF FF FF"},
        {"unsigned int", [](RWpostream &o) { o << 0x01020304u; }, "49 04 03 02 01"},
        {"long -1", [](RWpostream &o) { o << -1L; }, "6C FF FF FF FF FF FF FF FF"},
        {"long 2^40+5", [](RWpostream &o) { o << ((1L << 40) + 5); }, "6C 05 00 00 00 00 01 00 00"},
        {"unsigned long max",
         [](RWpostream &o) { o << std::numeric_limits<unsigned long>::max(); },
         "4C FF FF FF FF FF FF FF FF"},
        {"long long min",
         [](RWpostream &o) { o << std::numeric_limits<long long>::min(); },
         "6C 00 00 00 00 00 00 00 80"},
        {"float 1.5", [](RWpostream &o) { o << 1.5f; }, "66 00 00 C0 3F"},
        {"double 1.0", [](RWpostream &o) { o << 1.0; }, "64 00 00 00 00 00 00 F0 3F"},
        {"double -0.0", [](RWpostream &o) { o << -0.0; }, "64 00 00 00 00 00 00 00 80"},
        {"empty text", [](RWpostream &o) { o << RWCString(); }, "73 00 00 00 00"},
        {"text with a zero byte", [](RWpostream &o) { o << RWCString("a\0b", 3); },
         "73 03 00 00 00 61 00 62"},
        {"const char* null", [](RWpostream &o) { o << static_cast<const char *>(nullptr); },
         "73 00 00 00 00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pst_hex(pst_bytes(c.write)), c.hex) << c.what;
}

TEST(RWpstream, RoundTripOfValuesThatMatter)
{
    // A NaN never equals itself, so the check further down compares bit patterns. The low bits
    // 0x123 show whether the payload survives.
    const double nan = std::bit_cast<double>(0x7FF8000000000123ULL);
    RWCString longText;
    // The loop runs through all 256 byte values again and again, zeros included, in a text of
    // 200000 bytes.
    for (int i = 0; i < 200000; ++i)
        longText += static_cast<char>(i % 256);
    std::ostringstream os(std::ios::binary);
    RWpostream out(os);
    out << static_cast<short>(-32768) << static_cast<unsigned short>(65535) << INT32_MIN
        << 0xFFFFFFFFu << std::numeric_limits<long>::min() << std::numeric_limits<long>::max()
        << std::numeric_limits<unsigned long long>::max() << nan
        << -std::numeric_limits<double>::infinity() << std::numeric_limits<double>::denorm_min()
        << std::numeric_limits<float>::quiet_NaN() << RWCString() << longText
        << RWCString("\0\0x", 3) << static_cast<char>(-1) << false;
    ASSERT_TRUE(out.good());

    // The reads must follow the order and types of the writes above, because a tag that does not
    // match fails the stream and every later read.
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    short s;
    unsigned short us;
    int i;
    unsigned u;
    long lmin, lmax;
    unsigned long long ull;
    double dn, dinf, dden;
    float fn;
    // The starting values differ from what is expected: "x" must be replaced by the empty text,
    // and true by false.
    RWCString empty("x"), big, zeros;
    char c;
    bool b = true;
    in >> s >> us >> i >> u >> lmin >> lmax >> ull >> dn >> dinf >> dden >> fn >> empty >> big >>
        zeros >> c >> b;
    ASSERT_TRUE(in.good());
    EXPECT_EQ(s, -32768);
    EXPECT_EQ(us, 65535);
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_EQ(lmin, std::numeric_limits<long>::min());
    EXPECT_EQ(lmax, std::numeric_limits<long>::max());
    EXPECT_EQ(ull, std::numeric_limits<unsigned long long>::max());
    EXPECT_EQ(std::bit_cast<uint64_t>(dn), 0x7FF8000000000123ULL); // NaN payload kept
    EXPECT_EQ(dinf, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(dden, std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::isnan(fn));
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(big, longText);
    EXPECT_EQ(zeros.length(), 3u);
    EXPECT_EQ(zeros, RWCString("\0\0x", 3));
    EXPECT_EQ(c, static_cast<char>(-1));
    EXPECT_FALSE(b);
    // good() held above after the same last read, so eof() here means that no bytes remain, not
    // that a read went wrong.
    EXPECT_TRUE(in.eof());
}

TEST(RWpstream, BadInputFailsTheStreamAndStoresZero)
{
    struct Case {
        const char *what;
        std::string bytes;
    };
    // The second case is a complete, well-formed long, yet reading it into an int must fail: there
    // is no conversion between types. The third has two of its four payload bytes.
    const Case cases[] = {
        {"empty input", ""},
        {"other type's tag", std::string("l\x05\0\0\0\0\0\0\0", 9)},
        {"short payload", std::string("i\x05\0", 3)},
        {"unknown tag", std::string("z\x05\0\0\0", 5)},
    };
    for (const auto &c : cases) {
        std::istringstream is(c.bytes, std::ios::binary);
        RWpistream in(is);
        // 99 shows that a failed read really stores zero and does not just leave the variable
        // alone.
        int v = 99;
        in >> v;
        EXPECT_TRUE(in.fail()) << c.what;
        EXPECT_EQ(v, 0) << c.what;
    }
}

TEST(RWpstream, FailedStreamReadsNothingMoreUntilCleared)
{
    std::string bytes = pst_bytes([](RWpostream &o) { o << 7 << 8; });
    std::istringstream is(bytes, std::ios::binary);
    RWpistream in(is);
    // The bytes hold two ints, so asking for a long fails on the first tag.
    long wrong = 5;
    in >> wrong; // an int is there: the tag does not match
    EXPECT_TRUE(in.fail());
    int v = 1;
    in >> v;
    // Neither 7 nor 8 is delivered: after a failure further reads store zero.
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(in.fail());
}

TEST(RWpstream, HugeTextCountInShortInputFailsWithoutAllocating)
{
    // The length field claims 0xFFFFFFFF bytes but only three follow. The literal is split because
    // a, b and c are hex digits and would otherwise be taken into the last \xFF escape.
    std::string bytes("s\xFF\xFF\xFF\xFF" "abc", 8);
    std::istringstream is(bytes, std::ios::binary);
    RWpistream in(is);
    RWCString t("old");
    in >> t;
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(t.isNull());
}

TEST(RWpstream, BoolOtherThanZeroOrOneIsMalformed)
{
    std::istringstream is(std::string("b\x02", 2), std::ios::binary);
    RWpistream in(is);
    // Starting from true shows that the malformed byte 2 stores false instead of counting as
    // nonzero.
    bool b = true;
    in >> b;
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(b);
}

TEST(RWpstream, WriterFailureIsReported)
{
    std::ostringstream os;
    RWpostream out(os);
    // The failure is set by hand, since the string stream underneath accepts writes.
    out.setFailed();
    EXPECT_TRUE(out.fail());
}
