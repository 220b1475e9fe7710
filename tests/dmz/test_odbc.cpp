// The ODBC import driver over unixODBC: SQLite through libsqliteodbc and a
// PostgreSQL 15 server of the test's own through both psqlodbc drivers.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "dmz_db.h"
#include "db_import.h"
#include "dmz_test_util.h"
#include "odbc_env.h"

// Leaks inside the database drivers are theirs, not ours.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer finds this hook by its exact name, hence the C linkage. Each newline-ended
    // entry drops a leak when a frame of its allocation stack matches the pattern.
    return "leak:libsqlite3odbc\nleak:psqlodbc\nleak:libodbc.so\nleak:libodbcinst.so\nleak:libpq.so\n";
}

namespace {

using dmz_fix::temp_dir;

// Set by OdbcEnvironment::SetUp and released in its TearDown; the server pointer stays null until
// pg_up() is first called.
temp_dir *g_dir = nullptr;
odbc_fix::pg_server *g_pg = nullptr;
// Chosen before any server exists, because configure() needs the port; pg_up() later gives the
// server the same one.
int g_pg_port = 0;

// Brings up what the tests share in a fixed order: the directory, then the port, then the
// configuration that uses both, and the drivers last. Tearing down goes the other way, from the
// server to the directory it was started in.
class OdbcEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The SQLite driver loads and unloads the installer library; kept
        // loaded, its leaks stay attributable.
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        g_dir = new temp_dir(false);
        g_pg_port = odbc_fix::free_port();
        odbc_fix::configure(g_dir->dir, g_dir->path("lite.db"), g_pg_port);
        init_drivers();
    }
    void TearDown() override
    {
        // Null when no test called pg_up(). The stop has to come before the directory is deleted,
        // since the server was started in it.
        if (g_pg != nullptr)
            g_pg->stop();
        delete g_pg;
        delete g_dir;
        dmz_db_set_ui(nullptr);
    }
};

// The server is started by the first test that needs it (each test runs in
// a process of its own, so only those pay for it).
bool pg_up()
{
    // A null pointer means that no start was tried. A failed start leaves the pointer set, so
    // later calls don't try again but return the same false result.
    if (g_pg == nullptr) {
        g_pg = new odbc_fix::pg_server;
        // The port has to be set before start(), and must be the one given to configure(), or the
        // data sources would point at a different port.
        g_pg->port = g_pg_port;
        g_pg->start(g_dir->dir);
    }
    return g_pg->up;
}
// Initialising this variable registers the environment before main() runs the tests. GoogleTest
// takes ownership of the object, so it must not be deleted here.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new OdbcEnvironment);

// One imported value, as text for comparisons.
using db_fix::cell;
using db_fix::imported;

// Takes the address of the caller's pointer because an import given a null description hands a new
// one back through it. The caller frees the description in either case.
imported odbc_import(iff_desc **desc)
{
    return db_fix::import(DMZ_ID_ODBC, desc);
}

// Builds a description that the caller releases with iff_free(). An argument left null stays null
// in the description, which is how a test makes the import ask for a data source or a table.
iff_desc *describe(const char *connect, const char *table, const char *sql = nullptr,
                   const char *user = nullptr, const char *password = nullptr)
{
    iff_desc *d = iff_alloc();
    d->format = DMZ_ID_ODBC;
    // The null test is needed because strdup() must not be given a null pointer. Copying gives the
    // description heap text of its own instead of pointers to literals.
    auto set = [](char **slot, const char *v) { *slot = v != nullptr ? strdup(v) : nullptr; };
    set(&d->db.connect, connect);
    set(&d->db.table, table);
    set(&d->db.sql, sql);
    set(&d->db.userid, user);
    set(&d->db.password, password);
    return d;
}

// Converts to double so that an expected date can be compared directly with the number in an
// imported cell.
double day(int y, int m, int d)
{
    return (double)qz_ymd_to_day(y, m, d);
}

