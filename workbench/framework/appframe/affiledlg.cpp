// File dialogs over the common dialogs, explorer kind and old-style custom
// templates, both through one hook procedure.
#include "afintern.h"

namespace {

// At WM_INITDIALOG lParam points to the OPENFILENAMEA, whose lCustData holds the object DoModal
// put there. Later messages carry no such pointer, so the object is kept as a property of the
// window. Messages arriving before that find no property and get 0, which leaves them to the
// system.
UINT_PTR af_file_hook_body(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const OPENFILENAMEA *ofn = reinterpret_cast<const OPENFILENAMEA *>(lParam);
    CFileDialog *dlg = ofn ? reinterpret_cast<CFileDialog *>(ofn->lCustData) : nullptr;
    if (!dlg)
      return TRUE;
    ::SetPropA(hwnd, "AfFileDialog", dlg);
    return dlg->AfHook(hwnd, message, wParam, lParam);
  }
  CFileDialog *dlg = reinterpret_cast<CFileDialog *>(::GetPropA(hwnd, "AfFileDialog"));
  // The object was already read into dlg above, so AfHook still receives this last message after
  // the property is gone.
  if (message == WM_NCDESTROY)
    ::RemovePropA(hwnd, "AfFileDialog");
  return dlg ? dlg->AfHook(hwnd, message, wParam, lParam) : 0;
}

// No exception leaves for the system's code: a program error is counted and
// the message answered as below.
UINT_PTR CALLBACK af_file_hook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return af_file_hook_body(hwnd, message, wParam, lParam);
  } catch (...) {
    af_exception_caught();
    return 0;
  }
}

// Registered message numbers are given out at run time, so AfHook compares them with if and cannot
// use them as case labels.
UINT af_msg_fileok() {
  static UINT m = ::RegisterWindowMessageA(FILEOKSTRINGA);
  return m;
}
UINT af_msg_lbselch() {
  static UINT m = ::RegisterWindowMessageA(LBSELCHSTRINGA);
  return m;
}

} // namespace

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL open, const char *default_ext, const char *file_name, DWORD flags, const char *filter,
                         CWnd *parent)
    : m_bOpenFileDialog(open) {
  m_pParentWnd = parent;
  std::memset(&m_ofn, 0, sizeof m_ofn);
  std::memset(m_szFileName, 0, sizeof m_szFileName);
  std::memset(m_szFileTitle, 0, sizeof m_szFileTitle);
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = sizeof m_szFileName;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
  m_ofn.Flags = flags | OFN_ENABLEHOOK | OFN_EXPLORER;
  if (default_ext) {
    // The structure keeps only a pointer, so the text is copied into a member that lives as long
    // as the dialog object; the filter is held the same way.
    m_default_ext = default_ext;
    m_ofn.lpstrDefExt = m_default_ext.c_str();
  }
  if (file_name)
    lstrcpynA(m_szFileName, file_name, sizeof m_szFileName);
  if (filter) {
    afl_filter_to_list(filter, &m_filter);
    m_ofn.lpstrFilter = m_filter.c_str();
  }
}

