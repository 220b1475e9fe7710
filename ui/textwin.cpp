// textwin: the report text window. Its record hangs on the form "textEdit"
// as user data and is freed by the shell's destroy callback (with the
// form's file selection box and message dialog). Report text is collected
// in a growing buffer and appended to the widget by text_flush; the user's
// first change marks the text modified, which Dismiss asks about and a
// successful save clears.
#include "textwin.h"

#include "fsb.h"
#include "gutil.h"
#include "strbuf.h"
#include "wdg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// MODIFIED and SAVED replace each other: modified_cb sets the first and clears the second, a
// successful write_to does the reverse. SAVING is set by dismiss alone and marks a save it is
// waiting for. A new window starts at 4, the first edit makes it 1, a save from Dismiss makes it 3
// and then 4.
enum { TW_MODIFIED = 1, TW_SAVING = 2, TW_SAVED = 4 };

// Size text_printf gives the format buffer when text_buffer_make has not been called before. It is
// no limit on a piece of text, since longer pieces get their own allocation.
const size_t format_buffer_start = 1024;

struct text_window {
    uint32_t magic;
    // May be null: text_window_create accepts no wad, and the clipboard query then passes a null
    // display.
    wad *window;
    // Heap copy owned by the record, null until write_to first accepts a name. Save asks for a
    // name as long as it is null.
    char *file_name;
    // Scratch space for one text_printf call; its content has no meaning between calls. Owned by
    // the record.
    char *buffer;
    size_t buffer_size;
    Widget cut, copy, paste;
    Widget text;
    Widget form;
    Widget shell;
    int flags;
    // Text collected since the last text_flush, not yet in the widget. Clearing the window does
    // not touch it.
    strbuf *report;
    int watching;  // the modification callback is armed
    int flushing;  // text_flush is inserting: not a user change
    int *alive;    // cleared when the record goes (a waiting Dismiss)
    // fsb_create receives a pointer to this member, so the request lives in the record and not on
    // the stack of save, which returns while the box is still up.
    fsb_request request;
};

const uint32_t text_window_magic = 0x54455854; // "TEXT"

// Maps a public handle to its record. A null form, a form without user data and a record with
// another magic all give null, which the public functions turn into their failure value.
text_window *record_of(Widget form)
{
    if (form == nullptr)
        return nullptr;
    XtPointer data = nullptr;
    XtVaGetValues(form, XmNuserData, &data, 0);
    text_window *tw = static_cast<text_window *>(data);
    return tw && tw->magic == text_window_magic ? tw : nullptr;
}

void modified_cb(Widget, XtPointer closure, XtPointer);

// Adds modified_cb at most once. The watching flag makes repeated calls harmless, as when write_to
// runs while the callback is still armed, so that one disarm is enough to remove it.
void arm(text_window *tw)
{
    if (!tw->watching) {
        XtAddCallback(tw->text, XmNvalueChangedCallback, modified_cb, tw);
        tw->watching = 1;
    }
}

void disarm(text_window *tw)
{
    if (tw->watching) {
        XtRemoveCallback(tw->text, XmNvalueChangedCallback, modified_cb, tw);
        tw->watching = 0;
    }
}

// Runs for the first user change only: it removes itself, so later keystrokes cost nothing, and
// write_to arms it again after a save. Insertions by text_flush and text_window_clear return early
// and leave it armed, so the next real edit is still noticed.
void modified_cb(Widget, XtPointer closure, XtPointer)
{
    text_window *tw = static_cast<text_window *>(closure);
    if (tw->flushing)
        return;
    tw->flags = (tw->flags | TW_MODIFIED) & ~TW_SAVED;
    disarm(tw);
}

// The format must take exactly two strings; callers with only one to show pass "" for the second.
// Text beyond 4199 bytes is cut.
void show_error(text_window *tw, const char *format, const char *a, const char *b)
{
    char text[4200];
    std::snprintf(text, sizeof text, format, a, b);
    qz_message_box(tw->form, text);
}

