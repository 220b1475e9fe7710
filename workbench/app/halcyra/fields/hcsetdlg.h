/* hcsetdlg.h - the Settings sheet ("&Settings..." on the Tools menu) and
 * its five pages, in tab order: Client / Server (template 170), Binning
 * (2014), Thresholds (2015), Understanding View (2016), Scoring (195).
 * Each page reads its settings when it opens and stores them into the
 * application settings when OK or Apply runs it; OK then writes the
 * settings file. Help (button or F1) opens the active page's topic.
 *
 * The settings come from the task services (hctaskservices.h). The
 * Binning page's action button reaches the assistant of the Assistant
 * window through HcSetBinningAssistant; the assistant does the binning
 * (CAssistant::ApplyDefaultBinning).
 */
#ifndef HCSETDLG_H
#define HCSETDLG_H

#include "appframe.h"

class CAssistant;
class HCAppSettings;

/* Answers whether the main window has an Assistant window (1) or not (0)
 * and, through *assistant, the assistant that window shows (null: none). */
typedef int (*HcBinningAssistantFn)(CAssistant **assistant);
void HcSetBinningAssistant(HcBinningAssistantFn fn);

class CClientServerDlg : public CPropertyPage {
public:
  CClientServerDlg();
  CString m_strHost;
  CString m_strService;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnApply() override;
  afx_msg void OnChange();
  afx_msg void OnTestServer();
  DECLARE_MESSAGE_MAP()
};

class CBinDefaultsPg : public CPropertyPage {
public:
  CBinDefaultsPg();
  CButton m_btnApplyAll;
  CComboBox m_cbStrategy;
  UINT m_nMinDistinct = 0;
  CString m_strStrategy;
  UINT m_nBinsNumber = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnApply() override;
  /* The three settings (with their defaults) into the members and the
   * controls. */
  void LoadDefaults();
  /* The controls, checked, into the settings; FALSE when a check failed. */
  BOOL SaveDefaults();
  afx_msg void OnApplyAndCompute();
  afx_msg void OnChange();
  DECLARE_MESSAGE_MAP()
};

class CThresholdsDlg : public CPropertyPage {
public:
  CThresholdsDlg();
  double m_dFrequencyThreshold = 0.0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnApply() override;
  afx_msg void OnChange();
  DECLARE_MESSAGE_MAP()
};

class CDiscovViewPg : public CPropertyPage {
public:
  CDiscovViewPg();
  int m_nDefaultView = 2;
  int m_bClickApply = 1;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnApply() override;
  afx_msg void OnChange();
  DECLARE_MESSAGE_MAP()
};

class CScoringPg : public CPropertyPage {
public:
  CScoringPg();
  int m_bRelativeScoring = 0;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnApply() override;
  afx_msg void OnChange();
  DECLARE_MESSAGE_MAP()
};

class CSetDlg : public CPropertySheet {
public:
  CSetDlg(const char *caption = "Settings", CWnd *parent = nullptr, UINT select_page = 0);
  ~CSetDlg() override;

  CClientServerDlg m_pgClientServer;
  CBinDefaultsPg m_pgBinning;
  CThresholdsDlg m_pgThresholds;
  CDiscovViewPg m_pgDiscovView;
  CScoringPg m_pgScoring;

  /* The sheet; after OK the settings file is written. */
  INT_PTR DoModal() override;
  afx_msg void OnHelp();
  DECLARE_MESSAGE_MAP()
};

#endif