// Scripted dialogs.
struct script {
    // Overwritten by each selection dialog, unlike the lists below that record every call.
    std::vector<std::string> offered;     // names the last selection offered
    // Answers are used up in order, one for each dialog shown; once they run out, the dialog is
    // cancelled. A script with no answers therefore cancels the first dialog.
    std::vector<std::pair<int, std::string>> choices; // result, selection
    std::vector<std::pair<int, std::string>> edits;   // result, text
    std::vector<std::string> seen_texts;  // editor texts shown
    std::vector<std::string> messages;
    // Holds the selection as it was on entry, before the scripted answer replaces it.
    std::vector<std::string> initial;     // selections each table dialog started with
    size_t next_choice = 0, next_edit = 0;
};
// The dialog functions capture nothing and reach their script through this pointer. It points at a
// local of the running test, so that script must outlive every import made while it is installed.
script *g_script = nullptr;

// Installing another script replaces the previous one, so a test can run several scenarios in turn
// with a fresh script for each.
void odbc_install(script *s)
{
    g_script = s;
    dmz_db_ui ui{};
    ui.choose = [](wad *, const dmz_db_texts *, const std::vector<std::string> &names, std::string *sel) {
        // Recorded before the script is consulted, so a dialog that ends up cancelled still leaves
        // its names and starting selection behind.
        g_script->offered = names;
        g_script->initial.push_back(*sel);
        if (g_script->next_choice >= g_script->choices.size())
            return (int)DMZ_DLG_CANCEL;
        // The selection is written whatever the result is, so an Apply answer carries its table
        // name just as an OK answer does.
        auto c = g_script->choices[g_script->next_choice++];
        *sel = c.second;
        return c.first;
    };
    // The editor stays while its check refuses the text.
    ui.edit_sql = [](wad *, const dmz_db_texts *, std::string *text, dmz_db_check_fn check, void *context) {
        // One call may use several scripted edits. The loop always ends, because each round takes
        // one edit and an exhausted list cancels.
        for (;;) {
            // Sits inside the loop so that a refused text is recorded again as the text the editor
            // still shows.
            g_script->seen_texts.push_back(*text);
            if (g_script->next_edit >= g_script->edits.size())
                return (int)DMZ_DLG_CANCEL;
            auto e = g_script->edits[g_script->next_edit++];
            *text = e.second;
            std::string message;
            // Only OK is checked. Going back to the table list leaves at once, even with an empty
            // text, and a null check accepts everything.
            if (e.first == DMZ_DLG_OK && check != nullptr && !check(context, *text, &message)) {
                g_script->messages.push_back(message);
                continue;
            }
            return e.first;
        }
    };
    dmz_db_set_ui(&ui);
}

class Odbc : public ::testing::Test {
protected:
    // Runs after the test body has returned and its local script is gone, so the dialog functions
    // must not stay installed for a later test.
    void TearDown() override { dmz_db_set_ui(nullptr); }
};