// Writes the widget's text to path. 0: the user declined to overwrite (the
// box stays); 1 otherwise (written or failed with a message).
int write_to(text_window *tw, const char *path)
{
    // The overwrite question is asked only for a name that differs from the window's own. Saving
    // again to the known file replaces it silently.
    if (tw->file_name == nullptr || std::strcmp(path, tw->file_name) != 0) {
        struct stat st;
        if (stat(path, &st) == 0) {
            char text[4200];
            qz_msg_printf(text, sizeof text, 0x29000020, path);
            // Only answer 1 goes on. Returning here comes before any change, so the old file name,
            // the flags and the file on disk stay as they were.
            if (qz_ask(tw->form, qz_msg(0x29000057), text) != 1)
                return 0;
        }
        // Copied before the old name is released, so running out of memory leaves the window with
        // its former name.
        char *copy = strdup(path);
        if (copy == nullptr) {
            show_error(tw, "malloc: %s%s", std::strerror(ENOMEM), "");
            return 1;
        }
        free(tw->file_name);
        tw->file_name = copy;
    }
    FILE *f = fopen(path, "w");
    if (f == nullptr) {
        show_error(tw, "%s:  %s", path, std::strerror(errno));
        return 1;
    }
    char *value = gu_text_get(tw->text, nullptr);
    const size_t length = value ? std::strlen(value) : 0;
    // An empty text counts as written without calling fwrite and leaves an empty file.
    const bool written = length == 0 || fwrite(value, 1, length, f) == length;
    // XtFree and fclose may overwrite errno, so the reason of a failed fwrite is kept for the
    // message.
    const int saved_errno = errno;
    XtFree(value);
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // It also flushes buffered output, so a full disk may show up only here; errno is then taken
    // from fclose.
    if (fclose(f) != 0 || !written) {
        show_error(tw, "%s:  %s", path, std::strerror(written ? errno : saved_errno));
        return 1;
    }
    // Reached only when all the text is in the file. Clearing SAVING ends the wait in dismiss, and
    // SAVED tells it that the window may close.
    tw->flags = (tw->flags & ~(TW_MODIFIED | TW_SAVING)) | TW_SAVED;
    // The first edit removed the callback; without this, changes made after the save would go
    // unnoticed and Dismiss would close without asking.
    arm(tw);
    return 1;
}

// Called by the file box with the chosen path. The result of write_to is passed on, so a declined
// overwrite keeps the box open for another name.
int save_complete(int, const char *path, void *data)
{
    return write_to(static_cast<text_window *>(data), path);
}

// Ends a wait in dismiss without setting SAVED, so the window with its unsaved text stays open.
void save_cancel(void *data)
{
    static_cast<text_window *>(data)->flags &= ~TW_SAVING;
}

// With a known name and no request for a new one, the text is written before this returns.
// Otherwise the file box is only put up here, and save_complete or save_cancel finishes the job
// later from the event loop.
void save(text_window *tw, bool ask_name)
{
    if (!ask_name && tw->file_name) {
        // write_to works on a private copy, so its path argument does not depend on the record's
        // own name string.
        char *name = strdup(tw->file_name);
        if (name)
            write_to(tw, name);
        free(name);
        return;
    }
    tw->request = fsb_request{save_complete, save_cancel, tw, 0, 0};
    Widget box = fsb_create(tw->window, tw->form, 0x2900007b, "*.txt", qz_msg(0x2c00000f), &tw->request, 1);
    if (box == nullptr) {
        show_error(tw, "File selector: %s%s", std::strerror(qz_errno ? qz_errno : ENOMEM), "");
        // With no box there will be no callback to end the wait, so dismiss is released here.
        tw->flags &= ~TW_SAVING;
        return;
    }
    fsb_popup(box);
}

// Destroys the shell only; the record is freed by shell_destroy_cb, so callers must not use tw
// afterwards.
void close_window(text_window *tw)
{
    XtDestroyWidget(tw->shell);
}

