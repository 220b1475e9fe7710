// tr_msw: the renderer's drivers of types 2 to 7 over Win32 device
// contexts: 2 the printed tree (paged, legend on the extra page), 3 its map
// with the page grid, 4 the page counter of the print preview, 5 the
// preview's page map, 6 the tree as a metafile on the clipboard, 7 the map
// placeholder of the clipboard pair. Printer, preview and page-counting
// contexts draw in points (anisotropic mapping, one unit 1/72 inch). The
// print job and its pages are in ps/ (prt_msw.h). No C++ exception leaves
// these functions: they are called from window procedures' callbacks.
#include "tr_msw.h"

#include "massert.h"
#include "prt_msw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define REPORT_FALSE() massert_report("FALSE", __FILE__, __LINE__)

namespace {

tr_msw_window_fn window_fn = nullptr;
char last_error[512];

void set_error(const char *text)
{
    std::snprintf(last_error, sizeof last_error, "%s", text);
}

bool check(const msdata *d)
{
    return MASSERT(MSDATA_OK(d));
}

msdata *of(void *p)
{
    return static_cast<msdata *>(p);
}

bool window_of(wad *window, tr_msw_window *w)
{
    std::memset(w, 0, sizeof *w);
    return window_fn && window_fn(window, w) && w->display;
}

// One logical unit is one point.
void set_point_mapping(HDC dc)
{
    const int hr = GetDeviceCaps(dc, HORZRES), vr = GetDeviceCaps(dc, VERTRES);
    const int px = std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), py = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, hr * 100 / px * 72 / 100, vr * 100 / py * 72 / 100, nullptr);
    SetViewportExtEx(dc, hr, vr, nullptr);
}

Pixel rgb_pixel(Display *display, int r, int g, int b)
{
    XColor c;
    std::memset(&c, 0, sizeof c);
    c.red = static_cast<uint16_t>(r * 257);
    c.green = static_cast<uint16_t>(g * 257);
    c.blue = static_cast<uint16_t>(b * 257);
    XAllocColor(display, display->colormap, &c);
    return c.pixel;
}

void free_legend(msdata *d)
{
    if (!d->legend)
        return;
    std::free(d->legend->title);
    for (int i = 0; i < d->legend->nlines; ++i)
        std::free(d->legend->lines[i]);
    std::free(d->legend->lines);
    std::free(d->legend);
    d->legend = nullptr;
}

// --- Text extents ---------------------------------------------------------------
// A tree measures the same lines again and again (each cell when a node's
// table is filled, each line once more to centre it), and a printer's
// driver answers every measurement with font selections that it then
// repeats in its output. What a device measured is kept by text for the
// renderer's life (its fonts do not change).

struct msw_extent {
    uint64_t hash;
    char *text; // none: a free slot
    int length;
    int width;
    int height;
};

} // namespace

struct msw_extents {
    msw_extent *slots;
    size_t used;
};

namespace {

constexpr size_t extents_capacity = 8192; // a power of two

uint64_t text_hash(const char *text, int length)
{
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < length; ++i) {
        h ^= static_cast<unsigned char>(text[i]);
        h *= 1099511628211ull;
    }
    return h;
}

void extents_clear(msw_extents *e)
{
    for (size_t i = 0; i < extents_capacity; ++i) {
        std::free(e->slots[i].text);
        e->slots[i].text = nullptr;
    }
    e->used = 0;
}

void extents_free(msw_extents *e)
{
    if (!e)
        return;
    extents_clear(e);
    std::free(e->slots);
    std::free(e);
}

// The slot of a text: where it is kept, else the free slot it would take.
msw_extent *extents_slot(msw_extents *e, uint64_t hash, const char *text, int length)
{
    for (size_t i = hash & (extents_capacity - 1);; i = (i + 1) & (extents_capacity - 1)) {
        msw_extent *x = &e->slots[i];
        if (!x->text ||
            (x->hash == hash && x->length == length && std::memcmp(x->text, text, static_cast<size_t>(length)) == 0))
            return x;
    }
}

bool extents_find(const msdata *d, uint64_t hash, const char *text, int length, int *width, int *height)
{
    if (!d->extents)
        return false;
    const msw_extent *x = extents_slot(d->extents, hash, text, length);
    if (!x->text)
        return false;
    *width = x->width;
    *height = x->height;
    return true;
}

// Keeps a measurement; nothing when memory runs short (it is measured again).
void extents_keep(msdata *d, uint64_t hash, const char *text, int length, int width, int height)
{
    if (!d->extents) {
        msw_extents *e = static_cast<msw_extents *>(std::calloc(1, sizeof(msw_extents)));
        msw_extent *slots = static_cast<msw_extent *>(std::calloc(extents_capacity, sizeof(msw_extent)));
        if (!e || !slots) {
            std::free(e);
            std::free(slots);
            return;
        }
        e->slots = slots;
        d->extents = e;
    }
    msw_extents *e = d->extents;
    if (e->used >= extents_capacity / 4 * 3)
        extents_clear(e); // a table that many texts filled starts again
    msw_extent *x = extents_slot(e, hash, text, length);
    if (x->text)
        return;
    x->text = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (!x->text)
        return;
    std::memcpy(x->text, text, static_cast<size_t>(length));
    x->text[length] = '\0';
    x->hash = hash;
    x->length = length;
    x->width = width;
    x->height = height;
    e->used++;
}

// The name of a screen font as the font-name syntax gives it (face,
// weight, slant, size in points, pitch): its height in the screen's pixels
// becomes points through the screen's resolution, so that the font loads
// on a printer (one unit a point) at the size the screen shows. False when
// the font cannot be described.
bool screen_font_name(Display *screen, HFONT font, char *out, size_t size)
{
    LOGFONTA lf;
    if (!screen || !screen->dc || !font || GetObjectA(font, sizeof lf, &lf) != sizeof lf || !lf.lfFaceName[0] ||
        std::strchr(lf.lfFaceName, '-'))
        return false;
    const int dpi = GetDeviceCaps(screen->dc, LOGPIXELSY);
    const long pixels = std::labs(static_cast<long>(lf.lfHeight));
    if (dpi <= 0 || pixels == 0)
        return false;
    const long points = std::max(1L, (pixels * 72 + dpi / 2) / dpi);
    const int pitch = lf.lfPitchAndFamily & 3;
    const int n = std::snprintf(out, size, "-%s-%s-%s-%ld-%s", lf.lfFaceName, lf.lfWeight >= FW_BOLD ? "bold" : "medium",
                                lf.lfItalic ? "i" : "r", points,
                                pitch == FIXED_PITCH ? "m" : pitch == VARIABLE_PITCH ? "p" : "*");
    return n > 0 && static_cast<size_t>(n) < size;
}

