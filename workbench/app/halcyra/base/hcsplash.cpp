// The start-up picture window.
#include "hcsplash.h"

#include "hcres.h"

// Puts a bitmap in a borderless window at the centre of the screen and takes it down again by
// timer or by user input. The constructor loads the bitmap first, because its size gives the
// window's size, and creates the window at once. The timer, a key, a click or lost focus all end
// in DestroyWindow, after which OnDestroy frees the timer, capture and bitmap, and PostNcDestroy
// deletes the object.
BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_CHAR()
  ON_WM_LBUTTONDOWN()
  ON_WM_KILLFOCUS()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSplashWnd::CSplashWnd(CWnd *parent, WORD bitmap_id, UINT timeout_ms, int user_may_close, UINT min_time_ms,
                       const char *text, int left, int top, int right, int bottom, UINT format)
    : m_pParent(parent), m_timeout(timeout_ms), m_userMayClose(user_may_close), m_minTime(min_time_ms),
      m_text(text), m_textRect(left, top, right, bottom), m_format(format) {
  if (!m_bitmap.LoadBitmap(bitmap_id)) {
    AfxMessageBox(IDS_HC_SPLASH_NO_BITMAP, MB_OK);
    m_destroyed = 1; // no window: the caller's object stays until deleted
    return;
  }
  BITMAP bm = {};
  m_bitmap.GetBitmap(&bm);
  m_width = bm.bmWidth;
  m_height = bm.bmHeight;
  const char *cls = AfxRegisterWndClass(0);
  int x = (::GetSystemMetrics(SM_CXSCREEN) - m_width) / 2;
  int y = (::GetSystemMetrics(SM_CYSCREEN) - m_height) / 2;
  if (!CreateEx(WS_EX_TOPMOST, cls, "", WS_POPUP | WS_VISIBLE, x, y, m_width, m_height,
                parent ? parent->GetSafeHwnd() : nullptr, nullptr)) {
    m_destroyed = 1;
    return;
  }
  ShowWindow(SW_SHOW);
  UpdateWindow();
}

void CSplashWnd::Show(CWnd *parent, WORD bitmap_id, UINT timeout_ms, int user_may_close, UINT min_time_ms,
                      const char *text, int left, int top, int right, int bottom, UINT format) {
  auto *splash = new CSplashWnd(parent, bitmap_id, timeout_ms, user_may_close, min_time_ms, text, left, top, right,
                                bottom, format);
  if (!splash->m_hWnd)
    delete splash;
}

CSplashWnd::~CSplashWnd() {
  // Set before DestroyWindow, whose PostNcDestroy would otherwise delete the object a second time.
  m_deleting = 1;
  if (::GetCapture() == m_hWnd && m_hWnd)
    ::ReleaseCapture();
  if (!m_destroyed && m_hWnd)
    DestroyWindow();
}

int CSplashWnd::OnCreate(LPCREATESTRUCTA) {
  if (Default() == -1) {
    AfxMessageBox(IDS_HC_SPLASH_NO_WINDOW, MB_OK);
    return -1;
  }
  if (m_timeout != 0) {
    m_timer = ::SetTimer(m_hWnd, 1, m_timeout, nullptr);
    if (!m_timer)
      return -1;
  }
  // Start of the minimum display time that UserClose measures. The capture set next also brings in
  // clicks made on the program's other windows.
  m_created = ::GetTickCount();
  ::SetCapture(m_hWnd);
  return 0;
}

void CSplashWnd::OnTimer(UINT_PTR id) {
  if (id == 1 && m_timer) {
    DestroyWindow();
    return;
  }
  Default();
}

void CSplashWnd::OnPaint() {
  CPaintDC dc(this);
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc))
    return;
  CBitmap *old = mem.SelectObject(&m_bitmap);
  // The text is drawn into the selected bitmap itself, so it becomes part of the picture that
  // BitBlt copies.
  if (!m_text.IsEmpty() && !m_textRect.IsRectEmpty()) {
    mem.SetBkMode(TRANSPARENT);
    CRect r = m_textRect;
    mem.DrawText(m_text.GetString(), -1, &r, m_format);
  }
  dc.BitBlt(0, 0, m_width, m_height, &mem, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC, as GDI does not delete one that is still selected.
  mem.SelectObject(old);
}

void CSplashWnd::UserClose() {
  // Unsigned subtraction stays right when the tick count wraps to 0. With a minimum of 2000, input
  // at 2000 ms is ignored and at 2001 ms closes the window.
  if (m_userMayClose && ::GetTickCount() - m_created > m_minTime)
    DestroyWindow();
}

void CSplashWnd::OnChar(UINT, UINT, UINT) {
  // Default goes first, since UserClose may destroy the window and with it this object.
  Default();
  UserClose();
}

void CSplashWnd::OnLButtonDown(UINT, CPoint) {
  Default();
  UserClose();
}

void CSplashWnd::OnKillFocus(CWnd *) {
  Default();
  UserClose();
}

void CSplashWnd::OnDestroy() {
  Default();
  m_destroyed = 1;
  if (m_timer)
    ::KillTimer(m_hWnd, m_timer);
  m_timer = 0;
  if (::GetCapture() == m_hWnd)
    ::ReleaseCapture();
  m_bitmap.DeleteObject();
}

void CSplashWnd::PostNcDestroy() {
  if (!m_deleting)
    delete this;
}
