// Fields, the topic, its iterator, translation and the number test.
#include "hcfield.h"

#include "hcsettings.h"
#include "hcstudy.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <system_error>

// Runs the text through a state machine: 0 nothing yet, 1 sign, 2 digits before the point, 3
// leading point, 4 point or digits after digits, 5 exponent letter, 6 exponent sign, 7 exponent
// digits, 8 trailing blanks. "1.5e-3 " passes 2, 4, 4, 5, 6, 7, 8 and is accepted.
int isNumerical(const char *text)
{
    if (!text)
        return 0;
    int state = 0;
    for (const char *p = text; *p; ++p) {
        char c = *p;
        // Leading blanks leave state 0 alone; a later blank moves to 8, from which only more
        // blanks are accepted, so "1 2" is refused.
        if (c == '\t' || c == ' ') {
            if (state != 0)
                state = 8;
        } else if (c == '+' || c == '-') {
            if (state == 0)
                state = 1;
            else if (state == 5)
                state = 6;
            else
                return 0;
        } else if (c == '.') {
            if (state == 2)
                state = 4;
            else if (state == 0)
                state = 3;
            else
                return 0;
        } else if (c == 'E' || c == 'e') {
            if (state == 2 || state == 4)
                state = 5;
            else
                return 0;
        } else {
            if (state == 8 || c < '0' || c > '9')
                return 0;
            // A digit keeps to its part of the number: after nothing or a sign it is 2, after a
            // point 4, after an exponent letter or sign 7.
            if (state <= 2)
                state = 2;
            else if (state <= 4)
                state = 4;
            else
                state = 7;
        }
    }
    // Refuses text that stops at a sign, a leading point or an unfinished exponent. Empty or blank
    // text is still in state 0 and gives 1, unlike a null pointer.
    return state == 1 || state == 3 || state == 5 || state == 6 ? 0 : 1;
}

// Finds the extent of the number by hand first, then converts it by one exact division where that
// is possible and by from_chars otherwise. When no number is found the result is 0.0 and *end is
// text itself, before any skipped blanks, which tells it from a real zero.
double hc_readDecimal(const char *text, const char **end)
{
    if (end)
        *end = text;
    if (!text)
        return 0.0;
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    // The sign is taken off here and put back on the result, because from_chars does not accept a
    // leading plus.
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The extent of the number: digits, a point and digits, an exponent
    // with at least one digit.
    const char *start = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    bool digits = p > start;
    const char *point = nullptr;
    if (*p == '.') {
        point = p;
        const char *q = p + 1;
        while (*q >= '0' && *q <= '9')
            ++q;
        // Digits on either side of the point are enough: "5." and ".5" are numbers, "." is not.
        digits = digits || q > p + 1;
        p = q;
    }
    if (!digits)
        return 0.0;
    bool exponent = false;
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        // Without a digit the exponent is not part of the number, so "12e" gives 12 and *end
        // points at the e.
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                ++q;
            p = q;
            exponent = true;
        }
    }
    // Digits before the point and (when there is one) after it, 15 at most:
    // the digits make an integer below 2^53 and the point divides it by a
    // power of ten below 10^16, both exact in a double, so the one division
    // is the correctly rounded value from_chars gives too.
    const size_t count = static_cast<size_t>(p - start) - (point ? 1u : 0u);
    // Forms such as ".5" and "5." also go to from_chars, as do numbers with an exponent or more
    // than 15 digits.
    if (!exponent && count <= 15 && start[0] != '.' && (!point || point + 1 < p)) {
        static const double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        uint64_t m = 0;
        for (const char *d = start; d < p; ++d)
            if (d != point)
                m = m * 10 + static_cast<uint64_t>(*d - '0');
        // For "12.50" m is 1250 and p - point - 1 is 2, so the result is 1250 / 100 = 12.5.
        const double x = point ? static_cast<double>(m) / kTens[p - point - 1] : static_cast<double>(m);
        if (end)
            *end = p;
        return negative ? -x : x;
    }
    double x = 0.0;
    // from_chars does not follow the locale, so the point stays the decimal mark under every
    // system setting.
    auto [stop, error] = std::from_chars(start, p, x, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Beyond a double: infinity or (underflow) zero, as strtod gives.
        const char *e = start;
        while (e < p && *e != 'e' && *e != 'E')
            ++e;
        bool tiny = e < p && e[1] == '-';
        x = tiny ? 0.0 : HUGE_VAL;
        stop = p;
    }
    if (end)
        *end = stop;
    return negative ? -x : x;
}

