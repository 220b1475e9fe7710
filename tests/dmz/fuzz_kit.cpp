// Fuzz target over the conversion-kit drivers: the first byte picks one of
// the ten format codes, the rest is the file. Bad bytes are refused at open
// with 0x1600000C (the kit's text on its second line) or 0x16000005 (with
// the kit's text), or end the data with a failure; an accepted file is read
// through its driver with every value of its field's kind.
// fuzz-runs: 3000
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dmz_msg.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int ids[] = {DMZ_ID_KIT_SAS,     DMZ_ID_KIT_SASTPT, DMZ_ID_KIT_SPSS,  DMZ_ID_KIT_GAUSS,
                              DMZ_ID_KIT_EXCEL,   DMZ_ID_KIT_LOTUS,  DMZ_ID_KIT_QUATTRO, DMZ_ID_KIT_SPLUS,
                              DMZ_ID_KIT_STATA,   DMZ_ID_KIT_SYSTAT};
    // The seeds' first byte is the kit format code of their file.
    static const int codes[] = {20, 12, 22, 9, 7, 1, 11, 17, 14, 16};
    fuzz_dmz::setup_once();
    if (size < 1)
        return 0;
    int id = ids[data[0] % 10];
    for (int k = 0; k < 10; k++)
        if (codes[k] == data[0])
            id = ids[k];
    if (!fuzz_dmz::put("in.bin", data + 1, size - 1))
        return 0;
    import_driver *d = get_driver(id);
    char message[IMPORT_MESSAGE_SIZE] = "";
    std::string name = fuzz_dmz::dir() + "/in.bin";
    void *h = d->open(name.c_str(), message, nullptr, nullptr);
    if (h == nullptr) {
        char open_text[IMPORT_MESSAGE_SIZE], fields_text[IMPORT_MESSAGE_SIZE];
        dmz_msg_printf(open_text, DMZ_MSG_READ_OPEN, name.c_str());
        dmz_msg_printf(fields_text, 0x16000005u, name.c_str(), "");
        size_t n = strlen(open_text), m = strlen(fields_text);
        bool refused = strncmp(message, open_text, n) == 0 && message[n] == '\n' && message[n + 1] != '\0';
        bool no_fields = strncmp(message, fields_text, m) == 0;
        if (!refused && !no_fields)
            abort(); // a refusal always says why, in the kit's words
        return 0;
    }
    fuzz_dmz::drain(d->ops, h, 200);
    return 0;
}
