// The field editor "Fields Properties": the fields list, the properties of
// the selected fields, closing, resizing and printing (hcfieldsdlg.h). The
// binning group is in hcfieldsbins.cpp, the distribution display in
// hcfieldsdist.cpp.
#include "hcfieldsdlg.h"

#include "hcassistant.h"
#include "hcdialogs.h"
#include "hcfielddlgs.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcresultviews.h"
#include "hcsettings.h"
#include "hcstatiter.h"
#include "hcstudy.h"

#include <cstdlib>
#include <functional>

namespace {

// The callbacks through which the editor reaches its application. Any of them may be unset, so the
// code tests each one before calling it.
HcFieldsServices fd_services;

} // namespace

// Stores a copy, which replaces the earlier set as a whole: a member left empty in the new set is
// empty from then on.
void HcSetFieldsServices(const HcFieldsServices &services) { fd_services = services; }
const HcFieldsServices &HcGetFieldsServices() { return fd_services; }

// Runs the editor modally. OK and Next both end it with IDOK, so only next_pressed tells them
// apart; it may be null when the caller doesn't care.
INT_PTR HcRunFieldsEditor(CWnd *parent, BOOL assistant_mode, BOOL *next_pressed) {
  CFieldsDlg dlg(parent);
  // Must be set before DoModal, because OnInitDialog reads it to decide whether the Next button
  // appears.
  dlg.m_bAssistantMode = assistant_mode;
  const INT_PTR result = dlg.DoModal();
  if (next_pressed)
    *next_pressed = dlg.m_bNextPressed;
  return result;
}

// These three outlive the dialog, so the next one opens at the same place with the same sorting.
// An empty rectangle means no position has been stored yet, and sort column 0 that no heading has
// been clicked.
CRect CFieldsDlg::s_rcLastPosition(0, 0, 0, 0);
int CFieldsDlg::s_nSortColumn = 0;
BOOL CFieldsDlg::s_bSortDescending = FALSE;

// Connects the controls, the popup's commands and the window messages to their handlers, including
// those of the binning group and the distribution display. A control whose entry is missing here
// is shown but does nothing.
BEGIN_MESSAGE_MAP(CFieldsDlg, CGridDlg)
ON_CBN_SELCHANGE(IDC_HC_FD_TYPE, OnSelchangeType)
ON_CBN_SELCHANGE(IDC_HC_FD_USE, OnSelchangeUse)
ON_EN_KILLFOCUS(IDC_HC_FD_MAPPING, OnKillfocusMapping)
ON_EN_KILLFOCUS(IDC_HC_FD_MISSING, OnKillfocusMissing)
ON_BN_CLICKED(IDC_HC_FD_NEXT, OnNext)
ON_BN_CLICKED(IDC_HC_FD_PRINT, OnPrint)
ON_BN_CLICKED(IDC_HC_FD_HELP, OnHelp)
ON_WM_HELPINFO()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_BN_CLICKED(IDC_HC_FD_BINS, OnBins)
ON_CBN_SELCHANGE(IDC_HC_FD_STRATEGY, OnSelchangeStrategy)
ON_EN_KILLFOCUS(IDC_HC_FD_BINS_NUMBER, OnKillfocusBinsNumber)
ON_WM_VSCROLL()
ON_BN_CLICKED(IDC_HC_FD_ZERO_BIN, OnZeroBin)
ON_BN_CLICKED(IDC_HC_FD_GRID, OnGrid)
ON_BN_CLICKED(IDC_HC_FD_BARS, OnBars)
ON_BN_CLICKED(IDC_HC_FD_PLOT, OnPlot)
ON_BN_CLICKED(IDC_HC_FD_AFTER_BINNING, OnAfterBinning)
ON_BN_CLICKED(IDC_HC_FD_STATISTICS, OnStatistics)
ON_CBN_SELCHANGE(IDC_HC_FD_FOR_VALUE, OnSelchangeForValue)
ON_COMMAND(ID_HC_FD_CHART_COPY, OnChartCopy)
ON_COMMAND(ID_HC_FD_CHART_WINDOW, OnNewWindow)
ON_WM_RBUTTONDOWN()
ON_MESSAGE(HC_FD_CHART_POINTER_MSG, OnChartPointer)
END_MESSAGE_MAP()

CFieldsDlg::CFieldsDlg(CWnd *parent)
    : CGridDlg(IDD_HC_FIELDS, parent), m_wndFieldsGrid(this), m_wndBinsGrid(this), m_pChart(new CFieldsChart),
      m_dlgStatistics(this) {}

// The chart goes first, since it may still be showing m_pChartData; only then is the data
// destroyed.
CFieldsDlg::~CFieldsDlg() {
  delete m_pChart;
  m_pChart = nullptr;
  XrtDataDestroy(m_pChartData);
  m_pChartData = nullptr;
  delete m_pStatIterator;
  m_pStatIterator = nullptr;
}

// ---- study, topic, controls -----------------------------------------------------------------

HCStudyManager *CFieldsDlg::Study(BOOL tell) {
  HCStudyManager *study = fd_services.study ? fd_services.study() : nullptr;
  if (!study && tell)
    AfxMessageBox(IDS_HC_FD_NO_STUDY, MB_OK);
  return study;
}