namespace {

/* Length of a thousands separator at p (a point, a blank, a no-break space
 * in code page 1252 or UTF-8), 0 when none. */
size_t fd_groupMark(const char *p, const char *e, char mark)
{
    if (p >= e)
        return 0;
    if (mark == '.')
        return *p == '.' ? 1 : 0;
    // The blank and both forms of the no-break space count as the same mark, so one number may mix
    // them.
    if (*p == ' ' || *p == '\xA0')
        return 1;
    return e - p >= 2 && p[0] == '\xC2' && p[1] == '\xA0' ? 2 : 0;
}

} // namespace

// Rewrites a decimal-comma number as plain decimal-point text. Returns 0 when the text is no such
// number, 1 when it has neither a comma nor blank groups, 2 otherwise: "-1.234,50" becomes
// "-1234.50" with 2, "1.234" becomes "1234" with 1. The text needs no terminating null, as length
// bounds it.
int hc_decimalCommaNumber(const char *text, size_t length, std::string &out)
{
    const char *p = text, *e = text + length;
    while (p < e && (*p == ' ' || *p == '\t'))
        ++p;
    while (e > p && (e[-1] == ' ' || e[-1] == '\t'))
        --e;
    std::string plain;
    if (p < e && (*p == '+' || *p == '-'))
        plain += *p++;
    const char *first = p;
    while (p < e && *p >= '0' && *p <= '9')
        plain += *p++;
    size_t lead = static_cast<size_t>(p - first);
    // A digit must come before the comma, so ",5" is refused.
    if (lead == 0)
        return 0;
    // Groups of three digits behind the first one to three, all behind the
    // same mark.
    char mark = 0;
    bool grouped = false;
    for (;;) {
        size_t m = 0;
        // The first separator found fixes the mark for the rest. In "1.234 567" the blank is then
        // no separator, the loop ends and the leftover text makes the result 0.
        if (!mark) {
            m = fd_groupMark(p, e, '.');
            if (m)
                mark = '.';
            else if ((m = fd_groupMark(p, e, ' ')) != 0)
                mark = ' ';
        } else {
            m = fd_groupMark(p, e, mark);
        }
        if (!m)
            break;
        const char *g = p + m;
        // A group has exactly three digits: "1.23" and "1.2345" both fail here, which keeps a
        // decimal-point number with another count of decimals from being read as grouped.
        if (e - g < 3 || !(g[0] >= '0' && g[0] <= '9' && g[1] >= '0' && g[1] <= '9' && g[2] >= '0' && g[2] <= '9') ||
            (e - g > 3 && g[3] >= '0' && g[3] <= '9'))
            return 0;
        // "1234.567" is refused, since a grouped number has at most three digits before its first
        // mark.
        if (!grouped && lead > 3)
            return 0;
        plain.append(g, 3);
        grouped = true;
        p = g + 3;
    }
    bool comma = false;
    if (p < e && *p == ',') {
        const char *q = ++p;
        while (p < e && *p >= '0' && *p <= '9')
            ++p;
        // A comma needs a digit behind it, so "12," is refused.
        if (p == q)
            return 0;
        plain += '.';
        plain.append(q, static_cast<size_t>(p - q));
        comma = true;
    }
    // Leftover text, such as a unit or a second comma, refuses the whole. out is assigned only
    // below this point, so a refused text leaves it as it was.
    if (p != e)
        return 0;
    out = std::move(plain);
    // "12" and "1.234" read alike as decimal-point numbers (or nearly:
    // one and a quarter there); a comma or blank groups only read so.
    return comma || (grouped && mark != '.') ? 2 : 1;
}

