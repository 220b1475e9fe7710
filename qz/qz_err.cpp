// qz_err: the engine error table, the mapping of run-time error numbers to
// engine codes, and the texts and formatting of engine errors (see
// qz_err.h). The texts live in the catalogues "qze" and "com", which the
// first engine instance opens; this module only looks them up.
#include "qz_err.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "internat.h"
#include "qz_ctx.h"
#include "strerr.h"

#define QZE_ERR(n) (0x03000000u | (n))

static const qz_err_row_t qz_errors[] = {
    {-1, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-2, QZ_CAT_ENGINE, QZE_ERR(6), 1},
    {-3, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-4, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-100, QZ_CAT_ENGINE, QZE_ERR(8), 0},
    {-110, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-111, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-112, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-113, QZ_CAT_ENGINE, QZE_ERR(3), 0},
    {-114, QZ_CAT_ENGINE, QZE_ERR(7), 1},
    {-115, QZ_CAT_ENGINE, QZE_ERR(5), 1},
    {-120, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-121, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-122, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-123, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-124, QZ_CAT_ENGINE, QZE_ERR(9), 0},
    {-125, QZ_CAT_ENGINE, QZE_ERR(10), 0},
    {-126, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-127, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-128, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-129, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-130, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-131, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-200, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-201, QZ_CAT_ENGINE, QZE_ERR(11), 0},
    {-202, QZ_CAT_ENGINE, QZE_ERR(11), 0},
};

// Run-time error numbers and their engine codes. The message of code c is
// set 2 of the common catalogue at the error number's strerr number.
static const struct {
    int err;
    int code;
} qz_errno_codes[] = {
    {EDOM, -10000},    {ERANGE, -10001},  {EPERM, -10002},   {ENOENT, -10003},
    {ESRCH, -10004},   {EINTR, -10005},   {EIO, -10006},     {ENXIO, -10007},
    {E2BIG, -10008},   {ENOEXEC, -10009}, {EBADF, -10010},   {ECHILD, -10011},
    {EAGAIN, -10012},  {ENOMEM, -10013},  {EACCES, -10014},  {EFAULT, -10015},
    {EBUSY, -10016},   {EEXIST, -10017},  {EXDEV, -10018},   {ENODEV, -10019},
    {ENOTDIR, -10020}, {EISDIR, -10021},  {EINVAL, -10022},  {ENFILE, -10023},
    {EMFILE, -10024},  {ENOTTY, -10025},  {EFBIG, -10026},   {ENOSPC, -10027},
    {ESPIPE, -10028},  {EROFS, -10029},   {EMLINK, -10030},  {EPIPE, -10031},
    {EDEADLK, -10032}, {ENOLCK, -10033},  {ENOTEMPTY, -10034}, {ENAMETOOLONG, -10035},
    {ENOSYS, -10036},
};

int qz_errno_code(int err)
{
    for (const auto &row : qz_errno_codes)
        if (row.err == err)
            return row.code;
    return QZ_ERR_FAIL;
}

// The error number of a code of the run-time range, 0 when none.
static int qz_code_errno(int code)
{
    for (const auto &row : qz_errno_codes)
        if (row.code == code)
            return row.err;
    return 0;
}

const qz_err_row_t *qz_err_row(int code)
{
    static thread_local qz_err_row_t runtime_row;
    for (const auto &row : qz_errors)
        if (row.code == code)
            return &row;
    int err = qz_code_errno(code);
    if (err) {
        runtime_row.code = code;
        runtime_row.catalogue = QZ_CAT_COMMON;
        runtime_row.id = 0x02000000u | static_cast<unsigned>(strerr_number(err));
        runtime_row.nargs = 0;
        return &runtime_row;
    }
    return &qz_errors[0];
}

const char *qz_err_text(int code)
{
    const qz_err_row_t *row = qz_err_row(code);
    msgfile *cat = internat_lookup(row->catalogue == QZ_CAT_ENGINE ? "qze" : "com");
    const char *text = internat_get(cat, row->id);
    return text ? text : "Unknown error";
}

// Copies text into buf, cut to size.
static void qz_copy_text(char *buf, size_t size, const char *text)
{
    if (size == 0)
        return;
    std::snprintf(buf, size, "%s", text);
}

char *qz_err_vformat(char *buf, size_t size, int code, int nargs, va_list args)
{
    if (!buf)
        return buf;
    const qz_err_row_t *row = qz_err_row(code);
    const char *text = qz_err_text(code);
    if (row->nargs == 0) {
        qz_copy_text(buf, size, text);
    } else if (row->nargs == nargs) {
        // Every message with arguments takes texts (paths).
        static const char signature[] = "sssss";
        if (qz_format_matches(text, signature + sizeof(signature) - 1 - nargs))
            std::vsnprintf(buf, size, text, args);
        else
            qz_copy_text(buf, size, text);
    } else if (size > 0) {
        std::snprintf(buf, size, "Bag err arg: %s", text);
    }
    return buf;
}

char *qz_err_format(char *buf, size_t size, int code, int nargs, ...)
{
    va_list args;
    va_start(args, nargs);
    qz_err_vformat(buf, size, code, nargs, args);
    va_end(args);
    return buf;
}
