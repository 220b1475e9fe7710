// Shared helpers of the agent store's tests and benchmark: agents with a
// byte pattern that depends on their id, and whole-file snapshots.
#ifndef STORE_HELPERS_H
#define STORE_HELPERS_H

#include <stdint.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hcmodel.h"
#include "hcstore.h"

namespace storetest {

inline uint8_t patternByte(int32_t id, int32_t at) { return (uint8_t)(id * 31 + at * 7 + (at >> 8)); }

// Gives a record `size` bytes before its variable part, filled from the
// head on with the id's pattern, and room for a 72-byte variable part.
inline short shapeRecord(ModelHandle *model, PxRecord **record, int32_t id, int32_t size)
{
    if ((*record)->allocSize < size + 512 && pb_ResizePyxo(model, record, size + 512) != 0)
        return -1;
    PxRecord *r = *record;
    uint8_t *bytes = (uint8_t *)r;
    for (int32_t at = HC_PX_HEAD_SIZE; at < size; at++)
        bytes[at] = patternByte(id, at);
    r->id = id;
    r->varOffset = size;
    r->usedSize = size;
    return 0;
}

// True when the record carries the pattern that shapeRecord gave it.
inline bool hasPattern(const PxRecord *r, int32_t id, int32_t size)
{
    if (r == nullptr || r->id != id || r->varOffset != size)
        return false;
    const uint8_t *bytes = (const uint8_t *)r;
    for (int32_t at = HC_PX_HEAD_SIZE; at < size; at++)
        if (bytes[at] != patternByte(id, at))
            return false;
    return true;
}

inline std::vector<uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write((const char *)bytes.data(), (long)bytes.size());
}

} // namespace storetest

#endif