// A missing study has already been reported by Study, so with tell set the user sees one message
// and not two.
HCTopic *CFieldsDlg::Topic(BOOL tell) {
  HCStudyManager *study = Study(tell);
  if (!study)
    return nullptr;
  HCTopic *topic = nullptr;
  if (study->getTopic(topic, 0) != 0 || !topic) {
    if (tell)
      AfxMessageBox(IDS_HC_FD_NO_TOPIC, MB_OK);
    return nullptr;
  }
  return topic;
}

CString CFieldsDlg::ControlText(int id) {
  CString text;
  GetDlgItemText(id, text);
  return text;
}

void CFieldsDlg::SetControlState(int id, BOOL state) {
  if (CWnd *w = GetDlgItem(id))
    w->EnableWindow(state);
}

// Turns a grid row, counted from 1, into its field by the id in the hidden column. The header row,
// a row past the end, a missing topic and an unknown id all give null without a message.
HCField *CFieldsDlg::FieldOfRow(GXROWCOL row) {
  HCTopic *topic = Topic(FALSE);
  if (!topic || row < 1 || row > m_wndFieldsGrid.GetRowCount())
    return nullptr;
  HCField *field = nullptr;
  const long id = std::atol(m_wndFieldsGrid.GetValueRowCol(row, HC_FE_COLUMNS).c_str());
  if (topic->getField(id, field) != 0)
    return nullptr;
  return field;
}

// The result keeps a null for a row whose field cannot be found, so that fields[i] belongs to
// (*rows)[i]. Callers have to test each entry: a size of 1 doesn't yet mean a usable field.
std::vector<HCField *> CFieldsDlg::SelectedFields(std::vector<GXROWCOL> *rows) {
  std::vector<HCField *> fields;
  std::vector<GXROWCOL> selected = m_wndFieldsGrid.GetSelectedRows();
  for (GXROWCOL row : selected)
    fields.push_back(FieldOfRow(row));
  if (rows)
    *rows = selected;
  return fields;
}

// ---- opening ------------------------------------------------------------------------------------