// ---- HCField ----

HCField::HCField(RWCString name) { HCObject::setName(std::move(name)); }

HCField::~HCField() { dropBinner(); }

// Deletes only a binner the field made itself, in setBinning or readFrom; one handed to setBinner
// stays the caller's to delete. Both members are reset, so a second call finds nothing to delete.
void HCField::dropBinner()
{
    if (binnerOwned_)
        delete binner_;
    binner_ = nullptr;
    binnerOwned_ = 0;
}

// A field that belongs to no study changes silently.
void HCField::notifyChanged()
{
    if (getStudy())
        getStudy()->notify(getId(), HC_NOTIFY_FIELD_CHANGED);
}

// The order and widths here are the file format and must match readFrom item by item. The 1 or 0
// after userDefined_ tells the reader whether a binner follows.
long HCField::writeTo(RWpostream &out)
{
    out << view_ << getId() << getName() << static_cast<short>(type_) << static_cast<short>(usage_)
        << userDefined_ << (binner_ ? 1 : 0);
    if (binner_)
        binner_->writeTo(out);
    // The count is stored in 16 bits: 65536 synonyms would be written as 0 and the reader would
    // take the first synonym for the next item. The stream is marked as failed instead.
    if (synonyms_.length() > 0xFFFFu) {
        out.setFailed();
        return -1;
    }
    out << static_cast<unsigned short>(synonyms_.length());
    for (unsigned i = 0; i < synonyms_.length(); ++i)
        out << synonyms_(i);
    nuller_.writeTo(out);
    sql_.writeTo(out);
    return out.good() ? 0 : -1;
}

// Id, name, type and usage go through locals, so a record refused by the first check leaves them
// unchanged; view_ and userDefined_ are overwritten at once.
long HCField::readFrom(RWpistream &in)
{
    long id = 0;
    RWCString name;
    short type = 0, usage = 0;
    int hasBinner = 0;
    in >> view_ >> id >> name >> type >> usage >> userDefined_ >> hasBinner;
    // A kind or usage no field has is a damaged file, not a field.
    if (!in.good() || (hasBinner != 0 && hasBinner != 1) || type < HCFieldString || type > HCFieldDate ||
        usage < HCUsageInput || usage > HCUsageIdentifier) {
        in.setFailed();
        return -1;
    }
    setId(id);
    HCObject::setName(name);
    type_ = static_cast<HCFieldType>(type);
    usage_ = static_cast<HCFieldUsage>(usage);
    // The old binner goes before the new one is read, so a record without one, or with a broken
    // one, does not leave the previous binner in place.
    dropBinner();
    if (hasBinner) {
        auto *b = new HCBinner();
        if (b->readFrom(in) != 0) {
            delete b;
            in.setFailed();
            return -1;
        }
        // Attached directly rather than through setBinner, which would send a change notification
        // in the middle of loading.
        binner_ = b;
        binnerOwned_ = 1;
    }
    unsigned short count = 0;
    in >> count;
    synonyms_.reshape(0);
    for (unsigned i = 0; i < count && in.good(); ++i) {
        RWCString s;
        in >> s;
        // The list grows only after a synonym has been read, so a count larger than the data adds
        // no empty names.
        if (in.good()) {
            synonyms_.reshape(i + 1);
            synonyms_(i) = s;
        }
    }
    nuller_.readFrom(in);
    sql_.readFrom(in);
    return in.good() ? 0 : -1;
}

// Applies to number fields with the marker treatment only; an empty text is not the marker, even
// if the null value is empty too.
int HCField::isMissingMarker(const RWCString &text) const
{
    return type_ == HCFieldNumber && nuller_.getTreatment() == HC_NULL_MARKER && !text.isNull() &&
                   text == nuller_.getNullValue()
               ? 1
               : 0;
}

