// prhook: the test hook's printing steps. A script answers the print
// dialog (through the toolkit's common-dialog hook, or Wine's real dialog
// pressed by a timer), checks the window's print job, the PostScript pages
// printed (counted by ghostscript's bounding-box device) and the print
// preview, and resizes or closes the preview. Steps:
//   print-answer ok [portrait|landscape] [a4|letter] | cancel | error HEX | real-ok | real-cancel
//   expect-print-dc 0|1          the job holds a live printer context
//   expect-job FIELD VALUE       first_page, top, bottom, left, right, unit, flags
//                                (hex), to_file, across, down (of the last count),
//                                paper (row of the paper table)
//   expect-ps-pages FILE N       pages ghostscript finds; N may be "preview"
//                                or "preview+1" (the preview's page count:
//                                the pages of its grid that something of
//                                the tree shows on)
//   expect-ps-tiling FILE EXTRA  ghostscript's page count is the tiling of the
//                                tree (its extent as laid out for the printer)
//                                over the job's printable area, worked
//                                out here from paper, margins and orientation,
//                                plus EXTRA pages (legend or map page)
//   expect-print-size PERCENT    the tree laid out for the printer (points)
//                                is within PERCENT of its size on the screen
//                                taken through the screen's resolution
//   expect-print-covers          every node along the splits in force lies,
//                                as laid out for the printer, within the
//                                rows and columns of pages counted for it
//   expect-ps-drawn FILE         every page has a non-empty bounding box
//   expect-ps-labels FILE        ps2ascii's text holds every node's label and
//                                every split's field name
//   expect-ps-page-text FILE PAGE TEXT..  page PAGE (1-based, or "last")
//                                holds the TEXTs ("_" for a blank) in this
//                                order, read by ghostscript's text device
//   expect-ps-text FILE TEXT..   the pages together hold every TEXT ("_" for
//                                a blank), read by ghostscript's text device
//                                (both in Unicode's composed form)
//   expect-preview 0|1           the preview window is shown
//   expect-previews N            shown windows of the process titled as a
//                                print preview, whichever window made them
//   expect-preview-shape         the preview's area has the page's ratio
//   expect-preview-drawn         the page map is drawn in the preview
//   expect-preview-background    a preview painted over in magenta and
//                                exposed again paints all of its area
//   expect-preview-title TEXT..  the preview's title is the TEXTs, joined by
//                                blanks
//   expect-preview-numbers-clear the preview's page numbers (the pixels that
//                                change with the first page number) stand
//                                apart: no other ink (tree map, page frames)
//                                on the ring just around each
//   expect-tree-flag HEX 0|1     a tree flag
//   preview-resize WIDTH HEIGHT  resizes the preview as its frame would
//   preview-close                closes the preview from its frame
#include "printcmds.h"

