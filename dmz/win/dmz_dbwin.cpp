// dmz_dbwin: the database drivers' dialogs (see dmz_dbwin.h). Each dialog
// keeps its answer in a small record on the stack of the call that runs
// it; the button, close and destroy callbacks set the answer and the
// nested loop ends. The password field's modify-verify callback keeps the
// typed characters in a dmz_db_secret and lets the field show a "*" each;
// the block it is offered is overwritten in place, so the field's copies
// never hold the clear text past the callback.
#include "dmz_dbwin.h"

#include "dmz_db.h"
#include "dmz_msg.h"
#include "gutil.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Widget (*g_tree_widget)(struct wad *) = nullptr;
XmFontList (*g_dialog_fonts)(struct wad *) = nullptr;

enum { RUNNING = -1 };

Widget parent_of(struct wad *w)
{
    Widget tree = g_tree_widget != nullptr ? g_tree_widget(w) : nullptr;
    if (tree == nullptr)
        return nullptr;
    Widget editor = XtNameToWidget(tree, "*iffEditor");
    return editor != nullptr ? editor : tree;
}

XmString label_of(uint32_t id)
{
    return gu_xmstring(dmz_text(id));
}

void set_label(Widget w, XtResourceId resource, uint32_t id)
{
    if (w == nullptr || id == 0)
        return;
    XmString s = label_of(id);
    XtVaSetValues(w, resource, (XtArgVal)s, 0);
    XmStringFree(s);
}

// What a running dialog shares with its callbacks.
struct run {
    int result = RUNNING;
    Widget shell = nullptr;
    bool destroyed = false;
};

void answer(run *r, int result)
{
    if (r->result == RUNNING)
        r->result = result;
}

void destroyed_cb(Widget, XtPointer closure, XtPointer)
{
    run *r = static_cast<run *>(closure);
    r->destroyed = true;
    answer(r, DMZ_DLG_CANCEL);
}

// The window closed: Cancel.
void delete_cb(Widget, XtPointer closure, XtPointer)
{
    answer(static_cast<run *>(closure), DMZ_DLG_CANCEL);
}

// Watches the dialog's shell: closing the window or destroying the dialog
// answers Cancel.
void watch(run *r, Widget dialog)
{
    r->shell = XtParent(dialog);
    XtVaSetValues(r->shell, XmNdeleteResponse, (XtArgVal)XmDESTROY, 0);
    XmAddWMProtocolCallback(r->shell, XmInternAtom(nullptr, "WM_DELETE_WINDOW", 0), delete_cb, r);
    XtAddCallback(dialog, XtNdestroyCallback, destroyed_cb, r);
}

void wait_for(run *r, Widget dialog)
{
    XtAppContext app = XtWidgetToApplicationContext(dialog);
    while (r->result == RUNNING && app != nullptr)
        XtAppProcessEvent(app, 0);
}

void finish(run *r, Widget dialog)
{
    if (r->destroyed)
        return;
    XtRemoveCallback(dialog, XtNdestroyCallback, destroyed_cb, r);
    XtUnmanageChild(dialog);
    XtDestroyWidget(r->shell);
}

// A button of a form dialog between two positions of its fraction base,
// answering result.
struct button_answer {
    run *r;
    int result;
};

void button_cb(Widget, XtPointer closure, XtPointer)
{
    button_answer *b = static_cast<button_answer *>(closure);
    answer(b->r, b->result);
}

Widget form_button(Widget form, const char *name, uint32_t label, int left, int right, button_answer *b)
{
    XmString s = label_of(label);
    Widget w = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, form, XmNlabelString, (XtArgVal)s,
                                       XmNbottomAttachment, (XtArgVal)XmATTACH_FORM, XmNleftAttachment,
                                       (XtArgVal)XmATTACH_POSITION, XmNleftPosition, (XtArgVal)left,
                                       XmNrightAttachment, (XtArgVal)XmATTACH_POSITION, XmNrightPosition,
                                       (XtArgVal)right, 0);
    XmStringFree(s);
    if (w != nullptr && b != nullptr)
        XtAddCallback(w, XmNactivateCallback, button_cb, b);
    return w;
}

