// Windowed checks of the drawing layer under Wine: pixels read back from
// pixmaps and windows after each primitive, block transfers under the 16
// functions against their truth table, clearing, images, a display over an
// existing memory context, GCs applied by change, fonts and compound-string
// measuring (as relations), XPM pixmaps, window geometry, and a screenshot
// of the drawing window.
#include "wtest_util.h"
#include "xtintern.h"
#include "xtxpmread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using wtest::failures;
using wtest::report_fd;
// Draws through the toolkit and reads the result back pixel by pixel. main() opens the one display
// that the helpers and checks share through dpy, so it must be open before any of them runs. Each
// check makes its own drawables and GCs, compares colours or state and frees what it made.
// Mismatches add to the shared failure count, which main() turns into the exit code; it also
// compares the number of open displays before and after the checks.
Display *dpy;

// The same constants serve as GC pixels and as the values GetPixel returns, so no conversion
// stands between drawing and comparing.
const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0),
               kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

// Runs the message loop for about ms milliseconds, so that posted messages and paints are handled
// before a check goes on.
void pump_idle(DWORD ms) {
  DWORD end = GetTickCount() + ms;
  MSG m;
  // The signed difference survives the wrap of the tick count: with end at 0x10 and the clock at
  // 0xFFFFFFF0 it is still 32.
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(10);
  }
}

// The mask names just foreground and function, so the other fields of v are ignored and the GC
// keeps its defaults for them. The caller frees it.
GC gc_of(Pixel fg, int function = GXcopy) {
  XGCValues v;
  std::memset(&v, 0, sizeof v);
  v.foreground = fg;
  v.function = function;
  return XCreateGC(dpy, dpy->root, GCForeground | GCFunction, &v);
}

// Reads through the drawable's own context and gives it back at once. GetPixel returns CLR_INVALID
// for a point outside the clipping region, so a covered window pixel fails any comparison.
COLORREF pixel_at(Drawable d, int x, int y) {
  HDC dc = XGetDrawableDC(d);
  COLORREF c = GetPixel(dc, x, y);
  XReleaseDrawableDC(d, dc);
  return c;
}

// A pixmap cleared to white.
Pixmap white_pixmap(unsigned w, unsigned h) {
  // A new pixmap has undefined contents, so it is filled before anything is compared. The caller
  // frees it.
  Pixmap p = XCreatePixmap(dpy, dpy->root, w, h, static_cast<unsigned>(dpy->depth));
  GC white = gc_of(kWhite);
  XFillRectangle(dpy, p, white, 0, 0, w, h);
  XFreeGC(dpy, white);
  return p;
}

