// The stand-in faces of texts whose glyphs a font lacks (wlglyph.h).
#include "wlglyph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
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

bool wl_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool wl_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point at text[*at], *at moved past it: a surrogate pair is one
// code point; a lone surrogate stands for itself.
char32_t wl_next_code_point(const std::u16string &text, size_t *at) {
  const char16_t c = text[(*at)++];
  if (wl_high_surrogate(c) && *at < text.size() && wl_low_surrogate(text[*at]))
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[(*at)++] - 0xDC00);
  return c;
}

// One range of a font's character map beyond the 16-bit plane: code
// points first..last have glyphs glyph, glyph + 1, ...
struct WlMapRange {
  uint32_t first, last, glyph;
};

// A font's map of the code points beyond the 16-bit plane, read from its
// 'cmap' table: the format 12 subtable of the Windows UCS-4 encoding
// (platform 3, encoding 10) or of Unicode's full repertoire (platform 0,
// encoding 4 or 6). GDI's GetGlyphIndicesW reads UTF-16 units, so it sees
// a surrogate pair as two characters no font has. Empty for a font with
// none (a format 4 table holds the 16-bit plane alone), a raster font and
// a printer's own font (no table); ok is false when the font has no
// character map at all.
//   OFFSET  SIZE  MEANING (big-endian)
//   cmap:   0 2 version, 2 2 number of subtables, 4 8*n records:
//           0 2 platform, 2 2 encoding, 4 4 offset of the subtable
//   fmt 12: 0 2 format (12), 2 2 reserved, 4 4 length, 8 4 language,
//           12 4 number of groups, 16 12*n groups: 0 4 first, 4 4 last,
//           8 4 first glyph
std::vector<WlMapRange> wl_read_wide_map(HDC dc, bool *ok) {
  std::vector<WlMapRange> ranges;
  const DWORD tag = 'c' | 'm' << 8 | 'a' << 16 | static_cast<DWORD>('p') << 24;
  const DWORD size = GetFontData(dc, tag, 0, nullptr, 0);
  *ok = size != GDI_ERROR && size >= 4 && size < (64u << 20);
  if (!*ok)
    return ranges;
  std::vector<unsigned char> t(size);
  if (GetFontData(dc, tag, 0, t.data(), size) != size) {
    *ok = false;
    return ranges;
  }
  auto u16 = [&](size_t at) { return at + 2 <= t.size() ? static_cast<uint32_t>(t[at] << 8 | t[at + 1]) : 0u; };
  auto u32 = [&](size_t at) { return at + 4 <= t.size() ? u16(at) << 16 | u16(at + 2) : 0u; };
  const uint32_t subtables = u16(2);
  size_t best = 0;
  for (uint32_t i = 0; i < subtables && 4 + 8 * (i + 1) <= t.size(); i++) {
    const size_t record = 4 + 8 * i;
    const uint32_t platform = u16(record), encoding = u16(record + 2), offset = u32(record + 4);
    const bool full = (platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6));
    if (full && offset + 16 <= t.size() && u16(offset) == 12) {
      best = offset;
      break;
    }
  }
  if (!best)
    return ranges;
  const uint32_t groups = u32(best + 12);
  for (uint32_t g = 0; g < groups && best + 16 + 12 * (static_cast<size_t>(g) + 1) <= t.size(); g++) {
    const size_t at = best + 16 + 12 * static_cast<size_t>(g);
    const WlMapRange r = {u32(at), u32(at + 4), u32(at + 8)};
    if (r.last >= 0x10000 && r.first <= r.last && r.last <= 0x10FFFF)
      ranges.push_back(r);
  }
  return ranges;
}

// The map of the font selected in dc, read once for each face, weight and
// slant (the fonts of a program are a handful).
struct WlWideMap {
  bool ok = false;
  std::vector<WlMapRange> ranges;
};
const WlWideMap &wl_wide_map(HDC dc) {
  static std::mutex lock;
  static std::map<std::tuple<std::u16string, LONG, BYTE, BYTE>, WlWideMap> read;
  static const WlWideMap none;
  WCHAR face[LF_FACESIZE] = {0};
  TEXTMETRICW tm;
  if (!GetTextFaceW(dc, LF_FACESIZE, face) || !GetTextMetricsW(dc, &tm))
    return none;
  const auto key = std::make_tuple(std::u16string(reinterpret_cast<const char16_t *>(face)), tm.tmWeight, tm.tmItalic,
                                   static_cast<BYTE>(GetDeviceCaps(dc, TECHNOLOGY)));
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = read.find(key); it != read.end())
    return it->second;
  WlWideMap map;
  map.ranges = wl_read_wide_map(dc, &map.ok);
  return read[key] = map;
}

// The glyph of a code point beyond the 16-bit plane, 0 (the font's box)
// when the map has none.
WORD wl_wide_glyph(const WlWideMap &map, char32_t cp) {
  for (const WlMapRange &r : map.ranges)
    if (cp >= r.first && cp <= r.last) {
      const uint32_t g = r.glyph + (cp - r.first);
      return g <= 0xFFFF ? static_cast<WORD>(g) : 0;
    }
  return 0;
}

bool wl_beyond_plane(const std::u16string &text) {
  for (size_t i = 0; i + 1 < text.size(); i++)
    if (wl_high_surrogate(text[i]) && wl_low_surrogate(text[i + 1]))
      return true;
  return false;
}

