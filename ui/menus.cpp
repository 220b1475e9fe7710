// menus: the menu tables of a tree window (menu bar with its pulldowns,
// and the node popup), the building of menus from them, the window state
// applied through the items' masks, the search of items by widget name and
// the status-line help of armed items.
#include "mswqz.h"
#include "printcmds.h"

#include "diag.h"
#include "filecmds.h"
#include "grow.h"
#include "grxapi.h"
#include "help.h"
#include "iffeditor.h"
#include "reports.h"
#include "uilogic.h"
#include "viewer.h"
#include "wincmds.h"

#include <cstring>
#include <string>

namespace {

// A cancel request is only counted, and only while the tree is busy; the callback itself stops
// nothing. Whatever runs the busy work has to look at w->cancel.
void grow_cancel_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->busy)
        w->cancel++;
}

// Shows or hides the toolbar so that w->show_toolbar and the screen change together. The toggle's
// reported state wins over the stored one, which serves only when no call data comes with the
// call.
void window_toolbar_cb(Widget, XtPointer closure, XtPointer call)
{
    wad *w = static_cast<wad *>(closure);
    const XmToggleButtonCallbackStruct *cb = static_cast<const XmToggleButtonCallbackStruct *>(call);
    // Without call data the call means "flip": a stored show_toolbar of 1 gives on = 0. With call
    // data the new state is taken as reported.
    int on = cb ? cb->set : !w->show_toolbar;
    // A state that is already in force ends here, so toolbar_show and toolbar_hide run only on a
    // real change.
    if (on == w->show_toolbar)
        return;
    w->show_toolbar = on;
    if (on)
        toolbar_show(w);
    else
        toolbar_hide(w);
}

// Works like the toolbar toggle, but finishes with wad_status_hook in both directions.
void window_statusbar_cb(Widget, XtPointer closure, XtPointer call)
{
    wad *w = static_cast<wad *>(closure);
    const XmToggleButtonCallbackStruct *cb = static_cast<const XmToggleButtonCallbackStruct *>(call);
    int on = cb ? cb->set : !w->show_statusbar;
    if (on == w->show_statusbar)
        return;
    // The flag is stored before the status line is touched, so the functions called below already
    // see the new value in w.
    w->show_statusbar = on;
    if (on)
        status_line_show(w);
    else
        status_line_hide(w);
    wad_status_hook(w);
}

// The display toggles kept in the tree's flags.
void tree_flag_toggle(wad *w, const void *call, int32_t flag)
{
    const XmToggleButtonCallbackStruct *cb = static_cast<const XmToggleButtonCallbackStruct *>(call);
    // Unlike the toolbar and status bar toggles there is no fallback without call data: the flag
    // is then left alone. wad_refuse_busy comes last, so it is asked only when there is a tree and
    // a state to apply.
    if (w->root == nullptr || cb == nullptr || wad_refuse_busy(w))
        return;
    // The toggle's state is passed on as it is instead of flipping the bit, so a repeated call
    // with the same state asks for the same result.
    wad_tree_flag(w, flag, cb->set);
}
// Each of these six callbacks differs only in its bit: 0x1, 0x2, 0x4, 0x20, 0x100 and 0x40. The
// bits do not overlap, so one display choice can change without disturbing the others.
void view_horizontal_cb(Widget, XtPointer c, XtPointer d) { tree_flag_toggle(static_cast<wad *>(c), d, 0x1); }
void view_legend_cb(Widget, XtPointer c, XtPointer d) { tree_flag_toggle(static_cast<wad *>(c), d, 0x2); }
void view_revenue_cb(Widget, XtPointer c, XtPointer d) { tree_flag_toggle(static_cast<wad *>(c), d, 0x4); }
void view_treemap_cb(Widget, XtPointer c, XtPointer d) { tree_flag_toggle(static_cast<wad *>(c), d, 0x20); }
void view_treemap_colours_cb(Widget, XtPointer c, XtPointer d) { tree_flag_toggle(static_cast<wad *>(c), d, 0x100); }
void options_focus_cb(Widget, XtPointer c, XtPointer d) { tree_flag_toggle(static_cast<wad *>(c), d, 0x40); }

} // namespace

// Item rows: label, kind, mnemonic, accelerator and its text, command,
// help, submenu, set, mask, name.
#define ITEM(label, kind, mn, acc, acct, cb, help, mask, name)                                         \
    {label, kind, mn, acc, acct, cb, help, nullptr, 0, mask, name, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0}
