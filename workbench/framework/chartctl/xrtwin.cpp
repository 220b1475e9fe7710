/* xrtwin.cpp - chart windows, the GDI device, clipboard and device-context
 * output of the chart component. No C++ exception leaves the window
 * procedure: its handlers catch what the drawing code may throw. */
#include "xrtwin.h"

#include "textenc.h"
#include "wlglyph.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

namespace {

// Shows charts in windows and sends them through GDI to the clipboard, to other device contexts
// and to files. A window keeps its chart's handle in its user data, and the chart holds hooks that
// carry the window, so xw_attach and xw_unbind must keep the two sides in step. A change
// invalidates the window, and WM_PAINT then draws the chart through an XrtGdiDevice over an
// off-screen bitmap. The other outputs wrap their own context in the same device.
// XrtRegisterWindowClasses has to run before windows are created, and it also installs the GDI
// painter and the wide-path writer for chart files.
const char kClass2D[] = "OlectraChart2D";
const char kClass3D[] = "OlectraChart3D";

int xw_class_dim(HWND hwnd) {
  char name[32] = "";
  // Class names are compared without case, as Windows does. A name too long for the buffer is cut
  // to 31 characters, which still cannot equal the 14 of ours.
  if (!hwnd || !GetClassNameA(hwnd, name, sizeof name))
    return 0;
  if (lstrcmpiA(name, kClass2D) == 0)
    return 2;
  if (lstrcmpiA(name, kClass3D) == 0)
    return 3;
  return 0;
}

// This just marks the window for repainting, so several changes in a row can end in one WM_PAINT.
// Nothing is erased, because xw_paint covers the whole client area.
void xw_changed(XrtHandle, void *ctx) { InvalidateRect(static_cast<HWND>(ctx), nullptr, FALSE); }

// Called for a chart that is going away, so the handle is not used. The binding is cleared before
// the repaint is asked for, and the window then paints white.
void xw_chart_gone(XrtHandle, void *ctx) {
  HWND hwnd = static_cast<HWND>(ctx);
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void xw_unbind(HWND hwnd) {
  // The hooks hold this window as their context and must go while the chart can still be reached
  // through the user data, which is cleared last.
  if (XrtHandle c = XrtWindowChart(hwnd)) {
    XrtSetChangeHook(c, nullptr, nullptr);
    XrtSetDestroyHook(c, nullptr, nullptr);
  }
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
}

void xw_paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  XrtHandle chart = XrtWindowChart(hwnd);
  // A minimized window can have an empty client area; drawing is skipped, but EndPaint still runs,
  // as BeginPaint requires.
  if (w > 0 && h > 0) {
    /* Drawn off screen and shown at once: no flicker while it is built. */
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
    if (mem && bmp) {
      HGDIOBJ old = SelectObject(mem, bmp);
      bool drawn = false;
      if (chart) {
        try {
          // The device lives inside the try block, so its destructor takes its pens, brushes and
          // fonts out of mem before the context is deleted, also when drawing throws.
          XrtGdiDevice dev(mem);
          drawn = XrtDrawToDevice(chart, dev, w, h) == 1;
        } catch (...) {
          drawn = false;
        }
      }
      // White covers a window without a chart and also whatever a failed drawing left half done.
      if (!drawn)
        FillRect(mem, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
      // The bitmap has to leave the context before DeleteObject can free it.
      SelectObject(mem, old);
    }
    if (bmp)
      DeleteObject(bmp);
    if (mem)
      DeleteDC(mem);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK xw_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
  case WM_ERASEBKGND:
    // Reporting the background as erased keeps Windows from painting it first, which would
    // flicker.
    return 1;
  case WM_PAINT:
    xw_paint(hwnd);
    return 0;
  case WM_SIZE:
    // The chart follows the client size, which WM_SIZE packs as width in the low word and height
    // in the high word. The final 0 ends the property list.
    if (XrtHandle c = XrtWindowChart(hwnd))
      XrtSetValues(c, XRTN_WIDTH, static_cast<int>(LOWORD(lp)), XRTN_HEIGHT, static_cast<int>(HIWORD(lp)), 0);
    return 0;
  case WM_NCDESTROY:
    // The last message a window gets: its user data can still be read here, and the chart must not
    // keep hooks to a dead window. The break lets the default procedure finish.
    xw_unbind(hwnd);
    break;
  default:
    // The wheel message is left out because its position is in screen coordinates, not client
    // ones.
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL) {
      XrtHandle c = XrtWindowChart(hwnd);
      if (c && XrtGetAction(c, msg, 0) == XRT_ACTION_SEND_POINTER) {
        // The casts keep the sign: with the mouse captured, a point 5 pixels left of the window
        // arrives as 65531 and becomes -5.
        POINT pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        // SendMessageA returns after the parent has handled the message, so passing the address of
        // a local is enough; a posted message would find it gone.
        if (HWND parent = GetParent(hwnd))
          SendMessageA(parent, XRT_MSG_POINTER, 0, reinterpret_cast<LPARAM>(&pt));
        return 0;
      }
    }
    break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

int xw_attach(XrtHandle chart, HWND hwnd, int dim) {
  // The chart's kind, the window's class and the wanted dimension must agree, and nothing is
  // changed if they do not.
  if (!chart || XrtChartDimension(chart) != dim || xw_class_dim(hwnd) != dim)
    return -1;
  // A chart bound here before loses its hooks first; otherwise its later destruction would clear
  // the new binding.
  xw_unbind(hwnd);
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(chart));
  XrtSetChangeHook(chart, xw_changed, hwnd);
  XrtSetDestroyHook(chart, xw_chart_gone, hwnd);
  RECT r;
  GetClientRect(hwnd, &r);
  // WM_SIZE comes with later changes of size, so the present client size is handed over here.
  XrtSetValues(chart, XRTN_WIDTH, static_cast<int>(r.right - r.left), XRTN_HEIGHT,
               static_cast<int>(r.bottom - r.top), 0);
  InvalidateRect(hwnd, nullptr, FALSE);
  return 0;
}

void xw_size(XrtHandle chart, int *w, int *h) {
  *w = *h = 0;
  XrtGetValues(chart, XRTN_WIDTH, w, XRTN_HEIGHT, h, 0);
}

/* The chart drawn into a new screen-compatible bitmap of its size. */
HBITMAP xw_bitmap(XrtHandle chart, int w, int h) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // Made to match the screen, not mem: a new memory context holds a monochrome bitmap, and a match
  // to it would have no colours.
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  bool ok = false;
  if (mem && bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    try {
      XrtGdiDevice dev(mem);
      ok = XrtDrawToDevice(chart, dev, w, h, 0) == 1;
    } catch (...) {
      ok = false;
    }
    SelectObject(mem, old);
  }
  if (mem)
    DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  // A bitmap with a failed drawing is freed here; a good one belongs to the caller.
  if (!ok && bmp) {
    DeleteObject(bmp);
    bmp = nullptr;
  }
  return bmp;
}

/* The chart recorded as an enhanced metafile of its size. */
HENHMETAFILE xw_metafile(XrtHandle chart, int w, int h) {
  HDC screen = GetDC(nullptr);
  /* The frame in 0.01 mm from the screen's pixel size. */
  int mmx = GetDeviceCaps(screen, HORZSIZE), mmy = GetDeviceCaps(screen, VERTSIZE);
  int pxx = GetDeviceCaps(screen, HORZRES), pxy = GetDeviceCaps(screen, VERTRES);
  // 400 pixels on a screen 1920 pixels and 508 mm wide give 400 * 50800 / 1920 = 10583, that is
  // 105.83 mm.
  RECT frame = {0, 0, MulDiv(w, mmx * 100, std::max(pxx, 1)), MulDiv(h, mmy * 100, std::max(pxy, 1))};
  // The description is two strings, the program and the picture, closed by a double null; the
  // literal's own terminator supplies the second one.
  HDC meta = CreateEnhMetaFileA(screen, nullptr, &frame, "Chart\0Chart\0");
  ReleaseDC(nullptr, screen);
  if (!meta)
    return nullptr;
  bool ok = false;
  try {
    XrtGdiDevice dev(meta);
    ok = XrtDrawToDevice(chart, dev, w, h, 0) == 1;
  } catch (...) {
    ok = false;
  }
  // Closing is needed after a failed drawing too, since it ends the recording context and yields
  // the handle to delete. The device is already gone by then, so its last selections still had a
  // valid context.
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  if (!ok && emf) {
    DeleteEnhMetaFile(emf);
    emf = nullptr;
  }
  return emf;
}

/* Charts drawn to files: with GDI into a 24-bit section of the chart's
 * size, then taken over pixel by pixel. */
int xw_file_painter(XrtHandle chart, XrtRasterDevice &out) {
  int w = out.width(), h = out.height();
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h; /* top-down rows */
  bi.bmiHeader.biPlanes = 1;
  // With 32 bits a pixel is one uint32_t and rows need no padding, which the index y * w + x below
  // relies on.
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC mem = CreateCompatibleDC(nullptr);
  void *bits = nullptr;
  HBITMAP bmp = mem ? CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  int rc = 0;
  if (bmp && bits) {
    HGDIOBJ old = SelectObject(mem, bmp);
    try {
      XrtGdiDevice dev(mem);
      rc = XrtDrawToDevice(chart, dev, w, h);
    } catch (...) {
      rc = 0;
    }
    // GDI may hold drawing calls back in a batch; they must be finished before the section's
    // memory is read directly.
    GdiFlush();
    const auto *px = static_cast<const uint32_t *>(bits);
    for (int y = 0; rc && y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t bgr = px[static_cast<size_t>(y) * w + x]; /* 0x00RRGGBB in the section */
        // Red and blue change places for the raster device: 0x00FF8000 in the section becomes
        // 0x000080FF.
        out.set_pixel(x, y, ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
      }
    SelectObject(mem, old);
  }
  if (bmp)
    DeleteObject(bmp);
  if (mem)
    DeleteDC(mem);
  return rc;
}

/* Chart files under the system's paths ("C:\\...", "Z:/...", "/tmp/..."),
 * opened through the wide call: the path's bytes are read as UTF-8 (else
 * code page 1252), so a folder named in any script is the folder of that
 * name (the ANSI call would read UTF-8 bytes in 1252). */
int xw_file_writer(const char *path, const unsigned char *bytes, size_t n) {
  const std::u16string name = textenc_to_utf16(std::string(path));
  // WCHAR has 16 bits on Windows, so the text can be used as it is. The pointer is into name,
  // which must live until the last use of wide.
  const WCHAR *wide = reinterpret_cast<const WCHAR *>(name.c_str());
  // CREATE_ALWAYS empties a file that exists, and the share mode 0 keeps others from opening it
  // during the write.
  HANDLE f = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE)
    return 0;
  bool ok = true;
  while (ok && n > 0) {
    // Blocks of at most 1 MiB: 3000000 bytes go out as 1048576, 1048576 and 902848.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1u << 20)), done = 0;
    ok = WriteFile(f, bytes, chunk, &done, nullptr) && done == chunk;
    bytes += done;
    n -= done;
  }
  // CloseHandle stands first so that it runs after a failed write as well; the file can then be
  // deleted.
  ok = CloseHandle(f) && ok;
  if (!ok)
    DeleteFileW(wide);
  return ok ? 1 : 0;
}

// The key joins the fields that font() passes to CreateFontA, for example "Arial|9|0|0", so equal
// fonts share one handle.
std::string xw_font_key(const XrtFont &f) {
  char key[64];
  std::snprintf(key, sizeof key, "%s|%d|%d|%d", f.face, f.size, f.bold, f.italic);
  return key;
}

} // namespace

