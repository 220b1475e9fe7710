// Graphics contexts applied to device contexts, the pen and brush caches,
// the palette-backed colormap of palette devices, colour allocation and
// queries. The GC record, its setters and the colour names are plain code
// (logic/xtgclogic.cpp, logic/xtcolor.cpp).
#include "xtintern.h"

#include <cstdlib>
#include <cstring>

// --- GCs ---------------------------------------------------------------------

GC XCreateGC(Display *display, Drawable, unsigned long mask, XGCValues *values) {
  // The block comes back uninitialised, so XtGCDefaults has to fill it before anything else reads
  // it: XChangeGC looks at the current fields, and XFreeGC frees font and dashes.
  GC gc = static_cast<GC>(std::malloc(sizeof(_XGC)));
  if (!gc)
    return nullptr;
  XtGCDefaults(gc, display);
  XChangeGC(display, gc, mask, values);
  // XChangeGC clears the last error on entry, so an error found here belongs to this creation and
  // not to an earlier call. A zero mask or no values leaves a GC with defaults only. On failure
  // XFreeGC also releases a font that was already set.
  if (XtGCLastError() != XtGCErrorNone) {
    XFreeGC(display, gc);
    return nullptr;
  }
  return gc;
}

// The GC owns its font structure and its dash list, and both go with it. The font is released on
// the GC's own display when it has one; the argument is only a fallback.
void XFreeGC(Display *display, GC gc) {
  if (!gc)
    return;
  if (gc->font)
    XFreeFont(gc->display ? gc->display : display, gc->font);
  std::free(gc->dashes);
  std::free(gc);
}

void XSetFont(Display *display, GC gc, Font font) {
  if (!XValidGC(display, gc))
    return;
  // Fonts are compared by fid, so setting the font already in use costs no release and query.
  // Otherwise the old structure is released first, and a failed query or a null font leaves the GC
  // with no font at all and the error set. XGCToDC then leaves the DC's font alone.
  if (!gc->font || gc->font->fid != font) {
    if (gc->font)
      XFreeFont(display, gc->font);
    gc->font = font ? XQueryFont(display, font) : nullptr;
    if (!gc->font)
      XtGCSetLastError(XtGCErrorFont);
  }
  XGCChanged(gc, GCFont);
}