// The faces that may stand in for a font lacking some of a text's glyphs,
// in the order they are tried: Wine's dialog face, faces that Debian's font
// packages and Windows bring with Latin, Greek and Cyrillic, then faces
// with Chinese and Japanese, then a face with emoji and other symbols
// beyond the 16-bit plane (an outline face: Wine draws no colour emoji).
const char *const wl_fallback_faces[] = {
    "Tahoma", "DejaVu Sans", "Liberation Sans", "Nimbus Sans", "FreeSans", "Noto Sans", "Arial",
    "WenQuanYi Micro Hei", "Noto Sans CJK JP", "Droid Sans Fallback", "MS UI Gothic", "SimSun", "PMingLiU",
    "Arial Unicode MS", "Symbola"};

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
WlDrawnPlaceProc wl_drawn_place_proc;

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

namespace {

// The stand-in face that has a code point beyond the 16-bit plane, at the
// height, weight and slant of the font selected in dc, and its glyph
// there; null when none has it.
HFONT wl_plane_face(HDC dc, char32_t cp, WORD *glyph) {
  TEXTMETRICW tm;
  if (!GetTextMetricsW(dc, &tm))
    return nullptr;
  for (const char *face : wl_fallback_faces) {
    HFONT font = wl_fallback_font(face, tm.tmHeight - tm.tmInternalLeading, tm.tmWeight, tm.tmItalic);
    if (!font)
      continue;
    HGDIOBJ was = SelectObject(dc, font);
    *glyph = wl_wide_glyph(wl_wide_map(dc), cp);
    SelectObject(dc, was);
    if (*glyph)
      return font;
  }
  return nullptr;
}

// The characters of text that the font selected in dc lacks; with
// stand_in, a code point beyond the 16-bit plane counts only when no
// stand-in face has it either (the program's drawing takes it from one).
int wl_count_missing(HDC dc, const std::u16string &text, bool stand_in) {
  if (!dc || !wl_beyond_ascii(text))
    return 0;
  // Code points beyond the 16-bit plane are judged by the font's map, the
  // others by GDI; each counts once.
  int missing = 0;
  std::u16string plane;
  plane.reserve(text.size());
  const WlWideMap *map = nullptr;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = wl_next_code_point(text, &i);
    if (cp >= 0x10000) {
      if (!map)
        map = &wl_wide_map(dc);
      WORD glyph = 0;
      missing += wl_wide_glyph(*map, cp) == 0 && !(stand_in && wl_plane_face(dc, cp, &glyph));
    } else if (wl_high_surrogate(static_cast<char16_t>(cp)) || wl_low_surrogate(static_cast<char16_t>(cp))) {
      missing++; // half a pair: no character at all
    } else {
      plane.push_back(static_cast<char16_t>(cp));
    }
  }
  std::vector<WORD> glyphs(plane.size(), 0);
  if (!plane.empty() && GetGlyphIndicesW(dc, wl_wide(plane), static_cast<int>(plane.size()), glyphs.data(),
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
    for (char16_t c : plane) {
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

// The face to draw text in (wl_glyph_font), its glyphs counted with or
// without the stand-in faces of code points beyond the plane.
HFONT wl_choose_font(HDC dc, const std::u16string &text, WlGlyphDevices devices, bool stand_in) {
  if (!dc || !wl_beyond_ascii(text))
    return nullptr;
  if (devices == WL_GLYPHS_DISPLAY && GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY)
    return nullptr;
  int fewest = wl_count_missing(dc, text, stand_in);
  TEXTMETRICW tm;
  if (fewest == 0 || !GetTextMetricsW(dc, &tm))
    return nullptr;
  HFONT best = nullptr;
  for (const char *face : wl_fallback_faces) {
    HFONT font = wl_fallback_font(face, tm.tmHeight - tm.tmInternalLeading, tm.tmWeight, tm.tmItalic);
    if (!font)
      continue;
    HGDIOBJ was = SelectObject(dc, font);
    const int missing = wl_count_missing(dc, text, stand_in);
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

} // namespace

int wl_missing_glyphs(HDC dc, const std::u16string &text) { return wl_count_missing(dc, text, true); }

HFONT wl_glyph_font(HDC dc, const std::u16string &text, WlGlyphDevices devices) {
  return wl_choose_font(dc, text, devices, true);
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

namespace {

// Who draws a control's texts: Wine's static texts, buttons, list and combo
// boxes draw each half of a surrogate pair as a character of its own (two
// boxes); its edit control shapes its text with Uniscribe, which takes a
// pair for one character; an owner-drawn control draws as its owner does,
// and this program's owners draw each text in its stand-in face
// (wl_draw_text).
enum class WlDrawer { units, shaped, owner };

WlDrawer wl_control_drawer(HWND hwnd) {
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof name);
  const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  if (lstrcmpiA(name, "Edit") == 0)
    return WlDrawer::shaped;
  if (lstrcmpiA(name, "ListBox") == 0 || lstrcmpiA(name, "ComboLBox") == 0)
    return style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE) ? WlDrawer::owner : WlDrawer::units;
  if (lstrcmpiA(name, "ComboBox") == 0)
    return style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE) ? WlDrawer::owner : WlDrawer::units;
  if (lstrcmpiA(name, "Button") == 0)
    return (style & BS_TYPEMASK) == BS_OWNERDRAW ? WlDrawer::owner : WlDrawer::units;
  if (lstrcmpiA(name, "Static") == 0)
    return (style & SS_TYPEMASK) == SS_OWNERDRAW ? WlDrawer::owner : WlDrawer::units;
  return WlDrawer::units;
}

// The strings a list or combo box holds already (none for other controls,
// and for owner-drawn boxes without strings).
std::vector<std::u16string> wl_control_items(HWND hwnd) {
  std::vector<std::u16string> items;
  char name[64] = "";
  WNDPROC proc = wl_control_wide_proc(hwnd);
  if (!proc || !GetClassNameA(hwnd, name, sizeof name))
    return items;
  const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  UINT count, length, text;
  if (lstrcmpiA(name, "ComboBox") == 0 &&
      (!(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS))) {
    count = CB_GETCOUNT, length = CB_GETLBTEXTLEN, text = CB_GETLBTEXT;
  } else if ((lstrcmpiA(name, "ListBox") == 0 || lstrcmpiA(name, "ComboLBox") == 0) &&
             (!(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS))) {
    count = LB_GETCOUNT, length = LB_GETTEXTLEN, text = LB_GETTEXT;
  } else {
    return items;
  }
  const LRESULT n = CallWindowProcW(proc, hwnd, count, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    const LRESULT units = CallWindowProcW(proc, hwnd, length, static_cast<WPARAM>(i), 0);
    if (units < 0)
      continue;
    std::u16string item(static_cast<size_t>(units) + 1, u'\0');
    const LRESULT got =
        CallWindowProcW(proc, hwnd, text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(got > 0 && static_cast<size_t>(got) < item.size() ? static_cast<size_t>(got) : 0);
    items.push_back(item);
  }
  return items;
}

// The text without its code points beyond the 16-bit plane, and how many
// there were.
std::u16string wl_plane_only(const std::u16string &text, int *beyond) {
  std::u16string plane;
  *beyond = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    if (wl_next_code_point(text, &i) >= 0x10000)
      ++*beyond;
    else
      plane.append(text, start, i - start);
  }
  return plane;
}

// A code point beyond the 16-bit plane in a system control's text: Wine's
// static texts, list and combo boxes draw it as two boxes, so once one is
// given such a text, after each time the control draws itself the parts
// that show one are drawn again with wl_text_out in the control's font,
// with the colours and the offsets the control uses (a wide subclass of
// the control, and of a combo box's dropped list: an ANSI one would have
// every wide text the system hands on read in the ANSI code page; the
// procedure it replaced is kept in a property).
const char kWlPlaneProp[] = "WlPlaneSuper";

bool wl_class_is(HWND hwnd, const char *name) {
  char got[64] = "";
  return GetClassNameA(hwnd, got, sizeof got) && lstrcmpiA(got, name) == 0;
}

std::u16string wl_window_text(HWND hwnd) {
  WNDPROC proc = wl_control_wide_proc(hwnd);
  if (!proc)
    return std::u16string();
  const LRESULT n = CallWindowProcW(proc, hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::u16string text(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
  const LRESULT got = CallWindowProcW(proc, hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 && static_cast<size_t>(got) < text.size() ? static_cast<size_t>(got) : 0);
  return text;
}

// The brush a control's parent gives for its background (the colours it
// sets on dc stay there), the default window procedure's when it gives none.
HBRUSH wl_parent_brush(HWND hwnd, HDC dc, UINT message) {
  HWND parent = GetParent(hwnd);
  if (!parent)
    return GetSysColorBrush(COLOR_WINDOW);
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  if (!brush)
    brush = reinterpret_cast<HBRUSH>(
        DefWindowProcW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  return brush;
}

// A line of text at x, y over box, filled with dc's background colour.
void wl_redraw_line(HDC dc, int x, int y, const RECT &box, const std::u16string &text) {
  if (box.right <= box.left || box.bottom <= box.top)
    return;
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
  wl_text_out(dc, x, y, ETO_CLIPPED, &box, text);
}

// A static text as Wine draws it: its parent's background over the client
// area, the text laid out by its style.
void wl_redraw_static(HWND hwnd, HDC dc) {
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  const LONG type = style & SS_TYPEMASK;
  UINT format;
  switch (type) {
  case SS_LEFT:
    format = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK;
    break;
  case SS_CENTER:
    format = DT_CENTER | DT_EXPANDTABS | DT_WORDBREAK;
    break;
  case SS_RIGHT:
    format = DT_RIGHT | DT_EXPANDTABS | DT_WORDBREAK;
    break;
  case SS_SIMPLE:
    format = DT_LEFT | DT_SINGLELINE;
    break;
  case SS_LEFTNOWORDWRAP:
    format = DT_LEFT | DT_EXPANDTABS;
    break;
  default:
    return; // pictures, frames, owner-drawn
  }
  const std::u16string text = wl_window_text(hwnd);
  if (!wl_beyond_plane(text))
    return;
  if (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_RIGHT)
    format = DT_RIGHT | (format & ~static_cast<UINT>(DT_LEFT | DT_CENTER));
  if (style & SS_NOPREFIX)
    format |= DT_NOPREFIX;
  if (type != SS_SIMPLE) {
    if (style & SS_CENTERIMAGE)
      format |= DT_SINGLELINE | DT_VCENTER;
    if (style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS | SS_WORDELLIPSIS))
      format |= DT_SINGLELINE | DT_END_ELLIPSIS;
  }
  RECT client;
  GetClientRect(hwnd, &client);
  // A simple one is drawn over its background colour, not the brush.
  HBRUSH brush = wl_parent_brush(hwnd, dc, WM_CTLCOLORSTATIC);
  if (type == SS_SIMPLE) {
    SetBkMode(dc, OPAQUE);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
  } else {
    FillRect(dc, &client, brush);
    if (!IsWindowEnabled(hwnd))
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  }
  wl_draw_text(dc, text, &client, format);
}

// A text holding such a code point where a list or combo box shows it:
// the top left corner of its text, the box it is drawn over (inside the
// item's edge, where a focus frame is), and whether it is selected.
struct WlPlaneItem {
  std::u16string text;
  POINT at;
  RECT box;
  bool selected;
};

// The visible items of a list box (or a combo box's dropped list) that
// hold such a code point, as Wine lays out an item: its text one pixel in
// from its left.
std::vector<WlPlaneItem> wl_list_plane_items(HWND hwnd) {
  std::vector<WlPlaneItem> out;
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))
    return out;
  WNDPROC proc = wl_control_wide_proc(hwnd);
  const std::vector<std::u16string> items = wl_control_items(hwnd);
  RECT client;
  GetClientRect(hwnd, &client);
  const LRESULT top = CallWindowProcW(proc, hwnd, LB_GETTOPINDEX, 0, 0);
  for (size_t i = top > 0 ? static_cast<size_t>(top) : 0; i < items.size(); i++) {
    RECT item;
    if (CallWindowProcW(proc, hwnd, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item)) == LB_ERR ||
        item.top >= client.bottom)
      break;
    if (!wl_beyond_plane(items[i]) || ((style & LBS_USETABSTOPS) && items[i].find(u'\t') != std::u16string::npos))
      continue;
    out.push_back({items[i], {item.left + 1, item.top}, {item.left + 1, item.top + 1, item.right - 1, item.bottom - 1},
                   CallWindowProcW(proc, hwnd, LB_GETSEL, i, 0) > 0});
  }
  return out;
}

// A drop-down list's selection field when its text holds such a code
// point, as Wine lays it out: the selected item's text one pixel into the
// field, itself one pixel in from the combo's item box.
std::vector<WlPlaneItem> wl_combo_plane_item(HWND hwnd) {
  std::vector<WlPlaneItem> out;
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  if ((style & 3) != CBS_DROPDOWNLIST || (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)))
    return out;
  WNDPROC proc = wl_control_wide_proc(hwnd);
  const LRESULT chosen = CallWindowProcW(proc, hwnd, CB_GETCURSEL, 0, 0);
  const std::vector<std::u16string> items = wl_control_items(hwnd);
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  if (chosen < 0 || static_cast<size_t>(chosen) >= items.size() || !wl_beyond_plane(items[chosen]) ||
      !GetComboBoxInfo(hwnd, &info))
    return out;
  RECT field = info.rcItem;
  InflateRect(&field, -1, -1);
  out.push_back({items[chosen], {field.left + 1, field.top + 1},
                 {field.left + 1, field.top + 1, field.right - 1, field.bottom - 1},
                 GetFocus() == hwnd && !CallWindowProcW(proc, hwnd, CB_GETDROPPEDSTATE, 0, 0)});
  return out;
}

// The items of a list, and a drop-down list's field, that hold such a code
// point, in the highlight's colours when selected (a field: while the box
// has the focus and is not dropped), else in the colours the parent gives.
void wl_redraw_items(HWND hwnd, HDC dc, bool combo) {
  const std::vector<WlPlaneItem> items = combo ? wl_combo_plane_item(hwnd) : wl_list_plane_items(hwnd);
  if (items.empty())
    return;
  wl_parent_brush(hwnd, dc, !combo ? WM_CTLCOLORLISTBOX : IsWindowEnabled(hwnd) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  const COLORREF text_colour = GetTextColor(dc), back = GetBkColor(dc);
  for (const WlPlaneItem &item : items) {
    SetBkColor(dc, item.selected ? GetSysColor(COLOR_HIGHLIGHT) : back);
    SetTextColor(dc, item.selected                       ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                     : combo || IsWindowEnabled(hwnd) ? text_colour
                                                      : GetSysColor(COLOR_GRAYTEXT));
    wl_redraw_line(dc, item.at.x, item.at.y, item.box, item.text);
  }
}

void wl_redraw_plane(HWND hwnd, HDC given) {
  if (!IsWindowVisible(hwnd))
    return;
  HDC dc = given ? given : GetDC(hwnd);
  if (!dc)
    return;
  const int saved = SaveDC(dc);
  SelectObject(dc, wl_control_font(hwnd));
  if (wl_class_is(hwnd, "Static"))
    wl_redraw_static(hwnd, dc);
  else
    wl_redraw_items(hwnd, dc, wl_class_is(hwnd, "ComboBox"));
  RestoreDC(dc, saved);
  if (!given)
    ReleaseDC(hwnd, dc);
}

// Whether a message may have the control draw itself outside WM_PAINT (a
// list box draws the items whose selection changes at once, a static text
// its new text).
bool wl_draws_at_once(UINT message) {
  switch (message) {
  case WM_SETTEXT:
  case WM_SETFONT:
  case WM_ENABLE:
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
  case WM_KEYDOWN:
  case WM_CHAR:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_MOUSEMOVE:
  case WM_MOUSEWHEEL:
  case WM_TIMER:
  case WM_VSCROLL:
  case WM_HSCROLL:
  case WM_COMMAND:
  case LB_SETCURSEL:
  case LB_SETSEL:
  case LB_SETCARETINDEX:
  case LB_SETTOPINDEX:
  case LB_SELECTSTRING:
  case CB_SETCURSEL:
  case CB_SELECTSTRING:
  case CB_SHOWDROPDOWN:
    return true;
  default:
    return false;
  }
}

LRESULT CALLBACK wl_plane_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto super = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kWlPlaneProp));
  if (!super)
    return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    RemovePropA(hwnd, kWlPlaneProp);
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == &wl_plane_proc)
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    return CallWindowProcW(super, hwnd, message, wparam, lparam);
  }
  const LRESULT result = CallWindowProcW(super, hwnd, message, wparam, lparam);
  try { // nothing thrown may leave a window procedure
    if (message == WM_PAINT || message == WM_PRINTCLIENT)
      wl_redraw_plane(hwnd, reinterpret_cast<HDC>(wparam));
    else if (wl_draws_at_once(message))
      wl_redraw_plane(hwnd, nullptr);
  } catch (...) {
  }
  return result;
}

