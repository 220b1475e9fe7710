/* hcsplash.h - the start-up picture: a borderless top-most window centred
 * on the screen, a bitmap with a line of text over it, closed by its timer
 * or (when allowed, after a minimum time) by a key, a click or the loss of
 * focus. Allocated with new; it deletes itself when its window goes. */
#ifndef HCSPLASH_H
#define HCSPLASH_H

#include "appframe.h"

class CSplashWnd : public CWnd {
public:
  CSplashWnd(CWnd *parent, WORD bitmap_id, UINT timeout_ms, int user_may_close, UINT min_time_ms, const char *text,
             int left, int top, int right, int bottom, UINT format);
  ~CSplashWnd() override;
  /* Makes one that lives on its own; nothing stays when no window could be
   * made. */
  static void Show(CWnd *parent, WORD bitmap_id, UINT timeout_ms, int user_may_close, UINT min_time_ms,
                   const char *text, int left, int top, int right, int bottom, UINT format);

  afx_msg int OnCreate(LPCREATESTRUCTA cs);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnKillFocus(CWnd *next);
  afx_msg void OnDestroy();
  void PostNcDestroy() override;

private:
  void UserClose();
  CWnd *m_pParent;
  UINT m_timeout;
  int m_userMayClose;
  UINT m_minTime;
  CString m_text;
  CRect m_textRect;
  UINT m_format;
  UINT_PTR m_timer = 0;
  DWORD m_created = 0;
  CBitmap m_bitmap;
  int m_width = 0, m_height = 0;
  int m_destroyed = 0;
  int m_deleting = 0;
  DECLARE_MESSAGE_MAP()
};

#endif
