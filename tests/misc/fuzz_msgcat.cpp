// Fuzz target of the catalogue reader: any bytes as a catalogue file. The
// reader must refuse or read them without reading outside the file; every
// text it accepts is looked up once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "msgcat.h"

namespace {

// The input lives in an in-memory file, reached by its /proc path.
int scratch_fd()
{
    static int fd = memfd_create("fuzz_msgcat", MFD_CLOEXEC);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = scratch_fd();
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return 0;
    if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    int key = msgcat_open(path.c_str());
    if (key < 0)
        return 0;
    long sets = msgcat_set_count(key);
    long lookups = 0;
    for (long s = 1; s <= sets + 1 && lookups < 512; ++s) {
        long count = msgcat_message_count(key, static_cast<uint32_t>(s));
        for (long m = 0; m <= count + 1 && lookups < 512; ++m, ++lookups) {
            const char *text = msgcat_get(key, static_cast<uint32_t>(s), static_cast<uint32_t>(m), nullptr);
            if (text)
                (void)std::strlen(text);
        }
    }
    msgcat_close(key);
    return 0;
}
