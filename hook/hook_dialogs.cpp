// hook_dialogs: the test hook's whole-dialog check (called by the hook for
// steps it does not know itself):
//   expect-whole DIALOG FILE      the dialog DIALOG ("-": the topmost
//                                 shown box, such as a modal one, the
//                                 system's message box without an owner
//                                 included) at the size it opened with and
//                                 at the least size it allows (a window
//                                 without a sizing border keeps its first
//                                 size): on the screen, its client area
//                                 holding its form, every shown control
//                                 inside the client area and apart from
//                                 every other, and every pixel of the window
//                                 painted again after it was all
//                                 invalidated; FILE-first.bmp and
//                                 FILE-least.bmp are its screenshots. The
//                                 dialog gets its first size back after.
//   backdrop 0|1                  shows (1) or takes away a window of one
//                                 colour over the whole screen, below the
//                                 windows opened after it: while it is up,
//                                 expect-whole also finds the pixels of the
//                                 dialog as it first showed that still
//                                 hold that colour
//   dialog-close DIALOG           closes the dialog as its frame's close
//                                 box does ("-": as for expect-whole)
//   expect-list-drawn DIALOG ROWS BAR [SELECTED]
//                                 the dialog's list as the screen shows it
//                                 where its layout put it: a frame around a
//                                 painted inside, ink in each of its first
//                                 ROWS rows ("all": every whole row shown)
//                                 and in none below, a scroll bar
//                                 with its arrows along its right side
//                                 (BAR 1) or none (0), and row SELECTED
//                                 (0: the top one shown; "last": the last
//                                 whole one; "-": none) highlighted
//   xclick-list DIALOG ROW|down|page-down|page-up  a real click (XTest,
//                                 by xdotool) on row ROW of the dialog's
//                                 list as shown (as for SELECTED), on its
//                                 scroll bar's down arrow, or on the bar's
//                                 track just above that arrow or just below
//                                 the up arrow (a page down or up)
//   xclick DIALOG WIDGET          a real click on the middle of a widget of
//                                 the dialog (by its name)
// Controls are the shown widgets without shown children of their own; a
// control inside a scrolled window counts with the part its viewport shows.
// A system box has no widgets: its controls are its shown child windows.
#include "mswqz.h"
#include "hook.h"
#include "script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

Widget qz_hook_dialog_named(const char *name);
std::string hook_layout_fault(Widget dialog);
Widget hook_topmost_dialog(void);

namespace {

struct dlg_control {
    Widget widget; // none for a child window of a system box
    HWND hwnd;
    RECT rect; // on the screen, cut to what its scrolled ancestors show
};

std::string dlg_name(Widget w)
{
    std::string path = w->name ? w->name : "?";
    for (Widget p = w->parent; p && !XtIsSubclass(p, shellWidgetClass); p = p->parent)
        path = std::string(p->name ? p->name : "?") + "/" + path;
    return path;
}

std::string dlg_rect_text(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

bool dlg_shown(Widget w)
{
    HWND hwnd = XtWidgetHwnd(w);
    return w->managed && hwnd && IsWindowVisible(hwnd);
}

// The shown controls below parent; view is the part of the screen that the
// scrolled windows above show.
void dlg_controls(Widget parent, const RECT &view, std::vector<dlg_control> *out)
{
    for (Widget c = parent->first_child; c; c = c->next_sibling) {
        if (!dlg_shown(c))
            continue;
        RECT r;
        GetWindowRect(XtWidgetHwnd(c), &r);
        RECT below = view;
        if (XmScrolledWindowPartOf(parent))
            IntersectRect(&below, &view, &r);
        bool leaf = true;
        for (Widget k = c->first_child; k && leaf; k = k->next_sibling)
            leaf = !dlg_shown(k);
        if (leaf) {
            RECT seen = r;
            if (XmScrolledWindowPartOf(parent) || !EqualRect(&view, &below))
                IntersectRect(&seen, &r, &view);
            out->push_back({c, XtWidgetHwnd(c), seen});
        } else {
            dlg_controls(c, below, out);
        }
    }
}

// The shown child windows of a system box (they have none of their own).
void dlg_box_controls(HWND box, std::vector<dlg_control> *out)
{
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c))
            continue;
        RECT r;
        GetWindowRect(c, &r);
        out->push_back({nullptr, c, r});
    }
}

