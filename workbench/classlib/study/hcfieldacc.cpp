// Field accountants: distinct texts, numeric buckets, their stored forms.
#include "hcfieldacc.h"

#include "hcobject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

// Counts a field's values separately per output bin. The string accountant keeps distinct texts up
// to a capacity; the numeric one drops numbers into buckets on a grid whose width grows when the
// buckets run out. In number mode the string accountant builds a numeric view from its own texts,
// on demand or when a new text finds no room, and from then on passes added values to both. A
// histogram holds one counter per point, at the position of its text or key, so whatever adds,
// moves or merges points must do so in all histograms and keep the index in step. Output bins must
// exist before values are added to them.
#define HC_FA_MIN_CAPACITY 4ul
// More widenings than this cannot happen before the width overflows.
#define HC_FA_MAX_WIDENINGS 4000

namespace {

// ceil(q), where a quotient within rounding noise of a whole number counts
// as that number: keys are whole multiples of the width and must come out
// the same however they were reached.
double fa_ceilSnap(double q)
{
    // With a quotient of 4.0000000001 the distance to 4 is 1e-10, within the tolerance, so the
    // result is 4; 4.2 is too far from 4 and goes up to 5.
    double r = std::nearbyint(q);
    // The noise of a division grows with the quotient, but stays far below
    // one step: a quotient of 1e8 off by 0.1 is no whole number.
    if (std::fabs(q - r) <= 1e-9 + 1e-14 * std::fabs(r))
        return r;
    return std::ceil(q);
}

// The decimal places a number text is written with: the digits after its
// point, less its exponent ("0.00587" 5, "1e-7" 7, "2.5E+3" -2).
int fa_decimals(const char *text)
{
    int decimals = 0;
    const char *p = text;
    while (*p && *p != '.' && *p != 'e' && *p != 'E')
        ++p;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            ++decimals;
    // The exponent is subtracted, so a negative one adds places: "1e-7" has no digits after a
    // point and gives 0 - (-7) = 7. Exponents above 1000 are cut to 1000 to keep the result within
    // an int.
    if (*p == 'e' || *p == 'E')
        decimals -= static_cast<int>(strtol(p + 1, nullptr, 10) > 1000 ? 1000 : strtol(p + 1, nullptr, 10));
    return decimals;
}

// A value text as a number: 0 when it is no number, and finite numbers
// only (1e999 reads as no number).
bool fa_number(const RWCString &text, double &x)
{
    // The text test comes first, so hc_readDecimal sees only texts that isNumerical accepts. On
    // false x must not be used: it may be unset or infinite.
    if (text.isNull() || !isNumerical(text.data()))
        return false;
    x = hc_readDecimal(text.data());
    return std::isfinite(x);
}

void fa_format(char *buf, size_t size, double v, int decimals)
{
    // A large double written in full has over 300 digits before the point; snprintf cuts the text
    // at the buffer size instead of running past it.
    snprintf(buf, size, "%.*f", decimals, v);
}

} // namespace

// ---- base --------------------------------------------------------------------

HCFieldAccountant::HCFieldAccountant() = default;
HCFieldAccountant::~HCFieldAccountant() = default;

// Shared exit of the stored-form readers: it sets the error and gives the -1 they return, so a
// caller can write "return corrupt()" after clearing its own state.
long HCFieldAccountant::corrupt()
{
    setErrorCode(0, HC_ERR_FILE_CORRUPT, 0);
    return -1;
}

// Called once for each new text or bucket, so that all histograms keep as many counters as there
// are points. The new counter starts at 0 even in the output bin whose value caused it.
void HCFieldAccountant::appendPointCounters()
{
    for (unsigned h = 0; h < histograms_.entries(); ++h)
        histograms_(h).counters.insert(0u);
}

// order[i] is the old position of the point that moves to i. With order 2, 0, 1 the counters 5, 6,
// 7 become 7, 5, 6. The caller must reorder its texts or keys by the same order.
void HCFieldAccountant::permuteCounters(const std::vector<unsigned> &order)
{
    for (unsigned h = 0; h < histograms_.entries(); ++h) {
        UINT32RWGOrderedVector &c = histograms_(h).counters;
        // The copy is needed because the counters are overwritten in place; without it a later
        // step would read a value already replaced.
        UINT32RWGOrderedVector old(c);
        for (unsigned i = 0; i < order.size(); ++i)
            c(i) = old(order[i]);
    }
}

// An output bin that does not exist counts as empty and gives 0, with no error set.
unsigned long HCFieldAccountant::getNullCount(unsigned long o) const
{
    return o < histograms_.entries() ? histograms_(static_cast<unsigned>(o)).nulls : 0;
}