// A form dialog on the tree window's parent for the dialogs; none when
// there is no such widget or the dialog cannot be made.
Widget form_dialog(struct wad *w, const char *name, uint32_t title, int fraction_base)
{
    Widget parent = parent_of(w);
    if (parent == nullptr)
        return nullptr;
    XmString t = label_of(title);
    Arg args[] = {{XmNdialogTitle, reinterpret_cast<XtArgVal>(t)},
                  {XmNdialogStyle, 3},
                  {XmNautoUnmanage, 1},
                  {XmNfractionBase, fraction_base},
                  {XmNhorizontalSpacing, 10},
                  {XmNverticalSpacing, 10}};
    Widget dialog = XmCreateFormDialog(parent, name, args, XtNumber(args));
    XmStringFree(t);
    return dialog;
}

// --- "sqlConnect" -----------------------------------------------------------------

struct login_run {
    run r;
    dmz_db_secret secret{};
    Widget password = nullptr;
};

// Each offered change of the password field goes to the secret; the field
// gets a "*" in place of the typed character, or the change is refused.
void password_verify(Widget, XtPointer closure, XtPointer call)
{
    login_run *l = static_cast<login_run *>(closure);
    XmTextVerifyCallbackStruct *cbs = static_cast<XmTextVerifyCallbackStruct *>(call);
    XmTextBlock block = cbs->text;
    const char *typed = block != nullptr ? block->ptr : nullptr;
    long length = block != nullptr && typed != nullptr ? block->length : 0;
    bool taken = dmz_db_secret_change(&l->secret, cbs->startPos, cbs->endPos, typed, length);
    if (!taken)
        cbs->doit = 0;
    // What was offered is not kept (a refused paste included): the
    // accepted character becomes its star in place.
    volatile char *p = block != nullptr ? block->ptr : nullptr;
    for (long i = 0; p != nullptr && i < block->length; i++)
        p[i] = taken ? '*' : 0;
}

// A change the field could not offer (a character typed over selected
// stars): taken when it is one typed character, else undone; either way
// the field shows stars only.
void password_changed(Widget w, XtPointer closure, XtPointer)
{
    login_run *l = static_cast<login_run *>(closure);
    char *shown = XmTextGetString(w);
    if (shown == nullptr)
        return;
    size_t n = std::strlen(shown);
    bool stars = n == l->secret.length && std::strspn(shown, "*") == n;
    if (!stars) {
        long caret = (long)l->secret.length;
        if (!dmz_db_secret_reconcile(&l->secret, shown, &caret))
            XBell(nullptr, 100);
        char masked[DMZ_DB_PASSWORD_MAX + 1];
        std::memset(masked, '*', l->secret.length);
        masked[l->secret.length] = 0;
        XmTextSetString(w, masked);
        XmTextSetInsertionPosition(w, (XmTextPosition)caret);
    }
    volatile char *p = shown;
    for (size_t i = 0; i < n; i++)
        p[i] = 0;
    XtFree(shown);
}

// Enter in a field answers OK, as the default button would.
void field_activate_cb(Widget, XtPointer closure, XtPointer)
{
    answer(static_cast<run *>(closure), DMZ_DLG_OK);
}

std::string field_text(Widget w)
{
    char *text = gu_text_get(w, nullptr);
    std::string s = text != nullptr ? text : "";
    XtFree(text);
    return s;
}