void check_primitives() {
  Pixmap p = white_pixmap(64, 64);
  // A pixmap is a drawable with a bitmap and no window handle.
  CHECK(p && p->bitmap && !p->hwnd);
  GC black = gc_of(kBlack);

  XDrawLine(dpy, p, black, 0, 0, 5, 0);
  // Both ends belong to the line, which makes six pixels from 0 to 5. GDI's LineTo leaves out the
  // end point, so the drawing layer has to supply it.
  CHECK(pixel_at(p, 0, 0) == kBlack && pixel_at(p, 5, 0) == kBlack && pixel_at(p, 6, 0) == kWhite);
  // The end pixel is drawn once: under xor a line leaves its end black too.
  GC x = gc_of(kWhite, GXxor);
  XDrawLine(dpy, p, x, 0, 2, 5, 2);
  // White xor white is black, and a second pass over a pixel would turn it white again.
  CHECK(pixel_at(p, 5, 2) == kBlack && pixel_at(p, 0, 2) == kBlack && pixel_at(p, 6, 2) == kWhite);
  XFreeGC(dpy, x);

  Pixmap r = white_pixmap(32, 32);
  XDrawRectangle(dpy, r, black, 0, 0, 10, 10);
  // An outline of size 10 runs through coordinates 0 and 10, so it covers 11 pixels each way.
  CHECK(pixel_at(r, 10, 10) == kBlack && pixel_at(r, 10, 0) == kBlack && pixel_at(r, 0, 10) == kBlack);
  CHECK(pixel_at(r, 11, 11) == kWhite && pixel_at(r, 5, 5) == kWhite);
  XFillRectangle(dpy, r, black, 15, 15, 10, 10);
  // A filled rectangle covers exactly its size: from 15, ten pixels end at 24, and 25 stays white.
  CHECK(pixel_at(r, 15, 15) == kBlack && pixel_at(r, 24, 24) == kBlack && pixel_at(r, 20, 20) == kBlack);
  CHECK(pixel_at(r, 25, 25) == kWhite && pixel_at(r, 25, 15) == kWhite);
  XFreePixmap(dpy, r);

  // Arcs: a full pie fills the centre not the corners; a half pie the upper half.
  Pixmap a = white_pixmap(64, 64);
  // Angles are in 64ths of a degree. The points (1,1) and (39,39) lie inside the bounding box but
  // about 27 pixels from the centre, outside the radius of about 20.
  XFillArc(dpy, a, black, 0, 0, 41, 41, 0, 360 * 64);
  CHECK(pixel_at(a, 20, 20) == kBlack && pixel_at(a, 1, 1) == kWhite && pixel_at(a, 39, 39) == kWhite);
  Pixmap h = white_pixmap(64, 64);
  // Angles run counterclockwise from three o'clock, so 0 to 180 degrees is the half above the
  // centre.
  XFillArc(dpy, h, black, 0, 0, 41, 41, 0, 180 * 64);
  CHECK(pixel_at(h, 20, 8) == kBlack && pixel_at(h, 20, 32) == kWhite);
  Pixmap o = white_pixmap(64, 64);
  XDrawArc(dpy, o, black, 0, 0, 41, 41, 0, 360 * 64);
  CHECK(pixel_at(o, 20, 20) == kWhite);
  bool ring = false;
  // Three rows are searched because rounding decides in which of them the top of the outline
  // falls.
  for (int y = 0; y <= 2; y++)
    ring = ring || pixel_at(o, 20, y) == kBlack;
  CHECK(ring);
  XFreePixmap(dpy, a);
  XFreePixmap(dpy, h);
  XFreePixmap(dpy, o);

  // A 300-point polygon: a square traced with many points on its edges.
  std::vector<XPoint> pts;
  // Each side takes 75 points over 56 pixels, so some repeat. The offset i * 56 / 75 ends at 55,
  // one short of the corner, which the next side supplies as its first point.
  for (int i = 0; i < 75; i++)
    pts.push_back(XPoint{static_cast<int16_t>(4 + i * 56 / 75), 4});
  for (int i = 0; i < 75; i++)
    pts.push_back(XPoint{60, static_cast<int16_t>(4 + i * 56 / 75)});
  for (int i = 0; i < 75; i++)
    pts.push_back(XPoint{static_cast<int16_t>(60 - i * 56 / 75), 60});
  for (int i = 0; i < 75; i++)
    pts.push_back(XPoint{4, static_cast<int16_t>(60 - i * 56 / 75)});
  Pixmap poly = white_pixmap(64, 64);
  XFillPolygon(dpy, poly, black, pts.data(), static_cast<int>(pts.size()), Complex, CoordModeOrigin);
  CHECK(pixel_at(poly, 32, 32) == kBlack && pixel_at(poly, 10, 50) == kBlack && pixel_at(poly, 1, 1) == kWhite);
  // Two polygons in one call, 300 points in all.
  Pixmap two = white_pixmap(64, 64);
  // The first 150 points are the top and right sides, ending at (60,59); the added (4,60)
  // completes the near-square as point 151.
  std::vector<XPoint> both(pts.begin(), pts.begin() + 150);
  both.push_back(XPoint{4, 60});
  for (int i = 0; i < 149; i++)
    both.push_back(XPoint{static_cast<int16_t>(i % 2 ? 1 : 2), static_cast<int16_t>(1 + i % 3)});
  // The counts split the one point array: 151 for the large shape, then 149 crowded into a patch
  // of two by three pixels near the corner.
  int counts[2] = {151, 149};
  XFillPolygons(dpy, two, black, both.data(), counts, 2, Complex, CoordModeOrigin);
  // (45,20) lies in the first polygon; (60,62) lies below both and must stay white.
  CHECK(pixel_at(two, 45, 20) == kBlack && pixel_at(two, 60, 62) == kWhite);
  XFreePixmap(dpy, poly);
  XFreePixmap(dpy, two);
  XFreeGC(dpy, black);
  XFreePixmap(dpy, p);
}

// XCopyArea of a source holding the bit pairs (s, d) = (0,0), (0,1), (1,0),
// (1,1) as black and white, under each function.
void check_copy_functions() {
  const COLORREF bits[2] = {kBlack, kWhite};
  const int s_bits[4] = {0, 0, 1, 1}, d_bits[4] = {0, 1, 0, 1};
  Pixmap src = white_pixmap(4, 1);
  Pixmap dst = white_pixmap(4, 1);
  GC paint = gc_of(kBlack);
  // Both pixmaps are painted anew for each function, because the copy before has overwritten the
  // destination.
  for (int f = 0; f < 16; f++) {
    // Column i holds pair i, so one copy of four pixels tests the whole truth table of a function.
    for (int i = 0; i < 4; i++) {
      XSetForeground(dpy, paint, bits[s_bits[i]]);
      XFillRectangle(dpy, src, paint, i, 0, 1, 1);
      XSetForeground(dpy, paint, bits[d_bits[i]]);
      XFillRectangle(dpy, dst, paint, i, 0, 1, 1);
    }
    GC g = gc_of(kBlack, f);
    XCopyArea(dpy, src, dst, g, 0, 0, 4, 1, 0, 0);
    XFreeGC(dpy, g);
    for (int i = 0; i < 4; i++) {
      // The expected bit comes from XtFunctionApply: for xor with s = 1 and d = 1 it is 0, so the
      // pixel must be black.
      COLORREF want = bits[XtFunctionApply(f, s_bits[i], d_bits[i])];
      if (pixel_at(dst, i, 0) != want) {
        // Counted by hand instead of through CHECK, so that the message can name the function and
        // the bit pair.
        failures++;
        dprintf(report_fd, "copy function %d, s=%d d=%d: got %06x\n", f, s_bits[i], d_bits[i],
                static_cast<unsigned>(pixel_at(dst, i, 0)));
      }
    }
  }
  XFreeGC(dpy, paint);
  XFreePixmap(dpy, src);
  XFreePixmap(dpy, dst);
}

