// mapedit: the category-map editor of a tree window: one two-column grid
// dialog that regroups a categorical field's categories ("mapEdit"),
// forces a split of the current node ("forceSplit"), sets the costs
// ("setCosts") or the colours ("setColors") of the target's groups; with
// its side dialogs "sel_item" and "Order" and the progress dialog "Status"
// of long row lists.
#include "grow.h"

#include "Xbae.h"
#include "filedmz.h"
#include "growlogic.h"
#include "gutil.h"
#include "qz_crunch.h"
#include "qz_make.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_map.h"
#include "qz_split.h"
#include "trend.h"
#include "uilogic.h"
#include "wdg.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one grid dialog whose meaning depends on its mode, with this struct as the state its
// callbacks share. map_editor_open fills the row vectors through build_rows, then build_dialog
// makes the widgets and ties the editor's lifetime to the dialog's destroy callback. Typed texts,
// selections and side buttons end up in the vectors, and the grid is redrawn from those, so the
// vectors hold the answer. OK commits the pending cell edit, and an apply function turns the rows
// into a map, a split, costs or colours. The row vectors run parallel: code that drops or reorders
// rows has to treat them together.
struct map_editor {
    Widget dialog = nullptr;
    wad *w = nullptr;
    int f = -1;
    int mode = 0;
    // 1 when entry 0 is left out of the rows, else 0. In mapEdit it hides category 0; for costs
    // and colours it hides group 0 and is also the offset from a row to its group.
    int skip = 0;
    // Obtained from the tree and read while the rows are built; the editor does not free it.
    const qz_map *map = nullptr;
    std::vector<std::string> col0, col1;
    // changed[r] is set while a cell is being typed into and cleared once its text is stored, so
    // store_cell can tell a retyped text from an untouched one.
    std::vector<bool> changed, selected;
    // Row of the last plain click in column 0, where a range selection starts; -1 until there has
    // been one.
    int anchor = -1;
    std::string last_applied;
    Widget grid = nullptr;
    // The button that needs selected rows to work on, greyed by follow_selection; stays null in
    // the modes that have no such button.
    Widget sel_button = nullptr;
    // mapEdit: the category of each row and the labels of all categories.
    std::vector<int32_t> category;
    std::vector<std::string> labels;
    // Number of categories the new map has to cover. It can exceed the number of rows, since
    // category 0 may be hidden.
    int32_t ncat = 0;
    // forceSplit: the predictor group of each row and its split group.
    std::vector<int32_t> pred_group;
    std::vector<uint32_t> split_no;
    // Number of predictor groups including the empty ones that get no row, so it sizes the array
    // handed to the new map.
    int32_t npred_groups = 0;
    // setColors.
    std::vector<Pixel> colours;
    // False when the row's text names no usable colour; colours[r] is then 0 and must not be used
    // for drawing.
    std::vector<bool> colour_ok;
};

const char *mode_name(int mode)
{
    static const char *const names[] = {"mapEdit", "forceSplit", "setCosts", "setColors"};
    return mode >= 0 && mode < 4 ? names[mode] : "unknown";
}

// Shared by the editors of the whole program: once the colour chooser reports that it cannot work,
// the colour button does nothing in later editors as well.
bool colour_chooser_broken = false;

bool rows_selectable(const map_editor *e)
{
    // Costs are edited one row at a time. In the other modes one text or action may apply to
    // several rows at once.
    return e->mode != MAP_SET_COSTS;
}

bool column1_typed(const map_editor *e)
{
    // In forceSplit column 1 shows names derived from split_no, so typing there would be lost at
    // the next rename_splits.
    return e->mode != MAP_FORCE_SPLIT;
}

// Finds the editor through the user data that build_dialog puts on the dialog. This works for
// widgets inside the editor's own dialog; the callbacks of "sel_item" and "Order" sit in other
// dialogs and get the editor as closure instead.
map_editor *editor_of(Widget widget)
{
    Widget dialog = grow_dialog_of(widget);
    map_editor *e = nullptr;
    if (dialog)
        XtVaGetValues(dialog, XmNuserData, &e, 0);
    return e;
}

// --- Rows ----------------------------------------------------------------------

void refresh_row(map_editor *e, size_t r)
{
    if (e->grid == nullptr)
        return;
    XbaeMatrixSetCell(e->grid, static_cast<int>(r), 0, e->col0[r].c_str());
    XbaeMatrixSetCell(e->grid, static_cast<int>(r), 1, e->col1[r].c_str());
}

void refresh_all(map_editor *e)
{
    if (e->grid == nullptr)
        return;
    // Redisplay is held back so that a long list is painted once at the end and not cell by cell;
    // each disable needs its enable below.
    XbaeMatrixDisableRedisplay(e->grid);
    for (size_t r = 0; r < e->col0.size(); r++) {
        refresh_row(e, r);
        if (e->selected[r])
            XbaeMatrixSelectCells(e->grid, static_cast<int>(r), -1, 1);
        else
            XbaeMatrixSelectCells(e->grid, static_cast<int>(r), -1, 0);
    }
    XbaeMatrixEnableRedisplay(e->grid, 1);
}

void follow_selection(map_editor *e)
{
    // Called after each change of selected, so that the button is live exactly while at least one
    // row is selected.
    if (e->sel_button)
        XtSetSensitive(e->sel_button, std::find(e->selected.begin(), e->selected.end(), true) != e->selected.end());
}

void parse_colour(map_editor *e, size_t r)
{
    XColor c = {};
    // The three tests run in order and stop at the first failure: an empty text is not parsed, and
    // no colour is allocated for a text that does not parse. Only the allocation yields the pixel
    // stored below.
    e->colour_ok[r] = !e->col1[r].empty() &&
                      XParseColor(e->w->display, e->w->top->colormap, e->col1[r].c_str(), &c) &&
                      XAllocColor(e->w->display, e->w->top->colormap, &c);
    e->colours[r] = e->colour_ok[r] ? c.pixel : 0;
}

void rename_splits(map_editor *e)
{
    // Rewrites column 1 from split_no, which is the real state in forceSplit. It has to follow any
    // change of split_no, or apply_force_split, which reads the names, would work from the old
    // grouping.
    for (size_t r = 0; r < e->split_no.size(); r++)
        e->col1[r] = ui_split_group_name(qz_msg(0x29000005), e->split_no[r]);
}

