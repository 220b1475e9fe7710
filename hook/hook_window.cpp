// hook_window: the test hook's steps for the Edit copies, the Options
// dialogs and the Window commands (called by the hook for steps it does not
// know itself):
//   font-answer FACE POINTS | cancel   answers the next font dialog
//   partition P [MODE]           a training sample of P percent, in sample
//                                mode MODE (default 1); the tree starts
//                                again from its root
//   set-info NAME VALUE          sets a tree setting (see info_fields)
//   expect-info NAME VALUE       a tree setting
//   expect-duplicate WINDOW      the window's tree holds exactly the records
//                                of window WINDOW's current node that its
//                                sample keeps, found by a walk of our own
//                                over the source data file (the bytes of its
//                                records, the sample bits, each record sent
//                                down the tree from the root)
//   expect-duplicate-file 0|1    the last duplicate's data file exists
//   remember-root-box            keeps the root box's size
//   expect-root-box-grown        the root box is now larger both ways
//   expect-clipboard FORMAT 0|1  text, dib, emf or wmf on the clipboard
//   expect-clipboard-dib         the bitmap there is the window's visible
//                                drawing area: header, row size, colour
//                                table, and its pixels are the screen's
//   expect-clipboard-lines N     lines of the text there
//   expect-status-cb 0|1         the engine has the window's status callback
//   expect-bar toolbar|status 0|1  the bar is shown
//   expect-tree-font TEXT        the window's tree font name holds TEXT
//   expect-left-edge-clear       on the screen, the canvas' two left-most
//                                pixel columns hold its background alone,
//                                and the tree's ink begins within its
//                                first 40 columns (the view scrolled to
//                                the canvas' left edge)
#include "bytes.h"
#include "mswqz.h"
#include "hook.h"
#include "script.h"

#include "grxapi.h"
#include "wincmds.h"
#include "winlogic.h"

#include "qz_classify.h"
#include "qz_data.h"
#include "qz_dataset.h"
#include "qz_inst.h"
#include "qz_node.h"
#include "qz_random.h"
#include "qz_split.h"
#include "trend.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --- Font dialog ------------------------------------------------------------------

struct font_answer {
    bool pending = false;
    bool cancel = false;
    std::string face;
    int points = 12;
};
font_answer the_font;
XtCommonDialogHook previous_hook;
void *previous_closure;
bool hook_installed;

BOOL dialog_hook(int kind, void *record, DWORD *error, void *)
{
    if (kind != XtFontDialog || !the_font.pending)
        return previous_hook ? previous_hook(kind, record, error, previous_closure) : FALSE;
    the_font.pending = false;
    *error = 0;
    CHOOSEFONTA *cf = static_cast<CHOOSEFONTA *>(record);
    qz_hook_note("font dialog", the_font.cancel ? "cancel" : the_font.face.c_str());
    if (the_font.cancel || cf->lpLogFont == nullptr)
        return FALSE;
    grx_hook_font_answer(cf->lpLogFont, the_font.face.c_str(), the_font.points);
    return TRUE;
}

// --- Tree settings ----------------------------------------------------------------

struct info_field {
    const char *name;
    int key; // QZ_INFO_*
};
const info_field info_fields[] = {
    {"alpha", QZ_INFO_ALPHA},
    {"pvalue-factor", QZ_INFO_PVALUE_FACTOR},
    {"min-group", QZ_INFO_MIN_GROUP},
    {"min-split", QZ_INFO_MIN_SPLIT_SIZE},
    {"max-categories", QZ_INFO_MAX_CATEGORIES},
    {"dec-pvalue", QZ_INFO_DEC_PVALUE},
    {"dec-stat", QZ_INFO_DEC_STAT},
    {"precision", QZ_INFO_PRECISION},
    {"dec-mean", QZ_INFO_DEC_MEAN},
    {"dec-sd", QZ_INFO_DEC_SD},
    {"partitioned", QZ_INFO_PARTITIONED},
    {"open-flags", QZ_INFO_OPEN_FLAGS},
    {"flags", QZ_INFO_FLAGS},
};

