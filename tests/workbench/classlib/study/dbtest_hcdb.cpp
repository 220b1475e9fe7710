// The database data sources and their row cursor through the SQLite and
// PostgreSQL ODBC drivers: a table made from a column list, rows inserted
// and read through a logical source's iterators, decimal and date columns
// and nulls, the ODBC kind's number conversions, hostile table names,
// stored settings without passwords, and connection failures that come
// back within seconds with a clear error.
#include "classlib_test_env.h"
#include "dbkit_test_env.h"

#include "hcdb.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcsettings.h"
#include "hcstudy.h"
#include "model_keeping.h"

#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

DBK_DRIVER_LEAK_SUPPRESSIONS

namespace {

// Builds a new list on each call. The arguments after the name are size, type code, precision,
// scale and nullable flag. Only "id" is not nullable, which the refused null id in the cursor test
// depends on, and the blank in "name x" makes the column unusable in SQL unless it is quoted.
HCColumnList hcdbt_columns()
{
    HCColumnList cols;
    cols.insert(new HCColumn("id", 10, 9, 10, 0, 0));
    cols.insert(new HCColumn("price", 10, HC_SQL_DECIMAL, 10, 2, 1));
    cols.insert(new HCColumn("ratio", 8, HC_SQL_FLOAT, 15, 0, 1));
    cols.insert(new HCColumn("day", 10, HC_SQL_DATE, 10, 0, 1));
    cols.insert(new HCColumn("name x", 30, HC_SQL_TEXT, 30, 0, 1));
    return cols;
}

// The row is exactly as long as the list given, never padded to the table's columns. Tests use
// this to send rows that are too short or too long, and an empty cell stands for a null.
HCStringArray hcdbt_row(std::initializer_list<const char *> cells)
{
    HCStringArray row(static_cast<unsigned>(cells.size()));
    unsigned i = 0;
    for (const char *c : cells)
        row(i++) = c;
    return row;
}

// A bar goes before each cell but the first, so empty cells stay countable: "3" followed by four
// nulls becomes "3||||".
std::string hcdbt_join(const HCStringArray &row)
{
    std::string s;
    for (unsigned i = 0; i < row.length(); ++i)
        s += (i ? "|" : "") + row(i).str();
    return s;
}

// Every row the cursor reads, as "a|b|c", in id order (the first column).
std::vector<std::string> hcdbt_read(HCDbDsr &src)
{
    std::vector<std::string> out;
    // The cursor opens its own access to the table, so this helper also works on a source that is
    // not connected at the moment.
    HCDbAccessor acc(&src);
    EXPECT_EQ(acc.open(HCAccessor::Read), 0) << src.lastMessage().data();
    HCStringArray row;
    long rc;
    while ((rc = acc.getNextRow(row)) == 0)
        out.push_back(hcdbt_join(row));
    // The loop stops on any code but 0, so a read that breaks off halfway would look like a short
    // table. Only 2 means the rows ran out; a failure such as -1 is caught here.
    EXPECT_EQ(rc, 2);
    // The sort compares text, so "10" would come before "2". That equals id order only while the
    // ids have one digit, as they do where a test compares the rows by position.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Each TEST_P of this fixture runs once for every entry of kDbkDrivers, with the same steps
// against each database. GetParam() holds the data source name, user and password of the current
// one.
class HcDb : public ClassLibTestEnv, public ::testing::WithParamInterface<DbkDriverCase> {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        std::string err = env.init();
        // A failed assertion here ends SetUp and GoogleTest then skips the test body, but TearDown
        // still runs, so it must cope with a set-up that is only half done.
        ASSERT_TRUE(err.empty()) << err;
        if (std::string(GetParam().name) == "postgres")
            DBK_NEED_POSTGRES(env);
        suffix = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test is called "Name/sqlite" or "Name/postgres"; only "Name" is kept.
        // Tests thereby get table names of their own, and one of them puts the suffix unquoted
        // into SQL, where a slash would be a syntax error.
        suffix = suffix.substr(0, suffix.find('/'));
    }
    // Undoes the set-up in reverse order, the database environment first and the class library's
    // state after it.
    void TearDown() override
    {
        env.cleanup();
        ClassLibTestEnv::TearDown();
    }
    // Two sources made for the same table name are separate objects that meet only in the
    // database, so one can check what the other did.
    HCODBCDsr source(const std::string &table)
    {
        const DbkDriverCase &d = GetParam();
        return HCODBCDsr(d.dsn, d.user, d.password, table);
    }
    // Drops a table an earlier run may have left.
    void fresh(HCDbDsr &src)
    {
        // The return code says whether the question could be answered, the argument carries the
        // answer. An assertion that fails in this helper leaves only the helper; the calling test
        // records the failure and goes on.
        int exists = 0;
        ASSERT_EQ(src.isExist(exists), 0) << src.lastMessage().data();
        if (exists) {
            ASSERT_EQ(src.deleteDsr(), 0);
        }
    }
    // Used where the two drivers rightly differ in what they report, such as scale, nullability or
    // the text of a number.
    bool sqlite() const { return std::string(GetParam().name) == "sqlite"; }
    DbkTestEnv env;
    std::string suffix;
};

TEST_P(HcDb, TableFromColumnsFilledAndReadThroughIterators)
{
    // Blanks and both kinds of quote in one name: every statement about this table has to quote
    // the name and double the quotes inside it, or one of the calls below fails.
    const std::string table = "hc \"q\" 't' " + suffix;
    HCODBCDsr src = source(table);
    fresh(src);
    ASSERT_EQ(src.createWithColumns(hcdbt_columns()), 0) << src.lastMessage().data();
    EXPECT_FALSE(src.isConnected()); // each operation disconnects what it connected
    int exists = 0;
    ASSERT_EQ(src.isExist(exists), 0);
    EXPECT_EQ(exists, 1);
    // A second creation finds the table: 3, error 594 with detail 3.
    EXPECT_EQ(src.createWithColumns(hcdbt_columns()), 3);
    ASSERT_NE(src.getError(), nullptr);
    EXPECT_EQ(src.getError()->getErrorId(), 594u);
    EXPECT_EQ(src.getError()->getDetail(), 3);
    EXPECT_EQ(src.getError()->getText(), table.c_str());

    HCColumnList cols;
    ASSERT_EQ(src.getColumns(cols, 1), 0);
    ASSERT_EQ(cols.entries(), 5u);
    // The codes given at creation must come back after a trip through the database's own column
    // types, so a code that the mapping merges with another would show up here.
    const long types[] = {9, HC_SQL_DECIMAL, HC_SQL_FLOAT, HC_SQL_DATE, HC_SQL_TEXT};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(cols(i)->getFieldName(), hcdbt_columns()(i)->getFieldName());
        EXPECT_EQ(cols(i)->getType(), types[i]) << i;
    }
    EXPECT_EQ(cols(0)->getNullableFlag(), sqlite() ? 1 : 0); // the SQLite driver tells no NOT NULL
    EXPECT_EQ(cols(1)->getPrecision(), 10);
    EXPECT_EQ(cols(1)->getScale(), sqlite() ? 0 : 2); // SQLite keeps no scale
    EXPECT_EQ(cols(4)->getSize(), 30);

