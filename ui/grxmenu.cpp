// grxmenu: the menu bar of a chart window (File, Edit, Graph) built from
// its descriptors, and the commands of Graph (kind, Legend, Freeze) and of
// Edit (Titles with its dialog, Fonts with "FontSelect"). The File
// commands and Edit/Copy are output commands (grxmfile.cpp).
#include "grxwin.h"

#include "massert.h"
#include "mswqz.h"

#include <string>

namespace {

// Turns static item tables into the menu bar of a chart window and routes each activation to a
// command on the chart's control. grxMenuOpen goes through the menus, pane_create makes each
// pulldown, and make_item recurses into cascades and stores the buttons in the window record. That
// record is the closure of the callbacks, and those with several entries search its stored buttons
// to learn which one was chosen. Commands change the control's flags, kind or text and then have
// the chart updated or rendered. The title and font dialogs hang on the same record between
// opening and OK or Cancel.
enum { PUSH, TOGGLE, SEPARATOR, CASCADE };

// The kind decides which fields count: a separator uses only name, a cascade sub and nsub, a push
// button or toggle value and callback. Label and mnemonic are catalogue ids, looked up when the
// menu is built.
struct grx_item {
    int kind;
    uint32_t label, mnemonic;
    // Also the slot in which make_item stores the button, so it must be unique among the items
    // that share a callback.
    int value; // kind code, or the item's index
    XtCallbackProc callback;
    const char *name; // separators
    const grx_item *sub;
    int nsub;
};

// pane is the widget name of the pulldown, while label is the catalogue id of the text shown in
// the bar.
struct grx_menu {
    const char *pane;
    uint32_t label, mnemonic;
    const grx_item *items;
    int count;
};

void new_cb(Widget, XtPointer c, XtPointer);
void print_cb(Widget, XtPointer c, XtPointer);
void setup_cb(Widget, XtPointer c, XtPointer);
void close_cb(Widget, XtPointer c, XtPointer);
void copy_cb(Widget, XtPointer c, XtPointer);
void title_cb(Widget, XtPointer c, XtPointer);
void font_cb(Widget, XtPointer c, XtPointer);
void kind_cb(Widget, XtPointer c, XtPointer);
void legend_cb(Widget, XtPointer c, XtPointer);
void freeze_cb(Widget, XtPointer c, XtPointer);

const grx_item file_items[] = {
    {PUSH, 0x0200003e, 0x02000005, 0, new_cb, nullptr, nullptr, 0},
    {SEPARATOR, 0, 0, 0, nullptr, "sep", nullptr, 0},
    {PUSH, 0x02000040, 0x02000007, 0, print_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000042, 0x02000009, 0, setup_cb, nullptr, nullptr, 0},
    {SEPARATOR, 0, 0, 0, nullptr, "sep", nullptr, 0},
    {PUSH, 0x0200003b, 0x02000004, 0, close_cb, nullptr, nullptr, 0},
};

// The values 0 to 4 index title_objects and title_labels, so a new order here needs the same order
// there.
const grx_item title_items[] = {
    {PUSH, 0x0200005b, 0x0200001b, 0, title_cb, nullptr, nullptr, 0},
    {PUSH, 0x0200005c, 0x0200001c, 1, title_cb, nullptr, nullptr, 0},
    {PUSH, 0x0200005d, 0x0200001d, 2, title_cb, nullptr, nullptr, 0},
    {PUSH, 0x0200005e, 0x0200001e, 3, title_cb, nullptr, nullptr, 0},
    {PUSH, 0x0200005a, 0x0200001a, 4, title_cb, nullptr, nullptr, 0},
};

// The values index font_objects: 0 to 4 are the same texts as in the title menu, 5 is the legend
// and 8 the series.
const grx_item font_items[] = {
    {PUSH, 0x02000046, 0x0200000d, 0, font_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000049, 0x02000010, 1, font_cb, nullptr, nullptr, 0},
    {PUSH, 0x0200004b, 0x02000012, 2, font_cb, nullptr, nullptr, 0},
    {PUSH, 0x0200004d, 0x02000014, 3, font_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000045, 0x0200000c, 4, font_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000047, 0x0200000e, 5, font_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000048, 0x0200000f, 6, font_cb, nullptr, nullptr, 0},
    {PUSH, 0x0200004a, 0x02000011, 7, font_cb, nullptr, nullptr, 0},
    {PUSH, 0x0200004c, 0x02000013, 8, font_cb, nullptr, nullptr, 0},
};

const grx_item edit_items[] = {
    {PUSH, 0x02000038, 0x02000001, 0, copy_cb, nullptr, nullptr, 0},
    {CASCADE, 0x0200003a, 0x02000003, 0, nullptr, nullptr, title_items, 5},
    {CASCADE, 0x02000039, 0x02000002, 0, nullptr, nullptr, font_items, 9},
};

const grx_item kinds2d[] = {
    {PUSH, 0x02000063, 0x0200001f, GA_2DBAR, kind_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000066, 0x02000022, GA_2DLINE, kind_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000065, 0x02000021, GA_2DLAYER, kind_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000068, 0x02000024, GA_2DSTEP, kind_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000067, 0x02000023, GA_2DPIE, kind_cb, nullptr, nullptr, 0},
};
// Labels and mnemonics equal those of the 2D table; only the kind code differs.
const grx_item kinds3d[] = {
    {PUSH, 0x02000063, 0x0200001f, GA_3DBAR, kind_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000066, 0x02000022, GA_3DLINE, kind_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000065, 0x02000021, GA_3DLAYER, kind_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000068, 0x02000024, GA_3DSTEP, kind_cb, nullptr, nullptr, 0},
    {PUSH, 0x02000067, 0x02000023, GA_3DPIE, kind_cb, nullptr, nullptr, 0},
};

// The toggle values matter at build time: make_item reads the legend flag for 0 and the frozen
// flag otherwise.
const grx_item graph_items[] = {
    {CASCADE, 0x0200004e, 0x02000015, 0, nullptr, nullptr, kinds2d, 5},
    {CASCADE, 0x0200004f, 0x02000016, 0, nullptr, nullptr, kinds3d, 5},
    {SEPARATOR, 0, 0, 0, nullptr, "separator", nullptr, 0},
    {TOGGLE, 0x02000051, 0x02000018, 0, legend_cb, nullptr, nullptr, 0},
    {TOGGLE, 0x02000050, 0x02000017, 1, freeze_cb, nullptr, nullptr, 0},
};

// The counts are written by hand and must match the tables. Too large a count reads past the
// array, too small a one drops the last items.
const grx_menu menus[3] = {
    {"fileSubmenu", 0x0200006c, 0x02000027, file_items, 6},
    {"editSubmenu", 0x0200006b, 0x02000026, edit_items, 3},
    {"graphSubmenu", 0x0200006d, 0x02000028, graph_items, 5},
};

// Takes the first byte of the catalogue text. The cast keeps bytes above 127 positive; id 0 means
// no mnemonic.
unsigned mnemonic_of(uint32_t id) { return id ? (unsigned char)grx_msg(id)[0] : 0; }

grx_win *W(XtPointer c) { return static_cast<grx_win *>(c); }

Widget make_item(grx_win *win, Widget pane, const grx_item &it)
{
    if (it.kind == SEPARATOR)
        return XtVaCreateManagedWidget(it.name, xmSeparatorWidgetClass, pane, 0);
    const char *label = grx_msg(it.label);
    // The widget keeps its own copy of the label, so this string is freed on each way out.
    XmString s = XmStringCreateLocalized(const_cast<char *>(label));
    Widget w = nullptr;
    if (it.kind == CASCADE) {
        Widget sub = XmCreatePulldownMenu(pane, "submenu", nullptr, 0);
        if (!sub) {
            XmStringFree(s);
            return nullptr;
        }
        // The submenu is filled before the cascade button that opens it exists. One failed item
        // makes the whole branch fail.
        for (int i = 0; i < it.nsub; ++i)
            if (!make_item(win, sub, it.sub[i])) {
                XmStringFree(s);
                return nullptr;
            }
        w = XtVaCreateManagedWidget(label, xmCascadeButtonWidgetClass, pane, XmNlabelString, (XtArgVal)s,
                                    XmNmnemonic, (XtArgVal)mnemonic_of(it.mnemonic), XmNsubMenuId, (XtArgVal)sub, 0);
    } else {
        const bool toggle = it.kind == TOGGLE;
        int set = 0;
        if (toggle)
            set = it.value == 0 ? (win->ctl->flags & GRX_LEGEND) != 0 : (win->ctl->flags & GRX_FROZEN) != 0;
        w = XtVaCreateManagedWidget(label, toggle ? xmToggleButtonWidgetClass : xmPushButtonWidgetClass, pane,
                                    XmNlabelString, (XtArgVal)s, XmNmnemonic, (XtArgVal)mnemonic_of(it.mnemonic),
                                    XmNuserData, (XtArgVal)it.value, 0);
        // Set without notification and before the callback is added, so building the menu does not
        // run the toggle command.
        if (w && toggle)
            XmToggleButtonSetState(w, set, 0);
        if (w && it.callback)
            XtAddCallback(w, toggle ? XmNvalueChangedCallback : XmNactivateCallback, it.callback, win);
        if (w) {
            // The callback address tells which group the button belongs to. kind_cb, title_cb and
            // font_cb later find their entry by comparing widgets with these slots.
            if (it.callback == kind_cb)
                win->kind_items[it.value] = w;
            else if (it.callback == legend_cb)
                win->legend_item = w;
            else if (it.callback == freeze_cb)
                win->freeze_item = w;
            else if (it.callback == title_cb)
                win->title_items[it.value] = w;
            else if (it.callback == font_cb)
                win->font_items[it.value] = w;
        }
    }
    XmStringFree(s);
    return w;
}

int pane_create(grx_win *win, const grx_menu &m)
{
    Widget pane = XmCreatePulldownMenu(win->menubar, m.pane, nullptr, 0);
    if (!pane)
        return 0;
    const char *label = grx_msg(m.label);
    XmString s = XmStringCreateLocalized(const_cast<char *>(label));
    Widget cascade = XtVaCreateManagedWidget(label, xmCascadeButtonWidgetClass, win->menubar, XmNlabelString,
                                             (XtArgVal)s, XmNmnemonic, (XtArgVal)mnemonic_of(m.mnemonic),
                                             XmNsubMenuId, (XtArgVal)pane, 0);
    XmStringFree(s);
    if (!cascade)
        return 0;
    // On a failed item the cascade button is taken out of the bar again, and the 0 makes
    // grxMenuOpen stop.
    for (int i = 0; i < m.count; ++i)
        if (!make_item(win, pane, m.items[i])) {
            XtDestroyWidget(cascade);
            return 0;
        }
    return 1;
}

void new_cb(Widget, XtPointer c, XtPointer) { grx_file_new(W(c)->ctl); }
void print_cb(Widget, XtPointer c, XtPointer) { grx_file_print(W(c)->ctl); }
void setup_cb(Widget, XtPointer c, XtPointer) { grx_file_print_setup(W(c)->ctl); }
void close_cb(Widget, XtPointer c, XtPointer) { grx_file_close(W(c)->ctl); }
void copy_cb(Widget, XtPointer c, XtPointer) { grx_edit_copy(W(c)->ctl); }

void kind_cb(Widget w, XtPointer c, XtPointer)
{
    grx_win *win = W(c);
    // The slot number is the kind code itself, because make_item stored the button under it.value.
    for (int k = 0; k < GA_NKINDS; ++k)
        if (win->kind_items[k] == w) {
            grx_kind_change(win->ctl, k);
            return;
        }
}

void legend_cb(Widget, XtPointer c, XtPointer) { grx_legend_toggle(W(c)->ctl); }
void freeze_cb(Widget, XtPointer c, XtPointer) { grx_freeze_toggle(W(c)->ctl); }

void title_cb(Widget w, XtPointer c, XtPointer)
{
    grx_win *win = W(c);
    for (int i = 0; i < 5; ++i)
        if (win->title_items[i] == w)
            grx_titles_open(win->ctl, i);
}

void font_cb(Widget w, XtPointer c, XtPointer)
{
    grx_win *win = W(c);
    for (int i = 0; i < 9; ++i)
        if (win->font_items[i] == w)
            grx_fonts_open(win->ctl, i);
}

// Parallel to title_labels: item 4 is the footnote in both arrays.
const int title_objects[5] = {GRX_TXT_TITLE, GRX_TXT_CATTITLE, GRX_TXT_VALTITLE, GRX_TXT_SERTITLE,
                              GRX_TXT_FOOTNOTE};
const uint32_t title_labels[5] = {0x0200005b, 0x0200005c, 0x0200005d, 0x0200005e, 0x0200005a};
const int font_objects[9] = {GRX_TXT_TITLE,    GRX_TXT_CATTITLE, GRX_TXT_VALTITLE, GRX_TXT_SERTITLE, GRX_TXT_FOOTNOTE,
                             GRX_TXT_LEGEND,   GRX_TXT_CATEGORY, GRX_TXT_VALUE,    GRX_TXT_SERIES};

void title_ok_cb(Widget, XtPointer c, XtPointer)
{
    grx_win *win = W(c);
    // The text is fetched before grx_titles_ok destroys the dialog that holds it. The returned
    // copy belongs to this function, and XtFree accepts null.
    char *text = win->title_text ? XmTextGetString(win->title_text) : nullptr;
    grx_titles_ok(win->ctl, text ? text : "");
    XtFree(text);
}

void title_cancel_cb(Widget, XtPointer c, XtPointer)
{
    grx_win *win = W(c);
    if (win->title_dialog)
        XtDestroyWidget(win->title_dialog);
}

void font_ok_cb(Widget, XtPointer c, XtPointer call)
{
    const XqmFontSelectionCallbackStruct *cb = static_cast<const XqmFontSelectionCallbackStruct *>(call);
    // A missing answer goes on as an empty name, which leaves the decision to grxFontLoad.
    grx_fonts_ok(W(c)->ctl, cb && cb->value ? cb->value : "");
}

void font_cancel_cb(Widget, XtPointer c, XtPointer)
{
    grx_win *win = W(c);
    if (win->font_dialog)
        XtDestroyWidget(win->font_dialog);
}

} // namespace

