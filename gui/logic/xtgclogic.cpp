// GC records without a window: defaults, setters, last error, raster-code
// tables and the pen and brush caches.
#include "xtgclogic.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps the drawing state of a GC as plain values that the setters change after checking that the
// GC belongs to the given display. A call refused for ownership or range leaves its reason in the
// shared xt_last_error; an accepted one stores the value and passes change bits to XGCChanged,
// which gathers them in the record. A function number is also translated, through a table of these
// pairs, into a block-transfer code and a line code stored beside it. The cache functions stand
// apart: they manage linked lists whose head the caller holds.
struct XtFunctionCodes {
  uint32_t blt;
  int line;
};

// Indexed by function number.
constexpr XtFunctionCodes xt_function_codes[16] = {
    {XT_BLACKNESS, XT_R2_BLACK},        {XT_SRCAND, XT_R2_MASKPEN},
    {XT_SRCERASE, XT_R2_MASKPENNOT},    {XT_SRCCOPY, XT_R2_COPYPEN},
    {0x00220326u, XT_R2_MASKNOTPEN},    {0x00AA0029u, XT_R2_NOP},
    {XT_SRCINVERT, XT_R2_XORPEN},       {XT_SRCPAINT, XT_R2_MERGEPEN},
    {XT_NOTSRCERASE, XT_R2_NOTMERGEPEN}, {0x00990066u, XT_R2_NOTXORPEN},
    {XT_DSTINVERT, XT_R2_NOT},          {0x00DD0228u, XT_R2_MERGEPENNOT},
    {XT_NOTSRCCOPY, XT_R2_NOTCOPYPEN},  {XT_MERGEPAINT, XT_R2_MERGENOTPEN},
    {0x007700E6u, XT_R2_NOTMASKPEN},    {XT_WHITENESS, XT_R2_WHITE}};

// One slot for the whole process, without locking. A setter that succeeds does not reset it, so an
// old error stays until XValidGC succeeds or another value is stored.
int32_t xt_last_error;

// Checks ownership; 1 when the setter may go on.
bool xt_owned(_XDisplay *display, GC gc) {
  if (!gc || gc->display != display) {
    xt_last_error = XtGCErrorDisplay;
    return false;
  }
  return true;
}

// Setters call this behind xt_owned and ||, so for a foreign GC the range is not tested and the
// ownership error stands.
bool xt_in_range(int value, int low, int high) {
  if (value < low || value > high) {
    xt_last_error = XtGCErrorRange;
    return false;
  }
  return true;
}

} // namespace

// Rows are found by position, so the table must stay in the order of the GX numbers: GXxor, 6,
// reaches the seventh row, XT_SRCINVERT.
uint32_t XtFunctionBltCode(int function) {
  return xt_function_codes[function >= 0 && function < 16 ? function : GXcopy].blt;
}

int XtFunctionLineRop(int function) {
  return xt_function_codes[function >= 0 && function < 16 ? function : GXcopy].line;
}

// GXxor is 6, binary 0110: s=1, d=0 selects bit 1, which is set; s=1, d=1 selects bit 0, which is
// clear.
int XtFunctionApply(int function, int s, int d) {
  // X numbers its functions by their truth table: bit 3 is s=0,d=0 ... bit 0
  // is s=1,d=1 (clear 0000, and 0001, copy 0011, set 1111).
  int bit = 3 - ((s ? 2 : 0) + (d ? 1 : 0));
  return (function >> bit) & 1;
}

void XtGCDefaults(GC gc, _XDisplay *display) {
  // Overwrites the dashes pointer without freeing it, so this is for a record that owns no dash
  // list yet.
  std::memset(gc, 0, sizeof *gc);
  gc->display = display;
  gc->function = GXcopy;
  gc->foreground = 0;
  gc->background = 0xFFFFFF;
  gc->arc_mode = ArcPieSlice;
  gc->line_width = 1;
  gc->cap_style = CapButt;
  gc->plane_mask = 0xFFFFFFFFu;
  gc->graphics_exposures = 1;
  gc->blt_code = XtFunctionBltCode(GXcopy);
  gc->line_rop = XtFunctionLineRop(GXcopy);
}

int XtGCLastError(void) { return xt_last_error; }
void XtGCSetLastError(int error) { xt_last_error = error; }

int XValidGC(_XDisplay *display, GC gc) {
  if (!xt_owned(display, gc))
    return 0;
  xt_last_error = XtGCErrorNone;
  return 1;
}

// The count rises by one per call, not per bit, and also when a setter stores the value already
// there.
void XGCChanged(GC gc, uint32_t bits) {
  if (!gc)
    return;
  gc->changed |= bits;
  gc->change_count++;
}

void XSetFunction(_XDisplay *display, GC gc, int function) {
  if (!xt_owned(display, gc) || !xt_in_range(function, 0, 15))
    return;
  gc->function = function;
  // Both codes are derived here, so they match function only while it is changed through this
  // setter.
  gc->blt_code = XtFunctionBltCode(function);
  gc->line_rop = XtFunctionLineRop(function);
  XGCChanged(gc, GCFunction);
}

void XSetPlaneMask(_XDisplay *display, GC gc, uint32_t plane_mask) {
  if (!xt_owned(display, gc))
    return;
  gc->plane_mask = plane_mask;
  XGCChanged(gc, GCPlaneMask);
}

void XSetForeground(_XDisplay *display, GC gc, uint32_t pixel) {
  if (!xt_owned(display, gc))
    return;
  gc->foreground = pixel;
  XGCChanged(gc, GCForeground);
}

