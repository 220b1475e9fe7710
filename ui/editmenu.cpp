// editmenu: the Edit menu's selection dialogs and small commands of a tree
// window: "mapEditPick" (a categorical field for the category-map editor),
// "newDV" (a new target), Set costs and Set colours (the editor on the
// target), and the weighting dialog "weighting".
#include "grow.h"

#include "filedmz.h"
#include "growlogic.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_split.h"
#include "trend.h"
#include "uilogic.h"
#include "wdg.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the Edit menu's commands: picking a field for the category-map editor, changing the target,
// editing the target's costs or colours, and choosing a weight field. The menu callbacks refuse
// while the window is busy and then open a dialog or the editor. A dialog lists field names, and
// its OK callback works out the field from the chosen row with the same filter that filled the
// list. A new target or weight sends the window back to the root node and marks the tree modified,
// with drawing switched off meanwhile.
qzi *info_of(wad *w)
{
    return w->root ? qz_node_info(w->root) : nullptr;
}

// A field is categorical when its measure is 0 (the target: its own
// continuous flag is clear).
bool categorical(wad *w, int32_t f)
{
    const qz_attr *a = qz_tree_attr(w->root, f);
    if (a == nullptr)
        return false;
    qzi *info = info_of(w);
    // The target is judged by another attribute than the rest, so the same field can change its
    // answer when it becomes the target.
    if (info && qz_info_int(info, QZ_INFO_TARGET) == f)
        return qz_attr_int(a, QZ_ATTR_CURRENT_MAP) == 0;
    return qz_attr_int(a, QZ_ATTR_INITIAL_MAP) == 0;
}

// --- "mapEditPick" ------------------------------------------------------------------

std::vector<int32_t> map_fields(wad *w)
{
    // Fields stay in ascending order, so row n of the pick list is element n here. map_pick_fill
    // and map_pick_ok_cb both rely on that.
    std::vector<int32_t> out;
    const qzd *data = w->root ? qz_tree_data(w->root) : nullptr;
    for (int32_t f = 0; data && f < qz_dataset_nf(data); f++) {
        const qz_attr *a = qz_tree_attr(w->root, f);
        if (a && !(qz_attr_int(a, QZ_ATTR_FLAGS) & 0x10) && categorical(w, f))
            out.push_back(f);
    }
    return out;
}

int map_pick_fill(wad *w, Widget list, intptr_t)
{
    for (int32_t f : map_fields(w)) {
        XmString s = qz_xmstring(qz_field_name(w->root, f));
        // Position 0 appends, which keeps the rows in the order of map_fields. The list copies the
        // string, so it can be freed at once.
        XmListAddItem(list, s, 0);
        XmStringFree(s);
    }
    return 1;
}

void map_pick_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = grow_dialog_of(button);
    const int chosen = select_chosen(dialog);
    // The list is worked out again and not stored with the dialog: for fields 0, 3 and 4, row 1
    // means field 3.
    std::vector<int32_t> fields = map_fields(w);
    // Nothing chosen, or no tree any more: the dialog stays open.
    if (chosen < 0 || chosen >= static_cast<int>(fields.size()))
        return;
    const int32_t f = fields[static_cast<size_t>(chosen)];
    XtDestroyWidget(dialog);
    char title[512];
    std::snprintf(title, sizeof title, "%s: %s", qz_msg(0x2900004c), qz_field_name(w->root, f));
    // A null result with qz_errno at 0 is not reported as a failure.
    if (map_editor_open(w->owner, title, f, w, MAP_EDIT) == nullptr && qz_errno != 0)
        qz_failure_box(w->owner, 0x2900004c);
}

const select_desc map_pick_desc = {0x10000003, "mapEditPick", 0x10000002, map_pick_ok_cb, 0x29000006, nullptr,
                                   map_pick_fill, 0, 0, 0, nullptr};

// --- "newDV" -------------------------------------------------------------------------

const int new_target_exclude = 0x1 | 0x10 | 0x80;

int new_target_fill(wad *w, Widget list, intptr_t)
{
    field_list_fill(w, list, new_target_exclude);
    qzi *info = info_of(w);
    if (info && qz_info_int(info, QZ_INFO_TARGET) >= 0) {
        int p = 0;
        // Counts the listed fields before the current target to find its row. For target 4 with
        // field 2 excluded, p is 3 and row 4 is selected.
        for (int32_t f = 0; f < qz_info_int(info, QZ_INFO_TARGET); f++) {
            const qz_attr *a = qz_tree_attr(w->root, f);
            if (a && !(qz_attr_int(a, QZ_ATTR_FLAGS) & new_target_exclude))
                p++;
        }
        XmListSelectPos(list, p + 1, 0);
        // Scrolls so that up to five rows stay visible above the selection: row 10 puts row 5 at
        // the top, and rows 1 to 5 leave the list at its start.
        XmListSetPos(list, p + 1 > 5 ? p + 1 - 5 : 1);
    }
    return 1;
}

} // namespace

