// massert: reporting of non-fatal assertions (see massert.h).
#include "massert.h"

#include <cstdio>

// Keeps one process-wide hook pointer: massert_set_hook swaps it and hands back the old one for
// later restoring, and massert_report reads it to choose between hook and standard error.
static massert_hook_fn massert_hook = nullptr;

void massert_report(const char *condition, const char *file, int line)
{
    if (massert_hook) {
        massert_hook(condition, file, line);
        return;
    }
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition ? condition : "?",
                 file ? file : "?", line);
}

massert_hook_fn massert_set_hook(massert_hook_fn hook)
{
    massert_hook_fn old = massert_hook;
    massert_hook = hook;
    return old;
}
