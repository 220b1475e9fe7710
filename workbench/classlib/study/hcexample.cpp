// Examples, the row converter, sample ratios and the bucket generator.
#include "hcexample.h"

void HCRow2Ex::getMapping(HCINT32Array &out) const
{
    out.clear();
    for (unsigned i = 0; i < mapping_.entries(); ++i)
        out.insert(mapping_(i));
}

long HCRow2Ex::row2ex(const HCStringArray &row, HCExample &ex) const
{
    unsigned n = mapping_.entries();
    // Grows but never shrinks: values of a longer example past the mapping's end keep their old
    // contents.
    while (ex.length() < n)
        ex.add(HCValue());
    for (unsigned i = 0; i < n; ++i) {
        HCValue &v = ex[i];
        v.fieldId = mapping_(i);
        v.text = i < row.length() ? row(i) : RWCString();
        v.binned = RWCString();
    }
    return 0;
}

long HCRow2Ex::ex2row(const HCExample &ex, HCStringArray &row) const
{
    unsigned n = mapping_.entries();
    unsigned m = ex.length();
    row.reshape(n);
    // Starting after the last match lets a field mapped twice take successive values: mapping {7,
    // 7} with values a and b of field 7 gives cells a and b. With no values the inner loop is
    // skipped, so the modulo never meets m = 0.
    unsigned from = 0;
    for (unsigned i = 0; i < n; ++i) {
        row(i) = RWCString();
        for (unsigned k = 0; k < m; ++k) {
            unsigned at = (from + k) % m;
            const HCValue &v = ex.valueAt(at);
            if (v.fieldId == mapping_(i)) {
                row(i) = v.text;
                from = at + 1;
                break;
            }
        }
    }
    return 0;
}

long HCSampleArray::writeTo(RWpostream &out) const
{
    out << static_cast<unsigned long>(ratios_.entries());
    for (unsigned i = 0; i < ratios_.entries(); ++i)
        out << ratios_(i);
    return out.good() ? 0 : -1;
}

long HCSampleArray::readFrom(RWpistream &in)
{
    ratios_.clear();
    unsigned long n = 0;
    in >> n;
    // A damaged count cannot ask for huge storage this way; past the reserve the array grows as
    // ratios are really read.
    ratios_.resize(static_cast<unsigned>(n < HC_READ_RESERVE_MAX ? n : HC_READ_RESERVE_MAX));
    for (unsigned long i = 0; i < n && in.good(); ++i) {
        double r = 0;
        in >> r;
        if (in.good())
            ratios_.insert(r);
    }
    return in.good() ? 0 : -1;
}

long HCSampleArray::index(double r) const
{
    double sum = 0;
    // With ratios 0.3 and 0.5, r = 0.6 gives 1 and r = 0.9 gives -1.
    for (unsigned i = 0; i < ratios_.entries(); ++i) {
        sum += ratios_(i);
        if (sum >= r)
            return static_cast<long>(i);
    }
    return -1;
}

int HCSampleArray::checkSum() const
{
    double sum = 0;
    for (unsigned i = 0; i < ratios_.entries(); ++i)
        sum += ratios_(i);
    return sum <= 1.0 ? 1 : 0;
}

double HCRandomGenerator::nextUniform()
{
    // Unsigned arithmetic wraps where signed overflow would be undefined. From a state in
    // 0..134455 the sum is at most 1091937466, so nothing wraps and the results stay in [0, 1).
    uint32_t wrapped = static_cast<uint32_t>(state_) * 8121u + 28411u;
    state_ = static_cast<int32_t>(wrapped) % 134456; // C++ '%' keeps the dividend's sign
    return state_ / 134456.0;
}