    // Rows in through a logical source's iterator over the table.
    HCStudyManager study;
    ASSERT_EQ(study.setPath(dir.c_str()), 0);
    HCLogicalDataSource *lds = study.getLDS("db", 1);
    // The logical source is given the address of a local object. The test detaches it with a null
    // pointer before it ends, so that the study is not left holding it.
    lds->setPhysicalSource(&src);
    // The default mapping gives each column a field, in column order, so map(i) below is the field
    // id of column i.
    ASSERT_EQ(lds->initDefaultMapping(), 0);
    HCINT32Array map;
    lds->getMapping(map);
    ASSERT_EQ(map.entries(), 5u);
    const std::vector<std::vector<const char *>> rows = {
        {"1", "12.50", "0.25", "2024-02-29", "O'Brien"},
        {"2", "", "", "", ""},                    // nulls
        {"3", "-7.25", "12abc", "1999-12-31", "x"}, // 12abc reads as 12
    };
    // Values are added by field id and not by column name, so the same lambda fills any logical
    // source that has this mapping; the result table below is filled with it too. An assertion
    // inside leaves only the lambda.
    auto fill = [&](HCLogicalDataSource &into) {
        HCOutputMask all{1};
        HCLogicalDataSourceIterator out(into, all);
        ASSERT_EQ(out.open(HCLogicalDataSourceIterator::Insert), 0);
        for (const auto &r : rows) {
            HCExample ex;
            for (unsigned i = 0; i < r.size(); ++i)
                ex.add(HCValue(map(i), r[i], ""));
            ASSERT_EQ(out.add(ex), 0);
        }
        // The result of close is checked as well, because a failure while finishing the insert
        // would otherwise show only later, as missing rows.
        ASSERT_EQ(out.close(), 0);
    };
    fill(*lds);
    EXPECT_FALSE(src.isConnected());

    std::vector<std::string> read;
    {
        // The block ends the reading iterator's life before the table is listed, emptied and
        // dropped further down.
        HCOutputMask all{1};
        HCLogicalDataSourceIterator in(*lds, all);
        ASSERT_EQ(in.open(HCLogicalDataSourceIterator::Read), 0);
        HCExample ex;
        HCOutputMask bucket;
        while (in.getNext(ex, bucket) == 0) {
            std::string line;
            for (unsigned i = 0; i < ex.length(); ++i)
                line += (i ? "|" : "") + ex[i].getValue().str();
            read.push_back(line);
        }
        // getNext ends the loop on any code but 0; atEnd tells that the rows ran out and that no
        // error cut the reading short.
        EXPECT_TRUE(in.atEnd());
    }
    // The rows are compared as a whole list, so they are sorted to be independent of the order the
    // database returns them in. A row of nulls after id 2 reads as "2||||".
    std::sort(read.begin(), read.end());
    // The drivers' texts: PostgreSQL keeps the decimal's scale.
    if (sqlite())
        EXPECT_EQ(read, (std::vector<std::string>{"1|12.5|0.25|2024-02-29|O'Brien", "2||||",
                                                  "3|-7.25|12.0|1999-12-31|x"}));
    else
        EXPECT_EQ(read, (std::vector<std::string>{"1|12.50|0.25|2024-02-29|O'Brien", "2||||",
                                                  "3|-7.25|12|1999-12-31|x"}));

