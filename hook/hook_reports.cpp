// hook_reports: the test hook's steps for the report commands (called by
// the hook for steps it does not know itself):
//   report-set DIALOG ID VALUE   sets a toggle (0|1, its callbacks run) or a
//                                text field of the dialog "rules" or
//                                "crossTab" (message id in hex)
//   report-press DIALOG ID       presses a push button of such a dialog
//   expect-report-state DIALOG ID 0|1 [SENSITIVE]
//                                a toggle's state (and sensitivity)
//   expect-report-dialog DIALOG 0|1
//                                the dialog is open
//   expect-report-label DIALOG ID TEXT
//                                the control's drawn label holds TEXT, and
//                                the whole label is inside the control
//   expect-report TEXT           the newest report's text holds TEXT (\t and
//                                \n stand for a tab and a line end)
//   expect-no-report TEXT        it does not
//   save-report FILE             writes the newest report's text to FILE
//   screenshot-report FILE       the newest report's window as a BMP
//   report-find TEXT             finds TEXT in the newest report's window
//                                after its selection (as its find box
//                                does): selected, and its line in sight
//   report-key KEY               a key pressed in that window's text (next,
//                                prior, ctrl+end, ctrl+home)
//   expect-report-top N          the first line in sight there
#include "mswqz.h"
#include "hook.h"
#include "reports.h"
#include "textwin.h"
#include "wdg.h"
#include "script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Steps of the test commands, the treemap and help (hook_companions.cpp).
int companion_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log);

namespace {

uint32_t hex_id(const std::string &s)
{
    return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
}

std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string rest(const std::vector<std::string> &a, size_t from)
{
    std::string out;
    for (size_t i = from; i < a.size(); ++i)
        out += (i > from ? " " : "") + a[i];
    return out;
}

} // namespace

// The newest report's text (also for hook_companions.cpp).
std::string hook_report_text()
{
    Widget text = text_window_text(reports_last_window());
    char *value = text ? XmTextGetString(text) : nullptr;
    std::string out = value ? value : "";
    XtFree(value);
    return out;
}

