// dialogs: the tree window's engine dialogs: the "working" dialog that the
// engine's progress requests open (with Cancel and Pause), the "log" of
// engine messages, and the file name asked for when a changed temporary
// tree is saved before it closes.
#include "mswqz.h"

#include "diag.h"
#include "qz_import.h"
#include "qz_inst.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Answers the engine's progress requests, shows engine messages in a log window and asks for the
// name of a file to save. wad_request_cb finds the window of the engine instance, opens or closes
// the working dialog by request code and lets serve handle events before the engine goes on. The
// buttons set cancel and paused in the window, and serve acts on them. Both dialogs clear the
// window's pointers in a destroy callback, so a null pointer means the dialog must be built anew.
// qz_ask_file_name returns a Unix path.
extern "C" char *CDECL wine_get_unix_file_name(LPCWSTR dos);

namespace {

// The instance's user data is the tree window, or null, which wad_request_cb tests for.
wad *window_of(int inst)
{
    return static_cast<wad *>(qz_inst_user_data(inst));
}

// left and right are positions in the form's fraction base, which is 20 for the working dialog and
// 5 for the log: 1 to 5 there runs from 5% to 25% of the width. The button is tied to the bottom
// edge; a caller that wants a top attachment adds it.
Widget button(Widget form, const char *name, uint32_t label, int left, int right)
{
    XmString s = qz_xmstring(qz_msg(label));
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, form, XmNlabelString, (XtArgVal)s,
                                       XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, (XtArgVal)8,
                                       XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, (XtArgVal)left,
                                       XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, (XtArgVal)right, 0);
    XmStringFree(s);
    return b;
}

void set_label(Widget w, uint32_t id)
{
    XmString s = qz_xmstring(qz_msg(id));
    XtVaSetValues(w, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
}

// Searches direct children only. A null parent gives null, so a dialog that is already gone needs
// no test by the caller.
Widget child(Widget parent, const char *name)
{
    for (Widget c = parent ? parent->first_child : nullptr; c; c = c->next_sibling)
        if (std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

// Leaves the working dialog open and brings up the progress list beside it.
void working_ok_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    w->working_shown = 1;
    if (w->progress_list)
        XtPopup(w->progress_list, 0);
}

// wad_request_cb returns 0 whether or not the user cancelled, so the flag is what carries the
// cancel onward.
void working_cancel_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    w->cancel = 1;
    if (w->working_dialog)
        XtDestroyWidget(w->working_dialog);
}

// Just flips the flag and the two labels; the waiting itself happens in serve, which reads the
// flag on its next turn.
void working_pause_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    w->paused = !w->paused;
    if (w->pause_button)
        set_label(w->pause_button, w->paused ? 0x2900000b : 0x29000065);
    if (Widget text = child(w->working_dialog, "message"))
        set_label(text, w->paused ? 0x2900003e : 0x2900003c);
}

// Clearing working_dialog also ends a pause, because serve waits only while the dialog exists.
void working_destroy_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    w->working_dialog = nullptr;
    w->pause_button = nullptr;
}

void make_working_dialog(wad *w)
{
    if (w->working_dialog)
        return;
    XmString title = qz_xmstring(qz_msg(0x2900003d));
    // Without XmNautoUnmanage off, Motif would take the dialog down at any button press, Pause
    // included. Closing the window destroys the dialog, and working_destroy_cb then clears the
    // pointers.
    Arg args[] = {{XmNdialogTitle, reinterpret_cast<XtArgVal>(title)},
                  {XmNdialogStyle, 1},
                  {XmNautoUnmanage, 0},
                  {XmNdeleteResponse, XmDESTROY},
                  {XmNfractionBase, 20}};
    Widget dialog = XmCreateFormDialog(w->owner, "working", args, XtNumber(args));
    XmStringFree(title);
    if (dialog == nullptr)
        return;
    XmString text = qz_xmstring(qz_msg(0x2900003c));
    Widget message = XtVaCreateManagedWidget("message", xmLabelWidgetClass, dialog, XmNlabelString, (XtArgVal)text,
                                             XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, (XtArgVal)12,
                                             XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, (XtArgVal)12,
                                             XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, (XtArgVal)12, 0);
    XmStringFree(text);
    Widget ok = button(dialog, "OK", 0x2900004f, 1, 5);
    // This label and the message above match the running state that request 0 sets;
    // working_pause_cb swaps both.
    Widget pause = button(dialog, "pause", 0x29000065, 6, 10);
    Widget cancel = button(dialog, "Cancel", 0x29000006, 11, 15);
    Widget help = button(dialog, "Help", 0x2900002f, 16, 19);
    for (Widget b : {ok, pause, cancel, help})
        if (b)
            XtVaSetValues(b, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)message, XmNtopOffset,
                          (XtArgVal)12, 0);
    if (ok) {
        // OK opens the progress list, so it is greyed when the window has none at this moment.
        XtSetSensitive(ok, w->progress_list != nullptr);
        XtAddCallback(ok, XmNactivateCallback, working_ok_cb, w);
    }
    if (pause)
        XtAddCallback(pause, XmNactivateCallback, working_pause_cb, w);
    if (cancel)
        XtAddCallback(cancel, XmNactivateCallback, working_cancel_cb, w);
    if (help)
        XtAddCallback(help, XmNactivateCallback, ui_help_cb, w);
    XtAddCallback(dialog, XtNdestroyCallback, working_destroy_cb, w);
    w->working_dialog = dialog;
    w->pause_button = pause;
    w->working_shown = 0;
    XtManageChild(dialog);
    XtPopup(dialog->parent, 0);
    qz_hook_dialog(dialog, "working");
}

