// dssdialogs.cpp - the import dialogs of the module: the reports dialog,
// the advanced viewer, the server jobs and the about box.
#include "dssdialogs.h"
#include "dssres.h"

#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

// Element i of a one-dimensional list of texts; 1 when there is none.
int dss_list_text(const VARIANT *list, long i, std::string &text) {
  // Clearing first means a failed read hands back an empty text, not the caller's previous one.
  text.clear();
  // SafeArrayGetElement below takes a single index and writes a BSTR into s, so both the element
  // type and the one dimension must be certain before the call.
  if (V_VT(list) != (VT_ARRAY | VT_BSTR) || !V_ARRAY(list) || ::SafeArrayGetDim(V_ARRAY(list)) != 1)
    return 1;
  BSTR s = nullptr;
  LONG index = static_cast<LONG>(i);
  if (FAILED(::SafeArrayGetElement(V_ARRAY(list), &index, &s)))
    return 1;
  // The array hands out its own copy of the element, so s is freed here once its ANSI form is in
  // text.
  text = AfBstrToAnsi(s);
  ::SysFreeString(s);
  return 0;
}

// The bounds of a one-dimensional list; 1 when it is no list of texts.
int dss_list_bounds(const VARIANT *list, long *lower, long *upper) {
  if (V_VT(list) != (VT_ARRAY | VT_BSTR) || !V_ARRAY(list) || ::SafeArrayGetDim(V_ARRAY(list)) != 1)
    return 1;
  // On failure the caller's lower and upper stay as they were. An empty list is no failure: it has
  // an upper bound one below its lower, so upper - lower + 1 gives 0.
  LONG lo = 0, hi = -1;
  if (FAILED(::SafeArrayGetLBound(V_ARRAY(list), 1, &lo)) || FAILED(::SafeArrayGetUBound(V_ARRAY(list), 1, &hi)))
    return 1;
  *lower = lo;
  *upper = hi;
  return 0;
}

// count records of unit bytes into record->size; 1 when it would not fit.
int dss_size_records(GLBLMEM *record, long count, size_t unit) {
  // The product is formed in 64 bits so that it can be compared with the 32-bit size field before
  // it is narrowed. With 64-byte records a count of 67108863 still fits, while 67108864 gives
  // 4294967296 and is refused.
  unsigned long long bytes = static_cast<unsigned long long>(count) * unit;
  if (count < 0 || bytes > 0xFFFFFFFFull)
    return 1;
  record->size = static_cast<DWORD>(bytes);
  return 0;
}

} // namespace

void DssDecorateDialog(CDialog *dialog, HICON icon, BOOL about_item) {
  char item[256] = "";
  HINSTANCE module = AfxGetResourceHandle();
  HMENU menu = about_item ? ::GetSystemMenu(dialog->m_hWnd, FALSE) : nullptr;
  // An empty or missing string leaves the menu untouched, so no lone separator appears in it.
  if (menu && ::LoadStringA(module, IDS_DSS_ABOUT_ITEM, item, sizeof item) > 0 && item[0]) {
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu, MF_STRING, IDM_DSS_ABOUT, item);
  }
  dialog->SetIcon(icon, TRUE);
  dialog->SetIcon(icon, FALSE);
}

BOOL DssAboutCommand(CDialog *dialog, UINT id) {
  // Windows uses the low four bits of a WM_SYSCOMMAND id for itself, so they are masked off before
  // the comparison.
  if ((id & 0xFFF0) != IDM_DSS_ABOUT)
    return FALSE;
  CDssAboutDlg about(dialog);
  // The box is modal, so TRUE goes back to the caller only after the user has closed it.
  about.DoModal();
  return TRUE;
}

void DssDrawCentredIcon(HDC dc, int width, int height, HICON icon) {
  // The added 1 rounds an odd remainder up: a width of 35 with a 32 pixel icon leaves 3, and (3 +
  // 1) / 2 puts the icon at x = 2.
  int x = (width - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (height - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc, x, y, icon);
}

// ---- dialogs with the module's icon -----------------------------------------------------------

BEGIN_MESSAGE_MAP(CDssIconDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_SYSCOMMAND()
  AF_WM(WM_QUERYDRAGICON, AF_WM_RESULT(reinterpret_cast<intptr_t>(t->OnQueryDragIcon())))
END_MESSAGE_MAP()

CDssIconDlg::CDssIconDlg(UINT id, CWnd *parent, BOOL about_item)
    : CDialog(id, parent), m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_DSS_MODULE))),
      m_bAboutItem(about_item) {}

