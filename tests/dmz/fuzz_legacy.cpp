// Fuzz target over the legacy 3.10 reader: the input is a pair, the first
// two bytes (little-endian) giving the length of the ".fmt" image, then the
// ".fmt" and the ".dat" images. An inconsistent pair is refused at open; an
// accepted one reads record by record, sequentially and by position alike.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_dmz::setup_once();
    if (size < 2)
        return 0;
    size_t n = (size_t)data[0] | (size_t)data[1] << 8;
    if (n > size - 2)
        n = size - 2;
    if (!fuzz_dmz::put("in.fmt", data + 2, n) || !fuzz_dmz::put("in.dat", data + 2 + n, size - 2 - n))
        return 0;
    import_driver *d = get_driver(DMZ_ID_QZ310);
    char message[IMPORT_MESSAGE_SIZE];
    std::string name = fuzz_dmz::dir() + "/in.fmt";
    void *h = d->open(name.c_str(), message, nullptr, nullptr);
    if (h == nullptr)
        return 0;
    long count = d->ops.count(h);
    if (count > 0) {
        // The last record by position, then all from the start.
        d->ops.seek(h, count - 1);
        d->ops.next(h);
        d->ops.rewind(h);
    }
    fuzz_dmz::drain(d->ops, h, 500);
    return 0;
}
