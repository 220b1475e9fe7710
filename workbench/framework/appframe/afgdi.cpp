// Drawing objects, device contexts and menus.
#include "afintern.h"

#include "wlglyph.h"

namespace {
// One map per pair of object and handle type, made on first use. The pointer is never deleted, so
// no map destructor runs at program exit.
template <class T, class H> AfTempMap<T, H> &af_temp() {
  static auto *map = new AfTempMap<T, H>;
  return *map;
}
} // namespace

// The member pointer tells each map which field holds the handle. The destructors of these classes
// free any handle still set, so that field must be null before a temporary object is deleted, or a
// handle owned elsewhere would go with it.
void af_delete_gdi_temp_maps() {
  af_temp<CGdiObject, HGDIOBJ>().clear(&CGdiObject::m_hObject);
  af_temp<CDC, HDC>().clear(&CDC::m_hDC);
  af_temp<CMenu, HMENU>().clear(&CMenu::m_hMenu);
}

HGDIOBJ AfSafeHandle(const CGdiObject *object) { return object ? object->m_hObject : nullptr; }
HDC AfSafeHdc(const CDC *dc) { return dc ? dc->m_hDC : nullptr; }
HMENU AfSafeHmenu(const CMenu *menu) { return menu ? menu->m_hMenu : nullptr; }

// ---- drawing objects --------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

BOOL CGdiObject::Attach(HGDIOBJ h) {
  // Null is refused so that the Create functions can pass the Win32 result straight in and return
  // FALSE when that call failed. An object that already holds a handle is refused too, so call
  // DeleteObject or Detach before creating again.
  if (!h || m_hObject)
    return FALSE;
  m_hObject = h;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject)
    return FALSE;
  // Detach runs before the Win32 call, so the member is null even if that call fails, and a second
  // DeleteObject or the destructor finds nothing to free.
  return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int size, void *buffer) const { return ::GetObjectA(m_hObject, size, buffer); }

// The destructor later hands the stock handle to ::DeleteObject, which leaves stock objects in
// place.
BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

CGdiObject *CGdiObject::FromHandle(HGDIOBJ h) {
  return h ? af_temp<CGdiObject, HGDIOBJ>().get(h, &CGdiObject::m_hObject) : nullptr;
}

// The typed objects share one temporary map: a handle gets one object,
// whichever class asked first (they differ in no data).
CPen *CPen::FromHandle(HPEN h) { return static_cast<CPen *>(CGdiObject::FromHandle(h)); }
CBrush *CBrush::FromHandle(HBRUSH h) { return static_cast<CBrush *>(CGdiObject::FromHandle(h)); }
CFont *CFont::FromHandle(HFONT h) { return static_cast<CFont *>(CGdiObject::FromHandle(h)); }
CBitmap *CBitmap::FromHandle(HBITMAP h) { return static_cast<CBitmap *>(CGdiObject::FromHandle(h)); }

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
BOOL CPen::CreatePenIndirect(const LOGPEN *lp) { return Attach(::CreatePenIndirect(lp)); }
BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
BOOL CBrush::CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
BOOL CBrush::CreatePatternBrush(CBitmap *bitmap) {
  return bitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->m_hObject))) : FALSE;
}
BOOL CBrush::CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }

BOOL CFont::CreateFontIndirect(const LOGFONTA *lf) { return Attach(::CreateFontIndirectA(lf)); }
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strike_out, BYTE char_set, BYTE out_precision, BYTE clip_precision,
                       BYTE quality, BYTE pitch_and_family, const char *face) {
  return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strike_out,
                              char_set, out_precision, clip_precision, quality, pitch_and_family, face));
}
BOOL CFont::CreatePointFont(int point_size_tenths, const char *face, CDC *dc) {
  // The zeroed fields leave width, weight and the rest to the font mapper. The character set is
  // the exception, because zero there means ANSI_CHARSET.
  LOGFONTA lf = {};
  lf.lfCharSet = DEFAULT_CHARSET;
  // lstrcpynA always ends the name with a null, so a longer face name is cut to 31 characters.
  if (face)
    lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
  // The screen context is borrowed only when the caller gave none, and only then is it released
  // below.
  HDC h = dc ? dc->m_hDC : ::GetDC(nullptr);
  // Tenths of a point to device units, through the context's mapping.
  POINT p = {0, ::MulDiv(::GetDeviceCaps(h, LOGPIXELSY), point_size_tenths, 720)};
  // An inch has 72 points, so 720 tenths: size 90 at 96 pixels per inch gives 96 * 90 / 720 = 12
  // device units. The origin is converted as well because a shifted window or viewport origin
  // moves both points; their difference leaves only the scaled height.
  POINT origin = {0, 0};
  ::DPtoLP(h, &p, 1);
  ::DPtoLP(h, &origin, 1);
  // A negative lfHeight asks for character height, not cell height. abs comes first because the
  // difference is already negative in mapping modes whose y axis points up.
  lf.lfHeight = -abs(p.y - origin.y);
  if (!dc)
    ::ReleaseDC(nullptr, h);
  return CreateFontIndirect(&lf);
}
int CFont::GetLogFont(LOGFONTA *lf) const { return ::GetObjectA(m_hObject, sizeof(LOGFONTA), lf); }

