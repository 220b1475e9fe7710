// wincmds: see wincmds.h. Edit/Inherit analysis reads another tree file in
// the window's engine instance and takes its settings; the copies put a
// device-independent bitmap (CF_DIB) of the visible drawing area, a
// metafile of the whole tree (renderer type 6) or the current node's
// records as text (import driver 13) on the clipboard; Window/Duplicate
// copies the records the current node holds into a temporary data file
// and opens it, with a copy of the node's subtree, in a new window.
#include "wincmds.h"

#include "filecmds.h"
#include "filedmz.h"
#include "fsb.h"
#include "grow.h"
#include "printcmds.h"
#include "wdg.h"
#include "winlogic.h"

#include "qz_classify.h"
#include "qz_make.h"
#include "qz_data.h"
#include "qz_err.h"
#include "qz_inst.h"
#include "qz_random.h"
#include "qz_split.h"
#include "qz_tree.h"
#include "tempfile.h"
#include "tr_msw.h"
#include "trend.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// The settings hang on the root node, so a change made through this result holds for the whole
// tree and not just for the current node. Null when the window has no tree; callers test for that
// before they use it.
qzi *info_of(wad *w)
{
    return w->root ? qz_node_info(w->root) : nullptr;
}

// ---------------------------------------------------------------------------
// Edit/Inherit analysis

std::map<wad *, fsb_request> inherit_requests;

// The result tells the file box what to do next: 1 ends it, 0 keeps it up. The tree and busy
// checks of edit_inherit_cb are repeated here because the window's state may have changed while
// the box was open.
int inherit_chosen(int, const char *path, void *data)
{
    wad *w = static_cast<wad *>(data);
    if (w->root == nullptr || path == nullptr || wad_refuse_busy(w))
        return 1;
    qzt *from = nullptr;
    // Success needs both a zero code and a tree. A zero code without a tree is reported as
    // QZ_ERR_FAIL, so the error box has a code to show in either case.
    const int rc = qz_tree_open(w->inst, path, &from);
    if (rc != 0 || from == nullptr) {
        show_engine_error(w->owner, rc != 0 ? rc : QZ_ERR_FAIL, path);
        return 0; // the box stays for another choice
    }
    // Drawing goes off before the settings under the renderer are replaced, so that no paint falls
    // between the change and the rebuild of the root.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    qz_tree_inherit(w->root, from);
    qz_tree_close(from);
    status_text(w, "");
    wad_rebuild_root(w);
    return 1;
}

// ---------------------------------------------------------------------------
// Edit/Copy/Screen

const char *const clipboard_refused = "the clipboard cannot be opened; the copy is lost";

// Builds "message of item: reason" for a copy that did not reach the clipboard. A text over 511
// characters is cut, not overrun.
void copy_failed(wad *w, uint32_t item, const char *why)
{
    char text[512];
    std::snprintf(text, sizeof text, "%s: %s", qz_msg(item), why);
    qz_message_box(w->owner, text);
}

