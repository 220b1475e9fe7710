// viewer: the data viewer. Its record hangs on the grid as user data and
// on the shell (so the window's `viewer` shell leads to it); the grid's
// destroy callback frees it and clears the window's `viewer`. Rows map to
// data-set records through viewrows' cache. While the window is busy the
// viewer reads nothing from the data set (an engine call in progress reads
// through the data set's one row buffer): it draws what it has.
#include "viewer.h"

#include "Xbae.h"
#include "gutil.h"
#include "qz_data.h"
#include "qz_label.h"
#include "qz_node.h"
#include "viewrows.h"
#include "wdg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Shows the records of a tree node as a read-only grid with one row per record and one column per
// field, after a leading column for the row itself. Opening the view reuses the window's viewer,
// refilling it when the current node has changed, or creates one. The grid holds no texts: it asks
// for a cell when drawing, and the request goes from row to record number, to a cached copy of the
// record, to display text. The column labels and widths are kept in the viewer, as is the choice
// between values and labels. A refill must replace all of these together before the grid is
// redrawn.
struct viewer {
    uint32_t magic;
    wad *window;
    qzt *node;
    long rows;
    int labels;
    long last_record; // record held in `cached`, -1 none
    std::vector<char> cached; // copy of the last record read (a qz_row)
    // Holds the text of the last cell asked for; viewer_cell overwrites it on its next call.
    char text[1024];
    Widget shell, form, menubar, grid;
    Widget values_toggle, labels_toggle;
    std::vector<std::string> label_texts;
    // Points into label_texts, so it must be rebuilt whenever those strings change.
    std::vector<String> label_ptrs;
    std::vector<short> widths;
    view_rows cache;
};

