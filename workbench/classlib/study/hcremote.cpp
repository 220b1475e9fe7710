// A job's remote run: the saved study goes to the compute server, the job
// runs there, its status is polled while the user interface stays alive,
// and the finished study comes back into the study directory.
#include "hcascii.h"
#include "hcbx.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcreport.h"
#include "hcsettings.h"
#include "hcstudy.h"

#include "hclog.h"
#include "sys_deps.h"
#include "sys_deps_root.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The poll's rhythm: a STAT about every 500 ms, slept in steps of 50 ms,
// each followed by a yield and a look at the abort flag.
constexpr int kRemoteStepMs = 50;
constexpr int kRemoteSteps = 10;

// The rows the text after a "Done" status names: blanks, then digits
// alone up to a blank or the end, no more than the status callback's long
// holds. False for anything else (a sign, an overflow, no digits): the
// caller keeps the count it polled.
bool remote_doneRows(const char *text, unsigned long &rows)
{
    while (isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (!isdigit(static_cast<unsigned char>(*text)))
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long count = strtoull(text, &end, 10);
    if (errno == ERANGE || count > static_cast<unsigned long long>(LONG_MAX) ||
        (*end != '\0' && !isspace(static_cast<unsigned char>(*end))))
        return false;
    rows = static_cast<unsigned long>(count);
    return true;
}

// The steps of a remote run in words: the step that failed, as the first
// line of the failure says it, and what could not be done, the cause when
// the server gave none.
struct RemoteStep {
    unsigned long detail;
    const char *title;
    const char *text;
};

const RemoteStep remote_steps[] = {
    {HCBX_DETAIL_CONNECT, "Connecting to the compute server failed", "no connection to the compute server"},
    {HCBX_DETAIL_AUTH, "Logging in to the compute server failed", "the compute server refused the login"},
    {HCBX_DETAIL_SEND, "Sending the study to the compute server failed",
     "the study could not be sent to the compute server"},
    {HCBX_DETAIL_EXECUTE, "Starting the task on the compute server failed",
     "the compute server could not start the task"},
    {HCBX_DETAIL_STATUS, "The task did not finish on the compute server",
     "the compute server did not report the task's state"},
    {HCBX_DETAIL_RECEIVE, "Receiving the study back from the compute server failed",
     "the study could not be received from the compute server"},
    {HCBX_DETAIL_RELOAD, "Reading the study that came back from the compute server failed",
     "the study received from the compute server could not be read"},
};

const RemoteStep &remote_step(unsigned long detail)
{
    static const RemoteStep other = {0, "The remote run failed", "the remote run failed"};
    for (const RemoteStep &step : remote_steps)
        if (step.detail == detail)
            return step;
    return other;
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

// ---- the sent study ------------------------------------------------------
//
// Every file of it is reached through the portability layer's job root
// (sys_deps_root.h): on a thread that holds one, the copy stays beneath it
// like every other file of a run; elsewhere the calls are the plain ones.

// Makes something new at a unique name "<prefix>XXXXXX" (make(name) gives
// 0, or -1 with errno EEXIST when the name is taken); the name, or empty.
template <class Make>
std::string rc_unique(const std::string &prefix, Make make)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name.push_back(letters[device() % (sizeof letters - 1)]);
        if (make(name) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return std::string();
}

// The bytes of a regular file opened without following a link; false
// when it cannot be read (or is no regular file).
bool rc_read(const std::string &path, std::string &bytes)
{
    bytes.clear();
    int fd = sys_deps_root_Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (ok) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

// Writes bytes to a file created new at path (HCNewFile): the sent study's
// own folder, where every name is ours.
bool rc_writeNew(const std::string &path, const std::string &bytes)
{
    HCNewFile file(path.c_str());
    if (!file.is_open())
        return false;
    file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.finish() == 0;
}

// Puts bytes at path as one step: written to a fresh file of a unique name
// beside it (created exclusive, so never through a link and never over
// someone's file), forced out, then renamed over path.
bool rc_replace(const std::string &path, const std::string &bytes)
{
    int fd = -1;
    std::string temp = rc_unique(path + ".hcrecv.", [&fd](const std::string &name) {
        fd = sys_deps_root_Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd < 0 ? -1 : 0;
    });
    if (temp.empty())
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = ok && fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && sys_deps_root_Rename(temp.c_str(), path.c_str()) == 0)
        return true;
    sys_deps_root_Unlink(temp.c_str());
    return false;
}

// The names of the regular files of a folder (links and folders left out).
std::vector<std::string> rc_files(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = sys_deps_root_OpenDir(dir.c_str());
    while (struct dirent *e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        struct stat st;
        if (name != "." && name != ".." && sys_deps_root_Lstat((dir + name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            names.push_back(name);
    }
    if (d)
        closedir(d);
    return names;
}

// One delimited table the remote job reads or writes that lives outside
// the study: its place here and its name inside the sent study.
struct RcCarried {
    long ldsSlot = 0;
    RWCString folder, file; // where it lives (the folder ends with '/')
    std::string sentName;   // its name beside the sent study
    bool existed = false;
    std::string bytes; // what it held when sent
};

// What a report of the study names outside the sent study, put back when
// the study returns: a report directory stored by an absolute path (older
// studies, or a study that moved), the program's help-files folder and a
// template. The server writes no report; the copy names none of these.
struct RcReport {
    long slot = 0;
    RWCString reportDir, helpDir, templateFile;
};

// The study as it is sent: a copy of the study folder in a private folder
// of its own, with every delimited table that lives outside the study
// carried inside it under a name of its own and named beside the sent
// study, and its reports naming only their directory inside the study;
// the user's study is not changed. What comes back is put where a
// local run puts it: the study's files into the study folder, each
// carried table back to its own place, the sources naming the user's
// files again. The private folder lies beneath the thread's job root when
// it holds one, else in the folder for temporary files; it and the files
// it made in it are removed when the copy goes.
class RemoteCopy {
public:
    RemoteCopy() = default;
    RemoteCopy(const RemoteCopy &) = delete;
    RemoteCopy &operator=(const RemoteCopy &) = delete;
    ~RemoteCopy()
    {
        if (dir_.empty())
            return;
        for (const std::string &name : rc_files(dir_))
            sys_deps_root_Unlink((dir_ + name).c_str());
        sys_deps_root_Rmdir(dir_.c_str());
    }

    const std::string &dir() const { return dir_; }

    // Makes the copy of the study in folder (ending with '/') in which the
    // job of that id runs where it is loaded; empty reason, or what could
    // not be done.
    std::string make(const RWCString &folder, long jobId)
    {
        const char *tmp = getenv("TMPDIR");
        const char *root = sys_deps_root_Folder();
        std::string place = root ? root : tmp && *tmp ? tmp : "/tmp";
        std::string made = rc_unique(place + "/hcsend.", [](const std::string &name) {
            return sys_deps_root_Mkdir(name.c_str(), 0700);
        });
        if (made.empty())
            return "no folder for the study to send";
        dir_ = made + "/";
        const std::string from = folder.data();
        for (const std::string &name : rc_files(from)) {
            std::string bytes;
            if (!rc_read(from + name, bytes) || !rc_writeNew(dir_ + name, bytes))
                return "the study's file " + name + " could not be copied";
        }
        HCAppSettings settings;
        HCStudyManager sent;
        sent.setDefaultSettings(&settings);
        if (sent.setPath(dir_.c_str()) != 0 || sent.load() != 0)
            return "the copy of the study could not be read";
        std::string reason;
        HCJob *job = nullptr;
        if (sent.getJob(job, jobId) != 0 || !job) {
            sent.deleteObjects();
            return "the task is not in the copy of the study";
        }
        job->setAutoDetectRemote(0);
        job->setHostName(RWCString());
        for (unsigned slot = 0; slot < sent.tableLength(4) && reason.empty(); ++slot) {
            auto *lds = dynamic_cast<HCLogicalDataSource *>(sent.getObject(static_cast<long>(slot), 4));
            HCDsr *source = lds ? lds->getPhysicalSource() : nullptr;
            if (!source || source->getType() != HCDsr::Ascii)
                continue;
            auto *ascii = static_cast<HCAsciiDsr *>(source);
            if (ascii->getFileName().isNull() || ascii->isBesideStudy())
                continue;
            RcCarried c;
            c.ldsSlot = static_cast<long>(slot);
            c.folder = ascii->getPath();
            c.file = ascii->getFileName();
            c.sentName = "hcin" + std::to_string(slot) + "_" + std::string(c.file.data());
            if (c.sentName.size() >= HC_ASCII_MAX_NAME)
                c.sentName = "hcin" + std::to_string(slot) + ".txt";
            c.existed = rc_read(std::string(c.folder.data()) + c.file.data(), c.bytes);
            if (c.existed && !rc_writeNew(dir_ + c.sentName, c.bytes)) {
                reason = "the table " + std::string(c.file.data()) + " could not be copied";
                break;
            }
            ascii->setPath(RWCString());
            ascii->setFileName(c.sentName.c_str());
            carried_.push_back(std::move(c));
        }
        for (unsigned slot = 0; slot < sent.tableLength(6) && reason.empty(); ++slot) {
            auto *report = dynamic_cast<HCReport *>(sent.getObject(static_cast<long>(slot), 6));
            if (!report)
                continue;
            RcReport r;
            r.slot = static_cast<long>(slot);
            r.reportDir = report->getStoredReportPath();
            r.helpDir = report->getHelpFilesDir();
            r.templateFile = report->getTemplatePath();
            const bool absolute = !r.reportDir.isNull() && r.reportDir(0) == SYS_DEPS_PATH_SEP;
            if (!absolute && r.helpDir.isNull() && r.templateFile.isNull())
                continue;
            // The directory inside the user's study travels as the part
            // below it; one elsewhere is the study's no more.
            if (absolute) {
                const RWCString inside = r.reportDir.length() > folder.length() &&
                                                 r.reportDir(0, folder.length()) == folder
                                             ? r.reportDir(folder.length(), r.reportDir.length() - folder.length())
                                             : RWCString();
                report->setReportPath(inside);
            }
            report->setHelpFilesDir(RWCString());
            report->setTemplateFile(RWCString());
            reports_.push_back(std::move(r));
        }
        if (reason.empty() && sent.save() != 0)
            reason = "the copy of the study could not be saved";
        sent.deleteObjects();
        return reason;
    }

    // Puts what came back into the study folder (ending with '/') and the
    // carried tables into their places, the job of that id set to run as
    // it did here; empty reason, or what could not be done.
    std::string bringBack(const RWCString &folder, long jobId, int autoDetect, const RWCString &host,
                          const RWCString &service)
    {
        {
            HCAppSettings settings;
            HCStudyManager back;
            back.setDefaultSettings(&settings);
            if (back.setPath(dir_.c_str()) != 0 || back.load() != 0)
                return "the study received could not be read";
            for (const RcCarried &c : carried_) {
                auto *lds = dynamic_cast<HCLogicalDataSource *>(back.getObject(c.ldsSlot, 4));
                HCDsr *source = lds ? lds->getPhysicalSource() : nullptr;
                if (source && source->getType() == HCDsr::Ascii) {
                    auto *ascii = static_cast<HCAsciiDsr *>(source);
                    ascii->setPath(c.folder);
                    ascii->setFileName(c.file);
                }
            }
            HCJob *job = nullptr;
            if (back.getJob(job, jobId) == 0 && job) {
                job->setAutoDetectRemote(autoDetect);
                job->setHostName(host);
                job->setServicePort(service);
            }
            for (const RcReport &r : reports_)
                if (auto *report = dynamic_cast<HCReport *>(back.getObject(r.slot, 6))) {
                    report->setReportPath(r.reportDir);
                    report->setHelpFilesDir(r.helpDir);
                    report->setTemplateFile(r.templateFile);
                }
            long saved = back.save();
            back.deleteObjects();
            if (saved != 0)
                return "the study received could not be saved";
        }
        std::string reason;
        for (const RcCarried &c : carried_) {
            std::string bytes;
            // A table the job did not change stays as it is.
            if (!rc_read(dir_ + c.sentName, bytes) || (c.existed && bytes == c.bytes))
                continue;
            const std::string place = std::string(c.folder.data()) + c.file.data();
            if (!rc_replace(place, bytes) && reason.empty())
                reason = "the table " + place + " could not be written";
        }
        const std::string to = folder.data();
        for (const std::string &name : rc_files(dir_)) {
            bool table = false;
            for (const RcCarried &c : carried_)
                table = table || name == c.sentName;
            std::string bytes, here;
            if (table || !rc_read(dir_ + name, bytes) || (rc_read(to + name, here) && here == bytes))
                continue;
            if (!rc_replace(to + name, bytes) && reason.empty())
                reason = "the study's file " + name + " could not be written";
        }
        hc_syncFolder(to.c_str());
        return reason;
    }

private:
    std::string dir_;
    std::vector<RcCarried> carried_;
    std::vector<RcReport> reports_;
};

} // namespace

long HCJob::runRemotely(JobStatus earlier, unsigned long earlierRows)
{
    long result = -1;
    HCbxConnection *conn = nullptr;
    char tag[HCBX_TAG_MAX];
    hcbx_make_tag(tag, sizeof tag, getId());

    // The study is saved as it is (the task Not Started); the copy sent
    // runs on the server as a local run (RemoteCopy).
    setStatus(JobNotStarted);
    const int autoDetect = autoDetect_;

    HCStudyManager *study = getStudy();
    RWCString path;
    std::string label;
    RWCString kind = getObjectName();
    bool timing = false;
    bool received = false;
    bool tagged = false; // the server holds a tag of this run
    RemoteCopy copy;
    std::string issued;
    // The step that failed, with its cause below it: the server's own
    // words when it refused something, else what could not be done.
    std::string reason;
    // The record says the step in words (with what it concerned, when
    // given), the cause below it.
    auto fail = [&](unsigned long detail, const char *about) {
        if (reason.empty())
            reason = HCbxLastRefusalIsReply() ? "the compute server answered \"" + HCbxLastRefusal() + "\""
                     : !HCbxLastRefusal().empty() ? HCbxLastRefusal()
                                                  : std::string(remote_step(detail).text);
        RemoteReason cause(getObjectType(), detail, reason);
        std::string step = remote_step(detail).title;
        if (about && *about)
            step += std::string(" (") + about + ")";
        setErrorCode(9, HC_ERR_REMOTE_STEP, detail, step.c_str(), cause.getError());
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
    {
        // The server's certificate, when the settings name it: the session
        // is then encrypted and the server checked before anything goes.
        RWCString certFile, fingerprint;
        study->getStrSetting(HCBX_KEY_SERVER_CERT_FILE, certFile);
        study->getStrSetting(HCBX_KEY_SERVER_FINGERPRINT, fingerprint);
        if (HCbxOpen(&conn, service_.isNull() ? nullptr : service_.data(), host_.data(),
                     hcbx_pin_from(certFile.data(), fingerprint.data()), reason) != 0) {
            fail(HCBX_DETAIL_CONNECT, host_.data());
            goto end;
        }
    }
    {
        RWCString tokenFile;
        study->getStrSetting("BrevanTokenFile", tokenFile);
        if (HCbxLogin(conn, tokenFile.data(), reason) != 0) {
            // A session the server refused as a whole ("421 ...") is the
            // server's doing, not the token's: the step names the server.
            const std::string &refusal = HCbxLastRefusal();
            const bool session = HCbxLastRefusalIsReply() && refusal.compare(0, 4, "421 ") == 0;
            if (!refusal.empty())
                reason.clear(); // the server's words, said as such
            if (session && refusal.find("TLS only") != std::string::npos)
                reason = "the compute server takes only TLS sessions (it answered \"" + refusal +
                         "\"): name its certificate in the settings (" HCBX_KEY_SERVER_CERT_FILE
                         " or " HCBX_KEY_SERVER_FINGERPRINT ")";
            fail(HCBX_DETAIL_AUTH, tokenFile.isNull() || session ? host_.data() : tokenFile.data());
            goto end;
        }
    }
    if (!(reason = copy.make(path, getId())).empty()) {
        fail(HCBX_DETAIL_SEND, tag);
        goto end;
    }
    if (HCbxSendStudyAs(conn, copy.dir().c_str(), tag, nullptr, issued) != 0) {
        fail(HCBX_DETAIL_SEND, tag);
        goto end;
    }
    // From here on the study is reached by the tag the server gave it.
    snprintf(tag, sizeof tag, "%s", issued.c_str());
    tagged = true;
    if (HCbxExecuteSent(conn, tag, getId()) != 0) {
        fail(HCBX_DETAIL_EXECUTE, tag);
        goto end;
    }
    for (;;) {
        char status[HCBX_STATUS_SIZE];
        if (HCbxStatusSent(conn, tag, status, sizeof status) != 0) {
            // The server's own words below, when it answered.
            if (status[0])
                reason = std::string("the compute server answered \"") + status + "\"";
            fail(HCBX_DETAIL_STATUS, tag);
            goto end;
        }
        int percent = 0, rows = 0;
        char sign = 0;
        if (sscanf(status, "%d%c%d", &percent, &sign, &rows) == 3 && rows >= 1) {
            progress_.store(static_cast<unsigned long>(rows));
            updateStatusCallback();
        }
        if (strncmp(status, "Done", 4) == 0) {
            // The server says the rows its run ended with; a server that
            // does not leaves the last count polled.
            unsigned long ended = 0;
            if (remote_doneRows(status + 4, ended))
                progress_.store(ended);
            received = true; // from here on the study directory changes
            if (HCbxRecvStudy(conn, copy.dir().c_str(), tag, nullptr) != 0) {
                fail(HCBX_DETAIL_RECEIVE, tag);
                goto end;
            }
            if (!(reason = copy.bringBack(path, getId(), autoDetect, host_, service_)).empty()) {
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
                goto end;
            }
        }
    }

end:
    // Only this connection knows the tag: whether the run came back, failed
    // (its error already read) or was aborted, the server's copy goes.
    if (conn && tagged)
        HCbxPurgeSent(conn, tag);
    if (conn && HCbxCloseConnection(&conn) != 0)
        result = -1;
    if (timing)
        hc_EndTiming(label.c_str(), kind.data());
    autoDetect_ = autoDetect;
    remote_ = 1;
    updateStatus(result);
    // The study was saved before the run and what came back was saved in
    // its folder: a run that ended well leaves nothing to save.
    if (result == 0 && received && study)
        study->markSaved();
    if (result == -1 && !received && earlier != JobNotStarted && earlier != JobInProgress) {
        // Nothing came back: what an earlier run made is still there.
        setStatus(earlier);
        progress_.store(earlierRows);
    }
    return result;
}
