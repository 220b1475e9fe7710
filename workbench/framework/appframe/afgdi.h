/* afgdi.h - device contexts, drawing objects and menus of the framework
 * (included by appframe.h).
 *
 * Objects made from a bare handle by FromHandle are temporary: they belong
 * to the framework and are freed at the next idle time, without freeing the
 * handle. Objects the program makes own their handle and free it with
 * themselves.
 */
#ifndef AFGDI_H
#define AFGDI_H

class CGdiObject;
/* The handle of an object that may be null (GetSafeHandle and friends). */
HGDIOBJ AfSafeHandle(const CGdiObject *object);
HDC AfSafeHdc(const CDC *dc);
HMENU AfSafeHmenu(const CMenu *menu);

/* ---- drawing objects ---------------------------------------------------------------- */
class CGdiObject : public CObject {
  DECLARE_DYNCREATE(CGdiObject)
public:
  /* Null means empty. The typed classes add no data of their own and only cast this handle. */
  HGDIOBJ m_hObject = nullptr;
  CGdiObject() = default;
  /* Deselect the object from every device context first: GDI does not delete a pen, brush or font
     that is still selected. */
  ~CGdiObject() override { DeleteObject(); }
  /* Lets an object be passed straight to Win32 calls. It needs a real object; for a pointer that
     may be null use AfSafeHandle. */
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return AfSafeHandle(this); }
  /* On success the object takes over the handle and will delete it. On FALSE the handle stays with
     the caller. */
  BOOL Attach(HGDIOBJ h);
  /* Hands the handle, and the duty to delete it, to the caller; the object is empty and can be
     filled again. */
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, void *buffer) const;
  BOOL CreateStockObject(int index);
  /* The result must not be kept past idle time, nor deleted by the caller. */
  static CGdiObject *FromHandle(HGDIOBJ h);
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
public:
  CPen() = default;
  /* A constructor cannot return the result of CreatePen, so test m_hObject for null to learn of a
     failure. The CBrush constructors work the same way. */
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  BOOL CreatePen(int style, int width, COLORREF color);
  BOOL CreatePenIndirect(const LOGPEN *lp);
  static CPen *FromHandle(HPEN h);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
public:
  CBrush() = default;
  /* explicit keeps a plain colour number from turning into a brush unnoticed where a CBrush is
     expected. */
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateHatchBrush(int hatch, COLORREF color);
  /* The bitmap is only read for its handle and stays the property of the caller. */
  BOOL CreatePatternBrush(class CBitmap *bitmap);
  BOOL CreateSysColorBrush(int index);
  static CBrush *FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  BOOL CreateFontIndirect(const LOGFONTA *lf);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strike_out, BYTE char_set, BYTE out_precision, BYTE clip_precision,
                  BYTE quality, BYTE pitch_and_family, const char *face);
  /* Size in tenths of a point for dc (the screen when null). */
  BOOL CreatePointFont(int point_size_tenths, const char *face, CDC *dc = nullptr);
  /* Returns the number of bytes copied, or 0 on failure. */
  int GetLogFont(LOGFONTA *lf) const;
  static CFont *FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  BOOL LoadBitmap(UINT id);
  BOOL LoadBitmap(const char *name);
  /* Takes the ID of a bitmap predefined by the system, not one from the program's resources. */
  BOOL LoadOEMBitmap(UINT id);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void *bits);
  BOOL CreateCompatibleBitmap(CDC *dc, int width, int height);
  int GetBitmap(BITMAP *bm) const;
  static CBitmap *FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
public:
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
  BOOL CreateRectRgn(int l, int t, int r, int b);
  BOOL CreateRectRgnIndirect(LPCRECT r);
  BOOL PtInRegion(int x, int y) const;
};

