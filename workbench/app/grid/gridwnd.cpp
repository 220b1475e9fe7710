// The workbench's grid window and the grid-hosting dialog base: events to
// the owner, header-click sort, clipboard copy and printing.
#include "gridwnd.h"

#include "gwsort.h"

#include <algorithm>

namespace {
// Shared by all grid windows of the program. The helpers below test each callback before calling
// it, so a program that sets none gets the defaults.
GridAppServices grid_services;

long grid_int_setting(const char *key, long deflt) {
  return grid_services.get_int_setting ? grid_services.get_int_setting(key, deflt, grid_services.context) : deflt;
}

std::string grid_study_path() {
  return grid_services.study_path ? grid_services.study_path(grid_services.context) : std::string();
}

// A string of the program's table, else the fallback text.
CString grid_string(UINT id, const char *fallback) {
  CString s;
  if (!s.LoadString(id))
    s = fallback;
  return s;
}

} // namespace

// Copies the whole structure, so a later call replaces every service at once. The context pointer
// must stay valid for as long as grids may use it.
void GridSetAppServices(const GridAppServices &services) { grid_services = services; }

// ---- the dialog base ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGridDlg, CDialog)

CGridDlg::CGridDlg(UINT template_id, CWnd *parent) : CDialog(template_id, parent) {}

// The defaults leave the grid's behaviour as it is: cells pass validation, keys go on to the grid,
// and a paste is reported with the grid's own result. Only the double click differs, because an
// owner's FALSE there replaces the grid's answer.
BOOL CGridDlg::OnGridValidateCell(CGridWnd *, GXROWCOL, GXROWCOL) { return TRUE; }
void CGridDlg::OnGridClickedCell(CGridWnd *, GXROWCOL, GXROWCOL) {}
void CGridDlg::OnGridModifiedCell(CGridWnd *, GXROWCOL, GXROWCOL) {}
void CGridDlg::OnGridSelectionChanged(CGridWnd *, const GxRange *, BOOL, BOOL) {}
BOOL CGridDlg::OnGridKey(CGridWnd *, CWnd *, UINT, UINT, UINT, UINT) { return FALSE; }
BOOL CGridDlg::OnGridPasted(CGridWnd *, const GxRange &) { return FALSE; }
void CGridDlg::OnGridColWidthChanged(CGridWnd *, GXROWCOL, GXROWCOL, int, int, int) {}
BOOL CGridDlg::OnGridDblClkCell(CGridWnd *, GXROWCOL, GXROWCOL, UINT, CPoint) { return FALSE; }

// ---- the grid window ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGridWnd, GxGridWnd)

BEGIN_MESSAGE_MAP(CGridWnd, GxGridWnd)
END_MESSAGE_MAP()

CGridWnd::CGridWnd(CGridDlg *owner) : m_pOwner(owner), m_bSortEnabled(FALSE), m_bInValidate(FALSE) {}

CGridWnd::~CGridWnd() = default;

BOOL CGridWnd::OnValidateCell(GXROWCOL row, GXROWCOL col) {
  // If the owner's handler shows a message box and the focus change validates the cell again, the
  // inner call ends here with FALSE instead of asking the owner twice.
  if (m_bInValidate)
    return FALSE; // a validation inside another one
  m_bInValidate = TRUE;
  BOOL ok = GxGridWnd::OnValidateCell(row, col);
  // The owner is asked only about a cell the grid itself accepted, and can turn that into a
  // refusal.
  if (ok && m_pOwner)
    ok = m_pOwner->OnGridValidateCell(this, row, col);
  m_bInValidate = FALSE;
  return ok;
}

BOOL CGridWnd::OnLButtonClickedRowCol(GXROWCOL row, GXROWCOL col, UINT flags, CPoint pt) {
  GxGridWnd::OnLButtonClickedRowCol(row, col, flags, pt);
  if (m_pOwner)
    m_pOwner->OnGridClickedCell(this, row, col);
  // Row 0 holds the column headers and column 0 the row headers, so the corner cell never sorts.
  // The owner has been told of the click before the rows move.
  if (row == 0 && col != 0 && m_bSortEnabled)
    SortByColumn(col);
  return TRUE;
}

void CGridWnd::OnModifyCell(GXROWCOL row, GXROWCOL col) {
  GxGridWnd::OnModifyCell(row, col);
  if (m_pOwner)
    m_pOwner->OnGridModifiedCell(this, row, col);
}