TEST(OdbcTexts, ConnectionTextsAndDefaultQueries)
{
    // A null part and an empty part are both left out altogether, rather than written as an empty
    // value.
    EXPECT_EQ(dmz_odbc_connection_text("Sales", "u", nullptr), "DSN=Sales;UID=u;");
    EXPECT_EQ(dmz_odbc_connection_text("Sales", "", ""), "DSN=Sales;");
    // A semicolon or brace in a value puts it in braces, since it would otherwise read as syntax.
    // Only the closing brace is doubled: u}x becomes {u}}x}, while p{w becomes {p{w}.
    EXPECT_EQ(dmz_odbc_connection_text("a;b", "u}x", "p{w"), "DSN={a;b};UID={u}}x};PWD={p{w};");
    // Names made of plain identifiers joined by dots pass unquoted. A space, a leading digit or an
    // empty part as in "a." puts the whole name in quotes, with quotes inside it doubled, so that
    // it can't end early and start another statement.
    struct {
        const char *table;
        const char *query;
    } cases[] = {
        {"t", "SELECT * from t"},
        {"owner.T_1$", "SELECT * from owner.T_1$"},
        {"cat.own.t", "SELECT * from cat.own.t"},
        {"my table", "SELECT * from \"my table\""},
        {"x\"; drop table y; --", "SELECT * from \"x\"\"; drop table y; --\""},
        {"1t", "SELECT * from \"1t\""},
        {"a.", "SELECT * from \"a.\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dmz_db_table_query(c.table, '"'), c.query) << c.table;
    // The quote character is the caller's choice, and it is that character which gets doubled
    // inside the name.
    EXPECT_EQ(dmz_db_table_query("a`b", '`'), "SELECT * from `a``b`");
}

// The connect dialog's hidden password: typed characters (at the caret or
// over a selection) and deletions follow the field; a paste and a 256th
// character are refused; taking it leaves nothing behind.
TEST(DbPassword, FieldChangesKeepTheHiddenText)
{
    dmz_db_secret s{};
    // The steps share one secret, so each starts from the text the previous one left. The range
    // excludes its end: 1 to 3 on "sect" removes "ec" and leaves "st". A deletion at 9 to 12, past
    // the end of "qt", is accepted and changes nothing.
    struct {
        long start, end;
        const char *block;
        bool taken;
        const char *after;
    } steps[] = {
        {0, 0, "s", true, "s"},     {1, 1, "c", true, "sc"},    {2, 2, "t", true, "sct"},
        {1, 1, "e", true, "sect"},  {0, 0, "ab", false, "sect"}, {4, 4, "xyz", false, "sect"},
        {1, 3, "", true, "st"},     {0, 1, "q", true, "qt"},    {9, 12, "", true, "qt"},
        {1, 2, "", true, "q"},
    };
    for (const auto &st : steps) {
        EXPECT_EQ(dmz_db_secret_change(&s, st.start, st.end, st.block, (long)strlen(st.block)), st.taken)
            << st.start << " " << st.block;
        EXPECT_EQ(std::string(s.text, s.length), st.after);
        // The text has to stay zero-terminated after every step, including refused ones and
        // deletions.
        EXPECT_EQ(s.text[s.length], 0);
    }
    // Drops the "q" left by the last step, so that the loop below can fill the secret from
    // position 0 to its limit.
    dmz_db_secret_clear(&s);
    for (int i = 0; i < DMZ_DB_PASSWORD_MAX; i++)
        ASSERT_TRUE(dmz_db_secret_change(&s, i, i, "p", 1));
    EXPECT_FALSE(dmz_db_secret_change(&s, 3, 3, "p", 1));
    EXPECT_TRUE(dmz_db_secret_change(&s, 3, 4, "z", 1)); // replacing one stays at 255
    EXPECT_EQ(s.length, (size_t)DMZ_DB_PASSWORD_MAX);
    // Starts with a text of its own to show that taking the secret replaces the target rather than
    // appending to it.
    std::string out = "old secret";
    dmz_db_secret_take(&s, &out);
    EXPECT_EQ(out.size(), (size_t)DMZ_DB_PASSWORD_MAX);
    EXPECT_EQ(out[3], 'z');
    EXPECT_EQ(s.length, 0u);
    // Looks at the whole buffer rather than its length, because a length of zero alone would not
    // show that the characters are gone.
    for (char c : s.text)
        ASSERT_EQ(c, 0);
    dmz_db_wipe(&out);
    EXPECT_TRUE(out.empty());

    // A character typed over selected stars, which the field could not
    // offer as one change: "abcd" with "**" of "****" replaced by "x".
    struct {
        // Stars before the typed character keep that many characters from the front, and stars
        // after it keep that many from the end. For "*x*" over "abcd" this gives a, x and d, with
        // the caret at 2 behind the x. Two typed characters or none are refused.
        const char *shown;
        bool taken;
        const char *after;
        long caret;
    } typed[] = {
        {"*x*", true, "axd", 2},   {"x", true, "x", 1},     {"***x", true, "abcx", 4}, {"x****", true, "xabcd", 1},
        {"*xy", false, "abcd", -1}, {"****", false, "abcd", -1}, {"", false, "abcd", -1},
    };
    for (const auto &c : typed) {
        dmz_db_secret_clear(&s);
        // Typed one character at a time, because a longer block counts as a paste and would be
        // refused.
        for (const char *p = "abcd"; *p; p++)
            dmz_db_secret_change(&s, (long)s.length, (long)s.length, p, 1);
        // A value that no accepted change yields, so the refused cases also show that the caret
        // was left untouched.
        long caret = -1;
        EXPECT_EQ(dmz_db_secret_reconcile(&s, c.shown, &caret), c.taken) << c.shown;
        EXPECT_EQ(std::string(s.text, s.length), c.after) << c.shown;
        EXPECT_EQ(caret, c.caret) << c.shown;
    }
    // The last case above was refused, so the secret must still be the complete "abcd".
    dmz_db_secret_take(&s, &out);
    EXPECT_EQ(out, "abcd");
    dmz_db_wipe(&out);
}

// The type table, by driver version: ODBC 1 drivers get the plain integer
// C types; Unicode and ODBC 3 types read as text and dates.
TEST(OdbcTypes, BoundTypesFollowTheDriverVersion)
{
    struct {
        int sqltype, is_unsigned, odbc1;
        int64_t length;
        int32_t kind;
        int ctype;
        // Buffer size for one value. A 20-character VARCHAR needs 21 bytes with its terminator,
        // and a wide one 4 * 20 + 1 = 81, room for four bytes a character. The long types get a
        // fixed 32768 whatever their length, and types without a mapping get 0.
        int64_t bytes;
    } cases[] = {
        {SQL_INTEGER, 1, 0, 10, V_UINT32, SQL_C_ULONG, 4},
        {SQL_INTEGER, 1, 1, 10, V_UINT32, SQL_C_LONG, 4},
        {SQL_INTEGER, 0, 0, 10, V_INT32, SQL_C_SLONG, 4},
        {SQL_SMALLINT, 1, 0, 5, V_UINT16, SQL_C_USHORT, 2},
        {SQL_SMALLINT, 0, 1, 5, V_INT16, SQL_C_SHORT, 2},
        {SQL_TINYINT, 0, 0, 3, V_INT8, SQL_C_STINYINT, 1},
        {SQL_TINYINT, 1, 1, 3, V_UINT8, SQL_C_TINYINT, 1},
        {SQL_VARCHAR, 0, 0, 20, V_STRING, SQL_C_CHAR, 21},
        {SQL_LONGVARCHAR, 0, 0, 20, V_STRING, SQL_C_CHAR, 32768},
        {SQL_WVARCHAR, 0, 0, 20, V_STRING, SQL_C_CHAR, 81},
        {SQL_WLONGVARCHAR, 0, 0, 20, V_STRING, SQL_C_CHAR, 32768},
        {SQL_TYPE_DATE, 0, 0, 10, V_DATE, SQL_C_DATE, 6},
        {SQL_TYPE_TIMESTAMP, 0, 0, 19, V_DATE, SQL_C_DATE, 6},
        {SQL_TYPE_TIME, 0, 0, 8, V_TIME, SQL_C_TIME, 6},
        {SQL_REAL, 0, 0, 4, V_FLOAT, SQL_C_FLOAT, 4},
        {SQL_FLOAT, 0, 0, 8, V_DOUBLE, SQL_C_DOUBLE, 8},
        {SQL_BIGINT, 0, 0, 19, V_DOUBLE, SQL_C_DOUBLE, 8},
        {SQL_BIT, 0, 0, 1, V_UINT8, SQL_C_BIT, 1},
        {-11, 0, 0, 16, V_NONE, 0, 0},
        {0, 0, 0, 16, V_NONE, 0, 0},
    };
    for (const auto &c : cases) {
        // Left unset on purpose of the comparison: the call has to fill in all three results, for
        // an unknown SQL type as well.
        int32_t kind;
        int ctype;
        int64_t bytes;
        dmz_odbc_column_type(c.sqltype, c.is_unsigned, c.length, c.odbc1, &kind, &ctype, &bytes);
        EXPECT_EQ(kind, c.kind) << c.sqltype;
        EXPECT_EQ(ctype, c.ctype) << c.sqltype;
        EXPECT_EQ(bytes, c.bytes) << c.sqltype;
    }
}

TEST_F(Odbc, SqliteTypesNullsAndValues)
{
    // exec() returns an empty text when all statements succeed, so a failure here shows its
    // message in the test output.
    ASSERT_EQ(odbc_fix::exec("DSN=Lite;",
                             {"DROP TABLE IF EXISTS types",
                              "CREATE TABLE types (i INTEGER, s SMALLINT, t TINYINT, r REAL, f FLOAT, d DOUBLE, "
                              "n NUMERIC(10,2), dt DATE, tm TIME, ts TIMESTAMP, b BIT, v VARCHAR(10), tx TEXT, "
                              "big BIGINT)",
                              "INSERT INTO types VALUES (-7, 300, 12, 1.5, 2.25, 3.125, 12.5, '2024-02-29', "
                              "'06:00:00', '2001-07-04 18:30:00', 1, 'abc', 'long text', 10000000000)",
                              "INSERT INTO types VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                              "NULL, NULL, NULL, NULL, NULL)"}),
              "");
    iff_desc *desc = describe("Lite", "types");
    imported r = odbc_import(&desc);
    ASSERT_TRUE(r.opened) << r.message;
    ASSERT_EQ(r.rows.size(), 2u) << r.message;
    EXPECT_EQ(r.end_errno, 0);
    std::vector<std::string> names = {"i", "s", "t", "r", "f", "d", "n", "dt", "tm", "ts", "b", "v", "tx", "big"};
    EXPECT_EQ(r.names, names);
    // REAL is expected as a double here, though the type table maps SQL_REAL to a float: the kind
    // follows the type the driver reports, not the word in CREATE TABLE. A time is a fraction of a
    // day, so 06:00 is 0.25, and a timestamp keeps its date only. The two text columns are
    // compared separately.
    std::map<std::string, std::pair<int, double>> want = {
        {"i", {V_INT32, -7}},      {"s", {V_INT16, 300}},   {"t", {V_INT8, 12}},     {"r", {V_DOUBLE, 1.5}},
        {"f", {V_DOUBLE, 2.25}},   {"d", {V_DOUBLE, 3.125}}, {"n", {V_DOUBLE, 12.5}}, {"dt", {V_DATE, day(2024, 2, 29)}},
        {"tm", {V_TIME, 0.25}},    {"ts", {V_DATE, day(2001, 7, 4)}}, {"b", {V_UINT8, 1}}, {"big", {V_DOUBLE, 1e10}},
    };
    for (size_t i = 0; i < names.size(); i++) {
        const cell &c = r.rows[0][i];
        if (names[i] == "v" || names[i] == "tx") {
            EXPECT_EQ(c.kind, V_STRING);
            EXPECT_EQ(c.text, names[i] == "v" ? "abc" : "long text");
            continue;
        }
        auto w = want[names[i]];
        EXPECT_EQ(c.kind, w.first) << names[i];
        EXPECT_DOUBLE_EQ(c.number, w.second) << names[i];
        EXPECT_EQ(r.kinds[i], w.first) << names[i];
    }
    // A NULL arrives as V_NONE whatever the column's own kind is.
    for (const cell &c : r.rows[1])
        EXPECT_EQ(c.kind, V_NONE);
    // The description keeps the query, the field list and the completed
    // connection text; the written description holds no query password.
    EXPECT_STREQ(desc->db.sql, "SELECT * from types");
    // The description started without fields; the import adds one for each column of the result.
    EXPECT_EQ(desc->nfields, (int)names.size());
    // The test passed the bare name "Lite", so finding "DSN=Lite" shows that the completed text
    // was stored back.
    EXPECT_NE(std::string(desc->db.connect).find("DSN=Lite"), std::string::npos);
    iff_free(desc);
}

TEST_F(Odbc, AwkwardTableNamesImportAndLeaveOtherTablesAlone)
{
    // The third name contains a quote and a complete DROP statement. Pasted into the query without
    // quoting, it could remove table y.
    ASSERT_EQ(odbc_fix::exec("DSN=Lite;", {"DROP TABLE IF EXISTS \"my table\"", "DROP TABLE IF EXISTS y",
                                           "DROP TABLE IF EXISTS \"x\"\"; drop table y; --\"",
                                           "CREATE TABLE \"my table\" (a INTEGER)", "INSERT INTO \"my table\" VALUES (5)",
                                           "CREATE TABLE y (a INTEGER)", "INSERT INTO y VALUES (9)",
                                           "CREATE TABLE \"x\"\"; drop table y; --\" (a INTEGER)",
                                           "INSERT INTO \"x\"\"; drop table y; --\" VALUES (6)"}),
              "");
    // Table y is read last, so its value 9 shows that importing the table with DROP in its name
    // left it alone.
    for (auto [table, value] : {std::pair<const char *, double>{"my table", 5}, {"x\"; drop table y; --", 6}, {"y", 9}}) {
        iff_desc *desc = describe("Lite", table);
        imported r = odbc_import(&desc);
        ASSERT_EQ(r.rows.size(), 1u) << table << ": " << r.message;
        EXPECT_EQ(r.rows[0][0].number, value);
        iff_free(desc);
    }
}

TEST_F(Odbc, DialogsChooseTablesAndEditorKeepsABadQuery)
{
    ASSERT_EQ(odbc_fix::exec("DSN=Lite;", {"DROP TABLE IF EXISTS pick", "CREATE TABLE pick (a INTEGER, b TEXT)",
                                           "INSERT INTO pick VALUES (1, 'one')"}),
              "");
    script s;
    // Empty connection text: the data sources are offered; then the table
    // list; Apply opens the editor on the default query; a bad query stays
    // in the editor with the driver's message; SELECT goes back; OK.
    s.choices = {{DMZ_DLG_OK, "Lite"}, {DMZ_DLG_APPLY, "pick"}, {DMZ_DLG_APPLY, "pick"}};
    // The first editor call uses two of these: the refused query, then the return to the table
    // list. The second Apply opens the editor again, and that call takes the last one.
    s.edits = {{DMZ_DLG_OK, "SELEC nonsense"}, {DMZ_DLG_SELECT, ""}, {DMZ_DLG_OK, "SELECT b FROM pick"}};
    odbc_install(&s);
    iff_desc *desc = describe(nullptr, nullptr);
    imported r = odbc_import(&desc);
    ASSERT_EQ(r.rows.size(), 1u) << r.message;
    // The first cell is the text because the final query selects only b; the default query would
    // have put the integer a there.
    EXPECT_EQ(r.rows[0][0].text, "one");
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0], dmz_text(0x1a000003u)); // the driver prepares without a word
    // The default query, the refused one, and the text shown when the editor opens the second
    // time.
    ASSERT_GE(s.seen_texts.size(), 3u);
    EXPECT_EQ(s.seen_texts[0], "SELECT * from pick");
    EXPECT_EQ(s.seen_texts[1], "SELEC nonsense");
    EXPECT_NE(std::find(s.offered.begin(), s.offered.end(), "pick"), s.offered.end());
    // Back from the editor, the table dialog starts on the name chosen.
    EXPECT_EQ(s.initial, (std::vector<std::string>{"", "", "pick"}));
    EXPECT_STREQ(desc->db.sql, "SELECT b FROM pick");
    iff_free(desc);

    // OK in the table list takes the table.
    script t;
    t.choices = {{DMZ_DLG_OK, "pick"}};
    odbc_install(&t);
    desc = describe("Lite", nullptr);
    r = odbc_import(&desc);
    EXPECT_EQ(r.rows.size(), 1u);
    EXPECT_STREQ(desc->db.table, "pick");
    iff_free(desc);

    // Cancelling the data sources fails with an empty message; cancelling
    // the table list fails the fields.
    script c;
    // An empty script cancels whichever dialog comes first, so it serves both cases below.
    odbc_install(&c);
    desc = describe(nullptr, nullptr);
    r = odbc_import(&desc);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.message, "");
    iff_free(desc);
    // With the source given, the connection succeeds before the table list is cancelled, so the
    // import counts as opened but has no fields.
    desc = describe("Lite", nullptr);
    r = odbc_import(&desc);
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.names.empty());
    iff_free(desc);
}

