// editview: the variable-properties editor of a tree window
// ("globalEditView"): a grid with one row per field and eleven columns of
// analysis properties, the dependency rule and validators of its cells,
// the per-field dialog "edit", and OK, which writes the field attributes
// and restarts the tree from its root.
#include "grow.h"

#include "Xbae.h"
#include "filedmz.h"
#include "growlogic.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_map.h"
#include "qz_split.h"
#include "trend.h"
#include "uilogic.h"
#include "wdg.h"
#include "textenc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Called by ok_cb as its last step, once the field attributes are written and the editor's shell
// is destroyed. It takes the row index of the chosen target, which is also the field index in the
// tree.
void edit_make_target(wad *w, int32_t f);

namespace {

// Describes one grid column. A free_text column keeps its value in g.text and is typed by the
// user; the others keep an index into their list of choices in g.choice. The head and choices
// members are message ids for qz_msg.
struct column_desc {
    int flags; // 1 own row only, 2 exclusive
    uint32_t head, choices, third;
    bool free_text;
};

// The position in this table is the column number that the rest of the code uses as a literal: 0
// name, 1 ignore, 2 target, 3 categorical or continuous, 4 automatic or user intervals, 5 Count, 6
// predictor kind, 7 level, 8 missing, 9 and 10 two further flags. Moving an entry means changing
// load_rows, ok_cb and the pf_ functions with it.
const column_desc columns[UI_EDIT_COLUMNS] = {
    {1, 0x23000006, 0x23000007, 0x23000005, true},  {0, 0x2300000c, 0x2300000d, 0x2300000b, false},
    {2, 0x23000009, 0x2300000a, 0x23000008, false}, {0, 0x2300000f, 0x23000010, 0x2300000e, false},
    {0, 0x23000012, 0x23000013, 0x23000011, false}, {0, 0x23000015, 0x23000016, 0x23000014, true},
    {0, 0x23000018, 0x23000019, 0x23000017, false}, {0, 0x2300001b, 0x2300001c, 0x2300001a, true},
    {0, 0x2300001e, 0x2300001f, 0x2300001d, false}, {0, 0x23000021, 0x23000022, 0x23000020, false},
    {0, 0x23000024, 0x23000025, 0x23000023, false}};

// The engine's predictor types of the four kinds the editor offers
// (Category, Real, Ordinal, Ordinal with floating category): a floating
// predictor is type 1, whose missing category joins the most similar group;
// a real one keeps each of its intervals (type 5).
const int32_t kinds[4] = {0, 5, 2, 1};

// Splits a column's message into its choices, where the position in the result is the value stored
// in g.choice. Both a real line break and the two characters backslash and n separate items. The
// result has at least one item, as an empty message gives one empty string.
std::vector<std::string> choices_of(int column)
{
    std::vector<std::string> out;
    std::string text = qz_msg(columns[column].choices);
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); i++) {
        const bool escaped = i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'n';
        // The loop runs one step past the last character so that the final item is pushed too. For
        // the seven characters No\nYes, with a literal backslash and n, i = 2 pushes "No" and
        // start becomes 4; then i = 7 pushes "Yes".
        if (i == text.size() || text[i] == '\n' || escaped) {
            out.push_back(text.substr(start, i - start));
            // Steps over the n of the two-character separator, which would otherwise begin the
            // next choice.
            if (escaped)
                i++;
            start = i + 1;
        }
    }
    return out;
}

// Widgets of the per-field dialog. A null dialog member means that the dialog is closed, which
// select_cb and open_row test, so pf_gone_cb resets the whole struct when the dialog is destroyed.
struct per_field {
    Widget dialog = nullptr;
    Widget name = nullptr, ignore = nullptr, target = nullptr;
    Widget measure[2] = {}, kind[4] = {}, intervals[2] = {};
    Widget options[3] = {};
    Widget count = nullptr, level = nullptr, samples = nullptr, bounds = nullptr;
};

// State of one open editor. The row vectors are all sized by load_rows and indexed by field
// number. The form's user data points here for view_of, and destroy_cb on the shell deletes the
// object, so it lives as long as the shell does.
struct edit_view {
    wad *w = nullptr;
    Widget shell = nullptr, form = nullptr, grid = nullptr, edit_button = nullptr;
    Widget set_button = nullptr, clear_button = nullptr;
    int rows = 0;
    ui_edit_grid g;
    // Result of the dependency rule per cell, derived from g.choice. It has to be recomputed
    // through apply_rule whenever a choice of the row changes.
    std::vector<std::array<bool, UI_EDIT_COLUMNS>> enabled;
    std::vector<std::vector<std::string>> choice_text;
    // Cut-point maps entered in the dialog but not yet written, null where there is none. The view
    // owns them until ok_cb hands them to the attribute.
    std::vector<qz_map *> pending; // user maps
    std::vector<long> distinct;
    std::vector<long> missing;     // records with a missing value per field
    std::vector<int32_t> groups;   // groups of a field's map, the missing group 0 included
    // Row shown in the per-field dialog, -1 while it is closed. The pf_ functions use it as an
    // index, so it must be set before pf_fill or pf_commit runs.
    int dialog_row = -1;
    // Set by an accepted edit and not cleared again. While it is false, OK closes the window
    // without touching the tree.
    bool changed = false;
    Pixel normal = 0, grey = 0; // texts of enabled and disabled cells
    std::string drawn;          // the text of the cell being drawn
    per_field pf;
};

// Finds the editor from a widget inside it by climbing the parents up to the form named
// "globalEditView" and reading its user data. The button callbacks depend on it because push
// registers them without a closure. Returns null when no such form is above the widget.
edit_view *view_of(Widget widget)
{
    for (Widget p = widget; p; p = p->parent) {
        if (std::strcmp(p->name, "globalEditView") == 0) {
            edit_view *v = nullptr;
            XtVaGetValues(p, XmNuserData, &v, 0);
            return v;
        }
    }
    return nullptr;
}

// The exhaustive setting of the root node, 0 when the root has no node info. The dependency rule
// takes it as its second input beside the row's choices.
int split_option_b(edit_view *v)
{
    const qzi *info = qz_node_info(v->w->root);
    return info ? qz_info_int(info, QZ_INFO_EXHAUSTIVE) : 0;
}

// The Count of a row: its automatic intervals when continuous, else the
// categories the tree shows for it (with the Missing cell as it stands).
std::string count_text(edit_view *v, int r)
{
    const size_t rr = static_cast<size_t>(r);
    const ui_edit_row &row = v->g.choice[rr];
    if (row[3] == 1)
        return v->g.text[rr][5];
    // Starts from flags 0 instead of the stored attribute flags, so the count follows the Missing
    // cell in the grid even before OK has written it.
    const int32_t flags = ui_edit_missing_flags(0, row[8], v->missing[rr]);
    return std::to_string(ui_edit_categories(v->groups[rr], flags, v->missing[rr]));
}

// Gives the text that a cell shows. Column 5 is handled before the free-text test because its text
// is derived for a categorical row. A choice index outside its list gives an empty text.
std::string cell_text(edit_view *v, int r, int c)
{
    if (c == 5)
        return count_text(v, r);
    if (columns[c].free_text)
        return v->g.text[static_cast<size_t>(r)][static_cast<size_t>(c)];
    const std::vector<std::string> &ch = v->choice_text[static_cast<size_t>(c)];
    const int k = v->g.choice[static_cast<size_t>(r)][static_cast<size_t>(c)];
    return k >= 0 && static_cast<size_t>(k) < ch.size() ? ch[static_cast<size_t>(k)] : "";
}

// Brings one row of the grid up to date after a change of its values, enabled cells or selection.
// The grid fetches the texts and colours again through draw_cb, so g and enabled must be changed
// before this call.
void draw_row(edit_view *v, int r)
{
    if (v->grid == nullptr)
        return;
    for (int c = 0; c < UI_EDIT_COLUMNS; c++)
        XbaeMatrixRefreshCell(v->grid, r, c);
    XbaeMatrixSelectCells(v->grid, r, -1, v->g.selected[static_cast<size_t>(r)] ? 1 : 0);
}