void CGridWnd::OnChangedSelection(const GxRange *changed, BOOL dragging, BOOL by_key) {
  GxGridWnd::OnChangedSelection(changed, dragging, by_key);
  if (m_pOwner)
    m_pOwner->OnGridSelectionChanged(this, changed, dragging, by_key);
}

BOOL CGridWnd::ProcessKeys(CWnd *sender, UINT message, UINT key, UINT repeat, UINT flags) {
  // The owner sees each key first, and TRUE from it keeps the key from the grid.
  if (m_pOwner && m_pOwner->OnGridKey(this, sender, message, key, repeat, flags))
    return TRUE;
  return GxGridWnd::ProcessKeys(sender, message, key, repeat, flags);
}

BOOL CGridWnd::OnPasteFromClipboard(const GxRange &range) {
  BOOL pasted = GxGridWnd::OnPasteFromClipboard(range);
  // Called even when the grid's own paste failed, so the owner can handle the contents itself.
  // Either success counts.
  BOOL owner = m_pOwner ? m_pOwner->OnGridPasted(this, range) : FALSE;
  return pasted || owner;
}

void CGridWnd::OnChangedColWidth(GXROWCOL first, GXROWCOL last, int old_width, int new_width, int by_mouse) {
  GxGridWnd::OnChangedColWidth(first, last, old_width, new_width, by_mouse);
  if (m_pOwner)
    m_pOwner->OnGridColWidthChanged(this, first, last, old_width, new_width, by_mouse);
}

BOOL CGridWnd::OnLButtonDblClkRowCol(GXROWCOL row, GXROWCOL col, UINT flags, CPoint pt) {
  BOOL mine = GxGridWnd::OnLButtonDblClkRowCol(row, col, flags, pt);
  return m_pOwner ? m_pOwner->OnGridDblClkCell(this, row, col, flags, pt) : mine;
}

BOOL CGridWnd::SortByColumn(GXROWCOL column) {
  // Read at every sort, so a changed setting works at once; without a setting the limit is 300
  // rows.
  const long limit = grid_int_setting("MaxRowsForGridSort", 300);
  // An open edit must be ended before sorting, or it would belong to a cell whose row is about to
  // move.
  EndEditing();
  switch (gw_sort_grid(*this, column, limit)) {
  case GW_SORT_REFUSED:
    return FALSE;
  case GW_SORT_TOO_MANY: {
    CString format = grid_string(GRID_IDS_TOO_MANY_ROWS,
                                 "The sort cannot be done because there are more than %1 rows.");
    AfxMessageBox(gw_too_many_rows_text(format.str(), limit).c_str(), MB_OK);
    return FALSE;
  }
  case GW_SORT_DONE:
    break;
  }
  Redraw();
  return TRUE;
}

BOOL CGridWnd::Copy() {
  if (Selection().IsEmpty())
    return GxGridWnd::Copy();
  // Opened before the text is built, so nothing is prepared while another program holds the
  // clipboard. The old contents are emptied only once the new text is ready.
  if (!::OpenClipboard(m_hWnd))
    return FALSE;
  size_t block = 0;
  std::string text = gw_copy_text(*this, Selection(), &block);
  ::EmptyClipboard();
  // Offered as CF_TEXT as well as CF_OEMTEXT: the bytes are in the
  // program's code page, and accented letters must paste as they are.
  GxClipboardPutText(text.data(), text.size(), block);
  return ::CloseClipboard();
}

// ---- printing ---------------------------------------------------------------------------------------------

BOOL CGridWnd::PrintSetup(RWCString title, RWCString subtitle) {
  std::string path = grid_study_path();
  // The name is appended without a separator, so the study path must already end with one. An
  // empty path leaves the footer cell empty.
  if (!path.empty())
    path += grid_string(GRID_IDS_STUDY_DOC, "StudyDoc.hcs").str();
  // A reference to the grid's own settings: the titles and footers stay changed even if the user
  // cancels. The dialog edits a copy, so only its choices are dropped on cancel.
  GxPrintProps &p = PrintProps();
  GxHeaderCell &t = p.HeaderLine(0).cell[1];
  t.text = title.str();
  t.bold = true;
  t.points = 10;
  p.HeaderLine(1).cell[1].text = subtitle.str();
  GxHeaderLine &f = p.FooterLine(0);
  f.cell[0].text = path;
  f.cell[1].text = "Page $p";
  f.cell[2].text = "$d{%x}";
  GxPrintProps copy = p;
  if (!PageSetup(&copy))
    return FALSE;
  SetPrintProps(copy);
  return TRUE;
}

