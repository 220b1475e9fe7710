// The database data sources: settings, connection through the database
// kit, table creation, emptying, dropping, listing and column discovery.
#include "hcdb.h"

#include "hclds.h"

// The driver manager's header by its path (Wine's of the same name comes
// first where the library is built for windowed programs).
#include </usr/include/sqlext.h>

#include <cctype>
#include <cstdlib>

namespace {

// Set together with its context by setPasswordProvider and shared by every source of the process.
// While it is null, a connection that finds no password goes on without one.
HCDbDsr::PasswordProvider g_passwordProvider = nullptr;
void *g_passwordContext = nullptr;

std::string hcdb_std(const RWCString &s) { return s.str(); }

// The environment's password for a data source, empty when none.
RWCString hcdb_envPassword(const RWCString &dsn)
{
    // The source's name becomes the end of a variable name: letters are raised to upper case,
    // digits kept, and other characters turned into '_'. A source "sales-db1" is looked up as
    // HALCYRA_DB_PASSWORD_SALES_DB1, so "sales.db1" shares the same variable.
    std::string name = "HALCYRA_DB_PASSWORD_";
    for (size_t i = 0; i < dsn.length(); ++i) {
        // The character goes through unsigned char because isalnum and toupper are undefined for
        // negative values, which a plain char above 127 can be.
        unsigned char c = static_cast<unsigned char>(dsn(i));
        name += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
    }
    // The general variable is consulted only when the source's own one is not set at all. One that
    // is set but empty still stops the search here.
    const char *v = std::getenv(name.c_str());
    if (!v)
        v = std::getenv("HALCYRA_DB_PASSWORD");
    return RWCString(v ? v : "");
}

// The key of the scrambling: from the text's length.
int hcdb_key(size_t length) { return static_cast<int>(length % 11) + 7; }

} // namespace

// Connects a source for the length of one operation: disconnects again
// only when it made the connection itself.
class HCDbScope {
public:
    // Whether the connection is this scope's own is settled before connecting. Scopes can
    // therefore nest: isExist called from getColumns finds the source connected and leaves it open
    // for the describeTable call that follows.
    explicit HCDbScope(HCDbDsr &d) : d_(d), mine_(!d.isConnected())
    {
        rc_ = mine_ ? d_.establishConnection() : 0;
    }
    // After a failed connection mine_ is still set, and disconnect then merely clears what is
    // already empty.
    ~HCDbScope()
    {
        if (mine_)
            d_.disconnect();
    }
    // A copy would disconnect the source a second time, possibly while the first scope still needs
    // it, so copying is ruled out.
    HCDbScope(const HCDbScope &) = delete;
    HCDbScope &operator=(const HCDbScope &) = delete;
    long result() const { return rc_; }

private:
    // Held by reference: the source must outlive the scope.
    HCDbDsr &d_;
    bool mine_;
    long rc_ = 0;
};

// Turns the driver's column type into the library's own type number. Types without a case, such as
// wide character and binary ones, become text. The way back through hcdb_sqlFromType is not exact:
// SQL_BIT gives 5, and 5 gives SQL_SMALLINT.
short hcdb_typeFromSql(short sqlType)
{
    switch (sqlType) {
    case SQL_BIT:
        return 5;
    case SQL_TINYINT:
        return 6;
    case SQL_SMALLINT:
        return 7;
    case SQL_INTEGER:
        return 9;
    case SQL_BIGINT:
        return 10;
    case SQL_REAL:
        return 11;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return HC_SQL_FLOAT;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return HC_SQL_DECIMAL;
    // Dates, times and timestamps each have an ODBC 2 code and an ODBC 3 code. Drivers may report
    // either, so both are accepted.
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return HC_SQL_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return HC_SQL_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return HC_SQL_TIMESTAMP;
    default:
        return HC_SQL_TEXT;
    }
}

