// qz_ctx: the engine context of one engine instance and the services that
// every part of the engine uses through it: the error stack (cancellation is
// EINTR on the stack), host callbacks, numbered engine messages, requests to
// the host, deferred output queues and the per-node client data blocks.
//
// Every service takes the context first and does nothing when it is NULL.
// Inside the engine a failure is pushed as a run-time error number (errno
// value); the public interface turns it into an engine code (qz_err.h).
#pragma once

#include <cstdarg>
#include <cstddef>

#include "kthread.h"

// Size of the error stack.
enum { QZ_ERR_STACK_MAX = 20 };

// Size of the buffer into which status, message and print texts are
// formatted (longer texts are cut).
enum { QZ_MSG_BUF = 1024 };

// Host callbacks. Each gets the instance handle first.
typedef void (*qz_yield_cb)(int inst);
typedef void (*qz_text_cb)(int inst, const char *text);       // status and message
typedef int (*qz_request_cb)(int inst, int code, void *data);
typedef void (*qz_note_cb)(int inst, int code, void *data);   // deferred notification
// Per-node client data: the initialiser returns nonzero on success.
typedef int (*qz_node_init_cb)(void *block);
typedef void (*qz_node_free_cb)(void *block);
// Message-text function: engine message number -> printf format or NULL.
typedef const char *(*qz_message_text_fn)(int number);

struct qzd;
struct qz_map;
struct import_ops;
struct qz_text_entry;
struct qz_note_entry;

struct qz_ctx {
    int handle; // the instance's own handle, first argument of every callback

    // Error stack of errno values, oldest first.
    int nerrors;
    int errors[QZ_ERR_STACK_MAX];

    // partition count, from the engine-wide default; also the threads of
    // the engine's shared jobs (counting, split search, growth): 0 one per
    // processor (see qz_worker_count), 1 one (results are the same)
    int partitions;

    // Per-node client data.
    long client_size;
    qz_node_init_cb client_init;
    qz_node_free_cb client_free;

    // An open outside source (reading another source onto a data set).
    int *src_map;                 // source field -> data-set field, -1 none
    void *src_fields;             // the source's field list (a row record)
    const struct import_ops *src_ops;
    struct qzd *src_data;
    void *src_driver;             // the driver's context
    long src_count;               // the source's record count, 0 unknown

    // A group listing in progress.
    struct qzd *grp_data;
    struct qz_map *grp_map;
    int grp_field;
    alignas(8) unsigned char grp_value[16]; // one qz_value
    char *grp_label;              // cached label text, owned by the context

    // Host callbacks.
    qz_yield_cb yield;
    qz_message_text_fn message_text;
    qz_text_cb status;
    qz_text_cb message;
    qz_note_cb notify;
    qz_request_cb request;

    // Deferred output, drained at the start of every split search.
    struct qz_text_entry *text_queue;
    struct qz_note_entry *note_queue;

    void *user_data;
    int progress; // 0: progress reports off
};

// Engine-wide default partition count (0: partitioned work runs inline).
extern int qz_default_partitions;
// Engine-wide limit on the threads of a shared job of a context whose
// partition count is 0: 0 none; set by qz_engine_locks from a positive
// thread count. Without it the environment variable QZ_THREADS, when a
// positive number, lowers the count (QZ_THREADS=1 for profiles that repeat).
extern int qz_thread_limit;
// The threads a shared job of a context with partition count 0 uses: the
// processors this process may run on, lowered by the limit above; at
// least 1.
int qz_worker_count(void);

// A new zeroed context (partition count from the default) or NULL.
qz_ctx *qz_ctx_create(void);
// Frees the context, its cached label text and its queues.
void qz_ctx_free(qz_ctx *ctx);
void qz_ctx_set_message_text(qz_ctx *ctx, qz_message_text_fn fn);

// Calls the yield callback under the message lock taken with try-lock:
// skipped while another callback runs.
void qz_ctx_yield(qz_ctx *ctx);
// Formats engine message number into a QZ_MSG_BUF buffer and hands it to the
// status callback under the message lock taken with try-lock (skipped while
// another callback runs, or when there is no status callback).
void qz_ctx_status(qz_ctx *ctx, int number, ...);
void qz_ctx_vstatus(qz_ctx *ctx, int number, va_list args);
// The same into the message callback, with a blocking lock: always delivered.
void qz_ctx_message(qz_ctx *ctx, int number, ...);
void qz_ctx_vmessage(qz_ctx *ctx, int number, va_list args);
// The format of an engine message: "" without a context or function,
// "Unknown message" when the function has none.
const char *qz_ctx_message_text(const qz_ctx *ctx, int number);
// The request callback's result (0 when there is none). The callback runs
// under the message lock, so yield and status are not re-entered from it.
int qz_ctx_request(qz_ctx *ctx, int code, void *data);

// A record with a print callback of its own (qz_ctx_print).
typedef void (*qz_print_cb)(void *record, int code, const char *text);
struct qz_print_target {
    qz_print_cb print;
};
// Formats into a QZ_MSG_BUF buffer and passes (record, code, text) to the
// record's callback under the message lock; nothing when either is missing.
void qz_ctx_print(qz_print_target *record, int code, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Error stack. Values <= 0 are never pushed; a full stack (QZ_ERR_STACK_MAX
// values) drops further values.
void qz_ctx_push_error(qz_ctx *ctx, int err);
int qz_ctx_pop_error(qz_ctx *ctx);          // top value removed; -1 when empty
void qz_ctx_clear_errors(qz_ctx *ctx);
int qz_ctx_last_error(const qz_ctx *ctx);   // top value, 0 when empty
int qz_ctx_has_error(const qz_ctx *ctx, int err);
const char *qz_ctx_error_text(const qz_ctx *ctx); // run-time text of the top value

// Deferred output: queue a text (copied) or a (code, data) notification;
// the flushes pass every queued entry, oldest first, to the message and the
// deferred-notification callback respectively and empty the queues.
int qz_ctx_queue_message(qz_ctx *ctx, const char *text);
int qz_ctx_queue_note(qz_ctx *ctx, int code, void *data);
void qz_ctx_flush_messages(qz_ctx *ctx);
void qz_ctx_flush_notes(qz_ctx *ctx);

// 1 when the printf conversions of format are, in order, those of
// signature: 'd' int (d i u x X o c), 'l' long (the same with l), 'f' double
// (f e E g G), 's' text; "%%" is no conversion. Anything else (%n, %p, '*'
// widths, positional arguments) never matches. Texts from catalogues are
// used as formats only when they match what the caller passes.
int qz_format_matches(const char *format, const char *signature);

// Per-node client data. *block and *size are the node's block pointer and
// size; a negative size marks a block lent by the host (returned as it is,
// never initialised, resized or freed). Otherwise a block at least as large
// as the instance's client size is returned; with a client size of 0 (or no
// context) NULL; else a zeroed block of the client size is made, passed to
// the initialiser (a zero result frees it and gives NULL), the old block's
// bytes copied into it, the old block freed, and the node keeps the new one.
void *qz_ctx_client_data(qz_ctx *ctx, void **block, long *size);
// Releases a node's owned block through the finaliser; a lent block is only
// forgotten. *block and *size are cleared.
void qz_ctx_client_data_free(qz_ctx *ctx, void **block, long *size);

// The engine's locks: one mutex attribute and four locks.
extern kthread_mutex_t qz_lock_errors;
extern kthread_mutex_t qz_lock_sort1;
extern kthread_mutex_t qz_lock_sort2;
extern kthread_mutex_t qz_lock_message;
