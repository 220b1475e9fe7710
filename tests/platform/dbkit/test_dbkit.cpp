// The database kit through the SQLite and PostgreSQL ODBC drivers: tables
// made from column descriptions, described, listed, filled through bound
// parameters, read back, emptied and dropped; names with quotes and blanks
// that cannot inject; connection failures that come back within seconds.
#include "dbkit.h"
#include "dbkit_test_env.h"

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// Runs the kit's table calls once for each driver case through one parameterised fixture, and its
// connecting, name quoting, source listing and connection-string parsing in tests of their own. A
// table test gets an open connection from SetUp, clears leftovers with fresh(), creates its
// tables, writes through an inserter or a statement, and reads back through dbk_rows. Names
// derived from the test's own name keep tests apart on the shared server. The environment must be
// initialised before the first connection, because that call sets the variables from which the
// driver manager finds its configuration.
DBK_DRIVER_LEAK_SUPPRESSIONS

namespace {

// Hands back a null pointer on failure with the reason left in st, so callers assert on the
// pointer and print st.message.
std::unique_ptr<DbkDatabase> dbk_open(const DbkDriverCase &d, DbkStatus &st, int timeout = 5)
{
    DbkConnectOptions o;
    o.dsn = d.dsn;
    o.user = d.user;
    o.password = d.password;
    o.loginTimeout = timeout;
    return DbkDatabase::connect(o, st);
}

// Rows of a table as "a|b|<null>" lines.
std::vector<std::string> dbk_rows(DbkDatabase &db, const std::string &table, const std::vector<std::string> &cols = {})
{
    // The helper returns a value, so it can't use gtest's ASSERT macros, which need a void
    // function; it records a failure and returns the empty list instead.
    std::vector<std::string> out;
    DbkStatus st;
    auto r = DbkReader::open(db, table, cols, st);
    EXPECT_TRUE(r) << st.message;
    if (!r)
        return out;
    std::vector<std::string> v;
    std::vector<char> n;
    int rc;
    // next() gives 1 for a row and 0 at the end. Anything else also leaves the loop and is caught
    // by the check on rc below.
    while ((rc = r->next(v, n, st)) == 1) {
        std::string line;
        for (size_t i = 0; i < v.size(); i++)
            line += (i ? "|" : "") + (n[i] ? std::string("<null>") : v[i]);
        out.push_back(line);
    }
    EXPECT_EQ(rc, 0) << st.message;
    EXPECT_TRUE(r->atEnd());
    // SQL promises no row order without ORDER BY, so the lines are sorted to make indexes stable.
    // The order is that of text: "10|a" would come before "2|a", so tests that index rows keep to
    // one-digit ids.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Gives each table test an open connection to the driver under test. If SetUp fails or skips,
// gtest leaves out the test body but still runs TearDown, which copes with a null db.
class Dbkit : public ::testing::TestWithParam<DbkDriverCase> {
protected:
    void SetUp() override
    {
        std::string err = env.init();
        ASSERT_TRUE(err.empty()) << err;
        // The macro returns from SetUp on a skip or a failure, so no connection is tried without a
        // server. The SQLite case never depends on PostgreSQL.
        if (std::string(GetParam().name) == "postgres")
            DBK_NEED_POSTGRES(env);
        DbkStatus st;
        db = dbk_open(GetParam(), st);
        ASSERT_TRUE(db) << st.message;
        // Tests run side by side on one server: each test its own names.
        suffix = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test is named like "TableLifeCycleWithTypesAndNulls/sqlite"; the part
        // from the slash on is cut. Both drivers then use equal table names, which can't clash
        // because they are in different databases.
        suffix = suffix.substr(0, suffix.find('/'));
    }
    void TearDown() override
    {
        // The SQLite database file lies in the scratch directory, so the connection is closed
        // before the environment is cleaned up.
        db.reset();
        env.cleanup();
    }
    // Drops what an earlier run of the test may have left.
    void fresh(const std::string &table)
    {
        bool there = false;
        // An ASSERT that fails here ends only this helper; the calling test carries on and usually
        // fails at its createTable.
        ASSERT_TRUE(db->tableExists(table, there).ok());
        if (there) {
            ASSERT_TRUE(db->dropTable(table).ok());
        }
    }
    DbkTestEnv env;
    std::unique_ptr<DbkDatabase> db;
    std::string suffix;
};

TEST_P(Dbkit, TableLifeCycleWithTypesAndNulls)
{
    // Both kinds of quote and blanks go through every call below. The fixed part has 17 bytes and
    // the suffix 31, together 48, which stays under PostgreSQL's limit of 63.
    const std::string table = "dbk \"odd\" 'name' " + suffix;
    fresh(table);
    std::vector<DbkColumn> cols = {
        {"id", SQL_INTEGER, 10, 0, false},  {"amount", SQL_DECIMAL, 10, 2, true},
        {"ratio", SQL_DOUBLE, 15, 0, true}, {"born", SQL_TYPE_DATE, 10, 0, true},
        {"label x", SQL_VARCHAR, 40, 0, true},
    };
    DbkStatus st = db->createTable(table, cols);
    ASSERT_TRUE(st.ok()) << st.message;
    bool there = false;
    ASSERT_TRUE(db->tableExists(table, there).ok());
    EXPECT_TRUE(there);
    // Creating it again is refused by the database.
    EXPECT_EQ(db->createTable(table, cols).code, DBK_ERR_SQL);

    std::vector<DbkColumn> got;
    ASSERT_TRUE(db->describeTable(table, got).ok());
    // Must stop the test on a mismatch: the loop and the checks after it index got, cols and types
    // by the same positions.
    ASSERT_EQ(got.size(), 5u);
    // A driver may report a close relative of the type asked for, such as NUMERIC for DECIMAL, so
    // each column lists the types that count as right.
    const std::vector<std::vector<short>> types = {
        {SQL_INTEGER}, {SQL_DECIMAL, SQL_NUMERIC}, {SQL_DOUBLE, SQL_FLOAT}, {SQL_TYPE_DATE}, {SQL_VARCHAR}};
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].name, cols[i].name);
        EXPECT_TRUE(std::find(types[i].begin(), types[i].end(), got[i].sqlType) != types[i].end())
            << got[i].name << " has type " << got[i].sqlType;
    }
    EXPECT_EQ(got[1].size, 10);
    // SQLite keeps no scale of its own: its driver reports none.
    EXPECT_EQ(got[1].scale, std::string(GetParam().name) == "sqlite" ? 0 : 2);
    EXPECT_EQ(got[4].size, 40);

    auto ins = DbkInserter::open(*db, table, {}, st);
    ASSERT_TRUE(ins) << st.message;
    const std::string longText(40, 'x');
    // The values deliberately differ from the column types: the decimal comes once as text and
    // once as a double, and the double column also takes an integer. longText fills its
    // 40-character column exactly.
    const std::vector<std::vector<DbkValue>> rows = {
        {DbkValue::of(1LL), DbkValue::of(std::string("12.50")), DbkValue::of(0.25),
         DbkValue::of(std::string("2024-02-29")), DbkValue::of(std::string("O'Brien \"q\""))},
        {DbkValue::of(2LL), DbkValue::null(), DbkValue::null(), DbkValue::null(), DbkValue::null()},
        {DbkValue::of(3LL), DbkValue::of(-7.25), DbkValue::of(7LL), DbkValue::of(std::string("1999-12-31")),
         DbkValue::of(longText)},
        {DbkValue::of(4LL)}, // the rest null
    };
    // One inserter serves all rows. The last row gives one value after a full row of five, so
    // values left over from the row before would show up in the read-back.
    for (const auto &r : rows) {
        st = ins->insert(r);
        EXPECT_TRUE(st.ok()) << st.message;
    }
    // More values than columns: refused before anything is sent.
    std::vector<DbkValue> tooMany(6, DbkValue::of(1LL));
    EXPECT_EQ(ins->insert(tooMany).code, DBK_ERR_ARGUMENT);
    // A null into a column without nulls: the database refuses it.
    EXPECT_EQ(ins->insert({DbkValue::null()}).code, DBK_ERR_SQL);
    ins.reset();

    std::vector<std::string> read = dbk_rows(*db, table);
    // Four rows also prove that the two refused inserts left nothing behind.
    ASSERT_EQ(read.size(), 4u);
    // Decimal and double texts differ between drivers only in trailing zeros.
    auto num = [](std::string s) { return std::strtod(s.c_str(), nullptr); };
    // Returns field k, counted from 0. For "2|<null>|x" and k = 1, start becomes 2 and the next
    // bar is at 8, giving six characters, "<null>". For the last field find() returns npos and
    // substr stops at the end of the line. Values must not contain a bar themselves.
    auto field = [](const std::string &line, int k) {
        size_t start = 0;
        for (int i = 0; i < k; i++)
            start = line.find('|', start) + 1;
        return line.substr(start, line.find('|', start) - start);
    };
    EXPECT_EQ(field(read[0], 0), "1");
    EXPECT_DOUBLE_EQ(num(field(read[0], 1)), 12.5);
    EXPECT_DOUBLE_EQ(num(field(read[0], 2)), 0.25);
    EXPECT_EQ(field(read[0], 3), "2024-02-29");
    EXPECT_EQ(field(read[0], 4), "O'Brien \"q\"");
    EXPECT_EQ(read[1], "2|<null>|<null>|<null>|<null>");
    EXPECT_DOUBLE_EQ(num(field(read[2], 1)), -7.25);
    EXPECT_DOUBLE_EQ(num(field(read[2], 2)), 7.0);
    EXPECT_EQ(field(read[2], 3), "1999-12-31");
    EXPECT_EQ(field(read[2], 4), longText);
    EXPECT_EQ(read[3], "4|<null>|<null>|<null>|<null>");

    // Chosen columns, in the chosen order.
    std::vector<std::string> two = dbk_rows(*db, table, {"label x", "id"});
    ASSERT_EQ(two.size(), 4u);
    // "<" sorts before letters, so the two rows with a null label come first, ordered by their ids
    // 2 and 4.
    EXPECT_EQ(two[0], "<null>|2");
    EXPECT_EQ(two[1], "<null>|4");

    std::vector<std::string> names;
    ASSERT_TRUE(db->listTables(DBK_KIND_TABLE, names).ok());
    EXPECT_NE(std::find(names.begin(), names.end(), table), names.end());

    ASSERT_TRUE(db->deleteAllRows(table).ok());
    EXPECT_TRUE(dbk_rows(*db, table).empty());
    ASSERT_TRUE(db->dropTable(table).ok());
    ASSERT_TRUE(db->tableExists(table, there).ok());
    EXPECT_FALSE(there);
    // Reading, describing or inserting a missing table fails cleanly.
    EXPECT_FALSE(DbkReader::open(*db, table, {}, st));
    EXPECT_EQ(st.code, DBK_ERR_SQL);
    EXPECT_FALSE(DbkInserter::open(*db, table, {}, st));
    EXPECT_EQ(db->dropTable(table).code, DBK_ERR_SQL);
}

