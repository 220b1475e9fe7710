// bytes: fixed-width integer and real reads and writes of byte layouts in
// files, little-endian (le) and big-endian (be), at a position the caller has
// already checked against the bytes at hand. The one home of these helpers
// for every reader and writer of a foreign or legacy format; owns no state.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t le32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint64_t le64(const unsigned char *p) { return (uint64_t)le32(p) | (uint64_t)le32(p + 4) << 32; }
inline uint16_t be16(const unsigned char *p) { return (uint16_t)(p[0] << 8 | p[1]); }
inline uint32_t be32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
// An IEEE double stored big-endian.
inline double be_double(const unsigned char *p)
{
    uint64_t u = (uint64_t)be32(p) << 32 | (uint64_t)be32(p + 4);
    double d;
    memcpy(&d, &u, 8);
    return d;
}
// An IEEE double stored little-endian.
inline double le_double(const unsigned char *p)
{
    uint64_t u = le64(p);
    double d;
    memcpy(&d, &u, 8);
    return d;
}

// Little-endian stores: the low 16, 32 or 64 bits of v, low byte first
// (higher bits of v are dropped).
inline void put_le16(unsigned char *p, uint64_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}
inline void put_le32(unsigned char *p, uint64_t v)
{
    put_le16(p, v);
    put_le16(p + 2, v >> 16);
}
inline void put_le64(unsigned char *p, uint64_t v)
{
    put_le32(p, v);
    put_le32(p + 4, v >> 32);
}
