// Property sheets and their pages over the system's property sheet.
#include "afintern.h"

namespace {

// Runs property sheets and their pages on the system's own property sheet. DoModal and Create copy
// the page records into a header with AfBuildHeader, then leave the sheet object here while
// PropertySheetA runs; the sheet callback takes it and binds the new window. Each page record
// carries its page object in lParam, which the page procedure picks up at WM_INITDIALOG. After
// that the sheet's notifications arrive in CPropertyPage::OnNotify, which turns the answers of the
// page's virtual methods into the system's result codes.
CPropertySheet *af_sheet_creating = nullptr;
// Set only while a modal run the hook wants to drive is being opened. It points at a local of
// DoModal, so it must not outlive that call.
AfModalRun *af_sheet_run = nullptr;

// Pages: the object comes with the page record at WM_INITDIALOG.
INT_PTR af_page_proc_body(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  // FALSE leaves the message to the dialog manager's default handling.
  if (message != WM_INITDIALOG || !lParam)
    return FALSE;
  const PROPSHEETPAGEA *psp = reinterpret_cast<const PROPSHEETPAGEA *>(lParam);
  CPropertyPage *page = reinterpret_cast<CPropertyPage *>(psp->lParam);
  // A record without an object still answers TRUE, which lets the system set the default focus.
  return page ? page->AfInitDialogFromProc(hwnd) : TRUE;
}

// No exception leaves for the system's code: a program error is counted and
// the message answered as below.
INT_PTR CALLBACK af_page_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return af_page_proc_body(hwnd, message, wParam, lParam);
  } catch (...) {
    af_exception_caught();
    return FALSE;
  }
}

// The sheet: bound once the system has made it.
int af_sheet_callback_body(HWND hwnd, UINT message, LPARAM) {
  if (message == PSCB_INITIALIZED && af_sheet_creating) {
    CPropertySheet *sheet = af_sheet_creating;
    // Cleared before attaching, because AfAttachSheet calls OnInitDialog, which may run program
    // code; a later callback then finds nothing left to bind.
    af_sheet_creating = nullptr;
    sheet->AfAttachSheet(hwnd);
    if (af_sheet_run) {
      AfModalRun *run = af_sheet_run;
      af_sheet_run = nullptr;
      run->hwnd = hwnd;
      // Controls are set and buttons pressed once the first page is up.
      struct Drive {
        // A timer procedure gets no user data, so the run travels as a window property. Timer and
        // property are removed before the hook is called, so the hook is entered once even if it
        // pumps messages.
        static void CALLBACK tick(HWND h, UINT, UINT_PTR id, DWORD) {
          ::KillTimer(h, id);
          AfModalRun *r = reinterpret_cast<AfModalRun *>(::GetPropA(h, "AfSheetRun"));
          ::RemovePropA(h, "AfSheetRun");
          if (r) {
            HWND page = reinterpret_cast<HWND>(::SendMessageA(h, PSM_GETCURRENTPAGEHWND, 0, 0));
            // The hook is given the page, since the controls it sets are children of the page and
            // not of the sheet; the sheet stands in when there is no current page.
            r->hwnd = page ? page : h;
            try {
              AfCallModalHook(r, AF_PHASE_OPEN);
            } catch (...) {
              af_exception_caught();
            }
          }
        }
      };
      ::SetPropA(hwnd, "AfSheetRun", run);
      ::SetTimer(hwnd, 0xAF01, 1, Drive::tick);
    }
  }
  return 0;
}

// No exception leaves for the system's code: a program error is counted and
// the message answered as below.
int CALLBACK af_sheet_callback(HWND hwnd, UINT message, LPARAM lParam) {
  try {
    return af_sheet_callback_body(hwnd, message, lParam);
  } catch (...) {
    af_exception_caught();
    return 0;
  }
}

} // namespace

// ---- pages ----------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage() : CDialog() { std::memset(&m_psp, 0, sizeof m_psp); }

