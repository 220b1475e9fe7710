// vglx11: the screen driver "X11" of the vector graphics library, drawing
// through the toolkit's Xlib-style drawing layer into a chart's drawing
// area, with its back pixmap (a chart is drawn there and shown by one
// block copy), the opening and resizing of the screen, and the font glue
// of the charts. Windowed code: no exception leaves these functions.
#include "Xt.h"
#include "massert.h"
#include "vgl_int.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// May be null without a current context. The driver functions below mostly use the result
// unchecked, so they need a current context; the vgl functions at the end test it.
vgl_device *D() { return vgl_current(); }

// Draws the waiting polyline. Every segment leaves its end pixel out; the
// one-pixel segment after the last point draws that pixel (the ends of
// the others are the starts of the next ones).
void flush_run(vgl_screen &s)
{
    const int n = s.run_n;
    // Emptied before the checks, so a run that cannot be drawn is dropped rather than kept for a
    // later drawable or colour.
    s.run_n = 0;
    if (n < 2 || !s.gc || s.drawable == VGL_NONE)
        return;
    HDC dc = XGCToDC(s.display, s.drawable, s.gc);
    if (!dc)
        return;
    // One more than a full run, for the closing point added below.
    POINT p[VGL_RUN + 1];
    for (int i = 0; i < n; ++i)
        p[i] = POINT{s.run_x[i], s.run_y[i]};
    // For the points (10, 5) and (20, 5) the line covers pixels 10 to 19, and the extra point (21,
    // 5) adds pixel 20.
    p[n] = POINT{s.run_x[n - 1] + 1, s.run_y[n - 1]};
    Polyline(dc, p, n + 1);
    XReleaseDrawableDC(s.drawable, dc);
}

// Lines drawn since the last clear: open addressing on the two ends
// (either order) and the colour; a clear starts a new generation.
struct seen_lines {
    // 8192, a power of two, so that masking with kSlots - 1 wraps the probe. The shift by 51 in
    // seen_before keeps 13 hash bits and must change along with it.
    enum { kSlots = 1 << 13 };
    uint32_t generation;
    uint32_t used;
    // A slot counts as filled only while its entry equals generation, so a clear need not touch
    // the arrays.
    uint32_t gens[kSlots];
    uint32_t pixels[kSlots];
    uint64_t keys[kSlots];
};

// 1 when the line was seen already; else it is noted (a full table
// notes nothing more: lines are then drawn again).
int seen_before(vgl_screen &s, int x1, int row1, int x2, int row2)
{
    // Made on first use. The zeroed gens differ from generation 1, so all slots start out empty.
    // Without memory the answer is 0 and the line is simply drawn.
    auto *t = static_cast<seen_lines *>(s.seen);
    if (!t) {
        t = static_cast<seen_lines *>(std::calloc(1, sizeof(seen_lines)));
        if (!t)
            return 0;
        t->generation = 1;
        s.seen = t;
    }
    auto end = [](int x, int row) { return ((uint64_t)(uint16_t)x << 16) | (uint16_t)row; };
    uint64_t a = end(x1, row1), b = end(x2, row2);
    // The smaller end goes into the upper half, so direction does not matter: (1, 2)-(3, 4) and
    // (3, 4)-(1, 2) both give 0x0001000200030004. Only the low 16 bits of each coordinate count.
    const uint64_t key = a < b ? (a << 32) | b : (b << 32) | a;
    uint64_t h = (key ^ s.pixel) * 0x9E3779B97F4A7C15ull;
    for (uint32_t i = (uint32_t)(h >> 51), n = 0; n < seen_lines::kSlots; ++n, i = (i + 1) & (seen_lines::kSlots - 1)) {
        // Slots are not emptied singly, so the first empty one on the probe path proves that the
        // line is not in the table.
        if (t->gens[i] != t->generation) {
            // Filling stops at 4096 lines, which keeps probes short and leaves empty slots to end
            // them.
            if (t->used >= seen_lines::kSlots / 2)
                return 0;
            t->gens[i] = t->generation;
            t->keys[i] = key;
            t->pixels[i] = s.pixel;
            t->used++;
            return 0;
        }
        // The colour must match too: the same line in another colour has to be drawn.
        if (t->keys[i] == key && t->pixels[i] == s.pixel)
            return 1;
    }
    return 0;
}

