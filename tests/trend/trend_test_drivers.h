// Test fixtures of the tree renderer: a tree window record, a recording
// driver that keeps the sequence of driver calls as text, a raster driver
// that draws into an RGB image with a built-in bitmap font (so pictures do
// not depend on installed fonts) and reads and writes PNG through libpng,
// and the registration of these drivers under the types the tests use.
// They are fixtures of the tests, not product drivers.
#pragma once

#include "internat.h"
#include "dir.h"
#include "qz_inst.h"
#include "tab.h"
#include "trend.h"

#include "../png_rgb.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The tree window as the renderer sees it.
struct wad {
    qzt *root = nullptr;
    qzt *node = nullptr;
};

namespace trt {

inline qzt *window_root(wad *w)
{
    return w->root;
}
inline qzt *window_current(wad *w)
{
    return w->node;
}
inline const trend_window_ops window_ops = {window_root, window_current};

// Node client data of an engine instance handle, as the tree window sets it.
inline void use_renderer_data(int handle)
{
    qz_inst_set_node_data_size(handle, trend_query(nullptr, TREND_Q_DATA_SIZE));
    qz_inst_set_node_data_init(handle, trend_node_data_init);
    qz_inst_set_node_data_free(handle, trend_node_data_free);
}

// The "qz" catalogue of the build tree.
inline void open_catalogue()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    home_dir_set(TREND_HOME);
    internat_set_language("en", nullptr);
    internat_open_shared("qz");
}

// ---------------------------------------------------------------------------
// Recording driver: characters 6 wide and 10 high.

