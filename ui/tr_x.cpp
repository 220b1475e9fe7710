// tr_x: the tree renderer's screen drivers: type 0 draws the tree on the
// tree window's canvas (its work area) and shows the legend text in a
// small "legend" dialog; type 1 draws the scaled map of the tree in the
// treemap window, always filling it. Both draw through the toolkit's
// Xlib-style layer with the tree window's display, pens (its four graphics
// contexts) and tree font list, borrowed, never copied.
#include "mswqz.h"

#include "massert.h"
#include "qz_node.h"
#include "trend.h"
#include "winlogic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Supplies the function tables through which the renderer draws on screen, one for the tree and
// one for its map. Opening a driver builds one xdata record from the window's display, pens, font
// list and colormap, and the renderer hands that record back to the later calls. Drawing, pen and
// colour calls are shared by both tables and work on the record's current drawable and pen. The
// tree table adds text drawing, cached text measuring and the legend dialog, which has its own
// small record. Closing a driver frees the record and what it owns, and leaves the borrowed
// toolkit objects alone.
enum : uint32_t { XDATA_MAGIC1 = 0x58444154u, XDATA_MAGIC2 = 0x54414458u };

// Exists only while the dialog is open. The dialog field is the form itself; the shell around it
// is reached as its parent.
struct xlegend {
    Widget dialog;
    Widget title;
    Widget label;
};

// Measured texts of the tree font: a layout measures every line of every
// node, mostly the same few labels and numbers. Emptied when the window's
// font list is taken again, and when it grows past its bound.
struct xextents {
    std::unordered_map<std::string, std::pair<int, int>> sizes;
};
// Reaching this many texts empties the whole map instead of dropping single entries, so no order
// of use has to be kept.
enum { XEXTENTS_MAX = 8192 };

// State of one open driver. The legend and extents records belong to it, while the display, pens,
// font list and colormap are the window's and must not be freed here. Pens are numbered from 1 and
// gc must equal pens[pen - 1], so change pen and gc together. The two magic numbers sit at either
// end so that a check covers both edges of the record.
struct xdata {
    uint32_t magic1;
    trendi *renderer;
    wad *window;
    Display *display;
    Window drawable;
    XmFontList font_list;
    Colormap colormap;
    int pen;
    GC gc;
    GC pens[4];
    xlegend *legend;
    xextents *extents;
    int type;
    uint32_t magic2;
};

// Tells whether a record is fit to draw with: both magic numbers, a display, a drawable and a
// valid pen. A missing legend is fine, but an open one must have both of its labels.
bool xdata_ok(const xdata *d)
{
    if (d == nullptr || d->magic1 != XDATA_MAGIC1 || d->magic2 != XDATA_MAGIC2 || d->display == nullptr ||
        d->drawable == nullptr)
        return false;
    bool pen = false;
    // The current gc must be one of the window's four; one left over from an earlier set would
    // fail here.
    for (GC g : d->pens)
        pen = pen || (g != nullptr && g == d->gc);
    if (!pen)
        return false;
    return d->legend == nullptr || (d->legend->title != nullptr && d->legend->label != nullptr);
}

#define XDATA_OK(d) MASSERT(xdata_ok(d))

xdata *cast(void *data)
{
    return static_cast<xdata *>(data);
}

// Safe to repeat, since deleting null does nothing; text_extent makes a new cache when it next
// needs one.
void forget_extents(xdata *d)
{
    delete d->extents;
    d->extents = nullptr;
}

// Copies the window's current drawing resources into the record, both at opening and again at a
// resize. Fails when the display, the font list or one of the four pens is missing; a null
// colormap does not count as failure. The drawable is left to the caller.
bool take_window(xdata *d, wad *w)
{
    // Cached sizes were measured with the font list about to be replaced, so they must go first.
    forget_extents(d);
    d->display = w->display;
    d->font_list = w->tree_font_list;
    d->colormap = w->top ? w->top->colormap : nullptr;
    d->pens[0] = w->gc_normal;
    d->pens[1] = w->gc_inverse;
    d->pens[2] = w->gc_top;
    d->pens[3] = w->gc_bottom;
    // Keeps the pen chosen earlier when the window is taken again; a number outside 1 to 4 falls
    // back to pen 1.
    int pen = d->pen >= 1 && d->pen <= 4 ? d->pen : 1;
    d->pen = pen;
    d->gc = d->pens[pen - 1];
    return d->display && d->pens[0] && d->pens[1] && d->pens[2] && d->pens[3] && d->font_list;
}

