// crc32: the table-driven CRC-32 (see crc32.h).
#include "crc32.h"

#include <array>
#include <cstring>

// Computes a reflected CRC-32 by table lookup, one byte at a time or eight bytes per round. The
// byte table is built first and the slice tables are derived from it, and both are process-wide.
// Texts go through the buffer routine. The running crc is handed in and returned, so long input
// can be fed in pieces as long as the polynomial stays the same.
static std::array<uint32_t, 256> build_table(uint32_t polynomial)
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        // An index of 0x80 shifts down to 1 in seven steps and the eighth yields the polynomial,
        // so t[0x80] is the polynomial itself.
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ polynomial : c >> 1;
        t[i] = c;
    }
    return t;
}

static std::array<uint32_t, 256> crc_table = build_table(0xEDB88320u);

// Tables for eight bytes at a time: slice[k][b] is the CRC of byte b
// followed by k zero bytes.
static std::array<std::array<uint32_t, 256>, 8> build_slices(const std::array<uint32_t, 256> &t)
{
    std::array<std::array<uint32_t, 256>, 8> s{};
    s[0] = t;
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            s[k][i] = (s[k - 1][i] >> 8) ^ t[s[k - 1][i] & 0xFF];
    return s;
}

static std::array<std::array<uint32_t, 256>, 8> crc_slices = build_slices(crc_table);

uint32_t crc32_byte(uint32_t crc, unsigned char byte)
{
    return (crc >> 8) ^ crc_table[(crc ^ byte) & 0xFF];
}

uint32_t crc32_string(uint32_t crc, const char *text)
{
    if (!text)
        return crc;
    return crc32_buffer(crc, text, std::strlen(text));
}

uint32_t crc32_buffer(uint32_t crc, const void *bytes, size_t length)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    if (!p)
        return crc;
    const auto &s = crc_slices;
    for (; length >= 8; length -= 8, p += 8) {
        // the first four bytes meet the CRC, the next four are plain data
        uint32_t lo = crc ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        // Each byte uses the table numbered by how many bytes of the round follow it: p[0] has
        // seven behind it, hence s[7], and p[7] has none, hence s[0].
        crc = s[7][lo & 0xFF] ^ s[6][(lo >> 8) & 0xFF] ^ s[5][(lo >> 16) & 0xFF] ^ s[4][lo >> 24] ^
              s[3][p[4]] ^ s[2][p[5]] ^ s[1][p[6]] ^ s[0][p[7]];
    }
    if (length >= 4) {
        uint32_t lo = crc ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        crc = s[3][lo & 0xFF] ^ s[2][(lo >> 8) & 0xFF] ^ s[1][(lo >> 16) & 0xFF] ^ s[0][lo >> 24];
        p += 4;
        length -= 4;
    }
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ s[0][(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t crc32_make_table(uint32_t polynomial)
{
    // The slices are computed from crc_table, so it must be renewed first.
    crc_table = build_table(polynomial);
    crc_slices = build_slices(crc_table);
    return polynomial;
}