const info_field *info_field_named(const std::string &name)
{
    for (const info_field &f : info_fields)
        if (name == f.name)
            return &f;
    return nullptr;
}

// --- The duplicate, checked by a walk of our own -----------------------------------

struct raw_data {
    uint32_t nrec = 0, reclen = 0;
    std::vector<unsigned char> records;
};

// The records of a data file as bytes, from its header (big-endian: magic
// "QZD1", header length, record count, record length).
bool read_raw(const char *path, raw_data *out)
{
    FILE *fp = path ? std::fopen(path, "rb") : nullptr;
    if (fp == nullptr)
        return false;
    unsigned char h[22];
    bool ok = std::fread(h, 1, sizeof h, fp) == sizeof h && std::memcmp(h, "QZD1", 4) == 0;
    if (ok) {
        const uint32_t header = be32(h + 4);
        out->nrec = be32(h + 8);
        out->reclen = (uint32_t(h[12]) << 8) | h[13];
        out->records.resize(size_t(out->nrec) * out->reclen);
        ok = std::fseek(fp, long(header), SEEK_SET) == 0 &&
             (out->records.empty() || std::fread(out->records.data(), 1, out->records.size(), fp) == out->records.size());
    }
    std::fclose(fp);
    return ok;
}

bool under(qzt *leaf, qzt *node)
{
    for (qzt *n = leaf; n; n = qz_node_parent(n))
        if (n == node)
            return true;
    return false;
}

std::string check_duplicate(wad *to, wad *from)
{
    if (to == nullptr || from == nullptr || to->root == nullptr || from->root == nullptr || from->node == nullptr)
        return "no tree";
    qzi *src_info = qz_node_info(from->root);
    qzi *dst_info = qz_node_info(to->root);
    raw_data src, dst;
    if (!read_raw(qz_info_data_file(src_info), &src))
        return "source data file unreadable";
    if (!read_raw(to->file_name, &dst))
        return "new data file unreadable";
    if (src.reclen != dst.reclen)
        return "record lengths differ";
    qzd *data = qz_tree_data(from->root);
    std::vector<unsigned char> want;
    long count = 0;
    for (uint32_t i = 0; i < src.nrec; i++) {
        if (const int32_t part = qz_info_partitioned(src_info)) {
            const bool bit = qz_info_sample_bit(src_info, long(i)) == 1;
            if (part == 1 ? bit : !bit)
                continue;
        }
        qz_row *row = qz_data_read(data, long(i));
        qzt *leaf = row ? qz_tree_drop_record(from->root, row, nullptr, 1.0, 0) : nullptr;
        if (leaf == nullptr || !under(leaf, from->node))
            continue;
        want.insert(want.end(), src.records.begin() + long(i) * src.reclen,
                    src.records.begin() + long(i + 1) * src.reclen);
        count++;
    }
    if (long(dst.nrec) != count)
        return "records " + std::to_string(dst.nrec) + ", want " + std::to_string(count);
    if (dst.records != want)
        return "record bytes differ";
    if (qz_dataset_nrec(qz_tree_data(to->root)) != count || qz_info_partitioned(dst_info) != 0 ||
        !(qz_info_open_flags(dst_info) & QZ_OPEN_TEMPORARY))
        return "new tree differs";
    if (qz_node_nclass(to->root) <= 0 || qz_node_class_count(to->root, qz_node_nclass(to->root)) != count)
        return "the new root does not count the records";
    return "";
}

// --- Clipboard ----------------------------------------------------------------------

UINT format_named(const std::string &name)
{
    if (name == "text")
        return CF_TEXT;
    if (name == "dib")
        return CF_DIB;
    if (name == "emf")
        return CF_ENHMETAFILE;
    if (name == "wmf")
        return CF_METAFILEPICT;
    return 0;
}

