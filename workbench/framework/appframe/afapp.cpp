// The application object: start-up, the message loop with idle work and
// accelerators, profile settings, recent files, the command line and help.
#include "afintern.h"

#include "afscript.h"
#include "profile.h"

#include <cstdio>

namespace {
CWinApp *af_app = nullptr;
} // namespace

CWinApp *AfxGetApp() { return af_app; }

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp::CWinApp(const char *app_name) {
  m_pszAppName = app_name;
  af_app = this;
}

CWinApp::~CWinApp() {
  for (CDocTemplate *t : m_templates)
    delete t;
  m_templates.clear();
  if (af_app == this)
    af_app = nullptr;
}

int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  return 0;
}

BOOL CWinApp::OnIdle(LONG count) {
  if (count == 0 && m_pMainWnd && m_pMainWnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
    static_cast<CMDIFrameWnd *>(m_pMainWnd)->OnIdleUpdateBars();
  if (count == 0)
    af_delete_temp_maps();
  return FALSE;
}

namespace {

// The keys an editing control keeps for itself (copy, paste, cut, undo,
// select all, and their older forms).
bool app_is_edit_key(WPARAM key) {
  switch (key) {
  case 'A':
  case 'C':
  case 'V':
  case 'X':
  case 'Z':
  case VK_INSERT:
  case VK_DELETE:
  case VK_BACK:
    return true;
  default:
    return false;
  }
}

// True for a key pressed with Ctrl or Alt in a modeless window of the main
// window's family (one it owns, directly or through another) while the
// main window takes input: the main window's shortcuts work there as in the
// main window. Plain keys (Tab, arrows, Enter, Escape, F1) stay the
// window's own, and so do the editing keys when the focus is in a control
// that takes text.
bool app_is_family_shortcut(const MSG *msg, HWND main) {
  if (!main || !msg->hwnd || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return false;
  if (::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_MENU) >= 0)
    return false;
  HWND top = ::GetAncestor(msg->hwnd, GA_ROOT);
  if (!top || top == main || !::IsWindowEnabled(main))
    return false;
  bool owned = false;
  for (HWND o = ::GetWindow(top, GW_OWNER); o && !owned; o = ::GetWindow(o, GW_OWNER))
    owned = o == main;
  if (!owned)
    return false;
  if (app_is_edit_key(msg->wParam)) {
    const LRESULT code = ::SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (code & (DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))
      return false;
  }
  return true;
}

// Ctrl+A pressed in an edit field (a combo box's too) selects its whole
// text: the edit control has no key of its own for it. A message hook of
// the program's thread sees the key in every message loop (the program's,
// a property sheet's, a message box's) before accelerators and dialog
// keys, so no window's shortcut takes it there; the key is then dropped.
bool app_select_all_in_edit(const MSG *msg) {
  if (msg->message != WM_KEYDOWN || msg->wParam != 'A' || !msg->hwnd)
    return false;
  if (::GetKeyState(VK_CONTROL) >= 0 || ::GetKeyState(VK_MENU) < 0 || ::GetKeyState(VK_SHIFT) < 0)
    return false;
  char cls[16] = "";
  ::GetClassNameA(msg->hwnd, cls, sizeof cls);
  if (::lstrcmpiA(cls, "Edit") != 0)
    return false;
  ::SendMessageA(msg->hwnd, EM_SETSEL, 0, -1);
  return true;
}

HHOOK app_select_all_hook = nullptr;

LRESULT CALLBACK app_select_all_proc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    MSG *msg = reinterpret_cast<MSG *>(lParam);
    if (app_select_all_in_edit(msg))
      msg->message = WM_NULL;
  }
  return ::CallNextHookEx(app_select_all_hook, code, wParam, lParam);
}

}  // namespace

BOOL CWinApp::PreTranslateMessage(MSG *msg) {
  // A shortcut pressed in a modeless window of the main window's family is
  // the main window's first: such a window (a dialog) would take every key
  // as a dialog key.
  HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  if (app_is_family_shortcut(msg, main) && m_pMainWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)) &&
      static_cast<CFrameWnd *>(m_pMainWnd)->TranslateAccelerators(msg))
    return TRUE;
  // From the window the message is for up through its parents: the first
  // object that takes it (accelerators, dialog keys) ends the walk.
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd *wnd = CWnd::FromHandlePermanent(h);
    if (wnd && wnd->PreTranslateMessage(msg))
      return TRUE;
    if (m_pMainWnd && h == m_pMainWnd->m_hWnd)
      return FALSE;
  }
  if (m_pMainWnd && m_pMainWnd->m_hWnd && msg->hwnd != m_pMainWnd->m_hWnd)
    return m_pMainWnd->PreTranslateMessage(msg);
  return FALSE;
}

