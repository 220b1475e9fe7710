/* hcresultviews.h - the windows that show what a model's tasks found: the
 * evaluation results (grid and bar chart of the evaluation job's summary
 * table, modeless or modal inside an assistant), the fields ranking and
 * the data distribution summary.
 *
 * Owns: the three dialogs, their resizing, activation, closing, help and
 * printing, the value label of the evaluation chart, and the seam through
 * which they reach the application (the active study, chart printing, the
 * Assistant window they are placed beside).
 * Does not own: what the tables hold (hcresultfill.h), the grid and chart
 * windows (gridwnd.h, chartwnd.h), the study document: each window keeps
 * the document it was opened for (CResultWindowHost) and leaves that
 * document's list of result windows when it closes.
 *
 * Code here runs inside window procedures: failures are shown, never
 * thrown.
 */
#ifndef HCRESULTVIEWS_H
#define HCRESULTVIEWS_H

#include "appframe.h"
#include "chartwnd.h"
#include "gridwnd.h"
#include "hcresultres.h"
#include "rwcstring.h"

#include <string_view>

class HCJob;
class HCModel;
class HCStudyManager;

/* What the result windows need of the application. Unset: no study, the
 * chart page printed without the study's path, no Assistant window. */
struct HcResultViewServices {
  HCStudyManager *(*study)() = nullptr;
  void (*print_chart)(CChart2D *chart, const RWCString &title) = nullptr;
  void (*print_chart3d)(CChart3D *chart, const RWCString &title) = nullptr;
  CWnd *(*assistant)() = nullptr;
  /* The active study's document: it keeps the windows that a view without
   * a document of its own (one an assistant shows) opens, so that they
   * close with their study. */
  CResultWindowHost *(*document)() = nullptr;
};
void HcSetResultViewServices(const HcResultViewServices &services);

/* The data-flow diagram's commands "Evaluation View...", "Fields Ranking
 * View..." and "Data Distribution Summary..." on the selected study object
 * (null: nothing selected) of the study document doc: a model is required
 * (else messages 350, 348, 349); the evaluation view takes the study's
 * first evaluation task of that model (else message 185). The modeless
 * window is made and put into doc's list of result windows; null when a
 * message was shown instead. The window is shown. */
class HCObject;
CWnd *HcOpenEvaluationView(HCObject *selected, CResultWindowHost *doc);
CWnd *HcOpenRankingView(HCObject *selected, CResultWindowHost *doc);
CWnd *HcOpenDataSummaryView(HCObject *selected, CResultWindowHost *doc);

/* A modeless result window just made: deleted (null returned) when its
 * window could not be made; otherwise put into doc's list of result
 * windows (doc may be null) and shown. */
CWnd *HcShowResultWindow(CWnd *window, CResultWindowHost *doc);

/* Moves the window beside the Assistant window (keeping its size);
 * nothing without one. */
void HcPlaceBesideAssistant(CWnd *window);

/* What the evaluation results, case prediction and ranking windows share: the
 * two modes, the smallest size (m_sizeMin, set by the window once it is
 * laid out), activation of the document, help (the window's template id)
 * and closing. Modeless (bModal 0): the window, made by the kind's
 * constructor, is in doc's result windows, leaves them when it closes and
 * deletes itself; modal: closing ends the dialog, "Next" sets m_bNext
 * first, and the caller deletes the object. */
class CResultDlg : public CGridDlg {
public:
  CResultDlg(UINT template_id, BOOL bModal, CResultWindowHost *doc, CWnd *parent);

  CSize m_sizeMin{0, 0};
  BOOL m_bModal;
  BOOL m_bNext = FALSE;
  CResultWindowHost *m_pDoc;

  void OnCancel() override;
  void PostNcDestroy() override;