// The controls of the box: the widgets of its form, else its child windows.
std::vector<dlg_control> dlg_controls_of(HWND shell, Widget dialog, const RECT &view)
{
    std::vector<dlg_control> controls;
    if (dialog)
        dlg_controls(dialog, view, &controls);
    else
        dlg_box_controls(shell, &controls);
    return controls;
}

// A control's widget path, or a child window's class and text.
std::string dlg_control_name(const dlg_control &c)
{
    if (c.widget)
        return dlg_name(c.widget);
    char kind[64] = "", text[64] = "";
    GetClassNameA(c.hwnd, kind, sizeof kind);
    GetWindowTextA(c.hwnd, text, sizeof text);
    return std::string(kind) + " \"" + text + "\"";
}

// Controls that leave the client area or overlap; "" when none.
std::string dlg_geometry_fault(HWND shell, Widget dialog)
{
    RECT client;
    GetClientRect(shell, &client);
    POINT origin = {0, 0};
    ClientToScreen(shell, &origin);
    OffsetRect(&client, origin.x, origin.y);
    std::vector<dlg_control> controls = dlg_controls_of(shell, dialog, client);
    for (size_t i = 0; i < controls.size(); i++) {
        const RECT &r = controls[i].rect;
        RECT common;
        if (r.right <= r.left || r.bottom <= r.top)
            continue; // scrolled out of its viewport
        if (!IntersectRect(&common, &client, &r) || !EqualRect(&common, &r))
            return dlg_control_name(controls[i]) + " " + dlg_rect_text(r) + " outside the client area " +
                   dlg_rect_text(client);
        for (size_t j = 0; j < i; j++)
            if (IntersectRect(&common, &controls[j].rect, &r))
                return dlg_control_name(controls[i]) + " " + dlg_rect_text(r) + " overlaps " +
                       dlg_control_name(controls[j]) + " " + dlg_rect_text(controls[j].rect);
    }
    return "";
}

// The pixels of a window as its DC shows them (the screen's for a null
// window: then r is the part of the screen), 0x00RRGGBB each.
bool dlg_capture(HWND hwnd, const RECT &r, std::vector<DWORD> *pixels)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return false;
    HDC dc = hwnd ? GetDCEx(hwnd, nullptr, DCX_WINDOW | DCX_CACHE) : GetDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bmp != nullptr && bits != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(mem, bmp);
        ok = BitBlt(mem, 0, 0, w, h, dc, hwnd ? 0 : r.left, hwnd ? 0 : r.top, SRCCOPY) != 0;
        GdiFlush();
        const DWORD *px = static_cast<const DWORD *>(bits);
        pixels->resize(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < pixels->size(); i++)
            (*pixels)[i] = px[i] & 0xFFFFFF;
        SelectObject(mem, old);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    ReleaseDC(hwnd, dc);
    return ok;
}