BOOL CFieldsDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  // Grid and After Binning are the opening choices. They must be checked before the first row is
  // selected below, since ShowDistribution reads them.
  CheckDlgButton(IDC_HC_FD_GRID, BST_CHECKED);
  CheckDlgButton(IDC_HC_FD_AFTER_BINNING, BST_CHECKED);
  // Next stays hidden unless the Assistant has opened the dialog; the end of this method brings it
  // back.
  if (CWnd *next = GetDlgItem(IDC_HC_FD_NEXT))
    next->ShowWindow(SW_HIDE);
  auto *type = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_TYPE));
  auto *use = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_USE));
  if (type) {
    type->AddString("Number");
    type->AddString("String");
  }
  if (use) {
    // The positions matter: ShowFieldProperties passes the index from hc_UseListIndex straight to
    // SetCurSel, so items and order have to agree with that function.
    for (const char *item : {"Identifier", "Ignored", "Input", "Output"})
      use->AddString(item);
    // For a clustering assistant (kind 2 or higher) "Output", at position 3, gives way to
    // "Clustering". The same test is repeated wherever a use is shown, and the places must stay
    // alike.
    if (fd_services.assistant_kind && fd_services.assistant_kind() >= 2) {
      use->DeleteString(3);
      use->AddString("Clustering");
    }
  }
  HCAppSettings *settings = fd_services.settings ? fd_services.settings() : nullptr;
  // Without settings the groups stay out of the grid and the bin width is shown.
  m_nShowGroupsInGrid = settings ? static_cast<int>(settings->getIntSetting("ShowGroupsInGrid", 0L)) : 0;
  m_nShowBinWidth = settings ? static_cast<int>(settings->getIntSetting("ShowBinWidth", 1L)) : 1;

  // The histogram over the distribution grid's rectangle, hidden.
  if (CWnd *area = GetDlgItem(IDC_HC_FD_BINS_GRID)) {
    // The chart is a child of the dialog, so the screen rectangle is converted to client
    // coordinates first. Its size is kept for the New Window command.
    CRect r;
    area->GetWindowRect(&r);
    ScreenToClient(&r);
    m_nChartWidth = r.Width();
    m_nChartHeight = r.Height();
    // The chart is created with control id 0; OnSize leaves it out of the loop that moves the
    // ordinary controls and sizes it together with the grids.
    if (m_pChart->Create(nullptr, WS_CHILD | WS_VISIBLE, r, this, 0) && m_pChart->m_hChart) {
      XrtHandle c = m_pChart->m_hChart;
      const uint32_t cyan = gx_palette_rgb(0, 255, 255);
      XrtSetAction(c, 0x200, 0, 0, 11);
      XrtSetValues(c, XRTN_TYPE, XRT_TYPE_BAR, XRTN_BACKGROUND_COLOR, cyan, XRTN_GRAPH_BACKGROUND_COLOR, cyan,
                   XRTN_LEGEND_BACKGROUND_COLOR, cyan, 0x908, 1, 0x4504, 3, 0x60B, 2, 0x109, 1, 0x4501, 5, 0);
      XrtSetPropString(c, XRTN_AXIS_FONT, "Arial, 7,Bold");
      XrtSetPropString(c, XRTN_HEADER_FONT, "Arial, 7,Bold");
      XrtSetPropString(c, XRTN_FOOTER_FONT, "Arial, 7,Bold");
      XrtSetValues(c, XRTN_LEGEND_SHOW, 1, 0);
    }
    // The grid is the opening choice, so the chart waits hidden until Bars or Plot is clicked.
    if (m_pChart->GetSafeHwnd())
      m_pChart->ShowWindow(SW_HIDE);
  }
  // The distribution grid.
  m_wndBinsGrid.SubclassGrid(IDC_HC_FD_BINS_GRID, this);
  m_wndBinsGrid.Initialize();
  // Recording is off during the setup, so the user cannot undo the headings and column layout; it
  // is switched on again once the grid is ready.
  m_wndBinsGrid.SetUndoRecording(false);
  m_wndBinsGrid.SetRowCount(0);
  m_wndBinsGrid.SetColCount(HC_FE_GRID_COLUMNS);
  // Column 0 is the grid's row heading, which is why entry 0 is empty and the loop starts at 1.
  const char *headers[HC_FE_GRID_COLUMNS + 1] = {"", "Label", "Low", "High", "Width", "# Records", "% Records"};
  for (GXROWCOL c = 1; c <= HC_FE_GRID_COLUMNS; ++c)
    m_wndBinsGrid.SetValueRange(GxRange::Cell(0, c), headers[c]);
  if (!m_nShowBinWidth)
    m_wndBinsGrid.HideCols(4, 4);
  // Width and record count cannot be typed over. Low and high are left editable here, and the
  // label's state is set by FillDistributionGrid according to the binning.
  m_wndBinsGrid.SetStyleRange(GxRange::Cols(4, 5), GxStyle().SetReadOnly(true));
  m_wndBinsGrid.SetStyleRange(GxRange::Cols(5, 5), GxStyle().SetReadOnly(true).SetTextColor(gx_palette_rgb(0, 170, 0)));
  m_wndBinsGrid.FitToContents(GxRange::Table());
  m_wndBinsGrid.SetUndoRecording(true);
  ::SetWindowPos(m_wndBinsGrid.GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);

  // The fields grid.
  m_wndFieldsGrid.SubclassGrid(IDC_HC_FD_FIELDS_GRID, this);
  m_wndFieldsGrid.Initialize();
  m_wndFieldsGrid.SetUndoRecording(false);
  m_wndFieldsGrid.SetRowCount(0);
  m_wndFieldsGrid.SetColCount(HC_FE_COLUMNS);
  const char *names[HC_FE_COLUMNS + 1] = {"", "Name", "Type", "Bins", "Use", "Id"};
  for (GXROWCOL c = 1; c <= HC_FE_COLUMNS; ++c)
    m_wndFieldsGrid.SetValueRange(GxRange::Cell(0, c), names[c]);
  // The Id column is hidden but needed: FieldOfRow and ShowDistribution find the field through it.
  m_wndFieldsGrid.HideCols(HC_FE_COLUMNS, HC_FE_COLUMNS);
  // The user cannot type into this list; the methods that write to it lift read-only for the time
  // of the write and then set it again.
  m_wndFieldsGrid.SetReadOnly(true);
  m_wndFieldsGrid.SetUndoRecording(true);
  m_wndFieldsGrid.FitToContents(GxRange::Table());

  // The list is filled and all groups are disabled before a row is selected, because selecting the
  // first row enables just what fits its field. With an empty list everything stays disabled.
  FillFieldsGrid();
  EnableFieldGroup(FALSE);
  EnableChartingGroup(FALSE);
  EnableBinningGroup(FALSE);
  if (m_wndFieldsGrid.GetRowCount() > 0)
    SelectFieldRow(1, 0);

  // The sizes are taken before the window is moved. MoveWindow with a stored, larger rectangle
  // sends WM_SIZE at once, and OnSize can lay out the controls only by comparison with this client
  // size. The opening window size also becomes the smallest one allowed.
  CRect client, w;
  GetClientRect(&client);
  GetWindowRect(&w);
  m_nClientWidth = client.Width();
  m_nClientHeight = client.Height();
  m_nMinWidth = w.Width();
  m_nMinHeight = w.Height();
  if (!s_rcLastPosition.IsRectEmpty())
    MoveWindow(&s_rcLastPosition);
  else
    HcPlaceBesideAssistant(this);
  // Beside an Assistant window near the screen's edge the dialog could
  // leave the screen: it is kept on it.
  CRect at;
  // Each axis is checked by itself, and the window is moved only when a corner changes.
  // SM_CXSCREEN and SM_CYSCREEN give the size of the primary monitor.
  GetWindowRect(&at);
  const long x = hc_KeepOnScreen(at.left, at.Width(), ::GetSystemMetrics(SM_CXSCREEN));
  const long y = hc_KeepOnScreen(at.top, at.Height(), ::GetSystemMetrics(SM_CYSCREEN));
  if (x != at.left || y != at.top)
    SetWindowPos(nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_bAssistantMode) {
    if (CWnd *next = GetDlgItem(IDC_HC_FD_NEXT)) {
      next->EnableWindow(TRUE);
      next->ShowWindow(SW_SHOW);
    }
  }
  return TRUE;
}

