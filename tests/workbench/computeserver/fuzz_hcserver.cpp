// Fuzz target of the compute server's command reading: the input is what a
// client sends on one connection (command lines, streams, anything). The
// server stand-in runs for the whole series on a loopback port; after each
// input it must still answer a new connection, and nothing may appear
// beside its root folder. Never a crash.
// fuzz-runs: 300

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../../loopback_port.h"

#include "hcserver.h"
#include "profile.h"
#include "../../scratch_dir.h"

namespace {

namespace fsv = std::filesystem;

std::unique_ptr<ScratchDir> g_fsvScratch;
std::string g_fsvBase;
int g_fsvPort = 0;
std::unique_ptr<HCComputeServer> g_fsvServer;

void fsv_cleanup()
{
    if (g_fsvServer)
        g_fsvServer->stop();
    g_fsvServer.reset();
    g_fsvScratch.reset();
}

// libFuzzer's own timer signal may break a socket call off (EINTR): that
// call is made again; anything else is the server's failure.
int fsv_dial()
{
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        fd = test_dial_loopback(g_fsvPort);
        if (fd < 0 && errno != EINTR)
            break;
    }
    if (fd < 0) {
        perror("hcserver dial");
        abort();
    }
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

ssize_t fsv_recv(int fd, char *buffer, size_t size)
{
    for (;;) {
        ssize_t n = recv(fd, buffer, size, 0);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_fsvBase.empty()) {
        g_fsvScratch = std::make_unique<ScratchDir>("fuzz_hcserver_");
        if (!g_fsvScratch->ok())
            abort();
        g_fsvBase = g_fsvScratch->path();
        fsv::create_directory(g_fsvBase + "/root");
        setenv("HALCYRA_PROFILE", (g_fsvBase + "/win.ini").c_str(), 1);
        profile_WriteString("Halcyra", "SocketTimeout", "1");
        g_fsvPort = test_free_loopback_port();
        HCServerOptions options;
        options.service = std::to_string(g_fsvPort);
        options.root = g_fsvBase + "/root";
        std::string error;
        g_fsvServer = HCComputeServer::start(options, error);
        if (!g_fsvServer)
            abort();
        atexit(fsv_cleanup);
    }
    if (size > 100000)
        return 0;
    int fd = fsv_dial();
    send(fd, data, size, MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    char buf[4096];
    while (fsv_recv(fd, buf, sizeof buf) > 0) {
    }
    close(fd);

    // Still serving, and nothing beside the root.
    fd = fsv_dial();
    const char vers[] = "VERS 1 1\r\n";
    send(fd, vers, sizeof vers - 1, MSG_NOSIGNAL);
    char reply[9] = {};
    size_t got = 0;
    while (got < 9) {
        ssize_t n = fsv_recv(fd, reply + got, 9 - got);
        if (n <= 0) {
            perror("hcserver reply");
            abort();
        }
        got += static_cast<size_t>(n);
    }
    if (std::string(reply, 9) != "200 1 1\r\n")
        abort();
    close(fd);
    // Both connections' threads end before the next input: a thread still
    // ending while the leak check looks at the process holds memory that
    // is neither reachable nor lost.
    for (int waited = 0; g_fsvServer->settle() > 0; ++waited) {
        if (waited > 10000) {
            fprintf(stderr, "hcserver: a connection's thread did not end\n");
            abort();
        }
        usleep(1000);
    }
    for (const auto &e : fsv::directory_iterator(g_fsvBase)) {
        std::string name = e.path().filename().string();
        if (name != "root" && name != "win.ini")
            abort();
    }
    return 0;
}