bool wl_redrawn(HWND hwnd) { return GetPropA(hwnd, kWlPlaneProp) != nullptr; }

void wl_subclass_plane(HWND hwnd) {
  if (wl_redrawn(hwnd))
    return;
  const LONG_PTR super = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
  if (!super || !SetPropA(hwnd, kWlPlaneProp, reinterpret_cast<HANDLE>(super)))
    return;
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&wl_plane_proc));
}

// A static text, list or combo box (and its dropped list) given a text
// with a code point beyond the plane draws it from now on as one glyph.
void wl_redraw_plane_from_now(HWND hwnd, const std::u16string &text) {
  if (!wl_beyond_plane(text) || wl_control_drawer(hwnd) != WlDrawer::units || wl_class_is(hwnd, "Button") ||
      wl_redrawn(hwnd))
    return;
  wl_subclass_plane(hwnd);
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  if (wl_class_is(hwnd, "ComboBox") && GetComboBoxInfo(hwnd, &info) && info.hwndList)
    wl_subclass_plane(info.hwndList);
}

} // namespace

int wl_control_missing_glyphs(HWND hwnd, const std::u16string &text) {
  HDC dc = hwnd ? GetDC(hwnd) : nullptr;
  if (!dc)
    return 0;
  HGDIOBJ was = SelectObject(dc, wl_control_font(hwnd));
  int missing = 0;
  switch (wl_control_drawer(hwnd)) {
  case WlDrawer::owner:
    if (HFONT font = wl_glyph_font(dc, text, WL_GLYPHS_DISPLAY))
      SelectObject(dc, font);
    missing = wl_missing_glyphs(dc, text);
    break;
  case WlDrawer::shaped:
    missing = wl_count_missing(dc, text, false); // in the control's own font
    break;
  case WlDrawer::units: {
    if (wl_redrawn(hwnd)) { // drawn again with such code points as glyphs
      missing = wl_count_missing(dc, text, true);
      break;
    }
    // Two boxes for each code point beyond the plane, whatever the font.
    int beyond = 0;
    const std::u16string plane = wl_plane_only(text, &beyond);
    missing = wl_count_missing(dc, plane, false) + beyond;
    break;
  }
  }
  SelectObject(dc, was);
  ReleaseDC(hwnd, dc);
  return missing;
}

