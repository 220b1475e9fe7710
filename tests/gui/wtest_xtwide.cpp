// Windowed checks of the toolkit's text through the W calls: the UTF-16
// that bytes are drawn as (UTF-8, code page 1252 and, for a Shift-JIS font,
// code page 932; the references are literal UTF-16, written down from the
// code sets' tables), the texts that labels, lists and text fields hold read
// back from the controls in UTF-16, the drawn text told to the record with
// the width the layout measured, and typed text given back in the field's
// encoding.
#include "wtest_xm.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

Widget shell, form;
Display *dpy;

struct drawn_record {
  std::u16string text;
  int drawn_width, layout_width, missing_glyphs;
};
std::vector<drawn_record> drawn;

void on_drawn(HWND, const std::u16string &text, int drawn_width, int layout_width, int missing_glyphs) {
  drawn.push_back({text, drawn_width, layout_width, missing_glyphs});
}

void check_wide_text() {
  struct Case {
    const char *bytes;
    unsigned codepage;
    std::u16string wide;
  };
  const Case cases[] = {
      {"", 1252, u""},
      {"plain", 1252, u"plain"},
      {"m\xC3\xA9tier", 1252, u"m\u00E9tier"},                       // UTF-8
      {"m\xE9tier", 1252, u"m\u00E9tier"},                           // 1252
      {"\x80\x9F", 1252, u"\u20AC\u0178"},                           // 1252's own
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA", 1252, u"\u0141\u00F3d\u017A"}, // Łódź
      {"\x83\x41\x83\x43", 932, u"\u30A2\u30A4"},                    // Shift-JIS kana
      {"Z\xC3\xBCrich", 932, u"Z\u00FCrich"},                        // UTF-8 first
  };
  for (const Case &c : cases)
    CHECK(XtWideText(c.bytes, static_cast<int>(std::strlen(c.bytes)), c.codepage) == c.wide);
  CHECK(XtTextIsUtf8("m\xC3\xA9tier", 7));
  CHECK(!XtTextIsUtf8("m\xE9tier", 6));
  CHECK(!XtTextIsUtf8("ascii", 5));
  // Back: UTF-8 when asked, else 1252, and UTF-8 for what 1252 lacks.
  const std::u16string lodz = u"\u0141\u00F3d\u017A", zurich = u"Z\u00FCrich";
  auto bytes = [](const std::u16string &w, int utf8) {
    return XtBytesOfWide(reinterpret_cast<const WCHAR *>(w.data()), w.size(), utf8);
  };
  CHECK(bytes(zurich, 1) == "Z\xC3\xBCrich");
  CHECK(bytes(zurich, 0) == "Z\xFCrich");
  CHECK(bytes(lodz, 0) == "\xC5\x81\xC3\xB3\x64\xC5\xBA");
  // A context with an ANSI font reads 1252.
  HDC dc = GetDC(nullptr);
  LOGFONTA lf = {};
  lf.lfHeight = -12;
  lf.lfCharSet = ANSI_CHARSET;
  std::strcpy(lf.lfFaceName, "Tahoma");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  CHECK(XtCodePageOfDC(dc) == 1252);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
}

// Each text drawn with font on a picture through the drawing layer, its
// record (drawn) kept.
void draw_texts(XFontStruct *font, std::initializer_list<const char *> texts) {
  Pixmap p = XCreatePixmap(dpy, dpy->root, 200, 40, static_cast<unsigned>(dpy->depth));
  XGCValues v = {};
  v.foreground = RGB(0, 0, 0);
  v.font = font->fid;
  GC gc = XCreateGC(dpy, dpy->root, GCForeground | GCFont, &v);
  drawn.clear();
  XtSetDrawnTextProc(on_drawn);
  for (const char *text : texts)
    XDrawString(dpy, p, gc, 2, 20, text, static_cast<int>(std::strlen(text)));
  XtSetDrawnTextProc(nullptr);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, p);
}

// Text drawn through the drawing layer: the record gets the UTF-16, and the
// layout's width (XTextWidth) is the width drawn.
void check_drawn_and_measured() {
  XFontStruct *font = XLoadQueryFont(dpy, "Tahoma-normal-r-10");
  CHECK(font != nullptr);
  if (!font)
    return;
  const char *greek = "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"; // Αθήνα
  draw_texts(font, {greek, "m\xE9tier"});
  CHECK(drawn.size() == 2);
  if (drawn.size() == 2) {
    CHECK(drawn[0].text == u"\u0391\u03B8\u03AE\u03BD\u03B1");
    CHECK(drawn[1].text == u"m\u00E9tier");
    for (const drawn_record &d : drawn)
      CHECK(d.drawn_width > 0 && d.layout_width == d.drawn_width && d.missing_glyphs == 0);
  }
  // Measuring UTF-8 as drawn: five Greek letters, not ten bytes' widths.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->fid);
  SIZE size = {};
  {
    XtGlyphFont glyphs(dc, u"\u0391\u03B8\u03AE\u03BD\u03B1");
    GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR *>(u"\u0391\u03B8\u03AE\u03BD\u03B1"), 5, &size);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  CHECK(XTextWidth(font, greek, static_cast<int>(std::strlen(greek))) == size.cx);
  XFreeFont(dpy, font);
}