// Applies the attributes one by one through their setters and stops at the first one that reports
// an error. Nothing is rolled back: if the tile fails, the function and colours set before it stay
// changed, while the font and everything after it are not touched.
void XChangeGC(Display *display, GC gc, unsigned long mask, XGCValues *values) {
  XtGCSetLastError(XtGCErrorNone);
  if (!XValidGC(display, gc))
    return;
  mask &= 0xFFFFFF;
  if (!mask || !values)
    return;
  // Each test below runs the setter and then asks for the last error through the comma operator.
  // The reset at the top is what makes this work, since an old error would stop the first
  // attribute.
  auto failed = [] { return XtGCLastError() != XtGCErrorNone; };
  if ((mask & GCFunction) && (XSetFunction(display, gc, values->function), failed()))
    return;
  if ((mask & GCPlaneMask) && (XSetPlaneMask(display, gc, values->plane_mask), failed()))
    return;
  if ((mask & GCForeground) && (XSetForeground(display, gc, values->foreground), failed()))
    return;
  if ((mask & GCBackground) && (XSetBackground(display, gc, values->background), failed()))
    return;
  if ((mask & GCFillStyle) && (XSetFillStyle(display, gc, values->fill_style), failed()))
    return;
  if ((mask & GCFillRule) && (XSetFillRule(display, gc, values->fill_rule), failed()))
    return;
  if ((mask & GCTile) && (XSetTile(display, gc, values->tile), failed()))
    return;
  if ((mask & GCStipple) && (XSetStipple(display, gc, values->stipple), failed()))
    return;
  if ((mask & GCFont) && (XSetFont(display, gc, values->font), failed()))
    return;
  if ((mask & GCSubwindowMode) && (XSetSubwindowMode(display, gc, values->subwindow_mode), failed()))
    return;
  if ((mask & GCGraphicsExposures) &&
      (XSetGraphicsExposures(display, gc, values->graphics_exposures), failed()))
    return;
  if ((mask & GCClipMask) && (XSetClipMask(display, gc, values->clip_mask), failed()))
    return;
  if ((mask & GCArcMode) && (XSetArcMode(display, gc, values->arc_mode), failed()))
    return;
  if (mask & (GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle)) {
    // The four line attributes are set by one call, so those not in the mask are passed with their
    // present values. A mask of GCLineStyle alone therefore keeps width, cap and join.
    XSetLineAttributes(display, gc,
                       static_cast<unsigned>((mask & GCLineWidth) ? values->line_width : gc->line_width),
                       (mask & GCLineStyle) ? values->line_style : gc->line_style,
                       (mask & GCCapStyle) ? values->cap_style : gc->cap_style,
                       (mask & GCJoinStyle) ? values->join_style : gc->join_style);
    if (failed())
      return;
    if (mask & GCLineWidth)
      XGCChanged(gc, GCLineWidth);
  }
  if (mask & (GCClipXOrigin | GCClipYOrigin)) {
    XSetClipOrigin(display, gc, (mask & GCClipXOrigin) ? values->clip_x_origin : gc->clip_x_origin,
                   (mask & GCClipYOrigin) ? values->clip_y_origin : gc->clip_y_origin);
    if (failed())
      return;
  }
  if (mask & (GCTileStipXOrigin | GCTileStipYOrigin)) {
    XSetTSOrigin(display, gc, (mask & GCTileStipXOrigin) ? values->ts_x_origin : gc->ts_x_origin,
                 (mask & GCTileStipYOrigin) ? values->ts_y_origin : gc->ts_y_origin);
    if (failed())
      return;
  }
  if (mask & (GCDashOffset | GCDashList)) {
    int offset = (mask & GCDashOffset) ? values->dash_offset : gc->dash_offset;
    // XGCValues carries a dash count here, not a list. The count is taken before XSetDashes and
    // written back after it, so a change of the offset alone keeps the old count whatever that
    // call does to it.
    uint8_t count = (mask & GCDashList) ? static_cast<uint8_t>(values->dashes) : gc->dash_count;
    XSetDashes(display, gc, offset, nullptr, 0);
    gc->dash_count = count;
  }
}

