// prhook: the test hook's printing steps. A script answers the print
// dialog (through the toolkit's common-dialog hook, or Wine's real dialog
// pressed by a timer), checks the window's print job, the PostScript pages
// printed (counted by ghostscript's bounding-box device) and the print
// preview, and resizes or closes the preview. Steps:
//   print-answer ok [portrait|landscape] | cancel | error HEX | real-ok | real-cancel
//   expect-print-dc 0|1          the job holds a live printer context
//   expect-job FIELD VALUE       first_page, top, bottom, left, right, unit, flags
//                                (hex), to_file, across, down (of the last count)
//   expect-ps-pages FILE N       pages ghostscript finds; N may be "preview"
//                                or "preview+1" (the preview's page count)
//   expect-preview 0|1           the preview window is shown
//   expect-preview-shape         the preview's area has the page's ratio
//   expect-preview-drawn         the page map is drawn in the preview
//   expect-preview-background    a preview painted over in magenta and
//                                exposed again paints all of its area
//   expect-tree-flag HEX 0|1     a tree flag
//   preview-resize WIDTH HEIGHT  resizes the preview as its frame would
//   preview-close                closes the preview from its frame
#include "print.h"

#include "printlogic.h"
#include "prt_msw.h"
#include "qz_rec.h"
#include "trend.h"

#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// The pixels of every second row and column of a window's client area for
// which take answers true.
template <class F> int count_pixels(HWND hwnd, F take)
{
    RECT r;
    GetClientRect(hwnd, &r);
    HDC dc = GetDC(hwnd);
    int n = 0;
    for (int y = 0; y < r.bottom; y += 2)
        for (int x = 0; x < r.right; x += 2)
            if (take(GetPixel(dc, x, y)))
                n++;
    ReleaseDC(hwnd, dc);
    return n;
}

struct answer {
    std::string kind; // ok, cancel, error, real-ok, real-cancel
    DWORD error;
    int orientation; // 0 as it is, 1 portrait, 2 landscape
};

std::deque<answer> answers;
bool installed = false;
XtCommonDialogHook previous_hook;
void *previous_closure;
int press_id;
UINT_PTR press_timer;

BOOL CALLBACK press_found(HWND hwnd, LPARAM)
{
    char cls[32] = "";
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd) || !GetClassNameA(hwnd, cls, sizeof cls) ||
        std::strcmp(cls, "#32770") != 0)
        return TRUE;
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(press_id, BN_CLICKED), 0);
    KillTimer(nullptr, press_timer);
    press_timer = 0;
    return FALSE;
}

void CALLBACK press_cb(HWND, UINT, UINT_PTR, DWORD)
{
    EnumWindows(press_found, 0);
}

HDC context_for(const PRINTDLGA *pd, bool information)
{
    const DEVNAMES *dn = static_cast<const DEVNAMES *>(GlobalLock(pd->hDevNames));
    if (dn == nullptr)
        return nullptr;
    const char *base = reinterpret_cast<const char *>(dn);
    const DEVMODEA *dm = static_cast<const DEVMODEA *>(GlobalLock(pd->hDevMode));
    HDC dc = information ? CreateICA(base + dn->wDriverOffset, base + dn->wDeviceOffset, base + dn->wOutputOffset, dm)
                         : CreateDCA(base + dn->wDriverOffset, base + dn->wDeviceOffset, base + dn->wOutputOffset, dm);
    if (dm)
        GlobalUnlock(pd->hDevMode);
    GlobalUnlock(pd->hDevNames);
    return dc;
}