// The visible drawing area as a packed bitmap in one shareable block;
// none when memory or the device fails.
HGLOBAL screen_dib(HWND area)
{
    RECT r;
    if (!GetClientRect(area, &r))
        return nullptr;
    const long width = r.right - r.left, height = r.bottom - r.top;
    HDC dc = GetDC(area);
    if (dc == nullptr)
        return nullptr;
    // Colour depth is bits per pixel times planes: 32 x 1 gives 32, 1 x 4 gives 4. The layout and
    // the header's biBitCount both use this number and must agree, or the pixel rows would be read
    // at the wrong width.
    const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ui_dib_layout layout{};
    HGLOBAL block = nullptr;
    HDC mem = CreateCompatibleDC(dc);
    // The layout is computed first. If it is refused, no bitmap is made, the copying below is
    // skipped, and the function falls through to the common clean-up with a null block.
    HBITMAP bitmap = ui_dib_layout_of(bits, width, height, &layout) == 0
                         ? CreateCompatibleBitmap(dc, static_cast<int>(width), static_cast<int>(height))
                         : nullptr;
    if (mem && bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        const bool blitted = BitBlt(mem, 0, 0, static_cast<int>(width), static_cast<int>(height), dc, 0, 0, SRCCOPY);
        SelectObject(mem, old); // GetDIBits wants it unselected
        // The clipboard takes only movable global memory. One block holds everything: header,
        // colour table if there is one, and from bits_offset the pixels, layout.total bytes
        // together.
        block = blitted ? GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<SIZE_T>(layout.total)) : nullptr;
        unsigned char *p = block ? static_cast<unsigned char *>(GlobalLock(block)) : nullptr;
        if (p) {
            // Clears the header and the colour table space only; the pixels are written by
            // GetDIBits. Header fields not set below therefore stay 0, which for biSizeImage and
            // biClrUsed is valid in an uncompressed bitmap.
            std::memset(p, 0, static_cast<size_t>(layout.bits_offset));
            BITMAPINFOHEADER *h = reinterpret_cast<BITMAPINFOHEADER *>(p);
            // 40 is the size of a BITMAPINFOHEADER. The positive height further down means the
            // rows are stored from the bottom up.
            h->biSize = 40;
            h->biWidth = width;
            h->biHeight = height;
            h->biPlanes = 1;
            h->biBitCount = static_cast<WORD>(bits);
            h->biCompression = BI_RGB;
            // Returns the number of rows copied. For depths of 8 bits or less it also writes the
            // colour table right behind the header, so bits_offset has to leave room for it.
            const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), p + layout.bits_offset,
                                       reinterpret_cast<BITMAPINFO *>(p), DIB_RGB_COLORS);
            // GetDIBits may fill in the image size and colours used.
            GlobalUnlock(block);
            // A short count means part of the picture is missing, so the block is dropped and the
            // caller sees the same null as for lack of memory.
            if (rows != height) {
                GlobalFree(block);
                block = nullptr;
            }
        } else if (block) {
            GlobalFree(block);
            block = nullptr;
        }
    }
    // Every path after GetDC comes through here, so the device objects are released whether or not
    // a block was made. The block itself passes to the caller, who must free it or hand it to the
    // clipboard.
    if (bitmap)
        DeleteObject(bitmap);
    if (mem)
        DeleteDC(mem);
    ReleaseDC(area, dc);
    return block;
}

// ---------------------------------------------------------------------------
// Options/Precision "precision"

// The fields in the dialog's order, with their labels and the names a
// refusal gives them.
struct precision_row {
    // field is the widget id looked up in the dialog; name is the message id that opens the
    // refusal text.
    uint32_t field, label, name;
};
// The row index is shared: texts, values and the strings shown in the dialog all use entry i for
// row i, and ui_precision_parse reports a refusal by the same index. Reordering the rows without
// the matching order in the precision routines would put values in the wrong settings.
const precision_row precision_rows[UI_PRECISION_FIELDS] = {
    {0x11, 0x07000004, 0x29000014}, {0x12, 0x07000005, 0x29000015}, {0x0f, 0x07000002, 0x29000012},
    {0x10, 0x07000003, 0x29000013}, {0x13, 0x07000006, 0x29000016}};

// Declared ahead because the button table below names it, while its body needs the tables.
void precision_ok_cb(Widget button, XtPointer closure, XtPointer);
void precision_cancel_cb(Widget button, XtPointer, XtPointer)
{
    if (Widget d = grow_dialog_of(button))
        XtDestroyWidget(d);
}

// Passed through more_attrs, since the text fields already fill the five attributes that attrs can
// hold beside its end mark.
const wdg_attr precision_columns[] = {{5, 5}, {0, 0}};

