// qz_bytes: byte-order helpers of the tree engine's files (buffer and stream
// forms). Owns no state.
#include "qz_bytes.h"

#include "bytes.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Converts integers and floating-point values to and from fixed byte layouts, first in memory,
// then on a stream. The qz_put functions build the bytes in a small local buffer with the write
// helpers and pass it to qz_put_bytes. The qz_get functions fill such a buffer through
// qz_get_bytes and store the result only after a full read, so a short read leaves the caller's
// variable as it was. The buffer helpers check no bounds; the caller provides the room.
// qz_get_text asks qz_file_remaining before it allocates.
unsigned char *write_u32_be(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
    return p + 4;
}

// Keeps the low 16 bits and drops the rest without an error: 0x12345 is stored as 23 45.
unsigned char *write_u16_be(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
    return p + 2;
}

unsigned char *write_u16_le(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    return p + 2;
}

unsigned char *write_u32_le(unsigned char *p, uint32_t v)
{
    // Byte i takes the bits from 8 * i upward, so 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    return p + 4;
}

unsigned char *write_f32_be(unsigned char *p, double v)
{
    // Narrowing to float loses precision: 0.1 reads back as the nearest float, not as the same
    // double.
    float f = static_cast<float>(v);
    uint32_t bits;
    // memcpy takes the bit pattern without breaking the aliasing rules; 1.0 gives 0x3F800000,
    // stored as 3F 80 00 00.
    std::memcpy(&bits, &f, 4);
    return write_u32_be(p, bits);
}

unsigned char *write_f64_be(unsigned char *p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    write_u32_be(p, static_cast<uint32_t>(bits >> 32));
    return write_u32_be(p + 4, static_cast<uint32_t>(bits));
}

uint32_t read_u32_be(const unsigned char *p)
{
    return be32(p);
}

int32_t read_i16_be(const unsigned char *p)
{
    // The cast to int16_t brings the sign back: the bytes FF FE give -2, not 65534.
    return static_cast<int16_t>(be16(p));
}

int32_t read_i8(const unsigned char *p)
{
    return static_cast<int8_t>(p[0]);
}