// Copies the fields directly instead of through the setters, so values are not checked again.
// Colours, font and dashes need more than an assignment because they depend on a display or are
// owned by the GC.
void XCopyGC(Display *display, GC source, unsigned long mask, GC destination) {
  if (!XValidGC(display, destination) || !source)
    return;
  mask &= GCAllBits;
  Display *from = source->display;
  if (mask & GCFunction) {
    // These three values travel together: XGCToDC uses line_rop for the raster operation, so
    // copying function alone would leave the destination drawing with its old one.
    destination->function = source->function;
    destination->blt_code = source->blt_code;
    destination->line_rop = source->line_rop;
  }
  if (mask & GCPlaneMask)
    destination->plane_mask = source->plane_mask;
  for (uint32_t bit : {static_cast<uint32_t>(GCForeground), static_cast<uint32_t>(GCBackground)}) {
    if (!(mask & bit))
      continue;
    Pixel pixel = bit == GCForeground ? source->foreground : source->background;
    // A pixel may be an index into its display's colormap and mean another colour elsewhere.
    // Between displays it is turned into RGB with the source's colormap and allocated again in the
    // destination's.
    if (from != display) {
      XColor c;
      std::memset(&c, 0, sizeof c);
      c.pixel = pixel;
      XQueryColor(from, from ? from->colormap : nullptr, &c);
      XAllocColor(display, display ? display->colormap : nullptr, &c);
      pixel = c.pixel;
    }
    (bit == GCForeground ? destination->foreground : destination->background) = pixel;
  }
  if (mask & GCLineWidth)
    destination->line_width = source->line_width;
  if (mask & GCLineStyle)
    destination->line_style = source->line_style;
  if (mask & GCCapStyle)
    destination->cap_style = source->cap_style;
  if (mask & GCJoinStyle)
    destination->join_style = source->join_style;
  if (mask & GCFillStyle)
    destination->fill_style = source->fill_style;
  if (mask & GCFillRule)
    destination->fill_rule = source->fill_rule;
  if (mask & GCTile)
    destination->tile = source->tile;
  if (mask & GCStipple)
    destination->stipple = source->stipple;
  if (mask & GCTileStipXOrigin)
    destination->ts_x_origin = source->ts_x_origin;
  if (mask & GCTileStipYOrigin)
    destination->ts_y_origin = source->ts_y_origin;
  // Each GC releases its font in XFreeGC, so the destination asks for its own through XQueryFont.
  // Copying the pointer would have one structure released by two GCs.
  if ((mask & GCFont) && destination->font != source->font) {
    if (destination->font)
      XFreeFont(display, destination->font);
    destination->font = source->font ? XQueryFont(display, source->font->fid) : nullptr;
  }
  if (mask & GCSubwindowMode)
    destination->subwindow_mode = source->subwindow_mode;
  if (mask & GCGraphicsExposures)
    destination->graphics_exposures = source->graphics_exposures;
  if (mask & GCClipXOrigin)
    destination->clip_x_origin = source->clip_x_origin;
  if (mask & GCClipYOrigin)
    destination->clip_y_origin = source->clip_y_origin;
  if (mask & GCClipMask)
    destination->clip_mask = source->clip_mask;
  if (mask & GCDashOffset)
    destination->dash_offset = source->dash_offset;
  if (mask & GCDashList) {
    char *copy = nullptr;
    // A count without a list, or a failed allocation, gives a destination with no list and a count
    // of 0, so the two never disagree after a copy. The new list is made before the old one is
    // freed, which also keeps copying a GC onto itself working.
    if (source->dashes && source->dash_count) {
      copy = static_cast<char *>(std::malloc(source->dash_count));
      if (copy)
        std::memcpy(copy, source->dashes, source->dash_count);
    }
    std::free(destination->dashes);
    destination->dashes = copy;
    destination->dash_count = copy ? source->dash_count : 0;
  }
  if (mask & GCArcMode)
    destination->arc_mode = source->arc_mode;
  XGCChanged(destination, static_cast<uint32_t>(mask));
}

// Returns 0 on success, also when values is null, and XtGCErrorDisplay for a GC that is not valid.
// Fields outside the mask are left as the caller had them.
int XGetGCValues(Display *display, GC gc, unsigned long mask, XGCValues *values) {
  if (!XValidGC(display, gc))
    return XtGCErrorDisplay;
  if (!values)
    return 0;
  if (mask & GCFunction)
    values->function = gc->function;
  if (mask & GCPlaneMask)
    values->plane_mask = gc->plane_mask;
  if (mask & GCForeground)
    values->foreground = gc->foreground;
  if (mask & GCBackground)
    values->background = gc->background;
  if (mask & GCLineWidth)
    values->line_width = gc->line_width;
  if (mask & GCLineStyle)
    values->line_style = gc->line_style;
  if (mask & GCCapStyle)
    values->cap_style = gc->cap_style;
  if (mask & GCJoinStyle)
    values->join_style = gc->join_style;
  if (mask & GCFillStyle)
    values->fill_style = gc->fill_style;
  if (mask & GCFillRule)
    values->fill_rule = gc->fill_rule;
  if (mask & GCArcMode)
    values->arc_mode = gc->arc_mode;
  if (mask & GCTile)
    values->tile = gc->tile;
  if (mask & GCStipple)
    values->stipple = gc->stipple;
  if (mask & GCTileStipXOrigin)
    values->ts_x_origin = gc->ts_x_origin;
  if (mask & GCTileStipYOrigin)
    values->ts_y_origin = gc->ts_y_origin;
  if (mask & GCFont)
    values->font = reinterpret_cast<Font>(gc->font);
  if (mask & GCSubwindowMode)
    values->subwindow_mode = gc->subwindow_mode;
  if (mask & GCGraphicsExposures)
    values->graphics_exposures = gc->graphics_exposures;
  if (mask & GCClipXOrigin)
    values->clip_x_origin = gc->clip_x_origin;
  if (mask & GCClipYOrigin)
    values->clip_y_origin = gc->clip_y_origin;
  if (mask & GCClipMask)
    values->clip_mask = gc->clip_mask;
  if (mask & GCDashOffset)
    values->dash_offset = gc->dash_offset;
  if (mask & GCDashList)
    values->dashes = static_cast<char>(gc->dash_count);
  return 0;
}

