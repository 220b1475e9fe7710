// wincmds: commands of a tree window's Edit, Options and Window menus that
// are not dialogs of their own: inheriting the analysis settings of a tree
// file, the three clipboard copies (screen, tree, data), the "precision"
// and "FontSelect" dialogs, and new windows (empty, or holding the records
// of the current node). Windowed code; the plain parts are in
// logic/winlogic.h. The closure of every command is the window.
#pragma once

#include "mswqz.h"

void edit_inherit_cb(Widget widget, XtPointer closure, XtPointer call);
void edit_copy_screen_cb(Widget widget, XtPointer closure, XtPointer call);
void edit_copy_tree_cb(Widget widget, XtPointer closure, XtPointer call);
void edit_copy_data_cb(Widget widget, XtPointer closure, XtPointer call);
void options_precision_cb(Widget widget, XtPointer closure, XtPointer call);
void options_tree_font_cb(Widget widget, XtPointer closure, XtPointer call);
void window_create_cb(Widget widget, XtPointer closure, XtPointer call);
void window_duplicate_cb(Widget widget, XtPointer closure, XtPointer call);

// The temporary data file the last Window/Duplicate made ("" before any),
// for the test hook.
const char *window_duplicate_last_file(void);
