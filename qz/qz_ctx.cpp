// qz_ctx: the engine context of an instance and its services (see
// qz_ctx.h): error stack, host callbacks under the message lock, engine
// messages, deferred output queues, per-node client data and the thread
// count of the engine's shared jobs. Owns the
// context, its cached label text and its queue entries; never the host's
// callbacks, user data or lent client blocks.
#include "qz_ctx.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qz_err.h"

#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

// Copied into a context when it is created, so a later change here does not reach existing
// contexts.
int qz_default_partitions = 0;
// A positive value takes precedence over QZ_THREADS. It is read again at each qz_worker_count
// call, so it can change while the program runs.
int qz_thread_limit = 0;

// The locks are global, so contexts share them. This one covers pushing, popping, clearing and
// searching the error stacks.
kthread_mutex_t qz_lock_errors = {0};
kthread_mutex_t qz_lock_sort1 = {0};
kthread_mutex_t qz_lock_sort2 = {0};
// Held while the host's yield, status, message, request, notify and print callbacks run, so no two
// of them overlap, even for different contexts.
kthread_mutex_t qz_lock_message = {0};

// A queued message; the entry owns its copy of the text.
struct qz_text_entry {
    qz_text_entry *next;
    char *text;
};

// A queued notification. The data pointer is borrowed: it is handed to the host but not freed
// here.
struct qz_note_entry {
    qz_note_entry *next;
    int code;
    void *data;
};

// The processors the process may run on (at least 1).
static int qz_processor_count()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can be smaller than the machine, for example under taskset. If the call
    // fails, the hardware count below is used.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// The limit from QZ_THREADS: a positive number, else 0 (none).
static int qz_env_thread_limit()
{
    const char *text = std::getenv("QZ_THREADS");
    if (!text || !*text)
        return 0;
    char *end = nullptr;
    // strtol reports overflow through errno, which must be cleared first to tell a new error from
    // an old one.
    errno = 0;
    long n = std::strtol(text, &end, 10);
    // The whole text must be a number from 1 to 4096: "8" gives 8, while "8x" and "5000" both give
    // 0, not a clamped value.
    return errno == 0 && *end == '\0' && n > 0 && n <= 4096 ? static_cast<int>(n) : 0;
}

// Processors and environment are read once, on the first call. With 8 processors and QZ_THREADS=4,
// a qz_thread_limit of 0 gives 4, 6 gives 6, and 16 gives 8, because a limit can only lower the
// processor count.
int qz_worker_count(void)
{
    static const int processors = qz_processor_count();
    static const int env_limit = qz_env_thread_limit();
    int limit = qz_thread_limit > 0 ? qz_thread_limit : env_limit;
    return limit > 0 && limit < processors ? limit : processors;
}

qz_ctx *qz_ctx_create(void)
{
    // Zeroed memory means empty queues, an empty error stack and no callbacks; the services below
    // check for a missing callback before using it.
    qz_ctx *ctx = static_cast<qz_ctx *>(std::calloc(1, sizeof(qz_ctx)));
    if (!ctx)
        return nullptr;
    ctx->handle = -1;
    ctx->partitions = qz_default_partitions;
    return ctx;
}

// Discards entries without delivering them.
static void qz_ctx_drop_queues(qz_ctx *ctx)
{
    while (qz_text_entry *e = ctx->text_queue) {
        ctx->text_queue = e->next;
        std::free(e->text);
        std::free(e);
    }
    while (qz_note_entry *e = ctx->note_queue) {
        ctx->note_queue = e->next;
        std::free(e);
    }
}

// Undelivered messages and notes are lost, so flush first if the host should see them. Client
// blocks must be released through qz_ctx_client_data_free before this, since that needs the
// context's client_free.
void qz_ctx_free(qz_ctx *ctx)
{
    if (!ctx)
        return;
    qz_ctx_drop_queues(ctx);
    std::free(ctx->grp_label);
    std::free(ctx);
}

void qz_ctx_set_message_text(qz_ctx *ctx, qz_message_text_fn fn)
{
    if (ctx)
        ctx->message_text = fn;
}

void qz_ctx_yield(qz_ctx *ctx)
{
    if (!ctx || !ctx->yield)
        return;
    // If another callback is running, this yield is skipped rather than delayed, so a worker does
    // not stall here.
    if (kthread_mutex_trylock(&qz_lock_message) != KTHREAD_OK)
        return;
    ctx->yield(ctx->handle);
    kthread_mutex_unlock(&qz_lock_message);
}