// The device's display, drawable, fonts and pens; 0 when one cannot be had.
// A display or drawable given is used as it is (the window's).
int make_device(msdata *d, const tr_msw_window &w, HDC dc, Display *use_display, Drawable use_drawable)
{
    if (use_display) {
        d->display = use_display;
    } else {
        char name[32];
        d->display = XOpenDisplay(XtDisplayNameOfDC(dc, name));
        if (!d->display) {
            set_error("cannot open a display on the device context");
            return 0;
        }
    }
    d->colormap = d->display->colormap;
    if (use_drawable) {
        d->drawable = use_drawable;
    } else {
        d->drawable = XNewDrawable(d->display, nullptr);
        if (!d->drawable) {
            set_error("out of memory");
            return 0;
        }
        XSetDrawableDC(d->drawable, dc);
    }
    // The window's fonts, loaded by name on the device (a name gives the
    // size in points); a font without a name is named after its face and
    // its size on the window's screen.
    for (Cardinal i = 0; w.fonts && i < w.fonts->count; ++i) {
        XmFontListEntry e = w.fonts->entries[i];
        uintptr_t name = 0;
        if (!e || e->type != XmFONT_IS_FONT || !XGetFontProperty(e->font, XA_FONT_NAME, &name))
            name = 0;
        char screen_name[96];
        if (!name && e && e->type == XmFONT_IS_FONT && e->font &&
            screen_font_name(w.display, e->font->fid, screen_name, sizeof screen_name))
            name = reinterpret_cast<uintptr_t>(screen_name);
        XmFontListEntry loaded =
            XmFontListEntryLoad(d->display, reinterpret_cast<const char *>(name), XmFONT_IS_FONT, e ? e->tag : nullptr);
        if (!loaded) {
            set_error("cannot load a font on the device");
            return 0;
        }
        XmFontList grown = XmFontListAppendEntry(d->fonts, loaded);
        XmFontListEntryFree(&loaded);
        if (!grown) {
            set_error("out of memory");
            return 0;
        }
        XmFontListFree(d->fonts);
        d->fonts = grown;
    }
    if (!d->fonts) {
        // A window without fonts draws with its screen's default font: the
        // same on the device, else the device's default font.
        char screen_name[96];
        const bool named = w.display && w.display != d->display && w.display->default_font &&
                           screen_font_name(w.display, w.display->default_font->fid, screen_name, sizeof screen_name);
        XmFontListEntry loaded = named ? XmFontListEntryLoad(d->display, screen_name, XmFONT_IS_FONT, nullptr) : nullptr;
        if (!loaded)
            loaded = XmFontListEntryLoad(d->display, nullptr, XmFONT_IS_FONT, nullptr);
        d->fonts = loaded ? XmFontListAppendEntry(nullptr, loaded) : nullptr;
        XmFontListEntryFree(&loaded);
        if (!d->fonts) {
            set_error("cannot load a font on the device");
            return 0;
        }
    }
    const bool colour = d->job ? (d->job->flags & PRT_COLOR) != 0 : true;
    const Pixel black = rgb_pixel(d->display, 0, 0, 0), white = rgb_pixel(d->display, 255, 255, 255);
    XFontStruct *first = d->fonts->entries[0]->font;
    for (int i = 0; i < 4; ++i) {
        d->pens[i] = XCreateGC(d->display, d->drawable, 0, nullptr);
        if (!d->pens[i]) {
            set_error("cannot make a graphics context");
            return 0;
        }
        if (w.pens[i])
            XCopyGC(d->display, w.pens[i], GCAllBits, d->pens[i]);
        if (!colour) {
            XSetForeground(d->display, d->pens[i], i == 0 ? black : white);
            XSetBackground(d->display, d->pens[i], i == 0 ? white : black);
        }
        if (first)
            XSetFont(d->display, d->pens[i], first->fid);
    }
    d->pen = 1;
    d->gc = d->pens[0];
    return 1;
}

msdata *new_data(trendi *t, wad *window, int type, int kind, prt_job *job)
{
    msdata *d = static_cast<msdata *>(std::calloc(1, sizeof(msdata)));
    if (!d) {
        set_error("out of memory");
        return nullptr;
    }
    d->magic1 = MSDATA_MAGIC1;
    d->magic2 = MSDATA_MAGIC2;
    d->renderer = t;
    d->window = window;
    d->type = type;
    d->kind = kind;
    d->job = job;
    d->job_id = -1;
    d->pending_page = -1;
    d->shown_page = -1;
    return d;
}

// What every driver frees; the clipboard's metafile is dealt with first.
void release(msdata *d, bool window_display)
{
    if (d->scratch) {
        XFreePixmap(d->display, d->scratch);
        d->scratch = nullptr;
    }
    for (GC &gc : d->pens)
        if (gc) {
            XFreeGC(d->display, gc);
            gc = nullptr;
        }
    if (d->drawable && d->type != 5) {
        XSetDrawableDC(d->drawable, nullptr);
        XFreeDrawable(d->drawable);
    }
    if (d->job && d->job->device && d->job->device->drawable == d->drawable)
        d->job->device->drawable = nullptr;
    d->drawable = nullptr;
    XmFontListFree(d->fonts);
    d->fonts = nullptr;
    extents_free(d->extents);
    d->extents = nullptr;
    std::free(d->shows);
    d->shows = nullptr;
    if (d->display && !window_display)
        XCloseDisplay(d->display);
    d->display = nullptr;
    if (d->own_dc && d->dc)
        DeleteDC(d->dc);
    free_legend(d);
    d->magic1 = d->magic2 = 0;
    std::free(d);
}

// --- Page geometry -------------------------------------------------------------

void margins_origin(const prt_job *job, long *x, long *y)
{
    int ax, ay, aw, ah;
    prt_print_area(job, &ax, &ay, &aw, &ah);
    *x = ax;
    *y = ay;
}

// The part of a tree's extent that its drawing reaches: the layout keeps
// a margin of twice the renderer's margin after the last node, which
// prints nothing.
long drawn_length(const trendi *t, long extent)
{
    return std::max(1L, extent - 2L * t->margin);
}

int page_count_cb(trendi *t, void *user, void *event_data)
{
    prt_job *job = static_cast<prt_job *>(user);
    const trend_extent *ext = static_cast<const trend_extent *>(event_data);
    int pw = 0, ph = 0;
    prt_printable_size(job, 1, &pw, &ph);
    return prt_job_set_pages(job, prt_pages_for(drawn_length(t, ext->width), pw),
                             prt_pages_for(drawn_length(t, ext->height), ph));
}

