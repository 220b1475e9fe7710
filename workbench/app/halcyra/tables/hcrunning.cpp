// The running-task dialog: title, timer, animation, the run on the first
// tick with the message pump as the core's yield hook, cancel.
#include "hcrunning.h"

#include "hcassistops.h"
#include "hcdialogs.h"
#include "hcdiscovery.h"
#include "hcjob.h"
#include "hcmodelobj.h"
#include "hclds.h"
#include "hcruntitle.h"
#include "hcsettings.h"
#include "hctaskres.h"
#include "sys_deps.h"

#include <cstring>
#include <string>

namespace {

HcTaskServices rt_services;
CRunningTaskDlg *rt_running = nullptr;

constexpr UINT_PTR kRtTimer = 1;
constexpr UINT kRtInterval = 750;
// The pump runs at most this often (milliseconds): often enough for the
// Cancel button and repainting, seldom enough to leave the run its speed.
constexpr DWORD kRtPumpEvery = 25;
// Messages dispatched by one pump at most (a window that never validates
// would otherwise keep it busy with paint messages).
constexpr int kRtPumpMost = 64;

CString rt_string(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

bool rt_updates_views(long type) {
  return type == HC_TYPE_JOB_PREDICT || type == HC_TYPE_JOB_EVALUATE || type == HC_TYPE_JOB_UNDERSTAND ||
         type == HC_TYPE_JOB_DISCOVERY;
}

void rt_default_views() {
  auto *frame = dynamic_cast<CMDIFrameWnd *>(AfxGetMainWnd());
  CMDIChildWnd *child = frame ? frame->MDIGetActive() : nullptr;
  if (CDocument *doc = child ? child->GetActiveDocument() : nullptr)
    doc->UpdateAllViews(nullptr);
}

// A discovery task found one value of its goal in every row it read: the
// user is asked before the model is written (Yes learns). Called from the
// run, inside the dialog's timer message: nothing may be thrown out of it.
int rt_one_value(HCDiscoveryJob &job, const char *goal, const char *value, unsigned long rows, void *) {
  try {
    HCModel *model = job.getModel();
    std::string text = hc_OneValueGoalQuestion(
        goal, value, "the " + std::to_string(rows) + " rows task '" + job.getTaskTitle().data() + "' read",
        model ? model->getName().data() : "");
    return AfPromptBox(HC_IDS_GOAL_OF_ONE_VALUE, text.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

BOOL CALLBACK rt_collect(HWND hwnd, LPARAM context) {
  auto *list = reinterpret_cast<std::vector<HWND> *>(context);
  list->push_back(hwnd);
  return TRUE;
}

} // namespace

void HcSetTaskServices(const HcTaskServices &services) { rt_services = services; }
const HcTaskServices &HcGetTaskServices() { return rt_services; }

void HcUpdateTaskViews(HCJob *job) {
  if (rt_services.update_views)
    rt_services.update_views(job);
  else
    rt_default_views();
}

BEGIN_MESSAGE_MAP(CRunningTaskDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CRunningTaskDlg::CRunningTaskDlg(CWnd *parent) : CDialog(IDD_HC_RUNNING_TASK, parent) {}

CRunningTaskDlg::~CRunningTaskDlg() {
  if (rt_running == this)
    rt_running = nullptr;
}

CRunningTaskDlg *CRunningTaskDlg::Running() { return rt_running; }

void CRunningTaskDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_HC_RUN_ROWS, m_stcRows);
  DDX_Control(dx, IDC_HC_RUN_ROWS_LABEL, m_stcRowsLabel);
  DDX_Control(dx, IDCANCEL, m_btnCancel);
  DDX_Control(dx, IDOK, m_btnOK);
  DDX_Control(dx, IDC_HC_RUN_STATUS, m_stcStatus);
  DDX_Control(dx, IDC_HC_RUN_TITLE, m_stcTitle);
}

INT_PTR CRunningTaskDlg::DoModal() {
  if (rt_running && rt_running != this) {
    // One task at a time: the pump of the running task would otherwise run
    // this one inside it.
    AfxMessageBox(IDS_HC_RUN_ANOTHER, MB_OK | MB_ICONEXCLAMATION);
    m_lResult = 1;
    return IDCANCEL;
  }
  // The run takes the compute server, its token and certificate from the
  // settings file as it is now: lines written in it by hand while the
  // program runs count from the next run on.
  if (rt_services.settings)
    if (HCAppSettings *settings = rt_services.settings())
      settings->reload();
  return CDialog::DoModal();
}

CString CRunningTaskDlg::ComposeTitle(HCJob *job, const CString &host_setting) {
  if (!job)
    return CString();
  HcRunTitleFacts facts;
  facts.object_type = job->getObjectType();
  if (HCLogicalDataSource *lds = job->getInputLDS()) {
    RWCString name;
    if (lds->getName(name) != 0) {
      CString prompt;
      AfxFormatString1(prompt, IDS_HC_TABLE_INFO_FAILED, std::to_string(lds->getId()).c_str());
      CErrorDlg(nullptr).ShowError(prompt, lds);
    } else {
      facts.table = name.data();
    }
  }
  facts.auto_detect = job->isAutoDetectRemote();
  facts.host_setting = host_setting.str();
  facts.remote_mode = job->getRemoteMode();
  RWCString host;
  job->getHostName(host);
  facts.host = host.data();
  return CString(hc_RunningTaskTitle(facts, HcLoadString, nullptr));
}

BOOL CRunningTaskDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_pJob) {
    AfxMessageBox(IDS_HC_TASK_NOT_RUN, MB_OK | MB_ICONSTOP);
    return TRUE;
  }
  m_nTimer = 0;
  m_bStarted = FALSE;
  m_lResult = 0;
  m_nTimer = SetTimer(kRtTimer, kRtInterval);
  if (!m_nTimer) {
    m_stcTitle.SetWindowText(rt_string(IDS_HC_RUN_IMPOSSIBLE));
    m_stcStatus.SetWindowText("");
    m_stcRowsLabel.SetWindowText("");
    m_stcRows.SetWindowText("");
  } else {
    CString host;
    if (m_pJob->isAutoDetectRemote() && rt_services.settings)
      if (HCAppSettings *settings = rt_services.settings())
        host = settings->getSetting("BrevanHost", "").data();
    m_stcTitle.SetWindowText(ComposeTitle(m_pJob, host));
    m_stcStatus.SetWindowText(rt_string(IDS_HC_RUN_RUNNING));
    rt_running = this;
    DisableOthers();
  }
  if (!LoadAnimation())
    return FALSE;
  CWnd *place = GetDlgItem(IDC_HC_RUN_ANIMATION);
  WINDOWPLACEMENT wp = {};
  wp.length = sizeof wp;
  if (place && ::GetWindowPlacement(place->m_hWnd, &wp))
    m_rcAnimation = CRect(CPoint(wp.rcNormalPosition.left, wp.rcNormalPosition.top),
                          CSize(m_nFrameWidth, m_nFrameHeight));
  m_nFrame = 0;
  CenterWindow();
  return TRUE;
}

BOOL CRunningTaskDlg::LoadAnimation() {
  if (!m_dcMem.GetSafeHdc()) {
    CClientDC screen(nullptr);
    if (!m_dcMem.CreateCompatibleDC(&screen))
      return FALSE;
  }
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(IDB_HC_RUNNING_TASK), reinterpret_cast<LPCSTR>(RT_BITMAP));
  HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
  const void *data = loaded ? ::LockResource(loaded) : nullptr;
  DWORD size = found ? ::SizeofResource(module, found) : 0;
  if (!data || size < sizeof(BITMAPINFOHEADER)) {
    AfxMessageBox(IDS_HC_RUN_NO_BITMAP, MB_OK | MB_ICONSTOP);
    return FALSE;
  }
  // A copy whose background entry becomes the scroll-bar colour.
  std::string copy(static_cast<const char *>(data), size);
  auto *info = reinterpret_cast<BITMAPINFO *>(copy.data());
  const BITMAPINFOHEADER &head = info->bmiHeader;
  DWORD colours = head.biClrUsed ? head.biClrUsed : (head.biBitCount <= 8 ? 1u << head.biBitCount : 0u);
  size_t bits_at = head.biSize + colours * sizeof(RGBQUAD);
  if (head.biSize < sizeof(BITMAPINFOHEADER) || head.biBitCount != 4 || colours > 16 || bits_at >= size ||
      head.biWidth < 4 || head.biHeight == 0) {
    AfxMessageBox(IDS_HC_RUN_NO_BITMAP, MB_OK | MB_ICONSTOP);
    return FALSE;
  }
  auto *bits = reinterpret_cast<unsigned char *>(copy.data()) + bits_at;
  unsigned entry = bits[0] >> 4;
  if (entry < colours) {
    COLORREF c = ::GetSysColor(COLOR_SCROLLBAR);
    RGBQUAD &q = info->bmiColors[entry];
    q.rgbRed = GetRValue(c);
    q.rgbGreen = GetGValue(c);
    q.rgbBlue = GetBValue(c);
    q.rgbReserved = 0;
  }
  CClientDC screen(nullptr);
  HBITMAP made = ::CreateDIBitmap(screen.GetSafeHdc(), &head, CBM_INIT, bits, info, DIB_RGB_COLORS);
  if (!made)
    return FALSE;
  m_bitmap.Attach(made);
  m_nFrameHeight = head.biHeight < 0 ? -head.biHeight : head.biHeight;
  m_nFrameWidth = head.biWidth / 4;
  m_hOldBitmap = ::SelectObject(m_dcMem.GetSafeHdc(), made);
  return m_hOldBitmap != nullptr;
}