struct recorder {
    std::vector<std::string> calls;
    bool fail_open = false;
    bool fail_begin = false;
    bool fail_text = false;
    bool refuse_config = false;
    bool record = true;
    int across = 2, down = 2, page_w = 300, page_h = 200;
    int pen = 1;
    unsigned long fg[5] = {0, 0x000000, 0xFFFFE0, 0xFFFFFF, 0x606060};
    unsigned long bg[5] = {0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    int texts = 0;
    std::string title, body;
    long ops = 0; // every drawing call, recorded or not

    static recorder *next; // the recorder that the next open binds

    void add(const std::string &s)
    {
        ++ops;
        if (record)
            calls.push_back(s);
    }
    static recorder *of(void *d) { return static_cast<recorder *>(d); }
    static std::string num(long v) { return std::to_string(v); }

    static int open(trendi *, wad *, void **data)
    {
        if (!next || next->fail_open)
            return 0;
        *data = next;
        next->add("open");
        return 1;
    }
    static void close(void *d) { of(d)->add("close"); }
    static int begin(void *d)
    {
        of(d)->add("begin");
        return !of(d)->fail_begin;
    }
    static int end(void *d)
    {
        of(d)->add("end");
        return 1;
    }
    static int query(void *d, int what, int *out)
    {
        recorder *r = of(d);
        *out = what == 4 ? r->across : what == 5 ? r->down : what == 6 ? r->page_w : r->page_h;
        return 1;
    }
    static int resize(void *d, wad *)
    {
        of(d)->add("resize");
        return 1;
    }
    static int text(void *d, const char *title, const char *body)
    {
        recorder *r = of(d);
        r->texts++;
        r->add(std::string("legend ") + title + "|" + body);
        if (r->fail_text)
            return 0;
        r->title = title;
        r->body = body;
        return 1;
    }
    static int page(void *d, int n)
    {
        of(d)->add("page " + num(n));
        return 1;
    }
    static void line(void *d, int x1, int y1, int x2, int y2)
    {
        of(d)->add("line " + num(x1) + " " + num(y1) + " " + num(x2) + " " + num(y2));
    }
    static void rect(void *d, int x, int y, int w, int h)
    {
        of(d)->add("rect " + num(x) + " " + num(y) + " " + num(w) + " " + num(h));
    }
    static void fill(void *d, int x, int y, int w, int h)
    {
        of(d)->add("fill " + num(x) + " " + num(y) + " " + num(w) + " " + num(h));
    }
    static void draw_text(void *d, int x, int y, int, const char *text, int len)
    {
        of(d)->add("text " + num(x) + " " + num(y) + " " + std::string(text, (size_t)len));
    }
    static int extent(void *, const char *, int len, int *w, int *h)
    {
        *w = 6 * len;
        *h = 10;
        return 1;
    }
    static void erase(void *d) { of(d)->add("erase"); }
    static int config_on(void *d, unsigned bits)
    {
        of(d)->add("on " + num(bits));
        return !of(d)->refuse_config;
    }
    static int config_off(void *d, unsigned bits)
    {
        of(d)->add("off " + num(bits));
        return !of(d)->refuse_config;
    }
    static int set_pen(void *d, int p)
    {
        recorder *r = of(d);
        int prev = r->pen;
        if (p != 0) {
            r->pen = p;
            r->add("pen " + num(p));
        }
        return prev;
    }
    static unsigned long set_fg(void *d, unsigned long px)
    {
        recorder *r = of(d);
        unsigned long prev = r->fg[r->pen];
        r->fg[r->pen] = px;
        r->add("fg " + num((long)px));
        return prev;
    }
    static void get_fg(void *d, unsigned long *px) { *px = of(d)->fg[of(d)->pen]; }
    static unsigned long set_bg(void *d, unsigned long px)
    {
        recorder *r = of(d);
        unsigned long prev = r->bg[r->pen];
        r->bg[r->pen] = px;
        return prev;
    }
    static void get_bg(void *d, unsigned long *px) { *px = of(d)->bg[of(d)->pen]; }
    static int alloc_color(void *d, const char *name, const unsigned char *, unsigned long *px)
    {
        static const std::map<std::string, unsigned long> names = {
            {"red", 0xFF0000}, {"green", 0x00A000}, {"blue", 0x0000FF}, {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF}};
        auto it = name ? names.find(name) : names.end();
        if (it == names.end())
            return 0;
        *px = it->second;
        of(d)->add(std::string("color ") + name);
        return 1;
    }
    static void free_colors(void *d, const unsigned long *, int n) { of(d)->add("free " + num(n)); }

    // The texts drawn, in order.
    std::vector<std::string> texts_drawn() const
    {
        std::vector<std::string> out;
        for (const auto &c : calls)
            if (c.rfind("text ", 0) == 0) {
                size_t a = c.find(' ', 5);
                a = c.find(' ', a + 1);
                out.push_back(c.substr(a + 1));
            }
        return out;
    }
    size_t count(const std::string &prefix) const
    {
        size_t n = 0;
        for (const auto &c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
};
inline recorder *recorder::next = nullptr;

inline trn_drv recording_driver(int type, unsigned flags)
{
    trn_drv d{};
    d.type = type;
    d.flags = flags;
    d.open = recorder::open;
    d.close = recorder::close;
    d.begin = recorder::begin;
    d.end = recorder::end;
    d.resize = recorder::resize;
    if (flags & TREND_LEGEND)
        d.text = recorder::text;
    if (flags & TREND_PAGED) {
        d.page = recorder::page;
        d.query = recorder::query;
    }
    d.draw_line = recorder::line;
    d.draw_rect = recorder::rect;
    d.fill_rect = recorder::fill;
    d.draw_text = recorder::draw_text;
    d.text_extent = recorder::extent;
    d.erase = recorder::erase;
    d.config_on = recorder::config_on;
    d.config_off = recorder::config_off;
    d.pen = recorder::set_pen;
    d.set_fg = recorder::set_fg;
    d.get_fg = recorder::get_fg;
    d.set_bg = recorder::set_bg;
    d.get_bg = recorder::get_bg;
    d.alloc_color = recorder::alloc_color;
    d.free_colors = recorder::free_colors;
    return d;
}

// ---------------------------------------------------------------------------
// Raster driver: an RGB image, four pens, a 5x7 bitmap font in 6x8 cells.

// Columns of the glyphs of ASCII 32..126, bit 0 the top row.
inline const unsigned char font5x7[95][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x08, 0x2A, 0x1C, 0x2A, 0x08}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x00, 0x08, 0x14, 0x22, 0x41}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x41, 0x22, 0x14, 0x08, 0x00}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x01, 0x01},
    {0x3E, 0x41, 0x41, 0x51, 0x32}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x04, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x7F, 0x20, 0x18, 0x20, 0x7F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x03, 0x04, 0x78, 0x04, 0x03}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x00, 0x7F, 0x41, 0x41},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x41, 0x41, 0x7F, 0x00, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x08, 0x14, 0x54, 0x54, 0x3C},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
    {0x00, 0x7F, 0x10, 0x28, 0x44}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x08, 0x2A, 0x1C, 0x08}};

