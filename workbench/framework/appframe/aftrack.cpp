// The rectangle tracker: drawing, hit tests, cursors and the mouse loop
// that moves or resizes the rectangle.
#include "afintern.h"

#include <algorithm>

// Geometry, painting and mouse handling for a rectangle in client coordinates, with eight handles
// numbered 0 to 7 clockwise by corner and then by edge. GetHandleRect places a handle for both
// Draw and the hit test, so what is painted is what can be grabbed. Track turns a press into a
// handle number, and TrackHandle then runs its own message loop, changing m_rect as the mouse
// moves and putting the old value back on cancel. Example: with m_rect (10,20,110,80) and size 7,
// hitTopLeft starts at (3,13) outside or (10,20) inside, and hitTop starts at x = (10+110-7)/2 =
// 56.
void CRectTracker::GetHandleRect(int handle, CRect *rect) const {
  CRect r = m_rect;
  r.NormalizeRect();
  int s = m_nHandleSize;
  bool outside = (m_nStyle & resizeOutside) != 0;
  int x0 = outside ? r.left - s : r.left, x1 = outside ? r.right : r.right - s;
  int y0 = outside ? r.top - s : r.top, y1 = outside ? r.bottom : r.bottom - s;
  int xm = (r.left + r.right - s) / 2, ym = (r.top + r.bottom - s) / 2;
  int x = 0, y = 0;
  switch (handle) {
  case hitTopLeft: x = x0; y = y0; break;
  case hitTopRight: x = x1; y = y0; break;
  case hitBottomRight: x = x1; y = y1; break;
  case hitBottomLeft: x = x0; y = y1; break;
  case hitTop: x = xm; y = y0; break;
  case hitRight: x = x1; y = ym; break;
  case hitBottom: x = xm; y = y1; break;
  case hitLeft: x = x0; y = ym; break;
  default: rect->SetRectEmpty(); return;
  }
  rect->SetRect(x, y, x + s, y + s);
}

void CRectTracker::GetTrueRect(LPRECT rect) const {
  CRect r = m_rect;
  r.NormalizeRect();
  // Handles outside and a hatched border reach equally far, so one growth covers both. With size
  // 7, (10,20,110,80) becomes (3,13,118,88), the extra pixel at right and bottom included.
  int grow = (m_nStyle & (resizeOutside | hatchedBorder)) ? m_nHandleSize : 0;
  r.InflateRect(grow, grow);
  r.InflateRect(0, 0, 1, 1); // the border's last pixel
  *rect = r;
}

void CRectTracker::Draw(CDC *dc) const {
  CRect r = m_rect;
  r.NormalizeRect();
  HDC hdc = dc->GetSafeHdc();
  // Saves the whole DC state, so the background mode set below does not leak to the caller.
  int saved = ::SaveDC(hdc);
  ::SetBkMode(hdc, TRANSPARENT);
  if (m_nStyle & (dottedLine | solidLine)) {
    // If both line styles are set, dotted wins.
    HPEN pen = ::CreatePen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 0, RGB(0, 0, 0));
    HGDIOBJ old_pen = ::SelectObject(hdc, pen);
    HGDIOBJ old_brush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(hdc, r.left, r.top, r.right + 1, r.bottom + 1);
    ::SelectObject(hdc, old_brush);
    ::SelectObject(hdc, old_pen);
    ::DeleteObject(pen);
  }
  if (m_nStyle & (hatchInside | hatchedBorder)) {
    HBRUSH hatch = ::CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
    if (m_nStyle & hatchInside) {
      HGDIOBJ old_brush = ::SelectObject(hdc, hatch);
      HGDIOBJ old_pen = ::SelectObject(hdc, ::GetStockObject(NULL_PEN));
      ::Rectangle(hdc, r.left + 1, r.top + 1, r.right + 1, r.bottom + 1);
      ::SelectObject(hdc, old_pen);
      ::SelectObject(hdc, old_brush);
    }
    if (m_nStyle & hatchedBorder) {
      CRect outer = r;
      outer.InflateRect(m_nHandleSize, m_nHandleSize);
      // The top and bottom strips span the full outer width and the side strips fill just the
      // height between them, so no corner is hatched twice. For (10,10,50,30) and size 7 the top
      // strip is (3,3,57,10).
      CRect parts[4] = {CRect(outer.left, outer.top, outer.right, r.top),
                        CRect(outer.left, r.bottom, outer.right, outer.bottom),
                        CRect(outer.left, r.top, r.left, r.bottom), CRect(r.right, r.top, outer.right, r.bottom)};
      for (const CRect &p : parts)
        ::FillRect(hdc, &p, hatch);
    }
    ::DeleteObject(hatch);
  }
  if (m_nStyle & (resizeInside | resizeOutside)) {
    HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    for (int h = hitTopLeft; h <= hitLeft; ++h) {
      CRect hr;
      GetHandleRect(h, &hr);
      ::FillRect(hdc, &hr, black);
    }
  }
  ::RestoreDC(hdc, saved);
}

int CRectTracker::HitTestHandles(CPoint point) const {
  if (m_nStyle & (resizeInside | resizeOutside)) {
    // Corners come before edges in the numbering, so where handles overlap on a small rectangle
    // the corner wins. Handles are tested before the middle because inside handles lie within
    // m_rect.
    for (int h = hitTopLeft; h <= hitLeft; ++h) {
      CRect hr;
      GetHandleRect(h, &hr);
      if (hr.PtInRect(point))
        return h;
    }
  }
  CRect r = m_rect;
  r.NormalizeRect();
  return r.PtInRect(point) ? hitMiddle : hitNothing;
}

int CRectTracker::HitTest(CPoint point) const { return HitTestHandles(point); }