// A label at the left and its field beside it, under the row above.
#define PRECISION_ROW(label, field, above)                                                                    \
    {WDG_LABEL, label, {{15, above}, {24, 0}, {26, 8}, {28, 8}}, nullptr, nullptr, nullptr, 0, nullptr},      \
        {WDG_TEXT_FIELD, field, {{15, above}, {20, 8}, {25, 0}, {26, 4}, {29, 8}}, nullptr, precision_columns, \
         nullptr, WDG_INTEGER | WDG_NO_NEGATIVE, nullptr}

// The rows hang together by id: 0x12 stands under 0x11, 0x0f under 0x12, 0x10 under 0x0f, 0x13
// under 0x10, then separator 0x63 under 0x13 and the buttons under 0x63. Inserting or moving a row
// means changing the id its follower names. The button labelled 0x29000006 has the kit's cancel
// id, so Esc presses it.
const wdg_desc precision_children[] = {
    {WDG_LABEL, 0x07000004, {{22, 0}, {24, 0}, {26, 12}, {28, 8}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_TEXT_FIELD, 0x11, {{22, 0}, {20, 8}, {25, 0}, {26, 8}, {29, 8}}, nullptr, precision_columns, nullptr,
     WDG_INTEGER | WDG_NO_NEGATIVE, nullptr},
    PRECISION_ROW(0x07000005, 0x12, 0x11),
    PRECISION_ROW(0x07000002, 0x0f, 0x12),
    PRECISION_ROW(0x07000003, 0x10, 0x0f),
    PRECISION_ROW(0x07000006, 0x13, 0x10),
    {WDG_SEPARATOR, 0x63, {{15, 0x13}, {24, 0}, {25, 0}, {26, 10}}, nullptr, nullptr, nullptr, 0, nullptr},
    {WDG_PUSH, 0x29000055, {{15, 0x63}, {20, 1}, {18, 4}, {26, 10}, {27, 0}}, precision_ok_cb, nullptr, nullptr,
     WDG_DEFAULT, nullptr},
    {WDG_PUSH, 0x29000006, {{15, 0x63}, {20, 5}, {18, 8}, {26, 10}}, precision_cancel_cb, nullptr, nullptr, 0, nullptr},
    {WDG_PUSH, 0x2900002f, {{15, 0x63}, {20, 9}, {18, 12}, {26, 10}}, ui_help_cb, nullptr, nullptr, 0, nullptr},
    {WDG_END, 0, {{0, 0}}, nullptr, nullptr, nullptr, 0, nullptr}};

#undef PRECISION_ROW

const wdg_attr precision_more[] = {{34, 10}, {35, 10}, {0, 0}};
const wdg_desc precision_dialog = {WDG_DIALOG, 0x07000001, {{2, 13}}, nullptr, precision_more, precision_children, 0,
                                   "precision"};

// All fields are read and parsed before any setting is changed. One bad entry therefore leaves the
// tree as it was and the dialog open for correction.
void precision_ok_cb(Widget button, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    Widget dialog = grow_dialog_of(button);
    qzi *info = info_of(w);
    if (dialog == nullptr || info == nullptr || wad_refuse_busy(w))
        return;
    std::string texts[UI_PRECISION_FIELDS];
    for (int i = 0; i < UI_PRECISION_FIELDS; i++) {
        Widget f = dlg_find(dialog, precision_rows[i].field);
        // A field that is not found, or gives no text, counts as an empty string. XtFree accepts
        // NULL, so the free needs no test.
        char *s = f ? XmTextGetString(f) : nullptr;
        texts[i] = s ? s : "";
        XtFree(s);
    }
    int values[UI_PRECISION_FIELDS];
    // A negative result means that all texts were accepted; otherwise it is the index of the
    // refused row. With 2, the message starts with name 0x29000012 and the focus goes to field
    // 0x0f.
    const int bad = ui_precision_parse(texts, values);
    if (bad >= 0) {
        char text[512];
        std::snprintf(text, sizeof text, "%s %s", qz_msg(precision_rows[bad].name), qz_msg(0x24000049));
        qz_message_box(w->owner, text);
        if (Widget f = dlg_find(dialog, precision_rows[bad].field))
            dlg_focus(f);
        return;
    }
    ui_precision_set(info, values);
    qz_tree_set_modified(w->root);
    XtDestroyWidget(dialog);
    wad_redraw(w);
}

// ---------------------------------------------------------------------------
// Options/Tree font "FontSelect"

void font_ok_cb(Widget dialog, XtPointer closure, XtPointer call)
{
    wad *w = static_cast<wad *>(closure);
    const XqmFontSelectionCallbackStruct *cb = static_cast<const XqmFontSelectionCallbackStruct *>(call);
    // The name is copied before the dialog is destroyed, because the call data may point into
    // memory that goes with it. A missing or empty name ends the command with the old font kept.
    const std::string name = cb && cb->value ? cb->value : "";
    XtDestroyWidget(dialog);
    if (name.empty())
        return;
    // Drawing stays off from here until the new font is in place. The failure branch must turn it
    // on again as well, or the window would stop painting.
    if (w->renderer)
        trend_enable_drawing(w->renderer, 0);
    if (!wad_load_tree_font(w, name.c_str())) {
        if (w->renderer)
            trend_enable_drawing(w->renderer, 1);
        char text[1024];
        qz_message_box(w->owner, qz_msg_printf(text, sizeof text, 0x0c000003, name.c_str()));
        return;
    }
    if (w->renderer) {
        // The drivers take the window's fonts again and the tree is laid
        // out with the new texts' sizes.
        trend_invalidate(w->renderer, w, TREND_INV_GEOMETRY);
        // The overview map and the preview pages have renderers of their own, which need the new
        // text sizes too. For the preview it is the parent of the pages' renderer that is
        // invalidated. Drawing is enabled only after all of them are marked.
        if (trendi *map = trend_find_child(w->renderer, 1))
            trend_invalidate(map, w, TREND_INV_GEOMETRY);
        if (trendi *pages = preview_renderer(w))
            if (trendi *parent = trend_parent(pages))
                trend_invalidate(parent, w, TREND_INV_GEOMETRY);
        trend_enable_drawing(w->renderer, 1);
    }
    if (preview_renderer(w))
        preview_refresh(w);
    wad_redraw(w);
}

void font_cancel_cb(Widget dialog, XtPointer, XtPointer)
{
    XtDestroyWidget(dialog);
}

// ---------------------------------------------------------------------------
// Window/Create and Window/Duplicate

// A new top-level window as the program makes one, with no tree; NULL
// (message shown) when it cannot be made.
wad *new_window(wad *w, const char *font_name)
{
    // Sends out pending requests and repaints the old window first, so it does not stand half
    // drawn while the new one is made.
    XFlush(w->display);
    XmUpdateDisplay(w->owner);
    wad *nw = wad_create(w->top, nullptr);
    if (nw == nullptr) {
        qz_message_box(w->owner, qz_msg(0x24000042));
        return nullptr;
    }
    nw->may_load = w->may_load;
    // Beside the window it came from, or below its title and menu bar.
    wdg_place_realized(nw->shell, w->shell, nw->shell->width, nw->shell->height);
    wad_set_icon(nw, nw->shell, 0);
    XFlush(nw->display);
    wad_create_gcs(nw, font_name);
    // The window still lacks a renderer, a title and a state. Both callers set these themselves,
    // Duplicate only after its tree is in place, and Duplicate destroys the window if it fails.
    return nw;
}

// Path used by the latest Duplicate, recorded before its outcome is known. It may therefore name a
// file that has been deleted again, or be empty when the attempt failed before a name was made.
std::string last_duplicate_file;

// Handed to the copy hooks as their user pointer. It lives on the stack of duplicate(), which is
// enough because the hooks run only during the copy.
struct duplicate_run {
    wad *from, *to;
};

// Gives both windows their turn during a long copy, so either one can be used to cancel it. The
// result is nonzero once either engine instance has an error recorded.
int duplicate_yield(void *user)
{
    duplicate_run *run = static_cast<duplicate_run *>(user);
    wad_yield_cb(run->from->inst);
    wad_yield_cb(run->to->inst);
    return qz_inst_last_error(run->from->inst) != 0 || qz_inst_last_error(run->to->inst) != 0;
}

// Progress is split over the two windows: records read are counted in the source window's status
// line, records copied in the new window's.
void duplicate_read(void *user, long read)
{
    status_printf(static_cast<duplicate_run *>(user)->from, qz_msg(0x2e000002), read);
}

void duplicate_copied(void *user, long copied)
{
    status_printf(static_cast<duplicate_run *>(user)->to, qz_msg(0x2e000003), copied);
}

// Frees the copy with its data set (data: the data set when there is no
// copy yet), closes and deletes the file.
void discard_copy(qzt *copy, qzd *data, FILE *fp, const char *path)
{
    // Freeing the tree hands back its data set, so the data argument is used only when there is no
    // copy. Passing both, as duplicate() does, still frees the data set once.
    qzd *d = copy ? qz_tree_free(copy) : data;
    if (d) {
        // The file is detached before the data set is freed, which leaves closing it to the fclose
        // below.
        qz_data_set_file(d, nullptr);
        qz_data_free(d);
    }
    if (fp)
        std::fclose(fp);
    // Comes after the fclose because Windows does not delete a file that this program still holds
    // open in the ordinary way.
    if (path && *path)
        std::remove(path);
}

void duplicate(wad *w)
{
    // Works on the current node, not the root: its subtree becomes a whole tree in the new window.
    // Every failure after the window exists must discard the copy and destroy that window, so the
    // source window is left as before.
    qzt *node = w->node;
    qzd *source = node ? qz_tree_data(node) : nullptr;
    if (source == nullptr || wad_refuse_busy(w))
        return;
    // 1. The window.
    wad *nw = new_window(w, w->tree_font_name);
    if (nw == nullptr)
        return;
    // 2. An empty data set of the same fields, the subtree bound to it and
    // the temporary file with its header.
    char path[TMP_NAME_SIZE] = "";
    FILE *fp = nullptr;
    qzd *data = qz_data_clone_layout(source);
    qzt *copy = data ? qz_tree_copy(node) : nullptr;
    // Holds 0 for success or the id of the message to show: 0x24000042 when a copy could not be
    // allocated, 0x24000058 when the file could not be made or written. The same two ids report
    // failures of the record copy later.
    uint32_t failure = data && copy ? 0 : 0x24000042;
    if (copy) {
        qz_tree_set_data(copy, data);
        if (tmp_name_make(path, "99999999.qzd") == nullptr || (fp = std::fopen(path, "wb+")) == nullptr) {
            failure = 0x24000058;
        } else {
            if (qz_data_create_file(data, fp, 0) < 0)
                failure = 0x24000058;
        }
    }
    last_duplicate_file = path;
    if (failure != 0) {
        qz_message_box(w->owner, qz_msg(failure));
        discard_copy(copy, data, fp, path);
        wad_destroy(nw);
        return;
    }
    // 3.-5. Both windows busy while the records are copied.
    wad_busy_begin(w);
    wad_busy_begin(nw);
    duplicate_run run = {w, nw};
    const ui_copy_hooks hooks = {&run, duplicate_yield, duplicate_read, duplicate_copied};
    long copied = 0;
    const int result = ui_copy_node_records(node, data, &hooks, &copied);
    // A cancel counts from either window, whether it is noted in the engine instance or in the
    // window's own flag.
    const bool cancelled = qz_inst_cancelled(w->inst) || qz_inst_cancelled(nw->inst) || w->cancel || nw->cancel;
    // The new window goes with a failure: a close asked for meanwhile is
    // then carried out already.
    const bool fails = cancelled || result != UI_COPY_DONE;
    if (fails)
        nw->close_pending = 0;
    wad_busy_end(nw);
    wad_busy_end(w);
    // 6. Cancelled: nothing stays.
    if (fails) {
        discard_copy(copy, data, fp, path);
        wad_destroy(nw);
        // Cancelling is tested before the copy's result, so a copy stopped on request gives a
        // quiet status line and not an error box.
        if (cancelled)
            status_text(w, qz_msg(0x2e000001));
        else
            qz_message_box(w->owner, qz_msg(result == UI_COPY_NO_MEMORY ? 0x24000042 : 0x24000058));
        return;
    }
    // 7. The data-set block and the header with the count.
    status_printf(w, qz_msg(0x2e000002), static_cast<long>(qz_dataset_nrec(source)));
    status_printf(nw, qz_msg(0x2e000003), copied);
    // The flush brings out write errors, such as a full disk, while everything can still be
    // undone. On success the file stays open, since the data set goes on using it.
    if (qz_data_finish_file(data, copied) != 0 || std::fflush(fp) != 0) {
        qz_message_box(w->owner, qz_msg(0x24000058));
        discard_copy(copy, data, fp, path);
        wad_destroy(nw);
        return;
    }
    qz_data_partition(copy, 100);
    // The copy was made from a tree of the old window's instance. It has to be moved to the new
    // one before the new window works with it.
    qz_tree_set_inst(copy, nw->inst);
    dmz_load_target_categories(copy);
    qzi *info = qz_node_info(copy);
    if (info) {
        // path is a local array, so the tree's info and the window's file_name each get a heap
        // copy of their own.
        char *name = strdup(path);
        if (name)
            qz_info_set_data_file(info, name);
        // The duplicate has a data file but no tree file yet; it is also marked modified below.
        qz_info_set_tree_file(info, nullptr);
        qz_info_set_open_flags(info, QZ_OPEN_TEMPORARY);
    }
    nw->root = nw->node = copy;
    dmz_node_set_current(copy, 1);
    nw->file_name = strdup(path);
    qz_tree_set_modified(copy);
    wad_set_title(nw, nullptr);
    wad_set_state(nw, 0);
    wad_create_renderer(nw);
    wad_redraw(nw);
    wad_sync_view(nw);
}

} // namespace

