/* hcdsr.h - physical data sources: the place where a study table's rows
 * live, and the cursor that reads or appends them.
 *
 * Owns the two contracts every source kind fulfils (HCDsr for the table
 * itself, HCAccessor for a cursor over it), the SQL type of a column or
 * field (HCSQLType), the column description HCColumn with its owning list
 * HCColumnList, and the set of distinct strings HCStringSet. The source
 * kinds themselves live in their own modules (hcascii.h for delimited
 * text).
 *
 * Results: 0 success, -1 failure with the source's HCError set, unless an
 * operation says otherwise; 2 means "not there" (getColumns) or "no more
 * rows" (getNextRow).
 *
 * Stored forms (portable stream):
 *   SQL type     size (long), precision (unsigned short), scale (short),
 *                nullable (short), type code (short), dirty (int)
 *   column       the SQL type, then the name (text)
 *   column list  count (unsigned short), then each column
 *   string set   count (unsigned long), then each text
 */
#ifndef HCDSR_H
#define HCDSR_H

#include "hcatom.h"
#include "hcvectors.h"

#include <cstdint>
#include <string>

/* Database value type codes that the sources use. */
#define HC_SQL_INTEGER 9
#define HC_SQL_FLOAT 12
#define HC_SQL_DECIMAL 13
#define HC_SQL_DATE 14
#define HC_SQL_TEXT 17

/* Error codes of the sources. */
#define HC_DSR_ERR_CREATE 5
#define HC_DSR_ERR_OPEN 6
#define HC_DSR_ERR_READ 9
#define HC_DSR_ERR_WRITE 10
#define HC_DSR_ERR_SEEK 11
#define HC_DSR_ERR_MEMORY 18
#define HC_DSR_ERR_BAD_ARGUMENT 561
#define HC_DSR_ERR_ALLOC 562
#define HC_DSR_ERR_NO_COLUMNS 565
#define HC_DSR_ERR_COLUMN_COUNT 578
#define HC_DSR_ERR_NEW_FILE 587
#define HC_DSR_ERR_FILE_MISSING 588
#define HC_DSR_ERR_EMPTY_FILE 626
#define HC_DSR_ERR_NOT_TEXT 642

/* Size of the text buffers of the writers, and the free room below which
 * checkBigBufSize grows them. */
#define HC_BIGBUF_SIZE 16384
#define HC_BIGBUF_MIN_FREE 8000

/* 1 when text reads as a decimal number (blanks around it, a sign, digits
 * with one point, an exponent with a sign); the empty text and blanks alone
 * count as one. Null gives 0. */
int isNumerical(const char *text);

/* The decimal number text starts with, the one reading of a value as a
 * number in the class library: blanks (spaces, tabs) skipped, an optional
 * sign, digits with an optional point and an optional exponent; reading
 * stops at the first character that cannot continue the number. 0 when
 * no number can be read: hexadecimal forms, "inf", "nan" and the like are
 * no decimal numbers (only their leading "0" of "0x10" reads). A number
 * too large for a double gives an infinity, as strtod would. Read the
 * same in every locale. When end is given it gets the first character
 * not read (text itself when nothing was). */
double hc_readDecimal(const char *text, const char **end = nullptr);

/* A number as European spreadsheets write it, rewritten with a point:
 * text is, after blanks, a sign and digits, grouped in threes by points,
 * blanks or no-break spaces or not ("1.234", "1 234 567"), with an
 * optional decimal comma ("3,75", "1.234,5"); out gets the plain number
 * ("3.75", "1234.5"). 2 when the text shows the convention (a comma, or
 * groups of blanks), 1 when it reads so but would read as a plain number
 * too ("12", "1.234"), 0 (out unchanged) when it is no such number. */
int hc_decimalCommaNumber(const char *text, size_t length, std::string &out);

class HCSQLType {
public:
    HCSQLType() = default;
    HCSQLType(const HCSQLType &) = default;
    HCSQLType &operator=(const HCSQLType &) = default;
    virtual ~HCSQLType() = default;

    virtual long writeTo(RWpostream &out);
    virtual long readFrom(RWpistream &in);

    void setType(long t) { type_ = static_cast<int32_t>(t); }
    void setFieldType(long t) { setType(t); }
    long getType() const { return type_; }
    long getFieldType() const { return type_; }
    void setSize(long s) { size_ = s; }
    long getSize() const { return size_; }
    long getFieldSize() const { return size_; }
    void setPrecision(unsigned short p) { precision_ = p; }
    unsigned short getPrecision() const { return precision_; }
    unsigned short getFieldPrec() const { return precision_; }
    void setScale(short s) { scale_ = s; }
    short getScale() const { return scale_; }
    short getFieldScale() const { return scale_; }
    void setNullable(short n) { nullable_ = n; }
    short getNullableFlag() const { return nullable_; }
    int isDirty() const { return dirty_; }
    void resetDirtyFlag() { dirty_ = 0; }

