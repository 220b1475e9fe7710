/* xrtwin.h - the chart component on Windows: its two window classes, charts
 * bound to windows, the GDI device, and output to the clipboard and to any
 * device context (screen, memory, metafile, printer).
 *
 * A chart window ("OlectraChart2D", "OlectraChart3D") shows the chart bound
 * to it: it paints the chart at its client size (the chart's width and
 * height follow the window), repaints when the chart changes, and runs the
 * actions bound to mouse messages (action 11 sends its parent message
 * 0x0FBF with a pointer to the position in chart coordinates). Destroying
 * the window leaves the chart; destroying the chart leaves the window empty.
 * Return values as in xrt.h.
 */
#ifndef XRTWIN_H
#define XRTWIN_H

#include <windows.h>

#include "xrt.h"
#include "xrtdevice.h"

#include <map>
#include <string>

/* Registers both window classes once for the process (and from then on
 * charts drawn to files are drawn with GDI, texts included, and written
 * under the system's paths); TRUE when they are there. */
BOOL XrtRegisterWindowClasses();

/* Binds the chart to a window of its class; 0, or -1 for a window of
 * another class or a chart of the other kind. */
int XrtAttachWindow(XrtHandle chart, HWND window);
int Xrt3dAttachWindow(Xrt3dHandle chart, HWND window);
/* The chart bound to a chart window, or null. */
XrtHandle XrtWindowChart(HWND window);

/* Format 1: the picture as a bitmap and as an enhanced metafile. 1 copied,
 * 0 failed. */
int XrtDrawToClipboard(XrtHandle chart, int format);
int Xrt3dDrawToClipboard(Xrt3dHandle chart, int format);

/* Draws the chart into the rectangle (left, top, width, height), logical
 * units of dc, with the context's own calls (format 2), laid out to fill the
 * rectangle (scale 4), fonts and lines sized for the context's resolution.
 * The window's layout for picking is not changed. 1 drawn, 0 failed. */
int XrtDrawToDC(XrtHandle chart, HDC dc, int format, int scale, int left, int top, int width, int height);
int Xrt3dDrawToDC(Xrt3dHandle chart, HDC dc, int format, int scale, int left, int top, int width, int height);

/* The device over a device context. */
class XrtGdiDevice : public XrtDevice {
public:
  explicit XrtGdiDevice(HDC dc);
  ~XrtGdiDevice() override;
  XrtGdiDevice(const XrtGdiDevice &) = delete;
  XrtGdiDevice &operator=(const XrtGdiDevice &) = delete;

  void fill_rect(int l, int t, int r, int b, uint32_t color) override;
  void line(int x0, int y0, int x1, int y1, uint32_t color, int width) override;
  void polygon(const XrtPoint *pts, int n, uint32_t fill, uint32_t edge) override;
  void text(int x, int y, const char *s, const XrtFont &font, uint32_t color) override;
  void text_size(const char *s, const XrtFont &font, int *w, int *h) override;
  void text_box(int x, int y, const char *s, const void *native_font, uint32_t fill, uint32_t color) override;
  int dpi() const override { return dpi_; }

private:
  HFONT font(const XrtFont &f);
  void use_brush(uint32_t color);
  void use_pen(uint32_t color, int width);
  HDC dc_;
  int dpi_;
  HGDIOBJ old_brush_, old_pen_, old_font_;
  HBRUSH brush_ = nullptr;
  uint32_t brush_color_ = 0xFFFFFFFF;
  HPEN pen_ = nullptr;
  uint32_t pen_color_ = 0xFFFFFFFF;
  int pen_width_ = -1;
  std::map<std::string, HFONT> fonts_;
};

#endif
