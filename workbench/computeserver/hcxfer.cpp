// hcxfer: moves a study directory to or from the compute server.
//   hcxfer <host> <port> <directory> <tag> <0 send | 1 receive>
// Exactly five arguments, taken as they are (a host may begin with '-', a
// directory may hold blanks). When the profile key "BrevanTokenFile"
// (section "Halcyra") names a token file, the token is proved first. When
// "BrevanServerCertFile" or "BrevanServerFingerprint" names the server's
// certificate, the session is encrypted and the server checked first.
// Sending prints the tag the server gave the study, which receiving takes.
// Exit code 0 on success, 1 on failure, 2 for bad arguments.
#include "hcbx.h"
#include "hclog.h"
#include "hcserver.h"
#include "profile.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 6 || (strcmp(argv[5], "0") != 0 && strcmp(argv[5], "1") != 0) || !hcbx_tag_is_valid(argv[4])) {
        fprintf(stderr, "usage: hcxfer <host> <port> <directory> <tag> <0|1>\n");
        return 2;
    }
    const char *host = argv[1], *port = argv[2], *dir = argv[3], *tag = argv[4];
    char certFile[1024] = "", fingerprint[256] = "";
    profile_GetString(HC_PROFILE_SECTION, HCBX_KEY_SERVER_CERT_FILE, "", certFile, sizeof certFile);
    profile_GetString(HC_PROFILE_SECTION, HCBX_KEY_SERVER_FINGERPRINT, "", fingerprint, sizeof fingerprint);
    HCbxConnection *conn = nullptr;
    std::string reason;
    if (HCbxOpen(&conn, port, host, hcbx_pin_from(certFile, fingerprint), reason) != 0) {
        fprintf(stderr, "hcxfer: %s\n", reason.c_str());
        return 1;
    }
    char tokenFile[1024] = "";
    profile_GetString(HC_PROFILE_SECTION, HCSERVER_KEY_TOKEN_FILE, "", tokenFile, sizeof tokenFile);
    int rc = 0;
    if (tokenFile[0]) {
        std::string token;
        HCbxClearRefusal();
        if (hcbx_read_token(tokenFile, token) != 0) {
            fprintf(stderr, "hcxfer: the token file %s cannot be read\n", tokenFile);
            rc = 1;
        } else if (HCbxAuthenticate(conn, token.c_str()) != 0) {
            // The server's own words when it said why (a 421 for a login
            // that gave way to another, say).
            fprintf(stderr, "hcxfer: %s\n",
                    HCbxLastRefusalIsReply() ? HCbxLastRefusal().c_str() : "authentication failed");
            rc = 1;
        }
    }
    if (rc == 0) {
        const bool send = strcmp(argv[5], "0") == 0;
        std::string issued;
        HCbxClearRefusal();
        short moved = send ? HCbxSendStudyAs(conn, dir, tag, nullptr, issued) : HCbxRecvStudy(conn, dir, tag, nullptr);
        if (moved != 0) {
            fprintf(stderr, "hcxfer: the study was not %s%s%s\n", send ? "sent" : "received",
                    HCbxLastRefusalIsReply() ? ": " : "", HCbxLastRefusalIsReply() ? HCbxLastRefusal().c_str() : "");
            rc = 1;
        } else if (send) {
            // The tag that reaches the study from now on.
            printf("%s\n", issued.c_str());
        }
    }
    HCbxCloseConnection(&conn);
    return rc;
}