void check_images() {
  // 24 bits: bytes blue, green, red per pixel (values 0xRRGGBB, LSB first).
  const int w = 3, h = 2;
  // Three pixels of three bytes make 9, padded to 12 for 32-bit rows. The block comes from the C
  // heap because XDestroyImage frees the data along with the image.
  char *data = static_cast<char *>(std::calloc(12 * h, 1));
  const COLORREF want[2][3] = {{kRed, kGreen, kBlue}, {RGB(10, 20, 30), kWhite, kBlack}};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char *p = reinterpret_cast<unsigned char *>(data) + y * 12 + x * 3;
      p[0] = GetBValue(want[y][x]);
      p[1] = GetGValue(want[y][x]);
      p[2] = GetRValue(want[y][x]);
    }
  // The final 0 leaves the row length to be worked out from width, depth and padding; the check
  // below expects 12.
  XImage *img = XCreateImage(dpy, dpy->default_visual, 24, ZPixmap, 0, data, w, h, 32, 0);
  CHECK(img && img->bytes_per_line == 12);
  Pixmap p = white_pixmap(8, 8);
  GC gc = gc_of(kBlack);
  XPutImage(dpy, p, gc, img, 0, 0, 0, 0, w, h);
  bool same = true;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      same = same && pixel_at(p, x, y) == want[y][x];
  CHECK(same);
  // A part of the image at another place; MSB-first data converted.
  XPutImage(dpy, p, gc, img, 1, 1, 5, 5, 2, 1);
  CHECK(pixel_at(p, 5, 5) == kWhite && pixel_at(p, 6, 5) == kBlack && pixel_at(p, 5, 6) == kWhite);
  img->byte_order = MSBFirst;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char *q = reinterpret_cast<unsigned char *>(data) + y * 12 + x * 3;
      // Swapping the outer bytes puts red first. With byte_order changed to match, the colours
      // drawn must be the same as before.
      std::swap(q[0], q[2]);
    }
  XPutImage(dpy, p, gc, img, 0, 0, 0, 3, w, h);
  CHECK(pixel_at(p, 0, 3) == kRed && pixel_at(p, 2, 3) == kBlue && pixel_at(p, 0, 4) == RGB(10, 20, 30));
  XDestroyImage(img);

  // 8 bits: three values; each pixel shows the colour its value stands for.
  char *d8 = static_cast<char *>(std::calloc(4 * 2, 1));
  // Values repeat within and across the rows, so equal values must come out equal wherever they
  // stand.
  const unsigned char v8[2][4] = {{200, 7, 200, 3}, {200, 200, 7, 200}};
  for (int y = 0; y < 2; y++)
    std::memcpy(d8 + y * 4, v8[y], 4);
  XImage *i8 = XCreateImage(dpy, dpy->default_visual, 8, ZPixmap, 0, d8, 4, 2, 32, 0);
  // Goes to rows 6 and 7, the last two of the pixmap, clear of the earlier images.
  XPutImage(dpy, p, gc, i8, 0, 0, 0, 6, 4, 2);
  bool mapped = true;
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++)
      mapped = mapped && pixel_at(p, x, 6 + y) == XtPixelRGB(dpy, v8[y][x]);
  CHECK(mapped);
  XDestroyImage(i8);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, p);
}

// A display opened on "#<handle>" of a memory context draws into that
// context's bitmap and leaves the context (and its font) alive.
void check_display_on_dc() {
  HDC mem = CreateCompatibleDC(nullptr);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 16;
  bi.bmiHeader.biHeight = 16;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old_bmp = SelectObject(mem, bmp);
  PatBlt(mem, 0, 0, 16, 16, WHITENESS);
  // The font is noted before the display opens, to be compared after it closes.
  HGDIOBJ font_before = GetCurrentObject(mem, OBJ_FONT);
  // A pen of the test's own replaces the stock one, so a pen that the display leaves behind would
  // show.
  HPEN own_pen = CreatePen(PS_SOLID, 1, kBlue);
  HGDIOBJ pen_before = SelectObject(mem, own_pen);
  // Room for '#', up to 20 digits of a 64-bit handle and the final zero.
  char name[24];
  XtDisplayNameOfDC(mem, name);
  CHECK(name[0] == '#' && std::strtoull(name + 1, nullptr, 10) == reinterpret_cast<uintptr_t>(mem));
  Display *d = XOpenDisplay(name);
  CHECK(d && d->dc == mem && d->default_font);
  if (d) {
    XGCValues v = {};
    v.foreground = kRed;
    GC gc = XCreateGC(d, d->root, GCForeground, &v);
    // The root window of this display stands for the context, so the line goes straight into bmp.
    XDrawLine(d, XDefaultRootWindow(d), gc, 0, 0, 5, 0);
    XFreeGC(d, gc);
    XCloseDisplay(d);
  }
  // Closing the display must not delete a context it did not create.
  CHECK(GetObjectType(mem) == OBJ_MEMDC);
  CHECK(GetPixel(mem, 5, 0) == kRed && GetPixel(mem, 6, 0) == kWhite);
  CHECK(GetCurrentObject(mem, OBJ_FONT) == font_before && GetCurrentObject(mem, OBJ_PEN) == own_pen);
  // GDI objects must be selected out of a context before they are deleted, so the earlier pen and
  // bitmap go back first.
  SelectObject(mem, pen_before);
  DeleteObject(own_pen);
  SelectObject(mem, old_bmp);
  DeleteObject(bmp);
  DeleteDC(mem);
  // A null handle is refused, and so is a number with other text after it.
  CHECK(XOpenDisplay("#0") == nullptr);
  CHECK(XOpenDisplay("#12x") == nullptr);
}

