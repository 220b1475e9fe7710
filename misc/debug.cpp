// debug: the debug log's file side and line keeping for the toolkit's
// list-box window (see debug.h).
#include "debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stralloc.h"

// Sends formatted log text to one sink at a time, a file or a list-box window reached through
// plugged-in operations. Opening closes the previous sink, printing picks whichever is open, and
// closing resets the sink state. The debug switch only decides whether a new window is shown;
// printing does not consult it.
static const debug_window_ops *window_ops = nullptr;
static int debug_switch = 0;
static FILE *debug_file = nullptr;
static void *debug_window = nullptr;
static const debug_window_ops *window_in_use = nullptr; // the ops that made debug_window
static int debug_lines = 0; // lines in the window

const debug_window_ops *debug_set_window_ops(const debug_window_ops *ops)
{
    const debug_window_ops *old = window_ops;
    window_ops = ops;
    return old;
}

void debug_set_enabled(int on)
{
    debug_switch = on ? 1 : 0;
}

int debug_enabled(void)
{
    return debug_switch;
}

void *debug_open(const char *file_name, void *instance)
{
    debug_close();
    if (file_name) {
        debug_file = std::fopen(file_name, "w");
        return nullptr;
    }
    if (window_ops && window_ops->create && window_ops->add_line && window_ops->delete_line && window_ops->select_line)
        debug_window = window_ops->create(instance, "qz debug", 0, 0, 400, 100, debug_switch);
    // Keeps the operations that made this window, so replacing the hook while it is open cannot
    // send its lines or its destruction to another toolkit's functions.
    window_in_use = debug_window ? window_ops : nullptr;
    if (!debug_window)
        debug_switch = 0;
    debug_lines = 0;
    return debug_window;
}

void debug_printf(const char *format, ...)
{
    if (!format || (!debug_file && !debug_window))
        return;
    va_list args;
    va_start(args, format);
    if (debug_file) {
        std::vfprintf(debug_file, format, args);
        std::fflush(debug_file);
    } else {
        char *text = sa_vformat(format, args);
        if (text) {
            char *newline = std::strchr(text, '\n');
            if (newline)
                *newline = '\0';
            if (debug_lines >= DEBUG_MAX_LINES) {
                // Index 0 is deleted each time because the remaining lines move up. At 512 lines
                // this leaves 502; the new line makes 503 and is selected as index 502.
                for (int i = 0; i < DEBUG_DROP_LINES; ++i)
                    window_in_use->delete_line(debug_window, 0);
                debug_lines -= DEBUG_DROP_LINES;
            }
            window_in_use->add_line(debug_window, text);
            debug_lines++;
            window_in_use->select_line(debug_window, debug_lines - 1);
            std::free(text);
        }
    }
    va_end(args);
}

void debug_close(void)
{
    if (debug_file)
        std::fclose(debug_file);
    // destroy is tested here because debug_open accepts operations without it.
    if (debug_window && window_in_use->destroy)
        window_in_use->destroy(debug_window);
    debug_file = nullptr;
    debug_window = nullptr;
    window_in_use = nullptr;
    debug_lines = 0;
}
