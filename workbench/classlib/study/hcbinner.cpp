// Bins of a number field, the binning strategies, and the null treatment.
#include "hcbinner.h"

#include "hcdsr.h"
#include "hcstatiter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#define HC_DETAIL_BAD_ARG 160
#define HC_DETAIL_INDEX 159

namespace {

// A number as a label text: fixed-point with scale decimals (six when the
// scale is 0), trailing zeros after the point removed, and the point too
// when nothing stays behind it. Without a scale, a number below 0.001
// shows six significant digits instead (0.000587, 1e-07), so that small
// numbers do not read as 0. A precision (7 to 17) asks for that many
// significant digits whatever the scale.
std::string bn_number(double v, unsigned short scale, int precision = 0)
{
    // The largest double has 309 digits before the point, so 400 characters hold it with its sign
    // and six decimals; snprintf cuts off anything longer that a large scale asks for.
    char buf[400];
    double a = v < 0 ? -v : v;
    if (precision > 0)
        snprintf(buf, sizeof buf, "%.*g", precision, v);
    else if (scale == 0 && a != 0.0 && a < 1e-3)
        snprintf(buf, sizeof buf, "%.6g", v);
    else if (scale == 0)
        snprintf(buf, sizeof buf, "%lf", v);
    else
        snprintf(buf, sizeof buf, "%.*lf", static_cast<int>(scale), v);
    std::string s = buf;
    size_t dot = s.rfind('.');
    // Text with an exponent is left alone, because the zeros at its end belong to the exponent:
    // 1e-10 would otherwise be at risk. In fixed-point text 2.500000 becomes 2.5, and 10.000000
    // loses the point as well and becomes 10.
    if (dot != std::string::npos && s.find_first_of("eE") == std::string::npos) {
        while (s.size() > dot + 1 && s.back() == '0')
            s.pop_back();
        if (s.size() == dot + 1)
            s.pop_back();
    }
    return s;
}

// The precision bn_number needs so that two different numbers do not read
// the same: 0 when the usual text tells them apart.
int bn_precision(double v, double other, unsigned short scale)
{
    if (v == other || bn_number(v, scale) != bn_number(other, scale))
        return 0;
    // The smallest sufficient precision is taken to keep labels short. 1.00000001 and 1.00000002
    // both read as 1 in the usual text and still do with eight digits, so the answer is 9.
    // Seventeen digits tell any two different doubles apart.
    for (int p = 7; p < 17; ++p)
        if (bn_number(v, scale, p) != bn_number(other, scale, p))
            return p;
    return 17;
}

} // namespace

// ---- binner ------------------------------------------------------------------

HCBinner::HCBinner()
{
    // setDefaultNames ends in setBinZeroName, which sets binState_ to 1, so the state has to be
    // set to 0 after it.
    setDefaultNames();
    binState_ = 0;
}

// The base is built fresh because an atom cannot be copied: the new binner starts without an error
// record, and an assignment leaves the target's own record in place.
HCBinner::HCBinner(const HCBinner &other) : HCAtom() { copyFrom(other); }