    // A result table made from the mapped fields by another logical
    // source: the same column types, kept while it fits, filled alike.
    HCODBCDsr copySrc = source("hc copy " + suffix);
    fresh(copySrc);
    HCLogicalDataSource *result = study.getLDS("copy", 1);
    result->setPhysicalSource(&copySrc);
    // The copy gets the field ids of the first source, so its columns follow from the fields and
    // must end up with the same five types.
    result->setMapping(map);
    ASSERT_EQ(result->makeSureTableExists(), 0) << copySrc.lastMessage().data();
    HCColumnList made;
    ASSERT_EQ(copySrc.getColumns(made, 0), 0);
    ASSERT_EQ(made.entries(), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(made(i)->getType(), types[i]) << i;
    fill(*result);
    ASSERT_EQ(result->makeSureTableExists(), 0); // fits: kept with its rows
    // Three rows after the second makeSureTableExists show that the fitting table was left alone:
    // had it been made anew, the count would be 0.
    EXPECT_EQ(hcdbt_read(copySrc).size(), 3u);
    ASSERT_EQ(result->deleteTable(), 0);
    result->setPhysicalSource(nullptr);

    HCStringArray names;
    ASSERT_EQ(src.listTables(names), 0);
    // The raw name is compared, with its quotes and blanks, so the list must give names as they
    // are and not in their quoted SQL form.
    bool listed = false;
    for (unsigned i = 0; i < names.length(); ++i)
        listed = listed || names(i) == table.c_str();
    EXPECT_TRUE(listed);
    const DbkDriverCase &d = GetParam();
    EXPECT_EQ(HCODBCDsr::getTables(d.dsn, d.user, d.password, names, HC_DB_TABLES), 0);
    // 2 means that the call worked and found nothing, here no views. The array still holds the
    // tables from the call before, so the length of 0 shows that it is emptied first.
    EXPECT_EQ(HCODBCDsr::getTables(d.dsn, d.user, d.password, names, HC_DB_VIEWS), 2);
    EXPECT_EQ(names.length(), 0u);

    ASSERT_EQ(src.deleteAllRows(), 0);
    // Deleting the rows must leave the table itself: reading it still opens and reaches the end at
    // once.
    EXPECT_TRUE(hcdbt_read(src).empty());
    ASSERT_EQ(src.deleteDsr(), 0);
    ASSERT_EQ(src.isExist(exists), 0);
    EXPECT_EQ(exists, 0);
    HCColumnList none;
    // A missing table is answered with 2, "nothing there", while a source that cannot connect at
    // all gives -1.
    EXPECT_EQ(src.getColumns(none, 0), 2);
    lds->setPhysicalSource(nullptr);
}

TEST_P(HcDb, CursorInsertsNullsNumbersAndChosenColumns)
{
    HCODBCDsr src = source("cursor " + suffix);
    fresh(src);
    ASSERT_EQ(src.createWithColumns(hcdbt_columns()), 0) << src.lastMessage().data();

    HCDbAccessor acc(&src);
    // An insert before open is refused and does not open the cursor by itself.
    EXPECT_EQ(acc.executeInsert(hcdbt_row({"1"})), -1); // not open
    ASSERT_EQ(acc.open(HCAccessor::Insert), 0);
    EXPECT_EQ(acc.isOpen(), 1);
    EXPECT_EQ(acc.numberOfColumns(), 5);
    // Six cells for five columns: the whole row is refused, the surplus cell is not silently
    // dropped. A row that is too short is accepted, as the next line shows.
    EXPECT_EQ(acc.executeInsert(hcdbt_row({"1", "2.5", "3", "2020-01-02", "a", "extra"})), -1);
    EXPECT_EQ(acc.executeInsert(hcdbt_row({"1", "2.5", "3"})), 0); // the rest null
    // A row the database refuses (null id) fails alone: the rows before it
    // in the same batch stay.
    EXPECT_EQ(acc.executeInsert(hcdbt_row({"", "1"})), -1);
    EXPECT_EQ(acc.executeInsert(hcdbt_row({"2", "", "7xyz", "", "b"})), 0);
    // reset of an inserting cursor inserts again.
    ASSERT_EQ(acc.reset(), 0);
    EXPECT_EQ(acc.executeInsert(hcdbt_row({"3"})), 0);
    ASSERT_EQ(acc.close(), 0);
    EXPECT_EQ(acc.isOpen(), 0);
    EXPECT_FALSE(src.isConnected());

    std::vector<std::string> rows = hcdbt_read(src);
    // Six rows were sent, three of them refused or turned away: the one before open, the one with
    // six cells and the one without an id. Ids 1, 2 and 3 remain.
    ASSERT_EQ(rows.size(), 3u);
    // Only the two ends of row 1 are checked, because the drivers write its numbers differently.
    // The closing "||" stands for the null day and the null name.
    EXPECT_EQ(rows[0].substr(0, 2), "1|");
    EXPECT_EQ(rows[0].substr(rows[0].size() - 2), "||");
    // "7xyz" keeps its leading number: the ODBC kind converts the text to 7 before sending it, and
    // SQLite's driver prints the float as 7.0.
    EXPECT_EQ(rows[1], sqlite() ? "2||7.0||b" : "2||7||b");
    EXPECT_EQ(rows[2], "3||||");

    // Chosen columns: an inserter over two, a reader over two.
    HCDbAccessor some(&src);
    // Cells follow the order chosen here and not that of the table: {"only", "4"} puts 4 into id.
    // The columns left out become null.
    ASSERT_EQ(some.setupInsertColumns(hcdbt_row({"name x", "id"})), 0);
    EXPECT_EQ(some.numberOfColumns(), 2);
    ASSERT_EQ(some.open(HCAccessor::Insert), 0);
    EXPECT_EQ(some.executeInsert(hcdbt_row({"only", "4"})), 0);
    ASSERT_EQ(some.close(), 0);
    // The same cursor object changes from inserting to reading once it is closed, with a column
    // choice of its own for each direction.
    ASSERT_EQ(some.setSelectStmt(hcdbt_row({"id", "name x"})), 0);
    EXPECT_EQ(some.setSelectStmt(hcdbt_row({"day"})), -1); // the first choice stays
    ASSERT_EQ(some.open(HCAccessor::Read), 0);
    EXPECT_EQ(some.numberOfColumns(), 2);
    std::vector<std::string> two;
    HCStringArray row;
    while (some.getNextRow(row) == 0)
        two.push_back(hcdbt_join(row));
    std::sort(two.begin(), two.end());
    // All four rows appear, including those written before the choice. A null name gives an empty
    // second cell, as in "1|".
    EXPECT_EQ(two, (std::vector<std::string>{"1|", "2|b", "3|", "4|only"}));
    // After the last row: 2, the row as it was, at the end.
    EXPECT_EQ(some.getNextRow(row), 2);
    EXPECT_EQ(row.length(), 2u);
    EXPECT_NE(some.atEnd(), 0);
    // For a reading cursor, reset starts over from the first row, so getNextRow delivers again
    // after it had reported the end.
    ASSERT_EQ(some.reset(), 0);
    EXPECT_EQ(some.getNextRow(row), 0);
    ASSERT_EQ(some.close(), 0);
    EXPECT_EQ(some.setupInsertColumns(hcdbt_row({"no such column"})), -1);
    // A choice with an unknown column is refused and the cursor falls back to all five columns; it
    // does not keep the earlier pair.
    EXPECT_EQ(some.numberOfColumns(), 5);
    EXPECT_EQ(some.setupInsertColumns(HCStringArray()), -1);

    // Statements of the caller's.
    EXPECT_EQ(some.setSQLStmt(""), -1);
    EXPECT_EQ(some.setSQLStmt("NOT A STATEMENT"), -1);
    // A statement without a result set counts as a success. The suffix stands here unquoted, which
    // works because test names are plain identifiers.
    EXPECT_EQ(some.setSQLStmt("CREATE TABLE hcdb_stmt_" + RWCString(suffix) + " (v INTEGER)"), 0);
    EXPECT_EQ(some.setSQLStmt("DROP TABLE hcdb_stmt_" + RWCString(suffix)), 0);

    // The RedBrick kind sends every value as text.
    HCRBDsr rb(GetParam().dsn, GetParam().user, GetParam().password, "cursor " + suffix);
    HCDbAccessor text(&rb);
    ASSERT_EQ(text.open(HCAccessor::Insert), 0);
    EXPECT_EQ(text.executeInsert(hcdbt_row({"9", "1.5", "2"})), 0);
    // The text reaches the integer column unconverted. SQLite's flexible typing stores "10abc" as
    // it is, PostgreSQL rejects it, so the table ends with 4 + 2 = 6 rows or 4 + 1 = 5.
    EXPECT_EQ(text.executeInsert(hcdbt_row({"10abc"})), sqlite() ? 0 : -1); // PostgreSQL refuses the text
    ASSERT_EQ(text.close(), 0);
    EXPECT_EQ(hcdbt_read(rb).size(), sqlite() ? 6u : 5u);

    ASSERT_EQ(src.deleteDsr(), 0);
    // A cursor without a source answers each call with a failure or a count of 0 and does not
    // follow the null pointer.
    HCDbAccessor none;
    EXPECT_EQ(none.open(HCAccessor::Read), -1);
    EXPECT_EQ(none.reset(), -1);
    EXPECT_EQ(none.setSQLStmt("SELECT 1"), -1);
    EXPECT_EQ(none.numberOfColumns(), 0);
    HCDbAccessor gone(&src);
    EXPECT_EQ(gone.open(HCAccessor::Read), -1); // the table is gone
}

TEST_P(HcDb, HostileTableNamesCannotInject)
{
    // The victim table is the evidence: it must still exist after each round in which another
    // table's name tries to drop it.
    HCODBCDsr victim = source("victim " + suffix);
    fresh(victim);
    HCColumnList one;
    one.insert(new HCColumn("v", 10, 9, 10, 0, 1));
    ASSERT_EQ(victim.createWithColumns(one), 0);
    // The first name tries to leave a double-quoted identifier, the second a single-quoted literal
    // such as a catalogue query might use. Both contain the victim's real name, so a statement
    // that got through would have a visible effect.
    const std::string hostile[] = {
        "t\"; DROP TABLE \"victim " + suffix + "\"; --",
        "t'; DROP TABLE \"victim " + suffix + "\"; --",
    };
    for (const std::string &name : hostile) {
        HCODBCDsr src = source(name);
        fresh(src);
        HCColumnList cols;
        // The column name tries the same, since it also becomes part of the CREATE and INSERT
        // statements.
        cols.insert(new HCColumn("c\"; DELETE FROM x; --", 80, HC_SQL_TEXT, 80, 0, 1));
        ASSERT_EQ(src.createWithColumns(cols), 0) << name << src.lastMessage().data();
        HCDbAccessor acc(&src);
        ASSERT_EQ(acc.open(HCAccessor::Insert), 0);
        const char *value = "'); DROP TABLE victim; --";
        ASSERT_EQ(acc.executeInsert(hcdbt_row({value})), 0);
        ASSERT_EQ(acc.close(), 0);
        // The value must come back character for character, which shows that it was passed as data
        // and neither executed nor altered.
        EXPECT_EQ(hcdbt_read(src), std::vector<std::string>{value});
        ASSERT_EQ(src.deleteAllRows(), 0);
        ASSERT_EQ(src.deleteDsr(), 0);
        int exists = 0;
        ASSERT_EQ(victim.isExist(exists), 0);
        EXPECT_EQ(exists, 1) << name;
    }
    ASSERT_EQ(victim.deleteDsr(), 0);
}

TEST_P(HcDb, CreationRulesForDecimalsTextsAndInformixNames)
{
    HCODBCDsr src = source("rules " + suffix);
    fresh(src);
    HCColumnList cols;
    cols.insert(new HCColumn("same", 10, HC_SQL_DECIMAL, 10, 10, 1));  // scale = precision
    cols.insert(new HCColumn("zero", 0, HC_SQL_DECIMAL, 0, 0, 1));     // no precision
    cols.insert(new HCColumn("fine", 8, HC_SQL_DECIMAL, 8, 3, 1));
    cols.insert(new HCColumn("text", 0, HC_SQL_TEXT, 0, 0, 1));        // size 0
    ASSERT_EQ(src.createWithColumns(cols), 0) << src.lastMessage().data();
    HCColumnList got;
    ASSERT_EQ(src.getColumns(got, 0), 0);
    ASSERT_EQ(got.entries(), 4u);
    // A decimal whose scale equals its precision, and one with no precision, are both created with
    // precision 22. The third, with precision 8 and scale 3, is usable and stays as given.
    EXPECT_EQ(got(0)->getPrecision(), 22);
    EXPECT_EQ(got(1)->getPrecision(), 22);
    EXPECT_EQ(got(2)->getPrecision(), 8);
    // SQLite's driver reports a scale of 0 whatever was asked for, so the scales can be compared
    // only on PostgreSQL.
    if (!sqlite()) {
        EXPECT_EQ(got(0)->getScale(), 2);
        EXPECT_EQ(got(2)->getScale(), 3);
    }
    // A text column of size 0 is made 254 characters wide.
    EXPECT_EQ(got(3)->getSize(), 254);
    // An ODBC source sends a decimal's own digits, not a double of them;
    // a whole number too large for its column is refused, not wrapped.
    if (!sqlite()) {
        HCDbAccessor acc(&src);
        ASSERT_EQ(acc.open(HCAccessor::Insert), 0);
        // The first value has 19 digits, more than a double can hold exactly, so a detour through
        // a double would change its last places. "1.5x" is read as 1.5 and shown as 1.500 because
        // its column has scale 3.
        ASSERT_EQ(acc.executeInsert(hcdbt_row({"12345678901234567.89", "", "1.5x"})), 0);
        ASSERT_EQ(acc.close(), 0);
        EXPECT_EQ(hcdbt_read(src), std::vector<std::string>{"12345678901234567.89||1.500|"});
        HCODBCDsr ints = source("ints " + suffix);
        fresh(ints);
        HCColumnList icols;
        icols.insert(new HCColumn("v", 10, 9, 10, 0, 1));
        ASSERT_EQ(ints.createWithColumns(icols), 0);
        HCDbAccessor iacc(&ints);
        ASSERT_EQ(iacc.open(HCAccessor::Insert), 0);
        // Cut to 32 bits this value would be stored as 1 without any error. The lowest 32-bit
        // value in the next insert must still pass, which fixes that end of the range.
        EXPECT_EQ(iacc.executeInsert(hcdbt_row({"4294967297"})), -1); // 2^32 + 1
        EXPECT_EQ(iacc.executeInsert(hcdbt_row({"-2147483648"})), 0);
        ASSERT_EQ(iacc.close(), 0);
        EXPECT_EQ(hcdbt_read(ints), std::vector<std::string>{"-2147483648"});
        ASSERT_EQ(ints.deleteDsr(), 0);
    }
    ASSERT_EQ(src.deleteDsr(), 0);

    // The Informix kind, here through the ODBC source of the server's
    // name: names longer than 18 characters are cut, 594 with detail 18
    // stays on the source, the creation goes on.
    const DbkDriverCase &d = GetParam();
    const std::string longName = "informix_twenty_chr"; // 19 characters
    HCInformixDsr ifx(d.dsn, d.user, d.password, "", longName + "s");
    // Names the shortened table directly. It clears leftovers beforehand, and afterwards reads and
    // drops what the other source created under its cut name.
    HCInformixDsr cut(d.dsn, d.user, d.password, "", longName.substr(0, 18));
    fresh(cut);
    HCColumnList icols;
    icols.insert(new HCColumn("a_column_name_of_twenty", 10, 9, 10, 0, 1));
    ASSERT_EQ(ifx.createWithColumns(icols), 0) << ifx.lastMessage().data();
    // The source takes over the shortened name, so its later calls find the table it made. The
    // creation returned 0, which makes the error record below a notice and not a failure.
    EXPECT_EQ(ifx.getTableName(), longName.substr(0, 18).c_str());
    ASSERT_NE(ifx.getError(), nullptr);
    EXPECT_EQ(ifx.getError()->getErrorId(), 594u);
    EXPECT_EQ(ifx.getError()->getDetail(), 18);
    HCColumnList icut;
    ASSERT_EQ(cut.getColumns(icut, 0), 0);
    // The 18-character limit holds for columns too: "a_column_name_of_twenty" loses its last five
    // characters.
    EXPECT_EQ(icut(0)->getFieldName(), "a_column_name_of_t");
    ASSERT_EQ(cut.deleteDsr(), 0);
}

// The lambda names each run after its driver, giving the part after the slash that SetUp removes.
// Driver names must therefore be unique and made of characters GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(Drivers, HcDb, ::testing::ValuesIn(kDbkDrivers),
                         [](const auto &info) { return std::string(info.param.name); });