#include "printlogic.h"
#include "prt_msw.h"
#include "qz_label.h"
#include "qz_node.h"
#include "qz_split.h"
#include "script.h"
#include "tr_msw.h"
#include "trend.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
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
    int paper;       // 0 as it is, else a device-mode paper code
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
    answer a = {"cancel", 0, 0, 0};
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
    if (a.orientation || a.paper)
        if (DEVMODEA *dm = static_cast<DEVMODEA *>(GlobalLock(pd->hDevMode))) {
            if (a.orientation) {
                dm->dmOrientation = static_cast<short>(a.orientation);
                dm->dmFields |= DM_ORIENTATION;
            }
            if (a.paper) {
                dm->dmPaperSize = static_cast<short>(a.paper);
                dm->dmFields = (dm->dmFields | DM_PAPERSIZE) & ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
            }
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

std::string command_output(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Ghostscript's bounding box of each page, in points: x0 y0 x1 y1.
std::vector<std::vector<double>> ps_boxes(const std::string &path)
{
    const std::string out = command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + path + "' 2>&1");
    std::vector<std::vector<double>> boxes;
    const std::string key = "%%HiResBoundingBox:";
    for (size_t at = 0; (at = out.find(key, at)) != std::string::npos; at += key.size()) {
        std::vector<double> box(4, 0.0);
        std::sscanf(out.c_str() + at + key.size(), "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]);
        boxes.push_back(box);
    }
    return boxes;
}

int ps_pages(const std::string &path)
{
    return static_cast<int>(ps_boxes(path).size());
}

// The text ghostscript's text device reads on pages first .. last of a
// file (0: from the first, to the last).
std::string ps_text(const std::string &path, int first, int last)
{
    std::string range;
    if (first > 0)
        range += " -dFirstPage=" + std::to_string(first);
    if (last > 0)
        range += " -dLastPage=" + std::to_string(last);
    return command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite" + range + " -sOutputFile=- '" + path +
                          "' 2>/dev/null");
}

// A UTF-8 text in Unicode's composed normal form: a text read back from
// a font may come as another code of the same character (a CJK
// compatibility ideograph for its unified one, as 0xF963 for 0x5317).
std::string composed(const std::string &text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return text;
    std::vector<WCHAR> wide(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    const int m = NormalizeString(NormalizationC, wide.data(), n, nullptr, 0);
    if (m <= 0)
        return text;
    std::vector<WCHAR> norm(static_cast<size_t>(m));
    const int got = NormalizeString(NormalizationC, wide.data(), n, norm.data(), m);
    if (got <= 0)
        return text;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, norm.data(), got, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return text;
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, norm.data(), got, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string blanks_of(std::string text)
{
    for (char &c : text)
        if (c == '_')
            c = ' ';
    return text;
}

// The tree's extent in points as laid out for the window's printer, by a
// page counter of its own (the preview's has its extent fitted to its page
// map); false when it cannot be laid out.
bool printer_extent(wad *w, long *width, long *height)
{
    trendi *pages = w->renderer ? trend_create(w->renderer, w, 4) : nullptr;
    if (pages == nullptr)
        return false;
    const bool ok = trend_draw(pages, nullptr, nullptr) == 1 &&
                    trend_node_extent(pages, nullptr, nullptr, nullptr, width, height) && *width > 0 && *height > 0;
    trend_destroy(pages);
    return ok;
}

// Pages a length needs on pages of a given size: every part of it on a
// page (any overhang takes one more).
int tiles_for(double length, double page)
{
    const int n = static_cast<int>(std::ceil(length / page));
    return n < 1 ? 1 : n;
}

// The labels a node shows over its box (the groups of its branch) and the
// field of the split that made it (shown under its parent's box).
void node_texts(qzt *root, qzt *node, std::vector<std::string> *texts)
{
    qzi *info = qz_node_info(root);
    const int32_t f = qz_node_split_field(node);
    const int32_t *cursor = qz_node_group(node);
    if (!qz_node_parent(node) || f < 0)
        return;
    if (const char *name = qz_field_name(root, f))
        texts->push_back(name);
    if (cursor)
        while (*cursor >= 0) {
            const int32_t *before = cursor;
            const char *label = qz_label_next_info(root, info, f, &cursor, nullptr);
            if (!label || cursor == before)
                break;
            if (*label)
                texts->push_back(label);
        }
}

prt_job *job_of(wad *w)
{
    return w ? static_cast<prt_job *>(w->print_job) : nullptr;
}

} // namespace

namespace {

int print_failed(std::string *why, const std::string &text)
{
    *why = text;
    return 1;
}

// print-answer ok|cancel|error [CODE] [portrait|landscape] [a4|letter]: the
// answer of the next printing dialog.
int print_answer_step(const std::vector<std::string> &a)
{
    if (!installed) {
        previous_hook = XtSetCommonDialogHook(dialog_hook, nullptr);
        installed = true;
    }
    answer next = {a[1], 0, 0, 0};
    if (a[1] == "error")
        next.error = a.size() > 2 ? static_cast<DWORD>(std::strtoul(a[2].c_str(), nullptr, 16)) : 0;
    for (size_t i = 2; a[1] == "ok" && i < a.size(); ++i) {
        if (a[i] == "portrait")
            next.orientation = 1;
        if (a[i] == "landscape")
            next.orientation = 2;
        if (a[i] == "a4")
            next.paper = DMPAPER_A4;
        if (a[i] == "letter")
            next.paper = DMPAPER_LETTER;
    }
    answers.push_back(next);
    return 0;
}

// The checks of a window's printing and preview: 0 done, 1 failed (*why
// says why).
using print_step = int (*)(wad *w, prt_job *job, const std::vector<std::string> &a, std::string *why);

int print_expect_print_dc_step(wad *, prt_job *job, const std::vector<std::string> &a, std::string *why)
{
    const bool live = job && job->device && job->device->dc && GetDeviceCaps(job->device->dc, HORZRES) > 0;
    return live == (arg_int(a, 1, 1) != 0) ? 0 : print_failed(why, live ? "live context" : "no live context");
}

int print_expect_job_step(wad *, prt_job *job, const std::vector<std::string> &a, std::string *why)
{
    if (job == nullptr)
        return print_failed(why, "no print job");
    const std::string &f = a[1];
    const long got = f == "first_page" ? job->first_page : f == "top" ? job->top : f == "bottom" ? job->bottom
                   : f == "left" ? job->left : f == "right" ? job->right : f == "unit" ? job->margin_units
                   : f == "flags" ? static_cast<long>(job->flags) : f == "to_file" ? prt_to_file(job)
                   : f == "across" ? job->across : f == "down" ? job->down : f == "paper" ? job->paper
                   : -99999;
    const long want = f == "flags" ? std::strtol(a[2].c_str(), nullptr, 16) : std::strtol(a[2].c_str(), nullptr, 10);
    char text[64];
    std::snprintf(text, sizeof text, f == "flags" ? "%s %lx" : "%s %ld", f.c_str(), got);
    return got == want ? 0 : print_failed(why, text);
}

int print_expect_ps_pages_step(wad *w, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    int want = std::atoi(a[2].c_str());
    if (a[2].rfind("preview", 0) == 0) {
        trendi *pages = preview_renderer(w);
        if (pages == nullptr)
            return print_failed(why, "no preview");
        const int shown = tr_msw_preview_pages(pages);
        if (shown < 0)
            return print_failed(why, "the preview has not counted its pages");
        want = shown + (a[2] == "preview+1");
    }
    const int got = ps_pages(a[1]);
    return got == want && want > 0 ? 0 : print_failed(why, "pages " + std::to_string(got) + ", wanted " + std::to_string(want));
}

int print_expect_ps_tiling_step(wad *w, prt_job *job, const std::vector<std::string> &a, std::string *why)
{
    long tree_w = 0, tree_h = 0;
    if (job == nullptr || !printer_extent(w, &tree_w, &tree_h))
        return print_failed(why, "no page counter");
    // The printable area in points: the sheet less the margins, turned
    // with the orientation.
    const bool portrait = job->flags & PRT_PORTRAIT;
    const double sheet_w = (portrait ? job->paper_width : job->paper_height) / 100.0;
    const double sheet_h = (portrait ? job->paper_height : job->paper_width) / 100.0;
    const double area_w = sheet_w - (job->left + job->right) / 100.0;
    const double area_h = sheet_h - (job->top + job->bottom) / 100.0;
    // The layout leaves twice its margin blank after the last node.
    const double blank = w->renderer ? 2.0 * w->renderer->margin : 0.0;
    const int want = tiles_for(tree_w - blank, area_w) * tiles_for(tree_h - blank, area_h) + std::atoi(a[2].c_str());
    const int got = ps_pages(a[1]);
    char text[160];
    std::snprintf(text, sizeof text, "tree %ldx%ld on %.1fx%.1f: pages %d, wanted %d", tree_w, tree_h, area_w,
                  area_h, got, want);
    qz_hook_note("tiling", text);
    return got == want && tree_w > 0 && tree_h > 0 ? 0 : print_failed(why, text);
}

int print_expect_print_size_step(wad *w, prt_job *job, const std::vector<std::string> &a, std::string *why)
{
    long tree_w = 0, tree_h = 0, screen_w = 0, screen_h = 0;
    if (job == nullptr || w->renderer == nullptr || !printer_extent(w, &tree_w, &tree_h))
        return print_failed(why, "no page counter");
    trend_node_extent(w->renderer, nullptr, nullptr, nullptr, &screen_w, &screen_h);
    const int dpi_x = GetDeviceCaps(w->display->dc, LOGPIXELSX), dpi_y = GetDeviceCaps(w->display->dc, LOGPIXELSY);
    if (dpi_x <= 0 || dpi_y <= 0 || screen_w <= 0 || screen_h <= 0)
        return print_failed(why, "no screen extent");
    const double rx = tree_w / (screen_w * 72.0 / dpi_x), ry = tree_h / (screen_h * 72.0 / dpi_y);
    const double limit = std::atof(a[1].c_str()) / 100.0;
    char text[160];
    std::snprintf(text, sizeof text, "printed %ldx%ld pt, screen %ldx%ld px at %dx%d dpi: %.2f, %.2f", tree_w, tree_h,
                  screen_w, screen_h, dpi_x, dpi_y, rx, ry);
    qz_hook_note("print size", text);
    return std::fabs(rx - 1) <= limit && std::fabs(ry - 1) <= limit ? 0 : print_failed(why, text);
}

int print_expect_print_covers_step(wad *w, prt_job *job, const std::vector<std::string> &, std::string *why)
{
    trendi *pages = w->renderer && job ? trend_create(w->renderer, w, 4) : nullptr;
    if (pages == nullptr || w->root == nullptr)
        return print_failed(why, "no page counter");
    std::string outside;
    if (trend_draw(pages, nullptr, nullptr) == 1) {
        int pw = 0, ph = 0;
        prt_printable_size(job, 1, &pw, &ph);
        const long right = static_cast<long>(job->across) * pw, bottom = static_cast<long>(job->down) * ph;
        std::vector<qzt *> stack{w->root};
        int nodes = 0;
        while (!stack.empty() && outside.empty()) {
            qzt *n = stack.back();
            stack.pop_back();
            long x = 0, y = 0, width = 0, height = 0;
            if (!trend_node_extent(pages, n, &x, &y, &width, &height))
                outside = "a node without a layout";
            else if (x < 0 || y < 0 || x + width > right || y + height > bottom)
                outside = "a node at " + std::to_string(x) + "," + std::to_string(y) + " of " + std::to_string(width) +
                          "x" + std::to_string(height) + " beyond " + std::to_string(job->across) + "x" +
                          std::to_string(job->down) + " pages of " + std::to_string(pw) + "x" + std::to_string(ph);
            nodes++;
            qz_node_push_children(n, stack, true);
        }
        qz_hook_note("nodes on pages", std::to_string(nodes).c_str());
    } else {
        outside = "the page counter did not draw";
    }
    trend_destroy(pages);
    return outside.empty() ? 0 : print_failed(why, outside);
}

int print_expect_ps_drawn_step(wad *, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    const std::vector<std::vector<double>> boxes = ps_boxes(a[1]);
    if (boxes.empty())
        return print_failed(why, "no pages");
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!(boxes[i][2] > boxes[i][0] && boxes[i][3] > boxes[i][1]))
            return print_failed(why, "page " + std::to_string(i + 1) + " is blank");
    return 0;
}

int print_expect_ps_labels_step(wad *w, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    if (w->root == nullptr)
        return print_failed(why, "no tree");
    const std::string text = command_output("ps2ascii '" + a[1] + "' 2>/dev/null");
    std::vector<qzt *> nodes;
    qz_tree_nodes(w->root, nodes);
    std::vector<std::string> texts;
    for (qzt *n : nodes)
        node_texts(w->root, n, &texts);
    std::string missing;
    for (const std::string &t : texts)
        if (text.find(t) == std::string::npos)
            missing += " \"" + t + "\"";
    qz_hook_note("labels", std::to_string(texts.size()).c_str());
    if (texts.empty())
        return print_failed(why, "no labels");
    return missing.empty() ? 0 : print_failed(why, "not printed:" + missing);
}

int print_expect_ps_page_text_step(wad *, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    const int count = ps_pages(a[1]);
    const int page = a[2] == "last" ? count : std::atoi(a[2].c_str());
    if (page < 1 || page > count)
        return print_failed(why, "no page " + a[2] + " of " + std::to_string(count));
    const std::string text = ps_text(a[1], page, page);
    size_t at = 0;
    for (size_t i = 3; i < a.size(); ++i) {
        const std::string want = blanks_of(a[i]);
        const size_t found = text.find(want, at);
        if (found == std::string::npos)
            return print_failed(why, "page " + std::to_string(page) + " lacks \"" + want + "\" after the texts before it");
        at = found + want.size();
    }
    return 0;
}

int print_expect_ps_text_step(wad *, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    const std::string text = composed(ps_text(a[1], 0, 0));
    std::string missing;
    for (size_t i = 2; i < a.size(); ++i)
        if (text.find(composed(blanks_of(a[i]))) == std::string::npos)
            missing += " \"" + blanks_of(a[i]) + "\"";
    return missing.empty() ? 0 : print_failed(why, "not printed:" + missing);
}

int print_expect_preview_step(wad *w, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    const bool shown = w->preview && IsWindowVisible(XtWidgetHwnd(w->preview));
    return shown == (arg_int(a, 1, 1) != 0) ? 0 : print_failed(why, shown ? "shown" : "not shown");
}

// The shown top-level windows of this thread whose title begins with the
// preview's title.
struct preview_count {
    std::string title;
    int n = 0;
};

BOOL CALLBACK count_preview(HWND hwnd, LPARAM data)
{
    preview_count *c = reinterpret_cast<preview_count *>(data);
    char title[512] = "";
    if (IsWindowVisible(hwnd) && GetWindowTextA(hwnd, title, sizeof title) > 0 &&
        std::strncmp(title, c->title.c_str(), c->title.size()) == 0)
        c->n++;
    return TRUE;
}

int print_expect_previews_step(wad *, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    preview_count c;
    c.title = qz_msg(0x33000001);
    if (c.title.empty())
        return print_failed(why, "no preview title");
    EnumThreadWindows(GetCurrentThreadId(), count_preview, reinterpret_cast<LPARAM>(&c));
    return c.n == arg_int(a, 1, 0) ? 0 : print_failed(why, std::to_string(c.n) + " shown");
}

int print_expect_preview_shape_step(wad *w, prt_job *job, const std::vector<std::string> &, std::string *why)
{
    Widget area = preview_area(w);
    int pw = 0, ph = 0;
    if (area == nullptr || job == nullptr)
        return print_failed(why, "no preview");
    prt_printable_size(job, 1, &pw, &ph);
    RECT r;
    GetClientRect(XtWidgetHwnd(area), &r);
    char text[128];
    std::snprintf(text, sizeof text, "area %ldx%ld, page %dx%d", static_cast<long>(r.right), static_cast<long>(r.bottom),
                  pw, ph);
    qz_hook_note("preview", text);
    return r.bottom > 0 && print_ratio(r.right, r.bottom) == print_ratio(pw, ph) ? 0 : print_failed(why, text);
}

int print_expect_preview_background_step(wad *w, prt_job *, const std::vector<std::string> &, std::string *why)
{
    // Painted over in magenta and exposed again: no magenta is left.
    Widget area = preview_area(w);
    if (area == nullptr)
        return print_failed(why, "no preview");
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
    return left == 0 ? 0 : print_failed(why, "unpainted pixels " + std::to_string(left));
}

int print_expect_preview_drawn_step(wad *w, prt_job *, const std::vector<std::string> &, std::string *why)
{
    // The page map's lines: dark pixels across the area.
    Widget area = preview_area(w);
    if (area == nullptr)
        return print_failed(why, "no preview");
    XmUpdateDisplay(area);
    const int dark = count_pixels(XtWidgetHwnd(area), [](COLORREF c) { return (c & 0xFF) < 0x60; });
    return dark > 50 ? 0 : print_failed(why, "dark pixels " + std::to_string(dark));
}

// The preview area's pixels, painted anew (top to bottom, left to right).
std::vector<COLORREF> preview_paint(HWND hwnd, int *width, int *height)
{
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    *width = static_cast<int>(r.right);
    *height = static_cast<int>(r.bottom);
    std::vector<COLORREF> out(static_cast<size_t>(std::max(*width, 0)) * static_cast<size_t>(std::max(*height, 0)));
    HDC dc = GetDC(hwnd);
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    for (int y = 0; y < *height; y++)
        for (int x = 0; x < *width; x++)
            out[static_cast<size_t>(y) * static_cast<size_t>(*width) + static_cast<size_t>(x)] = GetPixel(dc, x, y);
    RestoreDC(dc, saved);
    ReleaseDC(hwnd, dc);
    return out;
}

// The same, once two paintings in a row agree (a change of the tree may
// still be on its way to the preview).
std::vector<COLORREF> preview_pixels(HWND hwnd, int *width, int *height)
{
    std::vector<COLORREF> last = preview_paint(hwnd, width, height);
    for (int tries = 0; tries < 10; tries++) {
        std::vector<COLORREF> now = preview_paint(hwnd, width, height);
        if (now == last)
            break;
        last = std::move(now);
    }
    return last;
}

int print_expect_preview_numbers_clear_step(wad *w, prt_job *job, const std::vector<std::string> &, std::string *why)
{
    Widget area = preview_area(w);
    if (area == nullptr || job == nullptr)
        return print_failed(why, "no preview");
    XmUpdateDisplay(area);
    HWND hwnd = XtWidgetHwnd(area);
    // The numbers with another first page: "1" against "1002" (every digit
    // place differs, so the changed pixels cover each number).
    // Each painting with its own size: a resize between them is no
    // comparison.
    int width = 0, height = 0, width_b = 0, height_b = 0, width_c = 0, height_c = 0;
    const std::vector<COLORREF> a = preview_pixels(hwnd, &width, &height);
    job->first_page += 1001;
    const std::vector<COLORREF> b = preview_pixels(hwnd, &width_b, &height_b);
    job->first_page -= 1001;
    preview_pixels(hwnd, &width_c, &height_c);
    if (width <= 0 || height <= 0)
        return print_failed(why, "no pixels");
    if (width_b != width || height_b != height || a.size() != b.size() ||
        a.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return print_failed(why, "the preview changed its size between paintings");
    std::map<COLORREF, int> counts;
    for (COLORREF c : a)
        counts[c]++;
    COLORREF background = a[0];
    for (const auto &c : counts)
        if (c.second > counts[background])
            background = c.first;
    auto at = [&](int x, int y) { return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x); };
    auto changed = [&](int x, int y) { return a[at(x, y)] != b[at(x, y)]; };
    std::vector<int> label(a.size(), 0);
    int numbers = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            if (!changed(x, y) || label[at(x, y)] != 0)
                continue;
            // One number: changed pixels within 3 pixels of each other.
            ++numbers;
            int x0 = x, x1 = x, y0 = y, y1 = y;
            std::vector<std::pair<int, int>> todo = {{x, y}};
            label[at(x, y)] = numbers;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                x0 = std::min(x0, px);
                x1 = std::max(x1, px);
                y0 = std::min(y0, py);
                y1 = std::max(y1, py);
                for (int dy = -3; dy <= 3; dy++)
                    for (int dx = -3; dx <= 3; dx++) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height || label[at(nx, ny)] != 0 ||
                            !changed(nx, ny))
                            continue;
                        label[at(nx, ny)] = numbers;
                        todo.push_back({nx, ny});
                    }
            }
            // The ring of pixels just around its box: background, or the
            // other number's ink.
            for (int qy = y0 - 1; qy <= y1 + 1; qy++)
                for (int qx = x0 - 1; qx <= x1 + 1; qx++) {
                    const bool ring = qx == x0 - 1 || qx == x1 + 1 || qy == y0 - 1 || qy == y1 + 1;
                    if (!ring || qx < 0 || qy < 0 || qx >= width || qy >= height)
                        continue;
                    if (!changed(qx, qy) && a[at(qx, qy)] != background) {
                        char text[160];
                        std::snprintf(text, sizeof text, "page number %d at %d,%d-%d,%d meets other ink at %d,%d",
                                      numbers, x0, y0, x1, y1, qx, qy);
                        return print_failed(why, text);
                    }
                }
        }
    return numbers > 0 ? 0 : print_failed(why, "no page numbers found");
}