std::string clipboard_text(HWND owner)
{
    std::string out;
    if (!OpenClipboard(owner))
        return out;
    if (HANDLE h = GetClipboardData(CF_TEXT))
        if (const char *p = static_cast<const char *>(GlobalLock(h))) {
            out.assign(p, strnlen(p, GlobalSize(h)));
            GlobalUnlock(h);
        }
    CloseClipboard();
    return out;
}

// The bitmap on the clipboard against the visible drawing area of the
// window: its header, row size and colour table by their definitions, and
// a grid of its pixels equal to the screen's there.
std::string check_dib(wad *w, std::string *log)
{
    HWND area = XtWidgetHwnd(w->draw_area);
    RECT r;
    GetClientRect(area, &r);
    POINT origin = {0, 0};
    ClientToScreen(area, &origin);
    if (!OpenClipboard(area))
        return "clipboard not opened";
    std::string why;
    HANDLE h = GetClipboardData(CF_DIB);
    const unsigned char *p = h ? static_cast<const unsigned char *>(GlobalLock(h)) : nullptr;
    if (p == nullptr) {
        CloseClipboard();
        return "no bitmap";
    }
    const BITMAPINFOHEADER *bh = reinterpret_cast<const BITMAPINFOHEADER *>(p);
    HDC screen = GetDC(nullptr);
    const int depth = GetDeviceCaps(screen, BITSPIXEL);
    ui_dib_layout l{};
    char line[256];
    std::snprintf(line, sizeof line, "dib %ldx%ld %d bits, area %ldx%ld, block %lu", long(bh->biWidth),
                  long(bh->biHeight), bh->biBitCount, long(r.right), long(r.bottom),
                  static_cast<unsigned long>(GlobalSize(h)));
    *log = line;
    if (bh->biSize != 40 || bh->biPlanes != 1 || bh->biCompression != BI_RGB)
        why = "header";
    else if (bh->biWidth != r.right || bh->biHeight != r.bottom)
        why = "size differs from the area";
    else if (bh->biBitCount != depth)
        why = "depth differs from the display's";
    else if (ui_dib_layout_of(bh->biBitCount, bh->biWidth, bh->biHeight, &l) != 0 || GlobalSize(h) < SIZE_T(l.total))
        why = "block smaller than header, table and rows";
    else if (l.stride != ((long(bh->biBitCount) * bh->biWidth + 31) / 32) * 4)
        why = "stride";
    else if (bh->biBitCount < 24)
        why = "depth below 24 bits is not compared here";
    if (why.empty()) {
        // Bottom-up rows of blue, green, red.
        const int bytes = bh->biBitCount / 8;
        int differ = 0, seen = 0;
        COLORREF first = CLR_INVALID;
        bool varied = false;
        for (long y = 2; y < r.bottom; y += 7)
            for (long x = 2; x < r.right; x += 7) {
                const unsigned char *px = p + l.bits_offset + (r.bottom - 1 - y) * l.stride + x * bytes;
                const COLORREF got = RGB(px[2], px[1], px[0]);
                const COLORREF real = GetPixel(screen, int(origin.x + x), int(origin.y + y));
                seen++;
                if (got != real)
                    differ++;
                if (first == CLR_INVALID)
                    first = got;
                varied = varied || got != first;
            }
        std::snprintf(line, sizeof line, "; %d of %d pixels differ", differ, seen);
        *log += line;
        if (differ != 0)
            why = "pixels differ from the window's";
        else if (!varied)
            why = "a blank bitmap";
    }
    ReleaseDC(nullptr, screen);
    GlobalUnlock(h);
    CloseClipboard();
    return why;
}

long root_width = -1, root_height = -1;

bool root_box(wad *w, long *width, long *height)
{
    long x = 0, y = 0;
    return w->renderer && w->root && trend_node_extent(w->renderer, w->root, &x, &y, width, height);
}

int window_fail(std::string *why, const std::string &text)
{
    *why = text;
    return 0;
}

// Steps of this file: 1 done, 0 failed (*why says why).
using window_step = int (*)(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log);
struct window_handler {
    bool needs_window;
    window_step run;
};