// While paused and not cancelled, or while messages are pending.
void serve(wad *w)
{
    XtAppContext app = w->top->app;
    // The engine is waiting in its callback during this loop, so event handlers run from inside an
    // engine call.
    wad_busy_show(w);
    qz_yield_depth++;
    for (;;) {
        // Pending events come first and restart the loop, since any of them may change paused,
        // cancel or the dialog that the next test reads.
        if (XtAppPending(app)) {
            XtAppProcessEvent(app, 0);
            continue;
        }
        // The dialog is part of the test because it holds the button that resumes: without it the
        // wait could go on forever.
        if (w->paused && !w->cancel && w->working_dialog) {
            qz_hook_yield(w);
            // Gives the processor away between looks at the queue; a paused window still reacts
            // within about 10 ms.
            Sleep(10);
            continue;
        }
        break;
    }
    qz_yield_depth--;
    // Covers a cancel flag that was set while the dialog stayed up.
    if (w->cancel && w->working_dialog)
        XtDestroyWidget(w->working_dialog);
}

} // namespace

// Returns 0 on every path. Windows without progress dialogs are left alone, and their events are
// not handled here.
int wad_request_cb(int inst, int code, void *data)
{
    wad *w = window_of(inst);
    if (w == nullptr || !w->top->progress_dialogs)
        return 0;
    // Field reports fill the progress list (shown from the working dialog).
    if ((code == QZ_REQ_FIELD_FIRST || code == QZ_REQ_FIELD) && data) {
        const qz_field_report *r = static_cast<const qz_field_report *>(data);
        diag_progress(w, r->name, r->records, r->ncat, r->array_bytes + r->table_bytes, code == QZ_REQ_FIELD_FIRST);
    }
    // 0 starts a run with clean flags and a dialog, 1 makes sure the dialog exists, 2 ends the
    // run, and 3 just handles events. Codes outside 0 to 3 return without entering serve.
    switch (code) {
    case 0:
        w->cancel = 0;
        w->paused = 0;
        make_working_dialog(w);
        break;
    case 1:
        // The user may have closed the dialog since the last request.
        if (w->working_dialog == nullptr)
            make_working_dialog(w);
        break;
    case 2:
        if (w->working_dialog)
            XtDestroyWidget(w->working_dialog);
        // A pause must not outlast the run. This path skips serve and repaints the window
        // directly, as there is no dialog left to serve.
        w->paused = 0;
        XmUpdateDisplay(w->owner);
        return 0;
    case 3:
        break;
    default:
        return 0;
    }
    serve(w);
    return 0;
}

// ---------------------------------------------------------------------------
// Log of engine messages

namespace {

// Pops the shell down and keeps the text; the next message shows the log again with its earlier
// lines.
void log_hide_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->log_dialog)
        XtPopdown(w->log_dialog->parent);
}

void log_clear_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->log_text)
        XmTextSetString(w->log_text, "");
}

// After this the next wad_log_append builds a new, empty log.
void log_destroy_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    w->log_dialog = nullptr;
    w->log_text = nullptr;
}

} // namespace