// A toggle that starts on: the 1 in the set field makes menu_build turn on XmNset. Toggles written
// with ITEM and kind 1 have 0 there and start off.
#define TOGGLE_ON(label, mn, cb, help, mask, name)                                                     \
    {label, 1, mn, nullptr, nullptr, cb, help, nullptr, 1, mask, name, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0}
// The callback is null because a cascade only opens its submenu. It is the sub pointer, not kind
// 2, that makes menu_build recurse.
#define CASCADE(label, mn, help, sub, mask, name)                                                      \
    {label, 2, mn, nullptr, nullptr, nullptr, help, sub, 0, mask, name, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0}
// The label must not be 0, since that would end the table at the separator and drop the rows after
// it.
#define SEPARATOR ITEM(0x63, 3, 0, nullptr, nullptr, nullptr, 0, 0xf, nullptr)
// Label 0 is what the loops in menu_build and menubar_build stop at, so every table needs this row
// last.
#define END {0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0}

static menu_item file_items[] = {
    ITEM(0x2a000106, 0, 0x2a00001e, "Ctrl<Key>O", "Ctrl+O", file_open_cb, 0x2a000097, 0x87, "file/open"),
    ITEM(0x2a000104, 0, 0x2a00001c, nullptr, nullptr, file_import_cb, 0x2a000095, 0x87, "file/import"),
    ITEM(0x2a000100, 0, 0x2a000018, nullptr, nullptr, file_export_cb, 0x2a000091, 0x6, "file/export"),
    SEPARATOR,
    ITEM(0x2a000101, 0, 0x2a000019, "Ctrl<Key>T", "Ctrl+T", file_crosstab_cb, 0x2a000092, 0x6, "file/crosstab"),
    ITEM(0x2a000103, 0, 0x2a00001b, nullptr, nullptr, file_rules_cb, 0x2a000094, 0x6, "file/rules"),
    ITEM(0x2a000105, 0, 0x2a00001d, nullptr, nullptr, file_leverage_cb, 0x2a000096, 0x20, "file/leverage"),
    SEPARATOR,
    ITEM(0x2a0000fe, 0, 0x2a000016, nullptr, nullptr, file_close_cb, 0x2a00008f, 0x86, "file/close"),
    ITEM(0x2a000109, 0, 0x2a000021, nullptr, nullptr, file_print_cb, 0x2a00009a, 0x6, "file/print"),
    ITEM(0x2a00010a, 0, 0x2a000022, nullptr, nullptr, print_setup_cb, 0x2a00009b, 0x6, "file/printSetup"),
    ITEM(0x2a000107, 0, 0x2a00001f, nullptr, nullptr, file_page_setup_cb, 0x2a000098, 0x6, "file/pageSetup"),
    ITEM(0x2a000108, 1, 0x2a000020, nullptr, nullptr, file_print_preview_cb, 0x2a000099, 0x6, "file/printPreview"),
    SEPARATOR,
    ITEM(0x2a0000ff, 0, 0x2a000017, "Ctrl<Key>Q", "Ctrl+Q", file_exit_cb, 0x2a000090, 0x7, "file/exit"),
    END};

// Defined ahead of edit_items, whose last row points to it. The test submenus likewise come before
// test_items.
static menu_item copy_items[] = {
    ITEM(0x2200000d, 0, 0x22000003, nullptr, nullptr, edit_copy_screen_cb, 0x22000007, 0x6, "edit/copy/screen"),
    ITEM(0x2200000e, 0, 0x22000004, nullptr, nullptr, edit_copy_tree_cb, 0x22000008, 0x6, "edit/copy/tree"),
    ITEM(0x2200000c, 0, 0x22000002, nullptr, nullptr, edit_copy_data_cb, 0x22000006, 0x6, "edit/copy/data"),
    END};

