// Images and their device-independent bitmaps: bytes per line, pixel
// reading in both byte orders, bottom-up rows, and the colour table of
// palettised images ordered by use.
#include "xtimage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Makes an image with a zeroed pixel buffer. The buffer is attached after creation because its
// size needs the row length, which XCreateImage works out when bytes_per_line is 0. As in Xlib,
// XDestroyImage releases the data with the record, so it must come from the malloc family.
XImage *image_of(unsigned depth, unsigned w, unsigned h, int bytes_per_line = 0) {
  XImage *img = XCreateImage(nullptr, nullptr, depth, ZPixmap, 0, nullptr, w, h, 32, bytes_per_line);
  img->data = static_cast<char *>(std::calloc(static_cast<size_t>(img->bytes_per_line) * h, 1));
  return img;
}

TEST(XCreateImage, RecordAndBytesPerLine) {
  struct Case {
    unsigned depth, width;
    int pad, expect;
  } cases[] = {{24, 10, 32, 32}, {8, 5, 32, 8}, {4, 3, 32, 4}, {1, 33, 32, 8}, {8, 5, 8, 5}, {32, 1, 32, 4}};
  // A row's bits are rounded up to a multiple of the pad. 24 * 10 = 240 bits become 256, or 32
  // bytes; 1 * 33 bits become 64, or 8 bytes; and 8 * 5 = 40 bits with a pad of 8 stay at 5 bytes.
  for (const Case &c : cases) {
    XImage *img = XCreateImage(nullptr, nullptr, c.depth, ZPixmap, 0, nullptr, c.width, 1, c.pad, 0);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->bytes_per_line, c.expect) << c.depth << " " << c.width;
    EXPECT_EQ(img->bits_per_pixel, static_cast<int>(c.depth));
    EXPECT_EQ(img->byte_order, LSBFirst);
    EXPECT_EQ(img->bitmap_unit, 32);
    EXPECT_EQ(img->red_mask, 0xFF0000u);
    EXPECT_EQ(img->green_mask, 0xFF00u);
    EXPECT_EQ(img->blue_mask, 0xFFu);
    XDestroyImage(img);
  }
  // A given bytes-per-line is kept.
  XImage *img = XCreateImage(nullptr, nullptr, 8, ZPixmap, 0, nullptr, 5, 1, 32, 100);
  EXPECT_EQ(img->bytes_per_line, 100);
  XDestroyImage(img);
}

TEST(XtImagePixel, ByteOrdersAndNibbles) {
  XImage *img = image_of(24, 2, 1);
  unsigned char *p = reinterpret_cast<unsigned char *>(img->data);
  p[0] = 0x11;
  p[1] = 0x22;
  p[2] = 0x33;
  // With the low byte first, the pixel is 0x11 + (0x22 << 8) + (0x33 << 16).
  EXPECT_EQ(XtImagePixel(img, 0, 0), 0x332211u);
  // Only the record's byte order changes and the bytes stay in place, so the order is applied at
  // each read.
  img->byte_order = MSBFirst;
  EXPECT_EQ(XtImagePixel(img, 0, 0), 0x112233u);
  // Column 5 lies outside the width of 2 and reads as 0.
  EXPECT_EQ(XtImagePixel(img, 5, 0), 0u);
  XDestroyImage(img);

  XImage *nib = image_of(4, 3, 1);
  reinterpret_cast<unsigned char *>(nib->data)[0] = 0xAB;
  reinterpret_cast<unsigned char *>(nib->data)[1] = 0xC0;
  EXPECT_EQ(XtImagePixel(nib, 0, 0), 0xAu); // high nibble first
  EXPECT_EQ(XtImagePixel(nib, 1, 0), 0xBu);
  EXPECT_EQ(XtImagePixel(nib, 2, 0), 0xCu);
  XDestroyImage(nib);

  XImage *w16 = image_of(16, 1, 1);
  reinterpret_cast<unsigned char *>(w16->data)[0] = 0x34;
  reinterpret_cast<unsigned char *>(w16->data)[1] = 0x12;
  EXPECT_EQ(XtImagePixel(w16, 0, 0), 0x1234u);
  w16->byte_order = MSBFirst;
  EXPECT_EQ(XtImagePixel(w16, 0, 0), 0x3412u);
  XDestroyImage(w16);
}