TEST_P(Dbkit, HostileNamesAndValuesCannotInject)
{
    // The victim table exists throughout the loop and is looked for after each hostile name; if
    // any quoted text ran as SQL, it would be gone.
    const std::string victim = "victim " + suffix;
    fresh(victim);
    ASSERT_TRUE(db->createTable(victim, {{"v", SQL_INTEGER, 10, 0, true}}).ok());
    // The lengths are tight: the victim's name has 40 bytes and the first hostile name 17 + 40 + 5
    // = 62. Making this test's name two characters longer would pass PostgreSQL's 63 bytes, and
    // createTable would refuse the name.
    const std::string hostile[] = {
        "x\"); DROP TABLE \"" + victim + "\"; --",
        "y'; DROP TABLE \"" + victim + "\"; --",
        "z\" \"" + suffix,
    };
    for (const std::string &name : hostile) {
        fresh(name);
        DbkStatus st = db->createTable(name, {{"c\"; DROP TABLE x; --", SQL_VARCHAR, 80, 0, true}});
        ASSERT_TRUE(st.ok()) << name << ": " << st.message;
        auto ins = DbkInserter::open(*db, name, {}, st);
        ASSERT_TRUE(ins) << st.message;
        const std::string value = "'); DROP TABLE \"" + victim + "\"; --";
        ASSERT_TRUE(ins->insert({DbkValue::of(value)}).ok());
        ins.reset();
        EXPECT_EQ(dbk_rows(*db, name), std::vector<std::string>{value});
        ASSERT_TRUE(db->deleteAllRows(name).ok());
        ASSERT_TRUE(db->dropTable(name).ok());
        bool there = false;
        ASSERT_TRUE(db->tableExists(victim, there).ok());
        EXPECT_TRUE(there) << name;
    }
    // A name with a NUL byte cannot be quoted: refused, nothing sent.
    const std::string nul("a\0b", 3);
    // The explicit length 3 keeps the NUL and the "b"; built from the literal alone, the string
    // would end after "a".
    EXPECT_EQ(db->createTable(nul, {{"v", SQL_INTEGER, 10, 0, true}}).code, DBK_ERR_ARGUMENT);
    EXPECT_EQ(db->dropTable("").code, DBK_ERR_ARGUMENT);
    // PostgreSQL keeps 63 bytes of a name: a longer one is refused, not cut.
    if (std::string(GetParam().name) == "postgres") {
        const std::string longName(64, 'n');
        DbkStatus st = db->createTable(longName, {{"v", SQL_INTEGER, 10, 0, true}});
        EXPECT_EQ(st.code, DBK_ERR_ARGUMENT);
        EXPECT_NE(st.message.find("63"), std::string::npos) << st.message;
        // Column names have the same limit. The refusal means no table "short" is made, so there
        // is nothing to drop.
        EXPECT_EQ(db->createTable("short", {{longName, SQL_INTEGER, 10, 0, true}}).code, DBK_ERR_ARGUMENT);
    }
    ASSERT_TRUE(db->dropTable(victim).ok());
}

