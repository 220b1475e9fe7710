/* hcdb.h - the database data sources (ODBC 2, RedBrick 4, Oracle 5,
 * Informix 6) and their row cursor HCDbAccessor.
 *
 * A database source holds the connection settings (data source, user,
 * password, database name) and a table name. Every operation connects when
 * the source is not connected and disconnects again before it returns; an
 * open cursor keeps the source connected until it closes. Connections go
 * through the database kit (dbkit.h) over the ODBC driver manager: the ODBC
 * and RedBrick kinds name an ODBC data source; the Oracle and Informix
 * kinds have no client library of their own here and reach their server
 * through an ODBC data source of the server's name when one is configured,
 * else they fail with HC_ERR_DSR_TYPE ("client not available").
 *
 * Names are never spliced into statements as they are: the kit quotes
 * every table and column name with the database's identifier quote, and
 * every value is a bound parameter.
 *
 * Passwords are never stored. The stored form keeps its slot (always
 * written empty); an old file that holds a password is still read and the
 * password used for this session, and the next save drops it. When a
 * connection needs a password that the source does not hold, it takes the
 * environment's: HALCYRA_DB_PASSWORD_<data source> (letters and digits
 * upper-cased, anything else "_"), then HALCYRA_DB_PASSWORD; without one
 * it asks the password provider (setPasswordProvider, e.g. a prompt of the
 * program; asked only for a named user, and its answer kept for the
 * session until a connection with it fails, when the next connection asks
 * it again with retry set). A provider that says the user gave no password
 * ends the connection before anything is sent ("no password given").
 *
 * Stored form (portable stream), all texts:
 *   data source, user name (scrambled), password (scrambled; written
 *   empty), table name, database name, qualifier, quote;
 *   Oracle and Informix then the database name once more.
 *
 * Received studies: a study that came from elsewhere (the compute
 * server's runs, hcdb_confineStudySources) may name only a data source
 * that this process's driver manager has configured (SQLDataSources),
 * spelt as configured, and of those only the allowed ones when a list is
 * given (compared without regard to case). Its user name and password come
 * from the study, or from the environment above for that source; no other
 * connection keyword passes: a data source field holding "=" (DRIVER,
 * DATABASE, SERVER, PORT, LoadExt, ...), a user holding "=", a user,
 * password, qualifier or quote holding ";", "{", "}" or a control
 * character, a qualifier or quote holding "=", and any database name are
 * refused, the error naming the keyword; nothing is connected then. Local
 * runs are not confined.
 *
 * Errors of the sources (place, code, detail, text):
 *   0x30 593 vendor error  the driver's message, second text the data
 *                          source: the connection failed
 *   0x30 593 0             "no password given", second text the data
 *                          source: the provider's user gave none
 *   0x30 593 0             the reason, second text the data source: a
 *                          received study's source refused (see above)
 *   0x30 115 kind          "<kind> client not available: ..."
 *   0x33 594 3             table name         table to create exists (3)
 *   0x33 594 length / 18   the name           Informix name cut to 18
 *   0x33 594 vendor error  driver message     table not created
 *   0x36 595 vendor error  table name         rows not deleted
 *
 * Column types: the ODBC types read from a table become the type codes of
 * HCSQLType (hcdb_typeFromSql), and a table is created from them back
 * (hcdb_sqlFromType):
 *   5 bit/tinyint 6 tinyint 7 smallint 9 integer 10 bigint 11 real
 *   12 float/double 13 decimal/numeric 14 date 15 time 16 timestamp
 *   17 character (and every other type).
 */
#ifndef HCDB_H
#define HCDB_H

#include "dbkit.h"
#include "hcdsr.h"

#include <memory>
#include <string>
#include <vector>

#define HC_PLACE_DB_CONNECT 0x30
#define HC_PLACE_DB_CREATE 0x33
#define HC_PLACE_DB_DELETE 0x36
#define HC_DB_ERR_CREATE 594
#define HC_DB_ERR_DELETE 595
#define HC_DB_ERR_CONNECT 593
#define HC_DB_INFORMIX_NAME_MAX 18
/* Answers of the password provider. */
#define HC_DB_PASSWORD_GIVEN 0
#define HC_DB_PASSWORD_NONE 1
#define HC_DB_PASSWORD_REFUSED 2
#define HC_SQL_TIME 15
#define HC_SQL_TIMESTAMP 16

/* Table kinds of getTables. */
#define HC_DB_TABLES 1
#define HC_DB_SYSTEM_TABLES 2
#define HC_DB_VIEWS 4

/* The type code of an ODBC SQL type, and back. */
short hcdb_typeFromSql(short sqlType);
short hcdb_sqlFromType(long type);