// A GC is applied in full when another GC was used in between, and by its
// changed bits otherwise.
void check_gc_switching() {
  Pixmap p = white_pixmap(8, 8);
  GC red = gc_of(kRed), blue = gc_of(kBlue);
  XFillRectangle(dpy, p, red, 0, 0, 1, 1);
  XFillRectangle(dpy, p, blue, 1, 0, 1, 1);
  // Nothing in red has changed since its first use, but blue was applied to the context in
  // between. Going by red's change bits alone would paint this pixel blue.
  XFillRectangle(dpy, p, red, 2, 0, 1, 1);
  CHECK(pixel_at(p, 0, 0) == kRed && pixel_at(p, 1, 0) == kBlue && pixel_at(p, 2, 0) == kRed);
  // Drawing records the GC in the drawable and clears its change bits.
  CHECK(p->last_gc == red && red->changed == 0);
  XSetForeground(dpy, red, kGreen);
  // The setter only marks the field; the next drawing call applies it and clears the bit.
  CHECK(red->changed == GCForeground);
  XFillRectangle(dpy, p, red, 3, 0, 1, 1);
  CHECK(pixel_at(p, 3, 0) == kGreen && red->changed == 0);
  // A foreign GC draws nothing.
  Display *other = XOpenDisplay(nullptr);
  GC foreign = nullptr;
  if (other) {
    XGCValues v = {};
    v.foreground = kBlack;
    foreign = XCreateGC(other, other->root, GCForeground, &v);
    // A GC belongs to the display that made it. Used with dpy it fails validation, and the setter
    // below leaves its colour alone.
    CHECK(XValidGC(dpy, foreign) == 0 && XtGCLastError() == XtGCErrorDisplay);
    XSetForeground(dpy, foreign, kRed);
    CHECK(foreign->foreground == kBlack);
    XGCValues got = {};
    CHECK(XGetGCValues(dpy, foreign, GCForeground, &got) == XtGCErrorDisplay);
    // Copying across displays reallocates the colours.
    XCopyGC(other, red, GCForeground | GCFunction, foreign);
    // red had been set to green above, so green is what the copy carries over.
    CHECK(foreign->foreground == kGreen && foreign->function == GXcopy);
    XFreeGC(other, foreign);
    XCloseDisplay(other);
  }
  // Values given at creation come back; the font field holds the structure.
  XGCValues in = {};
  in.function = GXxor;
  in.foreground = kBlue;
  in.line_width = 3;
  in.line_style = LineOnOffDash;
  in.fill_rule = WindingRule;
  in.dash_offset = 2;
  in.dashes = 4;
  in.font = dpy->default_font->fid;
  const unsigned long mask = GCFunction | GCForeground | GCLineWidth | GCLineStyle | GCFillRule | GCDashOffset |
                             GCDashList | GCFont;
  GC made = XCreateGC(dpy, dpy->root, mask, &in);
  XGCValues out = {};
  // Cap style and background were not given at creation, so they are read back as the defaults,
  // CapButt and white.
  CHECK(made && XGetGCValues(dpy, made, mask | GCCapStyle | GCBackground, &out) == 0);
  CHECK(out.function == GXxor && out.foreground == kBlue && out.line_width == 3 && out.line_style == LineOnOffDash &&
        out.fill_rule == WindingRule && out.dash_offset == 2 && out.dashes == 4 && out.cap_style == CapButt &&
        out.background == kWhite && reinterpret_cast<XFontStruct *>(out.font) == made->font);
  // The font structure wraps the handle passed in, and the xor function has been translated into
  // its raster operation.
  CHECK(made->font && made->font->fid == dpy->default_font->fid && made->blt_code == XT_SRCINVERT);
  XFreeGC(dpy, made);
  XGCValues bad = {};
  // 9 is not a fill style, so creation returns null and leaves the range error as the reason.
  bad.fill_style = 9;
  CHECK(XCreateGC(dpy, dpy->root, GCFillStyle, &bad) == nullptr && XtGCLastError() == XtGCErrorRange);
  XFreeGC(dpy, red);
  XFreeGC(dpy, blue);
  XFreePixmap(dpy, p);
}