double read_f32_be(const unsigned char *p)
{
    uint32_t bits = read_u32_be(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double read_f64_be(const unsigned char *p)
{
    return be_double(p);
}

uint32_t read_u32_le(const unsigned char *p)
{
    return le32(p);
}

uint32_t read_u16_le(const unsigned char *p)
{
    return le16(p);
}

int32_t read_i16_le(const unsigned char *p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(read_u16_le(p)));
}

double read_f32_le(const unsigned char *p)
{
    uint32_t bits = read_u32_le(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double read_f64_le(const unsigned char *p)
{
    return le_double(p);
}

unsigned char *copy_8_bytes(unsigned char *to, const void *from)
{
    // The bytes stay in the host's order; with memcpy neither pointer has to be aligned.
    std::memcpy(to, from, 8);
    return to + 8;
}

unsigned char *copy_8_bytes_v(unsigned char *to, ...)
{
    va_list ap;
    va_start(ap, to);
    // The argument must be a double (a float is promoted to one); passing an integer here is
    // undefined behaviour.
    double d = va_arg(ap, double);
    va_end(ap);
    return copy_8_bytes(to, &d);
}

int qz_put_bytes(FILE *fp, const void *bytes, size_t n)
{
    if (n == 0)
        return 0;
    // A partial write counts as a failure, though some bytes may already be in the stream.
    return std::fwrite(bytes, 1, n, fp) == n ? 0 : -1;
}

int qz_put_u8(FILE *fp, uint32_t v)
{
    unsigned char b = static_cast<unsigned char>(v);
    return qz_put_bytes(fp, &b, 1);
}

int qz_put_u16(FILE *fp, uint32_t v)
{
    unsigned char b[2];
    write_u16_be(b, v);
    return qz_put_bytes(fp, b, 2);
}

int qz_put_u32(FILE *fp, uint32_t v)
{
    unsigned char b[4];
    write_u32_be(b, v);
    return qz_put_bytes(fp, b, 4);
}

int qz_put_f32(FILE *fp, double v)
{
    unsigned char b[4];
    write_f32_be(b, v);
    return qz_put_bytes(fp, b, 4);
}

int qz_put_f64(FILE *fp, double v)
{
    unsigned char b[8];
    write_f64_be(b, v);
    return qz_put_bytes(fp, b, 8);
}

int qz_get_bytes(FILE *fp, void *bytes, size_t n)
{
    if (n == 0)
        return 0;
    if (std::fread(bytes, 1, n, fp) != n) {
        // errno becomes EINVAL for a read error too, so callers cannot tell it from the end of the
        // file.
        errno = EINVAL;
        return -1;
    }
    return 0;
}

int qz_get_u8(FILE *fp, uint32_t *v)
{
    unsigned char b;
    if (qz_get_bytes(fp, &b, 1) < 0)
        return -1;
    *v = b;
    return 0;
}

int qz_get_i8(FILE *fp, int32_t *v)
{
    unsigned char b;
    if (qz_get_bytes(fp, &b, 1) < 0)
        return -1;
    *v = read_i8(&b);
    return 0;
}

int qz_get_u16(FILE *fp, uint32_t *v)
{
    unsigned char b[2];
    if (qz_get_bytes(fp, b, 2) < 0)
        return -1;
    *v = static_cast<uint32_t>((b[0] << 8) | b[1]);
    return 0;
}

int qz_get_i16(FILE *fp, int32_t *v)
{
    unsigned char b[2];
    if (qz_get_bytes(fp, b, 2) < 0)
        return -1;
    *v = read_i16_be(b);
    return 0;
}

int qz_get_u32(FILE *fp, uint32_t *v)
{
    unsigned char b[4];
    if (qz_get_bytes(fp, b, 4) < 0)
        return -1;
    *v = read_u32_be(b);
    return 0;
}

int qz_get_i32(FILE *fp, int32_t *v)
{
    uint32_t u;
    if (qz_get_u32(fp, &u) < 0)
        return -1;
    *v = static_cast<int32_t>(u);
    return 0;
}

int qz_get_f32(FILE *fp, double *v)
{
    unsigned char b[4];
    if (qz_get_bytes(fp, b, 4) < 0)
        return -1;
    *v = read_f32_be(b);
    return 0;
}

int qz_get_f64(FILE *fp, double *v)
{
    unsigned char b[8];
    if (qz_get_bytes(fp, b, 8) < 0)
        return -1;
    *v = read_f64_be(b);
    return 0;
}

long qz_file_remaining(FILE *fp)
{
    long here = std::ftell(fp);
    if (here < 0)
        return -1;
    // A regular file tells its size without a seek, which would throw away
    // the stream's read buffer (this is asked once per block of a file).
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_size > here ? static_cast<long>(st.st_size - here) : 0;
    // Anything but a regular file is measured by seeking to its end and back, so the caller's
    // position is restored on success.
    if (std::fseek(fp, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(fp);
    if (end < 0 || std::fseek(fp, here, SEEK_SET) != 0)
        return -1;
    return end > here ? end - here : 0;
}

char *qz_get_text(FILE *fp, int32_t n, int *out_ok)
{
    *out_ok = 0;
    // NULL has two meanings here, so callers must look at *out_ok: 1 is an absent text, 0 a
    // failure.
    if (n < 0) {
        *out_ok = 1;
        return nullptr;
    }
    long left = qz_file_remaining(fp);
    // An unknown remainder (-1) is below any n that gets here, so it fails as well.
    if (left < n) {
        errno = EINVAL;
        return nullptr;
    }
    // The extra zeroed byte is the terminator, so n = 0 gives an empty string, not NULL. Widening
    // n before adding 1 avoids an overflow at the largest int32_t. The caller frees the text.
    char *text = static_cast<char *>(std::calloc(static_cast<size_t>(n) + 1, 1));
    if (!text) {
        errno = ENOMEM;
        return nullptr;
    }
    if (qz_get_bytes(fp, text, static_cast<size_t>(n)) < 0) {
        std::free(text);
        return nullptr;
    }
    *out_ok = 1;
    return text;
}
