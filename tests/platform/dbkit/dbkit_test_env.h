// Set-up of the database tests: the driver-manager configuration and the
// PostgreSQL server that dbserver.sh started for the test run (its state
// directory, DBKIT_TEST_STATE, is compiled in; the environment's
// DBKIT_STATE replaces it), and a SQLite data source "HcLite" over a
// file of this process's own scratch directory.
#ifndef DBKIT_TEST_ENV_H
#define DBKIT_TEST_ENV_H

#include <gtest/gtest.h>

#include "../../loopback_port.h"

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "../../scratch_dir.h"
#include "../../support/files.h"

struct DbkTestEnv {
    std::string state;
    std::string scratch;
    std::string pgSkip;  // why PostgreSQL is skipped (empty: it is not)
    std::string pgError; // why PostgreSQL is missing (empty: it is there)
    int pgPort = 0;

    static std::string readFile(const std::string &path) { return test_support::file_bytes(path); }

    // Points the driver manager at the run's configuration and this
    // process's SQLite source; "" or what is missing.
    std::string init()
    {
        const char *s = std::getenv("DBKIT_STATE");
#ifdef DBKIT_TEST_STATE
        if (!s || !*s)
            s = DBKIT_TEST_STATE;
#endif
        if (!s || !*s)
            return "DBKIT_STATE is not set: run the tests through ctest (dbserver.sh start)";
        state = s;
        if (!std::filesystem::exists(state + "/odbcinst.ini"))
            return "no driver configuration in " + state + " (dbserver.sh start did not run)";
        // One scratch directory per process: the driver manager reads its
        // configuration once, so the SQLite source must not move.
        // Cleared when the process ends.
        static ScratchDir processScratch("dbkit-test.");
        if (!processScratch.ok())
            return "no scratch directory";
        scratch = processScratch.path();
        {
            std::ofstream f(scratch + "/odbc.ini");
            f << "[HcLite]\nDriver=SQLite3\nDatabase=" << scratch << "/lite.db\nTimeout=5000\n";
        }
        // The SQLite driver loads and unloads the installer library; kept
        // loaded, the leak checker can name what leaks inside it.
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        setenv("ODBCSYSINI", state.c_str(), 1);
        setenv("ODBCINI", (scratch + "/odbc.ini").c_str(), 1);
        if (std::filesystem::exists(state + "/skip"))
            pgSkip = readFile(state + "/skip");
        else if (!std::filesystem::exists(state + "/port"))
            pgError = "the PostgreSQL server of the test run is not running (see the output of dbkit_server_start)";
        else
            pgPort = std::atoi(readFile(state + "/port").c_str());
        return {};
    }
    // The scratch directory goes when the process ends.
    void cleanup() {}
};

// In a test: skips with the reason when PostgreSQL is skipped on purpose,
// fails when it should be there and is not.
#define DBK_NEED_POSTGRES(env)                                                                     \
    do {                                                                                           \
        if (!(env).pgSkip.empty())                                                                 \
            GTEST_SKIP() << (env).pgSkip;                                                          \
        ASSERT_TRUE((env).pgError.empty()) << (env).pgError;                                       \
    } while (0)

// The two drivers the tests run through: data source, user, password.
struct DbkDriverCase {
    const char *name;
    const char *dsn;
    const char *user;
    const char *password;
};

inline void PrintTo(const DbkDriverCase &c, std::ostream *os) { *os << c.name; }

inline const DbkDriverCase kDbkDrivers[] = {
    {"sqlite", "HcLite", "", ""},
    {"postgres", "HcPg", "hcuser", "hcsecret"},
};

// A port on the loopback interface where nothing listens.
inline int dbk_closedPort() { return test_free_loopback_port(); }

// A server that accepts connections (the kernel completes them from the
// backlog) and never says a word: its socket and port.
inline std::pair<int, int> dbk_silentServer()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(fd, 8);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return {fd, ntohs(a.sin_port)};
}

// Once in each test program: leaks inside the database drivers and the
// driver manager are theirs, not ours.
#define DBK_DRIVER_LEAK_SUPPRESSIONS                                                               \
    extern "C" const char *__lsan_default_suppressions()                                           \
    {                                                                                              \
        return "leak:libsqlite3odbc\nleak:psqlodbc\nleak:libodbc.so\nleak:libodbcinst.so\n"        \
               "leak:libpq.so\n";                                                                  \
    }

#endif