BOOL dialog_hook(int kind, void *record, DWORD *error, void *)
{
    if (kind != XtPrintDialog) {
        if (previous_hook)
            return previous_hook(kind, record, error, previous_closure);
        *error = 0;
        return FALSE;
    }
    PRINTDLGA *pd = static_cast<PRINTDLGA *>(record);
    answer a = {"cancel", 0, 0};
    if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
    }
    qz_hook_note("print dialog", a.kind.c_str());
    if (a.kind == "real-ok" || a.kind == "real-cancel") {
        press_id = a.kind == "real-ok" ? IDOK : IDCANCEL;
        press_timer = SetTimer(nullptr, 0, 400, press_cb);
        const BOOL chosen = PrintDlgA(pd);
        if (press_timer)
            KillTimer(nullptr, press_timer);
        *error = chosen ? 0 : CommDlgExtendedError();
        return chosen;
    }
    if (a.kind == "error" || a.kind == "cancel") {
        *error = a.error;
        return FALSE;
    }
    if (a.orientation)
        if (DEVMODEA *dm = static_cast<DEVMODEA *>(GlobalLock(pd->hDevMode))) {
            dm->dmOrientation = static_cast<short>(a.orientation);
            dm->dmFields |= DM_ORIENTATION;
            GlobalUnlock(pd->hDevMode);
        }
    pd->hDC = nullptr;
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC))
        pd->hDC = context_for(pd, !(pd->Flags & PD_RETURNDC));
    *error = 0;
    return TRUE;
}

int arg_int(const std::vector<std::string> &a, size_t i, int fallback)
{
    return i < a.size() ? std::atoi(a[i].c_str()) : fallback;
}

int ps_pages(const std::string &path)
{
    std::string out;
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + path + "' 2>&1";
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    int pages = 0;
    for (size_t at = 0; (at = out.find("%%HiResBoundingBox:", at)) != std::string::npos; at += 19)
        pages++;
    return pages;
}

prt_job *job_of(wad *w)
{
    return w ? static_cast<prt_job *>(w->print_job) : nullptr;
}

} // namespace

