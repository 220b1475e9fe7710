// Fuzz target over the dBase reader: the input is a table. A table whose
// header does not fit its size is refused at open; an accepted one reads
// by live-record position and sequentially, then is written back through
// the export with its own field list as the template.
#include <cstdint>
#include <cstdlib>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_dmz::setup_once();
    if (!fuzz_dmz::put("in.bin", data, size))
        return 0;
    import_driver *d = get_driver(DMZ_ID_DBASE);
    char message[IMPORT_MESSAGE_SIZE] = "";
    std::string name = fuzz_dmz::dir() + "/in.bin";
    void *h = d->open(name.c_str(), message, nullptr, nullptr);
    if (h == nullptr) {
        if (message[0] == '\0')
            abort(); // a refusal always says why
        return 0;
    }
    long count = d->ops.count(h);
    if (count > 0) {
        if (d->ops.seek(h, count - 1) != 1)
            abort();
        d->ops.next(h);
        d->ops.rewind(h);
    }
    import_record *f = d->ops.fields(h);
    if (f == nullptr)
        return 0;
    std::string out = fuzz_dmz::dir() + "/in.txt";
    void *w = d->ops.create(out.c_str(), f);
    for (long r = 0; r < 200; r++) {
        import_record *row = d->ops.next(h);
        if (row == nullptr)
            break;
        if (w != nullptr && d->ops.write(w, row) < 0)
            abort();
    }
    if (d->ops.finish(w) < 0)
        abort();
    d->ops.close(h);
    return 0;
}