// ---- the fields list ----------------------------------------------------------------------------

void CFieldsDlg::FillFieldsGrid() {
  HCTopic *topic = Topic(TRUE);
  if (!topic)
    return;
  const bool clustering = fd_services.assistant_kind && fd_services.assistant_kind() >= 2;
  m_rows.clear();
  // The columns only tasks' result tables carry are no study fields.
  HCStudyManager *study = Study(FALSE);
  const std::set<long> results = study ? hc_resultOnlyFields(*study) : std::set<long>();
  // Walks the topic's source and generated fields together; null entries and the fields in results
  // are passed over.
  HCTopicIterator it(*topic, HC_VIEW_SOURCE | HC_VIEW_GENERATED);
  while (!it.atEnd()) {
    HCField *field = nullptr;
    it.getNext(field);
    if (!field || results.count(field->getId()))
      continue;
    if (m_rows.size() == static_cast<size_t>(m_nRowCapacity))
      m_nRowCapacity += 100;
    m_rows.push_back(hc_FieldRow(*field, clustering));
  }
  // Sorting comes before writing, so that grid row i + 1 shows m_rows[i].
  hc_SortFieldRows(m_rows, s_nSortColumn, s_bSortDescending != FALSE);
  m_wndFieldsGrid.SetReadOnly(false);
  m_wndFieldsGrid.SetLockUpdate(true);
  // Going through zero rows drops the old cells, so nothing of a previous, longer list remains.
  m_wndFieldsGrid.SetRowCount(0);
  m_wndFieldsGrid.SetRowCount(static_cast<GXROWCOL>(m_rows.size()));
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const GXROWCOL row = static_cast<GXROWCOL>(i + 1);
    for (int c = 1; c <= 4; ++c)
      m_wndFieldsGrid.SetValueRange(GxRange::Cell(row, static_cast<GXROWCOL>(c)), hc_FieldRowText(m_rows[i], c));
    // The id is stored as text and read back with atol. It has to be written for every row, or the
    // row could no longer be tied to its field.
    m_wndFieldsGrid.SetValueRange(GxRange::Cell(row, HC_FE_COLUMNS), std::to_string(m_rows[i].id));
  }
  m_wndFieldsGrid.SetLockUpdate(false);
  m_wndFieldsGrid.SetReadOnly(true);
  m_wndFieldsGrid.FitToContents(GxRange::Table());
}

// Makes this row the only selected one, from the row heading to the hidden Id column, and scrolls
// to it.
void CFieldsDlg::SelectFieldRow(GXROWCOL row, GXROWCOL column) {
  m_wndFieldsGrid.ClearSelection();
  m_wndFieldsGrid.SetCurrentCell(row, column);
  m_wndFieldsGrid.SelectRange(GxRange::Cells(row, 0, row, HC_FE_COLUMNS));
  m_wndFieldsGrid.ScrollCellInView(row, column);
  m_wndFieldsGrid.Redraw();
  // The handler is called directly, so the groups below are refreshed whether or not the grid
  // reports a selection made by code. The null range is harmless, as the handler ignores that
  // argument.
  OnGridSelectionChanged(&m_wndFieldsGrid, nullptr, FALSE, FALSE);
}

// Handles two kinds of click: row 0 sorts the list, and any other row becomes the selection. The
// groups are disabled first and come back through the refresh, for what the new selection allows.
void CFieldsDlg::OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) {
  if (grid != &m_wndFieldsGrid)
    return;
  EnableBinningGroup(FALSE);
  EnableChartingGroup(FALSE);
  EnableFieldGroup(FALSE);
  if (row == 0) {
    // A new column becomes the sort column and keeps the present direction; the same column again
    // reverses it. Clicking Type (column 2) and then Type once more sorts by type, then by type
    // the other way round. A click on the corner, column 0, refills the list with the sorting
    // unchanged.
    if (col >= 1 && col <= 4) {
      if (static_cast<int>(col) != s_nSortColumn)
        s_nSortColumn = static_cast<int>(col);
      else
        s_bSortDescending = !s_bSortDescending;
    }
    FillFieldsGrid();
    if (m_wndFieldsGrid.GetRowCount() > 0)
      SelectFieldRow(1, 0);
    m_wndFieldsGrid.Redraw();
    return;
  }
  // m_nSelectedRow still names the row selected before this click. If its field has manual bins
  // and one of them is invalid, the user is warned, but the selection moves on all the same.
  if (m_nSelectedRow >= 1 && Study(FALSE)) {
    HCField *before = FieldOfRow(static_cast<GXROWCOL>(m_nSelectedRow));
    HCBinner *binner = before ? before->getBinner() : nullptr;
    if (binner && binner->getStrategy() == HC_STRATEGY_MANUAL && hc_FirstInvalidBin(*binner) >= 0)
      AfxMessageBox(IDS_HC_FD_BAD_BINS, MB_OK);
  }
  // A click into a data cell selects its whole row alone. A click on the row heading keeps the
  // selection the grid has made, which is how several rows can be chosen.
  if (col != 0) {
    m_wndFieldsGrid.ClearSelection();
    m_wndFieldsGrid.SelectRange(GxRange::Cells(row, 0, row, HC_FE_COLUMNS));
  }
  // -1 stands for no single row, and then the next click makes no check of the bins.
  m_nSelectedRow = m_wndFieldsGrid.GetSelectedRows().size() == 1 ? static_cast<int>(row) : -1;
  // The grid reports the new selection before the click: the groups
  // disabled above come back for it here.
  RefreshSelection();
}