// A text applied to the selection (or the current row when none is).
void apply_text(map_editor *e, int row, const std::string &text)
{
    bool any = false;
    // With rows 2 to 4 selected, a text typed into row 7 goes to rows 2, 3 and 4 and not to row 7;
    // the redraw at the end restores what row 7 held.
    for (size_t r = 0; r < e->selected.size(); r++)
        if (rows_selectable(e) && e->selected[r]) {
            e->col1[r] = text;
            any = true;
            if (e->mode == MAP_SET_COLORS)
                parse_colour(e, r);
        }
    // The fallback to a single row. A caller without a row passes -1, and then nothing is changed
    // when no row is selected.
    if (!any && row >= 0 && static_cast<size_t>(row) < e->col1.size()) {
        e->col1[static_cast<size_t>(row)] = text;
        if (e->mode == MAP_SET_COLORS)
            parse_colour(e, static_cast<size_t>(row));
    }
    e->last_applied = text;
    // The typed text has been dealt with for the whole grid, so a later leave of the same cell
    // finds nothing new. The selection is dropped too, so the next text does not hit the same rows
    // again.
    std::fill(e->changed.begin(), e->changed.end(), false);
    if (rows_selectable(e))
        std::fill(e->selected.begin(), e->selected.end(), false);
    refresh_all(e);
    follow_selection(e);
}

// Builds the rows; false with qz_errno set (0: the user cancelled).
bool build_rows(map_editor *e, qzt *node);

// --- The "Status" progress dialog -----------------------------------------------

struct status_dialog {
    Widget dialog = nullptr, scale = nullptr;
    bool cancelled = false;
};

void status_cancel_cb(Widget, XtPointer closure, XtPointer)
{
    // Only raises the flag. The dialog is destroyed by build_rows, which sees the flag at its next
    // step and still uses the widgets until then.
    static_cast<status_dialog *>(closure)->cancelled = true;
}

void status_open(status_dialog *s, wad *w, int rows)
{
    Arg args[] = {{XmNautoUnmanage, 0}, {XmNdeleteResponse, XmDESTROY}, {XmNfractionBase, 3}, {XtNwidth, 320},
                  {XtNheight, 150}};
    s->dialog = XmCreateFormDialog(w->owner, "Status", args, XtNumber(args));
    // Without the dialog the build simply goes on: status_step sees the null pointer and reports
    // no cancel.
    if (s->dialog == nullptr)
        return;
    XmString title = qz_xmstring(qz_msg(0x28000001));
    XtVaSetValues(s->dialog, XmNdialogTitle, (XtArgVal)title, 0);
    XmStringFree(title);
    char text[256];
    qz_msg_printf(text, sizeof text, 0x28000002, rows);
    XmString t = qz_xmstring(text);
    Widget label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, s->dialog, XmNlabelString, (XtArgVal)t,
                                           XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, (XtArgVal)10,
                                           XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, (XtArgVal)10,
                                           XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, (XtArgVal)10, 0);
    XmStringFree(t);
    // The scale's maximum is the row count, so status_step can pass the row number to it without
    // scaling.
    s->scale = XtVaCreateManagedWidget("scale", xmScaleWidgetClass, s->dialog, XmNorientation, (XtArgVal)XmHORIZONTAL,
                                       XmNminimum, (XtArgVal)0, XmNmaximum, (XtArgVal)rows, XmNtopAttachment,
                                       XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)label, XmNtopOffset, (XtArgVal)10,
                                       XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, (XtArgVal)10,
                                       XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, (XtArgVal)10, 0);
    XmString c = qz_xmstring(qz_msg(0x29000006));
    Widget cancel = XtVaCreateManagedWidget("Cancel", xmPushButtonWidgetClass, s->dialog, XmNlabelString, (XtArgVal)c,
                                            XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)s->scale,
                                            XmNtopOffset, (XtArgVal)10, XmNbottomAttachment, XmATTACH_FORM,
                                            XmNbottomOffset, (XtArgVal)10, XmNleftAttachment, XmATTACH_POSITION,
                                            XmNleftPosition, (XtArgVal)1, XmNrightAttachment, XmATTACH_POSITION,
                                            XmNrightPosition, (XtArgVal)2, 0);
    XmStringFree(c);
    XtAddCallback(cancel, XmNactivateCallback, status_cancel_cb, s);
    XtManageChild(s->dialog);
    qz_hook_dialog(s->dialog, "Status");
}

// Every 10 rows: the scale moves and pending events are served; false
// when the user cancelled.
bool status_step(status_dialog *s, wad *w, int row)
{
    // Rows between the tens do no event work but still report a cancel. Row 0 passes this test, so
    // the dialog gets its first events before any row is stored.
    if (s->dialog == nullptr || row % 10 != 0)
        return !s->cancelled;
    XmScaleSetValue(s->scale, row);
    qz_hook_yield(w);
    XtAppContext app = w->top->app;
    // Marks that events are being served from inside a running operation. The count is raised and
    // lowered around this loop alone, so it nests when a served event ends up here again.
    qz_yield_depth++;
    while (XtAppPending(app))
        XtAppProcessEvent(app, 0);
    qz_yield_depth--;
    return !s->cancelled;
}

void status_close(status_dialog *s)
{
    if (s->dialog)
        XtDestroyWidget(s->dialog);
    s->dialog = nullptr;
}

