// Fuzz target over automatic detection: the first input byte picks the
// file's extension, the rest is the file. Detection accepts it through
// exactly one driver, which then reads it, or refuses it with a message;
// it never crashes and leaves nothing open.
#include <cstdint>
#include <cstdlib>

#include "fuzz_util.h"
#include "iff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_dmz::setup_once();
    if (size < 1)
        return 0;
    static const char *const names[] = {"in.qzd", "in.fmt", "in.iff", "in.bin"};
    const char *name = names[data[0] % 4];
    if (!fuzz_dmz::put(name, data + 1, size - 1))
        return 0;
    // A legacy pair needs its data file: the same bytes serve.
    if (data[0] % 4 == 1 && !fuzz_dmz::put("in.dat", data + 1, size - 1))
        return 0;
    std::string path = fuzz_dmz::dir() + "/" + name;
    char message[IMPORT_MESSAGE_SIZE] = "";
    import_driver *d = nullptr;
    void *h = nullptr;
    iff_desc *back = nullptr;
    if (open_source(path.c_str(), DMZ_ID_AUTO, message, &back, &d, &h, nullptr)) {
        fuzz_dmz::drain(d->ops, h, 300);
    } else if (message[0] == '\0') {
        abort();
    }
    iff_free(back);
    return 0;
}