// Starts from zeroed memory, so the legend, the cache and the pens are null until set. The record
// comes from calloc and runs no constructors, hence it must go back through free and may hold C++
// objects only by pointer.
xdata *new_data(trendi *t, wad *w, int type)
{
    xdata *d = static_cast<xdata *>(std::calloc(1, sizeof(xdata)));
    if (d == nullptr)
        return nullptr;
    d->magic1 = XDATA_MAGIC1;
    d->magic2 = XDATA_MAGIC2;
    d->renderer = t;
    d->window = w;
    d->type = type;
    d->pen = 1;
    return d;
}

// The work area must be realized, because before that it has no X window to draw on. The caller's
// data pointer is written only on success.
int open_tree(trendi *t, wad *w, void **data)
{
    if (w == nullptr || w->work_area == nullptr || !w->work_area->realized)
        return 0;
    xdata *d = new_data(t, w, 0);
    if (d == nullptr)
        return 0;
    if (!take_window(d, w)) {
        std::free(d);
        return 0;
    }
    d->drawable = XtWindow(w->work_area);
    *data = d;
    return 1;
}

// A map renderer needs a parent renderer; without one this is reported and refused before the
// window is looked at. Otherwise it follows open_tree, with the treemap's own drawing area as the
// drawable.
int open_map(trendi *t, wad *w, void **data)
{
    if (trend_parent(t) == nullptr) {
        massert_report("FALSE", __FILE__, __LINE__);
        return 0;
    }
    if (w == nullptr || w->treemap == nullptr || !w->treemap->realized)
        return 0;
    xdata *d = new_data(t, w, 1);
    if (d == nullptr)
        return 0;
    if (!take_window(d, w)) {
        std::free(d);
        return 0;
    }
    d->drawable = XtWindow(w->treemap);
    *data = d;
    return 1;
}

// Runs when the dialog is destroyed from outside close_legend, which removes this callback first.
void legend_destroy_cb(Widget, XtPointer closure, XtPointer)
{
    xdata *d = cast(closure);
    xlegend *legend = d->legend;
    if (legend == nullptr)
        return;
    // The record is detached before the renderer is told, so a close_legend call made in response
    // finds nothing left to destroy.
    d->legend = nullptr;
    std::free(legend);
    // The user closed it: the renderer forgets the legend (event 1).
    trend_legend_closed(d->renderer);
}

// Closes the dialog at the program's own wish, without reporting it to the renderer as a close by
// the user. Does nothing when no legend is open.
void close_legend(xdata *d)
{
    if (d->legend == nullptr)
        return;
    Widget dialog = d->legend->dialog;
    // Must come before the destroy: otherwise the callback would run with this record as its
    // closure, and by then close_tree may have freed it.
    XtRemoveCallback(dialog, XtNdestroyCallback, legend_destroy_cb, d);
    std::free(d->legend);
    d->legend = nullptr;
    XtDestroyWidget(dialog);
}

