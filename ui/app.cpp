// app: the program's shared helpers: catalogue texts, compound strings,
// message, warning and question boxes, engine errors and the exit path
// (app_quit). Boxes first ask the test hook, which may answer them when a
// script runs the program.
#include "mswqz.h"

#include "gutil.h"
#include "internat.h"
#include "qz_err.h"
#include "qz_inst.h"
#include "strerr.h"
#include "trend.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Looks up catalogue texts by id and puts them in message, warning and question boxes. Formatted
// messages, the box title and the failure text go through qz_msg, so a missing catalogue or id
// gives them an empty string and not a null pointer. qz_failure_box and show_engine_error just
// build a text and end in qz_message_box. app_quit closes the catalogues before it posts the quit
// message, so it belongs at the end of a run.
toplevel_data *qz_top = nullptr;
int qz_errno = 0;
// A count and not a flag: serve in dialogs.cpp raises it around its nested event loop and lowers
// it afterwards, so nested loops each undo their own step.
int qz_yield_depth = 0;

// The result may be the literal "", so callers must neither write to it nor free it.
const char *qz_msg(uint32_t id)
{
    msgfile *mf = internat_lookup("qz");
    const char *text = mf ? internat_get(mf, id) : nullptr;
    return text ? text : "";
}

// Cuts the text to size and returns buf so the call can stand in an expression. The arguments must
// match the conversions in the catalogue text, which the compiler cannot check.
char *qz_msg_printf(char *buf, size_t size, uint32_t id, ...)
{
    va_list ap;
    va_start(ap, id);
    vsnprintf(buf, size, qz_msg(id), ap);
    va_end(ap);
    return buf;
}

// The caller owns the result and releases it with XmStringFree; a null text gives null.
XmString qz_xmstring(const char *text)
{
    return text ? XmStringCreateLocalized(const_cast<char *>(text)) : nullptr;
}

namespace {

// The title of the program's boxes: the program title, else "QZ".
const char *box_title(void)
{
    const char *title = qz_msg(0x29000090);
    return *title ? title : "QZ";
}

// The closure is the form dialog, not the button that was pressed.
void warning_ok_cb(Widget w, XtPointer closure, XtPointer)
{
    (void)w;
    XtDestroyWidget(static_cast<Widget>(closure));
}

} // namespace

void qz_message_box(Widget widget, const char *text)
{
    qz_hook_note("message", text);
    if (qz_hook_modal("message", text))
        return;
    if (widget)
        gu_printf(widget, "%s", text);
    else
        MessageBoxA(nullptr, text, box_title(), MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

// Call it before anything resets qz_errno. A value of 0 is reported as ENOMEM, the case of a
// failed allocation that set no error.
void qz_failure_box(Widget widget, uint32_t title)
{
    char text[768];
    std::snprintf(text, sizeof text, "%s: %s", qz_msg(title), strerr_text(qz_errno ? qz_errno : ENOMEM));
    qz_message_box(widget, text);
}

void qz_warning_box(Widget widget, const char *text)
{
    qz_hook_note("warning", text);
    // Without a parent widget the warning is still noted for the hook, but no window opens.
    if (widget == nullptr)
        return;
    // Non-modal: a small form dialog with the text and an OK button.
    Arg args[] = {{XmNdeleteResponse, XmDESTROY}, {XmNautoUnmanage, 0}};
    Widget dialog = XmCreateFormDialog(widget, "warning", args, XtNumber(args));
    if (dialog == nullptr)
        return;
    XmString s = qz_xmstring(box_title());
    XtVaSetValues(dialog, XmNdialogTitle, (XtArgVal)s, 0);
    XmStringFree(s);
    s = qz_xmstring(text);
    Widget label = XtVaCreateManagedWidget("text", xmLabelWidgetClass, dialog, XmNlabelString, (XtArgVal)s,
                                           XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, XmNleftAttachment,
                                           XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM,
                                           XmNrightOffset, 10, 0);
    XmStringFree(s);
    s = qz_xmstring(*qz_msg(0x29000055) ? qz_msg(0x29000055) : "OK");
    Widget ok = XtVaCreateManagedWidget("OK", xmPushButtonWidgetClass, dialog, XmNlabelString, (XtArgVal)s,
                                        XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, (XtArgVal)label,
                                        XmNtopOffset, 10, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 35,
                                        XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 65,
                                        XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, 0);
    XmStringFree(s);
    XtAddCallback(ok, XmNactivateCallback, warning_ok_cb, dialog);
    XtManageChild(dialog);
    // XmCreateFormDialog returns the form; the shell that pops up is its parent.
    XtPopup(dialog->parent, 0);
    qz_hook_dialog(dialog, "warning");
}

void show_engine_error(Widget widget, int code, const char *argument)
{
    char text[1024];
    qz_err_format(text, sizeof text, code, 1, argument ? argument : "");
    qz_message_box(widget, text);
}

// Returns 1 for OK, 2 for the fourth button and 4 for anything else. An answer of 0 from the hook
// means it did not answer, so the box is shown.
int qz_ask(Widget widget, const char *title, const char *text)
{
    qz_hook_note("question", text);
    int answer = qz_hook_modal("question", text);
    if (answer)
        return answer;
    int r = gu_ask(widget, GU_ASK_OK | GU_ASK_FOURTH | GU_ASK_CANCEL, title ? title : box_title(), "%s", text);
    return r == GU_ASK_OK ? 1 : r == GU_ASK_FOURTH ? 2 : 4;
}

void app_quit(int exit_code)
{
    trend_shutdown();
    qz_engine_locks(1);
    internat_close_all();
    // A script that found failures ends the program with code 3.
    PostQuitMessage(qz_hook_failures() ? 3 : exit_code);
}
