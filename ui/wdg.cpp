// wdg: the declarative dialog kit: wdg_build turns a tree of wdg_desc
// records into widgets named by the texts of their message ids;
// select_dialog makes list-selection dialogs; the dlg_ routines set, read
// and find widgets by those names; the field and split lists. Also the
// target dialog "changeDV" that a tree without target opens.
#include "wdg.h"

#include "gulogic.h"
#include "massert.h"
#include "qz_inst.h"
#include "qz_label.h"
#include "qz_split.h"
#include "trend.h"
#include "uilogic.h"
#include "winlogic.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Evaluates to the condition as a bool, so callers can test it in place. A failure is reported
// through massert_report and the code carries on with false instead of stopping.
#define WDG_ASSERT(cond) ((cond) ? true : (massert_report(#cond " (wdg)", __FILE__, __LINE__), false))

// The widget of that name below root; with menus, also the items of its
// popups and pulldowns (an attachment never names one: an option menu's
// pulldown holds a "menu_separator" of its own).
Widget find_named(Widget root, const char *name, bool menus = true)
{
    // Depth-first search that tests a widget before its descendants, so root itself can be the
    // answer and, of several widgets with one name, the first in tree order wins. Popups and
    // pulldowns come after the ordinary children, which gives a widget in the dialog proper
    // precedence over a menu item of the same name.
    if (root == nullptr)
        return nullptr;
    if (std::strcmp(root->name, name) == 0)
        return root;
    for (Widget c = root->first_child; c; c = c->next_sibling)
        if (Widget f = find_named(c, name, menus))
            return f;
    if (!menus)
        return nullptr;
    for (Widget p = root->popup_list; p; p = p->next_popup)
        if (Widget f = find_named(p, name))
            return f;
    // A pulldown is not a child of the cascade button that opens it, so its items are reached only
    // through the button's submenu link.
    if (XmCascadeButtonPart *cb = XmCascadeButtonPartOf(root))
        if (cb->sub_menu_id)
            if (Widget f = find_named(cb->sub_menu_id, name))
                return f;
    return nullptr;
}

// Widget names are message texts, so creation and lookup must resolve the same id to the same
// text. Two ids with equal texts give two widgets of one name, and a search then finds the first.
const char *name_of(uint32_t id)
{
    return qz_msg(id);
}

// --- Numeric text fields -------------------------------------------------------

void numeric_verify_cb(Widget w, XtPointer closure, XtPointer call)
{
    // Runs before an edit takes effect, so the widget still holds the old value. The check gets
    // that value, the new block and the range it replaces, and a false doit makes Motif drop the
    // edit.
    XmTextVerifyCallbackStruct *cb = static_cast<XmTextVerifyCallbackStruct *>(call);
    if (cb == nullptr)
        return;
    char *value = XmTextGetString(w);
    // The inserted block comes with a length and need not end in a zero byte, so it is copied
    // before it is passed on as a C string.
    std::string block = cb->text && cb->text->ptr ? std::string(cb->text->ptr, static_cast<size_t>(cb->text->length))
                                                  : std::string();
    // The closure is no pointer: build packs the WDG_INTEGER, WDG_REAL and sign flags of the
    // record into it. A null block tells the check that the callback brought no text record at
    // all, as opposed to an empty insertion.
    cb->doit = gu_number_check(value ? value : "", cb->text ? block.c_str() : nullptr, cb->startPos, cb->endPos,
                               cb->currInsert, cb->event != nullptr, static_cast<int>(reinterpret_cast<intptr_t>(closure)));
    XtFree(value);
}

// --- Attributes ------------------------------------------------------------------

struct build_ctx {
    wad *w;
    // Set to the new form as soon as a WDG_DIALOG is created, or to the caller's parent when the
    // tree starts lower down. It also receives the default and cancel buttons.
    Widget dialog; // where widget-valued attributes are looked up
    bool failed;
};

