// qz_inst: engine instances and their public operations by handle (see
// qz_inst.h): creation with the catalogue set-up, callback setters, the
// error stack seen from the host, cancellation, progress tokens and the
// engine-wide locks. Owns the instances' contexts and the progress tokens;
// the catalogues it opens stay open for the life of the process.
#include "qz_inst.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dir.h"
#include "internat.h"
#include "qz_hdl.h"

// Engine message number -> message number in set 2 of the engine catalogue.
static const struct {
    int number;
    int message;
} qz_message_map[] = {
    {0, 23},  {1, 16},  {2, 22},  {3, 6},   {4, 11},  {5, 21},  {6, 19},
    {7, 20},  {8, 18},  {9, 24},  {10, 28}, {11, 29}, {12, 30}, {14, 31},
    {15, 1},  {16, 2},  {17, 3},  {18, 27}, {21, 26}, {22, 10},
};

// Builds the catalogue id from two parts: 0x02000000 selects set 2 and the low bits carry the
// row's message, so number 21 finds message 26 and asks for 0x0200001A. A number with no row gives
// an empty text, not null.
const char *qz_message_format(int number)
{
    // Number 13 is a bare line end with nothing to translate; qz_progress_end sends it to finish
    // its report.
    if (number == 13)
        return "\n";
    for (const auto &row : qz_message_map)
        if (row.number == number)
            return internat_get(internat_lookup("qze"), 0x02000000u | row.message);
    return "";
}

// Catalogue versions this engine was built with (set 1 message numbers).
static const internat_version qz_engine_versions[] = {
    {QZ_QZE_VERSION_2, 2},
    {QZ_QZE_VERSION_1, 1},
    {nullptr, 0},
};
static const internat_version qz_common_versions[] = {
    {QZ_COM_VERSION_1, 1},
    {nullptr, 0},
};

// Home directory and language belong to the process, not to the instance: the first caller sets
// them, a later one passes a null home or the same directory, and its language is not looked at
// once one is set. The context is made last, so a refusal before that leaves no instance to undo.
int qz_inst_create(const char *, const char *home, const char *language, int *handle)
{
    const char *current = home_dir();
    if (!current || !*current)
        home_dir_set(home);
    else if (home && std::strcmp(home, current) != 0)
        return QZ_ERR_INST;

    if (internat_language() < 0 && !internat_set_language(language, nullptr))
        return QZ_ERR_INST;

    msgfile *engine = internat_open_shared("qze");
    msgfile *common = internat_open_shared("com");
    if (!engine || !common)
        return QZ_ERR_INST;
    if (!internat_check_version(engine, qz_engine_versions, nullptr, 0) &&
        !internat_check_version(common, qz_common_versions, nullptr, 0))
        return QZ_ERR_INST;

    qz_ctx *ctx = qz_ctx_create();
    if (!ctx)
        return QZ_ERR_ENOMEM;
    qz_ctx_set_message_text(ctx, qz_message_format);
    int h = -1;
    int rc = hdl_alloc(&qz_handles, HDL_INST, ctx, &h);
    if (rc != QZ_OK) {
        // The table did not take the context, so it is still owned here.
        qz_ctx_free(ctx);
        return rc;
    }
    ctx->handle = h;
    if (handle)
        *handle = h;
    return QZ_OK;
}

// Takes the context out of the handle table before freeing it, so the handle no longer leads to
// it. Gives QZ_OK whatever the handle.
int qz_inst_free(int handle)
{
    qz_ctx *ctx = static_cast<qz_ctx *>(hdl_release(&qz_handles, HDL_INST, handle));
    qz_ctx_free(ctx);
    return QZ_OK;
}

// Instances and progress tokens share qz_handles and are told apart by kind, so each lookup names
// the kind it wants. The result may be null and is not the caller's to free.
qz_ctx *qz_inst_ctx(int handle)
{
    return static_cast<qz_ctx *>(hdl_object(qz_handles, HDL_INST, handle));
}

// Stores a value into a field of the instance's context; the handle error
// for a handle that names no instance (the context is left alone).
namespace {
// T and V are separate so that a value that merely converts to the field's type can be passed as
// it is.
template <class T, class V>
int inst_set(int handle, T qz_ctx::*field, V value)
{
    qz_ctx *ctx = qz_inst_ctx(handle);
    if (!ctx)
        return QZ_ERR_BAD_HANDLE;
    ctx->*field = value;
    return QZ_OK;
}
} // namespace

int qz_inst_set_status_cb(int handle, qz_text_cb cb)
{
    return inst_set(handle, &qz_ctx::status, cb);
}

int qz_inst_set_yield_cb(int handle, qz_yield_cb cb)
{
    return inst_set(handle, &qz_ctx::yield, cb);
}

int qz_inst_set_message_cb(int handle, qz_text_cb cb)
{
    return inst_set(handle, &qz_ctx::message, cb);
}

int qz_inst_set_notify_cb(int handle, qz_note_cb cb)
{
    return inst_set(handle, &qz_ctx::notify, cb);
}

int qz_inst_set_request_cb(int handle, qz_request_cb cb)
{
    return inst_set(handle, &qz_ctx::request, cb);
}

int qz_inst_set_user_data(int handle, void *data)
{
    return inst_set(handle, &qz_ctx::user_data, data);
}

