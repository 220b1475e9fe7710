// Tests of record conversion by descriptor tables.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cnvstrct.h"

namespace {

// Padding makes memory offsets differ from file positions: with double aligned to 8 bytes, d sits
// at 16 here but at 14 in the file. The descriptors therefore locate members by offsetof.
struct Rec {
    char tag[4];
    int16_t s[2];
    int32_t i;
    double d;
    int32_t untouched;
    int32_t be32;
    char tail[2];
};

// Each entry gives a count, a type code and an offset into Rec, while the file position carries on
// from entry to entry. For CNV_SKIP the count is a number of bytes, for CNV_SEEK the new position;
// a zero count ends the table.
const cnv_desc desc[] = {
    {4, CNV_RAW, offsetof(Rec, tag)},                // file 0..3
    {2, CNV_BIG | CNV_INT16, offsetof(Rec, s)},      // file 4..7, big-endian
    {1, CNV_NATIVE | CNV_INT32, offsetof(Rec, i)},   // file 8..11, memory order
    {2, CNV_SKIP, 0},                                // file 12..13 skipped
    {1, CNV_BIG | CNV_REAL64, offsetof(Rec, d)},     // file 14..21, big-endian
    {1, 0x30 | CNV_INT32, offsetof(Rec, untouched)}, // file 22..25 passed over
    {3, 5, 0},                                       // another class: ignored
    {26, CNV_SEEK, 0},                               // continue at 26
    {1, CNV_BIG | CNV_INT32, offsetof(Rec, be32)},   // file 26..29, big-endian
    {2, CNV_RAW, offsetof(Rec, tail)},               // file 30..31
    {0, 0, 0},
};

// The file form, built by hand; the memory-order integer is the host's
// little-endian form of 0x11223344.
const std::vector<uint8_t> file_form = {
    'A', 'B', 'C', 'D',                             // tag
    0x01, 0x02, 0xFF, 0xFE,                         // 0x0102, -2
    0x44, 0x33, 0x22, 0x11,                         // 0x11223344
    0xEE, 0xEE,                                     // skipped
    0x3F, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 1.5
    0xEE, 0xEE, 0xEE, 0xEE,                         // passed over
    0x80, 0x00, 0x00, 0x2A,                         // 0x8000002A
    'y', 'z',
};

} // namespace

TEST(Cnvstrct, ReadConvertsEachKind)
{
    // CNV_SEEK sets the position instead of adding to it, so the last two raw bytes end at 32, the
    // length of file_form.
    ASSERT_EQ(cnv_struct_size(desc), file_form.size());
    Rec r;
    // The fill pattern exposes a member the read did not write; untouched must still hold it
    // afterwards.
    std::memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(cnv_struct_read(&r, file_form.data(), desc), &r);
    EXPECT_EQ(std::memcmp(r.tag, "ABCD", 4), 0);
    EXPECT_EQ(r.s[0], 0x0102);
    EXPECT_EQ(r.s[1], -2);
    EXPECT_EQ(r.i, 0x11223344);
    EXPECT_EQ(r.d, 1.5);
    EXPECT_EQ(r.untouched, 0x5A5A5A5A);
    EXPECT_EQ(static_cast<uint32_t>(r.be32), 0x8000002Au);
    EXPECT_EQ(std::memcmp(r.tail, "yz", 2), 0);
}

TEST(Cnvstrct, WriteIsTheReverseAndLeavesSkippedBytes)
{
    Rec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.tag, "ABCD", 4);
    r.s[0] = 0x0102;
    r.s[1] = -2;
    r.i = 0x11223344;
    r.d = 1.5;
    r.untouched = 0x01020304;
    r.be32 = static_cast<int32_t>(0x8000002Au);
    std::memcpy(r.tail, "yz", 2);
    // 0xEE is also what file_form holds at the skipped and passed-over positions, so one
    // comparison checks the converted bytes and that 12..13 and 22..25 were left alone. A stray
    // zero or a byte of untouched there would fail it.
    std::vector<uint8_t> out(file_form.size(), 0xEE);
    EXPECT_EQ(cnv_struct_write(out.data(), &r, desc), out.data());
    EXPECT_EQ(out, file_form);
}

TEST(Cnvstrct, MemoryOrderTypesAreAlike)
{
    // 1, 17 and 65 (and 2, 18, 66; 3, 19, 67) all copy in memory order.
    for (int16_t base : {0, 16, 64}) {
        struct {
            int16_t a;
            int32_t b;
            double c;
        } m{};
        const cnv_desc d[] = {{1, static_cast<int16_t>(base | 1), 0},
                              {1, static_cast<int16_t>(base | 2), offsetof(decltype(m), b)},
                              {1, static_cast<int16_t>(base | 3), offsetof(decltype(m), c)},
                              {0, 0, 0}};
        // The file form is packed, 2 + 4 + 8 = 14 bytes, which puts b at 2 and c at 6, unaligned;
        // memcpy handles that.
        uint8_t bytes[14];
        int16_t a = -5;
        int32_t b = 123456;
        double c = -2.25;
        std::memcpy(bytes, &a, 2);
        std::memcpy(bytes + 2, &b, 4);
        std::memcpy(bytes + 6, &c, 8);
        cnv_struct_read(&m, bytes, d);
        EXPECT_EQ(m.a, -5) << base;
        EXPECT_EQ(m.b, 123456) << base;
        EXPECT_EQ(m.c, -2.25) << base;
        EXPECT_EQ(cnv_struct_size(d), 14u);
    }
}

TEST(Cnvstrct, EmptyDescriptor)
{
    // A table holding just the end entry covers no file bytes, yet the read still returns its
    // destination.
    const cnv_desc d[] = {{0, 0, 0}};
    Rec r{};
    uint8_t b[1] = {0};
    EXPECT_EQ(cnv_struct_read(&r, b, d), &r);
    EXPECT_EQ(cnv_struct_size(d), 0u);
}
