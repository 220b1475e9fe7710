// mswqz: the records and routines of the tree-analysis program's user
// interface: the process record (toplevel_data), the tree window (wad),
// the menu tables (menu_item), the toolbar and status line, the screen
// drivers of the tree renderer, the test hook and the program's shared
// helpers (catalogue texts, engine errors, the busy guard). Windowed code.
//
// How errors travel in the program, the one way: the program is where
// failures are shown. An engine code goes to show_engine_error (its text
// from the engine's catalogue with the argument), an import's message text
// or a failure of the program's own to qz_message_box, a failure to make
// something to qz_failure_box; the engine and the import drivers only
// return them.
// Code reached from a window procedure or a callback returns a status
// value: no C++ exception leaves it.
#pragma once

#include "Xt.h"

#include <cstdint>

struct trendi;
struct qzt;
struct wad;
struct menu_item;

// ---------------------------------------------------------------------------
// Process record

struct toplevel_data {
    Widget shell;
    XtAppContext app;
    Display *display;
    Colormap colormap;
    int depth;
    const char *name; // "MswQZ"
    char *sysdir;
    char *debug_file;
    char *debug_flags_text;
    unsigned debug_mask;
    int debug_level;
    int want_usage, want_version;
    char *language;
    char *encoding;
    int show_toolbar;
    int show_statusbar;
    int progress_dialogs;
    XFontStruct *font;
    XmFontList font_list;
    XFontStruct *tree_font;
    XmFontList tree_font_list;
    int thread_count;
    XFontStruct *fixed_font;
    XmFontList fixed_font_list;
    int node_parent_distance;
    const char *toolbar_spec_mono;
    const char *toolbar_spec_colour;
    void *toolbar_mono;   // parsed entries (tool_entry list)
    void *toolbar_colour;
    int colour_pixmaps;
    const char *print_font_path;
    int timer;
    wad *windows; // newest first
    char *font_name;      // name of the main font (owned)
    char *tree_font_name; // name of the tree font (owned)
};

// The one process record (NULL before main made it and after exit).
extern toplevel_data *qz_top;

// ---------------------------------------------------------------------------
// Tree window

struct wad {
    toplevel_data *top;
    wad *next;
    Display *display;
    Widget shell; // the window's shell (the top-level shell for the first)
    Widget owner;
    Widget menubar, toolbar;
    Widget main_area;
    Widget status_line;
    Widget log_text, log_dialog;
    Widget draw_area;
    Widget vsb, hsb;
    Widget work_area;
    Widget popup;
    int chart_open;
    void *chart;
    int show_toolbar, show_statusbar;
    Widget about;
    Widget edit_view;
    Widget force_picker;
    Widget viewer;
    Widget working_dialog, pause_button;
    Widget preview;
    GC gc_normal, gc_inverse, gc_top, gc_bottom;
    XmFontList tree_font_list;
    XFontStruct *tree_font;
    char *tree_font_name;
    int canvas_width, canvas_height;
    int scroll_x, scroll_y;
    int view_width, view_height;
    char *file_name;
    int inst;
    qzt *root, *node;
    void *print_job;
    int may_load;
    int busy;
    int cancel;
    int paused;
    int size_warned;
    Widget progress_list;
    trendi *renderer;
    Widget treemap;
    // Not in the classic record: a close asked for while busy, carried out
    // when the long operation returns; the working dialog was shown by the
    // user; the window is being destroyed.
    int close_pending;
    int working_shown;
    int destroying;
    // The scroll bars wait for the end of a whole-tree drawing, which sets
    // them once, where the current node is centred.
    int bars_pending;
    // Engine progress reaches the window at most every WAD_PROGRESS_MS: the
    // times the status line last showed a progress text and the yield
    // callback last dispatched messages, the newest text not shown yet and
    // the timer that shows it.
    unsigned long status_tick, yield_tick;
    // The busy look (menus and tool bar in the busy state) is put on when
    // messages are first dispatched during a long command: until then no
    // item can be chosen, and a command over within a progress period
    // leaves the items as they were, unpainted.
    int busy_shown;
    char *status_waiting;
    XtIntervalId status_timer;
    Pixmap stipple;
    Pixmap icon_pixmap, icon_mask;
};

