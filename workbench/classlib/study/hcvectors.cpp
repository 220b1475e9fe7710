// Element records of the typed vectors and the stream layouts of the lists
// stored in study files.
#include "hcvectors.h"

#include <cstdio>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Caps what a stored count may reserve ahead of the data: a count of 1,000,000 reserves 4096
// elements, a count of 12 reserves 12. The rest is allocated as elements really arrive.
unsigned vec_reserveFor(unsigned long count)
{
    return static_cast<unsigned>(std::min<unsigned long>(count, HC_READ_RESERVE_MAX));
}

// Reads count elements with read(in, element) into a fixed-length vector,
// stopping at the stream's first failure; the vector ends with what was
// read.
template <class E, class Read>
void vec_readFixed(RWpistream &in, unsigned long count, RWGVector<E> &v, Read read)
{
    // Lengths and indexes of the vectors are 32-bit, so a larger count fails the stream and leaves
    // v empty. It also keeps the cast at the reshape below lossless.
    if (count > RW_NPOS32 - 1) {
        in.setFailed();
        count = 0;
    }
    // Elements gather here first because v has a fixed length, and how many will arrive is known
    // only once reading stops.
    std::vector<E> got;
    got.reserve(vec_reserveFor(count));
    for (unsigned long i = 0; i < count && in.good(); ++i) {
        E e{};
        read(in, e);
        // An element whose read failed is dropped whole, even if some of its members were filled:
        // a report page whose file list breaks off does not reach v.
        if (in.fail())
            break;
        got.push_back(std::move(e));
    }
    // Runs after a failure too, so v never keeps its old length, and the loop below overwrites
    // each element that is left.
    v.reshape(static_cast<unsigned>(got.size()));
    for (unsigned i = 0; i < got.size(); ++i)
        v(i) = std::move(got[i]);
}

} // namespace

int HCINT32Array::contains(long value) const
{
    // Entries widen to long for the comparison, so a value outside the 32-bit range matches
    // nothing instead of being narrowed to one that might.
    for (unsigned i = 0; i < entries(); ++i)
        if ((*this)(i) == value)
            return 1;
    return 0;
}

bool operator==(const HCRow &a, const HCRow &b)
{
    // Equal lengths are settled first, since the loop indexes b with a's length and checked
    // accesses raise on a bad index.
    if (a.length() != b.length())
        return false;
    for (unsigned i = 0; i < a.length(); ++i)
        if (!(a(i) == b(i)))
            return false;
    return true;
}

bool operator==(const HCHistogram &a, const HCHistogram &b)
{
    if (a.counters.entries() != b.counters.entries() || a.others != b.others || a.nulls != b.nulls ||
        a.zeros != b.zeros)
        return false;
    for (unsigned i = 0; i < a.counters.entries(); ++i)
        if (a.counters(i) != b.counters(i))
            return false;
    return true;
}

int HCBinLimit::isBelow(double value) const
{
    if (value < limit)
        return 1;
    if (value > limit)
        return 0;
    // Only a value equal to the limit, or a NaN, for which both tests above are false, gets here.
    // With limit 10, the value 10 gives 1 when side is 0, and 0 for any other side.
    return side == 0 ? 1 : 0;
}

long HCFidAndUsage::writeTo(RWpostream &out) const
{
    // Just the low eight bits of usage are stored: 0x101 would come back as 1.
    out << fieldId << static_cast<unsigned char>(usage);
    return 0;
}

long HCFidAndUsage::readFrom(RWpistream &in)
{
    // Read through an unsigned char to match the single byte writeTo stores. The returned 0 does
    // not reflect a failed read; that shows in the stream's state.
    unsigned char u = 0;
    in >> fieldId >> u;
    usage = u;
    return 0;
}

long HCPlxFieldMap::writeTo(RWpostream &out) const
{
    out << static_cast<unsigned char>(usage) << engineFieldName << studyFieldId << engineFieldId;
    return 0;
}

long HCPlxFieldMap::readFrom(RWpistream &in)
{
    unsigned char u = 0;
    in >> u >> engineFieldName >> studyFieldId >> engineFieldId;
    usage = u;
    return 0;
}

long HCOutputMask::writeTo(RWpostream &out) const
{
    out << mask;
    return 0;
}

long HCOutputMask::readFrom(RWpistream &in)
{
    in >> mask;
    return 0;
}

RWpostream &operator<<(RWpostream &out, const RWCStringRWGVector &v)
{
    out << static_cast<unsigned long>(v.length());
    for (unsigned i = 0; i < v.length(); ++i)
        out << v(i);
    return out;
}

RWpistream &operator>>(RWpistream &in, RWCStringRWGVector &v)
{
    unsigned long count = 0;
    in >> count;
    // If the count itself cannot be read, 0 is passed on, so v ends empty rather than keeping its
    // former texts.
    vec_readFixed(in, in.good() ? count : 0, v, [](RWpistream &s, RWCString &e) { s >> e; });
    return in;
}

RWpostream &operator<<(RWpostream &out, const INT32RWGOrderedVector &v)
{
    out << static_cast<unsigned long>(v.entries());
    for (unsigned i = 0; i < v.entries(); ++i)
        out << static_cast<long>(v(i));
    return out;
}

RWpistream &operator>>(RWpistream &in, INT32RWGOrderedVector &v)
{
    unsigned long count = 0;
    in >> count;
    // Cleared before the failure check, so an unreadable count also leaves an empty list.
    v.clear();
    if (in.fail())
        return in;
    // Makes room without adding entries. A count of 10000 reserves 4096, and the other 5904
    // entries are covered by 93 growth steps of 64.
    v.resize(vec_reserveFor(count));
    for (unsigned long i = 0; i < count; ++i) {
        long x = 0;
        in >> x;
        if (in.fail())
            break;
        // Checked before the cast, which would turn 2147483648 into a negative id. Entries
        // inserted so far stay in v.
        if (x < INT32_MIN || x > INT32_MAX || v.entries() == RW_NPOS32 - 1) {
            in.setFailed();
            break;
        }
        v.insert(static_cast<INT32>(x));
    }
    return in;
}

