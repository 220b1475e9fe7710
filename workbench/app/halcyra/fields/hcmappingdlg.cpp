// The column-to-field mapping dialog (hcmappingdlg.h).
#include "hcmappingdlg.h"

#include "hcdialogs.h"
#include "hcdsr.h"
#include "hcfield.h"
#include "hcfielddlgs.h"
#include "hclds.h"
#include "hcmodeldlgs.h"
#include "hcmodeledit.h"
#include "hcmodelres.h"
#include "hcres.h"
#include "hcstudy.h"

#include <vector>

// Shows the columns of one table's source in a two-column grid and lets the user pick a study
// field for each one. OnInitDialog fills the columns first and the field lists second, because the
// second step takes its number of rows from the first. Edits stay in the grid until Close, which
// turns the chosen names back into a mapping and stores it in the table. The topic found while
// filling is kept in m_pTopic and used again on Close. The caller must set m_pTable before the
// dialog opens.
#define HC_IDS_SELECT_TABLE 150
#define HC_IDS_GRID_NOT_PRINTED 341
#define HC_IDS_TABLE_NOT_FOUND 366
#define HC_IDS_COLUMNS_NOT_ACCESSED 367

namespace {

// Gives null both when the service is unset and when it has no study, so callers need a single
// test.
HCStudyManager *mp_study() {
  const HcModelServices &services = HcGetModelServices();
  return services.study ? services.study() : nullptr;
}

CString mp_format(UINT id, const CString &arg) {
  CString s;
  AfxFormatString1(s, id, arg);
  return s;
}

CString mp_string(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

void mp_error(const CString &prompt, HCAtom *object) {
  CErrorDlg dlg(nullptr);
  dlg.ShowError(prompt, object);
}

GxStyle mp_choice_style(const std::string &choices, const std::string &value) {
  GxStyle s;
  s.SetControl(GX_CONTROL_DROPDOWN).SetChoiceList(choices).SetValue(value);
  return s;
}

} // namespace

BEGIN_MESSAGE_MAP(CMappingDlg, CGridDlg)
  ON_BN_CLICKED(IDC_HC_MP_CLOSE, OnCloseButton)
  ON_BN_CLICKED(IDC_HC_MP_ADD_FIELD, OnAddField)
  ON_BN_CLICKED(IDC_HC_MP_PRINT, OnPrint)
  ON_BN_CLICKED(1074, OnHelpButton)
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CMappingDlg::CMappingDlg(CWnd *parent) : CGridDlg(IDD_HC_MAPPING, parent) {}

void CMappingDlg::DoDataExchange(CDataExchange *dx) {
  CGridDlg::DoDataExchange(dx);
  DDX_Text(dx, IDC_HC_MP_TABLE, m_strTableName);
}

BOOL CMappingDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  CenterWindow();
  // Without a table the grid is never attached to its control. That is why OnSize and OnPrint test
  // the grid's window handle before using it.
  if (!m_pTable) {
    AfxMessageBox(HC_IDS_SELECT_TABLE, MB_OK);
    return TRUE;
  }
  CWaitCursor wait;
  RWCString name;
  m_pTable->getName(name);
  m_strTableName = name.data();
  m_grid.SubclassGrid(IDC_HC_MP_GRID, this);
  m_grid.Initialize();
  m_grid.SetColCount(2);
  m_grid.SetRowCount(0);
  {
    CRect client;
    m_grid.GetClientRect(&client);
    int w0 = m_grid.WidthFromChars(4);
    // The two columns share what is left after the row header, a vertical scroll bar and 2 spare
    // pixels, but get at least 20 each. With a client width of 400, a scroll bar of 17 and a
    // header of 31, each gets (400 - 17 - 31 - 2) / 2 = 175.
    int w = (client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - w0 - 2) / 2;
    m_grid.SetColWidths(0, {w0, w > 20 ? w : 20, w > 20 ? w : 20});
  }
  m_grid.SetValueRange(GxRange::Cell(0, 1), mp_string(IDS_HC_COLUMN).GetString());
  m_grid.SetValueRange(GxRange::Cell(0, 2), mp_string(IDS_HC_FIELD_HEADER).GetString());
  FillColumns();
  FillFields();
  const GXROWCOL n = m_grid.GetRowCount();
  if (n > 0) {
    m_grid.SetCurrentCell(1, 2);
    GxStyle fixed;
    fixed.SetReadOnly(true);
    for (GXROWCOL r = 1; r <= n; ++r) {
      // Starts from the cell's present style, so that writing it back adds the read-only flag to
      // what the cell already has.
      GxStyle cell = m_grid.GetCellStyle(r, 1);
      cell.SetReadOnly(true);
      m_grid.SetStyleRange(GxRange::Cell(r, 1), cell);
    }
  }
  m_grid.Redraw();
  CRect window;
  GetWindowRect(&window);
  // The opening size becomes the smallest tracking size. Until it is set here, OnGetMinMaxInfo
  // sees a width of 0 and leaves the system's limits alone.
  m_nMinWidth = window.Width();
  m_nMinHeight = window.Height();
  UpdateData(FALSE);
  return TRUE;
}

// Adds one grid row per source column, in source order, so column i stands in row i + 1. A null
// entry still gets a row with empty text, which keeps the later rows in step with the mapping.
void CMappingDlg::FillColumns() {
  HCDsr *source = m_pTable->getPhysicalSource();
  if (!source) {
    AfxMessageBox(mp_format(HC_IDS_TABLE_NOT_FOUND, m_strTableName), MB_OK);
    return;
  }
  HCColumnList columns;
  if (source->getColumns(columns, 0) != 0) {
    mp_error(mp_format(HC_IDS_COLUMNS_NOT_ACCESSED, m_strTableName), source);
    return;
  }
  for (unsigned i = 0; i < columns.entries(); ++i) {
    GXROWCOL row = m_grid.GetRowCount() + 1;
    m_grid.SetRowCount(row);
    m_grid.SetValueRange(GxRange::Cell(row, 1), columns(i) ? columns(i)->getFieldName().data() : "");
  }
}

