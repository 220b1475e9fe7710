// qz_err: the tree engine's error codes and their texts.
//
// Engine functions return 0 or a negative code. Codes -1 to -202 are the
// engine's own failures, texts in the engine catalogue "qze"; codes -10000
// to -10036 stand for run-time error numbers (errno values), texts in the
// common catalogue "com". Inside the engine a failure is pushed as an errno
// value on the instance's error stack (qz_ctx.h); qz_errno_code turns such a
// value into its code.
//
// How errors travel in the engine, the one way: a function that can fail
// returns its code (0 or negative), or NULL for a made object, and leaves
// the cause on the instance's error stack when it has an instance; the
// first failure of a chain is kept. The engine prints nothing, shows
// nothing and never exits on an error: the host turns the code into a text
// (qz_err_text, qz_err_format) and shows it.
#pragma once

#include <cstdarg>
#include <cstddef>

enum {
    QZ_OK = 0,
    QZ_ERR_FAIL = -1,          // unspecified failure
    QZ_ERR_TREE_OPEN = -2,     // a tree file cannot be opened or created (1 argument: path)
    QZ_ERR_INST = -3,          // instance refused: home directory, language or catalogues
    QZ_ERR_4 = -4,
    QZ_ERR_BAD_HANDLE = -5,    // handle bank: no such (type, object)
    QZ_ERR_DATA_HEADER = -100, // a data file header is not valid
    QZ_ERR_NO_NAME = -110,     // save without a name and without a tree file
    QZ_ERR_111 = -111,
    QZ_ERR_112 = -112,
    QZ_ERR_113 = -113,
    QZ_ERR_NOT_WRITABLE = -114, // tree file exists and is not writable (1 argument: path)
    QZ_ERR_WRITE_OPEN = -115,   // tree file readable but not openable for writing (1 argument)
    QZ_ERR_120 = -120,
    QZ_ERR_121 = -121,
    QZ_ERR_122 = -122,
    QZ_ERR_123 = -123,
    QZ_ERR_124 = -124,
    QZ_ERR_125 = -125,
    QZ_ERR_126 = -126,
    QZ_ERR_127 = -127,
    QZ_ERR_128 = -128,
    QZ_ERR_129 = -129,
    QZ_ERR_130 = -130,
    QZ_ERR_131 = -131,
    QZ_ERR_200 = -200,
    QZ_ERR_201 = -201,
    QZ_ERR_202 = -202,

    // Run-time error numbers.
    QZ_ERR_EDOM = -10000,
    QZ_ERR_ERANGE = -10001,
    QZ_ERR_EPERM = -10002,
    QZ_ERR_ENOENT = -10003,
    QZ_ERR_ESRCH = -10004,
    QZ_ERR_EINTR = -10005, // cancelled
    QZ_ERR_EIO = -10006,
    QZ_ERR_ENXIO = -10007,
    QZ_ERR_E2BIG = -10008,
    QZ_ERR_ENOEXEC = -10009,
    QZ_ERR_EBADF = -10010,
    QZ_ERR_ECHILD = -10011,
    QZ_ERR_EAGAIN = -10012,
    QZ_ERR_ENOMEM = -10013, // out of memory
    QZ_ERR_EACCES = -10014,
    QZ_ERR_EFAULT = -10015,
    QZ_ERR_EBUSY = -10016,
    QZ_ERR_EEXIST = -10017,
    QZ_ERR_EXDEV = -10018,
    QZ_ERR_ENODEV = -10019,
    QZ_ERR_ENOTDIR = -10020,
    QZ_ERR_EISDIR = -10021,
    QZ_ERR_EINVAL = -10022,
    QZ_ERR_ENFILE = -10023,
    QZ_ERR_EMFILE = -10024,
    QZ_ERR_ENOTTY = -10025,
    QZ_ERR_EFBIG = -10026,
    QZ_ERR_ENOSPC = -10027,
    QZ_ERR_ESPIPE = -10028,
    QZ_ERR_EROFS = -10029,
    QZ_ERR_EMLINK = -10030,
    QZ_ERR_EPIPE = -10031,
    QZ_ERR_EDEADLK = -10032,
    QZ_ERR_ENOLCK = -10033,
    QZ_ERR_ENOTEMPTY = -10034,
    QZ_ERR_ENAMETOOLONG = -10035,
    QZ_ERR_ENOSYS = -10036,
};

// Catalogue of an error row.
enum { QZ_CAT_COMMON = 0, QZ_CAT_ENGINE = 1 };

// One row of the engine error table.
struct qz_err_row_t {
    int code;
    int catalogue;     // QZ_CAT_COMMON or QZ_CAT_ENGINE
    unsigned int id;   // message id in that catalogue
    int nargs;         // number of printf arguments of the message
};

// Engine code of a run-time error number; -1 for a number not in the table.
int qz_errno_code(int err);

// The table row of a code; the first row (code -1) when the code is absent.
const qz_err_row_t *qz_err_row(int code);

// The message text of a code from its catalogue (unformatted). Never NULL:
// a text the catalogues lack (or catalogues not open yet) gives
// "Unknown error".
const char *qz_err_text(int code);

// Formats the message of a code into buf (at most size bytes, always
// NUL-terminated when size > 0) and returns buf. A message without
// arguments is copied unchanged; a message whose argument count equals
// nargs is formatted with the arguments; otherwise buf receives
// "Bag err arg: " and the unformatted text.
char *qz_err_format(char *buf, size_t size, int code, int nargs, ...);
char *qz_err_vformat(char *buf, size_t size, int code, int nargs, va_list args);

