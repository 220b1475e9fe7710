/* hcfieldacc.h - the value distribution of one field, split by output bin.
 *
 * A field accountant keeps one HCHistogram per output bin (hcvectors.h):
 * a counter per point of the distribution and the nulls, zeros and others
 * totals. It does not know the field or the output field; its accountant
 * (hcaccountant.h) feeds it one value text at a time.
 *
 *   HCStringFieldAccountant   a point is a distinct text (at most 512, or
 *                             128 in string-for-numeric mode); further new
 *                             texts count as others. In string-for-numeric
 *                             mode it grows a numeric view of the same
 *                             values (getNumericAccountant) once its table
 *                             is full or a reader asks for it; a number
 *                             that finds the table full is then counted by
 *                             that view alone (it is no "other" value), and
 *                             holdsEveryValue says the texts miss some.
 *   HCNumericFieldAccountant  a point is a bucket (key - width, key] on a
 *                             grid of the width from the origin; the key
 *                             is the bucket's upper end. At 512 buckets the
 *                             width grows (0.001, 0.002, 0.01, 0.02, 0.1,
 *                             ...) and buckets that fall together merge, so
 *                             the bucket count stays bounded. A view built
 *                             from texts starts as fine as their finest
 *                             decimal place (0.00587: 0.00001; 1e-7: 1e-7),
 *                             never coarser than 0.001, and takes over the
 *                             nulls counted so far. Keys are kept
 *                             unique and looked up through an index; buckets
 *                             made since the last widening stand at the end
 *                             until sortValues or a widening sorts them.
 *
 * Stored forms (portable stream):
 *   base part  capacity (unsigned long), the histogram list (hcvectors.h)
 *   numeric    base part, 0 (unsigned long), buckets (unsigned long),
 *              origin, width (double), output bins (unsigned long), per
 *              output bin minimum and maximum (double), key count (unsigned
 *              long, the buckets), the keys (double)
 *   string     base part, the distinct texts (string vector), string-for-
 *              numeric flag (short), int 1 and the numeric record, or 0
 *              (a numeric view beside a flag of 0 is read too: earlier
 *              versions wrote one for a field whose type had changed)
 * A reader takes a record only when it is whole and consistent (as many
 * counters as points in every histogram, as many keys as buckets, a
 * capacity of 4 to HC_FA_MAX_CAPACITY, a finite positive width, distinct
 * keys and texts, a numeric view with the same output bins); otherwise
 * error (0, 607, 0) and -1, the accountant left empty.
 *
 * Errors (place, code, detail, text):
 *   0 607 0                    a corrupt or short record
 *   1 561 159 "bucketIndex = %ld, m_buckets = %ld"  limits beyond the last
 *                              bucket
 *   2 574 0                    numeric minimum/maximum without values
 *   1 574 0                    string minimum/maximum without texts
 *   1 577 567 "m_isStringForNumeric"  string minimum/maximum outside
 *                              string-for-numeric mode
 */
#ifndef HCFIELDACC_H
#define HCFIELDACC_H

#include "hcatom.h"
#include "hcdsr.h"
#include "hcvectors.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#define HC_ATOM_FIELD_ACCOUNTANT 0x310
#define HC_FA_CAPACITY 512ul
#define HC_FA_NUMERIC_TEXTS 128ul
#define HC_FA_MAX_CAPACITY 65536ul
// The finest grid and the most decimals a scale gives.
#define HC_FA_MAX_DECIMALS 17
#define HC_ERR_NO_VALUES 574
#define HC_DETAIL_BAD_INDEX 159
#define HC_ERR_FA_INDEX 561

class HCFieldAccountant : public HCAtom {
public:
    HCFieldAccountant();
    ~HCFieldAccountant() override;
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    unsigned long getAtomType() const override { return HC_ATOM_FIELD_ACCOUNTANT; }

    /* Appends a histogram of zero counters; the new output bin's index. */
    virtual unsigned long addOutputBin() = 0;
    virtual unsigned long getOutputBinCount() const = 0;
    virtual unsigned long getNumberOfValues() const = 0;
    virtual unsigned long getNumberOfPoints() const = 0;
    virtual int reservePoints(unsigned long n) = 0;
    /* Note the order: the largest first. 0, or -1 with the error recorded. */
    virtual long getMinMax(double &max, double &min) = 0;
    virtual unsigned short getScale() = 0;
    virtual void forgetEverything() = 0;
    /* Counts the value text weight times in the output bin; 0 or -1. */
    virtual long addValue(const RWCString &value, unsigned long outputBin, long weight) = 0;
    /* 0 text order, 1 numeric order; 0, or -1. */
    virtual long sortValues(int fieldType) = 0;
    virtual unsigned long getCount(unsigned long point, unsigned long outputBin) const = 0;
    virtual unsigned long getNullCount(unsigned long outputBin) const;
    virtual unsigned long getOthersCount(unsigned long outputBin) const;
    virtual unsigned long getZeroCount(unsigned long outputBin) const;
    virtual RWCString getValue(unsigned long point) const = 0;
    /* The limits (lo, hi] of a point; ownWidth 0 takes lo from the
     * previous point. 0, or -1. */
    virtual long getBucketLimits(unsigned long point, double &lo, double &hi, int ownWidth) = 0;
    virtual int isNumeric() const = 0;
    virtual int isStringForNumeric() const = 0;
    virtual void setStringForNumeric(int flag) = 0;

