// hook_grow: the test hook's steps for growing, reshaping and the editors
// (called by the hook for the steps it does not know itself):
//   node PATH                    makes a node current: "-" the root, else
//                                child indexes under the current splits
//                                ("1.0": second child of the root, then its
//                                first child)
//   depth-limit N                sets the tree's depth limit
//   field DIALOG ID TEXT         sets a text field (message id, hex)
//   toggle DIALOG ID 0|1         sets a toggle and runs its callbacks
//   press DIALOG ID              presses a push button
//   pick DIALOG ID ITEM          selects an item of a list (by its text)
//   pick-many DIALOG N...        selects positions (1-based) of a selection
//                                dialog's list, then presses its OK
//   map DIALOG STEP...           a step on a category-map editor (rows,
//                                select A B, set ROW TEXT, button ID, order)
//   edit DIALOG STEP...          a step on the variable-properties editor
//   expect-rows DIALOG TEXT      the editor's rows ("label=group;" each)
//   expect-buttons DIALOG TEXT   the labels of the dialog's managed push
//                                buttons, in creation order ("label;" each)
//   expect-splits N [CURRENT]    the current node's splits (current 1-based)
//   expect-split K NAME P        split K (1-based) of the current node: its
//                                predictor and p-value (relative 1e-6)
//   expect-list DIALOG K NAME [STAT]  item K of a selection dialog's list
//                                starts with NAME (and ends with STAT); every
//                                item has the same length
//   expect-children COUNTS...    the current split's children: their cases
//   expect-height N              the tree's height
//   expect-nodes N               the tree's nodes
//   expect-status TEXT           the status line holds TEXT
//   expect-format HEX [node]     the tree's (or current node's) format
//   expect-depth-limit N         the tree's depth limit
//   expect-weight FIELD KIND F   weight field ("-" none), kind, factor
//   expect-engine-growth         the tree equals a level-by-level growth of
//                                its root by the engine alone
//   expect-engine-prefix         the tree is a part of that growth made of
//                                whole splits (a stopped growth)
//   tree-keep                    remembers the whole tree: every node with
//                                its cases and every split (predictor,
//                                groups, p-value), the current ones marked
//   expect-tree-kept             the tree equals the one remembered, node
//                                for node
//   expect-dialog NAME 0|1       a dialog of that name is open
//   expect-pixel DIALOG ROW RGB  the colour drawn in a map editor's column 1
//   expect-cell DIALOG R C TEXT  a cell of the variable-properties grid
//   expect-enabled DIALOG R C 0|1  whether that cell is enabled
//   expect-columns-fit DIALOG    every choice of every column of that grid
//                                shows whole in its column
#include "grow.h"

#include "qz_inst.h"
#include "qz_label.h"
#include "qz_node.h"
#include "qz_make.h"
#include "qz_search.h"
#include "qz_split.h"
#include "wdg.h"
#include "script.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

Widget qz_hook_dialog_named(const char *name);
int edit_view_hook(Widget dialog, const std::vector<std::string> &args, std::string *out);

