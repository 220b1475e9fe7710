/* xrtraster.cpp - the raster device (a 24-bit buffer drawn by plain scan
 * conversion), Windows BMP files of it, and drawing charts into files. */
#include "xrtintern.h"

#include "bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Draws a chart into memory and writes it out as a BMP file. The device holds one colour per
// pixel, red in the lowest byte, starting white, with a negative size taken as 0; shapes become
// pixels, while texts are just collected in a list. XrtDrawToFile reads the chart's size, has a
// device filled by the installed painter or else by XrtDrawToDevice, and hands it to XrtWriteBmp,
// which builds the whole file in memory for the installed writer or else the C library one.
// Painter and writer are globals, so setting them affects later drawings of all charts.
XrtRasterDevice::XrtRasterDevice(int width, int height)
    : w_(std::max(width, 0)), h_(std::max(height, 0)),
      px_(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), 0xFFFFFF) {}

uint32_t XrtRasterDevice::pixel(int x, int y) const {
  // Outside the buffer the answer has its top byte set, which a 24-bit colour never has, so
  // callers can tell it from white (0xFFFFFF).
  if (x < 0 || y < 0 || x >= w_ || y >= h_)
    return 0xFFFFFFFF;
  return px_[static_cast<size_t>(y) * w_ + x];
}

// r and b are exclusive: l = 2, r = 5 colours the pixels 2, 3 and 4.
void XrtRasterDevice::fill_rect(int l, int t, int r, int b, uint32_t color) {
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, w_);
  b = std::min(b, h_);
  for (int y = t; y < b; ++y)
    std::fill(px_.begin() + static_cast<long>(y) * w_ + l, px_.begin() + static_cast<long>(y) * w_ + r, color);
}

void XrtRasterDevice::line(int x0, int y0, int x1, int y1, uint32_t color, int width) {
  /* Bresenham, thickened to a square pen of the width. */
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // Width 1 gives half = 0, a single pixel; width 3 gives half = 1, a 3 by 3 square around the
  // point.
  int err = dx + dy, half = (std::max(width, 1) - 1) / 2;
  // The count bounds the loop at 1048576 steps, however far apart the end points are.
  for (int guard = 0; guard < 1 << 20; ++guard) {
    if (half == 0)
      put(x0, y0, color);
    else
      fill_rect(x0 - half, y0 - half, x0 + half + 1, y0 + half + 1, color);
    if (x0 == x1 && y0 == y1)
      break;
    // Both tests use the error from before the step, so one pass can move in x and y together.
    // From (0,0) to (3,1) the pixels are (0,0), (1,0), (2,1), (3,1).
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void XrtRasterDevice::polygon(const XrtPoint *pts, int n, uint32_t fill, uint32_t edge) {
  if (!pts || n < 3)
    return;
  int ymin = pts[0].y, ymax = pts[0].y;
  for (int i = 1; i < n; ++i) {
    ymin = std::min(ymin, pts[i].y);
    ymax = std::max(ymax, pts[i].y);
  }
  // Rows outside the buffer are dropped before the scan, so a huge polygon costs no more rows than
  // the picture has.
  ymin = std::max(ymin, 0);
  ymax = std::min(ymax, h_ - 1);
  std::vector<double> xs;
  for (int y = ymin; y <= ymax; ++y) {
    /* Even-odd rule, sampled at pixel centres. */
    double yc = y + 0.5;
    xs.clear();
    for (int i = 0; i < n; ++i) {
      const XrtPoint &a = pts[i], &b = pts[(i + 1) % n];
      // One end counts as on the line and the other does not, so a closed outline gives an even
      // number of crossings. Horizontal edges fail both tests, which keeps the division below away
      // from zero.
      if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc))
        xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // A pixel is filled when its centre lies in the span, left end included and right end not:
      // crossings at 2.5 and 6.5 give l = 2, r = 6, the pixels 2 to 5.
      int l = static_cast<int>(std::ceil(xs[i] - 0.5)), r = static_cast<int>(std::ceil(xs[i + 1] - 0.5));
      fill_rect(l, y, r, y + 1, fill);
    }
  }
  if (edge != fill)
    for (int i = 0; i < n; ++i)
      line(pts[i].x, pts[i].y, pts[(i + 1) % n].x, pts[(i + 1) % n].y, edge, 1);
}

// Nothing is drawn here: position and string are kept in texts_, font and colour are dropped, and
// null is kept as an empty string.
void XrtRasterDevice::text(int x, int y, const char *s, const XrtFont &, uint32_t) {
  texts_.push_back(Text{x, y, s ? s : ""});
}

