// The drawing layer over GDI: displays (a device context with its default
// font, visual, colormap and pen and brush caches), drawable records of
// windows and pixmaps, window creation and geometry, the cache of device
// contexts, the drawing primitives, images, icon pixmaps and cursors.
// Graphics contexts and colours are in xtgc.cpp, fonts and compound
// strings in xtfont.cpp.
#include "xtintern.h"
#include "wlglyph.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// All drawable records, newest first, and an index by window handle (the
// lookup of every message).
_XDrawable *xt_drawable_list;
std::unordered_map<HWND, Window> *xt_drawables;
int xt_open_displays;

// Device-context cache: one entry per drawable that has a context.
struct XtDCEntry {
  // Null between uses: a release clears this field but leaves the entry in the map, so finding an
  // entry does not mean there is a context.
  HDC dc;
  // Has to be cleared whenever dc changes, because a newly obtained context carries none of the
  // settings that were applied for this GC.
  GC gc;      // GC last applied through this context
  bool bound; // the context belongs to the drawable; never released
};
// Keyed by the address of the record, so an entry must be erased before its record is freed. Entry
// pointers survive later insertions, but not the erasure of that entry.
std::unordered_map<const _XDrawable *, XtDCEntry> *xt_dc_cache;

// The attribute block of a class "X" window, with what the toolkit adds.
struct XtWindowBlock {
  XSetWindowAttributes a; // first: the block's address is the attributes'
  bool own_brush;         // made without a display: deleted with the block
};

// Looks up without creating. Callers have to test both the returned pointer and its dc field.
XtDCEntry *xt_dc_entry(const _XDrawable *d) {
  if (!xt_dc_cache)
    return nullptr;
  auto it = xt_dc_cache->find(d);
  return it == xt_dc_cache->end() ? nullptr : &it->second;
}

// Without a palette the context is left as it is. A window without a parent selects its palette as
// a background palette (TRUE); child windows and pixmaps pass FALSE.
void xt_select_palette(Window d, HDC dc) {
  HPALETTE palette = XtColormapPalette(d->colormap);
  if (!palette)
    return;
  HWND parent = d->hwnd ? GetParent(d->hwnd) : nullptr;
  SelectPalette(dc, palette, d->hwnd && !parent ? TRUE : FALSE);
  RealizePalette(dc);
}

// The root record of a display has neither a window handle nor a bitmap, so it counts as neither a
// window nor a pixmap.
bool xt_is_pixmap(const _XDrawable *d) { return !d->hwnd && d->bitmap; }

} // namespace

// Reports and returns: the caller carries on after a failed condition.
void XtAssertReport(const char *condition, const char *file, int line) {
  XtFormatWarning(nullptr, "assertion failed: %s, file %s, line %d", condition, file, line);
}

HPALETTE XtColormapPalette(Colormap colormap) { return colormap ? colormap->palette : nullptr; }

// --- Displays -------------------------------------------------------------

char *XtDisplayNameOfDC(HDC dc, char *buffer) {
  // The caller's buffer must hold 24 bytes. The longest 64-bit value takes 20 digits, which with
  // the '#' and the terminator makes 22. xt_dc_of_name reads the same form back.
  std::snprintf(buffer, 24, "#%" PRIuPTR, reinterpret_cast<uintptr_t>(dc));
  return buffer;
}

// The handle of a "#<n>" name, or none.
static HDC xt_dc_of_name(const char *name) {
  const char *p = name + 1;
  // strtoull would accept leading blanks and a sign, so a name such as "#-1" has to be turned away
  // before the conversion.
  if (*p < '0' || *p > '9')
    return nullptr;
  char *end = nullptr;
  unsigned long long v = std::strtoull(p, &end, 10);
  // Refuses trailing characters, and values that a pointer of this build cannot hold.
  if (*end != '\0' || v > UINTPTR_MAX)
    return nullptr;
  return reinterpret_cast<HDC>(static_cast<uintptr_t>(v));
}

// A logical font of the measured metrics and face of the font selected in dc.
static HFONT xt_font_of_selected(HDC dc, LONG height, LONG width) {
  LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  TEXTMETRICA tm;
  if (!GetTextMetricsA(dc, &tm))
    return nullptr;
  GetTextFaceA(dc, sizeof lf.lfFaceName, lf.lfFaceName);
  // The height decides for both sizes: with height 0 both come from the metrics, otherwise both
  // arguments are used as given, and a width of 0 then leaves the choice to GDI.
  lf.lfHeight = height ? height : tm.tmHeight;
  lf.lfWidth = height ? width : tm.tmAveCharWidth;
  lf.lfWeight = tm.tmWeight;
  lf.lfItalic = tm.tmItalic;
  lf.lfUnderline = tm.tmUnderlined;
  lf.lfStrikeOut = tm.tmStruckOut;
  lf.lfCharSet = tm.tmCharSet;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  // The pitch bit of a text metric is set for a variable-pitch font.
  lf.lfPitchAndFamily = static_cast<BYTE>(((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? VARIABLE_PITCH
                                                                                      : FIXED_PITCH) |
                                          (tm.tmPitchAndFamily & 0xF0));
  return CreateFontIndirectA(&lf);
}

// The display's default font: on a raster display the platform's dialog
// font, on other devices the font the context holds.
static HFONT xt_default_font(Display *display, HDC dc) {
  if (GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY)
    return xt_font_of_selected(dc, 0, 0);
  LOGFONTA wanted;
  std::memset(&wanted, 0, sizeof wanted);
  int points = 8;
  if (display->platform.platform == 1 && display->platform.new_shell) {
    // Fills the whole description, height included, so the point-size step below normally does not
    // apply to this case.
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof wanted, &wanted);
  } else if (display->platform.platform == 2) {
    std::strcpy(wanted.lfFaceName, "MS Shell Dlg");
  } else {
    GetProfileStringA("desktop", "IconTitleFaceName", "MS Sans Serif", wanted.lfFaceName,
                      sizeof wanted.lfFaceName);
    points = static_cast<int>(GetProfileIntA("desktop", "IconTitleSize", 8));
  }
  if (!wanted.lfHeight) {
    // A negative height asks for character height without internal leading. 8 points at 96 pixels
    // per inch give 8 * 96 / 72 = 10.67, rounded to 11, so lfHeight is -11.
    wanted.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    wanted.lfCharSet = DEFAULT_CHARSET;
  }
  HFONT probe = CreateFontIndirectA(&wanted);
  if (!probe)
    return nullptr;
  HGDIOBJ old = SelectObject(dc, probe);
  HFONT font = xt_font_of_selected(dc, wanted.lfHeight, wanted.lfWidth);
  // The probe must be out of the context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(probe);
  return font;
}

// Also serves half-built displays: the record is zeroed when allocated, so whatever was not
// reached yet is null and is skipped. A borrowed context is left alone.
static void xt_free_display_record(Display *display) {
  if (display->own_dc && display->dc)
    DeleteDC(display->dc);
  std::free(display->name);
  std::free(display);
}