// Recomputes which cells of the row can be edited and then redraws it, in that order, because
// draw_cb picks the text colour from enabled.
void apply_rule(edit_view *v, int r)
{
    v->enabled[static_cast<size_t>(r)] = ui_edit_enabled(v->g.choice[static_cast<size_t>(r)], split_option_b(v));
    draw_row(v, r);
}

void follow_selection(edit_view *v)
{
    const long n = std::count(v->g.selected.begin(), v->g.selected.end(), true);
    // The per-field dialog edits every selected row: it shows the first,
    // and a setting changed there goes to each selected row as in the grid.
    if (v->edit_button)
        XtSetSensitive(v->edit_button, n >= 1);
}

// Sets a choice through ui_edit_set_choice, which returns the rows it touched; that can be more
// than the clicked one, since the selection and the exclusive target column are involved. Each
// returned row gets its rule applied again, and changed stays as it was when none comes back.
void set_choice(edit_view *v, int r, int c, int value)
{
    for (size_t row : ui_edit_set_choice(v->g, static_cast<size_t>(r), c, value)) {
        apply_rule(v, static_cast<int>(row));
        v->changed = true;
    }
}

// Validates a free text; 0 accepted, else the reason's message id.
uint32_t validate(edit_view *v, int r, int c, const std::string &text)
{
    // The name check gets the names of all rows together with the row's own index, so that the new
    // name can be compared with those of the other fields.
    if (c == 0) {
        std::vector<std::string> names;
        for (const auto &t : v->g.text)
            names.push_back(t[0]);
        return ui_check_field_name(names, static_cast<size_t>(r), text);
    }
    // The flag passed on is true for a continuous row with automatic intervals, the case in which
    // the typed number is used by ok_cb to build a range map. The number of distinct values of the
    // field goes along as the limit to check against.
    if (c == 5) {
        const ui_edit_row &row = v->g.choice[static_cast<size_t>(r)];
        return ui_check_intervals(text, row[3] == 1 && row[4] == 0, v->distinct[static_cast<size_t>(r)]);
    }
    if (c == 7)
        return ui_check_level(text);
    return 0;
}

// Sets a free-text cell through its validator; false when refused.
bool set_text(edit_view *v, int r, int c, const std::string &text)
{
    std::string &cell = v->g.text[static_cast<size_t>(r)][static_cast<size_t>(c)];
    // An unchanged text is accepted before any validation. Leaving a cell without typing therefore
    // shows no message, and it does not mark the editor as changed.
    if (cell == text)
        return true;
    // The validator's reason is itself a message id, whose text is inserted into the general
    // message. The stored text has not been touched yet, so redrawing the row brings the old value
    // back.
    if (uint32_t why = validate(v, r, c, text)) {
        char msg[512];
        qz_msg_printf(msg, sizeof msg, 0x2400001c, qz_msg(why));
        qz_message_box(v->w->owner, msg);
        draw_row(v, r);
        return false;
    }
    // Column 0 never reaches the selection; the others do.
    for (size_t row = 0; row < v->g.text.size(); row++)
        if (static_cast<int>(row) == r || (columns[c].flags != 1 && v->g.selected[row] &&
                                          v->enabled[row][static_cast<size_t>(c)])) {
            // Row r takes the text in any case. Another row takes it when it is selected, its cell
            // is enabled and the column is not restricted to its own row. With rows 0, 1 and 2
            // selected and the level disabled in row 2, a level typed in row 0 goes to rows 0 and
            // 1.
            v->g.text[row][static_cast<size_t>(c)] = text;
            draw_row(v, static_cast<int>(row));
        }
    v->changed = true;
    return true;
}

// --- Grid callbacks ----------------------------------------------------------------

void enter_cb(Widget, XtPointer closure, XtPointer call)
{
    edit_view *v = static_cast<edit_view *>(closure);
    auto *cb = static_cast<XbaeMatrixEnterCellCallbackStruct *>(call);
    cb->doit = cb->row >= 0 && cb->column >= 0 && columns[cb->column].free_text &&
               v->enabled[static_cast<size_t>(cb->row)][static_cast<size_t>(cb->column)];
}

// Takes over the typed text when the user leaves a free-text cell. Clearing doit on a refused
// value keeps the user in the cell, so that it can be corrected.
void leave_cb(Widget, XtPointer closure, XtPointer call)
{
    edit_view *v = static_cast<edit_view *>(closure);
    auto *cb = static_cast<XbaeMatrixLeaveCellCallbackStruct *>(call);
    if (cb->row < 0 || cb->column < 0 || !columns[cb->column].free_text || cb->value == nullptr)
        return;
    if (!set_text(v, cb->row, cb->column, cb->value))
        cb->doit = 0;
}

// Declared ahead because select_cb moves an open per-field dialog to the clicked row.
void open_row(edit_view *v, int r);

// The grid keeps no texts of its own: each cell is drawn from the rows.
void draw_cb(Widget, XtPointer closure, XtPointer call)
{
    edit_view *v = static_cast<edit_view *>(closure);
    auto *cb = static_cast<XbaeMatrixDrawCellCallbackStruct *>(call);
    if (cb->row < 0 || cb->row >= v->rows || cb->column < 0 || cb->column >= UI_EDIT_COLUMNS)
        return;
    // The callback hands the grid a bare pointer, so the text is kept in the view and not in a
    // local, which would be gone on return. The next cell drawn overwrites it.
    v->drawn = cell_text(v, cb->row, cb->column);
    cb->string = const_cast<char *>(v->drawn.c_str());
    cb->foreground = v->enabled[static_cast<size_t>(cb->row)][static_cast<size_t>(cb->column)] ? v->normal : v->grey;
}

// Applies an item of the popup menu. Its user data packs row, column and choice as row << 16 |
// column << 8 | choice: row 3, column 8, choice 1 is 198657 and is taken apart into 3, 8 and 1
// again. Column and choice each have eight bits.
void choose_cb(Widget item, XtPointer closure, XtPointer)
{
    edit_view *v = static_cast<edit_view *>(closure);
    XtPointer data = nullptr;
    XtVaGetValues(item, XmNuserData, &data, 0);
    const intptr_t code = reinterpret_cast<intptr_t>(data);
    set_choice(v, static_cast<int>(code >> 16), static_cast<int>((code >> 8) & 0xFF), static_cast<int>(code & 0xFF));
}