BOOL CDssIconDlg::OnInitDialog() {
  // The base class goes first. TRUE lets Windows give the focus to the first control, which
  // derived dialogs pass on in the same way.
  CDialog::OnInitDialog();
  DssDecorateDialog(this, m_hIcon, m_bAboutItem);
  return TRUE;
}

void CDssIconDlg::OnPaint() {
  // Default must run before any CPaintDC exists: creating one validates the update region, and the
  // normal dialog painting would then find nothing left to draw.
  if (!IsIconic()) {
    Default();
    return;
  }
  // The background is erased through the same device context before the icon is drawn; the other
  // way round the erase would wipe out the icon.
  CPaintDC dc(this);
  ::SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
  RECT r;
  GetClientRect(&r);
  DssDrawCentredIcon(dc.m_hDC, r.right - r.left, r.bottom - r.top, m_hIcon);
}

HCURSOR CDssIconDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CDssIconDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // A dialog built without the About item never tests the id, so each of its system commands takes
  // the default route.
  if (!m_bAboutItem || !DssAboutCommand(this, id))
    CDialog::OnSysCommand(id, lParam);
}

// ---- the about box ------------------------------------------------------------------------------

CDssAboutDlg::CDssAboutDlg(CWnd *parent) : CDialog(IDD_DSS_ABOUT, parent) {}

// ---- the reports dialog --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDssReportsDlg, CDssIconDlg)
  ON_NOTIFY(TVN_SELCHANGEDA, IDC_DSS_TREE, OnSelChanged)
  ON_BN_CLICKED(IDC_DSS_OK, OnOK)
  ON_BN_CLICKED(IDC_DSS_REPORTS_CANCEL, OnCancel)
  ON_BN_CLICKED(IDC_DSS_DETAILS, OnDetails)
  ON_BN_CLICKED(IDC_DSS_SERVER_JOBS, OnServerJobs)
END_MESSAGE_MAP()

CDssReportsDlg::CDssReportsDlg(CDssData *connection, CWnd *parent)
    : CDssIconDlg(IDD_DSS_REPORTS, parent, TRUE), m_pData(connection) {
  // The record has to be empty from the start, because the destructor runs ReleaseTree even when
  // the dialog window was never created.
  GlblClear(&m_tree);
  // These flags live in the connection, which outlasts the dialog. Resetting them keeps a second
  // run from starting with the report choice or finished query of the first.
  m_pData->m_bOkPressed = FALSE;
  m_pData->m_bReportSelected = FALSE;
  m_pData->m_bQueryExecuted = FALSE;
  m_pData->m_bDataReady = FALSE;
}

CDssReportsDlg::~CDssReportsDlg() {
  // The sink holds a pointer to this dialog while the connection lives on, so it is removed before
  // the object goes away.
  m_pData->SetStatusSink(nullptr, nullptr);
  ReleaseTree();
}

void CDssReportsDlg::StatusSink(const char *text, void *context) {
  // A plain function pointer carries no object, so the dialog travels as the context that
  // OnInitDialog registered.
  static_cast<CDssReportsDlg *>(context)->ShowStatus(text);
}

void CDssReportsDlg::ShowStatus(const char *text) {
  // The sink stays registered until the destructor, so a text may arrive when there is no window
  // to show it.
  if (!m_hWnd)
    return;
  CString line;
  line.Format("Msg: %s", text ? text : "");
  ::SetDlgItemTextA(m_hWnd, IDC_DSS_STATUS, line);
}

