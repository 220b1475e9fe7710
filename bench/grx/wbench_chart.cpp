// A chart window's redraws on the screen driver "X11" in a 600 x 500
// window, one 3D bar chart of 20 rows and 8 columns (fixed-seed values):
// a slider drag (the view turns; the recorded drawing is replayed as the
// light picture, outlines, into the back pixmap and shown), the slider's
// release (the same replay as the full picture) and a node change (the
// node's data are copied, the objects rebuilt, replayed and shown). All
// turn the view between the same two angles. Charts per second and a
// checksum of pixels of the last picture are reported.
#include <benchmark/benchmark.h>

#include "Xt.h"
#include "grxctl.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr int kWidth = 600, kHeight = 500, kRows = 20, kCols = 8;

void *font_load(void *ctx, const char *name) { return XLoadQueryFont(static_cast<Display *>(ctx), name); }
void font_release(void *ctx, void *f) { XFreeFont(static_cast<Display *>(ctx), static_cast<XFontStruct *>(f)); }
void font_extent(void *, void *f, const char *text, int *w, int *a, int *d)
{
    *w = *a = *d = 0;
    if (!f)
        return;
    int dir = 0;
    XCharStruct overall = {};
    XTextExtents(static_cast<XFontStruct *>(f), text, (int)std::strlen(text), &dir, a, d, &overall);
    *w = overall.width;
}
void font_use(void *, void *f)
{
    if (f)
        vglSetFont(nullptr, nullptr, 0, nullptr, static_cast<XFontStruct *>(f));
}

struct Fixture {
    Display *dpy = nullptr;
    Window win = nullptr;
    vgl_device *dev = nullptr;
    grxctl *ctl = nullptr;
    ga_dta dta{};
};

Fixture &fixture()
{
    static Fixture f;
    if (f.dpy)
        return f;
    f.dpy = XOpenDisplay(nullptr);
    if (!f.dpy)
        return f;
    f.win = XCreateSimpleWindow(f.dpy, XDefaultRootWindow(f.dpy), 0, 0, kWidth, kHeight, 0, 0, 0xFFFFFF);
    XMapWindow(f.dpy, f.win);
    // The node's data.
    gaDtaSetKind(&f.dta, GA_3DBAR);
    f.dta.title = strdup("node");
    ga_mtrx &m = f.dta.mtrx;
    m.rows = kRows;
    m.columns = kCols;
    m.cells = kRows * kCols;
    m.values = static_cast<double *>(calloc((size_t)m.cells, sizeof(double)));
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> u(0, 500);
    for (int i = 0; i < m.cells; ++i)
        m.values[i] = u(rng);
    m.row_labels = static_cast<char **>(calloc(kRows, sizeof(char *)));
    m.col_labels = static_cast<char **>(calloc(kCols, sizeof(char *)));
    for (int i = 0; i < kRows; ++i)
        m.row_labels[i] = strdup(("row " + std::to_string(i)).c_str());
    for (int j = 0; j < kCols; ++j)
        m.col_labels[j] = strdup(("class " + std::to_string(j)).c_str());
    m.ncolors = kCols;
    m.colors = static_cast<XColor *>(calloc(kCols, sizeof(XColor)));
    for (int j = 0; j < kCols; ++j)
        gaDefaultColor(j, &m.colors[j]);
    // The window's library instance, as a chart window opens it.
    f.dev = vglNew();
    vglUse(f.dev);
    vopen("X11");
    vglOpenScreen(f.dpy, f.win, nullptr, kWidth, kHeight);
    backbuf();
    setsync(0);
    viewport(-1, 1, -1, 1);
    unitmatrix(f.dev->transmat->m);
    move(0, 0, 0);
    grx_font_ops ops = {f.dpy, font_load, font_release, font_extent, font_use};
    f.ctl = grxCtlCreate(f.dev, kWidth, kHeight, &ops);
    ga_env env;
    gaEnvDefaults(&env, 0xFFFFFF, 0, "bench.qzt");
    grxCtlApiDtaCpy(f.ctl, &f.dta, &env);
    Colormap cmap = XDefaultColormap(f.dpy, XDefaultScreen(f.dpy));
    auto alloc = [&](vgl_color &e) {
        XColor c = {};
        c.red = e.red;
        c.green = e.green;
        c.blue = e.blue;
        c.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(f.dpy, cmap, &c))
            e.pixel = c.pixel;
    };
    f.ctl->bg_color = vgl_color{0, 0xFFFF, 0xFFFF, 0xFFFF};
    f.ctl->fg_color = vgl_color{0, 0, 0, 0};
    alloc(f.ctl->bg_color);
    alloc(f.ctl->fg_color);
    for (vgl_color &e : f.ctl->colors)
        alloc(e);
    grxFontLoad(f.ctl, -1, "DejaVu Sans-normal-r-8-p-:-ansi");
    grxUpdate(f.ctl);
    grxRender(f.ctl, 1);
    return f;
}

// Of the picture last drawn (the back pixmap the window shows).
uint64_t checksum(const Fixture &f)
{
    Drawable back = f.ctl->device->x11.back;
    HDC dc = XGetDrawableDC(back);
    uint64_t sum = 0;
    for (int i = 0; i < 256; i++)
        sum = sum * 31 + GetPixel(dc, (i * 97) % kWidth, (i * 53) % kHeight);
    XReleaseDrawableDC(back, dc);
    return sum;
}

// The vertical slider to and fro: dragged (draft 1: the light picture) or
// released (draft 0: the full one).
void slider(benchmark::State &state, int draft)
{
    Fixture &f = fixture();
    if (!f.ctl) {
        state.SkipWithError("no display");
        return;
    }
    const int draws = f.ctl->draws;
    int step = 0;
    for (auto _ : state) {
        f.ctl->view->angle1 = step++ % 2 ? 30 : 60;
        f.ctl->flags |= GRX_CURRENT; // the recorded objects stay
        f.ctl->draft = draft;
        grxRender(f.ctl, 1);
        f.ctl->draft = 0;
    }
    XSync(f.dpy, 0);
    if (f.ctl->draws != draws)
        state.SkipWithError("the slider rebuilt the objects");
    state.SetItemsProcessed(state.iterations());
    state.counters["checksum"] = (double)(checksum(f) % 1000000);
}

void BM_SliderDrag(benchmark::State &state) { slider(state, 1); }
BENCHMARK(BM_SliderDrag)->Unit(benchmark::kMillisecond);

void BM_SliderRelease(benchmark::State &state) { slider(state, 0); }
BENCHMARK(BM_SliderRelease)->Unit(benchmark::kMillisecond);

void BM_NodeChange(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ctl) {
        state.SkipWithError("no display");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        f.ctl->view->angle1 = step++ % 2 ? 30 : 60;
        grxDataCopyUpdate(f.ctl, &f.dta); // the node's data came again
        f.ctl->flags &= ~GRX_CURRENT;
        grxUpdate(f.ctl);
        grxRender(f.ctl, 1);
    }
    XSync(f.dpy, 0);
    state.SetItemsProcessed(state.iterations());
    state.counters["checksum"] = (double)(checksum(f) % 1000000);
}
BENCHMARK(BM_NodeChange)->Unit(benchmark::kMillisecond);

} // namespace

