// debug: the optional debug log of the tree-analysis program, written to a
// file or to a list-box window. The window itself belongs to the widget
// toolkit, which plugs it in through debug_set_window_ops; this module
// keeps the window's line count (at most 512 lines: the 10 oldest go when
// it is full) and the file.
#pragma once

// The list-box window, as the toolkit provides it.
struct debug_window_ops {
    // Creates the window (title, position, size; shown or hidden); NULL on
    // failure.
    void *(*create)(void *instance, const char *title, int x, int y, int width, int height, int shown);
    void (*add_line)(void *window, const char *line);      // appends a line
    void (*delete_line)(void *window, int index);          // deletes line index (0 oldest)
    void (*select_line)(void *window, int index);          // selects line index
    void (*destroy)(void *window);
};

enum {
    DEBUG_MAX_LINES = 512, // lines kept in the window
    DEBUG_DROP_LINES = 10  // oldest lines deleted when it is full
};

// The hook of the toolkit: the window's operations (NULL: no window can be
// made). Returns the previous ones.
const debug_window_ops *debug_set_window_ops(const debug_window_ops *ops);

// The program's debug switch (the -debug option); the window is shown
// when it is on. A window that cannot be created turns it off.
void debug_set_enabled(int on);
int debug_enabled(void);

// With a file name: the file is opened for writing ("w") and used; the
// result is NULL (no window). Without: the list-box window "qz debug" is
// created at (0, 0), 400 x 100, and returned; NULL when it cannot be made.
// Any log open before is closed first.
void *debug_open(const char *file_name, void *instance);

// Formats the text (whole, never cut). Into the window: the text up to its
// first newline becomes a new line (the 10 oldest lines are deleted first
// when 512 are held) and is selected. Into the file: the text is written and
// the file flushed. Nothing happens when neither is open.
void debug_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Closes the file or destroys the window and forgets both.
void debug_close(void);
