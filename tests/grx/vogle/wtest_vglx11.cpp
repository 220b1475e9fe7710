// Windowed checks of the screen driver "X11" under Wine: a chart drawn into
// the back pixmap shows nothing in the window before swapbuf and then the
// colours of entries 0-7 inside and outside fills; the scenes of the
// raster goldens drawn on the screen (culled and kept faces at known
// pixels); a non-square resize; a context that draws directly into the
// window with no pixmap; locate and device text; connected lines drawn
// as one polyline with the pixels of single lines; and a screenshot.
// The window is a drawing area in a shell, as a chart window has it.
#include "../../gui/wtest_util.h"
#include "Xt.h"
#include "vgl_test_scenes.h"
#include "vogle.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using wtest::failures;
using wtest::report_fd;
Display *dpy;
Widget shell; // the chart window

void pump_idle(DWORD ms) { wtest_pump_idle(ms); }

COLORREF pixel_at(Drawable d, int x, int y) {
  HDC dc = XGetDrawableDC(d);
  COLORREF c = GetPixel(dc, x, y);
  XReleaseDrawableDC(d, dc);
  return c;
}

COLORREF entry_rgb(const vgl_device *d, int i) { return XtPixelRGB(dpy, d->colors[i].pixel); }

// A chart's opening on the window: as the chart rendering does it.
vgl_device *open_chart(Window win, int w, int h, int direct) {
  vgl_device *d = vglNew();
  CHECK(d);
  if (!d)
    return nullptr;
  vglUse(d);
  d->x11.draw_directly = direct;
  vopen("X11");
  CHECK(d->initialised && std::strcmp(d->dev.devname, "X11") == 0);
  vglOpenScreen(dpy, win, nullptr, w, h);
  backbuf();
  setsync(0);
  viewport(-1, 1, -1, 1);
  unitmatrix(d->transmat->m);
  move(0, 0, 0);
  return d;
}

void close_chart(vgl_device *d) {
  vglUse(d);
  vexit();
  vglFree(d);
}

