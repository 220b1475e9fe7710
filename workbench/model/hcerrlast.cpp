// The model engine's last-error record, one per thread.
#include "hcrb32.h"

#include <cstring>

namespace {

struct HcrbLastError {
    bool held = false;
    unsigned short number = 0;
    char text[HCRB_ERROR_TEXT_MAX + 1] = {};
};

// Each thread keeps its own: a failure on one thread is not reported on
// another.
thread_local HcrbLastError g_hcrbLast;

} // namespace

int HCErrorGetLast(char *buffer, int size, unsigned short *number)
{
    if (!buffer || !number || size <= 0)
        return -1;
    if (!g_hcrbLast.held) {
        buffer[0] = '\0';
        *number = 0;
        return 1;
    }
    size_t room = static_cast<size_t>(size) - 1;
    if (room > HCRB_ERROR_TEXT_MAX)
        room = HCRB_ERROR_TEXT_MAX;
    size_t n = strnlen(g_hcrbLast.text, room);
    memcpy(buffer, g_hcrbLast.text, n);
    buffer[n] = '\0';
    *number = g_hcrbLast.number;
    return 0;
}

void hcrb_SetLastError(unsigned short number, const char *text)
{
    g_hcrbLast.held = true;
    g_hcrbLast.number = number;
    size_t n = text ? strnlen(text, HCRB_ERROR_TEXT_MAX) : 0;
    if (n)
        memcpy(g_hcrbLast.text, text, n);
    g_hcrbLast.text[n] = '\0';
}

void hcrb_ResetLastError(void)
{
    // Called before most engine calls: a record that holds nothing is left
    // as it is.
    if (g_hcrbLast.held)
        g_hcrbLast = HcrbLastError{};
}