// Works in two stages: the rows are collected in a local list by mode, then copied into the
// editor's vectors with the progress dialog when there are many. A failure part way leaves the
// editor half filled, and map_editor_open then deletes it. Each failure here sets qz_errno to 0,
// which the caller passes on as a cancel.
bool build_rows(map_editor *e, qzt *node)
{
    wad *w = e->w;
    qzt *root = w->root;
    const qz_map *m = e->map;
    struct row {
        std::string c0, c1;
        int32_t category = -1, group = -1;
    };
    std::vector<row> rows;
    if (e->mode == MAP_FORCE_SPLIT) {
        // The rows come from the node's crosstabs, which may not have been computed yet. The check
        // is repeated after the computation because it can be cancelled or yield nothing; both end
        // the build quietly.
        if (!qz_node_has_crosstabs(node)) {
            wad_busy_begin(w);
            qz_node_crunch(node);
            wad_busy_end(w);
            if (w->cancel || qz_inst_cancelled(w->inst) || !qz_node_has_crosstabs(node)) {
                qz_errno = 0;
                return false;
            }
        }
        const int32_t nrows = qz_node_crosstab_rows(node, e->f);
        if (nrows < 0) {
            qz_errno = 0;
            return false;
        }
        e->npred_groups = nrows;
        for (int32_t g = 0; g < nrows; g++) {
            const double n = static_cast<double>(qz_node_crosstab_count(node, e->f, g));
            // A predictor group without records in this node gets no row. Row numbers and group
            // numbers then differ, which is why the group is kept with the row: with group 1
            // empty, rows 0 and 1 stand for groups 0 and 2.
            if (n == 0)
                continue;
            const char *label = qz_group_label(root, e->f, g);
            rows.push_back({label ? label : "", "", -1, g});
        }
    } else if (e->mode == MAP_EDIT) {
        // Done before the labels are read, since the loop below asks for the label of each
        // category.
        qz_data_load_categories(root, e->f);
        // A map of groups takes categories in and gives groups out, so its input count is the
        // number of categories; for the other kinds the output count is used.
        e->ncat = m->kind == M_GROUPS ? m->n_in : m->n_out;
        for (int32_t i = 0; i < e->ncat; i++) {
            const char *l = qz_field_value_label(root, e->f, i);
            e->labels.push_back(l ? l : "");
        }
        const qz_array *cats = qz_dataset_field_categories(qz_tree_data(root), e->f);
        // Category 0 is hidden when the data set counts no missing values. When there is no
        // category record at all it stays visible.
        e->skip = cats && cats->missing == 0;
        for (int32_t g = 0; g < m->n_out; g++) {
            const int32_t *members = qz_map_entry(m, g);
            const char *gl = qz_group_label(root, e->f, g);
            // The member list of a group ends with a negative number. A group without a list adds
            // no rows.
            for (const int32_t *c = members; c && *c >= 0; c++) {
                if (*c == 0 && e->skip)
                    continue;
                // Keeps the index within labels and within the array that apply_map_edit sizes by
                // ncat.
                if (*c >= e->ncat)
                    continue;
                // Rows come out group by group, not by category number: with group 0 holding
                // categories 1 and 3 and group 1 holding 2, the rows stand for categories 1, 3, 2.
                // The category is stored with the row so that OK can find it again.
                rows.push_back({e->labels[static_cast<size_t>(*c)], gl ? gl : "", *c, g});
            }
        }
    } else {
        // Class 0 of the target is hidden when the root has no records in it. With skip 1, row 0
        // stands for group 1, and apply_costs_or_colours adds the same offset back.
        e->skip = qz_node_nclass(root) > 0 && qz_node_class_count(root, 0) == 0;
        for (int32_t g = e->skip; g < m->n_out; g++) {
            const char *gl = qz_group_label(root, e->f, g);
            char value[64];
            if (e->mode == MAP_SET_COSTS)
                std::snprintf(value, sizeof value, "%g", qz_map_revenue(m, g));
            rows.push_back({gl ? gl : "", e->mode == MAP_SET_COSTS ? value : qz_map_text(m, g), -1, g});
        }
    }
    status_dialog status;
    // Up to 100 rows are built without a dialog; from 101 on the user sees the progress and can
    // cancel.
    if (rows.size() > 100)
        status_open(&status, w, static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); r++) {
        // The dialog must be closed on this path as well, because its Cancel callback holds the
        // address of the local status.
        if (!status_step(&status, w, static_cast<int>(r))) {
            status_close(&status);
            qz_errno = 0;
            return false;
        }
        e->col0.push_back(rows[r].c0);
        e->col1.push_back(rows[r].c1);
        e->category.push_back(rows[r].category);
        e->pred_group.push_back(rows[r].group);
    }
    const bool stopped = status.cancelled;
    status_close(&status);
    if (stopped) {
        qz_errno = 0;
        return false;
    }
    const size_t n = e->col0.size();
    // Sized from the rows actually stored, so these vectors match col0 and col1 index by index.
    // The callbacks index them without further checks once a row is known to be valid.
    e->changed.assign(n, false);
    e->selected.assign(n, false);
    if (e->mode == MAP_FORCE_SPLIT) {
        // ui_split_reset sets the numbers and rename_splits the names in column 1, which were left
        // empty when the rows were collected.
        e->split_no.resize(n);
        ui_split_reset(e->split_no);
        rename_splits(e);
    }
    if (e->mode == MAP_SET_COLORS) {
        e->colours.assign(n, 0);
        e->colour_ok.assign(n, false);
        for (size_t r = 0; r < n; r++)
            parse_colour(e, r);
    }
    return true;
}

// --- Grid callbacks --------------------------------------------------------------

void enter_cell_cb(Widget, XtPointer closure, XtPointer call)
{
    map_editor *e = static_cast<map_editor *>(closure);
    auto *cb = static_cast<XbaeMatrixEnterCellCallbackStruct *>(call);
    // Refuses the editing of a cell before it starts: column 0 is a fixed label in each mode, and
    // column 1 is open except in forceSplit.
    cb->doit = cb->column == 1 && column1_typed(e);
}

void modify_cb(Widget, XtPointer closure, XtPointer call)
{
    map_editor *e = static_cast<map_editor *>(closure);
    auto *cb = static_cast<XbaeMatrixModifyVerifyCallbackStruct *>(call);
    if (cb->verify == nullptr || cb->row < 0)
        return;
    // A deletion brings no text and so is not checked. The point is taken from the current locale,
    // the same one that snprintf used to write the costs and atof uses to read them.
    if (e->mode == MAP_SET_COSTS && cb->verify->text && cb->verify->text->ptr) {
        const lconv *lc = std::localeconv();
        const char point = lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point[0] : '.';
        for (int i = 0; i < cb->verify->text->length; i++)
            if (!ui_cost_char(cb->verify->text->ptr[i], point)) {
                // One wrong character refuses the whole insertion, so a pasted text goes in
                // completely or not at all. The return leaves changed alone, since the cell keeps
                // its text.
                cb->verify->doit = 0;
                return;
            }
    }
    // The new text is not stored yet; this mark makes store_cell accept it when the cell is left,
    // even if it ends up equal to the old one.
    e->changed[static_cast<size_t>(cb->row)] = true;
}

// Stores a left cell's text; false when nothing was stored.
bool store_cell(map_editor *e, int row, const char *value)
{
    if (row < 0 || static_cast<size_t>(row) >= e->col1.size() || value == nullptr)
        return false;
    const size_t r = static_cast<size_t>(row);
    // Leaving a cell without typing must not count as an edit. Typing the same text again does
    // count: with several rows selected, it is how the text of this row is given to the others.
    if (e->col1[r] == value && !e->changed[r])
        return false;
    // Where rows can be selected the text goes to the whole selection through apply_text; a cost
    // belongs to its one row.
    if (rows_selectable(e)) {
        apply_text(e, row, value);
    } else {
        e->col1[r] = value;
        e->changed[r] = false;
    }
    return true;
}

void leave_cell_cb(Widget, XtPointer closure, XtPointer call)
{
    map_editor *e = static_cast<map_editor *>(closure);
    auto *cb = static_cast<XbaeMatrixLeaveCellCallbackStruct *>(call);
    if (cb->column != 1)
        return;
    store_cell(e, cb->row, cb->value);
}

void select_cb(Widget, XtPointer closure, XtPointer call)
{
    map_editor *e = static_cast<map_editor *>(closure);
    auto *cb = static_cast<XbaeMatrixSelectCellCallbackStruct *>(call);
    if (!rows_selectable(e) || cb->row < 0 || static_cast<size_t>(cb->row) >= e->selected.size())
        return;
    // A count of 1 starts a new range, and only in column 0, so a click into column 1 to type
    // there keeps the selection it is meant for. Any other count extends the range from the
    // anchor.
    if (cb->count == 1) {
        if (cb->column != 0)
            return;
        e->anchor = cb->row;
    } else if (e->anchor < 0) {
        return;
    }
    const int lo = std::min(e->anchor, cb->row), hi = std::max(e->anchor, cb->row);
    // The range replaces the old selection. With the anchor at row 5 and a click on row 2, lo is 2
    // and hi is 5, so rows 2 to 5 are selected and the rest cleared.
    for (size_t r = 0; r < e->selected.size(); r++)
        e->selected[r] = static_cast<int>(r) >= lo && static_cast<int>(r) <= hi;
    refresh_all(e);
    follow_selection(e);
}