// Builds and shows the dialog with empty-handed labels that legend_text fills later. Returns 1 at
// once when one is already open, so switching the legend on twice makes no second dialog.
int open_legend(xdata *d)
{
    if (d->legend)
        return 1;
    wad *w = d->window;
    char title[512];
    qzi *info = w->root ? qz_node_info(w->root) : nullptr;
    // The file name is added in brackets only for a tree that was not opened from data; otherwise
    // the title is the bare message.
    if (w->file_name && info && !(qz_info_open_flags(info) & QZ_OPEN_FROM_DATA))
        std::snprintf(title, sizeof title, "%s(%s)", qz_msg(0x29000043), w->file_name);
    else
        std::snprintf(title, sizeof title, "%s", qz_msg(0x29000043));
    XmString t = qz_xmstring(title);
    Arg args[] = {{XmNdialogTitle, reinterpret_cast<XtArgVal>(t)},
                  {XmNmwmDecorations, 26},
                  {XmNdeleteResponse, XmDESTROY},
                  {XmNautoUnmanage, 0}};
    // The call makes a dialog shell and returns the form inside it, which is why the shell
    // settings and the popup below go to dialog->parent.
    Widget dialog = XmCreateFormDialog(w->owner, "legend", args, XtNumber(args));
    XmStringFree(t);
    if (dialog == nullptr)
        return 0;
    XtVaSetValues(dialog->parent, XtNtransient, (XtArgVal)1, 0);
    Widget title_label = XtVaCreateManagedWidget("title", xmLabelWidgetClass, dialog, XmNtopAttachment,
                                                 XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                                 XmNrightAttachment, XmATTACH_FORM, XmNresizable, (XtArgVal)1, 0);
    Widget sep = XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, dialog, XmNtopAttachment, XmATTACH_WIDGET,
                                         XmNtopWidget, (XtArgVal)title_label, XmNleftAttachment, XmATTACH_FORM,
                                         XmNleftOffset, (XtArgVal)0, XmNrightAttachment, XmATTACH_FORM,
                                         XmNrightOffset, (XtArgVal)0, 0);
    Widget label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, dialog, XmNtopAttachment, XmATTACH_WIDGET,
                                           XmNtopWidget, (XtArgVal)sep, XmNleftAttachment, XmATTACH_FORM,
                                           XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                           0);
    xlegend *legend = static_cast<xlegend *>(std::calloc(1, sizeof(xlegend)));
    // Widgets and record are checked together so that one path undoes them all. The destroy
    // callback is not yet attached, so this destroy reports nothing to the renderer.
    if (!title_label || !sep || !label || !legend) {
        std::free(legend);
        XtDestroyWidget(dialog);
        return 0;
    }
    legend->dialog = dialog;
    legend->title = title_label;
    legend->label = label;
    d->legend = legend;
    XtAddCallback(dialog, XtNdestroyCallback, legend_destroy_cb, d);
    XtManageChild(dialog);
    XtPopup(dialog->parent, 0);
    qz_hook_dialog(dialog, "legend");
    return 1;
}

// The legend goes first, because its destroy callback holds this record as closure.
void close_tree(void *data)
{
    xdata *d = cast(data);
    if (d == nullptr)
        return;
    close_legend(d);
    forget_extents(d);
    d->magic1 = d->magic2 = 0;
    std::free(d);
}

void close_map(void *data)
{
    xdata *d = cast(data);
    if (d == nullptr)
        return;
    forget_extents(d);
    d->magic1 = d->magic2 = 0;
    std::free(d);
}

// Takes the map's size from the widget afresh at the start of a drawing, so that the scaled map
// fills the window as it is now. Without a treemap widget the old extent stays.
int begin_map(void *data)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    Widget map = d->window ? d->window->treemap : nullptr;
    if (map)
        trend_set_extent(d->renderer, map->width, map->height);
    return 1;
}

// Takes fonts, pens and colours from the window again, which also empties the text cache. The
// drawable stays the one found at opening.
int resize_tree(void *data, wad *w)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    return take_window(d, w) ? 1 : 0;
}

// Puts new texts into the open legend and returns 0 when there is none. Both strings are made
// before either label changes, so a failure leaves the old pair standing.
int legend_text(void *data, const char *title, const char *body)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    if (d == nullptr || d->legend == nullptr)
        return 0;
    XmString t = qz_xmstring(title ? title : "");
    // The legend is the tree's information: it also says what records the
    // tree leaves out and why.
    const std::string shown = ui_legend_body(d->window ? d->window->root : nullptr, body);
    XmString b = qz_xmstring(shown.c_str());
    if (t == nullptr || b == nullptr) {
        XmStringFree(t);
        XmStringFree(b);
        return 0;
    }
    XtVaSetValues(d->legend->title, XmNlabelString, (XtArgVal)t, 0);
    XtVaSetValues(d->legend->label, XmNlabelString, (XtArgVal)b, 0);
    XmStringFree(t);
    XmStringFree(b);
    // The dialog grows to hold longer texts (it keeps a larger size the
    // user gave it).
    Widget dialog = d->legend->dialog;
    XtWidgetGeometry preferred = {};
    XtQueryGeometry(dialog, nullptr, &preferred);
    // Width and height are compared separately and neither shrinks: a 300 by 200 dialog whose
    // texts want 250 by 260 becomes 300 by 260.
    if (preferred.width > dialog->width || preferred.height > dialog->height)
        XtMakeResizeRequest(dialog, std::max(preferred.width, dialog->width),
                            std::max(preferred.height, dialog->height), nullptr, nullptr);
    return 1;
}

