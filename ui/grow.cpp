// grow: Find split, Automatic growth, Force split, the tree configuration
// dialog "treeConfig" and the Reshape commands of a tree window.
#include "grow.h"

#include "filedmz.h"
#include "growlogic.h"
#include "internat.h"
#include "qz_crunch.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_search.h"
#include "qz_split.h"
#include "trend.h"
#include "uilogic.h"
#include "wdg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Runs the growth and reshaping commands of a tree window as widget callbacks that share one wad:
// its root, its current node and its engine instance. Growing puts a new node in place of the old
// one, so the result has to be stored in w->root or w->node before the tree is marked modified and
// redrawn. Limits and options live in the info of the root node; the configuration dialog and the
// expand and collapse commands write them, and the growth code reads them. Dialog routines find
// their dialog by walking up from the pressed button.
const char *qze_msg(uint32_t id)
{
    msgfile *mf = internat_lookup("qze");
    const char *text = mf ? internat_get(mf, id) : nullptr;
    return text ? text : "";
}

void grow_engine_error(wad *w, const char *function)
{
    char text[1024];
    std::snprintf(text, sizeof text, "%s(): %s", function, qz_inst_error_text(w->inst));
    qz_message_box(w->owner, text);
}

// Returns the child of the dialog shell, not the shell itself, because that is the widget the
// callers search for fields and destroy. The walk starts at the widget given, so passing the
// dialog also works; outside a dialog shell the result is NULL.
Widget grow_dialog_of(Widget widget)
{
    for (Widget p = widget; p; p = p->parent)
        if (p->parent && XtIsSubclass(p->parent, xmDialogShellWidgetClass))
            return p;
    return nullptr;
}