DWORD dlg_rgb(COLORREF c)
{
    return (static_cast<DWORD>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The window's pixels, painted over with colour and then redrawn: the
// positions still holding colour are set in left.
bool dlg_left_unpainted(HWND hwnd, COLORREF colour, std::vector<char> *left, int *width, int *height)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return false;
    HDC dc = GetDCEx(hwnd, nullptr, DCX_WINDOW | DCX_CACHE);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all = {0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
    GdiFlush();
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::vector<DWORD> pixels;
    if (!dlg_capture(hwnd, r, &pixels))
        return false;
    left->resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++)
        (*left)[i] = pixels[i] == dlg_rgb(colour);
    *width = w;
    *height = h;
    return true;
}

// Pixels of the window that no redraw paints: those that keep two
// different colours laid under them ("" when none).
std::string dlg_paint_fault(HWND hwnd, Widget dialog)
{
    std::vector<char> first, second;
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    if (!dlg_left_unpainted(hwnd, RGB(255, 0, 255), &first, &w1, &h1) ||
        !dlg_left_unpainted(hwnd, RGB(0, 255, 1), &second, &w2, &h2) || w1 != w2 || h1 != h2)
        return "cannot capture the window";
    long count = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < h1; y++)
        for (int x = 0; x < w1; x++) {
            const size_t i = static_cast<size_t>(y) * w1 + x;
            if (first[i] && second[i]) {
                if (count++ == 0) {
                    fx = x;
                    fy = y;
                }
            }
        }
    if (count == 0)
        return "";
    // Name the control under the first such pixel.
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT at = {window.left + fx, window.top + fy};
    const RECT screen = {-100000, -100000, 100000, 100000};
    std::string where = "the dialog";
    for (const dlg_control &c : dlg_controls_of(hwnd, dialog, screen))
        if (PtInRect(&c.rect, at))
            where = dlg_control_name(c);
    return std::to_string(count) + " pixels left unpainted, the first at " + std::to_string(fx) + "," +
           std::to_string(fy) + " in " + where;
}

// --- The backdrop -------------------------------------------------------------------

const COLORREF dlg_backdrop_colour = RGB(255, 0, 255);
HWND dlg_backdrop;

bool dlg_show_backdrop(bool on)
{
    if (!on) {
        if (dlg_backdrop)
            DestroyWindow(dlg_backdrop);
        dlg_backdrop = nullptr;
        return true;
    }
    static ATOM atom;
    if (atom == 0) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = CreateSolidBrush(dlg_backdrop_colour);
        wc.lpszClassName = "QzHookBackdrop";
        atom = RegisterClassA(&wc);
    }
    if (atom == 0)
        return false;
    if (dlg_backdrop == nullptr)
        dlg_backdrop = CreateWindowExA(WS_EX_NOACTIVATE, "QzHookBackdrop", "", WS_POPUP, 0, 0,
                                       GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                       nullptr, GetModuleHandleA(nullptr), nullptr);
    if (dlg_backdrop == nullptr)
        return false;
    SetWindowPos(dlg_backdrop, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(dlg_backdrop);
    return true;
}

// The pixels of the window on the screen that hold the backdrop's colour.
std::string dlg_backdrop_fault(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    std::vector<DWORD> pixels;
    if (!dlg_capture(nullptr, r, &pixels))
        return "cannot capture the screen";
    const int w = r.right - r.left;
    long count = 0;
    size_t first = 0;
    for (size_t i = 0; i < pixels.size(); i++)
        if (pixels[i] == dlg_rgb(dlg_backdrop_colour) && count++ == 0)
            first = i;
    if (count == 0)
        return "";
    return std::to_string(count) + " pixels show what lay behind, the first at " + std::to_string(first % w) + "," +
           std::to_string(first / w);
}

// The controls of the box with their places, one a line (written to the
// log when a check fails): the widgets of a form with their places in
// their parents, the child windows of a system box on the screen.
void dlg_tree_text(HWND shell, Widget w, int depth, std::string *out)
{
    if (w == nullptr) {
        const RECT screen = {-100000, -100000, 100000, 100000};
        for (const dlg_control &c : dlg_controls_of(shell, nullptr, screen))
            *out += dlg_control_name(c) + " " + dlg_rect_text(c.rect) + "\n";
        return;
    }
    *out += std::string(static_cast<size_t>(2 * depth), ' ') + (w->name ? w->name : "?") + " " +
            std::to_string(w->x) + "," + std::to_string(w->y) + " " + std::to_string(w->width) + "x" +
            std::to_string(w->height) + (dlg_shown(w) ? "" : " (hidden)") + "\n";
    for (Widget c = w->first_child; c; c = c->next_sibling)
        dlg_tree_text(shell, c, depth + 1, out);
}

