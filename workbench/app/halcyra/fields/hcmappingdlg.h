/* hcmappingdlg.h - the column-to-field mapping dialog: for one table, the
 * study field that each column of its source feeds, changed through a
 * drop-down list of the study's field names and stored in the table on
 * Close; new fields through the Add Field dialog.
 *
 * Owns: this dialog. Does not own: the drop-down lists and the mapping
 * read back from them (logic/hcmodeledit.h), the table and the topic
 * (class library), the study (HcModelServices, hcmodeldlgs.h).
 */
#ifndef HCMAPPINGDLG_H
#define HCMAPPINGDLG_H

#include "appframe.h"
#include "gridwnd.h"

#include <string>

class HCLogicalDataSource;
class HCTopic;

/* "Mapping columns to fields"; resizable, never smaller than it opened. */
class CMappingDlg : public CGridDlg {
public:
  explicit CMappingDlg(CWnd *parent = nullptr);

  CString m_strTableName;
  CGridWnd m_grid{this};
  /* The table (not owned); set before DoModal. */
  HCLogicalDataSource *m_pTable = nullptr;
  HCTopic *m_pTopic = nullptr;
  std::string m_strChoices; /* field names, each followed by "\n" */
  int m_nMinWidth = 0;
  int m_nMinHeight = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  afx_msg void OnCloseButton();
  afx_msg void OnAddField();
  afx_msg void OnPrint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *info);
  afx_msg void OnHelpButton();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

  void FillColumns();
  void FillFields();

private:
  DECLARE_MESSAGE_MAP()
};

#endif