static menu_item edit_items[] = {
    ITEM(0x2a0000f7, 0, 0x2a00000f, nullptr, nullptr, edit_view_cb, 0x2a000089, 0x6, "edit/editView"),
    ITEM(0x2a0000f9, 0, 0x2a000011, nullptr, nullptr, edit_map_data_cb, 0x2a00008b, 0x6, "edit/mapData"),
    ITEM(0x2a0000f8, 0, 0x2a000010, nullptr, nullptr, edit_inherit_cb, 0x2a00008a, 0x6, "edit/inheritAnalysis"),
    SEPARATOR,
    ITEM(0x2a0000f5, 0, 0x2a00000d, nullptr, nullptr, edit_change_target_cb, 0x2a000087, 0x6, "edit/changeDV"),
    ITEM(0x2a0000fb, 0, 0x2a000013, nullptr, nullptr, edit_set_costs_cb, 0x2a00008d, 0x20, "edit/setCosts"),
    ITEM(0x2a0000fa, 0, 0x2a000012, nullptr, nullptr, edit_set_colours_cb, 0x2a00008c, 0x20, "edit/setColours"),
    ITEM(0x2a0000fc, 0, 0x2a000014, nullptr, nullptr, edit_weighting_cb, 0x2a00008e, 0x6, "edit/weighting"),
    SEPARATOR,
    CASCADE(0x2200000b, 0x22000001, 0x22000005, copy_items, 0x6, "edit/copy"),
    END};

// The toggles here start off; menu_set_toggle can bring them in line with the tree's flags without
// running their callbacks.
static menu_item view_items[] = {
    ITEM(0x2a000151, 0, 0x2a00006a, nullptr, nullptr, view_data_cb, 0x2a0000d9, 0x6, "view/data"),
    ITEM(0x2a000155, 0, 0x2a00006e, nullptr, nullptr, view_memory_cb, 0x2a0000dd, 0x6, "view/memory"),
    SEPARATOR,
    ITEM(0x2a00015b, 1, 0x2a000074, nullptr, nullptr, view_horizontal_cb, 0x2a0000e3, 0x6, "view/treeHorizontally"),
    ITEM(0x2a000156, 1, 0x2a00006f, nullptr, nullptr, view_revenue_cb, 0x2a0000de, 0x20, "view/revenue"),
    SEPARATOR,
    ITEM(0x2a000154, 1, 0x2a00006d, nullptr, nullptr, view_legend_cb, 0x2a0000dc, 0x6, "view/legend"),
    ITEM(0x2a00015a, 1, 0x2a000073, nullptr, nullptr, view_treemap_cb, 0x2a0000e2, 0x6, "view/treemap"),
    ITEM(0x2a000158, 1, 0x2a000071, nullptr, nullptr, view_treemap_colours_cb, 0x2a0000e0, 0x6, "view/treemapColors"),
    ITEM(0x2a000153, 0, 0x2a00006c, nullptr, nullptr, ga_view_graph_cb, 0x2a0000db, 0x100, "view/graph"),
    END};

// The cancel row has mask 0x8, which the other rows lack. The cascade for this table in
// menubar_items therefore has 0x1000e, the usual 0x10006 plus 0x8; menu_invoke needs both the item
// and its cascade to be sensitive.
static menu_item grow_items[] = {
    ITEM(0x2a000110, 0, 0x2a000028, "Ctrl<Key>F", "Ctrl+F", grow_find_split_cb, 0x2a0000a0, 0x6, "grow/findSplit"),
    ITEM(0x2a000111, 0, 0x2a000029, nullptr, nullptr, grow_force_split_cb, 0x2a0000a1, 0x6, "grow/forceSplit"),
    ITEM(0x2a00010e, 0, 0x2a000026, "Ctrl<Key>A", "Ctrl+A", grow_automatic_cb, 0x2a00009e, 0x6, "grow/automatic"),
    SEPARATOR,
    ITEM(0x2a00010f, 0, 0x2a000027, "<Key>@", "Esc", grow_cancel_cb, 0x2a00009f, 0x8, "grow/cancel"),
    END};

