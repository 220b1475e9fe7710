// textwin: the text window of reports (test reports, gains, rules,
// cross-tabulations): a top-level window with a File menu (Save, Save as,
// Dismiss) and an Edit menu (Cut, Copy, Paste, Select all) over an editable
// multi-line text. Report code appends with text_printf, shows the text
// with text_flush and pops the window up with text_window_show. Windowed
// code.
#pragma once

#include "mswqz.h"

#include <cstddef>

// The form of a new text window titled so (not yet popped up), or NULL
// with qz_errno 12.
Widget text_window_create(wad *w, Widget owner, const char *title);
// Replaces the window's format buffer by one of size bytes; 0 on failure.
int text_buffer_make(Widget form, size_t size);
// Formats and appends the text to the window's collected report text (the
// whole text, however long); the count of bytes, 0 when the append failed,
// -1 when the format buffer cannot be made.
int text_printf(Widget form, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Appends the collected text at the end of the text widget (converted for
// display), leaving the modified state as it was; the number of
// characters appended.
int text_flush(Widget form);
// Empties the window's text without marking it modified.
void text_window_clear(Widget form);
// Pops the window up.
void text_window_show(Widget form);
// For checks: the window's text widget, its known file name (or NULL) and
// its flags (1 modified, 2 saving from the close question, 4 saved or
// unchanged); a form that is no text window gives NULL / -1.
Widget text_window_text(Widget form);
const char *text_window_file(Widget form);
int text_window_flags(Widget form);
// The Edit menu's item of that name ("cut", "copy", "paste", "selectAll"),
// its sensitivity brought up to date as when the menu cascades.
Widget text_window_edit_item(Widget form, const char *name);
// Runs the window's menu item "save", "saveas", "dismiss", "cut", "copy",
// "paste" or "selectAll" as the menu does; 0 for an unknown name.
int text_window_command(Widget form, const char *item);
