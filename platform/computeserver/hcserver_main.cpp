// hcserver: the compute server stand-in as a program.
//   hcserver <root directory> [service]
// Serves until it is sent SIGINT or SIGTERM. The token file is named by the
// profile key "BrevanTokenFile" (section "Halcyra"); the listening address
// by "ServerAddress" (loopback by default).
#include "hcbx.h"
#include "hclog.h"
#include "hcserver.h"
#include "profile.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: hcserver <root directory> [service]\n");
        return 2;
    }
    HCServerOptions options;
    options.root = argv[1];
    if (argc == 3)
        options.service = argv[2];
    char tokenFile[1024] = "";
    profile_GetString(HC_PROFILE_SECTION, HCSERVER_KEY_TOKEN_FILE, "", tokenFile, sizeof tokenFile);
    if (tokenFile[0] && hcbx_read_token(tokenFile, options.token) != 0) {
        fprintf(stderr, "hcserver: the token file is missing, empty or readable by others\n");
        return 1;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Every thread inherits the mask; the main thread takes the signal.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::string error;
    std::unique_ptr<HCComputeServer> server = HCComputeServer::start(options, error);
    if (!server) {
        fprintf(stderr, "hcserver: %s\n", error.c_str());
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->stop();
    return 0;
}
