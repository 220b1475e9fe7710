// "Tables Specification For Discovery" (hcdisctablesdlg.h).
#include "hcdisctablesdlg.h"

#include "hcdialogs.h"
#include "hcdisctables.h"
#include "hcdisctablesres.h"
#include "hclds.h"
#include "hcres.h"
#include "hcstudy.h"
#include "hctabledlgs.h"
#include "hctables.h"
#include "hctaskservices.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The grid's columns.
enum : GXROWCOL { DT_ID = 1, DT_BUCKET = 2, DT_USE = 3, DT_TABLE = 4, DT_PERCENT = 5, DT_COLS = 5 };

// Null both when no study service is installed and when the service has no study to give, so
// callers test the result before each use.
HCStudyManager *dt_study() {
  const HcTableServices &s = HcGetTableServices();
  return s.study ? s.study() : nullptr;
}

// The error dialog with the text of id ("%1" filled with arg when given).
void dt_error_box(unsigned id, const std::string &arg, HCAtom *object) {
  CErrorDlg dlg(nullptr);
  if (arg.empty()) {
    dlg.ShowErrorId(id, object);
    return;
  }
  CString text;
  AfxFormatString1(text, id, arg.c_str());
  dlg.ShowError(text, object);
}

// These functions adapt the program's message, icon and settings hooks to the callback signatures
// that OnOK hands to hc_ApplyDiscoveryRows. The last parameter is the callback context, which none
// of them needs. A hook that is not installed is passed over.
void dt_services_message(unsigned id, void *) { AfxMessageBox(id, MB_OK); }
void dt_services_error(unsigned id, const std::string &arg, HCAtom *object, void *) { dt_error_box(id, arg, object); }
void dt_services_task_icon(HCJob *job, void *) {
  if (HcGetTaskServices().task_icon)
    HcGetTaskServices().task_icon(job);
}
void dt_services_table_icon(HCLogicalDataSource *table, void *) {
  if (HcGetTaskServices().table_icon)
    HcGetTaskServices().table_icon(table, 0, 2);
}
void dt_services_task_deleted(HCJob *job, void *) {
  if (HcGetTaskServices().task_deleted)
    HcGetTaskServices().task_deleted(job);
}
HCAppSettings *dt_services_settings(void *) {
  const HcTaskServices &s = HcGetTaskServices();
  return s.settings ? s.settings() : nullptr;
}

void dt_update_views() {
  if (HcGetTableServices().update_views)
    HcGetTableServices().update_views(0, -1);
}

// Text that does not begin with a number gives 0, which is also a valid bucket number.
long dt_number(const std::string &text) { return std::strtol(text.c_str(), nullptr, 10); }

} // namespace

BEGIN_MESSAGE_MAP(CDiscoveryTablesDlg, CGridDlg)
  ON_BN_CLICKED(IDC_HC_DT_ADD, OnAdd)
  ON_BN_CLICKED(IDC_HC_DT_DELETE, OnDelete)
  ON_BN_CLICKED(IDC_HC_DT_NEXT, OnNext)
  ON_BN_CLICKED(IDC_HC_DT_HELP, OnHelpButton)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDiscoveryTablesDlg::CDiscoveryTablesDlg(CWnd *parent) : CGridDlg(IDD_HC_DISCOVERY_TABLES, parent) {}

// Fills the grid and makes sure the dialog does not stay open without a table: when FillGrid
// leaves no row, the Add dialog opens at once, and cancelling it ends this dialog too.
BOOL CDiscoveryTablesDlg::OnInitDialog() {
  CGridDlg::OnInitDialog();
  CenterWindow();
  CWaitCursor wait;
  m_grid.SubclassGrid(IDC_HC_DT_GRID, this);
  m_grid.Initialize();
  m_grid.SetRowCount(0);
  m_grid.SetColCount(DT_COLS);
  static const UINT heads[DT_COLS] = {IDS_HC_DT_ID, IDS_HC_DT_ID_MASK, IDS_HC_DT_USE, IDS_HC_DT_TABLE,
                                      IDS_HC_DT_PERCENT};
  // Columns count from 1 and heads from 0, hence c - 1; row 0 holds the headers.
  for (GXROWCOL c = DT_ID; c <= DT_COLS; ++c) {
    CString head;
    head.LoadString(heads[c - 1]);
    m_grid.SetValueRange(GxRange::Cell(0, c), head.GetString());
  }
  {
    CRect client;
    m_grid.GetClientRect(&client);
    int use = m_grid.WidthFromChars(13), percent = m_grid.WidthFromChars(8);
    // The name column takes what the other two and a vertical scroll bar leave. With a client
    // width of 400, a scroll bar of 17, and 90 and 60 for the other columns, it gets 400 - 17 - 90
    // - 60 - 5 = 228; the floor of 20 keeps the width positive in a narrow grid.
    int table = client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - use - percent - 5;
    m_grid.SetColWidth(DT_USE, DT_USE, use);
    m_grid.SetColWidth(DT_TABLE, DT_TABLE, table > 20 ? table : 20);
    m_grid.SetColWidth(DT_PERCENT, DT_PERCENT, percent);
  }
  FillGrid();
  // The hidden cells still hold their values: the handlers read the table id and bucket number
  // back from them to learn which bucket a row stands for.
  m_grid.HideCols(0, DT_BUCKET);
  if (m_grid.GetRowCount() > 0) {
    if (m_bAssistantMode)
      GetDlgItem(IDC_HC_DT_NEXT)->EnableWindow(TRUE);
  } else {
    // OK stays disabled until OnAdd has appended a row and enables it again.
    GetDlgItem(IDOK)->EnableWindow(FALSE);
    OnAdd();
    if (m_bAddCancelled) {
      EndDialog(IDCANCEL);
      return TRUE;
    }
  }
  if (m_bAssistantMode) {
    GetDlgItem(IDC_HC_DT_NEXT)->ShowWindow(SW_SHOW);
    if (HcGetTableServices().place_beside)
      HcGetTableServices().place_beside(this);
  }
  return TRUE;
}