// Brings the three groups in line with the selection. One click can run this twice, through the
// selection report and through the click itself, so the methods called must give the same result
// when repeated.
void CFieldsDlg::RefreshSelection() {
  ShowFieldProperties();
  ShowBinningState();
  ShowDistribution();
}

// While the mouse is still dragging nothing is recomputed; the refresh waits for a report that is
// not part of a drag.
void CFieldsDlg::OnGridSelectionChanged(CGridWnd *grid, const GxRange *, BOOL dragging, BOOL) {
  if (grid != &m_wndFieldsGrid || dragging)
    return;
  RefreshSelection();
}

BOOL CFieldsDlg::OnGridKey(CGridWnd *grid, CWnd *, UINT message, UINT key, UINT, UINT) {
  if (grid != &m_wndFieldsGrid)
    return FALSE;
  // The current cell gives both the starting row and the column to search, so without one no key
  // is handled.
  GXROWCOL row = 0, col = 0;
  if (!m_wndFieldsGrid.GetCurrentCell(&row, &col))
    return FALSE;
  const GXROWCOL rows = m_wndFieldsGrid.GetRowCount();
  // The grid window reports a key's press (WM_KEYDOWN, virtual key codes)
  // and the character it types (WM_CHAR), never its release: the arrows
  // move the row selection on the press, and a typed character searches.
  if (message == WM_KEYDOWN) {
    // On the last row Down, and on the first row Up, fall through and are reported as not handled.
    if (key == VK_DOWN && row < rows) {
      SelectFieldRow(row + 1, col);
      return TRUE;
    }
    if (key == VK_UP && row > 1) {
      SelectFieldRow(row - 1, col);
      return TRUE;
    }
    return FALSE;
  }
  if (message != WM_CHAR || !hc_IsSearchKey(key))
    return FALSE;
  // Entry 0 holds row 1, whereas the start row passed to hc_LetterSearch and the result taken from
  // it are grid rows counted from 1. Zero or less means nothing was found and the selection stays.
  std::vector<std::string> texts;
  for (GXROWCOL r = 1; r <= rows; ++r)
    texts.push_back(m_wndFieldsGrid.GetValueRowCol(r, col));
  const long found = hc_LetterSearch(texts, static_cast<long>(row), key);
  if (found > 0)
    SelectFieldRow(static_cast<GXROWCOL>(found), col);
  // A typed character is reported as not handled even when it has moved the selection.
  return FALSE;
}

BOOL CFieldsDlg::OnGridDblClkCell(CGridWnd *grid, GXROWCOL row, GXROWCOL, UINT, CPoint) {
  if (grid != &m_wndFieldsGrid)
    return FALSE;
  // The header row holds no field: nothing is renamed from it.
  if (row < 1)
    return TRUE;
  // Checked with a message first, because FieldOfRow stays silent when there is no topic.
  if (!Topic(TRUE))
    return FALSE;
  HCField *field = FieldOfRow(row);
  if (!field)
    return TRUE;
  CRenameFieldDlg rename(this);
  rename.m_strOldName = field->getName().data();
  if (rename.DoModal() != IDOK)
    return TRUE;
  const CString name = rename.m_strNewName;
  m_wndFieldsGrid.SetReadOnly(false);
  // The new name goes into the field at once, and only the one cell is rewritten. The list is not
  // sorted again, so a renamed field keeps its place until the next fill.
  field->setName(RWCString(name.GetString()));
  m_wndFieldsGrid.SetValueRange(GxRange::Cell(row, 1), name.GetString());
  m_wndFieldsGrid.SetReadOnly(true);
  m_wndFieldsGrid.Redraw();
  return TRUE;
}

// ---- the field group -----------------------------------------------------------------------------

void CFieldsDlg::EnableFieldGroup(BOOL state) {
  // These come before the early return because ShowFieldProperties disables them by itself for a
  // multiple selection while the group counts as enabled. Going from three selected rows to one
  // would otherwise leave them grey.
  for (int id : {IDC_HC_FD_SOURCE, IDC_HC_FD_MAPPING_LABEL, IDC_HC_FD_MAPPING, IDC_HC_FD_MISSING_LABEL,
                 IDC_HC_FD_MISSING})
    SetControlState(id, state);
  if (state == m_bFieldGroupEnabled)
    return;
  for (int id : {IDC_HC_FD_TYPE_LABEL, IDC_HC_FD_TYPE, IDC_HC_FD_USE_LABEL, IDC_HC_FD_USE})
    SetControlState(id, state);
  m_bFieldGroupEnabled = state;
}