// Closes at once when nothing was modified. Otherwise answer 4 leaves the window open, 1 saves
// first and closes only if that worked, and the remaining answers close and drop the changes.
void dismiss(text_window *tw)
{
    if (tw->flags & TW_MODIFIED) {
        char text[4200];
        if (tw->file_name)
            qz_msg_printf(text, sizeof text, 0x2900002e, tw->file_name);
        else
            std::snprintf(text, sizeof text, "%s", qz_msg(0x2c000012));
        int answer = qz_ask(tw->form, qz_msg(0x2900007c), text);
        if (answer == 4)
            return;
        if (answer == 1) {
            int alive = 1;
            // The record may be freed while events are processed below, so the sign of life is a
            // local variable that shell_destroy_cb clears through this pointer.
            tw->alive = &alive;
            tw->flags |= TW_SAVING;
            save(tw, false);
            // Runs events until the file box has been answered. alive is tested first because tw
            // must not be read once it is 0. When the name was known and the write succeeded,
            // SAVING is already clear and the loop is not entered.
            while (alive && (tw->flags & TW_SAVING) && qz_top)
                XtAppProcessEvent(qz_top->app, 0);
            if (!alive)
                return;
            // The variable goes out of scope soon, and the destroy callback must not write through
            // a stale pointer when close_window runs.
            tw->alive = nullptr;
            // A save that did not happen keeps the text on screen.
            if (!(tw->flags & TW_SAVED))
                return;
        }
    }
    close_window(tw);
}

void save_cb(Widget, XtPointer c, XtPointer) { save(static_cast<text_window *>(c), false); }
void saveas_cb(Widget, XtPointer c, XtPointer) { save(static_cast<text_window *>(c), true); }
void dismiss_cb(Widget, XtPointer c, XtPointer) { dismiss(static_cast<text_window *>(c)); }

void cut_cb(Widget, XtPointer c, XtPointer) { XmTextCut(static_cast<text_window *>(c)->text, 0); }
void copy_cb(Widget, XtPointer c, XtPointer) { XmTextCopy(static_cast<text_window *>(c)->text, 0); }
void paste_cb(Widget, XtPointer c, XtPointer) { XmTextPaste(static_cast<text_window *>(c)->text); }
// The selection runs from position 0 to the last position; the handlers here ignore their widget
// argument, so text_window_command can call them with null.
void select_all_cb(Widget, XtPointer c, XtPointer)
{
    text_window *tw = static_cast<text_window *>(c);
    XmTextSetSelection(tw->text, 0, XmTextGetLastPosition(tw->text), 0);
}

// The Edit menu follows the selection and the clipboard.
void edit_cascading_cb(Widget, XtPointer c, XtPointer)
{
    text_window *tw = static_cast<text_window *>(c);
    XmTextPosition first = 0, last = 0;
    // An empty selection, with first equal to last, counts as none, so Cut and Copy stay
    // insensitive.
    const bool selected = XmTextGetSelectionPosition(tw->text, &first, &last) && last > first;
    XtSetSensitive(tw->cut, selected);
    XtSetSensitive(tw->copy, selected);
    unsigned long length = 0;
    int rc = 1;
    // A result of 1 is tried again after 10 ms, at most ten times, so opening the menu is held up
    // by about 100 ms at worst. Any other result ends the loop at once, and only 0 with a length
    // above zero enables Paste.
    for (int attempt = 0; attempt < 10; attempt++) {
        rc = XmClipboardInquireLength(tw->window ? tw->window->display : nullptr, 0, "STRING", &length);
        if (rc != 1)
            break;
        Sleep(10);
    }
    XtSetSensitive(tw->paste, rc == 0 && length > 0);
}

// The single place where a complete record is freed. The waiting dismiss is told first, then the
// file box goes, which still refers to the request inside the record, and the memory is released
// last.
void shell_destroy_cb(Widget, XtPointer closure, XtPointer)
{
    text_window *tw = static_cast<text_window *>(closure);
    if (tw->alive)
        *tw->alive = 0;
    fsb_destroy_for(tw->form);
    gu_msgd_destroy(tw->form);
    tw->magic = 0;
    free(tw->file_name);
    free(tw->buffer);
    strbuf_free(tw->report);
    free(tw);
}

// Closing from the window frame takes the same way as the menu's Dismiss, including the question
// about unsaved changes.
void close_request_cb(Widget, XtPointer closure, XtPointer)
{
    dismiss(static_cast<text_window *>(closure));
}

