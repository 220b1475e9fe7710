// The field editor's distribution display: the selected field's values as
// a grid, bars or a cumulative plot, restricted to one output value, the
// chart's popup, copy and New Window (hcfieldsdlg.h).
#include "hcfieldsdlg.h"

#include "hcaccountant.h"
#include "hcdialogs.h"
#include "hcerror.h"
#include "hcfield.h"
#include "hcres.h"
#include "hcstatiter.h"
#include "hcstudy.h"

#include <cstdlib>
#include <cstring>

namespace {

#define FD_ALL_VALUES "<- All Values ->"

// A string with %1 replaced.
CString fd_format(UINT id, const char *fallback, const std::string &arg) {
  // Only the first %1 is replaced, and the inserted text is not searched again, so a name that
  // itself holds %1 comes through as it is. With arg "12" the fallback "The field (id: '%1')
  // cannot be accessed." becomes "The field (id: '12') cannot be accessed."; a resource string
  // without %1 is returned as loaded.
  std::string text;
  if (!HcLoadString(id, text))
    text = fallback;
  const size_t at = text.find("%1");
  if (at != std::string::npos)
    text.replace(at, 2, arg);
  return CString(text.c_str());
}

} // namespace

// A null field is allowed and leaves the quotes in the message empty.
void CFieldsDlg::TellNoStatistics(HCField *field) {
  AfxMessageBox(fd_format(IDS_HC_FD_NO_STATISTICS, "The field statistics for '%1' cannot be accessed.",
                          field ? field->getName().str() : std::string())
                    .GetString(),
                MB_OK);
}

// The dialog keeps a single iterator, made on first use and freed by the destructor, and prepares
// it anew for the field at each call. Whatever a caller read through the pointer for one field
// must be used up before the next call for another one, as OnSelchangeType does when it walks
// several fields.
HCStatIterator *CFieldsDlg::GetStatIterator(HCField *field) {
  if (!m_pStatIterator)
    m_pStatIterator = new HCStatIterator();
  // The field's own study comes first; the application's current study only stands in for a field
  // without one, and may itself be null.
  HCStudyManager *study = field ? field->getStudy() : nullptr;
  hc_PrepareStatIterator(*m_pStatIterator, field, m_dlgStatistics.GetAccountant(), study ? study : Study(FALSE));
  return m_pStatIterator;
}

// The single entry for redrawing the display: every choice (grid, bars, plot, after binning,
// statistics, output value) and every new selection ends here. It needs exactly one selected row;
// with none or several the group is disabled, which also hides both the grid and the chart.
void CFieldsDlg::ShowDistribution() {
  if (!Study(TRUE))
    return;
  std::vector<GXROWCOL> rows = m_wndFieldsGrid.GetSelectedRows();
  if (rows.size() != 1) {
    EnableChartingGroup(FALSE);
    return;
  }
  HCTopic *topic = Topic(TRUE);
  if (!topic)
    return;
  // The id comes from the hidden last column, so the lookup holds however the list is sorted.
  const std::string id = m_wndFieldsGrid.GetValueRowCol(rows[0], HC_FE_COLUMNS);
  HCField *field = nullptr;
  if (topic->getField(std::atol(id.c_str()), field) != 0 || !field) {
    CErrorDlg dlg(this);
    dlg.ShowError(fd_format(IDS_HC_FD_FIELD_ID, "The field (id: '%1') cannot be accessed.", id), topic);
    EnableChartingGroup(FALSE);
    return;
  }
  // This enables the After Binning box too, so it must run before the test below, which takes the
  // box away again for a field that has no bins to show.
  EnableChartingGroup(TRUE);
  BOOL after_binning = FALSE;
  // Three cases: a number field with a binner and the box checked shows bins; the same field with
  // the box unchecked shows raw values and keeps the box usable; a field of another type, or
  // without a binner, shows raw values and has the box disabled.
  if (field->getFieldType() == HCFieldNumber && field->getBinner() && IsChecked(IDC_HC_FD_AFTER_BINNING))
    after_binning = TRUE;
  else if (!(field->getFieldType() == HCFieldNumber && field->getBinner()))
    SetControlState(IDC_HC_FD_AFTER_BINNING, FALSE);
  ShowOutputFieldLabel();
  FillOutputValueCombo(field);
  // Both fill methods are called without a choice here, since each returns at once when its own
  // button is not checked.
  FillDistributionChart(field, after_binning);
  FillDistributionGrid(field, after_binning, TRUE);
}