namespace {

uint32_t hex(const std::string &s)
{
    return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
}

// Records of a node: the total of its class counts, its case count for a
// continuous target.
long records(const qzt *n)
{
    return qz_node_records(n);
}

std::string rest(const std::vector<std::string> &a, size_t from)
{
    std::string out;
    for (size_t i = from; i < a.size(); i++)
        out += (i > from ? " " : "") + a[i];
    return out;
}

qzt *child(qzt *n, int k)
{
    return qz_node_child(n, qz_node_current_split(n), k);
}

// A tree's shape and counts, one line a node in pre-order (current splits).
std::string shape(qzt *root)
{
    std::ostringstream out;
    std::vector<qzt *> stack{root};
    while (!stack.empty()) {
        qzt *n = stack.back();
        stack.pop_back();
        out << qz_node_depth(n) << " " << records(n);
        if (int32_t cur = qz_node_current_split(n); cur >= 0 && qz_node_split_predictor(n, cur) >= 0)
            out << " split " << qz_node_split_predictor(n, cur) << " of " << qz_node_nsplits(n);
        out << "\n";
        qz_node_push_children(n, stack, true);
    }
    return out.str();
}

// The whole tree, one line a node in pre-order over every split (not only
// the current ones): depth, cases, then each split's predictor, group
// count and p-value, the current split starred. Two trees with the same
// text have the same nodes, splits and counts.
std::string whole_shape(qzt *root)
{
    std::ostringstream out;
    out.precision(10);
    std::vector<qzt *> all;
    qz_tree_nodes(root, all);
    out << all.size() << " nodes\n";
    for (qzt *n : all) {
        out << qz_node_depth(n) << " " << records(n);
        for (int32_t k = 0; k < qz_node_nsplits(n); k++) {
            out << (k == qz_node_current_split(n) ? " *" : " ") << "[";
            if (qz_node_split_groups(n, k) > 0)
                out << qz_node_split_predictor(n, k) << " " << qz_node_split_groups(n, k) << " "
                    << qz_node_split_pvalue(n, k);
            out << "]";
        }
        out << "\n";
    }
    return out.str();
}

std::string kept_tree; // what tree-keep remembered

// The engine alone: a copy of the root, every leaf of a level evaluated
// and grown with all its candidates, level after level. NULL when the copy
// cannot be made.
qzt *engine_growth(qzt *root)
{
    qzt *copy = qz_tree_copy(root);
    if (copy == nullptr)
        return nullptr;
    qz_node_drop_splits(copy, -1);
    for (int32_t level = 1;; level++) {
        std::vector<qzt *> at_level, stack{copy};
        while (!stack.empty()) {
            qzt *n = stack.back();
            stack.pop_back();
            if (qz_node_depth(n) == level)
                at_level.push_back(n);
            else
                qz_node_push_children(n, stack, true);
        }
        if (at_level.empty())
            break;
        for (qzt *n : at_level) {
            if (qz_node_nsplits(n) > 0 || !qz_node_may_split(n))
                continue;
            int32_t count = 0;
            qz_split **list = qz_tree_eval(n, &count);
            if (count > 0)
                if (qzt *g = qz_tree_grow(n, list, count); g && qz_node_parent(g) == nullptr)
                    copy = g;
            qz_split_list_free(list, count);
        }
    }
    return copy;
}

// Whether the tree under mine is a part of the grown tree under full that
// keeps whole splits: each node holds the cases of its twin, and a node
// that has splits has all of its twin's, the same predictors with the same
// groups in the same order (a node may have none where its twin was
// split: growth stopped before it).
bool grown_part_of(qzt *mine, qzt *full, std::string *why)
{
    std::vector<std::pair<qzt *, qzt *>> stack{{mine, full}};
    while (!stack.empty()) {
        auto [m, f] = stack.back();
        stack.pop_back();
        const std::string at = std::to_string(qz_node_depth(m)) + " " + std::to_string(records(m));
        if (records(m) != records(f)) {
            *why = "node " + at + ": the grown tree's twin has " + std::to_string(records(f));
            return false;
        }
        const int32_t splits = qz_node_nsplits(m);
        if (splits == 0)
            continue;
        if (splits != qz_node_nsplits(f)) {
            *why = "node " + at + ": " + std::to_string(splits) + " splits, grown " + std::to_string(qz_node_nsplits(f));
            return false;
        }
        for (int32_t k = 0; k < splits; k++) {
            const int32_t groups = qz_node_split_groups(m, k);
            if (groups <= 0 || qz_node_split_groups(f, k) <= 0 ||
                qz_node_split_predictor(m, k) != qz_node_split_predictor(f, k) || groups != qz_node_split_groups(f, k)) {
                *why = "node " + at + ": split " + std::to_string(k + 1) + " differs";
                return false;
            }
            for (int32_t g = groups - 1; g >= 0; g--)
                if (qzt *a = qz_node_child(m, k, g), *b = qz_node_child(f, k, g); a && b)
                    stack.push_back({a, b});
        }
    }
    return true;
}

std::string status_text_of(wad *w)
{
    for (Widget fr = w->status_line ? w->status_line->first_child : nullptr; fr; fr = fr->next_sibling)
        if (std::strcmp(fr->name, "fr1") == 0)
            for (Widget c = fr->first_child; c; c = c->next_sibling)
                if (std::strcmp(c->name, "message") == 0) {
                    XmString s = nullptr;
                    XtVaGetValues(c, XmNlabelString, &s, 0);
                    const char *t = s ? XmStringGetTextStatic(s) : nullptr;
                    return t ? t : "";
                }
    return "";
}

// The labels of the managed push buttons under w, depth first.
void push_labels(Widget w, std::string &out)
{
    if (XtClass(w) == xmPushButtonWidgetClass && XtIsManaged(w)) {
        XmString s = nullptr;
        XtVaGetValues(w, XmNlabelString, &s, 0);
        const char *t = s ? XmStringGetTextStatic(s) : nullptr;
        out += std::string(t ? t : "") + ";";
    }
    for (Widget c = w->first_child; c; c = c->next_sibling)
        push_labels(c, out);
}

std::vector<std::string> list_items(Widget list)
{
    std::vector<std::string> out;
    XmListPart *lp = list ? XmListPartOf(list) : nullptr;
    for (int i = 0; lp && i < lp->item_count; i++) {
        const char *t = XmStringGetTextStatic(lp->items[i]);
        out.push_back(t ? t : "");
    }
    return out;
}

void press(Widget b)
{
    XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(b, XmNactivateCallback, &cb);
}

} // namespace

