// diag: the diagnostics list window over the matrix grid. The rows and
// their texts are viewrows' diag_rows; the grid asks for each cell's text.
#include "diag.h"

#include "Xbae.h"
#include "gutil.h"
#include "qz_array.h"
#include "qz_dataset.h"
#include "qz_label.h"
#include "qz_node.h"
#include "viewrows.h"
#include "wdg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Shows rows of figures in a popup window, one diag_list for each window. diag_create builds the
// shell, grid and dismiss button and registers the list; diag_put and diag_clear change the rows
// and then the grid's row count, and the grid fetches its texts through draw_cb as it paints. The
// list lives as long as its shell: diag_destroy and the dismiss button destroy the shell, and
// destroy_cb then frees the list. That is why diag_progress remembers the shell and finds the list
// again through diag_of.
struct diag_list {
    uint32_t magic;
    // May be null; destroy_cb and diag_show test it before use.
    wad *window;
    Widget shell, grid;
    diag_rows rows;
    std::string total_label;
    // Holds the text diag_cell made last. The grid receives a pointer into it, so it must outlive
    // the call, and the next cell overwrites it.
    char text[1024];
};

namespace {

const uint32_t diag_magic = 0x44494147; // "DIAG"
// Plain pointers without ownership: diag_create adds a list once it is complete, destroy_cb
// removes it before freeing it.
std::vector<diag_list *> lists; // every list that exists

// One grid column: the catalogue id of its heading, the least width in characters and the
// alignment, which serves both the cells and the heading.
struct column_desc {
    uint32_t label;
    int min_width;
    unsigned char alignment;
};
const column_desc columns[5] = {{0x32000002, 10, XmALIGNMENT_BEGINNING},
                                {0x32000006, 6, XmALIGNMENT_END},
                                {0x32000004, 5, XmALIGNMENT_END},
                                {0x32000003, 5, XmALIGNMENT_END},
                                {0x32000001, 3, XmALIGNMENT_CENTER}};

// Called by the grid for a cell it is about to paint. The string points into the list's own
// buffer, so the grid must not free it.
void draw_cb(Widget, XtPointer closure, XtPointer call)
{
    diag_list *list = static_cast<diag_list *>(closure);
    XbaeMatrixDrawCellCallbackStruct *cbs = static_cast<XbaeMatrixDrawCellCallbackStruct *>(call);
    cbs->type = XbaeString;
    cbs->string = const_cast<char *>(diag_cell(list, cbs->row, cbs->column));
}

// Clearing doit refuses the edit, which keeps the cells read-only.
void enter_cb(Widget, XtPointer, XtPointer call)
{
    static_cast<XbaeMatrixEnterCellCallbackStruct *>(call)->doit = 0;
}

void write_cb(Widget, XtPointer, XtPointer) {}

void destroy_cb(Widget, XtPointer closure, XtPointer)
{
    diag_list *list = static_cast<diag_list *>(closure);
    // Forget the shell when this is the window's progress list, so that the next diag_progress
    // makes a new one. A list opened by view_memory_cb is not recorded there and leaves the field
    // alone.
    if (list->window && list->window->progress_list == list->shell)
        list->window->progress_list = nullptr;
    list->magic = 0;
    for (size_t i = 0; i < lists.size(); i++)
        if (lists[i] == list)
            lists.erase(lists.begin() + static_cast<long>(i));
    delete list;
}

// The list is freed by destroy_cb as a result of this call, so nothing may use it afterwards.
void dismiss_cb(Widget, XtPointer closure, XtPointer)
{
    diag_destroy(static_cast<diag_list *>(closure));
}

void update_rows(diag_list *list)
{
    // One grid row more than there are entries, for the total line: 3 entries give 4 rows, and an
    // empty list still has 1.
    if (list->grid)
        XtVaSetValues(list->grid, XmNrows, (XtArgVal)(list->rows.rows.size() + 1), 0);
}

} // namespace