/* ---- device contexts ------------------------------------------------------------------ */
class CDC : public CObject {
  DECLARE_DYNCREATE(CDC)
public:
  /* All drawing and every setter go to this context. */
  HDC m_hDC = nullptr;
  /* Device capabilities, text extents and text metrics are asked of this context, or of m_hDC when
     it is null. Attach sets both to the same handle and Detach clears both; code that points this
     one elsewhere gets measurements from there while output still goes to m_hDC. */
  HDC m_hAttribDC = nullptr;
  CDC() = default;
  ~CDC() override;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return AfSafeHdc(this); }
  BOOL Attach(HDC h);
  HDC Detach();
  /* With a null dc the memory context is compatible with the screen. Select a bitmap into it
     before drawing, as it starts with a single monochrome pixel. */
  BOOL CreateCompatibleDC(CDC *dc);
  BOOL CreateDC(const char *driver, const char *device, const char *output, const DEVMODEA *init);
  BOOL DeleteDC();
  static CDC *FromHandle(HDC h);

  CGdiObject *SelectStockObject(int index);
  /* Each overload returns the object selected before, as a temporary. Select it back before the
     new one is destroyed and before the next idle time, when the returned pointer goes stale. */
  CPen *SelectObject(CPen *pen);
  CBrush *SelectObject(CBrush *brush);
  CFont *SelectObject(CFont *font);
  CBitmap *SelectObject(CBitmap *bitmap);
  CGdiObject *SelectObject(CGdiObject *object);
  int SaveDC();
  /* Takes the number SaveDC returned, or -1 for the latest saved state. Selected objects, colours,
     mapping and clipping all go back together. */
  BOOL RestoreDC(int saved);

  /* Mapping. */
  int GetMapMode() const;
  int SetMapMode(int mode);
  CPoint GetWindowOrg() const;
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CSize GetWindowExt() const;
  CSize SetWindowExt(int cx, int cy);
  CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
  CPoint GetViewportOrg() const;
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CSize GetViewportExt() const;
  CSize SetViewportExt(int cx, int cy);
  CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
  void DPtoLP(LPPOINT points, int count = 1) const;
  void DPtoLP(LPRECT rect) const;
  /* Converts a distance, not a position, so window and viewport origins do not affect it. */
  void DPtoLP(LPSIZE size) const;
  void LPtoDP(LPPOINT points, int count = 1) const;
  void LPtoDP(LPRECT rect) const;
  void LPtoDP(LPSIZE size) const;
  int GetDeviceCaps(int index) const;

  /* Colours and text. */
  COLORREF SetTextColor(COLORREF c);
  COLORREF GetTextColor() const;
  COLORREF SetBkColor(COLORREF c);
  COLORREF GetBkColor() const;
  int SetBkMode(int mode);
  UINT SetTextAlign(UINT flags);
  BOOL TextOut(int x, int y, const char *text, int count);
  BOOL TextOut(int x, int y, const CString &text) { return TextOut(x, y, text, text.GetLength()); }
  /* With dx the bytes go to the ANSI call unchanged; without it the text is converted to UTF-16
     first. count is in bytes either way. */
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const char *text, UINT count, LPINT dx);
  int DrawText(const char *text, int count, LPRECT rect, UINT format);
  int DrawText(const CString &text, LPRECT rect, UINT format) { return DrawText(text, text.GetLength(), rect, format); }
  CSize GetTextExtent(const char *text, int count) const;
  CSize GetTextExtent(const CString &text) const { return GetTextExtent(text, text.GetLength()); }
  BOOL GetTextMetrics(TEXTMETRICA *tm) const;

  /* Drawing. */
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Rectangle(int l, int t, int r, int b);
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h);
  BOOL Ellipse(int l, int t, int r, int b);
  BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
  BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
  BOOL Polygon(const POINT *points, int count);
  BOOL Polyline(const POINT *points, int count);
  void FillRect(LPCRECT r, CBrush *brush);
  void FillSolidRect(LPCRECT r, COLORREF color);
  /* Takes a width and height, while the overload above takes edges: x 10 with cx 5 fills columns
     10 to 14. */
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void FrameRect(LPCRECT r, CBrush *brush);
  void Draw3dRect(LPCRECT r, COLORREF top_left, COLORREF bottom_right);
  /* Drawn by XOR, so a second call with the same rectangle removes it. */
  void DrawFocusRect(LPCRECT r);
  COLORREF SetPixel(int x, int y, COLORREF c);
  COLORREF GetPixel(int x, int y) const;
  BOOL BitBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, DWORD rop);
  BOOL StretchBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, int sw, int sh, DWORD rop);
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop);
  /* Can only shrink the clip region; put SaveDC and RestoreDC around it to get the old one back. */
  int IntersectClipRect(int l, int t, int r, int b);
  int GetClipBox(LPRECT r) const;

  /* Printing documents (the print job itself belongs to the program). */
  int StartDoc(const DOCINFOA *info);
  int StartPage();
  int EndPage();
  int EndDoc();
  int AbortDoc();