// --- Applying a GC -------------------------------------------------------------

HDC XGCToDC(Display *display, Drawable d, GC gc) {
  // The GC last recorded for this DC. It is compared below to tell whether the DC still holds the
  // state of an earlier call.
  GC recorded = nullptr;
  HDC dc = XGetDrawableDCAndGC(d, &recorded);
  if (!dc)
    return nullptr;
  if (!gc) {
    // The DC has already been obtained at this point, so it must be given back before failing.
    XReleaseDrawableDC(d, dc);
    return nullptr;
  }
  if (d->hwnd && d->previous_proc != DefWindowProcA)
    return dc; // a native control draws with its own state
  uint32_t bits = GCAllBits;
  // Work is saved only when the drawable, the DC record and the change count all point to the same
  // GC state. Any mismatch means that the DC may hold other settings, and all of them are applied.
  if (gc == d->last_gc && gc == recorded && gc->change_count == d->last_gc_count) {
    if (!gc->changed)
      return dc;
    bits = gc->changed;
  }
  if (!display)
    display = gc->display;
  // The pen depends on foreground and line style, the brush on foreground and fill style, so a
  // change to any of the three looks both up again. They belong to the display's caches: the
  // objects they replace are not kept here, and callers must not delete them.
  if (bits & (GCForeground | GCLineStyle | GCFillStyle)) {
    HPEN pen = XCachedPen(display, gc->foreground, gc->line_style);
    HBRUSH brush = XCachedBrush(display, gc->foreground, gc->fill_style);
    if (pen)
      SelectObject(dc, pen);
    if (brush)
      SelectObject(dc, brush);
    SetTextColor(dc, gc->foreground);
  }
  if (bits & GCBackground)
    SetBkColor(dc, gc->background);
  if ((bits & GCFont) && gc->font && gc->font->fid)
    SelectObject(dc, gc->font->fid);
  if (bits & GCFunction)
    SetROP2(dc, gc->line_rop);
  if (bits & GCFillRule)
    SetPolyFillMode(dc, gc->fill_rule == WindingRule ? WINDING : ALTERNATE);
  // gc->changed is shared by all drawables using this GC, so clearing it affects them too. They
  // depend on change_count differing from their own last_gc_count to notice a change that was
  // applied here first.
  d->last_gc = gc;
  d->last_gc_count = gc->change_count;
  gc->changed = 0;
  XSetDrawableDCGC(d, dc, gc);
  return dc;
}