// Builds the dialog at the first message and reuses it until it is destroyed. The hook gets the
// text even when the dialog cannot be made.
void wad_log_append(wad *w, const char *text)
{
    qz_hook_note("log", text);
    if (w->log_dialog == nullptr) {
        XmString title = qz_xmstring(qz_msg(0x2900004a));
        Arg args[] = {{XmNdialogTitle, reinterpret_cast<XtArgVal>(title)},
                      {XmNfractionBase, 5},
                      {XmNhorizontalSpacing, 10},
                      {XmNverticalSpacing, 10},
                      {XmNautoUnmanage, 0},
                      {XmNdeleteResponse, XmDESTROY}};
        Widget dialog = XmCreateFormDialog(w->owner, "log", args, XtNumber(args));
        XmStringFree(title);
        if (dialog == nullptr)
            return;
        Widget hide = button(dialog, "hide", 0x29000011, 1, 2);
        Widget clear = button(dialog, "clear", 0x29000008, 3, 4);
        Widget sep = XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, dialog, XmNleftAttachment, XmATTACH_FORM,
                                             XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                                             XmNbottomWidget, (XtArgVal)hide, 0);
        Arg text_args[] = {{XmNeditMode, XmMULTI_LINE_EDIT}, {XmNrows, 10}, {XmNcolumns, 40}, {XmNeditable, 0}};
        Widget log = XmCreateScrolledText(dialog, "log", text_args, XtNumber(text_args));
        if (log) {
            // The log grows all session long: the view control shows it
            // in time that does not grow with its length.
            XmTextUseViewControl(log);
            // The text sits inside a scrolled window, and that parent is the form's child, so the
            // attachments belong on it.
            XtVaSetValues(log->parent, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                          XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget,
                          (XtArgVal)sep, 0);
            XtManageChild(log);
        }
        // The log is kept complete or not at all. The window's pointers are still null and the
        // destroy callback is not attached, so destroying the dialog leaves no trace and the next
        // message tries again.
        if (!hide || !clear || !sep || !log) {
            XtDestroyWidget(dialog);
            return;
        }
        XtAddCallback(hide, XmNactivateCallback, log_hide_cb, w);
        XtAddCallback(clear, XmNactivateCallback, log_clear_cb, w);
        XtAddCallback(dialog, XtNdestroyCallback, log_destroy_cb, w);
        w->log_dialog = dialog;
        w->log_text = log;
        XtManageChild(dialog);
        qz_hook_dialog(dialog, "log");
    }
    XmTextPosition end = XmTextGetLastPosition(w->log_text);
    XmTextInsert(w->log_text, end, text);
    // The insertion moved the end, so it is read again before the cursor and the view follow it.
    end = XmTextGetLastPosition(w->log_text);
    XmTextSetInsertionPosition(w->log_text, end);
    XmTextShowPosition(w->log_text, end);
    // Done for each message, so a log the user has hidden comes back.
    XtPopup(w->log_dialog->parent, 0);
}

// ---------------------------------------------------------------------------
// File name for saving

namespace {

// Returning TRUE keeps the enumeration going, so every toolbar below the dialog is collected in
// the vector behind found.
BOOL CALLBACK save_find_toolbars(HWND hwnd, LPARAM found)
{
    char cls[32] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::strcmp(cls, "ToolbarWindow32") == 0)
        reinterpret_cast<std::vector<HWND> *>(found)->push_back(hwnd);
    return TRUE;
}

struct save_row {
    HWND dialog, bar;
    RECT bar_rect; // in the dialog's client coordinates
};