void draw_cell_cb(Widget, XtPointer closure, XtPointer call)
{
    map_editor *e = static_cast<map_editor *>(closure);
    auto *cb = static_cast<XbaeMatrixDrawCellCallbackStruct *>(call);
    if (cb->row < 0 || static_cast<size_t>(cb->row) >= e->col1.size() || cb->column < 0 || cb->column > 1)
        return;
    const size_t r = static_cast<size_t>(cb->row);
    // A reference and not a copy, because the grid uses the pointer after this callback has
    // returned; it has to point into the editor's own string.
    std::string &text = cb->column == 0 ? e->col0[r] : e->col1[r];
    cb->string = const_cast<char *>(text.c_str());
    if (e->mode != MAP_SET_COLORS || cb->column != 1 || !e->colour_ok[r])
        return;
    // A numeric colour such as "#FF0000" is shown as a filled cell without text. A colour name
    // stays readable and is drawn in its own colour.
    if (!text.empty() && text[0] == '#') {
        cb->background = e->colours[r];
        cb->string = const_cast<char *>("");
    } else {
        cb->foreground = e->colours[r];
    }
}

// Commits the grid's pending edit; false when it was refused.
bool commit(map_editor *e)
{
    // The commit leaves the cell in edit, which runs leave_cell_cb and so brings the typed text
    // into col1. Code that reads col1 for a result calls this first.
    return e->grid == nullptr || XbaeMatrixCommitEdit(e->grid, 1);
}

// --- Side buttons ------------------------------------------------------------------

void sel_item_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    map_editor *e = static_cast<map_editor *>(closure);
    Widget dialog = grow_dialog_of(button);
    Widget list = select_child(dialog, SELECT_LIST);
    int *pos = nullptr, count = 0;
    if (list && XmListGetSelectedPos(list, &pos, &count) && count == 1) {
        // Built again from column 1 by the same function that filled the list, so positions match
        // as long as the column has not changed since. List positions start at 1, hence the
        // subtraction; the size test covers a column that now has fewer names.
        std::vector<std::string> names = ui_distinct_names(e->col1);
        if (pos[0] - 1 < static_cast<int>(names.size()))
            apply_text(e, -1, names[static_cast<size_t>(pos[0] - 1)]);
    }
    XtFree(pos);
    XtDestroyWidget(dialog);
}

int sel_item_fill(wad *, Widget list, intptr_t value)
{
    map_editor *e = reinterpret_cast<map_editor *>(value);
    for (const std::string &n : ui_distinct_names(e->col1)) {
        XmString s = qz_xmstring(n.c_str());
        XmListAddItem(list, s, 0);
        XmStringFree(s);
    }
    return 1;
}

void existing_cb(Widget button, XtPointer, XtPointer)
{
    map_editor *e = editor_of(button);
    if (e == nullptr)
        return;
    // The editor travels to sel_item_fill as an integer, the form in which the description carries
    // its value, and is cast back there.
    select_desc d = {0x28000010, "sel_item", 0x29000055, nullptr, 0x29000006, nullptr, sel_item_fill,
                     reinterpret_cast<intptr_t>(e), 0, 0, nullptr};
    Widget dialog = select_dialog(&d, e->w, e->dialog);
    if (dialog == nullptr)
        return;
    // The OK of the kit's dialog gets the window; this one needs the editor.
    if (Widget ok = select_child(dialog, SELECT_OK))
        XtAddCallback(ok, XmNactivateCallback, sel_item_ok_cb, e);
}

// "Order": two lists; a double-click moves a name to the other list's end.
void order_move_cb(Widget list, XtPointer closure, XtPointer call)
{
    Widget other = static_cast<Widget>(closure);
    auto *cb = static_cast<XmListCallbackStruct *>(call);
    if (cb == nullptr || cb->item == nullptr)
        return;
    // The item is copied first because the list owns it and the deletion below would release it.
    // Position 0 in XmListAddItem means the end of the list, so the order of double-clicks becomes
    // the order of the names.
    XmString item = XmStringCopy(cb->item);
    XmListDeletePos(list, cb->item_position);
    XmListAddItem(other, item, 0);
    XmStringFree(item);
}

std::vector<std::string> list_texts(Widget list)
{
    // Returns copies, so callers may empty or change the list while they walk the result.
    std::vector<std::string> out;
    XmListPart *lp = XmListPartOf(list);
    for (int i = 0; lp && i < lp->item_count; i++) {
        const char *t = XmStringGetTextStatic(lp->items[i]);
        out.push_back(t ? t : "");
    }
    return out;
}

Widget named(Widget root, const char *name)
{
    // Searches the widget tree depth first, the root included, and returns the first match. The
    // depth is needed because a scrolled list is not a direct child of its dialog but sits inside
    // a scrolled window.
    if (root == nullptr)
        return nullptr;
    if (std::strcmp(root->name, name) == 0)
        return root;
    for (Widget c = root->first_child; c; c = c->next_sibling)
        if (Widget f = named(c, name))
            return f;
    return nullptr;
}

void order_all_cb(Widget button, XtPointer, XtPointer)
{
    Widget dialog = grow_dialog_of(button);
    Widget from = named(dialog, "order_list"), to = named(dialog, "value_list");
    if (from == nullptr || to == nullptr)
        return;
    // Appends the remaining names behind those already moved and keeps their order; the source
    // list is emptied only afterwards.
    for (const std::string &t : list_texts(from)) {
        XmString s = qz_xmstring(t.c_str());
        XmListAddItem(to, s, 0);
        XmStringFree(s);
    }
    XmListDeleteAllItems(from);
}

void order_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    map_editor *e = static_cast<map_editor *>(closure);
    Widget dialog = grow_dialog_of(button);
    Widget from = named(dialog, "order_list"), to = named(dialog, "value_list");
    if (from == nullptr || to == nullptr) {
        qz_message_box(e->w->owner, qz_msg(0x24000048));
        return;
    }
    // Names still in the left list have no place in the order yet, so the dialog stays open until
    // each of them has been moved.
    if (!list_texts(from).empty()) {
        qz_message_box(e->w->owner, qz_msg(0x24000047));
        return;
    }
    // order[i] is the old row that moves to place i. With order 2, 0, 1 the new row 0 is the old
    // row 2, then come the old rows 0 and 1.
    std::vector<size_t> order = ui_order_rows(e->col1, list_texts(to));
    // The copy is needed because the loop overwrites rows that later places still have to read.
    // split_no and the colour vectors are not permuted: they are empty in mapEdit, the one mode
    // with this dialog.
    map_editor old = *e;
    for (size_t i = 0; i < order.size(); i++) {
        e->col0[i] = old.col0[order[i]];
        e->col1[i] = old.col1[order[i]];
        // The category moves with its row, so apply_map_edit still assigns each group number to
        // the right category after a reorder.
        e->category[i] = old.category[order[i]];
        e->pred_group[i] = old.pred_group[order[i]];
        e->changed[i] = old.changed[order[i]];
        e->selected[i] = old.selected[order[i]];
    }
    refresh_all(e);
    XtDestroyWidget(dialog);
}

