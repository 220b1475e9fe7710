// Fuzz target over the Sawtooth reader: one input holds the pair, the first
// two bytes (little-endian) giving the length of the layout, then the
// layout and the data. An accepted pair is read to its end (or 500
// records), twice.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_dmz::setup_once();
    static bool cleanup = [] {
        atexit([] {
            unlink((fuzz_dmz::dir() + "/in.alp").c_str());
            unlink((fuzz_dmz::dir() + "/in.tab").c_str());
        });
        return true;
    }();
    (void)cleanup;
    if (size < 2)
        return 0;
    size_t n = (size_t)data[0] | (size_t)data[1] << 8;
    if (n > size - 2)
        n = size - 2;
    if (!fuzz_dmz::put("in.alp", data + 2, n) || !fuzz_dmz::put("in.tab", data + 2 + n, size - 2 - n))
        return 0;
    import_driver *d = get_driver(DMZ_ID_SAWTOOTH);
    char message[IMPORT_MESSAGE_SIZE];
    std::string name = fuzz_dmz::dir() + "/in.alp";
    void *h = d->open(name.c_str(), message, nullptr, nullptr);
    if (h == nullptr)
        return 0;
    if (d->ops.fields(h) == nullptr)
        return 0; // closed itself
    for (int i = 0; i < 500 && d->ops.next(h) != nullptr; i++) {
    }
    d->ops.rewind(h);
    fuzz_dmz::drain(d->ops, h, 500);
    return 0;
}