void edit_inherit_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->root == nullptr || wad_refuse_busy(w))
        return;
    // The request is kept per window in a map, whose entries stay at the same address when others
    // are added. The box can therefore hold this pointer after the callback has returned.
    fsb_ask_tree(w, &inherit_requests[w], inherit_chosen, 0x29000040);
}

void edit_copy_screen_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    HWND area = XtWidgetHwnd(w->draw_area);
    if (area == nullptr)
        return;
    // The bitmap is taken from the pixels on the screen, so areas just uncovered, for instance by
    // the closing menu, have to be painted first.
    XmUpdateDisplay(w->owner);
    HGLOBAL block = screen_dib(area);
    if (block == nullptr) {
        qz_message_box(w->owner, qz_msg(0x24000042));
        return;
    }
    bool placed = false;
    if (OpenClipboard(area)) {
        // EmptyClipboard must come first, as it makes this window the owner. Once SetClipboardData
        // succeeds the block belongs to the system and must not be freed; after any failure it is
        // still ours.
        placed = EmptyClipboard() && SetClipboardData(CF_DIB, block) != nullptr;
        CloseClipboard();
    }
    if (!placed) {
        GlobalFree(block); // the clipboard did not take it
        copy_failed(w, 0x2200000d, clipboard_refused);
    }
}

