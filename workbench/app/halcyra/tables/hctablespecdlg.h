/* hctablespecdlg.h - the table specification dialog: the table a task
 * works on, for one of three purposes (its caption and help id):
 *   168  evaluation: OK builds "Evaluation Job" on one sample of the table
 *        (the part a discovery task did not train on), with the tables
 *        "Evaluation Results" and "Evaluation Summary";
 *   175  batch prediction: OK builds "Prediction Job" over all rows, with
 *        "Prediction Results" (emptied when it exists);
 *   260  a table chosen, nothing built.
 * The objects are found again by the names the study remembers. The
 * dialog owns none of them. The sample arithmetic is hctablespec.h.
 *
 * OK for an evaluation without a table is refused; a table holds at most
 * 16 samples; when the table's sample list has to be replaced and other
 * tasks use its samples, the user is asked: Yes deletes those tasks, No
 * changes nothing (the dialog stays).
 */
#ifndef HCTABLESPECDLG_H
#define HCTABLESPECDLG_H

#include "appframe.h"

class HCJob;
class HCLogicalDataSource;
class HCModel;
class HCStudyManager;

class CTableSpecDlg : public CDialog {
public:
  explicit CTableSpecDlg(CWnd *parent = nullptr);

  CComboBox m_cbTables;
  CString m_strPercent;
  HCLogicalDataSource *m_pInputLDS = nullptr;
  UINT m_nPurposeId;
  HCModel *m_pModel = nullptr;
  HCModel *m_pErrorProfileModel = nullptr;
  HCLogicalDataSource *m_pResultLDS = nullptr;
  HCLogicalDataSource *m_pSummaryLDS = nullptr;

  /* 168, 175 or 260: the purpose, 0; any other id: 0xFFFF, unchanged. */
  UINT SetCaptionId(UINT id);
  /* The study's tables into the list; 0, or 0xFFFF without a study. */
  UINT FillTableList();
  /* The list's first entry whose table no task of the study writes (its
   * result or summary table); the first entry when every one is. */
  int FirstInputEntry();
  /* The model (else "Discovery Model", else message 333) and the error
   * profile model (else "Error Profile"); TRUE with a model. */
  BOOL FindModels();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  afx_msg void OnAddTable();
  afx_msg void OnSelchangeTable();
  afx_msg void OnHelp();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  HCStudyManager *Study();
  BOOL OkEvaluation();
  BOOL OkPrediction();
  /* The remembered result table, else a new tab-separated text table. */
  HCLogicalDataSource *ResultTable(HCStudyManager *study, const char *remembered, UINT file_id);
  /* The remembered job, else a new one of the kind made by make(). */
  HCJob *RememberedJob(HCStudyManager *study, const char *remembered, HCJob *(*make)());
  /* Replaces or extends the input table's samples for the one sample of
   * an evaluation; FALSE (message shown) when it must not. */
  BOOL ChooseSample(HCStudyManager *study, HCJob *evaluation, unsigned &mask);
  DECLARE_MESSAGE_MAP()
};

#endif