// Every check of the dialog as it stands; "" when it passes. A system box
// has no form: it must stand on the screen.
std::string dlg_whole_fault(HWND shell, Widget dialog)
{
    std::string fault;
    if (dialog) {
        fault = hook_layout_fault(dialog);
    } else {
        RECT window, common;
        GetWindowRect(shell, &window);
        const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (!IntersectRect(&common, &screen, &window) || !EqualRect(&common, &window))
            fault = "the window " + dlg_rect_text(window) + " leaves the screen";
    }
    if (fault.empty())
        fault = dlg_geometry_fault(shell, dialog);
    if (fault.empty())
        fault = dlg_paint_fault(shell, dialog);
    return fault;
}

// A shown box: its window and the form in it (none for a system box).
struct dlg_box {
    HWND hwnd = nullptr;
    Widget dialog = nullptr;
};

// The first window that takes input and is a dialog shell holding a form
// or a system dialog box (a message box shown without an owner).
BOOL CALLBACK dlg_box_of(HWND hwnd, LPARAM closure)
{
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd))
        return TRUE;
    dlg_box *box = reinterpret_cast<dlg_box *>(closure);
    Window d = XtDrawableOfWindow(hwnd);
    Widget shell = d ? d->widget : nullptr;
    if (shell) {
        if (!XtIsSubclass(shell, xmDialogShellWidgetClass) || shell->first_child == nullptr)
            return TRUE;
        box->hwnd = hwnd;
        box->dialog = shell->first_child;
        return FALSE;
    }
    char kind[16] = "";
    GetClassNameA(hwnd, kind, sizeof kind);
    if (std::string(kind) != "#32770")
        return TRUE;
    box->hwnd = hwnd;
    return FALSE;
}

// The topmost shown box of the process that takes input (a modal box
// need not be the active window, nor be shown by this thread), else the
// active window's. Top-level windows come topmost first.
dlg_box dlg_topmost(void)
{
    dlg_box box;
    EnumWindows(dlg_box_of, reinterpret_cast<LPARAM>(&box));
    if (box.hwnd)
        return box;
    Window d = XtDrawableOfWindow(GetActiveWindow());
    Widget shell = d ? d->widget : nullptr;
    if (shell && XtIsSubclass(shell, shellWidgetClass) && shell->first_child) {
        box.hwnd = XtWidgetHwnd(shell);
        box.dialog = shell->first_child;
    }
    return box;
}

// The dialog a script names ("-": the topmost box); its window is shown.
dlg_box dlg_named(const std::string &name)
{
    if (name == "-")
        return dlg_topmost();
    // A window may be known by its shell (the diagnostics list, the viewer).
    Widget dialog = qz_hook_dialog_named(name.c_str());
    if (dialog && XtIsSubclass(dialog, shellWidgetClass))
        dialog = dialog->first_child;
    dlg_box box;
    Widget shell = dialog ? dialog->parent : nullptr;
    box.hwnd = shell ? XtWidgetHwnd(shell) : nullptr;
    box.dialog = dialog;
    return box;
}

// The dialog steps. Each gets the step's words and the dialog the second
// word names (shown, its window found); 1 done, 0 failed (*why says why).
typedef int (*dlg_step)(const std::vector<std::string> &a, const dlg_box &box, std::string *why,
                        std::string *log);

// dialog-close NAME
int dlg_close_step(const std::vector<std::string> &, const dlg_box &box, std::string *, std::string *)
{
    SendMessageA(box.hwnd, WM_CLOSE, 0, 0);
    return 1;
}

// --- Lists as drawn -----------------------------------------------------------------

// The list of a dialog: a selection box's, else the first one below it.
Widget dlg_list_of(Widget w)
{
    if (Widget list = XmSelectionBoxGetChild(w, XmDIALOG_LIST))
        return list;
    for (Widget c = w->first_child; c; c = c->next_sibling) {
        if (XmListPartOf(c))
            return c;
        if (Widget list = dlg_list_of(c))
            return list;
    }
    return nullptr;
}

// Where a dialog's list is on the screen, taken from its layout (the
// widget's place in its parent), not from its control: a list whose
// control is not shown still has its place.
struct dlg_list_place {
    RECT outer = {};  // the list with its frame
    RECT inside = {}; // within the frame
    int bar = 0;      // width of a vertical scroll bar
    int row = 0;      // height of a row
};

