// Colours without a window: the XColor record, the table of named colours
// with the parsing of colour names and "#" hexadecimal specifications, and
// the process-wide 16-colour pen table with the nearest-colour search.
// Pixel allocation in colormaps is windowed code (xtgc.cpp).
#ifndef GUI_XTCOLOR_H
#define GUI_XTCOLOR_H

#include <cstddef>
#include <cstdint>

struct XColor {
  uint32_t pixel;
  uint16_t red, green, blue; // only the high byte counts
  char flags;
  char pad;
};
enum { DoRed = 1, DoGreen = 2, DoBlue = 4 };

struct XtNamedColor {
  const char *name; // lower case
  uint8_t red, green, blue;
};
// The named colours, sorted by name.
const XtNamedColor *XtNamedColors(size_t *count);
// Entry of a name (case-insensitive, by bisection), or none.
const XtNamedColor *XtFindNamedColor(const char *name);

// "#" with 3, 6 or 12 hexadecimal digits (one digit: x 4096, two: x 256,
// four: as is; a non-digit counts as 0), or a colour name (components x 256).
// 1 parsed, 0 not.
int XParseColorSpec(const char *spec, uint16_t *red, uint16_t *green, uint16_t *blue);

// The 16-colour pen table (process-wide; RGB values 0x00BBGGRR, unfilled
// entries black).
#define XT_PEN_TABLE_SIZE 16
void XtSetPenTable(const uint32_t *rgb, int count);
uint32_t XtPenTableEntry(int index);
// Index of the nearest entry (smallest squared distance, first of equals).
int XNearestPenColorRGB(int red, int green, int blue);
int XNearestPenColor(uint32_t rgb);

// Colormap entry choice of a palette device. table holds n entries, each
// the RGB of its palette entry with XT_COLORMAP_IN_USE when taken. An exact
// match is taken as it is; else the last free entry gets the colour
// (*assigned = 1: the palette entry must be changed); when every entry is
// taken, the nearest. Returns the index (-1 for an empty table).
#define XT_COLORMAP_IN_USE 0x01000000u
int XtColormapChoose(uint32_t *table, int n, uint32_t rgb, int *assigned);
// Index of the entry nearest to rgb (squared distance, first of equals).
int XtColormapNearest(const uint32_t *table, int n, uint32_t rgb);

// RGB value helpers (0x00BBGGRR).
inline uint32_t XtRGB(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}

#endif