CPropertyPage::CPropertyPage(UINT template_id, UINT caption_id) : CDialog(template_id, nullptr) {
  std::memset(&m_psp, 0, sizeof m_psp);
  m_psp.dwSize = sizeof m_psp;
  m_psp.dwFlags = PSP_DEFAULT;
  m_psp.pszTemplate = MAKEINTRESOURCEA(template_id);
  if (caption_id && m_caption.LoadString(caption_id)) {
    m_psp.dwFlags |= PSP_USETITLE;
    // Points into m_caption's own buffer, not at a copy, so the caption must stay unchanged as
    // long as the record is used.
    m_psp.pszTitle = m_caption;
  }
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
// A failed data exchange returns FALSE, which OnNotify turns into a refusal to leave the page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
// The system sends PSN_KILLACTIVE to the active page before PSN_APPLY, so that page's members
// already hold the control values when OnOK runs.
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}
void CPropertyPage::OnReset() { OnCancel(); }
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

void CPropertyPage::SetModified(BOOL changed) {
  m_bModified = changed;
  HWND sheet = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  if (sheet)
    ::SendMessageA(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose() {
  if (m_hWnd)
    ::SendMessageA(::GetParent(m_hWnd), PSM_CANCELTOCLOSE, 0, 0);
}

// Handles only notifications from the page's parent, the sheet; those of the page's own controls
// go on to CDialog.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *nm = reinterpret_cast<const NMHDR *>(lParam);
  if (!nm || !m_hWnd || nm->hwndFrom != ::GetParent(m_hWnd))
    return CDialog::OnNotify(wParam, lParam, result);
  LRESULT r = 0;
  switch (nm->code) {
  case PSN_SETACTIVE:
    // -1 refuses the activation and makes the system try a neighbouring page.
    r = OnSetActive() ? 0 : -1;
    break;
  case PSN_KILLACTIVE:
    // The sense is reversed here: TRUE tells the sheet to stay on the page.
    r = OnKillActive() ? FALSE : TRUE;
    break;
  case PSN_APPLY:
    if (OnApply()) {
      m_bModified = FALSE;
      r = PSNRET_NOERROR;
    } else {
      // Keeps the sheet open and the page in front; m_bModified stays as it was.
      r = PSNRET_INVALID_NOCHANGEPAGE;
    }
    break;
  case PSN_RESET:
    OnReset();
    break;
  case PSN_QUERYCANCEL:
    r = OnQueryCancel() ? FALSE : TRUE;
    break;
  case PSN_HELP: {
    // The sheet's Help command, when the sheet (or the page) handles it.
    CWnd *sheet = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
    // Passing info asks whether a handler exists; the command itself is sent separately
    // afterwards. The sheet is asked before the page.
    AfCmdHandlerInfo info{nullptr};
    if (sheet && sheet->OnCmdMsg(IDHELP, CN_COMMAND, nullptr, &info))
      sheet->SendMessage(WM_COMMAND, IDHELP, 0);
    else if (CWnd::OnCmdMsg(IDHELP, CN_COMMAND, nullptr, &info))
      SendMessage(WM_COMMAND, IDHELP, 0);
    break;
  }
  default:
    return CDialog::OnNotify(wParam, lParam, result);
  }
  ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, r);
  *result = r;
  // TRUE means handled, with the real answer stored in DWLP_MSGRESULT, where the system looks for
  // a dialog's notification result.
  return TRUE;
}

// ---- sheets -----------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertySheet::CPropertySheet() { std::memset(&m_psh, 0, sizeof m_psh); }

CPropertySheet::CPropertySheet(UINT caption_id, CWnd *parent, UINT select_page)
    : m_pParentWnd(parent), m_nStartPage(select_page) {
  std::memset(&m_psh, 0, sizeof m_psh);
  m_caption.LoadString(caption_id);
}