// -1 not a step of these, 0 failed (why says so), 1 done.
namespace {

int grow_fail(std::string *why, const std::string &text)
{
    *why = text;
    return 0;
}

// Steps on a dialog named by the second word (NULL when there is none) or
// on the window: 1 done, 0 failed (*why says why).
using grow_step = int (*)(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log, Widget dialog);

int grow_node_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *, Widget)
{
    if (w == nullptr || w->root == nullptr)
        return grow_fail(why, "no tree");
    qzt *n = w->root;
    if (a[1] != "-") {
        std::istringstream in(a[1]);
        std::string part;
        while (n && std::getline(in, part, '.'))
            n = child(n, std::atoi(part.c_str()));
    }
    if (n == nullptr)
        return grow_fail(why, "no such node");
    wad_set_current(w, n, 0);
    return 1;
}

int grow_depth_limit_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *, Widget)
{
    qzi *info = w && w->root ? qz_node_info(w->root) : nullptr;
    if (info == nullptr)
        return grow_fail(why, "no tree");
    qz_info_set(info, QZ_INFO_MAX_DEPTH, std::atoi(a[1].c_str()));
    return 1;
}

int grow_field_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, Widget dialog)
{
    const std::string &op = a[0];
    if (dialog == nullptr)
        return grow_fail(why, "no such dialog");
    Widget target = dlg_find(dialog, hex(a[2]));
    if (target == nullptr)
        return grow_fail(why, "no such control");
    if (op == "field") {
        XmTextSetString(target, rest(a, 3).c_str());
    } else if (op == "toggle") {
        XmToggleButtonSetState(target, a.size() > 3 && a[3] == "1", 1);
    } else if (op == "press") {
        if (!target->sensitive)
            return grow_fail(why, "insensitive");
        press(target);
    } else {
        std::vector<std::string> items = list_items(target);
        for (size_t i = 0; i < items.size(); i++)
            if (items[i] == rest(a, 3)) {
                XmListSelectPos(target, static_cast<int>(i) + 1, 1);
                return 1;
            }
        return grow_fail(why, "no such item");
    }
    return 1;
}