// Bands of entries 0-6 on white (entry 7), through the back pixmap.
void check_colours_and_swap(Window win) {
  vgl_device *d = open_chart(win, 240, 200, 0);
  if (!d)
    return;
  CHECK(d->sizeX == 200 && d->sizeY == 200 && d->sizeSx == 240 && d->sizeSy == 200);
  CHECK(d->x11.back_exists && vglDrawable() == d->x11.back && vglDrawable() != win);
  Pixmap back = nullptr;
  vglBackPixmap(d, &back);
  CHECK(back == d->x11.back && vglGC() && vglDisplay() == dpy);
  // The named colours are distinct entries.
  for (int i = 0; i < 8; i++)
    for (int j = i + 1; j < 8; j++)
      CHECK(entry_rgb(d, i) != entry_rgb(d, j));
  CHECK(entry_rgb(d, 0) == RGB(0, 0, 0) && entry_rgb(d, 7) == RGB(255, 255, 255));
  CHECK(entry_rgb(d, 1) == RGB(d->colors[1].red >> 8, d->colors[1].green >> 8, d->colors[1].blue >> 8));

  COLORREF before_band = pixel_at(win, 42, 100), before_corner = pixel_at(win, 230, 10);
  ortho(-1, 1, -1, 1, -1, 1);
  color(7);
  clear();
  fillpoly(1);
  for (int i = 0; i < 7; i++) {
    color(i == 6 ? 70 : i); // 70 wraps to entry 6
    rect(-0.95 + i * 0.27, -0.5, -0.75 + i * 0.27, 0.5);
  }
  fillpoly(0);
  // Band i spans device x 5 + 27 i .. 25 + 27 i, rows 50 .. 150.
  GdiFlush();
  CHECK(pixel_at(win, 42, 100) == before_band && pixel_at(win, 230, 10) == before_corner);
  CHECK(before_band != entry_rgb(d, 1) && before_corner != entry_rgb(d, 7));
  CHECK(pixel_at(back, 15, 100) == entry_rgb(d, 0));
  CHECK(swapbuf() == 1);
  GdiFlush();
  for (int i = 0; i < 7; i++)
    CHECK(pixel_at(win, 15 + 27 * i, 100) == entry_rgb(d, i));
  CHECK(pixel_at(win, 15, 20) == entry_rgb(d, 7) && pixel_at(win, 2, 100) == entry_rgb(d, 7));
  CHECK(pixel_at(win, 230, 100) == entry_rgb(d, 7)); // the clear covers the whole surface

  // The raster goldens' scenes on the screen; the triangles at known pixels.
  vgl_scenes::clipped_lines();
  vgl_scenes::circles_and_sectors();
  vgl_scenes::hatched_polygon();
  vgl_scenes::culled_triangles();
  swapbuf();
  GdiFlush();
  CHECK(pixel_at(win, 50, 163) == entry_rgb(d, 2));  // kept (counter-clockwise)
  CHECK(pixel_at(win, 150, 163) == entry_rgb(d, 7)); // culled (clockwise)
  CHECK(pixel_at(win, 150, 63) == entry_rgb(d, 4));  // clockwise, culling off
  vgl_scenes::box_3d();
  CHECK(d->transmat->next == nullptr && d->initialised);

  // Device text: measured in the toolkit font, the position follows it.
  XFontStruct *fs = XLoadQueryFont(dpy, "-arial-r-r-10-p");
  CHECK(fs);
  if (fs) {
    vglSetFont(nullptr, nullptr, 0, nullptr, fs);
    unitmatrix(d->transmat->m);
    color(0);
    move2(-0.9, -0.9);
    drawstr("label");
    CHECK(d->hwidth > 10 && d->hheight > 5 && d->cpW[0] > -0.9);
    double x = d->cpW[0];
    drawstr("");
    CHECK(d->cpW[0] == x);
  }
  swapbuf();
  GdiFlush();
  pump_idle(200);
  CreateDirectoryA(TEST_ARTEFACT_DIR, nullptr);
  CHECK(wtest_save_window_bmp(win->hwnd, TEST_ARTEFACT_DIR "/vogle_x11.bmp"));
  dprintf(report_fd, "screenshot: %s\n", TEST_ARTEFACT_DIR "/vogle_x11.bmp");

  // Locate: the pixel of a world point, in window rows.
  unitmatrix(d->transmat->m);
  vglLocate(1);
  point2(0.5, 0.5);
  vglLocate(0);
  int lx = 0, lrow = 0;
  vglLocated(&lx, &lrow);
  CHECK(lx == 150 && lrow == 50);

  // A non-square resize: the sizes follow the window; a new back pixmap.
  // the window grows with its shell, as a chart window resized by the user
  XtResizeWidget(shell, 300, 160, 0);
  XResizeWindow(dpy, win, 300, 160);
  pump_idle(50);
  vglResizeScreen(300, 160);
  CHECK(d->sizeX == 300 && d->sizeY == 160 && d->sizeSx == 300 && d->sizeSy == 160);
  CHECK(d->x11.back_exists && vglDrawable() == d->x11.back && d->x11.pix_w >= 300);
  viewport(-1, 1, -1, 1);
  CHECK(d->minVx == 0 && d->maxVx == 300 && d->minVy == 0 && d->maxVy == 160);
  unitmatrix(d->transmat->m);
  color(1);
  clear();
  swapbuf();
  GdiFlush();
  CHECK(pixel_at(win, 290, 150) == entry_rgb(d, 1));
  if (fs)
    XFreeFont(dpy, fs);
  close_chart(d);
}

// Drawing directly: no pixmap, lines show at once, swapbuf copies nothing.
void check_direct(Window win) {
  vgl_device *d = open_chart(win, 300, 160, 1);
  if (!d)
    return;
  CHECK(!d->x11.back_exists && vglDrawable() == win && d->x11.pix_w == 300 && d->x11.pix_h == 160);
  Pixmap back = nullptr;
  vglBackPixmap(d, &back);
  CHECK(back == VGL_NONE);
  color(4);
  clear();
  GdiFlush();
  CHECK(pixel_at(win, 10, 10) == entry_rgb(d, 4));
  color(2);
  move2(-1, 0);
  draw2(1, 0);
  GdiFlush();
  CHECK(pixel_at(win, 100, 80) == entry_rgb(d, 2) && pixel_at(win, 100, 70) == entry_rgb(d, 4));
  CHECK(swapbuf() == 1);
  vglResizeScreen(300, 160);
  CHECK(!d->x11.back_exists && vglDrawable() == win);
  close_chart(d);
  CHECK(d != nullptr);
}

} // namespace