struct raster {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    int pen = 1;
    unsigned long fg[5] = {0, 0x000000, 0xFFF8DC, 0xFFFFFF, 0x505050};
    unsigned long bg[5] = {0, 0xF0F0F0, 0x303030, 0xF0F0F0, 0xF0F0F0};
    int ox = 0, oy = 0; // origin of the current page

    static raster *next;

    raster(int width, int height) : w(width), h(height), px((size_t)width * height, 0xF0F0F0) {}

    static raster *of(void *d) { return static_cast<raster *>(d); }
    void plot(int x, int y, unsigned long c)
    {
        x -= ox;
        y -= oy;
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[(size_t)y * w + x] = (uint32_t)c;
    }
    unsigned long colour() const { return fg[pen]; }

    static int open(trendi *, wad *, void **data)
    {
        if (!next)
            return 0;
        *data = next;
        return 1;
    }
    static void close(void *) {}
    static void line(void *d, int x1, int y1, int x2, int y2)
    {
        raster *r = of(d);
        raster_line(x1, y1, x2, y2, [r](int x, int y) { r->plot(x, y, r->colour()); });
    }
    static void rect(void *d, int x, int y, int w, int h)
    {
        line(d, x, y, x + w - 1, y);
        line(d, x, y + h - 1, x + w - 1, y + h - 1);
        line(d, x, y, x, y + h - 1);
        line(d, x + w - 1, y, x + w - 1, y + h - 1);
    }
    static void fill(void *d, int x, int y, int w, int h)
    {
        raster *r = of(d);
        for (int j = 0; j < h && j < 4000; ++j)
            for (int i = 0; i < w && i < 4000; ++i)
                r->plot(x + i, y + j, r->colour());
    }
    static void draw_text(void *d, int x, int y, int, const char *text, int len)
    {
        raster *r = of(d);
        for (int k = 0; k < len; ++k) {
            unsigned char ch = (unsigned char)text[k];
            for (int col = 0; col < 5; ++col) {
                unsigned char bits = ch >= 32 && ch <= 126 ? font5x7[ch - 32][col] : 0x7F;
                for (int row = 0; row < 7; ++row)
                    if (bits & (1u << row))
                        r->plot(x + 6 * k + col, y + row, r->colour());
            }
        }
    }
    static int extent(void *, const char *, int len, int *w, int *h)
    {
        *w = 6 * len;
        *h = 8;
        return 1;
    }
    static int config(void *, unsigned) { return 1; }
    static int set_pen(void *d, int p)
    {
        int prev = of(d)->pen;
        if (p >= 1 && p <= 4)
            of(d)->pen = p;
        return prev;
    }
    static unsigned long set_fg(void *d, unsigned long c)
    {
        raster *r = of(d);
        unsigned long prev = r->fg[r->pen];
        r->fg[r->pen] = c;
        return prev;
    }
    static void get_fg(void *d, unsigned long *c) { *c = of(d)->fg[of(d)->pen]; }
    static unsigned long set_bg(void *d, unsigned long c)
    {
        raster *r = of(d);
        unsigned long prev = r->bg[r->pen];
        r->bg[r->pen] = c;
        return prev;
    }
    static void get_bg(void *d, unsigned long *c) { *c = of(d)->bg[of(d)->pen]; }
    static int alloc_color(void *, const char *name, const unsigned char *, unsigned long *c)
    {
        static const std::map<std::string, unsigned long> names = {
            {"red", 0xE06060}, {"green", 0x60C060}, {"blue", 0x6080E0}, {"yellow", 0xE0E040}, {"cyan", 0x40D0D0}};
        auto it = name ? names.find(name) : names.end();
        if (it == names.end())
            return 0;
        *c = it->second;
        return 1;
    }
    static void free_colors(void *, const unsigned long *, int) {}