void check_fonts() {
  LOGFONTA *lf = XParseFontName(dpy, "-arial-bold-i-10-:-0-ansi");
  CHECK(std::strcmp(lf->lfFaceName, "arial") == 0 && lf->lfWeight == 700 && lf->lfItalic &&
        lf->lfCharSet == ANSI_CHARSET && lf->lfWidth == 0 && lf->lfPitchAndFamily == DEFAULT_PITCH);
  // A negative height asks GDI for the character height without internal leading. At 96 dots per
  // inch, 10 points give -13.
  CHECK(lf->lfHeight == -MulDiv(10, GetDeviceCaps(dpy->dc, LOGPIXELSY), 72));
  const char *name = "-arial-bold-r-12-p-0-ansi";
  Font f1 = XLoadFontHandle(dpy, name);
  Font f2 = XLoadFontHandle(dpy, name);
  // Loading the same name twice shares one handle and counts two references, so each load needs
  // its own release.
  CHECK(f1 && f1 == f2 && XtFontHandleReferences(dpy, f1) == 2);
  XReleaseFontHandle(dpy, f1);
  CHECK(XtFontHandleReferences(dpy, f1) == 1 && GetObjectType(f1) == OBJ_FONT);
  XReleaseFontHandle(dpy, f2);
  // The last release deletes the GDI object, for which GetObjectType then returns 0.
  CHECK(XtFontHandleReferences(dpy, f1) == 0 && GetObjectType(f1) == 0);
  CHECK(XQueryFont(dpy, f1) == nullptr);

  XFontStruct *fs = XLoadQueryFont(dpy, "-courier-medium-r-10-m-0-ansi");
  CHECK(fs && XtFontHandleReferences(dpy, fs->fid) == 1);
  if (!fs)
    return;
  CHECK(fs->ascent > 0 && fs->descent >= 0 && fs->min_bounds.width <= fs->max_bounds.width);
  uintptr_t prop = 0;
  CHECK(XGetFontProperty(fs, XA_FONT_NAME, &prop) && std::strcmp(reinterpret_cast<const char *>(prop),
                                                                 "-courier-medium-r-10-m-0-ansi") == 0);
  int dir, asc, desc;
  XCharStruct one, two;
  XTextExtents(fs, "ab", 2, &dir, &asc, &desc, &one);
  XTextExtents(fs, "abab", 4, &dir, &asc, &desc, &two);
  // In a fixed-pitch font four characters are exactly twice as wide as two. Ascent and descent are
  // those of the font, whatever the text.
  CHECK(one.width > 0 && two.width == 2 * one.width && asc == fs->ascent && desc == fs->descent);

  // Font lists and compound strings: a two-line text is as wide as its
  // wider line and twice as high as one line.
  XmFontListEntry entry = XmFontListEntryCreate(XmFONTLIST_DEFAULT_TAG, XmFONT_IS_FONT, fs);
  XmFontList list = XmFontListAppendEntry(nullptr, entry);
  // The entry can be freed straight after appending; the list goes on working without it.
  XmFontListEntryFree(&entry);
  XmFontListEntry bold = XmFontListEntryLoad(dpy, "-arial-bold-r-14-p-0-ansi", XmFONT_IS_FONT, "big");
  CHECK(bold && bold->loaded);
  XmFontList list2 = XmFontListAppendEntry(list, bold);
  XmFontListEntryFree(&bold);
  // Freeing the first list must leave the second, which was built from it, whole with both
  // entries.
  XmFontListFree(list);
  CHECK(list2 && list2->count == 2 && XmFontListGetDefaultFont(list2) == fs);
  XmString s1 = XmStringCreateSimple("abcdef");
  XmString s2 = XmStringCreateSimple("abc\nabcdef");
  Dimension w1, h1, w2, h2;
  XmStringExtent(list2, s1, &w1, &h1);
  XmStringExtent(list2, s2, &w2, &h2);
  CHECK(w1 > 0 && w2 == w1 && h2 == 2 * h1 && XmStringBaseline(list2, s1) == fs->ascent);
  XmString tagged = XmStringCreate("abcdef", "big");
  Dimension wt, ht;
  XmStringExtent(list2, tagged, &wt, &ht);
  // The tag selects the 14-point bold font, so the same letters measure larger than in the
  // 10-point default.
  CHECK(wt > w1 && ht > h1);
  unsigned char bad[] = {0xDF, 0x80, 0x07, 0x02};
  XmStringExtent(list2, bad, &wt, &ht);
  // wt and ht still held the larger sizes of the tagged string, so these zeros must have been
  // written by the call.
  CHECK(wt == 0 && ht == 0);
  XmFontContext ctx;
  CHECK(XmFontListInitFontContext(&ctx, list2));
  char *tag = nullptr;
  XFontStruct *font = nullptr;
  // The context walks the entries in list order. The tag is handed over to the caller, who
  // releases it with XtFree; after two entries the third call returns false.
  CHECK(XmFontListGetNextFont(ctx, &tag, &font) && font == fs && std::strcmp(tag, XmFontListDefaultTagText) == 0);
  XtFree(tag);
  CHECK(XmFontListGetNextFont(ctx, &tag, &font) && std::strcmp(tag, "big") == 0);
  XtFree(tag);
  CHECK(!XmFontListGetNextFont(ctx, &tag, &font));
  XmFontListFreeFontContext(ctx);
  CHECK(XmFontListFontOfTag(list2, "bi", 2) == list2->entries[1]->font);

  // Drawing a compound string puts text below y and changes the GC's font.
  Pixmap p = white_pixmap(120, 40);
  GC gc = gc_of(kBlack);
  XmStringDraw(dpy, p, list2, s1, gc, 2, 2, 100, 0, 0, nullptr);
  CHECK(gc->font && gc->font->fid == fs->fid);
  int inked = 0, above = 0;
  // Every pixel is read and sorted by row: those of rows 0 and 1 lie above the y of 2 passed to
  // the draw call and must stay white.
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 120; x++)
      if (pixel_at(p, x, y) != kWhite)
        (y < 2 ? above : inked)++;
  CHECK(inked > 0 && above == 0);
  // Image strings paint their cell in the background colour; without a font
  // nothing is drawn.
  Pixmap q = white_pixmap(120, 40);
  GC plain = gc_of(kBlack);
  XDrawString(dpy, q, plain, 2, 20, "abc", 3);
  CHECK(pixel_at(q, 3, 15) == kWhite && pixel_at(q, 5, 12) == kWhite);
  XSetFont(dpy, plain, fs->fid);
  XSetBackground(dpy, plain, kRed);
  // Spaces leave no ink, so red pixels can only come from the background cell.
  XDrawImageString(dpy, q, plain, 2, 20, "   ", 3);
  // The cell begins at the baseline less the ascent: that row is red, and the row above it is
  // untouched.
  CHECK(pixel_at(q, 3, 20 - fs->ascent) == kRed && pixel_at(q, 3, 19) == kRed &&
        pixel_at(q, 3, 20 - fs->ascent - 1) == kWhite);
  XFreeGC(dpy, plain);
  XFreePixmap(dpy, q);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, p);
  XmStringFree(s1);
  XmStringFree(s2);
  XmStringFree(tagged);
  XmFontListFree(list2);
  // The structure goes last because the font list and the GC were using its font until here.
  XFreeFont(dpy, fs);
}