// Serves as Cancel in both the editor and "Order". For the editor, destroying the dialog also
// frees the map_editor through destroy_editor_cb, and the tree stays as it was.
void close_cb(Widget button, XtPointer, XtPointer)
{
    if (Widget d = grow_dialog_of(button))
        XtDestroyWidget(d);
}

void order_cb(Widget button, XtPointer, XtPointer)
{
    map_editor *e = editor_of(button);
    // The pending text is committed before the names are listed; otherwise a group name just typed
    // would be absent from the list.
    if (e == nullptr || !commit(e))
        return;
    Arg args[] = {{XmNautoUnmanage, 0}, {XmNdeleteResponse, XmDESTROY}, {XmNfractionBase, 6}, {XtNwidth, 420},
                  {XtNheight, 340}};
    Widget dialog = XmCreateFormDialog(e->dialog, "Order", args, XtNumber(args));
    if (dialog == nullptr) {
        qz_message_box(e->w->owner, qz_msg(0x24000042));
        return;
    }
    XmString title = qz_xmstring(qz_msg(0x2900001b));
    XtVaSetValues(dialog, XmNdialogTitle, (XtArgVal)title, 0);
    XmStringFree(title);
    auto label = [&](uint32_t id, int left, int right) {
        XmString s = qz_xmstring(qz_msg(id));
        Widget l = XtVaCreateManagedWidget("label", xmLabelWidgetClass, dialog, XmNlabelString, (XtArgVal)s,
                                           XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, (XtArgVal)8,
                                           XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, (XtArgVal)left,
                                           XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, (XtArgVal)right, 0);
        XmStringFree(s);
        return l;
    };
    Widget l1 = label(0x28000015, 0, 3), l2 = label(0x2800000e, 3, 6);
    auto list = [&](const char *name, Widget above, int left, int right) {
        Arg la[] = {{XmNvisibleItemCount, 12}};
        Widget l = XmCreateScrolledList(dialog, name, la, 1);
        // The placing goes on the parent, the scrolled window that XmCreateScrolledList makes
        // around the list, since that is the form's child.
        XtVaSetValues(l->parent, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)above,
                      XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, (XtArgVal)left, XmNleftOffset,
                      (XtArgVal)8, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, (XtArgVal)right,
                      XmNrightOffset, (XtArgVal)8, 0);
        XtManageChild(l);
        return l;
    };
    Widget order_list = list("order_list", l1, 0, 3);
    Widget value_list = list("value_list", l2, 3, 6);
    // Each group name is listed once however many rows carry it; ordering the names moves the rows
    // of a group.
    for (const std::string &n : ui_distinct_names(e->col1)) {
        XmString s = qz_xmstring(n.c_str());
        XmListAddItem(order_list, s, 0);
        XmStringFree(s);
    }
    // The lists are wired crosswise: each one gets the other as the target of a double-click, so a
    // name moved by mistake can be moved back.
    XtAddCallback(order_list, XmNdefaultActionCallback, order_move_cb, value_list);
    XtAddCallback(value_list, XmNdefaultActionCallback, order_move_cb, order_list);
    auto push = [&](uint32_t id, int left, XtCallbackProc cb, XtPointer closure) {
        XmString s = qz_xmstring(qz_msg(id));
        Widget b = XtVaCreateManagedWidget(qz_msg(id), xmPushButtonWidgetClass, dialog, XmNlabelString, (XtArgVal)s,
                                           XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)order_list->parent,
                                           XmNtopOffset, (XtArgVal)10, XmNbottomAttachment, XmATTACH_FORM,
                                           XmNbottomOffset, (XtArgVal)8, XmNleftAttachment, XmATTACH_POSITION,
                                           XmNleftPosition, (XtArgVal)left, XmNrightAttachment, XmATTACH_POSITION,
                                           XmNrightPosition, (XtArgVal)(left + 2), 0);
        XmStringFree(s);
        XtAddCallback(b, XmNactivateCallback, cb, closure);
    };
    push(0x29000055, 0, order_ok_cb, e);
    push(0x29000008, 2, order_all_cb, nullptr);
    push(0x29000006, 4, close_cb, nullptr);
    XtManageChild(dialog);
    qz_hook_dialog(dialog, "Order");
}

void clear_cb(Widget button, XtPointer, XtPointer)
{
    map_editor *e = editor_of(button);
    if (e == nullptr)
        return;
    std::fill(e->selected.begin(), e->selected.end(), false);
    refresh_all(e);
    follow_selection(e);
}

void reset_cb(Widget button, XtPointer, XtPointer)
{
    map_editor *e = editor_of(button);
    if (e == nullptr || !commit(e))
        return;
    if (e->mode == MAP_FORCE_SPLIT) {
        ui_split_reset(e->split_no);
        rename_splits(e);
    } else {
        // Each category becomes a group of its own, named after itself. This branch serves
        // mapEdit, since the other two modes have no reset button.
        e->col1 = e->col0;
    }
    refresh_all(e);
}

void group_cb(Widget button, XtPointer, XtPointer)
{
    map_editor *e = editor_of(button);
    if (e == nullptr)
        return;
    // The numbers are changed first and the names derived from them; the selection is cleared last
    // because ui_split_group needs it.
    ui_split_group(e->split_no, e->selected);
    rename_splits(e);
    std::fill(e->selected.begin(), e->selected.end(), false);
    refresh_all(e);
    follow_selection(e);
}

void exclude_cb(Widget button, XtPointer, XtPointer)
{
    map_editor *e = editor_of(button);
    if (e == nullptr)
        return;
    ui_split_exclude(e->split_no, e->selected);
    rename_splits(e);
    std::fill(e->selected.begin(), e->selected.end(), false);
    refresh_all(e);
    follow_selection(e);
}

void colour_cb(Widget button, XtPointer, XtPointer)
{
    map_editor *e = editor_of(button);
    if (e == nullptr || colour_chooser_broken)
        return;
    Widget pair[2] = {e->grid, e->dialog};
    int red = 0, green = 0, blue = 0;
    const int r = gu_choose_color(pair, &red, &green, &blue);
    // Result 2 switches the chooser off for the rest of the run. Any other nonzero result leaves
    // the rows as they are, and the button can be used again.
    if (r == 2) {
        colour_chooser_broken = true;
        return;
    }
    if (r != 0)
        return;
    int row = -1, column = -1;
    // The current cell is the target when no row is selected, which is why this button stays live
    // without a selection.
    XbaeMatrixGetCurrentCell(e->grid, &row, &column);
    apply_text(e, row, ui_colour_text(static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue)));
}