// Does not return null: the text is empty without a callback, and a fixed text stands in when the
// callback knows no such number.
const char *qz_ctx_message_text(const qz_ctx *ctx, int number)
{
    if (!ctx || !ctx->message_text)
        return "";
    const char *text = ctx->message_text(number);
    return text ? text : "Unknown message";
}

// Arguments of the engine messages (qz_format_matches signatures); messages
// not listed take none.
static const char *qz_message_signature(int number)
{
    // One letter per argument, in the order the callers pass them, using the classes of
    // qz_conversion_class. If a caller's arguments change, its entry must change too. For example,
    // "dsd" accepts "%d in %s, limit %d" but refuses "%ld" in the first place.
    switch (number) {
    case 0: return "ll";   // records in the training sample, records held out
    case 1: return "l";    // records written
    case 4: return "s";    // predictor name
    case 5: return "l";    // records read so far
    case 6: return "s";    // field name
    case 7: return "l";    // records written
    case 8: return "l";    // records written so far
    case 9: return "ll";   // records sampled, records wanted
    case 10: return "l";   // records used so far
    case 12: return "s";   // outside field missing from the data set
    case 15: return "l";   // records written
    case 16: return "ll";  // records written, records expected
    case 17: return "d";   // percentage
    case 18: return "dsd"; // categories, field name, limit
    case 21: return "dsls"; // token, title, processor seconds, date text
    case 22: return "dlf"; // token, elapsed seconds, processor seconds
    default: return "";
    }
}

// Formats engine message number into buf; a text whose conversions do not
// match the message's arguments is passed on unformatted.
static void qz_ctx_format(const qz_ctx *ctx, char *buf, size_t size, int number, va_list args)
{
    // The text comes from a host callback, and vsnprintf with conversions that differ from the
    // arguments is undefined behaviour. On a mismatch the text is printed through "%s", so its
    // percent signs appear literally.
    const char *format = qz_ctx_message_text(ctx, number);
    if (qz_format_matches(format, qz_message_signature(number)))
        std::vsnprintf(buf, size, format, args);
    else
        std::snprintf(buf, size, "%s", format);
}

void qz_ctx_vstatus(qz_ctx *ctx, int number, va_list args)
{
    if (!ctx || !ctx->status)
        return;
    // Status is transient: when the message lock is busy the text is dropped, unlike in
    // qz_ctx_vmessage, which waits.
    if (kthread_mutex_trylock(&qz_lock_message) != KTHREAD_OK)
        return;
    char buf[QZ_MSG_BUF];
    qz_ctx_format(ctx, buf, sizeof buf, number, args);
    ctx->status(ctx->handle, buf);
    kthread_mutex_unlock(&qz_lock_message);
}

// Arguments must have exactly the types of the message's signature; a count with class 'l' must be
// passed as a long, not an int.
void qz_ctx_status(qz_ctx *ctx, int number, ...)
{
    va_list args;
    va_start(args, number);
    qz_ctx_vstatus(ctx, number, args);
    va_end(args);
}

void qz_ctx_vmessage(qz_ctx *ctx, int number, va_list args)
{
    if (!ctx || !ctx->message)
        return;
    if (kthread_mutex_lock(&qz_lock_message) != KTHREAD_OK)
        return;
    char buf[QZ_MSG_BUF];
    qz_ctx_format(ctx, buf, sizeof buf, number, args);
    ctx->message(ctx->handle, buf);
    kthread_mutex_unlock(&qz_lock_message);
}

void qz_ctx_message(qz_ctx *ctx, int number, ...)
{
    va_list args;
    va_start(args, number);
    qz_ctx_vmessage(ctx, number, args);
    va_end(args);
}

int qz_ctx_request(qz_ctx *ctx, int code, void *data)
{
    if (!ctx || !ctx->request)
        return 0;
    // The lock is held until the host answers. Meanwhile status and yield calls on other threads
    // are skipped and messages wait.
    kthread_mutex_lock(&qz_lock_message);
    int result = ctx->request(ctx->handle, code, data);
    kthread_mutex_unlock(&qz_lock_message);
    return result;
}