// For tests that need no run per driver. PostgreSQL is not required here: tests that use it look
// at env.pgSkip and env.pgError themselves.
class HcDbSettings : public ClassLibTestEnv {
protected:
    void SetUp() override
    {
        ClassLibTestEnv::SetUp();
        std::string err = env.init();
        ASSERT_TRUE(err.empty()) << err;
    }
    void TearDown() override
    {
        // The provider, the browse prompt and the environment variables belong to the whole
        // process and not to a source. Left in place, they would decide how later tests connect.
        HCDbDsr::setPasswordProvider(nullptr, nullptr);
        HCODBCDsr::setBrowsePrompt(nullptr);
        unsetenv("HALCYRA_DB_PASSWORD_HCPG");
        unsetenv("HALCYRA_DB_PASSWORD");
        env.cleanup();
        ClassLibTestEnv::TearDown();
    }
    DbkTestEnv env;
};

TEST_F(HcDbSettings, PasswordsAreNeverStoredButOldOnesAreRead)
{
    HCOracleDsr src("server", "scott", "tiger", "sales", "emp");
    std::ostringstream os;
    {
        // The inner block destroys the stream wrapper before the text is taken from the string
        // stream.
        RWpostream out(os);
        ASSERT_EQ(src.writeTo(out), 0);
    }
    const std::string stored = os.str();
    // The user name is stored, but not in clear text; it is read back below as "scott". The
    // password may appear neither in clear nor in scrambled form.
    EXPECT_EQ(stored.find("scott"), std::string::npos);
    EXPECT_EQ(stored.find("tiger"), std::string::npos);
    EXPECT_EQ(stored.find(hcdb_scramble("tiger").str()), std::string::npos);
    HCOracleDsr back;
    {
        std::istringstream is(stored);
        RWpistream in(is);
        ASSERT_EQ(back.readFrom(in), 0);
    }
    EXPECT_EQ(back.getDSN(), "server");
    EXPECT_EQ(back.getUID(), "scott");
    EXPECT_EQ(back.getPWD(), ""); // dropped
    EXPECT_EQ(back.getTableName(), "emp");
    EXPECT_EQ(back.getDatabaseName(), "sales");

    // An older file with a scrambled password: read and used, dropped on
    // the next save.
    std::ostringstream old;
    {
        RWpostream out(old);
        // Written by hand in the stored order: data source, user, password, table, then three more
        // texts. writeTo cannot produce this, because it leaves the password out.
        out << RWCString("HcPg") << hcdb_scramble("hcuser") << hcdb_scramble("hcsecret") << RWCString("t")
            << RWCString("") << RWCString("") << RWCString("");
    }
    HCODBCDsr legacy;
    {
        std::istringstream is(old.str());
        RWpistream in(is);
        ASSERT_EQ(legacy.readFrom(in), 0);
    }
    EXPECT_EQ(legacy.getUID(), "hcuser");
    // The old password stays usable in memory after reading; only the next writeTo drops it.
    EXPECT_EQ(legacy.getPWD(), "hcsecret");
    std::ostringstream again;
    {
        RWpostream out(again);
        legacy.writeTo(out);
    }
    EXPECT_EQ(again.str().find(hcdb_scramble("hcsecret").str()), std::string::npos);

    // Scrambling is reversible for every byte and length.
    for (const char *t : {"", "a", "hcsecret", "\xff\x01 x", "a much longer user name of 30+"})
        EXPECT_EQ(hcdb_unscramble(hcdb_scramble(t)), t) << t;
    // Without this check a scrambling that changed nothing would pass the round trip above.
    EXPECT_NE(hcdb_scramble("scott"), "scott");
}