void draw_line(void *data, int x1, int y1, int x2, int y2)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    XDrawLine(d->display, d->drawable, d->gc, x1, y1, x2, y2);
}

void draw_rect(void *data, int x, int y, int width, int height)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    // X takes unsigned sizes, so a negative one is cut to 0 first; -1 would otherwise turn into a
    // huge width.
    XDrawRectangle(d->display, d->drawable, d->gc, x, y, static_cast<unsigned>(std::max(width, 0)),
                   static_cast<unsigned>(std::max(height, 0)));
}

void fill_rect(void *data, int x, int y, int width, int height)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    XFillRectangle(d->display, d->drawable, d->gc, x, y, static_cast<unsigned>(std::max(width, 0)),
                   static_cast<unsigned>(std::max(height, 0)));
}

// The text comes with a length and need not end in a null, so it is copied and ended here. At most
// 511 bytes are drawn, the same limit text_extent measures with. Empty text draws nothing.
void draw_text(void *data, int x, int y, int width, const char *text, int length)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    if (text == nullptr || length <= 0)
        return;
    char buf[512];
    int n = std::min(length, static_cast<int>(sizeof buf) - 1);
    std::memcpy(buf, text, static_cast<size_t>(n));
    buf[n] = '\0';
    XmString s = qz_xmstring(buf);
    if (s == nullptr)
        return;
    XmStringDraw(d->display, d->drawable, d->font_list, s, d->gc, static_cast<Position>(x), static_cast<Position>(y),
                 static_cast<Dimension>(std::max(width, 1)), XmALIGNMENT_BEGINNING, 0, nullptr);
    XmStringFree(s);
}

// Measures without the cache. The caller must keep n at 511 or less so the ending null fits in the
// buffer. Empty text is measured as one blank, which gives a blank line the font's height, and its
// width is then reported as 0.
int measure(xdata *d, const char *text, int n, int *width, int *height)
{
    char buf[512];
    if (n > 0)
        std::memcpy(buf, text, static_cast<size_t>(n));
    buf[std::max(n, 0)] = '\0';
    XmString s = qz_xmstring(n > 0 ? buf : " ");
    if (s == nullptr)
        return 0;
    Dimension w = 0, h = 0;
    XmStringExtent(d->font_list, s, &w, &h);
    XmStringFree(s);
    *width = n > 0 ? w : 0;
    *height = h;
    return 1;
}

// Looks the text up by its exact bytes and calls measure only on a miss. A failed measurement
// returns 0 and is not stored, so the next call tries again.
int text_extent(void *data, const char *text, int length, int *width, int *height)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    const int n = text ? std::max(std::min(length, 511), 0) : 0;
    try {
        if (d->extents == nullptr)
            d->extents = new xextents;
        std::string key(n > 0 ? text : "", static_cast<size_t>(n));
        auto found = d->extents->sizes.find(key);
        if (found != d->extents->sizes.end()) {
            *width = found->second.first;
            *height = found->second.second;
            return 1;
        }
        if (!measure(d, text, n, width, height))
            return 0;
        // Tested before the insert, so the map never holds more than XEXTENTS_MAX texts.
        if (d->extents->sizes.size() >= XEXTENTS_MAX)
            d->extents->sizes.clear();
        d->extents->sizes.emplace(std::move(key), std::make_pair(*width, *height));
        return 1;
    } catch (...) {
        // No memory for the cache: measured every time.
        return measure(d, text, n, width, height);
    }
}

void erase(void *data)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    XClearWindow(d->display, d->drawable);
}

// Passes on open_legend's result, so a dialog that could not be made shows up as a failed switch.
// Other bits are accepted without action.
int config_on_tree(void *data, unsigned bits)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    if (bits & TREND_LEGEND)
        return open_legend(d);
    return 1;
}

int config_off_tree(void *data, unsigned bits)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    if (bits & TREND_LEGEND)
        close_legend(d);
    return 1;
}

// The map has nothing to switch, so this one function serves both the on and the off entry of its
// table.
int config_map(void *data, unsigned)
{
    XDATA_OK(cast(data));
    return 1;
}