// Returns null when memory or a widget cannot be had, with everything made so far released. The
// window is not shown yet; diag_show does that.
diag_list *diag_create(wad *w, Widget parent)
{
    diag_list *list = new (std::nothrow) diag_list{};
    if (list == nullptr)
        return nullptr;
    list->magic = diag_magic;
    list->window = w;
    list->total_label = qz_msg(0x29000049);
    Widget shell = XtVaCreatePopupShell("diag", topLevelShellWidgetClass, parent, XtNtitle, qz_msg(0x32000005),
                                        XmNuserData, (XtArgVal)list, 0);
    if (shell == nullptr) {
        delete list;
        return nullptr;
    }
    list->shell = shell;
    // Left unmanaged until the children exist, so the form is laid out once with its full
    // contents. With a fraction base of 3, positions 1 and 2 place the button in the middle third.
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, shell, XmNfractionBase, (XtArgVal)3,
                                   XmNhorizontalSpacing, (XtArgVal)10, XmNverticalSpacing, (XtArgVal)10, 0);
    XmString s = qz_xmstring(qz_msg(0x29000011));
    // Each widget is made only if the one before it was, so a failure anywhere leaves grid null
    // and the single test below catches it. The layout grows from the bottom: button, separator,
    // then the grid in the space left.
    Widget dismiss = form ? XtVaCreateManagedWidget("dismiss", xmPushButtonWidgetClass, form, XmNlabelString, (XtArgVal)s,
                                                    XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                                                    XmATTACH_POSITION, XmNleftPosition, (XtArgVal)1, XmNrightAttachment,
                                                    XmATTACH_POSITION, XmNrightPosition, (XtArgVal)2, 0)
                          : nullptr;
    XmStringFree(s);
    Widget sep = dismiss ? XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, form, XmNleftAttachment,
                                                   XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                                   XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)dismiss, 0)
                         : nullptr;
    // Static, so the arrays handed to the grid outlive this call; each new list fills them again.
    static String labels[5];
    static short widths[5];
    static unsigned char aligns[5];
    for (int c = 0; c < 5; c++) {
        labels[c] = const_cast<char *>(qz_msg(columns[c].label));
        int len = static_cast<int>(std::strlen(labels[c]));
        // The wider of heading and minimum: in the first column a heading of 4 characters gives
        // 10, one of 13 gives 13.
        widths[c] = static_cast<short>(len > columns[c].min_width ? len : columns[c].min_width);
        aligns[c] = columns[c].alignment;
    }
    XmFontList font = qz_top ? qz_top->font_list : nullptr;
    Widget grid = sep ? XtVaCreateManagedWidget("matrix", xbaeMatrixWidgetClass, form, XmNrows, (XtArgVal)1, XmNcolumns,
                                                (XtArgVal)5, XmNcolumnLabels, (XtArgVal)labels, XmNcolumnWidths,
                                                (XtArgVal)widths, XmNcolumnAlignments, (XtArgVal)aligns,
                                                XmNcolumnLabelAlignments, (XtArgVal)aligns, XmNvisibleRows, (XtArgVal)5,
                                                XmNvisibleColumns, (XtArgVal)5, XmNgridType, (XtArgVal)2,
                                                XmNselectScrollVisible, (XtArgVal)0, XmNtopAttachment, XmATTACH_FORM,
                                                XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                                XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)sep, 0)
                          : nullptr;
    // The destroy callback is not attached yet, so destroying the shell does not free the list and
    // it must be deleted here. Once destroy_cb is attached, the same two steps would free it
    // twice.
    if (grid == nullptr) {
        XtDestroyWidget(shell);
        delete list;
        return nullptr;
    }
    if (font)
        XtVaSetValues(grid, XmNfontList, (XtArgVal)font, XmNlabelFont, (XtArgVal)font, 0);
    list->grid = grid;
    XtAddCallback(grid, XmNdrawCellCallback, draw_cb, list);
    XtAddCallback(grid, XmNenterCellCallback, enter_cb, list);
    XtAddCallback(grid, XmNwriteCellCallback, write_cb, list);
    XtAddCallback(shell, XtNdestroyCallback, destroy_cb, list);
    XtAddCallback(dismiss, XmNactivateCallback, dismiss_cb, list);
    XtManageChild(form);
    lists.push_back(list);
    return list;
}