// Settles the null handling of the text first and bins afterwards, so that the binner sees the
// final text.
long HCField::translate(HCValue &value)
{
    // A guessed number field's null value is the marker of its missing
    // values: the marker and an empty value both stay missing (no text),
    // never a value beside the numbers. Otherwise an empty value becomes the
    // null value (studies saved with a hand-filled one read as they did).
    if (isMissingMarker(value.text))
        value.text = RWCString();
    else if (!(type_ == HCFieldNumber && nuller_.getTreatment() == HC_NULL_MARKER))
        nuller_.nullIt(value.text, value.text);
    if (binner_)
        return binner_->binIt(value.text, value.binned);
    // Without a binner the binned text is simply the text, so users of binned need not ask whether
    // the field is binned.
    value.binned = value.text;
    return 0;
}

// Matches the field's own name or one of its synonyms; the topic's lookups by name all go through
// here.
int HCField::isNamed(RWCString name)
{
    if (getName() == name)
        return 1;
    for (unsigned i = 0; i < synonyms_.length(); ++i)
        if (synonyms_(i) == name)
            return 1;
    return 0;
}

void HCField::addSynonym(RWCString name)
{
    // Skips a name the field already answers to, its own name included, so repeated calls do not
    // lengthen the list.
    if (isNamed(name))
        return;
    unsigned n = synonyms_.length();
    synonyms_.reshape(n + 1);
    synonyms_(n) = std::move(name);
}

// Announces a real change of type while changingType_ is set, so that whoever is notified can ask
// isChangingTypeFrom for the old type. Only afterwards is the binner of a non-number field
// dropped, so at the type notification it is still there.
void HCField::setFieldType(HCFieldType t)
{
    if (t != type_) {
        typeBefore_ = type_;
        type_ = t;
        changingType_ = 1;
        notifyChanged();
        changingType_ = 0;
    }
    if (type_ != HCFieldNumber)
        setBinning(0, nullptr);
}

// The answer is 1 only during the notification sent by setFieldType. before is filled in either
// way and means the current change only when 1 is returned.
int HCField::isChangingTypeFrom(HCFieldType &before) const
{
    before = typeBefore_;
    return changingType_;
}

long HCField::setSQLType(const HCSQLType &sql)
{
    sql_ = sql;
    return 0;
}

// Fills in the SQL description alone; the field's own type_ is not touched, so a caller that wants
// both also calls setFieldType.
long HCField::setDefaultSQLType(HCFieldType t)
{
    switch (t) {
    case HCFieldString:
        sql_.setType(HC_SQL_TEXT);
        sql_.setSize(254);
        sql_.setNullable(1);
        break;
    case HCFieldNumber:
        sql_.setType(HC_SQL_INTEGER);
        sql_.setSize(4);
        sql_.setPrecision(10);
        sql_.setScale(0);
        break;
    case HCFieldDate:
        sql_.setType(HC_SQL_DATE);
        break;
    }
    return 0;
}

void HCField::setUsage(HCFieldUsage u, int notify)
{
    bool changed = u != usage_;
    usage_ = u;
    // Setting the same usage again sends nothing, even when notify is set.
    if (notify && changed)
        notifyChanged();
}

// The binner stays the caller's, because dropBinner has cleared binnerOwned_; a caller that wants
// the field to delete it sets the flag afterwards, as setBinning does. Null removes binning.
long HCField::setBinner(HCBinner *b)
{
    dropBinner();
    binner_ = b;
    // The scale is copied once, at this moment; setSQLType does not pass a later one on to the
    // binner.
    if (b)
        b->setLabelScale(static_cast<unsigned short>(sql_.getScale()));
    notifyChanged();
    return 0;
}