int grow_pick_many_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, Widget dialog)
{
    Widget list = select_child(dialog, SELECT_LIST);
    if (list == nullptr)
        return grow_fail(why, "no such dialog");
    XmListDeselectAllItems(list);
    for (size_t i = 2; i < a.size(); i++)
        XmListSelectPos(list, std::atoi(a[i].c_str()), 0);
    press(select_child(dialog, SELECT_OK));
    return 1;
}

int grow_map_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *log, Widget dialog)
{
    const std::string &op = a[0];
    if (dialog == nullptr)
        return grow_fail(why, "no such dialog");
    std::vector<std::string> args(a.begin() + 2, a.end());
    std::string out;
    const int ok = op == "map" ? map_editor_hook(dialog, args, &out) : edit_view_hook(dialog, args, &out);
    if (!out.empty())
        *log = out;
    return ok ? 1 : grow_fail(why, "refused");
}

int grow_expect_rows_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *log, Widget dialog)
{
    std::string out;
    if (dialog == nullptr || !map_editor_hook(dialog, {"rows"}, &out))
        return grow_fail(why, "no such editor");
    *log = out;
    return out == rest(a, 2) ? 1 : grow_fail(why, "rows " + out);
}

int grow_expect_buttons_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *log, Widget dialog)
{
    if (dialog == nullptr)
        return grow_fail(why, "no such dialog");
    std::string out;
    push_labels(dialog, out);
    *log = out;
    return out == rest(a, 2) ? 1 : grow_fail(why, "buttons " + out);
}

int grow_expect_pixel_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, Widget dialog)
{
    std::string out;
    if (dialog == nullptr || !map_editor_hook(dialog, {"pixel", a[2]}, &out))
        return grow_fail(why, "no such editor or row");
    return out == a[3] ? 1 : grow_fail(why, "pixel " + out);
}

int grow_expect_cell_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, Widget dialog)
{
    std::string out;
    if (dialog == nullptr || !edit_view_hook(dialog, {"cell", a[2], a[3]}, &out))
        return grow_fail(why, "no such editor or cell");
    return out == rest(a, 4) ? 1 : grow_fail(why, "cell " + out);
}

int grow_expect_enabled_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, Widget dialog)
{
    std::string out;
    if (dialog == nullptr || !edit_view_hook(dialog, {"enabled", a[2], a[3]}, &out))
        return grow_fail(why, "no such editor or cell");
    return out == a[4] ? 1 : grow_fail(why, "enabled " + out);
}

int grow_expect_columns_fit_step(wad *, const std::vector<std::string> &, std::string *why, std::string *,
                                 Widget dialog)
{
    std::string out;
    if (dialog == nullptr || !edit_view_hook(dialog, {"fits"}, &out))
        return grow_fail(why, "no such editor");
    return out.empty() ? 1 : grow_fail(why, out);
}

int grow_expect_dialog_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, Widget dialog)
{
    return (dialog != nullptr) == (a[2] == "1") ? 1 : grow_fail(why, "dialog differs");
}

const script_op<grow_step> grow_steps[] = {
    {"node", 2, grow_node_step},
    {"depth-limit", 2, grow_depth_limit_step},
    {"field", 3, grow_field_step},
    {"toggle", 3, grow_field_step},
    {"press", 3, grow_field_step},
    {"pick", 3, grow_field_step},
    {"pick-many", 3, grow_pick_many_step},
    {"map", 3, grow_map_step},
    {"edit", 3, grow_map_step},
    {"expect-rows", 3, grow_expect_rows_step},
    {"expect-buttons", 3, grow_expect_buttons_step},
    {"expect-pixel", 4, grow_expect_pixel_step},
    {"expect-cell", 5, grow_expect_cell_step},
    {"expect-enabled", 5, grow_expect_enabled_step},
    {"expect-columns-fit", 2, grow_expect_columns_fit_step},
    {"expect-dialog", 3, grow_expect_dialog_step},
};