// Opens a display over an existing context when the name has the form "#<n>", otherwise over a new
// context created for the named device. Only the second kind is owned and deleted on close. A
// failure undoes the steps taken so far and returns null.
Display *XOpenDisplay(const char *name) {
  Display *display = static_cast<Display *>(std::calloc(1, sizeof(Display)));
  if (!display)
    return nullptr;
  display->platform = xt_platform;
  if (!name || !*name)
    name = "DISPLAY";
  if (name[0] == '#') {
    display->dc = xt_dc_of_name(name);
    // GetObjectType gives 0 for a value that is no GDI object, so a stale or made-up number ends
    // in a failed open.
    if (display->dc && !GetObjectType(display->dc))
      display->dc = nullptr;
  } else {
    display->dc = CreateDCA(name, nullptr, nullptr, nullptr);
    display->own_dc = display->dc != nullptr;
  }
  display->name = static_cast<char *>(std::malloc(std::strlen(name) + 1));
  if (!display->dc || !display->name) {
    xt_free_display_record(display);
    return nullptr;
  }
  std::strcpy(display->name, name);
  // Both factors are needed: a device with 4 planes of 1 bit has depth 4, just as one with 1 plane
  // of 4 bits.
  display->depth = GetDeviceCaps(display->dc, BITSPIXEL) * GetDeviceCaps(display->dc, PLANES);
  display->width = GetDeviceCaps(display->dc, HORZRES);
  display->height = GetDeviceCaps(display->dc, VERTRES);
  // A context that reports no usable size gets the size of the primary screen.
  if (display->width <= 0 || display->height <= 0) {
    display->width = GetSystemMetrics(SM_CXSCREEN);
    display->height = GetSystemMetrics(SM_CYSCREEN);
  }

  HFONT font = xt_default_font(display, display->dc);
  if (font)
    display->default_font = XtEnterDefaultFont(display, font);
  // When the font was not entered as the default font, it is still owned here and has to be
  // deleted.
  if (!display->default_font) {
    if (font)
      DeleteObject(font);
    xt_free_display_record(display);
    return nullptr;
  }
  // The font that was selected before is kept so that XCloseDisplay can give it back to a borrowed
  // context.
  display->previous_font = static_cast<HFONT>(SelectObject(display->dc, font));
  display->previous_pen = GetCurrentObject(display->dc, OBJ_PEN);
  display->previous_brush = GetCurrentObject(display->dc, OBJ_BRUSH);

  display->default_visual = &display->visual;
  // The root record is embedded in the display. It is in neither the drawable list nor the handle
  // index, and must not go to XFreeDrawable, which would pass its address to free.
  display->root = &display->root_record;
  display->root_record.display = display;
  display->root_record.previous_proc = DefWindowProcA;
  display->default_screen = 0;
  // Binds the context to the root record, so XReleaseDrawableDC leaves it in place and drawing on
  // the root reuses it.
  XSetDrawableDC(display->root, display->dc);

  // Displays without palette hardware keep a null colormap, which xt_select_palette takes as
  // nothing to do.
  if (GetDeviceCaps(display->dc, RASTERCAPS) & RC_PALETTE) {
    if (!XtCreateColormap(display)) {
      XtCloseDisplayFont(display);
      // Only drops the cache entry, as the root is neither pixmap nor window. The context itself
      // is deleted by xt_free_display_record if the display owns it.
      XFreeDrawableDC(display->root, display->dc);
      xt_free_display_record(display);
      return nullptr;
    }
    display->root_record.colormap = display->colormap;
  }
  if (display->depth == 4)
    XtFillPenTable(display);

  display->visual.ext_data = nullptr;
  display->visual.visualid = 3;
  display->visual.c_class = PseudoColor;
  display->visual.red_mask = 0xFF0000;
  display->visual.green_mask = 0xFF00;
  display->visual.blue_mask = 0xFF;
  display->visual.bits_per_rgb = display->depth;
  // Depth 8 gives 1 << 8 = 256 entries. From depth 31 on the shift would overflow an int, so the
  // count is capped at INT_MAX.
  display->visual.map_entries = display->depth >= 31 ? INT_MAX : 1 << display->depth;
  xt_open_displays++;
  return display;
}

// The order matters: cached pens and brushes, colormap and font are given up while the context
// still exists, then the cache entry goes, and the record with its context comes last.
void XCloseDisplay(Display *display) {
  if (!display)
    return;
  xt_open_displays--;
  XtFreePenBrushCaches(display);
  // The library handle is shared by all displays, so it is unregistered and unloaded only when the
  // last one closes.
  if (xt_open_displays == 0 && xt_platform.ctl3d) {
    if (xt_platform.Ctl3dUnregister)
      xt_platform.Ctl3dUnregister(xt_platform.instance);
    FreeLibrary(xt_platform.ctl3d);
    xt_platform.ctl3d = nullptr;
  }
  XtFreeColormap(display);
  // A display over another's context gives that context its own font back.
  SelectObject(display->dc, display->own_dc ? GetStockObject(SYSTEM_FONT) : display->previous_font);
  // Comes after the selection above, since a GDI font must not be deleted while it is selected
  // into a context.
  XtCloseDisplayFont(display);
  // The key is an address inside the display record, so the entry would dangle once the record is
  // freed.
  XtDCEntry *entry = xt_dc_entry(display->root);
  if (entry)
    xt_dc_cache->erase(display->root);
  xt_free_display_record(display);
}

int XtOpenDisplayCount(void) { return xt_open_displays; }
Visual *XDefaultVisual(Display *display, int) { return display ? display->default_visual : nullptr; }
int XDefaultScreen(Display *) { return 0; }
int XDefaultDepth(Display *display, int) { return display ? display->depth : 0; }
Colormap XDefaultColormap(Display *display, int) { return display ? display->colormap : nullptr; }
Window XDefaultRootWindow(Display *display) { return display ? display->root : nullptr; }
void XSync(Display *, int) {}
void XGrabServer(Display *) {}
void XUngrabServer(Display *) {}
// GDI may batch calls per thread; this makes it carry out those pending for the calling thread.
void XFlush(Display *) { GdiFlush(); }
// The argument is taken as milliseconds for a 1000 Hz tone, and a negative one becomes 0.
void XBell(Display *, int duration) { Beep(1000, static_cast<DWORD>(duration > 0 ? duration : 0)); }

// --- Drawable records -------------------------------------------------------

Window XNewDrawable(Display *display, HWND hwnd) {
  _XDrawable *d = static_cast<_XDrawable *>(std::calloc(1, sizeof(_XDrawable)));
  if (!d)
    return nullptr;
  if (hwnd) {
    if (!xt_drawables)
      xt_drawables = new std::unordered_map<HWND, Window>();
    (*xt_drawables)[hwnd] = d;
  }
  d->hwnd = hwnd;
  d->display = display;
  d->colormap = display ? display->colormap : nullptr;
  // The default for windows whose procedure is not replaced; XCreateWindow overwrites it when it
  // subclasses a control.
  d->previous_proc = DefWindowProcA;
  d->next = xt_drawable_list;
  if (xt_drawable_list)
    xt_drawable_list->prev = d;
  xt_drawable_list = d;
  return d;
}