void edit_copy_tree_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    if (w->root == nullptr)
        return;
    // A separate renderer is made for this one picture, so the legend and colour settings below do
    // not touch the one on the screen.
    trendi *t = trend_create(nullptr, w, 6);
    if (t == nullptr) {
        qz_message_box(w->owner, qz_msg(0x22000009));
        return;
    }
    trend_clear_config(t, TREND_LEGEND);
    trend_set_config(t, TREND_COLORS);
    // The result is kept and tested only after the destroy, because the metafile reaches the
    // clipboard at that point. Asking tr_msw_clipboard_placed any earlier would be too soon.
    const int drawn = trend_draw(t, nullptr, nullptr);
    trend_destroy(t); // closing the metafile puts it on the clipboard
    if (!drawn)
        qz_message_box(w->owner, qz_msg(0x2200000a));
    else if (!tr_msw_clipboard_placed())
        copy_failed(w, 0x2200000e, tr_msw_error());
}

void edit_copy_data_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    import_driver *driver = get_driver(DMZ_ID_CLIP_TD);
    if (driver == nullptr) {
        qz_message_box(w->owner, "get_driver(): eh?");
        return;
    }
    // Uses the ordinary node export; the driver's operations are what make the clipboard its
    // target.
    file_export_node(w, &driver->ops, "");
}

