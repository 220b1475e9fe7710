// Images and their device-independent bitmaps.
#include "xtimage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Wraps caller-supplied pixel memory in an XImage and converts it to a bottom-up DIB. XCreateImage
// keeps the data pointer, which must come from malloc since XDestroyImage frees it, and works out
// a row length when given 0: 5 pixels of 24 bits padded to 32 make 4 units, 16 bytes. XtImagePixel
// decodes one pixel by depth and byte order; XtImageToDIB uses it for layouts its row loops do not
// cover, and renumbers the values of 4- and 8-bit images first. The DIB's bits are a separate
// allocation, released through XtFreeDIB.
XImage *XCreateImage(_XDisplay *, Visual *, unsigned depth, int format, int offset, char *data,
                     unsigned width, unsigned height, int bitmap_pad, int bytes_per_line) {
  XImage *image = static_cast<XImage *>(std::calloc(1, sizeof(XImage)));
  if (!image)
    return nullptr;
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->xoffset = offset;
  image->format = format;
  image->data = data;
  image->byte_order = LSBFirst;
  image->bitmap_unit = 32;
  image->bitmap_bit_order = LSBFirst;
  image->bitmap_pad = bitmap_pad;
  image->depth = static_cast<int>(depth);
  image->bits_per_pixel = static_cast<int>(depth);
  image->red_mask = 0xFF0000;
  image->green_mask = 0xFF00;
  image->blue_mask = 0xFF;
  if (bytes_per_line == 0 && bitmap_pad > 0)
    bytes_per_line = static_cast<int>(static_cast<long long>(bitmap_pad) *
                                      ((static_cast<long long>(depth) * width + bitmap_pad - 1) / bitmap_pad) / 8);
  image->bytes_per_line = bytes_per_line;
  return image;
}

int XDestroyImage(XImage *image) {
  if (!image)
    return 0;
  std::free(image->data);
  std::free(image);
  return 1;
}

uint32_t XtImagePixel(const XImage *image, int x, int y) {
  if (!image || !image->data || x < 0 || y < 0 || x >= image->width || y >= image->height)
    return 0;
  const unsigned char *row = reinterpret_cast<const unsigned char *>(image->data) +
                             static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
  // xoffset counts pixels, not bits: x=2 with xoffset 1 at 4 bits gives bit 12, the low nibble of
  // byte 1.
  long bit = static_cast<long>(x + image->xoffset) * image->bits_per_pixel;
  const unsigned char *p = row + bit / 8;
  switch (image->bits_per_pixel) {
  case 1:
    // The lowest bit is the leftmost pixel: x=10 without offset reads bit 2 of byte 1.
    return (p[0] >> (bit % 8)) & 1;
  case 4:
    return (bit % 8) ? p[0] & 0x0F : p[0] >> 4; // high nibble first
  case 8:
    return p[0];
  case 16:
    return image->byte_order == MSBFirst ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
  case 24:
    return image->byte_order == MSBFirst ? (p[0] << 16) | (p[1] << 8) | p[2] : p[0] | (p[1] << 8) | (p[2] << 16);
  case 32:
    // The top byte is widened before the shift because 0x80 << 24 does not fit in an int.
    return image->byte_order == MSBFirst
               ? (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]
               : p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  default:
    return 0;
  }
}

// Releases the pixel rows only; the struct stays with the caller, and the null pointer makes a
// second call harmless.
void XtFreeDIB(XtDIB *dib) {
  if (!dib)
    return;
  std::free(dib->bits);
  dib->bits = nullptr;
}