void wl_fit_control_font(HWND hwnd, const std::u16string &text) {
  if (!hwnd || !wl_beyond_ascii(text))
    return;
  wl_redraw_plane_from_now(hwnd, text);
  HDC dc = GetDC(hwnd);
  if (!dc)
    return;
  HGDIOBJ was = SelectObject(dc, wl_control_font(hwnd));
  // The control draws in its own font alone (code points beyond the plane
  // aside, when it draws them again as glyphs): the face must have all.
  const bool stand_in = wl_redrawn(hwnd);
  HFONT better = wl_choose_font(dc, text, WL_GLYPHS_DISPLAY, stand_in);
  if (better) {
    // A list keeps the face that shows its strings best: one that has the
    // new string's glyphs but lacks more of those it holds is not taken
    // (an emoji's face, without Chinese, for a list of Chinese names).
    const std::vector<std::u16string> items = wl_control_items(hwnd);
    if (!items.empty()) {
      auto lacking = [&]() {
        int n = wl_count_missing(dc, text, stand_in);
        for (const std::u16string &item : items)
          n += wl_count_missing(dc, item, stand_in);
        return n;
      };
      const int now = lacking();
      SelectObject(dc, better);
      if (lacking() >= now)
        better = nullptr;
    }
  }
  SelectObject(dc, was);
  ReleaseDC(hwnd, dc);
  if (better)
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(better), TRUE);
}