int login(struct wad *w, const dmz_db_texts *t, std::string *user, std::string *password, std::string *connect)
{
    // The password is typed afresh; the one given goes at once.
    dmz_db_wipe(password);
    Widget dialog = form_dialog(w, "sqlConnect", t->login_title, 5);
    if (dialog == nullptr)
        return DMZ_DLG_CANCEL;
    login_run l;
    watch(&l.r, dialog);
    button_answer ok_answer = {&l.r, DMZ_DLG_OK}, cancel_answer = {&l.r, DMZ_DLG_CANCEL};
    Widget ok = form_button(dialog, "OK", GU_MSG_OK, 1, 2, &ok_answer);
    Widget cancel = form_button(dialog, "CANCEL", GU_MSG_ASK_CANCEL, 3, 4, &cancel_answer);
    Widget sep = XtVaCreateManagedWidget("SEP", xmSeparatorWidgetClass, dialog, XmNleftAttachment,
                                         (XtArgVal)XmATTACH_FORM, XmNrightAttachment, (XtArgVal)XmATTACH_FORM,
                                         XmNbottomAttachment, (XtArgVal)XmATTACH_WIDGET, XmNbottomWidget,
                                         (XtArgVal)ok, 0);
    Widget rc = XtVaCreateManagedWidget("RC", xmRowColumnWidgetClass, dialog, XmNpacking, (XtArgVal)1,
                                        XmNnumColumns, (XtArgVal)3, XmNorientation, (XtArgVal)1, XmNisAligned,
                                        (XtArgVal)1, XmNentryAlignment, (XtArgVal)2, XmNtopAttachment,
                                        (XtArgVal)XmATTACH_FORM, XmNleftAttachment, (XtArgVal)XmATTACH_FORM,
                                        XmNrightAttachment, (XtArgVal)XmATTACH_FORM, XmNbottomAttachment,
                                        (XtArgVal)XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)sep, 0);
    XmFontList fonts = g_dialog_fonts != nullptr ? g_dialog_fonts(w) : nullptr;
    struct row {
        const char *label_name, *field_name;
        uint32_t label;
        Widget field;
    } rows[] = {{"USERID", "USERID_T", t->user_label, nullptr},
                {"PASSWORD", "PASSWORD_T", t->password_label, nullptr},
                {"CONNECT", "CONNECT_T", t->connect_label, nullptr}};
    bool made = ok != nullptr && cancel != nullptr && sep != nullptr && rc != nullptr;
    for (row &r : rows) {
        if (!made)
            break;
        // Labels flush against their fields (the row column's entry
        // alignment, given to each label).
        XmString s = label_of(r.label);
        Widget label = XtVaCreateManagedWidget(r.label_name, xmLabelWidgetClass, rc, XmNlabelString, (XtArgVal)s,
                                               XmNalignment, (XtArgVal)XmALIGNMENT_END, 0);
        XmStringFree(s);
        Arg font_arg[] = {{XmNfontList, reinterpret_cast<XtArgVal>(fonts)}};
        r.field = XtCreateManagedWidget(r.field_name, xmTextFieldWidgetClass, rc, font_arg, fonts != nullptr ? 1 : 0);
        made = label != nullptr && r.field != nullptr;
        if (made)
            XtAddCallback(r.field, XmNactivateCallback, field_activate_cb, &l.r);
    }
    if (!made) {
        finish(&l.r, dialog);
        return DMZ_DLG_CANCEL;
    }
    gu_text_set(rows[0].field, user->c_str());
    gu_text_set(rows[2].field, connect->c_str());
    l.password = rows[1].field;
    XtAddCallback(l.password, XmNmodifyVerifyCallback, password_verify, &l);
    XtAddCallback(l.password, XmNvalueChangedCallback, password_changed, &l);
    XtVaSetValues(dialog, XmNdefaultButton, (XtArgVal)ok, XmNcancelButton, (XtArgVal)cancel, 0);

    XtManageChild(dialog);
    wait_for(&l.r, dialog);
    int result = l.r.result;
    if (result == DMZ_DLG_OK && !l.r.destroyed) {
        *user = field_text(rows[0].field);
        *connect = field_text(rows[2].field);
        dmz_db_secret_take(&l.secret, password);
    }
    dmz_db_secret_clear(&l.secret);
    finish(&l.r, dialog);
    return result == DMZ_DLG_OK ? DMZ_DLG_OK : DMZ_DLG_CANCEL;
}