// Appends the resources of one (code, value) pair; false for a code outside
// the table or a widget that does not exist yet.
bool attr_args(build_ctx &ctx, const wdg_attr &a, std::vector<Arg> &args)
{
    // Resolves a message id to a widget that already exists. Records are built in tree order, so a
    // widget can be attached only to one that stands earlier in the tree; a later one is not found
    // and fails the whole build.
    auto widget = [&](intptr_t id, Widget *out) {
        *out = find_named(ctx.dialog, name_of(static_cast<uint32_t>(id)), false);
        return WDG_ASSERT(*out != nullptr);
    };
    // One code may append two resources: an attachment needs its kind and its operand, and the
    // kind alone would leave the side without a position or widget.
    auto add = [&](XtResourceId id, XtArgVal value) { args.push_back({id, value}); };
    Widget other = nullptr;
    switch (a.code) {
    // The codes are the table's own numbering, and most values pass through unchanged. Where a
    // value is itself coded, as for alignment, orientation or packing, it is translated to the
    // Motif constant here.
    case 1: add(XmNuserData, a.value); break;
    case 2: add(XmNfractionBase, a.value); break;
    case 3: add(XmNscrollBarDisplayPolicy, a.value == 1 ? 1 : 0); break;
    case 4: add(XmNeditMode, a.value != 0); break;
    case 5: add(XmNcolumns, a.value); break;
    case 6:
        if (a.value == 0)
            add(XmNalignment, XmALIGNMENT_END);
        else if (a.value == 1)
            add(XmNalignment, XmALIGNMENT_BEGINNING);
        else if (a.value == 4)
            add(XmNalignment, XmALIGNMENT_CENTER);
        else
            return WDG_ASSERT(a.value == 0 || a.value == 1 || a.value == 4);
        break;
    case 7:
        if (!WDG_ASSERT(a.value == 5 || a.value == 6))
            return false;
        add(XmNorientation, a.value == 5 ? XmHORIZONTAL : XmVERTICAL);
        break;
    case 8: add(XmNshowValue, a.value != 0); break;
    case 9: add(XmNdecimalPoints, a.value); break;
    case 10: add(XmNmaximum, a.value); break;
    case 11: add(XmNminimum, a.value); break;
    case 12: add(XmNscaleMultiple, a.value); break;
    case 13: add(XmNvalue, a.value); break;
    // Positions count in units of the parent form's fraction base, which code 2 sets. With a base
    // of 10, a value of 5 puts the side in the middle of the form.
    case 14: add(XmNtopAttachment, XmATTACH_POSITION); add(XmNtopPosition, a.value); break;
    case 16: add(XmNbottomAttachment, XmATTACH_POSITION); add(XmNbottomPosition, a.value); break;
    case 18: add(XmNrightAttachment, XmATTACH_POSITION); add(XmNrightPosition, a.value); break;
    case 20: add(XmNleftAttachment, XmATTACH_POSITION); add(XmNleftPosition, a.value); break;
    case 15:
    case 17:
    case 19:
    case 21:
    case 30:
    case 31:
    case 32:
    case 33: {
        if (!widget(a.value, &other))
            return false;
        const bool opposite = a.code >= 30;
        // Codes 15, 17, 19 and 21 attach to the facing side of another widget, and halving the
        // distance from 15 gives the table index: 19 gives (19 - 15) / 2 = 2, the right side.
        const int side = opposite ? a.code - 30 : (a.code - 15) / 2; // 0 top, 1 bottom, 2 right, 3 left
        static const XtResourceId attach[] = {XmNtopAttachment, XmNbottomAttachment, XmNrightAttachment,
                                              XmNleftAttachment};
        static const XtResourceId to[] = {XmNtopWidget, XmNbottomWidget, XmNrightWidget, XmNleftWidget};
        // The opposite codes run top, bottom, left, right, while the tables run top, bottom,
        // right, left. So 32 must map to index 3 and 33 to index 2; a plain subtraction of 30
        // would swap left and right.
        int s = opposite ? (a.code == 30 ? 0 : a.code == 31 ? 1 : a.code == 32 ? 3 : 2) : side;
        add(attach[s], opposite ? XmATTACH_OPPOSITE_WIDGET : XmATTACH_WIDGET);
        add(to[s], reinterpret_cast<XtArgVal>(other));
        break;
    }
    case 22: add(XmNtopAttachment, XmATTACH_FORM); break;
    case 23: add(XmNbottomAttachment, XmATTACH_FORM); break;
    case 24: add(XmNleftAttachment, XmATTACH_FORM); break;
    case 25: add(XmNrightAttachment, XmATTACH_FORM); break;
    case 26: add(XmNtopOffset, a.value); break;
    case 27: add(XmNbottomOffset, a.value); break;
    case 28: add(XmNleftOffset, a.value); break;
    case 29: add(XmNrightOffset, a.value); break;
    case 34: add(XmNhorizontalSpacing, a.value); break;
    case 35: add(XmNverticalSpacing, a.value); break;
    case 36: add(XmNpacking, a.value == 7 ? XmPACK_TIGHT : XmPACK_COLUMN); break;
    case 37: add(XmNvisibleItemCount, a.value); break;
    // Accepted without adding a resource, so a record that carries this code still builds.
    case 38: break;
    case 39: add(XmNnumColumns, a.value); break;
    case 40: add(XmNmarginHeight, a.value); break;
    case 41: add(XmNmarginWidth, a.value); break;
    default:
        massert_report("attribute code in the table (wdg)", __FILE__, __LINE__);
        return false;
    }
    return true;
}

// Reads up to the record with code 0, or up to max records when max is not negative; a null list
// is an empty one. On failure args may already hold the resources of the earlier records, so the
// caller must drop it.
bool attrs_of(build_ctx &ctx, const wdg_attr *list, int max, std::vector<Arg> &args)
{
    for (int i = 0; list && (max < 0 || i < max) && list[i].code != 0; i++)
        if (!attr_args(ctx, list[i], args)) {
            qz_errno = EINVAL;
            return false;
        }
    return true;
}

// Arm callback of push buttons: pressing one makes it the default button of the nearest enclosing
// bulletin board, so Return then repeats the button used last. Forms count, as a Motif form is a
// bulletin board too.
void make_default_cb(Widget button, XtPointer, XtPointer)
{
    for (Widget p = button->parent; p; p = p->parent)
        if (XmBulletinBoardPartOf(p)) {
            XtVaSetValues(p, XmNdefaultButton, (XtArgVal)button, 0);
            return;
        }
}

// Declared ahead because build and build_children call each other, one level of the tree per
// round.
Widget build(build_ctx &ctx, Widget parent, const wdg_desc *d);

// Stops at the first child that fails. The siblings made before it are left to build, which
// destroys their parent and them with it.
bool build_children(build_ctx &ctx, Widget parent, const wdg_desc *children)
{
    for (const wdg_desc *c = children; c && c->type != WDG_END; c++)
        if (build(ctx, parent, c) == nullptr)
            return false;
    return true;
}