TEST_F(HcDbSettings, PasswordsComeFromTheEnvironmentOrTheProvider)
{
    // pgSkip means there is no server to test with, pgError that one should have run but failed.
    // The first skips the test, the second fails it.
    if (!env.pgSkip.empty())
        GTEST_SKIP() << env.pgSkip;
    ASSERT_TRUE(env.pgError.empty()) << env.pgError;
    HCODBCDsr src("HcPg", "hcuser", "", "pwd_probe");
    int exists = 0;
    EXPECT_EQ(src.isExist(exists), -1); // no password anywhere
    // The counters are static so that the lambdas can use them without a capture: only a lambda
    // without captures converts to the plain function pointer that a callback with a separate
    // context argument calls for.
    static int asked = 0;
    static int retried = 0;
    // The environment's password first: the provider is not asked then.
    HCDbDsr::setPasswordProvider(
        [](const RWCString &, const RWCString &, int, RWCString &pwd, void *) {
            ++asked;
            pwd = "wrong";
            return HC_DB_PASSWORD_GIVEN;
        },
        nullptr);
    // The variable's name is a fixed prefix followed by the data source's name in capitals: HcPg
    // gives HCPG. The provider set above would answer "wrong", so a successful call also shows
    // whose password was used.
    setenv("HALCYRA_DB_PASSWORD_HCPG", "hcsecret", 1);
    // The table pwd_probe need not exist: 0 only says that the connection worked and the question
    // was answered.
    EXPECT_EQ(src.isExist(exists), 0) << src.lastMessage().data();
    EXPECT_EQ(asked, 0);
    unsetenv("HALCYRA_DB_PASSWORD_HCPG");
    HCDbDsr::setPasswordProvider(
        [](const RWCString &dsn, const RWCString &uid, int retry, RWCString &pwd, void *) {
            ++asked;
            retried += retry;
            pwd = dsn == "HcPg" && uid == "hcuser" ? "hcsecret" : "";
            return HC_DB_PASSWORD_GIVEN;
        },
        nullptr);
    EXPECT_EQ(src.isExist(exists), 0) << src.lastMessage().data();
    EXPECT_EQ(src.isExist(exists), 0); // kept for the session: asked once
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(retried, 0);
    std::ostringstream os;
    {
        RWpostream out(os);
        src.writeTo(out);
    }
    EXPECT_EQ(os.str().find(hcdb_scramble("hcsecret").str()), std::string::npos); // never stored
    EXPECT_EQ(os.str().find("hcsecret"), std::string::npos);
    // A wrong answer is forgotten after the failed connection: asked again,
    // told that the last one did not connect.
    HCDbDsr::setPasswordProvider(
        [](const RWCString &, const RWCString &, int retry, RWCString &pwd, void *) {
            ++asked;
            retried += retry;
            // asked is raised before it is tested. It stood at 1, so the first call here sees 2
            // and answers "wrong", the second sees 3 and answers correctly with retry set, which
            // makes retried 1.
            pwd = asked == 2 ? "wrong" : "hcsecret";
            return HC_DB_PASSWORD_GIVEN;
        },
        nullptr);
    HCODBCDsr other("HcPg", "hcuser", "", "pwd_probe");
    EXPECT_EQ(other.isExist(exists), -1);
    EXPECT_EQ(other.isExist(exists), 0);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(retried, 1);
    // Without a user the provider is not asked.
    HCODBCDsr anonymous("HcLite", "", "", "t");
    EXPECT_EQ(anonymous.isExist(exists), 0);
    EXPECT_EQ(asked, 3);
    // The user gave none: no connection, and the error says so; the
    // table listing fails the same way.
    HCDbDsr::setPasswordProvider(
        [](const RWCString &, const RWCString &, int, RWCString &, void *) {
            ++asked;
            return HC_DB_PASSWORD_REFUSED;
        },
        nullptr);
    HCODBCDsr refused("HcPg", "hcuser", "", "pwd_probe");
    // A refusal ends the attempt before any driver is involved, so the error text is the library's
    // own. A provider that answers HC_DB_PASSWORD_NONE, further down, lets the attempt go on to
    // the driver.
    EXPECT_EQ(refused.isExist(exists), -1);
    EXPECT_EQ(asked, 4);
    ASSERT_NE(refused.getError(), nullptr);
    EXPECT_EQ(refused.getError()->getErrorId(), 593u);
    EXPECT_EQ(refused.getError()->getText(), "no password given");
    EXPECT_EQ(refused.getError()->getSecondText(), "HcPg");
    HCStringArray names;
    EXPECT_EQ(HCODBCDsr::getTables("HcPg", "hcuser", "", names, HC_DB_TABLES), -1);
    // The static listing asks the provider just as a source does, which raises the count from 4 to
    // 5.
    EXPECT_EQ(asked, 5);
    // A provider that knows none: the connection goes without one, and the
    // driver says what is missing.
    HCDbDsr::setPasswordProvider(
        [](const RWCString &, const RWCString &, int, RWCString &, void *) { return HC_DB_PASSWORD_NONE; },
        nullptr);
    HCODBCDsr without("HcPg", "hcuser", "", "pwd_probe");
    EXPECT_EQ(without.isExist(exists), -1);
    ASSERT_NE(without.getError(), nullptr);
    EXPECT_NE(without.getError()->getText().str().find("no password supplied"), std::string::npos)
        << without.getError()->getText().data();
}