int font_answer_step(wad *, const std::vector<std::string> &a, std::string *, std::string *)
{
    if (!hook_installed) {
        previous_hook = XtSetCommonDialogHook(dialog_hook, nullptr);
        previous_closure = nullptr;
        hook_installed = true;
    }
    the_font.pending = true;
    the_font.cancel = a[1] == "cancel";
    the_font.face = a[1];
    the_font.points = a.size() > 2 ? std::atoi(a[2].c_str()) : 12;
    return 1;
}

int expect_duplicate_file_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    struct stat st;
    const bool exists = *window_duplicate_last_file() && stat(window_duplicate_last_file(), &st) == 0;
    *log = std::string("duplicate file ") + window_duplicate_last_file();
    return exists == (a[1] == "1") ? 1 : window_fail(why, "existence differs");
}

int partition_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    qzi *info = w->root ? qz_node_info(w->root) : nullptr;
    if (info == nullptr || qz_data_partition(w->root, std::atoi(a[1].c_str())) != 0)
        return window_fail(why, "no partition");
    qz_info_set_partitioned(info, a.size() > 2 ? std::atoi(a[2].c_str()) : 1);
    // As the command does: the tree starts again from its root, on the
    // sample's records.
    wad_rebuild_root(w);
    return 1;
}

// set-info and expect-info NAME VALUE.
int info_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    qzi *info = w->root ? qz_node_info(w->root) : nullptr;
    const info_field *f = info_field_named(a[1]);
    if (info == nullptr || f == nullptr)
        return window_fail(why, "no tree or no such setting");
    const double value = std::strtod(a[2].c_str(), nullptr);
    if (a[0] == "set-info") {
        qz_info_set(info, f->key, value);
        qz_tree_set_modified(w->root);
        return 1;
    }
    const double got = qz_info_get(info, f->key);
    *log = a[1] + " " + std::to_string(got);
    return std::fabs(got - value) <= 1e-9 * std::fmax(1.0, std::fabs(value)) ? 1
                                                                              : window_fail(why, "value " + std::to_string(got));
}

int expect_duplicate_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    std::string err = check_duplicate(w, wad_nth(std::atoi(a[1].c_str())));
    return err.empty() ? 1 : window_fail(why, err);
}

int remember_root_box_step(wad *w, const std::vector<std::string> &, std::string *why, std::string *log)
{
    if (!root_box(w, &root_width, &root_height))
        return window_fail(why, "no root box");
    *log = "root box " + std::to_string(root_width) + "x" + std::to_string(root_height);
    return 1;
}

int expect_root_box_grown_step(wad *w, const std::vector<std::string> &, std::string *why, std::string *log)
{
    long width = 0, height = 0;
    if (!root_box(w, &width, &height))
        return window_fail(why, "no root box");
    *log = "root box " + std::to_string(width) + "x" + std::to_string(height);
    return width > root_width && height > root_height ? 1 : window_fail(why, "not larger");
}

int expect_clipboard_step(wad *, const std::vector<std::string> &a, std::string *why, std::string *)
{
    const UINT format = format_named(a[1]);
    return format != 0 && (IsClipboardFormatAvailable(format) != 0) == (a[2] == "1") ? 1
                                                                                      : window_fail(why, "format differs");
}

int expect_clipboard_dib_step(wad *w, const std::vector<std::string> &, std::string *why, std::string *log)
{
    std::string err = check_dib(w, log);
    return err.empty() ? 1 : window_fail(why, err);
}

int expect_clipboard_lines_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    const std::string text = clipboard_text(XtWidgetHwnd(w->shell));
    long lines = 0;
    for (char c : text)
        lines += c == '\n';
    *log = text.substr(0, text.find('\n'));
    return lines == std::atol(a[1].c_str()) ? 1 : window_fail(why, "lines " + std::to_string(lines));
}

int expect_status_cb_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    qz_ctx *ctx = qz_inst_ctx(w->inst);
    return ctx && (ctx->status != nullptr) == (a[1] == "1") ? 1 : window_fail(why, "callback differs");
}