unsigned long HCFieldAccountant::getOthersCount(unsigned long o) const
{
    return o < histograms_.entries() ? histograms_(static_cast<unsigned>(o)).others : 0;
}

// Zeros are counted apart only in the numeric accountant, which overrides this.
unsigned long HCFieldAccountant::getZeroCount(unsigned long) const { return 0; }

long HCFieldAccountant::writeTo(RWpostream &out)
{
    out << capacity_ << histograms_;
    return out.good() ? 0 : -1;
}

long HCFieldAccountant::readFrom(RWpistream &in)
{
    if (in.fail())
        return corrupt();
    unsigned long capacity = 0;
    in >> capacity >> histograms_;
    // The capacity is checked before it is taken over, since it later limits the table; a refused
    // stream leaves the old capacity and no histograms.
    if (in.fail() || capacity < HC_FA_MIN_CAPACITY || capacity > HC_FA_MAX_CAPACITY) {
        histograms_.clear();
        return corrupt();
    }
    capacity_ = capacity;
    return 0;
}

// ---- numeric -----------------------------------------------------------------

HCNumericFieldAccountant::HCNumericFieldAccountant() : width_(1.0 / 10 / 10 / 10)
{
    capacity_ = HC_FA_CAPACITY;
}

double HCNumericFieldAccountant::keyFor(double x, double width) const
{
    // The smallest multiple of the width at or above x, for either sign:
    // every bucket (key - width, key] holds its values. A width below 1 is
    // one over a whole number (0.001 is 1/1000); dividing by that number
    // gives the key the double nearest to its decimal, the very number
    // strtod reads from the text ("0.004485" lands in the bucket of key
    // 0.004485, not one whose key is a hair below it).
    double inverse = width < 1.0 ? std::nearbyint(1.0 / width) : 0.0;
    // The inverse is used only if it really is whole: a width of 0.001 gives 1000, while 0.3
    // rounds to 3 and 3 * 0.3 = 0.9 fails the test. With origin 0 and width 0.001, x = 0.0042
    // becomes 4.2, goes up to 5 and gives the key 0.005.
    if (inverse > 0.0 && std::fabs(inverse * width - 1.0) < 1e-9)
        return origin_ + fa_ceilSnap((x - origin_) * inverse) / inverse;
    return origin_ + fa_ceilSnap((x - origin_) / width) * width;
}

// Repeated calls step 0.001, 0.002, 0.01, 0.02, 0.1 and so on. Each width is a whole multiple of
// the one before, and widenAndMerge relies on that when it works out new keys from old keys
// instead of from the values.
double HCNumericFieldAccountant::widened(double width)
{
    // The width's leading digit: 1 doubles it, 2 (or anything else) makes
    // it five times wider. Read from the decimal exponent, so that widths
    // far below 0.001 (not exact in binary) step the same way.
    double exponent = std::floor(std::log10(width) + 1e-9);
    double lead = width / std::pow(10.0, exponent);
    return std::fabs(lead - 1.0) < 1e-6 ? width * 2.0 : width * 5.0;
}

double HCNumericFieldAccountant::getKey(unsigned long point) const
{
    return point < buckets_ ? keys_(static_cast<unsigned>(point)) : 0.0;
}

// Looks for exactly the same double, with no tolerance. This works because keyFor gives the same
// key for all values of a bucket, so pass a key computed with the current width and origin, not a
// raw value.
long HCNumericFieldAccountant::findBucket(double key) const
{
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<long>(it->second);
}

// Does not test for a duplicate key or for the capacity; callers look the key up first. The index
// entry takes the position before buckets_ is raised, which is where the key was just inserted.
void HCNumericFieldAccountant::appendBucket(double key)
{
    keys_.insert(key);
    appendPointCounters();
    index_.emplace(key, buckets_);
    ++buckets_;
}

// emplace keeps the first position of a repeated key, so the index ends up smaller than buckets_
// when keys repeat. readFrom uses this to refuse such data.
void HCNumericFieldAccountant::rebuildIndex()
{
    index_.clear();
    for (unsigned long b = 0; b < buckets_; ++b)
        index_.emplace(keys_(static_cast<unsigned>(b)), b);
}

// Puts keys and counters into ascending key order and renews the index. Bucket positions obtained
// earlier no longer hold afterwards.
void HCNumericFieldAccountant::sortBuckets()
{
    std::vector<unsigned> order(buckets_);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [this](unsigned a, unsigned b) { return keys_(a) < keys_(b); });
    HCDoubleArray keys(keys_);
    for (unsigned i = 0; i < order.size(); ++i)
        keys_(i) = keys(order[i]);
    permuteCounters(order);
    rebuildIndex();
}