bool dlg_list_place_of(const dlg_box &box, dlg_list_place *place, std::string *why)
{
    Widget list = box.dialog ? dlg_list_of(box.dialog) : nullptr;
    HWND parent = list && list->parent ? XtWidgetHwnd(list->parent) : nullptr;
    HWND hwnd = list ? XtWidgetHwnd(list) : nullptr;
    if (parent == nullptr || hwnd == nullptr) {
        *why = "the dialog has no list";
        return false;
    }
    POINT at = {list->x, list->y};
    ClientToScreen(parent, &at);
    place->outer = {at.x, at.y, at.x + list->width, at.y + list->height};
    place->inside = place->outer;
    InflateRect(&place->inside, -GetSystemMetrics(SM_CXBORDER), -GetSystemMetrics(SM_CYBORDER));
    place->bar = GetSystemMetrics(SM_CXVSCROLL);
    place->row = static_cast<int>(SendMessageA(hwnd, LB_GETITEMHEIGHT, 0, 0));
    if (place->row <= 0 || place->inside.right - place->inside.left <= place->bar ||
        place->inside.bottom - place->inside.top < place->row) {
        *why = "the list has no room: " + dlg_rect_text(place->outer);
        return false;
    }
    return true;
}

// A row of the list as a script names it: its number from the top one
// shown (0), or "last", the last one shown whole.
int dlg_list_row(const dlg_list_place &place, const std::string &word)
{
    if (word == "last")
        return (place.inside.bottom - place.inside.top) / place.row - 1;
    return std::atoi(word.c_str());
}

