// The Oracle import driver over our stand-in Oracle 7 client (SQLite).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dmz_db.h"
#include "db_import.h"
#include "dmz_test_util.h"
#include "oci7.h"
#include "oci7_fix.h"
#include "sofcn.h"

namespace {

using dmz_fix::temp_dir;

// Directory of the running test program, taken from /proc/self/exe, so the client library beside
// it is found whatever the working directory is.
std::string bin_dir()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminator, which is why one byte of the buffer was held back. A failed
    // call returns -1 and gives an empty path here.
    path[n > 0 ? n : 0] = 0;
    std::string p = path;
    return p.substr(0, p.rfind('/'));
}

// Sets a database up through the client's own calls.
struct database {
    // The order of the members matters: file is built from dir, and the constructor's add_user
    // needs both file and lib already set.
    temp_dir dir{false};
    std::string file = dir.path("db.sqlite");
    void *lib = so_load((bin_dir() + "/libqzoci7.so").c_str());

    database() { add_user("scott", "tiger"); }
    ~database() { so_free(lib); }
    // ASSERT macros return from the enclosing function, so they need one returning void and could
    // not stand in the constructor. A failure leaves only this function; the caller runs on.
    void add_user(const char *user, const char *password)
    {
        ASSERT_TRUE(oci7_fix::add_user(lib, file.c_str(), user, password));
    }
    // The helper returns the client's error text, so comparing with an empty string shows the
    // failing statement's message in the test output.
    void exec(const std::vector<std::string> &statements) { ASSERT_EQ(oci7_fix::exec(lib, file.c_str(), statements), ""); }
};

using db_fix::cell;
using db_fix::imported;

imported ora_import(iff_desc **desc)
{
    return db_fix::import(DMZ_ID_ORACLE, desc);
}

// Null arguments leave their slots null, which is how a test asks for a dialog or the table list.
// An empty connect is also turned into null. The default user and password are the account that
// the database fixture creates.
iff_desc *ora_describe(const std::string &connect, const char *table, const char *sql = nullptr,
                   const char *user = "scott", const char *password = "tiger")
{
    iff_desc *d = iff_alloc();
    d->format = DMZ_ID_ORACLE;
    auto set = [](char **slot, const char *v) { *slot = v != nullptr ? strdup(v) : nullptr; };
    set(&d->db.connect, connect.empty() ? nullptr : connect.c_str());
    set(&d->db.table, table);
    set(&d->db.sql, sql);
    set(&d->db.userid, user);
    set(&d->db.password, password);
    return d;
}

// Answers for the two dialogs and a record of how they were used. Both results start as cancel, so
// a test must opt in to an accepted dialog.
struct ora_script {
    int login_result = DMZ_DLG_CANCEL;
    std::string user, password, connect;
    int logins = 0;
    std::vector<std::string> offered;
    int choose_result = DMZ_DLG_CANCEL;
    std::string choice;
};
// The dialog callbacks capture nothing and reach their script through this pointer, so the script
// must stay alive while imports can call them.
ora_script *g_ora = nullptr;

void ora_install(ora_script *s)
{
    g_ora = s;
    dmz_db_ui ui{};
    ui.login = [](wad *, const dmz_db_texts *, std::string *user, std::string *password, std::string *connect) {
        g_ora->logins++;
        // The texts are written only on OK; a cancelled login leaves the driver's own strings
        // untouched.
        if (g_ora->login_result == DMZ_DLG_OK) {
            *user = g_ora->user;
            *password = g_ora->password;
            *connect = g_ora->connect;
        }
        return g_ora->login_result;
    };
    ui.choose = [](wad *, const dmz_db_texts *, const std::vector<std::string> &names, std::string *sel) {
        // The offered names are kept for the test to compare. The choice is written even on
        // cancel, so the driver has to go by the result and not by the text.
        g_ora->offered = names;
        *sel = g_ora->choice;
        return g_ora->choose_result;
    };
    dmz_db_set_ui(&ui);
}

class Oracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These variables belong to the process and each changes the outcome: the first turns the
        // client off, the second names another library, the third supplies a database when no
        // connection text is given.
        unsetenv("QZ_DISABLE_SQLNET");
        unsetenv("QZ_OCI_LIBRARY");
        unsetenv("ORACLE_SID");
        // The outcome of loading the client is remembered for the process, so a refusal in one
        // test would otherwise carry over to the next.
        dmz_oracle_reset_client();
        init_drivers();
    }
    void TearDown() override
    {
        dmz_db_set_ui(nullptr);
        dmz_oracle_reset_client();
    }
    // gtest builds a new fixture object for each test, so each one starts with an empty database
    // and the single account scott.
    database db;
};

double ora_day(int y, int m, int d)
{
    return (double)qz_ymd_to_day(y, m, d);
}

// The declared precision picks the kind: NUMBER(2) reaches 99 and fits 8 bits, NUMBER(3) fits 16,
// NUMBER(5) needs 32, and 12 digits, a scale or no precision give a double.
TEST_F(Oracle, ColumnTypesValuesAndNulls)
{
    db.exec({"CREATE TABLE t (n3 NUMBER(3), n2 NUMBER(2), n5 NUMBER(5), n102 NUMBER(10,2), n NUMBER, "
             "n12 NUMBER(12), d DATE, v VARCHAR2(20), c CHAR(3), b BLOB)",
             "INSERT INTO t VALUES (-123, 42, 70000, 12.25, 3.5, 100000000000, '2024-02-29 06:00:00', 'abc', "
             "'xyz', x'00')",
             "INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"});
    iff_desc *desc = ora_describe(db.file, "t");
    imported r = ora_import(&desc);
    ASSERT_EQ(r.rows.size(), 2u) << r.message;
    EXPECT_EQ(r.end_errno, 0);
    // Names come back in upper case although the table was created with lower case ones.
    std::vector<std::string> names = {"N3", "N2", "N5", "N102", "N", "N12", "D", "V", "C", "B"};
    EXPECT_EQ(r.names, names);
    std::vector<int> kinds = {V_INT16, V_INT8, V_INT32, V_DOUBLE, V_DOUBLE, V_DOUBLE, V_DATE, V_STRING, V_STRING, V_NONE};
    EXPECT_EQ(r.kinds, kinds);
    const std::vector<cell> &row = r.rows[0];
    EXPECT_EQ(row[0].number, -123);
    EXPECT_EQ(row[1].number, 42);
    EXPECT_EQ(row[2].number, 70000);
    EXPECT_EQ(row[3].number, 12.25);
    EXPECT_EQ(row[4].number, 3.5);
    EXPECT_EQ(row[5].number, 100000000000.0);
    // Dates are day numbers with the time as a fraction: 06:00 is 6/24, or 0.25.
    EXPECT_DOUBLE_EQ(row[6].number, ora_day(2024, 2, 29) + 0.25);
    EXPECT_EQ(row[7].text, "abc");
    EXPECT_EQ(row[8].text, "xyz");
    // The BLOB does hold a byte, but its column has no kind, so it reads like a missing value.
    EXPECT_EQ(row[9].kind, V_NONE);
    for (const cell &c : r.rows[1])
        EXPECT_EQ(c.kind, V_NONE);
    // Given only a table, the driver builds the query and leaves it in the description.
    EXPECT_STREQ(desc->db.sql, "SELECT * from t");
    ASSERT_EQ(desc->nfields, 10);
    EXPECT_EQ(desc->fields[0].type, V_INT16);
    EXPECT_EQ(desc->fields[7].length, 24); // 20 + 1, to a multiple of 4
    iff_free(desc);
}