void *qz_inst_user_data(int handle)
{
    qz_ctx *ctx = qz_inst_ctx(handle);
    return ctx ? ctx->user_data : nullptr;
}

int qz_inst_set_node_data_size(int handle, long bytes)
{
    return inst_set(handle, &qz_ctx::client_size, bytes);
}

int qz_inst_set_node_data_init(int handle, qz_node_init_cb cb)
{
    return inst_set(handle, &qz_ctx::client_init, cb);
}

int qz_inst_set_node_data_free(int handle, qz_node_free_cb cb)
{
    return inst_set(handle, &qz_ctx::client_free, cb);
}

int qz_inst_set_progress(int handle, int on)
{
    // Folds any non-zero value into true; qz_progress_begin starts no report while this is off.
    return inst_set(handle, &qz_ctx::progress, on != 0);
}

int qz_inst_clear_errors(int handle)
{
    qz_ctx_clear_errors(qz_inst_ctx(handle));
    return QZ_OK;
}

int qz_inst_last_error(int handle)
{
    return qz_ctx_last_error(qz_inst_ctx(handle));
}

// A cancellation is an EINTR entry on the instance's error stack, put there by qz_inst_cancel,
// which interrupts nothing itself; qz_inst_clear_errors works on that same stack.
int qz_inst_cancelled(int handle)
{
    return qz_ctx_has_error(qz_inst_ctx(handle), EINTR);
}

void qz_inst_cancel(int handle)
{
    qz_ctx_push_error(qz_inst_ctx(handle), EINTR);
}

const char *qz_inst_error_text(int handle)
{
    return qz_ctx_error_text(qz_inst_ctx(handle));
}

// A progress report in flight.
struct qz_progress {
    time_t start;
    // Sent in both the opening and the closing message, so the two can be paired when reports
    // overlap.
    int sequence;
    clock_t cpu;
};

static int qz_progress_counter = 0;

// Sends message 21 and hands out the token that qz_progress_end needs. The token is -1 on each
// failure path, and QZ_ERR_FAIL covers both an unknown handle and an instance with progress
// switched off.
int qz_progress_begin(int handle, const char *title, int *token)
{
    int dummy;
    if (!token)
        token = &dummy;
    *token = -1;
    qz_ctx *ctx = qz_inst_ctx(handle);
    if (!ctx || !ctx->progress)
        return QZ_ERR_FAIL;
    qz_progress *p = static_cast<qz_progress *>(std::calloc(1, sizeof(qz_progress)));
    if (!p)
        return QZ_ERR_ENOMEM;
    p->start = std::time(nullptr);
    p->sequence = qz_progress_counter++;
    p->cpu = std::clock();
    char date[64] = "";
    struct tm local;
    if (localtime_r(&p->start, &local))
        std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y\n", &local);
    // The processor time is cut to whole seconds: 2500000 clocks at 1000000 a second give 2.
    qz_ctx_message(ctx, 21, p->sequence, title ? title : "",
                   static_cast<long>(p->cpu / CLOCKS_PER_SEC), date);
    int rc = hdl_alloc(&qz_handles, HDL_PROGRESS, p, token);
    if (rc != QZ_OK) {
        std::free(p);
        *token = -1;
        return rc;
    }
    return QZ_OK;
}

// The token finds the record; handle only chooses the context that gets the messages. A token that
// names no report in flight is ignored without a message.
void qz_progress_end(int handle, int token)
{
    if (!hdl_valid(qz_handles, HDL_PROGRESS, token))
        return;
    qz_progress *p = static_cast<qz_progress *>(hdl_release(&qz_handles, HDL_PROGRESS, token));
    if (!p)
        return;
    qz_ctx *ctx = qz_inst_ctx(handle);
    long elapsed = static_cast<long>(std::time(nullptr) - p->start);
    // Converted before the division so that fractions survive: 1500000 clocks at 1000000 a second
    // give 1.5.
    double cpu = static_cast<double>(std::clock() - p->cpu) / CLOCKS_PER_SEC;
    qz_ctx_message(ctx, 22, p->sequence, elapsed, cpu);
    qz_ctx_message(ctx, 13);
    std::free(p);
}

static kthread_mutexattr_t qz_lock_attr;

// Serves both ends of the locks' life, and creating must come first. The result tells which was
// done, 1 for destroying and 0 for creating, and is no error code. The attributes outlive the
// creating call because the destroying one releases them.
int qz_engine_locks(int destroy, int threads, void *)
{
    kthread_mutex_t *locks[] = {&qz_lock_errors, &qz_lock_sort1, &qz_lock_sort2, &qz_lock_message};
    if (destroy) {
        for (kthread_mutex_t *lock : locks)
            kthread_mutex_destroy(lock);
        kthread_mutexattr_destroy(&qz_lock_attr);
        return 1;
    }
    kthread_mutexattr_init(&qz_lock_attr);
    kthread_mutexattr_settype(&qz_lock_attr, 0);
    for (kthread_mutex_t *lock : locks)
        kthread_mutex_init(lock, &qz_lock_attr);
    qz_default_partitions = 0;
    if (threads > 0) // the host's thread count caps the shared jobs
        qz_thread_limit = threads;
    return 0;
}

// Does no work: each entry is accepted with 1, whatever the argument.
int qz_engine_enter(int)
{
    return 1;
}