// Everything but a line draw shows the waiting lines first.
void flush(void)
{
    vgl_device *d = D();
    if (d && d->x11.run_n)
        flush_run(d->x11);
}

int x_backbuffer(void)
{
    // The waiting lines belong to the drawable in use so far and must reach it before s.drawable
    // changes.
    flush();
    vgl_device *d = D();
    vgl_screen &s = d->x11;
    // No pixmap is used in this mode, and s.drawable stays as it is.
    if (s.draw_directly) {
        s.back_exists = 0;
        s.pix_w = std::max(s.pix_w, d->sizeSx);
        s.pix_h = std::max(s.pix_h, d->sizeSy);
        return 1;
    }
    // An existing pixmap is used again at its present size; vglOpenScreen and vglResizeScreen are
    // the ones that replace it.
    if (!s.back_exists) {
        s.back = XCreatePixmap(s.display, s.window, (unsigned)d->sizeSx, (unsigned)d->sizeSy, (unsigned)d->depth);
        if (!s.back) {
            s.back = VGL_NONE;
            return 0;
        }
        s.pix_w = d->sizeSx;
        s.pix_h = d->sizeSy;
        s.back_exists = 1;
    }
    s.drawable = s.back;
    return 1;
}

// The graphics context of texts, made when first needed, with the
// current colour.
_XGC *text_gc(vgl_screen &s)
{
    // If creation fails, the line context is handed out instead, so callers must not take the
    // result to be s.text_gc. A new context has no known font or colour, hence the resets.
    if (!s.text_gc) {
        s.text_gc = XCreateGC(s.display, s.window, 0, nullptr);
        if (!s.text_gc)
            return s.gc;
        s.text_pixel_set = 0;
        s.text_font_id = nullptr;
    }
    // x_color sets the colour of s.gc alone; the text context catches up here, when a text is
    // about to be drawn.
    if (!s.text_pixel_set || s.text_pixel != s.pixel) {
        XSetForeground(s.display, s.text_gc, s.pixel);
        s.text_pixel = s.pixel;
        s.text_pixel_set = 1;
    }
    return s.text_gc;
}

int x_string_at(const char *text, int x, int row)
{
    // Keeps the drawing order, so the text lies over the lines drawn before it. The row counts
    // from the top.
    flush();
    vgl_screen &s = D()->x11;
    int n = (int)std::strlen(text);
    _XGC *gc = text_gc(s);
    if (s.multibyte)
        XmbDrawString(s.display, s.drawable, s.fontset, gc, x, row, text, n);
    else
        XDrawString(s.display, s.drawable, gc, x, row, text, n);
    return 1;
}

int x_string(const char *text)
{
    vgl_device *d = D();
    // Device y counts up from the bottom: with sizeSy 300, a cpVy of 40 is row 260.
    return x_string_at(text, d->cpVx, d->sizeSy - d->cpVy);
}

int x_char(int c)
{
    // Codes from 256 on are split into two bytes, high byte first: 0x8140 becomes 0x81, 0x40. The
    // zeroed third byte ends the string.
    char text[3] = {};
    if (c < 256) {
        text[0] = (char)c;
    } else {
        text[0] = (char)((c >> 8) & 0xFF);
        text[1] = (char)(c & 0xFF);
    }
    return x_string(text);
}

int x_zero(void) { return 0; }

int x_clear(void)
{
    flush();
    vgl_device *d = D();
    vgl_screen &s = d->x11;
    // Without the new generation, lines drawn again after the clear would count as seen and be
    // left out. Resetting used gives the new picture the full allowance of lines.
    if (auto *t = static_cast<seen_lines *>(s.seen)) {
        t->generation++;
        t->used = 0;
    }
    XSetBackground(s.display, s.gc, 0);
    // Painted through s.gc, so the colour chosen last by x_color becomes the background of the
    // picture.
    XFillRectangle(s.display, s.drawable, s.gc, 0, 0, (unsigned)d->sizeSx, (unsigned)d->sizeSy);
    return 1;
}

int x_color(int index)
{
    vgl_device *d = D();
    // The second modulo brings negative indices into range: -1 selects the last colour.
    int i = ((index % VGL_NCOLORS) + VGL_NCOLORS) % VGL_NCOLORS;
    vgl_screen &s = d->x11;
    // Choosing the same colour again leaves the waiting run unbroken.
    if (s.pixel_set && s.pixel == d->colors[i].pixel)
        return 1;
    // Must come before the foreground changes, or the waiting lines would appear in the new
    // colour.
    flush();
    s.pixel = d->colors[i].pixel;
    s.pixel_set = 1;
    XSetForeground(s.display, s.gc, s.pixel);
    return 1;
}

