// strerr: texts of run-time error numbers (see strerr.h). Owns the table of
// error numbers and their message numbers in the common catalogue.
#include "strerr.h"

#include <cerrno>
#include <cstring>

#include "internat.h"

// An errno value is looked up in a fixed table, and its number selects a catalogue message.
// strerr_text turns to the catalogue only when strerr_number finds a row and a language is set;
// otherwise, or when the catalogue has no text, strerror answers. The search is linear, so rows
// may stand in any order.
static const struct {
    int err;
    int number;
} strerr_numbers[] = {
    {E2BIG, 1},   {EACCES, 2},  {EAGAIN, 3},  {EBADF, 4},   {EBUSY, 5},     {ECHILD, 6},
    {EDEADLK, 7}, {EDOM, 8},    {EEXIST, 9},  {EFAULT, 10}, {EFBIG, 11},    {EINTR, 12},
    {EINVAL, 13}, {EIO, 14},    {EISDIR, 15}, {EMFILE, 16}, {EMLINK, 17},   {ENAMETOOLONG, 18},
    {ENFILE, 19}, {ENODEV, 20}, {ENOENT, 21}, {ENOEXEC, 22}, {ENOLCK, 23},  {ENOMEM, 24},
    {ENOSPC, 25}, {ENOSYS, 26}, {ENOTDIR, 27}, {ENOTEMPTY, 28}, {ENOTTY, 29}, {ENXIO, 30},
    {EPERM, 31},  {EPIPE, 32},  {ERANGE, 33}, {EROFS, 34},  {ESPIPE, 35},   {ESRCH, 36},
    {EXDEV, 37},
};

int strerr_number(int err)
{
    for (const auto &row : strerr_numbers)
        if (row.err == err)
            return row.number;
    return 0;
}

const char *strerr_text(int err)
{
    int number = strerr_number(err);
    if (number && internat_language() >= 0) {
        // The top byte of the id holds the set: ENOENT, number 21, asks for 0x02000015.
        const char *text = internat_get(internat_open_shared("com"),
                                        0x02000000u | static_cast<uint32_t>(number));
        if (text)
            return text;
    }
    return std::strerror(err);
}