long HCField::setBinning(int on, HCStatIterator *stats)
{
    // Nothing to do when the field is already in the wanted state; an existing binner keeps its
    // bins, and stats is then not used.
    if ((on != 0) == (binner_ != nullptr))
        return 0;
    if (on) {
        auto *b = new HCBinner();
        setBinner(b);
        // Must come after setBinner, whose dropBinner clears the flag; set earlier it would be
        // lost and the new binner would not be deleted with the field.
        binnerOwned_ = 1;
        long bins = HC_DEFAULT_BINS;
        // With the field's statistics the bins are computed at once by the
        // default strategy of the settings, so that they hold its values;
        // without them (or when that fails) they stay to be set by hand.
        RWCString strategy = HC_STRATEGY_EQUIDISTRIBUTED, parameters;
        if (getStudy()) {
            HCAppSettings *s = getStudy()->getDefaultSettings();
            if (s) {
                bins = s->getIntSetting("BinsNumber", static_cast<long>(HC_DEFAULT_BINS));
                strategy = s->getSetting("BinningStrategy", HC_STRATEGY_EQUIDISTRIBUTED);
                parameters = s->getSetting("BinningStrategyParam", "");
            }
        }
        // A setting outside 1..HC_BINNER_MAX_BINS is replaced by the default, not moved to the
        // nearest limit.
        if (bins < 1 || bins > HC_BINNER_MAX_BINS)
            bins = HC_DEFAULT_BINS;
        b->setBinsNumber(static_cast<short>(bins));
        if (stats) {
            b->setStrategy(strategy);
            b->setStrategyParameters(parameters);
            if (b->runStrategy(stats) != 0) {
                // Puts back the number of bins and turns to the manual strategy, so a failed run
                // still leaves binning switched on.
                b->setBinsNumber(static_cast<short>(bins));
                b->setStrategy(HC_STRATEGY_MANUAL);
                b->setStrategyParameters(RWCString());
            }
        }
    } else {
        setBinner(nullptr);
    }
    // setBinner has already notified once, before the bins were set up; this second notification
    // comes when they are complete.
    notifyChanged();
    return 0;
}

long HCField::setBinsNumber(short n, HCStatIterator *stats)
{
    if (!binner_)
        return -1;
    long rc = binner_->setBinsNumber(n);
    RWCString &s = binner_->getStrategy();
    // For these two strategies the limits are computed again for the new number of bins, and the
    // return value is then that of the run. Without statistics, or under another strategy, nothing
    // is computed again.
    if (stats && (s == "Equidistant" || s == "Equidistributed"))
        rc = binner_->runStrategy(stats);
    notifyChanged();
    return rc;
}

long HCField::setBinLimits(short bin, double low, double high)
{
    if (!binner_)
        return -1;
    long rc = binner_->setBinLimits(bin, low, high);
    // Limits set by hand no longer follow from the strategy. As manual, they are not computed anew
    // by a later setBinsNumber.
    if (rc == 0)
        binner_->setStrategy(HC_STRATEGY_MANUAL);
    notifyChanged();
    return rc;
}

long HCField::setBinName(short bin, RWCString name)
{
    if (!binner_)
        return -1;
    long rc = binner_->setBinName(bin, std::move(name));
    notifyChanged();
    return rc;
}

long HCField::setBinZero(int on)
{
    if (!binner_)
        return -1;
    binner_->setBinZero(on);
    notifyChanged();
    return 0;
}

long HCField::setBinZeroName(RWCString name)
{
    if (!binner_)
        return -1;
    binner_->setBinZeroName(std::move(name));
    notifyChanged();
    return 0;
}

// Stores the name of the strategy without running it; the bins change at the next runBinStrategy.
long HCField::setBinStrategy(RWCString s)
{
    if (!binner_)
        return -1;
    binner_->setStrategy(std::move(s));
    notifyChanged();
    return 0;
}

// Stored for the next run without a notification.
long HCField::setStrategyParameters(RWCString p)
{
    if (!binner_)
        return -1;
    binner_->setStrategyParameters(std::move(p));
    return 0;
}

// Without a binner the result is -1 and out keeps its value, as in getStrategyParameters.
long HCField::getBinStrategy(RWCString &out)
{
    if (!binner_)
        return -1;
    out = binner_->getStrategy();
    return 0;
}

long HCField::getStrategyParameters(RWCString &out)
{
    if (!binner_)
        return -1;
    out = binner_->getStrategyParameters();
    return 0;
}

long HCField::getAllBinStrategies(HCStringArray &out)
{
    // The names come from a temporary catalogue, so the list is available for a field without a
    // binner too.
    HCBinStrategy catalogue;
    return catalogue.getAlgorithms(out);
}