int grxMenuOpen(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    if (!win || win->menus_built)
        return 0;
    // Set before the first widget is made, so a build that fails halfway is not tried a second
    // time.
    win->menus_built = 1;
    win->menubar = XmCreateMenuBar(win->form, "menubar", nullptr, 0);
    if (!win->menubar)
        return 0;
    for (const grx_menu &m : menus)
        if (!pane_create(win, m))
            return 0;
    // Managed last, when the panes are complete, so the bar is laid out once.
    XtManageChild(win->menubar);
    return 1;
}

int grx_kind_change(grxctl *ctl, int kind)
{
    grx_win *win = grx_win_of(ctl);
    ga_chart *chart = static_cast<ga_chart *>(ctl->chart);
    // Refused while the chart is frozen, for a kind out of range, and for the kind already shown,
    // which would otherwise mark the chart modified for nothing.
    if (!win || (ctl->flags & GRX_FROZEN) || kind < 0 || kind >= GA_NKINDS || kind == ctl->geom.kind)
        return 0;
    const bool was3d = gaIs3D(ctl->geom.kind), is3d = gaIs3D(kind);
    // Only a change between 2D and 3D swaps the sliders: GA_2DBAR to GA_3DBAR does, GA_2DBAR to
    // GA_2DPIE does not. The flag stays up until data_changed has returned, so code reached in
    // between can tell.
    if (was3d != is3d) {
        ctl->flags |= GRX_KINDCHANGE;
        grx_win_sliders(ctl, is3d);
    }
    gaDtaSetKind(&chart->dta, kind);
    // Pending makes data_changed update this chart alone and return before it walks the window's
    // other charts. It clears the flag itself.
    chart->flags |= GA_PENDING;
    grx_mark_modified(ctl);
    grxSetKind(ctl, kind);
    chart->ops.data_changed(chart, 1, 0);
    ctl->flags &= ~GRX_KINDCHANGE;
    return 1;
}