    unsigned long getCapacity() const { return capacity_; }
    const HCHistogramArray &getHistograms() const { return histograms_; }

protected:
    friend class HCStringFieldAccountant;
    /* Records (0, 607, 0) and answers -1. */
    long corrupt();
    /* Adds a zero counter at the end of every histogram. */
    void appendPointCounters();
    /* Counter i of every histogram becomes the old counter order[i]. */
    void permuteCounters(const std::vector<unsigned> &order);

    unsigned long capacity_ = HC_FA_CAPACITY;
    HCHistogramArray histograms_{64};
};

class HCNumericFieldAccountant : public HCFieldAccountant {
public:
    HCNumericFieldAccountant();
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;

    unsigned long addOutputBin() override;
    unsigned long getOutputBinCount() const override { return histograms_.entries(); }
    unsigned long getNumberOfValues() const override { return 0; }
    unsigned long getNumberOfPoints() const override { return buckets_; }
    int reservePoints(unsigned long n) override;
    long getMinMax(double &max, double &min) override;
    unsigned short getScale() override;
    void forgetEverything() override;
    long addValue(const RWCString &value, unsigned long outputBin, long weight) override;
    /* Sorts the buckets by key whatever the type; 0. */
    long sortValues(int fieldType) override;
    unsigned long getCount(unsigned long point, unsigned long outputBin) const override;
    unsigned long getZeroCount(unsigned long outputBin) const override;
    RWCString getValue(unsigned long) const override { return RWCString(); }
    long getBucketLimits(unsigned long point, double &lo, double &hi, int ownWidth) override;
    int isNumeric() const override { return 1; }
    int isStringForNumeric() const override { return 0; }
    void setStringForNumeric(int) override {}

    /* Rebuilt from the texts and counts of a string accountant (no
     * widening); 0, or -1 for null or a string accountant without output
     * bins. */
    long initFrom(const HCFieldAccountant *s);

    double getWidth() const { return width_; }
    double getOrigin() const { return origin_; }
    /* The key of bucket point (its upper end); 0.0 beyond the last. */
    double getKey(unsigned long point) const;
    /* The bucket key of x for the current origin and width. */
    double keyOf(double x) const { return keyFor(x, width_); }

private:
    double keyFor(double x, double width) const;
    /* The first width of a view built from the texts of s: one unit of
     * their finest decimal place, at most 0.001. */
    static double startWidth(const HCFieldAccountant &s);
    /* The next width of the sequence 0.001, 0.002, 0.01, ... */
    static double widened(double width);
    /* Index of the bucket with this key, or -1. */
    long findBucket(double key) const;
    void appendBucket(double key);
    /* Widens until buckets merge or the key meets a bucket, then sorts
     * and merges. */
    void widenAndMerge(double x);
    /* Sorts buckets by key (counters move along) and rebuilds the index. */
    void sortBuckets();
    void rebuildIndex();
    void takeMinMax(unsigned long outputBin, double x);

    unsigned long buckets_ = 0;
    double origin_ = 0.0;
    double width_;
    HCDoubleArray minima_{64};
    HCDoubleArray maxima_{64};
    HCDoubleArray keys_{64};
    std::unordered_map<double, unsigned long> index_;
};

class HCStringFieldAccountant : public HCFieldAccountant {
public:
    HCStringFieldAccountant();
    ~HCStringFieldAccountant() override;
    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;

    unsigned long addOutputBin() override;
    unsigned long getOutputBinCount() const override { return histograms_.entries(); }
    unsigned long getNumberOfValues() const override { return texts_.length(); }
    unsigned long getNumberOfPoints() const override;
    int reservePoints(unsigned long) override { return 0; }
    long getMinMax(double &max, double &min) override;
    unsigned short getScale() override;
    void forgetEverything() override;
    long addValue(const RWCString &value, unsigned long outputBin, long weight) override;
    long sortValues(int fieldType) override;
    unsigned long getCount(unsigned long point, unsigned long outputBin) const override;
    RWCString getValue(unsigned long point) const override;
    long getBucketLimits(unsigned long point, double &lo, double &hi, int ownWidth) override;
    int isNumeric() const override { return 0; }
    int isStringForNumeric() const override { return stringForNumeric_; }
    void setStringForNumeric(int flag) override;

    /* The numeric view, made from the texts when missing, its buckets
     * sorted; null when it cannot be made. It stays owned here. */
    HCNumericFieldAccountant *getNumericAccountant();
    /* 0 when some number found the text table full: the texts then miss
     * values the numeric view counts, and only that view shows them all. */
    int holdsEveryValue() const;
    /* The numeric view when it exists, without making it. */
    HCNumericFieldAccountant *peekNumericAccountant() const { return numeric_.get(); }
    /* Recounts the values held into the mode of a field of the other type
     * (flag 1: a number field's, 0: a string field's), when the mode
     * differs or a string field's accountant holds a numeric view. Values
     * the texts do not hold (the others, and the numbers only the numeric
     * view counted) stay counted as others. 0, or -1 (left as it was). */
    long convertTo(int stringForNumeric);

private:
    void rebuildIndex();

    int stringForNumeric_ = 0;
    std::unique_ptr<HCNumericFieldAccountant> numeric_;
    HCStringSet texts_;
    std::unordered_map<std::string, unsigned long> index_;
};

#endif
