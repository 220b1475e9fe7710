// grxhook: the chart steps of the program's test scripts (see ui/hook.cpp
// for the others). Charts are numbered in the window's list, 0 the head.
//   expect-charts N                  charts of the window
//   expect-chart I KEY VALUE         kind, angle1, angle2 (current view set),
//                                    text<n> (lines joined by '|'),
//                                    font<n> 0|1 (own font), frozen, legend,
//                                    sliders, fills (2D drawing area reaches
//                                    the form's right and bottom edges),
//                                    modified, pending, title (contains),
//                                    whole-title (equals),
//                                    drafted (a slider drag's light picture
//                                    is shown), pies (2D pies as drawn:
//                                    count, round ones, labelled ones, and
//                                    ink in the gap between the first two)
//   expect-chart-renders I N         full renders of chart I since the last
//                                    chart-mark (also draws: object rebuilds)
//   chart-mark                       remembers renders and draws of every
//                                    chart and the node work counter
//   expect-chart-draws I N           object rebuilds since chart-mark
//   expect-node-work N               node-drawn callbacks that did chart
//                                    work since chart-mark
//   expect-chart-colour I J 0|1      pixels of value column J's colour in
//                                    the drawing area
//   expect-chart-file PATH K...      the chart file holds charts of kinds K
//                                    in file order (none: no file)
//   expect-chart-ps-pages FILE N     ghostscript finds N pages; each one's
//                                    drawing inside half-inch margins
//   chart-do I ACTION [ARGS]         kind K, legend, freeze, titles ITEM,
//                                    titles-ok TEXT (| for a line feed),
//                                    titles-cancel, font ITEM FACE POINTS,
//                                    new, close, wm-close, copy FILE (the
//                                    clipboard's metafile saved; its
//                                    description checked), copy-locked,
//                                    print, setup (the print dialog as
//                                    "print-answer" says), vslide V, hslide H
//                                    (dragged to V and released there; with
//                                    "held" after V not released),
//                                    screenshot FILE, menu-in-sight
//                                    NAME... (the menu bar's entries, in
//                                    order, each shown and under no other
//                                    window), placed (inside the
//                                    screen, beside the tree window, its
//                                    client area the chart's first size)
//   expect-emf-svg EMF SVG TEXT      emf2svg-conv converts the metafile
//                                    into an SVG holding TEXT
//   chart-open-named NAME 0|1 [0|1]  gaOpen under the file name NAME (-:
//                                    none) makes a chart or not, with a
//                                    chart file or not
//   copy-file SRC DST                copies a file
#include "grxwin.h"

#include "grxfile.h"
#include "mswqz.h"
#include "hook.h"
#include "script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern int grx_node_drawn_calls;
// Where a window opened from a tree window stands ("" when inside the
// screen and apart from the tree window: ui/hook.cpp).
std::string hook_placement_fault(HWND hwnd, HWND tree_window);

void grx_hook_font_answer(LOGFONTA *font, const char *face, int points)
{
    LOGFONTA &f = *font;
    f = LOGFONTA{};
    HDC screen = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    f.lfHeight = -points * ppi / 72;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = ANSI_CHARSET;
    std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", face);
}