    // The image cut to width x height.
    raster crop(int width, int height) const
    {
        raster out(width, height);
        for (int y = 0; y < height && y < h; ++y)
            for (int x = 0; x < width && x < w; ++x)
                out.px[(size_t)y * width + x] = px[(size_t)y * w + x];
        return out;
    }

    bool write_png(const std::string &path) const { return png_rgb_write(path, w, h, px); }

    // Reads an 8-bit RGB PNG; false when it cannot be read.
    static bool read_png(const std::string &path, raster *out)
    {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        if (!png_rgb_read(path, &width, &height, &pixels))
            return false;
        *out = raster(width, height);
        out->px = std::move(pixels);
        return true;
    }
};
inline raster *raster::next = nullptr;

inline trn_drv raster_driver(int type, unsigned flags)
{
    trn_drv d{};
    d.type = type;
    d.flags = flags;
    d.open = raster::open;
    d.close = raster::close;
    d.draw_line = raster::line;
    d.draw_rect = raster::rect;
    d.fill_rect = raster::fill;
    d.draw_text = raster::draw_text;
    d.text_extent = raster::extent;
    d.config_on = raster::config;
    d.config_off = raster::config;
    d.pen = raster::set_pen;
    d.set_fg = raster::set_fg;
    d.get_fg = raster::get_fg;
    d.set_bg = raster::set_bg;
    d.get_bg = raster::get_bg;
    d.alloc_color = raster::alloc_color;
    d.free_colors = raster::free_colors;
    return d;
}

// ---------------------------------------------------------------------------
// Registration: the test drivers under the types the tests use.
//   0 recording, flags 1 2 16 64 (a window's tree)
//   1 recording map, flags 2 16 64 (a map child)
//   2 recording paged, flags 1 4 8 16 32 64
//   3 recording map, flags 16 32 64
//   4 raster, flags 2 16 64 (3-D frames, colours)
//   5 raster map, flags 16 64
//   6 raster, flags 16 (flat frames)
//   7 recording whose open always fails, flags 2 16 64

inline trn_drv test_drivers[TREND_TYPES];

inline void register_test_drivers()
{
    trend_shutdown();
    test_drivers[0] = recording_driver(0, 1 | 2 | 16 | 64);
    test_drivers[1] = recording_driver(1, 2 | 16 | 64);
    test_drivers[2] = recording_driver(2, 1 | 4 | 8 | 16 | 32 | 64);
    test_drivers[3] = recording_driver(3, 16 | 32 | 64);
    test_drivers[4] = raster_driver(4, 2 | 16 | 64);
    test_drivers[5] = raster_driver(5, 16 | 64);
    test_drivers[6] = raster_driver(6, 16);
    test_drivers[7] = recording_driver(7, 2 | 16 | 64);
    test_drivers[7].open = [](trendi *, wad *, void **) { return 0; };
    trend_register_fn fns[TREND_TYPES] = {
        [](trn_drv **s) { *s = &test_drivers[0]; return 1; }, [](trn_drv **s) { *s = &test_drivers[1]; return 1; },
        [](trn_drv **s) { *s = &test_drivers[2]; return 1; }, [](trn_drv **s) { *s = &test_drivers[3]; return 1; },
        [](trn_drv **s) { *s = &test_drivers[4]; return 1; }, [](trn_drv **s) { *s = &test_drivers[5]; return 1; },
        [](trn_drv **s) { *s = &test_drivers[6]; return 1; }, [](trn_drv **s) { *s = &test_drivers[7]; return 1; }};
    for (int i = 0; i < TREND_TYPES; ++i)
        trend_register_driver(i, fns[i], nullptr);
    trend_init();
    trend_set_window_ops(&window_ops);
    trend_set_node_distance(20);
}

} // namespace trt