static menu_item reshape_items[] = {
    ITEM(0x2a000138, 0, 0x2a000051, "Ctrl<Key>I", "Ctrl+I", reshape_next_cb, 0x2a0000c5, 0x4, "reshape/nextSplit"),
    ITEM(0x2a00013a, 0, 0x2a000053, "Ctrl<Key>L", "Ctrl+L", reshape_previous_cb, 0x2a0000c7, 0x4, "reshape/previousSplit"),
    ITEM(0x2a000137, 0, 0x2a000050, "Ctrl<Key>G", "Ctrl+G", reshape_goto_cb, 0x2a0000c4, 0x4, "reshape/gotoSplit"),
    SEPARATOR,
    ITEM(0x2a000131, 0, 0x2a00004a, "Ctrl<Key>D", "Ctrl+D", reshape_tree_detail_cb, 0x2a0000be, 0x6, "reshape/treeDetail"),
    ITEM(0x2a000139, 0, 0x2a000052, "Alt<Key>D", "Alt+D", reshape_node_detail_cb, 0x2a0000c6, 0x6, "reshape/nodeDetail"),
    SEPARATOR,
    ITEM(0x2a000135, 0, 0x2a00004e, "Ctrl<Key>N", "Ctrl+N", reshape_expand_cb, 0x2a0000c2, 0x6, "reshape/expand"),
    ITEM(0x2a000136, 0, 0x2a00004f, "Alt<Key>X", "Alt+X", reshape_expand_all_cb, 0x2a0000c3, 0x6, "reshape/expandAll"),
    ITEM(0x2a000130, 0, 0x2a000049, "Alt<Key>C", "Alt+C", reshape_collapse_cb, 0x2a0000bd, 0x6, "reshape/collapse"),
    SEPARATOR,
    ITEM(0x2a000132, 0, 0x2a00004b, "Ctrl<Key>E", "Ctrl+E", reshape_erase_cb, 0x2a0000bf, 0x4, "reshape/erase"),
    ITEM(0x2a000134, 0, 0x2a00004d, nullptr, nullptr, reshape_erase_some_cb, 0x2a0000c1, 0x4, "reshape/eraseSome"),
    ITEM(0x2a000133, 0, 0x2a00004c, nullptr, nullptr, reshape_erase_all_cb, 0x2a0000c0, 0x4, "reshape/eraseAll"),
    END};

// The slashes in the names have no meaning to the search: menu_find compares the whole string. The
// full path keeps "test/test/file" and "test/compare/file" apart.
static menu_item test_test_items[] = {
    ITEM(0x2a00013f, 0, 0x2a000058, nullptr, nullptr, test_file_cb, 0x2a0000cc, 0x86, "test/test/file"),
    SEPARATOR,
    ITEM(0x2a00014a, 0, 0x2a000063, nullptr, nullptr, test_test_partition_cb, 0x2a0000d7, 0xc0, "test/test/testPartition"),
    ITEM(0x2a000142, 0, 0x2a00005b, nullptr, nullptr, test_learn_partition_cb, 0x2a0000cf, 0xc0, "test/test/learnPartition"),
    END};

static menu_item test_compare_items[] = {
    ITEM(0x2a0000ec, 0, 0x2a000004, nullptr, nullptr, compare_file_cb, 0x2a00007f, 0x86, "test/compare/file"),
    SEPARATOR,
    ITEM(0x2a0000f3, 0, 0x2a00000b, nullptr, nullptr, compare_test_partition_cb, 0x2a000086, 0xc0, "test/compare/testPartition"),
    ITEM(0x2a0000ef, 0, 0x2a000007, nullptr, nullptr, compare_learn_partition_cb, 0x2a000082, 0xc0, "test/compare/learnPartition"),
    END};

static menu_item test_items[] = {
    ITEM(0x2a000144, 0, 0x2a00005d, nullptr, nullptr, test_resubstitution_cb, 0x2a0000d1, 0x6, "test/resubstitution"),
    SEPARATOR,
    ITEM(0x2a000143, 0, 0x2a00005c, nullptr, nullptr, test_partition_cb, 0x2a0000d0, 0x86, "test/partitionData"),
    SEPARATOR,
    CASCADE(0x2a000149, 0x2a000062, 0x2a0000d6, test_test_items, 0x6, "test/test"),
    CASCADE(0x2a00013d, 0x2a000056, 0x2a0000ca, test_compare_items, 0x6, "test/compare"),
    END};

// moveFocusByNodes sits in this menu but is kept, like the view toggles, as a bit of the tree's
// flags (0x40).
static menu_item options_items[] = {
    ITEM(0x2a00012a, 0, 0x2a000043, nullptr, nullptr, tree_config_cb, 0x2a0000b9, 0x6, "options/treeConfiguration"),
    ITEM(0x2a00012c, 0, 0x2a000045, nullptr, nullptr, options_precision_cb, 0x2a0000bb, 0x6, "options/precision"),
    ITEM(0x2a00012e, 0, 0x2a000047, nullptr, nullptr, options_tree_font_cb, 0x2a0000bc, 0x6, "options/treefont"),
    SEPARATOR,
    ITEM(0x2a00012b, 1, 0x2a000044, nullptr, nullptr, options_focus_cb, 0x2a0000ba, 0x6, "options/moveFocusByNodes"),
    END};