// The cast selects the const char * overload; passing id itself would call this function again.
BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEA(id)); }
BOOL CBitmap::LoadBitmap(const char *name) { return Attach(::LoadBitmapA(AfxGetResourceHandle(), name)); }
BOOL CBitmap::LoadOEMBitmap(UINT id) { return Attach(::LoadBitmapA(nullptr, MAKEINTRESOURCEA(id))); }
BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void *bits) {
  return Attach(::CreateBitmap(width, height, planes, bits_per_pixel, bits));
}
BOOL CBitmap::CreateCompatibleBitmap(CDC *dc, int width, int height) {
  // The bitmap takes the colour format of dc. A new memory context holds a monochrome bitmap, so
  // pass a window or screen context to get a colour one.
  return dc ? Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height)) : FALSE;
}
int CBitmap::GetBitmap(BITMAP *bm) const { return ::GetObjectA(m_hObject, sizeof(BITMAP), bm); }

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
BOOL CRgn::CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }

// ---- device contexts ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDC, CObject)

CDC::~CDC() {
  // Fits contexts made by CreateDC or CreateCompatibleDC. A context borrowed from a window must be
  // detached before this runs, as the destructors of CClientDC, CWindowDC and CPaintDC do.
  if (m_hDC)
    ::DeleteDC(m_hDC);
}

BOOL CDC::Attach(HDC h) {
  if (!h || m_hDC)
    return FALSE;
  m_hDC = m_hAttribDC = h;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

BOOL CDC::CreateCompatibleDC(CDC *dc) { return Attach(::CreateCompatibleDC(AfSafeHdc(dc))); }
BOOL CDC::CreateDC(const char *driver, const char *device, const char *output, const DEVMODEA *init) {
  return Attach(::CreateDCA(driver, device, output, init));
}
BOOL CDC::DeleteDC() {
  if (!m_hDC)
    return FALSE;
  return ::DeleteDC(Detach());
}

CDC *CDC::FromHandle(HDC h) { return h ? af_temp<CDC, HDC>().get(h, &CDC::m_hDC) : nullptr; }

CGdiObject *CDC::af_select(HGDIOBJ h) {
  // Null selects nothing and returns null, so a null result from an earlier selection can be
  // handed back without effect.
  HGDIOBJ old = h ? ::SelectObject(m_hDC, h) : nullptr;
  // Attach registers nothing in the temporary map, so the result is a temporary object and not the
  // caller's own CPen or CFont, even when the handle is the same.
  return old ? CGdiObject::FromHandle(old) : nullptr;
}
CGdiObject *CDC::SelectStockObject(int index) { return af_select(::GetStockObject(index)); }
CPen *CDC::SelectObject(CPen *pen) { return static_cast<CPen *>(af_select(AfSafeHandle(pen))); }
CBrush *CDC::SelectObject(CBrush *brush) { return static_cast<CBrush *>(af_select(AfSafeHandle(brush))); }
CFont *CDC::SelectObject(CFont *font) { return static_cast<CFont *>(af_select(AfSafeHandle(font))); }
CBitmap *CDC::SelectObject(CBitmap *bitmap) { return static_cast<CBitmap *>(af_select(AfSafeHandle(bitmap))); }
CGdiObject *CDC::SelectObject(CGdiObject *object) { return af_select(AfSafeHandle(object)); }
int CDC::SaveDC() { return ::SaveDC(m_hDC); }
BOOL CDC::RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

int CDC::GetMapMode() const { return ::GetMapMode(m_hDC); }
int CDC::SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
CPoint CDC::GetWindowOrg() const {
  POINT p;
  ::GetWindowOrgEx(m_hDC, &p);
  return p;
}
// Returns the old origin so that the caller can put it back; the other mapping setters return
// their old value too.
CPoint CDC::SetWindowOrg(int x, int y) {
  POINT p;
  ::SetWindowOrgEx(m_hDC, x, y, &p);
  return p;
}
CSize CDC::GetWindowExt() const {
  SIZE s;
  ::GetWindowExtEx(m_hDC, &s);
  return s;
}
// GDI ignores extents in the fixed mapping modes, so select MM_ISOTROPIC or MM_ANISOTROPIC first.
CSize CDC::SetWindowExt(int cx, int cy) {
  SIZE s;
  ::SetWindowExtEx(m_hDC, cx, cy, &s);
  return s;
}
CPoint CDC::GetViewportOrg() const {
  POINT p;
  ::GetViewportOrgEx(m_hDC, &p);
  return p;
}
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT p;
  ::SetViewportOrgEx(m_hDC, x, y, &p);
  return p;
}
CSize CDC::GetViewportExt() const {
  SIZE s;
  ::GetViewportExtEx(m_hDC, &s);
  return s;
}
CSize CDC::SetViewportExt(int cx, int cy) {
  SIZE s;
  ::SetViewportExtEx(m_hDC, cx, cy, &s);
  return s;
}
void CDC::DPtoLP(LPPOINT points, int count) const { ::DPtoLP(m_hDC, points, count); }
// A RECT is laid out as two POINTs, left-top then right-bottom, so both corners convert in one
// call. The result is not normalised: where the logical y axis points up, top comes out greater
// than bottom.
void CDC::DPtoLP(LPRECT rect) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }
void CDC::LPtoDP(LPPOINT points, int count) const { ::LPtoDP(m_hDC, points, count); }
void CDC::LPtoDP(LPRECT rect) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }
// A size converts as the distance between two points.
void CDC::DPtoLP(LPSIZE size) const {
  // Subtracting the converted origin cancels any offset: in MM_TEXT with the viewport origin at
  // (10, 10), size (5, 5) gives the points (-10, -10) and (-5, -5), hence (5, 5) again. The sign
  // is kept, so cy turns negative where y points up.
  POINT p[2] = {{0, 0}, {size->cx, size->cy}};
  ::DPtoLP(m_hDC, p, 2);
  size->cx = p[1].x - p[0].x;
  size->cy = p[1].y - p[0].y;
}
void CDC::LPtoDP(LPSIZE size) const {
  POINT p[2] = {{0, 0}, {size->cx, size->cy}};
  ::LPtoDP(m_hDC, p, 2);
  size->cx = p[1].x - p[0].x;
  size->cy = p[1].y - p[0].y;
}
int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC ? m_hAttribDC : m_hDC, index); }