// Makes room for x in a full table. It tries wider grids until x falls into an existing bucket or
// two neighbours share a key, which frees a bucket, and then merges once with the width found. For
// keys 0.001 and 0.004 and x = 0.007, width 0.002 gives 0.002, 0.004 and 0.008, which helps
// nothing; width 0.01 puts all three at 0.01.
void HCNumericFieldAccountant::widenAndMerge(double x)
{
    // Both the trial and the merge compare a key only with its predecessor, so the keys must
    // ascend.
    sortBuckets();
    double w = width_;
    for (int step = 0; step < HC_FA_MAX_WIDENINGS; ++step) {
        double next = widened(w);
        if (!std::isfinite(next) || next <= w)
            break;
        w = next;
        // Trial only: keys and counters stay as they are until a width is settled.
        double key = keyFor(x, w);
        bool stop = false;
        double prev = 0.0;
        for (unsigned long b = 0; b < buckets_ && !stop; ++b) {
            double k = keyFor(keys_(static_cast<unsigned>(b)), w);
            stop = k == key || (b > 0 && k == prev);
            prev = k;
        }
        if (stop)
            break;
    }
    // The width could not grow, so the buckets stay as they are, apart from their order.
    if (w == width_)
        return;
    width_ = w;
    // Merge neighbours whose keys fall together; keys ascend, so the new
    // keys do too.
    unsigned long kept = 0;
    // Compacts in place: kept never exceeds b, so a bucket is read before its place is
    // overwritten. Rounding an old key up gives the same new key as rounding the values it stands
    // for, because the new width is a multiple of the old.
    for (unsigned long b = 0; b < buckets_; ++b) {
        double k = keyFor(keys_(static_cast<unsigned>(b)), w);
        if (kept > 0 && keys_(static_cast<unsigned>(kept - 1)) == k) {
            for (unsigned h = 0; h < histograms_.entries(); ++h) {
                UINT32RWGOrderedVector &c = histograms_(h).counters;
                // The sum of the counters stays the same through a merge; nulls, others, zeros and
                // the extremes are not tied to buckets and need no change.
                c(static_cast<unsigned>(kept - 1)) += c(static_cast<unsigned>(b));
                c(static_cast<unsigned>(b)) = 0;
            }
            continue;
        }
        keys_(static_cast<unsigned>(kept)) = k;
        for (unsigned h = 0; h < histograms_.entries(); ++h) {
            UINT32RWGOrderedVector &c = histograms_(h).counters;
            c(static_cast<unsigned>(kept)) = c(static_cast<unsigned>(b));
        }
        ++kept;
    }
    // What lies beyond kept are leftovers of moved or merged buckets. Keys and counters must
    // shrink alike before the index is rebuilt from buckets_.
    while (keys_.entries() > kept)
        keys_.pop();
    for (unsigned h = 0; h < histograms_.entries(); ++h)
        while (histograms_(h).counters.entries() > kept)
            histograms_(h).counters.pop();
    buckets_ = kept;
    rebuildIndex();
}

void HCNumericFieldAccountant::takeMinMax(unsigned long o, double x)
{
    double &mn = minima_(static_cast<unsigned>(o));
    double &mx = maxima_(static_cast<unsigned>(o));
    // A minimum of 1 with a maximum of 0 marks an output bin without numbers. Real values cannot
    // produce that pair, as their minimum is never above their maximum. The first value sets both.
    if (mn == 1.0 && mx == 0.0) {
        mn = x;
        mx = x;
    } else if (x > mx) {
        mx = x;
    } else if (x < mn) {
        mn = x;
    }
}

// Returns the index of the new output bin. The extremes grow together with the histograms, since
// all three are read by the same index, and start with the mark for "no numbers yet".
unsigned long HCNumericFieldAccountant::addOutputBin()
{
    HCHistogram h;
    for (unsigned long b = 0; b < buckets_; ++b)
        h.counters.insert(0u);
    histograms_.insert(std::move(h));
    minima_.insert(1.0);
    maxima_.insert(0.0);
    return histograms_.entries() - 1;
}

// Fills up to n buckets with empty ones and returns 1; with more than n already there it changes
// nothing and returns 0.
int HCNumericFieldAccountant::reservePoints(unsigned long n)
{
    if (buckets_ > n)
        return 0;
    // New buckets read as empty ones beyond the largest key in use.
    double top = origin_;
    for (unsigned long b = 0; b < buckets_; ++b)
        top = std::max(top, keys_(static_cast<unsigned>(b)));
    while (buckets_ < n) {
        // Each new key lies one width above the last. With origin 0, width 0.001, no buckets and n
        // = 3, the keys are 0.001, 0.002 and 0.003.
        top = keyFor(top + width_, width_);
        appendBucket(top);
    }
    return 1;
}