// Handles a click on a cell. Button 2 steps to the next choice and button 3 offers all choices in
// a menu. Another button changes the selection, or moves the per-field dialog when that is open.
// Only a count of 1 is acted on, so the second click of a double click does not toggle the row
// back.
void select_cb(Widget, XtPointer closure, XtPointer call)
{
    edit_view *v = static_cast<edit_view *>(closure);
    auto *cb = static_cast<XbaeMatrixSelectCellCallbackStruct *>(call);
    if (cb->row < 0 || cb->row >= v->rows || cb->count != 1)
        return;
    // A missing event counts as button 1; edit_view_hook relies on this when it calls the function
    // directly. It also means that the menu branch below has an event to take its position from.
    const unsigned button = cb->event ? cb->event->xbutton.button : 1;
    const size_t r = static_cast<size_t>(cb->row);
    const int c = cb->column;
    if (button == 2 || button == 3) {
        if (c < 0 || columns[c].free_text || !v->enabled[r][static_cast<size_t>(c)])
            return;
        const int n = static_cast<int>(v->choice_text[static_cast<size_t>(c)].size());
        if (button == 2) {
            // Wraps from the last choice to the first: with two choices, choice 1 becomes (1 + 1)
            // % 2 = 0. The lower limit of 1 keeps the remainder from dividing by zero.
            set_choice(v, cb->row, c, (v->g.choice[r][static_cast<size_t>(c)] + 1) % std::max(n, 1));
            return;
        }
        Widget menu = XmCreatePopupMenu(v->grid, "ge_popup", nullptr, 0);
        for (int k = 0; k < n; k++) {
            XmString s = qz_xmstring(v->choice_text[static_cast<size_t>(c)][static_cast<size_t>(k)].c_str());
            Widget b = XtVaCreateManagedWidget("choice", xmPushButtonWidgetClass, menu, XmNlabelString, (XtArgVal)s,
                                               XmNuserData, (XtArgVal)((cb->row << 16) | (c << 8) | k), 0);
            XmStringFree(s);
            XtAddCallback(b, XmNactivateCallback, choose_cb, v);
        }
        XmMenuPosition(menu, &cb->event->xbutton);
        XtManageChild(menu);
        return;
    }
    // With the dialog open the selection shrinks to the clicked row, so that later settings in the
    // dialog reach the row it shows and not the rows selected before. Without it a click only
    // toggles its own row, which is how several rows are gathered.
    if (v->pf.dialog) {
        for (size_t i = 0; i < v->g.selected.size(); i++)
            if (v->g.selected[i]) {
                v->g.selected[i] = false;
                draw_row(v, static_cast<int>(i));
            }
        v->g.selected[r] = true;
        draw_row(v, cb->row);
        open_row(v, cb->row);
    } else {
        v->g.selected[r] = !v->g.selected[r];
        draw_row(v, cb->row);
    }
    follow_selection(v);
}

// --- Per-field dialog "edit" ----------------------------------------------------------

Widget pf_toggle(Widget parent, const char *name, uint32_t label, bool radio)
{
    XmString s = qz_xmstring(qz_msg(label));
    // Toggles in a radio box are one of many by the box.
    (void)radio;
    Widget t = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, parent, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    return t;
}

// Creates a titled frame with a radio box in it. The box goes out through the last parameter, as
// the toggles must be its children to exclude each other.
Widget pf_frame(Widget parent, uint32_t label, Widget *box)
{
    Widget frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, parent, 0);
    XmString s = qz_xmstring(qz_msg(label));
    XtVaCreateManagedWidget("label", xmLabelWidgetClass, frame, XmNlabelString, (XtArgVal)s, XmNchildType,
                            (XtArgVal)XmFRAME_TITLE_CHILD, 0);
    XmStringFree(s);
    *box = XmCreateRadioBox(frame, "radio", nullptr, 0);
    XtManageChild(*box);
    return frame;
}

// Creates a label followed by a text field in the same parent, and returns the field. The order of
// creation is the order in which the row-column parent lays them out.
Widget pf_text(Widget parent, const char *label_name, uint32_t label, const char *name, int columns_)
{
    XmString s = qz_xmstring(qz_msg(label));
    XtVaCreateManagedWidget(label_name, xmLabelWidgetClass, parent, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    return XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, parent, XmNcolumns, (XtArgVal)columns_, 0);
}

// Makes the dialog's controls follow the enabled cells of the shown row, so that a setting refused
// in the grid is refused here as well. All controls of a group share the flag of their column.
void pf_sensitivity(edit_view *v)
{
    per_field &p = v->pf;
    const size_t r = static_cast<size_t>(v->dialog_row);
    const auto &on = v->enabled[r];
    XtSetSensitive(p.name, on[0]);
    XtSetSensitive(p.ignore, on[1]);
    XtSetSensitive(p.target, on[2]);
    for (Widget t : p.measure)
        XtSetSensitive(t, on[3]);
    for (Widget t : p.intervals)
        XtSetSensitive(t, on[4]);
    for (Widget t : p.kind)
        XtSetSensitive(t, on[6]);
    XtSetSensitive(p.count, on[5]);
    XtSetSensitive(p.level, on[7]);
    for (int i = 0; i < 3; i++)
        XtSetSensitive(p.options[i], on[static_cast<size_t>(8 + i)]);
    // The bounds have no column of their own: they can be edited when column 4 is enabled and set
    // to user intervals, choice 1.
    XtSetSensitive(p.bounds, on[4] && v->g.choice[r][4] == 1);
}

// Loads the whole dialog from the row in dialog_row. It runs when a row is opened, when prev or
// next moves on, and after each toggle, because one choice can change which others are enabled.
void pf_fill(edit_view *v)
{
    per_field &p = v->pf;
    const int r = v->dialog_row;
    const size_t rr = static_cast<size_t>(r);
    const ui_edit_row &row = v->g.choice[rr];
    XmTextSetString(p.name, v->g.text[rr][0].c_str());
    // The last argument 0 sets the toggle without calling its callbacks. With 1, filling the
    // dialog would run pf_toggle_cb, which sets choices and fills the dialog again.
    XmToggleButtonSetState(p.ignore, row[1] == 1, 0);
    XmToggleButtonSetState(p.target, row[2] == 1, 0);
    for (int k = 0; k < 2; k++) {
        XmToggleButtonSetState(p.measure[k], row[3] == k, 0);
        XmToggleButtonSetState(p.intervals[k], row[4] == k, 0);
    }
    for (int k = 0; k < 4; k++)
        XmToggleButtonSetState(p.kind[k], row[6] == k, 0);
    for (int k = 0; k < 3; k++)
        XmToggleButtonSetState(p.options[k], row[static_cast<size_t>(8 + k)] == 1, 0);
    XmTextSetString(p.count, count_text(v, r).c_str());
    XmTextSetString(p.level, v->g.text[rr][7].c_str());
    // Samples: values of a continuous field, group labels of a categorical one.
    XmListDeleteAllItems(p.samples);
    qzt *root = v->w->root;
    const qzd *data = qz_tree_data(root);
    const qz_array *cats = qz_dataset_field_categories(data, r);
    const bool continuous = row[3] == 1;
    const int32_t d = continuous ? qz_dataset_field_ncat(data, r) : qz_field_group_count(root, r);
    // Thins out long lists. With d = 100 the step is 3, and starting at 1 the entries 1, 4, up to
    // 97 are listed, 33 in all. Below 64 entries the step is 1 and the list is complete.
    const int32_t step = std::max<int32_t>(1, d / 32);
    // Index 0 belongs to the missing values, so it is left out when the field is known to have no
    // record with a missing value.
    const int32_t first = cats && cats->missing == 0 ? 1 : 0;
    for (int32_t i = first; i < d; i += step) {
        const char *t = continuous ? qz_field_value_label(root, r, i) : qz_group_label(root, r, i);
        XmString s = qz_xmstring(t ? t : "");
        XmListAddItem(p.samples, s, 0);
        XmStringFree(s);
    }
    // Bounds: the pending user map, else the field's cut-point map.
    const qz_attr *a = qz_tree_attr(root, r);
    const qz_map *m = v->pending[rr] ? v->pending[rr] : qz_attr_map(a, 2);
    std::string bounds;
    // Only maps of a value-cut kind have their cuts read; for another kind, or without a map, the
    // bounds field stays empty.
    if (m && qz_map_is_value_cut(m->kind)) {
        bool any = false;
        double last = 0;
        for (int32_t i = 0; i < m->n_in; i++) {
            // Skips a cut that is lower than the last one written, so the list shown does not
            // descend: cuts 1, 5, 3, 8 appear as 1, 5, 8. Equal cuts are kept.
            if (any && m->cuts[i] < last)
                continue;
            char line[64];
            std::snprintf(line, sizeof line, "%g\n", m->cuts[i]);
            bounds += line;
            last = m->cuts[i];
            any = true;
        }
    }
    XmTextSetString(p.bounds, bounds.c_str());
    pf_sensitivity(v);
}

