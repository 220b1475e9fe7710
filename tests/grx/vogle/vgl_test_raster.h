// The raster test device of the vector graphics library, registered as
// "raster" beside the screen driver: it fills the whole device table, draws
// into an RGB front and back image (lines without anti-aliasing, even-odd
// polygon fill, text as one fixed cell box a character) and keeps a log of
// the driver calls. Rows are device height - y, as on the screen. A test
// fixture (also used by the benchmarks), not a product device.
#pragma once

#include "vogle.h"

#include "../../png_rgb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vgl_raster {

constexpr int kCellW = 8, kCellAscent = 10, kCellDescent = 2;

struct image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

struct state {
    image front, back;
    image *target = &front;
    uint32_t fg = 0;
    bool logging = true;
    std::vector<std::string> log;
    int font_loads = 0;

    void note(const std::string &line)
    {
        if (logging)
            log.push_back(line);
    }
    void plot(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < target->w && y < target->h)
            target->px[(size_t)y * target->w + x] = fg;
    }
    void line(int x1, int y1, int x2, int y2)
    {
        raster_line(x1, y1, x2, y2, [this](int x, int y) { plot(x, y); });
    }
};

inline state &the()
{
    static state s;
    return s;
}

inline int row(int y) { return vgl_current()->sizeSy - y; }

inline uint32_t rgb(const vgl_color &c) { return ((uint32_t)(c.red >> 8) << 16) | ((uint32_t)(c.green >> 8) << 8) | (c.blue >> 8); }

inline int backbuffer()
{
    the().target = &the().back;
    the().note("backbuffer");
    return 1;
}
inline int string_at(const char *text, int x, int r)
{
    the().note("string " + std::to_string(x) + " " + std::to_string(r) + " " + text);
    int n = (int)std::strlen(text);
    for (int k = 0; k < n; ++k) {
        int l = x + kCellW * k, rr = l + kCellW - 2, top = r - kCellAscent + 1, bottom = r + kCellDescent - 1;
        the().line(l, top, rr, top);
        the().line(rr, top, rr, bottom);
        the().line(rr, bottom, l, bottom);
        the().line(l, bottom, l, top);
    }
    return 1;
}
inline int string(const char *text) { return string_at(text, vgl_current()->cpVx, row(vgl_current()->cpVy)); }
inline int chr(int c)
{
    char t[3] = {};
    if (c < 256)
        t[0] = (char)c;
    else
        t[0] = (char)(c >> 8), t[1] = (char)c;
    return string(t);
}
inline int zero() { return 0; }
inline int clear()
{
    the().note("clear");
    std::fill(the().target->px.begin(), the().target->px.end(), the().fg);
    return 1;
}
inline int color(int i)
{
    the().note("color " + std::to_string(i));
    the().fg = rgb(vgl_current()->colors[((i % VGL_NCOLORS) + VGL_NCOLORS) % VGL_NCOLORS]);
    return 1;
}
inline int draw(int x, int y)
{
    vgl_device *d = vgl_current();
    vgl_locate_record(x, row(y));
    if (x == d->cpVx && y == d->cpVy)
        return 1;
    the().note("draw " + std::to_string(d->cpVx) + "," + std::to_string(d->cpVy) + " " + std::to_string(x) + "," +
               std::to_string(y));
    the().line(d->cpVx, row(d->cpVy), x, row(y));
    return 1;
}
inline int exit_() { the().note("exit"); return 1; }
// Even-odd fill at pixel centres.
inline int fill(int n, int x[], int y[])
{
    vgl_device *d = vgl_current();
    if (n > VGL_MAXVERTS) {
        vgl_error("%s: more than %d points in a polygon", "vogle", VGL_MAXVERTS);
        return 0;
    }
    the().note("fill " + std::to_string(n));
    int top = the().target->h, bottom = -1;
    for (int i = 0; i < n; ++i) {
        top = std::min(top, row(y[i]));
        bottom = std::max(bottom, row(y[i]));
    }
    std::vector<double> xs;
    for (int r = std::max(top, 0); r <= bottom && r < the().target->h; ++r) {
        double c = r + 0.5;
        xs.clear();
        for (int i = 0; i < n; ++i) {
            int j = (i + 1) % n;
            double r1 = row(y[i]), r2 = row(y[j]);
            if ((r1 <= c) != (r2 <= c))
                xs.push_back(x[i] + (c - r1) * (x[j] - x[i]) / (r2 - r1));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int px = (int)std::ceil(xs[k] - 0.5); px + 0.5 <= xs[k + 1]; ++px)
                the().plot(px, r);
    }
    if (n > 0)
        d->cpVx = x[n - 1], d->cpVy = y[n - 1];
    return 1;
}
inline int font(const char *) { ++the().font_loads; return 0; }
inline int frontbuffer() { the().target = &the().front; return 1; }
inline int init() { the().note("init"); return 1; }
inline int locator(int *, int *) { return 0; }
inline int mapcolor(int i, int, int, int)
{
    if (i >= VGL_NCOLORS || i < 0)
        return -1;
    return vgl_current()->depth == 1 ? 1 : 0;
}
inline int setcolor(int i, const vgl_color *e)
{
    if (i >= VGL_NCOLORS || i < 0 || !e)
        return -1;
    vgl_current()->colors[i] = *e;
    return 0;
}
inline int linewidth(int) { return 1; }
inline int swapbuffers()
{
    the().note("swap");
    if (the().target != &the().front)
        the().front.px = the().back.px;
    return 1;
}
inline int sync() { return 1; }

