// The statistics iterator: binding, totals, the raw and binned walks.
#include "hcstatiter.h"

#include "hcaccountant.h"
#include "hcbinner.h"
#include "hcfield.h"
#include "hcjob.h"
#include "hcsettings.h"
#include "hcstudy.h"

HCStatIterator::HCStatIterator() { initialize(); }

// The field's scale is the starting number of decimals for labels; getReadyToStart may raise it to
// the accountant's scale in the raw view, but does not lower it.
HCStatIterator::HCStatIterator(HCField *field, HCStudyManager *study)
{
    initialize();
    field_ = field;
    study_ = study;
    if (field)
        scale_ = static_cast<unsigned short>(field->getScale());
}

HCStatIterator::~HCStatIterator() { initialize(); }

// Step counts, output bin, threshold and cursors are not touched here: with ready_ at 0 the next
// query binds again and sets them before use.
void HCStatIterator::initialize()
{
    study_ = nullptr;
    lds_ = nullptr;
    field_ = nullptr;
    outputField_ = nullptr;
    before_ = 0;
    outputValue_ = RWCString();
    accountant_ = nullptr;
    fa_ = nullptr;
    saved_ = nullptr;
    binner_ = nullptr;
    ready_ = 0;
    scale_ = 0;
}

// saved_ goes together with fa_ because it is the string accountant of the same field; keeping it
// would let beString go back to another field's texts. Setting the same field again keeps both but
// still forces a new bind.
void HCStatIterator::setField(HCField *field)
{
    if (field != field_) {
        fa_ = nullptr;
        saved_ = nullptr;
    }
    field_ = field;
    changed();
}

void HCStatIterator::setStudy(HCStudyManager *study)
{
    study_ = study;
    changed();
}

void HCStatIterator::setLDS(HCLogicalDataSource *lds)
{
    lds_ = lds;
    changed();
}

void HCStatIterator::setOutputField(HCField *field)
{
    outputField_ = field;
    changed();
}

void HCStatIterator::setAccountant(HCAccountant *accountant)
{
    if (accountant != accountant_) {
        fa_ = nullptr;
        saved_ = nullptr;
    }
    accountant_ = accountant;
    changed();
}

// The caller's choice is kept by the next bind, which looks for a field accountant only while fa_
// is null.
void HCStatIterator::setFieldAccountant(HCFieldAccountant *fa)
{
    fa_ = fa;
    saved_ = nullptr;
    changed();
}

void HCStatIterator::setOutputValue(RWCString value)
{
    outputValue_ = std::move(value);
    changed();
}

// The iterator becomes unready before the look-up, so a failed look-up also restarts a walk in
// progress. The topic puts the field it finds straight into outputField_.
long HCStatIterator::setOutputFieldID(long id)
{
    if (!study_)
        return -1;
    changed();
    HCTopic *topic = study_->getTopic();
    if (!topic)
        return -1;
    return topic->getField(id, outputField_);
}

// Table 1 of the study holds the jobs. Empty slots and other kinds of job are skipped, which is
// what makes the cast below valid; the first statistics job that fills this accountant wins.
long HCStatIterator::findLDS()
{
    if (!study_)
        return -1;
    for (unsigned slot = 0; slot < study_->tableLength(1); ++slot) {
        HCObject *o = study_->getObject(static_cast<long>(slot), 1);
        if (!o || o->getObjectType() != HC_TYPE_JOB_ACCOUNTANT)
            continue;
        auto *job = static_cast<HCJobAccountant *>(o);
        if (job->getAccountant() != accountant_)
            continue;
        lds_ = job->getInputLDS();
        changed();
        return 0;
    }
    return HC_END;
}