BOOL XrtRegisterWindowClasses() {
  static BOOL registered = FALSE;
  if (registered)
    return TRUE;
  for (const char *name : {kClass2D, kClass3D}) {
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = xw_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    // A class that is already there counts as success, so a call repeated after the second class
    // failed can get past the first.
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return FALSE;
  }
  // Reached when both classes exist; a failed call leaves the flag unset and the file painter and
  // writer as they were.
  registered = TRUE;
  XrtSetFilePainter(xw_file_painter);
  XrtSetFileWriter(xw_file_writer);
  return TRUE;
}

XrtHandle XrtWindowChart(HWND window) {
  // The user data of a foreign window may hold anything, so it is read as a chart just for the two
  // chart classes.
  if (!xw_class_dim(window))
    return nullptr;
  return reinterpret_cast<XrtHandle>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

int XrtAttachWindow(XrtHandle chart, HWND window) { return xw_attach(chart, window, 2); }
int Xrt3dAttachWindow(Xrt3dHandle chart, HWND window) { return xw_attach(chart, window, 3); }

int XrtDrawToClipboard(XrtHandle chart, int format) {
  if (!chart || format != XRT_FORMAT_BITMAP)
    return 0;
  int w = 0, h = 0;
  xw_size(chart, &w, &h);
  if (w < 1 || h < 1)
    return 0;
  // Both pictures are made before the clipboard is opened, so a failed drawing leaves its old
  // contents in place.
  HBITMAP bmp = xw_bitmap(chart, w, h);
  HENHMETAFILE emf = xw_metafile(chart, w, h);
  HWND owner = nullptr;
  if (!bmp || !emf || !OpenClipboard(owner)) {
    if (bmp)
      DeleteObject(bmp);
    if (emf)
      DeleteEnhMetaFile(emf);
    return 0;
  }
  EmptyClipboard();
  /* The clipboard owns what it was given. */
  bool ok = SetClipboardData(CF_BITMAP, bmp) != nullptr;
  // Ownership passes on success alone; a refused handle is still ours to free.
  if (!ok)
    DeleteObject(bmp);
  // The metafile is offered even if the bitmap was refused, but the result is 1 only when both
  // were taken.
  if (!SetClipboardData(CF_ENHMETAFILE, emf)) {
    DeleteEnhMetaFile(emf);
    ok = false;
  }
  CloseClipboard();
  return ok ? 1 : 0;
}

int Xrt3dDrawToClipboard(Xrt3dHandle chart, int format) { return XrtDrawToClipboard(chart, format); }

int XrtDrawToDC(XrtHandle chart, HDC dc, int format, int scale, int left, int top, int width, int height) {
  if (!chart || !dc || format != XRT_DRAW_GDI || scale != XRT_SCALE_TO_FIT || width < 1 || height < 1)
    return 0;
  // The saved state covers the origin, the clipping and the text settings changed below, so one
  // RestoreDC brings them back.
  int saved = SaveDC(dc);
  if (!saved)
    return 0;
  /* Logical coordinates of the rectangle become the chart's own, clipped. */
  POINT org;
  GetViewportOrgEx(dc, &org);
  POINT corner = {left, top};
  // With one unit per pixel, a window origin of zero and a viewport origin of (10, 10), left = 50
  // becomes device x 60, which is then the chart's x 0.
  LPtoDP(dc, &corner, 1);
  SetViewportOrgEx(dc, corner.x, corner.y, nullptr);
  // Narrows the clipping the caller has already set and does not replace it.
  IntersectClipRect(dc, 0, 0, width, height);
  int rc = 0;
  try {
    XrtGdiDevice dev(dc);
    rc = XrtDrawToDevice(chart, dev, width, height, 0);
  } catch (...) {
    rc = 0;
  }
  // Comes after the device's scope has ended, so the device's objects are already out of dc and
  // deleted.
  RestoreDC(dc, saved);
  return rc;
}

int Xrt3dDrawToDC(Xrt3dHandle chart, HDC dc, int format, int scale, int left, int top, int width, int height) {
  return XrtDrawToDC(chart, dc, format, scale, left, top, width, height);
}

/* ---- the GDI device ------------------------------------------------------------------------- */
XrtGdiDevice::XrtGdiDevice(HDC dc) : dc_(dc) {
  // Font heights are computed from this resolution, so text keeps its point size on a screen and
  // on a printer.
  dpi_ = std::max(GetDeviceCaps(dc, LOGPIXELSY), 1);
  old_brush_ = GetCurrentObject(dc, OBJ_BRUSH);
  old_pen_ = GetCurrentObject(dc, OBJ_PEN);
  old_font_ = GetCurrentObject(dc, OBJ_FONT);
  SetBkMode(dc, TRANSPARENT);
}

// The original objects go back first, because a pen or brush that is still selected cannot be
// deleted. The context must therefore outlive the device.
XrtGdiDevice::~XrtGdiDevice() {
  SelectObject(dc_, old_brush_);
  SelectObject(dc_, old_pen_);
  SelectObject(dc_, old_font_);
  if (brush_)
    DeleteObject(brush_);
  if (pen_)
    DeleteObject(pen_);
  for (auto &f : fonts_)
    DeleteObject(f.second);
}

void XrtGdiDevice::use_brush(uint32_t color) {
  // One brush is kept and reused while the colour stays the same. The null test makes the first
  // call create one whatever its colour.
  if (brush_ && color == brush_color_)
    return;
  HBRUSH b = CreateSolidBrush(color);
  // Selecting the new brush releases the old one, which can then be deleted.
  SelectObject(dc_, b);
  if (brush_)
    DeleteObject(brush_);
  brush_ = b;
  brush_color_ = color;
}

void XrtGdiDevice::use_pen(uint32_t color, int width) {
  if (pen_ && color == pen_color_ && width == pen_width_)
    return;
  HPEN p = CreatePen(PS_SOLID, width, color);
  SelectObject(dc_, p);
  if (pen_)
    DeleteObject(pen_);
  pen_ = p;
  pen_color_ = color;
  pen_width_ = width;
}

// Makes a font on first use and keeps it until the device is destroyed, so callers must not delete
// it. The resolution is not in the key because it is fixed for the device.
HFONT XrtGdiDevice::font(const XrtFont &f) {
  std::string key = xw_font_key(f);
  auto it = fonts_.find(key);
  if (it != fonts_.end())
    return it->second;
  // A negative height asks for the character height without internal leading: 9 points at 96 dpi
  // give -12.
  HFONT h = CreateFontA(-MulDiv(f.size, dpi_, 72), 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, f.italic ? TRUE : FALSE,
                        FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, f.face);
  fonts_[key] = h;
  return h;
}

void XrtGdiDevice::fill_rect(int l, int t, int r, int b, uint32_t color) {
  // Empty and reversed rectangles end here, before a brush is made for them.
  if (r <= l || b <= t)
    return;
  use_brush(color);
  RECT rc = {l, t, r, b};
  FillRect(dc_, &rc, brush_);
}

void XrtGdiDevice::line(int x0, int y0, int x1, int y1, uint32_t color, int width) {
  use_pen(color, std::max(width, 1));
  MoveToEx(dc_, x0, y0, nullptr);
  LineTo(dc_, x1, y1);
  /* The end point too, as the raster device draws it. */
  LineTo(dc_, x1 + 1, y1);
}

void XrtGdiDevice::polygon(const XrtPoint *pts, int n, uint32_t fill, uint32_t edge) {
  if (!pts || n < 3)
    return;
  std::vector<POINT> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    p[static_cast<size_t>(i)] = POINT{pts[i].x, pts[i].y};
  use_brush(fill);
  // The outline is drawn in the edge colour even when that equals the fill.
  use_pen(edge, 1);
  Polygon(dc_, p.data(), n);
}

namespace {

// Labels are kept as the bytes of the data they name (UTF-8 or code page
// 1252, textenc.h) and drawn in UTF-16, in a face that has their glyphs
// (wlglyph.h) on every device: the window, pictures, the clipboard and
// printed pages.
std::u16string xrt_utf16(const char *s) { return textenc_to_utf16(std::string(s ? s : "")); }

SIZE xrt_extent(HDC dc, const std::u16string &w) {
  // The guard is not named again but must stand before the measuring and live until the return;
  // xrt_out uses the same one, so measured and drawn text agree.
  WlGlyphFont glyphs(dc, w, WL_GLYPHS_ANY_DEVICE);
  return wl_text_extent(dc, w);
}

void xrt_out(HDC dc, int x, int y, const std::u16string &w) {
  WlGlyphFont glyphs(dc, w, WL_GLYPHS_ANY_DEVICE);
  wl_tell_drawn_text(dc, w);
  wl_text_out(dc, x, y, 0, nullptr, w);
}

} // namespace

void XrtGdiDevice::text(int x, int y, const char *s, const XrtFont &f, uint32_t color) {
  if (!s || !*s)
    return;
  // The font must be in the context before xrt_out, which is given no font of its own.
  SelectObject(dc_, font(f));
  SetTextColor(dc_, color);
  // NOUPDATECP makes the output use the x and y passed in, not the context's current position.
  SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  xrt_out(dc_, x, y, xrt_utf16(s));
}

void XrtGdiDevice::text_size(const char *s, const XrtFont &f, int *w, int *h) {
  SelectObject(dc_, font(f));
  // An empty text is measured as a space, so it has width 0 but still the height of a line.
  const SIZE sz = xrt_extent(dc_, xrt_utf16(s && *s ? s : " "));
  if (w)
    *w = s && *s ? sz.cx : 0;
  if (h)
    *h = sz.cy;
}

void XrtGdiDevice::text_box(int x, int y, const char *s, const void *native_font, uint32_t fill, uint32_t color) {
  if (!s)
    return;
  HFONT f = native_font ? static_cast<HFONT>(const_cast<void *>(native_font))
                        : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The caller's font is not entered in fonts_, so the destructor deselects it without deleting
  // it.
  SelectObject(dc_, f);
  const std::u16string w = xrt_utf16(s);
  const SIZE sz = xrt_extent(dc_, w);
  // A text of 40 by 15 at (10, 20) gets a box to (54, 37) and is drawn at (12, 21), which leaves a
  // margin of 2 at the sides and 1 above and below.
  fill_rect(x, y, x + sz.cx + 4, y + sz.cy + 2, fill);
  SetTextColor(dc_, color);
  SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  xrt_out(dc_, x + 2, y + 1, w);
}
