// Fuzz target over the SPSS portable reader: the input is a portable file.
// Bad bytes are refused at open with the reader's message or end the data
// with a failure; an accepted file is read twice (rewind between).
#include <cstdint>
#include <cstdlib>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_dmz::setup_once();
    if (!fuzz_dmz::put("in.bin", data, size))
        return 0;
    import_driver *d = get_driver(DMZ_ID_SPSS_POR);
    char message[IMPORT_MESSAGE_SIZE] = "";
    std::string name = fuzz_dmz::dir() + "/in.bin";
    void *h = d->open(name.c_str(), message, nullptr, nullptr);
    if (h == nullptr) {
        if (message[0] == '\0')
            abort(); // a refusal always says why
        return 0;
    }
    import_record *f = d->ops.fields(h);
    if (f == nullptr)
        return 0;
    for (long r = 0; r < 200 && d->ops.next(h) != nullptr; r++) {
    }
    d->ops.rewind(h);
    fuzz_dmz::drain(d->ops, h, 200);
    return 0;
}