COLORREF CDC::SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hDC); }
COLORREF CDC::SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hDC); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
UINT CDC::SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }
BOOL CDC::TextOut(int x, int y, const char *text, int count) { return AfTextOutW(m_hDC, x, y, text, count); }
BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, const char *text, UINT count, LPINT dx) {
  // Widths given per byte stay with the bytes.
  if (!text || count == 0 || dx)
    return ::ExtTextOutA(m_hDC, x, y, options, rect, text, count, dx);
  // count is in bytes, and the converted string can have fewer units, since a two-byte character
  // may become one. From here on the length comes from w.
  const std::u16string w = AfUtf16(text, static_cast<int>(count));
  // This must stay a named local: it lives until the function returns and so is still in place
  // while wl_text_out draws. An unnamed temporary would be gone at the end of its own statement.
  WlGlyphFont glyphs(m_hDC, w, WL_GLYPHS_ANY_DEVICE);
  wl_tell_drawn_text(m_hDC, w);
  return wl_text_out(m_hDC, x, y, options, rect, w);
}
int CDC::DrawText(const char *text, int count, LPRECT rect, UINT format) {
  return AfDrawTextW(m_hDC, text, count, rect, format);
}
CSize CDC::GetTextExtent(const char *text, int count) const {
  return AfTextExtentW(m_hAttribDC ? m_hAttribDC : m_hDC, text, count);
}
BOOL CDC::GetTextMetrics(TEXTMETRICA *tm) const { return ::GetTextMetricsA(m_hAttribDC ? m_hAttribDC : m_hDC, tm); }