TEST_F(Odbc, RefusalsCarryTheirMessages)
{
    ASSERT_EQ(odbc_fix::exec("DSN=Lite;", {"DROP TABLE IF EXISTS k", "CREATE TABLE k (a INTEGER)"}), "");
    iff_desc *desc = describe("Lite", "k");
    // A field saved in the description has to exist in the table. Table k has only the column a,
    // so the import is refused and the message names the missing field.
    iff_field *f = iff_add_field(desc);
    f->type = V_STRING;
    f->name = strdup("saved");
    imported r = odbc_import(&desc);
    EXPECT_TRUE(r.names.empty());
    char want[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(want, 0x1a000008u, "saved");
    EXPECT_EQ(r.message, want);
    iff_free(desc);

    desc = describe("Lite", "k");
    // The import still goes through the ODBC driver, which refuses a description marked for
    // another format.
    desc->format = DMZ_ID_ORACLE;
    r = odbc_import(&desc);
    EXPECT_EQ(r.message, dmz_text(0x1a000006u));
    iff_free(desc);

    // Connecting works, so the import counts as opened; the failure comes from the query, and the
    // driver's own message has to reach the caller.
    desc = describe("Lite", nullptr, "SELECT * FROM missing_table");
    r = odbc_import(&desc);
    EXPECT_TRUE(r.opened);
    EXPECT_NE(r.message.find("missing_table"), std::string::npos) << r.message;
    iff_free(desc);

    desc = describe("NoSuchSource", "k");
    r = odbc_import(&desc);
    EXPECT_FALSE(r.opened);
    EXPECT_NE(r.message.find("not found"), std::string::npos) << r.message;
    iff_free(desc);

    // A new description comes back to the caller.
    desc = nullptr;
    script c;
    odbc_install(&c);
    // The empty script cancels the data source dialog, yet the new description is still handed
    // back, and the test has to free it.
    r = odbc_import(&desc);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->format, DMZ_ID_ODBC);
    iff_free(desc);
}