// The raster dialog font holds code page 1252 alone: Greek drawn in it
// takes a face that has the letters, as wide as the layout measures it.
void check_glyphs_beyond_the_font() {
  XFontStruct *font = XLoadQueryFont(dpy, "MS Sans Serif-normal-r-8");
  CHECK(font != nullptr);
  if (!font)
    return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->fid);
  const std::u16string greek = u"\u0391\u03B8\u03AE\u03BD\u03B1";
  CHECK(XtMissingGlyphs(dc, greek) == 5);
  CHECK(XtMissingGlyphs(dc, u"m\u00E9tier") == 0);
  {
    XtGlyphFont glyphs(dc, greek);
    CHECK(XtMissingGlyphs(dc, greek) == 0);
  }
  CHECK(XtMissingGlyphs(dc, greek) == 5); // the font given back
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  draw_texts(font, {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"});
  CHECK(drawn.size() == 1);
  if (drawn.size() == 1)
    CHECK(drawn[0].missing_glyphs == 0 && drawn[0].drawn_width > 0 && drawn[0].layout_width == drawn[0].drawn_width);
  XFreeFont(dpy, font);
}

// The pixels of a picture that are not white.
std::vector<bool> ink_of(HDC dc, int width, int height) {
  std::vector<bool> ink;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      ink.push_back(GetPixel(dc, x, y) != RGB(255, 255, 255));
  return ink;
}

// How much two drawings' ink overlaps: the pixels inked in both over those
// inked in either.
double overlap(const std::vector<bool> &a, const std::vector<bool> &b) {
  int both = 0, either = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    both += a[i] && b[i], either += a[i] || b[i];
  return either ? static_cast<double>(both) / either : 1.0;
}

// The runs of columns with ink of a page that ghostscript renders in grey
// (a raw PGM), -1 when it cannot.
int printed_ink_runs(const std::string &ps) {
  const std::string pgm = ps + ".pgm";
  wtest_command_output("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r100 -sOutputFile='" + pgm + "' '" + ps +
                       "' 2>/dev/null");
  FILE *f = std::fopen(pgm.c_str(), "rb");
  if (!f)
    return -1;
  // "P5", width, height and the largest grey, each after blanks and
  // comment lines, then one blank before the pixels.
  auto number = [f]() {
    int c = std::fgetc(f);
    while (c == '#' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (c == '#')
        while (c != '\n' && c != EOF)
          c = std::fgetc(f);
      c = std::fgetc(f);
    }
    int n = 0;
    for (; c >= '0' && c <= '9'; c = std::fgetc(f))
      n = n * 10 + (c - '0');
    return n;
  };
  const bool magic = std::fgetc(f) == 'P' && std::fgetc(f) == '5';
  const int width = magic ? number() : 0, height = magic ? number() : 0;
  const bool header = magic && number() > 0;
  std::vector<unsigned char> grey(header && width > 0 && height > 0 && width < 10000 && height < 10000
                                      ? static_cast<size_t>(width) * height
                                      : 0);
  const bool read = !grey.empty() && std::fread(grey.data(), 1, grey.size(), f) == grey.size();
  std::fclose(f);
  std::remove(pgm.c_str());
  if (!read)
    return -1;
  int runs = 0;
  bool was_ink = false;
  for (int x = 0; x < width; x++) {
    bool ink = false;
    for (int y = 0; y < height && !ink; y++)
      ink = grey[static_cast<size_t>(y) * width + x] < 128;
    runs += ink && !was_ink;
    was_ink = ink;
  }
  return runs;
}

// Printed on the PostScript printer (to a file), "x", the emoji and "x"
// are three marks apart on the page: Wine's driver prints a glyph it finds
// no name for in the font as a blank (two marks), or the halves of the
// pair as two boxes (four).
void check_printed_emoji() {
  PRINTDLGA pick = {};
  pick.lStructSize = sizeof pick;
  pick.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  HDC dc = PrintDlgA(&pick) ? pick.hDC : nullptr;
  GlobalFree(pick.hDevMode);
  GlobalFree(pick.hDevNames);
  if (!dc) {
    dprintf(report_fd, "no printer: the printed emoji is not checked\n");
    return;
  }
  CreateDirectoryA(TEST_ARTEFACT_DIR, nullptr);
  const std::string ps = TEST_ARTEFACT_DIR "/gui_xtwide_emoji.ps";
  std::string dos = "Z:" + ps;
  for (char &c : dos)
    c = c == '/' ? '\\' : c;
  std::remove(ps.c_str());
  DOCINFOA doc = {};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = "emoji";
  doc.lpszOutput = dos.c_str();
  LOGFONTA lf = {};
  lf.lfHeight = -GetDeviceCaps(dc, LOGPIXELSY) / 3;
  std::strcpy(lf.lfFaceName, "Tahoma");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  CHECK(StartDocA(dc, &doc) > 0 && StartPage(dc) > 0);
  const char *text = "x \xF0\x9F\x8F\xA0 x";
  CHECK(XtExtTextOut(dc, 100, 100, 0, nullptr, text, static_cast<int>(std::strlen(text))));
  CHECK(EndPage(dc) > 0 && EndDoc(dc) > 0);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  const int runs = printed_ink_runs(ps);
  if (runs != 3)
    dprintf(report_fd, "printed page %s: %d marks\n", ps.c_str(), runs);
  CHECK(runs == 3);
}

// A code point beyond the 16-bit plane (an emoji, a surrogate pair in
// UTF-16) is one character: one that a font lacks, and, where a stand-in
// face has it, one glyph drawn. The drawing is judged by its pixels: ink,
// unlike the face's box drawn once or twice (Wine draws each half of a
// pair as a character of its own: two boxes).
void check_beyond_the_plane() {
  XFontStruct *font = XLoadQueryFont(dpy, "Tahoma-normal-r-10");
  CHECK(font != nullptr);
  if (!font)
    return;
  const char *house = "\xF0\x9F\x8F\xA0"; // U+1F3E0
  const std::u16string wide_house = u"\U0001F3E0";
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP picture = CreateBitmap(40, 30, 1, 32, nullptr);
  HGDIOBJ old_bitmap = SelectObject(dc, picture);
  HGDIOBJ old_font = SelectObject(dc, font->fid);
  const bool emoji_face =
      !wtest_normalise_space(wtest_command_output("fc-list ':charset=1f3e0:outline=true:color=false' family")).empty();
  // Lacking: one for the pair (none where a stand-in face has it, since the
  // drawing takes it from there), one for a code point of the last plane's
  // private use, which no face has, one for half a pair.
  CHECK(XtMissingGlyphs(dc, wide_house) == (emoji_face ? 0 : 1));
  CHECK(XtMissingGlyphs(dc, u"Haus \U0001F3E0") == (emoji_face ? 0 : 1));
  CHECK(XtMissingGlyphs(dc, u"Haus \U0010FFFD") == 1);
  CHECK(XtMissingGlyphs(dc, u"a\xD83C") == 1);
  if (!emoji_face) {
    dprintf(report_fd, "no outline face with U+1F3E0 is installed: its drawing is not checked\n");
  } else {
    const RECT all = {0, 0, 40, 30};
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    CHECK(XtExtTextOut(dc, 0, 0, 0, nullptr, house, 4));
    const std::vector<bool> drawn_ink = ink_of(dc, 40, 30);
    SIZE size = {};
    CHECK(XtTextExtent(dc, house, 4, &size));
    std::vector<std::vector<bool>> boxes;
    {
      XtGlyphFont glyphs(dc, wide_house);
      CHECK(XtMissingGlyphs(dc, wide_house) == 0);
      for (UINT n : {1u, 2u}) {
        const WORD box[2] = {0, 0};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ExtTextOutW(dc, 0, 0, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(box), n, nullptr);
        boxes.push_back(ink_of(dc, 40, 30));
      }
    }
    int inked = 0, right = 0;
    for (size_t i = 0; i < drawn_ink.size(); i++)
      if (drawn_ink[i])
        inked++, right = std::max(right, static_cast<int>(i % 40) + 1);
    CHECK(inked > 0);
    CHECK(right <= size.cx + 1); // within the width measured
    for (const std::vector<bool> &box : boxes)
      CHECK(overlap(drawn_ink, box) < 0.5);
    draw_texts(font, {house});
    CHECK(drawn.size() == 1);
    if (drawn.size() == 1)
      CHECK(drawn[0].missing_glyphs == 0 && drawn[0].drawn_width > 0 && drawn[0].layout_width == drawn[0].drawn_width);
    check_printed_emoji();
  }
  SelectObject(dc, old_font);
  SelectObject(dc, old_bitmap);
  DeleteObject(picture);
  DeleteDC(dc);
  XFreeFont(dpy, font);
}

// The controls hold the characters: a label, a list's items, a text field;
// a text field gives what was typed back in its own encoding.
void check_controls() {
  Widget label = XtVaCreateManagedWidget("utf8label", xmLabelWidgetClass, form, XtNx, (XtArgVal)10, XtNy,
                                         (XtArgVal)10, 0);
  XmString s = XmStringCreateLocalized(const_cast<char *>("\xC5\x81\xC3\xB3\x64\xC5\xBA"));
  XtVaSetValues(label, XmNlabelString, s, 0);
  XmStringFree(s);
  Widget list = XmCreateList(form, "utf8list", nullptr, 0);
  XtVaSetValues(list, XtNx, (XtArgVal)10, XtNy, (XtArgVal)40, 0);
  XtManageChild(list);
  for (const char *item : {"Z\xC3\xBCrich", "Paris"}) {
    XmString i = XmStringCreateLocalized(const_cast<char *>(item));
    XmListAddItem(list, i, 0);
    XmStringFree(i);
  }
  Widget field = XmCreateTextField(form, "utf8field", nullptr, 0);
  XtVaSetValues(field, XtNx, (XtArgVal)10, XtNy, (XtArgVal)120, 0);
  XtManageChild(field);
  Widget plain = XmCreateTextField(form, "plainfield", nullptr, 0);
  XtVaSetValues(plain, XtNx, (XtArgVal)10, XtNy, (XtArgVal)150, 0);
  XtManageChild(plain);
  wtest_pump_idle(100);
  CHECK(XtControlWideText(XtWidgetHwnd(label)) == u"\u0141\u00F3d\u017A");
  HWND lb = XtWidgetHwnd(list);
  std::u16string item(16, u'\0');
  const LRESULT n = XtCallControlWide(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item.data()));
  item.resize(n > 0 && n < 16 ? static_cast<size_t>(n) : 0);
  CHECK(item == u"Z\u00FCrich");
  XmTextSetString(field, "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1");
  CHECK(XtControlWideText(XtWidgetHwnd(field)) == u"\u0391\u03B8\u03AE\u03BD\u03B1");
  // Typing ü after a UTF-8 value, after an ASCII one, and after an ASCII one
  // in a field that edits UTF-8.
  auto type_u_umlaut = [](Widget w) {
    HWND hwnd = XtWidgetHwnd(w);
    SendMessageA(hwnd, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    SendMessageW(hwnd, WM_CHAR, 0x00FC, 1);
    wtest_pump_idle(50);
    char *value = XmTextGetString(w);
    std::string out = value ? value : "";
    XtFree(value);
    return out;
  };
  CHECK(type_u_umlaut(field) == "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\xC3\xBC");
  XmTextSetString(plain, "ville");
  CHECK(type_u_umlaut(plain) == "ville\xFC");
  XmTextSetString(plain, "ville");
  XmTextSetUtf8Input(plain, 1);
  CHECK(type_u_umlaut(plain) == "ville\xC3\xBC");
}

} // namespace