int expect_bar_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *)
{
    Widget bar = a[1] == "toolbar" ? w->toolbar : w->status_line;
    return bar && (bar->managed != 0) == (a[2] == "1") ? 1 : window_fail(why, "bar differs");
}

int expect_tree_font_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    *log = std::string("tree font ") + (w->tree_font_name ? w->tree_font_name : "(none)");
    return w->tree_font_name && std::strstr(w->tree_font_name, a[1].c_str()) ? 1 : window_fail(why, "font differs");
}

int expect_left_edge_clear_step(wad *w, const std::vector<std::string> &, std::string *why, std::string *log)
{
    // The canvas: the window the tree is drawn in, moved by the scrolling.
    HWND area = w->work_area ? XtWidgetHwnd(w->work_area) : nullptr;
    RECT r;
    if (area == nullptr || !GetClientRect(area, &r) || r.right < 48 || r.bottom < 8)
        return window_fail(why, "no drawing area");
    POINT at = {0, 0};
    ClientToScreen(area, &at);
    const int width = 48, height = static_cast<int>(r.bottom);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bits = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ was = SelectObject(mem, bits);
    BitBlt(mem, 0, 0, width, height, screen, at.x, at.y, SRCCOPY);
    const COLORREF background = GetPixel(mem, 0, 0);
    int edge_ink = 0, first_ink = -1;
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++)
            if (GetPixel(mem, x, y) != background) {
                if (x < 2)
                    edge_ink++;
                if (first_ink < 0 || x < first_ink)
                    first_ink = x;
            }
    SelectObject(mem, was);
    DeleteObject(bits);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    *log = "left edge: " + std::to_string(edge_ink) + " pixels of ink in columns 0-1, first ink at column " +
           std::to_string(first_ink);
    if (edge_ink > 0)
        return window_fail(why, "drawing cut at the left edge (" + std::to_string(edge_ink) + " pixels of ink)");
    if (first_ink < 0 || first_ink >= 40)
        return window_fail(why, "no drawing near the left edge");
    return 1;
}

// The two file steps are this file's only when their words are all there;
// the window steps are this file's by name, and need a window.
const script_op<window_handler> file_steps[] = {
    {"font-answer", 2, {false, font_answer_step}},
    {"expect-duplicate-file", 2, {false, expect_duplicate_file_step}},
};
const script_op<window_handler> window_steps[] = {
    {"partition", 2, {true, partition_step}},
    {"set-info", 3, {true, info_step}},
    {"expect-info", 3, {true, info_step}},
    {"expect-duplicate", 2, {true, expect_duplicate_step}},
    {"remember-root-box", 1, {true, remember_root_box_step}},
    {"expect-root-box-grown", 1, {true, expect_root_box_grown_step}},
    {"expect-clipboard", 3, {true, expect_clipboard_step}},
    {"expect-clipboard-dib", 1, {true, expect_clipboard_dib_step}},
    {"expect-clipboard-lines", 2, {true, expect_clipboard_lines_step}},
    {"expect-status-cb", 2, {true, expect_status_cb_step}},
    {"expect-bar", 3, {true, expect_bar_step}},
    {"expect-tree-font", 2, {true, expect_tree_font_step}},
    {"expect-left-edge-clear", 1, {true, expect_left_edge_clear_step}},
};

} // namespace

// -1 when the step is not one of these; 1 done; 0 failed (*why says why).
int window_hook_step(wad *w, const std::vector<std::string> &a, std::string *why, std::string *log)
{
    if (const script_op<window_handler> *row = script_find(file_steps, a))
        return row->handler.run(w, a, why, log);
    if (script_named(window_steps, a) == nullptr)
        return -1;
    if (w == nullptr)
        return window_fail(why, "no such window");
    const script_op<window_handler> *row = script_find(window_steps, a);
    return row != nullptr ? row->handler.run(w, a, why, log) : window_fail(why, "bad arguments");
}