void XFreeDrawable(Window d) {
  if (!d)
    return;
  // A record without a predecessor changes the list head only if it is the head.
  if (d->prev)
    d->prev->next = d->next;
  else if (xt_drawable_list == d)
    xt_drawable_list = d->next;
  if (d->next)
    d->next->prev = d->prev;
  if (d->hwnd && xt_drawables) {
    auto it = xt_drawables->find(d->hwnd);
    // The index may already hold a newer record for the same handle, as XNewDrawable overwrites
    // the slot; that one must stay.
    if (it != xt_drawables->end() && it->second == d)
      xt_drawables->erase(it);
  }
  XtDCEntry *entry = xt_dc_entry(d);
  if (entry && entry->dc) {
    // GDI does not delete a bitmap that is selected into a context, so the one the memory context
    // started with goes back in before DeleteObject below.
    if (xt_is_pixmap(d))
      SelectObject(entry->dc, d->previous_bitmap);
    SelectObject(entry->dc, GetStockObject(SYSTEM_FONT));
  }
  if (d->bitmap)
    DeleteObject(d->bitmap);
  // Must follow the bitmap's deletion but precede the free of the record. XFreeDrawableDC tells a
  // pixmap by its non-null bitmap field, so clearing that field above would leave the memory
  // context undeleted.
  if (entry)
    XFreeDrawableDC(d, entry->dc);
  std::free(d->class_name);
  std::free(d);
}

Window XDrawableOfHwnd(HWND hwnd) {
  if (!hwnd || !xt_drawables)
    return nullptr;
  auto it = xt_drawables->find(hwnd);
  return it == xt_drawables->end() ? nullptr : it->second;
}

Window XtDrawableOfWindow(HWND hwnd) { return XDrawableOfHwnd(hwnd); }

HWND XtWindowHandle(Window window) { return window ? window->hwnd : nullptr; }

// Other window classes use their user data for their own purposes, so reading it as a block is
// limited to class "X". The result may be null and points into the block, which belongs to the
// window.
XSetWindowAttributes *XtWindowAttributes(Window window) {
  if (!window || !window->hwnd || !window->is_x_class)
    return nullptr;
  return reinterpret_cast<XSetWindowAttributes *>(GetWindowLongPtrA(window->hwnd, GWLP_USERDATA));
}

HBRUSH XtDrawableBackgroundBrush(Window window) {
  XSetWindowAttributes *a = XtWindowAttributes(window);
  return a ? a->background_brush : nullptr;
}

// --- Windows ------------------------------------------------------------------

Window XCreateWindow(Display *display, Window parent, int x, int y, int width, int height, int, int,
                     unsigned, Visual *, unsigned long mask, XSetWindowAttributes *attributes) {
  XtWindowBlock *block = static_cast<XtWindowBlock *>(std::calloc(1, sizeof(XtWindowBlock)));
  if (!block)
    return nullptr;
  XSetWindowAttributes &a = block->a;
  // Whatever is not reset below, such as the cursor or the event mask, is inherited from the
  // parent.
  XSetWindowAttributes *pa = parent ? XtWindowAttributes(parent) : nullptr;
  if (pa)
    a = *pa;
  // The copied brush belongs to the parent's block or to the brush cache, so this window must not
  // hold on to it.
  a.background_brush = nullptr;
  if (parent) {
    a.style = WS_CHILD | WS_CLIPSIBLINGS;
    a.ex_style = 0;
  } else {
    a.style = WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
    a.ex_style = xt_platform.new_shell ? WS_EX_OVERLAPPEDWINDOW : 0;
  }
  a.class_name = "X";
  a.title = "X";
  a.menu = nullptr;
  a.font = display && display->default_font ? display->default_font->fid : nullptr;
  a.background_pixel = GetSysColor(COLOR_BTNFACE);
  if (display) {
    XColor c;
    std::memset(&c, 0, sizeof c);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Widens 8-bit components to the 16-bit range of XColor: 0xF0 becomes 0xF000.
    c.red = static_cast<uint16_t>(GetRValue(face) << 8);
    c.green = static_cast<uint16_t>(GetGValue(face) << 8);
    c.blue = static_cast<uint16_t>(GetBValue(face) << 8);
    // If the allocation fails, the plain system colour set above stays in use as the pixel.
    if (XAllocColor(display, display->colormap, &c))
      a.background_pixel = c.pixel;
  }
  if (attributes) {
    if (mask & CWBackPixmap)
      a.background_pixmap = attributes->background_pixmap;
    if (mask & CWBackPixel)
      a.background_pixel = attributes->background_pixel;
    if (mask & CWBorderPixmap)
      a.border_pixmap = attributes->border_pixmap;
    if (mask & CWBorderPixel)
      a.border_pixel = attributes->border_pixel;
    if (mask & CWBitGravity)
      a.bit_gravity = attributes->bit_gravity;
    if (mask & CWWinGravity)
      a.win_gravity = attributes->win_gravity;
    if (mask & CWBackingStore)
      a.backing_store = attributes->backing_store;
    if (mask & CWBackingPlanes)
      a.backing_planes = attributes->backing_planes;
    if (mask & CWBackingPixel)
      a.backing_pixel = attributes->backing_pixel;
    if (mask & CWOverrideRedirect)
      a.override_redirect = attributes->override_redirect;
    if (mask & CWColormap)
      a.colormap = attributes->colormap;
    if (mask & CWCursor)
      a.cursor = attributes->cursor;
    if ((mask & XtWAClassName) && attributes->class_name)
      a.class_name = attributes->class_name;
    if ((mask & XtWATitle) && attributes->title)
      a.title = attributes->title;
    // Replaces the default style as a whole; the child bit is put back below if there is a parent.
    if (mask & XtWAStyle)
      a.style = attributes->style;
    if (mask & XtWAExStyle)
      a.ex_style = attributes->ex_style;
    if (mask & XtWAControlId) // a child's control id, a top-level window's menu
      a.menu = parent ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(static_cast<uint16_t>(attributes->control_id)))
                      : attributes->menu;
    if (mask & XtWAFont)
      a.font = attributes->font;
  }
  // Taken from the final class name. It decides who owns the block and whether the window
  // procedure is replaced.
  const bool is_x = std::strcmp(a.class_name, "X") == 0;
  DWORD style = a.style & ~static_cast<DWORD>(WS_VISIBLE); // windows start hidden; mapping shows them
  if (parent)
    style |= WS_CHILD;
  if (width < 0)
    width = 0;
  if (height < 0)
    height = 0;
  // A top-level window is asked for by its client size and position.
  int ox = x == XT_POSITION_UNSET ? 0 : x, oy = y == XT_POSITION_UNSET ? 0 : y;
  int ow = width, oh = height;
  if (!parent) {
    // Turns the client rectangle into the outer one. If the frame is 8 pixels at each side, a
    // client x of 100 becomes an outer x of 92, and a width of 200 becomes 216.
    RECT r = {ox, oy, ox + width, oy + height};
    AdjustWindowRectEx(&r, style, a.menu != nullptr, a.ex_style);
    // The size was worked out from origin 0, so an unset coordinate can be replaced by the
    // system's choice only now. Child windows keep 0 for it.
    ox = x == XT_POSITION_UNSET ? static_cast<int>(CW_USEDEFAULT) : r.left;
    oy = y == XT_POSITION_UNSET ? static_cast<int>(CW_USEDEFAULT) : r.top;
    ow = r.right - r.left;
    oh = r.bottom - r.top;
  }
  HINSTANCE instance = xt_platform.instance ? xt_platform.instance : GetModuleHandleA(nullptr);
  HWND hwnd = CreateWindowExA(a.ex_style, a.class_name, a.title, style, ox, oy, ow, oh,
                              parent ? parent->hwnd : nullptr, a.menu, instance, nullptr);
  if (!hwnd) {
    std::free(block);
    return nullptr;
  }
  // Comes before XtWndProc is installed below, so a procedure set by this library ends up in
  // previous_proc.
  if (!is_x && xt_platform.ctl3d && xt_platform.Ctl3dSubclassCtl)
    xt_platform.Ctl3dSubclassCtl(hwnd);
  // The record exists only from here on: messages sent during CreateWindowExA find no drawable for
  // the handle.
  Window d = XNewDrawable(display, hwnd);
  char *class_copy = static_cast<char *>(std::malloc(std::strlen(a.class_name) + 1));
  if (!d || !class_copy) {
    // The record is freed before the window is destroyed, so WM_DESTROY no longer finds it in the
    // index.
    std::free(class_copy);
    if (d)
      XFreeDrawable(d);
    std::free(block);
    DestroyWindow(hwnd);
    return nullptr;
  }
  std::strcpy(class_copy, a.class_name);
  d->class_name = class_copy;
  d->style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  d->is_x_class = is_x;
  if (is_x) {
    // The block outlives this call, so it must point at the record's copy of the name and not at
    // the caller's string.
    a.class_name = d->class_name;
    a.title = nullptr; // the window keeps its own copy
    // A cached brush belongs to the display's cache. Only the brush made below is marked as owned
    // and deleted with the block.
    a.background_brush = display ? XCachedBrush(display, a.background_pixel, 0) : nullptr;
    if (!a.background_brush) {
      a.background_brush = CreateSolidBrush(a.background_pixel);
      block->own_brush = true;
    }
    // From here the window owns the block; XDestroyDrawableRec frees it.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(block));
    if (d->colormap || a.font) {
      // Prepares the palette and font in advance. This lasts where XReleaseDrawableDC keeps the
      // context for the window.
      HDC dc = XGetDrawableDC(d);
      if (dc) {
        xt_select_palette(d, dc);
        if (a.font)
          SelectObject(dc, a.font);
        XReleaseDrawableDC(d, dc);
      }
    }
  } else {
    // Puts XtWndProc in front of the control's procedure and keeps the old one in the record, so
    // that messages can be passed on to it.
    d->previous_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(XtWndProc)));
    if (a.font)
      SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(a.font), 0);
    // No control keeps the block, and a refers into it, so it is freed only after the font has
    // been sent.
    std::free(block);
  }
  return d;
}

