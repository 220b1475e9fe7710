// Benchmark of the ODBC import driver: a SQLite table of 200k rows of ten
// columns (integers, reals, texts, a date and a time) read through
// libsqliteodbc by the driver, against a plain SQLBindCol / SQLFetch loop
// over the same query with the same C types. The table is made once,
// outside the timed loops; rows per second and a checksum are reported.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "filedmz.h"
#include "iff.h"
#include "qz_row.h"

namespace {

// NCOLS sizes the indicator array of the plain loop, one entry for each of the ten bound columns,
// so a column added to the table needs a binding there as well.
enum { NROWS = 200000, NCOLS = 10 };

const char *k_query = "SELECT * FROM t";

// The data source "Bench" over a table made once per process.
bool prepare_source()
{
    // Three states: -1 not tried, 0 failed, 1 ready. It is set to 0 before the work starts, so a
    // failed connection is remembered and the second benchmark skips at once instead of trying
    // again.
    static int ready = -1;
    if (ready >= 0)
        return ready == 1;
    ready = 0;
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    dir.append("/bench_odbc_").append(std::to_string(getpid()));
    mkdir(dir.c_str(), 0700);
    std::string db = dir + "/bench.db";
    // A database left under the same process id would make CREATE TABLE fail, so it is removed
    // first.
    unlink(db.c_str());
    {
        // The inner blocks close each stream, which flushes the ini files to disk before the
        // driver manager reads them.
        std::ofstream f(dir + "/odbcinst.ini");
        f << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
    }
    {
        std::ofstream f(dir + "/odbc.ini");
        f << "[Bench]\nDriver=SQLite3\nDatabase=" << db << "\n";
    }
    // These must be set before the first ODBC call of the process, since the driver manager finds
    // the driver and the "Bench" source through them.
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)"DSN=Bench;", SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT)))
        return false;
    SQLAllocStmt(dbc, &st);
    // Row x = 40 becomes 40, 280, 40, 10.0, 13.33..., 20.0, 'k40', 'name40', 2000-02-10 and
    // 00:00:40. The modulos keep the smallint below 30000 and the time within one day.
    const char *statements[] = {
        "CREATE TABLE t (i1 INTEGER, i2 INTEGER, s SMALLINT, d1 DOUBLE, d2 DOUBLE, r REAL, "
        "t1 VARCHAR(16), t2 VARCHAR(16), dt DATE, tm TIME)",
        "INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
        "SELECT x, x * 7 % 1000003, x % 30000, x * 0.25, x / 3.0, x % 1000 * 0.5, 'k' || (x % 5000), "
        "'name' || x, date('2000-01-01', '+' || (x % 9000) || ' days'), time(x % 86400, 'unixepoch') FROM c"};
    bool ok = true;
    // The && stops at the first failure, so the insert is not run when the table could not be
    // created.
    for (const char *s : statements)
        ok = ok && SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR *)s, SQL_NTS));
    SQLFreeStmt(st, SQL_DROP);
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    ready = ok ? 1 : 0;
    return ok;
}

void BM_DriverRows(benchmark::State &state)
{
    if (!prepare_source()) {
        state.SkipWithError("no data source");
        return;
    }
    init_drivers();
    import_driver *d = get_driver(DMZ_ID_ODBC);
    double sum = 0;
    long rows = 0;
    for (auto _ : state) {
        // The descriptor is made anew in each iteration and freed only after the handle is closed.
        // Connecting and closing are therefore timed here, as they are in the plain loop.
        iff_desc *desc = iff_alloc();
        desc->format = DMZ_ID_ODBC;
        desc->db.connect = strdup("Bench");
        desc->db.sql = strdup(k_query);
        char message[IMPORT_MESSAGE_SIZE];
        // The file name is empty because the source and the query travel in the descriptor.
        void *h = d->open("", message, &desc, nullptr);
        if (h == nullptr || d->ops.fields(h) == nullptr) {
            state.SkipWithError(message);
            iff_free(desc);
            return;
        }
        while (import_record *r = d->ops.next(h)) {
            // One integer, one real and the date are read from each record. The plain loop adds
            // the day of the month for its date, so the two sums are not meant to be equal.
            sum += r->slots[0].value.payload.i + r->slots[3].value.payload.d + r->slots[8].value.payload.d;
            rows++;
        }
        d->ops.close(h);
        iff_free(desc);
    }
    benchmark::DoNotOptimize(sum);
    // Rows add up over all iterations, because kIsRate divides by the time of the whole run.
    state.counters["rows/s"] = benchmark::Counter((double)rows, benchmark::Counter::kIsRate);
}

void BM_PlainFetchLoop(benchmark::State &state)
{
    if (!prepare_source()) {
        state.SkipWithError("no data source");
        return;
    }
    double sum = 0;
    long rows = 0;
    for (auto _ : state) {
        SQLHENV env;
        SQLHDBC dbc;
        SQLHSTMT st;
        SQLAllocEnv(&env);
        SQLAllocConnect(env, &dbc);
        SQLDriverConnect(dbc, nullptr, (SQLCHAR *)"DSN=Bench;", SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        SQLAllocStmt(dbc, &st);
        SQLPrepare(st, (SQLCHAR *)k_query, SQL_NTS);
        SQLINTEGER i1, i2;
        SQLSMALLINT s;
        double d1, d2;
        double r;
        // 16 characters of the VARCHAR columns and the closing null.
        char t1[17], t2[17];
        DATE_STRUCT dt;
        TIME_STRUCT tm;
        SQLLEN len[NCOLS];
        // SQLFetch writes into these variables through the bound addresses, so they must stay in
        // scope until the statement is dropped.
        SQLBindCol(st, 1, SQL_C_SLONG, &i1, 4, &len[0]);
        SQLBindCol(st, 2, SQL_C_SLONG, &i2, 4, &len[1]);
        SQLBindCol(st, 3, SQL_C_SSHORT, &s, 2, &len[2]);
        SQLBindCol(st, 4, SQL_C_DOUBLE, &d1, 8, &len[3]);
        SQLBindCol(st, 5, SQL_C_DOUBLE, &d2, 8, &len[4]);
        SQLBindCol(st, 6, SQL_C_DOUBLE, &r, 8, &len[5]);
        SQLBindCol(st, 7, SQL_C_CHAR, t1, sizeof t1, &len[6]);
        SQLBindCol(st, 8, SQL_C_CHAR, t2, sizeof t2, &len[7]);
        SQLBindCol(st, 9, SQL_C_DATE, &dt, sizeof dt, &len[8]);
        SQLBindCol(st, 10, SQL_C_TIME, &tm, sizeof tm, &len[9]);
        SQLExecute(st);
        // SQL_NO_DATA does not count as success and ends the loop after the last row; an error
        // ends it too.
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            sum += i1 + d1 + dt.day;
            rows++;
        }
        SQLFreeStmt(st, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows/s"] = benchmark::Counter((double)rows, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DriverRows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainFetchLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
