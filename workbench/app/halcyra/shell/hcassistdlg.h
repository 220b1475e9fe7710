/* hcassistdlg.h - the Assistant window: a modeless window beside the main
 * window listing the steps of the active study's assistant, each with the
 * picture of its state; the description of the row under the mouse; a
 * click runs a step. Closing it only hides it. The row arithmetic is
 * hcassistwin.h's. */
#ifndef HCASSISTDLG_H
#define HCASSISTDLG_H


#include "appframe.h"
#include "hcassistwin.h"

class CAssistant;

#define IDD_HC_ASSISTANT 149
#define IDS_HC_NO_ASSISTANT_ACCESS 318
#define IDS_HC_CLUSTERING_NAME 184

class CAssistantDlg : public CDialog {
public:
  /* Creates the window at once (modeless). */
  explicit CAssistantDlg(CWnd *parent);
  ~CAssistantDlg() override;

  /* The assistant shown (not owned); null shows message 318. */
  void SetAssistant(CAssistant *assistant);
  CAssistant *GetAssistant() const { return m_pAssistant; }
  /* Rebuilds every row from the assistant. */
  void Refresh();
  /* Left of the main window (in its normal state), which makes room when
   * the screen's edge is nearer; shown when asked. */
  void PlaceBesideMain(bool show);
  /* Every row's picture from the current states. */
  void UpdatePictures();
  /* Where a window of the size of `size` goes beside this window. */
  void PlaceBeside(const RECT &size, RECT &placed);
  /* The row under a client point, -1 for none. */
  int HitTest(int x, int y) const;

  BOOL OnInitDialog() override;
  void OnCancel() override { OnClose(); }
  void OnOK() override {}
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd *wnd, UINT hit, UINT message);
  afx_msg void OnClose();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

  CStatic m_labels[HC_ASSISTANT_ROWS];
  CStatic m_pictures[HC_ASSISTANT_ROWS];
  CStatic m_description;
  CAssistant *m_pAssistant = nullptr;
  CBitmap m_states[5];
  int m_nHoverRow = -1;
  HcClickGuard m_guard;
  CFont m_stepFont, m_headingFont, m_descriptionFont;

private:
  void OnStepClicked(int row);
  /* 1 while a modal dialog of the application is open. */
  int MainIsModal() const;
  void DrawRowFrame(int row, COLORREF colour);
  DECLARE_MESSAGE_MAP()
};

#endif
