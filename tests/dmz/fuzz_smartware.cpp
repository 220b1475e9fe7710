// Fuzz target over the SmartWare reader: the input is a database file. A
// file whose header passes is read to its end (or 500 records), twice.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_dmz::setup_once();
    static bool cleanup = [] {
        atexit([] { unlink((fuzz_dmz::dir() + "/in.db").c_str()); });
        return true;
    }();
    (void)cleanup;
    if (!fuzz_dmz::put("in.db", data, size))
        return 0;
    import_driver *d = get_driver(DMZ_ID_SMARTWARE);
    char message[IMPORT_MESSAGE_SIZE];
    std::string name = fuzz_dmz::dir() + "/in.db";
    void *h = d->open(name.c_str(), message, nullptr, nullptr);
    if (h == nullptr)
        return 0;
    d->ops.count(h);
    if (d->ops.fields(h) == nullptr)
        return 0; // closed itself
    for (int i = 0; i < 500 && d->ops.next(h) != nullptr; i++) {
    }
    d->ops.rewind(h);
    fuzz_dmz::drain(d->ops, h, 500);
    return 0;
}
