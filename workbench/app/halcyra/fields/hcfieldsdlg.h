/* hcfieldsdlg.h - the field editor "Fields Properties" and the Percentage
 * Split Parameters dialog.
 *
 * Owns: CFieldsDlg (the fields list with its sort, the field's type, use,
 * synonyms and missing-value text for one or several fields, the binning
 * group and the editing of bins in the distribution grid, the distribution
 * of the selected field as a grid, bars or a cumulative plot, the chart's
 * copy and New Window, printing, resizing) and CPercentSplitDlg, and the
 * seam through which they reach the application.
 * Does not own: the rules they apply (hcfieldsedit.h), the study objects
 * (the class library), the grid and chart windows (gridwnd.h, chartwnd.h),
 * the Statistics dialog it embeds (hcstatdlg.h) and the Rename Field
 * dialog it opens (hcfielddlgs.h).
 *
 * Code here runs inside window procedures: failures are shown, never
 * thrown. Every change acts on the study's objects at once.
 */
#ifndef HCFIELDSDLG_H
#define HCFIELDSDLG_H

#include "appframe.h"
#include "chartwnd.h"
#include "gridwnd.h"
#include "hcfieldsres.h"
#include "hcfieldsedit.h"
#include "hcstatdlg.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HCAccountant;
class HCAppSettings;
class HCField;
class HCStatIterator;
class HCStudyManager;
class HCTopic;

/* What the field editor needs of the application. Unset: no study, the
 * classification kind (1), the settings' defaults, no document, no view
 * update and the chart page printed without the study's path. The
 * embedded Statistics dialog reaches the study through the task services
 * (hctaskservices.h). */
struct HcFieldsServices {
  HCStudyManager *(*study)() = nullptr;
  /* The active study document's assistant kind (2 or more: clustering). */
  int (*assistant_kind)() = nullptr;
  HCAppSettings *(*settings)() = nullptr;
  /* The active study document as the home of result windows. */
  CResultWindowHost *(*document)() = nullptr;
  /* Asks the active study document to update all its views. */
  void (*update_views)() = nullptr;
  void (*print_chart)(CChart2D *chart, const RWCString &title) = nullptr;
};
void HcSetFieldsServices(const HcFieldsServices &services);
const HcFieldsServices &HcGetFieldsServices();

/* Runs the field editor modally over parent; in assistant mode with its
 * "&Next>" button, *next_pressed (when given) telling whether that button
 * closed it. The modal result: IDOK after "Cl&ose" or "&Next>", IDCANCEL
 * after Esc. */
INT_PTR HcRunFieldsEditor(CWnd *parent, BOOL assistant_mode, BOOL *next_pressed);

/* The editor's histogram: a right press on it asks the dialog for the
 * chart's popup (the chart window keeps its other mouse messages). */
class CFieldsChart : public CChart2D {
public:
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};

class CFieldsDlg : public CGridDlg {
public:
  explicit CFieldsDlg(CWnd *parent);
  ~CFieldsDlg() override;
  CFieldsDlg(const CFieldsDlg &) = delete;
  CFieldsDlg &operator=(const CFieldsDlg &) = delete;

  CGridWnd m_wndFieldsGrid;
  int m_nSelectedRow = -1;
  int m_nRowCapacity = 100;
  CGridWnd m_wndBinsGrid;
  CChart2D *m_pChart = nullptr;
  XrtData *m_pChartData = nullptr;
  BOOL m_bFieldGroupEnabled = TRUE;
  BOOL m_bBinningGroupEnabled = TRUE;
  BOOL m_bChartingGroupEnabled = TRUE;
  int m_nMinHeight = 0, m_nMinWidth = 0;
  int m_nChartHeight = 0, m_nChartWidth = 0;
  int m_nClientWidth = 0, m_nClientHeight = 0;
  BOOL m_bAssistantMode = FALSE;
  BOOL m_bNextPressed = FALSE;
  int m_nShowGroupsInGrid = 0;
  int m_nShowBinWidth = 0;
  CStatisticsDlg m_dlgStatistics;
  HCStatIterator *m_pStatIterator = nullptr;

  static CRect s_rcLastPosition;
  static int s_nSortColumn;
  static BOOL s_bSortDescending;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  /* The fields list. */
  void FillFieldsGrid();
  void SelectFieldRow(GXROWCOL row, GXROWCOL column);
  void EnableFieldGroup(BOOL state);
  void ShowFieldProperties();
  /* The refresh after a selection change: properties, binning group,
   * distribution. */
  void RefreshSelection();
  /* The fields of the selected rows in selection order (null: not found). */
  std::vector<HCField *> SelectedFields(std::vector<GXROWCOL> *rows = nullptr);
  /* The field of a fields-grid row; null when it cannot be found. */
  HCField *FieldOfRow(GXROWCOL row);