BOOL CRectTracker::SetCursor(CWnd *wnd, UINT hit_test) const {
  if (hit_test != HTCLIENT || !wnd)
    return FALSE;
  POINT p;
  ::GetCursorPos(&p);
  wnd->ScreenToClient(&p);
  // The position must be in client coordinates by now, as m_rect is.
  int hit = HitTest(CPoint(p));
  if (hit == hitNothing)
    return FALSE;
  // Indexed by the hit value, 0 to 8, so the order must follow TrackerHit; hitNothing (-1) has
  // already returned.
  static const char *const cursors[] = {IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENS,
                                        IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZEALL};
  ::SetCursor(::LoadCursorA(nullptr, cursors[hit]));
  return TRUE;
}

BOOL CRectTracker::Track(CWnd *wnd, CPoint point, BOOL allow_invert, CWnd *) {
  int hit = HitTest(point);
  if (hit == hitNothing)
    return FALSE;
  return TrackHandle(hit, wnd, point, allow_invert);
}

BOOL CRectTracker::TrackRubberBand(CWnd *wnd, CPoint point, BOOL allow_invert) {
  // The old rectangle is overwritten first, so a cancelled drag leaves an empty one at point
  // rather than the earlier one.
  m_rect.SetRect(point.x, point.y, point.x, point.y);
  return TrackHandle(hitBottomRight, wnd, point, allow_invert);
}

BOOL CRectTracker::TrackHandle(int handle, CWnd *wnd, CPoint point, BOOL allow_invert) {
  // Refuses to start while a window of this thread holds the mouse capture.
  if (!wnd || !wnd->m_hWnd || ::GetCapture())
    return FALSE;
  HWND hwnd = wnd->m_hWnd;
  // The loop computes from this copy, and it is restored when the drag ends without a result.
  const CRect start = m_rect;
  // Which edges follow the mouse.
  bool move_l = handle == hitTopLeft || handle == hitBottomLeft || handle == hitLeft || handle == hitMiddle;
  bool move_r = handle == hitTopRight || handle == hitBottomRight || handle == hitRight || handle == hitMiddle;
  bool move_t = handle == hitTopLeft || handle == hitTopRight || handle == hitTop || handle == hitMiddle;
  bool move_b = handle == hitBottomLeft || handle == hitBottomRight || handle == hitBottom || handle == hitMiddle;

  ::SetCapture(hwnd);
  ::UpdateWindow(hwnd);
  HDC dc = ::GetDC(hwnd);
  CRect shown;
  bool drawn = false;
  BOOL result = FALSE;
  bool moved = false;
  for (;;) {
    MSG msg;
    // WM_QUIT taken here is posted again, so that the loop outside this one also sees it and ends.
    if (::GetMessageA(&msg, nullptr, 0, 0) <= 0) {
      if (msg.message == WM_QUIT)
        ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Capture taken away by another window ends the drag, with result still FALSE.
    if (::GetCapture() != hwnd)
      break;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
      // The casts to short keep the sign: left of or above the client area the coordinates are
      // negative, and -5 would otherwise read as 65531.
      CPoint p(static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam)));
      if (msg.hwnd != hwnd) {
        ::MapWindowPoints(msg.hwnd, hwnd, &p, 1);
      }
      // The offset counts from the press point and is applied to start, so clamping in one step
      // does not build up an error in the next.
      int dx = p.x - point.x, dy = p.y - point.y;
      CRect r = start;
      if (move_l)
        r.left += dx;
      if (move_r)
        r.right += dx;
      if (move_t)
        r.top += dy;
      if (move_b)
        r.bottom += dy;
      if (!allow_invert && handle != hitMiddle) {
        // The dragged edge stops at the minimum size before the other one.
        if (move_l && !move_r)
          r.left = std::min(r.left, r.right - m_sizeMin.cx);
        // Example with a minimum of 4: left 10, right 50 dragged by -60 gives -10, which is raised
        // to 14.
        if (move_r && !move_l)
          r.right = std::max(r.right, r.left + m_sizeMin.cx);
        if (move_t && !move_b)
          r.top = std::min(r.top, r.bottom - m_sizeMin.cy);
        if (move_b && !move_t)
          r.bottom = std::max(r.bottom, r.top + m_sizeMin.cy);
      }
      // Runs after the minimum size is applied, so what an override sets is not clamped again.
      AdjustRect(handle, &r);
      // DrawFocusRect inverts pixels, so drawing the same rectangle a second time erases it. It
      // needs normalized coordinates, while shown may be inverted.
      if (drawn) {
        CRect n = shown;
        n.NormalizeRect();
        ::DrawFocusRect(dc, &n);
      }
      shown = r;
      CRect n = shown;
      n.NormalizeRect();
      ::DrawFocusRect(dc, &n);
      drawn = true;
      moved = moved || dx || dy;
      m_rect = r;
      if (msg.message == WM_LBUTTONUP) {
        // A press and release without movement is no change, even if AdjustRect altered the
        // rectangle.
        result = moved && m_rect != start;
        break;
      }
      continue;
    }
    if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN) {
      m_rect = start;
      break;
    }
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR ||
        msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK)
      continue; // the tracker has the mouse and keys meanwhile
    ::DispatchMessageA(&msg);
  }
  // Takes the last outline off the screen, on success and on cancel alike.
  if (drawn) {
    CRect n = shown;
    n.NormalizeRect();
    ::DrawFocusRect(dc, &n);
  }
  ::ReleaseDC(hwnd, dc);
  if (::GetCapture() == hwnd)
    ::ReleaseCapture();
  if (!result)
    m_rect = start;
  else if (!allow_invert)
    m_rect.NormalizeRect();
  return result;
}