/* Reversible scrambling of the stored user name (and of a password an old
 * file holds). */
RWCString hcdb_scramble(const RWCString &text);
RWCString hcdb_unscramble(const RWCString &text);

class HCDbDsr : public HCDsr {
public:
    /* Fills password for the data source and user (retry 1: the
     * password it gave last for them did not connect): HC_DB_PASSWORD_GIVEN
     * with a password, HC_DB_PASSWORD_NONE when it knows none (the
     * connection then goes without one), HC_DB_PASSWORD_REFUSED when the
     * user gave none (no connection is made). */
    typedef int (*PasswordProvider)(const RWCString &dsn, const RWCString &uid, int retry, RWCString &password,
                                    void *context);

    HCDbDsr();
    HCDbDsr(RWCString dsn, RWCString uid, RWCString pwd, RWCString table);
    HCDbDsr(RWCString dsn, RWCString uid, RWCString pwd, RWCString database, RWCString table);
    /* Settings only: the copy starts disconnected. */
    HCDbDsr(const HCDbDsr &other);
    HCDbDsr &operator=(const HCDbDsr &) = delete;
    ~HCDbDsr() override;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    long getColumns(HCColumnList &out, int refresh) override;
    long createWithColumns(const HCColumnList &cols) override;
    long deleteAllRows() override;
    long deleteDsr() override;
    long isExist(int &exists) override;
    long getName(RWCString &out) override;
    long getID(RWCString &out) override;

    virtual long listTables(HCStringArray &names);
    virtual void disconnect();
    /* Only while no table name is set: 0; else -1, the name unchanged. */
    virtual long setTableName(RWCString name);

    RWCString getDSN() const { return dsn_; }
    RWCString getUID() const { return uid_; }
    RWCString getPWD() const { return pwd_; }
    RWCString getTableName() const { return table_; }
    RWCString getQual() const { return qual_; }
    RWCString getQuote() const { return quote_; }
    void setDSN(RWCString dsn) { dsn_ = std::move(dsn); }
    void setUID(RWCString uid) { uid_ = std::move(uid); }
    void setPWD(RWCString pwd) { pwd_ = std::move(pwd); }

    /* Connection time-out in seconds (10 by default). */
    void setLoginTimeout(int seconds) { loginTimeout_ = seconds > 0 ? seconds : 10; }
    int getLoginTimeout() const { return loginTimeout_; }
    int isConnected() const { return db_ != nullptr; }
    /* The open connection (null while disconnected); for the cursor. */
    DbkDatabase *database() const { return db_.get(); }
    /* A table name was set when the connection was made. */
    int hasTableHandle() const { return tableHandle_; }
    /* Connects when not connected: 0, or the failure (-1). */
    long connect();
    /* The driver's message of the last failed kit call ("" when none). */
    const RWCString &lastMessage() const { return lastMessage_; }

    static void setPasswordProvider(PasswordProvider provider, void *context);
    /* Why a received study may not connect with this source's settings
     * (hcdb_sourceRefusal); empty when it may. */
    std::string receivedRefusal(const std::vector<std::string> &allowed) const;

protected:
    virtual long establishConnection();
    /* Makes the database handle for the kind. */
    virtual long getRWDB() = 0;
    /* Connects through the kit to an ODBC data source; database name passed
     * when not empty. */
    long connectOdbc(const RWCString &dsn, const RWCString &database);
    RWCString databaseName() const { return database_; }
    void setDatabaseNameField(RWCString db) { database_ = std::move(db); }
    /* Records a failed kit call. */
    void noteKitFailure(int code, long vendor, const std::string &message);
    /* The password a connection takes (see above): an HC_DB_PASSWORD_
     * answer. */
    int passwordForConnect(RWCString &pwd);

private:
    friend class HCDbScope;
    /* A database kind with a data source and a table name. */
    bool namesTable() const { return getType() != None && !dsn_.isNull() && !table_.isNull(); }
    /* One kit operation on the table, then a commit: 0, or -1 with the
     * failure noted (and recorded with code at place when code is set). */
    long tableOperation(DbkStatus (DbkDatabase::*op)(const std::string &), unsigned long place,
                        unsigned long code);
    RWCString dsn_, uid_, pwd_, table_, database_, qual_, quote_;
    std::unique_ptr<DbkDatabase> db_;
    int tableHandle_ = 0;
    int loginTimeout_ = 10;
    /* The password came from the provider in this session. */
    int pwdProvided_ = 0;
    /* The provider's last password did not connect. */
    int pwdRejected_ = 0;
    RWCString lastMessage_;
};