TEST_P(Dbkit, TableNamesAreMatchedExactly)
{
    // "_" is a pattern character of the table listing: a_b must not be
    // taken for axb.
    const std::string axb = "axb" + suffix, a_b = "a_b" + suffix;
    fresh(axb);
    // Only axb is created, but an a_b left by an earlier run would make the lookup below succeed
    // for the wrong reason.
    fresh(a_b);
    ASSERT_TRUE(db->createTable(axb, {{"v", SQL_INTEGER, 10, 0, true}}).ok());
    // Starts as true so that the check passes only if the call really writes false.
    bool there = true;
    ASSERT_TRUE(db->tableExists(a_b, there).ok());
    EXPECT_FALSE(there);
    ASSERT_TRUE(db->dropTable(axb).ok());
}

TEST_P(Dbkit, StatementsTakeBoundParameters)
{
    const std::string table = "params" + suffix;
    fresh(table);
    ASSERT_TRUE(db->createTable(table, {{"a", SQL_INTEGER, 10, 0, true}, {"b", SQL_VARCHAR, 20, 0, true}}).ok());
    // Names can't be bound as parameters, so they are quoted into the text, while the values go in
    // through the question marks in order.
    const std::string sql = "INSERT INTO " + db->quote(table) + " (" + db->quote("a") + ", " + db->quote("b") +
                            ") VALUES (?, ?)";
    ASSERT_TRUE(db->execute(sql, {DbkValue::of(5LL), DbkValue::of(std::string("it's"))}).ok());
    EXPECT_EQ(dbk_rows(*db, table), std::vector<std::string>{"5|it's"});
    EXPECT_EQ(db->execute("").code, DBK_ERR_ARGUMENT);
    EXPECT_EQ(db->execute("THIS IS NOT SQL").code, DBK_ERR_SQL);
    // With autocommit off, a rollback takes the rows back.
    ASSERT_TRUE(db->setAutoCommit(false).ok());
    ASSERT_TRUE(db->execute(sql, {DbkValue::of(6LL), DbkValue::null()}).ok());
    // Must come before autocommit is switched on again: in ODBC that switch commits an open
    // transaction, which would keep row 6.
    ASSERT_TRUE(db->rollback().ok());
    ASSERT_TRUE(db->setAutoCommit(true).ok());
    EXPECT_EQ(dbk_rows(*db, table).size(), 1u);
    ASSERT_TRUE(db->dropTable(table).ok());
}

