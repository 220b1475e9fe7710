// wdg: the declarative dialog kit of the tree-analysis program: dialogs
// described by static tables of wdg_desc records (built by wdg_build),
// list-selection dialogs described by select_desc records (select_dialog),
// and the routines that set, read, find, enable and show the widgets of
// such dialogs by the message ids that name them. Also the field and
// split lists that several dialogs show.
#pragma once

#include "mswqz.h"

#include <cstdint>

enum wdg_type {
    WDG_END = 0, WDG_LABEL = 1, WDG_TEXT = 2, WDG_TEXT_FIELD = 3, WDG_LIST = 4, WDG_PUSH = 5, WDG_TOGGLE = 6,
    WDG_FRAME = 7, WDG_DIALOG = 8, WDG_SEPARATOR = 9, WDG_RADIO = 10, WDG_ROW_COLUMN = 11, WDG_SCALE = 12,
    WDG_SCROLLED_LIST = 13, WDG_SCROLLED_TEXT = 14, WDG_OPTION_MENU = 15, WDG_FORM = 16
};

// Descriptor flags.
enum {
    WDG_FRAME_TITLE = 0x1,   // label: its frame's title
    WDG_DEFAULT = 0x2,       // push button: the dialog's default button
    WDG_INTEGER = 0x4,       // text field: integers
    WDG_REAL = 0x8,          // text field: reals
    WDG_NO_ARM_DEFAULT = 0x10, // push button: arming does not make it the default
    WDG_NO_NEGATIVE = 0x20,
    WDG_NO_POSITIVE = 0x40
};

// The label of Cancel buttons: a push button of the kit with this id is its
// dialog's cancel button (Esc in the dialog presses it).
enum : uint32_t { WDG_CANCEL_LABEL = 0x29000006 };

struct wdg_attr {
    int code; // 1..41; 0 ends a list
    intptr_t value;
};

struct wdg_desc {
    int type;
    uint32_t label;
    wdg_attr attrs[6];      // up to five, ended by code 0
    menu_command callback;
    const wdg_attr *more_attrs; // ended by code 0; may be NULL
    const wdg_desc *children;   // ended by type 0; may be NULL
    int flags;
    const char *name;
};

typedef int (*select_fill)(wad *w, Widget list, intptr_t value);

struct select_desc {
    uint32_t title;
    const char *name;
    uint32_t ok_label;
    menu_command ok;
    uint32_t cancel_label; // 0: no Cancel button
    menu_command cancel;   // NULL: destroys the dialog
    select_fill fill;
    intptr_t value;
    int flags; // 1 multiple selection, 2 selection text, 4 no dialog style
    uint32_t apply_label;
    menu_command apply;
};

enum { SELECT_MULTIPLE = 1, SELECT_TEXT = 2, SELECT_NO_STYLE = 4 };

// Children of a selection dialog (as the selection box numbers them).
enum { SELECT_CANCEL = 6, SELECT_OK = 7, SELECT_HELP = 9, SELECT_LIST = 20, SELECT_LIST_LABEL = 21,
       SELECT_TEXT_FIELD = 22, SELECT_TEXT_LABEL = 24, SELECT_APPLY = 25 };

Widget wdg_build(wad *w, Widget parent, const wdg_desc *desc);
Widget select_dialog(const select_desc *desc, wad *w, Widget widget);
Widget select_child(Widget dialog, int code);
// The chosen positions of a selection dialog's list (from 0): the first, or
// -1 when none.
int select_chosen(Widget dialog);

int dlg_set(Widget widget, ...);       // (id, value) pairs ended by id 0
int dlg_set_named(Widget widget, ...); // (name, value) pairs ended by NULL
int dlg_get(Widget widget, ...);       // (id, location) pairs ended by id 0
XmString msg_xmstring(uint32_t id, XmString *slot, char *(*transform)(const char *));
Widget dlg_find(Widget widget, uint32_t id);
int dlg_find_many(Widget widget, ...); // (Widget *location, id) pairs ended by NULL
void dlg_enable(Widget widget, uint32_t id);
void dlg_disable(Widget widget, uint32_t id);
void dlg_show(Widget widget, uint32_t id);
void dlg_hide(Widget widget, uint32_t id);
void dlg_focus(Widget widget);
void dlg_destroy(Widget widget);

int field_list_fill(wad *w, Widget list, int exclude);
int field_list_index(wad *w, int n, int exclude);
int split_list_fill(wad *w, Widget list);

// Pops up a top-level shell; the first time with a client area of width x
// height (its content's size), inside the screen and beside the window of
// opener, not over it.
void wdg_popup_placed(Widget shell, Widget opener, int width, int height);
// Places a realized (not yet shown) shell so: inside the screen, beside the
// window of opener, with a client area of width x height.
void wdg_place_realized(Widget shell, Widget opener, int width, int height);
// Places a realized dialog shell as a dialog stands: centred over the window
// of parent and inside the screen, with a client area of width x height.
void wdg_center_realized(Widget shell, Widget parent, int width, int height);