// Shows one field in full, or what several have in common. Nothing is written to the fields, and
// setting the lists from code sends no selection message, so the change handlers don't run.
void CFieldsDlg::ShowFieldProperties() {
  auto *type = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_TYPE));
  auto *use = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_USE));
  std::vector<HCField *> fields = SelectedFields();
  if (fields.empty() || !type || !use) {
    EnableFieldGroup(FALSE);
    return;
  }
  HCStudyManager *study = Study(FALSE);
  const bool clustering = fd_services.assistant_kind && fd_services.assistant_kind() >= 2;
  // A field that is neither string nor number leaves the type list without a selection.
  auto select_type = [&](HCField *f) {
    const HCFieldType t = f->getFieldType();
    if (t == HCFieldString || t == HCFieldNumber)
      type->SelectString(-1, t == HCFieldNumber ? "Number" : "String");
    else
      type->SetCurSel(-1);
  };
  auto select_use = [&](HCField *f) { use->SetCurSel(hc_UseListIndex(f->getUsage(), f->getView(), clustering)); };
  if (fields.size() == 1) {
    HCField *field = fields[0];
    if (!field)
      return;
    EnableFieldGroup(TRUE);
    // Collects the names of the data sources in the study that use this field. Without a study the
    // list stays empty and hc_SourceText gets nothing to show.
    std::vector<std::string> tables;
    if (study) {
      HCStudyIterator it(*study, HC_TYPE_LDS);
      HCLogicalDataSource *lds = nullptr;
      // The loop ends at the first error or null source, so a failing read shortens the list
      // rather than raising a message.
      while (it.getNextLDS(lds) == 0 && lds)
        if (lds->isUsed(field->getId()) == 1)
          tables.push_back(lds->getName().str());
    }
    SetDlgItemText(IDC_HC_FD_SOURCE, hc_SourceText(tables).c_str());
    select_type(field);
    select_use(field);
    SetDlgItemText(IDC_HC_FD_MAPPING, hc_JoinSynonyms(*field).c_str());
    HCNuller &nuller = field->getNuller();
    // Treatment 0 means no missing value is in force, so the box is empty even if the field holds
    // some text for it.
    SetDlgItemText(IDC_HC_FD_MISSING, nuller.getTreatment() != 0 ? nuller.getNullValue().data() : "");
    return;
  }
  EnableFieldGroup(TRUE);
  // Source, mapping and missing value belong to one field, so they are disabled for a multiple
  // selection; type and use remain open and apply to all selected rows.
  for (int id : {IDC_HC_FD_SOURCE, IDC_HC_FD_MAPPING_LABEL, IDC_HC_FD_MAPPING, IDC_HC_FD_MISSING_LABEL,
                 IDC_HC_FD_MISSING})
    SetControlState(id, FALSE);
  type->SetCurSel(-1);
  use->SetCurSel(-1);
  // Each field is compared with the first. With types Number, Number, String and the use Input for
  // all three, the type list stays blank and the use list shows Input. A null entry ends the
  // method with both lists blank.
  bool same_type = true, same_use = true;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i])
      return;
    if (i > 0) {
      same_type = same_type && fields[i]->getFieldType() == fields[0]->getFieldType();
      same_use = same_use && fields[i]->getUsage() == fields[0]->getUsage();
    }
  }
  if (same_type)
    select_type(fields.back());
  if (same_use)
    select_use(fields.back());
}

// Applies a change to each selected field and rewrites its row. The callback returns true only if
// it altered the field; rows without a field or without a change are skipped, and if nothing
// changed no refresh follows.
void CFieldsDlg::ChangeSelectedRows(const std::function<bool(HCField &, HcFieldRow &)> &change) {
  std::vector<GXROWCOL> rows;
  std::vector<HCField *> fields = SelectedFields(&rows);
  const bool clustering = fd_services.assistant_kind && fd_services.assistant_kind() >= 2;
  bool changed = false;
  m_wndFieldsGrid.SetReadOnly(false);
  m_wndFieldsGrid.SetLockUpdate(true);
  for (size_t i = 0; i < fields.size(); ++i) {
    HcFieldRow texts;
    if (!fields[i] || !change(*fields[i], texts))
      continue;
    // The texts are read back from the field after the change, so whatever the callback put into
    // its row argument is replaced. All of columns 2 to 4 are written, since a new type may also
    // alter the bins or the use shown.
    texts = hc_FieldRow(*fields[i], clustering);
    for (int c = 2; c <= 4; ++c)
      m_wndFieldsGrid.SetValueRange(GxRange::Cell(rows[i], static_cast<GXROWCOL>(c)), hc_FieldRowText(texts, c));
    changed = true;
  }
  m_wndFieldsGrid.SetLockUpdate(false);
  if (changed) {
    m_wndFieldsGrid.Redraw();
    // Refreshes the groups once for all rows, after the last one is written.
    OnGridSelectionChanged(&m_wndFieldsGrid, nullptr, FALSE, FALSE);
  }
  m_wndFieldsGrid.SetReadOnly(true);
}