// Looks the pen up by pixel and style and creates it on a miss. The width is 1 in every case and
// no part of the key, so a GC's line_width does not reach this pen. The cache owns the result;
// null means no display or a failed creation.
HPEN XCachedPen(Display *display, Pixel pixel, int style) {
  if (!display)
    return nullptr;
  void *found = XtCacheFind(display->pens, pixel, style);
  if (found)
    return static_cast<HPEN>(found);
  HPEN pen = CreatePen(style, 1, pixel);
  if (!pen)
    return nullptr;
  // A pen the cache did not take would have no owner, so it is deleted and the caller gets none.
  if (!XtCacheAdd(&display->pens, pixel, style, pen)) {
    DeleteObject(pen);
    return nullptr;
  }
  return pen;
}

// Works like XCachedPen, on the display's brush list. The hatch is fixed at 0, so pixel and style
// describe the brush completely and are enough as a key.
HBRUSH XCachedBrush(Display *display, Pixel pixel, int style) {
  if (!display)
    return nullptr;
  void *found = XtCacheFind(display->brushes, pixel, style);
  if (found)
    return static_cast<HBRUSH>(found);
  LOGBRUSH lb;
  lb.lbStyle = static_cast<UINT>(style);
  lb.lbColor = pixel;
  lb.lbHatch = 0;
  HBRUSH brush = CreateBrushIndirect(&lb);
  if (!brush)
    return nullptr;
  if (!XtCacheAdd(&display->brushes, pixel, style, brush)) {
    DeleteObject(brush);
    return nullptr;
  }
  return brush;
}

// Adapts DeleteObject to the callback that XtCacheClear takes for its untyped entries.
static void xt_delete_object(void *object) { DeleteObject(static_cast<HGDIOBJ>(object)); }

// Only display->dc is restored here. GDI does not delete a pen or brush that is selected in a DC,
// so other DCs set up by XGCToDC must be done with before this runs.
void XtFreePenBrushCaches(Display *display) {
  if (!display)
    return;
  // The context's own pen and brush go back first, so that none of the
  // cached ones is still selected when it is deleted.
  if (display->dc) {
    SelectObject(display->dc, display->previous_pen ? display->previous_pen : GetStockObject(BLACK_PEN));
    SelectObject(display->dc, display->previous_brush ? display->previous_brush : GetStockObject(WHITE_BRUSH));
  }
  XtCacheClear(&display->pens, xt_delete_object);
  XtCacheClear(&display->brushes, xt_delete_object);
}

// --- Colormaps and colours -----------------------------------------------------

int XtCreateColormap(Display *display) {
  // At most 8 bits of depth are used: depth 4 gives 16 entries, depth 8 or more gives 256.
  int depth = display->depth > 8 ? 8 : display->depth;
  int n = 1 << depth;
  // One zeroed block holds the record, then n pixel values, then the logical palette, so a single
  // free releases them all. With 256 entries the pixels take 1024 bytes. LOGPALETTE already
  // contains one entry, so the total has room for one to spare.
  size_t bytes = sizeof(_XColormap) + static_cast<size_t>(n) * sizeof(uint32_t) + sizeof(LOGPALETTE) +
                 static_cast<size_t>(n) * sizeof(PALETTEENTRY);
  unsigned char *block = static_cast<unsigned char *>(std::calloc(1, bytes));
  if (!block)
    return 0;
  Colormap map = reinterpret_cast<Colormap>(block);
  map->size = n;
  map->pixels = reinterpret_cast<uint32_t *>(block + sizeof(_XColormap));
  map->logical = reinterpret_cast<LOGPALETTE *>(block + sizeof(_XColormap) + static_cast<size_t>(n) * 4);
  map->logical->palVersion = 0x300;
  map->logical->palNumEntries = static_cast<WORD>(n);
  // Starting from the system's current entries makes the new palette match what is on the screen.
  // The pixels array mirrors the same colours as RGB values for the search in XAllocColor.
  GetSystemPaletteEntries(display->dc, 0, static_cast<UINT>(n), map->logical->palPalEntry);
  for (int i = 0; i < n; i++) {
    const PALETTEENTRY &e = map->logical->palPalEntry[i];
    map->pixels[i] = RGB(e.peRed, e.peGreen, e.peBlue);
  }
  // Colours of the solid stock pens are in use from the start.
  for (int stock : {BLACK_PEN, WHITE_PEN}) {
    LOGPEN lp;
    // The comparison masks off the top byte because XT_PIXEL_IN_USE is kept in the pixel value
    // itself; a marked entry must still match by colour. All entries with the pen's colour are
    // marked, duplicates included.
    if (GetObjectA(GetStockObject(stock), sizeof lp, &lp))
      for (int i = 0; i < n; i++)
        if ((map->pixels[i] & 0xFFFFFFu) == (lp.lopnColor & 0xFFFFFFu))
          map->pixels[i] |= XT_PIXEL_IN_USE;
  }
  map->palette = CreatePalette(map->logical);
  if (!map->palette) {
    std::free(block);
    return 0;
  }
  // The palette has to be selected before it can be realized. The display gets the colormap only
  // after everything has succeeded, so a failure leaves display->colormap as it was.
  SelectPalette(display->dc, map->palette, FALSE);
  RealizePalette(display->dc);
  display->colormap = map;
  return 1;
}