namespace {

const uint32_t viewer_magic = 0x56494557; // "VIEW"
// Lets viewer_of find a record by comparing pointers. viewer_create adds to it last, and
// destroy_cb removes the entry before the record is freed.
std::vector<viewer *> viewers; // every viewer that exists

// Rebuilds column names and widths for the current node. Entry 0 is the leading column, so field f
// sits at index f + 1 in all three lists.
void build_labels(viewer *v)
{
    v->label_texts.clear();
    v->label_texts.push_back("");
    v->widths.assign(1, 6);
    qzd *data = qz_tree_data(v->node);
    for (int32_t f = 0; f < qz_dataset_nf(data); f++) {
        // A name from the window's tree goes before the data set's own.
        const char *name = v->window->root ? qz_field_name(v->window->root, f) : qz_dataset_field_name(data, f);
        char *shown = gu_to_display(name ? name : "");
        v->label_texts.push_back(shown ? shown : "");
        free(shown);
        size_t width = v->label_texts.back().size();
        // Widths are held between 8 and 30: a name of 5 bytes gets 8, one of 12 keeps 12 and one
        // of 42 gets 30.
        v->widths.push_back(static_cast<short>(width < 8 ? 8 : width > 30 ? 30 : width));
    }
    v->label_ptrs.clear();
    // Done only after the last name is in, because a growing vector moves its strings and would
    // leave earlier pointers dangling.
    for (std::string &s : v->label_texts)
        v->label_ptrs.push_back(s.data());
}

int field_count(viewer *v)
{
    return qz_dataset_nf(qz_tree_data(v->node));
}

// Returns the record from the copy when it is the last one read, else reads it and replaces the
// copy. Gives null for a negative number, a failed read, or a record not at hand while the window
// is busy. The result is good only until the next read.
const qz_row *record_row(viewer *v, long record)
{
    if (record < 0)
        return nullptr;
    // Comes before the busy test, so the record at hand can still be drawn during an engine call.
    // Neighbouring cells of one row also share a single read this way.
    if (record == v->last_record && !v->cached.empty())
        return reinterpret_cast<const qz_row *>(v->cached.data());
    if (v->window->busy)
        return nullptr;
    const qz_row *row = qz_data_read(qz_tree_data(v->node), record);
    if (row == nullptr)
        return nullptr;
    // Values of string kind point into the data set's buffers; the copy
    // is used only until the next read.
    const size_t size = sizeof(qz_row) + static_cast<size_t>(row->nf) * sizeof(qz_row_slot);
    v->cached.assign(reinterpret_cast<const char *>(row), reinterpret_cast<const char *>(row) + size);
    v->last_record = record;
    return reinterpret_cast<const qz_row *>(v->cached.data());
}

void draw_cb(Widget, XtPointer closure, XtPointer call)
{
    viewer *v = static_cast<viewer *>(closure);
    XbaeMatrixDrawCellCallbackStruct *cbs = static_cast<XbaeMatrixDrawCellCallbackStruct *>(call);
    cbs->type = XbaeString;
    cbs->string = const_cast<char *>(viewer_cell(v, cbs->row, cbs->column));
}

// Refuses entry to the cell, which keeps the grid read-only.
void enter_cb(Widget, XtPointer, XtPointer call)
{
    static_cast<XbaeMatrixEnterCellCallbackStruct *>(call)->doit = 0;
}

void write_cb(Widget, XtPointer, XtPointer) {}

// Runs when the grid goes, also as part of its shell, and is the one place that frees a finished
// viewer. The window's pointer is cleared only if it still names this shell.
void destroy_cb(Widget, XtPointer closure, XtPointer)
{
    viewer *v = static_cast<viewer *>(closure);
    if (v->window && v->window->viewer == v->shell)
        v->window->viewer = nullptr;
    v->magic = 0;
    for (size_t i = 0; i < viewers.size(); i++)
        if (viewers[i] == v)
            viewers.erase(viewers.begin() + static_cast<long>(i));
    delete v;
}

// Serves both toggles and simply flips the mode; viewer_set_labels then sets the two buttons to
// match.
void mode_cb(Widget, XtPointer closure, XtPointer)
{
    viewer *v = static_cast<viewer *>(closure);
    viewer_set_labels(v, !v->labels);
}

// Destroying the shell takes the grid with it, and the grid's destroy callback frees the record,
// so v must not be touched afterwards.
void close_cb(Widget, XtPointer closure, XtPointer)
{
    viewer *v = static_cast<viewer *>(closure);
    XtDestroyWidget(v->shell);
}

Widget menu_toggle(Widget menu, const char *name, uint32_t label, uint32_t mnemonic, int set, viewer *v)
{
    XmString s = qz_xmstring(qz_msg(label));
    Widget t = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, menu, XmNlabelString, (XtArgVal)s, XmNset,
                                       (XtArgVal)set, XmNmnemonic,
                                       (XtArgVal)static_cast<unsigned char>(qz_msg(mnemonic)[0]), 0);
    XmStringFree(s);
    if (t)
        XtAddCallback(t, XmNvalueChangedCallback, mode_cb, v);
    return t;
}

// Gives the grid its counts, labels and widths in one call, so they agree with each other. At most
// 10 rows and 5 columns are visible at first: 3 fields show 4 columns, and 12 fields show 5 of 13.
void apply_sizes(viewer *v)
{
    const int nf = field_count(v);
    XtVaSetValues(v->grid, XmNrows, (XtArgVal)v->rows, XmNcolumns, (XtArgVal)(nf + 1), XmNcolumnLabels,
                  (XtArgVal)v->label_ptrs.data(), XmNcolumnWidths, (XtArgVal)v->widths.data(), XmNvisibleRows,
                  (XtArgVal)(v->rows < 10 ? v->rows : 10), XmNvisibleColumns, (XtArgVal)(nf > 4 ? 5 : nf + 1), 0);
}

} // namespace