void CRunningTaskDlg::OnTimer(UINT_PTR id) {
  if (!m_bStarted) {
    m_bStarted = TRUE;
    m_dwLastPump = ::GetTickCount();
    sys_deps_set_yield_hook(&CRunningTaskDlg::Pump, this);
    HCOneValueGoalQuestion before = HCDiscoveryJob::setOneValueQuestion(rt_one_value, this);
    m_lResult = m_pJob ? m_pJob->run() : -1;
    HCDiscoveryJob::setOneValueQuestion(before, nullptr);
    sys_deps_set_yield_hook(nullptr, nullptr);
    if (!::IsWindow(m_hWnd))
      return;
    // The rows of the whole run, also when it was shorter than a tick.
    unsigned long rows = 0;
    if (m_pJob && m_pJob->getProgress(&rows, nullptr) == 0)
      m_stcRows.SetWindowText(std::to_string(rows).c_str());
    m_stcStatus.SetWindowText("... Done");
    ::MessageBeep(MB_OK);
    OnOK();
  } else {
    unsigned long rows = 0;
    if (m_pJob && m_pJob->getProgress(&rows, nullptr) == 0)
      m_stcRows.SetWindowText(std::to_string(rows).c_str());
    m_nFrame = (m_nFrame + 1) % 4;
    if (IsIconic())
      Invalidate(TRUE);
    else
      InvalidateRect(&m_rcAnimation, TRUE);
  }
  CDialog::OnTimer(id);
}

