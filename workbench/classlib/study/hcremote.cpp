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

// What a failed step could not do, when the server gave no reason.
const char *remote_step_text(unsigned long detail)
{
    switch (detail) {
    case HCBX_DETAIL_CONNECT:
        return "no connection to the compute server";
    case HCBX_DETAIL_AUTH:
        return "the compute server refused the login";
    case HCBX_DETAIL_SEND:
        return "the study could not be sent to the compute server";
    case HCBX_DETAIL_EXECUTE:
        return "the compute server could not start the task";
    case HCBX_DETAIL_STATUS:
        return "the compute server did not report the task's state";
    case HCBX_DETAIL_RECEIVE:
        return "the study could not be received from the compute server";
    case HCBX_DETAIL_RELOAD:
        return "the study received from the compute server could not be read";
    default:
        return "the remote run failed";
    }
}

// The record of a failure's cause, handed to the job's own record as its
// related error.
class RemoteReason : public HCAtom {
public:
    RemoteReason(unsigned long type, unsigned long detail, const std::string &text) : type_(type)
    {
        setErrorCode(9, HC_ERR_REMOTE_REASON, static_cast<long>(detail), text.c_str());
    }
    unsigned long getAtomType() const override { return type_; }

private:
    unsigned long type_;
};

} // namespace

long HCJob::runRemotely(JobStatus earlier, unsigned long earlierRows)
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
    bool received = false;
    // The step that failed, with its cause below it: the server's own
    // words when it refused something, else what could not be done.
    std::string reason;
    auto fail = [&](unsigned long detail, const char *text) {
        if (reason.empty())
            reason = HCbxLastRefusalIsReply() ? "the compute server answered \"" + HCbxLastRefusal() + "\""
                     : !HCbxLastRefusal().empty() ? HCbxLastRefusal()
                                                  : std::string(remote_step_text(detail));
        RemoteReason cause(getObjectType(), detail, reason);
        setErrorCode(9, HC_ERR_INTERNAL, detail, text, cause.getError());
        result = -1;
    };
    HCbxClearRefusal();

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
        reason = std::string("no connection to ") + host_.data() + " port " +
                 (service_.isNull() ? "9860" : service_.data());
        fail(HCBX_DETAIL_CONNECT, host_.data());
        goto end;
    }
    {
        RWCString tokenFile;
        study->getStrSetting("BrevanTokenFile", tokenFile);
        if (HCbxLogin(conn, tokenFile.data(), reason) != 0) {
            if (!HCbxLastRefusal().empty())
                reason.clear(); // the server's words, said as such
            fail(HCBX_DETAIL_AUTH, tokenFile.isNull() ? host_.data() : tokenFile.data());
            goto end;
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
            if (status[0])
                reason = std::string("the compute server answered \"") + status + "\"";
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
            received = true; // from here on the study directory changes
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
    if (result == -1 && !received && earlier != JobNotStarted && earlier != JobInProgress) {
        // Nothing came back: what an earlier run made is still there.
        setStatus(earlier);
        progress_.store(earlierRows);
    }
    return result;
}