int x_draw(int x, int y)
{
    vgl_device *d = D();
    vgl_screen &s = d->x11;
    // Recorded before the early returns, so that a point counts for vglLocated even if no line
    // results. The current position is read here but not moved.
    vgl_locate_record(x, d->sizeSy - y);
    if (x == d->cpVx && y == d->cpVy)
        return 1;
    const int x1 = d->cpVx, row1 = d->sizeSy - d->cpVy, row2 = d->sizeSy - y;
    // Lines are gathered only for a back pixmap with sync off. On the window, or with sync on,
    // each one is drawn at once.
    if (s.draw_directly || d->sync || s.drawable == s.window) {
        flush();
        XDrawLine(s.display, s.drawable, s.gc, x1, row1, x, row2);
        if (d->sync)
            XSync(s.display, 0);
        return 1;
    }
    // A repeated line is left out, and the run gathered so far ends here.
    if (s.skip_repeats && seen_before(s, x1, row1, x, row2)) {
        flush_run(s);
        return 1;
    }
    // A line joins the run only if it starts at the run's last point and there is room. (0, 0)-(5,
    // 0) followed by (5, 0)-(5, 5) makes one run of three points.
    if (s.run_n && (s.run_n == VGL_RUN || s.run_x[s.run_n - 1] != x1 || s.run_y[s.run_n - 1] != row1))
        flush_run(s);
    if (!s.run_n) {
        s.run_x[0] = x1;
        s.run_y[0] = row1;
        s.run_n = 1;
    }
    s.run_x[s.run_n] = x;
    s.run_y[s.run_n] = row2;
    s.run_n++;
    return 1;
}

int x_exit(void)
{
    // First, while the graphics context and the drawable still exist.
    flush();
    vgl_device *d = D();
    vgl_screen &s = d->x11;
    // font_loaded marks a font that x_font loaded and that is freed here; one passed to vglSetFont
    // has the flag cleared and stays with its caller.
    if (s.font_loaded && s.font)
        XFreeFont(s.display, s.font);
    s.font_loaded = 0;
    s.fontset = nullptr;
    s.font = nullptr;
    if (s.gc)
        XFreeGC(s.display, s.gc);
    s.gc = nullptr;
    if (s.text_gc)
        XFreeGC(s.display, s.text_gc);
    s.text_gc = nullptr;
    s.text_font_id = nullptr;
    std::free(s.seen);
    // Cleared because vglFree frees the same pointer.
    s.seen = nullptr;
    if (s.back_exists && s.back != VGL_NONE)
        XFreePixmap(s.display, s.back);
    s.back = VGL_NONE;
    s.back_exists = 0;
    s.pix_w = s.pix_h = -1;
    // The first exit after vglOpenScreen keeps display and window, so the device can be opened on
    // them again; a further exit forgets them.
    if (s.opened) {
        s.opened = 0;
    } else {
        s.display = nullptr;
        s.window = nullptr;
    }
    return 1;
}

int x_fill(int n, int x[], int y[])
{
    flush();
    vgl_device *d = D();
    vgl_screen &s = d->x11;
    // Guards the fixed array below. The error also closes the device.
    if (n > VGL_MAXVERTS) {
        vgl_error("%s: more than %d points in a polygon", "vogle", VGL_MAXVERTS);
        return 0;
    }
    if (n <= 0)
        return 1;
    XPoint pts[VGL_MAXVERTS];
    for (int i = 0; i < n; ++i) {
        // Points are stored in 16 bits, and y is turned into a row from the top.
        pts[i].x = (int16_t)x[i];
        pts[i].y = (int16_t)(d->sizeSy - y[i]);
    }
    XFillPolygon(s.display, s.drawable, s.gc, pts, n, Complex, CoordModeOrigin);
    // Unlike x_draw, a fill moves the current position itself, to the last vertex.
    d->cpVx = x[n - 1];
    d->cpVy = y[n - 1];
    return 1;
}

