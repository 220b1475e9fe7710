// Fuzz target over the base-30 number reader of portable files alone: any
// text gives one of its results, never reads past the text, and a number
// it reads is finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "dmz_spss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    size_t at = 0;
    while (at < size) {
        double v = 0;
        size_t used = 0;
        int r = dmz_por_number(text + at, size - at, &v, &used);
        if (used > size - at || (r == DMZ_POR_NUMBER && !std::isfinite(v)))
            abort();
        if (r != DMZ_POR_NUMBER && r != DMZ_POR_MISSING && r != DMZ_POR_END && r != DMZ_POR_CUT)
            abort();
        if (used == 0)
            break;
        at += used;
    }
    return 0;
}