// The generated names end in "/sqlite" or "/postgres", the part that SetUp cuts off to form the
// suffix.
INSTANTIATE_TEST_SUITE_P(Drivers, Dbkit, ::testing::ValuesIn(kDbkDrivers),
                         [](const auto &info) { return std::string(info.param.name); });

// Prepares the configuration but opens no connection and asks for no PostgreSQL, so its tests
// connect as they need and still run where the server is skipped.
class DbkitConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err = env.init();
        ASSERT_TRUE(err.empty()) << err;
    }
    void TearDown() override { env.cleanup(); }
    DbkTestEnv env;
};

TEST_F(DbkitConnect, QuotingOfNames)
{
    DbkStatus st;
    // quote() belongs to an open database; the SQLite source, first in the list, needs no server.
    auto db = dbk_open(kDbkDrivers[0], st);
    ASSERT_TRUE(db) << st.message;
    // A quote inside a name is doubled: a lone quote becomes four, the outer pair around the
    // doubled one. An empty result means the name can't be quoted, as for the empty name and the
    // one with a NUL.
    const struct {
        std::string name, quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"with blank", "\"with blank\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"it's", "\"it's\""},
        {"", ""},
        {std::string("a\0b", 3), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db->quote(c.name), c.quoted) << c.name;
}

