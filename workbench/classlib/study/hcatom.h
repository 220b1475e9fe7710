/* hcatom.h - error records and the root class of the class library.
 *
 * Every class that can fail derives from HCAtom. An operation that fails
 * returns -1 (or another non-zero code) and leaves the reason on the atom as
 * an HCError record, where the caller reads it (getError). Records are
 * reference-counted and shared: an atom can take another atom's record
 * (shareError), and a record can name the record that caused it (its
 * related error). A record is never cleared after a success: it is the last
 * failure, not the state of the last call. Every recording and sharing is
 * also appended as one line to the error log ("Log File" of the profile
 * section "Halcyra").
 *
 * How errors travel in the class library, the one way: a failing operation
 * returns -1 (or its documented non-zero code) and records the cause on the
 * atom it ran on; an atom that fails because another did takes that
 * atom's record (shareError) or names it as the related error, so the
 * first cause stays readable at the top. A failure of the core module or
 * the model engine below is turned into a record here (setKernelError reads
 * the core module's error record, hcerror.h, and the engine's last error).
 * No exception leaves the library: allocations use nothrow forms, and the
 * few places that call throwing code (the portable streams' lookups, a
 * job's worker thread) catch and record.
 *
 * On a portable stream an atom is an int flag (1 when it holds a record)
 * followed by the record; a record is its reporter type, place, code,
 * detail and second number (unsigned long each), its text and second text,
 * an int flag and, when the flag is 1, its related record the same way.
 */
#ifndef HCATOM_H
#define HCATOM_H

#include "rwcstring.h"
#include "rwpstream.h"

#include <cstdint>

/* Return codes that operations of the class library share beside 0 and -1
 * (each operation's comment says which it gives). */
/* Nothing more: an iterator or a reader past its last item, a listing that
 * found none. */
inline constexpr long HC_END = 2;
/* The data source a table reads (its file or database table) does not
 * exist. */
inline constexpr long HC_MISSING = 2;

/* Atom types of the classes that are not study objects. */
#define HC_ATOM_LDS_ITERATOR 0x210
#define HC_ATOM_FA_COLLECTION 0x410
#define HC_ATOM_APP_SETTINGS 0x510
#define HC_ATOM_STUDY 0x610
#define HC_ATOM_DSR 0x710
#define HC_ATOM_BINNER 0x810
#define HC_ATOM_BIN_STRATEGY 0x910

/* Error codes recorded by the class library's own classes. */
#define HC_ERR_KERNEL_NO_ENGINE 94   /* detail HC_DETAIL_NO_ENGINE_ERROR */
#define HC_DETAIL_NO_ENGINE_ERROR 147
#define HC_ERR_KERNEL 576
#define HC_ERR_INTERNAL 577
#define HC_DETAIL_NOT_IN_STUDY 162
#define HC_ERR_FILE_OPEN 589
#define HC_ERR_FILE_VERSION 603
#define HC_ERR_OBJECT_VERSION 606

/* Deepest chain of related records a stream may hold; a longer chain is a
 * corrupt stream. */
#define HC_ERROR_CHAIN_MAX 256

class HCAtom;

class HCError {
public:
    HCError(const HCError &) = delete;
    HCError &operator=(const HCError &) = delete;

    unsigned long getErrorId() const { return code_; }
    HCError *getRelatedError() const { return related_; }
    unsigned long getReporterType() const { return reporter_; }
    unsigned long getPlace() const { return place_; }
    long getDetail() const { return detail_; }
    long getSecondNumber() const { return second_; }
    const RWCString &getText() const { return text_; }
    const RWCString &getSecondText() const { return secondText_; }
    long getReferenceCount() const { return refs_; }

    /* Expands format into out: "%1" the text, "%2" the detail, "%3" the
     * second text, "%4" the second number; a "%" before any other
     * character is copied with it, a final "%" alone. 0. */
    long formatError(const RWCString &format, RWCString &out) const;

    /* This record and its related chain; 0, or -1 when the stream failed. */
    virtual long writeTo(RWpostream &out) const;
    /* Reads a record and its chain over this one (any related record held
     * before is released); reference count 1. 0, or -1 on a failed stream;
     * a flag other than 0 or 1 or a chain deeper than HC_ERROR_CHAIN_MAX
     * fails the stream (no chain is then kept). */
    virtual long readFrom(RWpistream &in);

protected:
    HCError() = default;
    virtual ~HCError();

private:
    friend class HCAtom;
    long hc_readOwn(RWpistream &in, int &hasRelated);

    long refs_ = 0;
    uint32_t reporter_ = 0xFFFFFFFFu;
    uint32_t place_ = 0xFFFFFFFFu;
    uint32_t code_ = 0;
    int32_t detail_ = 0;
    int32_t second_ = 0;
    RWCString text_;
    RWCString secondText_;
    HCError *related_ = nullptr;
};

class HCAtom {
public:
    HCAtom() = default;
    HCAtom(const HCAtom &) = delete;
    HCAtom &operator=(const HCAtom &) = delete;
    virtual ~HCAtom();

    virtual long writeTo(RWpostream &out);
    virtual long readFrom(RWpistream &in);
    virtual unsigned long getAtomType() const = 0;

    HCError *getError() const { return error_; }
    /* How many records this atom made or took so far: a caller tells by it
     * whether a call it made recorded one (the record itself is reused). */
    unsigned long recordCount() const { return recorded_; }

protected:
    /* Records a failure (code 0 only logs an info line). */
    void setErrorCode(unsigned long place, unsigned long code, long detail,
                      const char *text = nullptr, HCError *related = nullptr);
    /* Records a failure with a second number and text; releases any
     * related error. */
    void setErrorCodeExt(unsigned long place, unsigned long code, long detail, long second,
                         const char *text, const char *secondText);
    /* Records the model engine's last error together with the core
     * module's error record; only place is used. */
    void setKernelError(unsigned long place, unsigned long code = 0, long detail = 0,
                        const char *text = nullptr);
    /* 1 with (place, 577, 160, what) recorded when p is null, else 0. */
    int isMissing(unsigned long place, const void *p, const char *what);
    /* Makes this atom hold the other atom's record. */
    void shareError(const HCAtom &other, unsigned long place);
    /* Releases the reference held in slot and sets it to null. */
    static void resetError(HCError *&slot);

private:
    friend class HCError;
    HCError *hc_record();
    /* The record with the fields every recording sets; null for code 0 or
     * when no record can be made. */
    HCError *hc_store(unsigned long place, unsigned long code, long detail, const char *text);

    HCError *error_ = nullptr;
    unsigned long recorded_ = 0;
};

#endif
