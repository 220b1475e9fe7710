// Reading XPM pixmaps without a display, over Debian's libXpm (the adapter
// source is the only one that sees <X11/xpm.h>; its Xlib types clash with
// the toolkit's). It gives the size, one colour index per pixel, and per
// colour its colour string ("c", else "g", "g4", "m"), its symbolic name and
// whether it is transparent ("None"). Sizes are checked before libXpm
// allocates anything, and a buffer must hold the colour lines and pixel
// rows it announces (libXpm loses memory on one cut short in them).
#ifndef GUI_XTXPMREAD_H
#define GUI_XTXPMREAD_H

#include <cstddef>
#include <cstdint>

// Status values (the same numbers as libXpm's).
enum {
  XtXpmSuccess = 0,
  XtXpmColorError = 1,
  XtXpmOpenFailed = -1,
  XtXpmFileInvalid = -2,
  XtXpmNoMemory = -3,
  XtXpmColorFailed = -4
};

// Largest accepted image: pixels and colours.
#define XT_XPM_MAX_PIXELS (16u * 1024u * 1024u)
#define XT_XPM_MAX_COLORS 65536u
#define XT_XPM_MAX_FILE (64u * 1024u * 1024u)

struct XtXpmColor {
  char *symbol;  // symbolic name ("s"), or none
  char *value;   // colour string, or none
  int transparent; // value "None" (any case)
};

struct XtXpmData {
  unsigned width, height;
  unsigned ncolors;
  XtXpmColor *colors;
  unsigned *pixels; // width * height colour indices
};

// Each fills *out (zeroed first) and returns a status; on failure nothing
// stays allocated.
int XtXpmReadFile(const char *path, XtXpmData *out);
int XtXpmReadBuffer(const char *buffer, size_t length, XtXpmData *out);
int XtXpmReadData(char **data, XtXpmData *out);
void XtXpmFreeData(XtXpmData *data);

#endif