TEST(XtImageToDIB, ThreeValuesOrderedByUse) {
  // Value 7 four times, 200 twice, 3 once; two rows.
  XImage *img = image_of(8, 4, 2);
  const unsigned char rows[2][4] = {{7, 200, 7, 3}, {7, 7, 200, 7}};
  img->data[0] = 0; // rows are 4 bytes apart
  for (int y = 0; y < 2; y++)
    std::memcpy(img->data + y * img->bytes_per_line, rows[y], 4);
  XtDIB dib;
  ASSERT_TRUE(XtImageToDIB(img, &dib));
  // Counted over both rows, 7 occurs five times, 200 twice and 3 once. This order decides the
  // index each value gets.
  ASSERT_EQ(dib.colour_count, 3);
  EXPECT_EQ(dib.colour_values[0], 7u);
  EXPECT_EQ(dib.colour_values[1], 200u);
  EXPECT_EQ(dib.colour_values[2], 3u);
  EXPECT_EQ(dib.row_bytes, 4u);
  // Bottom-up: the first image row is the last DIB row.
  const unsigned char want_last[4] = {0, 1, 0, 2};
  // The bits hold indexes into colour_values and not the image's values: 7 becomes 0, 200 becomes
  // 1 and 3 becomes 2, so the second row 7, 7, 200, 7 turns into 0, 0, 1, 0.
  const unsigned char want_first[4] = {0, 0, 1, 0};
  EXPECT_EQ(std::memcmp(dib.bits + 4, want_last, 4), 0);
  EXPECT_EQ(std::memcmp(dib.bits, want_first, 4), 0);
  // The bitmap has its own memory apart from the image, so both must be released.
  XtFreeDIB(&dib);
  XDestroyImage(img);
}

TEST(XtImageToDIB, FourBitNibblesRenumbered) {
  XImage *img = image_of(4, 3, 1);
  reinterpret_cast<unsigned char *>(img->data)[0] = 0x95; // 9, 5
  reinterpret_cast<unsigned char *>(img->data)[1] = 0x50; // 5
  XtDIB dib;
  ASSERT_TRUE(XtImageToDIB(img, &dib));
  // The pixels are 9, 5, 5, so 5 comes first with two uses. The low nibble of the second byte lies
  // past the width and is not counted; otherwise its 0 would be a third colour.
  ASSERT_EQ(dib.colour_count, 2);
  EXPECT_EQ(dib.colour_values[0], 5u);
  EXPECT_EQ(dib.colour_values[1], 9u);
  EXPECT_EQ(dib.bits[0], 0x10); // 9 -> 1, 5 -> 0, high nibble first
  EXPECT_EQ(dib.bits[1], 0x00);
  XtFreeDIB(&dib);
  XDestroyImage(img);
}

TEST(XtImageToDIB, TwentyFourBitRowsArePaddedAndReversed) {
  XImage *img = image_of(24, 1, 2, 3); // rows of 3 bytes in the image
  unsigned char *p = reinterpret_cast<unsigned char *>(img->data);
  const unsigned char px[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(p, px, 6);
  XtDIB dib;
  ASSERT_TRUE(XtImageToDIB(img, &dib));
  // DIB rows are rounded up to 4 bytes, so the 3 bytes of a pixel are followed by one zero. The
  // image's rows are 3 bytes apart, which means the copy must step through source and target by
  // different lengths.
  EXPECT_EQ(dib.row_bytes, 4u);
  const unsigned char want[8] = {4, 5, 6, 0, 1, 2, 3, 0};
  EXPECT_EQ(std::memcmp(dib.bits, want, 8), 0);
  XtFreeDIB(&dib);
  // MSB-first images come out in DIB (LSB-first) order.
  img->byte_order = MSBFirst;
  ASSERT_TRUE(XtImageToDIB(img, &dib));
  // Bytes are swapped within each 3-byte pixel, 4, 5, 6 becoming 6, 5, 4. The rows are still
  // bottom-up and the padding byte stays last.
  const unsigned char swapped[8] = {6, 5, 4, 0, 3, 2, 1, 0};
  EXPECT_EQ(std::memcmp(dib.bits, swapped, 8), 0);
  XtFreeDIB(&dib);
  XDestroyImage(img);
  // Depths a DIB cannot hold are refused.
  XImage *odd = image_of(12, 1, 1);
  // No XtFreeDIB follows, since a refused image hands over no bitmap.
  EXPECT_FALSE(XtImageToDIB(odd, &dib));
  XDestroyImage(odd);
}

} // namespace