// After a failed run the error holds the field's name and the binner's own message, the strategy
// becomes manual and the binner stays. The failing code is passed on.
long HCField::runBinStrategy(HCStatIterator *stats)
{
    if (!binner_ || !stats)
        return -1;
    notifyChanged();
    long rc = binner_->runStrategy(stats);
    if (rc != 0) {
        setErrorCode(1, HC_ERR_BIN_STRATEGY, 0, getName().data(), binner_->getError());
        binner_->setStrategy(HC_STRATEGY_MANUAL);
    }
    return rc;
}

// Sets up binning in one call: makes a binner if there is none, then gives it the number of bins,
// the strategy and the parameters before running it. An existing binner is reused with these new
// values.
long HCField::initBinStrategy(RWCString algorithm, RWCString parameters, unsigned long bins,
                              HCStatIterator *stats)
{
    if (!stats) {
        setErrorCode(2, HC_DSR_ERR_BAD_ARGUMENT, 160, "pStatIter");
        return -1;
    }
    // No statistics are passed here, because setBinning would otherwise first run the default
    // strategy of the settings, only for its bins to be replaced below.
    setBinning(1, nullptr);
    if (!binner_) {
        setErrorCode(2, HC_ERR_INTERNAL, 160, "m_pBinner");
        return -1;
    }
    // The limit is applied before the cast, as a short would turn 65537 into 1.
    binner_->setBinsNumber(static_cast<short>(bins > HC_BINNER_MAX_BINS ? HC_BINNER_MAX_BINS : bins));
    binner_->setStrategy(std::move(algorithm));
    binner_->setStrategyParameters(std::move(parameters));
    long rc = binner_->runStrategy(stats);
    if (rc != 0) {
        setErrorCode(2, HC_ERR_BIN_STRATEGY, 0, getName().data(), binner_->getError());
        binner_->setStrategy(HC_STRATEGY_MANUAL);
    }
    notifyChanged();
    return rc;
}

// Compares type, binning, view, SQL type and the binners. Name, id, usage, synonyms and null
// handling may differ.
int HCField::isCompatible(HCField *o)
{
    if (!o)
        return 0;
    if (o->type_ != type_ || o->isBinning() != isBinning() || o->view_ != view_ || !(o->sql_ == sql_))
        return 0;
    if (binner_ && !binner_->isCompatible(o->binner_))
        return 0;
    return 1;
}

// ---- HCTopic ----

HCTopic *HCTopic::create()
{
    HCTopic *t = new HCTopic();
    t->makeSafeForDelete();
    return t;
}

HCTopic::~HCTopic() { freeAll(); }

// The topic owns its fields. Slots emptied by a removal hold null, which delete ignores, and the
// list is emptied so that no deleted pointer stays behind.
void HCTopic::freeAll()
{
    for (unsigned i = 0; i < fields_.length(); ++i)
        delete fields_(i);
    fields_.reshape(0);
}

long HCTopic::writeTo(RWpostream &out)
{
    long rc = HCObject::writeTo(out);
    if (rc != 0)
        return rc;
    out << static_cast<unsigned int>(fields_.length());
    for (unsigned i = 0; i < fields_.length() && out.good(); ++i) {
        // Empty slots are written as a 0 so that positions survive, because a field's id is its
        // slot. With slot 1 of three removed, the flags are 1, 0, 1.
        out << (fields_(i) ? 1 : 0);
        if (fields_(i))
            fields_(i)->writeTo(out);
    }
    return out.good() ? 0 : -1;
}