void wl_redraw_plane_texts(HWND hwnd) {
  if (hwnd && wl_redrawn(hwnd))
    wl_redraw_plane(hwnd, nullptr);
}

std::vector<WlShownText> wl_plane_texts_shown(HWND hwnd) {
  std::vector<WlShownText> out;
  if (!hwnd || !IsWindowVisible(hwnd) || !wl_control_wide_proc(hwnd))
    return out;
  if (wl_class_is(hwnd, "Static")) {
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE), type = style & SS_TYPEMASK;
    const std::u16string text = wl_window_text(hwnd);
    const bool left = (type == SS_LEFT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) &&
                      !(style & SS_CENTERIMAGE) && !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_RIGHT);
    if (left && wl_beyond_plane(text))
      out.push_back({text, 0, 0});
    return out;
  }
  const bool combo = wl_class_is(hwnd, "ComboBox");
  for (const WlPlaneItem &item : combo ? wl_combo_plane_item(hwnd) : wl_list_plane_items(hwnd))
    out.push_back({item.text, static_cast<int>(item.at.x), static_cast<int>(item.at.y)});
  return out;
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

namespace {

// A piece of a text laid out for drawing: a run of characters of the
// 16-bit plane drawn in the font selected in dc, or one code point beyond
// it drawn by glyph (in the font selected when its map has it, else in the
// stand-in face that has it, else as the selected font's box U+FFFD).
struct WlPiece {
  size_t start = 0, units = 0; // the text's UTF-16 units it stands for
  std::u16string shown;        // a run's characters, or U+FFFD
  bool by_glyph = false;
  WORD glyph = 0;
  HFONT font = nullptr;      // null: the font selected in dc
  int x = 0, width = 0;      // from the text's start
  std::vector<int> advances; // of each unit shown (a run), or the glyph
};

// A text holding a code point beyond the 16-bit plane laid out in pieces
// (GDI's W calls draw each half of a pair as a character of its own, two
// boxes); false for any other text, which GDI's W calls draw as it is.
// Measuring and drawing go by the same advances.
bool wl_lay_out(HDC dc, const std::u16string &text, std::vector<WlPiece> *pieces, int *width) {
  if (!dc || !wl_beyond_plane(text))
    return false;
  pieces->clear();
  *width = 0;
  const WlWideMap &map = wl_wide_map(dc);
  auto finish = [&](WlPiece &piece) {
    piece.x = *width;
    if (piece.by_glyph) {
      HGDIOBJ was = piece.font ? SelectObject(dc, piece.font) : nullptr;
      SIZE size = {0, 0};
      GetTextExtentPointI(dc, &piece.glyph, 1, &size);
      if (was)
        SelectObject(dc, was);
      piece.advances.assign(1, size.cx);
      piece.width = size.cx;
    } else {
      std::vector<int> ends(piece.shown.size(), 0);
      SIZE size = {0, 0};
      GetTextExtentExPointW(dc, wl_wide(piece.shown), static_cast<int>(piece.shown.size()), INT_MAX, nullptr,
                            ends.data(), &size);
      piece.advances.resize(ends.size());
      for (size_t k = 0; k < ends.size(); k++)
        piece.advances[k] = ends[k] - (k ? ends[k - 1] : 0);
      piece.width = ends.empty() ? 0 : ends.back();
    }
    *width += piece.width;
    pieces->push_back(piece);
  };
  WlPiece run;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t cp = wl_next_code_point(text, &i);
    if (cp < 0x10000) {
      if (run.shown.empty())
        run.start = start;
      run.shown.push_back(static_cast<char16_t>(cp));
      run.units++;
      continue;
    }
    if (!run.shown.empty())
      finish(run), run = WlPiece();
    WlPiece one;
    one.start = start;
    one.units = i - start;
    one.glyph = map.ok ? wl_wide_glyph(map, cp) : 0;
    if (!one.glyph)
      one.font = wl_plane_face(dc, cp, &one.glyph);
    one.by_glyph = one.glyph != 0;
    if (!one.by_glyph)
      one.shown = u"\xFFFD";
    finish(one);
  }
  if (!run.shown.empty())
    finish(run);
  return true;
}

