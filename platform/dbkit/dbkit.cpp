// The database kit over the ODBC driver manager (unixODBC).
#include "dbkit.h"

// The driver manager's own headers by their path: where the library is
// also built for windowed programs, Wine's headers of the same names come
// first on the include path.
#include </usr/include/sql.h>
#include </usr/include/sqlext.h>
#include </usr/include/odbcinst.h>

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// The classes keep their ODBC handles as untyped pointers; these three cast them back at the
// calls.
SQLHENV dbk_env(void *h) { return static_cast<SQLHENV>(h); }
SQLHDBC dbk_dbc(void *h) { return static_cast<SQLHDBC>(h); }
SQLHSTMT dbk_stmt(void *h) { return static_cast<SQLHSTMT>(h); }

// The first diagnostic of a handle into status, with code.
DbkStatus dbk_diag(int code, SQLSMALLINT type, SQLHANDLE handle, const char *fallback)
{
    // Must be called before the handle is freed or used for another ODBC call, because either one
    // discards the diagnostics.
    DbkStatus st;
    st.code = code;
    // An SQLSTATE has five characters, plus the closing zero byte.
    SQLCHAR state[6] = {0};
    SQLCHAR text[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (handle && SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &len))) {
        st.state = reinterpret_cast<const char *>(state);
        st.vendorError = native;
        st.message = reinterpret_cast<const char *>(text);
    }
    // Covers a null handle, a handle without a record and a driver that gives an empty text, so a
    // failure always carries the caller's words at least.
    if (st.message.empty())
        st.message = fallback;
    return st;
}

// For failures found by the kit itself: only the code and the message are set, as no driver
// diagnostic belongs to them.
DbkStatus dbk_fail(int code, std::string message)
{
    DbkStatus st;
    st.code = code;
    st.message = std::move(message);
    return st;
}

// An attribute value for a connection string: braced when it holds a
// character that would end or change the attribute; a closing brace is
// doubled inside braces.
std::string dbk_attr(std::string_view v)
{
    // "sales" stays as it is, "a;b" becomes "{a;b}", "a}b" becomes "{a}}b}", and an empty value
    // becomes "{}". dbk_connect_attribute reads the same form back.
    if (v.find_first_of(";{}= ") == std::string_view::npos && !v.empty())
        return std::string(v);
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}')
            out += '}';
    }
    out += '}';
    return out;
}

// A statement handle on a connection with the database's query time-out.
SQLHSTMT dbk_new_stmt(DbkDatabase &db, DbkStatus &st)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbk_dbc(db.handle()), &stmt))) {
        // Callers test the handle for null and then return st, which has been filled here from the
        // connection's diagnostics.
        st = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_DBC, db.handle(), "no statement handle");
        return SQL_NULL_HSTMT;
    }
    // Zero or less leaves the driver's own default. The number travels in the pointer argument
    // itself, as ODBC wants for integer attributes.
    if (db.queryTimeout() > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(db.queryTimeout())), 0);
    return stmt;
}

// The columns of the open result of stmt.
DbkStatus dbk_describe(SQLHSTMT stmt, std::vector<DbkColumn> &out)
{
    // A statement without a result has 0 columns, which leaves out unchanged and counts as
    // success.
    SQLSMALLINT n = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &n)))
        return dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt, "no result columns");
    // ODBC numbers result columns from 1.
    for (SQLSMALLINT i = 1; i <= n; i++) {
        SQLCHAR name[512] = {0};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLen, &type,
                                          &size, &digits, &nullable)))
            return dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt, "column not described");
        DbkColumn c;
        c.name = reinterpret_cast<const char *>(name);
        // A driver without exact numbers of its own (SQLite) reports a
        // column declared DECIMAL as text: the declared name decides.
        if (type != SQL_DECIMAL && type != SQL_NUMERIC) {
            // Only the first seven letters are compared, without regard to case, so
            // "decimal(10,2)" matches as well.
            SQLCHAR typeName[64] = {0};
            SQLSMALLINT typeLen = 0;
            if (SQL_SUCCEEDED(SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(i), SQL_DESC_TYPE_NAME, typeName,
                                              sizeof typeName, &typeLen, nullptr)) &&
                (strncasecmp(reinterpret_cast<const char *>(typeName), "DECIMAL", 7) == 0 ||
                 strncasecmp(reinterpret_cast<const char *>(typeName), "NUMERIC", 7) == 0))
                type = SQL_DECIMAL;
        }
        c.sqlType = type;
        // Capped so that the size fits a 32-bit long; drivers may report huge sizes for unlimited
        // text.
        c.size = static_cast<long>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
        c.scale = digits;
        // A driver that does not know whether nulls are allowed counts as allowing them.
        c.nullable = nullable != SQL_NO_NULLS;
        // Columns are appended, so the caller passes an empty vector if it wants this result
        // alone.
        out.push_back(std::move(c));
    }
    return {};
}