RWpostream &operator<<(RWpostream &out, const HCReportPage &p)
{
    return out << p.name << static_cast<const RWCStringRWGVector &>(p.files);
}

RWpistream &operator>>(RWpistream &in, HCReportPage &p)
{
    return in >> p.name >> static_cast<RWCStringRWGVector &>(p.files);
}

RWpostream &operator<<(RWpostream &out, const HCReportPageRWGVector &v)
{
    // Must come before the count is written: 65536 cast to unsigned short would be stored as 0,
    // and a reader would take the pages for whatever follows the vector.
    if (v.length() > USHRT_MAX) {
        out.setFailed();
        return out;
    }
    out << static_cast<unsigned short>(v.length());
    for (unsigned i = 0; i < v.length(); ++i)
        out << v(i);
    return out;
}

RWpistream &operator>>(RWpistream &in, HCReportPageRWGVector &v)
{
    unsigned short count = 0;
    in >> count;
    vec_readFixed(in, in.good() ? count : 0, v, [](RWpistream &s, HCReportPage &e) { s >> e; });
    return in;
}

RWpostream &operator<<(RWpostream &out, const HCReportSection &s)
{
    return out << s.name << static_cast<const HCReportPageRWGVector &>(s.pages);
}

RWpistream &operator>>(RWpistream &in, HCReportSection &s)
{
    return in >> s.name >> static_cast<HCReportPageRWGVector &>(s.pages);
}

RWpostream &operator<<(RWpostream &out, const HCHistogramRWGOrderedVector &v)
{
    unsigned long n = v.entries();
    // The first histogram sets the counter number for the whole list. If it has 3 counters and the
    // next has 5, the last two of the next are not stored.
    unsigned m = n ? v(0).counters.entries() : 0;
    out << n << static_cast<unsigned long>(m);
    for (unsigned h = 0; h < n; ++h) {
        const HCHistogram &hist = v(h);
        out << hist.nulls << hist.zeros << hist.others;
        for (unsigned i = 0; i < m; ++i)
            out << static_cast<unsigned long>(hist.counters[i]);
    }
    return out;
}

RWpistream &operator>>(RWpistream &in, HCHistogramRWGOrderedVector &v)
{
    unsigned long n = 0;
    unsigned long m = 0;
    in >> n >> m;
    v.clear();
    if (in.fail())
        return in;
    if (n > RW_NPOS32 - 1 || m > RW_NPOS32 - 1) {
        in.setFailed();
        return in;
    }
    v.resize(vec_reserveFor(n));
    for (unsigned long h = 0; h < n; ++h) {
        HCHistogram hist;
        in >> hist.nulls >> hist.zeros >> hist.others;
        hist.counters.resize(vec_reserveFor(m));
        for (unsigned long i = 0; i < m && in.good(); ++i) {
            unsigned long c = 0;
            in >> c;
            // Counters are stored as unsigned long but held in 32 bits. Failing the stream here
            // makes the checks below leave both loops.
            if (c > UINT32_MAX)
                in.setFailed();
            if (in.fail())
                break;
            hist.counters.insert(static_cast<UINT32>(c));
        }
        // A histogram cut short by a failed read is discarded; those completed before it remain in
        // v.
        if (in.fail())
            break;
        v.insert(std::move(hist));
    }
    return in;
}

RWCString hcFormatLong(const char *format, long value)
{
    // Text beyond 63 characters is cut. The format must contain exactly one conversion, and that
    // for a long.
    char text[64];
    snprintf(text, sizeof text, format, value);
    return RWCString(text);
}

namespace {

/* The precision of a format that is exactly "%.<p>lf" or "%.<p>f" (p at
 * most 40), -1 for any other. */
int fixedPrecision(const char *format)
{
    // "%.2lf" yields 2: the digit is read, the l skipped, and f must then end the string. "%.2f%%"
    // yields -1 because text follows the f.
    if (format[0] != '%' || format[1] != '.')
        return -1;
    const char *p = format + 2;
    int precision = 0;
    for (int digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) {
        // A third digit is refused even when the number is small, as in "%.002f", which also keeps
        // precision from overflowing.
        if (digits == 2)
            return -1;
        precision = precision * 10 + (*p - '0');
    }
    // Without digits, as in "%.f", p has not moved, and the format is left to snprintf.
    if (p == format + 2 || precision > 40)
        return -1;
    if (*p == 'l')
        ++p;
    return p[0] == 'f' && p[1] == '\0' ? precision : -1;
}

} // namespace

RWCString hcFormatDouble(const char *format, double value)
{
    char text[64];
    /* A finite number in fixed notation: std::to_chars writes the digits
     * printf writes (the exactly rounded decimal value, ties to even), with
     * no format to read. A text that would not fit is left to snprintf,
     * which cuts it. */
    const int precision = std::isfinite(value) ? fixedPrecision(format) : -1;
    // Infinities and NaN have precision -1 and skip this branch. So does 1e60 with "%.2f" in
    // effect: it needs 64 characters, to_chars has 63 and reports an error, and snprintf below
    // takes over.
    if (precision >= 0) {
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, precision);
        // std::to_chars writes no terminating null, so the length has to come from r.ptr.
        if (r.ec == std::errc())
            return RWCString(text, static_cast<size_t>(r.ptr - text));
    }
    snprintf(text, sizeof text, format, value);
    return RWCString(text);
}