TEST_F(Oracle, OverflowIsAFetchErrorAndTypeChangesAreRefused)
{
    // SQLite does not enforce the declared precision, so 100000 is stored in a column read as a
    // 16-bit integer, whose largest value is 32767. The fetch fails, and EIO tells this from a
    // normal end, where the error number is 0.
    db.exec({"CREATE TABLE o (small NUMBER(3))", "INSERT INTO o VALUES (100000)"});
    iff_desc *desc = ora_describe(db.file, "o");
    imported r = ora_import(&desc);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.end_errno, EIO);
    EXPECT_NE(r.message.find("01455"), std::string::npos) << r.message;
    iff_free(desc);

    // A description saved with the field typed as text.
    desc = ora_describe(db.file, nullptr, "SELECT small FROM o");
    // The column itself would read as V_INT16, so the saved text type conflicts with it. The
    // message carries the saved field's name, not the column's.
    iff_field *f = iff_add_field(desc);
    f->type = V_STRING;
    f->name = strdup("saved");
    r = ora_import(&desc);
    char want[IMPORT_MESSAGE_SIZE];
    dmz_msg_printf(want, 0x34000006u, "saved");
    EXPECT_EQ(r.message, want);
    iff_free(desc);

    desc = ora_describe(db.file, "o");
    // ora_import still asks the Oracle driver, which must refuse a description marked for another
    // format.
    desc->format = DMZ_ID_ODBC;
    r = ora_import(&desc);
    EXPECT_EQ(r.message, dmz_text(0x34000004u));
    iff_free(desc);

    desc = ora_describe(db.file, nullptr, "SELECT * FROM nowhere");
    r = ora_import(&desc);
    EXPECT_NE(r.message.find("00942"), std::string::npos) << r.message;
    iff_free(desc);
}

TEST_F(Oracle, LoginDialogPasswordsAndOracleSid)
{
    db.exec({"CREATE TABLE t (a NUMBER(4))", "INSERT INTO t VALUES (7)"});
    iff_desc *desc = ora_describe(db.file, "t", nullptr, "scott", "wrong");
    imported r = ora_import(&desc);
    EXPECT_FALSE(r.opened);
    EXPECT_NE(r.message.find("01017"), std::string::npos) << r.message;
    iff_free(desc);

    // No password: the dialog asks; cancelled, the open fails silently.
    ora_script s;
    ora_install(&s);
    desc = ora_describe(db.file, "t", nullptr, "scott", nullptr);
    r = ora_import(&desc);
    EXPECT_FALSE(r.opened);
    // An empty message is how a cancelled login differs from a rejected one, which carries the
    // client's text.
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(s.logins, 1);
    iff_free(desc);

    // Answered with an empty connection text: ORACLE_SID names the database
    // and stays in the description.
    s.login_result = DMZ_DLG_OK;
    s.user = "scott";
    s.password = "tiger";
    setenv("ORACLE_SID", db.file.c_str(), 1);
    desc = ora_describe("", "t", nullptr, nullptr, nullptr);
    r = ora_import(&desc);
    // Cleared before the ASSERT below, which could leave the test early.
    unsetenv("ORACLE_SID");
    ASSERT_EQ(r.rows.size(), 1u) << r.message;
    EXPECT_EQ(r.rows[0][0].number, 7);
    EXPECT_EQ(std::string(desc->db.connect), db.file);
    // The password typed into the dialog must not reach the saved text of the description.
    EXPECT_EQ(iff_write_text(desc).find("tiger"), std::string::npos);
    iff_free(desc);

    // A full description opens without the dialog.
    desc = ora_describe(db.file, "t");
    r = ora_import(&desc);
    // Still 2, from the cancelled and the accepted login above: this import asked nothing.
    EXPECT_EQ(s.logins, 2);
    EXPECT_EQ(r.rows.size(), 1u);
    iff_free(desc);
}

