/* hcframes.h - the main MDI frame (menus, toolbar, status bar, the
 * diagram's popups and background, the data-flow toggle, the Assistant
 * command) and the study windows' child frame (always maximised). */
#ifndef HCFRAMES_H
#define HCFRAMES_H

#include "appframe.h"

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
public:
  CMainFrame() = default;
  ~CMainFrame() override;

  CMenu m_popupMenu;
  CBitmap m_background;
  /* The Assistant window (a CAssistantDlg), made with the first study. */
  CWnd *m_pAssistantWnd = nullptr;
  int m_bAssistantHidden = 1;
  int m_bPrinting = 0;
  int m_bDataFlowShown = 1;
  CRect m_savedClient;
  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;

  void EnsureAssistant();

  afx_msg int OnCreate(LPCREATESTRUCTA cs);
  afx_msg void OnDataFlow();
  afx_msg void OnUpdateDataFlow(CCmdUI *ui);
  afx_msg void OnAssistant();
  afx_msg void OnUpdateAssistant(CCmdUI *ui);
  afx_msg void OnInitMenu(CMenu *menu);
  afx_msg void OnHelpContents();

protected:
  DECLARE_MESSAGE_MAP()
};

class CChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CChildFrame)
public:
  void ActivateFrame(int cmd_show = -1) override;
  afx_msg void OnMDIActivate(BOOL activate, CWnd *activate_wnd, CWnd *deactivate_wnd);

protected:
  DECLARE_MESSAGE_MAP()
};

#endif