void qz_ctx_print(qz_print_target *record, int code, const char *format, ...)
{
    if (!record || !record->print || !format)
        return;
    char buf[QZ_MSG_BUF];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // Formatting uses only the local buffer, so the lock is taken just for the callback.
    if (kthread_mutex_lock(&qz_lock_message) != KTHREAD_OK)
        return;
    record->print(record, code, buf);
    kthread_mutex_unlock(&qz_lock_message);
}

void qz_ctx_push_error(qz_ctx *ctx, int err)
{
    // Only positive codes are stored, which leaves 0 and -1 free to mean "no error" in the
    // functions that read the stack.
    if (!ctx || err <= 0)
        return;
    if (kthread_mutex_lock(&qz_lock_errors) != KTHREAD_OK)
        return;
    // When the stack is full the new code is dropped, so the earliest errors are kept.
    if (ctx->nerrors < QZ_ERR_STACK_MAX)
        ctx->errors[ctx->nerrors++] = err;
    kthread_mutex_unlock(&qz_lock_errors);
}

// Returns -1 for an empty stack, whereas qz_ctx_last_error, which leaves the entry in place,
// returns 0.
int qz_ctx_pop_error(qz_ctx *ctx)
{
    if (!ctx || kthread_mutex_lock(&qz_lock_errors) != KTHREAD_OK)
        return -1;
    int err = ctx->nerrors > 0 ? ctx->errors[--ctx->nerrors] : -1;
    kthread_mutex_unlock(&qz_lock_errors);
    return err;
}

void qz_ctx_clear_errors(qz_ctx *ctx)
{
    if (!ctx || kthread_mutex_lock(&qz_lock_errors) != KTHREAD_OK)
        return;
    ctx->nerrors = 0;
    kthread_mutex_unlock(&qz_lock_errors);
}

int qz_ctx_last_error(const qz_ctx *ctx)
{
    if (!ctx || kthread_mutex_lock(&qz_lock_errors) != KTHREAD_OK)
        return 0;
    int err = ctx->nerrors > 0 ? ctx->errors[ctx->nerrors - 1] : 0;
    kthread_mutex_unlock(&qz_lock_errors);
    return err;
}

int qz_ctx_has_error(const qz_ctx *ctx, int err)
{
    if (!ctx || kthread_mutex_lock(&qz_lock_errors) != KTHREAD_OK)
        return 0;
    int found = 0;
    for (int i = 0; i < ctx->nerrors && !found; ++i)
        found = ctx->errors[i] == err;
    kthread_mutex_unlock(&qz_lock_errors);
    return found;
}

const char *qz_ctx_error_text(const qz_ctx *ctx)
{
    return std::strerror(qz_ctx_last_error(ctx));
}

// Stores a copy, so the caller may reuse its text at once. No lock is taken: calls that touch one
// context's queues must not run concurrently.
int qz_ctx_queue_message(qz_ctx *ctx, const char *text)
{
    if (!ctx || !text)
        return -1;
    qz_text_entry *e = static_cast<qz_text_entry *>(std::calloc(1, sizeof(qz_text_entry)));
    char *copy = e ? strdup(text) : nullptr;
    // Covers both allocations, since copy is also null when the entry could not be made.
    if (!copy) {
        std::free(e);
        errno = ENOMEM;
        return -1;
    }
    e->text = copy;
    // Walking the links themselves lets an empty queue and a filled one be handled alike, and
    // appending at the end keeps delivery in queue order.
    qz_text_entry **tail = &ctx->text_queue;
    while (*tail)
        tail = &(*tail)->next;
    *tail = e;
    return 0;
}

// Keeps the pointer, not what it points to, so data must stay valid until the note is flushed or
// dropped.
int qz_ctx_queue_note(qz_ctx *ctx, int code, void *data)
{
    if (!ctx)
        return -1;
    qz_note_entry *e = static_cast<qz_note_entry *>(std::calloc(1, sizeof(qz_note_entry)));
    if (!e) {
        errno = ENOMEM;
        return -1;
    }
    e->code = code;
    e->data = data;
    qz_note_entry **tail = &ctx->note_queue;
    while (*tail)
        tail = &(*tail)->next;
    *tail = e;
    return 0;
}

