/* dbkit.h - the database kit: connections to relational databases through
 * the ODBC driver manager, with the few operations the class library needs
 * (tables from column descriptions, existence, description, listing,
 * unconditioned delete, drop, reading rows as text and inserting rows).
 *
 * Owns the driver-manager handles: a DbkDatabase owns its environment and
 * connection, a DbkReader or DbkInserter its statement (they borrow the
 * database, which must outlive them). Nothing here throws: every operation
 * returns a DbkStatus (code 0 success) carrying the driver's SQLSTATE,
 * native error number and message text of the first diagnostic.
 *
 * Statements are built only from identifiers quoted with the database's own
 * identifier quote (embedded quotes doubled) and from fixed keywords; every
 * value travels as a bound parameter. A name the database cannot quote is
 * refused (DBK_ERR_ARGUMENT) before anything is sent, and so is a table
 * or column to create whose name is longer than the database keeps (it
 * would cut it and make a table of another name).
 *
 * Time-outs: every connection sets the driver manager's login time-out
 * (seconds, DbkConnectOptions::loginTimeout, 10 by default), so a missing
 * or silent server is an error within that time, never a hang; statements
 * take queryTimeout when it is above 0.
 *
 * Column types are the ODBC SQL type codes (SQL_INTEGER, SQL_VARCHAR, ...);
 * size is the column size (characters, or digits for exact numbers), scale
 * the decimal digits.
 */
#ifndef DBKIT_H
#define DBKIT_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#define DBK_OK 0
#define DBK_ERR_ARGUMENT 1   /* bad name or value, nothing was sent */
#define DBK_ERR_CONNECT 2    /* no connection (server, login, time-out) */
#define DBK_ERR_SQL 3        /* the database refused a statement */
#define DBK_ERR_NO_SOURCE 4  /* no data source of that name is configured */

/* Kinds of listed tables (DbkDatabase::listTables). */
#define DBK_KIND_TABLE 1
#define DBK_KIND_SYSTEM 2
#define DBK_KIND_VIEW 4

struct DbkStatus {
    int code = DBK_OK;
    std::string state;     /* SQLSTATE, empty when none */
    long vendorError = 0;  /* the driver's native error number */
    std::string message;   /* the driver's text, or ours */
    bool ok() const { return code == DBK_OK; }
};

struct DbkColumn {
    std::string name;
    short sqlType = 12; /* SQL_VARCHAR */
    long size = 254;
    short scale = 0;
    bool nullable = true;
};

/* One value to insert: null, a whole number, a floating-point number or a
 * text (which the driver converts to the column's type). */
struct DbkValue {
    enum Kind { Null, Long, Double, Text };
    Kind kind = Null;
    long long l = 0;
    double d = 0.0;
    std::string s;

    static DbkValue null() { return {}; }
    static DbkValue of(long long v) { DbkValue x; x.kind = Long; x.l = v; return x; }
    static DbkValue of(double v) { DbkValue x; x.kind = Double; x.d = v; return x; }
    static DbkValue of(std::string v) { DbkValue x; x.kind = Text; x.s = std::move(v); return x; }
};

struct DbkConnectOptions {
    /* A data source name, or a whole connection string when it holds "=". */
    std::string dsn;
    std::string user;
    std::string password;
    /* Passed as DATABASE= when not empty. */
    std::string database;
    int loginTimeout = 10;
    int queryTimeout = 0;
};

struct DbkSourceInfo {
    std::string name;
    std::string description;
};

/* The data sources the driver manager knows (user and system ones). */
DbkStatus dbk_list_sources(std::vector<DbkSourceInfo> &out);
/* 1 when a data source of that name (case-insensitive) is configured. */
int dbk_has_source(const std::string &name);
/* 1 when it is configured as a system data source (odbc.ini of the system
 * or of ODBCSYSINI), not only as a user's. */
int dbk_is_system_source(const std::string &name);
/* The value of key in the configuration of the data source dsn (user or
 * system odbc.ini, as the driver manager reads it); empty when absent. */
