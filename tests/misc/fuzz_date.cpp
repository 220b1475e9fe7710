// Fuzz target: date texts from outside. A parsed date must come back from
// its day number as the same day number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    double jd = date_parse_jd(text.c_str());
    if (jd >= 59.5 && jd < 1e9) {
        int y, m, d;
        double f = date_jd_to_ymd(jd, &y, &m, &d);
        if (f != 0.0 || y == 0 || m < 1 || m > 12 || d < 1 || d > 31 || date_ymd_to_jd(y, m, d) != jd)
            std::abort();
    }
    return 0;
}