void qz_ctx_flush_messages(qz_ctx *ctx)
{
    if (!ctx)
        return;
    while (qz_text_entry *e = ctx->text_queue) {
        // Unlinked before the callback runs, so a message the callback queues joins the list and
        // is delivered by this same loop. Without a message callback, entries are simply
        // discarded.
        ctx->text_queue = e->next;
        if (ctx->message) {
            kthread_mutex_lock(&qz_lock_message);
            ctx->message(ctx->handle, e->text);
            kthread_mutex_unlock(&qz_lock_message);
        }
        std::free(e->text);
        std::free(e);
    }
}

void qz_ctx_flush_notes(qz_ctx *ctx)
{
    if (!ctx)
        return;
    while (qz_note_entry *e = ctx->note_queue) {
        ctx->note_queue = e->next;
        if (ctx->notify) {
            kthread_mutex_lock(&qz_lock_message);
            ctx->notify(ctx->handle, e->code, e->data);
            kthread_mutex_unlock(&qz_lock_message);
        }
        std::free(e);
    }
}

// Returns a block of at least client_size bytes, growing the old one if needed. *block and *size
// change only on success, so after a failure the old block is still valid.
void *qz_ctx_client_data(qz_ctx *ctx, void **block, long *size)
{
    if (!block || !size)
        return nullptr;
    if (*size < 0)
        return *block; // lent by the host
    if (!ctx || ctx->client_size <= 0)
        return nullptr;
    if (*block && *size >= ctx->client_size)
        return *block;
    void *fresh = std::calloc(1, static_cast<size_t>(ctx->client_size));
    if (!fresh)
        return nullptr;
    if (ctx->client_init && !ctx->client_init(fresh)) {
        std::free(fresh);
        return nullptr;
    }
    if (*block) {
        // Old contents overwrite the initialised ones. Growing from 16 to 24 bytes keeps bytes 0
        // to 15 of the old block and leaves 16 to 23 as client_init set them. client_free is not
        // called, because whatever the old bytes refer to now belongs to the new block.
        std::memcpy(fresh, *block, static_cast<size_t>(*size));
        std::free(*block);
    }
    *block = fresh;
    *size = ctx->client_size;
    return fresh;
}

void qz_ctx_client_data_free(qz_ctx *ctx, void **block, long *size)
{
    if (!block || !size)
        return;
    // A negative size marks a block lent by the host: it is forgotten but not freed.
    if (*block && *size >= 0) {
        if (ctx && ctx->client_free)
            ctx->client_free(*block);
        std::free(*block);
    }
    *block = nullptr;
    *size = 0;
}

// Conversion classes: 'd' int, 'l' long, 'f' double, 's' text; 0 for a
// conversion that a catalogue text may not use.
static char qz_conversion_class(const char **pos)
{
    const char *p = *pos;
    // strchr also finds the terminating zero, so the end of the text must be tested first.
    while (*p && std::strchr("-+ #0", *p))
        ++p;
    // A '*' width is not skipped; it ends up as the conversion character and is refused, as it
    // would consume an extra argument.
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    int longs = 0;
    // An 'h' changes nothing, since short arguments are promoted to int: "%hd" is class 'd', "%ld"
    // is 'l', and "%lld" is refused.
    while (*p == 'l' || *p == 'h') {
        if (*p == 'l')
            ++longs;
        ++p;
    }
    char c = *p;
    if (!c) {
        *pos = p;
        return 0;
    }
    *pos = p + 1;
    switch (c) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
        return longs == 0 ? 'd' : longs == 1 ? 'l' : 0;
    case 'f': case 'e': case 'E': case 'g': case 'G':
        return longs == 0 ? 'f' : 0;
    case 's':
        return longs == 0 ? 's' : 0;
    default:
        return 0;
    }
}

// Conversions must match the signature one for one. "%ld of %ld" fits "ll"; "%ld" alone does not,
// as a letter is left over.
int qz_format_matches(const char *format, const char *signature)
{
    if (!format || !signature)
        return 0;
    const char *sig = signature;
    for (const char *p = format; *p;) {
        if (*p++ != '%')
            continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        char cls = qz_conversion_class(&p);
        // Class 0 needs its own test, or it would equal the signature's terminating zero. A
        // surplus conversion fails against that zero, so sig does not run past the end.
        if (cls == 0 || cls != *sig)
            return 0;
        ++sig;
    }
    return *sig == 0;
}