// "SELECT <cols> FROM <table>"; empty when a name cannot be quoted.
std::string dbk_select_text(const DbkDatabase &db, const std::string &table, const std::vector<std::string> &columns)
{
    // With a double quote as the quote character, table t and columns a and b give SELECT "a", "b"
    // FROM "t". An empty column list gives "*". One name that cannot be quoted makes the whole
    // text empty, which callers report as an argument error.
    std::string t = db.quote(table);
    if (t.empty())
        return {};
    std::string sql = "SELECT ";
    if (columns.empty())
        sql += "*";
    for (size_t i = 0; i < columns.size(); i++) {
        std::string c = db.quote(columns[i]);
        if (c.empty())
            return {};
        if (i)
            sql += ", ";
        sql += c;
    }
    return sql + " FROM " + t;
}

// Runs a prepared-or-direct statement text on a fresh handle, for the
// statements without a result that the kit builds itself.
DbkStatus dbk_run(DbkDatabase &db, const std::string &sql)
{
    DbkStatus st;
    SQLHSTMT stmt = dbk_new_stmt(db, st);
    if (!stmt)
        return st;
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS);
    // An ODBC 3 driver answers SQL_NO_DATA when a DELETE or UPDATE touches no row; that is no
    // failure.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        st = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt, "statement failed");
    // Freed only after dbk_diag has copied the message out of the handle.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return st;
}

// Binds one value as parameter i (from 1) for a column of the type;
// storage for the indicator and the number lives in the caller's slots.
struct DbkParamSlot {
    // The value's length for text, or SQL_NULL_DATA for null; numbers have a fixed size and leave
    // it 0.
    SQLLEN ind = 0;
    long long l = 0;
    double d = 0;
};

// ODBC notes the addresses now and reads them at SQLExecute. Both slot and the text inside v must
// therefore stay where they are until the statement has run.
SQLRETURN dbk_bind(SQLHSTMT stmt, SQLUSMALLINT i, const DbkValue &v, const DbkColumn &col, DbkParamSlot &slot)
{
    // A column without a type or size is described as text of 254 characters, which is how
    // parameters of unknown target are passed.
    SQLSMALLINT type = col.sqlType != 0 ? col.sqlType : SQL_VARCHAR;
    SQLULEN size = col.size > 0 ? static_cast<SQLULEN>(col.size) : 254;
    SQLSMALLINT digits = col.scale > 0 ? col.scale : 0;
    switch (v.kind) {
    case DbkValue::Long:
        slot.l = v.l;
        slot.ind = 0;
        return SQLBindParameter(stmt, i, SQL_PARAM_INPUT, SQL_C_SBIGINT, type, size, digits, &slot.l, 0, &slot.ind);
    case DbkValue::Double:
        slot.d = v.d;
        slot.ind = 0;
        return SQLBindParameter(stmt, i, SQL_PARAM_INPUT, SQL_C_DOUBLE, type, size, digits, &slot.d, 0, &slot.ind);
    case DbkValue::Text:
        slot.ind = static_cast<SQLLEN>(v.s.size());
        // A text longer than the column is declared at its own length: 300 characters for a size
        // of 254 are described as 300, so the column size does not understate the value. Other
        // types keep the column's size, for example for a number given as text.
        if (type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR)
            size = v.s.size() > size ? v.s.size() : size;
        // The text is bound in place without a copy, and its length comes from the indicator, so
        // no closing zero byte is needed.
        return SQLBindParameter(stmt, i, SQL_PARAM_INPUT, SQL_C_CHAR, type, size, digits,
                                const_cast<char *>(v.s.data()), static_cast<SQLLEN>(v.s.size()), &slot.ind);
    case DbkValue::Null:
    default:
        // With this indicator the value pointer is not read, so it may be null.
        slot.ind = SQL_NULL_DATA;
        return SQLBindParameter(stmt, i, SQL_PARAM_INPUT, SQL_C_CHAR, type, size, digits, nullptr, 0, &slot.ind);
    }
}

} // namespace