namespace {

// The settings are taken from the root, so without a tree there are none and callers must test for
// NULL.
qzi *info_of(wad *w)
{
    return w->root ? qz_node_info(w->root) : nullptr;
}

// A negative target index means that no target is set. The refusal is already shown in the status
// line here, so callers simply return.
bool has_target(wad *w)
{
    qzi *info = info_of(w);
    if (info == nullptr || qz_info_int(info, QZ_INFO_TARGET) < 0) {
        status_text(w, qz_msg(0x2900007f));
        return false;
    }
    return true;
}

// A limit of 0 means no limit. Depth counts the root as 1: with a limit of 3, a node at depth 2
// may still be split and its children at depth 3 may not.
bool at_depth_limit(wad *w, qzt *node)
{
    qzi *info = info_of(w);
    return info && qz_info_int(info, QZ_INFO_MAX_DEPTH) > 0 && qz_node_depth(node) >= qz_info_int(info, QZ_INFO_MAX_DEPTH);
}

// A node that is split already loses its subtree to a new split: the user
// says first whether it may; true when the subtree stays.
bool keep_subtree(wad *w, qzt *node)
{
    if (qz_node_nsplits(node) < 1)
        return false;
    // Only the answer 1 lets the subtree go; whatever else the question returns keeps it.
    return qz_ask(w->owner, qz_msg(0x290000d1), qz_msg(0x290000d2)) != 1;
}

// Puts the node that replaced the current one in its place.
void take_grown(wad *w, qzt *old, qzt *grown)
{
    // The old pointer is only compared, not read. Without this step w->root would go on naming the
    // replaced node after the root itself was split.
    if (old == w->root)
        w->root = grown;
    w->node = grown;
    dmz_node_set_current(grown, 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Find split

void grow_find_split_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (wad_refuse_busy(w))
        return;
    // Progress starts before the checks below, so each return from here on has to end it with this
    // token.
    int token = -1;
    qz_progress_begin(w->inst, "find split", &token);
    // Old errors are cleared first, so that the text grow_engine_error shows later belongs to this
    // search.
    qz_inst_clear_errors(w->inst);
    w->cancel = 0;
    qzt *node = w->node;
    if (node == nullptr || !has_target(w)) {
        qz_progress_end(w->inst, token);
        return;
    }
    if (at_depth_limit(w, node)) {
        status_text(w, qze_msg(0x03000009));
        qz_progress_end(w->inst, token);
        return;
    }
    if (keep_subtree(w, node)) {
        qz_progress_end(w->inst, token);
        return;
    }
    wad_busy_begin(w);
    int32_t count = 0;
    // The engine is entered for the search alone and left before any result is handled; the two
    // calls must stay paired.
    qz_engine_enter(1);
    qz_split **list = qz_tree_eval(node, &count);
    qz_engine_enter(0);
    wad_busy_end(w);
    // Cancelling is tested before the count, so splits found before the stop are freed instead of
    // grown. After that a negative count is an engine error, zero means that no split was found,
    // and a positive count is the length of the list.
    if (qz_inst_cancelled(w->inst)) {
        qz_split_list_free(list, count);
        status_text(w, qz_msg(0x2900002b));
    } else if (count < 0) {
        grow_engine_error(w, "qz_tree_eval");
    } else if (count == 0) {
        status_text(w, qze_msg(0x0300000a));
    } else {
        wad_close_viewer(w, nullptr);
        qzt *grown = qz_tree_grow(node, list, count);
        // Growing does not take over the list: it is freed here whether or not a new node came
        // back.
        qz_split_list_free(list, count);
        if (grown == nullptr) {
            grow_engine_error(w, "qz_tree_grow");
        } else {
            take_grown(w, node, grown);
            // This has to follow take_grown, so that the mark goes to the new root when the root
            // was the node split.
            qz_tree_set_modified(w->root);
            wad_set_state(w, 0);
            wad_redraw(w);
            status_printf(w, qz_msg(0x2900002d), static_cast<int>(count));
        }
    }
    qz_progress_end(w->inst, token);
}

// ---------------------------------------------------------------------------
// Automatic growth

namespace {

// The growth levels are counted in ancestors: the root has depth 1 and so level 0, its children
// level 1.
int32_t ancestors(const qzt *node)
{
    return qz_node_depth(node) - 1;
}

bool cancelled(wad *w)
{
    return qz_inst_cancelled(w->inst) != 0;
}

// Draws one node's box again (the cue of where the search runs); never the
// whole tree.
void draw_node(wad *w, qzt *node)
{
    // Nodes made since the tree was last laid out have no box yet: they
    // show when the run ends.
    long x = 0, y = 0, width = 0, height = 0;
    if (w->renderer && w->work_area->realized && trend_node_extent(w->renderer, node, &x, &y, &width, &height) &&
        width > 0)
        trend_draw(w->renderer, node, nullptr);
}

// Whether the node may be searched: above the depth limit and, below the
// root, counted and larger than the smallest node to split.
bool worth_growing(wad *w, qzt *node)
{
    if (at_depth_limit(w, node))
        return false;
    double n = 0;
    bool counted = true;
    // The node's size: its weighted size when the weights are frequencies
    // (a record of weight 12 stands for 12 cases), else its records.
    if (qz_node_has_stats(node)) {
        n = qz_node_size(node);
    } else if (qz_node_parent(node) == nullptr) {
        const qzd *data = qz_tree_data(node);
        n = data ? static_cast<double>(qz_dataset_nrec(data)) : 0;
    } else {
        // A node below the root without statistics has no known size; it is refused below rather
        // than treated as empty.
        counted = false;
    }
    qzi *info = info_of(w);
    // The root passes whatever its size. Other nodes must be counted and strictly larger than the
    // minimum: with a minimum of 50, a node of 50 cases is refused and one of 51 is searched.
    return !(qz_node_parent(node) && (!counted || (info && qz_info_int(info, QZ_INFO_MIN_SPLIT_SIZE) >= n)));
}

// Splits one node when it may be split; the node that replaced it, or NULL.
qzt *grow_node(wad *w, qzt *node)
{
    if (!worth_growing(w, node))
        return nullptr;
    // The cue: only this node's box is drawn again, marked while the
    // search runs.
    qzt *previous = w->node;
    // The earlier node loses its mark before the new one gets it, so that two nodes are not marked
    // as current at once.
    if (previous && previous != node)
        dmz_node_set_current(previous, 0);
    w->node = node;
    dmz_node_set_current(node, 1);
    draw_node(w, node);
    int32_t count = 0;
    qz_split **list = qz_tree_eval(node, &count);
    // The mark comes off before the outcome is known; grow_automatic_cb marks the final current
    // node once the whole run is over.
    dmz_node_set_current(node, 0);
    // A cancelled search grows nothing, even when it returned splits.
    if (!cancelled(w) && count > 0 && list) {
        qzt *grown = qz_tree_grow(node, list, count);
        qz_split_list_free(list, count);
        if (grown) {
            // A node without a parent is the root, so the window must take the new one before the
            // next line marks the tree through w->root.
            if (qz_node_parent(grown) == nullptr)
                w->root = grown;
            w->node = grown;
            qz_tree_set_modified(w->root);
            // The layout knows the old node: drawn again from the tree.
            if (w->renderer)
                trend_invalidate(w->renderer, w, TREND_INV_TREE);
            return grown;
        }
    } else {
        // A cancel, a leaf without a split and an engine error all end here. Automatic growth
        // treats them alike: the leaf stays as it is, and the caller decides whether to go on.
        qz_split_list_free(list, count);
    }
    draw_node(w, node);
    // Nothing was grown, so the current node goes back to what it was before the call. Its mark is
    // not set again here.
    w->node = previous == node ? node : previous;
    return nullptr;
}

// One level: every leaf at level L (ancestors) of the subtree under the
// current splits is tried; returns whether any node stood at level L, and
// puts into *start the node now standing where start stood.
bool grow_level(wad *w, qzt **start, int32_t level, long *grown_count)
{
    // Set by any node at this level, split or not, so the run also passes through levels that were
    // split earlier and reaches the leaves below them.
    bool reached = false;
    std::vector<qzt *> stack{*start};
    std::vector<qzt *> leaves;
    while (!stack.empty()) {
        qzt *n = stack.back();
        stack.pop_back();
        const int32_t a = ancestors(n);
        if (a == level)
            reached = true;
        // Every node visited loses its current mark, including the node the run started from; the
        // callback sets one again at the end.
        dmz_node_set_current(n, 0);
        // Leaves are only collected during the walk and grown afterwards, because growing replaces
        // nodes and would change the tree while the stack still points into it.
        if (qz_node_nsplits(n) == 0 && a == level)
            leaves.push_back(n);
        // The walk opens nodes above the level only. For level 2 it goes through levels 0 and 1
        // and stops at the nodes of level 2.
        if (qz_node_nsplits(n) > 0 && a < level)
            qz_node_push_children(n, stack, true);
    }
    // The leaves' tables are counted together first (one job shared by the
    // partitions), then each leaf is searched and grown.
    std::vector<qzt *> uncounted;
    // Leaves that grow_node would refuse anyway are left out, so no counting is spent on them.
    for (qzt *leaf : leaves)
        if (!qz_node_has_crosstabs(leaf) && worth_growing(w, leaf))
            uncounted.push_back(leaf);
    // A single leaf gains nothing from a shared count and is left to its own search in grow_node.
    if (uncounted.size() > 1 && !cancelled(w))
        qz_nodes_crunch(uncounted.data(), uncounted.size());
    long grown_here = 0;
    for (qzt *leaf : leaves) {
        // Tested between leaves, so a cancel keeps the splits already made and leaves the
        // remaining leaves alone.
        if (cancelled(w))
            break;
        qzt *grown = grow_node(w, leaf);
        if (grown)
            ++grown_here;
        // This happens when the run starts at a leaf. The next level must be walked from the new
        // node, since the old one no longer stands in the tree.
        if (grown && leaf == *start)
            *start = grown;
    }
    // The window is flushed once a level is done; the tree is drawn whole
    // when the run ends.
    if (grown_here > 0)
        XmUpdateDisplay(w->owner);
    *grown_count += grown_here;
    return reached;
}

} // namespace

// Grows breadth first, one level per round. From an unsplit root, round 0 splits the root, round 1
// its children, and so on; when no leaf of a level can be split, the next level has no nodes and
// the loop ends. The caller must have begun the busy state, the progress and the engine section,
// as grow_automatic_cb does.
qzt *grow_levels(wad *w, qzt *node)
{
    qzt *start = node;
    long grown = 0;
    for (int32_t level = ancestors(node);; level++)
        if (!grow_level(w, &start, level, &grown) || cancelled(w))
            break;
    // Returns the node now standing at the start when at least one split was made, also after a
    // cancel; NULL means that the tree is unchanged.
    return grown > 0 ? start : nullptr;
}

// Unlike Find split, this does not ask about losing a subtree: only leaves are split, so existing
// splits below the current node stay.
void grow_automatic_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (wad_refuse_busy(w))
        return;
    w->cancel = 0;
    if (w->node == nullptr || !has_target(w))
        return;
    wad_busy_begin(w);
    wad_close_viewer(w, nullptr);
    int token = -1;
    qz_progress_begin(w->inst, "grow automatic", &token);
    qz_engine_enter(1);
    qzt *start = w->node;
    qzt *result = grow_levels(w, start);
    qz_engine_enter(0);
    qz_progress_end(w->inst, token);
    // The outcome is kept here because both endings below choose their message by it.
    const bool was_cancelled = cancelled(w);
    wad_busy_end(w);
    if (result == nullptr) {
        // The walk took the mark off the nodes it visited, so the current node needs it again
        // although nothing was grown.
        dmz_node_set_current(w->node, 1);
        wad_set_state(w, 0);
        // A run that split nothing says how it ended too: the line would
        // still show the search's last progress text.
        status_text(w, qz_msg(was_cancelled ? 0x29000003 : 0x29000004));
        return;
    }
    // During the run w->node moved from leaf to leaf; it now returns to the node where the run
    // began, or to its replacement.
    w->node = result;
    dmz_node_set_current(result, 1);
    wad_set_state(w, 0);
    wad_redraw(w);
    status_text(w, qz_msg(was_cancelled ? 0x29000003 : 0x29000004));
}

// ---------------------------------------------------------------------------
// Force split

namespace {

// The mask 0xA1 decides which fields are listed. force_ok_cb uses the same bits to turn the chosen
// row back into a field, so the two must change together.
int force_fill(wad *w, Widget list, intptr_t)
{
    field_list_fill(w, list, 0xA1);
    return 1;
}

void force_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = grow_dialog_of(button);
    const int chosen = select_chosen(dialog);
    // Without a chosen row the index is -1, and the return below leaves the dialog open for
    // another try.
    const int f = chosen >= 0 ? field_list_index(w, chosen, 0xA1 | 0x10) : -1;
    if (f < 0 || w->root == nullptr)
        return;
    char title[512];
    std::snprintf(title, sizeof title, "%s: %s", qz_msg(0x2900002c), qz_field_name(w->root, f));
    // Hidden before it is destroyed, because the toolkit may put off the destruction until this
    // callback has returned, while the map editor opens right away.
    XtUnmanageChild(dialog);
    XtDestroyWidget(dialog);
    // NULL alone is not reported: only a nonzero qz_errno makes it a failure to show.
    if (map_editor_open(w->owner, title, f, w, MAP_FORCE_SPLIT) == nullptr && qz_errno != 0) {
        char text[768];
        std::snprintf(text, sizeof text, "%s: %s", qz_msg(0x2900002c), std::strerror(qz_errno));
        qz_message_box(w->owner, text);
    }
}

// Runs however the dialog is destroyed. Without it grow_force_split_cb would manage and pop up a
// widget that is gone.
void force_gone_cb(Widget, XtPointer closure, XtPointer)
{
    static_cast<wad *>(closure)->force_picker = nullptr;
}

const select_desc force_desc = {0x0b000001, "forceSplitPick", 0x29000055, force_ok_cb, 0x29000006, nullptr,
                                force_fill, 0, 0, 0, nullptr};

} // namespace

