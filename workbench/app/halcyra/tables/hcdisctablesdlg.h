/* hcdisctablesdlg.h - "Tables Specification For Discovery": the
 * assistants' step that picks the tables, and the sample buckets of each,
 * that a model's discovery learns from. One grid row per bucket of every
 * table (hidden: the table id and the bucket number), a "Discovery Use"
 * check box, the table's name and the bucket's "% used". Add defines a new
 * table, Delete removes the selected buckets (a table left without one
 * leaves the study with its icon); OK (or "&Next>" in assistant mode) sets
 * up the model's discovery tasks, and in clustering mode the prediction
 * task that writes the cluster results.
 *
 * Owns: the window. Does not own: the rules of OK and of the rows
 * (logic/hcdisctables.h), the study, the icons (reached through the task
 * and table services, hctaskservices.h and hctabledlgs.h).
 *
 * Use: construct, set m_bAssistantMode and optionally m_bClustering and
 * m_pModel, DoModal; after IDOK read m_bNextPressed. No exception leaves a
 * handler: failures are shown and the window stays usable.
 */
#ifndef HCDISCTABLESDLG_H
#define HCDISCTABLESDLG_H

#include "appframe.h"
#include "gridwnd.h"

class HCModel;

class CDiscoveryTablesDlg : public CGridDlg {
public:
  explicit CDiscoveryTablesDlg(CWnd *parent = nullptr);

  BOOL m_bClustering = FALSE;
  CGridWnd m_grid{this};
  BOOL m_bAssistantMode = FALSE;
  BOOL m_bNextPressed = FALSE;
  BOOL m_bAddCancelled = FALSE;
  HCModel *m_pModel = nullptr; /* not owned */

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;
  void OnGridModifiedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;
  afx_msg void OnAdd();
  afx_msg void OnDelete();
  afx_msg void OnNext();
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

  /* Refills the rows from the study. */
  void FillGrid();

private:
  void AppendRow(long table_id, long bucket, int used, const std::string &name, const std::string &percent);
  DECLARE_MESSAGE_MAP()
};

#endif