int CWinApp::Run() {
  LONG idle = 0;
  bool idling = true;
  MSG msg;
  for (;;) {
    while (idling && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idle++))
        idling = false;
    }
    BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1)
      break;
    if (!PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    // Idle work again after input, paint and timer messages of ours.
    if (msg.message != WM_MOUSEMOVE && msg.message != WM_NCMOUSEMOVE) {
      idling = true;
      idle = 0;
    }
  }
  return ExitInstance();
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
  HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  if (!AfWinHelp(owner, m_pszHelpFilePath, command, data))
    AfxMessageBox(AF_IDP_FAILED_TO_LAUNCH_HELP);
}

HCURSOR CWinApp::LoadCursor(UINT id) const { return ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }
HCURSOR CWinApp::LoadCursor(const char *name) const { return ::LoadCursorA(AfxGetResourceHandle(), name); }
HCURSOR CWinApp::LoadStandardCursor(const char *name) const { return ::LoadCursorA(nullptr, name); }
HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }
HICON CWinApp::LoadIcon(const char *name) const { return ::LoadIconA(AfxGetResourceHandle(), name); }
HICON CWinApp::LoadStandardIcon(const char *name) const { return ::LoadIconA(nullptr, name); }

void CWinApp::BeginWaitCursor() {
  HCURSOR wait = ::LoadCursorA(nullptr, IDC_WAIT);
  HCURSOR old = ::SetCursor(wait);
  if (m_nWaitCursorCount++ == 0)
    m_saved_cursor = old;
}

void CWinApp::EndWaitCursor() {
  if (m_nWaitCursorCount > 0 && --m_nWaitCursorCount == 0)
    ::SetCursor(m_saved_cursor ? m_saved_cursor : ::LoadCursorA(nullptr, IDC_ARROW));
}

void CWinApp::RestoreWaitCursor() {
  if (m_nWaitCursorCount > 0)
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
}

// ---- profile ---------------------------------------------------------------------------------------

UINT CWinApp::GetProfileInt(const char *section, const char *entry, int deflt) {
  if (m_pszProfileName)
    return static_cast<UINT>(profile_GetPrivateInt(section, entry, deflt, m_pszProfileName));
  return static_cast<UINT>(profile_GetInt(section, entry, deflt));
}

CString CWinApp::GetProfileString(const char *section, const char *entry, const char *deflt) {
  char buf[4096];
  if (m_pszProfileName)
    profile_GetPrivateString(section, entry, deflt ? deflt : "", buf, sizeof buf, m_pszProfileName);
  else
    profile_GetString(section, entry, deflt ? deflt : "", buf, sizeof buf);
  return CString(buf);
}

BOOL CWinApp::WriteProfileString(const char *section, const char *entry, const char *value) {
  int rc = m_pszProfileName ? profile_WritePrivateString(section, entry, value, m_pszProfileName)
                            : profile_WriteString(section, entry, value);
  return rc == 0;
}

BOOL CWinApp::WriteProfileInt(const char *section, const char *entry, int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return WriteProfileString(section, entry, buf);
}

namespace {
const char af_recent_section[] = "Recent File List";
} // namespace

void CWinApp::LoadStdProfileSettings(UINT max_recent) {
  m_max_recent = max_recent;
  m_recent.clear();
  for (UINT i = 1; i <= max_recent; i++) {
    char key[16];
    std::snprintf(key, sizeof key, "File%u", i);
    CString path = GetProfileString(af_recent_section, key);
    if (!path.IsEmpty())
      m_recent.push_back(path);
  }
}

void CWinApp::SaveStdProfileSettings() {
  if (m_max_recent == 0)
    return;
  for (UINT i = 1; i <= m_max_recent; i++) {
    char key[16];
    std::snprintf(key, sizeof key, "File%u", i);
    WriteProfileString(af_recent_section, key, i <= m_recent.size() ? m_recent[i - 1].GetString() : nullptr);
  }
}

