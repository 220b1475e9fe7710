// grow: the commands that grow and reshape the tree of a tree window and
// the editors they and the Edit menu open: Find split, Automatic, Force
// split, the tree configuration dialog, the Reshape commands, the
// category-map editor in its four modes, the variable-properties editor
// with its selection dialogs, and the weighting dialog. Windowed code.
#pragma once

#include "mswqz.h"

// Grow menu.
void grow_find_split_cb(Widget, XtPointer closure, XtPointer);
void grow_automatic_cb(Widget, XtPointer closure, XtPointer);
void grow_force_split_cb(Widget, XtPointer closure, XtPointer);
// Grows the subtree of node level by level; the node that stands where
// node stood, or NULL when nothing was split.
qzt *grow_levels(wad *w, qzt *node);
void tree_config_cb(Widget, XtPointer closure, XtPointer);

// Reshape menu (and the popup's twins).
void reshape_next_cb(Widget, XtPointer closure, XtPointer);
void reshape_previous_cb(Widget, XtPointer closure, XtPointer);
void reshape_goto_cb(Widget, XtPointer closure, XtPointer);
void reshape_tree_detail_cb(Widget, XtPointer closure, XtPointer);
void reshape_node_detail_cb(Widget, XtPointer closure, XtPointer);
void reshape_expand_cb(Widget, XtPointer closure, XtPointer);
void reshape_expand_all_cb(Widget, XtPointer closure, XtPointer);
void reshape_collapse_cb(Widget, XtPointer closure, XtPointer);
void reshape_erase_cb(Widget, XtPointer closure, XtPointer);
void reshape_erase_some_cb(Widget, XtPointer closure, XtPointer);
void reshape_erase_all_cb(Widget, XtPointer closure, XtPointer);

// Category-map editor modes.
enum { MAP_EDIT = 0, MAP_FORCE_SPLIT = 1, MAP_SET_COSTS = 2, MAP_SET_COLORS = 3 };
// Opens the editor for field f; NULL with qz_errno set (12 out of memory or
// the rows could not be built; 0 when the user cancelled the building).
Widget map_editor_open(Widget owner, const char *title, int f, wad *w, int mode);

// Whether the tree's data is UTF-8: a field name or a group label of it
// holds a character beyond ASCII in UTF-8. What the user types into the
// editors of its names and labels is then kept as UTF-8 too.
bool tree_data_is_utf8(const qzt *root);

// Edit menu.
void edit_view_cb(Widget, XtPointer closure, XtPointer);
void edit_map_data_cb(Widget, XtPointer closure, XtPointer);
void edit_change_target_cb(Widget, XtPointer closure, XtPointer);
void edit_set_costs_cb(Widget, XtPointer closure, XtPointer);
void edit_set_colours_cb(Widget, XtPointer closure, XtPointer);
void edit_weighting_cb(Widget, XtPointer closure, XtPointer);

// Shared by the editors: the title "%s: %s" of a message and a text; the
// engine failure "name(): error text" in the window's message box.
void grow_engine_error(wad *w, const char *function);
// The engine catalogue's text of an id.
const char *qze_msg(uint32_t id);
// The dialog (form under a dialog shell) a widget belongs to.
Widget grow_dialog_of(Widget widget);

// Test hook steps on an open category-map editor (or its "Order" dialog);
// 1 done, 0 refused. "rows" appends the rows to out.
#include <string>
#include <vector>
int map_editor_hook(Widget dialog, const std::vector<std::string> &args, std::string *out);