Window XCreateSimpleWindow(Display *display, Window parent, int x, int y, int width, int height,
                           int border_width, Pixel border, Pixel background) {
  XSetWindowAttributes a;
  std::memset(&a, 0, sizeof a);
  a.border_pixel = border;
  a.background_pixel = background;
  // The mask names just the two pixels, so the zeroed rest of the structure does not override the
  // defaults.
  return XCreateWindow(display, parent, x, y, width, height, border_width, display ? display->depth : 0, 0,
                       nullptr, CWBackPixel | CWBorderPixel, &a);
}

void XDestroyWindow(Display *, Window window) {
  if (window && window->hwnd)
    DestroyWindow(window->hwnd); // WM_DESTROY frees the drawable record
}

// Finds the block through the window's user data, so it has to run while the window handle is
// still valid.
void XDestroyDrawableRec(Window window) {
  if (!window)
    return;
  XtWindowBlock *block = reinterpret_cast<XtWindowBlock *>(XtWindowAttributes(window));
  if (block) {
    if (block->own_brush && block->a.background_brush)
      DeleteObject(block->a.background_brush);
    std::free(block);
    // Later messages to the dying window then get null attributes and not a freed block.
    SetWindowLongPtrA(window->hwnd, GWLP_USERDATA, 0);
  }
  XtDCEntry *entry = xt_dc_entry(window);
  if (entry && entry->dc)
    SelectObject(entry->dc, GetStockObject(SYSTEM_FONT));
  XFreeDrawable(window);
}

// Handles the cursor only. Returns 1 if it was set, and 0 if the mask lacks CWCursor or an
// argument is missing.
int XChangeWindowAttributes(Display *, Window window, unsigned long mask, XSetWindowAttributes *attributes) {
  if (!(mask & CWCursor) || !window || !window->hwnd || !attributes)
    return 0;
  // The cursor is stored in the window class, so it applies to the other windows of that class as
  // well. The block below records it for this window.
  SetClassLongPtrA(window->hwnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(attributes->cursor));
  XSetWindowAttributes *a = XtWindowAttributes(window);
  if (a)
    a->cursor = attributes->cursor;
  return 1;
}

// Only class "X" windows have a place for the mask; for others the call has no effect.
void XSelectInput(Display *, Window window, uint32_t mask) {
  XSetWindowAttributes *a = XtWindowAttributes(window);
  if (a)
    a->event_mask = mask;
}

void XMapWindow(Display *, Window window) {
  if (!window || !window->hwnd)
    return;
  if (window->menu_flag)
    DrawMenuBar(window->hwnd);
  ShowWindow(window->hwnd, SW_SHOW);
}

void XUnmapWindow(Display *, Window window) {
  if (window && window->hwnd)
    ShowWindow(window->hwnd, SW_HIDE);
}

void XMoveWindow(Display *display, Window window, int x, int y) {
  XWindowChanges c;
  std::memset(&c, 0, sizeof c);
  c.x = x;
  c.y = y;
  XConfigureWindow(display, window, CWX | CWY, &c);
}

void XResizeWindow(Display *display, Window window, int width, int height) {
  XWindowChanges c;
  std::memset(&c, 0, sizeof c);
  c.width = width;
  c.height = height;
  XConfigureWindow(display, window, CWWidth | CWHeight, &c);
}

