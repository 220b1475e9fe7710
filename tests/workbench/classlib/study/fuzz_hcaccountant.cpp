// Accountant records from outside: any bytes are read without harm (a
// refused record leaves an error), the counters held never outnumber the
// bytes they came from, a record that loads is written back and reads again
// to the same bytes, and the loaded field accountants take further values,
// sort, widen and show their numeric view without fault.
#include "hcaccountant.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

class FuzzAccountant : public HCAccountant {
public:
    FuzzAccountant() { makeSafeForDelete(); }
};

std::string fuzz_write(HCAccountant &a)
{
    std::ostringstream os(std::ios::binary);
    RWpostream w(os);
    if (a.writeTo(w) != 0)
        abort();
    return os.str();
}

unsigned long fuzz_counters(HCFieldAccountant &fa)
{
    unsigned long n = 0;
    for (unsigned h = 0; h < fa.getHistograms().entries(); ++h)
        n += fa.getHistograms()(h).counters.entries();
    return n;
}

// Uses a loaded field accountant the way the job and the iterator do.
void fuzz_exercise(HCFieldAccountant &fa)
{
    double mx = 0, mn = 0;
    fa.getMinMax(mx, mn);
    fa.getScale();
    fa.sortValues(0);
    fa.sortValues(1);
    for (unsigned long p = 0; p < fa.getNumberOfPoints() && p < 600; ++p) {
        double lo = 0, hi = 0;
        fa.getBucketLimits(p, lo, hi, 0);
        fa.getValue(p);
        fa.getCount(p, 0);
    }
    if (fa.getOutputBinCount() == 0)
        fa.addOutputBin();
    for (int i = 0; i < 600; ++i)
        fa.addValue(std::to_string(i * 7 - 900).c_str(), 0, 1);
    fa.addValue("", 0, 1);
    fa.addValue("x", 0, 1);
    if (!fa.isNumeric()) {
        auto &s = static_cast<HCStringFieldAccountant &>(fa);
        if (s.isStringForNumeric())
            s.getNumericAccountant();
    }
    if (fa.getNumberOfPoints() > HC_FA_MAX_CAPACITY + 600)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    FuzzAccountant first;
    {
        std::istringstream is(bytes);
        RWpistream r(is);
        if (first.readFrom(r) != 0) {
            if (!first.getError())
                abort();
            return 0;
        }
    }
    const HCFieldAccountantCollection &c = first.getCollection();
    unsigned long counters = 0;
    for (unsigned p = 0; p < c.height(); ++p)
        if (HCFieldAccountant *fa = c.getFieldAccountant(p))
            counters += fuzz_counters(*fa);
    if (counters > size)
        abort();
    std::string written = fuzz_write(first);
    FuzzAccountant second;
    {
        std::istringstream is(written);
        RWpistream r(is);
        if (second.readFrom(r) != 0 || fuzz_write(second) != written)
            abort();
    }
    for (unsigned p = 0; p < c.height(); ++p)
        if (HCFieldAccountant *fa = c.getFieldAccountant(p))
            fuzz_exercise(*fa);
    fuzz_write(first);
    return 0;
}