void check_xpm() {
  XtXpmAttributes attrs = {};
  // Transparent pixels have no colour of their own and take this one, so (0,0) of the sample must
  // read green.
  attrs.none_pixel = kGreen;
  Pixmap p = nullptr;
  int status = XpmReadFileToPixmap(dpy, dpy->root, TEST_DATA_DIR "/gui/sample.xpm", &p, nullptr, &attrs);
  CHECK(status == XpmSuccess && p && attrs.width == 4 && attrs.height == 3);
  if (p) {
    CHECK(pixel_at(p, 0, 0) == kGreen && pixel_at(p, 1, 0) == kRed && pixel_at(p, 2, 0) == kBlue &&
          pixel_at(p, 3, 0) == RGB(127, 127, 127) && pixel_at(p, 0, 2) == RGB(127, 127, 127));
    unsigned w = 0, h = 0;
    CHECK(XGetGeometry(dpy, p, nullptr, nullptr, nullptr, &w, &h, nullptr, nullptr) == 1 && w == 4 && h == 3);
    XFreePixmap(dpy, p);
  }
  const char *lines[] = {"2 1 2 1", "a c navy", "b c #FF0000", "ab"};
  Pixmap q = nullptr;
  CHECK(XpmCreatePixmapFromData(dpy, nullptr, const_cast<char **>(lines), &q, nullptr, nullptr) == XpmSuccess && q);
  if (q) {
    CHECK(pixel_at(q, 0, 0) == RGB(35, 35, 117) && pixel_at(q, 1, 0) == kRed);
    XFreePixmap(dpy, q);
  }
  const char *corrupt[] = {"2 2 1 1", "a c red", "a"};
  // A junk pointer shows that failure writes null to the result and does not just leave it alone.
  Pixmap r = reinterpret_cast<Pixmap>(1);
  // The header promises two rows and the array holds one, so reading gives an error status and no
  // pixmap.
  CHECK(XpmCreatePixmapFromData(dpy, nullptr, const_cast<char **>(corrupt), &r, nullptr, nullptr) < 0 && !r);
  r = reinterpret_cast<Pixmap>(1);
  CHECK(XpmReadFileToPixmap(dpy, nullptr, TEST_DATA_DIR "/gui/none.xpm", &r, nullptr, nullptr) == XpmOpenFailed &&
        !r);
}

