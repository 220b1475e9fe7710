// crc32: the table-driven CRC-32 (see crc32.h).
#include "crc32.h"

#include <array>

static std::array<uint32_t, 256> build_table(uint32_t polynomial)
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ polynomial : c >> 1;
        t[i] = c;
    }
    return t;
}

static std::array<uint32_t, 256> crc_table = build_table(0xEDB88320u);

uint32_t crc32_byte(uint32_t crc, unsigned char byte)
{
    return (crc >> 8) ^ crc_table[(crc ^ byte) & 0xFF];
}

uint32_t crc32_string(uint32_t crc, const char *text)
{
    if (!text)
        return crc;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        crc = crc32_byte(crc, *p);
    return crc;
}

uint32_t crc32_buffer(uint32_t crc, const void *bytes, size_t length)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    if (!p)
        return crc;
    for (size_t i = 0; i < length; ++i)
        crc = crc32_byte(crc, p[i]);
    return crc;
}

uint32_t crc32_make_table(uint32_t polynomial)
{
    crc_table = build_table(polynomial);
    return polynomial;
}