// --- "tableselect" -------------------------------------------------------------------

struct choose_run {
    run r;
    std::string selected;
};

void selection_cb(Widget, XtPointer closure, XtPointer call)
{
    choose_run *c = static_cast<choose_run *>(closure);
    XmSelectionBoxCallbackStruct *cbs = static_cast<XmSelectionBoxCallbackStruct *>(call);
    if (c->r.result != RUNNING)
        return;
    if (cbs->reason == XmCR_CANCEL) {
        answer(&c->r, DMZ_DLG_CANCEL);
        return;
    }
    char *text = cbs->value != nullptr ? XmStringGetText(cbs->value) : nullptr;
    int result = cbs->reason == XmCR_APPLY ? DMZ_DLG_APPLY : DMZ_DLG_OK;
    try {
        c->selected = text != nullptr ? text : "";
    } catch (...) { // nothing may leave a callback: out of memory cancels
        result = DMZ_DLG_CANCEL;
    }
    std::free(text);
    answer(&c->r, result);
}

int choose(struct wad *w, const dmz_db_texts *t, const std::vector<std::string> &names, std::string *selected)
{
    Widget parent = parent_of(w);
    if (parent == nullptr)
        return DMZ_DLG_CANCEL;
    std::vector<XmString> items;
    items.reserve(names.size());
    for (const std::string &n : names)
        items.push_back(gu_xmstring(n.c_str()));
    Arg args[] = {{XmNlistItems, reinterpret_cast<XtArgVal>(items.data())},
                  {XmNlistItemCount, static_cast<XtArgVal>(items.size())},
                  {XmNdialogStyle, 3}};
    Widget dialog = XmCreateSelectionDialog(parent, "tableselect", args, XtNumber(args));
    for (XmString s : items)
        XmStringFree(s);
    if (dialog == nullptr)
        return DMZ_DLG_CANCEL;
    choose_run c;
    watch(&c.r, dialog);
    set_label(dialog, XmNlistLabelString, t->list_label);
    set_label(dialog, XmNselectionLabelString, t->selection_label);
    set_label(dialog, XmNapplyLabelString, t->apply_label);
    set_label(dialog, XmNcancelLabelString, GU_MSG_ASK_CANCEL);
    set_label(dialog, XmNhelpLabelString, GU_MSG_HELP);
    gu_set_title(dialog, dmz_text(t->table_title));
    if (!selected->empty()) {
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == *selected) {
                Widget list = XmSelectionBoxGetChild(dialog, XmDIALOG_LIST);
                XmListSelectPos(list, static_cast<int>(i) + 1, 0);
                XmListSetPos(list, static_cast<int>(i) + 1);
                break;
            }
        gu_text_set(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT), selected->c_str());
    }
    XtAddCallback(dialog, XmNokCallback, selection_cb, &c);
    XtAddCallback(dialog, XmNapplyCallback, selection_cb, &c);
    XtAddCallback(dialog, XmNcancelCallback, selection_cb, &c);

    XtManageChild(dialog);
    wait_for(&c.r, dialog);
    finish(&c.r, dialog);
    if (c.r.result == DMZ_DLG_OK || c.r.result == DMZ_DLG_APPLY)
        *selected = c.selected;
    return c.r.result;
}

// --- "editSQL" ----------------------------------------------------------------------------

struct edit_run {
    run r;
    Widget text = nullptr;
    std::string *sql = nullptr;
    dmz_db_check_fn check = nullptr;
    void *context = nullptr;
};

// OK takes the text once the check accepts it; a refusal shows the
// check's message over the editor, which stays.
void edit_ok_cb(Widget, XtPointer closure, XtPointer)
{
    edit_run *e = static_cast<edit_run *>(closure);
    if (e->r.result != RUNNING)
        return;
    try {
        std::string text = field_text(e->text);
        std::string message;
        if (e->check != nullptr && !e->check(e->context, text, &message)) {
            gu_printf(e->r.shell->first_child, "%s", message.c_str());
            return;
        }
        *e->sql = text;
        answer(&e->r, DMZ_DLG_OK);
    } catch (...) { // nothing may leave a callback: out of memory cancels
        answer(&e->r, DMZ_DLG_CANCEL);
    }
}