CPoint CDC::MoveTo(int x, int y) {
  POINT p;
  ::MoveToEx(m_hDC, x, y, &p);
  return p;
}
BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
BOOL CDC::Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
BOOL CDC::Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
BOOL CDC::Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
}
BOOL CDC::Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
}
BOOL CDC::Polygon(const POINT *points, int count) { return ::Polygon(m_hDC, points, count); }
BOOL CDC::Polyline(const POINT *points, int count) { return ::Polyline(m_hDC, points, count); }
void CDC::FillRect(LPCRECT r, CBrush *brush) { ::FillRect(m_hDC, r, static_cast<HBRUSH>(AfSafeHandle(brush))); }
void CDC::FillSolidRect(LPCRECT r, COLORREF color) {
  // An opaque text call without text paints the rectangle in the background colour, which needs no
  // brush. The old colour goes back because later text output on this context uses it.
  COLORREF old = ::SetBkColor(m_hDC, color);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT r = {x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}
void CDC::FrameRect(LPCRECT r, CBrush *brush) { ::FrameRect(m_hDC, r, static_cast<HBRUSH>(AfSafeHandle(brush))); }
void CDC::Draw3dRect(LPCRECT r, COLORREF top_left, COLORREF bottom_right) {
  int x = r->left, y = r->top, cx = r->right - r->left, cy = r->bottom - r->top;
  // For the rectangle (0, 0, 10, 6) the top strip covers columns 0 to 8 and the left strip rows 0
  // to 4. Both stop one short, which leaves the two shared corners to the bottom_right colour.
  FillSolidRect(x, y, cx - 1, 1, top_left);
  FillSolidRect(x, y, 1, cy - 1, top_left);
  // The width of -1 reaches back from the exclusive edge: x from 10 to 9 is column 9, over all 6
  // rows. The next call fills row 5 the same way, across all 10 columns.
  FillSolidRect(x + cx, y, -1, cy, bottom_right);
  FillSolidRect(x, y + cy, cx, -1, bottom_right);
}
void CDC::DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
COLORREF CDC::SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, DWORD rop) {
  // A null src becomes a null source handle, which suits raster operations that read no source,
  // such as BLACKNESS or PATCOPY.
  return ::BitBlt(m_hDC, x, y, w, h, AfSafeHdc(src), sx, sy, rop);
}
BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, int sw, int sh, DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, w, h, AfSafeHdc(src), sx, sy, sw, sh, rop);
}
BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
int CDC::IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
int CDC::GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
int CDC::StartDoc(const DOCINFOA *info) { return ::StartDocA(m_hDC, info); }
int CDC::StartPage() { return ::StartPage(m_hDC); }
int CDC::EndPage() { return ::EndPage(m_hDC); }
int CDC::EndDoc() { return ::EndDoc(m_hDC); }
int CDC::AbortDoc() { return ::AbortDoc(m_hDC); }

CClientDC::CClientDC(CWnd *wnd) : m_hWnd(AfSafeHwnd(wnd)) { Attach(::GetDC(m_hWnd)); }
// Detach empties the object and yields the handle for ReleaseDC. The base destructor then finds
// null and does not call DeleteDC on a context that belongs to the window.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }
CWindowDC::CWindowDC(CWnd *wnd) : m_hWnd(AfSafeHwnd(wnd)) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
CPaintDC::CPaintDC(CWnd *wnd) : m_hWnd(AfSafeHwnd(wnd)) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  // EndPaint gives the context back itself, so the handle is only dropped here to keep the base
  // destructor away from it.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

// ---- menus ----------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMenu, CObject)