// Run once for each driver with the same expectations. A failed ASSERT leaves only this function,
// so the caller still goes on to the refusals.
void postgres_types(const std::string &dsn)
{
    // Both drivers use the same server, so the table left by the first run has to be dropped
    // before it is created again.
    ASSERT_EQ(odbc_fix::exec("DSN=" + dsn + ";UID=qz;PWD=secret;",
                             {"DROP TABLE IF EXISTS types",
                              "CREATE TABLE types (i INTEGER, s SMALLINT, r REAL, d DOUBLE PRECISION, "
                              "n NUMERIC(10,2), dt DATE, tm TIME, ts TIMESTAMP, b BOOLEAN, v VARCHAR(10), "
                              "tx TEXT, big BIGINT)",
                              "INSERT INTO types VALUES (-7, 300, 1.5, 3.125, 12.5, '2024-02-29', '06:00:00', "
                              "'2001-07-04 18:30:00', true, 'h\xc3\xa9', 'long text', 10000000000)",
                              "INSERT INTO types (i) VALUES (NULL)"}),
              "");
    // User and password are passed apart from the source name, and the import has to join them
    // into the connection text.
    iff_desc *desc = describe(dsn.c_str(), "types", nullptr, "qz", "secret");
    imported r = odbc_import(&desc);
    ASSERT_EQ(r.rows.size(), 2u) << r.message;
    std::vector<cell> row = r.rows[0];
    // Checked with ASSERT because the lines below index the row directly.
    ASSERT_EQ(row.size(), 12u);
    EXPECT_EQ(row[0].kind, V_INT32);
    EXPECT_EQ(row[0].number, -7);
    EXPECT_EQ(row[1].kind, V_INT16);
    EXPECT_EQ(row[1].number, 300);
    // This server's REAL is expected as a float, unlike the SQLite column of that name. The value
    // 1.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(row[2].kind, V_FLOAT);
    EXPECT_EQ(row[2].number, 1.5);
    EXPECT_EQ(row[3].kind, V_DOUBLE); // SQL_FLOAT: double precision
    EXPECT_EQ(row[3].number, 3.125);
    EXPECT_EQ(row[4].kind, V_DOUBLE);
    EXPECT_EQ(row[4].number, 12.5);
    EXPECT_EQ(row[5].kind, V_DATE);
    EXPECT_EQ(row[5].number, day(2024, 2, 29));
    EXPECT_EQ(row[6].kind, V_TIME);
    EXPECT_DOUBLE_EQ(row[6].number, 0.25);
    EXPECT_EQ(row[7].kind, V_DATE);
    EXPECT_EQ(row[7].number, day(2001, 7, 4));
    EXPECT_EQ(row[9].kind, V_STRING);
    // The two bytes after the h are one accented letter in UTF-8; they must arrive unchanged
    // through the ANSI and the Unicode driver alike.
    EXPECT_EQ(row[9].text, "h\xc3\xa9");
    EXPECT_EQ(row[10].text, "long text");
    EXPECT_EQ(row[11].kind, V_DOUBLE);
    EXPECT_EQ(row[11].number, 1e10);
    // The insert named only column i, so the other columns are NULL by default.
    for (const cell &c : r.rows[1])
        EXPECT_EQ(c.kind, V_NONE);
    // The completed text holds the password in memory; the written
    // description does not.
    std::string written = iff_write_text(desc);
    // A plain search is enough, since neither the source, the user nor the table name contains
    // this word.
    EXPECT_EQ(written.find("secret"), std::string::npos) << written;
    EXPECT_NE(std::string(desc->db.connect).find("DSN=" + dsn), std::string::npos);
    iff_free(desc);
}