// The order matters: the accountant is needed to find the field accountant, the view must be
// settled before its points are sorted, and the points must be sorted before they are counted or
// walked by index. Any missing link returns 0 and leaves ready_ unset, so the next query tries
// again.
int HCStatIterator::getReadyToStart(int)
{
    if (!study_ || !field_)
        return 0;
    // The default is put back first, so a bind without settings does not keep the threshold of an
    // earlier bind.
    threshold_ = HC_GROUP_THRESHOLD;
    if (HCAppSettings *settings = study_->getDefaultSettings())
        threshold_ = settings->getIntSetting("GroupThreshold", static_cast<long>(HC_GROUP_THRESHOLD));
    // The accountant found is bound on in the same call.
    if (!accountant_)
        accountant_ = study_->getAccountantForField(field_->getId());
    if (!accountant_)
        return 0;
    if (!fa_)
        fa_ = accountant_->findFieldAccountant(field_->getId());
    if (!fa_)
        return 0;
    if (!fa_->isNumeric() && fa_->isStringForNumeric()) {
        // Texts that miss numbers are no view of the field: its numeric
        // view is, whatever the caller asked for.
        auto *s = static_cast<HCStringFieldAccountant *>(fa_);
        if (!s->holdsEveryValue()) {
            if (HCNumericFieldAccountant *n = s->getNumericAccountant()) {
                saved_ = s;
                fa_ = n;
            }
        }
    }
    // An index of -1 makes getCount and sumTotal add up all output values instead of reading one.
    outputBin_ = outputValue_.isNull() ? -1 : accountant_->indexOfOutputValue(outputValue_);
    outputBins_ = static_cast<long>(accountant_->distinctOutputValues());
    fa_->sortValues(static_cast<int>(field_->getFieldType()));
    binner_ = field_->getBinner();
    if (before_) {
        if (fa_->isNumeric()) {
            // Labels need at least as many decimals as the data has, so the scale only grows here.
            unsigned short s = fa_->getScale();
            if (s > scale_)
                scale_ = s;
        }
        points_ = static_cast<long>(fa_->getNumberOfPoints());
    } else if (binner_) {
        points_ = binner_->getBinsNumber();
    } else {
        // Without a binner there are no bins to step through, so the raw view is used and
        // isBeforeBinning then reports it.
        before_ = 1;
        points_ = static_cast<long>(fa_->getNumberOfPoints());
    }
    zeroBin_ = !before_ && binner_ && binner_->isBinZero() ? 1 : 0;
    // Each bind starts at the first step, which is why calling a setter in the middle of a walk
    // restarts it.
    reset();
    ready_ = 1;
    return 1;
}

bool HCStatIterator::bound() { return ready_ || getReadyToStart(0); }

void HCStatIterator::reset()
{
    cursor_ = 0;
    intervalCursor_ = 0;
}

// Counts one raw point, for the chosen output value or over all. When zero has a bin of its own,
// the zeros are taken out of the bucket that spans it: a bucket from -5 to 5 with 12 values, 3 of
// them zero, counts 9.
long HCStatIterator::getCount(long point)
{
    if (!fa_ || point < 0)
        return 0;
    auto p = static_cast<unsigned long>(point);
    double lo = 0.0, hi = 0.0;
    if (zeroBin_ && fa_->getBucketLimits(p, lo, hi, 0) != 0)
        return 0;
    long count = 0;
    unsigned long outs = fa_->getOutputBinCount();
    if (outputBin_ < 0) {
        for (unsigned long o = 0; o < outs; ++o)
            count += static_cast<long>(fa_->getCount(p, o));
    } else {
        count = static_cast<long>(fa_->getCount(p, static_cast<unsigned long>(outputBin_)));
    }
    if (zeroBin_ && lo < 0.0 && hi >= 0.0)
        count -= static_cast<long>(sumTotal(&HCFieldAccountant::getZeroCount));
    return count;
}

// Taking the total as a member pointer lets the null, zero and others counts share one rule for
// the output value.
unsigned long HCStatIterator::sumTotal(unsigned long (HCFieldAccountant::*total)(unsigned long) const)
{
    if (!fa_)
        return 0;
    if (outputBin_ >= 0)
        return (fa_->*total)(static_cast<unsigned long>(outputBin_));
    unsigned long sum = 0;
    for (unsigned long o = 0; o < fa_->getOutputBinCount(); ++o)
        sum += (fa_->*total)(o);
    return sum;
}

