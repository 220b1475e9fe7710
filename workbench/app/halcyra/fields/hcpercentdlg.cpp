// The Percentage Split Parameters dialog: the share of records of each bin
// set by dragging the column borders of a one-row grid (5 pixels a per
// cent) or typed into one edit per bin (hcfieldsdlg.h).
#include "hcfieldsdlg.h"

#include "hcdialogs.h"

#include <string>

// Runs a dialog that holds one split in two forms, a one-row grid whose column widths are the
// shares and a set of edits with one number per bin. The text in m_strParameters joins them: each
// form is filled from it when shown and read back into it on a switch of mode or on OK.
// m_bSliderMode tells which form is up. A form must be read before it is hidden, since hiding
// resets the slider or destroys the edits.
BEGIN_MESSAGE_MAP(CPercentSplitDlg, CGridDlg)
ON_BN_CLICKED(IDC_HC_PS_MODE, OnToggleMode)
ON_BN_CLICKED(IDC_HC_PS_HELP, OnHelp)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

CPercentSplitDlg::CPercentSplitDlg(CWnd *parent) : CGridDlg(IDD_HC_PERCENT_SPLIT, parent), m_wndSlider(this) {}

CPercentSplitDlg::~CPercentSplitDlg() = default;

BOOL CPercentSplitDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  m_font.CreateFont(14, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH, "MS Sans Serif");
  m_btnMode.SubclassDlgItem(IDC_HC_PS_MODE, this);
  m_wndSlider.SubclassGrid(IDC_HC_PS_SLIDER, this);
  m_wndSlider.Initialize();
  // No rows below the header: the shares are written into row 0, and only its column borders are
  // used.
  m_wndSlider.SetRowCount(0);
  CRect r;
  m_wndSlider.GetWindowRect(&r);
  ScreenToClient(&r);
  // At 5 pixels a per cent the full 100 take 500 pixels, so a width of 504 holds all the columns.
  m_wndSlider.MoveWindow(r.left, r.top, 504, r.Height());
  m_wndSlider.ShowWindow(SW_HIDE);
  // The bin count is brought into 1 to HC_SPLIT_MAX_BINS before ShowSlider, which sizes the grid
  // and loads the slider by it.
  if (m_nBins > HC_SPLIT_MAX_BINS) {
    AfxMessageBox(IDS_HC_FD_SPLIT_MAX, MB_OK);
    m_nBins = HC_SPLIT_MAX_BINS;
  }
  if (m_nBins < 1)
    m_nBins = 1;
  ShowSlider();
  return TRUE;
}

// Fills in a default split only when there is no text yet, so a split set by the caller or read
// from the other mode is kept.
void CPercentSplitDlg::DefaultParameters() {
  if (m_strParameters.IsEmpty())
    m_strParameters = hc_DefaultSplitParameters(m_nBins).c_str();
}

// Column 0, the row header, gets no width, so column j is bin j. The flag is up meanwhile because
// setting a width can report back to OnGridColWidthChanged, which would take it for a drag.
void CPercentSplitDlg::SetSliderWidths() {
  m_bInWidthChange = TRUE;
  m_wndSlider.SetColWidth(0, 0, 0);
  for (int j = 1; j <= m_slider.Bins(); ++j)
    m_wndSlider.SetColWidth(static_cast<GXROWCOL>(j), static_cast<GXROWCOL>(j), m_slider.Position(j));
  m_bInWidthChange = FALSE;
}