void CRunningTaskDlg::Pump(void *context) {
  auto *dlg = static_cast<CRunningTaskDlg *>(context);
  DWORD now = ::GetTickCount();
  if (now - dlg->m_dwLastPump < kRtPumpEvery)
    return;
  dlg->m_dwLastPump = now;
  MSG msg;
  for (int n = 0; n < kRtPumpMost && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      // The program is ending: stop the task and leave the quit for the
      // loop that waits for it.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      if (dlg->m_pJob)
        dlg->m_pJob->abort();
      return;
    }
    CWinApp *app = AfxGetApp();
    if (app ? app->PreTranslateMessage(&msg) : dlg->PreTranslateMessage(&msg))
      continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

void CRunningTaskDlg::OnPaint() {
  CPaintDC dc(this);
  if (!m_dcMem.GetSafeHdc() || !m_bitmap.GetSafeHandle())
    return;
  CPoint at = IsIconic() ? CPoint(2, 2) : m_rcAnimation.TopLeft();
  dc.BitBlt(at.x, at.y, m_nFrameWidth, m_nFrameHeight, &m_dcMem, m_nFrame * m_nFrameWidth, 0, SRCCOPY);
}

BOOL CRunningTaskDlg::OnEraseBkgnd(CDC *dc) {
  if (IsIconic())
    return TRUE;
  return CDialog::OnEraseBkgnd(dc);
}

void CRunningTaskDlg::OnOK() {
  CDialog::OnOK();
  if (m_pJob && rt_updates_views(m_pJob->getObjectType()))
    HcUpdateTaskViews(m_pJob);
}

void CRunningTaskDlg::OnCancel() {
  if (m_pJob && m_pJob->abort() != 0) {
    CErrorDlg(nullptr).ShowErrorId(IDS_HC_TASK_NOT_CANCELED, m_pJob);
    return;
  }
  // Before the first tick the job never runs; during the run the value it
  // returns replaces this one.
  m_lResult = 1;
  CDialog::OnCancel();
  if (m_bStarted)
    ShowWindow(SW_HIDE);
}

void CRunningTaskDlg::DisableOthers() {
  std::vector<HWND> windows;
  ::EnumThreadWindows(::GetCurrentThreadId(), rt_collect, reinterpret_cast<LPARAM>(&windows));
  for (HWND h : windows)
    if (h != m_hWnd && ::IsWindowVisible(h) && ::IsWindowEnabled(h)) {
      ::EnableWindow(h, FALSE);
      m_disabled.push_back(h);
    }
}

void CRunningTaskDlg::EnableOthers() {
  for (HWND h : m_disabled)
    if (::IsWindow(h))
      ::EnableWindow(h, TRUE);
  m_disabled.clear();
}

void CRunningTaskDlg::OnDestroy() {
  CDialog::OnDestroy();
  if (m_nTimer) {
    KillTimer(m_nTimer);
    m_nTimer = 0;
  }
  EnableOthers();
  if (rt_running == this)
    rt_running = nullptr;
  if (m_dcMem.GetSafeHdc()) {
    if (m_hOldBitmap)
      ::SelectObject(m_dcMem.GetSafeHdc(), m_hOldBitmap);
    m_hOldBitmap = nullptr;
    m_bitmap.DeleteObject();
    m_dcMem.DeleteDC();
  }
}

long HcRunTask(HCJob *job, CWnd *parent) {
  CRunningTaskDlg dlg(parent);
  dlg.m_pJob = job;
  dlg.DoModal();
  if (dlg.m_lResult == -1)
    CErrorDlg(parent).ShowErrorId(IDS_HC_TASK_NOT_RUN, job);
  return dlg.m_lResult;
}
