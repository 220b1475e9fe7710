/* hcstatdlg.h - the Statistics dialog (template 178): the group-by field
 * that selects (or creates) the study's current accountant, the tables its
 * statistics come from, and computing, recomputing or forgetting them. It
 * also answers other windows' question for the current accountant
 * (GetAccountant, without being shown). The study work itself is
 * hcstataccount.h's; jobs run through the running-task dialog.
 *
 * The study comes from the task services (hctaskservices.h); without one
 * every operation shows message 169 and changes nothing.
 */
#ifndef HCSTATDLG_H
#define HCSTATDLG_H

#include "appframe.h"

class HCAccountant;
class HCStudyManager;

class CStatisticsDlg : public CDialog {
public:
  explicit CStatisticsDlg(CWnd *parent = nullptr);

  CComboBox m_cbGroupBy;
  CString m_strExplanation;
  CString m_strTables;
  HCAccountant *m_pAccountant = nullptr; /* borrowed: the study owns it */
  long m_nGroupField = -2;

  /* The cached accountant, else the study's remembered "LRU_Accountant",
   * else its first one; null (and message 169 without a study). */
  HCAccountant *GetAccountant();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  afx_msg void OnComputeNew();
  afx_msg void OnRecompute();
  afx_msg void OnSelchangeGroupBy();
  afx_msg void OnForget();
  afx_msg void OnHelp();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

private:
  /* The active study; message 169 when there is none. */
  HCStudyManager *Study();
  /* "<none>" and the topic's fields into the combo box. */
  void FillGroupBy();
  void UpdateTables();
  DECLARE_MESSAGE_MAP()
};

#endif