int x_font(const char *name)
{
    flush();
    vgl_device *d = D();
    vgl_screen &s = d->x11;
    if (!name)
        return 0;
    if (std::strcmp(name, "small") == 0)
        name = d->dev.small_font;
    else if (std::strcmp(name, "large") == 0)
        name = d->dev.large_font;
    XFontStruct *f = name ? XLoadQueryFont(s.display, name) : nullptr;
    // On failure the former font and its sizes stay in force.
    if (!f)
        return 0;
    d->hheight = f->max_bounds.ascent + f->max_bounds.descent;
    d->hwidth = f->max_bounds.width;
    XGCValues v = {};
    v.font = f->fid;
    // The new font is selected before the old one is freed, so the context does not refer to a
    // freed font. text_gc may reset text_font_id, hence the assignment after the call.
    XChangeGC(s.display, text_gc(s), GCFont, &v);
    s.text_font_id = f->fid;
    if (s.font_loaded && s.font)
        XFreeFont(s.display, s.font);
    s.font = f;
    s.font_loaded = 1;
    return 1;
}

int x_frontbuffer(void)
{
    flush();
    vgl_screen &s = D()->x11;
    // From here on x_draw draws each line at once, since the drawable is the window.
    s.drawable = s.window;
    return 1;
}

int x_init(void) { return 1; }

int x_locator(int *, int *) { return 0; }

int x_mapcolor(int index, int red, int green, int blue)
{
    vgl_device *d = D();
    if (index >= VGL_NCOLORS || index < 0)
        return -1;
    if (d->depth == 1)
        return 1;
    XColor c = {};
    // 257 stretches 0..255 to the full 16 bits: 255 * 257 = 65535.
    c.red = (uint16_t)(red * 257);
    c.green = (uint16_t)(green * 257);
    c.blue = (uint16_t)(blue * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(d->x11.display, d->x11.colormap, &c))
        return -1;
    // Kept apart from d->colors, which is what x_color reads.
    d->mapped[index] = (int)c.pixel;
    return 0;
}

int x_setcolor(int index, const vgl_color *entry)
{
    vgl_device *d = D();
    if (index >= VGL_NCOLORS || index < 0 || !entry)
        return -1;
    // Takes effect at the next x_color; the colour in use is not changed.
    d->colors[index] = *entry;
    return 0;
}

int x_linewidth(int width)
{
    flush();
    vgl_screen &s = D()->x11;
    XGCValues v = {};
    // Widths 0 and 1 become 1 and 2; larger ones are used as given.
    v.line_width = width == 0 ? 1 : width == 1 ? 2 : width;
    XChangeGC(s.display, s.gc, GCLineWidth, &v);
    return 1;
}

int x_swapbuffers(void)
{
    flush();
    vgl_device *d = D();
    vgl_screen &s = d->x11;
    // Nothing to copy when the drawing went straight to the window.
    if (s.drawable == s.window)
        return 1;
    XCopyArea(s.display, s.drawable, s.window, s.gc, 0, 0, (unsigned)d->sizeSx, (unsigned)d->sizeSy, 0, 0);
    XSync(s.display, 0);
    return 1;
}

int x_sync(void)
{
    flush();
    XSync(D()->x11.display, 0);
    return 1;
}

int x_text_extent(const char *text, int *width, int *height)
{
    // Without a font both sizes are 0 and the result is 0. The height is that of the font, not of
    // the letters in the text.
    XFontStruct *f = D()->x11.font;
    *width = *height = 0;
    if (!f)
        return 0;
    int direction = 0, ascent = 0, descent = 0;
    XCharStruct overall = {};
    XTextExtents(f, text, (int)std::strlen(text), &direction, &ascent, &descent, &overall);
    *width = overall.width;
    *height = ascent + descent;
    return 1;
}

// The entries are positional and must follow the field order of vgl_driver. The first is the name
// vopen looks for.
const vgl_driver x11_driver = {
    "X11",       "large",     "small",         x_backbuffer, x_char,        x_zero,      x_clear,
    x_color,     x_draw,      x_exit,          x_fill,       x_font,        x_frontbuffer, x_zero,
    x_init,      x_locator,   x_mapcolor,      x_setcolor,   x_linewidth,   x_string,    x_string_at,
    x_swapbuffers, x_sync};

// The screen driver is in the device list of every program that links it
// (vglOpenScreen, which every screen chart calls, lives in this file).
const bool registered = vgl_register_device(&x11_driver, x_text_extent) != 0;

} // namespace

