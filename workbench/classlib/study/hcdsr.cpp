// SQL types, columns, column lists, string sets and the writers' growing
// text buffer.
#include "hcdsr.h"

#include "hcmem.h"
#include "hcobject.h"
#include "hcstudy.h"

#include <cstring>

// The order of these fields is the stored format: readFrom takes them back in the same order, so a
// change here needs the same change there.
long HCSQLType::writeTo(RWpostream &out)
{
    out << size_ << precision_ << scale_ << nullable_ << static_cast<short>(type_) << dirty_;
    return out.good() ? 0 : -1;
}

long HCSQLType::readFrom(RWpistream &in)
{
    short type = 0;
    in >> size_ >> precision_ >> scale_ >> nullable_ >> type >> dirty_;
    // The stream holds the type as a short, so a negative type code such as -1 comes back as -1,
    // not 65535.
    type_ = type; // widened with its sign
    return in.good() ? 0 : -1;
}

HCColumn::HCColumn(RWCString name, long size, short type, short nullable) : name_(std::move(name))
{
    setSize(size);
    setType(type);
    // Without a precision of its own, the column takes the low 16 bits of its size: 255 gives 255,
    // but 70000 gives 4464.
    setPrecision(static_cast<unsigned short>(size & 0xFFFF));
    setScale(0);
    setNullable(nullable);
}

HCColumn::HCColumn(RWCString name, long size, short type, unsigned short precision, short scale,
                   short nullable)
    : name_(std::move(name))
{
    setSize(size);
    setType(type);
    setPrecision(precision);
    setScale(scale);
    setNullable(nullable);
}

long HCColumn::writeTo(RWpostream &out)
{
    long rc = HCSQLType::writeTo(out);
    out << name_;
    return rc == 0 && out.good() ? 0 : -1;
}

long HCColumn::readFrom(RWpistream &in)
{
    long rc = HCSQLType::readFrom(in);
    in >> name_;
    return rc == 0 && in.good() ? 0 : -1;
}

// Compares the SQL type attributes alone; two columns with different names can be equivalent.
int HCColumn::equivalent(const HCColumn &o) const
{
    return getSize() == o.getSize() && getPrecision() == o.getPrecision() &&
                   getType() == o.getType() && getScale() == o.getScale() &&
                   getNullableFlag() == o.getNullableFlag()
               ? 1
               : 0;
}

// The list owns its columns, so a copy gets new HCColumn objects rather than shared pointers.
HCColumnList::HCColumnList(const HCColumnList &other) : PHCColumnRWGOrderedVector(other.capacity())
{
    for (unsigned i = 0; i < other.entries(); ++i)
        insert(new HCColumn(*other(i)));
}

HCColumnList &HCColumnList::operator=(const HCColumnList &other)
{
    if (this == &other)
        return *this;
    HCColumnList copy(other); // built first: a failure leaves this list alone
    clearAndDestroy();
    for (unsigned i = 0; i < copy.entries(); ++i)
        insert(copy(i));
    // Without this, the destructor of copy would delete the columns that this list now holds.
    copy.clear(); // the columns moved over
    return *this;
}

HCColumnList::~HCColumnList() { clearAndDestroy(); }

HCColumnList &HCColumnList::clearAndDestroy()
{
    for (unsigned i = 0; i < entries(); ++i)
        delete (*this)(i);
    clear();
    return *this;
}

long HCColumnList::writeTo(RWpostream &out) const
{
    // The count is stored in 16 bits; 65536 entries would be written as 0, so the stream is marked
    // failed instead.
    if (entries() > 0xFFFFu) {
        out.setFailed();
        return -1;
    }
    out << static_cast<unsigned short>(entries());
    for (unsigned i = 0; i < entries() && out.good(); ++i)
        (*this)(i)->writeTo(out);
    return out.good() ? 0 : -1;
}

// Appends to what the list already holds. On a failure the columns read before it stay in the
// list, and the incomplete one is deleted.
long HCColumnList::readFrom(RWpistream &in)
{
    unsigned short count = 0;
    in >> count;
    for (unsigned i = 0; i < count && in.good(); ++i) {
        HCColumn *c = new HCColumn();
        if (c->readFrom(in) != 0) {
            delete c;
            break;
        }
        insert(c);
    }
    return in.good() ? 0 : -1;
}

long HCStringSet::find(const RWCString &s) const
{
    for (unsigned i = 0; i < length(); ++i)
        if ((*this)(i) == s)
            return static_cast<long>(i);
    return -1;
}

// On entry add says whether a missing string may be inserted; on return it is 0 if the string was
// already there and stays nonzero if it was inserted now.
long HCStringSet::find(const RWCString &s, int &add)
{
    long at = find(s);
    if (at >= 0) {
        add = 0;
        return at;
    }
    if (!add)
        return -1;
    return insert(s);
}

// Appends without looking for a duplicate; find with add is the way to keep strings unique.
long HCStringSet::insert(const RWCString &s)
{
    unsigned n = length();
    reshape(n + 1);
    (*this)(n) = s;
    return static_cast<long>(n);
}

// Makes room for the next write by one step of HC_BIGBUF_SIZE. The text must end in a NUL, since
// strlen measures what is used. Growing moves the text, so pointers into the old buffer become
// invalid; when the allocation fails, buffer and size stay as they were.
long HCDsr::checkBigBufSize(long &size, char *&buffer)
{
    long used = buffer ? static_cast<long>(strlen(buffer)) : 0;
    if (buffer && size - used >= HC_BIGBUF_MIN_FREE)
        return 0;
    long grown = size + HC_BIGBUF_SIZE;
    char *fresh = static_cast<char *>(hcAlloc(grown));
    if (!fresh)
        return -1;
    if (buffer)
        memcpy(fresh, buffer, static_cast<size_t>(used) + 1);
    else
        fresh[0] = '\0';
    hcFree(buffer);
    buffer = fresh;
    size = grown;
    return 0;
}

// Empty when there is no owner or the owner belongs to no study.
RWCString HCDsr::ownerStudyFolder() const
{
    const HCStudyManager *study = owner_ ? owner_->getStudy() : nullptr;
    return study ? study->getPath() : RWCString();
}
