// dmz_odbc: the ODBC import driver (id 27) over the unixODBC driver manager.
//
// open connects with SQLDriverConnect (a bare data-source name becomes
// "DSN=name;UID=user;PWD=password;", values braced as needed; an empty
// connection text lists the data sources in the selection dialog, since
// this platform's driver manager has no prompt of its own) and keeps the
// completed connection text in the description (in memory only: the
// description writer drops password attributes). fields prepares the query
// (the table's default query when only a table is known; the table dialog
// when neither is) and binds every result column to its slot of one row
// buffer: an SQLLEN length slot followed by the value buffer. next converts
// the bound row into the engine's record.
//
// Column types: the ODBC 2 types of the table below, the Unicode text types
// (-8 to -10) read as text and the ODBC 3 date, time and timestamp (91 to
// 93) as their ODBC 2 counterparts. Times become fractions of a day.
// SQL_FLOAT is double precision in ODBC and is read as an 8-byte real.
// unixODBC's headers by their path: in the Winelib tree the Win32 headers
// of the same names come first on the include path.
#include </usr/include/sql.h>
#include </usr/include/sqlext.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dmz_db.h"
#include "dmz_msg.h"
#include "dmz_rowsrc.h"
#include "filedmz.h"
#include "iff.h"
#include "qz_row.h"

namespace {

enum : uint32_t {
    MSG_INVALID_HANDLE = 0x1a000001u,
    MSG_WRONG_FORMAT = 0x1a000002u,
    MSG_CALL_FAILED = 0x1a000003u,
    MSG_NO_DESCRIPTION = 0x1a000004u,
    MSG_NOT_ODBC = 0x1a000006u,
    MSG_FIELD_TYPE = 0x1a000008u,
};

const dmz_db_texts k_texts = {0x1a00000bu, 0x1a000012u, 0x1a00000eu, 0x1a000013u,
                              0x1a00000fu, 0x1a000011u, 0x1a000009u, 0,
                              0,           0};

enum { LONG_BUFFER = 32768, NAME_MAX_LEN = 256, CONNECT_OUT = 1024, DIAG_MAX = 511 };

// A column bound with its C type; its offset is that of its length slot,
// the value buffer following.
struct column : dmz_row_column {
    SQLSMALLINT ctype = 0;
};

struct odbc_source : dmz_row_source {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;
    std::vector<column> columns;
    bool odbc1 = false;
    ~odbc_source() override;
};

// The message for a return code: the driver's diagnostic for SQL_ERROR
// (statement, then connection, then environment), else a catalogue text.
void report(odbc_source *s, SQLRETURN rc, SQLHSTMT stmt = SQL_NULL_HSTMT)
{
    if (rc == SQL_INVALID_HANDLE) {
        dmz_msg_set(s->message, MSG_INVALID_HANDLE);
        return;
    }
    if (rc == SQL_ERROR) {
        SQLCHAR state[6];
        SQLINTEGER native = 0;
        SQLCHAR text[DIAG_MAX + 1];
        SQLSMALLINT len = 0;
        SQLHSTMT st = stmt != SQL_NULL_HSTMT ? stmt : s->stmt;
        SQLRETURN r = SQLError(s->env, s->dbc, st, state, &native, text, sizeof text, &len);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO && st != SQL_NULL_HSTMT)
            r = SQLError(s->env, s->dbc, SQL_NULL_HSTMT, state, &native, text, sizeof text, &len);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO && s->dbc != SQL_NULL_HDBC)
            r = SQLError(s->env, SQL_NULL_HDBC, SQL_NULL_HSTMT, state, &native, text, sizeof text, &len);
        if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
            text[DIAG_MAX] = 0;
            snprintf(s->message, IMPORT_MESSAGE_SIZE, "%s", (const char *)text);
            return;
        }
    }
    dmz_msg_set(s->message, MSG_CALL_FAILED);
}

bool ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

void drop_statement(SQLHSTMT st)
{
    SQLCancel(st);
    SQLFreeStmt(st, SQL_DROP);
}

