// Fixtures of the ODBC driver's tests: a private driver-manager
// configuration (ODBCSYSINI) naming the SQLite and both PostgreSQL drivers,
// SQLite data sources over files of a temporary directory, and a
// PostgreSQL 15 server of its own on a free loopback port (initdb and
// postgres run as the user postgres when the tests run as root).
#pragma once

#include "../loopback_port.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace odbc_fix {

inline std::string driver_dir()
{
    return "/usr/lib/x86_64-linux-gnu/odbc/";
}

// Runs a program (as postgres when we are root); its exit status.
inline int run(const std::vector<std::string> &argv, bool as_postgres, bool wait_for = true, pid_t *child = nullptr)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (as_postgres && getuid() == 0) {
            struct passwd *pw = getpwnam("postgres");
            if (pw == nullptr || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
                _exit(126);
        }
        int fd = open("/dev/null", 1);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (child != nullptr)
        *child = pid;
    if (!wait_for)
        return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int free_port() { return test_free_loopback_port(); }

inline bool can_connect(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// A PostgreSQL 15 server in dir, user "qz" with password "secret"
// (database "postgres").
struct pg_server {
    std::string dir;
    int port = 0;
    pid_t pid = -1;
    bool up = false;
    std::string bin = "/usr/lib/postgresql/15/bin/";

    bool start(const std::string &base)
    {
        dir = base + "/pg";
        mkdir(dir.c_str(), 0700);
        if (getuid() == 0) {
            struct passwd *pw = getpwnam("postgres");
            if (pw == nullptr || chown(base.c_str(), pw->pw_uid, pw->pw_gid) != 0 ||
                chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                return false;
            chmod(base.c_str(), 0755);
        }
        std::string pwfile = base + "/pw";
        {
            std::ofstream f(pwfile);
            f << "secret\n";
        }
        chmod(pwfile.c_str(), 0644);
        if (run({bin + "initdb", "-D", dir + "/data", "-U", "qz", "--pwfile=" + pwfile, "-A", "scram-sha-256",
                 "-E", "UTF8", "--locale=C", "-N"},
                true) != 0)
            return false;
        run({bin + "postgres", "-D", dir + "/data", "-p", std::to_string(port), "-k", dir, "-c",
             "listen_addresses=127.0.0.1", "-c", "fsync=off"},
            true, false, &pid);
        // Listening is not enough: a server still starting up refuses logins,
        // so wait until it says it accepts connections (up to a minute on a
        // loaded machine).
        auto ready = [&] {
            return can_connect(port) &&
                   run({bin + "pg_isready", "-q", "-h", "127.0.0.1", "-p", std::to_string(port)}, false) == 0;
        };
        for (int i = 0; i < 600 && !ready(); i++)
            usleep(100000);
        if (!ready())
            return false;
        up = true;
        return true;
    }
    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGINT);
            int status;
            waitpid(pid, &status, 0);
            pid = -1;
        }
    }
};

// Writes the driver manager's configuration into dir and points ODBCSYSINI
// and ODBCINI at it.
inline void configure(const std::string &dir, const std::string &sqlite_db, int pg_port)
{
    {
        std::ofstream f(dir + "/odbcinst.ini");
        // The drivers stay loaded so that the leak checker can name them.
        f << "[SQLite3]\nDriver=" << driver_dir() << "libsqlite3odbc.so\nDontDLClose=1\n\n"
          << "[PostgreSQL ANSI]\nDriver=" << driver_dir() << "psqlodbca.so\nDontDLClose=1\n\n"
          << "[PostgreSQL Unicode]\nDriver=" << driver_dir() << "psqlodbcw.so\nDontDLClose=1\n";
    }
    {
        std::ofstream f(dir + "/odbc.ini");
        f << "[Lite]\nDriver=SQLite3\nDatabase=" << sqlite_db << "\n\n";
        for (const char *name : {"PgAnsi", "PgUnicode"}) {
            f << "[" << name << "]\nDriver=" << (std::string(name) == "PgAnsi" ? "PostgreSQL ANSI" : "PostgreSQL Unicode")
              << "\nServername=127.0.0.1\nPort=" << pg_port << "\nDatabase=postgres\n\n";
        }
    }
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
}

// Runs statements on a data source directly (setting up tables): "" or the
// driver's message of the first failure.
inline std::string exec(const std::string &connect, const std::vector<std::string> &statements)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string error;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR *)connect.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    auto diag = [&](SQLSMALLINT type, SQLHANDLE h) {
        SQLCHAR state[6], text[512];
        SQLINTEGER native;
        SQLSMALLINT len;
        if (SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len) == SQL_SUCCESS)
            return std::string((const char *)text);
        return std::string("failed");
    };
    if (!SQL_SUCCEEDED(rc)) {
        error = diag(SQL_HANDLE_DBC, dbc);
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        for (const std::string &s : statements) {
            rc = SQLExecDirect(st, (SQLCHAR *)s.c_str(), SQL_NTS);
            if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
                error = s + ": " + diag(SQL_HANDLE_STMT, st);
                break;
            }
            SQLFreeStmt(st, SQL_CLOSE);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return error;
}

} // namespace odbc_fix