int XtImageToDIB(const XImage *image, XtDIB *dib) {
  // Clears the old contents without freeing, so a DIB that holds bits must pass through XtFreeDIB
  // before reuse. It also makes bits null on the early failing returns.
  std::memset(dib, 0, sizeof *dib);
  if (!image || !image->data || image->width <= 0 || image->height <= 0)
    return 0;
  const int depth = image->bits_per_pixel;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    return 0;
  const int w = image->width, h = image->height;
  dib->width = w;
  dib->height = h;
  dib->depth = depth;
  // Rows end on 4-byte boundaries: 10 pixels of 1 bit still take 4 bytes.
  dib->row_bytes = ((static_cast<size_t>(w) * static_cast<size_t>(depth) + 31) / 32) * 4;
  // Zeroed memory is needed: 1- and 4-bit pixels are ORed into their bytes below, and row padding
  // stays 0.
  dib->bits = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(h), dib->row_bytes));
  if (!dib->bits)
    return 0;

  // Palettised images: values renumbered by use, most frequent first.
  uint8_t renumber[256];
  // renumber is filled only for values that occur, which is enough because the loops below read
  // the same pixels that are counted here.
  if (depth == 4 || depth == 8) {
    size_t counts[256] = {0};
    if (depth == 8 && image->xoffset == 0 && image->bytes_per_line >= w) {
      for (int y = 0; y < h; y++) {
        const unsigned char *in = reinterpret_cast<const unsigned char *>(image->data) +
                                  static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        for (int x = 0; x < w; x++)
          counts[in[x]]++;
      }
    } else {
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          counts[XtImagePixel(image, x, y) & 0xFF]++;
    }
    int order[256];
    int used = 0;
    for (int v = 0; v < 256; v++)
      if (counts[v])
        order[used++] = v;
    // Stable, so equal counts keep ascending value order. Pixels 9 7 7 2 give the order 7, 2, 9:
    // value 7 becomes index 0, and colour_values starts 7, 2, 9.
    std::stable_sort(order, order + used, [&](int a, int b) { return counts[a] > counts[b]; });
    for (int i = 0; i < used; i++) {
      renumber[order[i]] = static_cast<uint8_t>(i);
      dib->colour_values[i] = static_cast<uint32_t>(order[i]);
    }
    dib->colour_count = used;
  }

  // Whole-byte pixels without an offset: straight row loops.
  if ((depth == 8 || depth == 24 || depth == 32) && image->xoffset == 0 && image->bytes_per_line > 0) {
    const size_t in_bytes = static_cast<size_t>(w) * static_cast<size_t>(depth / 8);
    // Rows shorter than their pixels are left to the general loop below.
    if (static_cast<size_t>(image->bytes_per_line) >= in_bytes) {
      for (int y = 0; y < h; y++) {
        const unsigned char *in = reinterpret_cast<const unsigned char *>(image->data) +
                                  static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        // The first image row goes last: with h=3, y=0 lands in row 2.
        unsigned char *out = dib->bits + static_cast<size_t>(h - 1 - y) * dib->row_bytes;
        if (depth == 8) {
          for (int x = 0; x < w; x++)
            out[x] = renumber[in[x]];
        } else if (image->byte_order == LSBFirst) {
          // Least significant byte first is already the DIB's order; the loops below reverse the
          // bytes of MSBFirst pixels.
          std::memcpy(out, in, in_bytes);
        } else if (depth == 24) {
          for (int x = 0; x < w; x++, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
          }
        } else {
          for (int x = 0; x < w; x++, in += 4, out += 4) {
            out[0] = in[3];
            out[1] = in[2];
            out[2] = in[1];
            out[3] = in[0];
          }
        }
      }
      return 1;
    }
  }

  for (int y = 0; y < h; y++) {
    unsigned char *out = dib->bits + static_cast<size_t>(h - 1 - y) * dib->row_bytes; // bottom-up
    for (int x = 0; x < w; x++) {
      uint32_t v = XtImagePixel(image, x, y);
      switch (depth) {
      case 1:
        // A DIB puts the leftmost pixel in the highest bit, the reverse of how XtImagePixel reads
        // it: x=10 sets 0x20 in byte 1.
        if (v)
          out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        break;
      case 4: {
        uint8_t n = renumber[v & 0xFF];
        // Even x takes the high nibble; x=3 goes to the low nibble of byte 1.
        out[x / 2] |= static_cast<unsigned char>(x % 2 ? n : n << 4);
        break;
      }
      case 8:
        out[x] = renumber[v & 0xFF];
        break;
      case 16:
        out[x * 2] = static_cast<unsigned char>(v);
        out[x * 2 + 1] = static_cast<unsigned char>(v >> 8);
        break;
      case 24:
        out[x * 3] = static_cast<unsigned char>(v);
        out[x * 3 + 1] = static_cast<unsigned char>(v >> 8);
        out[x * 3 + 2] = static_cast<unsigned char>(v >> 16);
        break;
      case 32:
        // Copies v in the host's byte order, low byte first on a little-endian machine.
        std::memcpy(out + x * 4, &v, 4);
        break;
      }
    }
  }
  return 1;
}