// Both toggles start on in the menu, while their callbacks compare the new state with show_toolbar
// and show_statusbar. Menu and window fields have to agree, or a click may find nothing to change.
static menu_item window_items[] = {
    ITEM(0x2a00015d, 0, 0x2a000076, nullptr, nullptr, window_create_cb, 0x2a0000e4, 0x6, "window/create"),
    ITEM(0x2a00015e, 0, 0x2a000077, nullptr, nullptr, window_duplicate_cb, 0x2a0000e5, 0x6, "window/duplicate"),
    SEPARATOR,
    TOGGLE_ON(0x2a000161, 0x2a00007a, window_toolbar_cb, 0x2a0000e8, 0xf, "window/toolBar"),
    TOGGLE_ON(0x2a000160, 0x2a000079, window_statusbar_cb, 0x2a0000e7, 0xf, "window/statusBar"),
    END};

// Contents and index share one callback and the same closure, so only the widget passed to
// ui_help_cb tells them apart.
static menu_item help_items[] = {
    ITEM(0x2a000114, 0, 0x2a00002c, nullptr, nullptr, ui_help_cb, 0x2a0000a3, 0xf, "help/contents"),
    ITEM(0x2a000117, 0, 0x2a00002f, nullptr, nullptr, ui_help_cb, 0x2a0000a6, 0xf, "help/index"),
    SEPARATOR,
    ITEM(0x2a000113, 0, 0x2a00002b, nullptr, nullptr, help_about_cb, 0x2a0000a2, 0xf, "help/about"),
    END};

// One row for each pulldown, in the order they are created on the bar. Help id 0 means that
// opening a top-level menu puts no text in the status line; rows inside the pulldowns have their
// own ids.
menu_item menubar_items[] = {
    CASCADE(0x2a0000fd, 0x2a000015, 0, file_items, 0xf, "file"),
    CASCADE(0x2a0000f4, 0x2a00000c, 0, edit_items, 0x10006, "edit"),
    CASCADE(0x2a00014f, 0x2a000068, 0, view_items, 0x10006, "view"),
    CASCADE(0x2a00010d, 0x2a000025, 0, grow_items, 0x1000e, "grow"),
    CASCADE(0x2a00012f, 0x2a000048, 0, reshape_items, 0x10006, "reshape"),
    CASCADE(0x2a00012d, 0x2a000046, 0, test_items, 0x10006, "test"),
    CASCADE(0x2a000129, 0x2a000042, 0, options_items, 0x10006, "options"),
    CASCADE(0x2a00015c, 0x2a000075, 0, window_items, 0x10006, "window"),
    CASCADE(0x2a000112, 0x2a00002a, 0, help_items, 0x7, "help"),
    END};

// Passed to menu_build as a whole, so the first row does double duty: it is an item of the menu,
// and its label text also names the popup widget. The actions are shared with the menu bar, but
// the names start with "popup/" so that a search by name can tell the two apart.
menu_item popup_items[] = {
    ITEM(0x2a000123, 0, 0x2a00003c, nullptr, nullptr, grow_find_split_cb, 0x2a0000b3, 0x6, "popup/findSplit"),
    ITEM(0x2a000124, 0, 0x2a00003d, nullptr, nullptr, grow_force_split_cb, 0x2a0000b4, 0x6, "popup/forceSplit"),
    SEPARATOR,
    ITEM(0x2a000126, 0, 0x2a00003f, nullptr, nullptr, reshape_next_cb, 0x2a0000b6, 0x4, "popup/nextSplit"),
    ITEM(0x2a000128, 0, 0x2a000041, nullptr, nullptr, reshape_previous_cb, 0x2a0000b8, 0x4, "popup/previousSplit"),
    ITEM(0x2a000125, 0, 0x2a00003e, nullptr, nullptr, reshape_goto_cb, 0x2a0000b5, 0x4, "popup/gotoSplit"),
    SEPARATOR,
    ITEM(0x2a000127, 0, 0x2a000040, nullptr, nullptr, reshape_node_detail_cb, 0x2a0000b7, 0x6, "popup/nodeDetail"),
    SEPARATOR,
    ITEM(0x2a000120, 0, 0x2a000039, nullptr, nullptr, reshape_erase_cb, 0x2a0000b0, 0x4, "popup/erase"),
    ITEM(0x2a000122, 0, 0x2a00003b, nullptr, nullptr, reshape_erase_some_cb, 0x2a0000b2, 0x4, "popup/eraseSome"),
    ITEM(0x2a000121, 0, 0x2a00003a, nullptr, nullptr, reshape_erase_all_cb, 0x2a0000b1, 0x4, "popup/EraseAll"),
    END};