// --- OK by mode ------------------------------------------------------------------------

void destroy_editor_cb(Widget, XtPointer closure, XtPointer)
{
    // The one place that frees the editor once the dialog exists. Deleting it elsewhere as well
    // would free it twice.
    delete static_cast<map_editor *>(closure);
}

void finish(map_editor *e)
{
    // The destroy callback frees e, so callers must not touch the editor after this; it comes last
    // in each apply function.
    XtDestroyWidget(e->dialog);
}

void apply_map_edit(map_editor *e)
{
    wad *w = e->w;
    std::vector<int32_t> numbers;
    std::vector<std::string> labels;
    ui_map_numbers(e->col1, numbers, labels);
    XtUnmanageChild(e->dialog);
    // Indexed by category, not by row, and 0 where no row speaks for a category, as for a hidden
    // category 0. With ncat 3, rows for categories 1 and 2 and numbers 0 and 1, groups becomes 0,
    // 0, 1.
    std::vector<int32_t> groups(static_cast<size_t>(e->ncat), 0);
    for (size_t r = 0; r < e->category.size(); r++)
        if (e->category[r] >= 0 && e->category[r] < e->ncat)
            groups[static_cast<size_t>(e->category[r])] = numbers[r];
    qz_map *map = qz_map_from_groups(groups.data(), e->ncat);
    if (map == nullptr) {
        char text[768];
        std::snprintf(text, sizeof text, "%s: %s", qz_msg(0x24000034), std::strerror(errno ? errno : ENOMEM));
        qz_message_box(w->owner, text);
        finish(e);
        return;
    }
    // The labels must be set before the map goes into the tree, and the second bound keeps g
    // within the groups the map really has.
    for (size_t g = 0; g < labels.size() && static_cast<int32_t>(g) < map->n_out; g++)
        if (!labels[g].empty())
            qz_map_set_label(map, static_cast<int32_t>(g), labels[g].c_str());
    // From here the tree has the new map, and the rebuild below makes the root anew, because nodes
    // grown under the old grouping no longer fit it.
    qz_tree_set_map(w->root, e->f, map);
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    wad_rebuild_root(w);
    finish(e);
}

void apply_force_split(map_editor *e)
{
    wad *w = e->w;
    std::vector<int32_t> numbers;
    // A split needs at least two groups. The test comes before the dialog is hidden, so the user
    // can go on grouping.
    if (ui_split_numbers(e->col1, numbers) < 2) {
        qz_message_box(w->owner, qz_msg(0x2400003d));
        return;
    }
    // Indexed by predictor group; -1 marks the groups that had no row because the node holds no
    // records in them. With four groups, group 2 empty and row numbers 0, 0, 1, the result is 0,
    // 0, -1, 1.
    std::vector<int32_t> groups(static_cast<size_t>(e->npred_groups), -1);
    for (size_t r = 0; r < e->pred_group.size(); r++)
        groups[static_cast<size_t>(e->pred_group[r])] = numbers[r];
    XtUnmanageChild(e->dialog);
    qz_map *map = qz_map_from_groups(groups.data(), e->npred_groups);
    qz_split *split = map ? qz_split_create(e->f, map) : nullptr;
    if (split == nullptr) {
        // Reached with a map when only the split could not be made; the map then still belongs to
        // this function. The dialog comes back with the user's grouping intact.
        qz_map_free(map);
        char text[768];
        std::snprintf(text, sizeof text, "%s: %s", qz_msg(0x24000057), std::strerror(errno ? errno : ENOMEM));
        qz_message_box(w->owner, text);
        XtManageChild(e->dialog);
        return;
    }
    // Drawing is off while the tree is changed, so the renderer does not paint it half grown. It
    // is switched on again before the result is checked, which covers the failure path too.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    qzt *old = w->node;
    qz_split *list[] = {split};
    qzt *grown = qz_tree_grow(old, list, 1);
    if (w->renderer)
        trend_enable_drawing(w->renderer, 1);
    if (grown == nullptr) {
        XtManageChild(e->dialog);
        qz_message_box(w->owner, std::strerror(errno ? errno : ENOMEM));
        return;
    }
    // Growing returns the node to use from now on. When the split node was the root, the window's
    // root pointer has to follow, and it must do so before the calls below that take w->root.
    if (old == w->root)
        w->root = grown;
    w->node = grown;
    status_printf(w, "%s", "");
    dmz_node_set_current(grown, 1);
    qz_tree_set_modified(w->root);
    wad_set_state(w, 0);
    if (w->renderer)
        trend_invalidate(w->renderer, w, TREND_INV_TREE);
    wad_redraw(w);
    finish(e);
}

void apply_costs_or_colours(map_editor *e)
{
    wad *w = e->w;
    qz_map *m = qz_field_tree_map(w->root, e->f);
    for (size_t r = 0; r < e->col1.size(); r++) {
        // Undoes the offset of build_rows: with class 0 hidden, row 0 writes to group 1.
        const int32_t g = static_cast<int32_t>(r) + e->skip;
        // atof turns an empty text into 0, so clearing a cell sets that cost to 0. It reads the
        // decimal point of the current locale, the one modify_cb lets through.
        if (e->mode == MAP_SET_COSTS)
            qz_map_set_revenue(m, g, std::atof(e->col1[r].c_str()));
        else
            qz_map_set_text(m, g, e->col1[r].c_str());
    }
    qzi *info = qz_node_info(w->root);
    qz_tree_set_modified(w->root);
    if (e->mode == MAP_SET_COSTS) {
        if (info)
            qz_info_set(info, QZ_INFO_FLAGS, qz_info_flags(info) | 0x4);
        menu_set_toggle(w, "view/revenue", 1);
    }
    wad_set_state(w, 0);
    if (w->renderer)
        trend_invalidate(w->renderer, w, TREND_INV_TREE);
    wad_redraw(w);
    finish(e);
}

void ok_cb(Widget button, XtPointer, XtPointer)
{
    map_editor *e = editor_of(button);
    // The order counts: the commit first, so that the text being typed is part of the result, then
    // the check for a window that is busy, since the apply functions change its tree. When either
    // refuses, the editor stays open.
    if (e == nullptr || !commit(e) || wad_refuse_busy(e->w))
        return;
    switch (e->mode) {
    case MAP_EDIT: apply_map_edit(e); break;
    case MAP_FORCE_SPLIT: apply_force_split(e); break;
    default: apply_costs_or_colours(e); break;
    }
}

// --- Building the dialog ------------------------------------------------------------------

// The button that gives every row its own group again is labelled apart
// from the one that clears the selection.
constexpr uint32_t kResetLabel = 0x28000016;