int qz_hook_print_step(wad *w, const std::vector<std::string> &a, std::string *why)
{
    const std::string op = a.empty() ? "" : a[0];
    auto failed = [why](const std::string &text) {
        *why = text;
        return 1;
    };
    if (op == "print-answer" && a.size() > 1) {
        if (!installed) {
            previous_hook = XtSetCommonDialogHook(dialog_hook, nullptr);
            installed = true;
        }
        answer next = {a[1], 0, 0};
        if (a[1] == "error")
            next.error = a.size() > 2 ? static_cast<DWORD>(std::strtoul(a[2].c_str(), nullptr, 16)) : 0;
        if (a.size() > 2 && a[2] == "portrait")
            next.orientation = 1;
        if (a.size() > 2 && a[2] == "landscape")
            next.orientation = 2;
        answers.push_back(next);
        return 0;
    }
    if (op.rfind("expect-", 0) != 0 && op.rfind("preview-", 0) != 0)
        return -1;
    if (w == nullptr)
        return failed("no such window");
    prt_job *job = job_of(w);
    if (op == "expect-print-dc") {
        const bool live = job && job->device && job->device->dc && GetDeviceCaps(job->device->dc, HORZRES) > 0;
        return live == (arg_int(a, 1, 1) != 0) ? 0 : failed(live ? "live context" : "no live context");
    }
    if (op == "expect-job" && a.size() > 2) {
        if (job == nullptr)
            return failed("no print job");
        const std::string &f = a[1];
        const long got = f == "first_page" ? job->first_page : f == "top" ? job->top : f == "bottom" ? job->bottom
                       : f == "left" ? job->left : f == "right" ? job->right : f == "unit" ? job->margin_units
                       : f == "flags" ? static_cast<long>(job->flags) : f == "to_file" ? prt_to_file(job)
                       : f == "across" ? job->across : f == "down" ? job->down : -99999;
        const long want = f == "flags" ? std::strtol(a[2].c_str(), nullptr, 16) : std::strtol(a[2].c_str(), nullptr, 10);
        char text[64];
        std::snprintf(text, sizeof text, f == "flags" ? "%s %lx" : "%s %ld", f.c_str(), got);
        return got == want ? 0 : failed(text);
    }
    if (op == "expect-ps-pages" && a.size() > 2) {
        int want = std::atoi(a[2].c_str());
        if (a[2].rfind("preview", 0) == 0) {
            trendi *pages = preview_renderer(w);
            if (pages == nullptr)
                return failed("no preview");
            want = trend_query(pages, TREND_Q_ACROSS) * trend_query(pages, TREND_Q_DOWN) + (a[2] == "preview+1");
        }
        const int got = ps_pages(a[1]);
        return got == want && want > 0 ? 0 : failed("pages " + std::to_string(got) + ", wanted " + std::to_string(want));
    }
    if (op == "expect-preview") {
        const bool shown = w->preview && IsWindowVisible(XtWidgetHwnd(w->preview));
        return shown == (arg_int(a, 1, 1) != 0) ? 0 : failed(shown ? "shown" : "not shown");
    }
    if (op == "expect-preview-shape") {
        Widget area = preview_area(w);
        int pw = 0, ph = 0;
        if (area == nullptr || job == nullptr)
            return failed("no preview");
        prt_printable_size(job, 1, &pw, &ph);
        RECT r;
        GetClientRect(XtWidgetHwnd(area), &r);
        char text[128];
        std::snprintf(text, sizeof text, "area %ldx%ld, page %dx%d", static_cast<long>(r.right), static_cast<long>(r.bottom),
                      pw, ph);
        qz_hook_note("preview", text);
        return r.bottom > 0 && print_ratio(r.right, r.bottom) == print_ratio(pw, ph) ? 0 : failed(text);
    }
    if (op == "expect-preview-background") {
        // Painted over in magenta and exposed again: no magenta is left.
        Widget area = preview_area(w);
        if (area == nullptr)
            return failed("no preview");
        XmUpdateDisplay(area);
        HWND hwnd = XtWidgetHwnd(area);
        const COLORREF magenta = RGB(255, 0, 255);
        HDC dc = GetDC(hwnd);
        const int saved = SaveDC(dc);
        SetMapMode(dc, MM_TEXT);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(magenta);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        RestoreDC(dc, saved);
        ReleaseDC(hwnd, dc);
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        XmUpdateDisplay(area);
        const int left = count_pixels(hwnd, [&](COLORREF c) { return c == magenta; });
        return left == 0 ? 0 : failed("unpainted pixels " + std::to_string(left));
    }
    if (op == "expect-preview-drawn") {
        // The page map's lines: dark pixels across the area.
        Widget area = preview_area(w);
        if (area == nullptr)
            return failed("no preview");
        XmUpdateDisplay(area);
        const int dark = count_pixels(XtWidgetHwnd(area), [](COLORREF c) { return (c & 0xFF) < 0x60; });
        return dark > 50 ? 0 : failed("dark pixels " + std::to_string(dark));
    }
    if (op == "expect-tree-flag" && a.size() > 1) {
        qzi *info = w->root ? qz_node_info(w->root) : nullptr;
        const int flag = static_cast<int>(std::strtol(a[1].c_str(), nullptr, 16));
        const bool on = info && (info->flags & flag);
        return on == (arg_int(a, 2, 1) != 0) ? 0 : failed(on ? "set" : "clear");
    }
    if (op == "preview-resize" && a.size() > 2) {
        Widget area = preview_area(w);
        if (area == nullptr)
            return failed("no preview");
        XtVaSetValues(area, XtNwidth, (XtArgVal)arg_int(a, 1, 100), XtNheight, (XtArgVal)arg_int(a, 2, 100), 0);
        return 0;
    }
    if (op == "preview-close") {
        if (w->preview == nullptr)
            return failed("no preview");
        SendMessageA(XtWidgetHwnd(w->preview), WM_CLOSE, 0, 0);
        return 0;
    }
    return -1;
}