int page_query(void *p, int what, int *out)
{
    msdata *d = of(p);
    *out = 0;
    if (!check(d) || !d->job)
        return 0;
    prt_job *job = d->job;
    int pw = 0, ph = 0;
    prt_printable_size(job, 1, &pw, &ph);
    if ((what == TREND_Q_ACROSS || what == TREND_Q_DOWN) && job->across == 0) {
        // Not counted yet: the counting rule over the renderer's extent.
        long w = 0, h = 0;
        trend_node_extent(d->renderer, nullptr, nullptr, nullptr, &w, &h);
        job->across = prt_pages_for(drawn_length(d->renderer, w), pw);
        job->down = prt_pages_for(drawn_length(d->renderer, h), ph);
    }
    switch (what) {
    case TREND_Q_ACROSS:
        *out = job->across;
        return 1;
    case TREND_Q_DOWN:
        *out = job->down;
        return 1;
    case TREND_Q_WIDTH:
        *out = pw;
        return 1;
    case TREND_Q_HEIGHT:
        *out = ph;
        return 1;
    default:
        *out = -1;
        return 0;
    }
}

// Bound of page numbers: the pages, and the extra page of legend or map.
bool page_in_range(const prt_job *job, int n)
{
    const int extra = (job->flags & (PRT_LEGEND_PAGE | PRT_MAP_PAGE)) ? 1 : 0;
    if (n < 0 || n >= job->across * job->down + extra) {
        REPORT_FALSE();
        return false;
    }
    return job->pages && n < job->npages;
}

// Starts page n on paper.
int start_page(msdata *d, int n)
{
    // A new page: every GC value is set again.
    for (GC gc : d->pens)
        XGCChanged(gc, GCAllBits);
    d->drawable->last_gc = nullptr;
    if (prt_page_begin(d->job, n))
        return 1;
    set_error(prt_error());
    d->page_failed = 1;
    return 0;
}

// The chosen tree page started, when it is waiting for its first drawing;
// false when it cannot be started.
bool start_pending(msdata *d)
{
    const int n = d->pending_page;
    d->pending_page = -1;
    return n < 0 || start_page(d, n);
}

int printer_page(void *p, int n)
{
    msdata *d = of(p);
    if (!check(d) || !d->job || !page_in_range(d->job, n) || d->page_failed)
        return 0;
    prt_job *job = d->job;
    long x0, y0;
    margins_origin(job, &x0, &y0);
    int pw = 0, ph = 0;
    prt_printable_size(job, 1, &pw, &ph);
    d->pending_page = -1;
    if (n < job->across * job->down) {
        d->origin_x = x0 - static_cast<long>(n % job->across) * pw;
        d->origin_y = y0 - static_cast<long>(n / job->across) * ph;
        // A tree page goes on paper with the first drawing that shows on
        // it: a part of the tree's extent where nothing of the tree lies
        // (beside a narrow branch) prints no page that holds only its
        // header and frame. Its number stays its place in the page grid.
        d->pending_page = n;
        job->current = &job->pages[n];
        return 1;
    }
    d->origin_x = x0;
    d->origin_y = y0;
    return start_page(d, n);
}

int preview_page(void *p, int n)
{
    msdata *d = of(p);
    if (!check(d) || !d->job || !page_in_range(d->job, n))
        return 0;
    prt_job *job = d->job;
    job->current = &job->pages[n];
    // The pages are drawn in order: the first starts a new record of the
    // pages something shows on, found as the printer finds them.
    const int tiles = job->across * job->down;
    if (n == 0) {
        std::free(d->shows);
        d->shows = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(std::max(tiles, 1)), 1));
        d->shows_size = d->shows ? tiles : 0;
    }
    d->shown_page = n < tiles && n < d->shows_size ? n : -1;
    long x0, y0;
    margins_origin(job, &x0, &y0);
    int pw = 0, ph = 0;
    prt_printable_size(job, 1, &pw, &ph);
    d->origin_x = x0 - static_cast<long>(n % std::max(job->across, 1)) * pw;
    d->origin_y = y0 - static_cast<long>(n / std::max(job->across, 1)) * ph;
    return 1;
}

// Preview pages: drawing at (x, y) of size w x h would show on the page
// drawn, as it would on paper.
void preview_mark(msdata *d, long x, long y, long w, long h)
{
    if (d->shown_page >= 0 && d->shows && !d->shows[d->shown_page] &&
        prt_page_shows(d->job, x + d->origin_x, y + d->origin_y, w, h))
        d->shows[d->shown_page] = 1;
}

// --- Common operations -------------------------------------------------------------

// On paper: 0 for drawing that cannot show on the page (a box in the
// renderer's units, before the origin); the page's clip region only under
// drawing near the edges of the print area.
bool page_clip(msdata *d, long x, long y, long w, long h)
{
    if (!d->job || (d->kind != MSW_PRINT_TREE && d->kind != MSW_PRINT_MAP))
        return true;
    x += d->origin_x;
    y += d->origin_y;
    if (d->pending_page >= 0 && (!prt_page_shows(d->job, x, y, w, h) || !start_pending(d)))
        return false;
    return prt_page_clip(d->job, x, y, w, h, 0) != 0;
}

void draw_line(void *p, int x1, int y1, int x2, int y2)
{
    msdata *d = of(p);
    if (!check(d))
        return;
    if (!page_clip(d, std::min(x1, x2), std::min(y1, y2), std::labs(static_cast<long>(x2) - x1) + 1,
                   std::labs(static_cast<long>(y2) - y1) + 1))
        return;
    const int ox = static_cast<int>(d->origin_x), oy = static_cast<int>(d->origin_y);
    XDrawLine(d->display, d->drawable, d->gc, x1 + ox, y1 + oy, x2 + ox, y2 + oy);
}