// Commits the dialog into its row; false keeps the dialog there.
bool pf_commit(edit_view *v)
{
    // The toggles have already reached the grid through pf_toggle_cb, so what is left to commit is
    // the three texts and the bounds. The texts go through set_text, with the same validation and
    // the same spreading to selected rows as in the grid.
    per_field &p = v->pf;
    const int r = v->dialog_row;
    const size_t rr = static_cast<size_t>(r);
    const std::pair<int, Widget> texts[] = {{0, p.name}, {5, p.count}, {7, p.level}};
    for (const auto &[c, field] : texts) {
        // A text whose cell is disabled is passed over, just as enter_cb does not let the user
        // type there.
        if (!v->enabled[rr][static_cast<size_t>(c)])
            continue;
        char *s = XmTextGetString(field);
        const bool ok = set_text(v, r, c, s ? s : "");
        // The string from XmTextGetString belongs to the caller, so it is freed before the result
        // is tested and the function may return. Texts accepted earlier in the loop stay stored
        // when a later one is refused.
        XtFree(s);
        if (!ok)
            return false;
    }
    if (v->g.choice[rr][3] == 1 && v->g.choice[rr][4] == 1) {
        char *s = XmTextGetString(p.bounds);
        std::string text = s ? s : "";
        XtFree(s);
        // Blank bounds are not an error: the pending map or the field's existing cuts stay as they
        // are.
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
            ui_bounds b = ui_parse_bounds(text);
            if (b.message) {
                char msg[512];
                qz_msg_printf(msg, sizeof msg, b.message, b.line.c_str());
                qz_message_box(v->w->owner, msg);
                return false;
            }
            qz_map *m = qz_map_create_cuts(static_cast<int32_t>(b.cuts.size()));
            if (m == nullptr) {
                qz_message_box(v->w->owner, qz_msg(0x24000037));
                return false;
            }
            for (size_t i = 0; i < b.cuts.size(); i++)
                m->cuts[i] = b.cuts[i];
            // The view owns the pending map, so an earlier one is freed before its slot is reused.
            // The new cuts are not compared with the old ones, so committing bounds counts as a
            // change even when they read the same. They go to the dialog's own row and not to the
            // other selected rows.
            qz_map_free(v->pending[rr]);
            v->pending[rr] = m;
            v->changed = true;
        }
    }
    return true;
}

// Destroys the dialog; pf_gone_cb then clears the pointers and the row.
void pf_close(edit_view *v)
{
    if (v->pf.dialog)
        XtDestroyWidget(v->pf.dialog);
}

// Toggles carry (column << 8 | choice) in their user data; radio toggles
// set their choice when turned on, plain toggles choice 1 or 0.
void pf_toggle_cb(Widget toggle, XtPointer closure, XtPointer)
{
    // The packed value is the one set by bind in pf_build: column 6 with choice 2 is 6 * 256 + 2 =
    // 1538.
    edit_view *v = static_cast<edit_view *>(closure);
    if (v->dialog_row < 0)
        return;
    XtPointer data = nullptr;
    XtVaGetValues(toggle, XmNuserData, &data, 0);
    const intptr_t code = reinterpret_cast<intptr_t>(data);
    const int column = static_cast<int>(code >> 8), choice = static_cast<int>(code & 0xFF);
    const bool on = XmToggleButtonGetState(toggle);
    const bool radio = column == 3 || column == 4 || column == 6;
    // In a radio box, turning one toggle on turns another off, and that one reports too. Ignoring
    // the report keeps the choice of the toggle that was turned on.
    if (radio && !on)
        return;
    set_choice(v, v->dialog_row, column, radio ? choice : on ? 1 : 0);
    pf_fill(v);
}

// Serves the ok, prev, next and dismiss buttons, told apart by widget name. Dismiss leaves without
// pf_commit, which drops uncommitted texts and bounds, while toggles already clicked remain in the
// grid. The other buttons commit first and stay on the row when a value is refused.
void pf_button_cb(Widget button, XtPointer closure, XtPointer)
{
    edit_view *v = static_cast<edit_view *>(closure);
    const std::string name = button->name;
    if (name == "dismiss") {
        pf_close(v);
        return;
    }
    if (!pf_commit(v))
        return;
    if (name == "ok") {
        pf_close(v);
        return;
    }
    const int step = name == "next" ? 1 : -1;
    // Adding rows before the remainder keeps the number from going negative, so both ends wrap.
    // With 5 rows, next from row 4 gives 10 % 5 = 0 and prev from row 0 gives 4 % 5 = 4.
    int r = (v->dialog_row + step + v->rows) % v->rows;
    // The selection is moved after pf_commit has spread the texts to the old selection, and before
    // the new row is shown, so later edits reach the new row alone.
    for (size_t i = 0; i < v->g.selected.size(); i++)
        if (v->g.selected[i]) {
            v->g.selected[i] = false;
            draw_row(v, static_cast<int>(i));
        }
    v->g.selected[static_cast<size_t>(r)] = true;
    draw_row(v, r);
    v->dialog_row = r;
    pf_fill(v);
}

// Runs when the dialog is destroyed, whether by its buttons or by the window manager. Clearing pf
// makes the next open_row build a new dialog, and the Set and Clear buttons that open_row had
// switched off become usable again.
void pf_gone_cb(Widget, XtPointer closure, XtPointer)
{
    edit_view *v = static_cast<edit_view *>(closure);
    v->pf = per_field();
    v->dialog_row = -1;
    if (v->set_button)
        XtSetSensitive(v->set_button, 1);
    if (v->clear_button)
        XtSetSensitive(v->clear_button, 1);
}