// The values are stored as cell text and are the only link from a row to its table, so OnOK and
// OnDelete must parse them the way they are written here. Any nonzero used becomes "1", the value
// OnOK compares with.
void CDiscoveryTablesDlg::AppendRow(long table_id, long bucket, int used, const std::string &name,
                                    const std::string &percent) {
  const GXROWCOL row = m_grid.GetRowCount() + 1;
  m_grid.SetRowCount(row);
  char text[32];
  std::snprintf(text, sizeof text, "%ld", table_id);
  m_grid.SetValueRange(GxRange::Cell(row, DT_ID), text);
  std::snprintf(text, sizeof text, "%ld", bucket);
  m_grid.SetValueRange(GxRange::Cell(row, DT_BUCKET), text);
  GxStyle check;
  check.SetControl(GX_CONTROL_CHECKBOX).SetHorizontalAlignment(GX_ALIGN_CENTER).SetValue(used ? "1" : "0");
  m_grid.SetStyleRange(GxRange::Cell(row, DT_USE), check);
  GxStyle fixed;
  fixed.SetReadOnly(true).SetValue(name);
  m_grid.SetStyleRange(GxRange::Cell(row, DT_TABLE), fixed);
  m_grid.SetValueRange(GxRange::Cell(row, DT_PERCENT), percent);
}

// Rebuilds the rows from the study, so check marks and percentages that OK has not yet applied are
// lost.
void CDiscoveryTablesDlg::FillGrid() {
  m_grid.SetRowCount(0);
  m_grid.ClearSelection();
  HCStudyManager *study = dt_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  for (const HcDiscoveryRow &row : hc_DiscoveryRows(*study, hc_DiscoveryModel(*study, m_pModel)))
    AppendRow(row.table_id, row.bucket, row.used, row.name, row.percent);
  m_grid.Redraw();
}

void CDiscoveryTablesDlg::OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) {
  CGridDlg::OnGridClickedCell(grid, row, col);
  if (grid != &m_grid || row < 1)
    return;
  m_grid.ClearSelection();
  // The whole row is selected, because OnDelete works on selected rows and not on the current
  // cell.
  m_grid.SelectRange(GxRange::Cells(row, 0, row, m_grid.GetColCount()));
  m_grid.Redraw();
}

// Keeps the check box and the percentage in step: clearing the box sets "0", and ticking it
// replaces a "0" with the bucket's own ratio. A percentage other than "0" is kept when the box is
// ticked.
void CDiscoveryTablesDlg::OnGridModifiedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col) {
  CGridDlg::OnGridModifiedCell(grid, row, col);
  if (grid != &m_grid || col != DT_USE || row < 1)
    return;
  const std::string use = m_grid.GetValueRowCol(row, DT_USE);
  if (use == "0") {
    m_grid.SetValueRange(GxRange::Cell(row, DT_PERCENT), "0");
  } else if (use == "1" && m_grid.GetValueRowCol(row, DT_PERCENT) == "0") {
    HCStudyManager *study = dt_study();
    if (!study) {
      AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
      return;
    }
    const std::string id = m_grid.GetValueRowCol(row, DT_ID);
    HCLogicalDataSource *table = nullptr;
    if (study->getLDS(table, dt_number(id)) != 0 || !table) {
      dt_error_box(HC_IDS_DT_TABLE_ACCESS, id, study);
      return;
    }
    const long bucket = dt_number(m_grid.GetValueRowCol(row, DT_BUCKET));
    const HCSampleArray &buckets = table->getOutputs();
    // A bucket number outside the table's present outputs leaves the percentage at "0".
    if (bucket >= 0 && bucket < static_cast<long>(buckets.length()))
      m_grid.SetValueRange(GxRange::Cell(row, DT_PERCENT), hc_DiscoveryPercent(buckets.getRatio(bucket)));
  }
  m_grid.Redraw();
}