int print_expect_tree_flag_step(wad *w, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    const int flag = static_cast<int>(std::strtol(a[1].c_str(), nullptr, 16));
    const bool on = (qz_tree_flags(w->root) & flag) != 0;
    return on == (arg_int(a, 2, 1) != 0) ? 0 : print_failed(why, on ? "set" : "clear");
}

int print_preview_resize_step(wad *w, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    Widget area = preview_area(w);
    if (area == nullptr)
        return print_failed(why, "no preview");
    XtVaSetValues(area, XtNwidth, (XtArgVal)arg_int(a, 1, 100), XtNheight, (XtArgVal)arg_int(a, 2, 100), 0);
    return 0;
}

int print_expect_preview_title_step(wad *w, prt_job *, const std::vector<std::string> &a, std::string *why)
{
    if (w->preview == nullptr)
        return print_failed(why, "no preview");
    std::string want;
    for (size_t i = 1; i < a.size(); i++)
        want += (i > 1 ? " " : "") + a[i];
    char title[512] = "";
    GetWindowTextA(XtWidgetHwnd(w->preview), title, sizeof title);
    return want == title ? 0 : print_failed(why, std::string("title ") + title);
}

int print_preview_close_step(wad *w, prt_job *, const std::vector<std::string> &, std::string *why)
{
    if (w->preview == nullptr)
        return print_failed(why, "no preview");
    SendMessageA(XtWidgetHwnd(w->preview), WM_CLOSE, 0, 0);
    return 0;
}