void pf_build(edit_view *v)
{
    per_field &p = v->pf;
    // XmNautoUnmanage is off because a Motif dialog otherwise disappears when one of its buttons
    // is pressed; prev, next and a refused commit need it to stay.
    Arg args[] = {{XmNautoUnmanage, 0}, {XmNdeleteResponse, XmDESTROY}, {XtNwidth, 460}, {XtNheight, 700}};
    p.dialog = XmCreateFormDialog(v->form, "edit", args, XtNumber(args));
    if (p.dialog == nullptr)
        return;
    XmString title = qz_xmstring(qz_msg(0x0f00000c));
    XtVaSetValues(p.dialog, XmNdialogTitle, (XtArgVal)title, 0);
    XmStringFree(title);
    XtAddCallback(p.dialog, XtNdestroyCallback, pf_gone_cb, v);
    Widget rc = XtVaCreateManagedWidget("rows", xmRowColumnWidgetClass, p.dialog, XmNtopAttachment, XmATTACH_FORM,
                                        XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, 0);
    // Controls are bound by pointer: "tcat" and "tord" name two each.
    p.name = pf_text(rc, "vlab", 0x0f000017, "vtxt", 20);
    XmTextSetUtf8Input(p.name, tree_data_is_utf8(v->w->root));
    // Ties a toggle to one choice of one column by storing both in its user data, and adds the
    // common callback. It returns the widget, so that creating, binding and storing fit in one
    // statement.
    auto bind = [&](Widget t, int column, int choice) {
        XtVaSetValues(t, XmNuserData, (XtArgVal)((column << 8) | choice), 0);
        XtAddCallback(t, XmNvalueChangedCallback, pf_toggle_cb, v);
        return t;
    };
    p.ignore = bind(pf_toggle(rc, "tign", 0x0f00000a, false), 1, 1);
    p.target = bind(pf_toggle(rc, "tdv", 0x0f000007, false), 2, 1);
    Widget box = nullptr;
    pf_frame(rc, 0x0f000006, &box);
    p.measure[0] = bind(pf_toggle(box, "tcat", 0x0f000004, true), 3, 0);
    p.measure[1] = bind(pf_toggle(box, "tcont", 0x0f000005, true), 3, 1);
    pf_frame(rc, 0x0f000009, &box);
    // The order matches the kinds table and the choices of column 6, because the loop index k is
    // stored as the choice.
    const char *kind_names[4] = {"tcat", "tfloat", "tord", "tord"};
    const uint32_t kind_labels[4] = {0x0f000014, 0x0f000008, 0x0f000011, 0x0f00000e};
    for (int k = 0; k < 4; k++)
        p.kind[k] = bind(pf_toggle(box, kind_names[k], kind_labels[k], true), 6, k);
    pf_frame(rc, 0x0f00000b, &box);
    p.intervals[0] = bind(pf_toggle(box, "tauto", 0x0f000001, true), 4, 0);
    p.intervals[1] = bind(pf_toggle(box, "tuser", 0x0f000015, true), 4, 1);
    const char *option_names[3] = {"tmiss", "tnull", "tbreak"};
    const uint32_t option_labels[3] = {0x0f00000d, 0x0f00000f, 0x0f000003};
    for (int k = 0; k < 3; k++)
        p.options[k] = bind(pf_toggle(rc, option_names[k], option_labels[k], false), 8 + k, 1);
    p.count = pf_text(rc, "lint", 0x0f000010, "itxt", 6);
    p.level = pf_text(rc, "lsig", 0x0f000013, "stxt", 6);
    XmString s = qz_xmstring(qz_msg(0x0f000012));
    XtVaCreateManagedWidget("slab", xmLabelWidgetClass, rc, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    Arg la[] = {{XmNvisibleItemCount, 10}};
    p.samples = XmCreateScrolledList(rc, "tsmp", la, 1);
    XtManageChild(p.samples);
    s = qz_xmstring(qz_msg(0x0f000002));
    XtVaCreateManagedWidget("lbnd", xmLabelWidgetClass, rc, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    Arg ta[] = {{XmNrows, 10}, {XmNeditMode, XmMULTI_LINE_EDIT}};
    p.bounds = XmCreateScrolledText(rc, "tbnd", ta, 2);
    XtManageChild(p.bounds);
    Widget buttons = XtVaCreateManagedWidget("buttons", xmRowColumnWidgetClass, p.dialog, XmNorientation,
                                             (XtArgVal)XmHORIZONTAL, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                                             (XtArgVal)rc, XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                             XmATTACH_FORM, 0);
    const char *names[5] = {"ok", "prev", "next", "dismiss", "help"};
    const uint32_t labels[5] = {0x29000055, 0x29000066, 0x29000050, 0x29000011, 0x2900002f};
    for (int k = 0; k < 5; k++) {
        XmString bs = qz_xmstring(qz_msg(labels[k]));
        Widget b = XtVaCreateManagedWidget(names[k], xmPushButtonWidgetClass, buttons, XmNlabelString, (XtArgVal)bs, 0);
        XmStringFree(bs);
        // The help callback takes the window, as in edit_view_cb, while the other four buttons
        // take the editor.
        XtAddCallback(b, XmNactivateCallback, k == 4 ? ui_help_cb : pf_button_cb, k == 4 ? static_cast<XtPointer>(v->w) : v);
    }
    XtManageChild(p.dialog);
    qz_hook_dialog(p.dialog, "edit");
}

// Shows a row in the per-field dialog, building the dialog on first use and reusing it while it is
// open. If it cannot be created, nothing else changes.
void open_row(edit_view *v, int r)
{
    if (v->pf.dialog == nullptr)
        pf_build(v);
    if (v->pf.dialog == nullptr)
        return;
    v->dialog_row = r;
    // Set and Clear act on the whole selection, which the open dialog uses as the target of its
    // settings, so they are off until pf_gone_cb runs.
    if (v->set_button)
        XtSetSensitive(v->set_button, 0);
    if (v->clear_button)
        XtSetSensitive(v->clear_button, 0);
    pf_fill(v);
}

// --- Buttons ----------------------------------------------------------------------------

void edit_cb(Widget button, XtPointer, XtPointer)
{
    edit_view *v = view_of(button);
    if (v == nullptr)
        return;
    auto it = std::find(v->g.selected.begin(), v->g.selected.end(), true);
    if (it != v->g.selected.end())
        open_row(v, static_cast<int>(it - v->g.selected.begin()));
}

void set_all_cb(Widget button, XtPointer, XtPointer)
{
    edit_view *v = view_of(button);
    if (v == nullptr)
        return;
    for (int r = 0; r < v->rows; r++) {
        v->g.selected[static_cast<size_t>(r)] = true;
        draw_row(v, r);
    }
    follow_selection(v);
}

void clear_all_cb(Widget button, XtPointer, XtPointer)
{
    edit_view *v = view_of(button);
    if (v == nullptr)
        return;
    for (int r = 0; r < v->rows; r++) {
        v->g.selected[static_cast<size_t>(r)] = false;
        draw_row(v, r);
    }
    follow_selection(v);
}

// Closes the editor without writing. All edits so far are held in the view, so destroying the
// shell discards them, pending maps included, through destroy_cb.
void cancel_cb(Widget button, XtPointer, XtPointer)
{
    edit_view *v = view_of(button);
    if (v && v->shell)
        XtDestroyWidget(v->shell);
}

// Checks the whole grid first and then writes each row into its field attribute. All refusals come
// before the first write, because the attributes are changed in place and nothing here restores
// them.
void ok_cb(Widget button, XtPointer, XtPointer)
{
    edit_view *v = view_of(button);
    if (v == nullptr || wad_refuse_busy(v->w))
        return;
    wad *w = v->w;
    // Takes over a cell that is still being typed in. This must come before the test of changed,
    // since that text may be the only edit.
    if (v->grid && !XbaeMatrixCommitEdit(v->grid, 1))
        return;
    if (!v->changed) {
        XtDestroyWidget(v->shell);
        return;
    }
    int target = -1, others = 0;
    // Ignored rows count neither as target nor as predictor, so an ignored target leads to the
    // message about a lacking target.
    for (int r = 0; r < v->rows; r++) {
        const ui_edit_row &row = v->g.choice[static_cast<size_t>(r)];
        if (row[1] == 1)
            continue;
        if (row[2] == 1)
            target = r;
        else
            others++;
    }
    if (target < 0) {
        qz_message_box(w->owner, qz_msg(0x2400003f));
        return;
    }
    if (others < 1) {
        qz_message_box(w->owner, qz_msg(0x24000040));
        return;
    }
    qzt *root = w->root;
    const qz_map *target_map = qz_attr_map(qz_tree_attr(root, target), 0);
    const bool target_categorical = v->g.choice[static_cast<size_t>(target)][3] == 0;
    // The group count comes from the category map when the field has one, else from the number of
    // categories in the data. A categorical target with 201 groups still passes, one with 202 is
    // refused; a continuous target is not limited here.
    const long target_groups = target_map ? target_map->n_out : qz_dataset_field_ncat(qz_tree_data(root), target);
    if (target_categorical && target_groups > 201) {
        qz_message_box(w->owner, qz_msg(0x2400005d));
        return;
    }
    // The drawing and the current node refer to the tree that is about to change, so both are
    // switched off before the first attribute is written. This function does not switch them on
    // again.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    if (w->node)
        dmz_node_set_current(w->node, 0);
    for (int r = 0; r < v->rows; r++) {
        const size_t rr = static_cast<size_t>(r);
        qz_attr *a = qz_tree_attr(root, r);
        if (a == nullptr)
            continue;
        const ui_edit_row &row = v->g.choice[rr];
        // Worked out before the flags are cleared in the next step, because it depends on the
        // field's old flags. The mask keeps the one bit that is put back further down.
        const int32_t missing_bit = ui_edit_missing_flags(qz_attr_int(a, QZ_ATTR_FLAGS), row[8], v->missing[rr]) & 0x2;
        // Clears the bits that the grid decides, so that a choice taken back does not leave its
        // old bit behind; bits outside the mask, such as 0x40, are kept. Ignore returns as 0x1,
        // target as 0x20, columns 9 and 10 as 0x4 and 0x8, matching what load_rows reads.
        qz_attr_set(a, QZ_ATTR_FLAGS, qz_attr_int(a, QZ_ATTR_FLAGS) & ~(0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80));
        if (v->pending[rr]) {
            qz_attr_replace_map(a, 2, v->pending[rr]);
            // The attribute has taken over the map. Without clearing the slot, destroy_cb would
            // free the map a second time.
            v->pending[rr] = nullptr;
        }
        if (v->g.text[rr][0] != qz_field_name(root, r))
            qz_field_rename(root, r, v->g.text[rr][0].c_str());
        if (row[1] == 1)
            qz_attr_set(a, QZ_ATTR_FLAGS, qz_attr_int(a, QZ_ATTR_FLAGS) | 0x1);
        if (row[2] == 1)
            qz_attr_set(a, QZ_ATTR_FLAGS, qz_attr_int(a, QZ_ATTR_FLAGS) | 0x20);
        qz_attr_set(a, QZ_ATTR_FLAGS, qz_attr_int(a, QZ_ATTR_FLAGS) | missing_bit);
        if (row[9] == 1)
            qz_attr_set(a, QZ_ATTR_FLAGS, qz_attr_int(a, QZ_ATTR_FLAGS) | 0x4);
        if (row[10] == 1)
            qz_attr_set(a, QZ_ATTR_FLAGS, qz_attr_int(a, QZ_ATTR_FLAGS) | 0x8);
        const bool is_target = r == target;
        if (row[3] == 0) {
            qz_attr_set(a, QZ_ATTR_INITIAL_MAP, 0);
            qz_attr_set(a, QZ_ATTR_CURRENT_MAP, is_target && target_groups > 201 ? 1 : 0);
        } else {
            // Map 0 holds the categories, map 1 the automatic intervals and map 2 the user's cuts.
            // A continuous predictor uses map 2 or 1 by column 4, while a continuous target has
            // map 1 as its current map whatever column 4 says.
            qz_attr_set(a, QZ_ATTR_INITIAL_MAP, row[4] == 1 ? 2 : 1);
            qz_attr_set(a, QZ_ATTR_CURRENT_MAP, is_target ? 1 : qz_attr_int(a, QZ_ATTR_INITIAL_MAP));
            if (!is_target && row[4] == 0) {
                const int32_t k = std::atoi(v->g.text[rr][5].c_str());
                // Rebuilds the automatic intervals with the number in the Count cell, so "10" asks
                // for ten. When no map can be made, the field keeps the one it has.
                if (qz_map *m = qz_field_range_map(qz_tree_data(root), r, k)) {
                    qz_attr_replace_map(a, 1, m);
                }
            }
        }
        if (!is_target)
            qz_attr_set(a, QZ_ATTR_CURRENT_MAP, qz_attr_int(a, QZ_ATTR_INITIAL_MAP));
        // The clamp keeps the choice inside the four entries of kinds; load_rows does the reverse
        // mapping.
        qz_attr_set(a, QZ_ATTR_PRED_TYPE, kinds[std::clamp(row[6], 0, 3)]);
        qz_attr_set(a, QZ_ATTR_MERGE_ALPHA, std::strtod(v->g.text[rr][7].c_str(), nullptr));
        // The group count has to match the map now in use, so it is taken last, after the maps and
        // the current map index are settled.
        if (const qz_map *m = qz_attr_map(a, qz_attr_int(a, QZ_ATTR_CURRENT_MAP)))
            qz_attr_set(a, QZ_ATTR_NGROUPS, m->n_out);
    }
    // Destroying the shell ends in destroy_cb, which deletes v. From here on only the locals w and
    // target are used.
    XtDestroyWidget(v->shell);
    if (w->force_picker)
        XtDestroyWidget(w->force_picker);
    edit_make_target(w, target);
}

// The one place that releases an editor whose shell exists, reached from OK, Cancel and the window
// manager alike. Maps still pending here were not handed to an attribute, so they are freed with
// it.
void destroy_cb(Widget, XtPointer closure, XtPointer)
{
    edit_view *v = static_cast<edit_view *>(closure);
    if (v->w->edit_view == v->shell)
        v->w->edit_view = nullptr;
    for (qz_map *m : v->pending)
        qz_map_free(m);
    delete v;
}

// --- Loading ----------------------------------------------------------------------

} // namespace

// Tells whether the tree's names or labels hold UTF-8 text beyond ASCII, which decides how typed
// text is taken in the grid and in the name field. Pure ASCII data gives false, as does a missing
// root or dataset.
bool tree_data_is_utf8(const qzt *root)
{
    const qzd *data = root ? qz_tree_data(root) : nullptr;
    const int32_t n = data ? qz_dataset_nf(data) : 0;
    auto utf8 = [](const char *text) { return text && textenc_is_utf8_beyond_ascii(text, std::strlen(text)); };
    for (int32_t f = 0; f < n; f++) {
        if (utf8(qz_field_name(root, f)))
            return true;
        // The first groups tell (a file is written in one encoding).
        for (int32_t g = 0; g < 256; g++) {
            const char *label = qz_group_label(root, f, g);
            if (label == nullptr)
                break;
            if (utf8(label))
                return true;
        }
    }
    return false;
}

namespace {

// Fills the rows from the root's field attributes, as the counterpart of the writing loop in
// ok_cb. It is meant for a new view: choice_text is appended to, so a second call would add the
// columns again behind the first ones.
void load_rows(edit_view *v)
{
    qzt *root = v->w->root;
    const qzi *info = qz_node_info(root);
    const qzd *data = qz_tree_data(root);
    v->rows = data ? qz_dataset_nf(data) : 0;
    const size_t n = static_cast<size_t>(v->rows);
    v->g.choice.assign(n, ui_edit_row{});
    v->g.text.assign(n, {});
    v->g.selected.assign(n, false);
    v->enabled.assign(n, {});
    v->pending.assign(n, nullptr);
    v->distinct.assign(n, 0);
    v->missing.assign(n, 0);
    v->groups.assign(n, 0);
    for (int c = 0; c < UI_EDIT_COLUMNS; c++)
        v->choice_text.push_back(columns[c].free_text ? std::vector<std::string>() : choices_of(c));
    for (int r = 0; r < v->rows; r++) {
        const size_t rr = static_cast<size_t>(r);
        // A field without an attribute keeps the zeroed row and empty texts from above; ok_cb
        // skips such a field as well.
        const qz_attr *a = qz_tree_attr(root, r);
        if (a == nullptr)
            continue;
        ui_edit_row &row = v->g.choice[rr];
        const bool is_target = info && qz_info_int(info, QZ_INFO_TARGET) == r;
        v->g.text[rr][0] = qz_field_name(root, r);
        row[1] = (qz_attr_int(a, QZ_ATTR_FLAGS) & 0x1) ? 1 : 0;
        row[2] = is_target || (qz_attr_int(a, QZ_ATTR_FLAGS) & 0x20) ? 1 : 0;
        const qz_array *cats = qz_dataset_field_categories(data, r);
        v->missing[rr] = cats ? cats->missing : 0;
        const qz_map *categories = qz_attr_map(a, 0);
        // Same source as the target check in ok_cb: the groups of the category map, else the
        // number of categories in the data. count_text derives the Count of a categorical row from
        // it.
        v->groups[rr] = categories ? categories->n_out : qz_dataset_field_ncat(data, r);
        row[8] = ui_edit_missing_choice(qz_attr_int(a, QZ_ATTR_FLAGS), v->missing[rr]);
        row[9] = (qz_attr_int(a, QZ_ATTR_FLAGS) & 0x4) ? 1 : 0;
        row[10] = (qz_attr_int(a, QZ_ATTR_FLAGS) & 0x8) ? 1 : 0;
        // A target is judged by its current map and a predictor by its initial map, as ok_cb
        // writes them. Index 0 means categorical, any other index continuous.
        row[3] = (is_target ? qz_attr_int(a, QZ_ATTR_CURRENT_MAP) : qz_attr_int(a, QZ_ATTR_INITIAL_MAP)) != 0 ? 1 : 0;
        row[4] = qz_attr_int(a, QZ_ATTR_INITIAL_MAP) == 2 ? 1 : 0;
        v->distinct[rr] = qz_dataset_field_ncat(qz_tree_data(root), r);
        const qz_map *range = qz_attr_map(a, 1);
        char buf[64];
        // Without a range map the number of intervals passed on is 0, and ui_edit_intervals
        // settles the number to show from that and the distinct values.
        std::snprintf(buf, sizeof buf, "%d", ui_edit_intervals(range ? range->n_out : 0, v->distinct[rr]));
        v->g.text[rr][5] = buf;
        const int32_t pred_type = qz_attr_int(a, QZ_ATTR_PRED_TYPE);
        // Reverse of the kinds table: types 0, 5, 2 and 1 become choices 0, 1, 2 and 3. Any other
        // type is shown as choice 0.
        row[6] = pred_type == 0 ? 0 : pred_type == 5 ? 1 : pred_type == 2 ? 2 : pred_type == 1 ? 3 : 0;
        std::snprintf(buf, sizeof buf, "%g", qz_attr_get(a, QZ_ATTR_MERGE_ALPHA));
        v->g.text[rr][7] = buf;
    }
    // Only one row may hold the target.
    bool seen = false;
    for (size_t r = 0; r < n; r++)
        if (v->g.choice[r][2] == 1) {
            if (seen && !(info && qz_info_int(info, QZ_INFO_TARGET) == static_cast<int32_t>(r)))
                v->g.choice[r][2] = 0;
            seen = true;
        }
    // Done last, because the rule reads the finished choices, the target column included. The grid
    // does not exist yet, so the flags are set directly and not through apply_rule, which also
    // redraws.
    for (size_t r = 0; r < n; r++)
        v->enabled[r] = ui_edit_enabled(v->g.choice[r], info ? qz_info_int(info, QZ_INFO_EXHAUSTIVE) : 0);
}

// Creates a button at the bottom of the form, to the right of the given one or at the left edge
// when there is none. The callback gets a null closure, so it has to find its editor with view_of.
Widget push(Widget parent, const char *name, uint32_t label, XtCallbackProc cb, Widget left)
{
    XmString s = qz_xmstring(qz_msg(label));
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, XmNlabelString, (XtArgVal)s,
                                       XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, (XtArgVal)8, 0);
    XmStringFree(s);
    if (left)
        XtVaSetValues(b, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, (XtArgVal)left, XmNleftOffset, (XtArgVal)8, 0);
    else
        XtVaSetValues(b, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, (XtArgVal)8, 0);
    XtAddCallback(b, XmNactivateCallback, cb, nullptr);
    return b;
}

} // namespace

