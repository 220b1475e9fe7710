// Fuzz target over the native data file driver: the input is a whole data
// file. It is refused at open or at its field list, or read record by
// record with every value of its field's kind; it never crashes.
#include <cstdint>

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_dmz::setup_once();
    if (!fuzz_dmz::put("in.qzd", data, size))
        return 0;
    import_driver *d = get_driver(DMZ_ID_QZD);
    char message[IMPORT_MESSAGE_SIZE];
    std::string name = fuzz_dmz::dir() + "/in.qzd";
    void *h = d->open(name.c_str(), message, nullptr, nullptr);
    if (h != nullptr)
        fuzz_dmz::drain(d->ops, h, 300);
    return 0;
}