HCBinner &HCBinner::operator=(const HCBinner &other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

void HCBinner::copyFrom(const HCBinner &o)
{
    zero_ = o.zero_;
    zeroName_ = o.zeroName_;
    limits_ = o.limits_;
    strategy_ = o.strategy_;
    parameters_ = o.parameters_;
    reserved_ = o.reserved_;
    binState_ = o.binState_;
    scale_ = o.scale_;
}

// Takes long so that callers can test bin + 1 without the sum being cut to a short. A bad index is
// recorded on the atom here, so callers only return -1.
bool HCBinner::badIndex(long i, long limit)
{
    if (i >= 0 && i < limit)
        return false;
    setErrorCode(0, HC_ERR_BIN_INDEX, HC_DETAIL_INDEX, "index");
    return true;
}

void HCBinner::formatLabel(RWCString &out, double lo, double hi, int loIncluded, int hiIncluded,
                           unsigned short scale)
{
    // Both ends are written with one common precision, so a narrow bin does not show the same
    // number twice.
    int precision = bn_precision(lo, hi, scale);
    std::string s;
    s += loIncluded == 1 ? '[' : '(';
    s += bn_number(lo, scale, precision);
    s += ',';
    s += bn_number(hi, scale, precision);
    s += hiIncluded == 1 ? ']' : ')';
    out = RWCString(s.c_str());
}

// Null values get a null label, text that is no number keeps itself as label, and zero goes to the
// zero bin when that is switched on. Only what remains is compared with the limits, which must be
// in ascending order for the search to work.
long HCBinner::binIt(const RWCString &value, RWCString &label) const
{
    if (value.isNull()) {
        label = RWCString();
        return 0;
    }
    double x = hc_readDecimal(value.data());
    // The number reader's 0 is ambiguous, so the text is tested as well: a real "0" goes on to the
    // bins, while a word that reads as 0 is not binned.
    if (x == 0.0 && !isNumerical(value.data())) {
        label = value;
        return 0;
    }
    if (zero_ && x == 0.0) {
        label = zeroName_;
        return 0;
    }
    long n = static_cast<long>(limits_.length());
    if (n == 0) {
        label = value; // nothing to bin by
        return 0;
    }
    // Finds the first limit that lies above x, or equals it with side 0, which gives the value to
    // the bin below. With limits 0 (side 1), 10 (side 0) and 20 (side 0), x = 10 stops at limit 1
    // and x = 15 at limit 2.
    long i = 0;
    while (i < n) {
        const HCBinLimit &l = limits_(static_cast<unsigned>(i));
        if (l.limit > x || (l.limit == x && l.side == 0))
            break;
        ++i;
    }
    // Bin b lies between limits b and b + 1, so the bin is one less than the limit found. Values
    // outside the range go to the nearest end bin: with limits 0, 10 and 20, -5 falls into bin 0
    // and 25 into bin 1.
    long bin = i >= n - 1 ? n - 2 : i > 0 ? i - 1 : 0;
    if (bin < 0)
        bin = 0;
    label = limits_(static_cast<unsigned>(bin)).name;
    return 0;
}

// Limits below both the old and the new count keep their values, and added ones start from a
// default HCBinLimit. The names are rebuilt even when the count stays the same, which also puts
// the default zero name back.
long HCBinner::setLimitsNumber(short n)
{
    if (n < 0) {
        setErrorCode(0, HC_ERR_BIN_INDEX, HC_DETAIL_INDEX, "index");
        return -1;
    }
    unsigned old = limits_.length();
    if (static_cast<unsigned>(n) != old) {
        limits_.reshape(static_cast<unsigned>(n));
        for (unsigned j = old; j < limits_.length(); ++j)
            limits_(j) = HCBinLimit();
    }
    setDefaultNames();
    return 0;
}

long HCBinner::setBinsNumber(short n)
{
    if (n < 0 || n > HC_BINNER_MAX_BINS) {
        setErrorCode(0, HC_ERR_BIN_INDEX, HC_DETAIL_INDEX, "index");
        return -1;
    }
    // Bins lie between limits, so n bins need n + 1 limits: 4 bins have 5 limits, and 0 bins still
    // leave one limit.
    return setLimitsNumber(static_cast<short>(n + 1));
}

short HCBinner::getBinsNumber() const
{
    return limits_.length() == 0 ? 0 : static_cast<short>(limits_.length() - 1);
}

// An inner limit is the upper end of one bin and the lower end of the next, so both labels are
// rebuilt. With three limits, changing limit 1 relabels bins 0 and 1, while changing limit 0
// relabels only bin 0.
long HCBinner::setLimit(short i, double v)
{
    long n = static_cast<long>(limits_.length());
    if (badIndex(i, n))
        return -1;
    limits_(static_cast<unsigned>(i)).limit = v;
    if (i < n - 1)
        setDefaultBinName(i);
    if (i > 0)
        setDefaultBinName(static_cast<short>(i - 1));
    return 0;
}

long HCBinner::setLimit(short i, double v, HCLimitIncluded side)
{
    // The side is stored first because setLimit builds the labels from it, and setIncluded does
    // not rebuild them itself.
    long rc = setIncluded(i, side);
    return rc != 0 ? rc : setLimit(i, v);
}

long HCBinner::setIncluded(short i, HCLimitIncluded side)
{
    if (badIndex(i, static_cast<long>(limits_.length())))
        return -1;
    limits_(static_cast<unsigned>(i)).side = side;
    return 0;
}

long HCBinner::setBinLimits(short bin, double lo, double hi)
{
    if (badIndex(static_cast<long>(bin) + 1, static_cast<long>(limits_.length())) || bin < 0)
        return -1;
    setLimit(bin, lo);
    setLimit(static_cast<short>(bin + 1), hi);
    return 0;
}

long HCBinner::getLimit(short i, double &v, HCLimitIncluded &side)
{
    if (badIndex(i, static_cast<long>(limits_.length())))
        return -1;
    v = limits_(static_cast<unsigned>(i)).limit;
    side = limits_(static_cast<unsigned>(i)).side;
    return 0;
}

long HCBinner::getLimitAsString(short i, RWCString &text)
{
    if (badIndex(i, static_cast<long>(limits_.length())))
        return -1;
    // As many digits as tell the limit from its neighbours.
    unsigned at = static_cast<unsigned>(i);
    double v = limits_(at).limit;
    int precision = 0;
    if (at > 0)
        precision = bn_precision(v, limits_(at - 1).limit, scale_);
    if (at + 1 < limits_.length())
        precision = std::max(precision, bn_precision(v, limits_(at + 1).limit, scale_));
    text = RWCString(bn_number(v, scale_, precision).c_str());
    return 0;
}

long HCBinner::getBinLimits(short bin, double &lo, double &hi)
{
    // A negative bin is tested apart, since -1 + 1 would pass as the valid index 0; it then
    // records the same error that badIndex does.
    if (bin < 0 || badIndex(static_cast<long>(bin) + 1, static_cast<long>(limits_.length()))) {
        if (bin < 0)
            setErrorCode(0, HC_ERR_BIN_INDEX, HC_DETAIL_INDEX, "index");
        return -1;
    }
    lo = limits_(static_cast<unsigned>(bin)).limit;
    hi = limits_(static_cast<unsigned>(bin) + 1).limit;
    return 0;
}

long HCBinner::setBinName(short i, RWCString name)
{
    if (badIndex(i, static_cast<long>(limits_.length())))
        return -1;
    limits_(static_cast<unsigned>(i)).name = std::move(name);
    return 0;
}

long HCBinner::getBinName(short i, RWCString &name)
{
    if (badIndex(i, static_cast<long>(limits_.length())))
        return -1;
    name = limits_(static_cast<unsigned>(i)).name;
    return 0;
}

long HCBinner::setBinZeroName(RWCString name)
{
    zeroName_ = std::move(name);
    binState_ = 1;
    return 0;
}

long HCBinner::setStrategy(RWCString s)
{
    if (!(s == strategy_)) {
        strategy_ = std::move(s);
        binState_ = 1;
    }
    return 0;
}

long HCBinner::setStrategyParameters(RWCString p)
{
    parameters_ = std::move(p);
    binState_ = 1;
    return 0;
}

long HCBinner::setDefaultNames()
{
    short bins = getBinsNumber();
    for (short b = 0; b < bins; ++b)
        setDefaultBinName(b);
    setBinZeroName(HC_BIN_ZERO_NAME);
    return 0;
}

long HCBinner::setDefaultBinName(short bin)
{
    // The last limit starts no bin, so the valid indexes end one below the limit count.
    if (badIndex(bin, static_cast<long>(limits_.length()) - 1))
        return -1;
    HCBinLimit &lo = limits_(static_cast<unsigned>(bin));
    const HCBinLimit &hi = limits_(static_cast<unsigned>(bin) + 1);
    // A first character of '[' or '(' marks a generated label, which is replaced; other non-empty
    // names are kept. A user's name that starts with a bracket is therefore overwritten as well.
    if (!lo.name.isNull() && lo.name(0) != '[' && lo.name(0) != '(')
        return 0; // the user's name
    // A limit with side 0 belongs to the bin below it and one with side 1 to the bin above, so it
    // is closed in exactly one of two neighbouring labels. Limits 0 (side 1), 10 (side 0) and 20
    // (side 0) give "[0,10]" and "(10,20]".
    formatLabel(lo.name, lo.limit, hi.limit, lo.side, hi.side == 0 ? 1 : 0, 0);
    return 0;
}

// A failed run may still have moved the limits: the distributing strategies report too few points
// or skewed bins with -1 but place their limits all the same.
long HCBinner::runStrategy(HCStatIterator *it)
{
    // The strategy is a local atom that ends with this call. On a failure shareError takes a
    // reference on its record, so the reason outlives it on the binner.
    HCBinStrategy strategy;
    long rc = strategy.doIt(this, strategy_, it, parameters_, nullptr);
    if (rc == 0)
        binState_ = 0;
    else
        shareError(strategy, 0);
    setDefaultNames();
    return rc;
}

int HCBinner::isCompatible(HCBinner *o) const
{
    // The bin counts are compared before the loop, so that its index is valid in the other
    // binner's limits too.
    if (!o || !(o->strategy_ == strategy_) || o->zero_ != zero_ || o->getBinsNumber() != getBinsNumber())
        return 0;
    for (unsigned i = 0; i < static_cast<unsigned>(getBinsNumber()); ++i) {
        const HCBinLimit &a = limits_(i);
        const HCBinLimit &b = o->limits_(i);
        if (!(a.name == b.name) || a.limit != b.limit || a.side != b.side)
            return 0;
    }
    return 1;
}

// The fields go out in the order in which readFrom takes them, with the limit count ahead of the
// limits and the scale last. The atom's error record is not part of this form.
long HCBinner::writeTo(RWpostream &out)
{
    out << zero_ << zeroName_ << strategy_ << parameters_ << binState_ << reserved_
        << static_cast<unsigned long>(limits_.length());
    for (unsigned j = 0; j < limits_.length(); ++j)
        out << limits_(j).limit << static_cast<short>(limits_(j).side) << limits_(j).name;
    out << scale_;
    return out.good() ? 0 : -1;
}

long HCBinner::readFrom(RWpistream &in)
{
    // Everything is read into locals and taken over only after the last field has arrived, so a
    // failed stream leaves the binner as it was.
    int zero = 0, state = 0;
    long reserved = -1;
    RWCString zeroName, strategy, parameters;
    unsigned long n = 0;
    in >> zero >> zeroName >> strategy >> parameters >> state >> reserved >> n;
    // The count is checked before any limit is read, so a corrupt one cannot cause a huge
    // allocation. The bound is one more than the bin maximum because n bins have n + 1 limits.
    if (in.fail() || n > static_cast<unsigned long>(HC_BINNER_MAX_BINS) + 1) {
        in.setFailed();
        return -1;
    }
    std::vector<HCBinLimit> got;
    for (unsigned long j = 0; j < n && in.good(); ++j) {
        HCBinLimit l;
        short side = 0;
        in >> l.limit >> side >> l.name;
        l.side = side;
        got.push_back(std::move(l));
    }
    unsigned short scale = 0;
    in >> scale;
    if (in.fail())
        return -1;
    zero_ = zero;
    zeroName_ = zeroName;
    strategy_ = strategy;
    parameters_ = parameters;
    binState_ = state;
    reserved_ = reserved;
    limits_.reshape(static_cast<unsigned>(n));
    for (unsigned j = 0; j < got.size(); ++j)
        limits_(j) = got[j];
    scale_ = scale;
    return 0;
}

// ---- strategies ----------------------------------------------------------------

HCBinStrategy::HCBinStrategy()
{
    // The order matters: doIt uses the position in this list as its case number, so a new name
    // needs a case at the same position.
    static const char *const names[] = {HC_STRATEGY_MANUAL, HC_STRATEGY_EQUIDISTANT,
                                        HC_STRATEGY_EQUIDISTRIBUTED, HC_STRATEGY_PERCENTAGE};
    names_.reshape(4);
    for (unsigned i = 0; i < 4; ++i)
        names_(i) = names[i];
}

long HCBinStrategy::getAlgorithms(HCStringArray &out) const
{
    out = names_;
    return 0;
}

// The checks come before the choice of algorithm, so even the manual strategy, which changes
// nothing, needs an iterator, numeric values and at least one bin. An unknown name gives 2 without
// a record.
long HCBinStrategy::doIt(HCBinner *binner, RWCString algorithm, HCStatIterator *it,
                         RWCString parameters, void *)
{
    if (!binner || algorithm.isNull() || !it) {
        setErrorCode(0, HC_ERR_BIN_INDEX, HC_DETAIL_BAD_ARG);
        return -1;
    }
    if (binner->getBinsNumber() < 1) {
        setErrorCode(0, HC_ERR_BIN_INDEX, HC_DETAIL_INDEX, "#bin");
        return -1;
    }
    it->setBeforeBinning(1, 0);
    long r = it->beNumeric();
    if (r != 0) {
        setErrorCode(0, HC_ERR_BIN_NOT_NUMERIC, 0, algorithm.data());
        return r;
    }
    long which = -1;
    for (unsigned i = 0; i < names_.length(); ++i)
        if (names_(i) == algorithm)
            which = static_cast<long>(i);
    switch (which) {
    case 0:
        return 0;
    case 1:
        return _genEquidistantBinner(it, binner);
    case 2:
        return _genEquidistributedBinner(it, binner);
    case 3:
        return _genPercentageSplit(it, binner, parameters);
    default:
        return 2;
    }
}

long HCBinStrategy::_genOptimalBinner(HCStatIterator *, HCBinner *)
{
    setErrorCode(0, HC_ERR_KERNEL_NO_ENGINE, 95);
    return -1;
}

long HCBinStrategy::_genEquidistantBinner(HCStatIterator *it, HCBinner *binner)
{
    if (!it || !binner || binner->getBinsNumber() == 0)
        return -1;
    double min = 0.0, max = 0.0;
    it->getMinMax(min, max);
    short n = binner->getBinsNumber();
    // For values from 0 to 10 and 4 bins the step is 2.5 and the limits become 0, 2.5, 5, 7.5 and
    // 10. The first limit has side 1, so that the minimum itself lies in the first bin.
    double step = (max - min) / n;
    binner->setLimit(0, min, 1);
    double v = min;
    for (short i = 1; i < n; ++i) {
        v += step;
        binner->setLimit(i, v, 0);
    }
    // The last limit is the maximum itself, not the running sum, whose rounding errors could leave
    // the largest value outside.
    binner->setLimit(n, max, 0);
    return 0;
}

long HCBinStrategy::placeLimits(HCStatIterator *it, HCBinner *binner, long total, const long *targets,
                                short n, const char *name)
{
    long rc = 0;
    double min = 0.0, max = 0.0;
    it->getMinMax(min, max);
    // A limit may overshoot its target by 5 percent of all values, in whole numbers: 10 for a
    // total of 200, and 0 for a total below 20.
    long tolerance = total * 5 / 100;
    long zeros = binner->isBinZero() ? static_cast<long>(it->getZeroCount()) : 0;
    binner->setLimit(0, min, 1);
    short i = 1;
    long sum = 0;
    long count = 0;
    double lo = 0.0, hi = 0.0;
    it->reset();
    // Limits can only fall on the upper ends of buckets, and one bucket places at most one. For a
    // total of 100, two bins and a first target of 50, buckets of 30 and 24 values give the sums
    // 30 and 54, so limit 1 is the second bucket's upper end; the overshoot of 4 is within the
    // tolerance of 5.
    while (i < n && it->getNextBucket(count, lo, hi)) {
        // The sum runs on over all bins, as the targets are cumulative, so an overshoot in one bin
        // is not carried into the targets of the next.
        sum += count;
        if (zeros && lo < 0.0 && hi >= 0.0)
            sum -= zeros; // those values go to the zero bin
        long target = targets[i - 1];
        if (sum < target)
            continue;
        // A skewed bin makes the result -1, but the loop goes on so that the binner still gets a
        // complete set of limits.
        if (sum - target > tolerance) {
            setErrorCode(0, HC_ERR_BIN_SKEWED, i, name);
            rc = -1;
        }
        binner->setLimit(i, hi, 0);
        ++i;
    }
    // When the buckets run out early, the limits not yet placed all take the maximum.
    for (; i < n; ++i)
        binner->setLimit(i, max, 0);
    binner->setLimit(n, max, 0);
    return rc;
}

long HCBinStrategy::_genEquidistributedBinner(HCStatIterator *it, HCBinner *binner)
{
    if (!it || !binner)
        return -1;
    long total = static_cast<long>(it->totalCount());
    if (total <= 0) {
        setErrorCode(0, HC_ERR_BIN_NO_VALUES, 0);
        return -1;
    }
    short n = binner->getBinsNumber();
    if (n == 0)
        return -1;
    long distinct = static_cast<long>(it->getDistinctCount());
    // Values for the zero bin are taken out of the total here and out of the bucket sums in
    // placeLimits; the two must agree. With 100 values, 20 of them zero, and 4 bins, the targets
    // are 20, 40, 60 and 80.
    if (binner->isBinZero())
        total -= static_cast<long>(it->getZeroCount());
    long rc = 0;
    if (distinct <= n) {
        setErrorCode(0, HC_ERR_BIN_FEW_POINTS, distinct, HC_STRATEGY_EQUIDISTRIBUTED);
        rc = -1;
    }
    double step = static_cast<double>(total) / n;
    std::vector<long> targets(static_cast<size_t>(n));
    // Each target is computed from i rather than by adding up rounded parts, so the rounding does
    // not accumulate: 10 values in 4 bins give 2, 5, 7 and 10.
    for (short i = 1; i <= n; ++i)
        targets[static_cast<size_t>(i - 1)] = static_cast<long>(i * step);
    if (placeLimits(it, binner, total, targets.data(), n, HC_STRATEGY_EQUIDISTRIBUTED) != 0)
        rc = -1;
    return rc;
}

long HCBinStrategy::_genPercentageSplit(HCStatIterator *it, HCBinner *binner, RWCString &parameters)
{
    if (!it || !binner || parameters.isNull())
        return -1;
    std::string work = parameters.str();
    // The parameters list the shares of all bins but the last, which takes the rest: one number
    // means two bins, and each semicolon adds one more. "20;30" makes three bins of 20, 30 and 50
    // percent.
    long n = 2;
    for (char &c : work)
        if (c == ';') {
            ++n;
            c = ' ';
        }
    if (n > HC_BINNER_MAX_BINS) {
        setErrorCode(0, HC_ERR_BIN_ALLOC, n, "double");
        return -1;
    }
    std::vector<double> entries;
    try {
        entries.assign(static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc &) {
        setErrorCode(0, HC_ERR_BIN_ALLOC, n, "double");
        return -1;
    }
    std::istringstream tokens(work);
    std::string token;
    long read = 0;
    while (read < n - 1 && tokens >> token) {
        double v = hc_readDecimal(token.c_str());
        // Shares are stored as running sums, since placeLimits wants cumulative targets: "20;30"
        // becomes 20 and 50.
        entries[static_cast<size_t>(read)] = v + (read > 0 ? entries[static_cast<size_t>(read - 1)] : 0.0);
        ++read;
        // Once the shares reach 100 percent, the bin being read becomes the last one and further
        // numbers are ignored. "60;40;10" starts with n = 4 and ends with two bins.
        if (entries[static_cast<size_t>(read - 1)] >= 100.0) {
            n = read;
            break;
        }
    }
    long total = static_cast<long>(it->totalCount());
    if (total <= 0) {
        setErrorCode(0, HC_ERR_BIN_NO_VALUES, 0);
        return -1;
    }
    long distinct = static_cast<long>(it->getDistinctCount());
    if (binner->isBinZero())
        total -= static_cast<long>(it->getZeroCount());
    long rc = 0;
    if (distinct < n) {
        setErrorCode(0, HC_ERR_BIN_FEW_POINTS, distinct, HC_STRATEGY_PERCENTAGE);
        rc = -1;
    }
    // The parameters decide the number of bins, replacing the one the binner had; this has to
    // happen before placeLimits sets limits up to index n.
    binner->setBinsNumber(static_cast<short>(n));
    std::vector<long> targets(static_cast<size_t>(n));
    // For 200 values the running shares 20 and 50 give the targets 40 and 100. The last entry is
    // not used, because placeLimits sets the final limit to the maximum.
    for (long i = 0; i < n; ++i)
        targets[static_cast<size_t>(i)] = static_cast<long>(entries[static_cast<size_t>(i)] * total / 100);
    if (placeLimits(it, binner, total, targets.data(), static_cast<short>(n), HC_STRATEGY_PERCENTAGE) != 0)
        rc = -1;
    return rc;
}

// ---- nuller ----------------------------------------------------------------------

long HCNuller::setTreatment(HCNullTreatment t)
{
    // Treatment 0 drops the replacement text, and treatment 1 supplies "NULL" only when none is
    // set, so a text chosen earlier survives. Other treatments leave the text alone.
    if (t == 0)
        nullValue_ = RWCString();
    else if (t == 1 && nullValue_.isNull())
        nullValue_ = "NULL";
    treatment_ = t;
    return 0;
}

// out is written only when the input counts as null; otherwise it keeps what the caller had in it.
long HCNuller::nullIt(const RWCString &in, RWCString &out) const
{
    if (isNull(in))
        out = nullValue_;
    return 0;
}

long HCNuller::writeTo(RWpostream &out) const
{
    out << static_cast<short>(treatment_) << nullValue_;
    return out.good() ? 0 : -1;
}

long HCNuller::readFrom(RWpistream &in)
{
    short t = 0;
    in >> t >> nullValue_;
    // Set directly and not through setTreatment, which could replace the text just read.
    treatment_ = t;
    return in.good() ? 0 : -1;
}