void grx_legend_toggle(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    ctl->flags ^= GRX_LEGEND;
    grx_mark_modified(ctl);
    // Brings the button in line with the flag when the command did not come from the menu. The
    // last argument 0 suppresses the callback, which would flip the flag back.
    if (win && win->legend_item)
        XmToggleButtonSetState(win->legend_item, (ctl->flags & GRX_LEGEND) != 0, 0);
    grxMsgSend(static_cast<ga_chart *>(ctl->chart), 1, GRX_UPDATE, 0, nullptr);
}

void grx_freeze_toggle(grxctl *ctl)
{
    grx_win *win = grx_win_of(ctl);
    // Unlike the legend toggle, this does not mark the chart modified.
    ctl->flags ^= GRX_FROZEN;
    if (win && win->freeze_item)
        XmToggleButtonSetState(win->freeze_item, (ctl->flags & GRX_FROZEN) != 0, 0);
    // Only unfreezing sends an update, which lets the chart catch up; freezing leaves the picture
    // as it stands.
    if (!(ctl->flags & GRX_FROZEN))
        grxMsgSend(static_cast<ga_chart *>(ctl->chart), 1, GRX_UPDATE, 0, nullptr);
}

void grx_titles_open(grxctl *ctl, int item)
{
    grx_win *win = grx_win_of(ctl);
    if (!win || item < 0 || item >= 5)
        return;
    // One title dialog per window: an open one is shown again as it is, and item plays no further
    // part.
    if (win->title_dialog) {
        XtManageChild(win->title_dialog);
        return;
    }
    const int object = title_objects[item];
    // Lines A and B become A, newline, B, with no newline at the end. An object without lines
    // gives an empty text field.
    std::string joined;
    for (size_t i = 0; i < ctl->text[object].lines.size(); ++i)
        joined += (i ? "\n" : "") + ctl->text[object].lines[i];
    const char *title = grx_msg(title_labels[item]);
    XmString t = XmStringCreateLocalized(const_cast<char *>(title));
    // A fraction base of 2 gives each button half the width: OK spans positions 0 to 1, Cancel 1
    // to 2. Automatic unmanaging is off because the button callbacks destroy the dialog
    // themselves.
    Arg args[] = {{XmNdialogTitle, (XtArgVal)t},     {XmNfractionBase, 2},  {XmNhorizontalSpacing, 10},
                  {XmNverticalSpacing, 10},          {XmNautoUnmanage, 0},  {XmNdeleteResponse, XmDESTROY}};
    Widget d = XmCreateFormDialog(win->shell, title, args, XtNumber(args));
    XmStringFree(t);
    if (!d)
        return;
    XmString ok_s = XmStringCreateLocalized(const_cast<char *>(grx_msg(0x02000057)));
    XmString cancel_s = XmStringCreateLocalized(const_cast<char *>(grx_msg(0x02000037)));
    Widget ok = XtVaCreateManagedWidget("ok", xmPushButtonWidgetClass, d, XmNlabelString, (XtArgVal)ok_s,
                                        XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, (XtArgVal)0,
                                        XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, (XtArgVal)1,
                                        XmNbottomAttachment, XmATTACH_FORM, XmNleftOffset, (XtArgVal)5,
                                        XmNrightOffset, (XtArgVal)5, XmNbottomOffset, (XtArgVal)5, 0);
    Widget cancel = XtVaCreateManagedWidget("cancel", xmPushButtonWidgetClass, d, XmNlabelString,
                                            (XtArgVal)cancel_s, XmNleftAttachment, XmATTACH_POSITION,
                                            XmNleftPosition, (XtArgVal)1, XmNrightAttachment, XmATTACH_POSITION,
                                            XmNrightPosition, (XtArgVal)2, XmNbottomAttachment, XmATTACH_FORM,
                                            XmNleftOffset, (XtArgVal)5, XmNrightOffset, (XtArgVal)5,
                                            XmNbottomOffset, (XtArgVal)5, 0);
    XmStringFree(ok_s);
    XmStringFree(cancel_s);
    // Stacked from the bottom: the separator rests on Cancel and the text on the separator. Each
    // attachment names an existing widget, which fixes the creation order, and the text field
    // takes the height gained on resizing.
    Widget sep = XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, d, XmNleftAttachment, XmATTACH_FORM,
                                         XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                                         XmNbottomWidget, (XtArgVal)cancel, 0);
    Widget text = XtVaCreateManagedWidget("text", xmTextWidgetClass, d, XmNeditMode, (XtArgVal)XmMULTI_LINE_EDIT,
                                          XmNrows, (XtArgVal)5, XmNcolumns, (XtArgVal)32, XmNwordWrap, (XtArgVal)1,
                                          XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                          XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                                          XmNbottomWidget, (XtArgVal)sep, 0);
    // Destroying the form takes along the children that were made. The window record has not been
    // touched yet.
    if (!ok || !cancel || !sep || !text) {
        XtDestroyWidget(d);
        return;
    }
    if (qz_top && qz_top->font_list)
        XtVaSetValues(text, XmNfontList, (XtArgVal)qz_top->font_list, 0);
    XmTextSetString(text, const_cast<char *>(joined.c_str()));
    XtAddCallback(ok, XmNactivateCallback, title_ok_cb, win);
    XtAddCallback(cancel, XmNactivateCallback, title_cancel_cb, win);
    // Stored only once the dialog is complete. title_object remembers which text OK will replace.
    win->title_dialog = d;
    win->title_text = text;
    win->title_object = object;
    grx_win_dialog_watch(win, d);
    XtManageChild(d);
    qz_hook_dialog(d, "chartTitles");
}