// A control on the toolbar's row left of it ends before the toolbar.
BOOL CALLBACK save_make_room(HWND hwnd, LPARAM data)
{
    const save_row *row = reinterpret_cast<const save_row *>(data);
    // Leaves out the toolbar itself, controls nested deeper than the dialog's own children, and
    // hidden ones.
    if (hwnd == row->bar || GetParent(hwnd) != row->dialog || !IsWindowVisible(hwnd))
        return TRUE;
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, row->dialog, reinterpret_cast<POINT *>(&r), 2);
    const bool same_row = r.top < row->bar_rect.bottom && r.bottom > row->bar_rect.top;
    // With the toolbar at 300, a control from 80 to 320 is narrowed to 300 - 4 - 80 = 216 and ends
    // at 296. One that ends at 296 or before keeps its size, and the width never drops below 1.
    if (same_row && r.left < row->bar_rect.left && r.right > row->bar_rect.left - 4)
        SetWindowPos(hwnd, nullptr, 0, 0, std::max<int>(1, row->bar_rect.left - 4 - r.left), r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// The system's dialog lays its toolbar out in pixels beside controls laid
// out in dialog units: with some fonts the toolbar runs past the dialog's
// right edge. It is moved inside, and what stands left of it on its row
// ends before it.
void save_fit_toolbar(HWND dialog, HWND bar)
{
    RECT client, strip, last = {0, 0, 0, 0};
    GetClientRect(dialog, &client);
    GetWindowRect(bar, &strip);
    // Two points make the whole rectangle go from screen to dialog coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&strip), 2);
    const LRESULT buttons = SendMessageA(bar, TB_BUTTONCOUNT, 0, 0);
    int end = strip.right;
    // The button's rectangle is relative to the toolbar, hence strip.left is added. The last
    // button may reach further right than the toolbar window does.
    if (buttons > 0 && SendMessageA(bar, TB_GETITEMRECT, static_cast<WPARAM>(buttons - 1), reinterpret_cast<LPARAM>(&last)))
        end = std::max<int>(end, strip.left + last.right);
    // The 4 is the margin kept at the right edge: in a client area 500 wide, a toolbar from 400 to
    // 520 is 520 - 496 = 24 too far and moves to 376.
    const int over = end - (client.right - 4);
    if (over <= 0)
        return;
    const int width = std::min<int>(strip.right - strip.left, end - strip.left);
    strip.left = std::max<int>(0, strip.left - over);
    strip.right = strip.left + width;
    SetWindowPos(bar, nullptr, strip.left, strip.top, width, strip.bottom - strip.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Passes the toolbar's new place, so its neighbours are measured against where it now stands.
    save_row row = {dialog, bar, strip};
    EnumChildWindows(dialog, save_make_room, reinterpret_cast<LPARAM>(&row));
}

UINT_PTR CALLBACK save_hook(HWND child, UINT message, WPARAM, LPARAM lp)
{
    // CDN_INITDONE arrives when the system has finished arranging the dialog; an earlier move
    // would be undone by that layout.
    if (message == WM_NOTIFY && reinterpret_cast<const OFNOTIFYA *>(lp)->hdr.code == CDN_INITDONE) {
        // The hook receives a child window of the real dialog, so the dialog is its parent.
        HWND dialog = GetParent(child);
        std::vector<HWND> bars;
        EnumChildWindows(dialog, save_find_toolbars, reinterpret_cast<LPARAM>(&bars));
        // The enumeration also reaches toolbars inside other controls; those are not placed in the
        // dialog's coordinates and are skipped.
        for (HWND bar : bars)
            if (GetParent(bar) == dialog)
                save_fit_toolbar(dialog, bar);
    }
    return 0;
}

} // namespace

// Returns a string the caller releases with free, or null when the user cancels or the name cannot
// be converted.
char *qz_ask_file_name(wad *w, const char *pattern)
{
    // An empty answer from the hook stands for a cancelled dialog and is released here.
    if (char *answer = qz_hook_file_name(pattern))
        return answer[0] ? answer : (free(answer), nullptr);
    char name[MAX_PATH] = "";
    char filter[64];
    // The filter is a pair of strings closed by an extra zero. "*.qzt" gives 5 + 1 + 5 + 1 = 12
    // characters, and snprintf's own terminator is the extra zero. A pattern of up to 30
    // characters fits.
    std::snprintf(filter, sizeof filter, "%s%c%s%c", pattern, 0, pattern, 0);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = XtWidgetHwnd(w->shell);
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    // OFN_ENABLEHOOK makes the system call save_hook, and OFN_EXPLORER selects the dialog style
    // that sends CDN_INITDONE.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLEHOOK;
    ofn.lpfnHook = save_hook;
    ofn.lpstrDefExt = "qzt";
    if (!GetSaveFileNameA(&ofn))
        return nullptr;
    // The engine takes Unix paths.
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH) == 0)
        return nullptr;
    char *unix_name = wine_get_unix_file_name(wide);
    if (unix_name == nullptr)
        return nullptr;
    // Wine's string comes from the process heap and must go back there. The copy lets the caller
    // use free, as for an answer from the hook.
    char *copy = strdup(unix_name);
    HeapFree(GetProcessHeap(), 0, unix_name);
    return copy;
}