// Walks through the string attribute by attribute and returns the value of the first matching key.
// From "DSN=x;PWD={a;b}}c};UID=u" the key "pwd" gives "a;b}c": the semicolon inside the braces
// does not end the value, and the doubled brace stands for one. A missing key and an empty value
// both give an empty string.
std::string dbk_connect_attribute(std::string_view connect, std::string_view key)
{
    size_t pos = 0;
    while (pos < connect.size()) {
        size_t eq = connect.find('=', pos);
        if (eq == std::string_view::npos)
            break;
        std::string_view k = connect.substr(pos, eq - pos);
        // Allows a blank after the semicolon, as in "DSN=x; UID=u".
        while (!k.empty() && k.front() == ' ')
            k.remove_prefix(1);
        std::string value;
        size_t p = eq + 1;
        if (p < connect.size() && connect[p] == '{') {
            p++;
            while (p < connect.size()) {
                if (connect[p] == '}') {
                    // A doubled closing brace is a brace of the value; a single one ends the
                    // value.
                    if (p + 1 < connect.size() && connect[p + 1] == '}') {
                        value += '}';
                        p += 2;
                        continue;
                    }
                    p++;
                    break;
                }
                value += connect[p++];
            }
            // Whatever stands between the closing brace and the next semicolon is skipped.
            size_t semi = connect.find(';', p);
            pos = semi == std::string_view::npos ? connect.size() : semi + 1;
        } else {
            // Without braces the value runs to the next semicolon or to the end, with its blanks
            // kept.
            size_t semi = connect.find(';', p);
            size_t end = semi == std::string_view::npos ? connect.size() : semi;
            value = std::string(connect.substr(p, end - p));
            pos = semi == std::string_view::npos ? connect.size() : semi + 1;
        }
        // Equal lengths are required first, so that key[i] stays in range in the loop. The casts
        // are needed because tolower is undefined for negative char values.
        bool same = k.size() == key.size();
        for (size_t i = 0; same && i < k.size(); i++)
            same = std::tolower(static_cast<unsigned char>(k[i])) == std::tolower(static_cast<unsigned char>(key[i]));
        if (same)
            return value;
    }
    return {};
}

namespace {

// The data sources of one enumeration (SQL_FETCH_FIRST: every one;
// SQL_FETCH_FIRST_SYSTEM: the system's).
DbkStatus dbk_sources(SQLUSMALLINT first, std::vector<DbkSourceInfo> &out)
{
    // Each enumeration uses an environment of its own, so listing sources needs no open database.
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return dbk_fail(DBK_ERR_CONNECT, "the ODBC driver manager cannot be used");
    // The ODBC version has to be declared before the environment is used for anything else.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR desc[512];
    SQLSMALLINT nameLen = 0, descLen = 0;
    SQLUSMALLINT dir = first;
    // The first call chooses which sources are listed, and SQL_FETCH_NEXT continues with that
    // choice. The loop ends at the first call that does not succeed, and the sources read up to
    // then are kept.
    while (SQL_SUCCEEDED(SQLDataSources(env, dir, name, sizeof name, &nameLen, desc, sizeof desc, &descLen))) {
        out.push_back({reinterpret_cast<const char *>(name), reinterpret_cast<const char *>(desc)});
        dir = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return {};
}

int dbk_named_in(SQLUSMALLINT first, const std::string &name)
{
    std::vector<DbkSourceInfo> all;
    // The status is not looked at: if the driver manager cannot be used, the list stays empty and
    // the source counts as absent. Names are compared without regard to case.
    dbk_sources(first, all);
    for (const DbkSourceInfo &s : all)
        if (strcasecmp(s.name.c_str(), name.c_str()) == 0)
            return 1;
    return 0;
}

} // namespace

DbkStatus dbk_list_sources(std::vector<DbkSourceInfo> &out) { return dbk_sources(SQL_FETCH_FIRST, out); }

int dbk_has_source(const std::string &name) { return dbk_named_in(SQL_FETCH_FIRST, name); }

int dbk_is_system_source(const std::string &name) { return dbk_named_in(SQL_FETCH_FIRST_SYSTEM, name); }

// Reads one key from the data source's section of odbc.ini. A missing section or key gives the
// empty default and so an empty string.
std::string dbk_source_setting(const std::string &dsn, const std::string &key)
{
    if (dsn.empty() || key.empty())
        return {};
    char value[4096] = "";
    int n = SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), "", value, sizeof value, "odbc.ini");
    // The length is taken from the buffer's content, bounded by its size, and not from n.
    return n > 0 ? std::string(value, strnlen(value, sizeof value)) : std::string();
}