void grow_force_split_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (wad_refuse_busy(w) || w->node == nullptr || !has_target(w))
        return;
    if (at_depth_limit(w, w->node)) {
        status_text(w, qze_msg(0x03000009));
        return;
    }
    if (keep_subtree(w, w->node))
        return;
    // A window has one picker at a time: if it still exists it is brought up again instead of
    // building a second one.
    if (w->force_picker) {
        XtManageChild(w->force_picker);
        XtPopup(w->force_picker->parent, 0);
        return;
    }
    Widget dialog = select_dialog(&force_desc, w, w->owner);
    if (dialog == nullptr) {
        qz_failure_box(w->owner, 0x0b000001);
        return;
    }
    w->force_picker = dialog;
    XtAddCallback(dialog, XtNdestroyCallback, force_gone_cb, w);
}

// ---------------------------------------------------------------------------
// Tree configuration "treeConfig"

namespace {

// Declared ahead because the menu table needs its address, while its body uses helpers that come
// after the tables.
void config_preset_cb(Widget item, XtPointer, XtPointer);

// The label of an item is also its preset id: config_preset_cb reads it back, and tree_config_cb
// selects the item by it. The entry of zeros ends the table.
menu_item preset_items[] = {
    {0x04000007, 0, 0, nullptr, nullptr, config_preset_cb, 0, nullptr, 0, 0xf, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0},
    {0x0400000f, 0, 0, nullptr, nullptr, config_preset_cb, 0, nullptr, 0, 0xf, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0},
    {0x0400000b, 0, 0, nullptr, nullptr, config_preset_cb, 0, nullptr, 0, 0xf, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0},
    {0x63, 3, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0xf, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0},
    {0x04000010, 0, 0, nullptr, nullptr, config_preset_cb, 0, nullptr, 0, 0xf, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0},
    {0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0}};
menu_item preset_menu = {0x4, 0, 0, nullptr, nullptr, nullptr, 0, preset_items, 0, 0xf, nullptr,
                         nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0};

void config_ok_cb(Widget, XtPointer closure, XtPointer);
void config_cancel_cb(Widget button, XtPointer, XtPointer)
{
    // Nothing has to be undone, since the settings are written by config_ok_cb only.
    if (Widget d = grow_dialog_of(button))
        XtDestroyWidget(d);
}

const wdg_attr preset_more[] = {{1, reinterpret_cast<intptr_t>(&preset_menu)}, {0, 0}};

// The order follows the stored value: the first toggle stands for QZ_INFO_EXHAUSTIVE 0, the second
// for 1. Both the filling and the reading of the dialog rely on these ids.
const wdg_desc radio_b[] = {
    {WDG_TOGGLE, 0x04000004, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, 0x0400000a, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
// The three toggles stand for QZ_INFO_TEST_METHOD 0, 1 and 2, in this order.
const wdg_desc radio_a[] = {
    {WDG_TOGGLE, 0x04000001, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, 0x04000012, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_TOGGLE, 0x04000009, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_desc frame_b[] = {
    {WDG_LABEL, 0x04000002, {{0, 0}}, nullptr, nullptr, nullptr, WDG_FRAME_TITLE, nullptr},
    {WDG_RADIO, 0x6, {{0, 0}}, nullptr, nullptr, radio_b, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_desc frame_a[] = {
    {WDG_LABEL, 0x04000006, {{0, 0}}, nullptr, nullptr, nullptr, WDG_FRAME_TITLE, nullptr},
    {WDG_RADIO, 0x7, {{0, 0}}, nullptr, nullptr, radio_a, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_desc level_row[] = {
    {WDG_OPTION_MENU, 0x4, {{22, 0}, {24, 0}}, nullptr, preset_more, nullptr, 0, nullptr},
    {WDG_TEXT_FIELD, 0x9, {{22, 0}, {21, 0x4}, {25, 0}, {5, 8}}, nullptr, nullptr, nullptr, WDG_REAL | WDG_NO_NEGATIVE, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};
const wdg_desc frame_level[] = {
    {WDG_LABEL, 0x0400000c, {{0, 0}}, nullptr, nullptr, nullptr, WDG_FRAME_TITLE, nullptr},
    {WDG_FORM, 0x3b, {{0, 0}}, nullptr, nullptr, level_row, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};

// A labelled text field row: the label at the left, the field beside it.
#define FIELD_ROW(label, field, above, flags)                                                                    \
    {WDG_LABEL, label, {{15, above}, {24, 0}, {26, 8}, {28, 8}}, nullptr, nullptr, nullptr, 0, nullptr},          \
    {WDG_TEXT_FIELD, field, {{15, above}, {20, 6}, {25, 0}, {26, 4}, {29, 8}}, nullptr, nullptr, nullptr, flags, nullptr}

// Each row names the id of the one above it, so the fields form a chain: 0x3, 0x0b, 0x68, 0x0a,
// 0x8 and then the separator 0x63. A row put in between needs the row after it changed too. The
// fields hold the minimum split size, the category limit, the minimum group and the p-value
// factor.
const wdg_desc config_children[] = {
    {WDG_FRAME, 0x1, {{22, 0}, {24, 0}, {25, 0}, {26, 8}, {28, 8}}, nullptr, nullptr, frame_b, 0, nullptr},
    {WDG_FRAME, 0x2, {{15, 0x1}, {24, 0}, {25, 0}, {26, 8}, {28, 8}}, nullptr, nullptr, frame_a, 0, nullptr},
    {WDG_TOGGLE, 0x04000008, {{15, 0x2}, {24, 0}, {26, 8}, {28, 8}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_FRAME, 0x3, {{15, 0x04000008}, {24, 0}, {25, 0}, {26, 8}, {28, 8}}, nullptr, nullptr, frame_level, 0, nullptr},
    FIELD_ROW(0x04000011, 0x0b, 0x3, WDG_INTEGER | WDG_NO_NEGATIVE),
    FIELD_ROW(0x0400000d, 0x68, 0x0b, WDG_INTEGER | WDG_NO_NEGATIVE),
    FIELD_ROW(0x0400000e, 0x0a, 0x68, WDG_INTEGER | WDG_NO_NEGATIVE),
    FIELD_ROW(0x04000003, 0x8, 0x0a, WDG_REAL | WDG_NO_NEGATIVE),
    {WDG_SEPARATOR, 0x63, {{15, 0x8}, {24, 0}, {25, 0}, {26, 10}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_PUSH, 0x29000055, {{15, 0x63}, {20, 1}, {18, 3}, {26, 10}, {27, 0}}, config_ok_cb, nullptr, nullptr, WDG_DEFAULT, nullptr},
    {WDG_PUSH, 0x29000006, {{15, 0x63}, {20, 4}, {18, 6}, {26, 10}}, config_cancel_cb, nullptr, nullptr, 0, nullptr},
    {WDG_PUSH, 0x2900002f, {{15, 0x63}, {20, 7}, {18, 9}, {26, 10}}, ui_help_cb, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};

const wdg_attr config_more[] = {{34, 10}, {35, 10}, {0, 0}};
const wdg_desc config_dialog = {WDG_DIALOG, 0x04000005, {{2, 10}}, nullptr, config_more, config_children, 0, "treeConfig"};

Widget config_field(Widget dialog, uint32_t id)
{
    return dlg_find(dialog, id);
}

void config_preset_cb(Widget item, XtPointer, XtPointer)
{
    Widget dialog = grow_dialog_of(item);
    menu_item *mi = nullptr;
    // The item carries its own menu_item as user data; the pointer starts as NULL so that an item
    // without one is caught by the test below.
    XtVaGetValues(item, XmNuserData, &mi, 0);
    if (dialog == nullptr || mi == nullptr)
        return;
    Widget level = config_field(dialog, 0x9);
    if (level == nullptr)
        return;
    // Item 0x04000010 opens the level field for typing and leaves its text alone. The other
    // presets write their text and lock the field, so config_ok_cb can read the level from the
    // field in either case.
    if (mi->label == 0x04000010) {
        XtVaSetValues(level, XmNeditable, (XtArgVal)1, 0);
    } else {
        XmTextSetString(level, ui_alpha_preset_text(mi->label));
        XtVaSetValues(level, XmNeditable, (XtArgVal)0, 0);
    }
}

std::string field_text(Widget dialog, uint32_t id)
{
    char *s = nullptr;
    Widget f = config_field(dialog, id);
    if (f == nullptr)
        return "";
    // The toolkit allocates this string for the caller, so it is copied and then released with
    // XtFree. A missing field reads as an empty text.
    s = XmTextGetString(f);
    std::string out = s ? s : "";
    XtFree(s);
    return out;
}

void config_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = grow_dialog_of(button);
    qzi *info = info_of(w);
    if (dialog == nullptr || info == nullptr || wad_refuse_busy(w))
        return;
    // All texts are collected and checked before any setting is written, so a bad entry changes
    // nothing and the dialog stays open with the focus on the field at fault.
    ui_tree_config_text t;
    t.category_limit = field_text(dialog, 0x68);
    t.min_group = field_text(dialog, 0x0a);
    t.min_split = field_text(dialog, 0x0b);
    t.level = field_text(dialog, 0x9);
    t.predictors = field_text(dialog, 0x8);
    const qzd *data = qz_tree_data(w->root);
    ui_tree_config_values v;
    ui_check c = ui_tree_config_check(t, data ? qz_dataset_nrec(data) : 0, data ? qz_dataset_nf(data) : 0, &v);
    if (c.message != 0) {
        qz_message_box(w->owner, qz_msg(c.message));
        if (Widget f = config_field(dialog, c.field))
            dlg_focus(f);
        return;
    }
    int b0 = 0, b1 = 0, a0 = 0, a1 = 0, a2 = 0, pct = 0;
    dlg_get(dialog, 0x04000004, &b0, 0x0400000a, &b1, 0x04000001, &a0, 0x04000012, &a1, 0x04000009, &a2,
            0x04000008, &pct, 0);
    // A setting is written only when exactly one toggle of its group is on; otherwise the old
    // value stays. The same holds for the three test methods below.
    if (b0 && !b1)
        qz_info_set(info, QZ_INFO_EXHAUSTIVE, 0);
    else if (b1 && !b0)
        qz_info_set(info, QZ_INFO_EXHAUSTIVE, 1);
    if (a0 && !a1 && !a2)
        qz_info_set(info, QZ_INFO_TEST_METHOD, 0);
    else if (a1 && !a0 && !a2)
        qz_info_set(info, QZ_INFO_TEST_METHOD, 1);
    else if (a2 && !a0 && !a1)
        qz_info_set(info, QZ_INFO_TEST_METHOD, 2);
    // Only bit 0x80 follows the toggle; the other flags are read back and kept.
    if (pct)
        qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) | 0x80);
    else
        qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) & ~0x80);
    qz_info_set(info, QZ_INFO_MAX_CATEGORIES, v.category_limit);
    qz_info_set(info, QZ_INFO_MIN_GROUP, v.min_group);
    qz_info_set(info, QZ_INFO_MIN_SPLIT_SIZE, v.min_split);
    qz_info_set(info, QZ_INFO_ALPHA, v.alpha);
    qz_info_set(info, QZ_INFO_PVALUE_FACTOR, v.predictors);
    qz_tree_set_modified(w->root);
    XtDestroyWidget(dialog);
    wad_redraw(w);
}

} // namespace

void tree_config_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    qzi *info = info_of(w);
    if (info == nullptr || wad_refuse_busy(w))
        return;
    Widget dialog = wdg_build(w, w->owner, &config_dialog);
    if (dialog == nullptr) {
        qz_failure_box(w->owner, 0x04000005);
        return;
    }
    // The texts are handed to dlg_set as pointers, so the buffers must last until that call is
    // over.
    char buf[5][64];
    std::snprintf(buf[0], sizeof buf[0], "%d", qz_info_int(info, QZ_INFO_MIN_SPLIT_SIZE));
    std::snprintf(buf[1], sizeof buf[1], "%d", qz_info_int(info, QZ_INFO_MAX_CATEGORIES));
    std::snprintf(buf[2], sizeof buf[2], "%d", qz_info_int(info, QZ_INFO_MIN_GROUP));
    std::snprintf(buf[3], sizeof buf[3], "%g", qz_info_get(info, QZ_INFO_PVALUE_FACTOR));
    // A level that is zero or negative is replaced by 0.05. The field shows percent, so 0.05
    // appears as 5, while the preset is looked up with the fraction.
    const double alpha = qz_info_get(info, QZ_INFO_ALPHA) > 0 ? qz_info_get(info, QZ_INFO_ALPHA) : 0.05;
    std::snprintf(buf[4], sizeof buf[4], "%g", alpha * 100);
    const uint32_t preset = ui_alpha_preset(alpha);
    // The arguments are pairs of id and value, ended by a single 0. Each value is cast to intptr_t
    // because a variable argument list does not convert a plain int to pointer width.
    dlg_set(dialog, 0x0b, reinterpret_cast<intptr_t>(buf[0]), 0x68, reinterpret_cast<intptr_t>(buf[1]), 0x0a,
            reinterpret_cast<intptr_t>(buf[2]), 0x8, reinterpret_cast<intptr_t>(buf[3]), 0x9,
            reinterpret_cast<intptr_t>(buf[4]), 0x04000004, static_cast<intptr_t>(qz_info_int(info, QZ_INFO_EXHAUSTIVE) == 0), 0x0400000a,
            static_cast<intptr_t>(qz_info_int(info, QZ_INFO_EXHAUSTIVE) == 1), 0x04000001, static_cast<intptr_t>(qz_info_int(info, QZ_INFO_TEST_METHOD) == 0),
            0x04000012, static_cast<intptr_t>(qz_info_int(info, QZ_INFO_TEST_METHOD) == 1), 0x04000009,
            static_cast<intptr_t>(qz_info_int(info, QZ_INFO_TEST_METHOD) == 2), 0x04000008, static_cast<intptr_t>((qz_info_flags(info) & 0x80) != 0),
            0x4, static_cast<intptr_t>(preset), 0);
    // The same rule as in config_preset_cb: the field can be edited only when the level belongs to
    // the item 0x04000010.
    if (Widget level = config_field(dialog, 0x9))
        XtVaSetValues(level, XmNeditable, (XtArgVal)(preset == 0x04000010), 0);
    XtManageChild(dialog);
    qz_hook_dialog(dialog, "treeConfig");
}

// ---------------------------------------------------------------------------
// Reshape

namespace {

void step_split(wad *w, int step)
{
    qzt *node = w->node;
    if (node == nullptr || qz_node_nsplits(node) < 1 || wad_refuse_busy(w))
        return;
    qz_node_set_current_split(node, ui_step_split(qz_node_current_split(node), qz_node_nsplits(node), step));
    qz_tree_set_modified(w->root);
    wad_set_state(w, 0);
    wad_redraw(w);
    // Splits are numbered from 0 inside and from 1 for the user: split 0 of 3 is reported as 1 and
    // 3.
    status_printf(w, qz_msg(0x2900008c), static_cast<int>(qz_node_current_split(node) + 1), static_cast<int>(qz_node_nsplits(node)));
}

// The common end of the erase commands, called after the splits are dropped: the layout still
// describes the removed subtree, so it is invalidated before the redraw.
void after_erase(wad *w)
{
    qz_tree_set_modified(w->root);
    wad_set_state(w, 0);
    if (w->renderer)
        trend_invalidate(w->renderer, w, TREND_INV_LAYOUT);
    wad_redraw(w);
}

int split_fill(wad *w, Widget list, intptr_t)
{
    split_list_fill(w, list);
    return 1;
}

void goto_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = grow_dialog_of(button);
    const int chosen = select_chosen(dialog);
    if (wad_refuse_busy(w))
        return;
    // The range is checked against the node that is current now, since another one may have been
    // selected while the dialog was open. Rows count from 0 here and match the split index
    // directly.
    if (w->node && chosen >= 0 && chosen < qz_node_nsplits(w->node)) {
        qz_node_set_current_split(w->node, chosen);
        qz_tree_set_modified(w->root);
    }
    XtDestroyWidget(dialog);
    wad_set_state(w, 0);
    wad_redraw(w);
}

void erase_some_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = grow_dialog_of(button);
    if (wad_refuse_busy(w))
        return;
    Widget list = select_child(dialog, SELECT_LIST);
    int *positions = nullptr, count = 0;
    std::vector<int> chosen;
    // On success the list allocates the array of positions, so it is copied and freed here; with
    // nothing selected the vector stays empty.
    if (list && XmListGetSelectedPos(list, &positions, &count)) {
        chosen.assign(positions, positions + count);
        XtFree(positions);
    }
    // Sorting through reverse iterators puts the highest position first, so that each removal
    // leaves the lower indices valid. With rows 1 and 3 of three chosen, index 2 is dropped and
    // then index 0; the other way round, index 2 would no longer exist.
    std::sort(chosen.rbegin(), chosen.rend());
    for (int p : chosen)
        if (w->node && p - 1 < qz_node_nsplits(w->node))
            qz_node_drop_splits(w->node, p - 1);
    XtDestroyWidget(dialog);
    wad_close_viewer(w, nullptr);
    after_erase(w);
}

// Both dialogs list the splits of the current node through split_fill. This one takes a single
// row, while erase_desc allows several.
const select_desc goto_desc = {0x0d000001, "gotoSplit", 0x29000055, goto_ok_cb, 0x29000006, nullptr, split_fill, 0, 0,
                               0, nullptr};
const select_desc erase_desc = {0x0a000001, "eraseSplit", 0x29000055, erase_some_ok_cb, 0x29000006, nullptr,
                                split_fill, 0, SELECT_MULTIPLE, 0, nullptr};

void open_split_dialog(wad *w, const select_desc *desc)
{
    if (w->node == nullptr || qz_node_nsplits(w->node) < 1 || wad_refuse_busy(w))
        return;
    Widget dialog = select_dialog(desc, w, w->owner);
    if (dialog == nullptr) {
        qz_failure_box(w->owner, desc->title);
        return;
    }
    if (w->top->fixed_font_list)
        if (Widget list = select_child(dialog, SELECT_LIST))
            XtVaSetValues(list, XmNfontList, (XtArgVal)w->top->fixed_font_list, 0);
    // Only the Go to dialog starts with the current split selected. List positions count from 1,
    // hence the + 1, and the final 0 selects the row without calling the selection callback.
    if (desc == &goto_desc)
        if (Widget list = select_child(dialog, SELECT_LIST)) {
            XmListDeselectAllItems(list);
            XmListSelectPos(list, qz_node_current_split(w->node) + 1, 0);
        }
}

// No limit is stored as 0 but passed to the status line as -1.
void show_depth(wad *w)
{
    qzi *info = info_of(w);
    status_levels(w, info && qz_info_int(info, QZ_INFO_MAX_DEPTH) > 0 ? qz_info_int(info, QZ_INFO_MAX_DEPTH) : -1);
}

} // namespace

void reshape_next_cb(Widget, XtPointer closure, XtPointer)
{
    step_split(static_cast<wad *>(closure), +1);
}

void reshape_previous_cb(Widget, XtPointer closure, XtPointer)
{
    step_split(static_cast<wad *>(closure), -1);
}

void reshape_goto_cb(Widget, XtPointer closure, XtPointer)
{
    open_split_dialog(static_cast<wad *>(closure), &goto_desc);
}

void reshape_erase_some_cb(Widget, XtPointer closure, XtPointer)
{
    open_split_dialog(static_cast<wad *>(closure), &erase_desc);
}

void reshape_erase_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->node == nullptr || qz_node_nsplits(w->node) < 1 || wad_refuse_busy(w))
        return;
    wad_close_viewer(w, nullptr);
    // Drops only the split on show; the node keeps its other splits.
    qz_node_drop_splits(w->node, qz_node_current_split(w->node));
    after_erase(w);
}

void reshape_erase_all_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->node == nullptr || qz_node_nsplits(w->node) < 1 || wad_refuse_busy(w))
        return;
    // Erasing everything is confirmed first, and only the answer 1 goes on.
    if (qz_ask(w->owner, qz_msg(0x2900001d), qz_msg(0x2900001e)) != 1)
        return;
    wad_close_viewer(w, nullptr);
    // The index -1 stands for all splits of the node.
    qz_node_drop_splits(w->node, -1);
    after_erase(w);
}

// The depth shown is the same QZ_INFO_MAX_DEPTH that at_depth_limit tests, so changing it here
// also changes how deep Find split and Automatic growth may go. With no limit set there is nothing
// to raise, and the tree is just drawn again.
void reshape_expand_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    qzi *info = info_of(w);
    if (info == nullptr || wad_refuse_busy(w))
        return;
    if (qz_info_int(info, QZ_INFO_MAX_DEPTH) > 0) {
        qz_info_set(info, QZ_INFO_MAX_DEPTH, ui_expand_limit(qz_info_int(info, QZ_INFO_MAX_DEPTH), qz_tree_height(w->root)));
        qz_tree_set_modified(w->root);
    }
    wad_redraw(w);
    show_depth(w);
}