void draw_rect(void *p, int x, int y, int w, int h)
{
    msdata *d = of(p);
    if (!check(d) || w < 0 || h < 0)
        return;
    if (!page_clip(d, x, y, static_cast<long>(w) + 1, static_cast<long>(h) + 1))
        return;
    XDrawRectangle(d->display, d->drawable, d->gc, x + static_cast<int>(d->origin_x),
                   y + static_cast<int>(d->origin_y), static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void fill_rect(void *p, int x, int y, int w, int h)
{
    msdata *d = of(p);
    if (!check(d) || w <= 0 || h <= 0)
        return;
    if (!page_clip(d, x, y, w, h))
        return;
    XFillRectangle(d->display, d->drawable, d->gc, x + static_cast<int>(d->origin_x),
                   y + static_cast<int>(d->origin_y), static_cast<unsigned>(w), static_cast<unsigned>(h));
}

int text_extent(void *p, const char *text, int length, int *width, int *height);

XmString make_string(const char *text, int length)
{
    if (!text || length < 0)
        return nullptr;
    char *copy = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    XmString s = XmStringCreateLocalized(copy);
    std::free(copy);
    return s;
}

// A picture of at least bw x bh pixels for bitmap text: the one kept,
// replaced by a larger one when it is too small (a picture per text cost
// more than drawing into it).
Pixmap scratch_pixmap(msdata *d, int bw, int bh)
{
    if (d->scratch && d->scratch_w >= bw && d->scratch_h >= bh)
        return d->scratch;
    const int w = std::max(bw, d->scratch_w), h = std::max(bh, d->scratch_h);
    if (d->scratch)
        XFreePixmap(d->display, d->scratch);
    d->scratch = XCreatePixmap(d->display, d->drawable, static_cast<unsigned>(w), static_cast<unsigned>(h), 0);
    d->scratch_w = d->scratch ? w : 0;
    d->scratch_h = d->scratch ? h : 0;
    d->scratch_lw = d->scratch_lh = 0;
    return d->scratch;
}

// Text through a bitmap scaled to the printer: drawn at screen-like size
// into a picture of the device's resolution, then copied. (tw, th): the
// text's measured extent, 0 when not known.
bool bitmap_text(msdata *d, int x, int y, int width, int tw, int th, XmString s)
{
    if (th <= 0) {
        Dimension sw = 0, sh = 0;
        XmStringExtent(d->fonts, s, &sw, &sh);
        tw = sw;
        th = sh;
    }
    if (width <= 0)
        width = tw;
    const int h = th;
    if (width <= 0 || h <= 0)
        return true;
    if (!d->dpi_x) {
        d->dpi_x = d->dc ? std::max(1, GetDeviceCaps(d->dc, LOGPIXELSX)) : 72;
        d->dpi_y = d->dc ? std::max(1, GetDeviceCaps(d->dc, LOGPIXELSY)) : 72;
    }
    const int bw = std::max(1, width * d->dpi_x / 72), bh = std::max(1, h * d->dpi_y / 72);
    Pixmap pm = scratch_pixmap(d, bw, bh);
    HDC mem = pm ? XGetDrawableDC(pm) : nullptr;
    if (!mem)
        return false;
    if (d->scratch_lw != width || d->scratch_lh != h) {
        SetMapMode(mem, MM_ANISOTROPIC);
        SetWindowExtEx(mem, width, h, nullptr);
        SetViewportExtEx(mem, bw, bh, nullptr);
        d->scratch_lw = width;
        d->scratch_lh = h;
    }
    // The background as the pen's fill would paint it; the pen itself is
    // left alone (changing its colour there and back made every context
    // that draws with it select its objects again).
    GC gc = d->gc;
    HBRUSH background = XCachedBrush(d->display, gc->background, gc->fill_style);
    if (!background)
        return false;
    const RECT all = {0, 0, width, h};
    FillRect(mem, &all, background);
    XmStringDraw(d->display, pm, d->fonts, s, gc, 0, 0, static_cast<Dimension>(width), 0, 0, nullptr);
    XCopyArea(d->display, pm, d->drawable, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(h),
              x + static_cast<int>(d->origin_x), y + static_cast<int>(d->origin_y));
    return true;
}

void draw_text(void *p, int x, int y, int width, const char *text, int length)
{
    msdata *d = of(p);
    if (!check(d))
        return;
    int tw = 0, th = 0;
    if (d->job && (d->kind == MSW_PRINT_TREE || d->kind == MSW_PRINT_MAP)) {
        if (!text_extent(d, text, length, &tw, &th)) {
            if (!start_pending(d))
                return;
            prt_page_clip(d->job, 0, 0, 0, 0, 1);
        } else if (!page_clip(d, x, y, std::max(tw, width), th)) {
            return;
        }
    }
    XmString s = make_string(text, length);
    if (!s)
        return;
    if (d->job && (d->job->flags & PRT_BITMAP_TEXT) && !d->raster_font && d->kind != MSW_PREVIEW &&
        bitmap_text(d, x, y, width, length <= 511 ? tw : 0, length <= 511 ? th : 0, s)) {
        XmStringFree(s);
        return;
    }
    XmStringDraw(d->display, d->drawable, d->fonts, s, d->gc, x + static_cast<int>(d->origin_x),
                 y + static_cast<int>(d->origin_y), static_cast<Dimension>(std::max(width, 0)), 0, 0, nullptr);
    XmStringFree(s);
}

int text_extent(void *p, const char *text, int length, int *width, int *height)
{
    msdata *d = of(p);
    *width = *height = 0;
    if (!check(d) || !text || length < 0)
        return 0;
    length = std::min(length, 511);
    const uint64_t hash = text_hash(text, length);
    if (extents_find(d, hash, text, length, width, height))
        return 1;
    XmString s = make_string(text, length);
    if (!s)
        return 0;
    Dimension w = 0, h = 0;
    XmStringExtent(d->fonts, s, &w, &h);
    XmStringFree(s);
    *width = w;
    *height = h;
    extents_keep(d, hash, text, length, w, h);
    return 1;
}

// The page counter of the preview draws nothing; it notes the pages its
// drawing would show on, with the extents the printer's clipping takes.
void draw_nothing_line(void *p, int x1, int y1, int x2, int y2)
{
    msdata *d = of(p);
    if (check(d))
        preview_mark(d, std::min(x1, x2), std::min(y1, y2), std::labs(static_cast<long>(x2) - x1) + 1,
                     std::labs(static_cast<long>(y2) - y1) + 1);
}
void draw_nothing_rect(void *p, int x, int y, int w, int h)
{
    msdata *d = of(p);
    if (check(d) && w >= 0 && h >= 0)
        preview_mark(d, x, y, static_cast<long>(w) + 1, static_cast<long>(h) + 1);
}
void fill_nothing_rect(void *p, int x, int y, int w, int h)
{
    msdata *d = of(p);
    if (check(d) && w > 0 && h > 0)
        preview_mark(d, x, y, w, h);
}
void draw_nothing_text(void *p, int x, int y, int width, const char *text, int length)
{
    msdata *d = of(p);
    if (!check(d))
        return;
    int tw = 0, th = 0;
    if (!text_extent(d, text, length, &tw, &th)) {
        if (d->shown_page >= 0 && d->shows)
            d->shows[d->shown_page] = 1; // the printer starts its page for such a text
        return;
    }
    preview_mark(d, x, y, std::max(tw, width), th);
}

int config_on(void *p, unsigned bits)
{
    msdata *d = of(p);
    check(d);
    if ((bits & TREND_LEGEND) && d && !d->legend) {
        d->legend = static_cast<msw_legend *>(std::calloc(1, sizeof(msw_legend)));
        if (!d->legend)
            return 0;
    }
    return 1;
}

int config_off(void *p, unsigned bits)
{
    msdata *d = of(p);
    check(d);
    if ((bits & TREND_LEGEND) && d)
        free_legend(d);
    return 1;
}

int pen(void *p, int n)
{
    msdata *d = of(p);
    check(d);
    if (!d)
        return 0;
    if (n == 0)
        return d->pen;
    if (n < 1 || n > 4) {
        REPORT_FALSE();
        return 0;
    }
    const int previous = d->pen;
    d->pen = n;
    d->gc = d->pens[n - 1];
    return previous;
}

unsigned long set_fg(void *p, unsigned long pixel)
{
    msdata *d = of(p);
    if (!check(d))
        return 0;
    const unsigned long previous = d->gc->foreground;
    XSetForeground(d->display, d->gc, static_cast<uint32_t>(pixel));
    return previous;
}

void get_fg(void *p, unsigned long *pixel)
{
    msdata *d = of(p);
    *pixel = check(d) ? d->gc->foreground : 0;
}

unsigned long set_bg(void *p, unsigned long pixel)
{
    msdata *d = of(p);
    if (!check(d))
        return 0;
    const unsigned long previous = d->gc->background;
    XSetBackground(d->display, d->gc, static_cast<uint32_t>(pixel));
    return previous;
}

void get_bg(void *p, unsigned long *pixel)
{
    msdata *d = of(p);
    *pixel = check(d) ? d->gc->background : 0;
}

int alloc_color(void *p, const char *name, const unsigned char *rgb, unsigned long *pixel)
{
    msdata *d = of(p);
    if (!check(d))
        return 0;
    XColor c;
    std::memset(&c, 0, sizeof c);
    if (name) {
        if (!XParseColor(d->display, d->colormap, name, &c))
            return 0;
    } else if (rgb) {
        uint16_t v[3];
        std::memcpy(v, rgb, sizeof v);
        c.red = v[0];
        c.green = v[1];
        c.blue = v[2];
    } else {
        REPORT_FALSE();
        return 0;
    }
    if (!XAllocColor(d->display, d->colormap, &c))
        return 0;
    *pixel = c.pixel;
    return 1;
}

void free_colors(void *p, const unsigned long *pixels, int count)
{
    msdata *d = of(p);
    if (!check(d) || count <= 0)
        return;
    Pixel *copy = static_cast<Pixel *>(std::malloc(sizeof(Pixel) * static_cast<size_t>(count)));
    if (!copy)
        return;
    for (int i = 0; i < count; ++i)
        copy[i] = static_cast<Pixel>(pixels[i]);
    XFreeColors(d->display, d->colormap, copy, count, 0);
    std::free(copy);
}

void close_common(void *p)
{
    msdata *d = of(p);
    if (!d)
        return;
    check(d);
    release(d, d->type == 5);
}

// --- Legend page -------------------------------------------------------------------

char *copy_of(const char *s, size_t n)
{
    char *c = static_cast<char *>(std::malloc(n + 1));
    if (c) {
        std::memcpy(c, s, n);
        c[n] = '\0';
    }
    return c;
}

// Fits a map renderer onto the current page under a box of height box_h.
void fit_map(msdata *map, msdata *parent, int box_h)
{
    prt_job *job = map->job;
    int pw = 0, ph = 0;
    prt_printable_size(job, 1, &pw, &ph);
    prt_map_fit f;
    prt_fit_map(pw, ph, job->across, job->down, box_h, &f);
    trend_set_extent(map->renderer, f.map_width, f.map_height);
    if (parent)
        trend_set_extent(parent->renderer, f.parent_width, f.parent_height);
    map->cell_width = f.cell_width;
    map->cell_height = f.cell_height;
    map->origin_x += f.x;
    map->origin_y += f.y;
    map->fitted = 1;
}

int legend_page(void *p, const char *title, const char *body)
{
    msdata *d = of(p);
    if (!check(d) || !d->legend || !d->job)
        return 0;
    msw_legend *lg = d->legend;
    std::free(lg->title);
    for (int i = 0; i < lg->nlines; ++i)
        std::free(lg->lines[i]);
    std::free(lg->lines);
    lg->lines = nullptr;
    lg->nlines = 0;
    if (!title)
        title = "";
    if (!body)
        body = "";
    lg->title = copy_of(title, std::strlen(title));
    int n = 1;
    for (const char *c = body; *c; ++c)
        n += *c == '\n';
    lg->lines = static_cast<char **>(std::calloc(static_cast<size_t>(n), sizeof(char *)));
    if (!lg->title || !lg->lines)
        return 0;
    const char *start = body;
    for (int i = 0; i < n; ++i) {
        const char *end = std::strchr(start, '\n');
        size_t len = end ? static_cast<size_t>(end - start) : std::strlen(start);
        lg->lines[i] = copy_of(start, len);
        if (!lg->lines[i])
            return 0;
        lg->nlines++;
        start = end ? end + 1 : start + len;
    }
    int tw = 0, th = 0;
    text_extent(d, lg->title, static_cast<int>(std::strlen(lg->title)), &tw, &th);
    int widest = tw, tallest = th;
    for (int i = 0; i < n; ++i) {
        int w = 0, h = 0;
        text_extent(d, lg->lines[i], static_cast<int>(std::strlen(lg->lines[i])), &w, &h);
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
    }
    lg->box_width = widest + 4;
    lg->line_height = tallest + 2;

    // The extra page of the print job.
    if (d->type == 2 && d->job->current) {
        if (!printer_page(d, d->job->current->index + 1))
            return 0;
    }
    int pw = 0, ph = 0;
    prt_printable_size(d->job, 1, &pw, &ph);
    const int lh = lg->line_height;
    const int box_h = lh * (n + 1) + 8;
    const int left = (pw - lg->box_width) / 2;
    pen(d, TREND_PEN_TEXT);
    draw_rect(d, left, 2, lg->box_width, box_h);
    draw_text(d, left + (lg->box_width - tw) / 2, 4, tw, lg->title, static_cast<int>(std::strlen(lg->title)));
    draw_line(d, left, lh + 5, left + lg->box_width, lh + 5);
    int y = lh + 8;
    for (int i = 0; i < n; ++i) {
        int w = 0, h = 0;
        const int len = static_cast<int>(std::strlen(lg->lines[i]));
        text_extent(d, lg->lines[i], len, &w, &h);
        draw_text(d, left + (lg->box_width - w) / 2, y, w, lg->lines[i], len);
        y += lh + 1;
    }
    trendi *child = trend_find_child(d->renderer, d->type + 1);
    msdata *map = child ? of(trend_driver_data(child)) : nullptr;
    if (map && MSDATA_OK(map))
        fit_map(map, d, 2 + box_h);
    return 1;
}

// --- Printer (types 2 and 3) ----------------------------------------------------------

prt_job *printing_job(wad *window, tr_msw_window *w)
{
    if (!window_of(window, w)) {
        set_error("the tree window cannot be reached");
        return nullptr;
    }
    if (!w->job || !w->job->device || !w->job->device->dc) {
        set_error("the print job has no printer context");
        return nullptr;
    }
    return w->job;
}

int printer_open(trendi *t, wad *window, void **out)
{
    tr_msw_window w;
    prt_job *job = printing_job(window, &w);
    if (!job)
        return 0;
    HDC dc = job->device->dc;
    set_point_mapping(dc);
    msdata *d = new_data(t, window, 2, MSW_PRINT_TREE, job);
    if (!d)
        return 0;
    d->dc = dc;
    if (!make_device(d, w, dc, nullptr, nullptr)) {
        release(d, false);
        return 0;
    }
    job->device->drawable = d->drawable;
    if (job->flags & PRT_BITMAP_TEXT) {
        HGDIOBJ old = SelectObject(dc, d->fonts->entries[0]->font->fid);
        TEXTMETRICA tm;
        if (GetTextMetricsA(dc, &tm))
            d->raster_font = !(tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR));
        SelectObject(dc, old);
    }
    if (!trend_add_callback(t, TREND_EV_EXTENT, page_count_cb, job)) {
        release(d, false);
        return 0;
    }
    margins_origin(job, &d->origin_x, &d->origin_y);
    *out = d;
    return 1;
}

int printer_begin(void *p)
{
    msdata *d = of(p);
    if (!check(d) || !d->job)
        return 0;
    DOCINFOA di;
    std::memset(&di, 0, sizeof di);
    di.cbSize = sizeof di;
    di.lpszDocName = d->job->name;
    di.lpszOutput = d->job->output;
    d->job_id = StartDocA(d->dc, &di);
    if (d->job_id <= 0) {
        d->job_id = -1;
        set_error("StartDoc failed");
        return 0;
    }
    return 1;
}

int printer_end(void *p)
{
    msdata *d = of(p);
    if (!check(d) || !d->job)
        return 1;
    prt_job *job = d->job;
    d->pending_page = -1;
    const int open = prt_open_page(job);
    int ok = d->page_failed ? 0 : 1;
    if (open >= 0 && !prt_page_end(job, open))
        ok = 0;
    // The spooler may only now write what the driver handed it, so the end
    // of the document is where a full disk or a lost port shows.
    if (d->job_id > 0 && EndDoc(d->dc) <= 0) {
        set_error("EndDoc failed: the printed output is incomplete");
        ok = 0;
    }
    d->job_id = -1;
    return ok;
}

int map_open(trendi *t, wad *window, void **out)
{
    if (!t->parent) {
        REPORT_FALSE();
        return 0;
    }
    tr_msw_window w;
    prt_job *job = printing_job(window, &w);
    if (!job)
        return 0;
    msdata *d = new_data(t, window, 3, MSW_PRINT_MAP, job);
    if (!d)
        return 0;
    d->dc = job->device->dc;
    if (!make_device(d, w, d->dc, nullptr, nullptr)) {
        release(d, false);
        return 0;
    }
    margins_origin(job, &d->origin_x, &d->origin_y);
    *out = d;
    return 1;
}

// A map page that no legend placed: the extra page, the map alone on it.
int map_begin(void *p)
{
    msdata *d = of(p);
    if (!check(d) || !d->job)
        return 0;
    if (d->fitted)
        return 1;
    msdata *parent = of(trend_driver_data(d->renderer->parent));
    if (!parent || !MSDATA_OK(parent))
        return 0;
    prt_job *job = d->job;
    if (!(job->flags & (PRT_LEGEND_PAGE | PRT_MAP_PAGE)) || !printer_page(parent, job->across * job->down))
        return 0;
    fit_map(d, parent, 0);
    return 1;
}

int map_grid(void *p)
{
    msdata *d = of(p);
    if (!check(d) || !d->job)
        return 1;
    prt_job *job = d->job;
    HDC dc = d->dc;
    prt_page_clip(job, 0, 0, 0, 0, 1);
    const int saved = SaveDC(dc);
    if (job->device->font)
        SelectObject(dc, job->device->font);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0x80, 0x80, 0x80));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    if (dash)
        SelectObject(dc, dash);
    const int cw = d->cell_width, ch = d->cell_height;
    for (int r = 0; r < job->down; ++r)
        for (int c = 0; c < job->across; ++c) {
            // A page that nothing showed on was not printed.
            const int n = r * job->across + c;
            if (job->pages && n < job->npages && job->pages[n].state == PRT_NOT_STARTED)
                continue;
            const int x = static_cast<int>(d->origin_x) + c * cw, y = static_cast<int>(d->origin_y) + r * ch;
            Rectangle(dc, x, y, x + cw, y + ch);
            char number[32];
            const int len = std::snprintf(number, sizeof number, "%d", job->first_page + job->across * r + c);
            SIZE size;
            if (GetTextExtentPoint32A(dc, number, len, &size))
                TextOutA(dc, x + (cw - size.cx) / 2, y + (ch - size.cy) / 2, number, len);
        }
    RestoreDC(dc, saved);
    if (dash)
        DeleteObject(dash);
    // The drawable's record of the context's state is stale now.
    for (GC gc : d->pens)
        XGCChanged(gc, GCAllBits);
    d->drawable->last_gc = nullptr;
    d->fitted = 0;
    long x0, y0;
    margins_origin(job, &x0, &y0);
    d->origin_x = x0;
    d->origin_y = y0;
    return 1;
}

