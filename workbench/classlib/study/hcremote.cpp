// A job's remote run: the saved study goes to the compute server, the job
// runs there, its status is polled while the user interface stays alive,
// and the finished study comes back into the study directory.
#include "hcbx.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcstudy.h"

#include "hclog.h"
#include "sys_deps.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The poll's rhythm: a STAT about every 500 ms, slept in steps of 50 ms,
// each followed by a yield and a look at the abort flag.
constexpr int kRemoteStepMs = 50;
constexpr int kRemoteSteps = 10;

} // namespace

long HCJob::runRemotely()
{
    long result = -1;
    HCbxConnection *conn = nullptr;
    char tag[HCBX_TAG_MAX];
    hcbx_make_tag(tag, sizeof tag, getId());

    remote_ = 0;
    setStatus(JobNotStarted);
    const int autoDetect = autoDetect_;
    autoDetect_ = 0;

    HCStudyManager *study = getStudy();
    RWCString path;
    std::string label;
    RWCString kind = getObjectName();
    bool timing = false;
    auto fail = [&](unsigned long detail, const char *text) {
        setErrorCode(9, HC_ERR_INTERNAL, detail, text);
        result = -1;
    };

    if (!study) {
        setErrorCode(9, HC_ERR_INTERNAL, HC_DETAIL_NULL, "m_pStudy");
        goto end;
    }
    study->getPath(path);
    if (path.isNull()) {
        setErrorCode(9, HC_DSR_ERR_BAD_ARGUMENT, static_cast<unsigned long>(-1), "path");
        goto end;
    }
    if (host_.isNull()) {
        setErrorCode(9, HC_DSR_ERR_BAD_ARGUMENT, static_cast<unsigned long>(-1), "host");
        goto end;
    }
    if (study->save() != 0) {
        shareError(*study, 9);
        goto end;
    }

    setStatus(JobInProgress);
    label = std::string("Transfer ") + path.data();
    hc_StartTiming(label.c_str(), kind.data());
    timing = true;
    if (HCbxConnect(&conn, service_.isNull() ? nullptr : service_.data(), host_.data()) != 0) {
        fail(HCBX_DETAIL_CONNECT, host_.data());
        goto end;
    }
    {
        RWCString tokenFile;
        study->getStrSetting("BrevanTokenFile", tokenFile);
        if (!tokenFile.isNull()) {
            std::string token;
            if (hcbx_read_token(tokenFile.data(), token) != 0 ||
                HCbxAuthenticate(conn, token.c_str()) != 0) {
                fail(HCBX_DETAIL_AUTH, tokenFile.data());
                goto end;
            }
        }
    }
    if (HCbxSendStudy(conn, path.data(), tag, nullptr) != 0) {
        fail(HCBX_DETAIL_SEND, tag);
        goto end;
    }
    if (HCbxExecuteSent(conn, tag, getId()) != 0) {
        fail(HCBX_DETAIL_EXECUTE, tag);
        goto end;
    }
    for (;;) {
        char status[HCBX_STATUS_SIZE];
        if (HCbxStatusSent(conn, tag, status, sizeof status) != 0) {
            // The server's own words when it answered, else the tag.
            fail(HCBX_DETAIL_STATUS, status[0] ? status : tag);
            goto end;
        }
        int percent = 0, rows = 0;
        char sign = 0;
        if (sscanf(status, "%d%c%d", &percent, &sign, &rows) == 3 && rows >= 1) {
            progress_.store(static_cast<unsigned long>(rows));
            updateStatusCallback();
        }
        if (strncmp(status, "Done", 4) == 0) {
            if (HCbxRecvStudy(conn, path.data(), tag, nullptr) != 0) {
                fail(HCBX_DETAIL_RECEIVE, tag);
                goto end;
            }
            result = reloadAfterRemote();
            if (result != 0 && !getError())
                fail(HCBX_DETAIL_RELOAD, tag);
            goto end;
        }
        for (int step = 0; step < kRemoteSteps; ++step) {
            sys_deps_sleep(kRemoteStepMs);
            sys_deps_yield();
            if (abort_.load() == 1) {
                result = 1;
                HCbxAbortSent(conn, tag);
                HCbxPurgeSent(conn, tag);
                goto end;
            }
        }
    }

end:
    if (conn && HCbxCloseConnection(&conn) != 0)
        result = -1;
    if (timing)
        hc_EndTiming(label.c_str(), kind.data());
    autoDetect_ = autoDetect;
    remote_ = 1;
    updateStatus(result);
    return result;
}