void CWinApp::AddToRecentFileList(const char *path) {
  if (!path || !*path || m_max_recent == 0)
    return;
  for (size_t i = 0; i < m_recent.size(); i++)
    if (m_recent[i].CompareNoCase(path) == 0) {
      m_recent.erase(m_recent.begin() + static_cast<long>(i));
      break;
    }
  m_recent.insert(m_recent.begin(), CString(path));
  if (m_recent.size() > m_max_recent)
    m_recent.resize(m_max_recent);
}

CString CWinApp::GetRecentFile(int index) const {
  return index >= 0 && index < GetRecentFileCount() ? m_recent[static_cast<size_t>(index)] : CString();
}

// ---- command line -------------------------------------------------------------------------------------

void CWinApp::ParseCommandLine(CCommandLineInfo &info) {
  afl_command_line cl;
  std::string error;
  if (afl_parse_command_line(afl_split_command_line(m_lpCmdLine), &cl, &error) != 0) {
    info.m_strError = error;
    info.m_nShellCommand = CCommandLineInfo::FileNothing;
    return;
  }
  static const int kinds[] = {CCommandLineInfo::FileNew,     CCommandLineInfo::FileOpen,
                              CCommandLineInfo::FilePrint,   CCommandLineInfo::FilePrintTo,
                              CCommandLineInfo::FileDDE,     CCommandLineInfo::AppAutomation};
  info.m_nShellCommand = kinds[cl.shell_command];
  info.m_strFileName = cl.file_name;
  info.m_strPrinterName = cl.printer;
  info.m_strDriverName = cl.driver;
  info.m_strPortName = cl.port;
  info.m_bShowSplash = cl.show_splash;
  info.m_bRunEmbedded = cl.run_embedded;
  info.m_bRunAutomated = cl.run_automated;
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo &info) {
  switch (info.m_nShellCommand) {
  case CCommandLineInfo::FileNew:
    OnFileNew();
    return TRUE;
  case CCommandLineInfo::FileOpen:
  case CCommandLineInfo::FilePrint:
  case CCommandLineInfo::FilePrintTo:
    return OpenDocumentFile(info.m_strFileName) != nullptr;
  case CCommandLineInfo::FileDDE:
  case CCommandLineInfo::AppAutomation:
    return TRUE;
  default:
    return FALSE;
  }
}

// ---- the entry ------------------------------------------------------------------------------------------

int AfRunApplication(HINSTANCE instance, HINSTANCE previous, LPSTR cmdline, int show) {
  CWinApp *app = AfxGetApp();
  if (!app)
    return -1;
  app->m_hInstance = instance;
  app->m_hPrevInstance = previous;
  // The arguments as the system has them: the ANSI command line would turn
  // a letter of a study's path outside code page 1252 into '?'.
  static std::string arguments;
  arguments = AfCommandLineArguments();
  app->m_lpCmdLine = cmdline && arguments.empty() ? cmdline : &arguments[0];
  app->m_nCmdShow = show;
  // Program name and help file: the module's path with ".hlp".
  static char module[MAX_PATH + 1];
  static std::string exe_name, help_path;
  DWORD n = ::GetModuleFileNameA(instance, module, MAX_PATH);
  module[n < MAX_PATH ? n : MAX_PATH] = '\0';
  std::string path = module;
  size_t slash = path.find_last_of("\\/");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  exe_name = dot == std::string::npos ? base : base.substr(0, dot);
  size_t pdot = path.rfind('.');
  help_path = (pdot == std::string::npos || (slash != std::string::npos && pdot < slash) ? path : path.substr(0, pdot)) + ".hlp";
  if (!app->m_pszExeName)
    app->m_pszExeName = exe_name.c_str();
  if (!app->m_pszAppName)
    app->m_pszAppName = app->m_pszExeName;
  if (!app->m_pszHelpFilePath)
    app->m_pszHelpFilePath = help_path.c_str();
  ::InitCommonControls();
  if (!app_select_all_hook)
    app_select_all_hook = ::SetWindowsHookExA(WH_GETMESSAGE, app_select_all_proc, nullptr, ::GetCurrentThreadId());

  if (!app->InitApplication() || !app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
      app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  AfScriptStartFromEnvironment();
  return app->Run();
}
