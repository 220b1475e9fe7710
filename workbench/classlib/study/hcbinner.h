/* hcbinner.h - the discretiser of one number field, the catalogue of
 * binning strategies, and the null treatment of a field.
 *
 * HCBinner holds n bins between n + 1 limits: bin i lies between limit i
 * and limit i + 1 and is named in limit element i (the last element's name
 * is never shown). A limit's side says where a value equal to it belongs:
 * 0 the bin below, 1 the bin above. An optional zero bin takes the value 0
 * out of the other bins. Default bin names are interval labels such as
 * [0,25] and (25,50], their numbers with as many digits as tell the two
 * limits apart (0.0000587 reads 5.87e-05, never 0); a name that does not
 * begin with '[' or '(' is the user's and stays when limits change. The bin state flag is set by changes
 * of strategy, parameters and zero-bin name, cleared by a successful
 * strategy run; it is stored and copied only.
 *
 * binIt: the empty text gives the empty label; a text that is no number
 * passes through unchanged; with the zero bin on, 0 gives the zero-bin
 * name; otherwise the first limit the value is below (limit > x, or equal
 * with side 0) selects the bin, values outside the limits going to the
 * first or the last bin. Without limits the label is the value text.
 *
 * Stored form (portable stream; no HCAtom part): zero bin (int), zero-bin
 * name, strategy, parameters (texts), bin state (int), reserved (long),
 * limit count (unsigned long), per limit value (double), side (short),
 * name (text), label scale (unsigned short). A count above
 * HC_BINNER_MAX_BINS + 1 or a short record fails the stream and leaves
 * the binner as it was.
 *
 * HCBinStrategy computes limits from the field's statistics (an
 * HCStatIterator over the raw numeric view): "Manual" keeps them,
 * "Equidistant" spaces them evenly between minimum and maximum,
 * "Equidistributed" puts about the same count in every bin and "Percentage
 * Split" follows cumulative percentages such as "10;20;30". Counts go
 * bucket by bucket, so a bin may hold more than its share: beyond 5% of
 * the total this is error 599, and fewer points than bins is 598; both
 * still set every limit and answer -1.
 *
 * HCNuller: treatment 0 leaves empty values empty, 1 replaces them by the
 * null value ("NULL" unless set). Stored form: treatment (short), null
 * value (text).
 *
 * Errors (place, code, detail, text):
 *   0 561 159 "index"     a limit or bin index outside the table
 *   0 561 159 "#bin"      a strategy run on a binner with no bin
 *   0 561 160             a strategy run without binner, iterator or name
 *   0 562 n "double"      the percentage table cannot be made
 *   0 597 0 strategy      the statistics cannot be read as numbers
 *   0 598 points strategy fewer points than bins
 *   0 599 bin strategy    a bin over its target by more than 5%
 *   0 600 0               no values
 *   0 94 95               the optimal binner (not available)
 */
#ifndef HCBINNER_H
#define HCBINNER_H

#include "hcatom.h"
#include "hcvectors.h"

class HCStatIterator;

#define HC_BINNER_MAX_BINS 32766
#define HC_BINNER_NA "n_a"
#define HC_STRATEGY_MANUAL "Manual"
#define HC_STRATEGY_EQUIDISTANT "Equidistant"
#define HC_STRATEGY_EQUIDISTRIBUTED "Equidistributed"
#define HC_STRATEGY_PERCENTAGE "Percentage Split"
#define HC_BIN_ZERO_NAME "zero"
#define HC_ERR_BIN_INDEX 561
#define HC_ERR_NO_STRATEGY 577
#define HC_ERR_BIN_ALLOC 562
#define HC_ERR_BIN_NOT_NUMERIC 597
#define HC_ERR_BIN_FEW_POINTS 598
#define HC_ERR_BIN_SKEWED 599
#define HC_ERR_BIN_NO_VALUES 600

class HCBinner : public HCAtom {
public:
    HCBinner();
    /* Copies every field; the copy starts without an error record. */
    HCBinner(const HCBinner &other);
    HCBinner &operator=(const HCBinner &other);
    unsigned long getAtomType() const override { return HC_ATOM_BINNER; }
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;

    long binIt(const RWCString &value, RWCString &label) const;
    static void formatLabel(RWCString &out, double lo, double hi, int loIncluded, int hiIncluded,
                            unsigned short scale);