// Builds the viewer for the window's current node without popping it up. Returns null when the
// node has no data or no rows, or when a needed widget cannot be made.
viewer *viewer_create(wad *w)
{
    qzt *node = w->node;
    const long rows = view_row_count(node);
    if (node == nullptr || qz_tree_data(node) == nullptr || rows <= 0)
        return nullptr;
    viewer *v = new (std::nothrow) viewer{};
    if (v == nullptr)
        return nullptr;
    v->magic = viewer_magic;
    v->window = w;
    v->node = node;
    v->rows = rows;
    v->last_record = -1;
    view_rows_reset(&v->cache, node, rows);
    build_labels(v);
    v->shell = XtVaCreatePopupShell("viewer", topLevelShellWidgetClass, w->owner, XtNtitle, qz_msg(0x290000aa),
                                    XmNuserData, (XtArgVal)v, 0);
    if (v->shell == nullptr) {
        delete v;
        return nullptr;
    }
    v->form = XtVaCreateWidget("form", xmFormWidgetClass, v->shell, XmNresizePolicy, (XtArgVal)2, 0);
    v->menubar = v->form ? XmCreateMenuBar(v->form, "menubar", nullptr, 0) : nullptr;
    Widget pulldown = v->menubar ? XmCreatePulldownMenu(v->menubar, "pulldown", nullptr, 0) : nullptr;
    // Until the grid has its destroy callback nothing else frees the record, so the failure paths
    // destroy the shell and delete v themselves.
    if (pulldown == nullptr) {
        XtDestroyWidget(v->shell);
        delete v;
        return nullptr;
    }
    XmString s = qz_xmstring(qz_msg(0x2a00014e));
    XtVaCreateManagedWidget("view", xmCascadeButtonWidgetClass, v->menubar, XmNlabelString, (XtArgVal)s, XmNsubMenuId,
                            (XtArgVal)pulldown, XmNmnemonic,
                            (XtArgVal)static_cast<unsigned char>(qz_msg(0x2a000067)[0]), 0);
    XmStringFree(s);
    v->values_toggle = menu_toggle(pulldown, "values", 0x2a00014d, 0x2a000066, 1, v);
    v->labels_toggle = menu_toggle(pulldown, "labels", 0x2a00014c, 0x2a000065, 0, v);
    XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, pulldown, 0);
    s = qz_xmstring(qz_msg(0x2a00014b));
    Widget close = XtVaCreateManagedWidget("close", xmPushButtonWidgetClass, pulldown, XmNlabelString, (XtArgVal)s,
                                           XmNmnemonic, (XtArgVal)static_cast<unsigned char>(qz_msg(0x2a000064)[0]), 0);
    XmStringFree(s);
    if (close)
        XtAddCallback(close, XmNactivateCallback, close_cb, v);
    XtVaSetValues(v->menubar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, 0);
    XtManageChild(v->menubar);
    v->grid = XtVaCreateManagedWidget("matrix", xbaeMatrixWidgetClass, v->form, XmNgridType, (XtArgVal)2,
                                      XmNfixedColumns, (XtArgVal)1, XmNselectScrollVisible, (XtArgVal)0,
                                      XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)v->menubar,
                                      XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                      XmNbottomAttachment, XmATTACH_FORM, XmNuserData, (XtArgVal)v, 0);
    if (v->grid == nullptr) {
        XtDestroyWidget(v->shell);
        delete v;
        return nullptr;
    }
    if (qz_top && qz_top->font_list)
        XtVaSetValues(v->grid, XmNfontList, (XtArgVal)qz_top->font_list, XmNlabelFont, (XtArgVal)qz_top->font_list, 0);
    apply_sizes(v);
    XtAddCallback(v->grid, XmNdrawCellCallback, draw_cb, v);
    XtAddCallback(v->grid, XmNenterCellCallback, enter_cb, v);
    XtAddCallback(v->grid, XmNwriteCellCallback, write_cb, v);
    // From here on the record belongs to the grid: destroying the shell frees it, and an explicit
    // delete would free it twice.
    XtAddCallback(v->grid, XtNdestroyCallback, destroy_cb, v);
    XtManageChild(v->form);
    w->viewer = v->shell;
    viewers.push_back(v);
    return v;
}