// Checks of the window's tree at its current node: 1 done, 0 failed.
using tree_step = int (*)(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log, qzt *node,
                          qzi *info);

int tree_keep_step(wad *w, const std::vector<std::string> &, std::string *, std::string *log, qzt *, qzi *)
{
    kept_tree = whole_shape(w->root);
    *log = kept_tree;
    return 1;
}

int tree_expect_tree_kept_step(wad *w, const std::vector<std::string> &, std::string *why, std::string *log, qzt *, qzi *)
{
    const std::string now = whole_shape(w->root);
    *log = now;
    if (kept_tree.empty())
        return grow_fail(why, "no tree kept");
    return now == kept_tree ? 1 : grow_fail(why, "differs from the tree kept:\n" + kept_tree);
}

int tree_expect_splits_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, qzt *node, qzi *)
{
    if (qz_node_nsplits(node) != std::atoi(a[1].c_str()))
        return grow_fail(why, "splits " + std::to_string(qz_node_nsplits(node)));
    if (a.size() > 2 && qz_node_current_split(node) + 1 != std::atoi(a[2].c_str()))
        return grow_fail(why, "current " + std::to_string(qz_node_current_split(node) + 1));
    return 1;
}

int tree_expect_split_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log, qzt *node, qzi *)
{
    const int k = std::atoi(a[1].c_str()) - 1;
    qz_split_test test;
    if (!qz_node_split_test(node, k, &test))
        return grow_fail(why, "no such split");
    const qz_split_test *s = &test;
    const double want = std::strtod(a[3].c_str(), nullptr);
    *log = std::string(qz_field_name(w->root, s->predictor)) + " " + std::to_string(s->pvalue);
    if (a[2] != qz_field_name(w->root, s->predictor))
        return grow_fail(why, std::string("predictor ") + qz_field_name(w->root, s->predictor));
    if (!(std::fabs(s->pvalue - want) <= 1e-6 * std::fabs(want)))
        return grow_fail(why, "p " + std::to_string(s->pvalue));
    return 1;
}

int tree_expect_list_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *log, qzt *, qzi *)
{
    Widget dialog = qz_hook_dialog_named(a[1].c_str());
    std::vector<std::string> items = list_items(select_child(dialog, SELECT_LIST));
    const size_t k = static_cast<size_t>(std::atoi(a[2].c_str()));
    for (const std::string &i : items)
        *log += "[" + i + "]";
    if (k < 1 || k > items.size() || items[k - 1].rfind(a[3], 0) != 0)
        return grow_fail(why, "item differs");
    const std::string &item = items[k - 1];
    if (a.size() > 4 && (item.size() < a[4].size() || item.compare(item.size() - a[4].size(), a[4].size(), a[4]) != 0))
        return grow_fail(why, "statistic differs");
    for (const std::string &i : items)
        if (i.size() != items[0].size())
            return grow_fail(why, "not aligned");
    return 1;
}

int tree_expect_children_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, qzt *node, qzi *)
{
    std::string got;
    for (int k = 0; child(node, k); k++)
        got.append(k ? " " : "").append(std::to_string(records(child(node, k))));
    return got == rest(a, 1) ? 1 : grow_fail(why, "children " + got);
}

int tree_expect_height_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *, qzt *, qzi *)
{
    return qz_tree_height(w->root) == std::atoi(a[1].c_str())
               ? 1
               : grow_fail(why, "height " + std::to_string(qz_tree_height(w->root)));
}

int tree_expect_nodes_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *, qzt *, qzi *)
{
    std::vector<qzt *> all;
    qz_tree_nodes(w->root, all);
    return static_cast<int>(all.size()) == std::atoi(a[1].c_str()) ? 1 : grow_fail(why, "nodes " + std::to_string(all.size()));
}

int tree_expect_status_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *, qzt *, qzi *)
{
    std::string s = status_text_of(w);
    return s.find(rest(a, 1)) != std::string::npos ? 1 : grow_fail(why, "status " + s);
}

