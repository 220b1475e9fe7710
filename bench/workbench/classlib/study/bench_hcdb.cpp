// Rows per second inserted and read by the database row cursor through the
// SQLite and PostgreSQL ODBC drivers: a table of five columns (integer,
// decimal, double, date, text), 20,000 rows built once outside the timed
// loops; each insert run empties the table and fills it through the
// cursor, each read run reads it whole. A checksum of the texts read is
// reported so that a faster run is seen to read the same rows.
//
// SQLite runs over a file of its own. PostgreSQL needs a server: start one
// with tests/platform/dbkit/dbserver.sh start DIR and set DBKIT_STATE=DIR;
// without it the PostgreSQL runs are skipped with that message.
#include <benchmark/benchmark.h>

#include "hcdb.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "../../../../tests/scratch_dir.h"

namespace {

const unsigned kBenchRows = 20000;

struct BenchDriver {
    const char *dsn, *user, *password;
};
const BenchDriver kBenchDrivers[] = {{"BenchLite", "", ""}, {"BenchPg", "hcuser", "hcsecret"}};

std::string g_pgMissing;

// The driver manager's configuration in a scratch directory: "" or why it
// failed. PostgreSQL's data source only when a server is given.
std::string bench_configure()
{
    static std::string result = [] {
        // Cleared at exit.
        static ScratchDir scratch("bench_hcdb_", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        if (!scratch.ok())
            return std::string("no scratch directory");
        const std::string dir = scratch.path();
        const std::string drivers = "/usr/lib/x86_64-linux-gnu/odbc/";
        std::ofstream(dir + "/odbcinst.ini") << "[SQLite3]\nDriver=" << drivers << "libsqlite3odbc.so\n\n"
                                             << "[PostgreSQL]\nDriver=" << drivers << "psqlodbca.so\n";
        std::ofstream ini(dir + "/odbc.ini");
        ini << "[BenchLite]\nDriver=SQLite3\nDatabase=" << dir << "/bench.db\n\n";
        const char *state = std::getenv("DBKIT_STATE");
        std::ifstream port(std::string(state ? state : "") + "/port");
        std::string p;
        if (state && std::getline(port, p) && !p.empty())
            ini << "[BenchPg]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=" << p << "\nDatabase=postgres\n";
        else
            g_pgMissing = "no PostgreSQL server: start one with tests/platform/dbkit/dbserver.sh start DIR "
                          "and set DBKIT_STATE=DIR";
        ini.close();
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
        return std::string();
    }();
    return result;
}

// The rows, made once: fixed values from a fixed seed.
const std::vector<HCStringArray> &bench_rows()
{
    static const std::vector<HCStringArray> rows = [] {
        std::vector<HCStringArray> out;
        unsigned seed = 12345;
        for (unsigned i = 0; i < kBenchRows; ++i) {
            seed = seed * 1103515245u + 12345u;
            HCStringArray r(5);
            char buf[64];
            r(0) = RWCString(std::to_string(i));
            snprintf(buf, sizeof buf, "%u.%02u", seed % 100000, seed % 100);
            r(1) = buf;
            snprintf(buf, sizeof buf, "%g", (seed % 1000000) / 1000.0);
            r(2) = buf;
            snprintf(buf, sizeof buf, "20%02u-%02u-%02u", seed % 30, 1 + seed % 12, 1 + seed % 28);
            r(3) = buf;
            r(4) = RWCString("name " + std::to_string(seed % 9973));
            out.push_back(r);
        }
        return out;
    }();
    return rows;
}

HCColumnList bench_columns()
{
    HCColumnList cols;
    cols.insert(new HCColumn("id", 10, 9, 10, 0, 1));
    cols.insert(new HCColumn("price", 12, HC_SQL_DECIMAL, 12, 2, 1));
    cols.insert(new HCColumn("ratio", 8, HC_SQL_FLOAT, 15, 0, 1));
    cols.insert(new HCColumn("day", 10, HC_SQL_DATE, 10, 0, 1));
    cols.insert(new HCColumn("name", 40, HC_SQL_TEXT, 40, 0, 1));
    return cols;
}

// A fresh table of the driver; "" or why it could not be made.
std::string bench_table(HCODBCDsr &src)
{
    int exists = 0;
    if (src.isExist(exists) != 0)
        return "cannot connect: " + src.lastMessage().str();
    if (exists && src.deleteDsr() != 0)
        return "cannot drop the old table: " + src.lastMessage().str();
    if (src.createWithColumns(bench_columns()) != 0)
        return "cannot create the table: " + src.lastMessage().str();
    return {};
}

long bench_fill(HCODBCDsr &src)
{
    HCDbAccessor acc(&src);
    if (acc.open(HCAccessor::Insert) != 0)
        return -1;
    for (const HCStringArray &r : bench_rows())
        if (acc.executeInsert(r) != 0)
            return -1;
    return acc.close();
}

bool bench_ready(benchmark::State &state, const BenchDriver &d)
{
    std::string err = bench_configure();
    if (err.empty() && std::string(d.dsn) == "BenchPg")
        err = g_pgMissing;
    if (!err.empty()) {
        state.SkipWithError(err.c_str());
        return false;
    }
    return true;
}

void BM_DbInsert(benchmark::State &state)
{
    const BenchDriver &d = kBenchDrivers[state.range(0)];
    if (!bench_ready(state, d))
        return;
    HCODBCDsr src(d.dsn, d.user, d.password, "bench insert");
    std::string err = bench_table(src);
    if (!err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        src.deleteAllRows();
        state.ResumeTiming();
        if (bench_fill(src) != 0) {
            state.SkipWithError("insert failed");
            break;
        }
    }
    src.deleteDsr();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchRows);
    state.SetLabel(d.dsn);
}

void BM_DbRead(benchmark::State &state)
{
    const BenchDriver &d = kBenchDrivers[state.range(0)];
    if (!bench_ready(state, d))
        return;
    HCODBCDsr src(d.dsn, d.user, d.password, "bench read");
    std::string err = bench_table(src);
    if (err.empty() && bench_fill(src) != 0)
        err = "the table was not filled";
    if (!err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    unsigned long checksum = 0;
    unsigned long rows = 0;
    for (auto _ : state) {
        HCDbAccessor acc(&src);
        if (acc.open(HCAccessor::Read) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        HCStringArray row;
        checksum = 0;
        rows = 0;
        while (acc.getNextRow(row) == 0) {
            ++rows;
            for (unsigned i = 0; i < row.length(); ++i)
                checksum = checksum * 31 + row(i).length();
        }
        acc.close();
        benchmark::DoNotOptimize(checksum);
    }
    src.deleteDsr();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchRows);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["checksum"] = static_cast<double>(checksum % 1000000);
    state.SetLabel(d.dsn);
}

} // namespace

BENCHMARK(BM_DbInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DbRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
