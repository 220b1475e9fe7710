// XPM files and built-in arrays as pixmaps: the display-free reader
// (logic/xtxpmread.cpp over libXpm) gives indices and colour strings; here
// the colours are allocated in the display, transparent ones ("None") take
// the caller's background pixel, and the pixmap is built with XCreateImage
// and XPutImage.
#include "xtintern.h"
#include "xtxpmread.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

static int xt_xpm_to_pixmap(Display *display, Drawable drawable, XtXpmData *data, Pixmap *pixmap,
                            XtXpmAttributes *attributes) {
  Pixel none = 0xFFFFFF;
  if (attributes)
    none = attributes->none_pixel;
  else if (display)
    XtAllocNamedPixel(display, "white", &none);
  int status = XpmSuccess;
  std::vector<Pixel> pixels(data->ncolors, 0);
  for (unsigned i = 0; i < data->ncolors; i++) {
    const XtXpmColor &c = data->colors[i];
    const char *symbol = c.symbol;
    if (c.transparent || (symbol && strcasecmp(symbol, "none") == 0)) {
      pixels[i] = none;
      continue;
    }
    if (!c.value || !XtAllocNamedPixel(display, c.value, &pixels[i])) {
      pixels[i] = 0; // an unknown colour draws black; the status says so
      status = XpmColorError;
    }
  }
  // A palette display takes 8-bit palette indices, any other 24-bit RGB.
  const bool palette = display && display->colormap;
  const unsigned depth = palette ? 8 : 24;
  const size_t row = palette ? (data->width + 3u) / 4u * 4u : (data->width * 3u + 3u) / 4u * 4u;
  char *bytes = static_cast<char *>(std::calloc(data->height, row));
  XImage *image = bytes ? XCreateImage(display, display ? display->default_visual : nullptr, depth, ZPixmap, 0,
                                       bytes, data->width, data->height, 32, static_cast<int>(row))
                        : nullptr;
  if (!image) {
    std::free(bytes);
    return XpmNoMemory;
  }
  for (unsigned y = 0; y < data->height; y++) {
    unsigned char *out = reinterpret_cast<unsigned char *>(bytes) + y * row;
    const unsigned *in = data->pixels + static_cast<size_t>(y) * data->width;
    for (unsigned x = 0; x < data->width; x++) {
      Pixel p = pixels[in[x]];
      if (palette) {
        out[x] = static_cast<unsigned char>(p & 0xFF);
      } else {
        COLORREF rgb = XtPixelRGB(display, p);
        out[x * 3] = GetBValue(rgb);
        out[x * 3 + 1] = GetGValue(rgb);
        out[x * 3 + 2] = GetRValue(rgb);
      }
    }
  }
  Pixmap p = XCreatePixmap(display, drawable, data->width, data->height, depth);
  GC gc = p ? XCreateGC(display, p, 0, nullptr) : nullptr;
  if (!gc) {
    if (p)
      XFreePixmap(display, p);
    XDestroyImage(image);
    return XpmNoMemory;
  }
  XPutImage(display, p, gc, image, 0, 0, 0, 0, data->width, data->height);
  XFreeGC(display, gc);
  XDestroyImage(image);
  if (attributes) {
    attributes->width = data->width;
    attributes->height = data->height;
  }
  *pixmap = p;
  return status;
}

// Reads with read_data and makes the pixmap of what was read.
template <typename Read>
static int xt_xpm_pixmap(Display *display, Drawable drawable, Pixmap *pixmap, Pixmap *shape,
                         XtXpmAttributes *attributes, Read read_data) {
  if (shape)
    *shape = nullptr;
  if (!pixmap)
    return XpmFileInvalid;
  *pixmap = nullptr;
  if (!display)
    return XpmOpenFailed;
  XtXpmData data;
  int status = read_data(&data);
  if (status >= 0)
    status = xt_xpm_to_pixmap(display, drawable, &data, pixmap, attributes);
  XtXpmFreeData(&data);
  return status;
}

int XpmReadFileToPixmap(Display *display, Drawable drawable, const char *path, Pixmap *pixmap, Pixmap *shape,
                        XtXpmAttributes *attributes) {
  return xt_xpm_pixmap(display, drawable, pixmap, shape, attributes,
                       [path](XtXpmData *data) { return XtXpmReadFile(path, data); });
}

int XpmCreatePixmapFromData(Display *display, Drawable drawable, char **lines, Pixmap *pixmap, Pixmap *shape,
                            XtXpmAttributes *attributes) {
  return xt_xpm_pixmap(display, drawable, pixmap, shape, attributes,
                       [lines](XtXpmData *data) { return XtXpmReadData(lines, data); });
}