void XSetBackground(_XDisplay *display, GC gc, uint32_t pixel) {
  if (!xt_owned(display, gc))
    return;
  gc->background = pixel;
  XGCChanged(gc, GCBackground);
}

void XSetLineAttributes(_XDisplay *display, GC gc, unsigned width, int style, int cap, int join) {
  if (!xt_owned(display, gc))
    return;
  // The three values are tested before the first store, so one bad value leaves the whole set as
  // it was.
  if (!xt_in_range(style, 0, 2) || !xt_in_range(cap, 0, 3) || !xt_in_range(join, 0, 2))
    return;
  gc->line_width = static_cast<int>(width);
  gc->line_style = style;
  gc->cap_style = cap;
  gc->join_style = join;
  XGCChanged(gc, GCLineStyle | GCCapStyle | GCJoinStyle);
}

void XSetFillStyle(_XDisplay *display, GC gc, int style) {
  if (!xt_owned(display, gc) || !xt_in_range(style, 0, 3))
    return;
  gc->fill_style = style;
  XGCChanged(gc, GCFillStyle);
}

void XSetFillRule(_XDisplay *display, GC gc, int rule) {
  if (!xt_owned(display, gc) || !xt_in_range(rule, 0, 1))
    return;
  gc->fill_rule = rule;
  XGCChanged(gc, GCFillRule);
}

void XSetTile(_XDisplay *display, GC gc, _XDrawable *tile) {
  if (!xt_owned(display, gc))
    return;
  // Stores the pointer without copying the drawable, as XSetStipple and XSetClipMask do, so the
  // drawable must outlive its use by the GC.
  gc->tile = tile;
  XGCChanged(gc, GCTile);
}

void XSetStipple(_XDisplay *display, GC gc, _XDrawable *stipple) {
  if (!xt_owned(display, gc))
    return;
  gc->stipple = stipple;
  XGCChanged(gc, GCStipple);
}

void XSetTSOrigin(_XDisplay *display, GC gc, int x, int y) {
  if (!xt_owned(display, gc))
    return;
  gc->ts_x_origin = x;
  gc->ts_y_origin = y;
  XGCChanged(gc, GCTileStipXOrigin | GCTileStipYOrigin);
}

void XSetSubwindowMode(_XDisplay *display, GC gc, int mode) {
  if (!xt_owned(display, gc) || !xt_in_range(mode, 0, 1))
    return;
  gc->subwindow_mode = mode;
  XGCChanged(gc, GCSubwindowMode);
}

void XSetGraphicsExposures(_XDisplay *display, GC gc, int exposures) {
  if (!xt_owned(display, gc))
    return;
  gc->graphics_exposures = exposures;
  XGCChanged(gc, GCGraphicsExposures);
}

void XSetClipOrigin(_XDisplay *display, GC gc, int x, int y) {
  if (!xt_owned(display, gc))
    return;
  gc->clip_x_origin = x;
  gc->clip_y_origin = y;
  XGCChanged(gc, GCClipXOrigin | GCClipYOrigin);
}

void XSetClipMask(_XDisplay *display, GC gc, _XDrawable *mask) {
  if (!xt_owned(display, gc))
    return;
  gc->clip_mask = mask;
  XGCChanged(gc, GCClipMask);
}

void XSetDashes(_XDisplay *display, GC gc, int offset, const char *list, int count) {
  if (!xt_owned(display, gc))
    return;
  char *copy = nullptr;
  // Narrowed before the copy, so the allocation, the copied bytes and dash_count agree. A count of
  // zero or less, or a null list, removes the dashes.
  uint8_t n = static_cast<uint8_t>(count > 0 ? count : 0);
  if (list && n) {
    copy = static_cast<char *>(std::malloc(n));
    if (!copy)
      return;
    std::memcpy(copy, list, n);
  }
  // The old list goes only after the new copy exists: a failed malloc leaves the GC untouched, and
  // list may even point at the old dashes.
  std::free(gc->dashes);
  gc->dashes = copy;
  gc->dash_offset = offset;
  gc->dash_count = copy ? n : 0;
  XGCChanged(gc, GCDashOffset | GCDashList);
}

void XSetArcMode(_XDisplay *display, GC gc, int mode) {
  if (!xt_owned(display, gc) || !xt_in_range(mode, 0, 1))
    return;
  gc->arc_mode = mode;
  XGCChanged(gc, GCArcMode);
}

void *XtCacheFind(const XtCacheEntry *head, uint32_t pixel, int style) {
  for (const XtCacheEntry *e = head; e; e = e->next)
    if (e->pixel == pixel && e->style == style)
      return e->object;
  return nullptr;
}

// Does not look for an existing entry, so callers need XtCacheFind first; a second entry for the
// same key would hide the older one. On 0 the object was not stored and stays with the caller.
int XtCacheAdd(XtCacheEntry **head, uint32_t pixel, int style, void *object) {
  XtCacheEntry *e = static_cast<XtCacheEntry *>(std::malloc(sizeof(XtCacheEntry)));
  if (!e)
    return 0;
  e->next = *head;
  e->pixel = pixel;
  e->style = style;
  e->object = object;
  *head = e;
  return 1;
}

void XtCacheClear(XtCacheEntry **head, void (*release)(void *object)) {
  XtCacheEntry *e = *head;
  while (e) {
    // Read before the entry is freed, since e->next is gone afterwards.
    XtCacheEntry *next = e->next;
    if (release)
      release(e->object);
    std::free(e);
    e = next;
  }
  *head = nullptr;
}