// expect-list-drawn NAME ROWS BAR [SELECTED]
int dlg_list_drawn_step(const std::vector<std::string> &a, const dlg_box &box, std::string *why, std::string *log)
{
    dlg_list_place place;
    if (!dlg_list_place_of(box, &place, why))
        return 0;
    // ROWS "all": every whole row of the list; SELECTED "-": no row shown
    // is highlighted, "last": the last whole one; none given: not looked at.
    const int bands = (place.inside.bottom - place.inside.top) / place.row;
    const int rows = a[2] == "all" ? bands : std::atoi(a[2].c_str());
    const int selected = a.size() <= 4 ? -2 : a[4] == "-" ? -1 : dlg_list_row(place, a[4]);
    const bool bar = a[3] == "1";
    // The list and two pixels of what lies around it.
    RECT around = place.outer;
    InflateRect(&around, 2, 2);
    std::vector<DWORD> px;
    if (!dlg_capture(nullptr, around, &px)) {
        *why = "cannot capture the screen";
        return 0;
    }
    const int width = around.right - around.left;
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y - around.top) * width + (x - around.left)]; };
    const RECT &o = place.outer, &in = place.inside;
    const DWORD face = at(o.left - 2, (o.top + o.bottom) / 2);
    // The frame: its ring stands out from the dialog's face.
    long ring = 0, framed = 0;
    for (int x = o.left; x < o.right; x++)
        for (int y : {static_cast<int>(o.top), static_cast<int>(o.bottom) - 1}) {
            ring++;
            framed += at(x, y) != face;
        }
    for (int y = o.top + 1; y < o.bottom - 1; y++)
        for (int x : {static_cast<int>(o.left), static_cast<int>(o.right) - 1}) {
            ring++;
            framed += at(x, y) != face;
        }
    // The rows' part of the inside (left of where a scroll bar goes) and
    // its commonest colour, the list's own background.
    const int text_right = in.right - place.bar;
    std::vector<std::pair<DWORD, long>> colours;
    for (int y = in.top; y < in.bottom; y++)
        for (int x = in.left; x < text_right; x++) {
            const DWORD c = at(x, y);
            auto found = std::find_if(colours.begin(), colours.end(), [c](const auto &e) { return e.first == c; });
            if (found == colours.end())
                colours.push_back({c, 1});
            else
                found->second++;
        }
    const DWORD back = std::max_element(colours.begin(), colours.end(), [](const auto &l, const auto &r) {
                           return l.second < r.second;
                       })->first;
    const DWORD highlight = dlg_rgb(GetSysColor(COLOR_HIGHLIGHT));
    std::string seen = "frame " + std::to_string(framed) + "/" + std::to_string(ring);
    std::string fault;
    if (framed * 10 < ring * 9)
        fault = "no frame around the list";
    else if (back == face)
        fault = "the list's inside is not painted";
    // Each row's band: ink (pixels other than the background) and whether
    // it is highlighted (most of it the highlight colour).
    for (int k = 0; k < bands; k++) {
        long ink = 0, lit = 0, all = 0;
        for (int y = in.top + k * place.row; y < in.top + (k + 1) * place.row; y++)
            for (int x = in.left; x < text_right; x++) {
                const DWORD c = at(x, y);
                all++;
                ink += c != back;
                lit += c == highlight;
            }
        seen += ", row " + std::to_string(k) + " ink " + std::to_string(ink) + (lit * 2 > all ? " lit" : "");
        if (fault.empty() && k < rows && ink == 0)
            fault = "row " + std::to_string(k) + " shows nothing";
        else if (fault.empty() && k >= rows && ink != 0)
            fault = "row " + std::to_string(k) + " shows something";
        else if (fault.empty() && selected >= -1 && (k == selected) != (lit * 2 > all))
            fault = "row " + std::to_string(k) + (k == selected ? " is not highlighted" : " is highlighted");
    }
    // The scroll bar's strip: a bar paints its buttons and thumb other
    // than the rows' background (its track may be as light), and its two
    // arrow buttons hold a mark each.
    long strip = 0, other = 0;
    for (int y = in.top; y < in.bottom; y++)
        for (int x = text_right; x < in.right; x++) {
            const DWORD c = at(x, y);
            strip++;
            other += c != back && c != highlight;
        }
    auto marked = [&](int top) {
        std::vector<DWORD> kinds;
        for (int y = top; y < top + place.bar && y < in.bottom; y++)
            for (int x = text_right; x < in.right; x++)
                if (std::find(kinds.begin(), kinds.end(), at(x, y)) == kinds.end())
                    kinds.push_back(at(x, y));
        return kinds.size() >= 2;
    };
    const bool arrows = marked(in.top) && marked(in.bottom - place.bar);
    seen += ", bar strip " + std::to_string(other) + "/" + std::to_string(strip) + (arrows ? " with arrows" : "");
    if (fault.empty() && bar && (other * 10 < strip * 2 || !arrows))
        fault = "no scroll bar";
    else if (fault.empty() && !bar && other * 50 > strip)
        fault = "a scroll bar where the list does not scroll";
    *log = a[1] + " list at " + dlg_rect_text(o) + ": " + seen;
    if (fault.empty())
        return 1;
    *why = fault;
    return 0;
}

// A real click at a place of the screen, through the X server (the test
// display's virtual desktop lies at its origin).
bool dlg_xclick(int x, int y, std::string *why)
{
    const std::string command = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                                " click 1 >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
        return true;
    *why = "xdotool failed";
    return false;
}

// xclick-list NAME ROW|down
int dlg_xclick_list_step(const std::vector<std::string> &a, const dlg_box &box, std::string *why, std::string *)
{
    dlg_list_place place;
    if (!dlg_list_place_of(box, &place, why))
        return 0;
    const RECT &in = place.inside;
    // The arrows are squares at the bar's ends; the track beside them
    // pages.
    if (a[2] == "down")
        return dlg_xclick(in.right - place.bar / 2 - 1, in.bottom - place.bar / 2 - 1, why);
    if (a[2] == "page-down")
        return dlg_xclick(in.right - place.bar / 2 - 1, in.bottom - place.bar - 2, why);
    if (a[2] == "page-up")
        return dlg_xclick(in.right - place.bar / 2 - 1, in.top + place.bar + 1, why);
    const int row = dlg_list_row(place, a[2]);
    return dlg_xclick(in.left + 8, in.top + row * place.row + place.row / 2, why);
}