inline int extent(const char *text, int *w, int *h)
{
    *w = kCellW * (int)std::strlen(text);
    *h = kCellAscent + kCellDescent;
    return 1;
}

inline const vgl_driver &table()
{
    static const vgl_driver t = {"raster", "large", "small", backbuffer, chr,      zero,      clear,
                                 color,    draw,    exit_,   fill,       font,     frontbuffer, zero,
                                 init,     locator, mapcolor, setcolor,  linewidth, string,   string_at,
                                 swapbuffers, sync};
    return t;
}

// The eight named colours of the screen, as 16-bit entries.
inline void named_colours()
{
    static const uint32_t rgb8[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 8; ++i) {
        vgl_color c = {rgb8[i], (uint16_t)(((rgb8[i] >> 16) & 0xFF) * 257), (uint16_t)(((rgb8[i] >> 8) & 0xFF) * 257),
                       (uint16_t)((rgb8[i] & 0xFF) * 257)};
        ::setcolor(i, &c);
    }
}

// A context opened on the raster device of width x height, set up as the
// chart code sets up a screen: the smaller side for sizeX and sizeY, the
// named colours, colour 0, full viewport, identity matrix, move to 0.
inline vgl_device *open(int width, int height)
{
    vgl_register_device(&table(), extent);
    state &s = the();
    s.front = image{width, height, std::vector<uint32_t>((size_t)width * height, 0)};
    s.back = s.front;
    s.target = &s.front;
    s.fg = 0;
    s.log.clear();
    vgl_device *d = vglNew();
    vglUse(d);
    vopen("raster");
    d->depth = 24;
    d->sizeX = d->sizeY = std::min(width, height);
    d->sizeSx = width;
    d->sizeSy = height;
    named_colours();
    ::color(0);
    viewport(-1, 1, -1, 1);
    unitmatrix(d->transmat->m);
    move(0, 0, 0);
    s.log.clear();
    return d;
}

inline void close(vgl_device *d)
{
    vglUse(d);
    if (d->initialised)
        vexit();
    vglFree(d);
}

// What was drawn into the front image.
inline const image &front() { return the().front; }

inline std::string log_text()
{
    std::string out;
    for (const std::string &l : the().log)
        out += l + "\n";
    return out;
}

} // namespace vgl_raster