void XrtRasterDevice::text_size(const char *s, const XrtFont &font, int *w, int *h) {
  /* A font of size p points is p * 96 / 72 pixels high; characters are
   * taken as 0.6 of the height wide. */
  int height = (std::max(font.size, 1) * 96 + 71) / 72;
  // The height above is rounded up: 10 points give (960 + 71) / 72 = 14 pixels, and five
  // characters are then 5 * 14 * 6 / 10 = 42 wide.
  size_t n = s ? std::strlen(s) : 0;
  if (w)
    *w = static_cast<int>(n * static_cast<size_t>(height) * 6 / 10);
  if (h)
    *h = height;
}

void XrtRasterDevice::text_box(int x, int y, const char *s, const void *, uint32_t fill, uint32_t color) {
  XrtFont f{};
  f.size = 9;
  int w = 0, h = 0;
  text_size(s, f, &w, &h);
  fill_rect(x, y, x + w + 4, y + h + 2, fill);
  text(x + 2, y + 1, s, f, color);
}

namespace {

XrtFileWriter xrt_file_writer = nullptr;

/* The default writer: the C library's file calls; a half-written file is
 * removed. */
int xrt_write_file(const char *path, const unsigned char *bytes, size_t n) {
  FILE *f = std::fopen(path, "wb");
  if (!f)
    return 0;
  bool ok = std::fwrite(bytes, 1, n, f) == n;
  // fclose comes first in the condition so that the file is closed even after a short write; its
  // own failure counts too, since buffered bytes may be written only then.
  ok = std::fclose(f) == 0 && ok;
  if (!ok)
    std::remove(path);
  return ok ? 1 : 0;
}

} // namespace

void XrtSetFileWriter(XrtFileWriter writer) { xrt_file_writer = writer; }

int XrtWriteBmp(const char *path, const XrtRasterDevice &dev) {
  if (!path || dev.width() < 1 || dev.height() < 1)
    return 0;
  const int w = dev.width(), h = dev.height();
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and get a stride of
  // 16.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  const uint32_t image = static_cast<uint32_t>(stride * static_cast<size_t>(h));
  unsigned char head[54] = {};
  auto le32 = [&](int at, uint32_t v) { put_le32(head + at, v); };
  /* OFFSET SIZE MEANING
   * 0      2    "BM"
   * 2      4    file size
   * 10     4    offset of the pixels (54)
   * 14     4    info header size (40)
   * 18     4    width; 22 4 height (positive: bottom-up rows)
   * 26     2    planes (1); 28 2 bits per pixel (24)
   * 34     4    image size; 38, 42 resolution (96 dpi in pixels per metre) */
  head[0] = 'B';
  head[1] = 'M';
  le32(2, 54 + image);
  le32(10, 54);
  le32(14, 40);
  le32(18, static_cast<uint32_t>(w));
  le32(22, static_cast<uint32_t>(h));
  head[26] = 1;
  head[28] = 24;
  le32(34, image);
  le32(38, 3780);
  le32(42, 3780);
  std::vector<unsigned char> bytes(head, head + sizeof head);
  bytes.reserve(54 + static_cast<size_t>(image));
  // The row buffer is reused; its padding bytes are never written after this and stay zero.
  std::vector<unsigned char> row(stride, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = dev.pixel(x, y);
      row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(c >> 16);    /* blue */
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(c >> 8); /* green */
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>(c);      /* red */
    }
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  return (xrt_file_writer ? xrt_file_writer : xrt_write_file)(path, bytes.data(), bytes.size());
}

namespace {
XrtFilePainter xrt_file_painter = nullptr;
}

void XrtSetFilePainter(XrtFilePainter painter) { xrt_file_painter = painter; }

int XrtDrawToFile(XrtHandle chart, const char *path, int format) {
  if (!chart || !path || !*path || format != XRT_FORMAT_BITMAP)
    return 0;
  int w = chart->get_int(XRTN_WIDTH, 400), h = chart->get_int(XRTN_HEIGHT, 300);
  // The upper limit keeps the sizes in the BMP header within 32 bits: 20000 by 20000 pixels are
  // 1.2 billion bytes.
  if (w < 1 || h < 1 || w > 20000 || h > 20000)
    return 0;
  XrtRasterDevice dev(w, h);
  // A failed drawing returns before the path is touched, so a file already there stays as it was.
  if (!(xrt_file_painter ? xrt_file_painter(chart, dev) : XrtDrawToDevice(chart, dev, w, h)))
    return 0;
  return XrtWriteBmp(path, dev);
}

int Xrt3dDrawToFile(Xrt3dHandle chart, const char *path, int format) { return XrtDrawToFile(chart, path, format); }
