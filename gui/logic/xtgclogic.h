// Graphics-context records and the parts of their handling that need no
// window: the GC record with its defaults, the value setters with their
// range checks and change bits, the process-wide last-error slot, the
// function-to-raster-code tables, and the newest-first caches of pens and
// brushes (keyed by pixel and style, holding opaque GDI handles). Applying
// a GC to a device context, fonts and colormaps are windowed code (xtgc.cpp).
#ifndef GUI_XTGCLOGIC_H
#define GUI_XTGCLOGIC_H

#include <cstdint>

struct _XDisplay;
struct _XDrawable;
struct XFontStruct;

// Functions (0..15).
enum {
  GXclear = 0,
  GXand = 1,
  GXandReverse = 2,
  GXcopy = 3,
  GXandInverted = 4,
  GXnoop = 5,
  GXxor = 6,
  GXor = 7,
  GXnor = 8,
  GXequiv = 9,
  GXinvert = 10,
  GXorReverse = 11,
  GXcopyInverted = 12,
  GXorInverted = 13,
  GXnand = 14,
  GXset = 15
};
enum { LineSolid = 0, LineOnOffDash = 1, LineDoubleDash = 2 };
enum { CapNotLast = 0, CapButt = 1, CapRound = 2, CapProjecting = 3 };
enum { JoinMiter = 0, JoinRound = 1, JoinBevel = 2 };
enum { FillSolid = 0, FillTiled = 1, FillStippled = 2, FillOpaqueStippled = 3 };
enum { EvenOddRule = 0, WindingRule = 1 };
enum { ArcChord = 0, ArcPieSlice = 1 };
enum { ClipByChildren = 0, IncludeInferiors = 1 };

// GC value bits.
enum : uint32_t {
  GCFunction = 0x1,
  GCPlaneMask = 0x2,
  GCForeground = 0x4,
  GCBackground = 0x8,
  GCLineWidth = 0x10,
  GCLineStyle = 0x20,
  GCCapStyle = 0x40,
  GCJoinStyle = 0x80,
  GCFillStyle = 0x100,
  GCFillRule = 0x200,
  GCTile = 0x400,
  GCStipple = 0x800,
  GCTileStipXOrigin = 0x1000,
  GCTileStipYOrigin = 0x2000,
  GCFont = 0x4000,
  GCSubwindowMode = 0x8000,
  GCGraphicsExposures = 0x10000,
  GCClipXOrigin = 0x20000,
  GCClipYOrigin = 0x40000,
  GCClipMask = 0x80000,
  GCDashOffset = 0x100000,
  GCDashList = 0x200000,
  GCArcMode = 0x400000,
  GCAllBits = 0x7FFFFF
};

// Last-error values.
enum { XtGCErrorNone = 0, XtGCErrorRange = 2, XtGCErrorFont = 11, XtGCErrorDisplay = 13 };

// Win32 raster codes, by value (the same numbers as wingdi.h).
enum : uint32_t {
  XT_BLACKNESS = 0x00000042,
  XT_SRCAND = 0x008800C6,
  XT_SRCERASE = 0x00440328,
  XT_SRCCOPY = 0x00CC0020,
  XT_SRCINVERT = 0x00660046,
  XT_SRCPAINT = 0x00EE0086,
  XT_NOTSRCERASE = 0x001100A6,
  XT_DSTINVERT = 0x00550009,
  XT_NOTSRCCOPY = 0x00330008,
  XT_MERGEPAINT = 0x00BB0226,
  XT_WHITENESS = 0x00FF0062
};
enum {
  XT_R2_BLACK = 1,
  XT_R2_NOTMERGEPEN = 2,
  XT_R2_MASKNOTPEN = 3,
  XT_R2_NOTCOPYPEN = 4,
  XT_R2_MASKPENNOT = 5,
  XT_R2_NOT = 6,
  XT_R2_XORPEN = 7,
  XT_R2_NOTMASKPEN = 8,
  XT_R2_MASKPEN = 9,
  XT_R2_NOTXORPEN = 10,
  XT_R2_NOP = 11,
  XT_R2_MERGENOTPEN = 12,
  XT_R2_COPYPEN = 13,
  XT_R2_MERGEPENNOT = 14,
  XT_R2_MERGEPEN = 15,
  XT_R2_WHITE = 16
};
// Block-transfer code and line raster operation of a function (0..15);
// out of range: those of copy.
uint32_t XtFunctionBltCode(int function);
int XtFunctionLineRop(int function);
// Result bit of function f for one source bit s and destination bit d
// (the X truth table: bit (s*2 + d) of a 4-bit code).
int XtFunctionApply(int function, int s, int d);

