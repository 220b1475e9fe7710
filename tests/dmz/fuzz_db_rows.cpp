// Fuzz target over the database drivers' row conversion: any bytes in a
// bound column's buffer of each kind give a value of that kind (or none)
// without reading past the buffer; texts end inside it; times are day
// fractions; the Oracle client's 7 date bytes give a number for any bytes.
// fuzz-runs: 20000
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dmz_db.h"
#include "qz_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const int32_t kinds[] = {V_UINT8, V_INT8, V_UINT16, V_INT16, V_UINT32, V_INT32, V_FLOAT,
                                    V_DOUBLE, V_DATE, V_TIME, V_STRING};
    static const size_t sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 6, 6, 0};
    size_t which = data[0] % (sizeof kinds / sizeof kinds[0]);
    bool null = (data[1] & 1) != 0;
    data += 2;
    size -= 2;
    size_t length = sizes[which] != 0 ? sizes[which] : size;
    if (length == 0 || size < length)
        return 0;
    // An exact-size heap copy, so a read past the buffer is caught.
    std::vector<unsigned char> buffer(data, data + length);
    qz_value v;
    dmz_odbc_value(kinds[which], buffer.data(), length, null ? -1 : (int64_t)length, &v);
    if (null && v.type != V_NONE)
        abort();
    if (v.type != V_NONE && v.type != kinds[which])
        abort();
    if (v.type == V_STRING && strlen(v.payload.s) >= length)
        abort();
    if (v.type == V_TIME && !(v.payload.d >= 0 && v.payload.d < 65536.0 * 3 / 86400 * 3600))
        abort();
    if (v.type == V_DATE && !std::isfinite(v.payload.d))
        abort();
    if (size >= 7) {
        std::vector<unsigned char> date(data, data + 7);
        if (!std::isfinite(dmz_oracle_date(date.data())))
            abort();
    }
    return 0;
}
