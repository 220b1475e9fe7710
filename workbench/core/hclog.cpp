/* hclog.cpp - owns the three text logs (error, timing, communication): where
 * their paths come from, the time texts of their lines and the appending of
 * a finished line. The error lines themselves are formatted by hcerror.cpp.
 */
#include "hclog.h"

#include "profile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

time_t log_system_time(void) { return time(nullptr); }
double log_system_clock(void) { return static_cast<double>(clock()) / CLOCKS_PER_SEC; }

hcLogTimeSource log_time = log_system_time;
hcLogClockSource log_clock = log_system_clock;

/* The local time as asctime writes it ("Www Mmm dd hh:mm:ss yyyy\n"). */
void log_asctime(char out[64])
{
    time_t now = log_time();
    struct tm parts;
    memset(&parts, 0, sizeof parts);
    localtime_r(&now, &parts);
    char text[64];
    if (!asctime_r(&parts, text)) strcpy(text, "??? ??? ?? ??:??:?? ????\n");
    snprintf(out, 64, "%s", text);
}

// The peer this thread serves (hc_LogSetPeer); empty when none.
thread_local char t_logPeer[64] = "";
// The gate this thread's lines pass (hc_LogSetGate); null when none.
thread_local hcLogGate t_logGate = nullptr;
thread_local void *t_logGateUser = nullptr;
// Where this thread's lines go instead of their files (hc_LogSetThreadSink).
thread_local hcLogSink t_logSink = nullptr;
thread_local void *t_logSinkUser = nullptr;

void log_line(const char *key, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void log_line(const char *key, const char *fmt, ...)
{
    char small[512];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        hc_LogAppend(key, small);
        return;
    }
    /* A long line: without memory for it the line is skipped, as logging
     * never fails visibly. */
    char *big = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
    if (!big) return;
    va_start(args, fmt);
    vsnprintf(big, static_cast<size_t>(n) + 1, fmt, args);
    va_end(args);
    hc_LogAppend(key, big);
    free(big);
}

void log_timing(const char *what, const char *operation, const char *detail)
{
    char when[20];
    hc_LogTimeText(when);
    char seconds[64];
    snprintf(seconds, sizeof seconds, "%12.3f", hc_LogClockSeconds());
    log_line(HC_KEY_TIME_LOG, "%.19s\t%s\t%s for\t%s\t%s\n", when, what, operation ? operation : "",
             detail ? detail : "", seconds);
}

} // namespace

void hc_LogSetClock(hcLogTimeSource timeSource, hcLogClockSource clockSource)
{
    log_time = timeSource ? timeSource : log_system_time;
    log_clock = clockSource ? clockSource : log_system_clock;
}

void hc_LogTimeText(char out[20])
{
    char text[64];
    log_asctime(text);
    snprintf(out, 20, "%.19s", text);
}

void hc_LogStampText(char out[16])
{
    char text[64];
    log_asctime(text);
    snprintf(out, 16, "%.15s", text + 4);
}

double hc_LogClockSeconds(void) { return log_clock(); }

namespace {

// The threads' lines go one at a time, so that a log is renamed once.
std::mutex log_lock;

// The limit of a log's size: a whole number of bytes, at least the least.
long log_sizeLimit()
{
    char text[32] = "";
    profile_GetString(HC_PROFILE_SECTION, HC_KEY_LOG_SIZE_LIMIT, "", text, sizeof text);
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value <= 0)
        return HC_LOG_SIZE_LIMIT_DEFAULT;
    return value < HC_LOG_SIZE_LIMIT_LEAST ? HC_LOG_SIZE_LIMIT_LEAST : value;
}

int log_open(const char *path, int flags)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void hc_LogSetGate(hcLogGate gate, void *user)
{
    t_logGate = gate;
    t_logGateUser = gate ? user : nullptr;
}

void hc_LogAppend(const char *key, const char *line)
{
    if (t_logGate && key && line && !t_logGate(t_logGateUser, key, line)) return;
    char path[4096];
    profile_GetString(HC_PROFILE_SECTION, key, "", path, sizeof path);
    if (path[0] == '\0' || !line) return;
    // An error line about a client names it first.
    char peer[80] = "";
    if (t_logPeer[0] && strcmp(key, HC_KEY_ERROR_LOG) == 0)
        snprintf(peer, sizeof peer, "[%s] ", t_logPeer);
    if (t_logSink) {
        std::string whole;
        const char *out = line;
        if (peer[0]) {
            whole = std::string(peer) + line;
            out = whole.c_str();
        }
        t_logSink(t_logSinkUser, key, out);
        return;
    }
    iovec parts[2] = {{peer, strlen(peer)}, {const_cast<char *>(line), strlen(line)}};
    const long long length = static_cast<long long>(parts[0].iov_len + parts[1].iov_len);
    const long limit = log_sizeLimit();
    std::lock_guard<std::mutex> hold(log_lock);
    /* Other processes (the workbench, hcxfer, the server) may share the log:
     * each line is written under an exclusive lock on the file, and the size
     * is looked at under it. A file renamed away while its lock was awaited
     * is left for the one now at the path, which is opened again (created
     * when missing). */
    int fd = -1;
    for (int attempt = 0; attempt < 64; ++attempt) {
        fd = log_open(path, 0);
        if (fd < 0) return;
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st, atPath;
        if (fstat(fd, &st) != 0) {
            close(fd);
            return;
        }
        if (lstat(path, &atPath) != 0 || atPath.st_dev != st.st_dev || atPath.st_ino != st.st_ino) {
            close(fd);
            fd = -1;
            continue;
        }
        if (st.st_size == 0 || st.st_size + length <= limit) break;
        char older[sizeof path + 2];
        snprintf(older, sizeof older, "%s.1", path);
        const bool renamed = rename(path, older) == 0;
        close(fd);
        fd = -1;
        if (!renamed) return;
    }
    if (fd < 0) return;
    ssize_t written = writev(fd, parts, 2);
    (void)written;
    close(fd);
}

void hc_StartTiming(const char *operation, const char *detail) { log_timing("START", operation, detail); }

void hc_EndTiming(const char *operation, const char *detail) { log_timing("END", operation, detail); }

void hc_LogSetThreadSink(hcLogSink sink, void *user)
{
    t_logSink = sink;
    t_logSinkUser = sink ? user : nullptr;
}

void hc_LogSetPeer(const char *peer) { snprintf(t_logPeer, sizeof t_logPeer, "%s", peer ? peer : ""); }

void hc_BxLog(const char *message)
{
    char when[20];
    hc_LogTimeText(when);
    log_line(HC_KEY_BX_LOG, "%.19s\t%d\t%s%s%s%s\n", when, static_cast<int>(getpid()), t_logPeer[0] ? "[" : "",
             t_logPeer, t_logPeer[0] ? "] " : "", message ? message : "");
}