void XtFreeColormap(Display *display) {
  if (!display || !display->colormap)
    return;
  // The stock palette is selected first because a palette should not be deleted while a DC still
  // uses it. Clearing the pointer at the end makes a second call harmless.
  SelectPalette(display->dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
  DeleteObject(display->colormap->palette);
  std::free(display->colormap);
  display->colormap = nullptr;
}

// Collects the colours of solid pens into the array and count passed through data, skipping other
// styles. Returning 0 once the table is full ends the enumeration, so the array cannot overflow.
static int CALLBACK xt_pen_enum(void *object, LPARAM data) {
  const LOGPEN *lp = static_cast<const LOGPEN *>(object);
  auto *table = reinterpret_cast<std::pair<uint32_t *, int> *>(data);
  if (lp->lopnStyle == PS_SOLID && table->second < XT_PEN_TABLE_SIZE)
    table->first[table->second++] = lp->lopnColor & 0xFFFFFFu;
  return table->second < XT_PEN_TABLE_SIZE;
}

void XtFillPenTable(Display *display) {
  uint32_t colours[XT_PEN_TABLE_SIZE] = {0};
  std::pair<uint32_t *, int> table(colours, 0);
  EnumObjects(display->dc, OBJ_PEN, reinterpret_cast<GOBJENUMPROC>(xt_pen_enum), reinterpret_cast<LPARAM>(&table));
  XtSetPenTable(colours, table.second);
}

// Turns a 16-bit-per-channel colour into a pixel, using the high byte of each channel: red 0xFFFF,
// green 0x8000, blue 0 becomes RGB(255, 128, 0), or 0x0080FF. It returns 0 only when color is
// null; without a colormap or a usable entry, the pixel is that RGB value itself.
int XAllocColor(Display *display, Colormap colormap, XColor *color) {
  if (!color)
    return 0;
  uint32_t rgb = RGB(color->red >> 8, color->green >> 8, color->blue >> 8);
  if (!colormap) {
    color->pixel = rgb;
    return 1;
  }
  int assigned = 0;
  int index = XtColormapChoose(colormap->pixels, colormap->size, rgb, &assigned);
  if (index < 0) {
    color->pixel = rgb;
    return 1;
  }
  // A newly assigned entry is written in two places: the logical copy, which XtPixelRGB and
  // XQueryColors read, and the GDI palette, which drawing uses. Updating just one would make
  // queries and the screen disagree. Realizing the palette brings the change to the device.
  if (assigned) {
    PALETTEENTRY e = {static_cast<BYTE>(color->red >> 8), static_cast<BYTE>(color->green >> 8),
                      static_cast<BYTE>(color->blue >> 8), 0};
    colormap->logical->palPalEntry[index] = e;
    SetPaletteEntries(colormap->palette, static_cast<UINT>(index), 1, &e);
    if (display && display->dc)
      RealizePalette(display->dc);
  }
  color->pixel = XT_PALETTE_PIXEL + static_cast<uint32_t>(index);
  return 1;
}

// Resolves a pixel of either form to RGB. With the palette tag in its top byte, the low 16 bits
// are an index, so XT_PALETTE_PIXEL + 5 gives the colour of entry 5. Without a colormap, or with
// an index past its size, the low 24 bits are returned as they stand.
COLORREF XtPixelRGB(Display *display, Pixel pixel) {
  Colormap map = display ? display->colormap : nullptr;
  if (map && (pixel & 0xFF000000u) == XT_PALETTE_PIXEL) {
    uint32_t index = pixel & 0xFFFFu;
    if (index < static_cast<uint32_t>(map->size)) {
      const PALETTEENTRY &e = map->logical->palPalEntry[index];
      return RGB(e.peRed, e.peGreen, e.peBlue);
    }
  }
  return pixel & 0xFFFFFFu;
}

// Reads each pixel and fills in red, green and blue, leaving flags alone. It resolves pixels as
// XtPixelRGB does, but against the colormap passed in and not the display's own. A count of 0 or
// less does nothing.
void XQueryColors(Display *display, Colormap colormap, XColor *colors, int count) {
  if (!colors)
    return;
  for (int i = 0; i < count; i++) {
    COLORREF c = colors[i].pixel & 0xFFFFFFu;
    if (colormap && (colors[i].pixel & 0xFF000000u) == XT_PALETTE_PIXEL) {
      uint32_t index = colors[i].pixel & 0xFFFFu;
      if (index < static_cast<uint32_t>(colormap->size)) {
        const PALETTEENTRY &e = colormap->logical->palPalEntry[index];
        c = RGB(e.peRed, e.peGreen, e.peBlue);
      }
    }
    (void)display;
    // Multiplying by 256 puts the byte in the high half, so 0xFF becomes 0xFF00 and not 0xFFFF.
    // XAllocColor shifts right by 8 and gets the same byte back, which keeps the query and
    // allocation in XCopyGC exact.
    colors[i].red = static_cast<uint16_t>(GetRValue(c) * 256);
    colors[i].green = static_cast<uint16_t>(GetGValue(c) * 256);
    colors[i].blue = static_cast<uint16_t>(GetBValue(c) * 256);
  }
}

void XQueryColor(Display *display, Colormap colormap, XColor *color) { XQueryColors(display, colormap, color, 1); }

// Does nothing: entries assigned by XAllocColor stay assigned, so callers cannot count on getting
// room back in the colormap.
void XFreeColors(Display *, Colormap, Pixel *, int, uint32_t) {}

// Fills in the channels and flags only when the spec parses; on failure color is unchanged. The
// pixel is never set here, so XAllocColor must follow before the colour can be drawn with.
int XParseColor(Display *, Colormap, const char *spec, XColor *color) {
  if (!color)
    return 0;
  uint16_t r, g, b;
  if (!XParseColorSpec(spec, &r, &g, &b))
    return 0;
  color->red = r;
  color->green = g;
  color->blue = b;
  color->flags = DoRed | DoGreen | DoBlue;
  return 1;
}

// Parses and allocates in one step. Only a spec that does not parse gives 0, and *pixel then keeps
// its value; XAllocColor cannot fail here because it is handed a real XColor.
int XtAllocNamedPixel(Display *display, const char *spec, Pixel *pixel) {
  XColor c;
  std::memset(&c, 0, sizeof c);
  if (!XParseColor(display, display ? display->colormap : nullptr, spec, &c))
    return 0;
  XAllocColor(display, display ? display->colormap : nullptr, &c);
  if (pixel)
    *pixel = c.pixel;
  return 1;
}