const script_op<print_step> print_steps[] = {
    {"expect-print-dc", 1, print_expect_print_dc_step},
    {"expect-job", 3, print_expect_job_step},
    {"expect-ps-pages", 3, print_expect_ps_pages_step},
    {"expect-ps-tiling", 3, print_expect_ps_tiling_step},
    {"expect-print-size", 2, print_expect_print_size_step},
    {"expect-print-covers", 1, print_expect_print_covers_step},
    {"expect-ps-drawn", 2, print_expect_ps_drawn_step},
    {"expect-ps-labels", 2, print_expect_ps_labels_step},
    {"expect-ps-page-text", 4, print_expect_ps_page_text_step},
    {"expect-ps-text", 3, print_expect_ps_text_step},
    {"expect-preview", 1, print_expect_preview_step},
    {"expect-previews", 2, print_expect_previews_step},
    {"expect-preview-shape", 1, print_expect_preview_shape_step},
    {"expect-preview-background", 1, print_expect_preview_background_step},
    {"expect-preview-drawn", 1, print_expect_preview_drawn_step},
    {"expect-preview-title", 2, print_expect_preview_title_step},
    {"expect-preview-numbers-clear", 1, print_expect_preview_numbers_clear_step},
    {"expect-tree-flag", 2, print_expect_tree_flag_step},
    {"preview-resize", 3, print_preview_resize_step},
    {"preview-close", 1, print_preview_close_step},
};

} // namespace

int qz_hook_print_step(wad *w, const std::vector<std::string> &a, std::string *why)
{
    const std::string op = a.empty() ? "" : a[0];
    if (op == "print-answer" && a.size() > 1)
        return print_answer_step(a);
    // Only the printing steps are claimed here: without a window (a box
    // shown before any) other interpreters' checks still run.
    const script_op<print_step> *row = script_find(print_steps, a);
    if (row == nullptr)
        return -1;
    if (w == nullptr)
        return print_failed(why, "no such window");
    return row->handler(w, job_of(w), a, why);
}
