/* hcstatiter.h - a cursor over the value distribution of one field.
 *
 * HCStatIterator reads the statistics an accountant (hcaccountant.h) holds
 * for one field, for one output value or summed over all of them (an empty
 * or unknown output value). It answers totals, walks the distribution step
 * by step with a label and a count, and shows it either raw (distinct texts
 * or numeric buckets) or through the field's binner (one step per bin, the
 * counts of buckets a bin limit cuts interpolated and flagged approximate).
 * beNumeric / beString switch between the string accountant of a number
 * field and its numeric view. Once some number found the string
 * accountant's text table full, its texts no longer show every value: the
 * iterator then binds to the numeric view and beString keeps it there.
 *
 * The iterator binds lazily: every setter makes it unready, and the next
 * query binds again (finding the accountant of the field in the study when
 * none is set, then its field accountant, sorting the points and choosing
 * the number of steps). It owns nothing it points to.
 *
 * A string step is a distinct text, except for a number field with a
 * numeric view, a binner and more texts than the setting "GroupThreshold"
 * (default 20): then the steps are buckets labelled [lo,hi] / (lo,hi].
 */
#ifndef HCSTATITER_H
#define HCSTATITER_H

#include "hcvectors.h"

class HCStudyManager;
class HCLogicalDataSource;
class HCField;
class HCAccountant;
class HCFieldAccountant;
class HCBinner;

#define HC_GROUP_THRESHOLD 20

class HCStatIterator {
public:
    HCStatIterator();
    HCStatIterator(HCField *field, HCStudyManager *study);
    HCStatIterator(const HCStatIterator &) = default;
    HCStatIterator &operator=(const HCStatIterator &) = default;
    ~HCStatIterator();
    void initialize();

    /* A new field or accountant also drops the field accountant bound
     * before, so the next query binds to the right one. */
    void setField(HCField *field);
    void setStudy(HCStudyManager *study);
    void setLDS(HCLogicalDataSource *lds);
    void setOutputField(HCField *field);
    void setAccountant(HCAccountant *accountant);
    void setFieldAccountant(HCFieldAccountant *fa);
    void setOutputValue(RWCString value);
    /* -1 without a study; else the topic's look-up result. */
    long setOutputFieldID(long id);

    HCField *getField() const { return field_; }
    HCLogicalDataSource *getLDS() const { return lds_; }
    HCField *getOutputField() const { return outputField_; }
    const RWCString &getOutputValue() const { return outputValue_; }
    int isBeforeBinning() const { return before_; }
    long getExactThreshold() const { return threshold_; }
    HCFieldAccountant *getFieldAccountant() const { return fa_; }

    /* The input source of the statistics job that fills the accountant;
     * 0, 2 when there is none, -1 without a study. */
    long findLDS();
    /* Binds everything; 1 when ready, else 0. */
    int getReadyToStart(int unused);
    void reset();
    /* The next step; 1, or 0 at the end or when it cannot bind. */
    int getNext(RWCString &label, long &count, int &approximate);
    int atEnd();
    long totalNumberOfPoints();
    unsigned long getDistinctCount();
    unsigned long totalCount();
    unsigned long getNullCount();
    unsigned long getZeroCount();
    unsigned long getOthersCount();
    double getMin();
    double getMax();
    /* Note the order: the smallest first. 0, or -1. */
    long getMinMax(double &min, double &max);
    int getBucketLimits(double &lo, double &hi);
    int getNextBucket(long &count, double &lo, double &hi);
    /* Values between A and B, starting at the point in cursor and leaving
     * it where the next interval starts. */
    long getCountInterval(double a, double b, HCLimitIncluded sideA, HCLimitIncluded sideB, long &cursor,
                          int &approximate);
    long getAllOutputValues(HCStringArray &out);
    long beNumeric();
    long beString();
    void setBeforeBinning(int before, int switchView);

protected:
    long getCount(long point);
    void changed() { ready_ = 0; }

private:
    bool bound();
    /* A total of the output bin, or summed over all. */
    unsigned long sumTotal(unsigned long (HCFieldAccountant::*total)(unsigned long) const);

    HCStudyManager *study_ = nullptr;
    HCLogicalDataSource *lds_ = nullptr;
    HCField *field_ = nullptr;
    HCField *outputField_ = nullptr;
    int before_ = 0;
    RWCString outputValue_;
    HCAccountant *accountant_ = nullptr;
    HCFieldAccountant *fa_ = nullptr;
    HCFieldAccountant *saved_ = nullptr;
    long cursor_ = 0;
    long intervalCursor_ = 0;
    long outputBin_ = -1;
    long outputBins_ = 0;
    long points_ = 0;
    HCBinner *binner_ = nullptr;
    int ready_ = 0;
    int zeroBin_ = 0;
    unsigned short scale_ = 0;
    long threshold_ = HC_GROUP_THRESHOLD;
};

#endif
