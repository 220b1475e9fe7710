/* hcsetdlg.h - the Settings sheet ("&Settings..." on the Tools menu) and
 * its five pages, in tab order: Client / Server (template 170), Binning
 * (2014), Thresholds (2015), Understanding View (2016), Scoring (195).
 * The sheet reads the settings file again when it opens, so its pages
 * show what the file holds (lines written in it by hand included). Each
 * page reads its settings when it opens and, when OK or Apply runs it,
 * stores only those the user changed from what it showed; OK then writes
 * the settings file (which writes only the changed settings over it). Help (button or F1) opens the active page's topic.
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
  CString m_strHostShown; /* what the page showed: only a change is stored */
  CString m_strServiceShown;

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
  UINT m_nMinDistinctShown = 0; /* what the page showed */
  UINT m_nBinsNumberShown = 0;
  CString m_strStrategyShown;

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
  CString m_strThresholdShown; /* the entry's text as the page showed it */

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
  int m_nDefaultViewShown = 2; /* what the page showed */
  int m_bClickApplyShown = 1;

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
  int m_bRelativeShown = 0; /* what the page showed */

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