// Returns the list it was given, also when there is no entry to add. The entry's user value goes
// in with the row and comes back as diag_rows_put left it.
diag_list *diag_put(diag_list *list, diag_entry *entry)
{
    if (list == nullptr || entry == nullptr)
        return list;
    diag_row row;
    row.user = entry->user;
    row.name = entry->name ? entry->name : "";
    row.base = entry->base;
    row.count = entry->count;
    row.size = entry->size;
    row.flag = entry->flag;
    diag_rows_put(&list->rows, &row);
    entry->user = row.user;
    update_rows(list);
    if (list->grid)
        XbaeMatrixRefresh(list->grid);
    return list;
}

void diag_show(diag_list *list)
{
    if (list == nullptr)
        return;
    // First shown: the size of its grid, dismiss button and margins, beside
    // the tree window.
    Widget form = list->grid ? list->grid->parent : nullptr;
    // Stays 0 by 0 when there is no form to ask for its preferred size.
    XtWidgetGeometry size{};
    if (form)
        XtQueryGeometry(form, nullptr, &size);
    wdg_popup_placed(list->shell, list->window ? list->window->owner : nullptr, size.width, size.height);
}

// Pops the window down but keeps the shell and the rows, so diag_show can bring it back.
void diag_hide(diag_list *list)
{
    if (list)
        XtPopdown(list->shell);
}

// Leaves the total line as the grid's single row.
void diag_clear(diag_list *list)
{
    if (list == nullptr)
        return;
    diag_rows_clear(&list->rows);
    update_rows(list);
    XbaeMatrixRefresh(list->grid);
}

void diag_destroy(diag_list *list)
{
    if (list)
        XtDestroyWidget(list->shell);
}

Widget diag_shell(diag_list *list)
{
    return list ? list->shell : nullptr;
}

// Compares pointers without reading the shell, and gives null for a widget that is not the shell
// of a registered list.
diag_list *diag_of(Widget shell)
{
    if (shell == nullptr)
        return nullptr;
    for (diag_list *list : lists)
        if (list->shell == shell)
            return list;
    return nullptr;
}

// The result stays valid until the next call for the same list, and is cut to 1023 bytes. A
// negative row is caught before the cast to size_t, which would turn -1 into a huge index.
const char *diag_cell(diag_list *list, int row, int column)
{
    if (list == nullptr)
        return "?uhoh?";
    std::string t = row < 0 ? std::string("?uhoh?")
                            : diag_cell_text(&list->rows, static_cast<size_t>(row), column, list->total_label.c_str(),
                                             qz_msg(0x290000ce), qz_msg(0x29000051));
    // The converted copy is released here; when there is none, the unconverted text is shown.
    char *shown = gu_to_display(t.c_str());
    std::snprintf(list->text, sizeof list->text, "%s", shown ? shown : t.c_str());
    free(shown);
    return list->text;
}

int diag_rows_count(diag_list *list)
{
    return list ? static_cast<int>(list->rows.rows.size()) : 0;
}

// Each call opens a window of its own, which lives until it is dismissed or destroyed.
void view_memory_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    qzd *data = qz_tree_data(w->node);
    if (w->node == nullptr || data == nullptr || w->root == nullptr)
        return;
    diag_list *list = diag_create(w, w->owner);
    if (list == nullptr)
        return;
    for (int32_t f = 0; f < qz_dataset_nf(data); f++) {
        qz_array *cats = qz_dataset_field_categories(data, f);
        // Every field gets the record count as its base; a field without a category array shows 0
        // for count, size and flag.
        diag_entry e = {0, qz_field_name(w->root, f), qz_dataset_nrec(data), cats ? qz_array_size(cats) : 0,
                        cats ? static_cast<long>(cats->size) : 0, cats ? qz_array_resident(cats) : 0};
        diag_put(list, &e);
    }
    diag_show(list);
    qz_hook_dialog(list->shell, "diag");
}

// Fills the list without showing it; working_ok_cb in dialogs.cpp pops it up.
void diag_progress(wad *w, const char *name, long base, long count, long size, int first)
{
    diag_list *list = diag_of(w->progress_list);
    if (list && first)
        diag_clear(list);
    if (list == nullptr) {
        list = diag_create(w, w->owner);
        if (list == nullptr)
            return;
        w->progress_list = list->shell;
    }
    diag_entry e = {0, name, base, count, size, 1};
    diag_put(list, &e);
}