odbc_source::~odbc_source()
{
    if (stmt != SQL_NULL_HSTMT)
        drop_statement(stmt);
    if (connected)
        SQLDisconnect(dbc);
    if (dbc != SQL_NULL_HDBC)
        SQLFreeConnect(dbc);
    if (env != SQL_NULL_HENV)
        SQLFreeEnv(env);
}

// Names of the data sources, for the selection dialog that stands in for
// the driver manager's prompt.
std::vector<std::string> data_sources(SQLHENV env)
{
    std::vector<std::string> names;
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR driver[256];
    SQLSMALLINT nl, dl;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    while (ok(SQLDataSources(env, dir, name, sizeof name, &nl, driver, sizeof driver, &dl))) {
        names.emplace_back((const char *)name);
        dir = SQL_FETCH_NEXT;
    }
    return names;
}

} // namespace

std::string dmz_odbc_connection_text(const char *dsn, const char *user, const char *password)
{
    std::string in = dmz_db_attribute("DSN", dsn);
    if (dmz_db_has_text(user))
        in += dmz_db_attribute("UID", user);
    if (dmz_db_has_text(password))
        in += dmz_db_attribute("PWD", password);
    return in;
}

namespace {

std::string connection_text(const char *dsn, const iff_desc *desc)
{
    return dmz_odbc_connection_text(dsn, desc->db.userid, desc->db.password);
}

void *odbc_open(const char *, char *message, iff_desc **description, wad *window)
{
    int saved = errno;
    auto *s = new (std::nothrow) odbc_source;
    if (s == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        return nullptr;
    }
    if (!dmz_row_open(s, message, description, DMZ_ID_ODBC, window, MSG_NO_DESCRIPTION, MSG_NOT_ODBC)) {
        delete s;
        return nullptr;
    }
    iff_desc *desc = s->desc;
    if (!ok(SQLAllocEnv(&s->env))) {
        s->env = SQL_NULL_HENV;
        dmz_msg_set(s->message, DMZ_MSG_NO_MEMORY);
        delete s;
        return nullptr;
    }
    SQLRETURN rc = SQLAllocConnect(s->env, &s->dbc);
    if (!ok(rc)) {
        s->dbc = SQL_NULL_HDBC;
        report(s, rc);
        delete s;
        return nullptr;
    }
    // A server that does not answer must not hold the import for ever.
    SQLSetConnectOption(s->dbc, SQL_LOGIN_TIMEOUT, 30);

    std::string in;
    const char *text = desc->db.connect;
    if (!dmz_db_has_text(text)) {
        // No prompt here: the user picks a data source.
        const dmz_db_ui *ui = dmz_db_get_ui();
        std::vector<std::string> names = data_sources(s->env);
        std::string chosen;
        dmz_db_texts t = k_texts;
        if (ui == nullptr || ui->choose == nullptr || ui->choose(window, &t, names, &chosen) != DMZ_DLG_OK ||
            chosen.empty()) {
            delete s;
            errno = saved;
            return nullptr; // cancelled: empty message
        }
        in = connection_text(chosen.c_str(), desc);
    } else if (strstr(text, "DSN=") == nullptr) {
        in = connection_text(text, desc);
    } else {
        in = text;
    }
    SQLCHAR out[CONNECT_OUT];
    SQLSMALLINT out_len = 0;
    out[0] = 0;
    rc = SQLDriverConnect(s->dbc, nullptr, (SQLCHAR *)in.c_str(), SQL_NTS, out, sizeof out, &out_len,
                          SQL_DRIVER_NOPROMPT);
    dmz_db_wipe(&in);
    if (rc == SQL_NO_DATA) {
        delete s;
        errno = saved;
        return nullptr;
    }
    if (!ok(rc)) {
        report(s, rc);
        delete s;
        errno = saved;
        return nullptr;
    }
    s->connected = true;
    out[CONNECT_OUT - 1] = 0;
    std::string completed = (const char *)out;
    memset(out, 0, sizeof out);
    if (!completed.empty())
        dmz_db_set_text(&desc->db.connect, completed);
    dmz_db_wipe(&completed);
    errno = saved;
    return s;
}

char quote_char(odbc_source *s)
{
    char q[8] = "";
    SQLSMALLINT len = 0;
    if (!ok(SQLGetInfo(s->dbc, SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &len)) || q[0] == 0 || q[0] == ' ')
        return '"';
    return q[0];
}

struct check_context {
    odbc_source *s;
};

// The editor's check: the query prepares on a new statement and has
// result columns (asking for them makes drivers that prepare lazily parse
// the query).
bool check_query(void *context, const std::string &sql, std::string *message)
{
    odbc_source *s = static_cast<check_context *>(context)->s;
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocStmt(s->dbc, &st);
    if (ok(rc)) {
        SQLSMALLINT n = 0;
        rc = SQLPrepare(st, (SQLCHAR *)sql.c_str(), SQL_NTS);
        if (ok(rc))
            rc = SQLNumResultCols(st, &n);
        if (ok(rc) && n <= 0)
            rc = SQL_NO_DATA;
        if (!ok(rc))
            report(s, rc, st);
        drop_statement(st);
    } else {
        report(s, rc);
    }
    if (ok(rc))
        return true;
    *message = s->message;
    s->message[0] = 0;
    return false;
}

// The tables of the source, in the order the driver gives them.
bool list_tables(odbc_source *s, std::vector<std::string> *names)
{
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocStmt(s->dbc, &st);
    if (!ok(rc)) {
        report(s, rc);
        return false;
    }
    rc = SQLTables(st, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    while (ok(rc)) {
        rc = SQLFetch(st);
        if (!ok(rc))
            break;
        char name[129];
        SQLLEN len = 0;
        rc = SQLGetData(st, 3, SQL_C_CHAR, name, sizeof name, &len);
        if (!ok(rc))
            break;
        if (len != SQL_NULL_DATA)
            names->emplace_back(name);
    }
    if (rc != SQL_NO_DATA) {
        report(s, rc, st);
        drop_statement(st);
        return false;
    }
    drop_statement(st);
    return true;
}

// The value type, C type and buffer bytes of a column.
void map_column(column *c, SQLSMALLINT sqltype, bool is_unsigned, SQLLEN length, bool odbc1)
{
    switch (sqltype) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        c->kind = V_STRING;
        c->ctype = SQL_C_CHAR;
        // Wide text arrives as multibyte text: room for four bytes each.
        if (sqltype == SQL_WCHAR || sqltype == SQL_WVARCHAR)
            length = length > (LONG_BUFFER - 1) / 4 ? (SQLLEN)LONG_BUFFER : length * 4;
        c->length = length <= 0 || length >= LONG_BUFFER ? (int32_t)LONG_BUFFER : (int32_t)(length + 1);
        break;
    case SQL_LONGVARCHAR:
    case SQL_LONGVARBINARY:
    case SQL_WLONGVARCHAR:
        c->kind = V_STRING;
        c->ctype = SQL_C_CHAR;
        c->length = LONG_BUFFER;
        break;
    case SQL_INTEGER:
        c->kind = is_unsigned ? V_UINT32 : V_INT32;
        c->ctype = odbc1 ? SQL_C_LONG : is_unsigned ? SQL_C_ULONG : SQL_C_SLONG;
        c->length = 4;
        break;
    case SQL_SMALLINT:
        c->kind = is_unsigned ? V_UINT16 : V_INT16;
        c->ctype = odbc1 ? SQL_C_SHORT : is_unsigned ? SQL_C_USHORT : SQL_C_SSHORT;
        c->length = 2;
        break;
    case SQL_TINYINT:
        c->kind = is_unsigned ? V_UINT8 : V_INT8;
        c->ctype = odbc1 ? SQL_C_TINYINT : is_unsigned ? SQL_C_UTINYINT : SQL_C_STINYINT;
        c->length = 1;
        break;
    case SQL_REAL:
        c->kind = V_FLOAT;
        c->ctype = SQL_C_FLOAT;
        c->length = 4;
        break;
    case SQL_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
        c->kind = V_DATE;
        c->ctype = SQL_C_DATE;
        c->length = 6;
        break;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        c->kind = V_TIME;
        c->ctype = SQL_C_TIME;
        c->length = 6;
        break;
    case SQL_BIT:
        c->kind = V_UINT8;
        c->ctype = SQL_C_BIT;
        c->length = 1;
        break;
    default:
        *c = column{}; // left out
        if (sqltype != 0 && sqltype >= -7 && sqltype <= 12) {
            c->kind = V_DOUBLE;
            c->ctype = SQL_C_DOUBLE;
            c->length = 8;
        }
    }
}

import_record *odbc_fields(void *handle)
{
    auto *s = static_cast<odbc_source *>(handle);
    errno = 0;
    if (s->row != nullptr)
        return s->row;
    iff_desc *desc = s->desc;
    char ver[16] = "";
    SQLSMALLINT vlen = 0;
    if (ok(SQLGetInfo(s->dbc, SQL_DRIVER_ODBC_VER, ver, sizeof ver, &vlen)))
        s->odbc1 = strncmp(ver, "01", 2) == 0;
    char quote = quote_char(s);
    check_context ctx{s};
    auto list = [](void *context, std::vector<std::string> *names) {
        return list_tables(static_cast<check_context *>(context)->s, names);
    };
    if (!dmz_db_query(s->window, &k_texts, desc, quote, list, check_query, &ctx, s->message))
        return dmz_row_fail(s);
    SQLRETURN rc = SQLAllocStmt(s->dbc, &s->stmt);
    if (!ok(rc)) {
        s->stmt = SQL_NULL_HSTMT;
        report(s, rc);
        return dmz_row_fail(s);
    }
    SQLSMALLINT n = 0;
    rc = SQLPrepare(s->stmt, (SQLCHAR *)desc->db.sql, SQL_NTS);
    if (ok(rc))
        rc = SQLNumResultCols(s->stmt, &n);
    if (!ok(rc)) {
        report(s, rc);
        return dmz_row_fail(s);
    }
    if (n <= 0) {
        dmz_msg_set(s->message, MSG_CALL_FAILED);
        return dmz_row_fail(s);
    }
    if (!dmz_db_resize_fields(desc, n)) {
        dmz_msg_set(s->message, DMZ_MSG_NO_MEMORY);
        return dmz_row_fail(s);
    }
    s->columns.assign((size_t)n, column{});
    size_t total = 0;
    for (int i = 0; i < n; i++) {
        SQLCHAR name[NAME_MAX_LEN + 1];
        SQLSMALLINT name_len = 0, sqltype = 0, scale = 0, nullable = 0;
        SQLULEN precision = 0;
        rc = SQLDescribeCol(s->stmt, (SQLUSMALLINT)(i + 1), name, sizeof name, &name_len, &sqltype,
                            &precision, &scale, &nullable);
        if (!ok(rc)) {
            report(s, rc);
            return dmz_row_fail(s);
        }
        name[NAME_MAX_LEN] = 0;
        SQLLEN is_unsigned = 0, length = 0;
        SQLColAttributes(s->stmt, (SQLUSMALLINT)(i + 1), SQL_COLUMN_UNSIGNED, nullptr, 0, nullptr,
                         &is_unsigned);
        SQLColAttributes(s->stmt, (SQLUSMALLINT)(i + 1), SQL_COLUMN_LENGTH, nullptr, 0, nullptr, &length);
        column &c = s->columns[(size_t)i];
        map_column(&c, sqltype, is_unsigned != 0 && is_unsigned != SQL_FALSE, length, s->odbc1);
        if (!dmz_row_field(s, i, (const char *)name, c, MSG_FIELD_TYPE))
            return dmz_row_fail(s);
        c.offset = total;
        total += sizeof(SQLLEN) + (((size_t)c.length + 7) & ~(size_t)7);
    }
    if (!dmz_row_alloc(s, n, total))
        return dmz_row_fail(s);
    for (int i = 0; i < n; i++) {
        column &c = s->columns[(size_t)i];
        dmz_row_slot(s, i, c);
        if (c.kind == V_NONE)
            continue;
        auto *len = reinterpret_cast<SQLLEN *>(s->buffer + c.offset);
        rc = SQLBindCol(s->stmt, (SQLUSMALLINT)(i + 1), c.ctype, s->buffer + c.offset + sizeof(SQLLEN),
                        c.length, len);
        if (!ok(rc)) {
            report(s, rc);
            return dmz_row_fail(s);
        }
    }
    return s->row;
}

import_record *odbc_next(void *handle)
{
    auto *s = static_cast<odbc_source *>(handle);
    errno = 0;
    if (s->row == nullptr)
        return nullptr;
    SQLRETURN rc;
    if (!s->executed) {
        rc = SQLExecute(s->stmt);
        if (!ok(rc)) {
            report(s, rc);
            errno = EIO;
            return nullptr;
        }
        s->executed = true;
    }
    rc = SQLFetch(s->stmt);
    if (rc == SQL_NO_DATA)
        return nullptr;
    if (!ok(rc)) {
        report(s, rc);
        errno = EIO;
        return nullptr;
    }
    s->rows++;
    for (int i = 0; i < s->ncols; i++) {
        const column &c = s->columns[(size_t)i];
        qz_value &v = s->row->slots[i].value;
        v = qz_value{};
        if (c.kind == V_NONE)
            continue;
        SQLLEN len;
        memcpy(&len, s->buffer + c.offset, sizeof len);
        unsigned char *p = s->buffer + c.offset + sizeof(SQLLEN);
        dmz_odbc_value(c.kind, p, (size_t)c.length, len, &v);
        if (v.type == V_STRING)
            v.payload.s = dmz_row_text(s, i, v.payload.s);
    }
    return s->row;
}

long odbc_count(void *handle)
{
    auto *s = static_cast<odbc_source *>(handle);
    SQLLEN n = 0;
    if (s->stmt == SQL_NULL_HSTMT || !ok(SQLRowCount(s->stmt, &n)) || n < 0)
        return 0;
    return (long)n;
}

void odbc_close(void *handle)
{
    delete static_cast<odbc_source *>(handle);
}

} // namespace