// Opens the editor for a window, or brings up the one it already has, so a window has at most one.
// The rows are loaded before any widget is created, because the window height and the grid size
// depend on their number.
void edit_view_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->root == nullptr || wad_refuse_busy(w))
        return;
    if (w->edit_view) {
        XtPopup(w->edit_view, 0);
        return;
    }
    edit_view *v = new (std::nothrow) edit_view;
    if (v == nullptr)
        return;
    v->w = w;
    load_rows(v);
    XmString title = qz_xmstring(qz_msg(0x23000028));
    Arg sa[] = {{XmNdeleteResponse, XmDESTROY}, {XmNdialogTitle, reinterpret_cast<XtArgVal>(title)}};
    v->shell = XmCreateDialogShell(w->owner, "globalEditView_popup", sa, XtNumber(sa));
    XmStringFree(title);
    // destroy_cb is not attached yet, so the view is deleted by hand. No map can be pending at
    // this point.
    if (v->shell == nullptr) {
        delete v;
        return;
    }
    // Room for 1 to 10 rows plus two more lines of 24 pixels: 5 rows give 110 + 24 * 7 = 278, and
    // 10 or more give 398. Further rows are reached by scrolling.
    const int height = 110 + 24 * (std::min(std::max(v->rows, 1), 10) + 2);
    XtVaSetValues(v->shell, XtNtitle, (XtArgVal)qz_msg(0x23000028), XtNwidth, (XtArgVal)760, XtNheight,
                  (XtArgVal)height, 0);
    // The form's name and user data are what view_of looks for, so both have to stay as they are.
    // The data is set at creation, before any button exists that could ask for it.
    Arg fa[] = {{XmNuserData, reinterpret_cast<XtArgVal>(v)}, {XmNautoUnmanage, 0}, {XtNwidth, 760},
                {XtNheight, height}};
    v->form = XmCreateForm(v->shell, "globalEditView", fa, XtNumber(fa));
    XtAddCallback(v->shell, XtNdestroyCallback, destroy_cb, v);
    w->edit_view = v->shell;
    Widget ok = push(v->form, "ok", 0x29000055, ok_cb, nullptr);
    v->edit_button = push(v->form, "edit", 0x23000026, edit_cb, ok);
    v->set_button = push(v->form, "set", 0x23000029, set_all_cb, v->edit_button);
    v->clear_button = push(v->form, "clear", 0x2300002a, clear_all_cb, v->set_button);
    Widget cancel = push(v->form, "cancel", 0x29000006, cancel_cb, v->clear_button);
    Widget help = push(v->form, "help", 0x2900002f, ui_help_cb, cancel);
    // push registered the callback with a null closure, but help needs the window, so it is
    // replaced by one that carries w.
    XtRemoveAllCallbacks(help, XmNactivateCallback);
    XtAddCallback(help, XmNactivateCallback, ui_help_cb, w);
    Widget frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, v->form, XmNtopAttachment, XmATTACH_FORM,
                                           XmNtopOffset, (XtArgVal)8, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset,
                                           (XtArgVal)8, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, (XtArgVal)8,
                                           XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)ok,
                                           XmNbottomOffset, (XtArgVal)8, 0);
    static String heads[UI_EDIT_COLUMNS];
    unsigned short widths[UI_EDIT_COLUMNS];
    for (int c = 0; c < UI_EDIT_COLUMNS; c++) {
        heads[c] = const_cast<char *>(qz_msg(columns[c].head));
        widths[c] = c == 0 ? 16 : 11;
    }
    v->grid = XtVaCreateManagedWidget("matrix", xbaeMatrixWidgetClass, frame, XmNrows, (XtArgVal)v->rows, XmNcolumns,
                                      (XtArgVal)UI_EDIT_COLUMNS, XmNcolumnLabels, (XtArgVal)heads, XmNcolumnWidths,
                                      (XtArgVal)widths, XmNvisibleRows, (XtArgVal)std::min(v->rows, 10),
                                      XmNvisibleColumns, (XtArgVal)5, 0);
    if (v->grid) {
        XbaeMatrixSetUtf8Input(v->grid, tree_data_is_utf8(v->w->root));
        // A column is as wide as its widest choice in the grid's own font
        // (its widths count the font's "x"), so that no choice is cut.
        XbaeMatrixPart *p = XbaeMatrixPartOf(v->grid);
        if (p && p->font) {
            // At least 1, as the width is used as a divisor below.
            const int unit = std::max(1, XTextWidth(p->font, "x", 1));
            bool wider = false;
            for (int c = 0; c < UI_EDIT_COLUMNS; c++)
                for (const std::string &t : v->choice_text[static_cast<size_t>(c)]) {
                    // Rounds the pixel width up to whole characters and adds one spare: 85 pixels
                    // at 7 per "x" give (85 + 6) / 7 = 13, plus 1 is 14, which widens a column of
                    // 11. Free-text columns have no choices and keep their first width.
                    const int chars = (XTextWidth(p->font, t.c_str(), static_cast<int>(t.size())) + unit - 1) / unit + 1;
                    if (chars > widths[c]) {
                        widths[c] = static_cast<unsigned short>(chars);
                        wider = true;
                    }
                }
            if (wider)
                XtVaSetValues(v->grid, XmNcolumnWidths, (XtArgVal)widths, 0);
        }
        XmManagerPart *mp = XmManagerPartOf(v->grid);
        // Disabled cells start with the normal colour and turn grey when the colour can be
        // allocated, so a full colormap still leaves readable texts.
        v->normal = v->grey = mp ? mp->foreground : 0;
        XColor c = {};
        if (XParseColor(w->display, w->top->colormap, "gray55", &c) && XAllocColor(w->display, w->top->colormap, &c))
            v->grey = c.pixel;
        XtAddCallback(v->grid, XmNdrawCellCallback, draw_cb, v);
        XtAddCallback(v->grid, XmNenterCellCallback, enter_cb, v);
        XtAddCallback(v->grid, XmNleaveCellCallback, leave_cb, v);
        XtAddCallback(v->grid, XmNselectCellCallback, select_cb, v);
        // The rows are drawn after the callbacks are added, since the cell texts come from draw_cb
        // alone.
        for (int r = 0; r < v->rows; r++)
            draw_row(v, r);
    }
    // Nothing is selected yet, so this switches the Edit button off until a row is chosen.
    follow_selection(v);
    XtManageChild(v->form);
    XtPopup(v->shell, 0);
    qz_hook_dialog(v->form, "globalEditView");
}