int main() {
  shell = XtVaAppInitialize(&app, "Xqz", nullptr, 0, nullptr, nullptr, nullptr, XtNx, (XtArgVal)60, XtNy,
                            (XtArgVal)60, XtNwidth, (XtArgVal)300, XtNheight, (XtArgVal)200, XtNtitle,
                            (XtArgVal) "Z\xC3\xBCrich", 0);
  dpy = app->display;
  form = XtVaCreateManagedWidget("form", xmManagerWidgetClass, shell, 0);
  XtRealizeWidget(shell);
  wtest_pump_idle(200);
  check_wide_text();
  check_drawn_and_measured();
  check_glyphs_beyond_the_font();
  check_beyond_the_plane();
  check_controls();
  // The shell's UTF-8 title, kept wide by the default procedure.
  WCHAR title[16] = {};
  DefWindowProcW(XtWidgetHwnd(shell), WM_GETTEXT, 16, reinterpret_cast<LPARAM>(title));
  CHECK(std::u16string(reinterpret_cast<const char16_t *>(title)) == u"Z\u00FCrich");
  wtest_pump_idle(100);
  save_screenshot(XtWidgetHwnd(shell), "gui_xtwide.bmp");
  if (failures)
    dprintf(report_fd, "wide text checks: %d failed\n", failures);
  return failures ? 1 : 0;
}