// Makes one push button whose callback gets tw. A mnemonic or accelerator id of 0 leaves that
// resource unset; null is returned when the button cannot be made.
Widget item(Widget menu, const char *name, uint32_t label, uint32_t mnemonic, uint32_t accel_text,
            XtCallbackProc callback, text_window *tw)
{
    XmString s = qz_xmstring(qz_msg(label));
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, menu, XmNlabelString, (XtArgVal)s, 0);
    XmStringFree(s);
    if (b == nullptr)
        return nullptr;
    // The mnemonic is the first byte of its message. The cast keeps bytes above 127 positive: 0xE9
    // is passed as 233, not as -23 where char is signed.
    if (mnemonic)
        XtVaSetValues(b, XmNmnemonic, (XtArgVal)static_cast<unsigned char>(qz_msg(mnemonic)[0]), 0);
    if (accel_text) {
        XmString at = qz_xmstring(qz_msg(accel_text));
        // This sets only the text shown beside the label; no key is bound here.
        XtVaSetValues(b, XmNacceleratorText, (XtArgVal)at, 0);
        XmStringFree(at);
    }
    XtAddCallback(b, XmNactivateCallback, callback, tw);
    return b;
}

// Makes the pulldown first, because the cascade button names it as its submenu. *pulldown is the
// parent for the items the caller adds.
Widget cascade(Widget bar, const char *name, uint32_t label, uint32_t mnemonic, Widget *pulldown)
{
    *pulldown = XmCreatePulldownMenu(bar, "pulldown", nullptr, 0);
    if (*pulldown == nullptr)
        return nullptr;
    XmString s = qz_xmstring(qz_msg(label));
    Widget c = XtVaCreateManagedWidget(name, xmCascadeButtonWidgetClass, bar, XmNlabelString, (XtArgVal)s,
                                       XmNsubMenuId, (XtArgVal)*pulldown, XmNmnemonic,
                                       (XtArgVal)static_cast<unsigned char>(qz_msg(mnemonic)[0]), 0);
    XmStringFree(s);
    return c;
}

// Fills the shell from the top down: menu bar, menus, text. On false the partly built widgets stay
// for the caller, who destroys the shell and the record with it.
bool build(text_window *tw, const char *title)
{
    Widget form = XtVaCreateWidget("textEdit", xmFormWidgetClass, tw->shell, XmNuserData, (XtArgVal)tw, 0);
    if (form == nullptr)
        return false;
    tw->form = form;
    XtAddCallback(form, XmNhelpCallback, ui_help_cb, tw->window);
    Widget bar = XmCreateMenuBar(form, "menubar", nullptr, 0);
    if (bar == nullptr)
        return false;
    XtVaSetValues(bar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, 0);
    Widget file_menu = nullptr, edit_menu = nullptr;
    Widget file = cascade(bar, "file", 0x2a0000fd, 0x2a000015, &file_menu);
    Widget edit = cascade(bar, "edit", 0x2c000009, 0x2a00000c, &edit_menu);
    if (file == nullptr || edit == nullptr)
        return false;
    XtAddCallback(edit, XmNcascadingCallback, edit_cascading_cb, tw);
    // The && chain keeps the menu order and stops at the first item that fails.
    bool ok = item(file_menu, "save", 0x2a00010b, 0x2a000023, 0, save_cb, tw) &&
              item(file_menu, "saveas", 0x2a00010c, 0x2a000024, 0, saveas_cb, tw) &&
              XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, file_menu, 0) &&
              item(file_menu, "dismiss", 0x2c00000e, 0x2c000001, 0, dismiss_cb, tw);
    tw->cut = item(edit_menu, "cut", 0x2c00000c, 0x2c000003, 0x2c000007, cut_cb, tw);
    tw->copy = item(edit_menu, "copy", 0x2c00000b, 0x2c000002, 0x2c000006, copy_cb, tw);
    tw->paste = item(edit_menu, "paste", 0x2c00000d, 0x2c000004, 0x2c000008, paste_cb, tw);
    ok = ok && tw->cut && tw->copy && tw->paste && XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, edit_menu, 0) &&
         item(edit_menu, "selectAll", 0x2c00000a, 0x2c000005, 0, select_all_cb, tw);
    if (!ok)
        return false;
    XtManageChild(bar);
    // The rows and columns match the 80 by 25 characters that text_window_show makes room for.
    std::vector<Arg> args = {{XmNeditMode, XmMULTI_LINE_EDIT}, {XmNrows, 25}, {XmNcolumns, 80}};
    if (qz_top && qz_top->fixed_font_list)
        args.push_back({XmNfontList, reinterpret_cast<XtArgVal>(qz_top->fixed_font_list)});
    Widget text = XmCreateScrolledText(form, "text", args.data(), static_cast<Cardinal>(args.size()));
    if (text == nullptr)
        return false;
    // Reports run to tens of thousands of lines: the view control lays out
    // only the lines in sight (else the plain control, which takes a text
    // in time that grows with its length).
    if (!XmTextUseViewControl(text))
        XmTextUsePlainControl(text);
    // XmCreateScrolledText returns the text inside a scrolled window. That parent is the form's
    // child, so the attachments belong on it.
    XtVaSetValues(text->parent, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)bar, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, 0);
    XtManageChild(text);
    tw->text = text;
    // Needs tw->text, so it can only follow the assignment above.
    arm(tw);
    (void)title;
    XtManageChild(form);
    return true;
}

} // namespace