TEST_F(HcDbSettings, SettingsNamesAndCopies)
{
    HCODBCDsr src("Dsn", "u", "p", "tab");
    // A table name can be set only while there is none. The refused call leaves "tab" in place,
    // whereas the blank source below accepts its first name.
    EXPECT_EQ(src.setTableName("other"), -1);
    EXPECT_EQ(src.getTableName(), "tab");
    RWCString s;
    EXPECT_EQ(src.getName(s), 0);
    EXPECT_EQ(s, "tab");
    EXPECT_EQ(src.getID(s), 0);
    // The ID joins data source and table with a colon, so tables of the same name in two data
    // sources stay distinct.
    EXPECT_EQ(s, "Dsn:tab");
    HCODBCDsr blank;
    EXPECT_EQ(blank.getName(s), -1);
    EXPECT_EQ(blank.setTableName("t"), 0);
    HCColumnList cols;
    // Without a data source each operation fails with -1. It is not 2, which would claim that the
    // table was looked for and not found.
    EXPECT_EQ(blank.getColumns(cols, 0), -1); // no data source
    EXPECT_EQ(blank.createWithColumns(cols), -1);
    EXPECT_EQ(blank.deleteAllRows(), -1);
    EXPECT_EQ(blank.deleteDsr(), -1);
    HCODBCDsr copy(src);
    EXPECT_EQ(copy.getDSN(), "Dsn");
    // A copy in memory keeps the password, unlike a source that was written out and read back.
    EXPECT_EQ(copy.getPWD(), "p");
    EXPECT_FALSE(copy.isConnected());
    const struct {
        HCDsr::DataSourceType kind;
    } kinds[] = {{HCDsr::ODBC}, {HCDsr::RedBrick}, {HCDsr::Oracle}, {HCDsr::Informix}};
    for (const auto &k : kinds) {
        // The caller owns what hcdb_newSource and hcdb_cloneSource return. The clone is made
        // through a base pointer and must still be of the same concrete kind.
        std::unique_ptr<HCDbDsr> made(hcdb_newSource(k.kind));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getType(), k.kind);
        std::unique_ptr<HCDbDsr> cloned(hcdb_cloneSource(made.get()));
        EXPECT_EQ(cloned->getType(), k.kind);
    }
    // An ASCII source is not a database kind, so the factory answers with a null pointer and
    // callers have to test for it.
    EXPECT_EQ(hcdb_newSource(HCDsr::Ascii), nullptr);

    // A logical source stores its database source and makes it again.
    HCStudyManager study;
    ASSERT_EQ(study.setPath(dir.c_str()), 0);
    HCLogicalDataSource *lds = study.getLDS("stored", 1);
    ASSERT_EQ(lds->createOfType(HCDsr::Informix), 0);
    // The cast is unchecked and relies on the createOfType call just before. The one after reading
    // back relies on the type asserted there.
    auto *ifx = static_cast<HCInformixDsr *>(lds->getPhysicalSource());
    ifx->setDSN("server");
    ifx->setUID("me");
    ifx->setPWD("secret");
    ifx->setDatabaseName("stores");
    ifx->setTableName("items");
    std::ostringstream os(std::ios::binary);
    {
        RWpostream out(os);
        ASSERT_EQ(lds->writeTo(out), 0);
    }
    EXPECT_EQ(os.str().find("secret"), std::string::npos);
    HCLogicalDataSource *back = study.getLDS("back", 1);
    std::istringstream is(os.str(), std::ios::binary);
    RWpistream in(is);
    ASSERT_EQ(back->readFrom(in), 0);
    ASSERT_EQ(back->getPhysicalSource()->getType(), HCDsr::Informix);
    auto *read = static_cast<HCInformixDsr *>(back->getPhysicalSource());
    EXPECT_EQ(read->getDSN(), "server");
    EXPECT_EQ(read->getUID(), "me");
    EXPECT_EQ(read->getPWD(), "");
    EXPECT_EQ(read->getDatabaseName(), "stores");
    EXPECT_EQ(read->getTableName(), "items");
    // The logical source made this physical source itself while reading, so it also has to delete
    // it. The pointer taken above must not be deleted by the caller.
    EXPECT_EQ(back->ownsPhysicalSource(), 1);
}

TEST_F(HcDbSettings, TypeCodesOfTheDatabaseTypes)
{
    // Each row gives the SQL type, the library's code for it, and the SQL type made from that
    // code. Several types share a code, so the way back is not always the way in: SQL_CHAR gives
    // 17, and 17 gives SQL_VARCHAR.
    const struct {
        short sql;
        short code;
        short back;
    } cases[] = {
        {SQL_BIT, 5, SQL_SMALLINT},          {SQL_TINYINT, 6, SQL_SMALLINT},
        {SQL_SMALLINT, 7, SQL_SMALLINT},     {SQL_INTEGER, 9, SQL_INTEGER},
        {SQL_BIGINT, 10, SQL_BIGINT},        {SQL_REAL, 11, SQL_REAL},
        {SQL_FLOAT, 12, SQL_DOUBLE},         {SQL_DOUBLE, 12, SQL_DOUBLE},
        {SQL_NUMERIC, 13, SQL_DECIMAL},      {SQL_DECIMAL, 13, SQL_DECIMAL},
        {SQL_TYPE_DATE, 14, SQL_TYPE_DATE},  {SQL_TYPE_TIME, 15, SQL_TYPE_TIME},
        {SQL_TYPE_TIMESTAMP, 16, SQL_TYPE_TIMESTAMP}, {SQL_VARCHAR, 17, SQL_VARCHAR},
        {SQL_CHAR, 17, SQL_VARCHAR},         {SQL_LONGVARCHAR, 17, SQL_VARCHAR},
        {SQL_BINARY, 17, SQL_VARCHAR},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hcdb_typeFromSql(c.sql), c.code) << c.sql;
        EXPECT_EQ(hcdb_sqlFromType(c.code), c.back) << c.sql;
    }
}

TEST_F(HcDbSettings, BrowsingListsTheConfiguredSources)
{
    // The arguments start with values so that the checks below can tell "cleared" from "never
    // touched".
    RWCString dsn = "x", uid = "y", pwd = "z";
    EXPECT_EQ(HCODBCDsr::browseDSN(dsn, uid, pwd, nullptr), 1); // no prompt: nothing chosen
    EXPECT_EQ(dsn, "");
    EXPECT_EQ(uid, "");
    EXPECT_EQ(pwd, "");
    // The prompt picks a source by its index in the list and may fill in a user. Returning 0
    // accepts the choice; any password must come from elsewhere, as pwd stays empty.
    HCODBCDsr::setBrowsePrompt([](const HCStringArray &names, const HCStringArray &, long &chosen, RWCString &u,
                                  void *) {
        for (unsigned i = 0; i < names.length(); ++i)
            if (names(i) == "HcLite")
                chosen = i;
        u = "me";
        return 0;
    });
    EXPECT_EQ(HCODBCDsr::browseDSN(dsn, uid, pwd, nullptr), 0);
    EXPECT_EQ(dsn, "HcLite");
    EXPECT_EQ(uid, "me");
    EXPECT_EQ(pwd, "");
    HCODBCDsr::setBrowsePrompt([](const HCStringArray &, const HCStringArray &, long &, RWCString &, void *) {
        return 1; // cancelled
    });
    EXPECT_EQ(HCODBCDsr::browseDSN(dsn, uid, pwd, nullptr), 1);
    // Cancelling also wipes the choice made by the earlier call, so a caller cannot go on with an
    // old name by mistake.
    EXPECT_EQ(dsn, "");
}