// Grows a client rectangle in place to the outer rectangle, using the window's current styles.
// menu_flag adds one line of menu bar.
void XWindowFrameRect(Window window, RECT *rect, int menu_flag) {
  if (!window || !window->hwnd || !rect)
    return;
  DWORD style = static_cast<DWORD>(GetWindowLongA(window->hwnd, GWL_STYLE));
  DWORD ex_style = static_cast<DWORD>(GetWindowLongA(window->hwnd, GWL_EXSTYLE));
  AdjustWindowRectEx(rect, style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_DLGFRAME), menu_flag, ex_style);
  // AdjustWindowRectEx leaves scroll bars out, so their size is added by hand.
  if (style & WS_VSCROLL)
    rect->right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL)
    rect->bottom += GetSystemMetrics(SM_CYHSCROLL);
}

// Children are placed by outer size in the parent's coordinates, top-level windows by client size
// and client origin on the screen. Bits other than position and size have no effect. Values not
// named in the mask keep their current state.
void XConfigureWindow(Display *, Window window, unsigned mask, XWindowChanges *changes) {
  if (!window || !window->hwnd || !changes)
    return;
  HWND hwnd = window->hwnd;
  RECT outer;
  if (!GetWindowRect(hwnd, &outer))
    return;
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  const bool child = (style & WS_CHILD) != 0;
  HWND parent = child ? GetParent(hwnd) : nullptr;
  if (style & WS_POPUP)
    XtAssertReport("(ww->style & WS_POPUP) == 0", "gui/xlib", __LINE__);
  RECT cur = outer; // current outer rectangle, in the coordinates the window is placed in
  // The rectangle is mapped as two points, from screen coordinates (null window) to the parent's
  // client area.
  if (parent)
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&cur), 2);
  int x = cur.left, y = cur.top;
  int width = cur.right - cur.left, height = cur.bottom - cur.top;
  if (mask & (CWWidth | CWHeight)) {
    if (child) {
      if (mask & CWWidth)
        width = changes->width;
      if (mask & CWHeight)
        height = changes->height;
    } else {
      RECT client;
      GetClientRect(hwnd, &client);
      // A dimension that is not asked for is taken from the present client area, so that it comes
      // out unchanged.
      int cw = (mask & CWWidth) ? changes->width : client.right;
      int ch = (mask & CWHeight) ? changes->height : client.bottom;
      RECT r = {0, 0, cw, ch};
      int has_menu = GetMenu(hwnd) != nullptr;
      XWindowFrameRect(window, &r, has_menu);
      width = r.right - r.left;
      height = r.bottom - r.top;
      if (has_menu) {
        // A menu bar that wraps takes more than one line: add what the
        // current window shows beyond the computed frame.
        RECT now = {0, 0, client.right, client.bottom};
        XWindowFrameRect(window, &now, has_menu);
        // With a client height of 400 and a computed frame of 58, the expected height is 458. If
        // the window really is 477 high, the 19 extra pixels are a second menu line and are added
        // to the new height.
        int extra = (outer.bottom - outer.top) - (now.bottom - now.top);
        if (extra > 0)
          height += extra;
      }
    }
  }
  if (mask & (CWX | CWY)) {
    if (child) {
      if (mask & CWX)
        x = changes->x;
      if (mask & CWY)
        y = changes->y;
    } else {
      // The distance from the outer corner to the client corner is the frame's share. With
      // outer.left 100 and origin.x 108 it is 8, so a requested client x of 50 places the window
      // at 42.
      POINT origin = {0, 0};
      ClientToScreen(hwnd, &origin);
      if (mask & CWX)
        x = changes->x - (origin.x - outer.left);
      if (mask & CWY)
        y = changes->y - (origin.y - outer.top);
    }
  }
  // Avoids the messages SetWindowPos would cause when nothing changes.
  if (x == cur.left && y == cur.top && width == cur.right - cur.left && height == cur.bottom - cur.top)
    return;
  SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Replaces only INT_MIN; ordinary negative positions, such as those left of the parent's edge,
// pass through.
static int xt_clear_min(int v) { return v == INT_MIN ? 0 : v; }

// Returns 1 for a pixmap or window and 0 for anything else, the root record included. The outputs
// are written in each case, with zeros where nothing is known, and a null output pointer is
// skipped.
int XGetGeometry(Display *display, Drawable d, Window *root, int *x, int *y, unsigned *width, unsigned *height,
                 unsigned *border, unsigned *depth) {
  int gx = 0, gy = 0, gw = 0, gh = 0, gb = 0;
  if (root)
    *root = display ? display->root : nullptr;
  if (depth)
    *depth = display ? static_cast<unsigned>(display->depth) : 0;
  int result = 0;
  if (d && !d->hwnd && d->bitmap) {
    BITMAP bm;
    if (GetObjectA(d->bitmap, sizeof bm, &bm)) {
      gw = bm.bmWidth;
      gh = bm.bmHeight;
      // A pixmap reports the depth of its own bitmap, replacing the display's depth stored above.
      if (depth)
        *depth = static_cast<unsigned>(bm.bmBitsPixel);
    }
    result = 1;
  } else if (d && d->hwnd) {
    HWND hwnd = d->hwnd;
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    RECT r = {0, 0, 0, 0};
    // Matches XConfigureWindow: the outer rectangle for a child, the client area in screen
    // coordinates for a top-level window.
    if (style & WS_CHILD) {
      GetWindowRect(hwnd, &r);
    } else {
      GetClientRect(hwnd, &r);
      POINT o = {0, 0};
      ClientToScreen(hwnd, &o);
      OffsetRect(&r, o.x, o.y);
    }
    // GetParent may also return the owner of a top-level window, whose coordinates do not apply,
    // hence the second test of the style.
    HWND parent = GetParent(hwnd);
    if (parent && (style & WS_CHILD))
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
    gx = r.left;
    gy = r.top;
    gw = r.right - r.left;
    gh = r.bottom - r.top;
    gb = GetSystemMetrics(SM_CXBORDER);
    result = 1;
  }
  if (x)
    *x = xt_clear_min(gx);
  if (y)
    *y = xt_clear_min(gy);
  if (width)
    *width = static_cast<unsigned>(xt_clear_min(gw));
  if (height)
    *height = static_cast<unsigned>(xt_clear_min(gh));
  if (border)
    *border = static_cast<unsigned>(xt_clear_min(gb));
  return result;
}

// --- Pixmaps, icons, cursors -------------------------------------------------

Pixmap XCreatePixmap(Display *display, Drawable drawable, unsigned width, unsigned height, unsigned) {
  if (!display)
    return nullptr;
  if (!drawable)
    drawable = display->root;
  HDC from = XGetDrawableDC(drawable);
  if (!from)
    return nullptr;
  HDC mem = CreateCompatibleDC(from);
  // Made from the source context, because a new memory context holds a 1 by 1 monochrome bitmap
  // and would yield a monochrome result. A zero size is raised to 1.
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(from, width ? static_cast<int>(width) : 1,
                                                height ? static_cast<int>(height) : 1)
                       : nullptr;
  XReleaseDrawableDC(drawable, from);
  Pixmap p = bitmap ? XNewDrawable(display, nullptr) : nullptr;
  if (!p) {
    if (bitmap)
      DeleteObject(bitmap);
    if (mem)
      DeleteDC(mem);
    return nullptr;
  }
  p->bitmap = bitmap;
  // The bitmap that was in the context is kept, since XFreeDrawable needs it to deselect this one.
  p->previous_bitmap = static_cast<HBITMAP>(SelectObject(mem, bitmap));
  // Binding is required: without a window handle XGetDrawableDC could not obtain another context.
  XSetDrawableDC(p, mem);
  xt_select_palette(p, mem);
  return p;
}