// Makes f the target: the tree restarts from its root.
void edit_make_target(wad *w, int32_t f)
{
    // Keeps the renderer from drawing a tree that is half changed; drawing comes back on only
    // after the state is reset.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    qz_inst_clear_errors(w->inst);
    wad_set_state(w, WAD_BUSY);
    // The old node must lose its mark before w->node is overwritten, as nothing else here
    // remembers it.
    if (w->node)
        dmz_node_set_current(w->node, 0);
    w->node = w->root;
    dmz_node_set_current(w->root, 1);
    qz_tree_set_target(w->root, f);
    qz_data_load_categories(w->root, f);
    wad_close_viewer(w, nullptr);
    qz_tree_set_modified(w->root);
    wad_set_state(w, 0);
    wad_tell_left_out(w);
    if (w->renderer) {
        trend_enable_drawing(w->renderer, 1);
        // The renderer drew nothing meanwhile, so the whole tree is marked for redrawing.
        trend_invalidate(w->renderer, w, TREND_INV_TREE);
    }
    wad_redraw(w);
}

namespace {

void new_target_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = grow_dialog_of(button);
    const int chosen = select_chosen(dialog);
    // The row is read before the dialog is destroyed; -1 stands for no choice.
    const int32_t f = chosen >= 0 ? field_list_index(w, chosen, new_target_exclude | 0x10) : -1;
    // Refusing here leaves the dialog open, so the choice is not lost.
    if (wad_refuse_busy(w))
        return;
    XtDestroyWidget(dialog);
    if (f < 0 || w->root == nullptr)
        return;
    // A categorical target may show at most 200 groups: 200 is accepted, 201 is refused. Other
    // fields have no such limit.
    if (categorical(w, f) && qz_field_shown_groups(w->root, f) > 200) {
        qz_message_box(w->owner, qz_msg(0x2400005c));
        return;
    }
    edit_make_target(w, f);
}

const select_desc new_target_desc = {0x11000001, "newDV", 0x29000055, new_target_ok_cb, 0x29000006, nullptr,
                                     new_target_fill, 0, 0, 0, nullptr};

// Shared by Set costs and Set colours, which differ in mode and title. Without a target it writes
// to the status line and opens no box.
void target_editor(wad *w, int mode, uint32_t title_id)
{
    qzi *info = info_of(w);
    if (info == nullptr || qz_info_int(info, QZ_INFO_TARGET) < 0) {
        status_text(w, qz_msg(0x2900007f));
        return;
    }
    if (wad_refuse_busy(w))
        return;
    char title[512];
    std::snprintf(title, sizeof title, "%s: %s", qz_msg(title_id), qz_field_name(w->root, qz_info_int(info, QZ_INFO_TARGET)));
    if (map_editor_open(w->owner, title, qz_info_int(info, QZ_INFO_TARGET), w, mode) == nullptr && qz_errno != 0)
        qz_failure_box(w->owner, title_id);
}

} // namespace

void edit_map_data_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->root == nullptr || wad_refuse_busy(w))
        return;
    if (select_dialog(&map_pick_desc, w, w->owner) == nullptr)
        qz_failure_box(w->owner, 0x10000003);
}

void edit_change_target_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->root == nullptr || wad_refuse_busy(w))
        return;
    if (select_dialog(&new_target_desc, w, w->owner) == nullptr)
        qz_failure_box(w->owner, 0x11000001);
}

void edit_set_costs_cb(Widget, XtPointer closure, XtPointer)
{
    target_editor(static_cast<wad *>(closure), MAP_SET_COSTS, 0x2900008b);
}

void edit_set_colours_cb(Widget, XtPointer closure, XtPointer)
{
    target_editor(static_cast<wad *>(closure), MAP_SET_COLORS, 0x2900008a);
}

// ---------------------------------------------------------------------------
// Weighting "weighting"