TEST_F(HcDbSettings, ConnectionFailuresAreClearAndQuick)
{
    using clock = std::chrono::steady_clock;
    // The descriptor has to stay open until the loop is done: the silent port must still belong to
    // this server when its case runs.
    auto [silent, silentPort] = dbk_silentServer();
    // A whole connection string stands where a data source name is expected; each case appends the
    // port it needs.
    const std::string pg = "DRIVER=PostgreSQL;Servername=127.0.0.1;Database=postgres;Port=";
    const bool havePg = env.pgSkip.empty() && env.pgError.empty();
    struct Case {
        const char *what;
        std::string dsn, pwd;
        bool needsPg;
        const char *says; // in the error text: the driver's own words
    };
    const Case cases[] = {
        {"unknown data source", "NoSuchSource", "x", false, "not found"},
        {"no server", pg + std::to_string(dbk_closedPort()), "hcsecret", false, "refused"},
        {"silent server", pg + std::to_string(silentPort), "hcsecret", false, "timeout"},
        {"wrong password", "HcPg", "wrong", true, "password authentication failed"},
        {"no password", "HcPg", "", true, "no password supplied"},
    };
    for (const Case &c : cases) {
        if (c.needsPg && !havePg) {
            // Without a server these cases are passed over, but a server that failed to start is
            // still reported as an error.
            EXPECT_TRUE(env.pgError.empty()) << env.pgError;
            continue;
        }
        HCODBCDsr src(c.dsn, "hcuser", c.pwd, "t");
        // A timeout of 2 seconds against a limit of 8 leaves room for a slow machine, yet still
        // catches a connection attempt that ignores the timeout and hangs.
        src.setLoginTimeout(2);
        int exists = 0;
        auto start = clock::now();
        EXPECT_EQ(src.isExist(exists), -1) << c.what;
        double seconds = std::chrono::duration<double>(clock::now() - start).count();
        EXPECT_LT(seconds, 8.0) << c.what;
        ASSERT_NE(src.getError(), nullptr) << c.what;
        // The connection's error (593): the driver's text, the data source.
        EXPECT_EQ(src.getError()->getErrorId(), 593u) << c.what;
        EXPECT_NE(src.getError()->getText().str().find(c.says), std::string::npos)
            << c.what << ": " << src.getError()->getText().data();
        EXPECT_EQ(src.getError()->getText(), src.lastMessage()) << c.what;
        EXPECT_EQ(src.getError()->getSecondText(), c.dsn.c_str()) << c.what;
        // The failed source is used again through a cursor, which must report the failure as well
        // and not hand out an open cursor.
        HCDbAccessor acc(&src);
        EXPECT_EQ(acc.open(HCAccessor::Read), -1) << c.what;
    }
    close(silent);

    // No Oracle or Informix client: through an ODBC source of the server's
    // name only; otherwise "not available".
    HCOracleDsr ora("NoSuchServer", "u", "p", "t");
    HCInformixDsr ifx("NoSuchServer", "u", "p", "db", "t");
    int exists = 0;
    for (HCDbDsr *d : {static_cast<HCDbDsr *>(&ora), static_cast<HCDbDsr *>(&ifx)}) {
        EXPECT_EQ(d->isExist(exists), -1);
        ASSERT_NE(d->getError(), nullptr);
        EXPECT_EQ(d->getError()->getErrorId(), 115u);
        // The detail carries the kind of source, so the message can tell which client is lacking.
        // The number 115 sets this apart from the 593 of an attempted connection that failed.
        EXPECT_EQ(d->getError()->getDetail(), d->getType());
        EXPECT_NE(d->getError()->getText().str().find("not available"), std::string::npos);
    }
    HCStringArray names;
    EXPECT_EQ(HCOracleDsr::getTables("NoSuchServer", "u", "p", names, 1), -1);
    EXPECT_EQ(HCInformixDsr::getTables("NoSuchServer", "u", "p", "db", names, 1), -1);
    EXPECT_EQ(HCODBCDsr::getTables("NoSuchSource", "", "", names, 1), -1);
    // The server name is that of a configured ODBC source here, so the Oracle kind connects
    // through it, although no Oracle client is involved.
    HCOracleDsr viaOdbc("HcLite", "", "", "t");
    EXPECT_EQ(viaOdbc.isExist(exists), 0);
    EXPECT_EQ(HCOracleDsr::getTables("HcLite", "", "", names, 1), 0);
}

TEST_F(HcDbSettings, AReceivedStudyNamesOnlyConfiguredSourcesAndNoKeywords)
{
    struct Case {
        const char *what;
        std::string dsn, uid, pwd, database, qual, quote;
        std::vector<std::string> allowed;
        const char *says; // in the refusal; empty: allowed
    };
    // An empty list of allowed names admits any configured source. A filled one is compared
    // without regard to case, but the name itself must be spelt as configured: "hclite" in the
    // list admits "HcLite", while a study naming "hclite" is refused.
    const Case cases[] = {
        {"a configured source", "HcLite", "me", "secret", "", "", "", {}, ""},
        {"an allowed one, in any case", "HcLite", "", "", "", "", "", {"HcPg", "hclite"}, ""},
        {"a password with equals", "HcLite", "", "a=b c", "", "", "", {}, ""},
        {"not allowed", "HcLite", "", "", "", "", "", {"HcPg"}, "\"HcLite\" is not one of"},
        {"not configured", "Nowhere", "", "", "", "", "", {}, "\"Nowhere\" is not configured"},
        {"not spelt as configured", "hclite", "", "", "", "", "", {}, "not configured"},
        {"nothing named", "", "", "", "", "", "", {}, "no data source"},
        {"a connection string", "DSN=HcLite;Database=/x.db", "", "", "", "", "", {}, "\"Database\""},
        {"a driver", "Driver={SQLite3};LoadExt=/x.so", "", "", "", "", "", {}, "\"Driver\""},
        {"a data source keyword alone", "DSN=HcLite", "", "", "", "", "", {}, "\"DSN\""},
        {"braces in the name", "Hc{Lite}", "", "", "", "", "", {}, "\"DSN\""},
        {"a keyword after the user", "HcLite", "me;Server=evil", "", "", "", "", {}, "\"Server\""},
        {"equals in the user", "HcLite", "a=b", "", "", "", "", {}, "\"UID\""},
        {"a keyword after the password", "HcLite", "", "p;Port=1", "", "", "", {}, "\"Port\""},
        {"a braced password", "HcLite", "", "{p}", "", "", "", {}, "\"PWD\""},
        {"a line end in the password", "HcLite", "", "p\nq", "", "", "", {}, "\"PWD\""},
        {"a database name", "HcLite", "", "", "other.db", "", "", {}, "\"DATABASE\""},
        {"a keyword in the database name", "HcLite", "", "", "x;LoadExt=/y.so", "", "", {}, "\"LoadExt\""},
        {"a keyword in the qualifier", "HcLite", "", "", "", "q;Server=h", "", {}, "\"Server\""},
        {"equals in the quote", "HcLite", "", "", "", "", "Port=1", {}, "\"quote\""},
    };
    for (const Case &c : cases) {
        std::string why = hcdb_sourceRefusal(c.dsn.c_str(), c.uid.c_str(), c.pwd.c_str(), c.database.c_str(),
                                             c.qual.c_str(), c.quote.c_str(), c.allowed);
        if (!*c.says)
            EXPECT_EQ(why, "") << c.what;
        else
            EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }

    // The study's tables: none of a database kind gives 0, allowed ones 1,
    // a refused one -1 naming the table.
    HCStudyManager study;
    ASSERT_EQ(study.setPath(path("").c_str()), 0);
    std::string error;
    // Confinement stays with the thread that calls hcdb_confineStudySources. Each call therefore
    // gets a thread of its own, or the unconfined connection tested further down would be refused.
    std::thread([&] { EXPECT_EQ(hcdb_confineStudySources(study, {}, error), 0); }).join();
    HCLogicalDataSource *lds = study.getLDS("people", 1);
    ASSERT_EQ(lds->createOfType(HCDsr::ODBC), 0);
    auto *db = static_cast<HCODBCDsr *>(lds->getPhysicalSource());
    db->setDSN("HcLite");
    std::thread([&] { EXPECT_EQ(hcdb_confineStudySources(study, {}, error), 1) << error; }).join();
    db->setDSN(("DSN=HcLite;Database=" + path("made.db")).c_str());
    std::thread([&] { EXPECT_EQ(hcdb_confineStudySources(study, {}, error), -1); }).join();
    EXPECT_EQ(error, "table 'people': the connection keyword \"Database\" is not allowed in a received study");

    // A confined thread connects only as the rules allow, even to a source
    // that was not checked; an unconfined one (the workbench's own runs)
    // connects as before.
    HCODBCDsr local(("DSN=HcLite;Database=" + path("local.db")).c_str(), "", "", "t");
    int exists = -1;
    EXPECT_EQ(local.isExist(exists), 0) << local.lastMessage().data();
    // SQLite creates the database file when it connects, so the file's existence shows which
    // connection string was really used. The confined thread's file is checked for absence in the
    // same way.
    EXPECT_TRUE(std::filesystem::exists(path("local.db")));
    std::thread([&] {
        // The study is empty, so there is nothing to check, yet the call still confines the thread
        // with the list it was given.
        HCStudyManager none;
        EXPECT_EQ(hcdb_confineStudySources(none, {"HcLite"}, error), 0);
        HCODBCDsr refused(("DSN=HcLite;Database=" + path("confined.db")).c_str(), "", "", "t");
        EXPECT_EQ(refused.isExist(exists), -1);
        ASSERT_NE(refused.getError(), nullptr);
        EXPECT_EQ(refused.getError()->getErrorId(), 593u);
        EXPECT_NE(refused.getError()->getText().str().find("\"Database\""), std::string::npos);
        // The database name is a second way to point at a file, so it must be refused even though
        // the data source itself is allowed.
        HCInformixDsr named("HcLite", "", "", path("confined.db").c_str(), "t");
        EXPECT_EQ(named.isExist(exists), -1);
        HCStringArray names;
        EXPECT_EQ(HCODBCDsr::getTables(("DSN=HcLite;Database=" + path("confined.db")).c_str(), "", "", names, 1), -1);
        HCODBCDsr allowed("HcLite", "", "", "t");
        EXPECT_EQ(allowed.isExist(exists), 0) << allowed.lastMessage().data();
    }).join();
    // Checked after the join, when all the refused attempts are over: none of them may have
    // reached the driver and created the file.
    EXPECT_FALSE(std::filesystem::exists(path("confined.db")));
    study.deleteObjects();
}

