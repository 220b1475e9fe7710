/* hcvectors.h - the typed vectors of the class library and their element
 * records.
 *
 * Every list the library exchanges is a vector of one element type: the
 * fixed-length <E>RWGVector or the ordered <E>RWGOrderedVector, which grows
 * by exactly 64 elements when an element is added to a full vector
 * (rwgvec.h). Checked accesses raise RWBoundsErr; vectors of pointers never
 * delete what they point to.
 *
 * Stream layouts of the lists written to study files (each value through
 * the portable stream's typed operation):
 *   string vector   count (unsigned long), then each text
 *   long list       count (unsigned long), then each entry (long)
 *   report page     name (text), then its files as a string vector
 *   page vector     count (unsigned short), then each page
 *   report section  name (text), then its pages as a page vector
 *   histogram list  n (unsigned long), m = counters of the first histogram
 *                   (unsigned long, 0 for an empty list), then per
 *                   histogram: nulls, zeros, others (unsigned long each)
 *                   and its first m counters (unsigned long each)
 *   field map entry usage (unsigned char), engine field name (text),
 *                   study field id (long), engine field id (unsigned long)
 *   field usage     field id (long), usage (unsigned char)
 *   output mask     mask (unsigned short)
 * Readers trust a stored count only as far as values arrive: they reserve
 * at most a bounded amount up front and stop at the stream's first failure,
 * keeping what was read. A value that does not fit its field fails the
 * stream.
 */
#ifndef HCVECTORS_H
#define HCVECTORS_H

#include "rwcstring.h"
#include "rwgvec.h"
#include "rwpstream.h"

#include <cstdint>

typedef int32_t INT32;
typedef uint32_t UINT32;

/* Most elements a reader reserves on a stored count's say-so. */
#define HC_READ_RESERVE_MAX 4096u

class HCObject;
class HCField;
class HCFieldAccountant;
class HCColumn;
class HCSepStruct;
class HCStatIterator;
typedef HCObject *PHCObject;
typedef HCField *PHCField;
typedef HCFieldAccountant *PHCFA;
typedef HCColumn *PHCColumn;
typedef HCSepStruct *PHCSepStruct;

// ---- vectors of plain elements ----

using RWCStringRWGVector = RWGVector<RWCString>;
using INT32RWGVector = RWGVector<INT32>;
using INT32RWGOrderedVector = RWGOrderedVector<INT32>;
using UINT32RWGVector = RWGVector<UINT32>;
using UINT32RWGOrderedVector = RWGOrderedVector<UINT32>;
using doubleRWGVector = RWGVector<double>;
using doubleRWGOrderedVector = RWGOrderedVector<double>;

/* Names, cells of a row, lists of texts. */
/* A printf format of one long / one double as text. */
RWCString hcFormatLong(const char *format, long value);
RWCString hcFormatDouble(const char *format, double value);

class HCStringArray : public RWCStringRWGVector {
public:
    using RWCStringRWGVector::RWCStringRWGVector;
};

/* Field and object id lists, column-to-field mappings, sort keys. */
class HCINT32Array : public INT32RWGOrderedVector {
public:
    HCINT32Array() = default;
    explicit HCINT32Array(unsigned capacity) : INT32RWGOrderedVector(capacity) {}
    /* 1 when value is one of the entries, else 0. */
    int contains(long value) const;
};

class HCDoubleArray : public doubleRWGOrderedVector {
public:
    using doubleRWGOrderedVector::doubleRWGOrderedVector;
};

// ---- element records ----

/* One value of an example: a topic field id (-1 for none), the cell text
 * and the binned text. */
struct HCValue {
    long fieldId = -1;
    RWCString text;
    RWCString binned;