private:
  /* Common path of the SelectObject overloads and SelectStockObject; the typed overloads cast its
     result to their own class. */
  CGdiObject *af_select(HGDIOBJ h);
};

/* The client area of a window for drawing outside paint time. */
class CClientDC : public CDC {
public:
  explicit CClientDC(CWnd *wnd);
  ~CClientDC() override;

protected:
  /* Copied at construction, because the destructor must release the context to the same window it
     came from. */
  HWND m_hWnd;
};

/* The whole window, frame included. */
class CWindowDC : public CDC {
public:
  explicit CWindowDC(CWnd *wnd);
  ~CWindowDC() override;

protected:
  HWND m_hWnd;
};

/* Paint time: BeginPaint in the constructor, EndPaint in the destructor. */
class CPaintDC : public CDC {
public:
  explicit CPaintDC(CWnd *wnd);
  ~CPaintDC() override;
  /* Filled by BeginPaint and needed unchanged by EndPaint. Paint code can read the area to redraw
     from rcPaint. */
  PAINTSTRUCT m_ps;

protected:
  HWND m_hWnd;
};

/* ---- menus ------------------------------------------------------------------------------ */
class CMenu : public CObject {
  DECLARE_DYNCREATE(CMenu)
public:
  HMENU m_hMenu = nullptr;
  CMenu() = default;
  /* A menu that has been given to a window is destroyed with that window, so Detach it from the
     object first. */
  ~CMenu() override { DestroyMenu(); }
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return AfSafeHmenu(this); }
  BOOL Attach(HMENU h);
  HMENU Detach();
  static CMenu *FromHandle(HMENU h);

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL LoadMenu(UINT id);
  BOOL LoadMenu(const char *name);
  BOOL DestroyMenu();

  /* The submenu still belongs to its parent menu, and the returned object is temporary. Null means
     that the item opens no submenu. */
  CMenu *GetSubMenu(int pos) const;
  UINT GetMenuItemCount() const;
  /* Reads as 4294967295, which is -1, for an item that opens a submenu. */
  UINT GetMenuItemID(int pos) const;
  UINT GetMenuState(UINT id_or_pos, UINT flags) const;
  int GetMenuString(UINT id_or_pos, char *buffer, int max, UINT flags) const;
  int GetMenuString(UINT id_or_pos, CString &text, UINT flags) const;
  /* Returns the previous state, or -1 as an unsigned value when the item does not exist. */
  UINT EnableMenuItem(UINT id_or_pos, UINT enable);
  UINT CheckMenuItem(UINT id_or_pos, UINT check);
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags);
  /* The defaults let a separator be added with the flags alone, as in AppendMenu(MF_SEPARATOR). */
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char *text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const char *text = nullptr);
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, const char *text = nullptr);
  BOOL DeleteMenu(UINT position, UINT flags);
  /* Takes the item out but leaves its submenu alive, which the caller must then destroy or reuse;
     DeleteMenu destroys the submenu as well. */
  BOOL RemoveMenu(UINT position, UINT flags);
  BOOL SetDefaultItem(UINT item, BOOL by_position = FALSE);
  /* Shows the menu at screen point (x, y); the chosen command goes to wnd
   * as WM_COMMAND (or is returned with TPM_RETURNCMD). The run passes the
   * modal seam first (AF_RUN_POPUP_MENU); an answer that is not an enabled
   * command item of the menu chooses nothing. */
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd *wnd, LPCRECT rect = nullptr);
};

/* Applies a state handler's answer to one menu item. */
class AfMenuCmdUI : public CCmdUI {
public:
  void Enable(int on = 1) override;
  void SetCheck(int check = 1) override;
  void SetRadio(int on = 1) override;
  /* Null text leaves the menu item as it is. */
  void SetText(const char *text) override;
};

#endif
