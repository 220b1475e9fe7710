/* hctasksdlg.h - the Tasks dialog: every task of the active study in a
 * read-only grid (kind, input with its samples, model, output, status,
 * rows, server, and the hidden id), sortable by a header click; Add and
 * Modify through the Edit Task dialog, Delete of the selected rows from the
 * last, Run through the running-task dialog. m_pSelectedJob may be set
 * before DoModal to open with that task selected.
 */
#ifndef HCTASKSDLG_H
#define HCTASKSDLG_H

#include "gridwnd.h"

class HCJob;
class HCStudyManager;

class CTasksDlg : public CGridDlg {
public:
  explicit CTasksDlg(CWnd *parent = nullptr);

  CStatic m_stcErrorProfile;
  CStatic m_stcSummary;
  CGridWnd m_grid;
  HCJob *m_pSelectedJob = nullptr; /* borrowed */

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;
  afx_msg void OnAdd();
  afx_msg void OnModify();
  afx_msg void OnDelete();
  afx_msg void OnRun();
  afx_msg void OnStop();
  afx_msg void OnHelp();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);
  /* The grid takes the client but the buttons' column, which keeps its
   * distance from the right edge; the opening size is the smallest. */
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *info);

  /* The grid rebuilt from the study (one row per listed task). */
  void FillGrid();
  /* Columns as wide as their heads and texts; Server takes what is left. */
  void FitColumns();
  /* Selects a data row's task; FALSE when it cannot be looked up. */
  BOOL SelectRow(GXROWCOL row);

private:
  CSize m_sizeMin{0, 0};   /* the window's opening size */
  int m_nButtonsRight = 0; /* the client width right of the buttons' left edge */
  int m_nGridGap = 0;      /* between the grid and the buttons */
  int m_nGridBottom = 0;   /* below the grid */
  HCStudyManager *Study();
  /* The job of a row by its id column; null (error dialog shown) when the
   * study has none. */
  HCJob *JobOfRow(HCStudyManager *study, GXROWCOL row);
  void Changed();
  DECLARE_MESSAGE_MAP()
};

#endif
