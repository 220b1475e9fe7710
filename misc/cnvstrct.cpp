// cnvstrct: record conversion by descriptor tables (see cnvstrct.h).
#include "cnvstrct.h"

#include <cstring>

// Element size of an action class; 0 for classes that convert nothing.
static size_t element_size(int cls)
{
    switch (cls) {
    case CNV_RAW: return 1;
    case CNV_INT16: return 2;
    case CNV_INT32: return 4;
    case CNV_REAL64: return 8;
    default: return 0;
    }
}

// Whether a full type of class 1, 2 or 3 is converted (memory order or
// big-endian); others only move the position.
static bool converted(int type, bool *big)
{
    int cls = type & 0xF;
    *big = type == (CNV_BIG | cls);
    return type == cls || type == (CNV_NATIVE | cls) || type == (0x40 | cls) || *big;
}

// Copies one element of n bytes, reversing its byte order when asked.
static void copy_element(unsigned char *to, const unsigned char *from, size_t n, bool reverse)
{
    if (!reverse) {
        std::memcpy(to, from, n);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        to[i] = from[n - 1 - i];
}

// Whether the host stores integers little-endian (a big-endian file form
// then needs reversing).
static bool host_little()
{
    const uint16_t one = 1;
    unsigned char b;
    std::memcpy(&b, &one, 1);
    return b == 1;
}

// Walks the descriptor. When to_memory, file bytes go into the record;
// otherwise record fields go into the file form. Returns the highest file
// position reached.
static size_t walk(unsigned char *memory, unsigned char *file, const cnv_desc *desc, bool to_memory)
{
    size_t pos = 0, end = 0;
    for (const cnv_desc *d = desc; d && d->count != 0; ++d) {
        int cls = d->type & 0xF;
        size_t count = d->count > 0 ? static_cast<size_t>(d->count) : 0;
        if (cls == CNV_SKIP) {
            pos += count;
        } else if (cls == CNV_SEEK) {
            pos = count;
        } else if (size_t size = element_size(cls)) {
            bool big = false;
            bool act = cls == CNV_RAW || converted(d->type, &big);
            bool reverse = big && cls != CNV_RAW && host_little();
            if (act && (memory && file)) {
                for (size_t i = 0; i < count; ++i) {
                    unsigned char *m = memory + d->offset + i * size;
                    unsigned char *f = file + pos + i * size;
                    if (to_memory)
                        copy_element(m, f, size, reverse);
                    else
                        copy_element(f, m, size, reverse);
                }
            }
            pos += count * size;
        }
        if (pos > end)
            end = pos;
    }
    return end;
}

void *cnv_struct_read(void *memory, const void *file, const cnv_desc *desc)
{
    // The file bytes are only read in this direction.
    walk(static_cast<unsigned char *>(memory), const_cast<unsigned char *>(static_cast<const unsigned char *>(file)),
         desc, true);
    return memory;
}

void *cnv_struct_write(void *file, const void *memory, const cnv_desc *desc)
{
    walk(const_cast<unsigned char *>(static_cast<const unsigned char *>(memory)), static_cast<unsigned char *>(file),
         desc, false);
    return file;
}

size_t cnv_struct_size(const cnv_desc *desc)
{
    return walk(nullptr, nullptr, desc, true);
}