void dmz_plug_odbc(import_driver *d)
{
    d->open = odbc_open;
    d->ops.fields = odbc_fields;
    d->ops.next = odbc_next;
    d->ops.count = odbc_count;
    d->ops.close = odbc_close;
}

void dmz_odbc_value(int32_t kind, unsigned char *p, size_t length, int64_t indicator, qz_value *out)
{
    qz_value &v = *out;
    v = qz_value{};
    if (indicator == SQL_NULL_DATA || length == 0)
        return;
    v.type = kind;
    if (dmz_row_number(kind, p, &v))
        return;
    switch (kind) {
    case V_DATE: {
        DATE_STRUCT d;
        memcpy(&d, p, sizeof d);
        if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) {
            v.type = V_NONE; // no date
            break;
        }
        v.payload.d = (double)qz_ymd_to_day(d.year, d.month, d.day);
        break;
    }
    case V_TIME: {
        TIME_STRUCT t;
        memcpy(&t, p, sizeof t);
        v.payload.d = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
        break;
    }
    case V_STRING:
        p[length - 1] = 0;
        v.payload.s = reinterpret_cast<char *>(p);
        break;
    default:
        v.type = V_NONE;
    }
}

void dmz_odbc_column_type(int sqltype, int is_unsigned, int64_t length, int odbc1, int32_t *kind, int *ctype,
                          int64_t *bytes)
{
    column c;
    map_column(&c, (SQLSMALLINT)sqltype, is_unsigned != 0, (SQLLEN)length, odbc1 != 0);
    *kind = c.kind;
    *ctype = c.ctype;
    *bytes = c.length;
}
