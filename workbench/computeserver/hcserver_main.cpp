// hcserver: the compute server stand-in as a program.
//   hcserver <root directory> [service]
//   hcserver --make-token   (prints a token from the kernel's random source)
// Serves until it is sent SIGINT or SIGTERM. The token file is named by the
// profile key "BrevanTokenFile" (section "Halcyra"); the listening address
// by "ServerAddress" (loopback by default); "BrevanMaxConnections",
// "BrevanLoginSeconds", "BrevanMaxLogins", "BrevanLoginRefusalStart" and
// "BrevanSourceLogins" set the limits on connections and logins, the
// "BrevanPenalty..." keys the penalties of failing sources, and
// "BrevanUploadMinRate" and "BrevanUploadRateSeconds" the least rate of an
// upload; "BrevanTagBytes", "BrevanTotalBytes", "BrevanMaxTags",
// "BrevanMaxRuns", "BrevanRunSeconds" and "BrevanTagFiles" the quotas;
// "BrevanDataSources" lists the data sources a received study may name;
// "BrevanCertFile" and "BrevanKeyFile" make every session an encrypted one.
#include "hcbx.h"
#include "hclog.h"
#include "hcrun.h"
#include "hcserver.h"
#include "profile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--make-token") == 0) {
        const std::string token = hcserver_make_token();
        if (token.empty()) {
            fprintf(stderr, "hcserver: the kernel's random source gave nothing\n");
            return 1;
        }
        printf("%s\n", token.c_str());
        return fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: hcserver <root directory> [service]\n       hcserver --make-token\n");
        return 2;
    }
    // The runs' starter is made first, so that no run's process holds
    // anything the server reads from here on (its token, its key).
    hcrun_prepare_starter();
    HCServerOptions options;
    options.root = argv[1];
    if (argc == 3)
        options.service = argv[2];
    // Settings: missing or empty, the default; else a whole number from 1
    // to the setting's most, or the program does not start.
    auto setting = [](const char *key, long long fallback, long long most) {
        char text[32] = "";
        profile_GetString(HC_PROFILE_SECTION, key, "", text, sizeof text);
        if (!text[0])
            return fallback;
        const long long value = hcserver_setting_value(text, most);
        if (value < 0) {
            fprintf(stderr, "hcserver: %s must be a whole number from 1 to %lld\n", key, most);
            exit(1);
        }
        return value;
    };
    auto limit = [&](const char *key, long fallback) {
        return static_cast<long>(setting(key, fallback, HCSERVER_MOST_COUNT));
    };
    auto seconds = [&](const char *key, long fallback) {
        return static_cast<long>(setting(key, fallback, HCSERVER_MOST_SECONDS));
    };
    options.maxConnections = limit(HCSERVER_KEY_MAX_CONNECTIONS, HCSERVER_DEFAULT_MAX_CONNECTIONS);
    options.loginSeconds = seconds(HCSERVER_KEY_LOGIN_SECONDS, HCSERVER_DEFAULT_LOGIN_SECONDS);
    // The allowed data sources: names separated by commas or blanks.
    char sources[4096] = "";
    profile_GetString(HC_PROFILE_SECTION, HCSERVER_KEY_DATA_SOURCES, "", sources, sizeof sources);
    char *rest = nullptr;
    for (char *name = strtok_r(sources, ", \t", &rest); name; name = strtok_r(nullptr, ", \t", &rest))
        options.dataSources.push_back(name);
    auto bytes = [&](const char *key, long long fallback) { return setting(key, fallback, HCSERVER_MOST_BYTES); };
    options.tagBytes = bytes(HCSERVER_KEY_TAG_BYTES, HCSERVER_DEFAULT_TAG_BYTES);
    options.totalBytes = bytes(HCSERVER_KEY_TOTAL_BYTES, HCSERVER_DEFAULT_TOTAL_BYTES);
    options.maxTags = limit(HCSERVER_KEY_MAX_TAGS, HCSERVER_DEFAULT_MAX_TAGS);
    options.maxRuns = limit(HCSERVER_KEY_MAX_RUNS, HCSERVER_DEFAULT_MAX_RUNS);
    options.runSeconds = seconds(HCSERVER_KEY_RUN_SECONDS, HCSERVER_DEFAULT_RUN_SECONDS);
    options.tagFiles = limit(HCSERVER_KEY_TAG_FILES, HCSERVER_DEFAULT_TAG_FILES);
    options.maxLogins = limit(HCSERVER_KEY_MAX_LOGINS, HCSERVER_DEFAULT_MAX_LOGINS);
    options.loginRefusalStart = limit(HCSERVER_KEY_LOGIN_REFUSAL_START, HCSERVER_DEFAULT_LOGIN_REFUSAL_START);
    options.sourceLogins = limit(HCSERVER_KEY_SOURCE_LOGINS, HCSERVER_DEFAULT_SOURCE_LOGINS);
    options.penaltyFailure = seconds(HCSERVER_KEY_PENALTY_FAILURE, HCSERVER_DEFAULT_PENALTY_FAILURE);
    options.penaltyNoLogin = seconds(HCSERVER_KEY_PENALTY_NO_LOGIN, HCSERVER_DEFAULT_PENALTY_NO_LOGIN);
    options.penaltyStart = seconds(HCSERVER_KEY_PENALTY_START, HCSERVER_DEFAULT_PENALTY_START);
    options.penaltyMost = seconds(HCSERVER_KEY_PENALTY_MOST, HCSERVER_DEFAULT_PENALTY_MOST);
    options.uploadMinRate = static_cast<long>(bytes(HCSERVER_KEY_UPLOAD_MIN_RATE, HCSERVER_DEFAULT_UPLOAD_MIN_RATE));
    options.uploadRateSeconds = seconds(HCSERVER_KEY_UPLOAD_RATE_SECONDS, HCSERVER_DEFAULT_UPLOAD_RATE_SECONDS);
    char tokenFile[1024] = "";
    profile_GetString(HC_PROFILE_SECTION, HCSERVER_KEY_TOKEN_FILE, "", tokenFile, sizeof tokenFile);
    if (tokenFile[0] && hcbx_read_token(tokenFile, options.token) != 0) {
        fprintf(stderr, "hcserver: the token file is missing, empty or readable by others\n");
        return 1;
    }
    char certFile[1024] = "", keyFile[1024] = "";
    profile_GetString(HC_PROFILE_SECTION, HCSERVER_KEY_CERT_FILE, "", certFile, sizeof certFile);
    profile_GetString(HC_PROFILE_SECTION, HCSERVER_KEY_KEY_FILE, "", keyFile, sizeof keyFile);
    options.certFile = certFile;
    options.keyFile = keyFile;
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