void check_window() {
  XSetWindowAttributes a = {};
  a.background_pixel = kRed;
  a.title = "drawing";
  Window win = XCreateWindow(dpy, nullptr, 40, 40, 200, 120, 0, dpy->depth, 0, nullptr, CWBackPixel | XtWATitle, &a);
  // The window handle leads back to the same drawable.
  CHECK(win && win->is_x_class && XDrawableOfHwnd(win->hwnd) == win);
  if (!win)
    return;
  XSetWindowAttributes *block = XtWindowAttributes(win);
  CHECK(block && block->background_pixel == kRed && block->background_brush);
  XSelectInput(dpy, win, ExposureMask);
  CHECK(block->event_mask == ExposureMask);
  XMapWindow(dpy, win);
  // Raised to the top, because pixels are read from the screen and a window lying over this one
  // would clip them.
  SetWindowPos(win->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  pump_idle(200);
  unsigned w = 0, h = 0;
  int x = 0, y = 0;
  CHECK(XGetGeometry(dpy, win, nullptr, &x, &y, &w, &h, nullptr, nullptr) && w == 200 && h == 120);
  CHECK(x == 40 && y == 40);

  GC black = gc_of(kBlack);
  XFillRectangle(dpy, win, black, 0, 0, 200, 120);
  XClearArea(dpy, win, 150, 80, 0, 0, 0); // sizes 0 reach the right and bottom edges
  // GDI may batch drawing calls; the flush completes them before the pixels are read.
  GdiFlush();
  CHECK(pixel_at(win, 140, 70) == kBlack && pixel_at(win, 150, 80) == kRed && pixel_at(win, 199, 119) == kRed);
  // These points lie above and to the left of the cleared area, so clearing to the edges must not
  // have widened it.
  CHECK(pixel_at(win, 199, 70) == kBlack && pixel_at(win, 140, 119) == kBlack);
  // Exposure: the area is invalidated, not painted.
  pump_idle(50);
  XClearArea(dpy, win, 5, 6, 10, 12, 1);
  RECT u = {};
  // The rectangle is left, top, right and bottom: 5 + 10 is 15 and 6 + 12 is 18.
  CHECK(GetUpdateRect(win->hwnd, &u, FALSE) && u.left == 5 && u.top == 6 && u.right == 15 && u.bottom == 18);
  CHECK(pixel_at(win, 6, 7) == kBlack);
  // Drops the pending update, so the message loops below send no WM_PAINT for it.
  ValidateRect(win->hwnd, nullptr);
  // A picture to keep: shapes of each primitive.
  GC blue = gc_of(kBlue), green = gc_of(kGreen);
  XFillArc(dpy, win, blue, 10, 10, 60, 60, 0, 270 * 64);
  XDrawRectangle(dpy, win, green, 80, 10, 50, 40);
  XDrawLine(dpy, win, green, 80, 60, 140, 100);
  XFontStruct *fs = XLoadQueryFont(dpy, "-arial-r-r-10-p");
  if (fs) {
    XSetFont(dpy, green, fs->fid);
    XDrawString(dpy, win, green, 10, 100, "drawing", 7);
    XFreeFont(dpy, fs);
  }
  GdiFlush();
  pump_idle(200); // the window surface reaches the screen
  // Fails harmlessly when the directory exists, so the result is not looked at.
  CreateDirectoryA(TEST_ARTEFACT_DIR, nullptr);
  CHECK(wtest_save_window_bmp(win->hwnd, TEST_ARTEFACT_DIR "/gui_draw.bmp"));
  dprintf(report_fd, "screenshot: %s\n", TEST_ARTEFACT_DIR "/gui_draw.bmp");

  // Top-level geometry is the client area; XConfigureWindow keeps it.
  XWindowChanges c = {};
  c.width = 150;
  c.height = 90;
  c.x = 60;
  c.y = 50;
  XConfigureWindow(dpy, win, CWX | CWY | CWWidth | CWHeight, &c);
  RECT cr;
  GetClientRect(win->hwnd, &cr);
  POINT origin = {0, 0};
  // Maps the client corner to the screen. The position asked for is that of the client area, not
  // of the frame around it.
  ClientToScreen(win->hwnd, &origin);
  CHECK(cr.right == 150 && cr.bottom == 90 && origin.x == 60 && origin.y == 50);
  // With a menu bar that wraps to two lines, the client height asked for stays.
  c.width = 300;
  c.height = 150;
  XConfigureWindow(dpy, win, CWWidth | CWHeight, &c);
  HMENU menu = CreateMenu();
  for (int i = 0; i < 7; i++) {
    char label[32];
    std::snprintf(label, sizeof label, "Menu&%d wide", i);
    AppendMenuA(menu, MF_STRING, 100 + i, label);
  }
  SetMenu(win->hwnd, menu);
  // The menu was attached directly through Win32, so the drawable's menu flag is set by hand.
  win->menu_flag = 1;
  pump_idle(50);
  // Read after the bar has taken its share of the 150 rows, so 150 less this height is the height
  // of the bar.
  GetClientRect(win->hwnd, &cr);
  c.width = 300;
  c.height = 100;
  // Win32's window size calculation allows for a single menu line, so a bar of two lines would
  // leave the client area short unless that is corrected.
  XConfigureWindow(dpy, win, CWWidth | CWHeight, &c);
  pump_idle(100);
  // Keeps the sizes from before the resize, which the next call overwrites.
  RECT before = cr;
  GetClientRect(win->hwnd, &cr);
  CHECK(150 - before.bottom > GetSystemMetrics(SM_CYMENU) + 4); // the bar wrapped
  CHECK(cr.right == 300 && cr.bottom == 100);
  if (cr.bottom != 100 || 150 - before.bottom <= GetSystemMetrics(SM_CYMENU) + 4)
    dprintf(report_fd, "menu window client %d x %d (was %d x %d), menu bar %d high\n", static_cast<int>(cr.right),
            static_cast<int>(cr.bottom), static_cast<int>(before.right), static_cast<int>(before.bottom),
            GetSystemMetrics(SM_CYMENU));

  // A native control child: subclassed, its own procedure kept.
  XSetWindowAttributes ba = {};
  ba.class_name = "BUTTON";
  ba.title = "ok";
  ba.style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
  Window button = XCreateWindow(dpy, win, 5, 5, 40, 20, 0, 0, 0, nullptr, XtWAClassName | XtWATitle | XtWAStyle, &ba);
  // The BUTTON class's own procedure is kept in previous_proc while XtWndProc takes its place in
  // the window.
  CHECK(button && !button->is_x_class && button->previous_proc && button->previous_proc != DefWindowProcA);
  CHECK(button && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(button->hwnd, GWLP_WNDPROC)) == XtWndProc);
  unsigned bw = 0, bh = 0;
  int bx = 0, by = 0;
  // A child's position is relative to its parent's client area, so it comes back as the 5, 5 given
  // at creation.
  CHECK(XGetGeometry(dpy, button, nullptr, &bx, &by, &bw, &bh, nullptr, nullptr) && bx == 5 && by == 5 &&
        bw == 40 && bh == 20);
  // System cursors are shared, so loading one again yields the same handle and the two can be
  // compared.
  CHECK(XCreateFontCursor(dpy, XC_watch) == LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  XFreeGC(dpy, black);
  XFreeGC(dpy, blue);
  XFreeGC(dpy, green);
  // Win32 destroys the child button and the attached menu along with their window.
  XDestroyWindow(dpy, win);
  pump_idle(50);
  CHECK(XDrawableOfHwnd(reinterpret_cast<HWND>(1)) == nullptr);
}

void check_icon_pixmap() {
  Pixmap p = XCreateIconPixmap(dpy, dpy->root, 32516, kGreen);
  CHECK(p);
  if (!p)
    return;
  unsigned w = 0, h = 0;
  XGetGeometry(dpy, p, nullptr, nullptr, nullptr, &w, &h, nullptr, nullptr);
  // The pixmap takes the system's icon size, whatever that is on this desktop.
  CHECK(static_cast<int>(w) == GetSystemMetrics(SM_CXICON) && static_cast<int>(h) == GetSystemMetrics(SM_CYICON));
  bool drawn = false;
  // One pixel that differs from the green background proves that the icon was drawn; the search
  // stops there.
  for (unsigned y = 0; y < h && !drawn; y++)
    for (unsigned x = 0; x < w && !drawn; x++)
      drawn = pixel_at(p, static_cast<int>(x), static_cast<int>(y)) != kGreen;
  CHECK(drawn && pixel_at(p, 0, 0) == kGreen);
  XFreePixmap(dpy, p);
}

// A widget's font goes into its class "X" window's own context.
void check_widget_font() {
  XtAppContext app = nullptr;
  // Resource pairs end with a 0, and the width and height go in as XtArgVal because variadic
  // arguments are not converted.
  Widget shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNwidth, (XtArgVal)120,
                                   XtNheight, (XtArgVal)60, 0);
  CHECK(shell && app && app->display);
  if (!shell)
    return;
  // The widget has no window to take a font until it is realized.
  XtRealizeWidget(shell);
  XFontStruct *fs = XLoadQueryFont(app->display, "-courier-bold-r-11-m");
  CHECK(fs && shell->window && shell->window->is_x_class);
  if (fs && shell->window) {
    XmSetWidgetFont(shell, fs);
    HDC dc = XGetDrawableDC(shell->window);
    // The context is fetched anew after the font was set, so the font must have stayed selected in
    // it.
    CHECK(GetCurrentObject(dc, OBJ_FONT) == fs->fid);
    XReleaseDrawableDC(shell->window, dc);
    CHECK(shell->width == 120 && shell->height == 60); // the empty request changes nothing
  }
  // Taken down from the inside out: the widget first, then its font and display, and the
  // application context last.
  XtDestroyWidget(shell);
  pump_idle(50);
  XFreeFont(app->display, fs);
  XCloseDisplay(app->display);
  XtDestroyApplicationContext(app);
}

} // namespace

int main() {
  dpy = XOpenDisplay(nullptr);
  CHECK(dpy && dpy->default_font && dpy->root && dpy->default_visual->visualid == 3);
  if (!dpy)
    return 1;
  // Counted after the shared display is open, so a check that leaves one of its own open changes
  // the number.
  int opened = XtOpenDisplayCount();
  check_primitives();
  check_copy_functions();
  check_images();
  check_display_on_dc();
  check_gc_switching();
  check_fonts();
  check_xpm();
  check_window();
  check_icon_pixmap();
  check_widget_font();
  CHECK(XtOpenDisplayCount() == opened);
  XCloseDisplay(dpy);
  if (failures)
    dprintf(report_fd, "drawing checks: %d failed\n", failures);
  // The exit code is 1 for any number of failures; the count itself goes to the report.
  return failures ? 1 : 0;
}
