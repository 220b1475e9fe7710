// hookseam: the program's side of the test hook: the points of interest
// (boxes, notes, dialogs, yields, save questions) forwarded to the table a
// test-script interpreter installs; without one they do nothing.
#include "mswqz.h"

namespace {

qz_hook_ops g_hook{};
bool g_hook_set = false;

} // namespace

void qz_hook_install(const qz_hook_ops *ops)
{
    g_hook = ops != nullptr ? *ops : qz_hook_ops{};
    g_hook_set = ops != nullptr;
}

int qz_hook_active(void)
{
    return g_hook_set ? 1 : 0;
}

int qz_hook_modal(const char *kind, const char *text)
{
    return g_hook_set && g_hook.modal != nullptr ? g_hook.modal(kind, text) : 0;
}

void qz_hook_note(const char *kind, const char *text)
{
    if (g_hook_set && g_hook.note != nullptr)
        g_hook.note(kind, text);
}

void qz_hook_dialog(Widget dialog, const char *name)
{
    if (g_hook_set && g_hook.dialog != nullptr)
        g_hook.dialog(dialog, name);
}

void qz_hook_yield(wad *w)
{
    if (g_hook_set && g_hook.yield != nullptr)
        g_hook.yield(w);
}

char *qz_hook_file_name(const char *pattern)
{
    return g_hook_set && g_hook.file_name != nullptr ? g_hook.file_name(pattern) : nullptr;
}

int qz_hook_failures(void)
{
    return g_hook_set && g_hook.failures != nullptr ? g_hook.failures() : 0;
}
