/* hcunderdlg.h - the Understanding View window (template 2003): input
 * fields and output values of a model, a style view and criteria, Apply
 * running an understanding job into the window's own result table, and
 * the result shown as a grid, a 2D chart or a 3D chart; print, copy, a new
 * chart window, help, Close and Next>.
 *
 * Owns: the window, its controls and commands, its two charts and their
 * data, and its result table (added to its study while the window lives).
 * Does not own: the decisions (hcunderview.h), the model, the study, the
 * document (reached through CResultWindowHost), the application's
 * services (reached through HcUnderServices, set by the program).
 *
 * The window keeps the study and the document it was opened for: Close
 * and the destructor act on those, never on whichever study is active by
 * then.
 */
#ifndef HCUNDERDLG_H
#define HCUNDERDLG_H

#include "appframe.h"
#include "chartwnd.h"
#include "gridwnd.h"
#include "hcunderres.h"
#include "hcvectors.h"
#include "rwcstring.h"

class HCAppSettings;
class HCAtom;
class HCJob;
class HCLogicalDataSource;
class HCModel;
class HCReport;
class HCStudyManager;

/* What the view needs of the application. Unset entries: no study, no
 * settings, no document, the job run directly (the program runs it through
 * the running-task dialog), printing of charts on the chart page printer. */
struct HcUnderServices {
  HCStudyManager *(*active_study)() = nullptr;
  HCAppSettings *(*settings)() = nullptr;
  CResultWindowHost *(*active_document)() = nullptr;
  /* Runs the job with progress; 0 success, -1 failure. */
  long (*run_job)(HCJob *job, CWnd *parent) = nullptr;
  /* The Assistant window to open beside, or null. */
  HWND (*assistant_window)() = nullptr;
  /* The application's chart printing (exactly one chart given); unset:
   * the chart page printer with the view's own study. */
  void (*print_chart)(CChart2D *chart2d, CChart3D *chart3d, const RWCString &title) = nullptr;
};
void HcSetUnderServices(const HcUnderServices &services);

class CUnderstandingDlg : public CGridDlg {
public:
  /* Mode 0: made modeless at once (the opener adds it to doc's result
   * windows); mode 1: an assistant runs it with DoModal. */
  CUnderstandingDlg(int assistant_mode, HCModel *model, CResultWindowHost *doc, CWnd *parent);
  ~CUnderstandingDlg() override;
  CUnderstandingDlg(const CUnderstandingDlg &) = delete;
  CUnderstandingDlg &operator=(const CUnderstandingDlg &) = delete;

  CComboBox m_wndViewCombo;
  CListBox m_wndInputList;
  CListBox m_wndOutputList;
  CComboBox m_wndExplicitCombo;
  int m_bExplicit = FALSE;
  int m_bConjunctions = FALSE;
  int m_bTranspose = FALSE;
  int m_nChartType = 0; /* 0 Bar, 1 Pie, 2 Plot, 3 Surface */
  int m_bInverse = FALSE;
  int m_nDisplay = 1;   /* 0 Chart, 1 Grid */
  CString m_strMaxRelations;
  int m_bShowImpact = TRUE, m_bShowFreq = TRUE, m_bShowDiffer = TRUE;
  CGridWnd m_wndResultGrid;
  CGridWnd m_wndCriteriaGrid;
  CChart3D *m_pChart3D = nullptr;
  CChart2D *m_pChart2D = nullptr;
  XrtData *m_p2DData = nullptr;
  Xrt3dData *m_p3DImpactData = nullptr;
  Xrt3dData *m_p3DDifferData = nullptr;
  int m_b2D = TRUE;
  RWCString m_strOutputField;
  XrtTextHandle m_pPointLabel = nullptr;
  int m_nLabelSet = -1, m_nLabelPoint = -1;
  HCModel *m_pModel = nullptr;
  int m_bAssistantMode = 0;
  int m_bNextPressed = FALSE;
  int m_bStandardMode = FALSE;
  long m_nMaxRelations = -1;
  RWCString m_strDescription;
  HCStringArray m_inputFilter, m_outputFilter;
  int m_nInputAnchor = -1, m_nOutputAnchor = -1;
  int m_nExplicitSel = 0, m_nViewIndex = 0;
  CSize m_sizeMin{0, 0};
  CSize m_sizeChartArea{0, 0};
  HCINT32Array m_sortKeys{64};
  int m_bDescending = TRUE;
  int m_bChanged = TRUE;
  HCLogicalDataSource *m_pResultTable = nullptr;
  int m_bApplyOnShow = FALSE;
  CResultWindowHost *m_pDocument = nullptr;
  /* The study the result table was added to. */
  HCStudyManager *m_pStudy = nullptr;
  /* Tasks run by Apply since the window opened. */
  int m_nRuns = 0;
  /* The description's first line (A) and second line (B). */
  std::string m_strPartA, m_strPartB;
  HFONT m_hLabelFont = nullptr;

  void DoDataExchange(CDataExchange *dx) override;
  void PostNcDestroy() override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  BOOL OnGridValidateCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;

  /* Style views, criteria and the default view. */
  void LoadStyleViews();
  void WriteDefaultStyleViews();
  afx_msg void OnStyleViewSelected();
  afx_msg void OnExplicitChanged();
  afx_msg void OnSetStyleView();
  afx_msg void OnConjunctions();
  short ApplyDefaultView();
  void InitCriteriaGrid();
  short FillInputOutputLists();

  /* Commands of the window. */
  afx_msg void OnApply();
  afx_msg void OnPrint();
  afx_msg void OnHelp();
  afx_msg void OnNext();
  afx_msg void OnClose();
  afx_msg void OnToggleStandard();
  afx_msg void OnInputSelChange();
  afx_msg void OnOutputSelChange();
  afx_msg void OnMaxRelationsChanged();
  afx_msg void OnDeleteStyleView();
  afx_msg void OnViewEditChange();
  afx_msg void OnReport();
  /* The report page's content after its heading; the OR of the writers'
   * statuses. */
  short WriteReportBody(HCReport *report);
  afx_msg void OnCopy();
  afx_msg void OnNewWindow();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *mmi);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg LRESULT OnChartPointer(WPARAM wParam, LPARAM lParam);

  /* Displays. */
  short FillResultGrid();
  short Fill2DChart();
  short Fill3DChart(unsigned output_count, unsigned name_length);
  void Setup2DChart();
  void Setup3DChart();
  void ShowResult();
  afx_msg void OnDisplayChanged();
  void Enable2DChartOptions();
  void Enable3DChartOptions();
  void DisableChartOptions();
  afx_msg void OnChartType();
  afx_msg void OnTranspose();
  afx_msg void OnInverse();
  void ShowPointLabel(int set, int point);
  void RemovePointLabel();

private:
  /* The rows of the result table in the view's order; false when it
   * cannot be read (error dialog 190 shown). */
  bool ReadRows(std::vector<struct HcUvRow> &rows);
  void PlaceDisplays(const CRect &band);
  CRect DisplayBand() const;
  void SelectedTexts(CListBox &list, std::vector<std::string> &out) const;
  /* The criteria ("field value") of the selected input fields. */
  HCStringArray InputCriteria();
  int ListAnchorChange(CListBox &list, int anchor);
  int ViewNumber(int index) const;
  void ShowError(unsigned id, const std::string &text, HCAtom *object);
  void Message(const std::string &text, UINT type = MB_OK);
  HCAppSettings *Settings() const;

  DECLARE_MESSAGE_MAP()
};

#endif