// The test hook's steps on the editor: "select ROW" (button 1), "cycle ROW
// COL" (button 2), "choose ROW COL K", "type ROW COL TEXT" (a typed value
// left), "button NAME" (ok, edit, set, clear, cancel), "cell ROW COL" and
// "enabled ROW COL" (appended to out), "fits" (out names the first choice
// that its column's cells cut, else stays empty); on the per-field dialog
// "edit":
// "toggle NAME K" (K-th control of that name, 0-based, flipped), "text
// NAME TEXT" ("|" for line ends), "button NAME".
int edit_view_hook(Widget dialog, const std::vector<std::string> &a, std::string *out)
{
    edit_view *v = view_of(dialog);
    // When no editor is found above the per-field dialog, it is taken from the window list: the
    // first child of an editor's shell is its form, whose user data holds the view.
    if (v == nullptr && std::strcmp(dialog->name, "edit") == 0) {
        XtPointer owner = nullptr;
        for (wad *w = qz_top ? qz_top->windows : nullptr; w && !owner; w = w->next)
            if (w->edit_view && w->edit_view->first_child)
                XtVaGetValues(w->edit_view->first_child, XmNuserData, &owner, 0);
        v = static_cast<edit_view *>(owner);
    }
    if (v == nullptr || a.empty())
        return 0;
    // An absent argument reads as -1, which fails the range tests of row and column below.
    auto num = [&](size_t i) { return i < a.size() ? std::atoi(a[i].c_str()) : -1; };
    const int r = num(1), c = num(2);
    const bool cell_ok = r >= 0 && r < v->rows && c >= 0 && c < UI_EDIT_COLUMNS;
    // Steps sent to the per-field dialog are settled in this block, which returns in all cases, so
    // they do not fall through to the grid steps.
    if (std::strcmp(dialog->name, "edit") == 0 && v->pf.dialog) {
        per_field &p = v->pf;
        if (a[0] == "toggle" && a.size() > 2) {
            std::vector<Widget> all = {p.ignore, p.target};
            for (Widget t : p.measure)
                all.push_back(t);
            for (Widget t : p.kind)
                all.push_back(t);
            for (Widget t : p.intervals)
                all.push_back(t);
            for (Widget t : p.options)
                all.push_back(t);
            int k = num(2);
            // The counter goes down only on a matching name, because && tests the name first. The
            // kinds follow the measures in the list, so "tcat" 0 is the measure toggle and "tcat"
            // 1 the kind.
            for (Widget t : all)
                if (a[1] == t->name && k-- == 0) {
                    if (!t->sensitive)
                        return 0;
                    // The last argument 1 calls the callbacks, so pf_toggle_cb runs as it does
                    // after a user's click. pf_fill passes 0 for the opposite reason.
                    XmToggleButtonSetState(t, !XmToggleButtonGetState(t), 1);
                    return 1;
                }
            return 0;
        }
        if (a[0] == "text" && a.size() > 2) {
            Widget t = a[1] == "vtxt" ? p.name : a[1] == "itxt" ? p.count : a[1] == "stxt" ? p.level : p.bounds;
            std::string text = a[2];
            std::replace(text.begin(), text.end(), '|', '\n');
            // Only fills the field, as typing would; the value is validated and stored when a
            // later button step commits the dialog.
            XmTextSetString(t, text.c_str());
            return 1;
        }
        if (a[0] == "button" && a.size() > 1) {
            // The leading "*" finds the button at any depth, as the buttons lie in a row-column
            // inside the dialog. The loop makes at most one pass.
            for (Widget b = XtNameToWidget(p.dialog, ("*" + a[1]).c_str()); b;) {
                XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
                XtCallCallbacks(b, XmNactivateCallback, &cb);
                return 1;
            }
            return 0;
        }
        return 0;
    }
    if (a[0] == "select" && r >= 0 && r < v->rows) {
        // The null event makes select_cb treat this as button 1, and the count of 1 as a single
        // click.
        XbaeMatrixSelectCellCallbackStruct cb = {XbaeSelectCellReason, r, 0, 1, nullptr};
        select_cb(v->grid, v, &cb);
        return 1;
    }
    if ((a[0] == "cycle" || a[0] == "choose") && cell_ok) {
        if (columns[c].free_text || !v->enabled[static_cast<size_t>(r)][static_cast<size_t>(c)])
            return 0;
        const int n = static_cast<int>(v->choice_text[static_cast<size_t>(c)].size());
        const int k = a[0] == "cycle" ? (v->g.choice[static_cast<size_t>(r)][static_cast<size_t>(c)] + 1) % n : num(3);
        set_choice(v, r, c, k);
        return 1;
    }
    if (a[0] == "type" && cell_ok && a.size() > 3) {
        if (!columns[c].free_text || !v->enabled[static_cast<size_t>(r)][static_cast<size_t>(c)])
            return 0;
        // A refused value is the validator's answer (its message shows).
        set_text(v, r, c, a[3]);
        return 1;
    }
    if ((a[0] == "cell" || a[0] == "enabled") && cell_ok) {
        *out = a[0] == "cell" ? cell_text(v, r, c)
                              : std::string(v->enabled[static_cast<size_t>(r)][static_cast<size_t>(c)] ? "1" : "0");
        return 1;
    }
    if (a[0] == "fits") {
        XbaeMatrixPart *p = v->grid ? XbaeMatrixPartOf(v->grid) : nullptr;
        if (p == nullptr || p->font == nullptr || p->column_positions == nullptr)
            return 0;
        // Margin, shadow and highlight lie on both sides of a cell and are taken off the column's
        // width. With 5, 2 and 2 pixels the inset is 18, so a column of 120 pixels has 102 for its
        // text.
        const int inset = 2 * (p->cell_margin_width + p->cell_shadow_thickness + p->cell_highlight_thickness);
        // The search ends once out has a text, so out has to be empty on entry for the columns to
        // be looked at.
        for (int col = 0; col < UI_EDIT_COLUMNS && out->empty(); col++) {
            const int room = p->column_positions[col + 1] - p->column_positions[col] - inset;
            for (const std::string &t : v->choice_text[static_cast<size_t>(col)]) {
                const int need = XTextWidth(p->font, t.c_str(), static_cast<int>(t.size()));
                if (need > room) {
                    *out = "column " + std::to_string(col) + ": \"" + t + "\" needs " + std::to_string(need) +
                           " pixels, has " + std::to_string(room);
                    break;
                }
            }
        }
        return 1;
    }
    if (a[0] == "button" && a.size() > 1) {
        Widget b = nullptr;
        // Only direct children of the form are compared, which is where push creates the buttons.
        for (Widget ch = v->form->first_child; ch && !b; ch = ch->next_sibling)
            if (a[1] == ch->name)
                b = ch;
        if (b == nullptr || !b->sensitive)
            return 0;
        XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
        // OK and Cancel may destroy the editor in this call, so v is not used after it.
        XtCallCallbacks(b, XmNactivateCallback, &cb);
        return 1;
    }
    return 0;
}