// Builds the connection string, opens the connection and then asks the driver for its quoting
// character and name limits, which quote and createTable rely on. On failure it returns null with
// status set.
std::unique_ptr<DbkDatabase> DbkDatabase::connect(const DbkConnectOptions &options, DbkStatus &status)
{
    status = {};
    // The string goes to ODBC as zero-terminated text, so a zero byte inside a name or password
    // would cut it off there.
    if (options.dsn.empty() || options.dsn.find('\0') != std::string::npos ||
        options.user.find('\0') != std::string::npos || options.password.find('\0') != std::string::npos) {
        status = dbk_fail(DBK_ERR_ARGUMENT, "no data source named");
        return nullptr;
    }
    std::string text;
    // A dsn with "=" is taken as a ready connection string, any other as the name of a source.
    // Name "sales", user "bob" and password "a;b" give "DSN=sales;UID=bob;PWD={a;b};".
    if (options.dsn.find('=') != std::string::npos)
        text = options.dsn;
    else
        text = "DSN=" + dbk_attr(options.dsn);
    if (!text.empty() && text.back() != ';')
        text += ';';
    if (!options.user.empty())
        text.append("UID=").append(dbk_attr(options.user)).append(";");
    // A user without a password still sends "PWD={};", so the password is explicitly empty.
    if (!options.user.empty() || !options.password.empty())
        text.append("PWD=").append(dbk_attr(options.password)).append(";");
    if (!options.database.empty())
        text.append("DATABASE=").append(dbk_attr(options.database)).append(";");

    // The object owns the environment as soon as env_ is set, so the early returns below free it
    // through the destructor.
    std::unique_ptr<DbkDatabase> db(new DbkDatabase());
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        status = dbk_fail(DBK_ERR_CONNECT, "the ODBC driver manager cannot be used");
        return nullptr;
    }
    db->env_ = env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        status = dbk_diag(DBK_ERR_CONNECT, SQL_HANDLE_ENV, env, "no connection handle");
        return nullptr;
    }
    // In seconds; zero or less means 10.
    int login = options.loginTimeout > 0 ? options.loginTimeout : 10;
    // The login time-out has to be set before connecting to have an effect on it.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login)), 0);
    SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login)), 0);
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())),
                                    SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        status = dbk_diag(DBK_ERR_CONNECT, SQL_HANDLE_DBC, dbc, "the connection failed");
        // The standard state for a data source that is not found, reported apart so that callers
        // can tell it from a refused login.
        if (status.state == "IM002")
            status.code = DBK_ERR_NO_SOURCE;
        // dbc_ is not set yet, so the destructor would not free this handle. It must go before the
        // environment it was allocated from.
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return nullptr;
    }
    // Set only for a live connection: the destructor takes a non-null dbc_ as one to roll back and
    // disconnect.
    db->dbc_ = dbc;
    db->queryTimeout_ = options.queryTimeout;
    SQLCHAR quote[8] = {0};
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &len)))
        db->quoteChar_ = reinterpret_cast<const char *>(quote);
    // ODBC reports a blank when the database has no quoting; an empty quoteChar_ makes quote fall
    // back to plain identifiers.
    if (db->quoteChar_ == " ")
        db->quoteChar_.clear();
    SQLUSMALLINT maxLen = 0;
    // ODBC reports 0 for no limit or an unknown one, and createTable then skips the check.
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_MAX_TABLE_NAME_LEN, &maxLen, sizeof maxLen, nullptr)))
        db->maxTableName_ = maxLen;
    maxLen = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_MAX_COLUMN_NAME_LEN, &maxLen, sizeof maxLen, nullptr)))
        db->maxColumnName_ = maxLen;
    return db;
}