void vglOpenScreen(_XDisplay *display, _XDrawable *window, void *, int width, int height)
{
    vgl_device *d = D();
    if (!d || !display)
        return;
    (void)registered;
    vgl_screen &s = d->x11;
    s.display = display;
    s.window = window;
    s.screen = XDefaultScreen(display);
    s.colormap = XDefaultColormap(display, s.screen);
    d->depth = XDefaultDepth(display, s.screen);
    s.opened = 1;
    s.win_w = width;
    s.win_h = height;
    static const char *const names[8] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
    for (int i = 0; i < 8; ++i) {
        XColor c = {};
        // A colour that cannot be parsed or allocated leaves its table entry as it was.
        if (XParseColor(display, s.colormap, names[i], &c) && XAllocColor(display, s.colormap, &c)) {
            vgl_color e = {c.pixel, c.red, c.green, c.blue};
            // The device table is still empty when no device was opened on this context yet; the
            // colour is then stored directly.
            d->dev.dev_setcolor ? d->dev.dev_setcolor(i, &e) : x_setcolor(i, &e);
        }
    }
    s.small_font = s.large_font = "";
    // Waiting lines go out through the old graphics context before it is replaced.
    flush();
    s.gc = XCreateGC(display, window, 0, nullptr);
    s.gc_mask = 0;
    // Makes x_color(0) below set the foreground of the new context even if the pixel value is the
    // same as before.
    s.pixel_set = 0;
    s.drawable = s.drawable == VGL_NONE ? window : s.drawable;
    x_color(0);
    // The smaller side is used for both, so a full viewport is a square: 800 x 600 gives 600 x
    // 600. sizeSx and sizeSy keep the real size.
    d->sizeX = d->sizeY = std::min(width, height);
    d->sizeSx = width;
    d->sizeSy = height;
    // A pixmap that is large enough is kept. The sizes above must be set first, as x_backbuffer
    // creates the new one from them.
    if (s.back_exists && (s.pix_w < width || s.pix_h < height)) {
        XFreePixmap(display, s.back);
        s.back = VGL_NONE;
        s.back_exists = 0;
        x_backbuffer();
    }
}

void vglResizeScreen(int width, int height)
{
    vgl_device *d = D();
    if (!d || !d->x11.display)
        return;
    vgl_screen &s = d->x11;
    s.run_n = 0; // the picture is drawn again
    s.win_w = width;
    s.win_h = height;
    // Here both sides follow the window. The pixel bounds and factors set by viewport are not
    // recomputed, so the old mapping holds until viewport is called again.
    d->sizeX = d->sizeSx = width;
    d->sizeY = d->sizeSy = height;
    if (s.back_exists && s.back != VGL_NONE)
        XFreePixmap(s.display, s.back);
    s.back = VGL_NONE;
    s.back_exists = 0;
    if (!s.draw_directly) {
        s.back = XCreatePixmap(s.display, s.window, (unsigned)width, (unsigned)height, (unsigned)d->depth);
        if (s.back) {
            s.back_exists = 1;
            s.pix_w = std::max(s.pix_w, width);
            s.pix_h = std::max(s.pix_h, height);
            s.drawable = s.back;
        } else {
            // Without a pixmap the drawing goes to the window itself.
            s.back = VGL_NONE;
            s.drawable = s.window;
        }
    } else {
        s.drawable = s.window;
    }
}

void vglSetFont(void *, void *, int multibyte, _XFontSet *fontset, XFontStruct *font)
{
    vgl_device *d = D();
    if (!d)
        return;
    if (d->dev.devname && std::strcmp(d->dev.devname, "PostScript") == 0) {
        massert_report("FALSE", "grx/vogle/vglqz", __LINE__);
        return;
    }
    if (!font)
        return;
    // The same font again leaves the context as it is (setting it would
    // select it into the device context once more).
    if (d->x11.gc && d->x11.text_font_id != font->fid) {
        XSetFont(d->x11.display, text_gc(d->x11), font->fid);
        // When text_gc fell back to the line context, no font is noted, so the next call sets it
        // again.
        d->x11.text_font_id = d->x11.text_gc ? font->fid : nullptr;
    }
    d->x11.multibyte = multibyte;
    d->x11.fontset = fontset;
    // Frees only a font that x_font loaded, and only after the context has been given the new one.
    if (d->x11.font_loaded && d->x11.font && d->x11.font != font)
        XFreeFont(d->x11.display, d->x11.font);
    d->x11.font_loaded = 0;
    d->x11.font = font;
}