    /* All six values equal, the dirty flag included. */
    friend bool operator==(const HCSQLType &a, const HCSQLType &b)
    {
        return a.size_ == b.size_ && a.precision_ == b.precision_ && a.type_ == b.type_ &&
               a.scale_ == b.scale_ && a.nullable_ == b.nullable_ && a.dirty_ == b.dirty_;
    }

private:
    long size_ = 254;
    unsigned short precision_ = 254;
    int32_t type_ = HC_SQL_TEXT;
    short scale_ = 0;
    short nullable_ = 1;
    int dirty_ = 1;
};

class HCColumn final : public HCSQLType {
public:
    HCColumn() = default;
    explicit HCColumn(RWCString name) : name_(std::move(name)) {}
    HCColumn(RWCString name, long size, short type, short nullable);
    HCColumn(RWCString name, long size, short type, unsigned short precision, short scale,
             short nullable);
    HCColumn(const HCColumn &) = default;
    HCColumn &operator=(const HCColumn &) = default;
    ~HCColumn() override = default;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;

    RWCString getFieldName() const { return name_; }
    void setFieldName(RWCString name) { name_ = std::move(name); }
    /* Same SQL type apart from the dirty flag; the names are not compared. */
    int equivalent(const HCColumn &other) const;

private:
    RWCString name_;
};

/* Column descriptions, owning their columns. Copies are deep. */
class HCColumnList : public PHCColumnRWGOrderedVector {
public:
    HCColumnList() = default;
    explicit HCColumnList(short capacity)
        : PHCColumnRWGOrderedVector(capacity > 0 ? static_cast<unsigned>(capacity) : 0u)
    {
    }
    HCColumnList(const HCColumnList &other);
    HCColumnList &operator=(const HCColumnList &other);
    ~HCColumnList() override;

    /* Deletes every column; the list becomes empty. */
    HCColumnList &clearAndDestroy();
    /* 0, or -1 when the stream failed (more than 65535 columns cannot be
     * stored: the stream is failed, nothing written). */
    long writeTo(RWpostream &out) const;
    /* Appends the stored columns after those already held; 0, or -1 when
     * the stream failed (the columns read whole are kept). */
    long readFrom(RWpistream &in);
};

/* Distinct strings in insertion order. */
class HCStringSet : public HCStringArray {
public:
    HCStringSet() = default;
    explicit HCStringSet(unsigned n) : HCStringArray(n) {}

    /* Index of the first entry equal to s, -1 when none. */
    long find(const RWCString &s) const;
    /* Found: add becomes 0, the index. Absent with add set: s is appended
     * and its index returned. Absent with add 0: -1. */
    long find(const RWCString &s, int &add);
    /* Appends s without looking; its index. */
    long insert(const RWCString &s);
    void clear() { reshape(0); }
    int isEmpty() const { return length() == 0 ? 1 : 0; }
};

class HCObject;

class HCDsr : public HCAtom {
public:
    enum DataSourceType {
        None = 0,
        Ascii = 1,
        ODBC = 2,
        Memory = 3,
        RedBrick = 4,
        Oracle = 5,
        Informix = 6
    };

    ~HCDsr() override = default;

    long writeTo(RWpostream &out) override = 0;
    long readFrom(RWpistream &in) override = 0;
    unsigned long getAtomType() const override { return HC_ATOM_DSR; }
    virtual long getColumns(HCColumnList &out, int refresh) = 0;
    virtual long createWithColumns(const HCColumnList &cols) = 0;
    virtual long deleteAllRows() = 0;
    virtual long deleteDsr() = 0;
    virtual long isExist(int &exists) = 0;
    virtual DataSourceType getType() const { return None; }
    virtual long getName(RWCString &out) = 0;
    virtual long getID(RWCString &out) = 0;

    /* Keeps a growing text buffer: nothing when size minus the text's
     * length is HC_BIGBUF_MIN_FREE or more; otherwise the buffer is
     * replaced by one HC_BIGBUF_SIZE bytes larger holding the same text.
     * 0, or -1 when it cannot be allocated (the old buffer stays). Buffers
     * come from hcAlloc. */
    static long checkBigBufSize(long &size, char *&buffer);

    /* The object that owns this source (its logical data source), whose
     * study's folder is where a file of the source without a folder of its
     * own lives; null for a source nobody owns. The owner clears it before
     * it lets the source go. */
    void setOwner(const HCObject *owner) { owner_ = owner; }
    const HCObject *getOwner() const { return owner_; }
    /* The owner's study folder (with its trailing separator), or empty. */
    RWCString ownerStudyFolder() const;

protected:
    HCDsr() = default;

private:
    const HCObject *owner_ = nullptr;
};

class HCAccessor {
public:
    enum openMode { Read = 0, Insert = 1 };

    HCAccessor() = default;
    HCAccessor(const HCAccessor &) = delete;
    HCAccessor &operator=(const HCAccessor &) = delete;
    virtual ~HCAccessor() = default;

    virtual long open(openMode mode) = 0;
    virtual long close() = 0;
    virtual long reset() = 0;
    virtual int isOpen() const = 0;
    virtual short numberOfColumns() = 0;
    virtual int atEnd() = 0;
    virtual long getNextRow(HCStringArray &row) = 0;
    virtual long executeInsert(const HCStringArray &row) = 0;

protected:
    int32_t columns_ = 0;
};

#endif