// Connected lines into the back pixmap wait and go out as one polyline:
// the same pixels as the lines drawn one by one (a context that
// synchronises every line draws them singly), also across a run longer
// than the waiting room, breaks in the path, colour changes and
// repeated points; and the light picture's skipping of repeated lines.
void check_line_runs(Window win) {
  vgl_device *d = open_chart(win, 200, 160, 0);
  if (!d)
    return;
  auto figure = [] {
    color(7);
    clear();
    color(1);
    move2(-0.95, -0.9);
    for (int i = 1; i <= 300; i++)
      draw2(-0.95 + i * 0.0063, i % 2 ? 0.8 - i * 0.005 : -0.9 + i * 0.001);
    draw2(0.95, 0.9);
    move2(-0.9, 0.95);
    draw2(0.9, 0.2);
    draw2(0.9, 0.2);
    draw2(-0.3, -0.95);
    color(2);
    draw2(-0.95, 0.95);
    move2(0.1, 0.1);
    draw2(0.6, 0.15);
  };
  auto picture = [d] {
    std::vector<COLORREF> px;
    HDC dc = XGetDrawableDC(d->x11.back);
    for (int y = 0; y < 160; y++)
      for (int x = 0; x < 200; x++)
        px.push_back(GetPixel(dc, x, y));
    XReleaseDrawableDC(d->x11.back, dc);
    return px;
  };
  figure();
  CHECK(swapbuf() == 1);
  GdiFlush();
  const std::vector<COLORREF> runs = picture();
  setsync(1);
  figure();
  setsync(0);
  GdiFlush();
  const std::vector<COLORREF> single = picture();
  CHECK(runs == single);
  CHECK(std::count(runs.begin(), runs.end(), entry_rgb(d, 1)) > 300);
  CHECK(std::count(runs.begin(), runs.end(), entry_rgb(d, 2)) > 100);

  // A light picture skips a line drawn again in the same colour since the
  // last clear; another colour, or a clear in between, draws it.
  auto line = [](int c) {
    color(c);
    move2(-0.5, 0);
    draw2(0.5, 0);
  };
  vglSkipRepeats(1);
  color(7);
  clear();
  line(1);
  line(2);
  line(1); // seen in this colour: left out
  swapbuf();
  GdiFlush();
  CHECK(pixel_at(d->x11.back, 100, 80) == entry_rgb(d, 2));
  color(7);
  clear();
  line(1);
  swapbuf();
  GdiFlush();
  CHECK(pixel_at(d->x11.back, 100, 80) == entry_rgb(d, 1));
  vglSkipRepeats(0);
  line(2);
  line(1);
  swapbuf();
  GdiFlush();
  CHECK(pixel_at(d->x11.back, 100, 80) == entry_rgb(d, 1));
  close_chart(d);
}

int main() {
  XtAppContext app = nullptr;
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)40, XtNy,
                            (XtArgVal)40, XtNwidth, (XtArgVal)240, XtNheight, (XtArgVal)200, XtNtitle,
                            (XtArgVal) "chart", 0);
  CHECK(shell);
  if (!shell)
    return 1;
  Widget area = XtVaCreateManagedWidget("chart", xmDrawingAreaWidgetClass, shell, XtNwidth, (XtArgVal)240, XtNheight,
                                        (XtArgVal)200, 0);
  CHECK(area);
  if (!area)
    return 1;
  XtRealizeWidget(shell);
  Window win = XtWindow(area);
  CHECK(win && win->display);
  if (!win || !win->display)
    return 1;
  dpy = win->display;
  SetWindowPos(XtWidgetHwnd(shell), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  pump_idle(200);
  check_colours_and_swap(win);
  check_direct(win);
  check_line_runs(win);
  if (failures)
    dprintf(report_fd, "screen driver checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
