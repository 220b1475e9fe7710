// Tables in memory: columns, rows appended and read back, and the sorted
// cursor with numeric, text and stopping keys.
#include "classlib_test_env.h"

#include "hcmemory.h"

#include <string>
#include <vector>

namespace {

// Sizes the array from the argument count, so a test can hand over rows shorter or longer than the
// table.
HCStringArray mem_row(std::initializer_list<const char *> cells)
{
    HCStringArray row(static_cast<unsigned>(cells.size()));
    unsigned i = 0;
    for (const char *c : cells)
        row(i++) = c;
    return row;
}

// Names the columns a, b, c and so on, which holds for n up to 26. A failed ASSERT here leaves
// only this helper; the calling test runs on.
void mem_columns(HCMemoryDsr &dsr, unsigned n)
{
    HCColumnList cols;
    for (unsigned i = 0; i < n; ++i)
        cols.insert(new HCColumn(RWCString(std::string(1, static_cast<char>('a' + i)).c_str())));
    ASSERT_EQ(dsr.createWithColumns(cols), 0);
}

// Column col of every row, in the cursor's order.
std::vector<std::string> mem_read(HCAccessor &acc, unsigned col)
{
    std::vector<std::string> out;
    HCStringArray row;
    // Starts at the cursor's present position and stops at any nonzero result, so an error looks
    // like the end. Callers therefore compare the contents or the size.
    while (acc.getNextRow(row) == 0)
        out.push_back(row(col).data());
    return out;
}

} // namespace

class HcMemory : public ClassLibTestEnv {};

TEST_F(HcMemory, SourceKeepsColumnsAndRows)
{
    HCMemoryDsr dsr;
    EXPECT_EQ(dsr.getType(), HCDsr::Memory);
    // Neither 0 nor 1, so the checks below prove that isExist wrote the value.
    int exists = 7;
    EXPECT_EQ(dsr.isExist(exists), 0);
    EXPECT_EQ(exists, 0);
    mem_columns(dsr, 2);
    EXPECT_EQ(dsr.isExist(exists), 0);
    EXPECT_EQ(exists, 1);
    HCColumnList got;
    EXPECT_EQ(dsr.getColumns(got, 1), 0);
    ASSERT_EQ(got.entries(), 2u);
    EXPECT_EQ(got(1)->getFieldName(), "b");
    RWCString name("x");
    EXPECT_EQ(dsr.getName(name), 0);
    EXPECT_EQ(name, "");

    HCMemoryAccessor acc(&dsr);
    EXPECT_EQ(acc.executeInsert(mem_row({"1"})), -1); // closed
    ASSERT_EQ(acc.open(HCAccessor::Insert), 0);
    EXPECT_EQ(acc.executeInsert(mem_row({"1"})), 0);
    EXPECT_EQ(acc.executeInsert(mem_row({"2", "two"})), 0);
    // Three cells for two columns: the row is refused whole, and the count stays at 2.
    EXPECT_EQ(acc.executeInsert(mem_row({"3", "x", "too many"})), -1);
    ASSERT_EQ(dsr.rowCount(), 2u);
    EXPECT_EQ(dsr.rows()(0).length(), 2u); // padded
    EXPECT_EQ(dsr.rows()(0)(1), "");
    EXPECT_EQ(acc.numberOfColumns(), 2);

    // The position moved with the inserts: reading starts after them.
    HCStringArray row;
    // 2 is the result at the end of the rows; the row passed in comes back empty.
    EXPECT_EQ(acc.getNextRow(row), 2);
    EXPECT_EQ(row.length(), 0u);
    EXPECT_EQ(acc.reset(), 0);
    EXPECT_EQ(mem_read(acc, 1), (std::vector<std::string>{"", "two"}));
    EXPECT_TRUE(acc.atEnd());
    EXPECT_EQ(acc.close(), 0);
    EXPECT_EQ(acc.reset(), -1);

    // A copy has rows and columns of its own.
    HCMemoryDsr copy(dsr);
    // Emptied after the copy was taken, so shared storage would show up in the copy's counts.
    EXPECT_EQ(dsr.deleteAllRows(), 0);
    EXPECT_EQ(dsr.rowCount(), 0u);
    EXPECT_EQ(copy.rowCount(), 2u);
    EXPECT_EQ(dsr.deleteDsr(), 0);
    EXPECT_EQ(dsr.columnCount(), 0);
    EXPECT_EQ(copy.columnCount(), 2);
}

TEST_F(HcMemory, OnlyColumnsAreStored)
{
    HCMemoryDsr dsr;
    mem_columns(dsr, 3);
    HCMemoryAccessor acc(&dsr);
    acc.open(HCAccessor::Insert);
    // Leaves a row in the table, so that the comparison below would notice if rows were written
    // too.
    acc.executeInsert(mem_row({"a"}));
    std::ostringstream os(std::ios::binary);
    {
        RWpostream out(os);
        EXPECT_EQ(dsr.writeTo(out), 0);
    }
    // The expected bytes come from the column list alone; equality leaves no space for a row or a
    // row count.
    std::ostringstream want(std::ios::binary);
    {
        RWpostream out(want);
        HCColumnList cols;
        dsr.getColumns(cols, 0);
        cols.writeTo(out);
    }
    EXPECT_EQ(os.str(), want.str());
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    HCMemoryDsr back;
    EXPECT_EQ(back.readFrom(in), 0);
    EXPECT_EQ(back.columnCount(), 3);
    EXPECT_EQ(back.rowCount(), 0u);
}

