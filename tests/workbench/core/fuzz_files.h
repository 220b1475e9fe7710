// Inputs of the fuzz targets that read several files at once: the files one
// after another, each but the last behind its length as a little-endian
// u32; the last one takes the rest. A length beyond the input takes the
// rest too, so every input splits. The seed files are packed the same way
// from file sets that the core module itself wrote.
#ifndef FUZZ_FILES_H
#define FUZZ_FILES_H

#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "../../scratch_dir.h"

namespace fuzzfiles {

using Bytes = std::vector<uint8_t>;

inline std::vector<Bytes> split(const uint8_t *data, size_t size, size_t count)
{
    std::vector<Bytes> parts;
    size_t at = 0;
    for (size_t i = 0; i < count; i++) {
        size_t n = size - at;
        if (i + 1 < count && size - at >= 4) {
            uint32_t len = (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 |
                           (uint32_t)data[at + 3] << 24;
            at += 4;
            n = len < size - at ? len : size - at;
        } else if (i + 1 < count) {
            n = 0;
        }
        parts.emplace_back(data + at, data + at + n);
        at += n;
    }
    return parts;
}

inline Bytes pack(const std::vector<Bytes> &files)
{
    Bytes out;
    for (size_t i = 0; i < files.size(); i++) {
        if (i + 1 < files.size()) {
            uint32_t len = (uint32_t)files[i].size();
            for (int k = 0; k < 4; k++)
                out.push_back((uint8_t)(len >> (8 * k)));
        }
        out.insert(out.end(), files[i].begin(), files[i].end());
    }
    return out;
}

inline void writeFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write((const char *)bytes.data(), (long)bytes.size());
}

// A folder of this process for the target's files, in memory where the
// system has a memory file system (the stores force their writes to disk).
inline const std::string &scratchDir(const char *name)
{
    // Cleared when the process ends.
    static ScratchDir dir(std::string(name) + "_", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    static bool ready = false;
    if (!ready) {
        if (!dir.ok())
            abort();
        ready = true;
        // Logs stay off: the profile names no log file.
        setenv("HALCYRA_PROFILE", (dir / "none.ini").c_str(), 1);
    }
    return dir.path();
}

} // namespace fuzzfiles

#endif