// ---------------------------------------------------------------------------
// Building

namespace {

// Kinds 0 to 4 are widgets and 5 to 9 the matching gadgets in the same order, which is why other
// code tests kind % 5: 1 and 6 are both toggles. Kind 9, and any value outside the list, becomes a
// label gadget.
WidgetClass class_of_kind(int kind)
{
    switch (kind) {
    case 0: return xmPushButtonWidgetClass;
    case 1: return xmToggleButtonWidgetClass;
    case 2: return xmCascadeButtonWidgetClass;
    case 3: return xmSeparatorWidgetClass;
    case 4: return xmLabelWidgetClass;
    case 5: return xmPushButtonGadgetClass;
    case 6: return xmToggleButtonGadgetClass;
    case 7: return xmCascadeButtonGadgetClass;
    case 8: return xmSeparatorGadgetClass;
    default: return xmLabelGadgetClass;
    }
}

// Rows without a name, such as separators, take their label text as widget name, so a widget is
// never created with a null name.
const char *item_name(const menu_item *item)
{
    return item->name ? item->name : qz_msg(item->label);
}

unsigned mnemonic_of(uint32_t id)
{
    // The mnemonic is the first character of its message. The cast to unsigned char keeps letters
    // above 0x7f positive: 0xe9 stays 0xe9 instead of becoming 0xffffffe9 where char is signed. Id
    // 0 gives 0, meaning no mnemonic.
    return id ? static_cast<unsigned char>(qz_msg(id)[0]) : 0;
}

// A missing platform record counts as not old, so accelerators are then installed.
bool old_platform(void)
{
    const XtPlatform *p = XtGetPlatform();
    return p != nullptr && p->platform == 0;
}

// Hooks a finished widget to its row's action, its status-line text and the help callback. All get
// w as closure, so w must live as long as the widgets.
void add_item_callbacks(Widget widget, menu_item *item, wad *w)
{
    const int kind = item->kind % 5;
    // Motif toggles report through valueChanged and have no activate callback, so the resource
    // name depends on the kind.
    if (item->callback)
        XtAddCallback(widget, kind == 1 ? XmNvalueChangedCallback : XmNactivateCallback, item->callback, w);
    // The help text appears when the item is armed, before it is activated. Cascade buttons have
    // no arm callback and use cascading instead; separators and labels get neither.
    if (item->help) {
        if (kind == 2)
            XtAddCallback(widget, XmNcascadingCallback, menu_status_help, w);
        else if (kind == 0 || kind == 1)
            XtAddCallback(widget, XmNarmCallback, menu_status_help, w);
    }
    XtAddCallback(widget, XmNhelpCallback, ui_help_cb, w);
}

} // namespace

