/* btree_memio.h - an index file held in memory for the name-index tests, the
 * fuzz target and the benchmark: a BTreeIo over a byte vector that counts
 * page reads and writes. */
#ifndef BTREE_MEMIO_H
#define BTREE_MEMIO_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "hcbtree.h"

struct MemFile {
    std::vector<uint8_t> bytes;
    int reads = 0;
    int writes = 0;
    bool failWrites = false;
};

inline short memRead(void *ctx, uint32_t offset, void *buf, int32_t len, int32_t *got)
{
    MemFile *m = static_cast<MemFile *>(ctx);
    m->reads++;
    *got = 0;
    if (offset >= m->bytes.size())
        return 0;
    size_t n = m->bytes.size() - offset < (size_t)len ? m->bytes.size() - offset : (size_t)len;
    memcpy(buf, m->bytes.data() + offset, n);
    *got = (int32_t)n;
    return 0;
}

inline short memWrite(void *ctx, uint32_t offset, const void *buf, int32_t len)
{
    MemFile *m = static_cast<MemFile *>(ctx);
    if (m->failWrites)
        return -1;
    m->writes++;
    if (m->bytes.size() < (size_t)offset + len)
        m->bytes.resize((size_t)offset + len);
    memcpy(m->bytes.data() + offset, buf, len);
    return 0;
}

inline short memSize(void *ctx, uint32_t *bytes)
{
    *bytes = (uint32_t) static_cast<MemFile *>(ctx)->bytes.size();
    return 0;
}

inline short memClose(void *) { return 0; }

/* The MemFile outlives the index; closing leaves the bytes in it. */
inline BTreeIo memIo(MemFile *m) { return BTreeIo{m, memRead, memWrite, memSize, memClose}; }

#endif