wad *wad_create(toplevel_data *top, Widget parent);
void wad_destroy(wad *w);
Widget wad_owner(wad *w);
void wad_close_viewer(wad *w, qzt *node);
// 1 closed (or no tree), 0 the user cancelled the save question.
int wad_close_tree(const char *reason, wad *w);
void wad_set_state(wad *w, unsigned flags);
void wad_set_title(wad *w, const char *file_name);
// The name by which the window's other windows (preview, charts) call its
// tree in their titles: its file, or NULL for a tree that has none of its
// own yet (an import's temporary data file, a data file opened alone).
const char *wad_tree_name(wad *w);
void wad_sync_view(wad *w);
void wad_view_reset(wad *w);
void wad_rebuild_root(wad *w);
void wad_set_scroll(wad *w, int x, int y);
void wad_scroll_by(wad *w, int flags);
void wad_center_node(wad *w, qzt *node);
void wad_center_current(wad *w);
void wad_set_icon(wad *w, Widget shell, int index);
void wad_create_gcs(wad *w, const char *font_name);
// Loads the font as the window's tree font (font, font list and name
// replace the old ones) and sets it on the four graphics contexts; 0 when
// it cannot be loaded (nothing changes then).
int wad_load_tree_font(wad *w, const char *font_name);
int wad_create_renderer(wad *w);
XmFontList wad_font_list(wad *w);
// Redraws the whole tree (invalidates the renderer's tree).
void wad_redraw(wad *w);
// Makes node the current node (NULL: nothing), marks and redraws.
void wad_set_current(wad *w, qzt *node, int center);

// The bracket of every long command: busy (state 8, `busy`, errors
// cleared, `cancel` 0) and back; ending it carries out a close that came
// while busy. The busy state reaches menus and tool bar through
// wad_busy_show, called before messages are dispatched while busy (the
// yield callback, the working dialog); the first progress text and
// dispatch come one progress period after the start. The guard of every
// command or editor OK that changes the tree: 1 (and a status text) when
// the window is busy, so the caller refuses.
void wad_busy_begin(wad *w);
void wad_busy_end(wad *w);
void wad_busy_show(wad *w);
int wad_refuse_busy(wad *w);

// Callbacks on the window.
void file_close_cb(Widget, XtPointer closure, XtPointer);
void file_exit_cb(Widget, XtPointer closure, XtPointer);
void wad_close_request_cb(Widget, XtPointer closure, XtPointer);

// Engine callbacks.
void wad_status_cb(int inst, const char *text);
// Drops the engine's progress text waiting to be shown in the status line.
void wad_status_forget_waiting(wad *w);
void wad_yield_cb(int inst);
int wad_request_cb(int inst, int code, void *data);
void wad_message_cb(int inst, const char *text);

// The windows of the process, oldest first (for the test hook).
int wad_count(void);
// 1 while w is one of the process's windows and not being closed: a box
// or dialog may let the user close the window it was shown for.
int wad_alive(const wad *w);
wad *wad_nth(int index);

// ---------------------------------------------------------------------------
// Menus

typedef void (*menu_command)(Widget w, XtPointer closure, XtPointer call_data);

struct menu_item {
    uint32_t label;
    int kind; // 0 push, 1 toggle, 2 cascade, 3 separator, 4 label; 5..9 gadgets
    uint32_t mnemonic;
    const char *accelerator;
    const char *accelerator_text;
    menu_command callback;
    uint32_t help;
    menu_item *submenu;
    int set;
    uint32_t mask;
    const char *name;
    Pixmap tool_pixmap, tool_mask, tool_pixmap_off, tool_mask_off;
    int tool_width, tool_height, tool_width_off, tool_height_off;
};

enum { MENU_POPUP = 2, MENU_PULLDOWN = 3, MENU_OPTION = 4 };

extern menu_item menubar_items[];
extern menu_item popup_items[];

Widget menubar_build(menu_item *items, Widget form, wad *w);
Widget menu_build(menu_item *item, Widget parent, int kind, wad *w);
void menu_apply_state(Widget menu, unsigned state);
Widget menu_find(Widget menu, const char *name);
void menu_status_help(Widget widget, XtPointer closure, XtPointer call_data);
// The help callback of items and dialogs (the context help key).
void ui_help_cb(Widget widget, XtPointer closure, XtPointer call_data);
// Runs the command of the item named so under the window's menus (menu bar,
// then popup); toggles are flipped. 0 when there is no such item or it is
// insensitive.
int menu_invoke(wad *w, const char *name);
// Sets a toggle item's state without running its command.
void menu_set_toggle(wad *w, const char *name, int on);