// Creates one widget and then its subtree, in a fixed order: creation with the attributes, further
// attributes, children, buttons and callbacks, and managing last. A parent is thus managed only
// when its children are complete. A null return means that qz_errno is set.
Widget build(build_ctx &ctx, Widget parent, const wdg_desc *d)
{
    if (!WDG_ASSERT(d->type >= 1 && d->type <= 16)) {
        qz_errno = EINVAL;
        return nullptr;
    }
    const char *label = name_of(d->label);
    std::vector<Arg> args;
    // The fixed attributes are read to at most five records, so a list that uses all five needs no
    // closing zero code. They are resolved before the widget exists and so cannot refer to the
    // widget itself.
    if (!attrs_of(ctx, d->attrs, 5, args))
        return nullptr;
    XmString label_string = nullptr;
    // These three types show the label text as well as being named by it. For the other types the
    // text serves as a name, and for a dialog also as its title.
    if (d->type == WDG_LABEL || d->type == WDG_PUSH || d->type == WDG_TOGGLE) {
        label_string = qz_xmstring(label);
        args.push_back({XmNlabelString, reinterpret_cast<XtArgVal>(label_string)});
    }
    Widget w = nullptr;
    Widget outer = nullptr; // the scrolled window of scrolled lists and texts
    switch (d->type) {
    case WDG_DIALOG: {
        // A dialog may carry a name of its own, separate from its title; without one the title
        // text names it like any other widget.
        const char *name = d->name ? d->name : label;
        XmString title = qz_xmstring(label);
        args.push_back({XmNdialogStyle, 2});
        // With automatic unmanaging off, pressing a button does not close the dialog by itself; a
        // callback has to do so. Closing its window from the frame destroys it instead of hiding
        // it.
        args.push_back({XmNautoUnmanage, 0});
        args.push_back({XmNresizePolicy, 0});
        args.push_back({XmNdialogTitle, reinterpret_cast<XtArgVal>(title)});
        args.push_back({XmNdeleteResponse, XmDESTROY});
        w = XmCreateFormDialog(parent, name, args.data(), static_cast<Cardinal>(args.size()));
        XmStringFree(title);
        if (w) {
            XtAddCallback(w, XmNhelpCallback, ui_help_cb, ctx.w);
            // Must happen before the children are built, since their attachments and their default
            // and cancel buttons refer to this widget.
            ctx.dialog = w;
        }
        break;
    }
    case WDG_LABEL:
        // A frame's title is one at creation: the frame takes one work area.
        if (d->flags & WDG_FRAME_TITLE)
            args.push_back({XmNchildType, XmFRAME_TITLE_CHILD});
        w = XtCreateWidget(label, xmLabelWidgetClass, parent, args.data(), static_cast<Cardinal>(args.size()));
        break;
    case WDG_TEXT:
        w = XmCreateText(parent, label, args.data(), static_cast<Cardinal>(args.size()));
        break;
    case WDG_TEXT_FIELD:
        args.push_back({XmNmaxLength, 256});
        if (ctx.w && ctx.w->top->font_list)
            args.push_back({XmNfontList, reinterpret_cast<XtArgVal>(ctx.w->top->font_list)});
        w = XmCreateTextField(parent, label, args.data(), static_cast<Cardinal>(args.size()));
        // The flags decide on number checking: either WDG_INTEGER or WDG_REAL switches it on,
        // while a sign flag alone adds no callback. The limits travel in the closure, so no memory
        // has to be kept for them.
        if (w && (d->flags & (WDG_INTEGER | WDG_REAL)))
            XtAddCallback(w, XmNmodifyVerifyCallback, numeric_verify_cb,
                          reinterpret_cast<XtPointer>(static_cast<intptr_t>(
                              d->flags & (WDG_INTEGER | WDG_REAL | WDG_NO_NEGATIVE | WDG_NO_POSITIVE))));
        break;
    case WDG_LIST: w = XmCreateList(parent, label, args.data(), static_cast<Cardinal>(args.size())); break;
    case WDG_PUSH: w = XmCreatePushButton(parent, label, args.data(), static_cast<Cardinal>(args.size())); break;
    case WDG_TOGGLE: w = XmCreateToggleButton(parent, label, args.data(), static_cast<Cardinal>(args.size())); break;
    case WDG_FRAME: w = XmCreateFrame(parent, label, args.data(), static_cast<Cardinal>(args.size())); break;
    case WDG_SEPARATOR: w = XmCreateSeparator(parent, label, args.data(), static_cast<Cardinal>(args.size())); break;
    case WDG_RADIO: w = XmCreateRadioBox(parent, label, args.data(), static_cast<Cardinal>(args.size())); break;
    case WDG_ROW_COLUMN: w = XmCreateRowColumn(parent, label, args.data(), static_cast<Cardinal>(args.size())); break;
    case WDG_SCALE: w = XmCreateScale(parent, label, args.data(), static_cast<Cardinal>(args.size())); break;
    case WDG_SCROLLED_LIST:
    case WDG_SCROLLED_TEXT:
        if (d->type == WDG_SCROLLED_TEXT)
            args.push_back({XmNeditMode, XmMULTI_LINE_EDIT});
        w = d->type == WDG_SCROLLED_LIST
                ? XmCreateScrolledList(parent, label, nullptr, 0)
                : XmCreateScrolledText(parent, label, nullptr, 0);
        if (w) {
            // Motif returns the inner list or text, whose parent is the scrolled window. That
            // window is the one the form lays out, and the one to destroy if a later step fails.
            outer = w->parent;
            // Attachments and sizes go to the scrolled window, the rest to
            // the list or text.
            XtSetValues(outer, args.data(), static_cast<Cardinal>(args.size()));
            if (d->type == WDG_SCROLLED_TEXT)
                XtVaSetValues(w, XmNeditMode, (XtArgVal)XmMULTI_LINE_EDIT, 0);
        }
        break;
    case WDG_OPTION_MENU: {
        menu_item *items = nullptr;
        // For an option menu the further attributes carry the menu items: the value is a pointer
        // to them and the code matters only as a non-zero mark. With several records the last one
        // counts.
        for (const wdg_attr *a = d->more_attrs; a && a->code; a++)
            items = reinterpret_cast<menu_item *>(a->value);
        if (!WDG_ASSERT(items != nullptr)) {
            qz_errno = EINVAL;
            break;
        }
        w = menu_build(items, parent, MENU_OPTION, ctx.w);
        // menu_build takes no resources, so attachments and offsets are set once the menu exists.
        if (w && !args.empty())
            XtSetValues(w, args.data(), static_cast<Cardinal>(args.size()));
        break;
    }
    case WDG_FORM: w = XmCreateForm(parent, label, args.data(), static_cast<Cardinal>(args.size())); break;
    default: break;
    }
    // Creation has copied the compound string into the widget, so this one is released on every
    // path, before the test for failure.
    XmStringFree(label_string);
    if (w == nullptr) {
        // An error set on the way, such as EINVAL for an option menu without items, is kept. Only
        // a creation that failed without giving a reason is put down to memory.
        if (qz_errno == 0)
            qz_errno = ENOMEM;
        return nullptr;
    }
    // These go to the inner widget, not the scrolled window, and run to the zero code without a
    // limit. Option menus are left out because their records hold menu items, which would be
    // misread as attributes.
    if (d->type != WDG_OPTION_MENU && d->more_attrs) {
        std::vector<Arg> more;
        if (!attrs_of(ctx, d->more_attrs, -1, more)) {
            XtDestroyWidget(outer ? outer : w);
            return nullptr;
        }
        if (!more.empty())
            XtSetValues(w, more.data(), static_cast<Cardinal>(more.size()));
    }
    if (!build_children(ctx, w, d->children)) {
        XtDestroyWidget(outer ? outer : w);
        return nullptr;
    }
    // With several pushes flagged as default, the one built last stays the default, until arming
    // another button moves it.
    if (d->type == WDG_PUSH && (d->flags & WDG_DEFAULT))
        if (ctx.dialog)
            XtVaSetValues(ctx.dialog, XmNdefaultButton, (XtArgVal)w, 0);
    // The push labelled Cancel is the dialog's cancel button: Esc presses it.
    if (d->type == WDG_PUSH && d->label == WDG_CANCEL_LABEL && ctx.dialog)
        XtVaSetValues(ctx.dialog, XmNcancelButton, (XtArgVal)w, 0);
    // The one callback of a record goes to the event natural to its type, with the wad as closure.
    // Lists and radio boxes take none from the record. On a numeric text field it joins the number
    // check on the same callback list.
    if (d->callback) {
        switch (d->type) {
        case WDG_TEXT:
        case WDG_TEXT_FIELD: XtAddCallback(w, XmNmodifyVerifyCallback, d->callback, ctx.w); break;
        case WDG_PUSH: XtAddCallback(w, XmNactivateCallback, d->callback, ctx.w); break;
        case WDG_TOGGLE:
        case WDG_SCALE: XtAddCallback(w, XmNvalueChangedCallback, d->callback, ctx.w); break;
        case WDG_LIST:
        case WDG_SCROLLED_LIST:
        case WDG_RADIO: break;
        default: XtAddCallback(w, XmNactivateCallback, d->callback, ctx.w); break;
        }
    }
    if (d->type == WDG_PUSH && !(d->flags & WDG_NO_ARM_DEFAULT))
        XtAddCallback(w, XmNarmCallback, make_default_cb, nullptr);
    // A dialog is returned unmanaged, because managing the child of a dialog shell pops it up. The
    // caller can fill it first and then manage it.
    if (d->type != WDG_DIALOG && d->type != WDG_FORM)
        XtManageChild(w);
    if (d->type == WDG_FORM)
        XtManageChild(w);
    return w;
}

} // namespace