namespace {

// Steps of this file: 1 done, 0 failed (why says why).
using report_step = int (*)(const std::vector<std::string> &a, std::string *why);

// report-set, report-press and expect-report-state DIALOG WIDGET [...].
int report_widget_step(const std::vector<std::string> &a, std::string *why)
{
    const std::string &op = a[0];
    Widget d = reports_dialog(a[1].c_str());
    Widget t = d ? dlg_find(d, hex_id(a[2])) : nullptr;
    if (!t) {
        *why = "no such dialog or widget";
        return 0;
    }
    if (op == "report-press") {
        XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
        XtCallCallbacks(t, XmNactivateCallback, &cb);
    } else if (op == "report-set") {
        if (XmToggleButtonPartOf(t))
            XmToggleButtonSetState(t, std::atoi(rest(a, 3).c_str()) != 0, 1);
        else
            XmTextSetString(t, rest(a, 3).c_str());
    } else {
        int state = XmToggleButtonGetState(t) ? 1 : 0;
        if (a.size() > 3 && state != std::atoi(a[3].c_str())) {
            *why = "state " + std::to_string(state);
            return 0;
        }
        int sensitive = XtIsSensitive(t) ? 1 : 0;
        if (a.size() > 4 && sensitive != std::atoi(a[4].c_str())) {
            *why = "sensitive " + std::to_string(sensitive);
            return 0;
        }
    }
    return 1;
}

int expect_report_dialog_step(const std::vector<std::string> &a, std::string *why)
{
    bool open = reports_dialog(a[1].c_str()) != nullptr;
    if (open != (std::atoi(a[2].c_str()) != 0)) {
        *why = open ? "open" : "not open";
        return 0;
    }
    return 1;
}

int expect_report_label_step(const std::vector<std::string> &a, std::string *why)
{
    Widget d = reports_dialog(a[1].c_str());
    Widget t = d ? dlg_find(d, hex_id(a[2])) : nullptr;
    HWND control = t ? XtWidgetHwnd(t) : nullptr;
    if (control == nullptr) {
        *why = "no such dialog or widget";
        return 0;
    }
    char text[1024] = "";
    const int n = GetWindowTextA(control, text, sizeof text);
    if (std::strstr(text, rest(a, 3).c_str()) == nullptr) {
        *why = std::string("label \"") + text + "\"";
        return 0;
    }
    // The label is drawn right of the check mark: its text must fit beside it.
    HDC dc = GetDC(control);
    HGDIOBJ was = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32A(dc, text, n, &size);
    SelectObject(dc, was);
    ReleaseDC(control, dc);
    RECT r;
    GetClientRect(control, &r);
    const int mark = GetSystemMetrics(SM_CXMENUCHECK);
    if (size.cx + mark > r.right - r.left) {
        *why = "label needs " + std::to_string(size.cx + mark) + " pixels, has " + std::to_string(r.right - r.left);
        return 0;
    }
    return 1;
}

// expect-report and expect-no-report TEXT.
int expect_report_step(const std::vector<std::string> &a, std::string *why)
{
    std::string text = hook_report_text();
    bool has = text.find(unescape(rest(a, 1))) != std::string::npos;
    if (has != (a[0] == "expect-report")) {
        *why = reports_last_window() ? "report text differs" : "no report window";
        return 0;
    }
    return 1;
}

int save_report_step(const std::vector<std::string> &a, std::string *why)
{
    FILE *fp = std::fopen(a[1].c_str(), "w");
    if (!fp) {
        *why = "cannot write";
        return 0;
    }
    std::string text = hook_report_text();
    std::fwrite(text.data(), 1, text.size(), fp);
    std::fclose(fp);
    return 1;
}

// The newest report's text control.
HWND report_control()
{
    Widget text = text_window_text(reports_last_window());
    return text ? XtWidgetHwnd(text) : nullptr;
}

void report_press(HWND control, WPARAM key, bool ctrl)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE was = keys[VK_CONTROL];
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageA(control, WM_KEYDOWN, key, 1);
    SendMessageA(control, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    keys[VK_CONTROL] = was;
    SetKeyboardState(keys);
}

// The steps on the report window's text view.
int report_view_step(const std::vector<std::string> &a, std::string *why)
{
    HWND control = report_control();
    if (!control || a.size() < 2) {
        *why = "no report window";
        return 0;
    }
    const std::string &op = a[0];
    if (op == "screenshot-report") {
        Widget form = reports_last_window();
        Widget shell = form && form->parent ? form->parent : form;
        XmUpdateDisplay(shell);
        if (!qz_hook_save_bmp(XtWidgetHwnd(shell), a[1].c_str())) {
            *why = "cannot write";
            return 0;
        }
        return 1;
    }
    const long top = static_cast<long>(SendMessageA(control, EM_GETFIRSTVISIBLELINE, 0, 0));
    if (op == "expect-report-top") {
        if (top != std::atol(a[1].c_str())) {
            *why = "top line " + std::to_string(top);
            return 0;
        }
        return 1;
    }
    if (op == "report-key") {
        const struct {
            const char *name;
            WPARAM key;
            bool ctrl;
        } keys[] = {{"next", VK_NEXT, false}, {"prior", VK_PRIOR, false}, {"ctrl+end", VK_END, true},
                    {"ctrl+home", VK_HOME, true}};
        for (const auto &k : keys)
            if (a[1] == k.name) {
                report_press(control, k.key, k.ctrl);
                return 1;
            }
        *why = "unknown key";
        return 0;
    }
    const std::string what = unescape(rest(a, 1));
    XmTextViewFind find = {what.c_str(), 1, 1};
    const long at = static_cast<long>(SendMessageA(control, XM_TEXTVIEW_FIND, 0, reinterpret_cast<LPARAM>(&find)));
    DWORD first = 0, last = 0;
    SendMessageA(control, EM_GETSEL, reinterpret_cast<WPARAM>(&first), reinterpret_cast<LPARAM>(&last));
    const long line = static_cast<long>(SendMessageA(control, EM_LINEFROMCHAR, first, 0));
    const long shown = static_cast<long>(SendMessageA(control, EM_GETFIRSTVISIBLELINE, 0, 0));
    RECT r;
    GetClientRect(control, &r);
    const LRESULT where = SendMessageA(control, EM_POSFROMCHAR, first, 0);
    const int y = static_cast<short>(HIWORD(where));
    if (at < 0 || static_cast<long>(first) != at || last - first != what.size()) {
        *why = at < 0 ? "not found" : "not selected";
        return 0;
    }
    if (line < shown || y < 0 || y >= r.bottom) {
        *why = "line " + std::to_string(line) + " not in sight";
        return 0;
    }
    return 1;
}

const script_op<report_step> report_steps[] = {
    {"report-set", 3, report_widget_step},
    {"report-press", 3, report_widget_step},
    {"expect-report-state", 3, report_widget_step},
    {"expect-report-dialog", 3, expect_report_dialog_step},
    {"expect-report-label", 4, expect_report_label_step},
    {"expect-report", 2, expect_report_step},
    {"expect-no-report", 2, expect_report_step},
    {"save-report", 2, save_report_step},
    {"screenshot-report", 2, report_view_step},
    {"report-find", 2, report_view_step},
    {"report-key", 2, report_view_step},
    {"expect-report-top", 2, report_view_step},
};

} // namespace

int report_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    if (const script_op<report_step> *row = script_find(report_steps, a))
        return row->handler(a, why);
    return companion_hook_step(w, a, why, log);
}