TEST_F(HcMemory, SortedCursorOrdersByItsKeys)
{
    HCMemoryDsr dsr;
    mem_columns(dsr, 3);
    HCMemoryAccessor ins(&dsr);
    ins.open(HCAccessor::Insert);
    // The third cell numbers the rows in insertion order, which lets the cases name rows even
    // where the sort cells tie.
    for (auto r : {mem_row({"10", "a", "1"}), mem_row({"9", "B", "2"}), mem_row({"abc", "a", "3"}),
                   mem_row({"9", "a", "4"})})
        ASSERT_EQ(ins.executeInsert(r), 0);

    struct Case {
        // Parallel lists: kinds[i] says how columns[i] is compared, 0 as a number, 1 as text, 7
        // ending the comparison.
        std::vector<int32_t> columns, kinds;
        int descending;
        std::vector<std::string> order; // column 2 of the rows read
    };
    // Fourth case traced: text ascending puts B (row 2) first, then the three a rows follow by
    // descending number, 10, 9 and abc as 0, giving 2, 1, 4, 3. In the first two cases the tied 9s
    // are expected in stored order, row 2 before row 4.
    const Case cases[] = {
        {{0}, {0}, 0, {"3", "2", "4", "1"}},           // abc reads as 0
        {{0}, {0}, 1, {"1", "2", "4", "3"}},           // descending numbers
        {{1, 0}, {1, 0}, 0, {"2", "3", "4", "1"}},     // B before a, then numbers
        {{1, 0}, {1, 0}, 1, {"2", "1", "4", "3"}},     // text keys stay ascending
        {{0, 1}, {0, 1}, 0, {"3", "2", "4", "1"}},     // 9 B before 9 a
        {{0, 1}, {0, 7}, 0, {"3", "?", "?", "1"}},     // a stopping key: 9s are equal
    };
    for (const auto &c : cases) {
        HCSortedMemoryAccessor acc(&dsr);
        INT32RWGOrderedVector cols, kinds;
        for (int32_t v : c.columns)
            cols.insert(v);
        for (int32_t v : c.kinds)
            kinds.insert(v);
        // Keys go in before open, whose result depends on them: 0 here, 5 when there are no keys
        // or no rows.
        acc.setKeys(cols, kinds, c.descending);
        ASSERT_EQ(acc.open(HCAccessor::Read), 0);
        std::vector<std::string> got = mem_read(acc, 2);
        // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.order.size());
        for (size_t i = 0; i < got.size(); ++i)
            if (c.order[i] != "?") {
                EXPECT_EQ(got[i], c.order[i]) << i;
            }
        EXPECT_EQ(acc.rowOrder().entries(), 4u);
    }
}

TEST_F(HcMemory, SortedCursorWithNothingToSort)
{
    HCMemoryDsr dsr;
    mem_columns(dsr, 1);
    INT32RWGOrderedVector cols, kinds;
    cols.insert(0);
    kinds.insert(0);
    {
        HCSortedMemoryAccessor acc(&dsr);
        acc.setKeys(cols, kinds, 0);
        EXPECT_EQ(acc.open(HCAccessor::Read), 5); // no rows
        EXPECT_TRUE(acc.isOpen());
        HCStringArray row;
        EXPECT_EQ(acc.getNextRow(row), 2);
    }
    HCMemoryAccessor ins(&dsr);
    ins.open(HCAccessor::Insert);
    ins.executeInsert(mem_row({"2"}));
    ins.executeInsert(mem_row({"1"}));
    {
        HCSortedMemoryAccessor acc(&dsr); // no keys: stored order
        // Same result as for an empty table, but the rows remain readable: 2 before 1, where a
        // sort would give 1 before 2.
        EXPECT_EQ(acc.open(HCAccessor::Read), 5);
        EXPECT_EQ(mem_read(acc, 0), (std::vector<std::string>{"2", "1"}));
    }
    HCSortedMemoryAccessor none;
    // Without a source, opening for Read fails and leaves the accessor closed, while opening for
    // Insert still returns 0.
    EXPECT_EQ(none.open(HCAccessor::Read), -1);
    EXPECT_FALSE(none.isOpen());
    EXPECT_EQ(none.open(HCAccessor::Insert), 0);
}

// NaN is neither less nor greater than any number, so a plain < would make it equivalent to all of
// them and break the strict weak ordering a sort relies on. The test expects NaN to have a fixed
// place, before -inf.
TEST_F(HcMemory, NotANumberKeepsTheOrderStrict)
{
    HCMemoryDsr dsr;
    mem_columns(dsr, 1);
    HCMemoryAccessor ins(&dsr);
    ins.open(HCAccessor::Insert);
    // Three of the eight cells are NaN. Twenty rounds give 160 rows: NaN at 0 to 59, -inf from 60,
    // 1 from 80, 2 from 100, 3 from 120 and inf from 140 to 159.
    const char *cells[] = {"nan", "3", "NaN", "-inf", "1", "nan", "inf", "2"};
    for (int rep = 0; rep < 20; ++rep)
        for (const char *c : cells)
            ins.executeInsert(mem_row({c}));
    HCSortedMemoryAccessor acc(&dsr);
    INT32RWGOrderedVector cols, kinds;
    cols.insert(0);
    kinds.insert(0);
    acc.setKeys(cols, kinds, 0);
    ASSERT_EQ(acc.open(HCAccessor::Read), 0);
    std::vector<std::string> got = mem_read(acc, 0);
    ASSERT_EQ(got.size(), 160u);
    EXPECT_EQ(got[60], "-inf");
    EXPECT_EQ(got[80], "1");
    EXPECT_EQ(got[159], "inf");
    // Either spelling is accepted at each place; their order among themselves is left open.
    for (size_t i = 0; i < 60; ++i)
        EXPECT_TRUE(got[i] == "nan" || got[i] == "NaN") << i;
}