// Gives the extremes over all output bins; the maximum is the first argument. When no number was
// counted it returns -1 and leaves both arguments as they were.
long HCNumericFieldAccountant::getMinMax(double &max, double &min)
{
    bool any = false;
    for (unsigned o = 0; o < histograms_.entries(); ++o) {
        double mn = minima_(o), mx = maxima_(o);
        if (mn == 1.0 && mx == 0.0)
            continue;
        if (!any || mx > max)
            max = mx;
        if (!any || mn < min)
            min = mn;
        any = true;
    }
    if (!any) {
        setErrorCode(2, HC_ERR_NO_VALUES, 0);
        return -1;
    }
    return 0;
}

// Finds the fewest decimals at which neighbouring keys print differently. d only grows from pair
// to pair: 0.01 and 0.02 need 2, then 0.02 and 0.021 need 3, so the result is 3. With fewer than
// two buckets it is 0.
unsigned short HCNumericFieldAccountant::getScale()
{
    int d = 0;
    char a[400], b[400];
    for (unsigned long i = 1; i < buckets_; ++i) {
        for (;;) {
            fa_format(a, sizeof a, keys_(static_cast<unsigned>(i - 1)), d);
            fa_format(b, sizeof b, keys_(static_cast<unsigned>(i)), d);
            if (strcmp(a, b) != 0 || d >= HC_FA_MAX_DECIMALS)
                break;
            ++d;
        }
    }
    return static_cast<unsigned short>(d);
}

// Width, origin and capacity are kept; readFrom replaces them once a stream has proved good.
void HCNumericFieldAccountant::forgetEverything()
{
    histograms_.clear();
    buckets_ = 0;
    minima_.clear();
    maxima_.clear();
    keys_.clear();
    index_.clear();
}

// An empty value or a text that is no number is counted as null or other and still returns 0; -1
// means that the output bin does not exist.
long HCNumericFieldAccountant::addValue(const RWCString &value, unsigned long o, long weight)
{
    if (o >= histograms_.entries())
        return -1;
    unsigned out = static_cast<unsigned>(o);
    unsigned long w = static_cast<unsigned long>(weight);
    if (value.isNull()) {
        histograms_(out).nulls += w;
        return 0;
    }
    double x = 0.0;
    if (!fa_number(value, x)) {
        histograms_(out).others += w;
        return 0;
    }
    double key = keyOf(x);
    // A zero is counted here and in its bucket as well, so the zeros are part of the bucket counts
    // and must not be added to them.
    if (x == 0.0)
        histograms_(out).zeros += w;
    takeMinMax(o, x);
    long b = findBucket(key);
    if (b < 0) {
        if (buckets_ >= capacity_) {
            widenAndMerge(x);
            // Widening changes the keys and sorting moves the buckets, so the key is computed
            // afresh and looked up again. If x still has no bucket, the merge has freed one for
            // it.
            b = findBucket(keyOf(x));
        }
        if (b < 0) {
            appendBucket(keyOf(x));
            b = static_cast<long>(buckets_ - 1);
        }
    }
    histograms_(out).counters(static_cast<unsigned>(b)) += static_cast<UINT32>(w);
    return 0;
}

long HCNumericFieldAccountant::sortValues(int)
{
    sortBuckets();
    return 0;
}

unsigned long HCNumericFieldAccountant::getCount(unsigned long point, unsigned long o) const
{
    if (o >= histograms_.entries() || point >= buckets_)
        return 0;
    return histograms_(static_cast<unsigned>(o)).counters(static_cast<unsigned>(point));
}

unsigned long HCNumericFieldAccountant::getZeroCount(unsigned long o) const
{
    return o < histograms_.entries() ? histograms_(static_cast<unsigned>(o)).zeros : 0;
}

// Gives the range above lo up to and including hi. With keys 0.002 and 0.007 and width 0.001,
// point 1 starts at 0.002, or at 0.006 if ownWidth is set. The first point has no predecessor and
// uses the width. Taking the previous key as lower limit needs sorted buckets.
long HCNumericFieldAccountant::getBucketLimits(unsigned long point, double &lo, double &hi,
                                               int ownWidth)
{
    if (point >= buckets_) {
        char text[96];
        snprintf(text, sizeof text, "bucketIndex = %ld, m_buckets = %ld", static_cast<long>(point),
                 static_cast<long>(buckets_));
        setErrorCode(1, HC_ERR_FA_INDEX, HC_DETAIL_BAD_INDEX, text);
        return -1;
    }
    hi = keys_(static_cast<unsigned>(point));
    lo = point > 0 && !ownWidth ? keys_(static_cast<unsigned>(point - 1)) : hi - width_;
    return 0;
}

