// diag: the diagnostics list window "diag": named rows with a count, a
// percentage, a memory size and a yes/no flag, ordered by size, with a
// total line. It serves as the progress list of the working dialog (one
// row per field while the engine imports) and as View/Memory. Windowed
// code.
#pragma once

#include "mswqz.h"

struct diag_list;

// What diag_put takes; user comes back with the row's user value.
struct diag_entry {
    long user;
    const char *name;
    long base, count, size;
    int flag;
};

diag_list *diag_create(wad *w, Widget parent);
diag_list *diag_put(diag_list *list, diag_entry *row);
void diag_show(diag_list *list);
void diag_hide(diag_list *list);
void diag_clear(diag_list *list);
void diag_destroy(diag_list *list);
// The list's shell, and the list of a shell (NULL when it is none).
Widget diag_shell(diag_list *list);
diag_list *diag_of(Widget shell);
// For checks: the text of a cell (the row after the last is the total).
const char *diag_cell(diag_list *list, int row, int column);
int diag_rows_count(diag_list *list);

// View/Memory and the working dialog's progress list.
void view_memory_cb(Widget, XtPointer closure, XtPointer);
void diag_progress(wad *w, const char *name, long base, long count, long size);