// DrawTextW's layout for a text drawn by glyph: the prefix character,
// tabs, lines (and words broken to the box's width), alignment in the box,
// an ellipsis at the end of a line too wide, clipping to the box.
int wl_draw_glyph_text(HDC dc, std::u16string text, RECT *rect, UINT format) {
  if (!(format & DT_NOPREFIX)) {
    // "&x" shows x, "&&" one "&".
    std::u16string shown;
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == u'&' && i + 1 < text.size())
        i++;
      shown.push_back(text[i]);
    }
    text = shown;
  }
  if (format & DT_EXPANDTABS) {
    // Tab stops every eight characters of each line.
    std::u16string shown;
    size_t column = 0;
    for (char16_t c : text) {
      if (c == u'\t') {
        do
          shown.push_back(u' ');
        while (++column % 8);
      } else {
        shown.push_back(c);
        column = c == u'\n' || c == u'\r' ? 0 : column + 1;
      }
    }
    text = shown;
  }
  TEXTMETRICW tm;
  if (!GetTextMetricsW(dc, &tm))
    return 0;
  const int line_height = tm.tmHeight + (format & DT_EXTERNALLEADING ? tm.tmExternalLeading : 0);
  const int box_width = rect->right - rect->left;
  auto width = [&](const std::u16string &s) { return static_cast<int>(wl_text_extent(dc, s).cx); };
  std::vector<std::u16string> lines;
  if (format & DT_SINGLELINE) {
    for (char16_t &c : text)
      if (c == u'\r' || c == u'\n')
        c = u' ';
    lines.push_back(text);
  } else {
    std::u16string line;
    for (size_t i = 0; i <= text.size(); i++) {
      if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
        lines.push_back(line);
        line.clear();
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
          i++;
        continue;
      }
      line.push_back(text[i]);
    }
    if (lines.size() > 1 && lines.back().empty() && !text.empty() &&
        (text.back() == u'\n' || text.back() == u'\r'))
      lines.pop_back();
    if (format & DT_WORDBREAK) {
      // Words move to the next line where a line would pass the box; a
      // word wider than the box stands alone on its line.
      std::vector<std::u16string> broken;
      for (const std::u16string &l : lines) {
        std::u16string rest = l;
        while (width(rest) > box_width) {
          size_t cut = std::u16string::npos;
          for (size_t at = rest.find(u' '); at != std::u16string::npos; at = rest.find(u' ', at + 1)) {
            if (width(rest.substr(0, at)) > box_width)
              break;
            cut = at;
          }
          if (cut == std::u16string::npos || cut == 0) {
            cut = rest.find(u' ', 1);
            if (cut == std::u16string::npos)
              break;
          }
          broken.push_back(rest.substr(0, cut));
          rest = rest.substr(rest.find_first_not_of(u' ', cut) == std::u16string::npos
                                 ? rest.size()
                                 : rest.find_first_not_of(u' ', cut));
        }
        broken.push_back(rest);
      }
      lines = broken;
    }
  }
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
    for (std::u16string &l : lines) {
      if (width(l) <= box_width)
        continue;
      while (!l.empty() && width(l + u"...") > box_width) {
        l.pop_back();
        if (!l.empty() && wl_high_surrogate(l.back()))
          l.pop_back();
      }
      l += u"...";
    }
  }
  int widest = 0;
  std::vector<int> widths;
  for (const std::u16string &l : lines)
    widths.push_back(width(l)), widest = std::max(widest, widths.back());
  const int height = line_height * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rect->bottom - rect->top - height) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - height;
  }
  const UINT align = SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  for (size_t i = 0; i < lines.size(); i++, y += line_height) {
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (box_width - widths[i]) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - widths[i];
    wl_text_out(dc, x, y, format & DT_NOCLIP ? 0 : ETO_CLIPPED, rect, lines[i]);
  }
  if (align != GDI_ERROR)
    SetTextAlign(dc, align);
  return height;
}

} // namespace