void grx_titles_ok(grxctl *ctl, const char *text)
{
    grx_win *win = grx_win_of(ctl);
    // OK has an effect only while the dialog stands, since title_object was set for that dialog.
    if (!win || !win->title_dialog)
        return;
    grx_mark_modified(ctl);
    grxTextXmTitleSet(ctl, win->title_object, text);
    grxRender(ctl, 0);
    XtDestroyWidget(win->title_dialog);
}

void grx_fonts_open(grxctl *ctl, int item)
{
    grx_win *win = grx_win_of(ctl);
    if (!win || item < 0 || item >= 9)
        return;
    grx_font_desc *fd = grxTextSelect(ctl, font_objects[item]);
    // The dialog starts from the text's own font, or from the chart's default when the text has
    // none. args points into def, so def must stay alive while the dialog is created.
    std::string def = fd && !fd->name.empty() ? fd->name : ctl->default_font.name;
    Arg args[] = {{XmNdeleteResponse, XmDESTROY}, {XmNdefaultFontName, (XtArgVal)def.c_str()}};
    Widget d = XqmCreateFontSelectionDialog(win->shell, "FontSelect", args, XtNumber(args));
    if (!d)
        return;
    XtAddCallback(d, XmNokCallback, font_ok_cb, win);
    XtAddCallback(d, XmNcancelCallback, font_cancel_cb, win);
    // Stored before the popup, because the dialog runs inside XtPopup and its callbacks look for
    // font_dialog.
    win->font_dialog = d;
    grx_win_dialog_watch(win, d);
    // The font dialog runs when it pops up; its answer may have ended it.
    XtPopup(XtParent(d), 0);
}

int grx_fonts_ok(grxctl *ctl, const char *name)
{
    grx_win *win = grx_win_of(ctl);
    // The font goes to ctl->cur_text, as no item number comes with the answer. A font that cannot
    // be loaded leaves the dialog up and the chart unmodified.
    if (!win || !grxFontLoad(ctl, ctl->cur_text, name))
        return 0;
    if (win->font_dialog)
        XtDestroyWidget(win->font_dialog);
    grx_mark_modified(ctl);
    grxRender(ctl, 0);
    return 1;
}