BOOL CMenu::Attach(HMENU h) {
  if (!h || m_hMenu)
    return FALSE;
  m_hMenu = h;
  return TRUE;
}
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}
CMenu *CMenu::FromHandle(HMENU h) { return h ? af_temp<CMenu, HMENU>().get(h, &CMenu::m_hMenu) : nullptr; }
BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCEA(id)); }
BOOL CMenu::LoadMenu(const char *name) { return Attach(::LoadMenuA(AfxGetResourceHandle(), name)); }
BOOL CMenu::DestroyMenu() {
  if (!m_hMenu)
    return FALSE;
  return ::DestroyMenu(Detach());
}
CMenu *CMenu::GetSubMenu(int pos) const {
  HMENU h = ::GetSubMenu(m_hMenu, pos);
  return h ? FromHandle(h) : nullptr;
}
// A failure of -1 turns into 4294967295 here, so cast the count back to int before looping, as
// TrackPopupMenu does.
UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
UINT CMenu::GetMenuState(UINT id_or_pos, UINT flags) const { return ::GetMenuState(m_hMenu, id_or_pos, flags); }
int CMenu::GetMenuString(UINT id_or_pos, char *buffer, int max, UINT flags) const {
  return ::GetMenuStringA(m_hMenu, id_or_pos, buffer, max, flags);
}
int CMenu::GetMenuString(UINT id_or_pos, CString &text, UINT flags) const {
  // The null buffer asks for the length alone, without the terminating null: "Open" gives 4, so
  // the second call gets room for 5.
  int n = ::GetMenuStringA(m_hMenu, id_or_pos, nullptr, 0, flags);
  // An item without text and a failed lookup look the same to the caller: an empty string and 0.
  if (n <= 0) {
    text.Empty();
    return 0;
  }
  n = ::GetMenuStringA(m_hMenu, id_or_pos, text.GetBuffer(n + 1), n + 1, flags);
  text.ReleaseBuffer();
  return n;
}
UINT CMenu::EnableMenuItem(UINT id_or_pos, UINT enable) {
  return static_cast<UINT>(::EnableMenuItem(m_hMenu, id_or_pos, enable));
}
UINT CMenu::CheckMenuItem(UINT id_or_pos, UINT check) { return ::CheckMenuItem(m_hMenu, id_or_pos, check); }
BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
  return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
}
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char *text) { return ::AppendMenuA(m_hMenu, flags, id, text); }
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const char *text) {
  return ::InsertMenuA(m_hMenu, position, flags, id, text);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, const char *text) {
  return ::ModifyMenuA(m_hMenu, position, flags, id, text);
}
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
BOOL CMenu::SetDefaultItem(UINT item, BOOL by_position) { return ::SetMenuDefaultItem(m_hMenu, item, by_position); }
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd *wnd, LPCRECT rect) {
  AfModalRun run;
  run.kind = AF_RUN_POPUP_MENU;
  // run.id carries the ID of the first item. It is 0 for an empty menu and also when the first
  // item opens a submenu, whose ID reads as -1.
  UINT first = GetMenuItemCount() > 0 ? GetMenuItemID(0) : 0;
  run.id = first == static_cast<UINT>(-1) ? 0 : first;
  run.type = flags;
  run.wnd = wnd;
  if (AfCallModalHook(&run, AF_PHASE_BEFORE) != AF_HOOK_ANSWER)
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, AfSafeHwnd(wnd), rect);
  // The answer as the user's choice: an enabled command item, else nothing.
  UINT cmd = static_cast<UINT>(run.result);
  // Only the top level is searched, so a command inside a submenu counts as no choice. A disabled
  // match does not end the loop, and a later enabled item with the same ID still counts. With
  // items 100 (greyed) and 101, the answer 101 stays and the answer 100 becomes 0.
  bool item = false;
  for (int i = 0, n = static_cast<int>(GetMenuItemCount()); cmd != 0 && i < n && !item; ++i)
    item = GetMenuItemID(i) == cmd && !(GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & (MF_DISABLED | MF_GRAYED));
  if (!item)
    cmd = 0;
  // The return value is now the command itself, 0 for none, and nothing is posted.
  if (flags & TPM_RETURNCMD)
    return static_cast<BOOL>(cmd);
  if (cmd == 0)
    return FALSE;
  // Posting lets the handler run after this function has returned. The zero high word and lParam
  // mark the command as coming from a menu; MAKEWPARAM keeps only the low 16 bits of cmd.
  if (HWND owner = AfSafeHwnd(wnd))
    ::PostMessageA(owner, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
  return TRUE;
}

void AfMenuCmdUI::Enable(int on) {
  CCmdUI::Enable(on);
  // m_nIndex is a position, hence MF_BYPOSITION; without it the number would be read as a command
  // ID. With no menu set, only the base call has an effect.
  if (CMenu *menu = static_cast<CMenu *>(m_pMenu))
    menu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
}
void AfMenuCmdUI::SetCheck(int check) {
  CCmdUI::SetCheck(check);
  // Any nonzero check, 2 included, shows the plain check mark, since the item is set either
  // checked or unchecked.
  if (CMenu *menu = static_cast<CMenu *>(m_pMenu))
    menu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}
void AfMenuCmdUI::SetRadio(int on) {
  CCmdUI::SetRadio(on);
  // This sets the same mark as SetCheck and leaves the neighbours alone, so the other items of a
  // group must be cleared by their own SetRadio(0).
  if (CMenu *menu = static_cast<CMenu *>(m_pMenu))
    menu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
}
void AfMenuCmdUI::SetText(const char *text) {
  CCmdUI::SetText(text);
  CMenu *menu = static_cast<CMenu *>(m_pMenu);
  if (!menu || !text)
    return;
  // ModifyMenu replaces the item's state along with its text. The grey, disabled and check bits
  // are read first and passed back, or a checked item would lose its mark with each new text;
  // m_nID goes back in so that the item keeps its command.
  UINT state = menu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  menu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
}
