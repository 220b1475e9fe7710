/* xrtdevice.h - what the chart component draws through, and the raster
 * buffer it draws into without a window.
 *
 * Owns: the device interface (rectangles, lines, polygons, texts with their
 * measure, the device's resolution), the raster device (a 24-bit buffer with
 * plain scan conversion; texts are measured but not drawn), Windows BMP
 * output of a buffer, and XrtDrawToDevice, which lays a chart out at a size
 * and draws it. Does not own: the chart's properties (xrt.h), the GDI
 * device (xrtwin.h).
 */
#ifndef XRTDEVICE_H
#define XRTDEVICE_H

#include "xrt.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct XrtPoint {
  int x, y;
};

/* Colours are COLORREF values (0x00BBGGRR). */
class XrtDevice {
public:
  virtual ~XrtDevice() = default;
  /* Fills [l, r) x [t, b). */
  virtual void fill_rect(int l, int t, int r, int b, uint32_t color) = 0;
  virtual void line(int x0, int y0, int x1, int y1, uint32_t color, int width) = 0;
  /* A filled polygon with its edge (edge == fill: no separate edge). */
  virtual void polygon(const XrtPoint *pts, int n, uint32_t fill, uint32_t edge) = 0;
  /* Text whose top left corner is (x, y). */
  virtual void text(int x, int y, const char *s, const XrtFont &font, uint32_t color) = 0;
  virtual void text_size(const char *s, const XrtFont &font, int *w, int *h) = 0;
  /* A text area's box drawn with the device's own font object (null: the
   * device's default font). */
  virtual void text_box(int x, int y, const char *s, const void *native_font, uint32_t fill,
                        uint32_t color) = 0;
  /* Pixels per inch, for fonts in points and line widths. */
  virtual int dpi() const { return 96; }
};

/* A 24-bit raster buffer. */
class XrtRasterDevice : public XrtDevice {
public:
  XrtRasterDevice(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  uint32_t pixel(int x, int y) const; /* COLORREF; 0xFFFFFFFF outside */
  void set_pixel(int x, int y, uint32_t color) { put(x, y, color); }
  const std::vector<uint32_t> &pixels() const { return px_; }
  /* Texts drawn (position and string), for checks. */
  struct Text {
    int x, y;
    std::string s;
  };
  const std::vector<Text> &texts() const { return texts_; }

  void fill_rect(int l, int t, int r, int b, uint32_t color) override;
  void line(int x0, int y0, int x1, int y1, uint32_t color, int width) override;
  void polygon(const XrtPoint *pts, int n, uint32_t fill, uint32_t edge) override;
  void text(int x, int y, const char *s, const XrtFont &font, uint32_t color) override;
  void text_size(const char *s, const XrtFont &font, int *w, int *h) override;
  void text_box(int x, int y, const char *s, const void *native_font, uint32_t fill, uint32_t color) override;

private:
  void put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_)
      px_[static_cast<size_t>(y) * w_ + x] = c;
  }
  int w_, h_;
  std::vector<uint32_t> px_;
  std::vector<Text> texts_;
};

/* Where charts drawn to files are drawn: by default the raster device
 * (texts measured, not drawn); the windowed part installs one that draws
 * with the system's fonts. It fills dev (of the chart's size) with the
 * picture; 1 drawn. Null restores the default. */
typedef int (*XrtFilePainter)(XrtHandle chart, XrtRasterDevice &dev);
void XrtSetFilePainter(XrtFilePainter painter);

/* How chart files are written: the bytes to the path; 1 written, 0 failed
 * (a half-written file is removed). By default the C library's calls; the
 * windowed part installs one that takes the system's paths. Null restores
 * the default. */
typedef int (*XrtFileWriter)(const char *path, const unsigned char *bytes, size_t n);
void XrtSetFileWriter(XrtFileWriter writer);

/* Writes a 24-bit bottom-up Windows bitmap file; 1 written. */
int XrtWriteBmp(const char *path, const XrtRasterDevice &dev);

/* Lays the chart out at width x height and draws it on dev; 1 drawn, 0 for a
 * bad handle or an empty size. Picking and unpicking answer from the last
 * layout drawn with remember set (the window's); a drawing elsewhere (a
 * printer page) passes 0 and leaves that layout as it was. */
int XrtDrawToDevice(XrtHandle chart, XrtDevice &dev, int width, int height, int remember = 1);

/* Where the top face of 3D cell (ix, iy) was last drawn (its centre), and the
 * colour it got; -1 when the cell was not drawn. */
int Xrt3dCellPosition(Xrt3dHandle chart, int ix, int iy, int *x, int *y, uint32_t *color);
/* The colour of distribution level i of the chart's palette. */
uint32_t Xrt3dLevelColor(int level);

/* The value axis of the last layout: its range and where it is drawn
 * (pixel of the minimum and of the maximum along the axis). -1 when nothing
 * was laid out. */
int XrtValueAxis(XrtHandle chart, double *min, double *max, int *pixel_min, int *pixel_max);

/* Hook of the windowed part: called after any property or data change of
 * the chart (so its window can repaint); ctx is given back. */
typedef void (*XrtChangeHook)(XrtHandle chart, void *ctx);
void XrtSetChangeHook(XrtHandle chart, XrtChangeHook hook, void *ctx);
/* Hook of the windowed part: called once when the chart is destroyed. */
void XrtSetDestroyHook(XrtHandle chart, XrtChangeHook hook, void *ctx);
/* Tells the chart its data object changed in place (appends, removals). */
void XrtDataChanged(XrtHandle chart);

#endif
