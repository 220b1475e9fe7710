// Fuzz target over the Paradox reader: the input is a table file. A table
// that opens is read sequentially, then by position (the last record, a
// record past the end) and from the start again.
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
    import_driver *d = get_driver(DMZ_ID_PARADOX);
    char message[IMPORT_MESSAGE_SIZE];
    std::string name = fuzz_dmz::dir() + "/in.db";
    void *h = d->open(name.c_str(), message, nullptr, nullptr);
    if (h == nullptr)
        return 0;
    long count = d->ops.count(h);
    if (d->ops.fields(h) == nullptr)
        return 0; // closed itself
    d->ops.seek(h, count > 0 ? count - 1 : 0);
    d->ops.next(h);
    d->ops.seek(h, count + 5);
    d->ops.next(h);
    d->ops.rewind(h);
    fuzz_dmz::drain(d->ops, h, 500);
    return 0;
}