// Picks the width from the text with the most decimals, at least 3, then widens it if the largest
// number is too big for it. With 9 decimals and a largest value of 5e6, the width climbs from 1e-9
// to 1e-5, the first step not below 5e-6. It never exceeds 0.001.
double HCNumericFieldAccountant::startWidth(const HCFieldAccountant &s)
{
    int decimals = 3;
    double largest = 0.0;
    for (unsigned long p = 0; p < s.getNumberOfValues(); ++p) {
        RWCString text = s.getValue(p);
        double x = 0.0;
        if (!fa_number(text, x))
            continue;
        decimals = std::max(decimals, fa_decimals(text.data()));
        largest = std::max(largest, std::fabs(x));
    }
    double width = std::pow(10.0, -std::min(decimals, HC_FA_MAX_DECIMALS));
    // A grid finer than the numbers' precision would tell apart nothing
    // more, and its keys would no longer be whole multiples.
    for (int step = 0; step < HC_FA_MAX_WIDENINGS && width < largest * 1e-12 && width < 0.001; ++step)
        width = widened(width);
    return std::min(width, 1.0 / 10 / 10 / 10);
}

// Rebuilds the buckets from the texts and counts of s, dropping what was held before. Returns -1
// if s is null or has no output bin.
long HCNumericFieldAccountant::initFrom(const HCFieldAccountant *s)
{
    buckets_ = 0;
    capacity_ = HC_FA_CAPACITY;
    origin_ = 0.0;
    width_ = 1.0 / 10 / 10 / 10;
    keys_.clear();
    index_.clear();
    if (!s || s->getOutputBinCount() == 0)
        return -1;
    // The grid starts as fine as the texts are written, so that small
    // numbers (0.00587, 1e-7) keep their own buckets; it widens as usual.
    width_ = startWidth(*s);
    histograms_.clear();
    minima_.clear();
    maxima_.clear();
    unsigned long outs = s->getOutputBinCount();
    for (unsigned long o = 0; o < outs; ++o) {
        addOutputBin();
        // Empty values counted before the view was made are its own too.
        histograms_(static_cast<unsigned>(o)).nulls = s->getNullCount(o);
    }
    unsigned long texts = s->getNumberOfValues();
    for (unsigned long p = 0; p < texts; ++p) {
        double x = 0.0;
        if (!fa_number(s->getValue(p), x)) {
            // A text that is no number has no bucket; its counts go to the others of each output
            // bin.
            for (unsigned long o = 0; o < outs; ++o)
                histograms_(static_cast<unsigned>(o)).others += s->getCount(p, o);
            continue;
        }
        // Several texts can share a bucket: "5" and "5.0" are two points of s but have one key
        // here, and their counts are added up.
        double key = keyOf(x);
        long b = findBucket(key);
        if (b < 0) {
            appendBucket(key);
            b = static_cast<long>(buckets_ - 1);
        }
        for (unsigned long o = 0; o < outs; ++o) {
            unsigned long c = s->getCount(p, o);
            // Without this skip, takeMinMax would take in a number that this output bin never saw.
            if (c == 0)
                continue;
            takeMinMax(o, x);
            HCHistogram &h = histograms_(static_cast<unsigned>(o));
            h.counters(static_cast<unsigned>(b)) += static_cast<UINT32>(c);
            if (x == 0.0)
                h.zeros += c;
        }
    }
    return 0;
}

// The bucket count is written twice, before the grid and again before the keys; readFrom requires
// the two to agree. Order and types must match readFrom, as the stream has no field names.
long HCNumericFieldAccountant::writeTo(RWpostream &out)
{
    if (HCFieldAccountant::writeTo(out) != 0)
        return -1;
    out << 0ul << buckets_ << origin_ << width_ << static_cast<unsigned long>(histograms_.entries());
    for (unsigned o = 0; o < histograms_.entries(); ++o)
        out << minima_(o) << maxima_(o);
    out << buckets_;
    for (unsigned long b = 0; b < buckets_; ++b)
        out << keys_(static_cast<unsigned>(b));
    return out.good() ? 0 : -1;
}