    HCValue() = default;
    HCValue(long id, RWCString value, RWCString binnedValue)
        : fieldId(id), text(std::move(value)), binned(std::move(binnedValue))
    {
    }
    long getFieldId() const { return fieldId; }
    void setFieldId(long id) { fieldId = id; }
    const RWCString &getValue() const { return text; }
    RWCString &getValue() { return text; }
    void setValue(RWCString v) { text = std::move(v); }
    const RWCString &getBinnedValue() const { return binned; }
    RWCString &getBinnedValue() { return binned; }
    void setBinnedValue(RWCString v) { binned = std::move(v); }
    /* Orders by field id alone. */
    int operator<(const HCValue &o) const { return fieldId < o.fieldId ? 1 : 0; }
    friend bool operator==(const HCValue &a, const HCValue &b)
    {
        return a.fieldId == b.fieldId && a.text == b.text && a.binned == b.binned;
    }
};

/* A row: one text cell per source column. */
class HCRow : public HCStringArray {
public:
    using HCStringArray::HCStringArray;
    friend bool operator==(const HCRow &a, const HCRow &b);
};

/* The counters of one output value in one field accountant and three
 * totals. */
struct HCHistogram {
    UINT32RWGOrderedVector counters;
    unsigned long others = 0;
    unsigned long nulls = 0;
    unsigned long zeros = 0;
    friend bool operator==(const HCHistogram &a, const HCHistogram &b);
};

/* Row order of the sorted memory accessor; equal when the row indexes are. */
struct HCIndexItem {
    long row = -1;
    long backRef = 0;
    friend bool operator==(const HCIndexItem &a, const HCIndexItem &b) { return a.row == b.row; }
};

struct HCFidAndUsage {
    long fieldId = 0;
    uint32_t usage = 0; /* streamed as one byte */
    friend bool operator==(const HCFidAndUsage &, const HCFidAndUsage &) = default;
    long writeTo(RWpostream &out) const;
    long readFrom(RWpistream &in);
};

struct HCFieldRank {
    long fieldId = 0;
    double rank = 0.0;
    friend bool operator==(const HCFieldRank &, const HCFieldRank &) = default;
};

/* One prediction for a case; equal when the first score and the flag are
 * (the text and the second score are not compared). */
struct HCPrediction {
    RWCString value;
    double score = 0.0;
    double secondScore = 0.0;
    unsigned char flag = 0;
    friend bool operator==(const HCPrediction &a, const HCPrediction &b)
    {
        return a.score == b.score && a.flag == b.flag;
    }
};

/* One entry of a model's field map: a study field and its engine field. */
struct HCPlxFieldMap {
    long studyFieldId = 0;
    unsigned long engineFieldId = 0;
    uint32_t usage = 0; /* streamed as one byte */
    RWCString engineFieldName;
    RWCString memo; /* kept in memory only, never streamed */
    long writeTo(RWpostream &out) const;
    /* Fills every streamed field; memo is left as it was. */
    long readFrom(RWpistream &in);
};

struct HCPredSetField {
    int32_t ids[3] = {0, 0, 0};
};

struct HCEvalSetField {
    int32_t fieldId = 0;
    int32_t value = 0;
};

struct HCEvtCriterionResult {
    int32_t numbers[4] = {0, 0, 0, 0};
    RWCString text;
};

/* Which side of a bin limit a value equal to it belongs to: 0 the bin
 * below the limit. */
typedef int32_t HCLimitIncluded;

struct HCBinLimit {
    double limit = 0.0;
    HCLimitIncluded side = 0;
    RWCString name;
    /* 1 when value lies below the limit (at the limit: when side is 0). */
    int isBelow(double value) const;
};

/* The sixteen sample outputs of a logical data source, one bit each. */
struct HCOutputMask {
    unsigned short mask = 0;
    long writeTo(RWpostream &out) const;
    long readFrom(RWpistream &in);
};

struct HCReportPage {
    RWCString name;
    HCStringArray files;
};

using HCReportPageRWGVector = RWGVector<HCReportPage>;

class HCReportPageArray : public HCReportPageRWGVector {
public:
    using HCReportPageRWGVector::HCReportPageRWGVector;
};

struct HCReportSection {
    RWCString name;
    HCReportPageArray pages;
};

// ---- vectors of records and pointers ----

