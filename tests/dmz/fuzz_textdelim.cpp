// Fuzz target of the delimited text reader. Byte 0: options (bit 0 names
// in the first line, bit 1 QUOTED, bit 2 ESCAPES, bits 3-4 the delimiter:
// found, comma, semicolon and tab, or blank; bit 5 IGNORE_FIRSTROW, bit 6
// stated fields); byte 1: the code set (mod 7). The rest is the file.
#include "fuzz_text_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t o = data[0];
    iff_desc model{};
    static const char *delimiters[] = {"", ",", ";\t", " "};
    std::snprintf(model.text.delimiter, sizeof model.text.delimiter, "%s", delimiters[(o >> 3) & 3]);
    model.text.quoted = (o >> 1) & 1;
    model.text.escapes = (o >> 2) & 1;
    model.text.titled = (o & 0x20) ? IFF_SKIP_FIRST : (o & 1);
    model.encoding = data[1] % 7;
    iff_field fields[3] = {};
    if (o & 0x40) {
        fields[0].type = V_INT16;
        fields[1].type = V_DATE;
        fields[1].mask = const_cast<char *>("DD.MM.YY");
        fields[1].century = 1900;
        fields[2].type = V_TIME;
        fields[2].mask = const_cast<char *>("hh:mm:ss");
        model.fields = fields;
        model.nfields = 3;
    }
    fuzz_text::compare_ways((o & 1) ? 15 : 16, &model, data + 2, size - 2);
    return 0;
}
