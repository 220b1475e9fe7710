/* hcmemory.h - the memory data source (kind 3) and its two cursors.
 *
 * HCMemoryDsr keeps a table in memory: its columns and a growing vector of
 * rows. Only the columns are stored with the study (the column list's
 * stored form, hcdsr.h); the rows live as long as the program runs.
 * HCMemoryAccessor reads the rows in the order they were added and appends
 * rows; HCSortedMemoryAccessor reads them ordered by key columns.
 *
 * Sort keys: a column index and a kind each, most significant first. Kind
 * 0 compares the texts as numbers read the way atof reads them (0 when no
 * number starts the text; a text that reads as "not a number" comes before
 * every number), reversed by the descending flag; kind 1 compares the texts
 * byte by byte, always ascending; any other kind makes the rows equal from
 * that key on. Sorting moves only the row-order entries; they are rebuilt
 * when the number of rows changed since the last sort.
 */
#ifndef HCMEMORY_H
#define HCMEMORY_H

#include "hcdsr.h"

class HCMemoryDsr : public HCDsr {
public:
    HCMemoryDsr();
    HCMemoryDsr(const HCMemoryDsr &other);
    HCMemoryDsr &operator=(const HCMemoryDsr &) = delete;
    ~HCMemoryDsr() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    long getColumns(HCColumnList &out, int refresh) override;
    long createWithColumns(const HCColumnList &cols) override;
    long deleteAllRows() override;
    long deleteDsr() override;
    long isExist(int &exists) override;
    DataSourceType getType() const override { return Memory; }
    long getName(RWCString &out) override;
    long getID(RWCString &out) override;

    HCRowRWGOrderedVector &rows() { return *rows_; }
    const HCRowRWGOrderedVector &rows() const { return *rows_; }
    unsigned rowCount() const { return rows_->entries(); }
    short columnCount() const { return static_cast<short>(columns_->entries()); }

private:
    std::unique_ptr<HCRowRWGOrderedVector> rows_;
    std::unique_ptr<HCColumnList> columns_;
};

class HCMemoryAccessor : public HCAccessor {
public:
    HCMemoryAccessor() = default;
    explicit HCMemoryAccessor(HCMemoryDsr *dsr) : dsr_(dsr) {}

    long open(openMode mode) override;
    long close() override;
    long reset() override;
    int isOpen() const override { return open_; }
    short numberOfColumns() override;
    int atEnd() override;
    long getNextRow(HCStringArray &row) override;
    /* Appends a row padded with empty values to the column count; -1 when
     * closed or when the row has more values than there are columns. */
    long executeInsert(const HCStringArray &row) override;

protected:
    int32_t mode_ = 1;
    int32_t position_ = 0;
    int32_t open_ = 0;
    HCMemoryDsr *dsr_ = nullptr;
};

class HCSortedMemoryAccessor : public HCMemoryAccessor {
public:
    HCSortedMemoryAccessor() : HCSortedMemoryAccessor(nullptr) {}
    explicit HCSortedMemoryAccessor(HCMemoryDsr *dsr);

    /* Mode 0 sorts first: -1 without source (the accessor stays closed);
     * otherwise it opens and gives the sort's result (0, or 5 when there
     * were no rows or no keys). Mode 1 opens without sorting. */
    long open(openMode mode) override;
    int atEnd() override;
    long getNextRow(HCStringArray &row) override;

    void setKeys(const INT32RWGOrderedVector &columns, const INT32RWGOrderedVector &kinds,
                 int descending);
    const HCIndexItemRWGOrderedVector &rowOrder() const { return order_; }

private:
    long sort();
    /* <0, 0, >0 as row a comes before, with, after row b. */
    int compare(const HCStringArray &a, const HCStringArray &b) const;

    INT32RWGOrderedVector keyColumns_{64};
    INT32RWGOrderedVector keyKinds_;
    int32_t descending_ = 0;
    HCIndexItemRWGOrderedVector order_{64};
};

#endif