// xclick NAME WIDGET
int dlg_xclick_step(const std::vector<std::string> &a, const dlg_box &box, std::string *why, std::string *)
{
    Widget target = box.dialog ? XtNameToWidget(box.dialog, ("*" + a[2]).c_str()) : nullptr;
    HWND hwnd = target ? XtWidgetHwnd(target) : nullptr;
    RECT r;
    if (hwnd == nullptr || !IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &r)) {
        *why = "no such widget shown";
        return 0;
    }
    return dlg_xclick((r.left + r.right) / 2, (r.top + r.bottom) / 2, why);
}

// expect-whole NAME SHOT: the dialog at its first and at its least size
// shows every control whole, inside it and over none of the others;
// screenshots SHOT-first.bmp and SHOT-least.bmp.
int dlg_whole_step(const std::vector<std::string> &a, const dlg_box &box, std::string *why, std::string *log)
{
    HWND hwnd = box.hwnd;
    Widget dialog = box.dialog;
    RECT first;
    GetWindowRect(hwnd, &first);
    std::string fault = dlg_backdrop ? dlg_backdrop_fault(hwnd) : "";
    if (fault.empty())
        fault = dlg_whole_fault(hwnd, dialog);
    if (!qz_hook_save_bmp(hwnd, (a[2] + "-first.bmp").c_str()) && fault.empty())
        fault = "cannot write the screenshot";
    if (!fault.empty()) {
        dlg_tree_text(hwnd, dialog, 0, log);
        *why = "at its first size: " + fault;
        return 0;
    }
    // The least size: the window keeps what it needs of a request for none;
    // one without a sizing border keeps the size it opened with.
    const bool sizable = (GetWindowLongA(hwnd, GWL_STYLE) & WS_THICKFRAME) != 0;
    if (sizable)
        SetWindowPos(hwnd, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT least;
    GetWindowRect(hwnd, &least);
    *log = a[1] + ": first " + dlg_rect_text(first) + ", least " + dlg_rect_text(least);
    fault = dlg_whole_fault(hwnd, dialog);
    if (!qz_hook_save_bmp(hwnd, (a[2] + "-least.bmp").c_str()) && fault.empty())
        fault = "cannot write the screenshot";
    if (sizable)
        SetWindowPos(hwnd, nullptr, 0, 0, first.right - first.left, first.bottom - first.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!fault.empty()) {
        *log += "\n";
        dlg_tree_text(hwnd, dialog, 0, log);
        *why = "at its least size: " + fault;
        return 0;
    }
    return 1;
}

// backdrop 0|1
int dlg_backdrop_step(const std::vector<std::string> &a, std::string *why)
{
    if (dlg_show_backdrop(a[1] == "1"))
        return 1;
    *why = "no backdrop window";
    return 0;
}

// The steps that need no dialog.
typedef int (*plain_step)(const std::vector<std::string> &a, std::string *why);
const script_op<plain_step> plain_steps[] = {
    {"backdrop", 2, dlg_backdrop_step},
};

const script_op<dlg_step> dialog_steps[] = {
    {"expect-whole", 3, dlg_whole_step},
    {"dialog-close", 2, dlg_close_step},
    {"expect-list-drawn", 4, dlg_list_drawn_step},
    {"xclick-list", 3, dlg_xclick_list_step},
    {"xclick", 3, dlg_xclick_step},
};

} // namespace

// The form of the topmost shown dialog (none when that is a system box).
Widget hook_topmost_dialog(void)
{
    return dlg_topmost().dialog;
}

int dialog_hook_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    if (const script_op<plain_step> *row = script_find(plain_steps, a))
        return row->handler(a, why);
    if (script_named(dialog_steps, a) == nullptr)
        return -1;
    const script_op<dlg_step> *row = script_find(dialog_steps, a);
    if (row == nullptr) {
        *why = "missing words";
        return 0;
    }
    const dlg_box box = dlg_named(a[1]);
    if (box.hwnd == nullptr || !IsWindowVisible(box.hwnd)) {
        *why = "no such dialog shown";
        return 0;
    }
    return row->handler(a, box, why, log);
}