TEST_F(DbkitConnect, FailuresAreClearAndQuick)
{
    using clock = std::chrono::steady_clock;
    auto [silentFd, silentPort] = dbk_silentServer();
    // A whole connection string can stand in for a source name. Port comes last so that each case
    // can append its number.
    const std::string pgDriver = "DRIVER=PostgreSQL;Servername=127.0.0.1;Database=postgres;Port=";
    struct Case {
        const char *what;
        std::string dsn, user, password;
        int code;
        bool needsPostgres;
    };
    std::vector<Case> cases = {
        {"unknown data source", "NoSuchSource", "", "", DBK_ERR_NO_SOURCE, false},
        {"empty data source", "", "", "", DBK_ERR_ARGUMENT, false},
        {"no server on the port", pgDriver + std::to_string(dbk_closedPort()), "hcuser", "hcsecret", DBK_ERR_CONNECT,
         false},
        {"server that never answers", pgDriver + std::to_string(silentPort), "hcuser", "hcsecret", DBK_ERR_CONNECT,
         false},
        {"wrong password", "HcPg", "hcuser", "wrong", DBK_ERR_CONNECT, true},
        {"unknown user", "HcPg", "nobody_here", "x", DBK_ERR_CONNECT, true},
    };
    for (const Case &c : cases) {
        // A deliberate skip passes over these cases quietly, while a server that should be there
        // and isn't makes the test fail. The cases on closed and silent ports run either way, as
        // they don't use the test server.
        if (c.needsPostgres && (!env.pgSkip.empty() || !env.pgError.empty())) {
            EXPECT_TRUE(env.pgError.empty()) << env.pgError;
            continue;
        }
        DbkConnectOptions o;
        o.dsn = c.dsn;
        o.user = c.user;
        o.password = c.password;
        o.loginTimeout = 2;
        DbkStatus st;
        auto start = clock::now();
        auto db = DbkDatabase::connect(o, st);
        double seconds = std::chrono::duration<double>(clock::now() - start).count();
        EXPECT_FALSE(db) << c.what;
        EXPECT_EQ(st.code, c.code) << c.what << ": " << st.message;
        EXPECT_FALSE(st.message.empty()) << c.what;
        // The limit is well above the login timeout of 2, leaving room for a slow machine while
        // still catching a connect that hangs.
        EXPECT_LT(seconds, 8.0) << c.what;
    }
    // Kept open until the loop is over; closed earlier, the port would refuse connections instead
    // of staying silent.
    close(silentFd);
}

TEST_F(DbkitConnect, DataSourcesAreListed)
{
    std::vector<DbkSourceInfo> all;
    ASSERT_TRUE(dbk_list_sources(all).ok());
    auto has = [&](const char *n) {
        return std::any_of(all.begin(), all.end(), [&](const DbkSourceInfo &s) { return s.name == n; });
    };
    EXPECT_TRUE(has("HcLite"));
    // The lookup must ignore case, unlike the exact comparison in has().
    EXPECT_EQ(dbk_has_source("hclite"), 1);
    EXPECT_EQ(dbk_has_source("NoSuchSource"), 0);
    // HcPg isn't in the odbc.ini that init() writes; it comes from the run's state directory, so
    // it is expected unless PostgreSQL is skipped.
    if (env.pgSkip.empty()) {
        EXPECT_TRUE(has("HcPg"));
    }
}

TEST(DbkitText, ConnectionStringAttributes)
{
    // Keys match in any case. Inside braces a semicolon is plain text and a doubled closing brace
    // stands for one, so {x;y}};z} reads as x;y};z and the UID after it is still found. A missing
    // key and an empty value both give "", and an unclosed brace runs to the end of the text.
    const struct {
        const char *text, *key, *value;
    } cases[] = {
        {"DSN=a;UID=bob;PWD=x", "UID", "bob"},
        {"DSN=a;uid=bob;PWD=x", "UID", "bob"},
        {"DSN=a;PWD={x;y}};z};UID=u", "PWD", "x;y};z"},
        {"DSN=a;PWD={x;y}};z};UID=u", "UID", "u"},
        {"DSN=a", "UID", ""},
        {"UID=", "UID", ""},
        {"", "DSN", ""},
        {"DSN=a;PWD={unclosed", "PWD", "unclosed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dbk_connect_attribute(c.text, c.key), c.value) << c.text << " " << c.key;
}
