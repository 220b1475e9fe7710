/* afbars.h - the frame's tool bar and status bar.
 *
 * Owns: CToolBar (buttons of a tool-bar resource, tooltips and the status
 * bar's fly-by text from the command strings, kept along the top of its
 * frame: no floating), CStatusBar (the message pane and the CAP, NUM and
 * SCRL indicators). Does not own: where the frame puts them
 * (CMDIFrameWnd::RecalcLayout) or which commands they send.
 * Included by appframe.h.
 *
 * A command's string (the program's string of the command id) is
 * "fly-by text\ntooltip"; either part may be missing.
 *
 * Tool-bar resource (type 241, little-endian WORDs):
 *   OFFSET SIZE MEANING
 *   0      2    version, 1
 *   2      2    button width
 *   4      2    button height
 *   6      2    count n of items
 *   8      2n   command ids; 0 is a separator
 * Button images come from the bitmap of the same id, else from the
 * system's standard small images in button order.
 */
#ifndef AFBARS_H
#define AFBARS_H

#include <vector>

#ifndef CBRS_TOP
#define CBRS_TOP 0x2000L
#define CBRS_BOTTOM 0x8000L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_SIZE_DYNAMIC 0x0040L
#define CBRS_ALIGN_ANY 0xF000L
#endif


enum : UINT {
  ID_SEPARATOR = 0,
  ID_INDICATOR_CAPS = 59137,
  ID_INDICATOR_NUM = 59138,
  ID_INDICATOR_SCRL = 59139,
  AFX_IDS_IDLEMESSAGE = 57345, /* "Ready" */
  AFX_IDW_TOOLBAR = 59392,
  AFX_IDW_STATUS_BAR = 59393
};

/* The parts of a command's string: fly-by text (before '\n') and tooltip
 * (after it); FALSE when the program has no string for the id. */
BOOL AfGetCommandTexts(UINT id, CString *fly_by, CString *tooltip);

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
public:
  /* Docking keeps the bar along the top of its frame; floating is not
   * offered. */
  void EnableDocking(DWORD) {}
  void SetBarStyle(DWORD style) { m_dwStyle = style; }
  DWORD GetBarStyle() const { return m_dwStyle; }
  int GetCount() const { return static_cast<int>(m_ids.size()); }

protected:
  DWORD m_dwStyle = 0;
  std::vector<UINT> m_ids;
  /* Asks the frame's command route for each item's state (idle time). */
  virtual void OnUpdateCmdUI(CFrameWnd *target, BOOL disable_if_no_handler) = 0;
  friend class CMDIFrameWnd;
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
public:
  BOOL Create(CWnd *parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
  BOOL LoadToolBar(UINT id_resource);
  BOOL SetButtons(const UINT *ids, int count);
  UINT GetItemID(int index) const;
  /* The tooltip of a button's command (what the tooltip window shows). */
  CString GetButtonTipText(UINT id) const;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  void OnUpdateCmdUI(CFrameWnd *target, BOOL disable_if_no_handler) override;
  afx_msg BOOL OnToolTipText(UINT id, NMHDR *nmhdr, LRESULT *result);

protected:
  int m_nButtonWidth = 16, m_nButtonHeight = 15;
  char m_tip[256] = "";
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
public:
  BOOL Create(CWnd *parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  /* Panes: ID_SEPARATOR is the message pane (stretching), other ids show
   * their string when on (CAP, NUM, SCRL follow their keys). */
  BOOL SetIndicators(const UINT *ids, int count);
  BOOL SetPaneText(int index, const char *text, BOOL update = TRUE);
  CString GetPaneText(int index) const;
  int CommandToIndex(UINT id) const;
  /* The message pane's text: the fly-by text of id, or "Ready" for 0. */
  void SetMessageFor(UINT id);
  void OnUpdateCmdUI(CFrameWnd *target, BOOL disable_if_no_handler) override;
  afx_msg void OnSize(UINT type, int cx, int cy);

protected:
  void LayoutPanes();
  DECLARE_MESSAGE_MAP()
};

#endif