long HCNumericFieldAccountant::readFrom(RWpistream &in)
{
    // Clearing first means that a failed read leaves an empty accountant, not a mix of old and new
    // data.
    forgetEverything();
    if (HCFieldAccountant::readFrom(in) != 0)
        return -1;
    unsigned long unused = 0, buckets = 0, outs = 0, nkeys = 0;
    double origin = 0.0, width = 0.0;
    in >> unused >> buckets >> origin >> width >> outs;
    // The counts are checked against the histograms just read, because keys and counters share
    // positions. Buckets without any output bin are refused too.
    bool ok = in.good() && std::isfinite(origin) && std::isfinite(width) && width > 0.0 &&
              outs == histograms_.entries() && histograms_.getNumberOfBins() == buckets &&
              (outs > 0 || buckets == 0);
    for (unsigned long o = 0; ok && o < outs; ++o) {
        double mn = 0.0, mx = 0.0;
        in >> mn >> mx;
        ok = in.good();
        minima_.insert(mn);
        maxima_.insert(mx);
    }
    if (ok) {
        in >> nkeys;
        ok = in.good() && nkeys == buckets;
    }
    for (unsigned long b = 0; ok && b < nkeys; ++b) {
        double k = 0.0;
        in >> k;
        ok = in.good() && std::isfinite(k);
        keys_.insert(k);
    }
    if (ok) {
        for (unsigned h = 0; ok && h < histograms_.entries(); ++h)
            ok = histograms_(h).counters.entries() == buckets;
        buckets_ = buckets;
        rebuildIndex();
        // A smaller index means that two buckets had the same key, which would leave the second
        // one out of reach of findBucket.
        ok = ok && index_.size() == buckets_;
    }
    if (!ok) {
        forgetEverything();
        return corrupt();
    }
    origin_ = origin;
    width_ = width;
    return 0;
}

// ---- string --------------------------------------------------------------------

HCStringFieldAccountant::HCStringFieldAccountant() { capacity_ = HC_FA_CAPACITY; }

HCStringFieldAccountant::~HCStringFieldAccountant() = default;

void HCStringFieldAccountant::setStringForNumeric(int flag)
{
    capacity_ = HC_FA_NUMERIC_TEXTS;
    stringForNumeric_ = flag;
}

// As in the numeric accountant, a repeated text leaves the index smaller than the table, which
// readFrom tests.
void HCStringFieldAccountant::rebuildIndex()
{
    index_.clear();
    for (unsigned i = 0; i < texts_.length(); ++i)
        index_.emplace(texts_(i).str(), i);
}

unsigned long HCStringFieldAccountant::addOutputBin()
{
    HCHistogram h;
    h.counters.resize(static_cast<unsigned>(capacity_));
    // Texts known already need a counter in the new histogram, so output bins may also be added
    // after values were counted.
    for (unsigned i = 0; i < texts_.length(); ++i)
        h.counters.insert(0u);
    histograms_.insert(std::move(h));
    // The view must have the same output bins, since addValue passes the same output index on to
    // it.
    if (numeric_)
        numeric_->addOutputBin();
    return histograms_.entries() - 1;
}

// In number mode with a view the points are its buckets, not texts. getCount and getValue of this
// class still take text positions, so do not use this number to walk over them.
unsigned long HCStringFieldAccountant::getNumberOfPoints() const
{
    if (stringForNumeric_ && numeric_)
        return numeric_->getNumberOfPoints();
    return texts_.length();
}

// Works in number mode only. Without number mode or without texts it sets an error, returns -1 and
// leaves max and min untouched.
long HCStringFieldAccountant::getMinMax(double &max, double &min)
{
    if (!stringForNumeric_) {
        setErrorCode(1, HC_ERR_INTERNAL, 567, "m_isStringForNumeric");
        return -1;
    }
    if (texts_.length() == 0) {
        setErrorCode(1, HC_ERR_NO_VALUES, 0);
        return -1;
    }
    for (unsigned i = 0; i < texts_.length(); ++i) {
        double x = hc_readDecimal(texts_(i).data());
        if (i == 0 || x > max)
            max = x;
        if (i == 0 || x < min)
            min = x;
    }
    return 0;
}

unsigned short HCStringFieldAccountant::getScale() { return numeric_ ? numeric_->getScale() : 0; }

void HCStringFieldAccountant::forgetEverything()
{
    histograms_.clear();
    texts_.clear();
    index_.clear();
    numeric_.reset();
}

// Makes the view on first use and sorts it on each call. The pointer stays owned by this object
// and becomes invalid when the view is dropped by forgetEverything or replaced by convertTo.
HCNumericFieldAccountant *HCStringFieldAccountant::getNumericAccountant()
{
    if (!numeric_) {
        auto made = std::make_unique<HCNumericFieldAccountant>();
        // The new view is kept only if it could be filled, so numeric_ never points to a half-made
        // one.
        if (made->initFrom(this) != 0)
            return nullptr;
        numeric_ = std::move(made);
    }
    numeric_->sortValues(1);
    return numeric_.get();
}