class HCODBCDsr : public HCDbDsr {
public:
    /* Chooses one of the configured data sources: fills chosen (an index
     * into names) and may fill uid; 0 chosen, 1 cancelled. */
    typedef int (*BrowsePrompt)(const HCStringArray &names, const HCStringArray &descriptions, long &chosen,
                                RWCString &uid, void *owner);

    HCODBCDsr() = default;
    HCODBCDsr(RWCString dsn, RWCString uid, RWCString pwd, RWCString table)
        : HCDbDsr(std::move(dsn), std::move(uid), std::move(pwd), std::move(table))
    {
    }
    HCODBCDsr(const HCODBCDsr &other) = default;
    DataSourceType getType() const override { return ODBC; }

    /* Lists the configured data sources and lets the prompt choose one:
     * 0 chosen (dsn, uid set; pwd stays empty), 1 cancelled or no prompt
     * set, -1 when the sources cannot be listed or none is configured. */
    static long browseDSN(RWCString &dsn, RWCString &uid, RWCString &pwd, void *owner);
    static void setBrowsePrompt(BrowsePrompt prompt);
    /* 0 with names, 2 when none of the kinds, -1 when the connection fails. */
    static long getTables(RWCString dsn, RWCString uid, RWCString pwd, HCStringArray &names,
                          unsigned char kinds);
    /* The same, with why it failed (-1) in reason: the driver's own text
     * of a refused log-in or listing, or the refusal of a source the
     * thread may not use; empty when no log-in was tried (no password
     * given, and none could be asked). */
    static long getTables(RWCString dsn, RWCString uid, RWCString pwd, HCStringArray &names,
                          unsigned char kinds, RWCString &reason);

protected:
    long getRWDB() override;
};

class HCRBDsr : public HCODBCDsr {
public:
    HCRBDsr() = default;
    HCRBDsr(RWCString dsn, RWCString uid, RWCString pwd, RWCString table)
        : HCODBCDsr(std::move(dsn), std::move(uid), std::move(pwd), std::move(table))
    {
    }
    HCRBDsr(const HCRBDsr &other) = default;
    DataSourceType getType() const override { return RedBrick; }
};

class HCDirectDsr : public HCDbDsr {
public:
    HCDirectDsr() = default;
    HCDirectDsr(RWCString dsn, RWCString uid, RWCString pwd, RWCString table)
        : HCDbDsr(std::move(dsn), std::move(uid), std::move(pwd), std::move(table))
    {
    }
    HCDirectDsr(RWCString dsn, RWCString uid, RWCString pwd, RWCString database, RWCString table)
        : HCDbDsr(std::move(dsn), std::move(uid), std::move(pwd), std::move(database), std::move(table))
    {
    }
    HCDirectDsr(const HCDirectDsr &other) = default;

    long writeTo(RWpostream &out) override;
    long readFrom(RWpistream &in) override;
    RWCString getDatabaseName() const { return databaseName(); }
    void setDatabaseName(RWCString db) { setDatabaseNameField(std::move(db)); }

protected:
    /* Through an ODBC data source named like the server, when configured. */
    long connectThroughOdbc(const char *client, int passDatabase);
};

class HCOracleDsr : public HCDirectDsr {
public:
    HCOracleDsr() = default;
    HCOracleDsr(RWCString server, RWCString uid, RWCString pwd, RWCString table)
        : HCDirectDsr(std::move(server), std::move(uid), std::move(pwd), std::move(table))
    {
    }
    HCOracleDsr(RWCString server, RWCString uid, RWCString pwd, RWCString database, RWCString table)
        : HCDirectDsr(std::move(server), std::move(uid), std::move(pwd), std::move(database), std::move(table))
    {
    }
    HCOracleDsr(const HCOracleDsr &other) = default;
    DataSourceType getType() const override { return Oracle; }
    static long getTables(RWCString server, RWCString uid, RWCString pwd, HCStringArray &names,
                          unsigned char kinds);

protected:
    long getRWDB() override;
};

class HCInformixDsr : public HCDirectDsr {
public:
    HCInformixDsr() = default;
    HCInformixDsr(RWCString server, RWCString uid, RWCString pwd, RWCString database, RWCString table)
        : HCDirectDsr(std::move(server), std::move(uid), std::move(pwd), std::move(database), std::move(table))
    {
    }
    HCInformixDsr(const HCInformixDsr &other) = default;
    DataSourceType getType() const override { return Informix; }

    static long getTables(RWCString server, RWCString uid, RWCString pwd, RWCString database,
                          HCStringArray &names, unsigned char kinds);

protected:
    long getRWDB() override;
};

/* A new source of a database kind (2, 4, 5, 6), a copy of one, null for
 * other kinds. */