// --- Preview (types 4 and 5) --------------------------------------------------------------

int preview_device(msdata *d, const tr_msw_window &w)
{
    HDC ic = prt_device_context(d->job->device, 1);
    if (!ic) {
        set_error(prt_error());
        return 0;
    }
    d->dc = ic;
    d->own_dc = 1;
    set_point_mapping(ic);
    return make_device(d, w, ic, nullptr, nullptr);
}

int preview_open(trendi *t, wad *window, void **out)
{
    tr_msw_window w;
    if (!window_of(window, &w) || !w.job || !w.job->device) {
        set_error("the tree window has no print job");
        return 0;
    }
    msdata *d = new_data(t, window, 4, MSW_PREVIEW, w.job);
    if (!d)
        return 0;
    if (!preview_device(d, w) || !trend_add_callback(t, TREND_EV_EXTENT, page_count_cb, w.job)) {
        release(d, false);
        return 0;
    }
    *out = d;
    return 1;
}

int preview_resize(void *p, wad *window)
{
    msdata *d = of(p);
    if (!check(d))
        return 0;
    tr_msw_window w;
    if (!window_of(window, &w))
        return 0;
    // Display, drawable, pens and fonts anew on a fresh information context.
    msdata fresh = *d;
    fresh.display = nullptr;
    fresh.drawable = nullptr;
    fresh.fonts = nullptr;
    fresh.dc = nullptr;
    fresh.legend = nullptr;
    fresh.shows = nullptr; // kept by d
    fresh.extents = nullptr; // measured with the old fonts
    fresh.scratch = nullptr;
    fresh.scratch_w = fresh.scratch_h = fresh.scratch_lw = fresh.scratch_lh = 0;
    std::memset(fresh.pens, 0, sizeof fresh.pens);
    if (!preview_device(&fresh, w)) {
        fresh.magic1 = fresh.magic2 = 0;
        msdata *scrap = static_cast<msdata *>(std::malloc(sizeof(msdata)));
        if (scrap) {
            *scrap = fresh;
            release(scrap, false);
        }
        return 0;
    }
    msdata *old = static_cast<msdata *>(std::malloc(sizeof(msdata)));
    if (!old)
        return 0;
    *old = *d;
    old->legend = nullptr;
    old->shows = nullptr;
    old->job = nullptr;
    release(old, false);
    msw_legend *legend = d->legend;
    unsigned char *shows = d->shows;
    const int shows_size = d->shows_size;
    *d = fresh;
    d->legend = legend;
    d->shows = shows;
    d->shows_size = shows_size;
    if (w.preview_area && d->job) {
        int pw = 0, ph = 0;
        prt_printable_size(d->job, 1, &pw, &ph);
        // The page's new shape within a square of the area's longer side:
        // the preview keeps its size on the screen (the page in points
        // would be far larger than the screen's third the preview opens at).
        const long side = std::max<long>(1, std::max(w.preview_area->width, w.preview_area->height));
        long aw = side, ah = side;
        if (pw > 0 && ph > 0) {
            if (pw >= ph)
                ah = std::max<long>(1, (side * ph + pw / 2) / pw);
            else
                aw = std::max<long>(1, (side * pw + ph / 2) / ph);
        }
        XtVaSetValues(w.preview_area, XtNwidth, static_cast<XtArgVal>(aw), XtNheight, static_cast<XtArgVal>(ah), 0);
        Window area = XtWindow(w.preview_area);
        HDC adc = area ? XGetDrawableDC(area) : nullptr;
        if (adc) {
            SetWindowExtEx(adc, pw, ph, nullptr);
            XReleaseDrawableDC(area, adc);
        }
    }
    return 1;
}