long HCTopic::readFrom(RWpistream &in)
{
    long rc = HCObject::readFrom(in);
    if (rc != 0)
        return rc;
    unsigned int count = 0;
    in >> count;
    freeAll();
    // Slots are added one by one, each after its flag has been read, so a damaged count stops at
    // the first missing flag instead of reserving room for all.
    for (unsigned i = 0; i < count; ++i) {
        // Starts at a value that is neither flag, so a flag that was not read cannot pass for an
        // empty slot.
        int flag = -1;
        if (in.good())
            in >> flag;
        if (!in.good() || (flag != 0 && flag != 1)) {
            setErrorCode(0, HC_ERR_FILE_CORRUPT, HC_TYPE_TOPIC, getObjectName());
            return -1;
        }
        fields_.reshape(i + 1);
        fields_(i) = nullptr;
        if (flag == 1) {
            auto *f = new HCField();
            f->setStudy(getStudy());
            // Stored before reading, so that a field whose read fails already belongs to the topic
            // and is deleted by freeAll.
            fields_(i) = f;
            if (f->readFrom(in) != 0) {
                setErrorCode(0, HC_ERR_FILE_CORRUPT, HC_TYPE_TOPIC, getObjectName());
                return -1;
            }
        }
    }
    return in.good() ? 0 : -1;
}

// Takes over the field and puts it into the lowest empty slot, or a new one at the end. With slots
// {A, empty, C} the id is 1, so the id of a removed field can come back for another one.
long HCTopic::addField(long &id, HCField *field)
{
    if (!field) {
        id = -1;
        return -1;
    }
    field->setStudy(getStudy());
    unsigned slot = 0;
    while (slot < fields_.length() && fields_(slot))
        ++slot;
    if (slot == fields_.length())
        fields_.reshape(slot + 1);
    fields_(slot) = field;
    id = static_cast<long>(slot);
    field->setId(id);
    if (getStudy())
        getStudy()->notify(id, HC_NOTIFY_FIELD_ADDED);
    return 0;
}

// out is set only on success, which is why callers start it at null.
long HCTopic::getField(long id, HCField *&out)
{
    if (id < 0 || static_cast<unsigned long>(id) >= fields_.length() || !fields_(static_cast<unsigned>(id)))
        return -1;
    out = fields_(static_cast<unsigned>(id));
    return 0;
}

long HCTopic::removeField(long id)
{
    if (id < 0 || static_cast<unsigned long>(id) >= fields_.length())
        return -1;
    delete fields_(static_cast<unsigned>(id));
    // The slot stays, empty, because closing the gap would shift the ids of all later fields. The
    // notification follows the deletion, so its receivers must work with the id alone.
    fields_(static_cast<unsigned>(id)) = nullptr;
    if (getStudy())
        getStudy()->notify(id, HC_NOTIFY_FIELD_REMOVED);
    return 0;
}

// Keeps the internal fields and those for which getLDSForField finds something. Without a study
// that cannot be asked, so nothing is removed.
long HCTopic::removeAllFields()
{
    HCStudyManager *study = getStudy();
    if (!study)
        return 0;
    for (unsigned i = 0; i < fields_.length(); ++i) {
        HCField *f = fields_(i);
        if (!f || f->getView() == HC_VIEW_INTERNAL || study->getLDSForField(static_cast<long>(i)))
            continue;
        delete f;
        fields_(i) = nullptr;
        study->notify(static_cast<long>(i), HC_NOTIFY_FIELD_REMOVED);
    }
    return 0;
}

long HCTopic::createField(const RWCString &name, unsigned short view, HCFieldType type,
                          HCFieldUsage usage)
{
    // A field that already answers to the name, by synonym too, is returned as it is; view, type
    // and usage are then not applied.
    long id = getFieldId(name);
    if (id != -1)
        return id;
    auto *f = new HCField(name);
    // Everything is set before addField, so whoever hears of the new field finds it complete.
    f->setFieldType(type);
    f->setDefaultSQLType(type);
    f->setView(view);
    f->setUsage(usage, 0);
    addField(id, f);
    return id;
}

// Does not look for the name, so it can add a second field with the same one; the generate methods
// search before they call it.
long HCTopic::createField(long &id, const RWCString &name, unsigned short view)
{
    auto *f = new HCField(name);
    f->setView(view);
    return addField(id, f);
}

// Finds the field or, if create is set, makes it. A missing field with create 0 still returns 0,
// so the caller must test id for -1.
long HCTopic::generateStringField(long &id, const RWCString &name, int create, unsigned short view)
{
    id = getFieldId(name);
    if (id == -1 && create && createField(id, name, view) == 0) {
        HCField *f = nullptr;
        if (getField(id, f) == 0)
            f->setDefaultSQLType(HCFieldString);
    }
    return 0;
}