void CMappingDlg::FillFields() {
  HCStudyManager *study = mp_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  // Cleared first, so that after a failure m_pTopic is null and OnCloseButton refuses to store
  // anything.
  m_pTopic = nullptr;
  if (study->getTopic(m_pTopic, 0) != 0 || !m_pTopic) {
    m_pTopic = nullptr;
    AfxMessageBox(IDS_HC_MD_NO_FIELDS, MB_OK);
    return;
  }
  HCINT32Array mapping(64);
  if (m_pTable->getMapping(mapping) != 0) {
    mp_error(mp_format(IDS_HC_UNMAPPED_COLUMNS, m_strTableName), m_pTable);
    return;
  }
  HcMappingCells cells =
      hc_MappingCells(*m_pTopic, mapping, m_grid.GetRowCount(), mp_string(IDS_HC_UNKNOWN_FIELD).GetString());
  // Kept so that OnAddField can extend the same list without asking the topic again.
  m_strChoices = cells.choices;
  for (size_t i = 0; i < cells.cells.size(); ++i)
    m_grid.SetStyleRange(GxRange::Cell(static_cast<GXROWCOL>(i + 1), 2),
                         mp_choice_style(cells.cells[i].choices, cells.cells[i].value));
}

void CMappingDlg::OnAddField() {
  GXROWCOL row = 0, col = 0;
  bool had_current = m_grid.GetCurrentCell(&row, &col);
  CAddFieldDlg dlg(this);
  if (dlg.DoModal() != IDOK)
    return;
  // The new name goes at the end of the list in the same "name, line feed" form. The list belongs
  // to each cell's style, so every row is styled again with its current value put back.
  m_strChoices += std::string(dlg.m_strName.GetString()) + "\n";
  for (GXROWCOL r = 1; r <= m_grid.GetRowCount(); ++r)
    m_grid.SetStyleRange(GxRange::Cell(r, 2), mp_choice_style(m_strChoices, m_grid.GetValueRowCol(r, 2)));
  if (had_current)
    m_grid.SetCurrentCell(row, col);
  m_grid.Redraw();
}

void CMappingDlg::OnCloseButton() {
  UpdateData(TRUE);
  // Ends an edit still open in a cell before the values are read.
  m_grid.EndEditing();
  if (!m_pTopic) {
    AfxMessageBox(IDS_HC_MD_NO_FIELDS, MB_OK);
    return;
  }
  if (!m_pTable)
    return;
  std::vector<std::string> values;
  for (GXROWCOL r = 1; r <= m_grid.GetRowCount(); ++r)
    values.push_back(m_grid.GetValueRowCol(r, 2));
  HCINT32Array mapping(64);
  // A result of zero or more is the index of a value that matches no field: 2 means the text in
  // row 3, which the message then quotes. The dialog stays open so that the row can be corrected.
  long missing = hc_MappingFromValues(*m_pTopic, values, mapping);
  if (missing >= 0) {
    AfxMessageBox(mp_format(IDS_HC_FIELD_NOT_LOCATED, values[static_cast<size_t>(missing)].c_str()), MB_OK);
    return;
  }
  if (m_pTable->setMapping(mapping) != 0) {
    mp_error(mp_format(IDS_HC_MAPPING_FAILED, m_strTableName), m_pTable);
    return;
  }
  EndDialog(IDCANCEL);
}

void CMappingDlg::OnPrint() {
  if (!m_grid.GetSafeHwnd()) {
    AfxMessageBox(HC_IDS_GRID_NOT_PRINTED, MB_OK);
    return;
  }
  m_grid.PrintGrid(RWCString(mp_format(IDS_HC_MAPPING_PRINT_TITLE, m_strTableName).GetString()), RWCString());
}

void CMappingDlg::OnSize(UINT type, int cx, int cy) {
  CGridDlg::OnSize(type, cx, cy);
  if (!m_grid.GetSafeHwnd())
    return;
  // Close, Add Field, Help and Print keep their column and sit 30 pixels
  // above the bottom; Cancel and the table name stay.
  for (int id : {IDC_HC_MP_CLOSE, IDC_HC_MP_ADD_FIELD, 1074, IDC_HC_MP_PRINT}) {
    CWnd *b = GetDlgItem(id);
    if (!b)
      continue;
    CRect br;
    b->GetWindowRect(&br);
    ScreenToClient(&br);
    b->MoveWindow(br.left, cy - 30, br.Width(), br.Height());
  }
  CRect gr;
  m_grid.GetWindowRect(&gr);
  ScreenToClient(&gr);
  // The grid ends 15 pixels above the button row. With cy = 300 the buttons start at 270, and the
  // grid runs from 30 for 225 pixels, down to 255.
  m_grid.MoveWindow(gr.left, 30, cx - gr.left - 10, cy - 75);
  InvalidateRect(nullptr, FALSE);
}

void CMappingDlg::OnGetMinMaxInfo(MINMAXINFO *info) {
  if (m_nMinWidth > 0) {
    info->ptMinTrackSize.x = m_nMinWidth;
    info->ptMinTrackSize.y = m_nMinHeight;
  }
}

void CMappingDlg::OnHelpButton() { HcShowHelp(IDD_HC_MAPPING, this); }

BOOL CMappingDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}