// A side button named after message id (the name scripts and dlg_find
// look for), labelled with message label when one is given.
Widget push(Widget parent, uint32_t id, XtCallbackProc cb, Widget above, uint32_t label = 0)
{
    // Name and label may differ: the reset button is found under message 0x29000008 but shows the
    // text of kResetLabel. Changing the id would break scripts; changing the label would not.
    XmString s = qz_xmstring(qz_msg(label ? label : id));
    Widget b = XtVaCreateManagedWidget(qz_msg(id), xmPushButtonWidgetClass, parent, XmNlabelString, (XtArgVal)s,
                                       XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, 0);
    XmStringFree(s);
    if (above)
        XtVaSetValues(b, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)above, XmNtopOffset, (XtArgVal)6, 0);
    else
        XtVaSetValues(b, XmNtopAttachment, XmATTACH_FORM, 0);
    // No closure is given, so callbacks attached here have to find the editor through editor_of.
    XtAddCallback(b, XmNactivateCallback, cb, nullptr);
    return b;
}

bool build_dialog(map_editor *e, Widget owner, const char *title)
{
    // Room for the grid's visible rows (at most 20), its heads and the
    // buttons; the form is given its size.
    const int visible = std::max(1, std::min(static_cast<int>(e->col0.size()), 20));
    Arg args[] = {{XmNautoUnmanage, 0}, {XmNdeleteResponse, XmDESTROY}, {XmNfractionBase, 9},
                  {XmNuserData, reinterpret_cast<XtArgVal>(e)}, {XtNwidth, 560},
                  {XtNheight, 110 + 24 * (visible + 1)}};
    e->dialog = XmCreateFormDialog(owner, mode_name(e->mode), args, XtNumber(args));
    if (e->dialog == nullptr)
        return false;
    XmString t = qz_xmstring(title);
    XtVaSetValues(e->dialog, XmNdialogTitle, (XtArgVal)t, 0);
    XmStringFree(t);
    // Attached before anything else can fail. From here on the dialog owns e, and map_editor_open
    // relies on this when it cleans up after a later failure.
    XtAddCallback(e->dialog, XtNdestroyCallback, destroy_editor_cb, e);
    // Bottom buttons.
    Widget bottom[3];
    const uint32_t ids[3] = {0x29000055, 0x29000006, 0x2900002f};
    XtCallbackProc cbs[3] = {ok_cb, close_cb, ui_help_cb};
    for (int i = 0; i < 3; i++) {
        XmString s = qz_xmstring(qz_msg(ids[i]));
        bottom[i] = XtVaCreateManagedWidget(qz_msg(ids[i]), xmPushButtonWidgetClass, e->dialog, XmNlabelString,
                                            (XtArgVal)s, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset,
                                            (XtArgVal)8, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition,
                                            (XtArgVal)(1 + 3 * i), XmNrightAttachment, XmATTACH_POSITION,
                                            XmNrightPosition, (XtArgVal)(2 + 3 * i), 0);
        XmStringFree(s);
        XtAddCallback(bottom[i], XmNactivateCallback, cbs[i], i == 2 ? static_cast<XtPointer>(e->w) : nullptr);
    }
    // Side buttons.
    Widget side = XtVaCreateManagedWidget("side", xmFormWidgetClass, e->dialog, XmNtopAttachment, XmATTACH_FORM,
                                          XmNtopOffset, (XtArgVal)8, XmNrightAttachment, XmATTACH_FORM,
                                          XmNrightOffset, (XtArgVal)8, 0);
    Widget above = nullptr;
    switch (e->mode) {
    case MAP_EDIT:
        // above carries the button just made, so the next one hangs below it. The first button
        // here acts on selected rows and is therefore also the one follow_selection greys.
        e->sel_button = above = push(side, 0x28000014, existing_cb, nullptr);
        above = push(side, 0x2800000e, order_cb, above);
        above = push(side, 0x2300002a, clear_cb, above);
        push(side, 0x29000008, reset_cb, above, kResetLabel);
        break;
    case MAP_FORCE_SPLIT:
        e->sel_button = above = push(side, 0x28000008, group_cb, nullptr);
        above = push(side, 0x2300002a, clear_cb, above);
        above = push(side, 0x29000008, reset_cb, above, kResetLabel);
        push(side, 0x28000009, exclude_cb, above);
        break;
    case MAP_SET_COLORS:
        // sel_button is not set in this mode, because a colour can also go to the current row
        // without a selection.
        above = push(side, 0x28000004, colour_cb, nullptr);
        push(side, 0x2300002a, clear_cb, above);
        break;
    default: break;
    }
    // Without side buttons (costs) the grid takes the room.
    if (side && side->num_children == 0)
        XtUnmanageChild(side);
    // The grid.
    const int rows = static_cast<int>(e->col0.size());
    // Indexed by mode in the same order as the names in mode_name, so a new mode needs an entry in
    // both tables.
    static const uint32_t heads[4][2] = {
        {0x28000006, 0x28000013}, {0x28000015, 0x28000003}, {0x28000015, 0x28000005}, {0x28000015, 0x28000004}};
    String labels[2] = {const_cast<char *>(qz_msg(heads[e->mode][0])), const_cast<char *>(qz_msg(heads[e->mode][1]))};
    unsigned short widths[2] = {20, 20};
    int max_lengths[2] = {80, 80};
    std::vector<String *> cells(static_cast<size_t>(rows));
    std::vector<std::array<String, 2>> rowdata(static_cast<size_t>(rows));
    for (int r = 0; r < rows; r++) {
        rowdata[static_cast<size_t>(r)] = {const_cast<char *>(e->col0[static_cast<size_t>(r)].c_str()),
                                           const_cast<char *>(e->col1[static_cast<size_t>(r)].c_str())};
        cells[static_cast<size_t>(r)] = rowdata[static_cast<size_t>(r)].data();
    }
    // Made after the side and bottom buttons because it is attached to them and fills the room
    // they leave.
    e->grid = XtVaCreateManagedWidget(
        "matrix", xbaeMatrixWidgetClass, e->dialog, XmNrows, (XtArgVal)rows, XmNcolumns, (XtArgVal)2, XmNcolumnLabels,
        (XtArgVal)labels, XmNcolumnWidths, (XtArgVal)widths, XmNcolumnMaxLengths, (XtArgVal)max_lengths,
        XmNvisibleRows, (XtArgVal)std::min(rows, 20), XmNcells, (XtArgVal)(rows ? cells.data() : nullptr),
        XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, (XtArgVal)8, XmNleftAttachment, XmATTACH_FORM,
        XmNleftOffset, (XtArgVal)8, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, (XtArgVal)side,
        XmNrightOffset, (XtArgVal)8, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)bottom[0],
        XmNbottomOffset, (XtArgVal)8, 0);
    if (e->grid == nullptr)
        return false;
    XbaeMatrixSetUtf8Input(e->grid, tree_data_is_utf8(e->w->root));
    XtAddCallback(e->grid, XmNenterCellCallback, enter_cell_cb, e);
    XtAddCallback(e->grid, XmNleaveCellCallback, leave_cell_cb, e);
    XtAddCallback(e->grid, XmNmodifyVerifyCallback, modify_cb, e);
    XtAddCallback(e->grid, XmNselectCellCallback, select_cb, e);
    XtAddCallback(e->grid, XmNdrawCellCallback, draw_cell_cb, e);
    // Nothing is selected yet, so this greys the button that needs a selection right at the start.
    follow_selection(e);
    return true;
}

} // namespace