// ---------------------------------------------------------------------------
// Toolbar and status line

Widget toolbar_create(wad *w, Widget form);
void toolbar_show(wad *w);
void toolbar_hide(wad *w);
void toolbar_free_lists(toplevel_data *top);
Widget status_line_create(Widget form);
int status_printf(wad *w, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Puts in the status line how many records the window's tree leaves out
// and why (no target value, no weight), when it leaves out any.
void wad_tell_left_out(wad *w);
int status_text(wad *w, const char *text);
void status_sample(wad *w, int value);
void status_levels(wad *w, int value);
void status_line_show(wad *w);
void status_line_hide(wad *w);

// ---------------------------------------------------------------------------
// Renderer drivers 0 (the tree window) and 1 (the treemap)

void tr_x_register(void);

// ---------------------------------------------------------------------------
// Shared helpers

// Text of a message id of the "qz" catalogue ("" when there is none).
const char *qz_msg(uint32_t id);
// The same formatted with the arguments into buf.
char *qz_msg_printf(char *buf, size_t size, uint32_t id, ...);
// A compound string of a text (the caller frees it), none for NULL.
XmString qz_xmstring(const char *text);
// Modal message box of the window's form (the widget's shell).
void qz_message_box(Widget widget, const char *text);
// The same for something that could not be made: "<title>: <reason>", the
// reason from the engine's last error number, else out of memory.
void qz_failure_box(Widget widget, uint32_t title);
// Non-modal warning.
void qz_warning_box(Widget widget, const char *text);
void show_engine_error(Widget widget, int code, const char *argument);
// A question with Yes, No and Cancel buttons: 1 yes, 2 no, 4 cancel.
int qz_ask(Widget widget, const char *title, const char *text);
// The program's error number (errno of the user interface) and its text.
extern int qz_errno;
// Depth of the event dispatching that long operations do from their yield
// callbacks and progress requests.
extern int qz_yield_depth;
void app_quit(int exit_code);

// ---------------------------------------------------------------------------
// Test hook seam: when the environment variable MSWQZ_TEST_SCRIPT names a
// script, the test-script interpreter (hook/) runs it step by step from the
// event loop and installs its table here. The program calls the qz_hook_
// functions below at its points of interest; without a table installed
// each does nothing (and answers 0 or NULL).

struct qz_hook_ops {
    int (*modal)(const char *kind, const char *text);
    void (*note)(const char *kind, const char *text);
    void (*dialog)(Widget dialog, const char *name);
    void (*yield)(wad *w);
    char *(*file_name)(const char *pattern);
    int (*failures)(void);
};
// Installs the interpreter's table (copied; NULL removes it).
void qz_hook_install(const qz_hook_ops *ops);
// A modal box is about to show text: the hook answers it when a step asked
// to; returns the answer (1 yes, 2 no, 4 cancel, 0 none).
int qz_hook_modal(const char *kind, const char *text);
// Records a text shown in a box (the hook's "expect-message" checks them).
void qz_hook_note(const char *kind, const char *text);
// A dialog was made: the hook may answer it by its name.
void qz_hook_dialog(Widget dialog, const char *name);

// Puts the window's status callback on its engine instance while the
// status line is shown, and takes it off while hidden.
void wad_status_hook(wad *w);
// Sets or clears a display flag of the tree (toggle family), marks the
// tree modified and redraws as the flag needs.
void wad_tree_flag(wad *w, int32_t flag, int on);

// Opens the target selection dialog "changeDV" of a tree without target.
void wad_target_dialog(wad *w);
// A file name for saving (pattern such as "*.qzt"), or NULL when the user
// gives none; the caller frees it.
char *qz_ask_file_name(wad *w, const char *pattern);
// Appends an engine message to the window's log dialog (made on first use).
void wad_log_append(wad *w, const char *text);
// Called by the yield callback before it dispatches (test hook).
void qz_hook_yield(wad *w);
// The file name a script gives for a save question (a new copy; "" for
// none), or NULL when no script answers.
char *qz_hook_file_name(const char *pattern);
// Whether a script runs (a table is installed).
int qz_hook_active(void);
// The failed checks of the script so far.
int qz_hook_failures(void);
// Picks the item of that text in a selection dialog's list and presses OK;
// 0 when there is no such item.
int qz_hook_select(Widget dialog, const char *item);