// Enables or disables the controls and, with them, shows or hides the window the checked button
// stands for. The state last set is kept in m_bChartingGroupEnabled so that repeated refreshes
// don't touch the windows again.
void CFieldsDlg::EnableChartingGroup(BOOL state) {
  // Set even when the group's state is unchanged, because ShowDistribution disables this box by
  // itself for unbinned fields and the remembered group state knows nothing of that.
  SetControlState(IDC_HC_FD_AFTER_BINNING, state);
  if (state == m_bChartingGroupEnabled)
    return;
  for (int id : {IDC_HC_FD_CHART_GROUP, IDC_HC_FD_GRID, IDC_HC_FD_BARS, IDC_HC_FD_PLOT, IDC_HC_FD_STATISTICS,
                 IDC_HC_FD_FOR_VALUE_LABEL, IDC_HC_FD_FOR_VALUE})
    SetControlState(id, state);
  const BOOL grid = IsChecked(IDC_HC_FD_GRID);
  if (!state) {
    if (m_pChart && m_pChart->GetSafeHwnd())
      m_pChart->ShowWindow(SW_HIDE);
    if (m_wndBinsGrid.GetSafeHwnd())
      m_wndBinsGrid.ShowWindow(SW_HIDE);
  } else if (grid) {
    // The grid and the chart lie over the same rectangle, so the one shown is also brought to the
    // top; SWP_NOACTIVATE keeps the focus where it is.
    if (m_wndBinsGrid.GetSafeHwnd())
      ::SetWindowPos(m_wndBinsGrid.GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else if (m_pChart && m_pChart->GetSafeHwnd()) {
    ::SetWindowPos(m_pChart->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  m_bChartingGroupEnabled = state;
}

// "N/A" is written first and stays unless a study, its topic, an accountant and a readable output
// field are all there. A negative output field id counts as none.
void CFieldsDlg::ShowOutputFieldLabel() {
  SetDlgItemText(IDC_HC_FD_FOR_VALUE_LABEL, "N/A");
  HCStudyManager *study = Study(FALSE);
  if (!study)
    return;
  HCAccountant *accountant = m_dlgStatistics.GetAccountant();
  HCTopic *topic = study->getTopic();
  HCField *output = nullptr;
  if (accountant && topic && accountant->getOutputFieldId() >= 0 &&
      topic->getField(accountant->getOutputFieldId(), output) == 0 && output)
    SetDlgItemText(IDC_HC_FD_FOR_VALUE_LABEL, (output->getName() + ":").data());
}

// Rebuilds the list for this field and selects again the value the iterator is restricted to.
// Selecting from code sends no CBN_SELCHANGE, so this doesn't run back into OnSelchangeForValue
// and ShowDistribution. If the values cannot be read, the list stays as it was.
void CFieldsDlg::FillOutputValueCombo(HCField *field) {
  HCStatIterator *it = GetStatIterator(field);
  auto *list = static_cast<CComboBox *>(GetDlgItem(IDC_HC_FD_FOR_VALUE));
  if (!it) {
    TellNoStatistics(field);
    return;
  }
  HCStringArray values;
  if (!list || it->getAllOutputValues(values) != 0)
    return;
  list->ResetContent();
  list->SetCurSel(list->AddString(FD_ALL_VALUES));
  for (unsigned i = 0; i < values.length(); ++i)
    list->AddString(values(i).data());
  // An empty output value means no restriction and leaves the All Values entry selected. Otherwise
  // the entry is sought by its text, with strcmp, because values differing only in case are
  // different here while the combo box's own search ignores case.
  const RWCString &current = it->getOutputValue();
  if (!current.isNull()) {
    const int n = list->GetCount();
    for (int i = 0; i < n; ++i) {
      CString text;
      list->GetLBText(i, text);
      if (std::strcmp(text.GetString(), current.data()) == 0) {
        list->SetCurSel(i);
        break;
      }
    }
  }
}

// Hands the choice to the shared iterator, where FillOutputValueCombo reads it back during the
// redraw. The All Values entry is turned into an empty string, so its text must be the same
// constant that was put in the list.
void CFieldsDlg::OnSelchangeForValue() {
  if (!m_pStatIterator)
    return;
  CString value = ControlText(IDC_HC_FD_FOR_VALUE);
  m_pStatIterator->setOutputValue(value == FD_ALL_VALUES ? RWCString("") : RWCString(value.GetString()));
  ShowDistribution();
}

// Writes the rows that hc_DistributionRows computes: columns 1, 5 and 6 in both forms, and 2 to 4
// (low, high, width) only for bins. With clear_first the old rows go even when nothing new is
// found.
void CFieldsDlg::FillDistributionGrid(HCField *field, BOOL after_binning, BOOL clear_first) {
  if (!IsChecked(IDC_HC_FD_GRID) || !field)
    return;
  CWaitCursor wait;
  if (clear_first)
    m_wndBinsGrid.SetRowCount(0);
  // The lock and read-only states are remembered rather than assumed, and each way out below puts
  // them back. Read-only has to be off for the code's own writes as well.
  const bool was_locked = m_wndBinsGrid.IsLockUpdate();
  const bool was_read_only = m_wndBinsGrid.IsReadOnly();
  m_wndBinsGrid.SetLockUpdate(true);
  m_wndBinsGrid.SetReadOnly(false);
  HCStatIterator *it = GetStatIterator(field);
  if (!it) {
    TellNoStatistics(field);
    m_wndBinsGrid.SetLockUpdate(was_locked);
    m_wndBinsGrid.SetReadOnly(was_read_only);
    return;
  }
  HcDistribution d = hc_DistributionRows(*it, *field, after_binning != FALSE, m_nShowGroupsInGrid != 0);
  // A binned result is written even with no rows, so that the columns change to their binned form;
  // an unbinned one without rows leaves headings and columns alone.
  if (!d.rows.empty() || d.binned) {
    // Cells of the rows written before lose what they held.
    m_wndBinsGrid.SetRowCount(0);
    m_wndBinsGrid.SetRowCount(static_cast<GXROWCOL>(d.rows.size()));
    // The label can be edited only for bins; in the unbinned form column 1 holds the values
    // themselves.
    m_wndBinsGrid.SetStyleRange(GxRange::Cols(1, 1), GxStyle().SetReadOnly(!d.binned));
    const uint32_t red = gx_palette_rgb(255, 0, 0), black = gx_palette_rgb(0, 0, 0);
    for (size_t i = 0; i < d.rows.size(); ++i) {
      const HcDistRow &r = d.rows[i];
      const GXROWCOL row = static_cast<GXROWCOL>(i + 1);
      m_wndBinsGrid.SetValueRange(GxRange::Cell(row, 1), r.label);
      if (d.binned) {
        // Limits of an invalid bin appear in red and the others in black. The zero bin gets no
        // colour of its own here.
        if (!r.zero_bin) {
          GxStyle colour;
          colour.SetTextColor(r.invalid ? red : black);
          m_wndBinsGrid.SetStyleRange(GxRange::Cells(row, 2, row, 3), colour);
        }
        m_wndBinsGrid.SetValueRange(GxRange::Cell(row, 2), r.low);
        m_wndBinsGrid.SetValueRange(GxRange::Cell(row, 3), r.high);
        m_wndBinsGrid.SetValueRange(GxRange::Cell(row, 4), r.width);
      }
      m_wndBinsGrid.SetValueRange(GxRange::Cell(row, 5), r.count);
      m_wndBinsGrid.SetValueRange(GxRange::Cell(row, 6), r.percent);
    }
    SetDistributionColumns(d.binned ? TRUE : FALSE);
  }
  m_wndBinsGrid.SetLockUpdate(was_locked);
  m_wndBinsGrid.SetReadOnly(was_read_only);
  m_wndBinsGrid.Redraw();
}

// Switches between the two forms: bins show "Label", low and high, plain values show "Value" with
// those columns hidden.
void CFieldsDlg::SetDistributionColumns(BOOL binned) {
  m_wndBinsGrid.HideCols(2, 3, !binned);
  // With the width setting off, OnInitDialog has hidden column 4 for good, and it must not be
  // shown again here.
  if (m_nShowBinWidth)
    m_wndBinsGrid.HideCols(4, 4, !binned);
  m_wndBinsGrid.SetValueRange(GxRange::Cell(0, 1), binned ? "Label" : "Value");
  m_wndBinsGrid.SetValueRange(GxRange::Cell(0, 5), "# Records");
  m_wndBinsGrid.SetValueRange(GxRange::Cell(0, 6), "% Records");
  m_wndBinsGrid.FitToContents(GxRange::Table());
  m_wndBinsGrid.Redraw();
}

// Does nothing unless bars or plot is checked and the chart control exists. Plot and bars share
// the data path; the plot flag goes to hc_DistributionChart and picks the settings made at the
// end.
void CFieldsDlg::FillDistributionChart(HCField *field, BOOL after_binning) {
  const BOOL plot = IsChecked(IDC_HC_FD_PLOT), bars = IsChecked(IDC_HC_FD_BARS);
  if ((!plot && !bars) || !field || !m_pChart || !m_pChart->m_hChart)
    return;
  CWaitCursor wait;
  HCStatIterator *it = GetStatIterator(field);
  if (!it) {
    TellNoStatistics(field);
    return;
  }
  HcDistChart chart = hc_DistributionChart(*it, *field, after_binning != FALSE, plot != FALSE);
  XrtHandle c = m_pChart->m_hChart;
  XrtSetValues(c, XRTN_XAXIS_TITLE, chart.x_title.c_str(), XRTN_YAXIS_TITLE, chart.y_title.c_str(), 0);
  if (chart.points.empty()) {
    // Nothing counted for this field: no earlier field's bars stay under
    // its name.
    char *no_labels[1] = {nullptr};
    // The chart is taken off the old data before that data is destroyed, so it never points at
    // freed memory.
    XrtSetValues(c, XRTN_POINT_LABELS, no_labels, XRTN_DATA, static_cast<XrtData *>(nullptr), 0);
    XrtDataDestroy(m_pChartData);
    m_pChartData = nullptr;
    return;
  }
  XrtData *data = XrtDataCreate(XRT_DATA_ARRAY, 1, 0);
  std::vector<char *> labels;
  // Points sit at x = 1, 2, 3 and so on, whatever the values are, and the text under each comes
  // from the label list in the same order: the second point has x = 2 and labels[1]. The list
  // holds pointers into chart.points, which must therefore not change while it is in use.
  for (size_t j = 0; j < chart.points.size(); ++j) {
    const double y = chart.points[j].y;
    XrtArrDataAppendPts(data, static_cast<double>(j + 1), &y);
    labels.push_back(const_cast<char *>(chart.points[j].label.c_str()));
  }
  // The null pointer ends the list, as no count is passed with it.
  labels.push_back(nullptr);
  XrtSetValues(c, XRTN_POINT_LABELS, labels.data(), XRTN_DATA, data, XRTN_INVERT, plot ? 0 : 1, 0x4F00,
               plot ? 1 : 2, 0);
  XrtDataDestroy(m_pChartData); // the chart shows the new data by now
  m_pChartData = data;
}

// Redraws the bins alone, leaving the output value list and the enabled states untouched. It
// applies only while one field is selected and After Binning is checked; the two fill methods then
// decide by the checked button which of them draws.
void CFieldsDlg::RefillBinned() {
  std::vector<HCField *> fields = SelectedFields();
  if (fields.size() != 1 || !fields[0] || !IsChecked(IDC_HC_FD_AFTER_BINNING))
    return;
  FillDistributionGrid(fields[0], TRUE, TRUE);
  FillDistributionChart(fields[0], TRUE);
}

// ---- the display's choices ----------------------------------------------------------------------

void CFieldsDlg::OnGrid() {
  // The buttons are set before ShowDistribution because the fill methods read them to decide
  // whether to work.
  CheckDlgButton(IDC_HC_FD_BARS, BST_UNCHECKED);
  CheckDlgButton(IDC_HC_FD_PLOT, BST_UNCHECKED);
  CheckDlgButton(IDC_HC_FD_GRID, BST_CHECKED);
  ShowDistribution();
  // ShowDistribution changes no window while the group is already enabled, so the swap between
  // chart and grid has to be done here.
  if (m_pChart && m_pChart->GetSafeHwnd())
    m_pChart->ShowWindow(SW_HIDE);
  ::SetWindowPos(m_wndBinsGrid.GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

namespace {

// The counterpart of OnGrid for both chart forms: it sets the buttons, then the chart type, then
// fills, and finally swaps the windows. The type is set before the fill so that the new data is
// drawn in the right form.
void fd_show_chart(CFieldsDlg *dlg, int type, int checked, int other1, int other2) {
  dlg->CheckDlgButton(other1, BST_UNCHECKED);
  dlg->CheckDlgButton(other2, BST_UNCHECKED);
  dlg->CheckDlgButton(checked, BST_CHECKED);
  if (dlg->m_pChart && dlg->m_pChart->m_hChart)
    XrtSetValues(dlg->m_pChart->m_hChart, XRTN_TYPE, type, 0);
  dlg->ShowDistribution();
  if (dlg->m_wndBinsGrid.GetSafeHwnd())
    dlg->m_wndBinsGrid.ShowWindow(SW_HIDE);
  if (dlg->m_pChart && dlg->m_pChart->GetSafeHwnd())
    ::SetWindowPos(dlg->m_pChart->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

} // namespace

void CFieldsDlg::OnBars() { fd_show_chart(this, XRT_TYPE_BAR, IDC_HC_FD_BARS, IDC_HC_FD_GRID, IDC_HC_FD_PLOT); }

void CFieldsDlg::OnPlot() { fd_show_chart(this, XRT_TYPE_PLOT, IDC_HC_FD_PLOT, IDC_HC_FD_BARS, IDC_HC_FD_GRID); }

void CFieldsDlg::OnAfterBinning() { ShowDistribution(); }

// Redraws however the dialog was closed, since GetStatIterator and ShowOutputFieldLabel take their
// accountant from that dialog.
void CFieldsDlg::OnStatistics() {
  m_dlgStatistics.DoModal();
  ShowDistribution();
}

// ---- the chart's popup ------------------------------------------------------------------------

void CFieldsDlg::OnRButtonDown(UINT flags, CPoint point) {
  CPoint screen = point;
  ClientToScreen(&screen);
  ShowChartPopup(flags, screen);
  CGridDlg::OnRButtonDown(flags, point);
}

// Takes screen coordinates, so that the dialog and the chart window, each with its own client
// area, can both call it.
void CFieldsDlg::ShowChartPopup(UINT flags, CPoint screen) {
  // The comparison is exact: a right click with Shift, Ctrl or another button held brings no
  // popup.
  if (flags != MK_RBUTTON)
    return;
  // The distribution grid's rectangle stands for the chart too, as the two are laid over each
  // other; it can be read while the grid is hidden.
  CWnd *area = GetDlgItem(IDC_HC_FD_BINS_GRID);
  if (!area)
    return;
  CRect r;
  area->GetWindowRect(&r);
  // The border itself doesn't count. For a rectangle from 100 to 300, x is accepted from 101 to
  // 298.
  if (screen.x <= r.left || screen.x >= r.right - 1 || screen.y <= r.top || screen.y >= r.bottom - 1)
    return;
  CMenu menu;
  if (!menu.LoadMenu(IDR_HC_POPUPS))
    return;
  // Submenu positions count from 0, so this is the sixth one in the resource and depends on its
  // order. The dialog is the owner, so the chosen command arrives in its message map.
  if (CMenu *popup = menu.GetSubMenu(5))
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

BEGIN_MESSAGE_MAP(CFieldsChart, CChart2D)
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

void CFieldsChart::OnRButtonDown(UINT flags, CPoint point) {
  // The chart window covers the dialog there and gets the click itself, so it passes it on in
  // screen coordinates. With a parent of another class nothing happens.
  CPoint screen = point;
  ClientToScreen(&screen);
  if (auto *dlg = dynamic_cast<CFieldsDlg *>(GetParent()))
    dlg->ShowChartPopup(flags, screen);
}

LRESULT CFieldsDlg::OnChartPointer(WPARAM, LPARAM) { return 1; }

// A missing chart and a failed copy end in the same message.
void CFieldsDlg::OnChartCopy() {
  if (!m_pChart || !m_pChart->m_hChart || !XrtDrawToClipboard(m_pChart->m_hChart, XRT_FORMAT_BITMAP))
    AfxMessageBox(IDS_HC_FD_NO_CLIPBOARD, MB_OK);
}

void CFieldsDlg::OnNewWindow() {
  if (!m_pChart || !m_pChart->m_hChart)
    return;
  const HcFieldsServices &s = HcGetFieldsServices();
  CResultWindowHost *doc = s.document ? s.document() : nullptr;
  // The size passed is the chart's current one, which OnSize keeps up to date.
  auto *window = new CChartDlg(m_pChart, m_nChartWidth, m_nChartHeight, doc, nullptr);
  // A window that could not be created is deleted here and never reaches the document; one that
  // was created is not deleted by this method, even when there is no document to add it to.
  if (!window->GetSafeHwnd()) {
    delete window;
    return;
  }
  if (doc)
    doc->AddResultWindow(window);
}
