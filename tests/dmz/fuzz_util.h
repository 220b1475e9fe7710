// Shared by the import fuzz targets: a private directory (in memory when
// /dev/shm is there) holding the files a target writes from its input, and
// a bounded read of a source through a driver's slots.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filedmz.h"
#include "qz_row.h"

namespace fuzz_dmz {

inline const std::string &dir()
{
    static std::string d = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string p = base + "/dmz_fuzz_" + std::to_string(getpid());
        mkdir(p.c_str(), 0700);
        return p;
    }();
    return d;
}

inline bool put(const std::string &name, const uint8_t *data, size_t size)
{
    FILE *fp = fopen((dir() + "/" + name).c_str(), "wb");
    if (fp == nullptr)
        return false;
    bool ok = size == 0 || fwrite(data, 1, size, fp) == size;
    return fclose(fp) == 0 && ok;
}

// Reads at most limit records; every value must have its field's kind, or
// none, and every text must be terminated where it claims. Closes the source.
inline void drain(const import_ops &ops, void *h, long limit)
{
    import_record *f = ops.fields(h);
    if (f == nullptr)
        return; // closed itself
    int32_t nf = f->nf;
    int32_t kinds[256];
    for (int32_t k = 0; k < nf && k < 256; k++)
        kinds[k] = f->slots[k].kind;
    for (long r = 0; r < limit; r++) {
        import_record *row = ops.next(h);
        if (row == nullptr)
            break;
        if (row->nf != nf)
            abort();
        for (int32_t k = 0; k < nf && k < 256; k++) {
            const qz_value &v = row->slots[k].value;
            if (kinds[k] != 0 && v.type != V_NONE && v.type != kinds[k])
                abort();
            if (v.type == V_STRING && v.payload.s != nullptr) {
                volatile size_t n = 0;
                for (const char *p = v.payload.s; *p != '\0'; p++)
                    n = n + 1;
            }
        }
    }
    ops.close(h);
}

inline void setup_once()
{
    static bool done = [] {
        // Descriptions may ask for deletions: only files of this directory
        // could go unasked.
        setenv("TEMP", dir().c_str(), 1);
        // The kit's readers are fuzzed here, in this process (empty: no
        // reader program), so that the fuzzer sees their code.
        setenv("STATKIT_READER", "", 1);
        init_drivers();
        atexit([] {
            std::string cmd = dir();
            for (const char *n : {"in.fmt", "in.dat", "in.qzd", "in.iff", "in.bin", "in.txt"})
                unlink((cmd + "/" + n).c_str());
            rmdir(cmd.c_str());
        });
        return true;
    }();
    (void)done;
}

} // namespace fuzz_dmz
