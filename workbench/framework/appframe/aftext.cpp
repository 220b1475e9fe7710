// Text in UTF-16 where it is shown: the W calls of drawing and of control
// texts, past the framework's ANSI window procedure (see afwnd.h).
#include "afintern.h"

#include "textenc.h"
#include "wlglyph.h"

#include <map>
#include <unordered_map>

namespace {

// The bytes each UTF-16 text beyond ASCII given to a window stood for,
// kept for the windows of the running program (bounded: the oldest half
// goes when it is full).
struct AfTextMemory {
  std::map<std::u16string, std::string> bytes;
  std::vector<std::u16string> order;
  std::unordered_map<HWND, int> encoding; // of the text last given to a window
};

AfTextMemory &af_text_memory() {
  static auto *memory = new AfTextMemory;
  return *memory;
}

const size_t kAfTextMemoryMax = 4096;

int af_fits_1252(const std::u16string &w) {
  for (char16_t c : w)
    if (textenc_unicode_to_cp1252(c) < 0)
      return 0;
  return 1;
}

std::string af_from_utf16(const std::u16string &w, int utf8) {
  return textenc_from_utf16(reinterpret_cast<const uint16_t *>(w.data()), w.size(), utf8);
}

void af_remember(HWND hwnd, const char *bytes, const std::u16string &w) {
  AfTextMemory &m = af_text_memory();
  const size_t n = std::strlen(bytes);
  const int kind = textenc_kind(bytes, n);
  if (hwnd && kind != TEXTENC_ASCII)
    m.encoding[hwnd] = kind;
  if (kind == TEXTENC_ASCII)
    return; // read back as it is
  if (m.bytes.size() >= kAfTextMemoryMax) {
    for (size_t i = 0; i < m.order.size() / 2; ++i)
      m.bytes.erase(m.order[i]);
    m.order.erase(m.order.begin(), m.order.begin() + static_cast<long>(m.order.size() / 2));
  }
  if (m.bytes.emplace(w, std::string(bytes, n)).second)
    m.order.push_back(w);
  else
    m.bytes[w] = std::string(bytes, n);
}

} // namespace

void af_text_forget(HWND hwnd) { af_text_memory().encoding.erase(hwnd); }

std::u16string AfUtf16(const char *bytes, int count) {
  if (!bytes)
    return std::u16string();
  return textenc_to_utf16(std::string(bytes, count < 0 ? std::strlen(bytes) : static_cast<size_t>(count)));
}

std::string AfBytesOf(HWND hwnd, const std::u16string &text) {
  AfTextMemory &m = af_text_memory();
  auto known = m.bytes.find(text);
  if (known != m.bytes.end())
    return known->second;
  const int fits = af_fits_1252(text);
  auto last = m.encoding.find(hwnd);
  if (last != m.encoding.end() && fits)
    return af_from_utf16(text, last->second == TEXTENC_UTF8);
  return af_from_utf16(text, !fits);
}

LRESULT CWnd::AfDefProcW(UINT message, WPARAM wParam, LPARAM lParam) {
  // The framework's super procedure is the class's, seen from the ANSI
  // side; the class's Unicode side is the same procedure without the
  // conversion. Any other (an ANSI procedure of someone else) is called
  // as it is, through the ANSI code page.
  if (!m_pfnSuper || m_pfnSuper == reinterpret_cast<WNDPROC>(&::DefWindowProcA))
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
  if (m_pfnSuper == reinterpret_cast<WNDPROC>(::GetClassLongPtrA(m_hWnd, GCLP_WNDPROC)))
    return ::CallWindowProcW(reinterpret_cast<WNDPROC>(::GetClassLongPtrW(m_hWnd, GCLP_WNDPROC)), m_hWnd, message,
                             wParam, lParam);
  return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
}

LRESULT AfCallW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd *wnd = CWnd::FromHandlePermanent(hwnd);
  if (wnd && reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC)) == &AfWndProc)
    return wnd->AfDefProcW(message, wParam, lParam);
  // A system control subclassed by an ANSI procedure of someone else (the
  // grid's cell editor) would have the message squeezed through the ANSI
  // code page on its way: its class's own procedure takes it as it is.
  if (WNDPROC proc = wl_control_wide_proc(hwnd))
    return ::CallWindowProcW(proc, hwnd, message, wParam, lParam);
  return ::SendMessageW(hwnd, message, wParam, lParam);
}