Widget wdg_build(wad *w, Widget parent, const wdg_desc *desc)
{
    // Cleared first, because build treats zero as "no reason given yet"; a value left from an
    // earlier call would otherwise be reported as the cause.
    qz_errno = 0;
    build_ctx ctx = {w, nullptr, false};
    if (desc == nullptr || !WDG_ASSERT(desc->type != WDG_END)) {
        qz_errno = EINVAL;
        return nullptr;
    }
    // A tree without a dialog at its root is added to an existing parent, and its attachments may
    // name widgets that are already below that parent. Default and cancel buttons are set on the
    // parent as well.
    if (desc->type != WDG_DIALOG)
        ctx.dialog = parent;
    Widget root = build(ctx, parent, desc);
    if (root == nullptr && ctx.dialog && desc->type == WDG_DIALOG)
        XtDestroyWidget(ctx.dialog);
    return root;
}

// ---------------------------------------------------------------------------
// Selection dialogs

namespace {

// Default cancel action: climbs from the button to the widget whose parent is a dialog shell and
// destroys that one, so it works at whatever depth the button sits.
void destroy_dialog_cb(Widget widget, XtPointer, XtPointer)
{
    for (Widget p = widget; p; p = p->parent)
        if (p->parent && XtIsSubclass(p->parent, xmDialogShellWidgetClass)) {
            XtDestroyWidget(p);
            return;
        }
}

// Motif copies the string into the resource, so it is freed straight away.
void set_label(Widget w, XtResourceId id, uint32_t msg)
{
    XmString s = qz_xmstring(qz_msg(msg));
    XtVaSetValues(w, id, (XtArgVal)s, 0);
    XmStringFree(s);
}

} // namespace

Widget select_child(Widget dialog, int code)
{
    return dialog ? XmSelectionBoxGetChild(dialog, code) : nullptr;
}

// Motif counts list positions from 1, callers count items from 0: position 3 gives 2. Without a
// selection the result is -1, and of several selected items only the first is reported.
int select_chosen(Widget dialog)
{
    Widget list = select_child(dialog, SELECT_LIST);
    int *positions = nullptr, count = 0;
    if (list == nullptr || !XmListGetSelectedPos(list, &positions, &count) || count == 0)
        return -1;
    int first = positions[0] - 1;
    XtFree(positions);
    return first;
}