CPropertySheet::CPropertySheet(const char *caption, CWnd *parent, UINT select_page)
    : m_caption(caption), m_pParentWnd(parent), m_nStartPage(select_page) {
  std::memset(&m_psh, 0, sizeof m_psh);
}

// The sheet keeps the pointer without owning it, so the page must outlive its use here. Before the
// window exists the page is only listed and AfBuildHeader makes its record; on an open sheet the
// record is made and sent at once.
void CPropertySheet::AddPage(CPropertyPage *page) {
  if (!page)
    return;
  m_pages.push_back(page);
  page->m_pSheet = this;
  if (m_hWnd) {
    PROPSHEETPAGEA psp = page->m_psp;
    psp.hInstance = AfxGetResourceHandle();
    psp.pfnDlgProc = af_page_proc;
    psp.lParam = reinterpret_cast<LPARAM>(page);
    HPROPSHEETPAGE h = ::CreatePropertySheetPageA(&psp);
    if (h)
      ::SendMessageA(m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(h));
  }
}

// The list and the system's tabs share one order, so the same index serves both. A page not in the
// list arrives as -1 and is ignored.
void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount())
    return;
  if (m_hWnd)
    ::SendMessageA(m_hWnd, PSM_REMOVEPAGE, static_cast<WPARAM>(index), 0);
  m_pages.erase(m_pages.begin() + index);
}

void CPropertySheet::RemovePage(CPropertyPage *page) { RemovePage(GetPageIndex(page)); }

CPropertyPage *CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage *page) const {
  for (size_t i = 0; i < m_pages.size(); i++)
    if (m_pages[i] == page)
      return static_cast<int>(i);
  return -1;
}

// Without a window this is the page the sheet would start on; with one, the page is found by its
// window handle.
int CPropertySheet::GetActiveIndex() const {
  if (!m_hWnd)
    return static_cast<int>(m_nStartPage);
  HWND page = reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
  for (size_t i = 0; i < m_pages.size(); i++)
    if (m_pages[i]->m_hWnd == page)
      return static_cast<int>(i);
  return -1;
}

CPropertyPage *CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount())
    return FALSE;
  if (!m_hWnd) {
    // Kept until AfBuildHeader puts it in the header.
    m_nStartPage = static_cast<UINT>(index);
    return TRUE;
  }
  return static_cast<BOOL>(::SendMessageA(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage *page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::SetTitle(const char *title, UINT style) {
  m_caption = title;
  if (m_hWnd)
    ::SendMessageA(m_hWnd, PSM_SETTITLEA, style, reinterpret_cast<LPARAM>(title));
}

BOOL CPropertySheet::PressButton(int button) {
  return m_hWnd ? static_cast<BOOL>(::SendMessageA(m_hWnd, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0)) : FALSE;
}

// Goes through the sheet's buttons, so pages are notified as for a user's click and may refuse OK.
// Any result but IDOK counts as Cancel.
void CPropertySheet::EndDialog(int result) { PressButton(result == IDOK ? PSBTN_OK : PSBTN_CANCEL); }

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

int CPropertySheet::OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) {
  if (CWnd::OnCmdMsg(id, code, extra, info))
    return 1;
  // Commands the sheet doesn't handle go on to the application, except OK, Cancel and Help, which
  // belong to the sheet. Other codes are not passed on.
  CWinApp *app = AfxGetApp();
  return app && code == CN_COMMAND && id != IDOK && id != IDCANCEL && id != IDHELP
             ? app->OnCmdMsg(id, code, extra, info)
             : 0;
}

void CPropertySheet::AfAttachSheet(HWND hwnd) {
  if (!m_hWnd) {
    AfBindHandle(hwnd);
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfWndProc)));
    // The system's procedure is kept for default handling. Storing AfWndProc itself as the super
    // procedure would make it call itself without end.
    if (old != &AfWndProc)
      m_pfnSuper = old;
  }
  OnInitDialog();
}