HCDbDsr *hcdb_newSource(long type);
HCDbDsr *hcdb_cloneSource(const HCDsr *source);

/* Why a connection with these settings is refused under the rules of
 * received studies (allowed: the permitted data sources, empty for every
 * configured one); empty when it is not. */
std::string hcdb_sourceRefusal(const RWCString &dsn, const RWCString &uid, const RWCString &pwd,
                               const RWCString &database, const RWCString &qual, const RWCString &quote,
                               const std::vector<std::string> &allowed);
/* The allowed data sources of the calling thread's connections once a
 * received study confined them (empty: every configured one); null while
 * the thread is not confined. */
const std::vector<std::string> *hcdb_threadRules();

class HCStudyManager;
/* Confines the database sources of a received study: checks every one of
 * its tables' sources under the rules above, and confines every later
 * connection of the calling thread (for the rest of the thread's life) to
 * the same rules. -1 with the first refusal in error ("table '<name>':
 * <reason>"), nothing connected; 0 when the study names no database
 * source; 1 when it names only allowed ones (its job then connects out). */
int hcdb_confineStudySources(HCStudyManager &study, const std::vector<std::string> &allowed, std::string &error);
/* Why a compute server could not read a table of the study: the first
 * database table ("table '<name>': <reason>") whose source a server would
 * refuse (the rules above), or that names a data source this computer
 * does not configure as a system one (a user's data source, which no
 * server has); empty when every one may travel, or there is none. */
std::string hcdb_sourceOnlyHere(HCStudyManager &study);
/* The folders of the database files (the "Database" setting, an absolute
 * path) of the configured data sources a received study may name: where
 * their drivers read and write. */
std::vector<std::string> hcdb_allowedSourceFolders(const std::vector<std::string> &allowed);
/* The servers of the configured data sources a received study may name
 * that reach them over the network (as hcdb_allowedSourcePorts reads
 * them): each one's host as the source writes it, and its port (0 for
 * one that names none). */
struct HCDbEndpoint {
    std::string host;
    long port = 0;
};
std::vector<HCDbEndpoint> hcdb_allowedSourceEndpoints(const std::vector<std::string> &allowed);
/* The TCP ports of the configured data sources a received study may name
 * that reach their server over the network (a "Servername", "Server" or
 * "Host" that is not a path, and no "Socket"): their "Port" (or
 * "PortNumber") setting, 0 for one that names none (the driver's own). */
std::vector<long> hcdb_allowedSourcePorts(const std::vector<std::string> &allowed);
/* Whether a configured data source a received study may name reaches its
 * server through a local (unix) socket: one with a "Socket" setting, or
 * whose server ("Servername", "Server" or "Host") is a path, or that names
 * no server and no database file (an absolute "Database" path). */
bool hcdb_allowedSourcesUseLocalSockets(const std::vector<std::string> &allowed);

/* The row cursor over a database source. Reading gives every value as the
 * database's text (null as an empty text); inserting sends an empty value
 * as null and, for the ODBC kind, numbers to the number columns. */
class HCDbAccessor : public HCAccessor {
public:
    HCDbAccessor();
    explicit HCDbAccessor(HCDbDsr *source);
    ~HCDbAccessor() override;

    HCDbDsr *getDsr() const { return source_; }
    /* Closes first when open. */
    void setDsr(HCDbDsr *source);

    long open(openMode mode) override;
    long close() override;
    long reset() override;
    int isOpen() const override;
    short numberOfColumns() override;
    int atEnd() override;
    long getNextRow(HCStringArray &row) override;
    long executeInsert(const HCStringArray &row) override;
    /* Runs one statement of the caller's over the source's connection. */
    virtual long setSQLStmt(RWCString sql);
    virtual long setupInsertColumns(HCStringArray columns);
    /* Reads only these columns, in this order, until close; -1 when a
     * choice is already set. */
    long setSelectStmt(HCStringArray columns);

    /* Rows inserted but not yet committed are committed in batches of
     * this many, and at close. */
    static const unsigned kCommitBatch = 500;

private:
    long flushInserts();
    long replayPending();

    HCDbDsr *source_ = nullptr;
    int open_ = 0;
    int hasSelector_ = 0;
    std::vector<std::string> selectColumns_;
    std::vector<std::string> insertColumns_;
    std::unique_ptr<DbkReader> reader_;
    std::unique_ptr<DbkInserter> inserter_;
    std::vector<DbkColumn> schema_;
    int haveSchema_ = 0;
    /* Rows sent since the last commit, kept to send them again when a later
     * row of the batch fails and the database dropped the transaction. */
    std::vector<std::vector<DbkValue>> pending_;
    std::vector<std::string> rowText_;
    std::vector<char> rowNulls_;
};

#endif