// Points an open viewer at another node. When that node has no rows, the viewer keeps showing the
// old one.
void viewer_refill(viewer *v, qzt *node)
{
    if (v == nullptr)
        return;
    const long rows = view_row_count(node);
    if (rows <= 0)
        return;
    v->node = node;
    v->rows = rows;
    build_labels(v);
    view_rows_reset(&v->cache, node, rows);
    // Record numbers start over with the new node, so a copy kept from the old one could be taken
    // for the same record.
    v->last_record = -1;
    v->cached.clear();
    apply_sizes(v);
    XbaeMatrixRefresh(v->grid);
}

// Finds the record through the list, asking for both the window and its current shell to match.
viewer *viewer_of(wad *w)
{
    if (w == nullptr || w->viewer == nullptr)
        return nullptr;
    for (viewer *v : viewers)
        if (v->window == w && v->shell == w->viewer)
            return v;
    return nullptr;
}

// Opens the viewer or brings it up to date for the current node. Gives up when none can be made.
void view_data_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    viewer *v = viewer_of(w);
    if (v && v->node != w->node)
        viewer_refill(v, w->node);
    if (v == nullptr)
        v = viewer_create(w);
    if (v == nullptr)
        return;
    // First shown: the grid's visible rows and columns and the menu bar,
    // beside the tree window.
    XtWidgetGeometry grid{};
    XtQueryGeometry(v->grid, nullptr, &grid);
    // The grid's wish is raised to at least 480 by 240, and the menu bar's height plus 12 is added
    // below: a wish of 200 high counts as 240.
    wdg_popup_placed(v->shell, w->owner, std::max(grid.width, 480),
                     std::max(grid.height, 240) + GetSystemMetrics(SM_CYMENU) + 12);
    qz_hook_dialog(v->shell, "viewer");
}

// Returns the display text of one cell. Columns run from 0 to the field count inclusive, so with 3
// fields column 3 is the last valid one. The result stays valid until the next call for this
// viewer, and longer texts are cut to 1023 bytes.
const char *viewer_cell(viewer *v, int r, int c)
{
    if (v == nullptr || r < 0 || r >= v->rows || c < 0 || c > field_count(v))
        return "?uhoh?";
    std::string t;
    if (c == 0) {
        t = view_cell_text(v->node, nullptr, r, 0, 0);
    } else {
        // While the window is busy nothing is read: known rows only.
        long record = r < v->cache.known ? v->cache.records[static_cast<size_t>(r)]
                      : v->window->busy   ? -1
                                          : view_row_record(&v->cache, r);
        const qz_row *row = record_row(v, record);
        // A cell stays blank when its record is not known or the window is busy; the marker is
        // left for a read that failed while reading was allowed.
        t = row ? view_cell_text(v->node, row, r, c, v->labels) : std::string(record < 0 || v->window->busy ? "" : "?uhoh?");
    }
    char *shown = gu_to_display(t.c_str());
    // If the conversion gives nothing, the unconverted text is shown.
    std::snprintf(v->text, sizeof v->text, "%s", shown ? shown : t.c_str());
    free(shown);
    return v->text;
}

long viewer_rows(viewer *v)
{
    return v ? v->rows : 0;
}

// Sets the mode, makes the two toggles show opposite states and redraws the cells. The last
// argument 0 keeps the toggles from calling mode_cb, which would flip the mode back.
void viewer_set_labels(viewer *v, int labels)
{
    if (v == nullptr)
        return;
    v->labels = labels ? 1 : 0;
    if (v->values_toggle)
        XmToggleButtonSetState(v->values_toggle, v->labels == 0, 0);
    if (v->labels_toggle)
        XmToggleButtonSetState(v->labels_toggle, v->labels == 1, 0);
    XbaeMatrixRefresh(v->grid);
}