void XFreePixmap(Display *, Pixmap pixmap) { XFreeDrawable(pixmap); }

Pixmap XCreateIconPixmap(Display *display, Drawable drawable, int icon, Pixel background) {
  HICON handle;
  bool loaded = false;
  // Icons loaded with a null instance are shared system icons and are not destroyed. Those from
  // LoadImageA are private copies, which the loaded flag marks for DestroyIcon.
  if (icon >= 32513 && icon <= 32516) {
    handle = LoadIconA(nullptr, MAKEINTRESOURCEA(icon));
  } else {
    HINSTANCE instance = xt_platform.instance ? xt_platform.instance : GetModuleHandleA(nullptr);
    handle = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(icon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    loaded = true;
  }
  if (!handle)
    return nullptr;
  int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
  Pixmap p = XCreatePixmap(display, drawable, static_cast<unsigned>(w), static_cast<unsigned>(h), 0);
  if (p) {
    HDC dc = XGetDrawableDC(p);
    RECT r = {0, 0, w, h};
    // Painted first, so the background shows through the transparent parts of the icon.
    HBRUSH brush = XCachedBrush(display, background, 0);
    if (brush)
      FillRect(dc, &r, brush);
    DrawIcon(dc, 0, 0, handle);
    XReleaseDrawableDC(p, dc);
  }
  // Runs also when the pixmap could not be made, so the icon handle does not leak.
  if (loaded)
    DestroyIcon(handle);
  return p;
}

Pixmap XCreateBitmapFromData(Display *, Drawable, const char *, unsigned, unsigned) { return nullptr; }

// Shapes other than clock, watch and crosshair become the arrow. The result is a shared system
// cursor that callers do not destroy.
Cursor XCreateFontCursor(Display *, unsigned shape) {
  LPCSTR id = shape == XC_clock || shape == XC_watch ? reinterpret_cast<LPCSTR>(IDC_WAIT)
              : shape == XC_crosshair                ? reinterpret_cast<LPCSTR>(IDC_CROSS)
                                                     : reinterpret_cast<LPCSTR>(IDC_ARROW);
  return LoadCursorA(nullptr, id);
}

// --- Device-context cache ----------------------------------------------------

HDC XGetDrawableDC(Drawable d) {
  if (!d)
    return nullptr;
  XtDCEntry *entry = xt_dc_entry(d);
  if (entry && entry->dc)
    return entry->dc;
  // Pixmaps and root records have only the context bound to them; there is no window to get
  // another from.
  if (!d->hwnd)
    return nullptr;
  HDC dc = GetDC(d->hwnd);
  if (!dc)
    return nullptr;
  if (!entry) {
    if (!xt_dc_cache)
      xt_dc_cache = new std::unordered_map<const _XDrawable *, XtDCEntry>();
    entry = &(*xt_dc_cache)[d];
    entry->bound = false;
  }
  entry->dc = dc;
  // A fresh context has no GC applied yet, so the next drawing call must not take it for prepared.
  entry->gc = nullptr;
  xt_select_palette(d, dc);
  return dc;
}

// Also tells which GC was last applied to the context, so that a caller can see whether its
// settings are already there.
HDC XGetDrawableDCAndGC(Drawable d, GC *gc) {
  HDC dc = XGetDrawableDC(d);
  XtDCEntry *entry = dc ? xt_dc_entry(d) : nullptr;
  if (gc)
    *gc = entry ? entry->gc : nullptr;
  return dc;
}

void XReleaseDrawableDC(Drawable d, HDC dc) {
  if (!d || !dc)
    return;
  XtDCEntry *entry = xt_dc_entry(d);
  // A context that is not the cached one is ignored, which makes a second release harmless.
  if (!entry || entry->dc != dc)
    return;
  // These contexts stay in the cache with their selected objects: bound ones, those of pixmaps,
  // and on platform 2 those of class "X" windows.
  if (entry->bound || !d->hwnd || (xt_platform.platform == 2 && d->is_x_class))
    return;
  ReleaseDC(d->hwnd, dc);
  entry->dc = nullptr;
  entry->gc = nullptr;
}

void XFreeDrawableDC(Drawable d, HDC dc) {
  if (!d || !xt_dc_cache)
    return;
  auto it = xt_dc_cache->find(d);
  if (it == xt_dc_cache->end())
    return;
  // Read before the erase, which invalidates the iterator.
  bool bound = it->second.bound;
  xt_dc_cache->erase(it);
  if (!dc)
    return;
  // A pixmap's context was created here and is deleted; an unbound window context goes back to the
  // system. The root's context matches neither case and is left to the display.
  if (xt_is_pixmap(d))
    DeleteDC(dc);
  else if (d->hwnd && !bound)
    ReleaseDC(d->hwnd, dc);
}

// Records a context supplied by the caller and marks it as bound. A null context leaves an empty,
// unbound entry. A context held before is overwritten without being released.
void XSetDrawableDC(Drawable d, HDC dc) {
  if (!d)
    return;
  if (!xt_dc_cache)
    xt_dc_cache = new std::unordered_map<const _XDrawable *, XtDCEntry>();
  XtDCEntry &entry = (*xt_dc_cache)[d];
  entry.dc = dc;
  entry.gc = nullptr;
  entry.bound = dc != nullptr;
}

void XSetDrawableDCGC(Drawable d, HDC dc, GC gc) {
  XtDCEntry *entry = d ? xt_dc_entry(d) : nullptr;
  // The GC is noted only if dc is still the cached context; otherwise the note would describe the
  // wrong one.
  if (entry && entry->dc == dc)
    entry->gc = gc;
}

// --- Drawing ------------------------------------------------------------------

void XClearArea(Display *display, Window window, int x, int y, unsigned width, unsigned height,
                int exposures) {
  if (!window || !window->hwnd)
    return;
  // A zero width or height means up to the far edge; 32767 stands in for it and clipping does the
  // rest. With x 10 and width 0 the rectangle spans 10 to 32767.
  RECT r = {x, y, width ? x + static_cast<int>(width) : 32767, height ? y + static_cast<int>(height) : 32767};
  // Only marks the area for repainting, without erasing it; nothing is filled in this call.
  if (exposures == 1) {
    InvalidateRect(window->hwnd, &r, FALSE);
    return;
  }
  HBRUSH brush = XtDrawableBackgroundBrush(window);
  // Controls have no attribute block, so the brush comes from the background of their widget.
  if (!brush && window->widget && display)
    brush = XCachedBrush(display, window->widget->background, 0);
  if (!brush)
    return;
  HDC dc = XGetDrawableDC(window);
  if (!dc)
    return;
  FillRect(dc, &r, brush);
  XReleaseDrawableDC(window, dc);
}

void XClearWindow(Display *display, Window window) { XClearArea(display, window, 0, 0, 0, 0, 0); }

void XCopyArea(Display *display, Drawable source, Drawable destination, GC gc, int src_x, int src_y,
               unsigned width, unsigned height, int dest_x, int dest_y) {
  if (!source || !destination || !gc)
    return;
  // The source is fetched without a GC, as blitting only reads from it.
  HDC src = XGetDrawableDC(source);
  if (!src)
    return;
  HDC dst = XGCToDC(display, destination, gc);
  if (dst) {
    BitBlt(dst, dest_x, dest_y, static_cast<int>(width), static_cast<int>(height), src, src_x, src_y,
           gc->blt_code);
    XReleaseDrawableDC(destination, dst);
  }
  // When both drawables are the same they share one context, which the release above has dealt
  // with. It is released here only if the destination was not obtained.
  if (source != destination || !dst)
    XReleaseDrawableDC(source, src);
}

void XDrawLine(Display *display, Drawable d, GC gc, int x1, int y1, int x2, int y2) {
  HDC dc = XGCToDC(display, d, gc);
  if (!dc)
    return;
  // The segment to (x2, y2) leaves its end pixel out; the one-pixel
  // segment after it draws that pixel, once, in the same call.
  POINT p[3] = {{x1, y1}, {x2, y2}, {x2 + 1, y2}};
  Polyline(dc, p, 3);
  XReleaseDrawableDC(d, dc);
}

void XDrawRectangle(Display *display, Drawable d, GC gc, int x, int y, unsigned width, unsigned height) {
  HDC dc = XGCToDC(display, d, gc);
  if (!dc)
    return;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (w == 0 || h == 0) {
    // A rectangle without inside is the line along it.
    POINT p[3] = {{x, y}, {x + w, y + h}, {x + w + 1, y + h}};
    Polyline(dc, p, 3);
  } else {
    // The null brush leaves the inside untouched, so only the pen's outline is drawn.
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Rectangle leaves out its right and bottom edges. With x 10 and width 5 the right side passed
    // is 16, and a one-pixel outline covers columns 10 to 15.
    Rectangle(dc, x, y, x + w + 1, y + h + 1);
    SelectObject(dc, old);
  }
  XReleaseDrawableDC(d, dc);
}

void XFillRectangle(Display *display, Drawable d, GC gc, int x, int y, unsigned width, unsigned height) {
  if (!width || !height)
    return;
  HDC dc = XGCToDC(display, d, gc);
  if (!dc)
    return;
  // Without a pen GDI fills up to one pixel short of the right and bottom
  // sides: (x, y) to (x + width, y + height) exclusive, also for the
  // one-pixel rectangles that an outlined call leaves empty.
  HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_PEN));
  // With x 10 and width 3 the right side passed is 14, and columns 10 to 12 are filled.
  Rectangle(dc, x, y, x + static_cast<int>(width) + 1, y + static_cast<int>(height) + 1);
  SelectObject(dc, old);
  XReleaseDrawableDC(d, dc);
}