namespace {

// Fields that may be weights: none of the flags 0x61 (with 0x10), and the
// predictor attribute set.
bool weight_field(wad *w, int32_t f)
{
    const qz_attr *a = qz_tree_attr(w->root, f);
    return a && !(qz_attr_int(a, QZ_ATTR_FLAGS) & (0x61 | 0x10)) && qz_attr_int(a, QZ_ATTR_PRED_TYPE) != 0;
}

// The dialog's rows follow this order, and weight_ok_cb calls it again to turn a row back into a
// field.
std::vector<int32_t> weight_fields(wad *w)
{
    std::vector<int32_t> out;
    const qzd *data = w->root ? qz_tree_data(w->root) : nullptr;
    for (int32_t f = 0; data && f < qz_dataset_nf(data); f++)
        if (weight_field(w, f))
            out.push_back(f);
    return out;
}

// Asks the dialog for the state of the no-weight toggle, so the result is the same whichever
// widget it is called with; the field list is usable unless that toggle is on.
void weight_toggle_cb(Widget toggle, XtPointer, XtPointer)
{
    Widget dialog = grow_dialog_of(toggle);
    int none = 0;
    dlg_get(dialog, 0x2d000002, &none, 0);
    Widget list = dlg_find(dialog, 0x5e);
    if (list) {
        XtSetSensitive(list, !none);
        // The parent is the scrolled window, whose scroll bars should follow the list.
        if (list->parent)
            XtSetSensitive(list->parent, !none);
    }
}

void weight_cancel_cb(Widget button, XtPointer, XtPointer)
{
    if (Widget d = grow_dialog_of(button))
        XtDestroyWidget(d);
}

// Declared ahead because the dialog table below names it, while its body needs the ids from that
// table.
void weight_ok_cb(Widget button, XtPointer closure, XtPointer);

// The ids are read back by weight_ok_cb: 0x2d000003 gives mode 1, 0x2d000001 mode 2 and 0x2d000002
// no weight.
const wdg_desc weight_radio[] = {
    {WDG_TOGGLE, 0x2d000003, {{0, 0}}, weight_toggle_cb, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, 0x2d000001, {{0, 0}}, weight_toggle_cb, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, 0x2d000002, {{0, 0}}, weight_toggle_cb, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_desc weight_frame[] = {
    {WDG_LABEL, 0x2d000005, {{0, 0}}, nullptr, nullptr, nullptr, WDG_FRAME_TITLE, nullptr},
    {WDG_RADIO, 0x5f, {{7, 6}}, nullptr, nullptr, weight_radio, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
// Entries refer to each other by id: the separator to the OK button, the frame 0x3b to the
// separator 0x63, and the list 0x5e to the frame. A changed id must be changed in those places and
// in the dlg_find calls.
const wdg_desc weight_children[] = {
    {WDG_PUSH, 0x29000055, {{23, 0}, {20, 1}, {18, 2}, {27, 8}}, weight_ok_cb, nullptr, nullptr, WDG_DEFAULT, nullptr},
    {WDG_PUSH, 0x29000006, {{23, 0}, {20, 3}, {18, 4}, {27, 8}}, weight_cancel_cb, nullptr, nullptr, 0, nullptr},
    {WDG_PUSH, 0x2900002f, {{23, 0}, {20, 5}, {18, 6}, {27, 8}}, ui_help_cb, nullptr, nullptr, 0, nullptr},
    {WDG_SEPARATOR, 0x63, {{17, 0x29000055}, {24, 0}, {25, 0}, {27, 10}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_FRAME, 0x3b, {{17, 0x63}, {24, 0}, {25, 0}, {27, 10}, {28, 8}}, nullptr, nullptr, weight_frame, 0, nullptr},
    {WDG_SCROLLED_LIST, 0x5e, {{22, 0}, {17, 0x3b}, {24, 0}, {25, 0}, {27, 10}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_attr weight_more[] = {{34, 10}, {35, 10}, {0, 0}};
const wdg_desc weight_dialog = {WDG_DIALOG, 0x2d000004, {{2, 7}}, nullptr, weight_more, weight_children, 0, "weighting"};

void weight_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = grow_dialog_of(button);
    if (dialog == nullptr || w->root == nullptr || wad_refuse_busy(w))
        return;
    int scaled = 0, as_is = 0, none = 0;
    dlg_get(dialog, 0x2d000003, &scaled, 0x2d000001, &as_is, 0x2d000002, &none, 0);
    const int mode = scaled ? 1 : as_is ? 2 : 0;
    // These values go to the engine unchanged when no weight is wanted.
    int32_t f = -1;
    double factor = 1;
    if (mode != 0) {
        Widget list = dlg_find(dialog, 0x5e);
        int *pos = nullptr, count = 0;
        int chosen = -1;
        // List positions count from 1, so row 1 becomes element 0. The position array is allocated
        // for the caller; XtFree accepts null when nothing was selected.
        if (list && XmListGetSelectedPos(list, &pos, &count) && count > 0)
            chosen = pos[0] - 1;
        XtFree(pos);
        std::vector<int32_t> fields = weight_fields(w);
        if (chosen < 0 || chosen >= static_cast<int>(fields.size()))
            return;
        f = fields[static_cast<size_t>(chosen)];
        // The categories must be loaded before their array is read below.
        qz_data_load_categories(w->root, f);
        const qz_array *cats = qz_dataset_field_categories(qz_tree_data(w->root), f);
        std::vector<std::pair<double, long>> values;
        // Category 0 holds the missing values: no weight.
        for (int32_t i = 1; cats && i < cats->count; i++) {
            // Asks for a category by its number. When the lookup hands back this same index value
            // there is no category behind it, and it counts as not a number with 0 records.
            qz_value index = {};
            index.type = V_INDEX;
            index.payload.i = i;
            const qz_value *cv = qz_field_category(w->root, f, &index);
            // Texts and other non-numbers are no weights (NaN is refused).
            const double value = cv && cv != &index ? qz_value_real(cv) : NAN;
            values.emplace_back(value, cv && cv != &index ? cv->count : 0);
        }
        const qzd *data = qz_tree_data(w->root);
        // Both weighting modes pass this check, though only mode 1 uses the factor. A message id
        // other than 0 refuses the field and leaves the dialog open for another choice.
        ui_weight wt = ui_weight_factor(values, data ? qz_dataset_nrec(data) : 0);
        if (wt.message != 0) {
            char text[512];
            qz_msg_printf(text, sizeof text, wt.message, qz_field_name(w->root, f));
            qz_message_box(w->owner, text);
            return;
        }
        factor = mode == 1 ? wt.factor : 1;
    }
    XtDestroyWidget(dialog);
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    qz_inst_clear_errors(w->inst);
    // A cancel left over from an earlier run would otherwise still be set during this one.
    w->cancel = 0;
    wad_set_state(w, WAD_BUSY);
    if (w->node)
        dmz_node_set_current(w->node, 0);
    // Mode 0 arrives here with field -1 and factor 1, which removes the weight.
    qz_tree_set_weight(w->root, f, mode, factor);
    w->node = w->root;
    dmz_node_set_current(w->root, 1);
    qz_tree_set_modified(w->root);
    wad_set_state(w, 0);
    if (w->renderer) {
        trend_enable_drawing(w->renderer, 1);
        trend_invalidate(w->renderer, w, TREND_INV_TREE);
    }
    wad_redraw(w);
}

} // namespace

void edit_weighting_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    qzi *info = info_of(w);
    if (info == nullptr || w->node == nullptr || wad_refuse_busy(w))
        return;
    std::vector<int32_t> fields = weight_fields(w);
    // Checked before the dialog is built, since it would have nothing to offer.
    if (fields.empty()) {
        qz_message_box(w->owner, qz_msg(0x24000061));
        return;
    }
    Widget dialog = wdg_build(w, w->owner, &weight_dialog);
    if (dialog == nullptr) {
        qz_failure_box(w->owner, 0x2d000004);
        return;
    }
    Widget list = dlg_find(dialog, 0x5e);
    if (list) {
        XtVaSetValues(list, XmNvisibleItemCount, (XtArgVal)10, XmNselectionPolicy, (XtArgVal)XmBROWSE_SELECT, 0);
        for (int32_t f : fields) {
            XmString s = qz_xmstring(qz_field_name(w->root, f));
            XmListAddItem(list, s, 0);
            XmStringFree(s);
        }
    }
    const int mode = qz_info_int(info, QZ_INFO_WEIGHT_KIND);
    // Any kind other than 1 or 2 turns on the no-weight toggle, so one of the three is set in
    // every case.
    dlg_set(dialog, 0x2d000003, static_cast<intptr_t>(mode == 1), 0x2d000001, static_cast<intptr_t>(mode == 2),
            0x2d000002, static_cast<intptr_t>(mode != 1 && mode != 2), 0);
    if (qz_info_int(info, QZ_INFO_WEIGHT) >= 0 && list) {
        // Finds the row of the current weight, counting from 1: for fields 2, 5 and 7 with weight
        // 5, p is 2. From row 7 on, the list scrolls to keep five rows above the selection.
        int p = 1;
        for (int32_t f : fields)
            if (f < qz_info_int(info, QZ_INFO_WEIGHT))
                p++;
        XmListSelectPos(list, p, 0);
        XmListSetPos(list, p - 5 >= 1 ? p - 5 : 1);
    }
    // Gives the list its first state to match the toggles just set; the dialog itself stands in
    // when there is no list.
    weight_toggle_cb(list ? list : dialog, nullptr, nullptr);
    XtManageChild(dialog);
    qz_hook_dialog(dialog, "weighting");
}
