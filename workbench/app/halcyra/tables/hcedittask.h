/* hcedittask.h - the Edit Task dialog: a new task of the study (discovery,
 * understanding, evaluation, prediction) or an existing one changed: its
 * tables, sample and models picked from the study (New buttons make tables
 * and models at once), its name, occurrence threshold and place of
 * execution. The caller may set m_pJob before DoModal (Modify); after IDOK
 * m_pJob is the task made or changed.
 *
 * An existing task keeps its samples unless another Input entry is picked;
 * a new task the study does not take is reported and destroyed (the dialog
 * stays open).
 */
#ifndef HCEDITTASK_H
#define HCEDITTASK_H

#include "appframe.h"

#include <string>
#include <vector>

class HCJob;
class HCLogicalDataSource;
class HCModel;
class HCStudyManager;

class CEditTaskDlg : public CDialog {
public:
  explicit CEditTaskDlg(CWnd *parent = nullptr);

  CEdit m_edtThreshold;
  CStatic m_stcThreshold;
  CButton m_chkDefaultServer;
  CEdit m_edtServer;
  CStatic m_stcServer, m_stcPort;
  CEdit m_edtPort;
  CStatic m_stcSummary, m_stcOutput, m_stcModel, m_stcInput, m_stcErrorProfile;
  CButton m_btnNewSummary, m_btnNewOutput, m_btnNewModel, m_btnNewInput, m_btnNewErrorProfile;
  CComboBox m_cbErrorProfile, m_cbSummary, m_cbOutput, m_cbModel, m_cbInput;
  int m_nTaskType = -1;
  CString m_strPort;
  CString m_strServer;
  int m_bDefaultServer = 0;
  CString m_strTaskName;
  double m_dThreshold = 0.0;
  HCJob *m_pJob = nullptr; /* borrowed; the study owns it */

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  afx_msg void OnTaskType();
  afx_msg void OnDefaultServer();
  afx_msg void OnNewInput();
  afx_msg void OnNewOutput();
  afx_msg void OnNewSummary();
  afx_msg void OnNewModel();
  afx_msg void OnNewErrorProfile();
  afx_msg void OnHelp();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

  /* The five boxes filled again from the study, their texts kept. */
  void FillCombos();

private:
  HCStudyManager *Study();
  void ShowRows(int kind);
  void ShowServer();
  void NewTable(CComboBox &box, bool input_box);
  void NewModel(CComboBox &box, const char *base, int band, int column);
  /* Selects the entry a text names in a box (see hc_SelectEntry). */
  static void SelectIn(CComboBox &box, const CString &text, bool input_box, bool empty_selects_first);
  static CString TextOf(CComboBox &box);
  /* What the boxes name: the table and mask of the Input entry, a model,
   * a table (null when none). */
  HCLogicalDataSource *InputNamed(HCStudyManager *study, const CString &text, unsigned &mask);
  HCModel *ModelNamed(HCStudyManager *study, const CString &text);
  HCLogicalDataSource *TableNamed(HCStudyManager *study, const CString &text);

  CString m_strInitialInput; /* the Input entry shown for an existing task */
  DECLARE_MESSAGE_MAP()
};

/* The result table of a task whose kind has one (understanding,
 * evaluation, prediction); *has_result (when given) tells whether the kind
 * has one at all. */
HCLogicalDataSource *HcTaskResult(HCJob *job, bool *has_result = nullptr);

#endif
