/* hcerror.cpp - owns the process-wide error record (first failure since the
 * last reset wins) and the format of the error-log lines.
 */
#include "hcerror.h"
#include "hcguard.h"

#include "hclog.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace {

// Keeps one failure record for the whole process and appends a log line for each report.
// hc_SetErrorCode stores a failure only while the held code is 0, whereas hc_SetError replaces
// whatever is held. hc_SetErrorCall then adds the calling function's id, and the two getters read
// the record until hc_ResetError clears it. One mutex guards the record; the failure lines are
// written after it is released.
ErrorInfo error_record; /* zero at load; its size field stays 0 */
std::mutex error_lock;

// Callers must already hold error_lock. Longer text is cut to HC_ERROR_TEXT_MAX characters and
// still terminated.
void error_keep_text(const char *text)
{
    if (text)
        snprintf(error_record.text, HC_ERROR_TEXT_MAX + 1, "%s", text);
    else
        error_record.text[0] = '\0';
}

/* Error-log line of a failure (code not 0) or of an information line. The
 * two code-0 forms differ only in where the colon stands. */
void error_log_line(long code, long callId, long detail, const char *text, bool fromSetError)
{
    char line[1024];
    int pid = static_cast<int>(getpid());
    unsigned id = static_cast<unsigned>(callId);
    int n;
    if (code != 0) {
        n = snprintf(line, sizeof line, "PID:%d\terror : %ld\t(%.4X:%ld) ", pid, code, id, detail);
    } else {
        char stamp[16];
        hc_LogStampText(stamp);
        n = snprintf(line, sizeof line,
                     fromSetError ? " PID:%d\t(%s):\t%.4X\t%ld" : " PID:%d\t(%s)\t:%.4X\t%ld", pid,
                     stamp, id, detail);
    }
    if (n < 0) return;
    // snprintf returns the length it wanted, not what it stored. A result of 1024 or more is
    // clamped to 1023, so the next call still has one byte for the terminator and never a wrapped
    // size.
    size_t used = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    snprintf(line + used, sizeof line - used, "\t%.*s\n", HC_ERROR_TEXT_MAX * 2, text ? text : "");
    hc_LogAppend(HC_KEY_ERROR_LOG, line);
}

} // namespace

short hc_SetErrorCode(long reserved, const void *model, long code, long callId, long detail,
                      const char *text)
{
    (void)reserved;
    (void)model;
    {
        std::lock_guard<std::mutex> guard(error_lock);
        if (code == 0) {
            error_record.code = 0;
            error_record.callId = 0;
            error_record.callerId = 0;
            error_record.detail = 0;
        } else if (error_record.code == 0) {
            // The record narrows code and call id to 16 bits: 0x2401 is kept as 9217, while an id
            // from 0x8000 up would turn negative. The log line gets the full values.
            error_record.code = static_cast<int16_t>(code);
            error_record.callId = static_cast<int16_t>(callId);
            error_record.detail = static_cast<int32_t>(detail);
            error_record.callerId = 0;
        }
        error_keep_text(error_record.code == HC_ERR_TEXT ? text : nullptr);
    }
    // Logged even when an earlier failure kept its place in the record, so the log shows the later
    // ones too.
    error_log_line(code, callId, detail, text, false);
    return 0;
}

short hc_SetError(long code, long callId, long detail, const char *text)
{
    {
        std::lock_guard<std::mutex> guard(error_lock);
        error_record.code = static_cast<int16_t>(code);
        error_record.callId = static_cast<int16_t>(callId);
        error_record.detail = static_cast<int32_t>(detail);
        error_record.callerId = 0;
        error_keep_text(text);
    }
    error_log_line(code, callId, detail, text, true);
    return 0;
}

short hc_SetErrorCall(long reserved, const void *model, long callId)
{
    (void)reserved;
    (void)model;
    char line[64];
    snprintf(line, sizeof line, " PID:%d ->call %.4X\n", static_cast<int>(getpid()),
             static_cast<unsigned>(callId));
    hc_LogAppend(HC_KEY_ERROR_LOG, line);
    std::lock_guard<std::mutex> guard(error_lock);
    // The first caller reported after a failure stays; storing a new failure sets this back to 0.
    if (error_record.callerId == 0) error_record.callerId = static_cast<int16_t>(callId);
    return 0;
}

short hc_ResetError(void)
{
    std::lock_guard<std::mutex> guard(error_lock);
    int16_t keep = error_record.size;
    memset(&error_record, 0, sizeof error_record);
    error_record.size = keep;
    return 0;
}

short hc_GetErrCode(int16_t *callId, int16_t *code)
{
    // Returns -1 without recording anything, so asking for the error cannot change it.
    if (!callId || !code) return -1;
    std::lock_guard<std::mutex> guard(error_lock);
    *callId = error_record.callId;
    *code = error_record.code;
    return 0;
}

short hc_hmGetErrorInfo(ErrorInfo *copy)
{
    if (!copy) {
        hc_SetError(HC_ERR_NULL_ARG, HC_ID_GET_ERROR_INFO, 1, nullptr);
        return -1;
    }
    // The caller must set size before each call, because the copy below overwrites it with the
    // record's 0.
    if (copy->size != HC_ERRORINFO_SIZE) {
        hc_SetError(HC_ERR_RECORD_SIZE, HC_ID_GET_ERROR_INFO, 1, nullptr);
        return -1;
    }
    // Taken only after the checks: hc_SetError locks the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(error_lock);
    memcpy(copy, &error_record, sizeof error_record);
    return 0;
}

// Writes the log line only; the record stays as it was.
short hc_LogErrorCode(long reserved, const void *model, long code, long callId, long detail,
                      const char *text)
{
    (void)reserved;
    (void)model;
    error_log_line(code, callId, detail, text, false);
    return 0;
}

// Returns -1 so a caller can pass the result straight on; an earlier failure keeps its place in
// the record.
short hc_NoMemory(long callId, long detail)
{
    hc_SetErrorCode(0, nullptr, HC_ERR_NO_MEMORY, callId, detail, nullptr);
    return -1;
}
