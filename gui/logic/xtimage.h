// Images and the conversion of their pixels into a device-independent
// bitmap, without a window: the XImage and Visual records, XCreateImage and
// XDestroyImage, XPoint, and the building of bottom-up DIB rows with the
// colour table of 4- and 8-bit images ordered by use.
#ifndef GUI_XTIMAGE_H
#define GUI_XTIMAGE_H

#include <cstddef>
#include <cstdint>

struct _XDisplay;

enum { XYBitmap = 0, XYPixmap = 1, ZPixmap = 2 };
enum { LSBFirst = 0, MSBFirst = 1 };
enum { StaticGray = 0, GrayScale = 1, StaticColor = 2, PseudoColor = 3, TrueColor = 4, DirectColor = 5 };

struct Visual {
  void *ext_data;
  uint32_t visualid;
  int c_class;
  uint32_t red_mask, green_mask, blue_mask;
  int bits_per_rgb;
  int map_entries;
};

struct XImage {
  int width, height;
  int xoffset;
  int format;
  char *data;
  int byte_order;
  int bitmap_unit;
  int bitmap_bit_order;
  int bitmap_pad;
  int depth;
  int bytes_per_line;
  int bits_per_pixel;
  uint32_t red_mask, green_mask, blue_mask;
};

struct XPoint {
  int16_t x, y;
};

XImage *XCreateImage(_XDisplay *display, Visual *visual, unsigned depth, int format, int offset, char *data,
                     unsigned width, unsigned height, int bitmap_pad, int bytes_per_line);
// Frees the image and its data (std::free).
int XDestroyImage(XImage *image);
// One pixel value of an image (0 outside).
uint32_t XtImagePixel(const XImage *image, int x, int y);

// A DIB of an image: bottom-up rows of ((width * depth + 31) / 32) * 4 bytes;
// for 4- and 8-bit images the pixel values are renumbered by use (most
// frequent first) and colour_values holds the original value of each new
// index. 24- and 32-bit DIB pixels are stored blue, green, red (from a
// 0x00RRGGBB... value read in the image's byte order); 16-bit as read.
struct XtDIB {
  int width, height, depth;
  size_t row_bytes;
  unsigned char *bits; // std::free
  int colour_count;
  uint32_t colour_values[256];
};
// 1 built, 0 when memory runs out or the depth is not 1, 4, 8, 16, 24, 32.
int XtImageToDIB(const XImage *image, XtDIB *dib);
void XtFreeDIB(XtDIB *dib);

#endif