// Builds one menu and, by recursion, the menus below it. The result depends on kind: the menu pane
// itself for a popup, the cascade button for a pulldown, the option menu widget for an option
// menu. A null from any step is passed up at once.
Widget menu_build(menu_item *item, Widget parent, int kind, wad *w)
{
    const char *label = qz_msg(item->label);
    Widget menu = nullptr;
    // Every menu and item widget points back to its row, which item_of reads later. Only the
    // pointer is stored, so the tables must outlive the widgets.
    Arg user[] = {{XmNuserData, reinterpret_cast<XtArgVal>(item)}};
    if (kind == MENU_POPUP)
        menu = XmCreatePopupMenu(parent, label, user, 1);
    else if (kind == MENU_PULLDOWN)
        menu = XmCreatePulldownMenu(parent, label, user, 1);
    else
        menu = XmCreatePulldownMenu(parent, label, user, 1);
    if (menu == nullptr)
        return nullptr;
    Widget result = menu;
    if (kind == MENU_PULLDOWN) {
        XmString s = qz_xmstring(label);
        Widget cascade = XtVaCreateWidget(item_name(item), xmCascadeButtonWidgetClass, parent, XmNlabelString,
                                          (XtArgVal)s, XmNmnemonic, (XtArgVal)mnemonic_of(item->mnemonic),
                                          XmNuserData, (XtArgVal)item, XmNsubMenuId, (XtArgVal)menu, 0);
        // Motif copies the compound string into the widget, so the local one is freed right after
        // creation, before the check for failure, and no return path leaks it.
        XmStringFree(s);
        if (cascade == nullptr)
            return nullptr;
        if (item->name)
            XtAddCallback(cascade, XmNhelpCallback, ui_help_cb, w);
        if (item->help)
            XtAddCallback(cascade, XmNcascadingCallback, menu_status_help, w);
        XtManageChild(cascade);
        // The Help row is recognised by its label id. Motif sets the menu bar's help widget apart
        // at the far end of the bar; changing the id in menubar_items alone would lose that
        // placement.
        if (item->label == 0x2a000112)
            XtVaSetValues(parent, XmNmenuHelpWidget, (XtArgVal)cascade, 0);
        result = cascade;
    } else if (kind == MENU_OPTION) {
        XmString s = qz_xmstring(label);
        Arg args[] = {{XmNsubMenuId, reinterpret_cast<XtArgVal>(menu)},
                      {XmNlabelString, reinterpret_cast<XtArgVal>(s)},
                      {XmNuserData, reinterpret_cast<XtArgVal>(item)},
                      {XmNmarginHeight, 0},
                      {XmNmarginWidth, 0}};
        Widget option = XmCreateOptionMenu(parent, item_name(item), args, XtNumber(args));
        XmStringFree(s);
        if (option == nullptr)
            return nullptr;
        result = option;
    }
    // For a popup, item is the first row of the table to walk; otherwise it is the single row that
    // owns the submenu. popup_items is thus walked itself, while the "file" row leads to
    // file_items.
    menu_item *children = kind == MENU_POPUP ? item : item->submenu;
    for (menu_item *child = children; child && child->label != 0; child++) {
        // The recursive call creates the cascade button along with its pane and manages it, so
        // nothing below applies to this row.
        if (child->submenu) {
            if (menu_build(child, menu, MENU_PULLDOWN, w) == nullptr)
                return nullptr;
            continue;
        }
        const char *text = qz_msg(child->label);
        XmString s = qz_xmstring(text);
        Widget widget = XtVaCreateWidget(item_name(child), class_of_kind(child->kind), menu, XmNlabelString,
                                         (XtArgVal)s, XmNuserData, (XtArgVal)child, 0);
        XmStringFree(s);
        if (widget == nullptr)
            return nullptr;
        if (child->mnemonic)
            XtVaSetValues(widget, XmNmnemonic, (XtArgVal)mnemonic_of(child->mnemonic), 0);
        // On the old platform the shortcut and its text are both left out, so the menu does not
        // show a key that was not installed.
        if (child->accelerator && !old_platform()) {
            XmString at = qz_xmstring(child->accelerator_text);
            XtVaSetValues(widget, XmNaccelerator, (XtArgVal)child->accelerator, XmNacceleratorText, (XtArgVal)at,
                          0);
            XmStringFree(at);
        }
        // The starting state is set before the callbacks are attached, so a toggle that starts on
        // does not run its handler during the build.
        if (child->kind % 5 == 1 && child->set == 1)
            XtVaSetValues(widget, XmNset, (XtArgVal)1, 0);
        add_item_callbacks(widget, child, w);
        XtManageChild(widget);
    }
    return result;
}

// Builds a pulldown for each row up to the one with label 0. The bar is returned unmanaged, so the
// caller has to manage it before it can appear.
Widget menubar_build(menu_item *items, Widget form, wad *w)
{
        Widget bar = XmCreateMenuBar(form, "menubar", nullptr, 0);
    if (bar == nullptr)
        return nullptr;
    for (menu_item *item = items; item->label != 0; item++)
        if (menu_build(item, bar, MENU_PULLDOWN, w) == nullptr) {
            // Destroying the bar takes the pulldowns already built under it along, so the caller
            // gets either a complete bar or null.
            XtDestroyWidget(bar);
            return nullptr;
        }
    return bar;
}

namespace {

// Returns null for widgets that are neither primitives nor labels and for those without user data,
// so callers must test the result.
menu_item *item_of(Widget widget)
{
    XtPointer data = nullptr;
    if (XmPrimitivePartOf(widget) || XmLabelPartOf(widget))
        XtVaGetValues(widget, XmNuserData, &data, 0);
    return static_cast<menu_item *>(data);
}

// Null both for a widget that is not a cascade button and for a cascade without a submenu; callers
// use it as the test for descending.
Widget submenu_of(Widget widget)
{
    XmCascadeButtonPart *c = XmCascadeButtonPartOf(widget);
    return c ? c->sub_menu_id : nullptr;
}

// The next sibling is read after visit returns, so a visitor must not destroy the child it is
// given. There is no early exit: a visitor that is done has to ignore the remaining calls.
template <class Visit> void for_children(Widget menu, Visit visit)
{
    if (menu == nullptr)
        return;
    for (Widget c = menu->first_child; c; c = c->next_sibling)
        visit(c);
}

} // namespace