// The caller gets a managed dialog, or null with nothing left behind. The wad is the closure of
// the help and button callbacks and of the fill, so it must outlive the dialog.
Widget select_dialog(const select_desc *desc, wad *w, Widget)
{
    qz_errno = 0;
    std::vector<Arg> args = {{XmNautoUnmanage, 0}, {XmNdeleteResponse, XmDESTROY}};
    if (!(desc->flags & SELECT_NO_STYLE))
        args.push_back({XmNdialogStyle, 2});
    Widget dialog = (desc->flags & SELECT_MULTIPLE)
                        ? XmCreateMultiSelectionDialog(w->owner, desc->name, args.data(),
                                                       static_cast<Cardinal>(args.size()))
                        : XmCreateSelectionDialog(w->owner, desc->name, args.data(), static_cast<Cardinal>(args.size()));
    if (dialog == nullptr) {
        qz_errno = ENOMEM;
        return nullptr;
    }
    set_label(dialog, XmNhelpLabelString, 0x2900002f);
    XtAddCallback(dialog, XmNhelpCallback, ui_help_cb, w);
    XtRealizeWidget(dialog->parent);
    set_label(dialog, XmNlistLabelString, desc->title);
    set_label(dialog, XmNdialogTitle, desc->title);
    Widget list = select_child(dialog, SELECT_LIST);
    if (list)
        XtVaSetValues(list, XmNselectionPolicy,
                      (XtArgVal)((desc->flags & SELECT_MULTIPLE) ? XmMULTIPLE_SELECT : XmBROWSE_SELECT), 0);
    // The selection box brings a text field and its label along; unless the description asks for
    // them they are hidden, not destroyed, and stay reachable through select_child.
    if (!(desc->flags & SELECT_TEXT)) {
        if (Widget t = select_child(dialog, SELECT_TEXT_FIELD))
            XtUnmanageChild(t);
        if (Widget l = select_child(dialog, SELECT_TEXT_LABEL))
            XtUnmanageChild(l);
    }
    Widget ok = select_child(dialog, SELECT_OK);
    // The callbacks are added to the button itself, not to the selection box, so the widget they
    // receive is the button and its parent is the dialog. target_ok_cb relies on this.
    set_label(dialog, XmNokLabelString, desc->ok_label ? desc->ok_label : 0x29000055);
    if (ok && desc->ok)
        XtAddCallback(ok, XmNactivateCallback, desc->ok, w);
    Widget cancel = select_child(dialog, SELECT_CANCEL);
    // A zero label removes the button. With a label but no callback the button still works: it
    // destroys the dialog.
    if (desc->cancel_label == 0) {
        if (cancel)
            XtUnmanageChild(cancel);
    } else {
        set_label(dialog, XmNcancelLabelString, desc->cancel_label);
        if (cancel)
            XtAddCallback(cancel, XmNactivateCallback, desc->cancel ? desc->cancel : destroy_dialog_cb, w);
    }
    Widget apply = select_child(dialog, SELECT_APPLY);
    if (desc->apply_label == 0) {
        if (apply)
            XtUnmanageChild(apply);
    } else {
        set_label(dialog, XmNapplyLabelString, desc->apply_label);
        if (apply && desc->apply)
            XtAddCallback(apply, XmNactivateCallback, desc->apply, w);
    }
    // Checked before the fill, which therefore gets a list that exists.
    if (list == nullptr || ok == nullptr) {
        XtDestroyWidget(dialog);
        qz_errno = ENOMEM;
        return nullptr;
    }
    // A fill that returns zero calls the dialog off. The error code is left as the fill set it, so
    // a fill that wants a reason shown has to set one.
    if (desc->fill && !desc->fill(w, list, desc->value)) {
        XtDestroyWidget(dialog);
        return nullptr;
    }
    int *positions = nullptr, count = 0;
    // Runs after the fill so that a selection made there is kept. Otherwise the first item is
    // selected without notifying callbacks and scrolled to the top, so OK has something to act on;
    // an empty list stays without a selection.
    if (!XmListGetSelectedPos(list, &positions, &count) || count == 0) {
        if (XmListPartOf(list) && XmListPartOf(list)->item_count > 0) {
            XmListSelectPos(list, 1, 0);
            XmListSetPos(list, 1);
        }
    }
    XtFree(positions);
    XtVaSetValues(dialog, XmNdefaultButton, (XtArgVal)ok, 0);
    XtManageChild(dialog);
    qz_hook_dialog(dialog, desc->name);
    return dialog;
}