BOOL CDssReportsDlg::OnInitDialog() {
  CDssIconDlg::OnInitDialog();
  GlblClear(&m_tree);
  // Registered ahead of DssInitialize so that status texts sent during the login can already reach
  // the status line.
  m_pData->SetStatusSink(StatusSink, this);
  // A step that returns nonzero ends the setup but leaves the dialog open. TRUE concerns only the
  // keyboard focus and says nothing about success.
  if (m_pData->DssInitialize(m_pData->m_hOwner, 3, 1))
    return TRUE;
  ::SetDlgItemTextA(m_hWnd, IDC_DSS_PROJECT, m_pData->m_strProject);
  if (FillReportTree())
    return TRUE;
  // The server jobs button is enabled only when this check returns 0; otherwise the tree stays
  // usable and the setup ends here.
  if (m_pData->CheckTier())
    return TRUE;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DSS_SERVER_JOBS), TRUE);
  ShowStatus("Please Select Data Mining Report");
  m_pData->ClearResults();
  return TRUE;
}

// Reads the folder names, then the reports of each folder, and keeps every text in a record of its
// own as well as in the tree control. A failure returns 1 and leaves the records made so far in
// m_tree, where ReleaseTree finds them.
int CDssReportsDlg::FillReportTree() {
  HWND tree = ::GetDlgItem(m_hWnd, IDC_DSS_TREE);
  VARIANT list;
  ::VariantInit(&list);
  long lower = 0, upper = -1;
  // The order of this chain matters: the bounds need the list from GetFolders, and GlblAlloc needs
  // the size set just before it. An empty folder list (upper below 0) counts as a failure, unlike
  // an empty report list further down.
  int failed = m_pData->MakeStringArrayArg(&list) || m_pData->Engine().GetFolders(&list) != 0 ||
               dss_list_bounds(&list, &lower, &upper) || upper < 0 ||
               dss_size_records(&m_tree, upper - lower + 1, sizeof(DSSTREEENTRY)) || GlblAlloc(&m_tree) ||
               m_tree.error != 0;
  if (failed) {
    ::VariantClear(&list);
    return 1;
  }
  // Lists need not start at 0, so counts come from both bounds and elements are read at lower + i.
  // Bounds 1 to 5 give 5 entries, with entry 0 taken from element 1.
  m_nTreeEntries = upper - lower + 1;
  DSSTREEENTRY *entries = static_cast<DSSTREEENTRY *>(m_tree.address);
  VARIANT reports;
  ::VariantInit(&reports);
  for (long i = 0; i < m_nTreeEntries && !failed; i++) {
    std::string name;
    char *name_text = nullptr;
    DSSTREEENTRY &entry = entries[i];
    // name_text points into the block of entry.name, so it stays valid after the local string is
    // gone; it serves both the tree insert and the GetReports call.
    if (dss_list_text(&list, lower + i, name) || GlblStoreString(&entry.name, name.c_str(), &name_text) ||
        entry.name.error != 0) {
      failed = 1;
      break;
    }
    TVINSERTSTRUCTA insert = {};
    insert.hParent = TVI_ROOT;
    // The control sorts its items by text while the records keep the order of the list, so a
    // position in the tree is no index into m_tree.
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = name_text;
    HTREEITEM parent = reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_INSERTITEMA, 0,
                                                                  reinterpret_cast<LPARAM>(&insert)));
    long rlo = 0, rhi = -1;
    if (m_pData->MakeStringArrayArg(&reports) || m_pData->Engine().GetReports(name_text, &reports) != 0 ||
        dss_list_bounds(&reports, &rlo, &rhi)) {
      failed = 1;
      break;
    }
    long count = rhi - rlo + 1;
    // A folder without reports keeps its tree item but gets no report block; ReleaseTree then
    // counts 0 reports for it.
    if (count <= 0)
      continue;
    if (dss_size_records(&entry.reports, count, sizeof(GLBLMEM)) || GlblAlloc(&entry.reports) ||
        entry.reports.error != 0) {
      failed = 1;
      break;
    }
    GLBLMEM *names = static_cast<GLBLMEM *>(entry.reports.address);
    for (long k = 0; k < count; k++) {
      std::string report;
      char *report_text = nullptr;
      if (dss_list_text(&reports, rlo + k, report) || GlblStoreString(&names[k], report.c_str(), &report_text) ||
          names[k].error != 0) {
        failed = 1;
        // This leaves only the inner loop; the outer one stops because its condition tests failed
        // as well.
        break;
      }
      insert.hParent = parent;
      insert.item.pszText = report_text;
      ::SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
    }
  }
  ::VariantClear(&reports);
  ::VariantClear(&list);
  return failed;
}