// Readers and inserters must be destroyed before their database, because disconnecting frees the
// statement handles they hold.
DbkDatabase::~DbkDatabase()
{
    if (dbc_) {
        // Uncommitted work is dropped first, since ODBC refuses to disconnect while a transaction
        // is open.
        SQLEndTran(SQL_HANDLE_DBC, dbk_dbc(dbc_), SQL_ROLLBACK);
        SQLDisconnect(dbk_dbc(dbc_));
        SQLFreeHandle(SQL_HANDLE_DBC, dbk_dbc(dbc_));
    }
    if (env_)
        SQLFreeHandle(SQL_HANDLE_ENV, dbk_env(env_));
}

// Returns the name ready for an SQL text, or an empty string when it cannot be named; callers must
// test for that before building a statement. With a double quote as the quote character, a"b
// becomes "a""b".
std::string DbkDatabase::quote(std::string_view name) const
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return {};
    if (quoteChar_.empty()) {
        // Without quoting only plain identifiers can be named.
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                return {};
        return std::string(name);
    }
    std::string out = quoteChar_;
    size_t pos = 0;
    while (pos < name.size()) {
        // Copies the stretch before each quote character found in the name and then writes that
        // character twice, so it cannot end the identifier early. The search goes on behind it.
        size_t hit = name.find(quoteChar_, pos);
        if (hit == std::string_view::npos) {
            out.append(name.substr(pos));
            break;
        }
        out.append(name.substr(pos, hit - pos));
        out += quoteChar_;
        out += quoteChar_;
        pos = hit + quoteChar_.size();
    }
    out += quoteChar_;
    return out;
}

// Gives the column type for CREATE TABLE. A decimal of size 10 and scale 2 becomes DECIMAL(10,2),
// and a missing size becomes 254. Small integer types are widened to SMALLINT, and types not
// listed become VARCHAR, so for those the type of a copied table can differ from its source.
std::string DbkDatabase::typeText(const DbkColumn &c)
{
    long size = c.size > 0 ? c.size : 254;
    switch (c.sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
        return "SMALLINT";
    case SQL_INTEGER:
        return "INTEGER";
    case SQL_BIGINT:
        return "BIGINT";
    case SQL_REAL:
        return "REAL";
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return "DOUBLE PRECISION";
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return "DECIMAL(" + std::to_string(size) + "," + std::to_string(c.scale) + ")";
    // The older ODBC 2 codes are accepted next to the ODBC 3 ones, here and for times and
    // timestamps.
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return "DATE";
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return "TIME";
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return "TIMESTAMP";
    case SQL_CHAR:
        return "CHAR(" + std::to_string(size) + ")";
    default:
        return "VARCHAR(" + std::to_string(size) + ")";
    }
}

// Prepares, binds and runs on a fresh handle. The values travel as parameters and are not put into
// the SQL text. Rows that a query returns are discarded with the handle.
DbkStatus DbkDatabase::execute(const std::string &sql, const std::vector<DbkValue> &params)
{
    if (sql.empty())
        return dbk_fail(DBK_ERR_ARGUMENT, "empty statement");
    DbkStatus st;
    SQLHSTMT stmt = dbk_new_stmt(*this, st);
    if (!stmt)
        return st;
    // Sized once before binding: growing the vector would move slots whose addresses ODBC already
    // holds.
    std::vector<DbkParamSlot> slots(params.size());
    SQLRETURN rc = SQLPrepare(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS);
    // The parameters' target types are not asked for; this default column describes each of them
    // to dbk_bind.
    DbkColumn text;
    // Stops at the first failed step, so rc and the handle's diagnostics still belong to that step
    // when the error is read.
    for (size_t i = 0; SQL_SUCCEEDED(rc) && i < params.size(); i++)
        rc = dbk_bind(stmt, static_cast<SQLUSMALLINT>(i + 1), params[i], text, slots[i]);
    if (SQL_SUCCEEDED(rc))
        rc = SQLExecute(stmt);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        st = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt, "statement failed");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return st;
}