void CFieldsDlg::OnSelchangeType() {
  // A text that is no known type gives a negative number and ends the handler before any field is
  // touched.
  const int type = hc_TypeFromText(ControlText(IDC_HC_FD_TYPE).GetString());
  if (type < 0 || !Topic(TRUE))
    return;
  std::vector<HCField *> made_numbers;
  // Fields that already have the chosen type return false, so they are neither rewritten nor
  // checked again for texts.
  ChangeSelectedRows([type, &made_numbers](HCField &f, HcFieldRow &) {
    if (f.getFieldType() == static_cast<HCFieldType>(type))
      return false;
    f.setFieldType(static_cast<HCFieldType>(type));
    if (type == HCFieldNumber)
      made_numbers.push_back(&f);
    return true;
  });
  // A number field whose statistics hold texts that are no numbers: the
  // user hears which, rather than meeting them later as empty bins.
  for (HCField *f : made_numbers) {
    HCStatIterator *it = GetStatIterator(f);
    if (!it)
      continue;
    size_t others = 0;
    const std::vector<std::string> values = hc_NonNumberValues(*it, *f, 10, &others);
    if (!values.empty() || others > 0)
      AfxMessageBox(hc_NonNumberMessage(f->getName().str(), values, others).c_str(), MB_OK | MB_ICONINFORMATION);
  }
}

// Works like OnSelchangeType for the use: unknown texts are ignored, and fields that already have
// the use are left alone.
void CFieldsDlg::OnSelchangeUse() {
  const int usage = hc_UsageFromText(ControlText(IDC_HC_FD_USE).GetString());
  if (usage < 0 || !Topic(TRUE))
    return;
  ChangeSelectedRows([usage](HCField &f, HcFieldRow &) {
    if (f.getUsage() == static_cast<HCFieldUsage>(usage))
      return false;
    f.setUsage(static_cast<HCFieldUsage>(usage), 1);
    return true;
  });
}

// The text is taken over when the box loses the focus, and only with exactly one field selected.
// It is then written back from the field, so the user sees the synonyms as they were stored rather
// than as typed.
void CFieldsDlg::OnKillfocusMapping() {
  if (!Topic(TRUE))
    return;
  std::vector<HCField *> fields = SelectedFields();
  if (fields.size() != 1 || !fields[0])
    return;
  hc_ApplySynonyms(*fields[0], hc_SplitSynonyms(ControlText(IDC_HC_FD_MAPPING).GetString()));
  SetDlgItemText(IDC_HC_FD_MAPPING, hc_JoinSynonyms(*fields[0]).c_str());
}

// Stores the missing value when the focus leaves the box. The study is notified only if the stored
// text differs, so tabbing through the box causes no work elsewhere.
void CFieldsDlg::OnKillfocusMissing() {
  HCStudyManager *study = Study(TRUE);
  if (!study || !Topic(TRUE))
    return;
  std::vector<HCField *> fields = SelectedFields();
  if (fields.size() != 1 || !fields[0])
    return;
  HCField *field = fields[0];
  HCNuller &nuller = field->getNuller();
  const CString text = ControlText(IDC_HC_FD_MISSING);
  if (!text.IsEmpty()) {
    if (nuller.getTreatment() == 0)
      nuller.setTreatment(1); // a guessed marker stays a marker
    if (nuller.getNullValue() != RWCString(text.GetString())) {
      nuller.setNullValue(RWCString(text.GetString()));
      study->notify(field->getId(), HC_NOTIFY_FIELD_CHANGED);
    }
  } else if (nuller.getTreatment() != 0 && !nuller.getNullValue().isNull()) {
    nuller.setNullValue(RWCString(""));
    study->notify(field->getId(), HC_NOTIFY_FIELD_CHANGED);
  }
  SetDlgItemText(IDC_HC_FD_MISSING, nuller.getNullValue().data());
}

// ---- closing, help, resizing, printing -------------------------------------------------------------

void CFieldsDlg::Close() {
  if (!IsIconic() && !IsZoomed())
    GetWindowRect(&s_rcLastPosition);
  // EndDialog only marks the modal loop to end, so the object is still alive while update_views
  // runs, before DoModal returns.
  EndDialog(IDOK);
  if (fd_services.update_views)
    fd_services.update_views();
}

void CFieldsDlg::OnOK() { Close(); }

void CFieldsDlg::OnNext() {
  // Set before closing, as HcRunFieldsEditor reads it once DoModal has returned.
  m_bNextPressed = TRUE;
  Close();
}

// Neither stores the position nor updates the views. The fields were changed as each control was
// used, and nothing here takes those changes back.
void CFieldsDlg::OnCancel() { EndDialog(IDCANCEL); }

void CFieldsDlg::OnHelp() { HcShowHelp(IDD_HC_FIELDS, this); }

// F1 opens the same help as the button; TRUE says the request has been dealt with.
BOOL CFieldsDlg::OnHelpInfo(HELPINFO *) {
  OnHelp();
  return TRUE;
}

// Windows sends this message while the window is still being created, before OnInitDialog has
// measured it, so the limits are set only once they are known.
void CFieldsDlg::OnGetMinMaxInfo(MINMAXINFO *mmi) {
  if (m_nMinWidth > 0 && m_nMinHeight > 0) {
    mmi->ptMinTrackSize.x = m_nMinWidth;
    mmi->ptMinTrackSize.y = m_nMinHeight;
  }
  CGridDlg::OnGetMinMaxInfo(mmi);
}