// Chooses the SQL type for a column of a new table. Small types are widened to SQL_SMALLINT, and 8
// is accepted although hcdb_typeFromSql never yields it. An unlisted number becomes SQL_VARCHAR.
short hcdb_sqlFromType(long type)
{
    switch (type) {
    case 5:
    case 6:
    case 7:
        return SQL_SMALLINT;
    case 8:
    case 9:
        return SQL_INTEGER;
    case 10:
        return SQL_BIGINT;
    case 11:
        return SQL_REAL;
    case HC_SQL_FLOAT:
        return SQL_DOUBLE;
    case HC_SQL_DECIMAL:
        return SQL_DECIMAL;
    case HC_SQL_DATE:
        return SQL_TYPE_DATE;
    case HC_SQL_TIME:
        return SQL_TYPE_TIME;
    case HC_SQL_TIMESTAMP:
        return SQL_TYPE_TIMESTAMP;
    default:
        return SQL_VARCHAR;
    }
}

// Reverses the text and adds the key to each byte, modulo 256. For "abc" the key is 3 % 11 + 7 =
// 10, so the result is "mlk". The length must stay the same, because hcdb_unscramble works the key
// out again from it.
RWCString hcdb_scramble(const RWCString &text)
{
    size_t n = text.length();
    std::string out(n, '\0');
    int key = hcdb_key(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>((static_cast<unsigned char>(text(n - 1 - i)) + key) & 0xFF);
    return RWCString(out);
}

// Undoes hcdb_scramble: byte i, less the key, goes to the mirrored place, so "mlk" with key 10
// gives "abc" again. An empty text stays empty. Both functions must change together, or user names
// in stored sources can no longer be read.
RWCString hcdb_unscramble(const RWCString &text)
{
    size_t n = text.length();
    std::string out(n, '\0');
    int key = hcdb_key(n);
    for (size_t i = 0; i < n; ++i)
        out[n - 1 - i] = static_cast<char>((static_cast<unsigned char>(text(i)) - key) & 0xFF);
    return RWCString(out);
}

// Makes an empty source of the given kind, which the caller then owns; null for a type that is not
// one of the four database kinds.
HCDbDsr *hcdb_newSource(long type)
{
    switch (type) {
    case HCDsr::ODBC:
        return new HCODBCDsr();
    case HCDsr::RedBrick:
        return new HCRBDsr();
    case HCDsr::Oracle:
        return new HCOracleDsr();
    case HCDsr::Informix:
        return new HCInformixDsr();
    default:
        return nullptr;
    }
}

// Copies a source as its own class. The casts are unchecked, so getType must agree with the
// object's real class. A null source counts as None and gives null, and the caller owns the copy.
HCDbDsr *hcdb_cloneSource(const HCDsr *source)
{
    switch (source ? source->getType() : HCDsr::None) {
    case HCDsr::ODBC:
        return new HCODBCDsr(*static_cast<const HCODBCDsr *>(source));
    case HCDsr::RedBrick:
        return new HCRBDsr(*static_cast<const HCRBDsr *>(source));
    case HCDsr::Oracle:
        return new HCOracleDsr(*static_cast<const HCOracleDsr *>(source));
    case HCDsr::Informix:
        return new HCInformixDsr(*static_cast<const HCInformixDsr *>(source));
    default:
        return nullptr;
    }
}

/* ---- HCDbDsr ------------------------------------------------------------ */

HCDbDsr::HCDbDsr() = default;

HCDbDsr::HCDbDsr(RWCString dsn, RWCString uid, RWCString pwd, RWCString table)
    : dsn_(std::move(dsn)), uid_(std::move(uid)), pwd_(std::move(pwd)), table_(std::move(table))
{
}

HCDbDsr::HCDbDsr(RWCString dsn, RWCString uid, RWCString pwd, RWCString database, RWCString table)
    : dsn_(std::move(dsn)), uid_(std::move(uid)), pwd_(std::move(pwd)), table_(std::move(table)),
      database_(std::move(database))
{
}

// Takes over the settings and the state of the password, but not the connection, the table mark or
// the last message. The copy starts unconnected and makes its own connection when it needs one.
HCDbDsr::HCDbDsr(const HCDbDsr &other)
    : HCDsr(), dsn_(other.dsn_), uid_(other.uid_), pwd_(other.pwd_), table_(other.table_),
      database_(other.database_), qual_(other.qual_), quote_(other.quote_), loginTimeout_(other.loginTimeout_),
      pwdProvided_(other.pwdProvided_), pwdRejected_(other.pwdRejected_)
{
}

HCDbDsr::~HCDbDsr() { disconnect(); }

// Replaces the provider for the whole process. The context is handed back unchanged at each
// question, so it must stay valid for as long as the provider is set.
void HCDbDsr::setPasswordProvider(PasswordProvider provider, void *context)
{
    g_passwordProvider = provider;
    g_passwordContext = context;
}

namespace {

// The password for a connection without one: the environment's, else the
// provider's (asked only for a named user; retry: its last answer for
// this source did not connect). HC_DB_PASSWORD_GIVEN with a password (the
// provider's when asked is set), HC_DB_PASSWORD_NONE to go on without one,
// HC_DB_PASSWORD_REFUSED when the user gave none.
int hcdb_password(const RWCString &dsn, const RWCString &uid, int retry, RWCString &pwd, bool &asked)
{
    // Cleared first, so that a password from the environment is not taken for the provider's. The
    // caller remembers only the latter.
    asked = false;
    pwd = hcdb_envPassword(dsn);
    if (!pwd.isNull())
        return HC_DB_PASSWORD_GIVEN;
    if (!g_passwordProvider || uid.isNull())
        return HC_DB_PASSWORD_NONE;
    asked = true;
    int rc = g_passwordProvider(dsn, uid, retry, pwd, g_passwordContext);
    if (rc == HC_DB_PASSWORD_REFUSED)
        return rc;
    // An empty answer, or a code other than the known ones, counts as no password. Clearing pwd
    // drops whatever the provider may have written there.
    if (rc != HC_DB_PASSWORD_GIVEN || pwd.isNull()) {
        pwd = RWCString();
        return HC_DB_PASSWORD_NONE;
    }
    return HC_DB_PASSWORD_GIVEN;
}

} // namespace

// Looks first at the source's own password, then at the environment, then asks the provider. An
// environment password is not stored in pwd_, so it is read afresh at the next connection.
int HCDbDsr::passwordForConnect(RWCString &pwd)
{
    pwd = pwd_;
    if (!pwd.isNull())
        return HC_DB_PASSWORD_GIVEN;
    bool asked = false;
    int rc = hcdb_password(dsn_, uid_, pwdRejected_, pwd, asked);
    // Kept for this session only (never stored), so that the provider is
    // not asked at every connection; forgotten when it does not connect.
    if (asked && rc == HC_DB_PASSWORD_GIVEN) {
        // pwdProvided_ marks pwd_ as the provider's answer. connectOdbc relies on the mark to
        // forget just such a password after a failure and to leave one that came with the settings
        // alone.
        pwd_ = pwd;
        pwdProvided_ = 1;
        pwdRejected_ = 0;
    }
    return rc;
}

// Writes seven strings whose order readFrom repeats. Adding, dropping or moving one makes stored
// sources unreadable, and HCDirectDsr appends its own string after these.
long HCDbDsr::writeTo(RWpostream &out)
{
    // The password's place stays in the stored form, always empty.
    out << dsn_ << hcdb_scramble(uid_) << RWCString() << table_ << database_ << qual_ << quote_;
    return 0;
}

long HCDbDsr::readFrom(RWpistream &in)
{
    RWCString uid, pwd;
    in >> dsn_ >> uid >> pwd >> table_ >> database_ >> qual_ >> quote_;
    // The user name is stored scrambled, so it is read into a local first and unscrambled into the
    // field.
    uid_ = hcdb_unscramble(uid);
    // A password from an older file serves this session only.
    pwd_ = hcdb_unscramble(pwd);
    return 0;
}

long HCDbDsr::getName(RWCString &out)
{
    out = table_;
    return table_.isNull() ? -1 : 0;
}

// The identifier is "<dsn>:<table>", for example "SALES:orders". One of the two parts is enough
// for success; with both empty, out is ":" and the result is -1.
long HCDbDsr::getID(RWCString &out)
{
    out = dsn_;
    out += ":";
    out += table_;
    return dsn_.isNull() && table_.isNull() ? -1 : 0;
}

// A table name can be given once. When the source already has one, it is kept and the call gives
// -1.
long HCDbDsr::setTableName(RWCString name)
{
    if (!table_.isNull())
        return -1;
    table_ = std::move(name);
    return 0;
}

void HCDbDsr::noteKitFailure(int, long, const std::string &message) { lastMessage_ = RWCString(message); }

long HCDbDsr::connectOdbc(const RWCString &dsn, const RWCString &database)
{
    // A received study's job connects only as its rules allow.
    if (const std::vector<std::string> *allowed = hcdb_threadRules()) {
        // The rules are checked before a password is looked for, so a refused source neither asks
        // the user nor reaches the driver.
        std::string why = receivedRefusal(*allowed);
        if (!why.empty()) {
            setErrorCodeExt(HC_PLACE_DB_CONNECT, HC_DB_ERR_CONNECT, 0, 0, why.c_str(), dsn.data());
            return -1;
        }
    }
    DbkConnectOptions options;
    options.dsn = hcdb_std(dsn);
    options.user = hcdb_std(uid_);
    RWCString pwd;
    // Only a refusal by the user ends the attempt here. HC_DB_PASSWORD_NONE goes on with an empty
    // password, which suits sources that need none.
    if (passwordForConnect(pwd) == HC_DB_PASSWORD_REFUSED) {
        noteKitFailure(DBK_ERR_CONNECT, 0, "no password given");
        setErrorCodeExt(HC_PLACE_DB_CONNECT, HC_DB_ERR_CONNECT, 0, 0, "no password given", dsn.data());
        return -1;
    }
    options.password = hcdb_std(pwd);
    options.database = hcdb_std(database);
    options.loginTimeout = loginTimeout_;
    DbkStatus st;
    db_ = DbkDatabase::connect(options, st);
    if (!db_) {
        // Any failed connection, not just a refused login, discards a provider's password.
        // pwdRejected_ then makes the next question a retry, so the provider can tell that its
        // last answer did not work.
        if (pwdProvided_) {
            pwd_ = RWCString();
            pwdProvided_ = 0;
            pwdRejected_ = 1;
        }
        noteKitFailure(st.code, st.vendorError, st.message);
        // The driver's own words say why (a refused login, no server, ...).
        setErrorCodeExt(HC_PLACE_DB_CONNECT, HC_DB_ERR_CONNECT, st.vendorError, 0,
                        st.message.empty() ? "the driver gave no reason" : st.message.c_str(), dsn.data());
        return -1;
    }
    return 0;
}

long HCDbDsr::connect() { return isConnected() ? 0 : establishConnection(); }

// Opens the connection through the kind's own getRWDB, which leaves it in db_. With a connection
// already open, only the table mark is set again. After a failure db_ is empty, so a later call
// starts anew.
long HCDbDsr::establishConnection()
{
    if (!db_) {
        long rc = getRWDB();
        if (rc != 0) {
            db_.reset();
            return rc;
        }
    }
    if (!db_)
        return -1;
    // Says that a table is named, not that it exists in the database; isExist asks the database
    // for that.
    tableHandle_ = table_.isNull() ? 0 : 1;
    return 0;
}

void HCDbDsr::disconnect()
{
    tableHandle_ = 0;
    db_.reset();
}

// A result of 0 means the question was answered, and exists holds the answer. It is cleared first,
// so it also reads "no" after a failure. A source without a table name gives 0 with exists 0.
long HCDbDsr::isExist(int &exists)
{
    exists = 0;
    HCDbScope scope(*this);
    if (scope.result() != 0)
        return scope.result();
    if (!tableHandle_)
        return 0;
    bool there = false;
    DbkStatus st = db_->tableExists(hcdb_std(table_), there);
    if (!st.ok()) {
        noteKitFailure(st.code, st.vendorError, st.message);
        return -1;
    }
    exists = there ? 1 : 0;
    return 0;
}

// Tells an absent table (HC_MISSING) from a failure (-1), and a description without columns counts
// as a failure. The list is not emptied here, so the caller should pass an empty one.
long HCDbDsr::getColumns(HCColumnList &out, int refresh)
{
    (void)refresh; // the description is always read from the database
    if (!namesTable())
        return -1;
    // Keeps one connection open for both the existence check and the description; without it
    // isExist would close its own connection before describeTable uses db_.
    HCDbScope scope(*this);
    if (scope.result() != 0)
        return scope.result();
    int exists = 0;
    if (isExist(exists) != 0)
        return -1;
    if (!exists)
        return HC_MISSING;
    std::vector<DbkColumn> cols;
    DbkStatus st = db_->describeTable(hcdb_std(table_), cols);
    if (!st.ok()) {
        noteKitFailure(st.code, st.vendorError, st.message);
        return -1;
    }
    if (cols.empty())
        return -1;
    for (const DbkColumn &c : cols) {
        short type = hcdb_typeFromSql(c.sqlType);
        long size = c.size;
        // Precision has 16 bits, so the size is held within 0 to 65535: 100000 gives 65535 and -1
        // gives 0. The column's size field still gets the unchanged value.
        unsigned short precision = static_cast<unsigned short>(size > 0xFFFF ? 0xFFFF : (size < 0 ? 0 : size));
        short scale = type == HC_SQL_DECIMAL ? c.scale : 0;
        out.insert(new HCColumn(RWCString(c.name), size, type, precision, scale, c.nullable ? 1 : 0));
    }
    return 0;
}

// Creates the table, commits, and then makes sure that it can be seen. An existing table is left
// untouched and gives 3; other failures give -1. Null entries of the list are skipped.
long HCDbDsr::createWithColumns(const HCColumnList &cols)
{
    if (!namesTable())
        return -1;
    HCDbScope scope(*this);
    if (scope.result() != 0)
        return scope.result();
    int exists = 0;
    if (isExist(exists) != 0)
        return -1;
    if (exists) {
        setErrorCode(HC_PLACE_DB_CREATE, HC_DB_ERR_CREATE, 3, table_.data());
        return 3;
    }
    bool informix = getType() == Informix;
    // An over-long Informix name is cut, and both the full and the cut form are logged. The field
    // itself changes, so later operations on this source address the table under the name it was
    // created with.
    if (informix && table_.length() > HC_DB_INFORMIX_NAME_MAX) {
        setErrorCode(HC_PLACE_DB_CREATE, HC_DB_ERR_CREATE, static_cast<long>(table_.length()), table_.data());
        table_ = table_(0, HC_DB_INFORMIX_NAME_MAX);
        setErrorCode(HC_PLACE_DB_CREATE, HC_DB_ERR_CREATE, HC_DB_INFORMIX_NAME_MAX, table_.data());
    }
    std::vector<DbkColumn> schema;
    for (unsigned i = 0; i < cols.entries(); ++i) {
        const HCColumn *c = cols(i);
        if (!c)
            continue;
        DbkColumn d;
        RWCString name = c->getFieldName();
        // Column names are cut on a local copy, so the caller's list keeps the full names.
        if (informix && name.length() > HC_DB_INFORMIX_NAME_MAX) {
            setErrorCode(HC_PLACE_DB_CREATE, HC_DB_ERR_CREATE, static_cast<long>(name.length()), name.data());
            name = name(0, HC_DB_INFORMIX_NAME_MAX);
            setErrorCode(HC_PLACE_DB_CREATE, HC_DB_ERR_CREATE, HC_DB_INFORMIX_NAME_MAX, name.data());
        }
        d.name = hcdb_std(name);
        d.sqlType = hcdb_sqlFromType(c->getType());
        d.scale = 0;
        if (c->getType() == HC_SQL_TEXT) {
            // A text column without a positive size becomes 254 characters wide.
            d.size = c->getSize() > 0 ? c->getSize() : 254;
        } else if (c->getType() == HC_SQL_DECIMAL) {
            long p = c->getPrecision();
            short s = c->getScale();
            // A precision and scale outside these bounds, or equal to each other, are replaced by
            // 22 and 2. So 10 with 2 is kept, while 0 with 0 and 5 with 5 both become 22 with 2.
            if (p >= 1 && p <= 40 && s >= -100 && s <= 128 && s != p) {
                d.size = p;
                d.scale = s;
            } else {
                d.size = 22;
                d.scale = 2;
            }
        } else {
            d.size = c->getPrecision();
        }
        // Only a flag of exactly 1 allows nulls; any other value makes the column refuse them.
        d.nullable = c->getNullableFlag() == 1;
        schema.push_back(std::move(d));
    }
    DbkStatus st = db_->createTable(hcdb_std(table_), schema);
    // The commit runs only after a successful create, and its status replaces the first, so one
    // check below covers both.
    if (st.ok())
        st = db_->commit();
    if (!st.ok()) {
        noteKitFailure(st.code, st.vendorError, st.message);
        setErrorCode(HC_PLACE_DB_CREATE, HC_DB_ERR_CREATE, st.vendorError, st.message.c_str());
        return -1;
    }
    // The new table must be visible to a fresh connection.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Each round asks once and returns when the table is seen. Otherwise the connection is
        // replaced and the question put again, at most ten times. The loop ends early when a new
        // connection cannot be made.
        bool there = false;
        st = db_->tableExists(hcdb_std(table_), there);
        if (st.ok() && there)
            return 0;
        setErrorCode(HC_PLACE_DB_CREATE, 0, 666666, table_.data());
        // This also replaces a connection the caller had open before the call. The scope above is
        // not disturbed, because it holds the source and not the connection. Calling getRWDB
        // directly leaves the table mark as it was.
        db_.reset();
        if (getRWDB() != 0 || !db_)
            break;
    }
    // When the last check went through but found no table, there is no message, so the table's
    // name is recorded instead.
    setErrorCode(HC_PLACE_DB_CREATE, HC_DB_ERR_CREATE, st.vendorError,
                 st.message.empty() ? table_.data() : st.message.c_str());
    return -1;
}