long HCStringFieldAccountant::addValue(const RWCString &value, unsigned long o, long weight)
{
    if (o >= histograms_.entries())
        return -1;
    unsigned out = static_cast<unsigned>(o);
    unsigned long w = static_cast<unsigned long>(weight);
    if (value.isNull()) {
        histograms_(out).nulls += w;
    } else {
        auto it = index_.find(value.str());
        if (it != index_.end()) {
            histograms_(out).counters(static_cast<unsigned>(it->second)) += static_cast<UINT32>(w);
        } else if (texts_.length() < capacity_) {
            unsigned long at = static_cast<unsigned long>(texts_.insert(value));
            index_.emplace(value.str(), at);
            // Must follow the insertion of the text and come before its count is set, because the
            // counter at that position does not exist until now.
            appendPointCounters();
            histograms_(out).counters(static_cast<unsigned>(at)) = static_cast<UINT32>(w);
        } else {
            // A number the table has no room for is no "other" value: the
            // numeric view, made now, counts it.
            double x = 0.0;
            if (!stringForNumeric_ || !fa_number(value, x))
                histograms_(out).others += w;
            // The view is filled from the texts, which do not include this value; the call further
            // down then adds it, so it is counted once.
            if (stringForNumeric_ && !numeric_ && !getNumericAccountant())
                return -1;
        }
    }
    // Nulls and texts that are no numbers go to the view as well; it keeps its own counts of both.
    if (stringForNumeric_ && numeric_)
        return numeric_->addValue(value, o, weight);
    return 0;
}

// Sorts by text for 0 and by number for 1, and returns -1 for other types. By text "10" comes
// before "9", by number after it.
long HCStringFieldAccountant::sortValues(int fieldType)
{
    if (fieldType != 0 && fieldType != 1)
        return -1;
    if (numeric_)
        numeric_->sortValues(1);
    unsigned n = texts_.length();
    // Checked before the texts are moved: permuteCounters reads one counter per text from each
    // histogram.
    for (unsigned h = 0; h < histograms_.entries(); ++h)
        if (histograms_(h).counters.entries() != n)
            return -1;
    std::vector<unsigned> order(n);
    std::iota(order.begin(), order.end(), 0u);
    if (fieldType == 0) {
        std::stable_sort(order.begin(), order.end(),
                         [this](unsigned a, unsigned b) { return texts_(a) < texts_(b); });
    } else {
        std::vector<double> v(n);
        for (unsigned i = 0; i < n; ++i) {
            double x = 0.0;
            // A text that is no number sorts as 0, between the negative and the positive numbers.
            v[i] = fa_number(texts_(i), x) ? x : 0.0;
        }
        std::stable_sort(order.begin(), order.end(), [&v](unsigned a, unsigned b) { return v[a] < v[b]; });
    }
    HCStringSet texts(texts_);
    for (unsigned i = 0; i < n; ++i)
        texts_(i) = texts(order[i]);
    permuteCounters(order);
    rebuildIndex();
    return 0;
}

// Returns 0 when the view counted more numbers than the texts account for: with 40 in the texts
// and 45 in the view, 5 found no room. Without number mode or without a view the answer is 1.
int HCStringFieldAccountant::holdsEveryValue() const
{
    if (!stringForNumeric_ || !numeric_)
        return 1;
    // Every number the view counted stands among the texts, or some did
    // not find room there.
    unsigned long inTexts = 0, inView = 0;
    for (unsigned long o = 0; o < histograms_.entries(); ++o) {
        for (unsigned long p = 0; p < texts_.length(); ++p) {
            double x = 0.0;
            if (fa_number(texts_(static_cast<unsigned>(p)), x))
                inTexts += getCount(p, o);
        }
        for (unsigned long p = 0; p < numeric_->getNumberOfPoints(); ++p)
            inView += numeric_->getCount(p, o);
    }
    return inView <= inTexts ? 1 : 0;
}

// The point is a text position even when a view exists; counts of buckets must be asked of the
// view itself.
unsigned long HCStringFieldAccountant::getCount(unsigned long point, unsigned long o) const
{
    if (o >= histograms_.entries())
        return 0;
    const HCHistogram &h = histograms_(static_cast<unsigned>(o));
    return point < h.counters.entries() ? h.counters(static_cast<unsigned>(point)) : 0;
}

RWCString HCStringFieldAccountant::getValue(unsigned long point) const
{
    return point < texts_.length() ? texts_(static_cast<unsigned>(point)) : RWCString();
}

long HCStringFieldAccountant::getBucketLimits(unsigned long point, double &lo, double &hi, int)
{
    if (stringForNumeric_ && numeric_)
        return numeric_->getBucketLimits(point, lo, hi, 0);
    // A lower limit above the upper one tells the caller that texts have no limits; the return
    // value is still 0.
    lo = 1.0;
    hi = 0.0;
    return 0;
}