long HCTopic::generateStringField(long &id, const RWCString &name, const HCSQLType &sql, int create,
                                  unsigned short view)
{
    id = getFieldId(name);
    if (id == -1 && create) {
        HCField *f = nullptr;
        if (createField(id, name, view) != 0 || getField(id, f) != 0)
            return -1;
        // The SQL type goes to a newly made field only; one found by name keeps its own.
        f->setSQLType(sql);
    }
    return 0;
}

long HCTopic::generateNumericField(long &id, const RWCString &name, int create, unsigned short view)
{
    id = getFieldId(name);
    if (id == -1 && create && createField(id, name, view) == 0) {
        HCField *f = nullptr;
        if (getField(id, f) == 0) {
            // The field is already in the topic here, so the study hears of the addition first and
            // of a change of type after it.
            f->setFieldType(HCFieldNumber);
            f->setDefaultSQLType(HCFieldNumber);
        }
    }
    return 0;
}

long HCTopic::generateNumericField(long &id, const RWCString &name, const HCSQLType &sql, int create,
                                   unsigned short view)
{
    generateNumericField(id, name, create, view);
    HCField *f = nullptr;
    // Replaces the default SQL type just set, and also that of a field that existed before.
    if (id != -1 && getField(id, f) == 0)
        f->setSQLType(sql);
    return 0;
}

long HCTopic::setFieldUsage(long &id, HCFieldUsage usage)
{
    HCField *f = nullptr;
    if (getField(id, f) != 0)
        return -1;
    f->setUsage(usage, 0);
    return 0;
}

HCFieldUsage HCTopic::getFieldUsage(long id)
{
    HCField *f = nullptr;
    // An unknown id reads as an ignored field, so the caller needs no check of its own.
    return getField(id, f) == 0 ? f->getUsage() : HCUsageIgnored;
}

// The lowest slot wins: a field that matches by synonym hides a later one whose own name matches.
HCField *HCTopic::getFieldNamed(const RWCString &name)
{
    for (unsigned i = 0; i < fields_.length(); ++i)
        if (fields_(i) && fields_(i)->isNamed(name))
            return fields_(i);
    return nullptr;
}

long HCTopic::getFieldId(const RWCString &name)
{
    HCField *f = getFieldNamed(name);
    return f ? f->getId() : -1;
}

// Goes on past a field with the right name but another SQL type, where getFieldId would stop at
// the first of that name.
int HCTopic::findFieldNamedTyped(long &id, const RWCString &name, const HCSQLType &sql)
{
    for (unsigned i = 0; i < fields_.length(); ++i) {
        HCField *f = fields_(i);
        if (f && f->isNamed(name) && f->getSQLType() == sql) {
            id = f->getId();
            return 1;
        }
    }
    id = -1;
    return 0;
}

long HCTopic::translate(HCExample &example)
{
    for (unsigned i = example.length(); i > 0; --i) {
        HCValue &v = example[i - 1];
        // The value's own field id picks the field, so values may come in any order. Where the
        // slot is empty the value stays as it is.
        HCField *f = fields_[static_cast<unsigned>(v.fieldId)];
        if (f)
            f->translate(v);
    }
    return 0;
}

// ---- HCTopicIterator ----

int HCTopicIterator::atEnd()
{
    // Asking for the end also moves the position over empty slots, and getNext relies on this to
    // find a field at pos_.
    while (pos_ < topic_->fields_.length() && !topic_->fields_(pos_))
        ++pos_;
    return pos_ >= topic_->fields_.length() ? 1 : 0;
}

// Moves on by one field per call, wanted or not. out is null at the end but also for a field
// outside the mask, so a loop must be ended by atEnd and skip nulls: with mask 2 a field of view 1
// gives null.
void HCTopicIterator::getNext(HCField *&out)
{
    out = nullptr;
    if (atEnd())
        return;
    HCField *f = topic_->fields_(pos_++);
    if (f->getView() & mask_)
        out = f;
}