// Chooses by program what a user would choose by hand: selects the item whose text matches exactly
// and then runs the OK callbacks. Returns 0 and presses nothing if the text is not in the list.
int qz_hook_select(Widget dialog, const char *item)
{
    Widget list = select_child(dialog, SELECT_LIST);
    XmListPart *lp = list ? XmListPartOf(list) : nullptr;
    if (lp == nullptr)
        return 0;
    for (int i = 0; i < lp->item_count; i++) {
        const char *text = XmStringGetTextStatic(lp->items[i]);
        if (text && std::strcmp(text, item) == 0) {
            XmListSelectPos(list, i + 1, 0);
            Widget ok = select_child(dialog, SELECT_OK);
            XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
            // The callback may destroy the dialog, as target_ok_cb does, so neither the dialog nor
            // its list is touched afterwards.
            XtCallCallbacks(ok, XmNactivateCallback, &cb);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Setting and reading by name

namespace {

Widget find_pattern(Widget root, const char *name)
{
    char pattern[128];
    // The star lets the name match at any depth. Xt reads dots and stars inside a message text as
    // path separators, and a name over 126 characters is cut to fit; the fallback compares the
    // whole name literally and also covers root itself and menu items.
    std::snprintf(pattern, sizeof pattern, "*%s", name);
    Widget w = XtNameToWidget(root, pattern);
    return w ? w : find_named(root, name);
}

// The widget's class decides what value means: a truth value for a toggle, a C string for texts,
// lists and labels, a number for a scale, a message id for an option menu.
int set_one(Widget target, intptr_t value)
{
    // The order of the tests matters: in Motif a toggle is also a label, so testing for a label
    // first would change its text instead of its state.
    if (XmToggleButtonPartOf(target)) {
        XmToggleButtonSetState(target, value != 0, 0);
    } else if (XmTextFieldPartOf(target) || XmTextPartOf(target)) {
        XmTextSetString(target, reinterpret_cast<const char *>(value));
    } else if (XtIsSubclass(target, xmScaleWidgetClass)) {
        XmScaleSetValue(target, static_cast<int>(value));
    } else if (XmListPartOf(target)) {
        // Zero empties the list, a string is appended at its end. Filling a list anew thus takes
        // one call with zero and then one per line.
        if (value == 0) {
            XmListDeleteAllItems(target);
        } else {
            XmString s = qz_xmstring(reinterpret_cast<const char *>(value));
            XmListAddItem(target, s, 0);
            XmStringFree(s);
        }
    } else if (XmLabelPartOf(target) && !XmCascadeButtonPartOf(target)) {
        XmString s = value ? qz_xmstring(reinterpret_cast<const char *>(value)) : nullptr;
        XtVaSetValues(target, XmNlabelString, (XtArgVal)s, 0);
        XmStringFree(s);
    } else if (XmRowColumnPart *rc = XmRowColumnPartOf(target)) {
        (void)rc;
        // The value is the message id of the menu item to show. The item is looked up by its text
        // in the pulldown, and an unknown one leaves the menu as it was.
        Widget sub = nullptr;
        XtVaGetValues(target, XmNsubMenuId, &sub, 0);
        Widget choice = sub ? find_named(sub, qz_msg(static_cast<uint32_t>(value))) : nullptr;
        if (choice == nullptr)
            return 0;
        XtVaSetValues(target, XmNmenuHistory, (XtArgVal)choice, 0);
    } else {
        qz_errno = EINVAL;
        return 0;
    }
    return 1;
}

// The caller's location must fit the widget: an int for a toggle or scale, a char pointer for
// texts, a Widget for an option menu. The text is a fresh copy that the caller releases with
// XtFree.
int get_one(Widget target, void *out)
{
    if (XmToggleButtonPartOf(target)) {
        *static_cast<int *>(out) = XmToggleButtonGetState(target) ? 1 : 0;
    } else if (XmTextFieldPartOf(target) || XmTextPartOf(target)) {
        *static_cast<char **>(out) = XmTextGetString(target);
    } else if (XtIsSubclass(target, xmScaleWidgetClass)) {
        XmScaleGetValue(target, static_cast<int *>(out));
    } else if (XmRowColumnPartOf(target)) {
        Widget choice = nullptr;
        XtVaGetValues(target, XmNmenuHistory, &choice, 0);
        *static_cast<Widget *>(out) = choice;
    } else {
        qz_errno = EINVAL;
        return 0;
    }
    return 1;
}

} // namespace

// Takes pairs of message id and value, ended by a zero id. Each value is read as a pointer-sized
// integer, so callers must pass one of that width; a plain int would be misread where pointers are
// wider.
int dlg_set(Widget widget, ...)
{
    va_list ap;
    va_start(ap, widget);
    int ok = 1;
    for (;;) {
        uint32_t id = va_arg(ap, uint32_t);
        if (id == 0)
            break;
        intptr_t value = va_arg(ap, intptr_t);
        Widget target = find_pattern(widget, qz_msg(id));
        if (target == nullptr) {
            qz_errno = ENOENT;
            ok = 0;
            // The value has already been taken from the arguments, so the next pair can be read.
            // One missing widget makes the result 0 but does not stop the others from being set.
            continue;
        }
        ok = set_one(target, value) && ok;
    }
    va_end(ap);
    return ok;
}

// As dlg_set, with the widget names given directly. The list ends with a null pointer, which must
// be passed as a pointer, not as a bare 0.
int dlg_set_named(Widget widget, ...)
{
    va_list ap;
    va_start(ap, widget);
    int ok = 1;
    for (;;) {
        const char *name = va_arg(ap, const char *);
        if (name == nullptr)
            break;
        intptr_t value = va_arg(ap, intptr_t);
        Widget target = find_pattern(widget, name);
        if (target == nullptr) {
            qz_errno = ENOENT;
            ok = 0;
            continue;
        }
        ok = set_one(target, value) && ok;
    }
    va_end(ap);
    return ok;
}

// Takes pairs of message id and location, ended by a zero id. A list is the exception: its id
// stands alone, without a location.
int dlg_get(Widget widget, ...)
{
    va_list ap;
    va_start(ap, widget);
    int ok = 1;
    for (;;) {
        uint32_t id = va_arg(ap, uint32_t);
        if (id == 0)
            break;
        Widget target = find_pattern(widget, qz_msg(id));
        if (target == nullptr) {
            qz_errno = ENOENT;
            ok = 0;
            // Whether a location follows the id depends on the widget's class, so without the
            // widget the rest of the arguments cannot be read. Unlike dlg_set, the walk ends here
            // and later locations stay untouched.
            break;
        }
        if (XmListPartOf(target))
            continue; // a list takes no location
        void *out = va_arg(ap, void *);
        ok = get_one(target, out) && ok;
    }
    va_end(ap);
    return ok;
}

// Makes a compound string of a message, optionally changed first. The transform returns memory
// from malloc, freed here, or null to keep the text as it is.
XmString msg_xmstring(uint32_t id, XmString *slot, char *(*transform)(const char *))
{
    const char *text = qz_msg(id);
    char *changed = transform ? transform(text) : nullptr;
    XmString s = qz_xmstring(changed ? changed : text);
    free(changed);
    // With a slot, the slot owns the string and its former one is freed, so it must hold null or a
    // valid string on entry. The returned pointer is then the same string and must not be freed
    // separately; without a slot the caller owns it.
    if (slot) {
        XmStringFree(*slot);
        *slot = s;
    }
    return s;
}

Widget dlg_find(Widget widget, uint32_t id)
{
    return find_named(widget, qz_msg(id));
}

// Takes the location first and the message id second, so a null location ends the list. The search
// goes on after a miss: each slot gets its widget or null, and the result tells whether all were
// found.
int dlg_find_many(Widget widget, ...)
{
    va_list ap;
    va_start(ap, widget);
    int found = 1;
    for (;;) {
        Widget *slot = va_arg(ap, Widget *);
        if (slot == nullptr)
            break;
        uint32_t id = va_arg(ap, uint32_t);
        *slot = dlg_find(widget, id);
        found = found && *slot != nullptr;
    }
    va_end(ap);
    return found;
}

namespace {

void set_sensitive(Widget target, bool on)
{
    if (target == nullptr)
        return;
    XtSetSensitive(target, on);
    // A scrolled list or text is only the inner part. The window around it and its scroll bars are
    // switched along, or they would still look and act enabled.
    Widget sw = target->parent;
    if (sw && XmScrolledWindowPartOf(sw)) {
        XtSetSensitive(sw, on);
        XmScrolledWindowPart *p = XmScrolledWindowPartOf(sw);
        if (p->vertical_scroll_bar)
            XtSetSensitive(p->vertical_scroll_bar, on);
        if (p->horizontal_scroll_bar)
            XtSetSensitive(p->horizontal_scroll_bar, on);
    }
}

// Showing or hiding must act on the scrolled window where there is one; hiding only the inner list
// would leave an empty frame with its bars. Null passes through for a name that was not found.
Widget outer_of(Widget target)
{
    return target && target->parent && XmScrolledWindowPartOf(target->parent) ? target->parent : target;
}

} // namespace

void dlg_enable(Widget widget, uint32_t id)
{
    set_sensitive(dlg_find(widget, id), true);
}
void dlg_disable(Widget widget, uint32_t id)
{
    set_sensitive(dlg_find(widget, id), false);
}
void dlg_show(Widget widget, uint32_t id)
{
    if (Widget t = outer_of(dlg_find(widget, id)))
        XtManageChild(t);
}
void dlg_hide(Widget widget, uint32_t id)
{
    if (Widget t = outer_of(dlg_find(widget, id)))
        XtUnmanageChild(t);
}
void dlg_focus(Widget widget)
{
    XmProcessTraversal(widget, 0);
}
void dlg_destroy(Widget widget)
{
    XtDestroyWidget(widget);
}

// ---------------------------------------------------------------------------
// Field and split lists

namespace {

// exclude is a mask over the field's flags, and one shared bit is enough to reject the field. A
// field without attributes is rejected too.
bool field_passes(const qzt *root, int32_t f, int exclude)
{
    const qz_attr *a = qz_tree_attr(root, f);
    if (a == nullptr || (qz_attr_int(a, QZ_ATTR_FLAGS) & exclude) != 0)
        return false;
    if (exclude & 0x40) {
        const qzi *info = qz_node_info(root);
        const bool target = info && qz_info_int(info, QZ_INFO_TARGET) == f;
        // The selection attribute: the target's own kind for the target,
        // the predictor kind for the others.
        if (target ? qz_attr_int(a, QZ_ATTR_CURRENT_MAP) == 0 && qz_attr_int(a, QZ_ATTR_PRED_TYPE) == 0 && false : qz_attr_int(a, QZ_ATTR_PRED_TYPE) == 0)
            return false;
    }
    return true;
}

} // namespace

// Returns the number of fields that pass and adds their names to the list; with a null list it
// only counts. Without a tree or data the result is 0.
int field_list_fill(wad *w, Widget list, int exclude)
{
    if (w->root == nullptr)
        return 0;
    const qzd *data = qz_tree_data(w->root);
    int n = 0;
    for (int32_t f = 0; data && f < qz_dataset_nf(data); f++) {
        // Bit 0x10 is added for the caller here but not in field_list_index. Turning a list
        // position back into a field therefore needs the same mask with 0x10 included, or the two
        // count different fields.
        if (!field_passes(w->root, f, exclude | 0x10))
            continue;
        if (list) {
            XmString s = qz_xmstring(qz_field_name(w->root, f));
            XmListAddItem(list, s, 0);
            XmStringFree(s);
        }
        n++;
    }
    return n;
}

// The inverse of field_list_fill: turns the n-th listed item, counted from 0, into its field
// number, or -1 if there is none.
int field_list_index(wad *w, int n, int exclude)
{
    if (w->root == nullptr || n < 0)
        return -1;
    const qzd *data = qz_tree_data(w->root);
    // n goes down only for fields that pass. If fields 1, 3 and 4 pass and n is 1, field 1 lowers
    // it to 0 and field 3 is returned.
    for (int32_t f = 0; data && f < qz_dataset_nf(data); f++)
        if (field_passes(w->root, f, exclude) && n-- == 0)
            return f;
    return -1;
}

// Lists the splits of the current node, appending to what the list holds, so a refill has to empty
// it first. The result counts the tests that could be read, not the lines added.
int split_list_fill(wad *w, Widget list)
{
    qzt *node = w->node;
    if (node == nullptr)
        return 0;
    const qzi *info = qz_node_info(node);
    std::vector<std::pair<std::string, std::string>> splits;
    for (int32_t k = 0; k < qz_node_nsplits(node); k++) {
        qz_split_test test;
        if (!qz_node_split_test(node, k, &test))
            continue;
        const qz_split_test *s = &test;
        // Only a test's p-value turns into a percentage; a reduction (kinds 2
        // and 3) is one already.
        const bool percent = info && (qz_info_flags(info) & 0x80) && (s->stat_kind == 0 || s->stat_kind == 1);
        // The test refers to its predictor by number, and the name comes from the root of the
        // tree. Without node info the p-value is formatted with 0 decimals.
        splits.emplace_back(qz_field_name(w->root, s->predictor),
                            ui_split_statistic(s->pvalue, info ? qz_info_int(info, QZ_INFO_DEC_PVALUE) : 0, percent));
    }
    for (const std::string &line : ui_split_lines(splits)) {
        XmString s = qz_xmstring(line.c_str());
        XmListAddItem(list, s, 0);
        XmStringFree(s);
    }
    return static_cast<int>(splits.size());
}

// ---------------------------------------------------------------------------
// Target dialog "changeDV"

namespace {

// Shared by the fill and the OK callback, which must skip the same fields. It includes 0x10, which
// field_list_fill adds anyway, and not 0x40, so the predictor kind of a field plays no part.
const int target_exclude = 0x91;

int target_fill(wad *w, Widget list, intptr_t)
{
    field_list_fill(w, list, target_exclude);
    // Reports success even when no field was listed, so the dialog still opens, with an empty
    // list.
    return 1;
}

void target_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = button->parent;
    // The choice has to be read while the list still exists, that is before the dialog is
    // destroyed below.
    int chosen = select_chosen(dialog);
    int f = chosen >= 0 ? field_list_index(w, chosen, target_exclude | 0x10) : -1;
    // Refused while the wad is busy: the dialog stays open and keeps its selection, so OK can be
    // pressed again later.
    if (wad_refuse_busy(w))
        return;
    XtDestroyWidget(dialog);
    // Without a tree or a valid choice, OK merely closes the dialog and the tree is left alone.
    if (w->root == nullptr || f < 0)
        return;
    // Drawing is off while the tree changes, so the renderer does not draw a half-changed one. No
    // path may return between here and the matching call below, or drawing would stay off.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    qz_inst_clear_errors(w->inst);
    wad_set_state(w, WAD_BUSY);
    wad_set_current(w, w->root, 0);
    qz_tree_set_target(w->root, f);
    // Categories are loaded for the field that has just become the target, hence after the target
    // is set.
    qz_data_load_categories(w->root, f);
    wad_close_viewer(w, nullptr);
    qz_tree_set_modified(w->root);
    wad_set_state(w, 0);
    wad_tell_left_out(w);
    if (w->renderer)
        trend_enable_drawing(w->renderer, 1);
    wad_redraw(w);
}

const select_desc target_desc = {0x08000001, "changeDV", 0x29000055, target_ok_cb, 0x29000006, nullptr, target_fill, 0, 0,
                                 0, nullptr};

} // namespace

// Needs w->owner, which is the parent of the dialog and of the failure box alike.
void wad_target_dialog(wad *w)
{
    Widget dialog = select_dialog(&target_desc, w, w->owner);
    if (dialog == nullptr) {
        qz_failure_box(w->owner, 0x08000001);
        return;
    }
    XtPopup(dialog->parent, 0);
}

// --- First place of a new window -------------------------------------------------------

namespace {

// Where a top-level window with a client area of width x height goes:
// inside the screen and beside the window of opener; its client area's
// place and size. The frame is the one of window when it is made (its
// menu bar counts: it stands above the client area), else a plain one.
ui_rect placed_client(Widget opener, int width, int height, HWND window, bool centred = false)
{
    // The frame a top-level window adds around its client area.
    RECT frame = {0, 0, 0, 0};
    // Adjusting an empty rectangle yields the bare frame: left and top come out negative, right
    // and bottom positive.
    if (window)
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), GetMenu(window) != nullptr,
                           static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    else
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    ui_rect at;
    // The opener may be a widget deep inside a window; what counts for the placing is the
    // rectangle of its top-level window, frame included.
    HWND owner = opener ? GetAncestor(XtWidgetHwnd(opener), GA_ROOT) : nullptr;
    RECT r;
    if (owner && GetWindowRect(owner, &r))
        at = {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
              static_cast<int>(r.bottom - r.top)};
    const int fw = static_cast<int>(frame.right - frame.left), fh = static_cast<int>(frame.bottom - frame.top);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The placing works on outer sizes, the result is the client area again. With a frame of -8,
    // -31, 8, 8, a client of 400 x 300 asks for 416 x 339; placed at 100, 50, its client area
    // starts at 108, 81, since subtracting the negative edges adds them.
    const ui_rect place = centred ? ui_center_window(width + fw, height + fh, at, sw, sh)
                                  : ui_place_window(width + fw, height + fh, at, sw, sh);
    return {place.x - static_cast<int>(frame.left), place.y - static_cast<int>(frame.top), place.width - fw,
            place.height - fh};
}

} // namespace

void wdg_popup_placed(Widget shell, Widget opener, int width, int height)
{
    if (shell == nullptr)
        return;
    // A window that exists already keeps the place and size the user gave it and is only popped
    // up.
    if (shell->realized) {
        XtPopup(shell, 0);
        return;
    }
    // There is no window yet to take a frame from, so the first place is reckoned with a plain
    // frame and corrected after the popup.
    ui_rect c = placed_client(opener, width, height, nullptr);
    XtVaSetValues(shell, XtNx, (XtArgVal)c.x, XtNy, (XtArgVal)c.y, XtNwidth, (XtArgVal)c.width, XtNheight,
                  (XtArgVal)c.height, 0);
    XtPopup(shell, 0);
    // Realizing sizes the shell to what its content asked for so far: the
    // place and size are given again, for the frame the window now has.
    c = placed_client(opener, width, height, XtWidgetHwnd(shell));
    XtConfigureWidget(shell, c.x, c.y, c.width, c.height, shell->border_width);
}

// For a shell whose window exists but was not placed by wdg_popup_placed. An unrealized shell is
// left alone, as it has no window whose frame could be measured.
void wdg_place_realized(Widget shell, Widget opener, int width, int height)
{
    if (shell == nullptr || !shell->realized)
        return;
    const ui_rect c = placed_client(opener, width, height, XtWidgetHwnd(shell));
    XtConfigureWidget(shell, c.x, c.y, c.width, c.height, shell->border_width);
}

// As wdg_place_realized, but centred by ui_center_window instead of set beside the other window.
void wdg_center_realized(Widget shell, Widget parent, int width, int height)
{
    if (shell == nullptr || !shell->realized)
        return;
    const ui_rect c = placed_client(parent, width, height, XtWidgetHwnd(shell), true);
    XtConfigureWidget(shell, c.x, c.y, c.width, c.height, shell->border_width);
}