// Runs one kit operation on the named table and commits it; deleteAllRows and deleteDsr differ
// only in the member function they pass. With code 0 a failure of the operation or its commit is
// kept as the last message and not written as an error record here.
long HCDbDsr::tableOperation(DbkStatus (DbkDatabase::*op)(const std::string &), unsigned long place,
                             unsigned long code)
{
    if (!namesTable())
        return -1;
    HCDbScope scope(*this);
    if (scope.result() != 0)
        return scope.result();
    DbkStatus st = (db_.get()->*op)(hcdb_std(table_));
    if (st.ok())
        st = db_->commit();
    if (!st.ok()) {
        noteKitFailure(st.code, st.vendorError, st.message);
        if (code != 0)
            setErrorCode(place, code, st.vendorError, table_.data());
        return -1;
    }
    return 0;
}

long HCDbDsr::deleteAllRows() { return tableOperation(&DbkDatabase::deleteAllRows, HC_PLACE_DB_DELETE, HC_DB_ERR_DELETE); }

long HCDbDsr::deleteDsr() { return tableOperation(&DbkDatabase::dropTable, 0, 0); }

// Needs a connection but no table name. Views are listed too, except for Oracle. The caller's
// array is resized only after a successful listing, so a failure leaves it unchanged.
long HCDbDsr::listTables(HCStringArray &names)
{
    HCDbScope scope(*this);
    if (scope.result() != 0)
        return scope.result();
    std::vector<std::string> found;
    DbkStatus st = db_->listTables(getType() == Oracle ? DBK_KIND_TABLE : (DBK_KIND_TABLE | DBK_KIND_VIEW), found);
    if (!st.ok()) {
        noteKitFailure(st.code, st.vendorError, st.message);
        return -1;
    }
    names.reshape(static_cast<unsigned>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        names(static_cast<unsigned>(i)) = RWCString(found[i]);
    return 0;
}

/* ---- the kinds ------------------------------------------------------------ */

namespace {

HCODBCDsr::BrowsePrompt g_browsePrompt = nullptr;

// Tables of a data source by kinds: 0 with names, 2 none, -1 no connection.
long hcdb_tablesOf(const RWCString &dsn, const RWCString &uid, const RWCString &pwd, const RWCString &database,
                   HCStringArray &names, unsigned char kinds, RWCString *reason = nullptr)
{
    // Emptied before anything can fail, so names from an earlier call do not remain after an
    // error.
    names.reshape(0);
    // Why the listing failed, for a caller that tells the user.
    auto failed = [reason](const std::string &why) {
        if (reason)
            *reason = RWCString(why.c_str());
        // The suffix makes the lambda return long, as the function does.
        return -1L;
    };
    if (const std::vector<std::string> *allowed = hcdb_threadRules()) {
        const auto refusal = hcdb_sourceRefusal(dsn, uid, pwd, database, RWCString(), RWCString(), *allowed);
        if (!refusal.empty())
            return failed(refusal);
    }
    DbkConnectOptions options;
    options.dsn = dsn.str();
    options.user = uid.str();
    RWCString given = pwd;
    // Here the provider's answer serves this one listing: nothing is remembered, and the question
    // is always a first one (retry 0).
    bool asked = false;
    if (given.isNull() && hcdb_password(dsn, uid, 0, given, asked) == HC_DB_PASSWORD_REFUSED)
        return -1; // no log-in was tried: no reason
    options.password = given.str();
    options.database = database.str();
    DbkStatus st;
    std::unique_ptr<DbkDatabase> db = DbkDatabase::connect(options, st);
    if (!db)
        return failed(st.message.empty() ? "the connection cannot be made" : st.message);
    std::vector<std::string> found;
    // Translates the caller's kind bits into the kit's own bits; HC_DB_TABLES with HC_DB_VIEWS
    // becomes DBK_KIND_TABLE | DBK_KIND_VIEW.
    unsigned mask = 0;
    if (kinds & HC_DB_TABLES)
        mask |= DBK_KIND_TABLE;
    if (kinds & HC_DB_SYSTEM_TABLES)
        mask |= DBK_KIND_SYSTEM;
    if (kinds & HC_DB_VIEWS)
        mask |= DBK_KIND_VIEW;
    st = db->listTables(mask, found);
    if (!st.ok())
        return failed(st.message.empty() ? "the tables cannot be listed" : st.message);
    names.reshape(static_cast<unsigned>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        names(static_cast<unsigned>(i)) = RWCString(found[i]);
    if (found.empty())
        return HC_END;
    return 0;
}

} // namespace

long HCODBCDsr::getRWDB() { return connectOdbc(getDSN(), RWCString()); }

void HCODBCDsr::setBrowsePrompt(BrowsePrompt prompt) { g_browsePrompt = prompt; }

// Lets the user pick one of the configured sources. 0 with the choice, 1 when no prompt is set or
// nothing valid was chosen, -1 when the sources cannot be listed or there are none. The password
// comes back empty in each case and is looked for when connecting.
long HCODBCDsr::browseDSN(RWCString &dsn, RWCString &uid, RWCString &pwd, void *owner)
{
    dsn = RWCString();
    uid = RWCString();
    pwd = RWCString();
    std::vector<DbkSourceInfo> sources;
    if (!dbk_list_sources(sources).ok() || sources.empty())
        return -1;
    if (!g_browsePrompt)
        return 1;
    HCStringArray names(static_cast<unsigned>(sources.size()));
    HCStringArray descriptions(static_cast<unsigned>(sources.size()));
    for (size_t i = 0; i < sources.size(); ++i) {
        names(static_cast<unsigned>(i)) = RWCString(sources[i].name);
        descriptions(static_cast<unsigned>(i)) = RWCString(sources[i].description);
    }
    long chosen = -1;
    RWCString user;
    if (g_browsePrompt(names, descriptions, chosen, user, owner) != 0)
        return 1;
    // The index comes from the prompt, so it is checked against the list before it is used.
    if (chosen < 0 || chosen >= static_cast<long>(sources.size()))
        return 1;
    dsn = names(static_cast<unsigned>(chosen));
    uid = user;
    return 0;
}

long HCODBCDsr::getTables(RWCString dsn, RWCString uid, RWCString pwd, HCStringArray &names, unsigned char kinds)
{
    return hcdb_tablesOf(dsn, uid, pwd, RWCString(), names, kinds);
}

long HCODBCDsr::getTables(RWCString dsn, RWCString uid, RWCString pwd, HCStringArray &names, unsigned char kinds,
                          RWCString &reason)
{
    reason = RWCString();
    return hcdb_tablesOf(dsn, uid, pwd, RWCString(), names, kinds, &reason);
}

// The database name follows the base class's strings, and readFrom must take it from the same
// place. It is read last there, so it has the final say over the field.
long HCDirectDsr::writeTo(RWpostream &out)
{
    HCDbDsr::writeTo(out);
    out << databaseName();
    return 0;
}

long HCDirectDsr::readFrom(RWpistream &in)
{
    HCDbDsr::readFrom(in);
    RWCString again;
    in >> again;
    setDatabaseNameField(again);
    return 0;
}

// Checks that the source is configured before connecting, so the error can name the client and the
// missing source. passDatabase decides whether the database name goes along or an empty one.
long HCDirectDsr::connectThroughOdbc(const char *client, int passDatabase)
{
    if (getDSN().isNull() || !dbk_has_source(getDSN().str())) {
        RWCString text = client;
        text += " client not available: no ODBC data source named '";
        text += getDSN();
        text += "' is configured";
        setErrorCode(HC_PLACE_DB_CONNECT, HC_ERR_DSR_TYPE, getType(), text.data());
        return -1;
    }
    return connectOdbc(getDSN(), passDatabase ? databaseName() : RWCString());
}

// Oracle connects by the source name alone; no database name is passed on.
long HCOracleDsr::getRWDB() { return connectThroughOdbc("Oracle", 0); }

long HCOracleDsr::getTables(RWCString server, RWCString uid, RWCString pwd, HCStringArray &names,
                            unsigned char kinds)
{
    names.reshape(0);
    if (server.isNull() || !dbk_has_source(server.str()))
        return -1;
    long rc = hcdb_tablesOf(server, uid, pwd, RWCString(), names, kinds);
    // An empty list counts as success here, whereas HCODBCDsr::getTables hands HC_END to its
    // caller.
    return rc == HC_END ? 0 : rc;
}

// Unlike Oracle, Informix passes the database name with the connection.
long HCInformixDsr::getRWDB() { return connectThroughOdbc("Informix", 1); }

long HCInformixDsr::getTables(RWCString server, RWCString uid, RWCString pwd, RWCString database,
                              HCStringArray &names, unsigned char kinds)
{
    names.reshape(0);
    // An unknown server ends the call before hcdb_tablesOf could ask the user for a password.
    if (server.isNull() || !dbk_has_source(server.str()))
        return -1;
    long rc = hcdb_tablesOf(server, uid, pwd, database, names, kinds);
    return rc == HC_END ? 0 : rc;
}