namespace {

// The top left corner of the cell of a text drawn at x, y with dc's text
// alignment, in logical coordinates.
POINT wl_text_cell(HDC dc, int x, int y, const std::u16string &text) {
  POINT at = {x, y};
  const UINT align = GetTextAlign(dc);
  if (align & TA_UPDATECP)
    GetCurrentPositionEx(dc, &at);
  const SIZE size = wl_text_extent(dc, text);
  TEXTMETRICW tm;
  if (!GetTextMetricsW(dc, &tm))
    tm.tmAscent = 0;
  if ((align & (TA_LEFT | TA_CENTER | TA_RIGHT)) == TA_CENTER)
    at.x -= size.cx / 2;
  else if ((align & (TA_LEFT | TA_CENTER | TA_RIGHT)) == TA_RIGHT)
    at.x -= size.cx;
  if ((align & (TA_TOP | TA_BASELINE | TA_BOTTOM)) == TA_BASELINE)
    at.y -= tm.tmAscent;
  else if ((align & (TA_TOP | TA_BASELINE | TA_BOTTOM)) == TA_BOTTOM)
    at.y -= size.cy;
  return at;
}

// A point of a glyph's outline (16.16 fixed, y up from the baseline) on
// the device, the glyph's origin at ox, oy.
POINT wl_outline_point(const POINTFX &p, double ox, double oy) {
  const double fx = p.x.value + p.x.fract / 65536.0, fy = p.y.value + p.y.fract / 65536.0;
  return {static_cast<LONG>(ox + fx + 0.5), static_cast<LONG>(oy - fy + 0.5)};
}

// A glyph filled in the text colour as its outline, its origin at ox, oy
// (device coordinates: dc is in MM_TEXT at the device's origin). The
// outline's quadratic splines become cubic Béziers.
void wl_fill_glyph(HDC dc, WORD glyph, double ox, double oy) {
  GLYPHMETRICS gm;
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const UINT how = GGO_NATIVE | GGO_GLYPH_INDEX;
  const DWORD size = GetGlyphOutlineW(dc, glyph, how, &gm, 0, nullptr, &identity);
  if (size == GDI_ERROR || size == 0 || size > (4u << 20))
    return;
  std::vector<BYTE> outline(size);
  if (GetGlyphOutlineW(dc, glyph, how, &gm, size, outline.data(), &identity) == GDI_ERROR)
    return;
  BeginPath(dc);
  size_t at = 0;
  while (at + sizeof(TTPOLYGONHEADER) <= outline.size()) {
    TTPOLYGONHEADER head;
    std::memcpy(&head, outline.data() + at, sizeof head);
    if (head.cb < sizeof head || at + head.cb > outline.size())
      break;
    const size_t end = at + head.cb;
    POINT now = wl_outline_point(head.pfxStart, ox, oy);
    POINTFX last = head.pfxStart;
    MoveToEx(dc, now.x, now.y, nullptr);
    size_t c = at + sizeof head;
    while (c + 4 <= end) {
      WORD type, count;
      std::memcpy(&type, outline.data() + c, 2);
      std::memcpy(&count, outline.data() + c + 2, 2);
      if (c + 4 + static_cast<size_t>(count) * sizeof(POINTFX) > end)
        break;
      std::vector<POINTFX> fx(count);
      if (count)
        std::memcpy(fx.data(), outline.data() + c + 4, count * sizeof(POINTFX));
      c += 4 + static_cast<size_t>(count) * sizeof(POINTFX);
      if (type == TT_PRIM_LINE) {
        for (const POINTFX &p : fx) {
          const POINT q = wl_outline_point(p, ox, oy);
          LineTo(dc, q.x, q.y);
        }
      } else if (type == TT_PRIM_QSPLINE) {
        // B-spline: the points between two controls lie half-way.
        for (size_t i = 0; i + 1 < fx.size(); i++) {
          auto value = [](const FIXED &f) { return f.value + f.fract / 65536.0; };
          const double p0x = value(last.x), p0y = value(last.y);
          const double cx = value(fx[i].x), cy = value(fx[i].y);
          double ex = value(fx[i + 1].x), ey = value(fx[i + 1].y);
          if (i + 2 < fx.size())
            ex = (cx + ex) / 2, ey = (cy + ey) / 2;
          POINT bezier[3] = {
              {static_cast<LONG>(ox + p0x + 2.0 / 3 * (cx - p0x) + 0.5),
               static_cast<LONG>(oy - (p0y + 2.0 / 3 * (cy - p0y)) + 0.5)},
              {static_cast<LONG>(ox + ex + 2.0 / 3 * (cx - ex) + 0.5),
               static_cast<LONG>(oy - (ey + 2.0 / 3 * (cy - ey)) + 0.5)},
              {static_cast<LONG>(ox + ex + 0.5), static_cast<LONG>(oy - ey + 0.5)}};
          PolyBezierTo(dc, bezier, 3);
          last.x.value = static_cast<short>(std::floor(ex)), last.x.fract = static_cast<WORD>((ex - std::floor(ex)) * 65536);
          last.y.value = static_cast<short>(std::floor(ey)), last.y.fract = static_cast<WORD>((ey - std::floor(ey)) * 65536);
        }
        continue;
      } else if (type == TT_PRIM_CSPLINE) {
        for (size_t i = 0; i + 2 < fx.size(); i += 3) {
          POINT bezier[3] = {wl_outline_point(fx[i], ox, oy), wl_outline_point(fx[i + 1], ox, oy),
                             wl_outline_point(fx[i + 2], ox, oy)};
          PolyBezierTo(dc, bezier, 3);
        }
      }
      if (!fx.empty())
        last = fx.back();
    }
    CloseFigure(dc);
    at = end;
  }
  EndPath(dc);
  HBRUSH ink = CreateSolidBrush(GetTextColor(dc));
  HGDIOBJ old_brush = SelectObject(dc, ink);
  const int old_fill = SetPolyFillMode(dc, WINDING);
  FillPath(dc);
  SetPolyFillMode(dc, old_fill);
  SelectObject(dc, old_brush);
  DeleteObject(ink);
}

// A text laid out in pieces drawn with its cell's top left corner at at:
// on one baseline, each piece at its place with its advances. On a
// printer a glyph beyond the plane is filled as its outline: Wine's
// PostScript driver names each glyph it prints from the font's tables and
// prints one it finds no name for (an emoji) as a blank.
BOOL wl_draw_pieces(HDC dc, POINT at, UINT options, const RECT *rect, const std::vector<WlPiece> &pieces) {
  TEXTMETRICW tm;
  if (!GetTextMetricsW(dc, &tm))
    tm.tmAscent = 0;
  const bool printer = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
  const int saved = SaveDC(dc);
  if (rect && (options & ETO_OPAQUE))
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
  if (rect && (options & ETO_CLIPPED))
    IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
  const int baseline = at.y + tm.tmAscent;
  HGDIOBJ base = GetCurrentObject(dc, OBJ_FONT);
  BOOL ok = TRUE;
  for (const WlPiece &piece : pieces) {
    if (piece.font)
      SelectObject(dc, piece.font);
    if (!piece.by_glyph) {
      ok &= ExtTextOutW(dc, at.x + piece.x, baseline, 0, nullptr, wl_wide(piece.shown),
                        static_cast<UINT>(piece.shown.size()), piece.advances.data());
    } else if (!printer) {
      ok &= ExtTextOutW(dc, at.x + piece.x, baseline, ETO_GLYPH_INDEX, nullptr,
                        reinterpret_cast<LPCWSTR>(&piece.glyph), 1, piece.advances.data());
    } else {
      POINT device = {at.x + piece.x, baseline};
      LPtoDP(dc, &device, 1);
      const int inner = SaveDC(dc);
      SetMapMode(dc, MM_TEXT);
      SetViewportOrgEx(dc, 0, 0, nullptr);
      SetWindowOrgEx(dc, 0, 0, nullptr);
      wl_fill_glyph(dc, piece.glyph, device.x, device.y);
      RestoreDC(dc, inner);
    }
    if (piece.font)
      SelectObject(dc, base);
  }
  RestoreDC(dc, saved);
  return ok;
}

} // namespace