int preview_map_open(trendi *t, wad *window, void **out)
{
    if (!t->parent) {
        REPORT_FALSE();
        return 0;
    }
    tr_msw_window w;
    if (!window_of(window, &w) || !w.job || !w.preview_area || !XtWindow(w.preview_area)) {
        set_error("the print preview has no drawing area");
        return 0;
    }
    msdata *d = new_data(t, window, 5, MSW_PREVIEW, w.job);
    if (!d)
        return 0;
    if (!make_device(d, w, nullptr, w.display, XtWindow(w.preview_area))) {
        release(d, true);
        return 0;
    }
    *out = d;
    return 1;
}

int preview_map_begin(void *p)
{
    msdata *d = of(p);
    if (!check(d) || !d->job)
        return 0;
    d->origin_x = d->origin_y = 0;
    msdata *parent = of(trend_driver_data(d->renderer->parent));
    fit_map(d, parent && MSDATA_OK(parent) ? parent : nullptr, 0);
    return 1;
}

int preview_map_grid(void *p)
{
    msdata *d = of(p);
    if (!check(d) || !d->job)
        return 1;
    prt_job *job = d->job;
    pen(d, TREND_PEN_TEXT);
    // The pages that print: those the page counter found something on.
    const msdata *counter = d->renderer->parent ? of(trend_driver_data(d->renderer->parent)) : nullptr;
    const unsigned char *shows =
        counter && MSDATA_OK(counter) && counter->shows_size == job->across * job->down ? counter->shows : nullptr;
    const int cw = d->cell_width, ch = d->cell_height;
    for (int r = 0; r < job->down; ++r)
        for (int c = 0; c < job->across; ++c) {
            if (shows && !shows[r * job->across + c])
                continue;
            const int x = c * cw, y = r * ch;
            draw_rect(d, x, y, cw, ch);
            char number[32];
            const int len = std::snprintf(number, sizeof number, "%d", job->first_page + job->across * r + c);
            int tw = 0, th = 0;
            if (text_extent(d, number, len, &tw, &th)) {
                XmString s = make_string(number, len);
                if (s) {
                    // In the page's bottom right corner, a line's height
                    // inside: the tree map, drawn from the top, rarely
                    // reaches there (in the middle it runs through it).
                    XmStringDraw(d->display, d->drawable, d->fonts, s, d->gc,
                                 static_cast<int>(d->origin_x) + x + std::max(0, cw - tw - th),
                                 static_cast<int>(d->origin_y) + y + std::max(0, ch - 2 * th),
                                 static_cast<Dimension>(tw), 0, 0, nullptr);
                    XmStringFree(s);
                }
            }
        }
    d->fitted = 0;
    return 1;
}