BOOL CGridWnd::PreparePrinting(CPrintInfo *info, RWCString title, RWCString subtitle) {
  if (!info)
    return FALSE;
  info->SetMinPage(1);
  if (!PrintSetup(title, subtitle))
    return FALSE;
  CPrintDialog *pd = info->m_pPD;
  // Makes the "Print to file" box available, which PrintGrid checks after the dialog.
  pd->m_pd.Flags &= ~static_cast<DWORD>(PD_HIDEPRINTTOFILE);
  pd->m_pd.nFromPage = static_cast<WORD>(info->GetMinPage());
  pd->m_pd.nToPage = static_cast<WORD>(info->GetMaxPage());
  if (pd->DoModal() != IDOK)
    return FALSE;
  // TRUE guarantees a printer DC, so PrintGrid uses it without testing.
  return pd->GetPrinterDC() != nullptr;
}

void CGridWnd::PrintGrid(RWCString title, RWCString subtitle) {
  CPrintInfo info;
  if (!PreparePrinting(&info, title, subtitle))
    return;
  CPrintDialog *pd = info.m_pPD;
  // A job on the port "FILE:" goes to a file of the user's choice too.
  CString output;
  // The file is chosen before the job starts, so cancelling leaves no started document behind.
  if (pd->PrintToFile() || pd->GetPortName().CompareNoCase("FILE:") == 0) {
    if (!AfAskPrintOutput(&output))
      return;
  }
  CString doc_name;
  if (CWnd *frame = GetTopLevelParent())
    frame->GetWindowText(doc_name);
  doc_name = doc_name.Left(31);
  HDC hdc = pd->GetPrinterDC();
  CDC dc;
  dc.Attach(hdc);
  OnGridBeginPrinting(&dc, &info);
  CWnd *main = AfxGetMainWnd();
  // The earlier state is remembered so that a main window already disabled is not enabled by
  // printing.
  BOOL main_enabled = main && main->IsWindowEnabled();
  if (main)
    main->EnableWindow(FALSE);
  DOCINFOA di = {sizeof di, doc_name, output.IsEmpty() ? nullptr : output.GetString(), nullptr, 0};
  if (::StartDocA(hdc, &di) <= 0) {
    // Restored before the message box below, and OnGridBeginPrinting gets its matching end call on
    // this path too. Detach keeps the CDC destructor from deleting the dialog's DC.
    if (main)
      main->EnableWindow(main_enabled);
    OnGridEndPrinting(&dc, &info);
    dc.Detach();
    AfxMessageBox(AF_IDP_FAILED_TO_START_PRINT);
    return;
  }
  const UINT from = info.GetFromPage(), to = info.GetToPage();
  bool failed = false;
  // Counts in either direction: from 1 to 3 prints 1, 2, 3, and from 3 to 1 prints 3, 2, 1. The
  // end is tested after printing, so equal numbers still print one page.
  for (info.m_nCurPage = from;; info.m_nCurPage = from <= to ? info.m_nCurPage + 1 : info.m_nCurPage - 1) {
    // Set anew for each page; OnGridPrepareDC can clear it to end the job before the last
    // requested page.
    info.m_bContinuePrinting = TRUE;
    OnGridPrepareDC(&dc, &info);
    if (!info.m_bContinuePrinting)
      break;
    // The page size in device pixels is converted to logical units, so the mapping must have been
    // set by the OnGridPrepareDC call above.
    info.m_rectDraw.SetRect(0, 0, ::GetDeviceCaps(hdc, HORZRES), ::GetDeviceCaps(hdc, VERTRES));
    ::DPtoLP(hdc, reinterpret_cast<POINT *>(&info.m_rectDraw), 2);
    if (::StartPage(hdc) <= 0) {
      failed = true;
      break;
    }
    // Repeated because StartPage can reset the DC's attributes on some Windows versions.
    OnGridPrepareDC(&dc, &info);
    OnGridPrint(&dc, &info);
    if (::EndPage(hdc) <= 0) {
      failed = true;
      break;
    }
    if (info.m_nCurPage == to || info.m_nCurPage == 0)
      break;
  }
  // Only a failed page call aborts the job. A stop through m_bContinuePrinting ends it normally
  // and keeps the pages already printed.
  if (failed)
    ::AbortDoc(hdc);
  else
    ::EndDoc(hdc);
  if (main)
    main->EnableWindow(main_enabled);
  OnGridEndPrinting(&dc, &info);
  dc.Detach();
}