void CPropertySheet::AfBuildHeader() {
  AfCmdHandlerInfo info{nullptr};
  BOOL help = CWnd::OnCmdMsg(IDHELP, CN_COMMAND, nullptr, &info);
  // The header points into this vector, so it must stay untouched until PropertySheetA has read
  // it.
  m_page_records.clear();
  for (CPropertyPage *page : m_pages) {
    PROPSHEETPAGEA psp = page->m_psp;
    psp.dwSize = sizeof psp;
    psp.hInstance = AfxGetResourceHandle();
    psp.pfnDlgProc = af_page_proc;
    psp.lParam = reinterpret_cast<LPARAM>(page);
    if (help)
      psp.dwFlags |= PSP_HASHELP;
    m_page_records.push_back(psp);
  }
  std::memset(&m_psh, 0, sizeof m_psh);
  m_psh.dwSize = sizeof m_psh;
  m_psh.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | (help ? PSH_HASHELP : 0);
  m_psh.hwndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr);
  m_psh.hInstance = AfxGetResourceHandle();
  m_psh.pszCaption = m_caption;
  m_psh.nPages = static_cast<UINT>(m_page_records.size());
  // A start page out of range falls back to the first: with 3 pages, 2 is kept and 5 becomes 0.
  m_psh.nStartPage = m_nStartPage < m_psh.nPages ? m_nStartPage : 0;
  m_psh.ppsp = m_page_records.data();
  m_psh.pfnCallback = af_sheet_callback;
}

INT_PTR CPropertySheet::DoModal() {
  AfModalRun run;
  run.kind = AF_RUN_SHEET;
  // The sheet has no template of its own, so the run is identified by the first page's template
  // number, or 0 if there are no pages or the template is named by a string.
  run.id = m_pages.empty() || !IS_INTRESOURCE(m_pages[0]->m_psp.pszTemplate)
               ? 0
               : static_cast<UINT>(reinterpret_cast<UINT_PTR>(m_pages[0]->m_psp.pszTemplate));
  run.wnd = this;
  int answer = AfCallModalHook(&run, AF_PHASE_BEFORE);
  // Answered before any window is made, and even for a sheet without pages.
  if (answer == AF_HOOK_ANSWER)
    return run.result;
  if (m_pages.empty())
    return -1;
  AfBuildHeader();
  af_sheet_creating = this;
  af_sheet_run = answer == AF_HOOK_DRIVE ? &run : nullptr;
  INT_PTR r = ::PropertySheetA(&m_psh);
  af_sheet_creating = nullptr;
  af_sheet_run = nullptr;
  AfPaintUncovered();
  if (m_hWnd)
    AfUnbindHandle();
  // The windows are gone once the modal call returns; unbinding whatever is still bound keeps the
  // objects from holding dead handles.
  for (CPropertyPage *page : m_pages)
    if (page->m_hWnd)
      page->AfUnbindHandle();
  if (r < 0)
    return -1;
  // A positive result means changes were saved, so 1 gives IDOK and 0 gives IDCANCEL.
  return r > 0 ? IDOK : IDCANCEL;
}

BOOL CPropertySheet::Create(CWnd *parent, DWORD style, DWORD ex_style) {
  if (parent)
    m_pParentWnd = parent;
  if (m_pages.empty())
    return FALSE;
  AfBuildHeader();
  // With this flag PropertySheetA returns the window's handle at once instead of running its own
  // message loop.
  m_psh.dwFlags |= PSH_MODELESS;
  af_sheet_creating = this;
  HWND h = reinterpret_cast<HWND>(::PropertySheetA(&m_psh));
  af_sheet_creating = nullptr;
  if (!h)
    return FALSE;
  // -1 keeps the style the system chose; any other value replaces it whole.
  if (style != static_cast<DWORD>(-1))
    ::SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(style));
  if (ex_style)
    ::SetWindowLongA(h, GWL_EXSTYLE, static_cast<LONG>(ex_style));
  m_bModeless = TRUE;
  return TRUE;
}