std::string dbk_source_setting(const std::string &dsn, const std::string &key);
/* The value of key (case-insensitive) in a connection string
 * "K1=v1;K2={v;2}"; empty when absent. */
std::string dbk_connect_attribute(std::string_view connect, std::string_view key);

class DbkDatabase {
public:
    /* Null with status set when the connection fails. */
    static std::unique_ptr<DbkDatabase> connect(const DbkConnectOptions &options, DbkStatus &status);
    ~DbkDatabase();
    DbkDatabase(const DbkDatabase &) = delete;
    DbkDatabase &operator=(const DbkDatabase &) = delete;

    /* The name in the database's identifier quotes, embedded quotes
     * doubled; empty when it cannot be quoted (empty name, NUL byte, or a
     * database without identifier quoting and a name that is not a plain
     * identifier). */
    std::string quote(std::string_view name) const;
    /* The column type as the table definition writes it. */
    static std::string typeText(const DbkColumn &column);

    /* Runs one statement with its parameters (a statement the caller
     * builds: the class library's own SQL). */
    DbkStatus execute(const std::string &sql, const std::vector<DbkValue> &params = {});
    DbkStatus tableExists(const std::string &table, bool &exists);
    DbkStatus describeTable(const std::string &table, std::vector<DbkColumn> &out);
    DbkStatus createTable(const std::string &table, const std::vector<DbkColumn> &columns);
    DbkStatus dropTable(const std::string &table);
    DbkStatus deleteAllRows(const std::string &table);
    /* Names of the tables of the kinds (DBK_KIND_ bits), appended. */
    DbkStatus listTables(unsigned kinds, std::vector<std::string> &names);
    /* Transactions: autocommit is on after connecting. */
    DbkStatus setAutoCommit(bool on);
    DbkStatus commit();
    DbkStatus rollback();

    void *handle() const { return dbc_; }
    int queryTimeout() const { return queryTimeout_; }

private:
    DbkDatabase() = default;
    void *env_ = nullptr;
    void *dbc_ = nullptr;
    std::string quoteChar_;
    int queryTimeout_ = 0;
    /* The longest names the database keeps whole (0: no limit known). */
    size_t maxTableName_ = 0;
    size_t maxColumnName_ = 0;
};

/* Reads the rows of a table, or of chosen columns of it, as text. */
class DbkReader {
public:
    static std::unique_ptr<DbkReader> open(DbkDatabase &db, const std::string &table,
                                           const std::vector<std::string> &columns, DbkStatus &status);
    ~DbkReader();
    DbkReader(const DbkReader &) = delete;
    DbkReader &operator=(const DbkReader &) = delete;

    const std::vector<DbkColumn> &columns() const { return columns_; }
    /* 1 with the next row (values as text, nulls empty with their flag
     * set), 0 at the end, -1 on failure (status set). */
    int next(std::vector<std::string> &values, std::vector<char> &nulls, DbkStatus &status);
    bool atEnd() const { return end_; }

private:
    DbkReader() = default;
    void *stmt_ = nullptr;
    std::vector<DbkColumn> columns_;
    bool end_ = false;
};

/* Inserts rows into a table, into all its columns or chosen ones. */
class DbkInserter {
public:
    static std::unique_ptr<DbkInserter> open(DbkDatabase &db, const std::string &table,
                                             const std::vector<std::string> &columns, DbkStatus &status);
    ~DbkInserter();
    DbkInserter(const DbkInserter &) = delete;
    DbkInserter &operator=(const DbkInserter &) = delete;

    /* The target columns with their types as the database gives them. */
    const std::vector<DbkColumn> &columns() const { return columns_; }
    /* One row, a value per target column (fewer: the rest null; more:
     * refused with DBK_ERR_ARGUMENT). */
    DbkStatus insert(const std::vector<DbkValue> &row);

private:
    DbkInserter() = default;
    void *stmt_ = nullptr;
    std::vector<DbkColumn> columns_;
};

#endif