void options_precision_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    qzi *info = info_of(w);
    if (info == nullptr || wad_refuse_busy(w))
        return;
    Widget dialog = wdg_build(w, w->owner, &precision_dialog);
    if (dialog == nullptr) {
        qz_failure_box(w->owner, 0x07000001);
        return;
    }
    int values[UI_PRECISION_FIELDS];
    ui_precision_get(info, values);
    // 16 characters hold any 32-bit int: the longest, -2147483648, takes 11 and the end mark.
    char buf[UI_PRECISION_FIELDS][16];
    for (int i = 0; i < UI_PRECISION_FIELDS; i++) {
        std::snprintf(buf[i], sizeof buf[i], "%d", values[i]);
        if (Widget f = dlg_find(dialog, precision_rows[i].field))
            XmTextSetString(f, buf[i]);
    }
    // Shown only after the fields are filled, so the dialog appears with the current values in it.
    XtManageChild(dialog);
    qz_hook_dialog(dialog, "precision");
}

void options_tree_font_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    // The window's tree font name, else the name its font carries.
    const char *current = w->tree_font_name;
    uintptr_t property = 0;
    XFontStruct *font = w->tree_font ? w->tree_font : w->top->tree_font;
    // The property value is used here directly as a pointer to the name's text.
    if (current == nullptr && font && XGetFontProperty(font, XA_FONT_NAME, &property))
        current = reinterpret_cast<const char *>(property);
    XmString title = qz_xmstring(qz_msg(0x0c000001));
    Arg args[] = {{XmNdeleteResponse, XmDESTROY},
                  {XmNdialogTitle, reinterpret_cast<XtArgVal>(title)},
                  {XmNdefaultFontName, reinterpret_cast<XtArgVal>(current)}};
    // The default font name stands last in args so that a count of 2 leaves it out when no current
    // name is known.
    Widget dialog = XqmCreateFontSelectionDialog(w->owner, "FontSelect", args, current ? 3 : 2);
    XmStringFree(title);
    if (dialog == nullptr) {
        qz_failure_box(w->owner, 0x0c000002);
        return;
    }
    // Both callbacks must be in place before XtPopup, since the dialog is answered inside that
    // call. Each of them destroys the dialog, so it must not be used afterwards.
    XtAddCallback(dialog, XmNokCallback, font_ok_cb, w);
    XtAddCallback(dialog, XmNcancelCallback, font_cancel_cb, w);
    // The dialog runs when it pops up; its answer has ended it then.
    XtPopup(XtParent(dialog), 0);
}

void window_create_cb(Widget, XtPointer closure, XtPointer)
{
    wad *w = static_cast<wad *>(closure);
    wad *nw = new_window(w, nullptr);
    if (nw == nullptr)
        return;
    wad_create_renderer(nw);
    wad_set_title(nw, nullptr);
    wad_view_reset(nw);
    wad_set_state(nw, 0);
}

void window_duplicate_cb(Widget, XtPointer closure, XtPointer)
{
    duplicate(static_cast<wad *>(closure));
}

// The pointer refers to the stored string and is good only until the next Duplicate replaces it.
const char *window_duplicate_last_file(void)
{
    return last_duplicate_file.c_str();
}
