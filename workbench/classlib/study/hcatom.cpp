// Error records and atoms of the class library.
#include "hcatom.h"

#include "hcerror.h"
#include "hclog.h"
#include "hcrb32.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Drops one reference; a record whose count reaches 0 is deleted and the
// reference it held on its related record dropped in turn (a loop, so a
// long chain does not nest calls).
template <class Release>
void atom_releaseChain(HCError *e, Release del)
{
    while (e) {
        HCError *next = del(e);
        e = next;
    }
}

// Appends one error-log line built from its parts.
void atom_logLine(bool related, const char *head, const char *text, bool hasSecond, long second,
                  const char *secondText)
{
    // A '+' marks a line whose failure has a related record behind it; a line without one starts
    // with a space, so the text after the first character keeps the same layout.
    std::string line(1, related ? '+' : ' ');
    line += head;
    if (text) {
        line += ' ';
        line += text;
    }
    if (hasSecond) {
        char buf[32];
        snprintf(buf, sizeof buf, ", %ld-", second);
        line += buf;
        line += secondText;
    }
    line += '\n';
    hc_LogAppend(HC_KEY_ERROR_LOG, line.c_str());
}

// Only the fixed-width number fields are formatted into head. The caller's text has no length
// limit, so atom_logLine appends it through a std::string instead.
void atom_logRecord(bool related, unsigned long type, unsigned long place, unsigned long code,
                    long detail, const char *text, bool hasSecond, long second,
                    const char *secondText)
{
    char head[128];
    if (code == 0) {
        char stamp[16];
        hc_LogStampText(stamp);
        // "Mmm dd hh:mm:ss": the day always in two digits.
        if (stamp[4] == ' ')
            stamp[4] = '0';
        snprintf(head, sizeof head, "info (%s):%.4lX|%.4lX %.4ld", stamp, type, place, detail);
    } else {
        snprintf(head, sizeof head, "error : %.4d (%.4lX|%.4lX:%.4ld)", static_cast<int>(code), type,
                 place, detail);
    }
    atom_logLine(related, head, text, hasSecond, second, secondText);
}

} // namespace

// ---- HCError ----

HCError::~HCError()
{
    HCAtom::resetError(related_);
}

// The format is walked once and inserted text is not scanned again, so a "%2" inside text_ stays
// as it is. With the text "open" and the detail 160, "%1 (%2)" gives "open (160)". out is emptied
// before format is read, so the two must be different objects.
long HCError::formatError(const RWCString &format, RWCString &out) const
{
    out = "";
    const std::string &f = format.str();
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c != '%' || i + 1 == f.size()) {
            out += c;
            continue;
        }
        char n = f[++i];
        switch (n) {
        case '1':
            out += text_;
            break;
        case '2':
            out += std::to_string(static_cast<long>(detail_)).c_str();
            break;
        case '3':
            out += secondText_;
            break;
        case '4':
            out += std::to_string(static_cast<long>(second_)).c_str();
            break;
        default:
            out += '%';
            out += n;
            break;
        }
    }
    return 0;
}

// The chain is written in a loop, each record followed by a flag that tells the reader whether
// another one comes. A chain of three records therefore carries the flags 1, 1, 0.
long HCError::writeTo(RWpostream &out) const
{
    for (const HCError *e = this; e; e = e->related_) {
        // The signed numbers pass through uint32_t so that the stream does not depend on the width
        // of long: -1 is written as 4294967295, and hc_readOwn turns it back into -1.
        out << static_cast<unsigned long>(e->reporter_) << static_cast<unsigned long>(e->place_)
            << static_cast<unsigned long>(e->code_)
            << static_cast<unsigned long>(static_cast<uint32_t>(e->detail_))
            << static_cast<unsigned long>(static_cast<uint32_t>(e->second_));
        out << e->text_ << e->secondText_;
        out << static_cast<int>(e->related_ ? 1 : 0);
    }
    return out.good() ? 0 : -1;
}