Widget text_window_create(wad *w, Widget owner, const char *title)
{
    // Zeroed memory gives null pointers and clear flags, which the later code takes as no file
    // name, no buffer and an unarmed callback.
    text_window *tw = static_cast<text_window *>(calloc(1, sizeof(text_window)));
    strbuf *report = strbuf_create();
    if (tw == nullptr || report == nullptr || owner == nullptr) {
        free(tw);
        strbuf_free(report);
        qz_errno = 12;
        return nullptr;
    }
    tw->magic = text_window_magic;
    tw->window = w;
    tw->flags = TW_SAVED;
    tw->report = report;
    const char *t = title ? title : "";
    // The widget name derives from the title: "Rules" gives "Rules_popup", and a null title gives
    // "_popup". The format of the name matters to anything that looks the shell up by it.
    std::string name = std::string(t) + "_popup";
    // XmDO_NOTHING keeps a close request from destroying the shell by itself; close_request_cb
    // decides instead.
    Widget shell = XtVaCreatePopupShell(name.c_str(), topLevelShellWidgetClass, owner, XtNtitle, t, XmNdeleteResponse,
                                        (XtArgVal)XmDO_NOTHING, 0);
    if (shell == nullptr) {
        strbuf_free(report);
        free(tw);
        qz_errno = 12;
        return nullptr;
    }
    tw->shell = shell;
    // From here on the shell owns the record. Earlier failures free it by hand, later ones must
    // only destroy the shell, or it would be freed twice.
    XtAddCallback(shell, XtNdestroyCallback, shell_destroy_cb, tw);
    if (!build(tw, t)) {
        XtDestroyWidget(shell);
        qz_errno = 12;
        return nullptr;
    }
    Atom del = XmInternAtom(qz_top ? qz_top->display : nullptr, "WM_DELETE_WINDOW", 0);
    XmAddWMProtocolCallback(shell, del, close_request_cb, tw);
    if (w)
        wad_set_icon(w, shell, 1);
    return tw->form;
}

int text_buffer_make(Widget form, size_t size)
{
    text_window *tw = record_of(form);
    if (tw == nullptr || size == 0)
        return 0;
    // The new buffer is obtained before the old one is freed, so a failure leaves the window with
    // a usable buffer.
    char *buffer = static_cast<char *>(malloc(size));
    if (buffer == nullptr)
        return 0;
    free(tw->buffer);
    tw->buffer = buffer;
    tw->buffer_size = size;
    return 1;
}

int text_printf(Widget form, const char *format, ...)
{
    text_window *tw = record_of(form);
    if (tw == nullptr || format == nullptr)
        return -1;
    if (tw->buffer == nullptr && !text_buffer_make(form, format_buffer_start))
        return -1;
    va_list ap;
    va_start(ap, format);
    // vsnprintf returns the full length even when it cuts the text. With 1024 bytes, a length of
    // 1023 still fits with its terminator; 1024 takes the branch that allocates 1025.
    int n = std::vsnprintf(tw->buffer, tw->buffer_size, format, ap);
    va_end(ap);
    if (n < 0)
        return 0;
    int ok;
    if (static_cast<size_t>(n) < tw->buffer_size) {
        ok = strbuf_append(tw->report, tw->buffer);
    } else {
        // Longer than the buffer: the whole piece goes in, formatted anew.
        char *whole = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
        if (whole == nullptr)
            return 0;
        // The first vsnprintf used up the argument list, so it must be started again.
        va_start(ap, format);
        std::vsnprintf(whole, static_cast<size_t>(n) + 1, format, ap);
        va_end(ap);
        ok = strbuf_append(tw->report, whole);
        free(whole);
    }
    return ok ? n : 0;
}