// Appends the names of the chosen kinds. Table and view together ask the driver for
// "'TABLE','VIEW'".
DbkStatus DbkDatabase::listTables(unsigned kinds, std::vector<std::string> &names)
{
    std::string types;
    static const struct {
        unsigned bit;
        const char *text;
    } kindTexts[] = {{DBK_KIND_TABLE, "'TABLE'"}, {DBK_KIND_VIEW, "'VIEW'"}, {DBK_KIND_SYSTEM, "'SYSTEM TABLE'"}};
    for (const auto &k : kindTexts)
        if (kinds & k.bit)
            types.append(types.empty() ? "" : ",").append(k.text);
    // An empty type list would mean all types to SQLTables, so no kinds must end here with no
    // names.
    if (types.empty())
        return {};
    DbkStatus st;
    SQLHSTMT stmt = dbk_new_stmt(*this, st);
    if (!stmt)
        return st;
    // Null catalog, schema and table names put no restriction on the listing.
    SQLRETURN rc = SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0,
                             reinterpret_cast<SQLCHAR *>(const_cast<char *>(types.c_str())), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        st = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt, "tables not listed");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return st;
    }
    while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        char buf[1024];
        SQLLEN ind = 0;
        // The third column of the SQLTables result is the table name; rows without one are passed
        // over.
        if (SQL_SUCCEEDED(SQLGetData(stmt, 3, SQL_C_CHAR, buf, sizeof buf, &ind)) && ind != SQL_NULL_DATA)
            names.emplace_back(buf);
    }
    // The fetch loop also ends on an error, and only SQL_NO_DATA is the regular end. Names read
    // before an error remain in the list.
    if (rc != SQL_NO_DATA)
        st = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt, "tables not listed");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return st;
}

DbkStatus DbkDatabase::tableExists(const std::string &table, bool &exists)
{
    // Names are compared exactly: the listing's pattern characters ("_",
    // "%") never match other tables.
    exists = false;
    std::vector<std::string> names;
    // System tables are left out, so a name that exists only there is reported as absent. Case
    // matters too: "Orders" does not match "orders".
    DbkStatus st = listTables(DBK_KIND_TABLE | DBK_KIND_VIEW, names);
    if (!st.ok())
        return st;
    for (const std::string &n : names)
        if (n == table)
            exists = true;
    return st;
}

DbkStatus DbkDatabase::describeTable(const std::string &table, std::vector<DbkColumn> &out)
{
    std::string sql = dbk_select_text(*this, table, {});
    if (sql.empty())
        return dbk_fail(DBK_ERR_ARGUMENT, "the table name cannot be quoted");
    // No row can match, so the database hands over the column descriptions without any data.
    sql += " WHERE 1=0";
    DbkStatus st;
    SQLHSTMT stmt = dbk_new_stmt(*this, st);
    if (!stmt)
        return st;
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        st = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt, "table not described");
    else
        st = dbk_describe(stmt, out);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return st;
}

// Checks all names before anything is sent, so a bad column leaves the database untouched. A
// typical text is CREATE TABLE "t" ("id" INTEGER NOT NULL, "name" VARCHAR(254)).
DbkStatus DbkDatabase::createTable(const std::string &table, const std::vector<DbkColumn> &columns)
{
    std::string t = quote(table);
    if (t.empty())
        return dbk_fail(DBK_ERR_ARGUMENT, "the table name cannot be quoted");
    if (columns.empty())
        return dbk_fail(DBK_ERR_ARGUMENT, "a table needs columns");
    // A database that cuts long names would make a table of another name.
    if (maxTableName_ > 0 && table.size() > maxTableName_)
        return dbk_fail(DBK_ERR_ARGUMENT, "the table name is longer than the database's " +
                                              std::to_string(maxTableName_) + " characters");
    std::string sql = "CREATE TABLE " + t + " (";
    for (size_t i = 0; i < columns.size(); i++) {
        std::string c = quote(columns[i].name);
        if (c.empty())
            return dbk_fail(DBK_ERR_ARGUMENT, "a column name cannot be quoted");
        if (maxColumnName_ > 0 && columns[i].name.size() > maxColumnName_)
            return dbk_fail(DBK_ERR_ARGUMENT, "the column name '" + columns[i].name +
                                                  "' is longer than the database's " +
                                                  std::to_string(maxColumnName_) + " characters");
        sql += (i ? ", " : "") + c + " " + typeText(columns[i]);
        if (!columns[i].nullable)
            sql += " NOT NULL";
    }
    sql += ")";
    return dbk_run(*this, sql);
}

// A table that does not exist comes back as the database's own error.
DbkStatus DbkDatabase::dropTable(const std::string &table)
{
    std::string t = quote(table);
    if (t.empty())
        return dbk_fail(DBK_ERR_ARGUMENT, "the table name cannot be quoted");
    return dbk_run(*this, "DROP TABLE " + t);
}