namespace {

// Whether message gives a control a text it shows: its own text, or an
// item of a list or combo box that keeps strings.
bool af_shows_text(HWND hwnd, UINT message) {
  switch (message) {
  case WM_SETTEXT:
    return true;
  case CB_ADDSTRING:
  case CB_INSERTSTRING:
    return !(::GetWindowLongA(hwnd, GWL_STYLE) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) ||
           (::GetWindowLongA(hwnd, GWL_STYLE) & CBS_HASSTRINGS);
  case LB_ADDSTRING:
  case LB_INSERTSTRING:
    return !(::GetWindowLongA(hwnd, GWL_STYLE) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) ||
           (::GetWindowLongA(hwnd, GWL_STYLE) & LBS_HASSTRINGS);
  default:
    return false;
  }
}

} // namespace

namespace {

LRESULT af_give_text(HWND hwnd, UINT message, WPARAM wParam, const std::u16string &w) {
  // A system control shows a text its font lacks glyphs of in a face that
  // has them (the dialogs' raster font holds code page 1252 alone).
  const bool shows = wl_control_wide_proc(hwnd) && af_shows_text(hwnd, message);
  if (shows)
    wl_fit_control_font(hwnd, w);
  const LRESULT result = AfCallW(hwnd, message, wParam, reinterpret_cast<LPARAM>(w.c_str()));
  if (shows) // what the control drew at once, past its procedure
    wl_redraw_plane_texts(hwnd);
  return result;
}

} // namespace

LRESULT AfSendTextW(HWND hwnd, UINT message, WPARAM wParam, const char *bytes) {
  const std::u16string w = AfUtf16(bytes ? bytes : "");
  af_remember(hwnd, bytes ? bytes : "", w);
  return af_give_text(hwnd, message, wParam, w);
}

void AfTypeText(HWND hwnd, const char *bytes) { af_give_text(hwnd, WM_SETTEXT, 0, AfUtf16(bytes ? bytes : "")); }

std::string AfWindowBytes(HWND hwnd) {
  if (!hwnd)
    return std::string();
  LRESULT n = AfCallW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::u16string w(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
  LRESULT got = AfCallW(hwnd, WM_GETTEXT, w.size(), reinterpret_cast<LPARAM>(w.data()));
  w.resize(static_cast<size_t>(got > 0 ? got : 0));
  return AfBytesOf(hwnd, w);
}

int AfItemBytes(HWND hwnd, UINT length_message, UINT text_message, int index, std::string &bytes) {
  bytes.clear();
  LRESULT n = AfCallW(hwnd, length_message, static_cast<WPARAM>(index), 0);
  if (n < 0)
    return static_cast<int>(n);
  std::u16string w(static_cast<size_t>(n) + 1, u'\0');
  LRESULT got = AfCallW(hwnd, text_message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(w.data()));
  w.resize(static_cast<size_t>(got > 0 ? got : 0));
  bytes = AfBytesOf(hwnd, w);
  return static_cast<int>(bytes.size());
}

// Texts are drawn and measured in a face that has their glyphs, on the
// screen and on printers alike (wlglyph.h).
int AfDrawTextW(HDC dc, const char *bytes, int count, RECT *rect, UINT format) {
  std::u16string w = AfUtf16(bytes, count);
  WlGlyphFont glyphs(dc, w, WL_GLYPHS_ANY_DEVICE);
  if (!(format & DT_CALCRECT))
    wl_tell_drawn_text(dc, w);
  return wl_draw_text(dc, w, rect, format);
}

BOOL AfTextOutW(HDC dc, int x, int y, const char *bytes, int count) {
  std::u16string w = AfUtf16(bytes, count);
  WlGlyphFont glyphs(dc, w, WL_GLYPHS_ANY_DEVICE);
  wl_tell_drawn_text(dc, w);
  return wl_text_out(dc, x, y, 0, nullptr, w);
}

SIZE AfTextExtentW(HDC dc, const char *bytes, int count) {
  std::u16string w = AfUtf16(bytes, count);
  WlGlyphFont glyphs(dc, w, WL_GLYPHS_ANY_DEVICE);
  return wl_text_extent(dc, w);
}
