/* hclog.h - the core module's three append-only text logs.
 *
 * Each log is switched on by a path in the user profile, section "Halcyra":
 * "Log File" (error lines, written through hcerror.h), "TimeLog" (timing
 * lines of jobs) and "BXLog" (communication lines). The path is read for
 * every line; an empty path writes nothing; each line is appended by opening
 * and closing the file, and a file that cannot be opened is skipped. A log
 * is created readable by its owner only (0600), never through a link. A
 * line that would take a log past "LogSizeLimit" bytes (default
 * HC_LOG_SIZE_LIMIT_DEFAULT, at least HC_LOG_SIZE_LIMIT_LEAST) first
 * renames it to "<path>.1", replacing an older one, and starts it afresh;
 * where it cannot be renamed, the line is dropped. So a log takes at most
 * twice the limit, plus one line (a line longer than the limit goes alone
 * into a fresh log). Processes sharing a log write each line under a lock
 * on the file, so they rename it once and lose no line to each other.
 */
#ifndef HCLOG_H
#define HCLOG_H

#include <time.h>

#define HC_PROFILE_SECTION "Halcyra"
#define HC_KEY_ERROR_LOG "Log File"
#define HC_KEY_TIME_LOG "TimeLog"
#define HC_KEY_BX_LOG "BXLog"
#define HC_KEY_SOCKET_TIMEOUT "SocketTimeout"
#define HC_KEY_LOG_SIZE_LIMIT "LogSizeLimit"
#define HC_LOG_SIZE_LIMIT_DEFAULT 10485760L
#define HC_LOG_SIZE_LIMIT_LEAST 4096L

/* Writes "START" and "END" lines for an operation to the timing log. */
void hc_StartTiming(const char *operation, const char *detail);
void hc_EndTiming(const char *operation, const char *detail);
/* Writes one line to the communication log. */
void hc_BxLog(const char *message);
/* The peer (for instance "127.0.0.1:40312") the calling thread serves, or
 * null: while set, every communication and error line the thread writes
 * names it. */
void hc_LogSetPeer(const char *peer);

/* A gate the calling thread's lines pass before they are written (every
 * log): gate(user, key, line) is given the log's key and the finished line
 * (without the peer an error line is prefixed with) and returns non-zero to
 * write it, 0 to leave it out; a gate that keeps lines writes them later
 * with hc_LogAppend once it is taken off. Null takes it off. */
typedef int (*hcLogGate)(void *user, const char *key, const char *line);
void hc_LogSetGate(hcLogGate gate, void *user);

/* Appends one finished line to the log named by key; nothing when the key
 * is empty or the file cannot be opened. */
void hc_LogAppend(const char *key, const char *line);

/* Where the calling thread's finished lines go instead of their files: a
 * thread that may not open its logs (one fenced in by the kernel) hands
 * each line, with its key and whole, to a thread that may, which appends it
 * with hc_LogAppend. Null sink: the thread writes its lines itself. */
typedef void (*hcLogSink)(void *user, const char *key, const char *line);
void hc_LogSetThreadSink(hcLogSink sink, void *user);

/* Where log lines take the wall-clock time and the processor clock (in
 * seconds) from. Null restores the system's; a test or a replaying host sets
 * fixed sources to get reproducible lines. */
typedef time_t (*hcLogTimeSource)(void);
typedef double (*hcLogClockSource)(void);
void hc_LogSetClock(hcLogTimeSource timeSource, hcLogClockSource clockSource);

/* The time texts of a log line: "Www Mmm dd hh:mm:ss" (19 characters) and
 * "Mmm dd hh:mm:ss" (15 characters), of the log's current time. */
void hc_LogTimeText(char out[20]);
void hc_LogStampText(char out[16]);
double hc_LogClockSeconds(void);

#endif