// The GC record. Field order is the record's layout; see XtGCDefaults.
struct _XGC {
  uint32_t change_count;
  uint32_t changed; // bits changed since last applied
  _XDisplay *display;
  int function;
  uint32_t foreground;
  uint32_t background;
  int fill_style;
  int clip_x_origin;
  int clip_y_origin;
  int arc_mode;
  int line_width;
  int line_style;
  int cap_style;
  int join_style;
  int ts_x_origin;
  int ts_y_origin;
  int dash_offset;
  char *dashes;
  uint8_t dash_count;
  XFontStruct *font;
  uint32_t plane_mask;
  int fill_rule;
  _XDrawable *tile;
  _XDrawable *stipple;
  int subwindow_mode;
  int graphics_exposures;
  _XDrawable *clip_mask;
  uint32_t blt_code;
  int line_rop;
};
typedef struct _XGC *GC;

// Fills a GC with the defaults of a new GC for a display.
void XtGCDefaults(GC gc, _XDisplay *display);

// The process-wide last-error slot.
int XtGCLastError(void);
void XtGCSetLastError(int error);

// 1 when the GC belongs to the display (clears the last error), else 0 and
// last error 13.
int XValidGC(_XDisplay *display, GC gc);
// Marks bits changed: ORed into the changed mask, change count + 1.
void XGCChanged(GC gc, uint32_t bits);

// Setters: a foreign GC sets last error 13, an out-of-range value 2; either
// leaves the GC unchanged.
void XSetFunction(_XDisplay *display, GC gc, int function);
void XSetPlaneMask(_XDisplay *display, GC gc, uint32_t plane_mask);
void XSetForeground(_XDisplay *display, GC gc, uint32_t pixel);
void XSetBackground(_XDisplay *display, GC gc, uint32_t pixel);
void XSetLineAttributes(_XDisplay *display, GC gc, unsigned width, int style, int cap, int join);
void XSetFillStyle(_XDisplay *display, GC gc, int style);
void XSetFillRule(_XDisplay *display, GC gc, int rule);
void XSetTile(_XDisplay *display, GC gc, _XDrawable *tile);
void XSetStipple(_XDisplay *display, GC gc, _XDrawable *stipple);
void XSetTSOrigin(_XDisplay *display, GC gc, int x, int y);
void XSetSubwindowMode(_XDisplay *display, GC gc, int mode);
void XSetGraphicsExposures(_XDisplay *display, GC gc, int exposures);
void XSetClipOrigin(_XDisplay *display, GC gc, int x, int y);
void XSetClipMask(_XDisplay *display, GC gc, _XDrawable *mask);
// The dash list is copied (count bytes); count is kept in 8 bits.
void XSetDashes(_XDisplay *display, GC gc, int offset, const char *list, int count);
void XSetArcMode(_XDisplay *display, GC gc, int mode);

// Cache of GDI pens or brushes of one display: newest first, one entry per
// (pixel, style).
struct XtCacheEntry {
  XtCacheEntry *next;
  uint32_t pixel;
  int style;
  void *object;
};
// The entry's object, or none.
void *XtCacheFind(const XtCacheEntry *head, uint32_t pixel, int style);
// Puts a new entry at the head; 0 when memory runs out.
int XtCacheAdd(XtCacheEntry **head, uint32_t pixel, int style, void *object);
// Frees every entry, handing each object to release (when given).
void XtCacheClear(XtCacheEntry **head, void (*release)(void *object));

#endif