    long setLimitsNumber(short n);
    long setBinsNumber(short n);
    short getBinsNumber() const;
    long setLimit(short i, double v);
    long setLimit(short i, double v, HCLimitIncluded side);
    long setIncluded(short i, HCLimitIncluded side);
    long setBinLimits(short bin, double lo, double hi);
    long getLimit(short i, double &v, HCLimitIncluded &side);
    long getLimitAsString(short i, RWCString &text);
    long getBinLimits(short bin, double &lo, double &hi);
    long setBinName(short i, RWCString name);
    long getBinName(short i, RWCString &name);
    long setBinZero(int on)
    {
        zero_ = on;
        return 0;
    }
    int isBinZero() const { return zero_; }
    long setBinZeroName(RWCString name);
    long getBinZeroName(RWCString &out) const
    {
        out = zeroName_;
        return 0;
    }
    long setStrategy(RWCString s);
    RWCString &getStrategy() { return strategy_; }
    long setStrategyParameters(RWCString p);
    RWCString &getStrategyParameters() { return parameters_; }
    void setLabelScale(unsigned short scale) { scale_ = scale; }
    unsigned short getLabelScale() const { return scale_; }
    int getBinState() const { return binState_; }
    long setDefaultNames();
    long setDefaultBinName(short bin);
    /* Computes the limits with the selected strategy; its result. */
    long runStrategy(HCStatIterator *it);
    int isCompatible(HCBinner *other) const;

    using HCAtom::setErrorCode;

private:
    /* 1 with (0, 561, 159, "index") recorded when i is not below limit. */
    bool badIndex(long i, long limit);
    void copyFrom(const HCBinner &o);

    int zero_ = 0;
    RWCString zeroName_{HC_BIN_ZERO_NAME};
    HCBinLimitRWGVector limits_;
    RWCString strategy_{HC_STRATEGY_MANUAL};
    RWCString parameters_;
    long reserved_ = -1;
    int binState_ = 0;
    unsigned short scale_ = 0;
};

class HCBinStrategy : public HCAtom {
public:
    HCBinStrategy();
    unsigned long getAtomType() const override { return HC_ATOM_BIN_STRATEGY; }
    /* The catalogue is never stored. */
    long writeTo(RWpostream &) override { return 0; }
    long readFrom(RWpistream &) override { return 0; }
    /* The four names; 0. */
    long getAlgorithms(HCStringArray &out) const;
    /* Runs one algorithm: 0, 2 for an unknown name, or -1 / the view's
     * failure with the cause recorded. */
    long doIt(HCBinner *binner, RWCString algorithm, HCStatIterator *it, RWCString parameters,
              void *unused);

protected:
    long _genEquidistantBinner(HCStatIterator *it, HCBinner *binner);
    long _genEquidistributedBinner(HCStatIterator *it, HCBinner *binner);
    long _genPercentageSplit(HCStatIterator *it, HCBinner *binner, RWCString &parameters);
    long _genOptimalBinner(HCStatIterator *it, HCBinner *binner);

private:
    /* Walks the buckets, placing limit i where the running count reaches
     * targets[i - 1]; limits the walk does not reach get the maximum. */
    long placeLimits(HCStatIterator *it, HCBinner *binner, long total, const long *targets,
                     short bins, const char *name);

    HCStringArray names_;
};

typedef int HCNullTreatment;
/* The null treatments: 0 none; 1 an empty value becomes the null value (the
 * "Missing values are" text filled by hand); HC_NULL_MARKER (number fields
 * the type guess made) the null value is the marker the data holds for a
 * missing number, so it and an empty value both stay missing. */
#define HC_NULL_MARKER 2

class HCNuller {
public:
    explicit HCNuller(HCNullTreatment treatment = 0) { setTreatment(treatment); }
    virtual ~HCNuller() = default;
    HCNuller(const HCNuller &) = default;
    HCNuller &operator=(const HCNuller &) = default;
    long setTreatment(HCNullTreatment t);
    HCNullTreatment getTreatment() const { return treatment_; }
    const RWCString &getNullValue() const { return nullValue_; }
    long setNullValue(RWCString v)
    {
        nullValue_ = std::move(v);
        return 0;
    }
    bool isNull(const RWCString &text) const { return text.isNull(); }
    /* out becomes the null value when in is empty; 0. */
    long nullIt(const RWCString &in, RWCString &out) const;
    virtual long writeTo(RWpostream &out) const;
    virtual long readFrom(RWpistream &in);

private:
    HCNullTreatment treatment_ = 0;
    RWCString nullValue_;
};

#endif