// Covers two ways of failing to connect. Both must leave the import unopened with the driver's
// reason in the message.
void postgres_refusals(const char *dsn)
{
    iff_desc *desc = describe(dsn, "types", nullptr, "qz", "wrong");
    imported r = odbc_import(&desc);
    EXPECT_FALSE(r.opened);
    EXPECT_NE(r.message.find("password authentication failed"), std::string::npos) << r.message;
    iff_free(desc);

    // No server on the port.
    int port = odbc_fix::free_port();
    // A complete connection text instead of a bare source name, so that its Port can replace the
    // one configured for the data source.
    std::string text = std::string("DSN=") + dsn + ";Port=" + std::to_string(port) + ";UID=qz;PWD=secret;";
    desc = describe(text.c_str(), "types");
    r = odbc_import(&desc);
    EXPECT_FALSE(r.opened);
    // The first letter is left out so that the search matches the word with either a capital or a
    // small c.
    EXPECT_NE(r.message.find("onnect"), std::string::npos) << r.message;
    iff_free(desc);
}

// Both drivers against one server (started once for the test): each type
// with NULLs, then a wrong password and a port without a server.
TEST_F(Odbc, PostgresThroughBothDrivers)
{
    // A server that can't be started fails the test here, before either driver is tried.
    ASSERT_TRUE(pg_up());
    for (const char *dsn : {"PgAnsi", "PgUnicode"}) {
        // Adds the driver's name to failures reported inside the two shared functions, which would
        // otherwise look the same for both.
        SCOPED_TRACE(dsn);
        postgres_types(dsn);
        postgres_refusals(dsn);
    }
}

} // namespace