void reshape_expand_all_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    qzi *info = info_of(w);
    if (info == nullptr || wad_refuse_busy(w))
        return;
    if (qz_info_int(info, QZ_INFO_MAX_DEPTH) > 0) {
        // Storing 0 removes the limit, which also lifts it for growth.
        qz_info_set(info, QZ_INFO_MAX_DEPTH, 0);
        qz_tree_set_modified(w->root);
    }
    wad_redraw(w);
    show_depth(w);
}

void reshape_collapse_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    qzi *info = info_of(w);
    if (info == nullptr || wad_refuse_busy(w))
        return;
    const int32_t limit = ui_collapse_limit(qz_info_int(info, QZ_INFO_MAX_DEPTH), qz_tree_height(w->root));
    // When the limit cannot change, the tree is neither marked modified nor redrawn.
    if (limit == qz_info_int(info, QZ_INFO_MAX_DEPTH))
        return;
    qz_info_set(info, QZ_INFO_MAX_DEPTH, limit);
    qz_tree_set_modified(w->root);
    wad_redraw(w);
    show_depth(w);
}

void reshape_tree_detail_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    qzi *info = info_of(w);
    if (info == nullptr || wad_refuse_busy(w))
        return;
    uint32_t message = 0;
    // Steps to the next format and receives the message id that names it, which the status line
    // then shows.
    qz_info_set(info, QZ_INFO_FORMAT, ui_next_tree_format(static_cast<uint32_t>(qz_info_get(info, QZ_INFO_FORMAT)), &message));
    status_printf(w, qz_msg(0x2900000d), qz_msg(message));
    qz_tree_set_modified(w->root);
    if (w->renderer)
        trend_invalidate(w->renderer, w, TREND_INV_GEOMETRY);
    wad_redraw(w);
}

void reshape_node_detail_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    qzt *node = w->node;
    if (node == nullptr || wad_refuse_busy(w))
        return;
    uint32_t message = 0;
    // Changes the format of the current node alone, whereas the tree command above stores its
    // format in the settings of the whole tree.
    qz_node_set_own_format(node, ui_next_node_format(qz_node_own_format(node), &message));
    status_printf(w, qz_msg(0x29000052), qz_msg(message));
    qz_tree_set_modified(w->root);
    if (w->renderer)
        trend_invalidate(w->renderer, w, TREND_INV_GEOMETRY);
    wad_redraw(w);
}