void CPercentSplitDlg::ShowSlider() {
  ::SetWindowPos(m_wndSlider.GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  m_wndSlider.SetColCount(static_cast<GXROWCOL>(m_nBins));
  DefaultParameters();
  // The slider is loaded before SetSliderWidths and ShowSliderHeaders, as both read their bins
  // from it.
  m_slider.Load(m_nBins, m_strParameters.GetString());
  m_bSliderMode = TRUE;
  SetSliderWidths();
  ShowSliderHeaders();
}

void CPercentSplitDlg::HideSlider() {
  m_wndSlider.ShowWindow(SW_HIDE);
  m_slider = HcSplitSlider();
  m_bSliderMode = FALSE;
}

void CPercentSplitDlg::ShowSliderHeaders() {
  for (int j = 1; j <= m_slider.Bins(); ++j)
    m_wndSlider.SetValueRange(GxRange::Cell(0, static_cast<GXROWCOL>(j)), std::to_string(m_slider.Percent(j)));
  m_wndSlider.Redraw();
}

void CPercentSplitDlg::OnGridColWidthChanged(CGridWnd *grid, GXROWCOL first, GXROWCOL last, int, int new_width,
                                             int) {
  if (grid != &m_wndSlider || m_bInWidthChange || !m_bSliderMode)
    return;
  m_bInWidthChange = TRUE;
  if (first == last && first != 0) {
    // A border dragged to width 0 is not passed to the slider. The columns are built anew, and
    // SetSliderWidths then restores the widths from before the drag.
    if (new_width == 0) {
      m_wndSlider.SetLockUpdate(true);
      m_wndSlider.SetColCount(0);
      m_wndSlider.SetColCount(static_cast<GXROWCOL>(m_nBins));
      m_wndSlider.SetLockUpdate(false);
    } else {
      m_slider.Drag(static_cast<int>(first), new_width);
    }
    m_bInWidthChange = FALSE;
    SetSliderWidths();
  }
  m_bInWidthChange = FALSE;
  ShowSliderHeaders();
}

void CPercentSplitDlg::ReadSlider() { m_strParameters = m_slider.Text().c_str(); }

void CPercentSplitDlg::ShowPreciseEdits() {
  DefaultParameters();
  std::vector<std::string> texts = hc_PreciseEditTexts(m_nBins, m_strParameters.GetString());
  m_pEdits.clear();
  for (int k = 0; k < m_nBins; ++k) {
    auto edit = std::make_unique<CEdit>();
    // Ten edits to a row, 50 pixels apart: bin index 12 gets x = 20 + 50 * 2 = 120 and y = 20 + 50
    // * 1 = 70.
    const int x = 20 + 50 * (k % 10), y = 20 + 50 * (k / 10);
    CRect r(x, y, x + 35, y + 20);
    edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, r, this,
                 static_cast<UINT>(1300 + k));
    edit->SetFont(&m_font);
    edit->SetWindowText(texts[static_cast<size_t>(k)].c_str());
    m_pEdits.push_back(std::move(edit));
  }
}

void CPercentSplitDlg::HidePreciseEdits() {
  for (auto &edit : m_pEdits)
    if (edit->GetSafeHwnd())
      edit->DestroyWindow();
  m_pEdits.clear();
}

BOOL CPercentSplitDlg::ReadPreciseEdits() {
  std::vector<std::string> texts;
  for (auto &edit : m_pEdits) {
    CString text;
    edit->GetWindowText(text);
    texts.push_back(text.GetString());
  }
  // The question comes only for a total that fails the check; Yes takes the numbers as typed, No
  // returns FALSE with m_strParameters unchanged.
  if (!hc_PreciseTotalOk(texts) && AfxMessageBox(IDS_HC_FD_SPLIT_TOTAL, MB_YESNO | MB_ICONQUESTION) == IDNO)
    return FALSE;
  m_strParameters = hc_PreciseParameters(texts).c_str();
  return TRUE;
}

void CPercentSplitDlg::OnToggleMode() {
  if (m_bSliderMode) {
    // ReadSlider goes first because HideSlider empties m_slider, and ShowPreciseEdits then takes
    // its texts from the string just read.
    ReadSlider();
    HideSlider();
    ShowPreciseEdits();
    m_btnMode.SetWindowText("&Slider...");
  } else {
    ReadPreciseEdits();
    HidePreciseEdits();
    ShowSlider();
    m_btnMode.SetWindowText("&Precise...");
  }
}

void CPercentSplitDlg::OnOK() {
  if (!UpdateData(TRUE))
    return;
  if (m_bSliderMode) {
    ReadSlider();
    EndDialog(IDOK);
  } else if (ReadPreciseEdits()) {
    // Reached only when the edits were taken; a refused total leaves the dialog open with the
    // typed numbers in place.
    EndDialog(IDOK);
  }
}

void CPercentSplitDlg::OnHelp() { HcShowHelp(IDD_HC_PERCENT_SPLIT, this); }

BOOL CPercentSplitDlg::OnHelpInfo(HELPINFO *) {
  OnHelp();
  return TRUE;
}
