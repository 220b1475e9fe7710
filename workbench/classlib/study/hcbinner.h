/* hcbinner.h - the discretiser of one number field and its null treatment.
 *
 * HCBinner holds n bins between n + 1 limits (limit j with the side a value
 * equal to it belongs to, 0 the bin below, 1 the bin above), a name per
 * bin, a zero bin, the name and parameters of the strategy that placed the
 * limits, and a label scale. The strategies themselves (equidistant,
 * equidistributed, ...) work on field statistics and are installed from
 * above by setStrategyRunner; "Manual" needs none.
 *
 * binIt: a value that is not a number, or lies outside the limits, goes to
 * the last name (limit n's, "n_a" unless set); with the zero bin on, 0 goes
 * to the zero bin's name; otherwise the value goes to bin j when it is not
 * below limit j and below limit j + 1. A bin without a name is named by its
 * number.
 *
 * Stored form: bins (short); per limit j = 0..n: limit (double), side
 * (int), name (text); zero bin flag (int), zero bin name, strategy,
 * parameters (texts), label scale (unsigned short). A count outside
 * 0..HC_BINNER_MAX_BINS fails the stream.
 *
 * HCNuller: treatment 0 leaves empty values empty, 1 replaces them by the
 * null value ("NULL" unless set). Stored form: treatment (short), null
 * value (text).
 */
#ifndef HCBINNER_H
#define HCBINNER_H

#include "hcatom.h"
#include "hcvectors.h"

class HCStatIterator;

#define HC_BINNER_MAX_BINS 32766
#define HC_BINNER_NA "n_a"
#define HC_STRATEGY_MANUAL "Manual"
#define HC_ERR_BIN_INDEX 561
#define HC_ERR_NO_STRATEGY 577

class HCBinner : public HCAtom {
public:
    /* Runs a strategy over field statistics: sets the binner's limits and
     * returns 0, or records its failure on the binner and returns non-zero. */
    typedef long (*StrategyRunner)(HCBinner &binner, HCStatIterator *stats);

    HCBinner();
    unsigned long getAtomType() const override { return HC_ATOM_BINNER; }
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;

    /* n bins, n + 1 limits (names and limits kept where they exist). */
    long setBinsNumber(short n);
    short getBinsNumber() const { return bins_; }
    /* m limits, m - 1 bins. */
    long setLimitsNumber(short m);
    long setLimit(short j, double value);
    long getLimit(short j, double &value, HCLimitIncluded &side) const;
    long setIncluded(short j, HCLimitIncluded side);
    long setBinName(short j, RWCString name);
    long getBinName(short j, RWCString &out) const;
    void setBinZero(int on) { zero_ = on ? 1 : 0; }
    int isBinZero() const { return zero_; }
    void setBinZeroName(RWCString name) { zeroName_ = std::move(name); }
    void setStrategy(RWCString s) { strategy_ = std::move(s); }
    RWCString &getStrategy() { return strategy_; }
    void setStrategyParameters(RWCString p) { parameters_ = std::move(p); }
    RWCString &getStrategyParameters() { return parameters_; }
    /* Limits bin and bin + 1 become low and high (low <= high). */
    long setBinLimits(short bin, double low, double high);
    long runStrategy(HCStatIterator *stats);
    void setLabelScale(unsigned short scale) { scale_ = scale; }
    unsigned short getLabelScale() const { return scale_; }
    long binIt(RWCString value, RWCString &binned) const;
    /* Same number of bins, limits, sides and zero bin. */
    int isCompatible(HCBinner *other) const;

    static void setStrategyRunner(StrategyRunner runner);
    using HCAtom::setErrorCode;

private:
    bool badIndex(short j, unsigned limit, unsigned long place);

    short bins_ = 0;
    HCBinLimitRWGVector limits_;
    int zero_ = 0;
    RWCString zeroName_;
    RWCString strategy_{HC_STRATEGY_MANUAL};
    RWCString parameters_;
    unsigned short scale_ = 0;
};

class HCBinStrategy {
public:
    /* "Manual", "Equidistant", "Equidistributed"; 0. */
    static long getAlgorithms(HCStringArray &out);
};

class HCNuller {
public:
    explicit HCNuller(short treatment = 0) { setTreatment(treatment); }
    long setTreatment(short t);
    short getTreatment() const { return treatment_; }
    const RWCString &getNullValue() const { return nullValue_; }
    long setNullValue(RWCString v)
    {
        nullValue_ = std::move(v);
        return 0;
    }
    /* out becomes the null value when in is empty; 0. */
    long nullIt(const RWCString &in, RWCString &out) const;
    long writeTo(RWpostream &out) const;
    long readFrom(RWpistream &in);

private:
    short treatment_ = 0;
    RWCString nullValue_;
};

#endif