  /* Binning. */
  void EnableBinningGroup(BOOL state);
  void ShowBinningState();
  void FillStrategyCombo(HCField *field);
  BOOL ApplyBinCellEdit(GXROWCOL row, GXROWCOL column, BOOL refill);
  /* The number of bins applied to the selected binned fields. */
  void ApplyBinsNumber(int n);

  /* The distribution. */
  HCStatIterator *GetStatIterator(HCField *field);
  void ShowDistribution();
  void EnableChartingGroup(BOOL state);
  void ShowOutputFieldLabel();
  void FillOutputValueCombo(HCField *field);
  void FillDistributionGrid(HCField *field, BOOL after_binning, BOOL clear_first);
  void SetDistributionColumns(BOOL binned);
  void FillDistributionChart(HCField *field, BOOL after_binning);
  /* Refills grid and chart of the one selected field in the binned view. */
  void RefillBinned();
  /* Message 415 for the field. */
  void TellNoStatistics(HCField *field);

  /* Grid callbacks. */
  void OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;
  void OnGridSelectionChanged(CGridWnd *grid, const GxRange *changed, BOOL dragging, BOOL by_key) override;
  BOOL OnGridKey(CGridWnd *grid, CWnd *sender, UINT message, UINT key, UINT repeat, UINT flags) override;
  BOOL OnGridDblClkCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col, UINT flags, CPoint point) override;
  BOOL OnGridValidateCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) override;
  BOOL OnGridPasted(CGridWnd *grid, const GxRange &range) override;

  /* Handlers. */
  afx_msg void OnSelchangeType();
  afx_msg void OnSelchangeUse();
  afx_msg void OnKillfocusMapping();
  afx_msg void OnKillfocusMissing();
  afx_msg void OnNext();
  afx_msg void OnPrint();
  afx_msg void OnHelp();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *mmi);
  afx_msg void OnBins();
  afx_msg void OnSelchangeStrategy();
  afx_msg void OnKillfocusBinsNumber();
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar *bar);
  afx_msg void OnZeroBin();
  afx_msg void OnGrid();
  afx_msg void OnBars();
  afx_msg void OnPlot();
  afx_msg void OnAfterBinning();
  afx_msg void OnStatistics();
  afx_msg void OnSelchangeForValue();
  afx_msg void OnChartCopy();
  afx_msg void OnNewWindow();
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg LRESULT OnChartPointer(WPARAM wParam, LPARAM lParam);
  /* The "Chart Popup" at a screen point inside the distribution area
   * (flags: exactly MK_RBUTTON). */
  void ShowChartPopup(UINT flags, CPoint screen);

  /* The text of a control. */
  CString ControlText(int id);
  BOOL IsChecked(int id) { return IsDlgButtonChecked(id) == BST_CHECKED; }
  void SetControlState(int id, BOOL state);

  /* The active study and its topic; tell: messages 169 and 167 when
   * they cannot be had. */
  HCStudyManager *Study(BOOL tell);
  HCTopic *Topic(BOOL tell);

private:
  /* Applies a change to the fields of the selected rows (true: changed)
   * and rewrites the rows' Type, Bins and Use cells. */
  void ChangeSelectedRows(const std::function<bool(HCField &, HcFieldRow &)> &change);
  /* Closing with "Cl&ose" or "&Next>". */
  void Close();
  std::vector<HcFieldRow> m_rows;
  DECLARE_MESSAGE_MAP()
};

class CPercentSplitDlg : public CGridDlg {
public:
  explicit CPercentSplitDlg(CWnd *parent);
  ~CPercentSplitDlg() override;
  CPercentSplitDlg(const CPercentSplitDlg &) = delete;
  CPercentSplitDlg &operator=(const CPercentSplitDlg &) = delete;

  CButton m_btnMode;
  int m_nBins = 1;
  CString m_strParameters;
  HcSplitSlider m_slider;          /* the positions (slider mode) */
  BOOL m_bSliderMode = FALSE;
  BOOL m_bInWidthChange = FALSE;
  CGridWnd m_wndSlider;
  std::vector<std::unique_ptr<CEdit>> m_pEdits; /* precise mode */
  CFont m_font;

  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnToggleMode();
  afx_msg void OnHelp();
  afx_msg BOOL OnHelpInfo(HELPINFO *info);
  void OnGridColWidthChanged(CGridWnd *grid, GXROWCOL first, GXROWCOL last, int old_width, int new_width,
                             int by_mouse) override;

  void DefaultParameters();
  void ShowSlider();
  void HideSlider();
  void ShowSliderHeaders();
  void ReadSlider();
  void ShowPreciseEdits();
  void HidePreciseEdits();
  BOOL ReadPreciseEdits();

private:
  void SetSliderWidths();
  DECLARE_MESSAGE_MAP()
};

#endif