// Reads one record only and hands the flag back, so that readFrom can follow the chain in a loop
// and limit its depth.
long HCError::hc_readOwn(RWpistream &in, int &hasRelated)
{
    unsigned long v[5] = {};
    for (unsigned long &x : v)
        in >> x;
    in >> text_ >> secondText_ >> hasRelated;
    reporter_ = static_cast<uint32_t>(v[0]);
    place_ = static_cast<uint32_t>(v[1]);
    code_ = static_cast<uint32_t>(v[2]);
    detail_ = static_cast<int32_t>(static_cast<uint32_t>(v[3]));
    second_ = static_cast<int32_t>(static_cast<uint32_t>(v[4]));
    if (!in.fail() && hasRelated != 0 && hasRelated != 1)
        in.setFailed(); // a malformed flag: the stream is corrupt
    return in.fail() ? -1 : 0;
}

long HCError::readFrom(RWpistream &in)
{
    HCAtom::resetError(related_);
    // The count is set before anything can fail, so that HCAtom::readFrom can drop a half-read
    // record with resetError and have it deleted.
    refs_ = 1;
    int more = 0;
    if (hc_readOwn(in, more) != 0)
        return -1;
    // The chain is built aside and linked only when it was read whole.
    HCError *head = nullptr;
    HCError *tail = nullptr;
    int depth = 0;
    long rc = 0;
    while (more) {
        // The record being read into is not counted: 256 related records are accepted, and a flag
        // announcing the 257th fails the stream.
        if (++depth > HC_ERROR_CHAIN_MAX) {
            in.setFailed();
            rc = -1;
            break;
        }
        HCError *next = new (std::nothrow) HCError;
        if (!next) {
            rc = -1;
            break;
        }
        // This one reference belongs to the record before it, or to head for the first, so
        // releasing head on a failure frees all records built so far.
        next->refs_ = 1;
        if (tail)
            tail->related_ = next;
        else
            head = next;
        tail = next;
        if (next->hc_readOwn(in, more) != 0) {
            rc = -1;
            break;
        }
    }
    if (rc != 0) {
        HCAtom::resetError(head);
        return -1;
    }
    related_ = head;
    return 0;
}

// ---- HCAtom ----

HCAtom::~HCAtom()
{
    resetError(error_);
}

void HCAtom::resetError(HCError *&slot)
{
    HCError *e = slot;
    // The slot is emptied before the release, so it never points to a record that is being
    // deleted.
    slot = nullptr;
    atom_releaseChain(e, [](HCError *r) -> HCError * {
        // A record that somebody else still holds ends the walk, because that record keeps its own
        // reference on the rest of the chain.
        if (--r->refs_ > 0)
            return nullptr;
        HCError *next = r->related_;
        // The link is cut before the delete. Otherwise ~HCError would drop the reference on next,
        // and the loop would drop the same one again.
        r->related_ = nullptr;
        delete r;
        return next;
    });
}

// An existing record is filled again rather than replaced, so atoms that share it through
// shareError see the new values too.
HCError *HCAtom::hc_record()
{
    if (!error_) {
        error_ = new (std::nothrow) HCError;
        if (error_)
            error_->refs_ = 1;
    }
    return error_;
}

HCError *HCAtom::hc_store(unsigned long place, unsigned long code, long detail, const char *text)
{
    if (code == 0)
        return nullptr;
    // Counted before the record is obtained, so recordCount also shows a failure for which no
    // memory could be had.
    ++recorded_;
    HCError *e = hc_record();
    if (!e)
        return nullptr;
    e->reporter_ = static_cast<uint32_t>(getAtomType());
    e->place_ = static_cast<uint32_t>(place);
    e->code_ = static_cast<uint32_t>(code);
    e->detail_ = static_cast<int32_t>(detail);
    e->text_ = text ? text : "";
    return e;
}