// An already empty table is a success, because dbk_run accepts SQL_NO_DATA.
DbkStatus DbkDatabase::deleteAllRows(const std::string &table)
{
    std::string t = quote(table);
    if (t.empty())
        return dbk_fail(DBK_ERR_ARGUMENT, "the table name cannot be quoted");
    return dbk_run(*this, "DELETE FROM " + t);
}

// ODBC connections start with autocommit on. After switching it off, changes wait for commit, and
// the destructor rolls back what is left. Switching it on again commits an open transaction.
DbkStatus DbkDatabase::setAutoCommit(bool on)
{
    SQLRETURN rc = SQLSetConnectAttr(dbk_dbc(dbc_), SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0);
    if (!SQL_SUCCEEDED(rc))
        return dbk_diag(DBK_ERR_SQL, SQL_HANDLE_DBC, dbc_, "autocommit not changed");
    return {};
}

DbkStatus DbkDatabase::commit()
{
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbk_dbc(dbc_), SQL_COMMIT)))
        return dbk_diag(DBK_ERR_SQL, SQL_HANDLE_DBC, dbc_, "commit failed");
    return {};
}

// Undoes the work since the last commit or rollback; with autocommit on, each statement is already
// final and nothing is undone.
DbkStatus DbkDatabase::rollback()
{
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbk_dbc(dbc_), SQL_ROLLBACK)))
        return dbk_diag(DBK_ERR_SQL, SQL_HANDLE_DBC, dbc_, "rollback failed");
    return {};
}

// Runs the SELECT and describes its columns; the rows are then fetched one by one with next. On
// failure the half-built reader is destroyed, which frees its statement, while status already
// holds a copy of the message.
std::unique_ptr<DbkReader> DbkReader::open(DbkDatabase &db, const std::string &table,
                                           const std::vector<std::string> &columns, DbkStatus &status)
{
    status = {};
    std::string sql = dbk_select_text(db, table, columns);
    if (sql.empty()) {
        status = dbk_fail(DBK_ERR_ARGUMENT, "a name cannot be quoted");
        return nullptr;
    }
    std::unique_ptr<DbkReader> r(new DbkReader());
    r->stmt_ = dbk_new_stmt(db, status);
    if (!r->stmt_)
        return nullptr;
    SQLRETURN rc = SQLExecDirect(dbk_stmt(r->stmt_), reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        status = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, r->stmt_, "rows not read");
        return nullptr;
    }
    status = dbk_describe(dbk_stmt(r->stmt_), r->columns_);
    if (!status.ok())
        return nullptr;
    return r;
}

DbkReader::~DbkReader()
{
    if (stmt_) {
        SQLCloseCursor(dbk_stmt(stmt_));
        SQLFreeHandle(SQL_HANDLE_STMT, dbk_stmt(stmt_));
    }
}

// Returns 1 with a row, 0 at the end and -1 on failure with status set. Values come as text, and
// nulls[i] tells a null from an empty string, as both leave values[i] empty.
int DbkReader::next(std::vector<std::string> &values, std::vector<char> &nulls, DbkStatus &status)
{
    status = {};
    if (end_)
        return 0;
    SQLRETURN rc = SQLFetch(dbk_stmt(stmt_));
    if (rc == SQL_NO_DATA) {
        end_ = true;
        return 0;
    }
    if (!SQL_SUCCEEDED(rc)) {
        // After the end or a failed fetch the cursor is not touched again, and later calls return
        // 0.
        end_ = true;
        status = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt_, "row not read");
        return -1;
    }
    values.assign(columns_.size(), std::string());
    nulls.assign(columns_.size(), 0);
    // Columns are read from left to right, the order that ODBC drivers without extensions require
    // for SQLGetData.
    for (size_t i = 0; i < columns_.size(); i++) {
        // Long values come in pieces; each piece ends with a 0 byte.
        char buf[4096];
        for (;;) {
            SQLLEN ind = 0;
            rc = SQLGetData(dbk_stmt(stmt_), static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, buf, sizeof buf, &ind);
            // The value was already handed over in full by the piece before.
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc)) {
                status = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt_, "value not read");
                return -1;
            }
            if (ind == SQL_NULL_DATA) {
                nulls[i] = 1;
                break;
            }
            values[i].append(buf, strnlen(buf, sizeof buf));
            // A cut piece comes as SQL_SUCCESS_WITH_INFO and the loop asks for more; plain
            // SQL_SUCCESS marks the last one. A single-byte text of 10000 characters arrives as
            // 4095, 4095 and 1810.
            if (rc == SQL_SUCCESS)
                break;
        }
    }
    return 1;
}