void CDiscoveryTablesDlg::OnAdd() {
  CTableDefinitionDlg define(this);
  // m_pTable is read only after IDOK, so a cancelled definition counts as no table.
  HCLogicalDataSource *table = define.DoModal() == IDOK ? define.m_pTable : nullptr;
  if (!table) {
    m_bAddCancelled = TRUE;
    return;
  }
  m_bAddCancelled = FALSE;
  // Only this row is appended instead of refilling the grid, which keeps the unapplied edits in
  // the other rows.
  AppendRow(table->getId(), 0, 1, table->getName().data(), "100");
  m_grid.Redraw();
  GetDlgItem(IDOK)->EnableWindow(TRUE);
  if (m_bAssistantMode)
    GetDlgItem(IDC_HC_DT_NEXT)->EnableWindow(TRUE);
}

void CDiscoveryTablesDlg::OnDelete() {
  std::vector<GXROWCOL> rows = m_grid.GetSelectedRows();
  // Row 0 is the header, so a selection of that row alone counts as none.
  if (rows.empty() || (rows.size() == 1 && rows[0] == 0)) {
    AfxMessageBox(HC_IDS_DT_SELECT_TABLE, MB_OK);
    return;
  }
  HCStudyManager *study = dt_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  const HcTableServices &services = HcGetTableServices();
  bool removed_table = false;
  // Goes from the last row to the first, because removing a bucket renumbers the later ones of its
  // table. With buckets 1 and 2 selected, taking 2 first leaves 1 valid; taking 1 first would turn
  // the old 2 into 1 while its row still says 2. The loop ends at the header row.
  for (auto it = rows.rbegin(); it != rows.rend() && *it != 0; ++it) {
    const std::string id_text = m_grid.GetValueRowCol(*it, DT_ID);
    const long id = dt_number(id_text);
    const long bucket = dt_number(m_grid.GetValueRowCol(*it, DT_BUCKET));
    HCLogicalDataSource *table = nullptr;
    if (study->getLDS(table, id) != 0 || !table) {
      dt_error_box(HC_IDS_DT_TABLE_ACCESS, id_text, study);
      break;
    }
    HCSampleArray buckets = table->getOutputs();
    if (bucket < 0 || bucket >= static_cast<long>(buckets.length()))
      continue;
    // The shortened array takes effect in the table only through setOutputs, and the tasks are
    // adjusted after that. Those using the bucket go first, so that the shift below deals with the
    // remaining ones.
    buckets.removeAt(bucket);
    table->setOutputs(buckets);
    if (services.delete_tasks)
      services.delete_tasks(id, bucket);
    else
      hc_DeleteTasksUsing(*study, id, bucket);
    // The tasks that read later buckets keep reading the same rows.
    hc_ShiftTaskMasks(*study, id, static_cast<unsigned>(bucket));
    if (buckets.length() > 0)
      continue;
    // The table leaves the study before it is destroyed. If the study refuses, the table is kept
    // and the remaining rows are not processed, but the grid is still refilled to show what was
    // already removed.
    if (study->remove(table) != 0) {
      dt_error_box(HC_IDS_DT_TABLE_NOT_DELETED, "", study);
      break;
    }
    if (services.remove_table_icon)
      services.remove_table_icon(id);
    HCLogicalDataSource::destroy(table);
    removed_table = true;
  }
  // The rows show the buckets as they are now numbered.
  FillGrid();
  if (removed_table)
    dt_update_views();
}

void CDiscoveryTablesDlg::OnOK() {
  CWaitCursor wait;
  HCStudyManager *study = dt_study();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  std::vector<HcDiscoveryRow> rows;
  for (GXROWCOL r = 1; r <= m_grid.GetRowCount(); ++r) {
    HcDiscoveryRow row;
    row.table_id = dt_number(m_grid.GetValueRowCol(r, DT_ID));
    row.bucket = dt_number(m_grid.GetValueRowCol(r, DT_BUCKET));
    // Anything but "1" in the cell counts as not used.
    row.used = m_grid.GetValueRowCol(r, DT_USE) == "1" ? 1 : 0;
    row.name = m_grid.GetValueRowCol(r, DT_TABLE);
    row.percent = m_grid.GetValueRowCol(r, DT_PERCENT);
    rows.push_back(row);
  }
  HcDiscoveryServices services;
  services.message = dt_services_message;
  services.error = dt_services_error;
  services.task_icon = dt_services_task_icon;
  services.table_icon = dt_services_table_icon;
  services.task_deleted = dt_services_task_deleted;
  services.settings = dt_services_settings;
  // On false the dialog stays open with the rows as the user left them.
  if (!hc_ApplyDiscoveryRows(*study, hc_DiscoveryModel(*study, m_pModel), rows, m_bClustering ? 1 : 0, services))
    return;
  dt_update_views();
  EndDialog(IDOK);
}

void CDiscoveryTablesDlg::OnNext() {
  // Set before OnOK, since that call may already end the dialog.
  m_bNextPressed = TRUE;
  OnOK();
}

void CDiscoveryTablesDlg::OnHelpButton() { HcShowHelp(IDD_HC_DISCOVERY_TABLES, this); }

BOOL CDiscoveryTablesDlg::OnHelpInfo(HELPINFO *) {
  OnHelpButton();
  return TRUE;
}
