/* hcerror.h - the core module's process-wide error record.
 *
 * The record keeps the first failure since the last reset: its code, the
 * call id of the function that recorded it, the call id of the first caller
 * that passed it on, a detail number and, for some codes, a text. Call ids
 * are (module << 8) | function. Every change is also written to the error
 * log (hclog.h).
 *
 * How errors travel in the core module (and in the learning module, which
 * shares this record): a function that can fail returns a short,
 * 0 (or the small positive value it documents) on success and -1 on
 * failure. Where the failure starts, the function records it with
 * hc_SetErrorCode (code, its own call id, the failing step); a caller that
 * only passes a -1 on calls hc_SetErrorCall with its call id, so that the
 * record names the first caller too. The record keeps the first failure
 * until hc_ResetError, whatever follows; the caller at the top reads it
 * (hc_GetErrCode, hc_hmGetErrorInfo). Nothing is shown or thrown: an
 * allocation failure is caught where it happens and recorded as code 2,
 * and a corrupt file is code 56 with a text saying what is wrong.
 */
#ifndef HCERROR_H
#define HCERROR_H

#include <stdint.h>

/* Error record; also the layout of a caller's copy (268 bytes). */
#define HC_ERRORINFO_SIZE 268
#define HC_ERROR_TEXT_MAX 254
struct ErrorInfo {
    int16_t size;     /* caller sets 268 before asking for a copy */
    int16_t code;     /* first failure since the last reset, 0 when none */
    int16_t callId;   /* function that recorded code */
    int16_t callerId; /* first caller that passed the failure on */
    int32_t detail;   /* failing step within the function */
    char text[256];   /* NUL-terminated, at most 254 characters */
};
static_assert(sizeof(ErrorInfo) == HC_ERRORINFO_SIZE, "ErrorInfo layout");

/* Modules of the core module's call ids. */
#define HC_MOD_STORE 0x20
#define HC_MOD_ACCESSOR 0x21
#define HC_MOD_MODEL 0x22
#define HC_MOD_LABEL 0x23
#define HC_MOD_INDEX 0x24
#define HC_MOD_MEM 0x25
#define HC_MOD_FILE 0x26
#define HC_MOD_LOOKUP 0x27
#define HC_MOD_ERROR 0x29
#define HC_MOD_CONVERT 0x37
#define HC_MOD_SOCKET 0x4C
#define HC_CALL_ID(module, function) (((module) << 8) | (function))

/* Error codes of the core module. */
#define HC_ERR_NO_MEMORY 2
#define HC_ERR_SYSTEM 3
#define HC_ERR_CANNOT_CREATE 5
#define HC_ERR_OPEN 6
#define HC_ERR_CLOSE 7
#define HC_ERR_READ 9
#define HC_ERR_WRITE 10
#define HC_ERR_SEEK 11
#define HC_ERR_NOT_FOUND 12
#define HC_ERR_NULL_ARG 16
#define HC_ERR_ALLOC 18
#define HC_ERR_AGENT_FREE 20
#define HC_ERR_CACHE_SLOT 30
#define HC_ERR_CACHE_PINNED 31
#define HC_ERR_SIGNATURE 32
#define HC_ERR_FILE_KIND 41
#define HC_ERR_VERSION 42
#define HC_ERR_RECORD_SIZE 43
#define HC_ERR_TEXT 56
#define HC_ERR_RANGE 67
#define HC_ERR_NO_LIST_ENTRY 71
#define HC_ERR_EMPTY_NAME 72
#define HC_ERR_AGENT_FETCH 73
#define HC_ERR_UNKNOWN_NAME 75
#define HC_ERR_LABEL_WRITE 79
#define HC_ERR_PATH_TOO_LONG 83
#define HC_ERR_STORE_FULL 90
#define HC_ERR_SEEK_ORIGIN 95
#define HC_ERR_BUFFER_SMALL 103
#define HC_ERR_LOCK 109

#define HC_ID_GET_ERROR_INFO 0x2901

/* Records a failure unless one is held already (code 0 clears the record).
 * The text is kept only for code 56. Logs the line; returns 0. reserved is
 * 0; model is the model handle or null and is not used. */
short hc_SetErrorCode(long reserved, const void *model, long code, long callId, long detail,
                      const char *text);
/* Overwrites the record whatever it holds; keeps text when given; logs. */
short hc_SetError(long code, long callId, long detail, const char *text);
/* Logs a call line; the first caller that passes a failure on is kept. */
short hc_SetErrorCall(long reserved, const void *model, long callId);
/* Clears the record; 0. */
short hc_ResetError(void);
/* The record's call id and code; -1 when an out pointer is null. */
short hc_GetErrCode(int16_t *callId, int16_t *code);
/* Copies the record into copy, whose size must be 268; -1 (with code 16 or
 * 43 recorded) otherwise. */
short hc_hmGetErrorInfo(ErrorInfo *copy);
/* Writes one error line to the error log and leaves the record alone. */
short hc_LogErrorCode(long reserved, const void *model, long code, long callId, long detail,
                      const char *text);

#endif
