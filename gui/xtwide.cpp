// Text through Win32's wide calls: the one place where the toolkit turns
// the bytes it keeps into the UTF-16 that GDI draws and the system's
// controls hold, and back. Bytes that are valid UTF-8 with a character
// beyond ASCII are read as UTF-8 (textenc); any other bytes are read as the
// A call would have read them, so a 1252 or Shift-JIS catalogue text shows
// as it did through the A calls. The toolkit's own window classes are ANSI
// windows that keep bytes: their text still goes as bytes.
#include "xtintern.h"

#include "textenc.h"
#include "wlglyph.h"

#include <richedit.h>

#include <cstring>
#include <strings.h>

namespace {

XtDrawnTextProc xt_drawn_text_proc;

const WCHAR *wide(const std::u16string &s) { return reinterpret_cast<const WCHAR *>(s.c_str()); }

bool acp_is_1252() { return GetACP() == 1252; }

// How a window keeps its text: the system's controls in UTF-16 (reached
// through their own procedure, past the toolkit's ANSI subclass, whose
// message conversion would read the text in the ANSI code page), the rich
// edit control through its code-page messages, the toolkit's own classes as
// bytes.
enum class Keeper { own, system, rich };

Keeper keeper_of(HWND hwnd, WNDPROC *proc) {
  *proc = nullptr;
  char name[64] = "";
  if (!hwnd || !GetClassNameA(hwnd, name, sizeof name))
    return Keeper::own;
  if (strncasecmp(name, "RichEdit", 8) == 0)
    return Keeper::rich;
  // The class's own procedure in its wide form (the A form that the
  // toolkit's subclass took is the control's A procedure itself, which
  // would take wide text for bytes).
  if ((*proc = wl_control_wide_proc(hwnd)))
    return Keeper::system;
  return Keeper::own;
}

LRESULT call_wide(HWND hwnd, WNDPROC proc, UINT message, WPARAM wp, LPARAM lp) {
  return proc ? CallWindowProcW(proc, hwnd, message, wp, lp) : SendMessageW(hwnd, message, wp, lp);
}

// Whether a list or combo box message carries a string (an owner-drawn box
// without strings takes item data there).
bool carries_string(HWND hwnd) {
  const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  char name[16] = "";
  GetClassNameA(hwnd, name, sizeof name);
  if (strcasecmp(name, "ListBox") == 0)
    return !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS);
  if (strcasecmp(name, "ComboBox") == 0)
    return !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
  return true;
}

} // namespace

int XtMissingGlyphs(HDC dc, const std::u16string &text) { return wl_missing_glyphs(dc, text); }

int XtControlMissingGlyphs(HWND hwnd, const std::u16string &text) { return wl_control_missing_glyphs(hwnd, text); }

// On printers too: a printer's own font (Helvetica for Arial) holds Latin
// alone.
XtGlyphFont::XtGlyphFont(HDC dc, const std::u16string &text) : dc_(dc) {
  if (HFONT font = wl_glyph_font(dc, text, WL_GLYPHS_ANY_DEVICE))
    old_ = SelectObject(dc, font);
}

XtGlyphFont::~XtGlyphFont() {
  if (old_)
    SelectObject(dc_, old_);
}

unsigned XtCodePageOfDC(HDC dc) { return wl_code_page_of_dc(dc); }

int XtTextIsUtf8(const char *text, int length) {
  return text && length > 0 && textenc_is_utf8_beyond_ascii(text, static_cast<size_t>(length));
}