// Called by OnOK or OnCancel and once more by the destructor, so a later pass has to find m_tree
// without an address.
void CDssReportsDlg::ReleaseTree() {
  DSSTREEENTRY *entries = static_cast<DSSTREEENTRY *>(m_tree.address);
  // Counts come from the block sizes, not from m_nTreeEntries, so the walk depends only on what
  // the records themselves say. A block of 320 bytes with 64-byte entries gives 5.
  size_t count = entries ? m_tree.size / sizeof(DSSTREEENTRY) : 0;
  for (size_t i = 0; i < count; i++) {
    GLBLMEM *names = static_cast<GLBLMEM *>(entries[i].reports.address);
    size_t reports = names ? entries[i].reports.size / sizeof(GLBLMEM) : 0;
    // The handles of the names lie inside the report block, so they are freed before it; freeing
    // the block first would lose them.
    for (size_t k = 0; k < reports; k++)
      GlblFree(&names[k]);
    GlblFree(&entries[i].reports);
    GlblFree(&entries[i].name);
  }
  GlblFree(&m_tree);
  m_nTreeEntries = 0;
}

void CDssReportsDlg::OnSelChanged(NMHDR *header, LRESULT *result) {
  if (result)
    *result = 0;
  HWND tree = ::GetDlgItem(m_hWnd, IDC_DSS_TREE);
  // For TVN_SELCHANGED the notification header is the first member of an NMTREEVIEWA, which makes
  // this cast valid.
  const NMTREEVIEWA *view = reinterpret_cast<const NMTREEVIEWA *>(header);
  HTREEITEM item = view ? view->itemNew.hItem : nullptr;
  // A report is an item under a first-level name (a name without reports
  // has no children either, yet is no report).
  if (!item || TreeView_GetChild(tree, item) || !TreeView_GetParent(tree, item))
    return;
  char text[512] = "";
  TVITEMA get = {};
  get.mask = TVIF_TEXT;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = sizeof text;
  if (!::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get)))
    return;
  // The report field still shows the last choice, so it is read before being overwritten; the
  // comparison below depends on it.
  char previous[512] = "";
  ::GetDlgItemTextA(m_hWnd, IDC_DSS_REPORT, previous, sizeof previous);
  m_pData->m_strReport = text;
  ::SetDlgItemTextA(m_hWnd, IDC_DSS_REPORT, text);
  // The first choice only enables the buttons. Later ones discard the finished query and the
  // prepared column names, but only if the text differs, so picking the same report again keeps
  // its result.
  if (!m_pData->m_bReportSelected) {
    m_pData->m_bReportSelected = TRUE;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DSS_OK), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DSS_DETAILS), TRUE);
  } else if (std::string(previous) != text) {
    m_pData->m_bQueryExecuted = FALSE;
    if (m_pData->m_bNamesPrepared)
      m_pData->ForgetColumnNames();
  }
  ShowStatus("Press OK When Ready To Import");
}

void CDssReportsDlg::OnOK() {
  // OnOK overrides a virtual of the base dialog, so it can be reached without a click on this
  // button. While the button is disabled no report has been chosen, and there is nothing to
  // import.
  if (!::IsWindowEnabled(::GetDlgItem(m_hWnd, IDC_DSS_OK)))
    return;
  // Set before the report is processed, so it stays set when ProcessReport fails and the dialog
  // remains open; OnCancel then takes its other path.
  m_pData->m_bOkPressed = TRUE;
  // A query that OnDetails has already run for this report is not run again as long as
  // m_bQueryExecuted stands.
  if (!m_pData->m_bQueryExecuted && m_pData->ProcessReport())
    return;
  ReleaseTree();
  EndDialog(IDOK);
}