void HCAtom::setErrorCode(unsigned long place, unsigned long code, long detail, const char *text,
                          HCError *related)
{
    // The log line comes first, so a failure is logged even when no record can be allocated; for
    // code 0 the log line is the only effect.
    atom_logRecord(related != nullptr, getAtomType(), place, code, detail, text, false, 0, nullptr);
    HCError *e = hc_store(place, code, detail, text);
    if (!e)
        return;
    // A record never becomes its own cause, directly or through a chain
    // that already leads back to it (the chain would never end).
    for (HCError *r = related; r; r = r->related_)
        if (r == e)
            return;
    // Take the new reference before dropping the old one: the old chain
    // may be what keeps related alive.
    if (related)
        ++related->refs_;
    resetError(e->related_);
    e->related_ = related;
}

void HCAtom::setErrorCodeExt(unsigned long place, unsigned long code, long detail, long second,
                             const char *text, const char *secondText)
{
    atom_logRecord(false, getAtomType(), place, code, detail, text, secondText != nullptr, second,
                   secondText);
    HCError *e = hc_store(place, code, detail, text);
    if (!e)
        return;
    e->second_ = static_cast<int32_t>(second);
    e->secondText_ = secondText ? secondText : "";
    resetError(e->related_);
}

void HCAtom::setKernelError(unsigned long place, unsigned long, long, const char *)
{
    ErrorInfo info;
    // The structure is zeroed and its size filled in before the call, and the text is terminated
    // by hand afterwards, so the later use as a C string ends inside the buffer.
    memset(&info, 0, sizeof info);
    info.size = HC_ERRORINFO_SIZE;
    hc_hmGetErrorInfo(&info);
    info.text[sizeof info.text - 1] = '\0';

    char engineText[HCRB_ERROR_TEXT_MAX + 2] = {};
    unsigned short engineCode = 0;
    if (HCErrorGetLast(engineText, HCRB_ERROR_TEXT_MAX, &engineCode) != 0) {
        setErrorCode(place, HC_ERR_KERNEL_NO_ENGINE, HC_DETAIL_NO_ENGINE_ERROR, nullptr, nullptr);
        return;
    }
    // The narrowing to 16 bits keeps the sign: a call id of 0xFFFF becomes -1, not 65535.
    long callId = static_cast<int16_t>(info.callId);
    setErrorCodeExt(static_cast<unsigned long>(callId), HC_ERR_KERNEL, static_cast<long>(engineCode),
                    static_cast<long>(info.detail), engineText, info.text);
}

int HCAtom::isMissing(unsigned long place, const void *p, const char *what)
{
    if (p)
        return 0;
    setErrorCode(place, HC_ERR_INTERNAL, 160, what);
    return 1;
}

void HCAtom::shareError(const HCAtom &other, unsigned long place)
{
    char head[64];
    snprintf(head, sizeof head, " called by (%.4lX|%.4lX)", getAtomType(), place);
    atom_logLine(other.error_ != nullptr, head, nullptr, false, 0, nullptr);
    if (error_ == other.error_)
        return;
    // Reached only when the two atoms hold different records. The new reference is taken before
    // the old record is dropped, since the other atom's record may hang in the old one's chain.
    // When the other atom has no record, this atom ends up without one as well.
    ++recorded_;
    if (other.error_)
        ++other.error_->refs_;
    resetError(error_);
    error_ = other.error_;
}

long HCAtom::writeTo(RWpostream &out)
{
    out << static_cast<int>(error_ ? 1 : 0);
    if (error_)
        return error_->writeTo(out);
    return out.good() ? 0 : -1;
}

long HCAtom::readFrom(RWpistream &in)
{
    int flag = 0;
    in >> flag;
    if (!in.fail() && flag != 0 && flag != 1)
        in.setFailed();
    if (in.fail())
        return -1;
    if (flag == 0) {
        resetError(error_);
        return 0;
    }
    // The record is read into a new object, so the atom keeps its old record until the stream has
    // delivered the whole chain.
    HCError *e = new (std::nothrow) HCError;
    if (!e)
        return -1;
    if (e->readFrom(in) != 0) {
        resetError(e);
        return -1;
    }
    resetError(error_);
    error_ = e;
    return 0;
}