int edit_sql(struct wad *w, const dmz_db_texts *t, std::string *text, dmz_db_check_fn check, void *context)
{
    Widget dialog = form_dialog(w, "editSQL", t->sql_title, 7);
    if (dialog == nullptr)
        return DMZ_DLG_CANCEL;
    edit_run e;
    e.sql = text;
    e.check = check;
    e.context = context;
    watch(&e.r, dialog);
    button_answer select_answer = {&e.r, DMZ_DLG_SELECT}, cancel_answer = {&e.r, DMZ_DLG_CANCEL};
    Widget ok = form_button(dialog, "OK", GU_MSG_OK, 1, 2, nullptr);
    Widget select = form_button(dialog, "SELECT", t->select_label, 3, 4, &select_answer);
    Widget cancel = form_button(dialog, "CANCEL", GU_MSG_ASK_CANCEL, 5, 6, &cancel_answer);
    Arg text_args[] = {{XmNeditMode, XmMULTI_LINE_EDIT},
                       {XmNrows, 10},
                       {XmNcolumns, 50},
                       {XmNscrollHorizontal, 1},
                       {XmNscrollVertical, 1}};
    e.text = XmCreateScrolledText(dialog, "SQLtext", text_args, XtNumber(text_args));
    if (ok == nullptr || select == nullptr || cancel == nullptr || e.text == nullptr) {
        finish(&e.r, dialog);
        return DMZ_DLG_CANCEL;
    }
    XtVaSetValues(XtParent(e.text), XmNtopAttachment, (XtArgVal)XmATTACH_FORM, XmNleftAttachment,
                  (XtArgVal)XmATTACH_FORM, XmNrightAttachment, (XtArgVal)XmATTACH_FORM, XmNbottomAttachment,
                  (XtArgVal)XmATTACH_WIDGET, XmNbottomWidget, (XtArgVal)ok, 0);
    XtManageChild(e.text);
    gu_text_set(e.text, text->c_str());
    XtAddCallback(ok, XmNactivateCallback, edit_ok_cb, &e);
    XtVaSetValues(dialog, XmNdefaultButton, (XtArgVal)ok, XmNcancelButton, (XtArgVal)cancel, 0);

    XtManageChild(dialog);
    wait_for(&e.r, dialog);
    finish(&e.r, dialog);
    return e.r.result;
}

// The seam's entries: the drivers run inside the program's callbacks, so
// nothing is thrown out of them (out of memory cancels the dialog).
int login_entry(struct wad *w, const dmz_db_texts *t, std::string *user, std::string *password, std::string *connect)
{
    try {
        return login(w, t, user, password, connect);
    } catch (...) {
        return DMZ_DLG_CANCEL;
    }
}

int choose_entry(struct wad *w, const dmz_db_texts *t, const std::vector<std::string> &names, std::string *selected)
{
    try {
        return choose(w, t, names, selected);
    } catch (...) {
        return DMZ_DLG_CANCEL;
    }
}

int edit_sql_entry(struct wad *w, const dmz_db_texts *t, std::string *text, dmz_db_check_fn check, void *context)
{
    try {
        return edit_sql(w, t, text, check, context);
    } catch (...) {
        return DMZ_DLG_CANCEL;
    }
}

} // namespace

void db_win_install(Widget (*tree_widget)(struct wad *window), XmFontList (*dialog_fonts)(struct wad *window))
{
    g_tree_widget = tree_widget;
    g_dialog_fonts = dialog_fonts;
    dmz_db_ui ui{};
    ui.login = login_entry;
    ui.choose = choose_entry;
    ui.edit_sql = edit_sql_entry;
    dmz_db_set_ui(&ui);
}
