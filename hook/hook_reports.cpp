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
//   expect-report TEXT           the newest report's text holds TEXT (\t and
//                                \n stand for a tab and a line end)
//   expect-no-report TEXT        it does not
//   save-report FILE             writes the newest report's text to FILE
#include "mswqz.h"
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

const script_op<report_step> report_steps[] = {
    {"report-set", 3, report_widget_step},
    {"report-press", 3, report_widget_step},
    {"expect-report-state", 3, report_widget_step},
    {"expect-report-dialog", 3, expect_report_dialog_step},
    {"expect-report", 2, expect_report_step},
    {"expect-no-report", 2, expect_report_step},
    {"save-report", 2, save_report_step},
};

} // namespace

int report_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    if (const script_op<report_step> *row = script_find(report_steps, a))
        return row->handler(a, why);
    return companion_hook_step(w, a, why, log);
}
