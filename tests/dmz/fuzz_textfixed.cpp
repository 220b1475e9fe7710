// Fuzz target of the fixed-width text reader. Byte 0: options (bit 0 names
// in the first line, bit 1 blocked records, bit 2 stated widths from bytes
// 2-3, bit 5 IGNORE_FIRSTROW); byte 1: the code set (mod 7). The rest is
// the file.
#include "fuzz_text_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    uint8_t o = data[0];
    iff_desc model{};
    model.text.blocked = (o >> 1) & 1;
    model.text.titled = (o & 0x20) ? IFF_SKIP_FIRST : (o & 1);
    model.encoding = data[1] % 7;
    iff_field fields[2] = {};
    if ((o & 4) || model.text.blocked) {
        fields[0].type = V_STRING;
        fields[0].length = 1 + data[2] % 16;
        fields[1].type = V_DOUBLE;
        fields[1].length = 1 + data[3] % 16;
        model.fields = fields;
        model.nfields = 2;
    }
    fuzz_text::compare_ways((o & 1) ? 17 : 18, &model, data + 4, size - 4);
    return 0;
}