void clear_window(void *p)
{
    msdata *d = of(p);
    if (!check(d))
        return;
    XClearWindow(d->display, d->drawable);
}

// --- Clipboard (types 6 and 7) -------------------------------------------------------------

int clipboard_result = 0;

int metafile_open(trendi *t, wad *window, void **out)
{
    tr_msw_window w;
    if (!window_of(window, &w) || !w.area || !w.renderer) {
        set_error("the tree window has no drawing area");
        return 0;
    }
    long tw = 0, th = 0;
    trend_node_extent(w.renderer, nullptr, nullptr, nullptr, &tw, &th);
    HDC ref = XGetDrawableDC(w.area);
    if (!ref) {
        set_error("the drawing area has no device context");
        return 0;
    }
    const int hr = std::max(1, GetDeviceCaps(ref, HORZRES)), vr = std::max(1, GetDeviceCaps(ref, VERTRES));
    const int pic_w = static_cast<int>(tw * GetDeviceCaps(ref, HORZSIZE) * 100 / hr);
    const int pic_h = static_cast<int>(th * GetDeviceCaps(ref, VERTSIZE) * 100 / vr);
    const bool enhanced = w.display->platform.platform != 0;
    msdata *d = new_data(t, window, 6, enhanced ? MSW_ENH_METAFILE : MSW_OLD_METAFILE, w.job);
    if (!d) {
        XReleaseDrawableDC(w.area, ref);
        return 0;
    }
    d->job = nullptr; // no print job draws a clipboard copy; the legend page asks for one
    d->picture_w = pic_w;
    d->picture_h = pic_h;
    if (enhanced) {
        // "Dendrava", NUL, the file name, two NULs.
        const char *file = w.file_name ? w.file_name : "";
        const size_t fl = std::strlen(file);
        char *desc = static_cast<char *>(std::calloc(9 + fl + 2, 1));
        RECT frame = {0, 0, pic_w, pic_h};
        if (desc) {
            std::memcpy(desc, "Dendrava", 8);
            std::memcpy(desc + 9, file, fl);
            d->metafile = CreateEnhMetaFileA(ref, nullptr, &frame, desc);
            std::free(desc);
        }
    } else {
        d->metafile = CreateMetaFileA(nullptr);
        if (d->metafile) {
            SetMapMode(d->metafile, MM_ANISOTROPIC);
            SetWindowExtEx(d->metafile, static_cast<int>(tw), static_cast<int>(th), nullptr);
            SetViewportExtEx(d->metafile, static_cast<int>(tw), static_cast<int>(th), nullptr);
            d->picture = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 16);
        }
    }
    XReleaseDrawableDC(w.area, ref);
    if (!d->metafile || (!enhanced && !d->picture)) {
        set_error("cannot make the metafile");
        if (d->metafile) {
            if (enhanced)
                DeleteEnhMetaFile(CloseEnhMetaFile(d->metafile));
            else
                DeleteMetaFile(CloseMetaFile(d->metafile));
        }
        if (d->picture)
            GlobalFree(d->picture);
        std::free(d);
        return 0;
    }
    d->dc = d->metafile;
    d->owner = XtWindowHandle(w.area);
    if (!make_device(d, w, d->metafile, enhanced ? nullptr : w.display, nullptr)) {
        HDC metafile = d->metafile;
        HGLOBAL picture = d->picture;
        release(d, !enhanced);
        if (enhanced)
            DeleteEnhMetaFile(CloseEnhMetaFile(metafile));
        else
            DeleteMetaFile(CloseMetaFile(metafile));
        if (picture)
            GlobalFree(picture);
        return 0;
    }
    clipboard_result = 0;
    *out = d;
    return 1;
}

