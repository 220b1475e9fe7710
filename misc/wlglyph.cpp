// The stand-in faces of texts whose glyphs a font lacks (wlglyph.h).
#include "wlglyph.h"

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

const WCHAR *wl_wide(const std::u16string &s) { return reinterpret_cast<const WCHAR *>(s.c_str()); }

bool wl_beyond_ascii(const std::u16string &text) {
  for (char16_t c : text)
    if (c >= 0x80)
      return true;
  return false;
}

// The faces that may stand in for a font lacking some of a text's glyphs,
// in the order they are tried: Wine's dialog face, faces that Debian's font
// packages and Windows bring with Latin, Greek and Cyrillic, then faces
// with Chinese and Japanese.
const char *const wl_fallback_faces[] = {
    "Tahoma", "DejaVu Sans", "Liberation Sans", "Nimbus Sans", "FreeSans", "Noto Sans", "Arial",
    "WenQuanYi Micro Hei", "Noto Sans CJK JP", "Droid Sans Fallback", "MS UI Gothic", "SimSun", "PMingLiU",
    "Arial Unicode MS"};

// A face's font of a height, weight and slant: made once, kept for the
// program's life (a handful of faces and sizes).
HFONT wl_fallback_font(const char *face, LONG height, LONG weight, BYTE italic) {
  static std::mutex lock;
  static std::map<std::tuple<const char *, LONG, LONG, BYTE>, HFONT> made;
  const auto key = std::make_tuple(face, height, weight, italic);
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = made.find(key); it != made.end())
    return it->second;
  LOGFONTW lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = -height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; i++)
    lf.lfFaceName[i] = static_cast<WCHAR>(static_cast<unsigned char>(face[i]));
  HFONT font = CreateFontIndirectW(&lf);
  made[key] = font;
  return font;
}

// The font a control draws its text in (the system font when it was given
// none).
HFONT wl_control_font(HWND hwnd) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

WlDrawnTextProc wl_drawn_text_proc;

} // namespace

unsigned wl_code_page_of_dc(HDC dc) {
  const int charset = dc ? GetTextCharset(dc) : DEFAULT_CHARSET;
  if (charset == DEFAULT_CHARSET || charset < 0)
    return GetACP();
  if (charset == OEM_CHARSET)
    return GetOEMCP();
  CHARSETINFO info;
  if (TranslateCharsetInfo(reinterpret_cast<DWORD *>(static_cast<uintptr_t>(charset)), &info, TCI_SRCCHARSET))
    return info.ciACP;
  return GetACP();
}

int wl_missing_glyphs(HDC dc, const std::u16string &text) {
  if (!dc || !wl_beyond_ascii(text))
    return 0;
  int missing = 0;
  std::vector<WORD> glyphs(text.size(), 0);
  if (GetGlyphIndicesW(dc, wl_wide(text), static_cast<int>(text.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR)
    for (WORD g : glyphs)
      missing += g == 0xFFFF;
  TEXTMETRICW tm;
  if (missing == 0 && GetTextMetricsW(dc, &tm) && !(tm.tmPitchAndFamily & TMPF_TRUETYPE) &&
      (!(tm.tmPitchAndFamily & TMPF_VECTOR) || (tm.tmPitchAndFamily & TMPF_DEVICE))) {
    // A raster font, and a printer's own font (the PostScript printer's
    // Helvetica for Arial), hold the characters of their character set's
    // code page and no others, whatever a glyph table says.
    const UINT codepage = wl_code_page_of_dc(dc);
    for (char16_t c : text) {
      if (c < 0x80)
        continue;
      const WCHAR one = static_cast<WCHAR>(c);
      char bytes[8];
      BOOL lost = FALSE;
      if (WideCharToMultiByte(codepage, WC_NO_BEST_FIT_CHARS, &one, 1, bytes, sizeof bytes, nullptr, &lost) <= 0 ||
          lost)
        missing++;
    }
  }
  return missing;
}

HFONT wl_glyph_font(HDC dc, const std::u16string &text, WlGlyphDevices devices) {
  if (!dc || !wl_beyond_ascii(text))
    return nullptr;
  if (devices == WL_GLYPHS_DISPLAY && GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY)
    return nullptr;
  int fewest = wl_missing_glyphs(dc, text);
  TEXTMETRICW tm;
  if (fewest == 0 || !GetTextMetricsW(dc, &tm))
    return nullptr;
  HFONT best = nullptr;
  for (const char *face : wl_fallback_faces) {
    HFONT font = wl_fallback_font(face, tm.tmHeight - tm.tmInternalLeading, tm.tmWeight, tm.tmItalic);
    if (!font)
      continue;
    HGDIOBJ was = SelectObject(dc, font);
    const int missing = wl_missing_glyphs(dc, text);
    SelectObject(dc, was);
    if (missing < fewest) {
      fewest = missing;
      best = font;
    }
    if (missing == 0)
      break;
  }
  return best;
}

WNDPROC wl_control_wide_proc(HWND hwnd) {
  char name[64] = "";
  if (!hwnd || !GetClassNameA(hwnd, name, sizeof name))
    return nullptr;
  static const char *const system_classes[] = {"Static", "Button", "Edit", "ListBox", "ComboBox", "ComboLBox"};
  for (const char *c : system_classes)
    if (lstrcmpiA(name, c) == 0)
      return reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC));
  return nullptr;
}

int wl_control_missing_glyphs(HWND hwnd, const std::u16string &text) {
  HDC dc = hwnd ? GetDC(hwnd) : nullptr;
  if (!dc)
    return 0;
  HGDIOBJ was = SelectObject(dc, wl_control_font(hwnd));
  const int missing = wl_missing_glyphs(dc, text);
  SelectObject(dc, was);
  ReleaseDC(hwnd, dc);
  return missing;
}

void wl_fit_control_font(HWND hwnd, const std::u16string &text) {
  if (!hwnd || !wl_beyond_ascii(text))
    return;
  HDC dc = GetDC(hwnd);
  if (!dc)
    return;
  HGDIOBJ was = SelectObject(dc, wl_control_font(hwnd));
  HFONT better = wl_glyph_font(dc, text, WL_GLYPHS_DISPLAY);
  SelectObject(dc, was);
  ReleaseDC(hwnd, dc);
  if (better)
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(better), TRUE);
}

WlGlyphFont::WlGlyphFont(HDC dc, const std::u16string &text, WlGlyphDevices devices) : dc_(dc) {
  if (HFONT font = wl_glyph_font(dc, text, devices))
    old_ = SelectObject(dc, font);
}

WlGlyphFont::~WlGlyphFont() {
  if (old_)
    SelectObject(dc_, old_);
}

void wl_set_drawn_text_proc(WlDrawnTextProc proc) { wl_drawn_text_proc = proc; }

void wl_tell_drawn_text(HDC dc, const std::u16string &text) {
  if (wl_drawn_text_proc && !text.empty())
    wl_drawn_text_proc(dc, text, wl_missing_glyphs(dc, text));
}