// A failed run while the database cannot be reached keeps what the model
// learnt from its table (model_keeping.h): the source pointed at a server
// that does not answer (PostgreSQL) or a file that cannot be opened
// (SQLite) stands for the database stopped.
TEST_P(HcDb, AFailedRunWithTheDatabaseUnreachableKeepsTheLearntModel)
{
    // Declared before the study, which keeps a pointer to it, so that the settings outlive the
    // study when the locals are destroyed in reverse order.
    HCAppSettings settings;
    HCStudyManager study;
    ASSERT_EQ(study.setPath(dir.c_str()), 0);
    study.setDefaultSettings(&settings);
    HCTopic *topic = study.getTopic();
    long fields[3] = {-1, -1, -1};
    const char *const names[3] = {"Rule", "Noise", "Class"};
    for (int k = 0; k < 3; ++k)
        topic->generateStringField(fields[k], names[k], 1, HC_VIEW_SOURCE);
    // Prefix and test name come to 8 + 55 = 63 characters, the most PostgreSQL keeps of an
    // identifier by default. A longer prefix would be cut by the server and the name would no
    // longer match.
    const std::string table = "hc keep " + suffix;
    HCODBCDsr made = source(table);
    fresh(made);
    HCColumnList cols;
    for (const char *n : names)
        cols.insert(new HCColumn(n, 10, HC_SQL_TEXT, 10, 0, 1));
    ASSERT_EQ(made.createWithColumns(cols), 0) << made.lastMessage().data();

    HCLogicalDataSource *lds = study.getLDS("people", 1);
    // The logical source makes its own physical source. It shares only the table with the object
    // named made, which therefore stays usable for the clean-up while this one is pointed
    // elsewhere.
    ASSERT_EQ(lds->createOfType(HCDsr::ODBC), 0);
    auto *db = dynamic_cast<HCDbDsr *>(lds->getPhysicalSource());
    ASSERT_NE(db, nullptr);
    const DbkDriverCase &d = GetParam();
    db->setDSN(d.dsn);
    db->setUID(d.user);
    db->setPWD(d.password);
    ASSERT_EQ(db->setTableName(table.c_str()), 0);
    HCINT32Array map;
    for (long f : fields)
        map.insert(static_cast<INT32>(f));
    ASSERT_EQ(lds->setMapping(map), 0);
    {
        HCLogicalDataSourceIterator it(*lds, 0);
        ASSERT_EQ(it.open(HCLogicalDataSourceIterator::Insert), 0) << db->lastMessage().data();
        for (int i = 0; i < 60; ++i) {
            const std::string rule = "r" + std::to_string(i % 3), noise = "n" + std::to_string(i % 2);
            // The class follows the rule field except in every tenth row, which is always c0. Row
            // 19 pairs r1 with c0, row 9 is r0 and c0 anyway, so 4 of the 60 rows break the rule.
            // The noise field alternates and says nothing about the class.
            const std::string cls = i % 10 == 9 ? "c0" : "c" + std::to_string(i % 3);
            HCExample ex;
            ex.add(HCValue(fields[0], rule.c_str(), ""));
            ex.add(HCValue(fields[1], noise.c_str(), ""));
            ex.add(HCValue(fields[2], cls.c_str(), ""));
            ASSERT_EQ(it.add(ex), 0);
        }
        it.close();
    }
    // SQLite creates a missing file but not a missing folder, so the path through "gone" cannot be
    // opened. For PostgreSQL a port with no listener does the same job.
    const std::string unreachable =
        sqlite() ? "DRIVER=SQLite3;Database=" + env.scratch + "/gone/lite.db"
                 : "DRIVER=PostgreSQL;Servername=127.0.0.1;Database=postgres;Port=" + std::to_string(dbk_closedPort());
    auto sourceOf = [](HCLogicalDataSource &t) { return dynamic_cast<HCDbDsr *>(t.getPhysicalSource()); };
    // The helper receives two callbacks, one that makes the table unreachable and one that
    // restores it. Both look up the physical source anew from the logical source they are handed,
    // so they do not depend on the pointer db still being valid.
    mk_failedRunKeepsTheModel(
        study, settings, lds, fields[2], [&](HCLogicalDataSource &t) { sourceOf(t)->setDSN(unreachable.c_str()); },
        [&](HCLogicalDataSource &t) {
            // A study keeps no password: given again as a user would.
            sourceOf(t)->setDSN(d.dsn);
            sourceOf(t)->setPWD(d.password);
        });
    // The study lets go of its objects first; the table is then dropped through made, which kept
    // its working connection settings all along.
    study.deleteObjects();
    fresh(made);
}