TEST_F(Oracle, TableListIsFilteredAndQueryWinsOverTable)
{
    // The catalog rows add entries to the real tables. DUAL, SEQ and SYN are dropped, the view c
    // stays, and the catalog table itself is not offered. The name a is both a real table and a
    // catalog row, yet appears once.
    db.exec({"CREATE TABLE a (x NUMBER(2))", "INSERT INTO a VALUES (1)", "CREATE TABLE \"b b\" (y NUMBER(2))",
             "INSERT INTO \"b b\" VALUES (2)", "CREATE TABLE oci7_catalog (owner, table_name, table_type)",
             "INSERT INTO oci7_catalog VALUES ('SYS', 'DUAL', 'TABLE'), ('OTHER', 'SEQ', 'SEQUENCE'), "
             "('PUBLIC', 'SYN', 'SYNONYM'), ('OTHER', 'a', 'TABLE'), ('OTHER', 'c', 'VIEW')"});
    ora_script s;
    s.choose_result = DMZ_DLG_OK;
    s.choice = "b b";
    ora_install(&s);
    iff_desc *desc = ora_describe(db.file, nullptr);
    imported r = ora_import(&desc);
    std::vector<std::string> want = {"a", "b b", "c"};
    EXPECT_EQ(s.offered, want);
    ASSERT_EQ(r.rows.size(), 1u) << r.message;
    EXPECT_EQ(r.rows[0][0].number, 2);
    // A name with a space has to be quoted in the generated query; the plain t in the first test
    // was not.
    EXPECT_STREQ(desc->db.sql, "SELECT * from \"b b\"");
    iff_free(desc);

    s.offered.clear();
    // Table and query disagree on purpose: column X can only come from the query on a, since "b b"
    // has column y.
    desc = ora_describe(db.file, "b b", "SELECT x FROM a");
    r = ora_import(&desc);
    EXPECT_TRUE(s.offered.empty());
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.names[0], "X");
    iff_free(desc);

    // Cancelled table dialog: no fields.
    s.choose_result = DMZ_DLG_CANCEL;
    desc = ora_describe(db.file, nullptr);
    r = ora_import(&desc);
    // Unlike a cancelled login, a cancelled table choice comes after a successful open.
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.names.empty());
    iff_free(desc);
}

TEST_F(Oracle, UnavailableClientIsRefusedForTheProcess)
{
    setenv("QZ_DISABLE_SQLNET", "1", 1);
    iff_desc *desc = ora_describe(db.file, "t");
    imported r = ora_import(&desc);
    EXPECT_EQ(r.message, dmz_text(0x34000005u));
    // Still refused once the variable is gone: one attempt per process.
    unsetenv("QZ_DISABLE_SQLNET");
    r = ora_import(&desc);
    EXPECT_EQ(r.message, dmz_text(0x34000005u));

    for (const char *lib : {"/libqzoci7_partial.so", "/no_such_client.so"}) {
        // Without this reset the earlier refusal would still stand, and the same message would
        // appear without the library being tried.
        dmz_oracle_reset_client();
        setenv("QZ_OCI_LIBRARY", (bin_dir() + lib).c_str(), 1);
        r = ora_import(&desc);
        EXPECT_EQ(r.message, dmz_text(0x34000005u)) << lib;
    }
    unsetenv("QZ_OCI_LIBRARY");
    iff_free(desc);
}

// Century and year are stored plus 100, and hour, minute and second plus 1. So 120, 124 is 2024
// and hour byte 7 is 06:00; 24, 60, 60 is 23:59:59, or 86399 seconds into the day. Needs no client
// or database.
TEST(OracleDates, SevenBytesToDayAndFraction)
{
    struct {
        unsigned char bytes[7];
        double want;
    } cases[] = {
        {{120, 124, 2, 29, 7, 1, 1}, ora_day(2024, 2, 29) + 0.25},
        {{119, 199, 12, 31, 24, 60, 60}, ora_day(1999, 12, 31) + 86399.0 / 86400},
        {{101, 100, 1, 1, 1, 1, 1}, ora_day(100, 1, 1)},
        {{120, 100, 6, 15, 30, 1, 1}, ora_day(2000, 6, 15)}, // hour out of range: midnight
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(dmz_oracle_date(c.bytes), c.want);
}

} // namespace