static void xt_arc(Display *display, Drawable d, GC gc, int x, int y, unsigned width, unsigned height,
                   int angle1, int angle2, bool fill) {
  HDC dc = XGCToDC(display, d, gc);
  if (!dc)
    return;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const int cx = x + w / 2, cy = y + h / 2;
  // Angles are in 1/64 degree, and 180 degrees are 11520 units. 5760 units give pi / 2. The second
  // angle is relative to the first.
  const double a1 = angle1 * M_PI / 11520.0;
  const double a2 = a1 + angle2 * M_PI / 11520.0;
  const int sx = static_cast<int>(cx + (w / 2) * std::cos(a1));
  // Screen y grows downwards, so the sine is subtracted. For a 100 by 100 box at (0, 0) with
  // angles 0 and 5760, the start is (100, 50) and the end (50, 0). GDI uses these points only as
  // directions from the centre.
  const int sy = static_cast<int>(cy - (h / 2) * std::sin(a1));
  const int ex = static_cast<int>(cx + (w / 2) * std::cos(a2));
  const int ey = static_cast<int>(cy - (h / 2) * std::sin(a2));
  if (fill) {
    Pie(dc, x, y, x + w - 1, y + h - 1, sx, sy, ex, ey);
  } else {
    MoveToEx(dc, sx, sy, nullptr);
    Arc(dc, x, y, x + w - 1, y + h - 1, sx, sy, ex, ey);
  }
  XReleaseDrawableDC(d, dc);
}

void XDrawArc(Display *display, Drawable d, GC gc, int x, int y, unsigned width, unsigned height, int angle1,
              int angle2) {
  xt_arc(display, d, gc, x, y, width, height, angle1, angle2, false);
}

void XFillArc(Display *display, Drawable d, GC gc, int x, int y, unsigned width, unsigned height, int angle1,
              int angle2) {
  xt_arc(display, d, gc, x, y, width, height, angle1, angle2, true);
}

// Polygons take any number of points: a small stack area, else the heap.
namespace {
constexpr int xt_enough_points = 256;
// The pointer from get is valid as long as the area lives and get is not called again, so the area
// must stay in scope until the GDI call is done.
struct XtPointArea {
  POINT few[xt_enough_points];
  std::vector<POINT> large;
  POINT *get(size_t n) {
    if (n <= xt_enough_points)
      return few;
    large.resize(n);
    return large.data();
  }
};
void xt_copy_points(POINT *out, const XPoint *in, int n, int mode) {
  int x = 0, y = 0;
  for (int i = 0; i < n; i++) {
    // In this mode each point is an offset from the one before, and the first is absolute:
    // (10,10), (5,0), (0,5) become (10,10), (15,10), (15,15).
    if (mode == CoordModePrevious && i > 0) {
      x += in[i].x;
      y += in[i].y;
    } else {
      x = in[i].x;
      y = in[i].y;
    }
    out[i].x = x;
    out[i].y = y;
  }
}
} // namespace

// The shape argument is ignored. The outline need not be closed by the caller, as Polygon joins
// the last point to the first.
void XFillPolygon(Display *display, Drawable d, GC gc, XPoint *points, int count, int, int mode) {
  if (count <= 0 || !points)
    return;
  HDC dc = XGCToDC(display, d, gc);
  if (!dc)
    return;
  XtPointArea area;
  POINT *p = area.get(static_cast<size_t>(count));
  xt_copy_points(p, points, count, mode);
  Polygon(dc, p, count);
  XReleaseDrawableDC(d, dc);
}