// Brings a whole menu tree in line with the window state. The meaning of the mask bits lies in
// ui_item_sensitive and ui_item_hidden; this function only carries out their answers.
void menu_apply_state(Widget menu, unsigned state)
{
    for_children(menu, [state](Widget child) {
        menu_item *item = item_of(child);
        // Separators and labels, as widgets or gadgets, keep the state they were built with.
        if (item != nullptr && item->kind % 5 != 3 && item->kind % 5 != 4) {
            XtSetSensitive(child, ui_item_sensitive(item->mask, state));
            bool hide = ui_item_hidden(item->mask, state);
            // Managing makes the menu lay itself out again, so it is done only when the visibility
            // really changes.
            if (hide && child->managed)
                XtUnmanageChild(child);
            else if (!hide && !child->managed)
                XtManageChild(child);
        }
        // Submenus are updated even below a hidden or insensitive cascade, so their items are
        // right when it comes back.
        if (Widget sub = submenu_of(child))
            menu_apply_state(sub, state);
    });
}

// Depth-first search for a push button or toggle by exact widget name; the first match wins.
// Cascades are never returned: "edit/copy/tree" can be found, "edit/copy" gives null.
Widget menu_find(Widget menu, const char *name)
{
    Widget found = nullptr;
    for_children(menu, [&](Widget child) {
        // for_children cannot stop early, so this keeps a later sibling from replacing the match.
        if (found)
            return;
        if (Widget sub = submenu_of(child)) {
            found = menu_find(sub, name);
            return;
        }
        menu_item *item = item_of(child);
        if (item && (item->kind % 5 == 0 || item->kind % 5 == 1) && std::strcmp(child->name, name) == 0)
            found = child;
    });
    return found;
}

void menu_status_help(Widget widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    menu_item *item = item_of(widget);
    if (w && item && item->help)
        status_text(w, qz_msg(item->help));
}

namespace {

Widget find_any(wad *w, const char *name)
{
    // The menu bar is searched first, so it wins if the popup has an item of the same name. A null
    // menubar simply gives no match.
    Widget item = menu_find(w->menubar, name);
    if (item == nullptr && w->popup)
        item = menu_find(w->popup, name);
    return item;
}

// Sensitive along its whole chain of menus and cascades.
bool reachable(Widget item)
{
    // Climbs from the item to its menu, then to the cascade that menu hangs from, until a menu has
    // none. For "edit/copy/tree" this checks the item, the copy cascade and the edit cascade; one
    // insensitive link is enough to fail.
    for (Widget w = item; w; ) {
        if (!w->sensitive)
            return false;
        Widget menu = w->parent;
        XmRowColumnPart *rc = menu ? XmRowColumnPartOf(menu) : nullptr;
        w = rc ? rc->posting_cascade : nullptr;
    }
    return true;
}

} // namespace

// Runs an item by name as if the user had chosen it. Returns 0 if there is no such item or the
// user could not reach it, and 1 once it has been triggered.
int menu_invoke(wad *w, const char *name)
{
    Widget item = find_any(w, name);
    if (item == nullptr || !reachable(item))
        return 0;
    menu_item *mi = item_of(item);
    if (mi->kind % 5 == 1) {
        // The last argument asks for notification, so flipping the toggle also runs its
        // valueChanged callback with the new state.
        XmToggleButtonSetState(item, !XmToggleButtonGetState(item), 1);
        return 1;
    }
    // The event is null because no user input is behind the call, so callbacks reached this way
    // must not rely on it. The arm callback is not run, so no help text appears either.
    XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(item, XmNactivateCallback, &cb);
    return 1;
}

// Makes a toggle show a state that was changed elsewhere. The final 0 suppresses notification, so
// the item's callback does not run and apply the change again. Sensitivity is not checked, and an
// unknown name is ignored.
void menu_set_toggle(wad *w, const char *name, int on)
{
    Widget item = find_any(w, name);
    // on is reduced to 0 or 1 for the comparison, so any nonzero value counts as set.
    if (item != nullptr && XmToggleButtonGetState(item) != (on != 0))
        XmToggleButtonSetState(item, on, 0);
}