BOOL wl_text_out(HDC dc, int x, int y, UINT options, const RECT *rect, const std::u16string &text) {
  std::vector<WlPiece> pieces;
  int width = 0;
  if (!wl_lay_out(dc, text, &pieces, &width))
    return ExtTextOutW(dc, x, y, options, rect, wl_wide(text), static_cast<UINT>(text.size()), nullptr);
  POINT current = {x, y};
  const bool update = (GetTextAlign(dc) & TA_UPDATECP) != 0;
  if (update)
    GetCurrentPositionEx(dc, &current);
  const POINT at = wl_text_cell(dc, x, y, text);
  const BOOL ok = wl_draw_pieces(dc, at, options, rect, pieces);
  if (update) // the position moves on by the text's width, as TextOut moves it
    MoveToEx(dc, current.x + width, current.y, nullptr);
  if (wl_drawn_place_proc && ok)
    wl_drawn_place_proc(dc, text, at.x, at.y);
  return ok;
}

SIZE wl_text_extent(HDC dc, const std::u16string &text) {
  SIZE size = {0, 0};
  std::vector<WlPiece> pieces;
  int width = 0;
  if (!wl_lay_out(dc, text, &pieces, &width)) {
    GetTextExtentPoint32W(dc, wl_wide(text), static_cast<int>(text.size()), &size);
    return size;
  }
  TEXTMETRICW tm;
  size.cx = width;
  size.cy = GetTextMetricsW(dc, &tm) ? tm.tmHeight : 0;
  return size;
}

BOOL wl_text_extents(HDC dc, const std::u16string &text, int *extents, SIZE *size) {
  std::vector<WlPiece> pieces;
  int width = 0;
  if (!wl_lay_out(dc, text, &pieces, &width))
    return GetTextExtentExPointW(dc, wl_wide(text), static_cast<int>(text.size()), INT_MAX, nullptr, extents, size);
  for (const WlPiece &piece : pieces) {
    int x = piece.x;
    for (size_t k = 0; k < piece.units; k++) {
      if (!piece.by_glyph && piece.shown.size() == piece.units)
        x += piece.advances[k];
      else if (k == 0)
        x += piece.width;
      extents[piece.start + k] = x;
    }
  }
  *size = wl_text_extent(dc, text);
  return TRUE;
}

int wl_draw_text(HDC dc, const std::u16string &text, RECT *rect, UINT format) {
  if (!rect || !wl_beyond_plane(text))
    return DrawTextW(dc, wl_wide(text), static_cast<int>(text.size()), rect, format);
  return wl_draw_glyph_text(dc, text, rect, format);
}

void wl_set_drawn_place_proc(WlDrawnPlaceProc proc) { wl_drawn_place_proc = proc; }