std::u16string XtWideText(const char *text, int length, unsigned codepage) {
  if (!text || length <= 0)
    return std::u16string();
  const size_t n = static_cast<size_t>(length);
  if (codepage == 0)
    codepage = GetACP();
  if (codepage == 1252 || textenc_is_utf8_beyond_ascii(text, n))
    return textenc_to_utf16(std::string(text, n));
  const int units = MultiByteToWideChar(codepage, 0, text, length, nullptr, 0);
  if (units <= 0)
    return textenc_to_utf16(std::string(text, n));
  std::u16string out(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(codepage, 0, text, length, reinterpret_cast<WCHAR *>(out.data()), units);
  return out;
}

std::string XtBytesOfWide(const WCHAR *text, size_t length, int utf8) {
  if (!text || length == 0)
    return std::string();
  const uint16_t *units = reinterpret_cast<const uint16_t *>(text);
  if (!utf8 && acp_is_1252()) {
    // A character that 1252 lacks would be lost: such a text is kept as
    // UTF-8 instead.
    for (size_t i = 0; i < length && !utf8; i++)
      if (textenc_unicode_to_cp1252(units[i]) < 0)
        utf8 = 1;
  }
  if (utf8 || acp_is_1252())
    return textenc_from_utf16(units, length, utf8);
  const int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

BOOL XtTextOut(HDC dc, int x, int y, const char *text, int length) {
  const std::u16string w = XtWideText(text, length, XtCodePageOfDC(dc));
  XtGlyphFont glyphs(dc, w);
  return wl_text_out(dc, x, y, 0, nullptr, w);
}

BOOL XtExtTextOut(HDC dc, int x, int y, UINT options, const RECT *box, const char *text, int length) {
  const std::u16string w = XtWideText(text, length, XtCodePageOfDC(dc));
  XtGlyphFont glyphs(dc, w);
  return wl_text_out(dc, x, y, options, box, w);
}

BOOL XtTextExtent(HDC dc, const char *text, int length, SIZE *size) {
  const std::u16string w = XtWideText(text, length, XtCodePageOfDC(dc));
  XtGlyphFont glyphs(dc, w);
  *size = wl_text_extent(dc, w);
  return TRUE;
}

BOOL XtSetControlText(HWND hwnd, const char *text) {
  if (!text)
    text = "";
  WNDPROC proc;
  switch (keeper_of(hwnd, &proc)) {
  case Keeper::system: {
    const std::u16string w = XtWideText(text, static_cast<int>(std::strlen(text)), 0);
    wl_fit_control_font(hwnd, w);
    return call_wide(hwnd, proc, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide(w))) != 0;
  }
  case Keeper::rich: {
    const std::u16string w = XtWideText(text, static_cast<int>(std::strlen(text)), 0);
    SETTEXTEX how = {ST_DEFAULT, 1200};
    return SendMessageA(hwnd, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(wide(w))) != 0;
  }
  case Keeper::own:
    break;
  }
  // The toolkit's plain windows leave their title to the default procedure,
  // which keeps it wide when given it wide.
  char name[8] = "";
  if (XtTextIsUtf8(text, static_cast<int>(std::strlen(text))) && GetClassNameA(hwnd, name, sizeof name) &&
      std::strcmp(name, "X") == 0) {
    const std::u16string w = XtWideText(text, static_cast<int>(std::strlen(text)), 0);
    return DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide(w))) != 0;
  }
  return SetWindowTextA(hwnd, text);
}

LRESULT XtSendControlString(HWND hwnd, UINT message, WPARAM wp, const char *text) {
  WNDPROC proc;
  if (text && keeper_of(hwnd, &proc) == Keeper::system && carries_string(hwnd)) {
    const std::u16string w = XtWideText(text, static_cast<int>(std::strlen(text)), 0);
    wl_fit_control_font(hwnd, w);
    return call_wide(hwnd, proc, message, wp, reinterpret_cast<LPARAM>(wide(w)));
  }
  return SendMessageA(hwnd, message, wp, reinterpret_cast<LPARAM>(text));
}

LRESULT XtCallControlWide(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  WNDPROC proc;
  if (keeper_of(hwnd, &proc) != Keeper::system)
    return 0;
  return call_wide(hwnd, proc, message, wp, lp);
}

std::u16string XtControlWideText(HWND hwnd) {
  WNDPROC proc;
  std::u16string out;
  switch (keeper_of(hwnd, &proc)) {
  case Keeper::system: {
    const LRESULT n = call_wide(hwnd, proc, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0)
      return out;
    out.assign(static_cast<size_t>(n) + 1, u'\0');
    const LRESULT got = call_wide(hwnd, proc, WM_GETTEXT, out.size(), reinterpret_cast<LPARAM>(out.data()));
    out.resize(got > 0 && static_cast<size_t>(got) < out.size() ? static_cast<size_t>(got) : 0);
    return out;
  }
  case Keeper::rich: {
    GETTEXTLENGTHEX length = {GTL_DEFAULT | GTL_NUMCHARS, 1200};
    const LRESULT n = SendMessageA(hwnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    if (n <= 0)
      return out;
    out.assign(static_cast<size_t>(n) + 1, u'\0');
    GETTEXTEX how = {};
    how.cb = static_cast<DWORD>(out.size() * sizeof(WCHAR));
    how.flags = GT_DEFAULT;
    how.codepage = 1200;
    const LRESULT got = SendMessageA(hwnd, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how),
                                     reinterpret_cast<LPARAM>(out.data()));
    out.resize(got > 0 && static_cast<size_t>(got) < out.size() ? static_cast<size_t>(got) : 0);
    return out;
  }
  case Keeper::own:
    break;
  }
  return out;
}

std::string XtControlText(HWND hwnd, int utf8) {
  WNDPROC proc;
  if (keeper_of(hwnd, &proc) == Keeper::own) {
    const int n = GetWindowTextLengthA(hwnd);
    if (n <= 0)
      return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    const int got = GetWindowTextA(hwnd, out.data(), n + 1);
    out.resize(got > 0 && got <= n ? static_cast<size_t>(got) : 0);
    return out;
  }
  const std::u16string w = XtControlWideText(hwnd);
  return XtBytesOfWide(reinterpret_cast<const WCHAR *>(w.data()), w.size(), utf8);
}

void XtSetDrawnTextProc(XtDrawnTextProc proc) { xt_drawn_text_proc = proc; }

void XtTellDrawnText(HWND hwnd, HDC dc, const std::u16string &text, int layout_width) {
  if (!xt_drawn_text_proc)
    return;
  XtGlyphFont glyphs(dc, text);
  const SIZE size = wl_text_extent(dc, text);
  xt_drawn_text_proc(hwnd, text, size.cx, layout_width, XtMissingGlyphs(dc, text));
}