int HCStatIterator::getNext(RWCString &label, long &count, int &approximate)
{
    approximate = 0;
    if (!bound() || cursor_ >= points_)
        return 0;
    if (!fa_->isNumeric()) {
        auto *s = static_cast<HCStringFieldAccountant *>(fa_);
        // The comparison is strict: with a threshold of 20, a field of 20 texts is still listed
        // text by text and one of 21 is shown in buckets. The numeric view is only peeked at here,
        // and without it or a binner the texts stay.
        bool buckets = s->isStringForNumeric() && s->peekNumericAccountant() && binner_ &&
                       static_cast<long>(s->getNumberOfPoints()) > threshold_;
        if (!buckets) {
            label = fa_->getValue(static_cast<unsigned long>(cursor_));
            count = getCount(cursor_);
            ++cursor_;
            return 1;
        }
    }
    if (before_) {
        double lo = 0.0, hi = 0.0;
        fa_->getBucketLimits(static_cast<unsigned long>(cursor_), lo, hi, 1);
        count = getCount(cursor_);
        // Only the first bucket includes its lower limit, so a value on a border is labelled in
        // one bucket alone.
        HCBinner::formatLabel(label, lo, hi, cursor_ == 0 ? 1 : 0, 1, scale_);
    } else {
        double lo = 0.0, hi = 0.0;
        HCLimitIncluded loSide = 0, hiSide = 0;
        // Bin n lies between limits n and n + 1. intervalCursor_ stays where the previous bin
        // stopped, so the bins have to be taken in order from the first; reset puts both cursors
        // back together.
        binner_->getLimit(static_cast<short>(cursor_), lo, loSide);
        binner_->getLimit(static_cast<short>(cursor_ + 1), hi, hiSide);
        binner_->getBinName(static_cast<short>(cursor_), label);
        count = getCountInterval(lo, hi, loSide, hiSide, intervalCursor_, approximate);
    }
    ++cursor_;
    return 1;
}

int HCStatIterator::atEnd()
{
    if (!bound())
        return 1;
    return cursor_ >= points_ ? 1 : 0;
}

long HCStatIterator::totalNumberOfPoints() { return bound() ? points_ : 0; }

unsigned long HCStatIterator::getDistinctCount()
{
    if (!bound())
        return 0;
    // In the numeric view fa_ counts buckets, so the number of distinct texts is asked of the
    // string accountant put aside in saved_.
    return saved_ ? saved_->getNumberOfPoints() : fa_->getNumberOfPoints();
}

unsigned long HCStatIterator::totalCount()
{
    if (!bound())
        return 0;
    unsigned long sum = 0;
    // Every value: a text view counts its texts, which the numeric view of
    // the same field (its points) may be fewer than.
    long n = static_cast<long>(fa_->isNumeric() ? fa_->getNumberOfPoints() : fa_->getNumberOfValues());
    for (long p = 0; p < n; ++p)
        sum += static_cast<unsigned long>(getCount(p));
    return sum;
}

unsigned long HCStatIterator::getNullCount()
{
    return bound() ? sumTotal(&HCFieldAccountant::getNullCount) : 0;
}

unsigned long HCStatIterator::getZeroCount()
{
    return bound() ? sumTotal(&HCFieldAccountant::getZeroCount) : 0;
}

unsigned long HCStatIterator::getOthersCount()
{
    return bound() ? sumTotal(&HCFieldAccountant::getOthersCount) : 0;
}

// A result of 0.0 may be the real minimum or a failure; getMinMax tells them apart by its return
// value.
double HCStatIterator::getMin()
{
    double min = 0.0, max = 0.0;
    return getMinMax(min, max) == 0 ? min : 0.0;
}

double HCStatIterator::getMax()
{
    double min = 0.0, max = 0.0;
    return getMinMax(min, max) == 0 ? max : 0.0;
}

long HCStatIterator::getMinMax(double &min, double &max)
{
    min = 0.0;
    max = 0.0;
    if (!bound() || !fa_)
        return -1;
    // The accountant takes the largest first, the reverse of this method's own order.
    long rc = fa_->getMinMax(max, min);
    if (rc != 0) {
        min = 0.0;
        max = 0.0;
    }
    return rc;
}

// Looks at the raw point under the cursor without moving it. The bound is the number of points,
// not points_, which may be a number of bins.
int HCStatIterator::getBucketLimits(double &lo, double &hi)
{
    if (!bound() || cursor_ < 0 || static_cast<unsigned long>(cursor_) >= fa_->getNumberOfPoints())
        return 0;
    return fa_->getBucketLimits(static_cast<unsigned long>(cursor_), lo, hi, 0) == 0 ? 1 : 0;
}

int HCStatIterator::getNextBucket(long &count, double &lo, double &hi)
{
    if (!getBucketLimits(lo, hi))
        return 0;
    count = getCount(cursor_);
    ++cursor_;
    return 1;
}

