// Bins of a number field, their stored form, and the null treatment.
#include "hcbinner.h"

#include "hcdsr.h"

#include <cstdlib>
#include <string>

namespace {
HCBinner::StrategyRunner g_runner = nullptr;
}

HCBinner::HCBinner() { setBinsNumber(1); }

void HCBinner::setStrategyRunner(StrategyRunner runner) { g_runner = runner; }

bool HCBinner::badIndex(short j, unsigned limit, unsigned long place)
{
    if (j >= 0 && static_cast<unsigned>(j) < limit)
        return false;
    setErrorCode(place, HC_ERR_BIN_INDEX, j);
    return true;
}

long HCBinner::setBinsNumber(short n)
{
    if (n < 1 || n > HC_BINNER_MAX_BINS) {
        setErrorCode(1, HC_ERR_BIN_INDEX, n);
        return -1;
    }
    unsigned old = limits_.length();
    limits_.reshape(static_cast<unsigned>(n) + 1);
    for (unsigned j = old; j < limits_.length(); ++j)
        limits_(j) = HCBinLimit();
    if (old != limits_.length() && limits_(static_cast<unsigned>(n)).name.isNull())
        limits_(static_cast<unsigned>(n)).name = HC_BINNER_NA;
    if (old > 0 && old - 1 < static_cast<unsigned>(n) && limits_(old - 1).name == HC_BINNER_NA)
        limits_(old - 1).name = RWCString(); // that limit now starts an ordinary bin
    bins_ = n;
    return 0;
}

long HCBinner::setLimitsNumber(short m)
{
    if (m < 2 || m - 1 > HC_BINNER_MAX_BINS) {
        setErrorCode(2, HC_ERR_BIN_INDEX, m);
        return -1;
    }
    return setBinsNumber(static_cast<short>(m - 1));
}

long HCBinner::setLimit(short j, double value)
{
    if (badIndex(j, limits_.length(), 3))
        return -1;
    limits_(static_cast<unsigned>(j)).limit = value;
    return 0;
}

long HCBinner::getLimit(short j, double &value, HCLimitIncluded &side) const
{
    if (j < 0 || static_cast<unsigned>(j) >= limits_.length())
        return -1;
    value = limits_(static_cast<unsigned>(j)).limit;
    side = limits_(static_cast<unsigned>(j)).side;
    return 0;
}

long HCBinner::setIncluded(short j, HCLimitIncluded side)
{
    if (badIndex(j, limits_.length(), 4))
        return -1;
    limits_(static_cast<unsigned>(j)).side = side ? 1 : 0;
    return 0;
}

long HCBinner::setBinName(short j, RWCString name)
{
    if (badIndex(j, static_cast<unsigned>(bins_), 5))
        return -1;
    limits_(static_cast<unsigned>(j)).name = std::move(name);
    return 0;
}

long HCBinner::getBinName(short j, RWCString &out) const
{
    if (j < 0 || static_cast<unsigned>(j) >= limits_.length())
        return -1;
    out = limits_(static_cast<unsigned>(j)).name;
    return 0;
}

long HCBinner::setBinLimits(short bin, double low, double high)
{
    if (badIndex(bin, static_cast<unsigned>(bins_), 6) || low > high)
        return -1;
    limits_(static_cast<unsigned>(bin)).limit = low;
    limits_(static_cast<unsigned>(bin) + 1).limit = high;
    return 0;
}

long HCBinner::runStrategy(HCStatIterator *stats)
{
    if (strategy_ == HC_STRATEGY_MANUAL)
        return 0;
    if (!g_runner) {
        setErrorCode(7, HC_ERR_NO_STRATEGY, 0, strategy_.data());
        return -1;
    }
    return g_runner(*this, stats);
}

long HCBinner::binIt(RWCString value, RWCString &binned) const
{
    unsigned n = static_cast<unsigned>(bins_);
    RWCString na = limits_(n).name.isNull() ? RWCString(HC_BINNER_NA) : limits_(n).name;
    const char *t = value.data();
    char *end = nullptr;
    double v = strtod(t, &end);
    if (value.isNull() || !isNumerical(t) || end == t) {
        binned = na;
        return 0;
    }
    if (zero_ && v == 0.0) {
        binned = zeroName_;
        return 0;
    }
    if (v < limits_(0).limit || v > limits_(n).limit) {
        binned = na;
        return 0;
    }
    for (unsigned j = 0; j < n; ++j) {
        bool aboveLow = j == 0 || !limits_(j).isBelow(v);
        bool belowHigh = j + 1 == n || limits_(j + 1).isBelow(v);
        if (aboveLow && belowHigh) {
            binned = limits_(j).name.isNull() ? RWCString(std::to_string(j)) : limits_(j).name;
            return 0;
        }
    }
    binned = na;
    return 0;
}

int HCBinner::isCompatible(HCBinner *o) const
{
    if (!o || o->bins_ != bins_ || o->zero_ != zero_)
        return 0;
    for (unsigned j = 0; j < limits_.length(); ++j)
        if (limits_(j).limit != o->limits_(j).limit || limits_(j).side != o->limits_(j).side)
            return 0;
    return 1;
}

long HCBinner::writeTo(RWpostream &out)
{
    out << bins_;
    for (unsigned j = 0; j < limits_.length(); ++j)
        out << limits_(j).limit << static_cast<int>(limits_(j).side) << limits_(j).name;
    out << zero_ << zeroName_ << strategy_ << parameters_ << scale_;
    return out.good() ? 0 : -1;
}

long HCBinner::readFrom(RWpistream &in)
{
    short n = 0;
    in >> n;
    if (!in.good() || n < 1 || n > HC_BINNER_MAX_BINS) {
        in.setFailed();
        return -1;
    }
    HCBinLimitRWGVector limits(static_cast<unsigned>(n) + 1);
    for (unsigned j = 0; j < limits.length() && in.good(); ++j) {
        int side = 0;
        in >> limits(j).limit >> side >> limits(j).name;
        limits(j).side = side ? 1 : 0;
    }
    in >> zero_ >> zeroName_ >> strategy_ >> parameters_ >> scale_;
    if (!in.good())
        return -1;
    bins_ = n;
    limits_ = std::move(limits);
    return 0;
}

long HCBinStrategy::getAlgorithms(HCStringArray &out)
{
    static const char *const names[] = {HC_STRATEGY_MANUAL, "Equidistant", "Equidistributed"};
    out.reshape(3);
    for (unsigned i = 0; i < 3; ++i)
        out(i) = names[i];
    return 0;
}

long HCNuller::setTreatment(short t)
{
    treatment_ = t;
    if (t == 0)
        nullValue_ = RWCString();
    else if (t == 1 && nullValue_.isNull())
        nullValue_ = "NULL";
    return 0;
}

long HCNuller::nullIt(const RWCString &in, RWCString &out) const
{
    if (in.isNull())
        out = nullValue_;
    return 0;
}

long HCNuller::writeTo(RWpostream &out) const
{
    out << treatment_ << nullValue_;
    return out.good() ? 0 : -1;
}

long HCNuller::readFrom(RWpistream &in)
{
    in >> treatment_ >> nullValue_;
    return in.good() ? 0 : -1;
}