void CDssReportsDlg::OnCancel() {
  // Once OK has been pressed the results are not cleared here, and the tree records wait for the
  // destructor.
  if (!m_pData->m_bOkPressed) {
    ReleaseTree();
    m_pData->ClearResults();
  }
  // HandleImport fills rows only when this flag is set, so a cancelled dialog must leave it off.
  m_pData->m_bDataReady = FALSE;
  EndDialog(IDCANCEL);
}

void CDssReportsDlg::OnDetails() {
  ShowStatus("Switching To Advanced Import Dialog ...");
  // The viewer shows data of the query result, so the query has to succeed before it opens; on
  // failure the user stays in this dialog.
  if (!m_pData->m_bQueryExecuted && m_pData->ProcessReport())
    return;
  CDssViewerDlg viewer(m_pData, this);
  viewer.DoModal();
}

void CDssReportsDlg::OnServerJobs() {
  CDssServerJobsDlg jobs(m_pData, this);
  jobs.DoModal();
}

// ---- the previews -----------------------------------------------------------------------------------

int DssPreviewText(CDssData *connection, int kind, std::string &text) {
  text.clear();
  char line[128];
  switch (kind) {
  case DSS_PREVIEW_DATA: {
    text = ">>> IMPORTED RECORD BLOCK SAMPLE <<<\r\n\r\n";
    SAFEARRAY *result = connection->UseQueryResult();
    LONG columns = -1, rows = -1;
    // Dimension 1 holds the columns and dimension 2 the rows. Upper bounds are last indexes, so
    // both loops include them: bounds 2 and 9 print 3 columns and 10 rows.
    if (!result || FAILED(::SafeArrayGetUBound(result, 1, &columns)) || FAILED(::SafeArrayGetUBound(result, 2, &rows)))
      return 1;
    std::string cell;
    for (LONG i = 0; i <= rows; i++) {
      for (LONG j = 0; j <= columns; j++) {
        const VARIANT *value = nullptr;
        // The peeked value still belongs to the array and is not cleared here, unlike the element
        // that the types preview fetches into a VARIANT of its own.
        if (DssArrayPeek(result, j, i, &value) || CellToText(value, cell))
          return 1;
        text += cell + "\t";
      }
      text += "\r\n";
    }
    return 0;
  }
  case DSS_PREVIEW_NAMES: {
    text = ">>> IMPORT TABLE COLUMN NAMES <<<\r\n\r\n";
    // The heading is already in text, so a failure here still leaves it for the viewer to show.
    if (connection->RebuildColumnNames())
      return 1;
    long n = connection->ColumnCount();
    std::snprintf(line, sizeof line, "Number Of Columns: %ld\r\n\r\n", n);
    text += line;
    for (long i = 0; i < n; i++) {
      const char *name = DssColumnName(&connection->ColumnNames(), i);
      // Columns are indexed from 0 but numbered from 1 for the reader, so i = 0 prints as column
      // 1.
      std::snprintf(line, sizeof line, "Column %3ld:\t", i + 1);
      text += line;
      text += name ? name : "";
      text += "\r\n";
    }
    text += "\r\n";
    return 0;
  }
  case DSS_PREVIEW_TYPES: {
    SAFEARRAY *result = connection->UseQueryResult();
    text = ">>> IMPORT COLUMN DATA TYPES <<<\r\n\r\n";
    long n = connection->ColumnCount();
    std::snprintf(line, sizeof line, "Number Of Columns: %ld\r\n\r\n", n);
    text += line;
    VARIANT type;
    ::VariantInit(&type);
    for (long i = 0; i < n; i++) {
      // The type information of a column sits at row -1 of the result, just below the data rows
      // that start at 0.
      if (DssArrayElement(result, i, -1, &type))
        return 1;
      std::string name;
      LookupTypeName(LookupTypeCode(&type), name);
      ::VariantClear(&type);
      std::snprintf(line, sizeof line, "Column %3ld:\t", i + 1);
      text += line;
      text += name + "\r\n";
    }
    text += "\r\n";
    return 0;
  }
  default:
    // A list without a selection reports CB_ERR, which is -1, and ends here with an empty text.
    return 1;
  }
}

// ---- the advanced viewer ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDssViewerDlg, CDssIconDlg)
  ON_BN_CLICKED(IDC_DSV_PREVIEW, OnPreview)
  ON_BN_CLICKED(IDC_DSV_CLOSE, OnClose)