int text_flush(Widget form)
{
    text_window *tw = record_of(form);
    if (tw == nullptr)
        return 0;
    const char *collected = strbuf_text(tw->report);
    char *shown = gu_to_display(collected ? collected : "");
    if (shown == nullptr)
        return 0;
    // Counted after the conversion for display, so it may differ from the sum of the text_printf
    // results.
    const int count = static_cast<int>(std::strlen(shown));
    tw->flushing = 1;
    XmTextInsert(tw->text, XmTextGetLastPosition(tw->text), shown);
    tw->flushing = 0;
    free(shown);
    // The collected text is in the widget now.
    strbuf *fresh = strbuf_create();
    if (fresh) {
        strbuf_free(tw->report);
        tw->report = fresh;
    }
    return count;
}

// Only the widget is emptied. Text collected but not yet flushed appears with the next text_flush,
// and the file name and flags stay.
void text_window_clear(Widget form)
{
    text_window *tw = record_of(form);
    if (tw == nullptr)
        return;
    tw->flushing = 1;
    XmTextSetString(tw->text, "");
    tw->flushing = 0;
}

void text_window_show(Widget form)
{
    text_window *tw = record_of(form);
    if (tw == nullptr)
        return;
    // First shown: room for the text's 80 columns and 25 lines, its scroll
    // bars and the menu bar, beside the window that opened it.
    XtWidgetGeometry text{};
    XtQueryGeometry(tw->text, nullptr, &text);
    int width = text.width, height = text.height;
    if (HWND control = XtWidgetHwnd(tw->text)) {
        // The control's own font decides what 80 x 25 characters take.
        HDC dc = GetDC(control);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
        TEXTMETRICA tm;
        if (GetTextMetricsA(dc, &tm)) {
            // The queried size is a lower bound. With characters 8 wide and 16 high this asks for
            // at least 80 * 8 + 16 = 656 by 25 * 16 + 8 = 408 pixels.
            width = std::max(width, 80 * static_cast<int>(tm.tmAveCharWidth) + 16);
            height = std::max(height, 25 * static_cast<int>(tm.tmHeight) + 8);
        }
        // The former font goes back into the device context before it is released.
        SelectObject(dc, old);
        ReleaseDC(control, dc);
    }
    wdg_popup_placed(tw->shell, tw->shell->parent, width + GetSystemMetrics(SM_CXVSCROLL) + 8,
                     height + GetSystemMetrics(SM_CYHSCROLL) + GetSystemMetrics(SM_CYMENU) + 16);
}

Widget text_window_text(Widget form)
{
    text_window *tw = record_of(form);
    return tw ? tw->text : nullptr;
}

const char *text_window_file(Widget form)
{
    text_window *tw = record_of(form);
    return tw ? tw->file_name : nullptr;
}

int text_window_flags(Widget form)
{
    text_window *tw = record_of(form);
    return tw ? tw->flags : -1;
}

Widget text_window_edit_item(Widget form, const char *name)
{
    text_window *tw = record_of(form);
    if (tw == nullptr || name == nullptr)
        return nullptr;
    // Called directly with no widget, so the sensitivities are current without the menu being
    // opened.
    edit_cascading_cb(nullptr, tw, nullptr);
    return std::strcmp(name, "cut") == 0 ? tw->cut : std::strcmp(name, "copy") == 0 ? tw->copy
                                                : std::strcmp(name, "paste") == 0 ? tw->paste : nullptr;
}

int text_window_command(Widget form, const char *name)
{
    text_window *tw = record_of(form);
    if (tw == nullptr || name == nullptr)
        return 0;
    struct row {
        const char *name;
        XtCallbackProc run;
    } rows[] = {{"save", save_cb},   {"saveas", saveas_cb}, {"dismiss", dismiss_cb},     {"cut", cut_cb},
                {"copy", copy_cb},   {"paste", paste_cb},   {"selectAll", select_all_cb}};
    for (const row &r : rows)
        if (std::strcmp(r.name, name) == 0) {
            // Nothing may use tw after this call, since "dismiss" can destroy the window and its
            // record.
            r.run(nullptr, tw, nullptr);
            return 1;
        }
    return 0;
}