// Lays out the dialog relative to its previous client size: grids and chart stretch in width by
// the ratio r and in height by the difference d, and the other controls move down by d. From 600 x
// 400 to 900 x 450, r is 1.5 and d is 50.
void CFieldsDlg::OnSize(UINT type, int cx, int cy) {
  CGridDlg::OnSize(type, cx, cy);
  // Minimizing reports a size of 0 x 0. Returning here keeps the last real size as the base, so
  // restoring the window is measured against it and not against zero.
  if (m_nClientWidth <= 0 || m_nClientHeight <= 0 || cx <= 0 || cy <= 0)
    return;
  const double r = static_cast<double>(cx) / m_nClientWidth;
  const int d = cy - m_nClientHeight;
  for (CWnd *w : {static_cast<CWnd *>(&m_wndFieldsGrid), static_cast<CWnd *>(&m_wndBinsGrid),
                  static_cast<CWnd *>(m_pChart)}) {
    if (!w || !w->GetSafeHwnd())
      continue;
    CRect rc;
    w->GetWindowRect(&rc);
    ScreenToClient(&rc);
    // Both edges are scaled, and the width follows from them, so two windows that share an edge
    // still meet after rounding.
    const long left = hc_ScaleEdge(rc.left, r), right = hc_ScaleEdge(rc.right, r);
    w->MoveWindow(static_cast<int>(left), rc.top, static_cast<int>(right - left), rc.Height() + d);
  }
  // The remaining controls keep their size and horizontal place. The grids and the chart are left
  // out because they have been sized above, and moving them too would shift them by d a second
  // time.
  for (CWnd *child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
    const int id = child->GetDlgCtrlID();
    if (id == IDC_HC_FD_FIELDS_GRID || id == IDC_HC_FD_BINS_GRID || child == m_pChart || id == 0)
      continue;
    CRect rc;
    child->GetWindowRect(&rc);
    ScreenToClient(&rc);
    child->SetWindowPos(nullptr, rc.left, rc.top + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (m_pChart && m_pChart->GetSafeHwnd()) {
    // New Window opens its copy with this size.
    CRect rc;
    m_pChart->GetClientRect(&rc);
    m_nChartWidth = rc.Width();
    m_nChartHeight = rc.Height();
  }
  m_wndFieldsGrid.FitToContents(GxRange::Table());
  m_wndBinsGrid.FitToContents(GxRange::Table());
  // The new size becomes the base for the next message; without this the whole difference would be
  // applied again at each step of a drag.
  m_nClientWidth = cx;
  m_nClientHeight = cy;
  Invalidate();
}

// Prints the fields list first and then the distribution in the form now chosen, grid or chart, as
// two separate jobs.
void CFieldsDlg::OnPrint() {
  if (!m_wndFieldsGrid.GetSafeHwnd()) {
    AfxMessageBox(IDS_HC_FD_NO_GRID_PRINT, MB_OK);
    return;
  }
  AfxMessageBox(IDS_HC_FD_PRINT_TWO, MB_OK);
  std::string title;
  if (!HcLoadString(IDS_HC_FD_LIST_TITLE, title))
    title = "Fields list";
  m_wndFieldsGrid.PrintGrid(RWCString(title), RWCString(""));
  if (IsChecked(IDC_HC_FD_GRID)) {
    if (!m_wndBinsGrid.GetSafeHwnd()) {
      AfxMessageBox(IDS_HC_FD_NO_GRID_PRINT, MB_OK);
      return;
    }
    // The title naming field and output value needs a single selected row; otherwise the grid is
    // printed under the list's title.
    std::vector<GXROWCOL> rows = m_wndFieldsGrid.GetSelectedRows();
    if (rows.size() == 1) {
      std::string format;
      if (!HcLoadString(IDS_HC_FD_DIST_TITLE, format))
        format = "Field Distribution View for the field '%1' for '%2'";
      const std::string name = m_wndFieldsGrid.GetValueRowCol(rows[0], 1);
      const std::string value = ControlText(IDC_HC_FD_FOR_VALUE).GetString();
      std::string out;
      // Both marks are replaced in one pass, so a field name containing %2 is not taken for a
      // mark. For the field Age and the value yes the fallback gives "Field Distribution View for
      // the field 'Age' for 'yes'"; any other percent sign is copied as it is.
      for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '1' || format[i + 1] == '2')) {
          out += format[i + 1] == '1' ? name : value;
          ++i;
        } else {
          out += format[i];
        }
      }
      title = out;
    }
    m_wndBinsGrid.PrintGrid(RWCString(title), RWCString(""));
    return;
  }
  if (!m_pChart || !m_pChart->m_hChart) {
    AfxMessageBox(IDS_HC_FD_NO_CHART_PRINT, MB_OK);
    return;
  }
  // Chart printing is left to the application; when it has set no callback, only the list is
  // printed.
  if (fd_services.print_chart)
    fd_services.print_chart(m_pChart, RWCString(title));
}
