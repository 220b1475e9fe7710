// Tables held in memory, read in stored or in sorted order.
#include "hcmemory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The source owns the rows and the columns, while an accessor holds only a pointer to it and a
// position, so accessors on one source see each other's inserts. Plain reading goes through the
// rows by position. Sorted reading sends that position through a list of row numbers, which open
// in Read mode puts in key order beforehand.
HCMemoryDsr::HCMemoryDsr()
    : rows_(std::make_unique<HCRowRWGOrderedVector>(64)), columns_(std::make_unique<HCColumnList>(0))
{
}

// Copies rows and columns in depth, so the two tables change independently afterwards. The base
// part starts fresh and takes nothing from the other source.
HCMemoryDsr::HCMemoryDsr(const HCMemoryDsr &other)
    : HCDsr(), rows_(std::make_unique<HCRowRWGOrderedVector>(*other.rows_)),
      columns_(std::make_unique<HCColumnList>(*other.columns_))
{
}

HCMemoryDsr::~HCMemoryDsr() = default;

long HCMemoryDsr::writeTo(RWpostream &out)
{
    columns_->writeTo(out);
    return 0;
}

// Replaces the columns only; rows already held stay as they are.
long HCMemoryDsr::readFrom(RWpistream &in)
{
    columns_->readFrom(in);
    return 0;
}

long HCMemoryDsr::getColumns(HCColumnList &out, int)
{
    out = *columns_;
    return 0;
}

long HCMemoryDsr::createWithColumns(const HCColumnList &cols)
{
    *columns_ = cols;
    return 0;
}

long HCMemoryDsr::deleteAllRows()
{
    // A new vector also gives back the grown capacity. References obtained earlier from rows() are
    // dead after this.
    rows_ = std::make_unique<HCRowRWGOrderedVector>(64);
    return 0;
}

long HCMemoryDsr::deleteDsr()
{
    deleteAllRows();
    columns_->clearAndDestroy();
    return 0;
}

long HCMemoryDsr::isExist(int &exists)
{
    // A table counts as existing once it has a column, even with no rows.
    exists = columns_->entries() > 0 ? 1 : 0;
    return 0;
}

long HCMemoryDsr::getName(RWCString &out)
{
    out = "";
    return 0;
}

long HCMemoryDsr::getID(RWCString &out)
{
    out = "";
    return 0;
}

// The position is left alone, so an accessor opened again goes on where it stood until reset() is
// called, which works only while it is open.
long HCMemoryAccessor::open(openMode mode)
{
    open_ = 1;
    mode_ = mode;
    return 0;
}

long HCMemoryAccessor::close()
{
    open_ = 0;
    return 0;
}

long HCMemoryAccessor::reset()
{
    if (!open_)
        return -1;
    position_ = 0;
    return 0;
}

short HCMemoryAccessor::numberOfColumns() { return dsr_ ? dsr_->columnCount() : 0; }

int HCMemoryAccessor::atEnd()
{
    // The row count is asked for at each call, so rows added during reading are still reached.
    return !dsr_ || static_cast<unsigned>(position_) >= dsr_->rowCount() ? 1 : 0;
}

long HCMemoryAccessor::getNextRow(HCStringArray &row)
{
    if (atEnd()) {
        row.reshape(0);
        return HC_END;
    }
    row = dsr_->rows()(static_cast<unsigned>(position_));
    ++position_;
    return 0;
}

long HCMemoryAccessor::executeInsert(const HCStringArray &row)
{
    if (!open_ || !dsr_)
        return -1;
    unsigned columns = static_cast<unsigned>(dsr_->columnCount());
    if (row.length() > columns)
        return -1;
    // The row is built at full width first: with 3 columns, the values a, b are stored as a, b and
    // an empty text.
    HCRow fresh(columns);
    for (unsigned i = 0; i < row.length(); ++i)
        fresh(i) = row(i);
    // The rows' vector grows by a fixed step and copies every row when it
    // does: room is doubled here, so that a long table is filled in linear
    // time.
    HCRowRWGOrderedVector &rows = dsr_->rows();
    if (rows.entries() == rows.capacity())
        rows.resize(rows.capacity() < 64 ? 64 : rows.capacity() * 2);
    rows.insert(std::move(fresh));
    ++position_;
    return 0;
}

HCSortedMemoryAccessor::HCSortedMemoryAccessor(HCMemoryDsr *dsr) : HCMemoryAccessor(dsr) {}

