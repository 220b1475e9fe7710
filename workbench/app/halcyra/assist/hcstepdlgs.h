/* hcstepdlgs.h - the windows of the assistants' step chains: the
 * "Automatic Clustering Parameters" dialog, and the installation of the
 * step services (hcassiststeps.h) that open the program's dialogs and views
 * for the chains.
 */
#ifndef HCSTEPDLGS_H
#define HCSTEPDLGS_H

#include "appframe.h"

/* "Automatic Clustering Parameters" (template 188): the number of
 * iterations (1 to 20) and of clusters (2 to 500), and whether the
 * previous iteration's model and result file are kept. The caller fills
 * the members before DoModal and reads them after OK. */
class CClusteringParamsDlg : public CDialog {
public:
  explicit CClusteringParamsDlg(CWnd *parent);

  UINT m_nDlgIterations = 0;
  UINT m_nDlgClusters = 0;
  int m_bDlgKeepModels = 0;
  int m_bDlgKeepFiles = 0;

  void DoDataExchange(CDataExchange *dx) override;
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  DECLARE_MESSAGE_MAP()
};

/* Fills the step services with the program's dialogs, views, messages
 * and the active diagram's zoom. */
void hc_InstallStepServices();

/* The test script's "assistant" step (the program's own, hcstepscript.cpp). */
void hc_InstallStepScriptOps();

#endif