  afx_msg void OnGetMinMaxInfo(MINMAXINFO *mmi);
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  afx_msg BOOL OnHelpInfo(HELPINFO *info);
  afx_msg void OnHelp();
  afx_msg void OnClose();
  afx_msg void OnNext();

protected:
  /* A child's rectangle in this window's client coordinates. */
  CRect ChildRect(CWnd *w);
  /* Moves the control id to dy pixels above the bottom edge (height h),
   * keeping its left, and shows or hides it. */
  void PlaceFromBottom(int id, int dy, int h, bool show);
  /* The chart group box along the bottom, from its left to 10 pixels from
   * the right edge; null when the template has none. */
  CWnd *PlaceChartGroup(int w, int h);

private:
  UINT m_nTemplate;
  DECLARE_MESSAGE_MAP()
};

class CEvaluationDlg : public CResultDlg {
public:
  /* Modes as CResultDlg's. */
  CEvaluationDlg(BOOL bModal, HCJob *job, CResultWindowHost *doc, CWnd *parent = nullptr);
  ~CEvaluationDlg() override;
  CEvaluationDlg(const CEvaluationDlg &) = delete;
  CEvaluationDlg &operator=(const CEvaluationDlg &) = delete;

  int m_nChartType = 0; /* 0 Bar, 1 Pie, 2 Plot */
  int m_bTranspose = 0;
  int m_bInverse = 0;
  CSize m_sizeChart{0, 0};
  HCJob *m_pJob;
  CChart2D *m_pChart;
  XrtData *m_pChartData = nullptr;
  XrtTextHandle m_pValueLabel = nullptr;
  int m_nLabelSet = -1, m_nLabelPoint = -1;
  CGridWnd m_grid;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;

  void SetupChart();
  void LoadResults();
  /* 0 filled, 0xFFFF not (its message shown). */
  unsigned FillResults(std::string_view output_name);
  void ShowValueLabel(int set, int point);
  void RemoveValueLabel();

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnPrint();
  afx_msg void OnReport();
  afx_msg void OnChartType();
  afx_msg void OnTranspose();
  afx_msg void OnInverse();
  afx_msg void OnCopyChart();
  afx_msg void OnChartWindow();
  afx_msg LRESULT OnChartClick(WPARAM wParam, LPARAM lParam);

private:
  HFONT m_hLabelFont = nullptr;
  DECLARE_MESSAGE_MAP()
};

class HCLogicalDataSource;

/* "Case Prediction": one case described by a value of each input field
 * (or one case per known value of a chosen field) predicted by the model;
 * results as a grid, a 2D chart (one case) or a 3D chart (all cases); the
 * model's explanations go into a table of this window's own (its own file
 * in the study directory), removed with the window. Modes as the
 * evaluation results window. */
class CCasePredictionDlg : public CResultDlg {
public:
  CCasePredictionDlg(BOOL bModal, HCModel *model, CResultWindowHost *doc, CWnd *parent = nullptr);
  ~CCasePredictionDlg() override;
  CCasePredictionDlg(const CCasePredictionDlg &) = delete;
  CCasePredictionDlg &operator=(const CCasePredictionDlg &) = delete;

  CComboBox m_cbFields;
  CString m_strPredicted;
  int m_nChartType = 0; /* 0 Bar, 1 Pie, 2 Plot, 3 Surface */
  int m_bAllCases = 0;
  int m_bTranspose = 0, m_bInverse = 0;
  CString m_strScore;
  int m_bGrid = 1; /* 0 chart, 1 grid */
  CSize m_sizeChart{0, 0};
  BOOL m_b2DMode = TRUE;
  CChart2D *m_pChart;
  CChart3D *m_pChart3D;
  XrtData *m_pChartData = nullptr;
  Xrt3dData *m_pChart3DData = nullptr;
  CGridWnd m_gridCriteria;
  CGridWnd m_gridResults;
  HCModel *m_pModel;
  HCLogicalDataSource *m_pWhyLDS = nullptr;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  /* The explanation table goes with the window, in both modes. */
  void PostNcDestroy() override;