END_MESSAGE_MAP()

CDssViewerDlg::CDssViewerDlg(CDssData *connection, CWnd *parent)
    : CDssIconDlg(IDD_DSS_VIEWER, parent, FALSE), m_pData(connection) {}

BOOL CDssViewerDlg::OnInitDialog() {
  CDssIconDlg::OnInitDialog();
  ::SetDlgItemTextA(m_hWnd, IDC_DSV_PROJECT, m_pData->m_strProject);
  ::SetDlgItemTextA(m_hWnd, IDC_DSV_REPORT, m_pData->m_strReport);
  ::SetDlgItemTextA(m_hWnd, IDC_DSV_TEMPLATE, m_pData->m_strTemplate);
  ::SetDlgItemTextA(m_hWnd, IDC_DSV_FILTER, m_pData->m_strFilter);
  HWND list = ::GetDlgItem(m_hWnd, IDC_DSV_LIST);
  // The index of a line is passed to DssPreviewText as its kind, so this order must match
  // DssPreviewKind. CB_INSERTSTRING keeps the given positions even in a sorted list.
  const char *previews[3] = {"Preview Import Data", "Preview Column Names", "Preview Data Types"};
  for (int i = 0; i < 3; i++)
    ::SendMessageA(list, CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(previews[i]));
  ::SendMessageA(list, CB_SETCURSEL, 0, 0);
  return TRUE;
}

void CDssViewerDlg::OnPreview() {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_DSV_PREVIEW_TEXT);
  ::SetWindowTextA(edit, "");
  int kind = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_DSV_LIST, CB_GETCURSEL, 0, 0));
  std::string text;
  // The return value is not needed: after a failed read the edit field shows whatever text was
  // gathered up to that point.
  DssPreviewText(m_pData, kind, text);
  ::SetWindowTextA(edit, text.c_str());
  ::ShowWindow(edit, SW_SHOW);
}

void CDssViewerDlg::OnClose() { EndDialog(IDOK); }

// ---- the server jobs ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDssServerJobsDlg, CDssIconDlg)
  ON_NOTIFY(TVN_SELCHANGEDA, IDC_DSJ_TREE, OnJobChanged)
  ON_BN_CLICKED(IDC_DSJ_DETAILS, OnDetails)
  ON_BN_CLICKED(IDC_DSJ_CLOSE_JOB, OnNothing)
  ON_BN_CLICKED(IDC_DSJ_ABORT_JOB, OnNothing)
  ON_BN_CLICKED(IDC_DSJ_OK, OnClose)
  ON_BN_CLICKED(IDC_DSJ_CANCEL, OnCancel)
END_MESSAGE_MAP()

CDssServerJobsDlg::CDssServerJobsDlg(CDssData *connection, CWnd *parent)
    : CDssIconDlg(IDD_DSS_SERVER_JOBS, parent, TRUE), m_pData(connection) {}

void CDssServerJobsDlg::OnDetails() {
  // The viewer borrows the same connection as this dialog and runs no query of its own before
  // opening.
  CDssViewerDlg viewer(m_pData, this);
  viewer.DoModal();
}

void CDssServerJobsDlg::OnNothing() {}

void CDssServerJobsDlg::OnJobChanged(NMHDR *, LRESULT *result) {
  if (result)
    *result = 0;
}

void CDssServerJobsDlg::OnClose() { EndDialog(IDOK); }

// ---- the interactive import ----------------------------------------------------------------------

long DssRunImportDialog(CDssData *connection, HWND owner, void *) {
  // Tested before the dialog is built, because its constructor writes to the connection at once.
  if (!connection)
    return 1;
  // The tree view class must be registered before the dialog is created, or Windows could not
  // create the tree control in its template.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  CDssReportsDlg dialog(connection, owner ? CWnd::FromHandle(owner) : nullptr);
  // Any result but IDOK becomes 1, including the -1 of a dialog that could not be created.
  // HandleImport passes a nonzero value on as the result of the request.
  return dialog.DoModal() == IDOK ? 0 : 1;
}