void metafile_close(void *p)
{
    msdata *d = of(p);
    if (!d)
        return;
    check(d);
    const bool enhanced = d->kind == MSW_ENH_METAFILE;
    // The drawing layer lets go of the context before it is closed.
    for (GC &gc : d->pens)
        if (gc) {
            XFreeGC(d->display, gc);
            gc = nullptr;
        }
    if (d->drawable) {
        XSetDrawableDC(d->drawable, nullptr);
        XFreeDrawable(d->drawable);
        d->drawable = nullptr;
    }
    XmFontListFree(d->fonts);
    d->fonts = nullptr;
    if (enhanced && d->display) {
        XCloseDisplay(d->display);
        d->display = nullptr;
    }
    bool placed = false;
    if (enhanced) {
        HENHMETAFILE emf = CloseEnhMetaFile(d->metafile);
        if (emf && OpenClipboard(d->owner)) {
            placed = EmptyClipboard() && SetClipboardData(CF_ENHMETAFILE, emf);
            CloseClipboard();
        }
        if (emf && !placed)
            DeleteEnhMetaFile(emf);
    } else {
        HMETAFILE wmf = CloseMetaFile(d->metafile);
        METAFILEPICT *mp = d->picture ? static_cast<METAFILEPICT *>(GlobalLock(d->picture)) : nullptr;
        if (mp) {
            mp->mm = MM_ANISOTROPIC;
            mp->xExt = d->picture_w;
            mp->yExt = d->picture_h;
            mp->hMF = wmf;
            GlobalUnlock(d->picture);
        }
        if (wmf && mp && OpenClipboard(d->owner)) {
            placed = EmptyClipboard() && SetClipboardData(CF_METAFILEPICT, d->picture);
            CloseClipboard();
        }
        if (!placed) {
            if (wmf)
                DeleteMetaFile(wmf);
            if (d->picture)
                GlobalFree(d->picture);
        }
    }
    d->metafile = nullptr;
    d->picture = nullptr;
    clipboard_result = placed ? 1 : 0;
    if (!placed)
        set_error("the clipboard cannot be opened; the copy is lost");
    release(d, !enhanced);
}

int map_placeholder_open(trendi *, wad *, void **)
{
    return 0;
}

void close_nothing(void *) {}

// --- Driver records ----------------------------------------------------------------------

trn_drv base(int type, unsigned flags)
{
    trn_drv d;
    std::memset(&d, 0, sizeof d);
    d.type = type;
    d.flags = flags;
    d.close = close_common;
    d.draw_line = draw_line;
    d.draw_rect = draw_rect;
    d.fill_rect = fill_rect;
    d.draw_text = draw_text;
    d.text_extent = text_extent;
    d.config_on = config_on;
    d.config_off = config_off;
    d.pen = pen;
    d.set_fg = set_fg;
    d.get_fg = get_fg;
    d.set_bg = set_bg;
    d.get_bg = get_bg;
    d.alloc_color = alloc_color;
    d.free_colors = free_colors;
    return d;
}

trn_drv drivers[6];

void build_drivers()
{
    trn_drv &printed = drivers[0] = base(2, 0x7D);
    printed.open = printer_open;
    printed.begin = printer_begin;
    printed.end = printer_end;
    printed.query = page_query;
    printed.text = legend_page;
    printed.page = printer_page;

    trn_drv &map = drivers[1] = base(3, 0x70);
    map.open = map_open;
    map.begin = map_begin;
    map.end = map_grid;

    trn_drv &pages = drivers[2] = base(4, 0x04);
    pages.open = preview_open;
    pages.query = page_query;
    pages.resize = preview_resize;
    pages.page = preview_page;
    pages.draw_line = draw_nothing_line;
    pages.draw_rect = draw_nothing_rect;
    pages.fill_rect = fill_nothing_rect;
    pages.draw_text = draw_nothing_text;

    trn_drv &pmap = drivers[3] = base(5, 0x70);
    pmap.open = preview_map_open;
    pmap.begin = preview_map_begin;
    pmap.end = preview_map_grid;
    pmap.erase = clear_window;
    pmap.draw_text = nullptr;
    pmap.text_extent = nullptr;

    trn_drv &clip = drivers[4] = base(6, 0x33);
    clip.open = metafile_open;
    clip.close = metafile_close;
    clip.text = legend_page;

    trn_drv &clipmap = drivers[5] = base(7, 0x52);
    clipmap.open = map_placeholder_open;
    clipmap.close = close_nothing;
    clipmap.draw_text = nullptr;
    clipmap.text_extent = nullptr;
}

template <int I> int register_one(trn_drv **slot)
{
    *slot = &drivers[I];
    return 1;
}

} // namespace

void tr_msw_set_window(tr_msw_window_fn fn)
{
    window_fn = fn;
}

const char *tr_msw_error(void)
{
    return last_error;
}

int tr_msw_preview_pages(trendi *t)
{
    const msdata *d = t && t->type == 4 ? of(trend_driver_data(t)) : nullptr;
    if (!d || !MSDATA_OK(d) || !d->shows)
        return -1;
    int n = 0;
    for (int i = 0; i < d->shows_size; ++i)
        n += d->shows[i] != 0;
    return n;
}

int tr_msw_clipboard_placed(void)
{
    return clipboard_result;
}

int tr_msw_register(void)
{
    build_drivers();
    return trend_register_driver(2, register_one<0>, nullptr) && trend_register_driver(3, register_one<1>, nullptr) &&
           trend_register_driver(4, register_one<2>, nullptr) && trend_register_driver(5, register_one<3>, nullptr) &&
           trend_register_driver(6, register_one<4>, nullptr) && trend_register_driver(7, register_one<5>, nullptr);
}
