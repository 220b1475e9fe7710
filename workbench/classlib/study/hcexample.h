/* hcexample.h - a row on the logical side, and the helpers of a logical
 * data source that shape rows and samples.
 *
 * HCExample is an ordered list of values (hcvectors.h), each tagged with
 * the topic field it belongs to; HCRow2Ex turns a source row into an
 * example and back through a column-to-field mapping (entry i: the field id
 * of source column i). HCSampleArray holds the sample ratios of a logical
 * source, HCRandomGenerator the bucket generator of its iterators.
 *
 * A new sample array holds one ratio, 1.0: every draw falls into bucket 0.
 * Ratios that sum to less than 1 leave the draws above the sum in no bucket
 * (index -1); checkSum refuses only a sum above 1.
 *
 * Stored form of a sample array: count (unsigned long), then each ratio
 * (double); a reader reserves at most HC_READ_RESERVE_MAX up front.
 */
#ifndef HCEXAMPLE_H
#define HCEXAMPLE_H

#include "hcvectors.h"

#include <cstdint>

class HCExample {
public:
    HCExample() = default;

    /* Bounds-checked: RWBoundsErr at or beyond length(). */
    HCValue &operator[](unsigned i) { return values_[i]; }
    HCValue operator[](unsigned i) const { return values_[i]; }
    /* Value i where it lies (bounds-checked as operator[]). */
    const HCValue &valueAt(unsigned i) const { return values_[i]; }
    void add(const HCValue &v) { values_.insert(v); }
    void append(const HCValue &v) { values_.insert(v); }
    unsigned length() const { return values_.entries(); }
    long getFieldId(unsigned i) const { return values_[i].fieldId; }
    /* No values; the storage stays. */
    void clear() { values_.clear(); }
    /* Keeps the first n values. */
    void truncate(unsigned n)
    {
        while (values_.entries() > n)
            values_.pop();
    }
    unsigned capacity() const { return values_.capacity(); }

private:
    HCValueRWGOrderedVector values_;
};

class HCRow2Ex {
public:
    void defineMapping(HCINT32Array mapping) { mapping_ = std::move(mapping); }
    void getMapping(HCINT32Array &out) const;
    /* Value i of ex: field mapping[i], cell i of row (empty past its end),
     * empty binned text; ex grows to the mapping's length first. 0. */
    long row2ex(const HCStringArray &row, HCExample &ex) const;
    /* Cell i: the text of the next value of ex for field mapping[i],
     * searched from after the previous match and wrapping round; empty
     * when none. 0. */
    long ex2row(const HCExample &ex, HCStringArray &row) const;

private:
    HCINT32Array mapping_{0};
};

class HCSampleArray {
public:
    HCSampleArray() { ratios_.insert(1.0); }
    HCSampleArray(const HCSampleArray &) = default;
    HCSampleArray &operator=(const HCSampleArray &) = default;
    virtual ~HCSampleArray() = default;
    virtual long writeTo(RWpostream &out) const;
    virtual long readFrom(RWpistream &in);

    /* First position whose running sum of ratios reaches r; -1 when r
     * exceeds the sum. */
    long index(double r) const;
    /* Bounds-checked (RWBoundsErr). */
    double getRatio(long i) const { return ratios_[static_cast<unsigned>(i)]; }
    void add(double r) { ratios_.insert(r); }
    void setAt(long i, double r) { ratios_[static_cast<unsigned>(i)] = r; }
    void removeAt(long i) { ratios_.removeAt(static_cast<unsigned>(i)); }
    unsigned length() const { return ratios_.entries(); }
    unsigned entries() const { return ratios_.entries(); }
    /* No ratios: every draw is then in no bucket. */
    void clear() { ratios_.clear(); }
    /* 1 when the ratios sum to at most 1. */
    int checkSum() const;

private:
    doubleRWGOrderedVector ratios_{64};
};

class HCRandomGenerator {
public:
    explicit HCRandomGenerator(int32_t seed = 0) : state_(seed) {}
    void setSeed(int32_t seed) { state_ = seed; }
    /* state := (state * 8121 + 28411) mod 134456 in wrapping 32-bit
     * arithmetic, the remainder taking the dividend's sign; state /
     * 134456.0. */
    double nextUniform();
    int32_t getState() const { return state_; }

private:
    int32_t state_;
};

#endif
