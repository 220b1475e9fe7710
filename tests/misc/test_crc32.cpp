// Tests of CRC-32.
#include <gtest/gtest.h>

#include <cstring>

#include "crc32.h"

TEST(Crc32, KnownValues)
{
    // Reference values of the reflected 0xEDB88320 CRC with initial value
    // and final complement all ones.
    struct Case {
        const char *text;
        uint32_t crc;
    } cases[] = {
        {"abc", 0x352441C2u},
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(crc32_buffer(0xFFFFFFFFu, c.text, std::strlen(c.text)) ^ 0xFFFFFFFFu, c.crc) << c.text;
        EXPECT_EQ(crc32_string(0xFFFFFFFFu, c.text) ^ 0xFFFFFFFFu, c.crc) << c.text;
    }
}

TEST(Crc32, ByteByByteEqualsBuffer)
{
    const char *text = "123456789";
    uint32_t crc = 0xFFFFFFFFu;
    for (const char *p = text; *p; ++p)
        crc = crc32_byte(crc, static_cast<unsigned char>(*p));
    EXPECT_EQ(crc, crc32_buffer(0xFFFFFFFFu, text, 9));
    // Without initial value and complement, as the import's value hash uses it.
    EXPECT_EQ(crc32_buffer(0, "", 0), 0u);
    EXPECT_EQ(crc32_string(7, nullptr), 7u);
}

TEST(Crc32, MakeTableSwitchesPolynomial)
{
    // CRC-32C (reflected 0x82F63B78) of "123456789" is 0xE3069283.
    EXPECT_EQ(crc32_make_table(0x82F63B78u), 0x82F63B78u);
    EXPECT_EQ(crc32_buffer(0xFFFFFFFFu, "123456789", 9) ^ 0xFFFFFFFFu, 0xE3069283u);
    crc32_make_table(0xEDB88320u);
    EXPECT_EQ(crc32_buffer(0xFFFFFFFFu, "abc", 3) ^ 0xFFFFFFFFu, 0x352441C2u);
    EXPECT_EQ(crc32_byte(0, 0), 0u); // entry 0 is 0
}