namespace {

std::map<const void *, std::pair<int, int>> marks; // control -> renders, draws
int node_mark;

ga_chart *nth(wad *w, int i)
{
    ga_chart *c = w ? static_cast<ga_chart *>(w->chart) : nullptr;
    while (c && i-- > 0)
        c = c->next;
    return c;
}

std::string joined(const grx_textobj &t)
{
    std::string s;
    for (size_t i = 0; i < t.lines.size(); ++i)
        s += (i ? "|" : "") + t.lines[i];
    return s;
}

std::string run(const std::string &cmd)
{
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Answers of the common dialogs the chart steps open.
struct answer {
    std::string face;
    int points = 12;
};
answer the_answer;
XtCommonDialogHook previous_hook;

// Answers the font dialog; every other dialog goes to the hook before.
BOOL dialog_hook(int kind, void *record, DWORD *error, void *closure)
{
    if (kind != XtFontDialog)
        return previous_hook ? previous_hook(kind, record, error, closure) : FALSE;
    *error = 0;
    if (kind == XtFontDialog) {
        CHOOSEFONTA *cf = static_cast<CHOOSEFONTA *>(record);
        if (!cf->lpLogFont)
            return FALSE;
        grx_hook_font_answer(cf->lpLogFont, the_answer.face.c_str(), the_answer.points);
        return TRUE;
    }
    return FALSE;
}

int count_colour(grx_win *win, vgl_color c)
{
    HDC dc = XGetDrawableDC(win->window);
    if (!dc)
        return 0;
    const COLORREF want = RGB(c.red >> 8, c.green >> 8, c.blue >> 8);
    int n = 0;
    for (int y = 0; y < win->ctl->draw_h; y += 2)
        for (int x = 0; x < win->ctl->draw_w; x += 2)
            if (GetPixel(dc, x, y) == want)
                ++n;
    XReleaseDrawableDC(win->window, dc);
    return n;
}

// The 2D pies on the screen: "<pies>/<round>/<labelled>/<gap ink>". A pie
// is round when its widths across and up, scanned from its centre to the
// background, differ by at most 2 pixels, and labelled when ink stands
// under its rim; the gap ink is the pixels that are not background in the
// column half-way between the first two pies, over their height (a grid
// would cross it).
std::string pie_report(grx_win *win)
{
    const grxctl *ctl = win->ctl;
    HDC dc = XGetDrawableDC(win->window);
    if (!dc)
        return "no window";
    const vgl_color &b = ctl->bg_color;
    const COLORREF bg = RGB(b.red >> 8, b.green >> 8, b.blue >> 8);
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < ctl->draw_w && y < ctl->draw_h && GetPixel(dc, x, y) != bg;
    };
    auto reach = [&](int x, int y, int dx, int dy) {
        int n = 0;
        while (n < 2000 && ink(x + (n + 1) * dx, y + (n + 1) * dy))
            ++n;
        return n;
    };
    int located = 0, round = 0, labelled = 0, gap = 0;
    const std::vector<grx_slot> &ps = ctl->geom.pie_slots;
    for (const grx_slot &s : ps) {
        if (s.x1 == -999 || s.x2 == -999)
            continue;
        ++located;
        const int cx = (int)s.x1, cy = (int)s.y1, rim = (int)s.y2;
        const int across = reach(cx, cy - 1, 1, 0) + reach(cx, cy - 1, -1, 0);
        const int up = reach(cx + 1, cy, 0, -1) + reach(cx + 1, cy, 0, 1);
        round += std::abs(across - up) <= 2 && across > 10;
        bool under = false;
        for (int y = rim + 2; y < rim + 20 && !under; ++y)
            for (int x = cx - 20; x <= cx + 20 && !under; ++x)
                under = ink(x, y);
        labelled += under;
    }
    if (ps.size() >= 2 && ps[0].x1 != -999 && ps[1].x1 != -999) {
        const int x = (int)((ps[0].x1 + ps[1].x1) / 2), r = (int)(ps[0].y2 - ps[0].y1);
        for (int y = (int)ps[0].y1 - r; y <= (int)ps[0].y1 + r; ++y)
            gap += ink(x, y);
    }
    XReleaseDrawableDC(win->window, dc);
    return std::to_string(located) + "/" + std::to_string(round) + "/" + std::to_string(labelled) + "/" +
           std::to_string(gap);
}

bool save_clipboard_emf(grx_win *win, const std::string &path, std::string *why)
{
    if (!OpenClipboard(XtWidgetHwnd(win->shell))) {
        *why = "clipboard";
        return false;
    }
    bool ok = false;
    HENHMETAFILE emf = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    if (emf) {
        char desc[600] = {};
        const UINT n = GetEnhMetaFileDescriptionA(emf, sizeof desc, desc);
        const std::string want = std::string("Dendrava") + '\0' + win->file_name + '\0' + '\0';
        if (n != want.size() || std::memcmp(desc, want.data(), n) != 0) {
            *why = "description " + std::string(desc) + " / " + std::string(desc + 9);
        } else {
            // The file goes through the drawing layer's own path (Unix name).
            UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
            std::vector<BYTE> bits(size);
            if (size && GetEnhMetaFileBits(emf, size, bits.data()) == size) {
                if (FILE *f = fopen(path.c_str(), "wb")) {
                    ok = fwrite(bits.data(), 1, size, f) == size;
                    ok = fclose(f) == 0 && ok;
                }
            }
            if (!ok)
                *why = "cannot write the metafile";
        }
    } else {
        *why = "no metafile on the clipboard";
    }
    CloseClipboard();
    return ok;
}

int expect_key(ga_chart *c, const std::string &key, const std::string &value, std::string *why)
{
    grxctl *ctl = c->ctl;
    grx_win *win = grx_win_of(ctl);
    if (!ctl || !win) {
        *why = "no window";
        return 1;
    }
    std::string got;
    if (key == "kind")
        got = std::to_string(ctl->geom.kind);
    else if (key == "angle1")
        got = std::to_string(ctl->view->angle1);
    else if (key == "angle2")
        got = std::to_string(ctl->view->angle2);
    else if (key.rfind("text", 0) == 0)
        got = joined(ctl->text[std::atoi(key.c_str() + 4) % GRX_NTEXT]);
    else if (key.rfind("font", 0) == 0)
        got = ctl->text[std::atoi(key.c_str() + 4) % GRX_NTEXT].font.font ? "1" : "0";
    else if (key == "frozen")
        got = ctl->flags & GRX_FROZEN ? "1" : "0";
    else if (key == "legend")
        got = ctl->flags & GRX_LEGEND ? "1" : "0";
    else if (key == "modified")
        got = ctl->flags & GRX_MODIFIED ? "1" : "0";
    else if (key == "pending")
        got = c->flags & GA_PENDING ? "1" : "0";
    else if (key == "drafted")
        got = win->drafted ? "1" : "0";
    else if (key == "sliders")
        got = XtIsManaged(win->vslide) && XtIsManaged(win->hslide) ? "1" : "0";
    else if (key == "pies")
        got = pie_report(win);
    else if (key == "fills") {
        const bool right = win->drawarea->x + win->drawarea->width >= win->form->width - 1;
        const bool bottom = win->drawarea->y + win->drawarea->height >= win->form->height - 1;
        got = right && bottom ? "1" : "0";
    } else if (key == "geometry") {
        RECT r = {};
        GetWindowRect(XtWidgetHwnd(win->shell), &r);
        got = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + " form " +
              std::to_string(win->form->width) + "x" + std::to_string(win->form->height) + " area " +
              std::to_string(win->drawarea->x) + "," + std::to_string(win->drawarea->y) + " " +
              std::to_string(win->drawarea->width) + "x" + std::to_string(win->drawarea->height) + " draw " +
              std::to_string(ctl->draw_w) + "x" + std::to_string(ctl->draw_h);
    } else if (key == "default-font") {
        got = ctl->default_font.name + (ctl->default_font.font ? " loaded" : " not loaded") + " tree " + ctl->tree_font +
              (win->w->tree_font ? " wtf" : "") + (win->w->top->tree_font ? " ttf" : "") + (win->w->top->font ? " tf" : "") +
              (win->w->top->font_name ? win->w->top->font_name : "-");
    } else if (key == "title" || key == "whole-title") {
        char *title = nullptr;
        XtVaGetValues(win->shell, XtNtitle, &title, 0);
        if (key == "title")
            got = title && std::strstr(title, value.c_str()) ? value : (title ? title : "");
        else
            got = title ? title : "";
    } else {
        *why = "unknown key";
        return 1;
    }
    if (got != value) {
        *why = key + " is " + got;
        return 1;
    }
    return 0;
}

int chart_do(wad *w, ga_chart *c, int argc, const char *const *argv, std::string *why)
{
    grxctl *ctl = c->ctl;
    grx_win *win = grx_win_of(ctl);
    const std::string act = argv[0];
    auto arg = [&](int i) { return i < argc ? std::string(argv[i]) : std::string(); };
    if (act == "kind") {
        grx_kind_change(ctl, std::atoi(argv[1]));
    } else if (act == "legend") {
        XmToggleButtonSetState(win->legend_item, !XmToggleButtonGetState(win->legend_item), 0);
        grx_legend_toggle(ctl);
    } else if (act == "freeze") {
        grx_freeze_toggle(ctl);
    } else if (act == "titles") {
        XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
        XtCallCallbacks(win->title_items[std::atoi(argv[1]) % 5], XmNactivateCallback, &cb);
    } else if (act == "titles-ok" || act == "titles-cancel") {
        if (!win->title_dialog) {
            *why = "no title dialog";
            return 1;
        }
        if (act == "titles-ok") {
            std::string text = arg(1);
            for (char &ch : text)
                if (ch == '|')
                    ch = '\n';
            XmTextSetString(win->title_text, text.c_str());
        }
        Widget b = XtNameToWidget(win->title_dialog, act == "titles-ok" ? "ok" : "cancel");
        XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
        XtCallCallbacks(b, XmNactivateCallback, &cb);
    } else if (act == "font") {
        the_answer.face = arg(2);
        the_answer.points = std::atoi(arg(3).c_str());
        previous_hook = XtSetCommonDialogHook(dialog_hook, nullptr);
        XmPushButtonCallbackStruct cb = {XmCR_ACTIVATE, nullptr, 1};
        XtCallCallbacks(win->font_items[std::atoi(argv[1]) % 9], XmNactivateCallback, &cb);
        XtSetCommonDialogHook(previous_hook, nullptr);
        previous_hook = nullptr;
    } else if (act == "new") {
        grx_file_new(ctl);
    } else if (act == "close") {
        grx_file_close(ctl);
    } else if (act == "wm-close") {
        SendMessageA(XtWidgetHwnd(win->shell), WM_CLOSE, 0, 0);
    } else if (act == "copy" || act == "copy-locked") {
        // copy-locked: another window holds the clipboard meanwhile.
        HWND locker = nullptr;
        if (act == "copy-locked") {
            locker = XtWidgetHwnd(w->shell);
            OpenClipboard(locker);
        }
        const int placed = grx_edit_copy(ctl);
        if (locker)
            CloseClipboard();
        if (act == "copy-locked")
            return placed ? (*why = "placed", 1) : 0;
        if (!placed) {
            *why = "not placed";
            return 1;
        }
        if (!save_clipboard_emf(win, arg(1), why))
            return 1;
    } else if (act == "print") {
        grx_file_print(ctl); // answered by the script's print-answer
    } else if (act == "setup") {
        grx_file_print_setup(ctl);
    } else if (act == "vslide" || act == "hslide") {
        Widget s = act == "vslide" ? win->vslide : win->hslide;
        XmScaleSetValue(s, std::atoi(argv[1]));
        // A drag to the value, then the release there.
        XmScaleCallbackStruct cb = {XmCR_DRAG, nullptr, std::atoi(argv[1])};
        XtCallCallbacks(s, XmNdragCallback, &cb);
        if (!(argc > 2 && std::strcmp(argv[2], "held") == 0)) {
            cb.reason = XmCR_VALUE_CHANGED;
            XtCallCallbacks(s, XmNvalueChangedCallback, &cb);
        }
    } else if (act == "placed") {
        // Inside the screen and beside the tree window, its client area
        // holding the chart's first size.
        std::string fault = hook_placement_fault(XtWidgetHwnd(win->shell), XtWidgetHwnd(win->w->shell));
        RECT client = {0, 0, 0, 0};
        GetClientRect(XtWidgetHwnd(win->shell), &client);
        if (fault.empty() && (client.right < win->ctl->width || client.bottom < win->ctl->height))
            fault = "client " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + " below " +
                    std::to_string(win->ctl->width) + "x" + std::to_string(win->ctl->height);
        if (!fault.empty()) {
            *why = fault;
            return 1;
        }
    } else if (act == "menu-in-sight") {
        HWND hwnd = XtWidgetHwnd(win->shell);
        HMENU bar = hwnd ? GetMenu(hwnd) : nullptr;
        const int n = bar ? GetMenuItemCount(bar) : 0;
        if (n != argc - 1) {
            *why = "the menu bar has " + std::to_string(n) + " entries";
            return 1;
        }
        for (int i = 0; i < n; i++) {
            char text[128] = "";
            GetMenuStringA(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            std::string label;
            for (const char *t = text; *t; t++)
                if (*t != '&')
                    label += *t;
            RECT item = {0, 0, 0, 0};
            if (label != arg(i + 1) || !GetMenuItemRect(hwnd, bar, static_cast<UINT>(i), &item) || IsRectEmpty(&item)) {
                *why = "entry " + std::to_string(i) + " \"" + label + "\" not shown as " + arg(i + 1);
                return 1;
            }
            for (HWND above = GetWindow(hwnd, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
                RECT other, common;
                if (IsWindowVisible(above) && GetWindowRect(above, &other) && IntersectRect(&common, &item, &other)) {
                    char title[128] = "";
                    GetWindowTextA(above, title, sizeof title);
                    *why = "entry " + label + " covered by the window \"" + title + "\"";
                    return 1;
                }
            }
        }
    } else if (act == "screenshot") {
        XmUpdateDisplay(win->shell);
        if (!qz_hook_save_bmp(XtWidgetHwnd(win->shell), arg(1).c_str())) {
            *why = "cannot write";
            return 1;
        }
    } else {
        *why = "unknown action";
        return 1;
    }
    return 0;
}

// A chart named by argument i (its number in the window's list), or NULL
// with *why set.
ga_chart *chart_arg(wad *w, int argc, const char *const *argv, std::string *why, int i)
{
    ga_chart *c = i < argc ? nth(w, std::atoi(argv[i])) : nullptr;
    if (!c || !c->ctl)
        *why = "no such chart";
    return c && c->ctl ? c : nullptr;
}

// Steps of this file: 1 failed (*why says why), 0 done.
struct chart_handler {
    bool needs_window;
    int (*run)(wad *w, int argc, const char *const *argv, std::string *why);
};

int chart_expect_charts_step(wad *w, int, const char *const *argv, std::string *why)
{
    int n = 0;
    for (ga_chart *c = nth(w, 0); c; c = c->next)
        ++n;
    if (n != std::atoi(argv[1])) {
        *why = std::to_string(n) + " charts";
        return 1;
    }
    return 0;
}

int chart_expect_chart_step(wad *w, int argc, const char *const *argv, std::string *why)
{
    ga_chart *c = chart_arg(w, argc, argv, why, 1);
    return c ? expect_key(c, argv[2], argv[3], why) : 1;
}

int chart_mark_step(wad *w, int, const char *const *, std::string *)
{
    marks.clear();
    for (ga_chart *c = nth(w, 0); c; c = c->next)
        if (c->ctl)
            marks[c->ctl] = {grx_win_of(c->ctl)->renders, c->ctl->draws};
    node_mark = grx_node_drawn_calls;
    return 0;
}

int chart_expect_chart_renders_step(wad *w, int argc, const char *const *argv, std::string *why)
{
    const std::string op = argv[0];
    ga_chart *c = chart_arg(w, argc, argv, why, 1);
    if (!c)
        return 1;
    auto m = marks.count(c->ctl) ? marks[c->ctl] : std::pair<int, int>{0, 0};
    const int got = op == "expect-chart-renders" ? grx_win_of(c->ctl)->renders - m.first : c->ctl->draws - m.second;
    if (got != std::atoi(argv[2])) {
        *why = std::to_string(got);
        return 1;
    }
    return 0;
}

int chart_expect_node_work_step(wad *, int, const char *const *argv, std::string *why)
{
    const int got = grx_node_drawn_calls - node_mark;
    if (got != std::atoi(argv[1])) {
        *why = std::to_string(got);
        return 1;
    }
    return 0;
}

int chart_expect_chart_colour_step(wad *w, int argc, const char *const *argv, std::string *why)
{
    ga_chart *c = chart_arg(w, argc, argv, why, 1);
    if (!c)
        return 1;
    const size_t j = (size_t)std::atoi(argv[2]);
    if (j >= c->ctl->colors.size()) {
        *why = "no such column";
        return 1;
    }
    const int n = count_colour(grx_win_of(c->ctl), c->ctl->colors[j]);
    if ((n > 10) != (std::atoi(argv[3]) != 0)) {
        *why = std::to_string(n) + " pixels";
        return 1;
    }
    return 0;
}

int chart_expect_chart_file_step(wad *, int argc, const char *const *argv, std::string *why)
{
    std::vector<grx_kept *> kept;
    std::string got;
    if (grxFileReadAll(argv[1], &kept))
        for (grx_kept *k : kept)
            got.append(got.empty() ? "" : " ").append(std::to_string(k->kind));
    grxKeptFreeAll(&kept);
    std::string want;
    for (int i = 2; i < argc; ++i)
        want.append(i > 2 ? " " : "").append(argv[i]);
    if (got != want) {
        *why = "kinds " + got;
        return 1;
    }
    return 0;
}

int chart_expect_chart_ps_pages_step(wad *, int, const char *const *argv, std::string *why)
{
    const std::string out = run(std::string("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '") + argv[1] +
                                "' 2>&1");
    std::istringstream in(out);
    std::string line;
    int pages = 0;
    while (std::getline(in, line)) {
        double x1, y1, x2, y2;
        if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x1, &y1, &x2, &y2) != 4)
            continue;
        ++pages;
        // Letter paper in points; half an inch is 36 points.
        if (x1 < 35.5 || y1 < 35.5 || x2 > 612 - 35.5 || y2 > 792 - 35.5 || x2 <= x1 || y2 <= y1) {
            *why = "page box " + line;
            return 1;
        }
    }
    if (pages != std::atoi(argv[2])) {
        *why = std::to_string(pages) + " pages: " + out;
        return 1;
    }
    return 0;
}

int chart_do_step(wad *w, int argc, const char *const *argv, std::string *why)
{
    ga_chart *c = chart_arg(w, argc, argv, why, 1);
    return c ? chart_do(w, c, argc - 2, argv + 2, why) : 1;
}

int chart_expect_emf_svg_step(wad *, int, const char *const *argv, std::string *why)
{
    // emf2svg-conv reads the metafile; the SVG is kept as an artefact.
    run(std::string("emf2svg-conv -i '") + argv[1] + "' -o '" + argv[2] + "' 2>&1");
    std::ifstream in(argv[2]);
    std::stringstream svg;
    svg << in.rdbuf();
    if (svg.str().find("<svg") == std::string::npos || svg.str().find(argv[3]) == std::string::npos) {
        *why = std::string("no ") + argv[3] + " in the SVG";
        return 1;
    }
    return 0;
}

int chart_open_named_step(wad *w, int argc, const char *const *argv, std::string *why)
{
    // gaOpen on the window under another file name; the chart made is
    // freed again at once.
    char *saved = w->file_name;
    w->file_name = std::strcmp(argv[1], "-") == 0 ? nullptr : const_cast<char *>(argv[1]);
    ga_chart *c = gaOpen(w);
    w->file_name = saved;
    const bool made = c != nullptr;
    if (c) {
        const bool has_file = c->chart_file != nullptr;
        c->ops.close(c, 0);
        if (argc > 3 && has_file != (std::atoi(argv[3]) != 0)) {
            *why = has_file ? "has a chart file" : "has no chart file";
            return 1;
        }
    }
    if (made != (std::atoi(argv[2]) != 0)) {
        *why = made ? "made" : "not made";
        return 1;
    }
    return 0;
}

int chart_copy_file_step(wad *, int, const char *const *argv, std::string *why)
{
    std::ifstream in(argv[1], std::ios::binary);
    std::ofstream out(argv[2], std::ios::binary);
    out << in.rdbuf();
    if (!in || !out) {
        *why = "cannot copy";
        return 1;
    }
    return 0;
}

const script_op<chart_handler> chart_steps[] = {
    {"expect-charts", 2, {false, chart_expect_charts_step}},
    {"expect-chart", 4, {false, chart_expect_chart_step}},
    {"chart-mark", 1, {false, chart_mark_step}},
    {"expect-chart-renders", 3, {false, chart_expect_chart_renders_step}},
    {"expect-chart-draws", 3, {false, chart_expect_chart_renders_step}},
    {"expect-node-work", 2, {false, chart_expect_node_work_step}},
    {"expect-chart-colour", 4, {false, chart_expect_chart_colour_step}},
    {"expect-chart-file", 2, {false, chart_expect_chart_file_step}},
    {"expect-chart-ps-pages", 3, {false, chart_expect_chart_ps_pages_step}},
    {"chart-do", 3, {false, chart_do_step}},
    {"expect-emf-svg", 4, {false, chart_expect_emf_svg_step}},
    {"chart-open-named", 3, {true, chart_open_named_step}},
    {"copy-file", 3, {false, chart_copy_file_step}},
};

int step(wad *w, int argc, const char *const *argv, std::string *why)
{
    const std::vector<std::string> words(argv, argv + argc);
    const script_op<chart_handler> *row = script_find(chart_steps, words);
    if (row == nullptr || (row->handler.needs_window && w == nullptr))
        return -1;
    return row->handler.run(w, argc, argv, why);
}

} // namespace

int grx_hook_step(wad *w, int argc, const char *const *argv, char *why, int why_size)
{
    if (argc < 1)
        return -1;
    std::string reason;
    const int r = step(w, argc, argv, &reason);
    if (why && why_size > 0)
        std::snprintf(why, (size_t)why_size, "%s", reason.c_str());
    return r;
}