void HCSortedMemoryAccessor::setKeys(const INT32RWGOrderedVector &columns,
                                     const INT32RWGOrderedVector &kinds, int descending)
{
    keyColumns_ = columns;
    keyKinds_ = kinds;
    descending_ = descending;
}

namespace {

const RWCString &mem_cell(const HCStringArray &row, int32_t column)
{
    // Static because a reference to it is returned. A negative column or one past a short row
    // reads as empty, which is 0 as a number and sorts before longer texts.
    static const RWCString empty;
    return column >= 0 && static_cast<unsigned>(column) < row.length()
               ? row(static_cast<unsigned>(column))
               : empty;
}

// Numbers as atof reads them; "not a number" below every number so that
// the order stays a strict one.
int mem_compareNumbers(const RWCString &a, const RWCString &b)
{
    double x = atof(a.data());
    double y = atof(b.data());
    bool nx = std::isnan(x), ny = std::isnan(y);
    // Plain comparison would make "nan" equal to both 1 and 2 although 1 < 2, which breaks what
    // std::sort requires. Descending order negates this result too, so such texts then come last.
    if (nx || ny)
        return nx == ny ? 0 : (nx ? -1 : 1);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int mem_compareTexts(const RWCString &a, const RWCString &b)
{
    // The common length is compared first, then the shorter text wins: "ab" comes before "abc",
    // and "B" before "a" by byte value.
    size_t n = std::min(a.length(), b.length());
    int c = n ? memcmp(a.data(), b.data(), n) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.length() < b.length() ? -1 : (a.length() > b.length() ? 1 : 0);
}

} // namespace

int HCSortedMemoryAccessor::compare(const HCStringArray &a, const HCStringArray &b) const
{
    // A key without a kind, or a kind without a key, is ignored.
    unsigned keys = std::min(keyColumns_.entries(), keyKinds_.entries());
    for (unsigned k = 0; k < keys; ++k) {
        int32_t col = keyColumns_(k);
        int c;
        if (keyKinds_(k) == 0) {
            c = mem_compareNumbers(mem_cell(a, col), mem_cell(b, col));
            if (descending_)
                c = -c;
        } else if (keyKinds_(k) == 1) {
            c = mem_compareTexts(mem_cell(a, col), mem_cell(b, col));
        } else {
            return 0;
        }
        if (c != 0)
            return c;
    }
    return 0;
}

long HCSortedMemoryAccessor::sort()
{
    if (!dsr_)
        return -1;
    unsigned rows = dsr_->rowCount();
    if (rows == 0 || keyColumns_.entries() == 0)
        return 5;
    // With an unchanged count the entries still name each row once, so the previous order is
    // simply sorted again.
    if (order_.entries() != rows) {
        order_.clear();
        order_.resize(rows);
        for (unsigned i = 0; i < rows; ++i)
            order_.insert(HCIndexItem{static_cast<long>(i), 0});
    }
    const HCRowRWGOrderedVector &data = dsr_->rows();
    // std::sort is not stable: rows equal in all keys come in no promised order.
    std::sort(order_.data(), order_.data() + order_.entries(),
              [&](const HCIndexItem &x, const HCIndexItem &y) {
                  return compare(data(static_cast<unsigned>(x.row)),
                                 data(static_cast<unsigned>(y.row))) < 0;
              });
    return 0;
}

long HCSortedMemoryAccessor::open(openMode mode)
{
    long rc = 0;
    if (mode == Read) {
        rc = sort();
        // Only -1 stops the open; 5 is passed on with the accessor open, so callers must not take
        // every nonzero result as failure.
        if (rc == -1)
            return -1;
    }
    HCMemoryAccessor::open(mode);
    return rc;
}

int HCSortedMemoryAccessor::atEnd() { return HCMemoryAccessor::atEnd(); }

long HCSortedMemoryAccessor::getNextRow(HCStringArray &row)
{
    if (atEnd()) {
        row.reshape(0);
        return HC_END;
    }
    unsigned at = static_cast<unsigned>(position_);
    // With rows sorted as 2, 0, 1, position 0 reads row 2. A fourth row added later is read at
    // position 3 as row 3.
    if (order_.entries() > at) {
        long r = order_(at).row;
        // Rows added after the sort have no entry yet: they come last.
        at = r >= 0 && static_cast<unsigned long>(r) < dsr_->rowCount() ? static_cast<unsigned>(r)
                                                                         : at;
    }
    row = dsr_->rows()(at);
    ++position_;
    return 0;
}