using HCValueRWGVector = RWGVector<HCValue>;
using HCValueRWGOrderedVector = RWGOrderedVector<HCValue>;
using HCRowRWGVector = RWGVector<HCRow>;
using HCRowRWGOrderedVector = RWGOrderedVector<HCRow>;
using HCHistogramRWGVector = RWGVector<HCHistogram>;
using HCHistogramRWGOrderedVector = RWGOrderedVector<HCHistogram>;
using HCIndexItemRWGVector = RWGVector<HCIndexItem>;
using HCIndexItemRWGOrderedVector = RWGOrderedVector<HCIndexItem>;
using HCFidAndUsageRWGVector = RWGVector<HCFidAndUsage>;
using HCFidAndUsageRWGOrderedVector = RWGOrderedVector<HCFidAndUsage>;
using HCFieldRankRWGVector = RWGVector<HCFieldRank>;
using HCFieldRankRWGOrderedVector = RWGOrderedVector<HCFieldRank>;
using HCPredictionRWGVector = RWGVector<HCPrediction>;
using HCPredictionRWGOrderedVector = RWGOrderedVector<HCPrediction>;
using HCPlxFieldMapRWGVector = RWGVector<HCPlxFieldMap>;
using HCPredSetFieldRWGVector = RWGVector<HCPredSetField>;
using HCEvalSetFieldRWGVector = RWGVector<HCEvalSetField>;
using HCEvtCriterionResultRWGVector = RWGVector<HCEvtCriterionResult>;
using HCBinLimitRWGVector = RWGVector<HCBinLimit>;
using HCStatIteratorRWGVector = RWGVector<HCStatIterator>;
using HCReportSectionRWGVector = RWGVector<HCReportSection>;
using PHCObjectRWGVector = RWGVector<PHCObject>;
using PHCFieldRWGVector = RWGVector<PHCField>;
using PHCFARWGVector = RWGVector<PHCFA>;
using PHCColumnRWGVector = RWGVector<PHCColumn>;
using PHCColumnRWGOrderedVector = RWGOrderedVector<PHCColumn>;
using PHCSepStructRWGVector = RWGVector<PHCSepStruct>;
using PHCSepStructRWGOrderedVector = RWGOrderedVector<PHCSepStruct>;

/* One histogram per output bin of a field accountant. */
class HCHistogramArray : public HCHistogramRWGOrderedVector {
public:
    using HCHistogramRWGOrderedVector::HCHistogramRWGOrderedVector;
    /* The counters of histogram 0; 0 when there is none. */
    unsigned getNumberOfBins() const { return entries() ? (*this)(0).counters.entries() : 0u; }
};

class HCSepStructList : public PHCSepStructRWGOrderedVector {
public:
    using PHCSepStructRWGOrderedVector::PHCSepStructRWGOrderedVector;
};

// ---- stream layouts ----

RWpostream &operator<<(RWpostream &out, const RWCStringRWGVector &v);
RWpistream &operator>>(RWpistream &in, RWCStringRWGVector &v);
RWpostream &operator<<(RWpostream &out, const INT32RWGOrderedVector &v);
RWpistream &operator>>(RWpistream &in, INT32RWGOrderedVector &v);
RWpostream &operator<<(RWpostream &out, const HCReportPage &p);
RWpistream &operator>>(RWpistream &in, HCReportPage &p);
/* More than 65535 pages cannot be stored: the stream fails, nothing is
 * written. */
RWpostream &operator<<(RWpostream &out, const HCReportPageRWGVector &v);
RWpistream &operator>>(RWpistream &in, HCReportPageRWGVector &v);
RWpostream &operator<<(RWpostream &out, const HCReportSection &s);
RWpistream &operator>>(RWpistream &in, HCReportSection &s);
/* A histogram with fewer counters than the first raises RWBoundsErr. */
RWpostream &operator<<(RWpostream &out, const HCHistogramRWGOrderedVector &v);
RWpistream &operator>>(RWpistream &in, HCHistogramRWGOrderedVector &v);

#endif