// Opens the editor on field f and returns its dialog, or null with the reason in qz_errno: EINVAL
// for a missing window, tree, node or field, ENOMEM when something could not be made, and 0 when
// the build was cancelled. Callers should therefore show an error only for a nonzero value.
Widget map_editor_open(Widget owner, const char *title, int f, wad *w, int mode)
{
    qz_errno = 0;
    if (w == nullptr || w->root == nullptr || w->node == nullptr || f < 0) {
        qz_errno = EINVAL;
        return nullptr;
    }
    map_editor *e = new (std::nothrow) map_editor;
    if (e == nullptr) {
        qz_errno = ENOMEM;
        return nullptr;
    }
    e->w = w;
    e->f = f;
    e->mode = mode;
    e->map = qz_field_tree_map(w->root, f);
    if (e->map == nullptr || !build_rows(e, w->node)) {
        if (e->map == nullptr)
            qz_errno = ENOMEM;
        delete e;
        // No dialog exists at this point, so the editor is deleted directly.
        return nullptr;
    }
    if (!build_dialog(e, owner, title)) {
        // Who frees the editor depends on how far build_dialog came: once a dialog exists its
        // destroy callback does it, and a delete here as well would be a second one.
        if (e->dialog)
            XtDestroyWidget(e->dialog); // frees e
        else
            delete e;
        qz_errno = ENOMEM;
        return nullptr;
    }
    XtManageChild(e->dialog);
    qz_hook_dialog(e->dialog, mode_name(mode));
    return e->dialog;
}

// ---------------------------------------------------------------------------
// The test hook's steps on an open editor: "rows", "select A B" (a range of
// rows), "set ROW TEXT" (typed into column 1 and left), "button ID" (a side
// or bottom button by its message id, hex), "order NAME..." (the "Order"
// dialog: names moved in that order, then OK).

int map_editor_hook(Widget dialog, const std::vector<std::string> &a, std::string *out)
{
    map_editor *e = nullptr;
    // "Order" carries no editor in its user data, so e stays null for it, and the next test lets
    // only the "order" step through.
    if (dialog && std::strcmp(dialog->name, "Order") != 0)
        XtVaGetValues(dialog, XmNuserData, &e, 0);
    if (a.empty() || (e == nullptr && a[0] != "order"))
        return 0;
    if (a[0] == "rows") {
        // Appends one entry per row, with a star for a selected one: "low=A*;high=B;" means that
        // row 0 is selected.
        for (size_t r = 0; r < e->col0.size(); r++)
            *out += e->col0[r] + "=" + e->col1[r] + (e->selected[r] ? "*" : "") + ";";
        return 1;
    }
    if (a[0] == "select" && a.size() > 2) {
        // Plays a plain click in column 0 on the first row, which sets the anchor, then an
        // extending click with count 0 on the second. "select 4 2" thus selects rows 2 to 4.
        XbaeMatrixSelectCellCallbackStruct cb = {XbaeSelectCellReason, std::atoi(a[1].c_str()), 0, 1, nullptr};
        select_cb(e->grid, e, &cb);
        cb.row = std::atoi(a[2].c_str());
        cb.count = 0;
        select_cb(e->grid, e, &cb);
        return 1;
    }
    if (a[0] == "set" && a.size() > 2) {
        std::string text;
        // The words were split at blanks and are joined again with one blank, so "set 3 New York"
        // types "New York" into row 3.
        for (size_t i = 2; i < a.size(); i++)
            text += (i > 2 ? " " : "") + a[i];
        if (!column1_typed(e))
            return 0;
        // Stands for the typing that modify_cb would have seen, so that a text equal to the old
        // one is stored as well.
        e->changed[static_cast<size_t>(std::atoi(a[1].c_str()))] = true;
        return store_cell(e, std::atoi(a[1].c_str()), text.c_str()) ? 1 : 0;
    }
    if (a[0] == "order") {
        Widget order = dialog;
        Widget from = named(order, "order_list"), to = named(order, "value_list");
        if (from == nullptr || to == nullptr)
            return 0;
        for (size_t i = 1; i < a.size(); i++) {
            // These two words are commands, not names: they press the dialog's own buttons, so the
            // same checks run as for a user.
            if (a[i] == "ok" || a[i] == "all") {
                Widget b = dlg_find(order, a[i] == "ok" ? 0x29000055 : 0x29000008);
                XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
                if (b)
                    XtCallCallbacks(b, XmNactivateCallback, &cb);
                continue;
            }
            // Read afresh for each name, because the move before it shifted the positions. The
            // found index is turned into a list position, which starts at 1.
            std::vector<std::string> names = list_texts(from);
            auto it = std::find(names.begin(), names.end(), a[i]);
            if (it == names.end())
                return 0;
            XmString item = qz_xmstring(a[i].c_str());
            XmListCallbackStruct cb = {};
            cb.item = item;
            cb.item_position = static_cast<int>(it - names.begin()) + 1;
            order_move_cb(from, to, &cb);
            XmStringFree(item);
        }
        return 1;
    }
    if (a[0] == "pixel" && a.size() > 1) {
        // The colour in the middle of a row's column 1 cell, as drawn.
        XmUpdateDisplay(e->grid);
        XbaeMatrixPart *p = XbaeMatrixPartOf(e->grid);
        const int row = std::atoi(a[1].c_str());
        if (p == nullptr || row < 0 || row >= p->rows)
            return 0;
        const XbaeClip &clip = p->clips[2][2];
        HWND h = XtWidgetHwnd(clip.window);
        // Grid positions are turned into window positions by taking off the scroll offset. The
        // point lies 6 pixels inside the column's left edge and half a row down: a row at 40 with
        // a scroll of 20 and a height of 18 is read at y = 29.
        const int x = p->column_positions[1] - clip.view_x + 6;
        const int y = p->row_positions[row] - clip.view_y + p->row_height / 2;
        HDC dc = GetDC(h);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(h, dc);
        char text[16];
        std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
        *out = text;
        return 1;
    }
    if (a[0] == "button" && a.size() > 1) {
        // The id is read as hex, with or without a leading 0x. A greyed button answers 0 and is
        // not pressed, as it would ignore a real click.
        Widget b = dlg_find(e->dialog, static_cast<uint32_t>(std::strtoul(a[1].c_str(), nullptr, 16)));
        if (b == nullptr || !b->sensitive)
            return 0;
        XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
        XtCallCallbacks(b, XmNactivateCallback, &cb);
        return 1;
    }
    return 0;
}