  unsigned FillCriteria();
  long CreateWhyTable();
  void UpdateChartControls();

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnApply();
  afx_msg void OnPrint();
  afx_msg void OnCaseMode();
  afx_msg void OnDisplayMode();
  afx_msg void OnChartType();
  afx_msg void OnTranspose();
  afx_msg void OnInverse();
  afx_msg void OnWhy();
  afx_msg void OnCopyChart();
  afx_msg void OnChartWindow();
  afx_msg LRESULT OnChartClick(WPARAM wParam, LPARAM lParam);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);

private:
  /* Removes this window's explanation table from its study, deletes its
   * file and destroys it. */
  void DropWhyTable();
  HCStudyManager *m_pWhyStudy = nullptr;

public:
  /* All cases may take long: while they run the window keeps answering,
   * the score line counts the cases done ("Case i of k"), "&Apply" reads
   * "&Cancel" and stops the run, and closing the window stops it first.
   * The other windows of the program are disabled meanwhile. */
  bool m_bRunning = false;
  bool m_bCancelRun = false;
  bool m_bCloseAfterRun = false;
  /* Cases done by the last all-cases run and whether it was cancelled. */
  size_t m_nCasesDone = 0;
  bool m_bCancelled = false;
  /* The window stays unanswered no longer than this between two looks at
   * its messages (milliseconds). */
  static constexpr DWORD kPumpEvery = 50;
  void OnCancel() override;
  afx_msg void OnClose();
  afx_msg void OnCloseView();

private:
  /* Handles the messages waiting for the program's windows. */
  void PumpRun();
  /* Empties the results grid and the 3D chart (no case predicted). */
  void ClearResults();
  DECLARE_MESSAGE_MAP()
};

/* "Prediction Influence": the explanation table of a case prediction
 * window, row by row in file order. Modal; the caller sets m_pWhyLDS. */
class CPredictionInfluenceDlg : public CGridDlg {
public:
  explicit CPredictionInfluenceDlg(CWnd *parent = nullptr);
  CGridWnd m_grid;
  HCLogicalDataSource *m_pWhyLDS = nullptr;

  BOOL OnInitDialog() override;
  /* 0 filled, -1 the table cannot be read (its message shown). */
  long FillExplanation();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);
  afx_msg void OnHelp();

private:
  DECLARE_MESSAGE_MAP()
};

CWnd *HcOpenCasePredictionView(HCObject *selected, CResultWindowHost *doc);

/* Always modeless. */
class CRankingDlg : public CResultDlg {
public:
  CRankingDlg(HCModel *model, CResultWindowHost *doc, CWnd *parent = nullptr);

  CGridWnd m_grid;
  HCModel *m_pModel;

  /* 0 filled, 0xFFFF not. */
  unsigned FillRanking();

  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPrint();

private:
  DECLARE_MESSAGE_MAP()
};

class CDataSummaryDlg : public CGridDlg {
public:
  CDataSummaryDlg(HCModel *model, CResultWindowHost *doc, CWnd *parent = nullptr);
  ~CDataSummaryDlg() override;
  CDataSummaryDlg(const CDataSummaryDlg &) = delete;
  CDataSummaryDlg &operator=(const CDataSummaryDlg &) = delete;

  CGridWnd *m_pGrid;
  HCModel *m_pModel;
  int m_nMinTrackHeight = 0, m_nMinTrackWidth = 0;
  int m_nPrevWidth = 0, m_nPrevHeight = 0;
  CResultWindowHost *m_pDoc;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *mmi);
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  afx_msg BOOL OnHelpInfo(HELPINFO *info);
  afx_msg void OnHelp();
  afx_msg void OnClose();
  afx_msg void OnPrint();
  afx_msg void OnReport();

private:
  DECLARE_MESSAGE_MAP()
};

#endif
