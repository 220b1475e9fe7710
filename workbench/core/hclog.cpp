/* hclog.cpp - owns the three text logs (error, timing, communication): where
 * their paths come from, the time texts of their lines and the appending of
 * a finished line. The error lines themselves are formatted by hcerror.cpp.
 */
#include "hclog.h"

#include "profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>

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

void hc_LogAppend(const char *key, const char *line)
{
    char path[4096];
    profile_GetString(HC_PROFILE_SECTION, key, "", path, sizeof path);
    if (path[0] == '\0') return;
    FILE *fp = fopen(path, "a");
    if (!fp) return;
    // An error line about a client names it first.
    if (t_logPeer[0] && strcmp(key, HC_KEY_ERROR_LOG) == 0)
        fprintf(fp, "[%s] ", t_logPeer);
    fputs(line, fp);
    fclose(fp);
}

void hc_StartTiming(const char *operation, const char *detail) { log_timing("START", operation, detail); }

void hc_EndTiming(const char *operation, const char *detail) { log_timing("END", operation, detail); }

void hc_LogSetPeer(const char *peer) { snprintf(t_logPeer, sizeof t_logPeer, "%s", peer ? peer : ""); }

void hc_BxLog(const char *message)
{
    char when[20];
    hc_LogTimeText(when);
    log_line(HC_KEY_BX_LOG, "%.19s\t%d\t%s%s%s%s\n", when, static_cast<int>(getpid()), t_logPeer[0] ? "[" : "",
             t_logPeer, t_logPeer[0] ? "] " : "", message ? message : "");
}