void XFillPolygons(Display *display, Drawable d, GC gc, XPoint *points, int *counts, int polygons, int shape,
                   int mode) {
  if (polygons <= 0 || !points || !counts)
    return;
  if (polygons == 1) {
    XFillPolygon(display, d, gc, points, counts[0], shape, mode);
    return;
  }
  size_t total = 0;
  std::vector<INT> sizes;
  for (int i = 0; i < polygons; i++) {
    // Empty polygons are skipped here and in the copy loop alike, so sizes and points stay in
    // step.
    if (counts[i] <= 0)
      continue;
    total += static_cast<size_t>(counts[i]);
    sizes.push_back(counts[i]);
  }
  if (sizes.empty())
    return;
  HDC dc = XGCToDC(display, d, gc);
  if (!dc)
    return;
  XtPointArea area;
  POINT *p = area.get(total);
  size_t at = 0, from = 0;
  for (int i = 0; i < polygons; i++) {
    if (counts[i] <= 0)
      continue;
    // A separate call for each polygon, so with relative coordinates the first point of each is
    // absolute again.
    xt_copy_points(p + at, points + from, counts[i], mode);
    at += static_cast<size_t>(counts[i]);
    from += static_cast<size_t>(counts[i]);
  }
  PolyPolygon(dc, p, sizes.data(), static_cast<int>(sizes.size()));
  XReleaseDrawableDC(d, dc);
}

static void xt_string(Display *display, Drawable d, GC gc, int x, int y, const char *text, int length,
                      int mode) {
  if (!gc || !gc->font || !text || length <= 0)
    return;
  HDC dc = XGCToDC(display, d, gc);
  if (!dc)
    return;
  // Kept so that the mode can be restored, since the context may stay in the cache for later
  // drawing.
  int old = SetBkMode(dc, mode);
  // The code page is read from the context, so this must follow XGCToDC, which prepares it for the
  // GC.
  const std::u16string wide = XtWideText(text, length, XtCodePageOfDC(dc));
  {
    // Held in its own scope so that it is destroyed while the context is still in hand, before the
    // mode is restored and the context released.
    XtGlyphFont glyphs(dc, wide);
    // The caller's y is the baseline, while the text is placed by its top: y 20 with an ascent of
    // 12 gives 8.
    wl_text_out(dc, x, y - gc->font->ascent, 0, nullptr, wide);
  }
  SetBkMode(dc, old);
  XtTellDrawnText(d ? d->hwnd : nullptr, dc, wide, XTextWidth(gc->font, text, length));
  XReleaseDrawableDC(d, dc);
}

void XDrawString(Display *display, Drawable d, GC gc, int x, int y, const char *text, int length) {
  xt_string(display, d, gc, x, y, text, length, TRANSPARENT);
}

// The opaque mode makes GDI fill the background of the text with the context's background colour.
void XDrawImageString(Display *display, Drawable d, GC gc, int x, int y, const char *text, int length) {
  xt_string(display, d, gc, x, y, text, length, OPAQUE);
}

void XmbDrawString(Display *, Drawable, XFontSet, GC, int, int, const char *, int) {}

// --- Images -------------------------------------------------------------------

namespace {
// A BITMAPINFO with room for a full 256-entry table. The table holds either colours or 16-bit
// palette indices, according to the usage passed to GDI.
struct XtDIBInfo {
  BITMAPINFOHEADER header;
  union {
    RGBQUAD rgb[256];
    WORD index[256];
  };
};
} // namespace

// Describes the image as a DIB, either in place or through a converted copy, and sends it to the
// device in one call. An image without data or with a size below 1 is ignored.
void XPutImage(Display *display, Drawable d, GC gc, XImage *image, int src_x, int src_y, int dest_x, int dest_y,
               unsigned width, unsigned height) {
  if (!image || !image->data || image->width <= 0 || image->height <= 0)
    return;
  const int depth = image->bits_per_pixel;
  XtDIBInfo info;
  std::memset(&info.header, 0, sizeof info.header);
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = image->width;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(depth);
  info.header.biCompression = BI_RGB;
  // DIB rows are padded to 4 bytes. Five pixels of 24 bits are 120 bits; (120 + 31) / 32 = 4 words
  // make 16 bytes.
  const size_t row_bytes = ((static_cast<size_t>(image->width) * static_cast<size_t>(depth) + 31) / 32) * 4;
  info.header.biSizeImage = static_cast<DWORD>(row_bytes * static_cast<size_t>(image->height));
  UINT usage = DIB_RGB_COLORS;
  const void *bits;
  XtDIB dib;
  // Zeroed so that the XtFreeDIB call at the end also fits the path that converts nothing.
  std::memset(&dib, 0, sizeof dib);
  // An LSB-first 24- or 32-bit image already laid out as DIB rows is used
  // in place, as a top-down DIB; every other image is converted.
  if ((depth == 24 || depth == 32) && image->byte_order == LSBFirst && image->xoffset == 0 &&
      static_cast<size_t>(image->bytes_per_line) == row_bytes) {
    // A negative height marks the rows as stored from top to bottom.
    info.header.biHeight = -image->height;
    bits = image->data;
  } else {
    if (!XtImageToDIB(image, &dib))
      return; // no memory: nothing is drawn
    info.header.biHeight = image->height;
    bits = dib.bits;
    if (depth == 4 || depth == 8) {
      info.header.biClrUsed = static_cast<DWORD>(dib.colour_count);
      const bool palette = display && display->colormap;
      for (int i = 0; i < dib.colour_count; i++) {
        uint32_t v = dib.colour_values[i];
        // On a palette display an 8-bit pixel value is itself an index into the selected palette,
        // so no colour is looked up. Other cases store the actual colour.
        if (palette && depth == 8) {
          info.index[i] = static_cast<WORD>(v);
        } else {
          COLORREF c = depth == 4 ? XtPenTableEntry(static_cast<int>(v)) : XtPixelRGB(display, v);
          info.rgb[i].rgbRed = GetRValue(c);
          info.rgb[i].rgbGreen = GetGValue(c);
          info.rgb[i].rgbBlue = GetBValue(c);
          info.rgb[i].rgbReserved = 0;
        }
      }
      // Has to agree with the table filled above: GDI then reads its entries as 16-bit indices and
      // not as colours.
      if (palette && depth == 8)
        usage = DIB_PAL_COLORS;
    } else if (depth == 1) {
      info.header.biClrUsed = 2;
      // Bit 0 is drawn black and bit 1 white, whatever colours the GC has.
      info.rgb[0] = RGBQUAD{0, 0, 0, 0};
      info.rgb[1] = RGBQUAD{255, 255, 255, 0};
    }
  }
  HDC dc = XGCToDC(display, d, gc);
  // For a converted image 100 rows high, with src_y 10 and height 20, the source starts at row 100
  // - 10 - 20 = 70 from the bottom.
  if (dc) {
    // Rows are counted from the bottom of a bottom-up DIB.
    SetDIBitsToDevice(dc, dest_x, dest_y, width, height, src_x, image->height - src_y - static_cast<int>(height), 0,
                      static_cast<UINT>(image->height), bits, reinterpret_cast<BITMAPINFO *>(&info), usage);
    XReleaseDrawableDC(d, dc);
  }
  // Comes after the drawing because bits may point into this buffer.
  XtFreeDIB(&dib);
}
