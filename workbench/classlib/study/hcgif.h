/* hcgif.h - turns an uncompressed Windows bitmap file into a GIF87a file.
 *
 * One converter serves one picture: convert() reads the bitmap into a
 * 24-bit buffer (readBitmap), reduces it to one byte per pixel with a
 * 256-entry palette and writes the GIF (writeGif, compress). The encoder's
 * tables live in the object, so converters may work side by side.
 *
 * Bitmap accepted (little-endian numbers):
 *   OFFSET SIZE MEANING
 *    0     2    "BM"
 *    2     4    file size (not examined)
 *    6     4    two reserved fields
 *   10     4    offset of the pixel data
 *   14     4    header size (taken as the 40-byte form)
 *   18     4    width, 1 to 65,535
 *   22     4    height, 1 to 65,535 (rows stored bottom up only)
 *   26     2    planes
 *   28     2    bits per pixel: 1, 4, 8, 15, 16 or 24
 *   30     4    compression, 0 only
 *   34    20    image size, resolutions, colours used, important colours
 *   54    4*n   palette of 1, 4 and 8-bit pictures (blue, green, red, pad);
 *               n = colours used, or 2^bits when 0; at most 256
 * Rows start on 4-byte boundaries. A picture whose rows the file cannot
 * hold is refused before anything is allocated for it.
 *
 * GIF written: "GIF87a", the logical screen (width, height, 0xE7, background
 * 0, aspect 0), all 256 palette entries, the image descriptor (0, 0, width,
 * height, 0x00), LZW minimum code size 8, data sub-blocks of at most 254
 * bytes, 0x00, 0x3B.
 *
 * Palette: entries the bitmap does not declare keep the grey ramp (entry i
 * is red i, green i, blue i). A palettised picture keeps its palette; a
 * pixel whose index lies beyond the declared colours keeps that index. A
 * 15, 16 or 24-bit picture gets its colours in order of first appearance
 * from the top-left pixel; with more than 256 colours it is turned grey
 * (truncated 0.299 R + 0.587 G + 0.114 B) over the grey ramp.
 *
 * Every failure is -1 and nothing else.
 */
#ifndef HCGIF_H
#define HCGIF_H

#include "rwcstring.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define HC_GIF_HASH_SIZE 5003
#define HC_GIF_MAX_CODES 4096
#define HC_GIF_BLOCK 254

class HCGifConverter {
public:
    HCGifConverter();
    virtual ~HCGifConverter();
    HCGifConverter(const HCGifConverter &) = delete;
    HCGifConverter &operator=(const HCGifConverter &) = delete;

    /* Reads the bitmap, then writes the GIF; 0, or -1. */
    long convert(const RWCString &bitmapPath, const RWCString &gifPath);
    /* 0 with the picture in the pixel buffer, or -1. */
    long readBitmap(const RWCString &bitmapPath);
    /* 0 when the GIF file was written, or -1. */
    long writeGif(const RWCString &gifPath);

    long getWidth() const { return width_; }
    long getHeight() const { return height_; }
    /* Blue, green, red per pixel, rows in the file's order. */
    const unsigned char *getPixels() const { return pixels_; }
    long getColourCount() const { return colourCount_; }
    int isPalettised() const { return palettised_ ? 1 : 0; }

protected:
    /* Every buffer the converter takes and gives back. */
    virtual unsigned char *allocate(size_t bytes);
    virtual void release(unsigned char *block);

    /* LZW-codes count indices into the open file (GIF's variable-length
     * codes, starting at initBits); 0, or -1 when a write failed. */
    long compress(int initBits, const unsigned char *indices, size_t count, FILE *out);

private:
    long hc_readHeaderAndPixels(FILE *in, long fileSize);
    /* Takes the pixels and the palette of a picture read whole; 0. */
    long hc_keep(unsigned char *pixels, long width, long height, bool palettised, uint32_t colours,
                 const uint16_t *red, const uint16_t *green, const uint16_t *blue);
    long hc_index(const unsigned char *rgb, unsigned char *indices);
    void hc_output(int code);
    void hc_flushBlock();

    unsigned char *pixels_ = nullptr;
    long width_ = 0;
    long height_ = 0;
    uint16_t red_[256];
    uint16_t blue_[256];
    uint16_t green_[256];
    long palettised_ = 0;
    long colourCount_ = 256;

    // Encoder state of one compress() call.
    int32_t hashKeys_[HC_GIF_HASH_SIZE];
    uint16_t hashCodes_[HC_GIF_HASH_SIZE];
    unsigned char block_[HC_GIF_BLOCK];
    int blockUsed_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    int codeBits_ = 0;
    int maxCode_ = 0;
    int initBits_ = 0;
    int freeCode_ = 0;
    int clearCode_ = 0;
    int endCode_ = 0;
    bool clearFlag_ = false;
    bool writeFailed_ = false;
    FILE *out_ = nullptr;
};

#endif