long HCStringFieldAccountant::writeTo(RWpostream &out)
{
    if (HCFieldAccountant::writeTo(out) != 0)
        return -1;
    // The mode goes out as a short and the view flag as an int; readFrom reads them with these
    // same types.
    out << static_cast<const RWCStringRWGVector &>(texts_) << static_cast<short>(stringForNumeric_);
    if (numeric_) {
        out << 1;
        return numeric_->writeTo(out);
    }
    out << 0;
    return out.good() ? 0 : -1;
}

long HCStringFieldAccountant::readFrom(RWpistream &in)
{
    forgetEverything();
    if (HCFieldAccountant::readFrom(in) != 0)
        return -1;
    short sfn = 0;
    int flag = 0;
    in >> static_cast<RWCStringRWGVector &>(texts_) >> sfn >> flag;
    rebuildIndex();
    unsigned n = texts_.length();
    // A table with repeated texts, with more texts than the capacity read before, or with a
    // different number of counters is refused.
    bool ok = in.good() && (sfn == 0 || sfn == 1) && (flag == 0 || flag == 1) &&
              index_.size() == n && n <= capacity_ &&
              histograms_.getNumberOfBins() == n && (histograms_.entries() > 0 || n == 0);
    for (unsigned i = 0; ok && i < n; ++i)
        ok = !texts_(i).isNull();
    for (unsigned h = 0; ok && h < histograms_.entries(); ++h)
        ok = histograms_(h).counters.entries() == n;
    if (ok && flag == 1) {
        numeric_ = std::make_unique<HCNumericFieldAccountant>();
        // Values are added to both under one output index, so a view with another number of output
        // bins cannot be used.
        ok = numeric_->readFrom(in) == 0 && numeric_->getOutputBinCount() == histograms_.entries();
    }
    if (!ok) {
        forgetEverything();
        return corrupt();
    }
    stringForNumeric_ = sfn;
    return 0;
}

// Switches between text and number mode by counting everything again into a new accountant. Until
// that has succeeded this object is unchanged, so -1 leaves it usable. Texts are entered output
// bin by output bin and those without counts are dropped, so text positions may differ afterwards.
long HCStringFieldAccountant::convertTo(int stringForNumeric)
{
    const int sfn = stringForNumeric ? 1 : 0;
    // Text mode that still has a view goes on, because the rebuild is what drops the view.
    if (sfn == stringForNumeric_ && (sfn || !numeric_))
        return 0;
    HCStringFieldAccountant made;
    made.setStringForNumeric(sfn);
    // setStringForNumeric sets the number mode's limit whatever the flag, so text mode needs its
    // own capacity put back.
    if (!sfn)
        made.capacity_ = HC_FA_CAPACITY;
    const unsigned long outs = histograms_.entries();
    for (unsigned long o = 0; o < outs; ++o)
        made.addOutputBin();
    for (unsigned long o = 0; o < outs; ++o) {
        const HCHistogram &h = histograms_(static_cast<unsigned>(o));
        unsigned long numbersInTexts = 0;
        for (unsigned long p = 0; p < texts_.length(); ++p) {
            unsigned long c = getCount(p, o);
            if (c == 0)
                continue;
            double x = 0.0;
            if (fa_number(texts_(static_cast<unsigned>(p)), x))
                numbersInTexts += c;
            if (made.addValue(texts_(static_cast<unsigned>(p)), o, static_cast<long>(c)) != 0)
                return -1;
        }
        if (h.nulls && made.addValue(RWCString(), o, static_cast<long>(h.nulls)) != 0)
            return -1;
        // What no text holds cannot be told apart any more.
        unsigned long unknown = h.others;
        if (stringForNumeric_ && numeric_) {
            unsigned long inView = 0;
            for (unsigned long p = 0; p < numeric_->getNumberOfPoints(); ++p)
                inView += numeric_->getCount(p, o);
            // Numbers that only the view counted have lost their texts. With 45 in the view and 40
            // in the texts, 5 become others of this output bin.
            if (inView > numbersInTexts)
                unknown += inView - numbersInTexts;
        }
        made.histograms_(static_cast<unsigned>(o)).others += unknown;
        // The view keeps its own count of others, and this amount did not pass through addValue,
        // so it is added there too.
        if (made.numeric_ && unknown)
            made.numeric_->histograms_(static_cast<unsigned>(o)).others += unknown;
    }
    // Nothing can fail by a return from here on. Texts, index, counters and view are taken over
    // together, as their positions belong together.
    capacity_ = made.capacity_;
    histograms_ = made.histograms_;
    texts_ = made.texts_;
    index_ = std::move(made.index_);
    numeric_ = std::move(made.numeric_);
    stringForNumeric_ = sfn;
    return 0;
}