// The modal hook is asked first. AF_HOOK_ANSWER returns its result without showing a dialog;
// AF_HOOK_DRIVE shows the real one and calls the hook again, in AF_PHASE_OPEN, once it is up.
INT_PTR CFileDialog::DoModal() {
  AfModalRun run;
  run.kind = AF_RUN_FILE_DIALOG;
  run.id = (m_ofn.Flags & OFN_ENABLETEMPLATE) && IS_INTRESOURCE(m_ofn.lpTemplateName)
               ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(m_ofn.lpTemplateName))
               : 0;
  run.text = m_szFileName;
  run.type = m_bOpenFileDialog ? 1 : 0;
  run.wnd = this;
  int answer = AfCallModalHook(&run, AF_PHASE_BEFORE);
  if (answer == AF_HOOK_ANSWER) {
    if (run.result == IDOK) {
      lstrcpynA(m_szFileName, run.answer_text.c_str(), sizeof m_szFileName);
      CString name = GetFileName();
      lstrcpynA(m_szFileTitle, name, sizeof m_szFileTitle);
      // Fills in the offsets the system would have set. For C:\data\plan.txt the path has 16
      // characters and the name 8, so the name starts at 8; the dot is at 4 in the name, so the
      // extension starts at 8 + 4 + 1 = 13. A name without a dot gives 0.
      m_ofn.nFileOffset = static_cast<WORD>(GetPathName().GetLength() - name.GetLength());
      int dot = name.ReverseFind('.');
      m_ofn.nFileExtension = static_cast<WORD>(dot < 0 ? 0 : m_ofn.nFileOffset + dot + 1);
    }
    return run.result;
  }
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr);
  m_ofn.hwndOwner = owner;
  m_ofn.Flags |= OFN_ENABLEHOOK;
  m_ofn.lpfnHook = af_file_hook;
  m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
  if ((m_ofn.Flags & OFN_ENABLETEMPLATE) && !m_ofn.hInstance)
    m_ofn.hInstance = AfxGetResourceHandle();
  m_bDriving = answer == AF_HOOK_DRIVE;
  // run is a local of this call, so the pointer is cleared as soon as the system's dialog returns.
  m_pRun = &run;
  BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  m_pRun = nullptr;
  m_bDriving = FALSE;
  if (m_hWnd)
    AfUnbindHandle();
  // A failed call and a cancelled dialog both come back as IDCANCEL.
  return ok ? IDOK : IDCANCEL;
}

UINT_PTR CFileDialog::AfHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool explorer = (m_ofn.Flags & OFN_EXPLORER) != 0;
  if (message == WM_INITDIALOG) {
    // The object stands for the system's dialog: with explorer dialogs the
    // hook runs in a child of it.
    HWND dialog = explorer ? ::GetParent(hwnd) : hwnd;
    if (!m_hWnd)
      SubclassWindow(dialog);
    // Old-style dialogs are ready at this point; explorer dialogs get their counterpart,
    // OnInitDone, at CDN_INITDONE.
    if (!explorer) {
      OnInitDialog();
      if (m_bDriving && m_pRun) {
        m_pRun->hwnd = dialog;
        AfCallModalHook(m_pRun, AF_PHASE_OPEN);
      }
    }
    return TRUE;
  }
  if (!explorer) {
    if (message == af_msg_fileok())
      return OnFileNameOK() ? 1 : 0;
    if (message == af_msg_lbselch()) {
      OnLBSelChangedNotify(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    }
    return 0;
  }
  if (message == WM_NOTIFY) {
    const NMHDR *nm = reinterpret_cast<const NMHDR *>(lParam);
    switch (nm->code) {
    case CDN_INITDONE:
      OnInitDone();
      if (m_bDriving && m_pRun) {
        m_pRun->hwnd = ::GetParent(hwnd);
        AfCallModalHook(m_pRun, AF_PHASE_OPEN);
      }
      return 0;
    case CDN_SELCHANGE:
      OnFileNameChange();
      return 0;
    case CDN_FOLDERCHANGE:
      OnFolderChange();
      return 0;
    case CDN_TYPECHANGE:
      OnTypeChange();
      return 0;
    case CDN_FILEOK: {
      // OnFileNameOK answers TRUE to refuse the name, which keeps the dialog open. A dialog
      // procedure's answer to WM_NOTIFY is read from DWLP_MSGRESULT, so the value is stored there
      // as well as returned.
      LRESULT refuse = OnFileNameOK() ? 1 : 0;
      ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, refuse);
      return refuse;
    }
    default:
      return 0;
    }
  }
  return 0;
}

BOOL CFileDialog::OnFileNameOK() { return FALSE; }
void CFileDialog::OnLBSelChangedNotify(UINT, UINT, UINT) {}
void CFileDialog::OnInitDone() {}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnTypeChange() {}
void CFileDialog::OnOK() { Default(); }
void CFileDialog::OnCancel() { Default(); }

CString CFileDialog::GetPathName() const { return CString(m_szFileName); }

// The later of the two separators counts: in a\b/c.txt they are at 1 and 3, so the name starts at
// 4. With no separator cut is -1 and the whole path is returned.
CString CFileDialog::GetFileName() const {
  CString path = GetPathName();
  int cut = path.FindOneOf("\\/") < 0 ? -1 : std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return path.Mid(cut + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

// Only the last dot splits the name: a.tar.gz has the title a.tar and the extension gz.
CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}