int tree_expect_format_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, qzt *node, qzi *info)
{
    const uint32_t f = a.size() > 2 ? qz_node_own_format(node) : static_cast<uint32_t>(qz_info_get(info, QZ_INFO_FORMAT));
    return f == hex(a[1]) ? 1 : grow_fail(why, "format " + std::to_string(f));
}

int tree_expect_depth_limit_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *, qzt *, qzi *info)
{
    const int32_t limit = qz_info_int(info, QZ_INFO_MAX_DEPTH);
    return limit == std::atoi(a[1].c_str()) ? 1 : grow_fail(why, "limit " + std::to_string(limit));
}

int tree_expect_weight_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log, qzt *, qzi *info)
{
    const int32_t weight = qz_info_int(info, QZ_INFO_WEIGHT), kind = qz_info_int(info, QZ_INFO_WEIGHT_KIND);
    const double factor = qz_info_get(info, QZ_INFO_WEIGHT_FACTOR);
    const std::string field = weight >= 0 ? qz_field_name(w->root, weight) : "-";
    char got[256];
    std::snprintf(got, sizeof got, "%s %d %g", field.c_str(), kind, factor);
    *log = got;
    return field == a[1] && kind == std::atoi(a[2].c_str()) && std::fabs(factor - std::strtod(a[3].c_str(), nullptr)) < 1e-9
               ? 1
               : grow_fail(why, std::string("weight ") + got);
}

int tree_expect_engine_growth_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log, qzt *, qzi *)
{
    const std::string &op = a[0];
    // A stopped command leaves its cancel on the instance until the
    // next one starts.
    qz_inst_clear_errors(w->inst);
    qzt *copy = engine_growth(w->root);
    if (copy == nullptr)
        return grow_fail(why, "no copy");
    const std::string mine = shape(w->root), engine = shape(copy);
    std::string why_not;
    const bool ok = op == "expect-engine-growth" ? mine == engine : grown_part_of(w->root, copy, &why_not);
    qz_node_drop_splits(copy, -1);
    qz_node_free(copy);
    *log = mine;
    if (!ok && why_not.empty())
        why_not = "differs from the engine";
    return ok ? 1 : grow_fail(why, why_not + ":\n" + engine);
}

const script_op<tree_step> tree_steps[] = {
    {"tree-keep", 1, tree_keep_step},
    {"expect-tree-kept", 1, tree_expect_tree_kept_step},
    {"expect-splits", 2, tree_expect_splits_step},
    {"expect-split", 4, tree_expect_split_step},
    {"expect-list", 4, tree_expect_list_step},
    {"expect-children", 1, tree_expect_children_step},
    {"expect-height", 2, tree_expect_height_step},
    {"expect-nodes", 2, tree_expect_nodes_step},
    {"expect-status", 2, tree_expect_status_step},
    {"expect-format", 2, tree_expect_format_step},
    {"expect-depth-limit", 2, tree_expect_depth_limit_step},
    {"expect-weight", 4, tree_expect_weight_step},
    {"expect-engine-growth", 1, tree_expect_engine_growth_step},
    {"expect-engine-prefix", 1, tree_expect_engine_growth_step},
};

} // namespace

int grow_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    Widget dialog = a.size() > 1 ? qz_hook_dialog_named(a[1].c_str()) : nullptr;
    if (const script_op<grow_step> *row = script_find(grow_steps, a))
        return row->handler(w, a, why, log, dialog);
    // The tree checks are this file's by name; they need a tree.
    if (script_named(tree_steps, a) == nullptr)
        return -1;
    if (w == nullptr || w->root == nullptr || w->node == nullptr)
        return grow_fail(why, "no tree");
    const script_op<tree_step> *row = script_find(tree_steps, a);
    return row != nullptr ? row->handler(w, a, why, log, w->node, qz_node_info(w->root)) : -1;
}