// Prepares one INSERT that insert then runs for each row. The columns' types are read from the
// table first, because dbk_bind describes each parameter by its target column.
std::unique_ptr<DbkInserter> DbkInserter::open(DbkDatabase &db, const std::string &table,
                                               const std::vector<std::string> &columns, DbkStatus &status)
{
    status = {};
    std::string t = db.quote(table);
    if (t.empty()) {
        status = dbk_fail(DBK_ERR_ARGUMENT, "the table name cannot be quoted");
        return nullptr;
    }
    std::unique_ptr<DbkInserter> ins(new DbkInserter());
    // The target columns' types, from the table itself.
    std::vector<DbkColumn> all;
    status = db.describeTable(table, all);
    if (!status.ok())
        return nullptr;
    if (columns.empty()) {
        // Without a column list the row covers all columns in the table's own order.
        ins->columns_ = all;
    } else {
        for (const std::string &name : columns) {
            DbkColumn found;
            found.name = name;
            bool known = false;
            // Names must match exactly, case included. The order of the caller's list is kept, and
            // it is the order that insert expects its values in.
            for (const DbkColumn &c : all)
                if (c.name == name) {
                    found = c;
                    known = true;
                    break;
                }
            if (!known) {
                status = dbk_fail(DBK_ERR_ARGUMENT, "no column '" + name + "' in the table");
                return nullptr;
            }
            ins->columns_.push_back(found);
        }
    }
    if (ins->columns_.empty()) {
        status = dbk_fail(DBK_ERR_ARGUMENT, "no columns to insert");
        return nullptr;
    }
    std::string sql = "INSERT INTO " + t + " (";
    std::string marks;
    for (size_t i = 0; i < ins->columns_.size(); i++) {
        std::string c = db.quote(ins->columns_[i].name);
        if (c.empty()) {
            status = dbk_fail(DBK_ERR_ARGUMENT, "a column name cannot be quoted");
            return nullptr;
        }
        sql += (i ? ", " : "") + c;
        marks += i ? ", ?" : "?";
    }
    // Columns a and b give INSERT INTO "t" ("a", "b") VALUES (?, ?), with the marks in the same
    // order as columns_.
    sql += ") VALUES (" + marks + ")";
    ins->stmt_ = dbk_new_stmt(db, status);
    if (!ins->stmt_)
        return nullptr;
    if (!SQL_SUCCEEDED(SQLPrepare(dbk_stmt(ins->stmt_), reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS))) {
        status = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, ins->stmt_, "insert not prepared");
        return nullptr;
    }
    return ins;
}

DbkInserter::~DbkInserter()
{
    if (stmt_)
        SQLFreeHandle(SQL_HANDLE_STMT, dbk_stmt(stmt_));
}

// Binds the values by position and runs the prepared statement once. The statement stays prepared,
// so after a failed row the next one can be tried.
DbkStatus DbkInserter::insert(const std::vector<DbkValue> &row)
{
    if (row.size() > columns_.size())
        return dbk_fail(DBK_ERR_ARGUMENT, "more values than columns");
    SQLHSTMT stmt = dbk_stmt(stmt_);
    // These slots live for this call only, which is why the bindings are removed before it
    // returns.
    std::vector<DbkParamSlot> slots(columns_.size());
    DbkValue none;
    SQLRETURN rc = SQL_SUCCESS;
    // A row may be shorter than the column list; each missing value is bound as the default
    // DbkValue.
    for (size_t i = 0; i < columns_.size() && SQL_SUCCEEDED(rc); i++)
        rc = dbk_bind(stmt, static_cast<SQLUSMALLINT>(i + 1), i < row.size() ? row[i] : none, columns_[i], slots[i]);
    if (SQL_SUCCEEDED(rc))
        rc = SQLExecute(stmt);
    DbkStatus st;
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        st = dbk_diag(DBK_ERR_SQL, SQL_HANDLE_STMT, stmt, "row not inserted");
    // Drops the addresses of slots and row, which end with this call. It comes after dbk_diag,
    // since a further call on the handle clears its diagnostics.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    return st;
}