// Selects a pen and returns the previous number, with which a caller can put it back. Asking with
// 0 changes nothing and returns the current one. Pen 3, for example, selects pens[2], the window's
// gc_top.
int pen(void *data, int n)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    if (n == 0)
        return d->pen;
    if (n < 1 || n > 4) {
        massert_report("FALSE", __FILE__, __LINE__);
        return 0;
    }
    int old = d->pen;
    d->pen = n;
    d->gc = d->pens[n - 1];
    return old;
}

// Changes the foreground of the current pen and returns the old pixel. The graphics context is the
// window's own, so the new colour stays in force for its other users until it is set back.
unsigned long set_fg(void *data, unsigned long pixel)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    XGCValues v = {};
    XGetGCValues(d->display, d->gc, GCForeground, &v);
    XSetForeground(d->display, d->gc, pixel);
    return v.foreground;
}

void get_fg(void *data, unsigned long *pixel)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    XGCValues v = {};
    XGetGCValues(d->display, d->gc, GCForeground, &v);
    *pixel = v.foreground;
}

// Works like set_fg for the background; the change again stays in the borrowed graphics context.
unsigned long set_bg(void *data, unsigned long pixel)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    XGCValues v = {};
    XGetGCValues(d->display, d->gc, GCBackground, &v);
    XSetBackground(d->display, d->gc, pixel);
    return v.background;
}

void get_bg(void *data, unsigned long *pixel)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    XGCValues v = {};
    XGetGCValues(d->display, d->gc, GCBackground, &v);
    *pixel = v.background;
}

// Finds a colour by name or, when no name is given, by three bytes, and allocates it in the
// window's colormap. The pixel is written only on success.
int alloc_color(void *data, const char *name, const unsigned char *rgb, unsigned long *pixel)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    XColor c = {};
    if (name) {
        if (!XParseColor(d->display, d->colormap, name, &c))
            return 0;
    } else if (rgb) {
        // X channels have 16 bits. Multiplying by 257 spreads a byte over the full range: 0 stays
        // 0, 128 becomes 32896 and 255 becomes 65535.
        c.red = static_cast<unsigned short>(rgb[0] * 257);
        c.green = static_cast<unsigned short>(rgb[1] * 257);
        c.blue = static_cast<unsigned short>(rgb[2] * 257);
    } else {
        massert_report("FALSE", __FILE__, __LINE__);
        return 0;
    }
    if (!XAllocColor(d->display, d->colormap, &c))
        return 0;
    *pixel = c.pixel;
    return 1;
}

void free_colors(void *data, const unsigned long *pixels, int count)
{
    xdata *d = cast(data);
    XDATA_OK(d);
    std::vector<Pixel> list(pixels, pixels + std::max(count, 0));
    XFreeColors(d->display, d->colormap, list.data(), count, 0);
}

// The entries are matched by position, so their order must follow trn_drv. The leading 0 is the
// type this table is registered under.
trn_drv tree_driver = {0, TREND_LEGEND, 0, open_tree, close_tree, nullptr, nullptr, nullptr, resize_tree, legend_text,
                       nullptr, draw_line, draw_rect, fill_rect, draw_text, text_extent, erase, config_on_tree,
                       config_off_tree, pen, set_fg, get_fg, set_bg, get_bg, alloc_color, free_colors};

// Type 1 has no legend and draws no text, so those entries are null. It shares its drawing, pen
// and colour functions with the tree table.
trn_drv map_driver = {1, 0, 0, open_map, close_map, begin_map, nullptr, nullptr, nullptr, nullptr, nullptr,
                      draw_line, draw_rect, fill_rect, nullptr, nullptr, erase, config_map, config_map, pen,
                      set_fg, get_fg, set_bg, get_bg, alloc_color, free_colors};

// Hands out a static table. Nothing is allocated, and what differs between open renderers lives in
// their xdata.
int register_tree(trn_drv **slot)
{
    *slot = &tree_driver;
    return 1;
}

int register_map(trn_drv **slot)
{
    *slot = &map_driver;
    return 1;
}

// Only clears the caller's pointer, as the table itself is static.
void release(trn_drv **slot)
{
    *slot = nullptr;
}

} // namespace

void tr_x_register(void)
{
    trend_register_driver(0, register_tree, release);
    trend_register_driver(1, register_map, release);
}