// Walks the buckets from cursor, adding whole those inside the interval and a proportional share
// of those a limit cuts. A bucket cut by b is not stepped over, so the next interval takes the
// rest of it.
long HCStatIterator::getCountInterval(double a, double b, HCLimitIncluded sideA, HCLimitIncluded sideB,
                                      long &cursor, int &approximate)
{
    approximate = 0;
    if (!bound())
        return 0;
    long points = static_cast<long>(fa_->getNumberOfPoints());
    long sum = 0;
    // The share of a bucket's count that lies in (from, to]; a bucket of no
    // width counts whole.
    auto share = [](double from, double to, double lo, double hi, long c) {
        if (hi - lo <= 0.0)
            return c;
        // Adding 0.5 rounds to the nearest count: of 8 values between 10 and 20, the part up to 13
        // gets 0.3 * 8 + 0.5 = 2.9, cut to 2, and the part from 13 gets 6.1, cut to 6.
        return static_cast<long>((to - from) / (hi - lo) * static_cast<double>(c) + 0.5);
    };
    for (;;) {
        if (cursor < 0 || cursor >= points)
            return sum;
        double lo = 0.0, hi = 0.0;
        if (fa_->getBucketLimits(static_cast<unsigned long>(cursor), lo, hi, 1) != 0)
            return sum;
        // The last bucket is taken to end at the largest value, so a share of it is measured over
        // the range that holds values.
        if (cursor == points - 1)
            hi = getMax();
        if (lo > b || (lo == b && sideB == 0))
            return sum;
        if (hi < a || (hi == a && sideA == 1 && cursor != 0)) {
            ++cursor;
            continue;
        }
        if (lo < a) {
            long c = getCount(cursor);
            if (hi < b || (hi == b && sideB == 0)) {
                // The first bucket counts whole even where it starts below a, and is not flagged
                // as approximate.
                if (cursor == 0) {
                    sum += c;
                } else {
                    approximate = 1;
                    sum += share(a, hi, lo, hi, c);
                }
                ++cursor;
                continue;
            }
            approximate = 1;
            return sum + share(a, b, lo, hi, c);
        }
        if (lo == a)
            sideA = 1;
        if (hi > b) {
            approximate = 1;
            return sum + share(lo, b, lo, hi, getCount(cursor));
        }
        // The bucket ending at b was the last one wanted: with sideB at 0, a following bucket that
        // starts at b ends the walk.
        if (hi == b)
            sideB = 0;
        sum += getCount(cursor);
        ++cursor;
    }
}

long HCStatIterator::getAllOutputValues(HCStringArray &out)
{
    if (!accountant_)
        return -1;
    out = accountant_->getOutputValues();
    return 0;
}

// The string accountant is kept in saved_ so that beString can return to it. Binding again
// recomputes the steps for the numeric view and goes back to the first.
long HCStatIterator::beNumeric()
{
    if (!bound() || field_->getFieldType() != HCFieldNumber)
        return -1;
    if (fa_->isNumeric())
        return 0;
    auto *s = static_cast<HCStringFieldAccountant *>(fa_);
    HCNumericFieldAccountant *n = s->getNumericAccountant();
    if (!n)
        return -1;
    saved_ = s;
    fa_ = n;
    points_ = static_cast<long>(n->getNumberOfPoints());
    return getReadyToStart(0) ? 0 : -1;
}

long HCStatIterator::beString()
{
    if (!fa_)
        return -1;
    if (!fa_->isNumeric())
        return 0;
    // Texts that miss some numbers are not shown again; the numeric view then stays bound.
    if (!saved_ || !static_cast<HCStringFieldAccountant *>(saved_)->holdsEveryValue())
        return -1;
    fa_ = saved_;
    saved_ = nullptr;
    points_ = static_cast<long>(fa_->getNumberOfValues());
    return 0;
}

// before_ is set ahead of the switch because beNumeric binds with it. The switch results are
// ignored: a field without the other view keeps the one it has, and the next query binds again
// either way.
void HCStatIterator::setBeforeBinning(int before, int switchView)
{
    if (before == before_)
        return;
    before_ = before;
    if (switchView) {
        if (before)
            beString();
        else
            beNumeric();
    }
    changed();
}
