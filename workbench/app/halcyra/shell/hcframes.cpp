// The main frame and the study windows' child frame.
#include "hcframes.h"

#include "hcapp.h"
#include "hcassistdlg.h"
#include "hcdoc.h"
#include "hcres.h"
#include "hcview.h"

namespace {

// The first pane, ID_SEPARATOR, is the stretching message pane; the key indicators stand to its
// right in this order.
const UINT hc_indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

// First items of the popups the "&Action" menu may hold.
const UINT hc_action_first_items[] = {ID_HC_ACTION_NOTHING,    ID_HC_MODULE_PROPERTIES, ID_HC_TASK_PROPERTIES,
                                      ID_HC_ADD_TABLE,         ID_HC_MODEL_PROPERTIES,  ID_HC_TABLE_PROPERTIES,
                                      ID_HC_PRINTING_UNAVAILABLE};

// A popup is known by the id of its first item alone. OnInitMenu refills the popup it finds this
// way, so whatever it copies in must also begin with a listed id, or the next call no longer finds
// the menu. Null (a menu entry without a submenu) and an empty popup are refused.
bool hc_is_action_popup(CMenu *popup) {
  if (!popup || popup->GetMenuItemCount() == 0)
    return false;
  UINT first = popup->GetMenuItemID(0);
  for (UINT id : hc_action_first_items)
    if (first == id)
      return true;
  return false;
}

} // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  ON_WM_CREATE()
  AF_WM(WM_INITMENU, t->OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(AF_WP))); return 1;)
  ON_COMMAND(ID_HC_DATA_FLOW, OnDataFlow)
  ON_UPDATE_COMMAND_UI(ID_HC_DATA_FLOW, OnUpdateDataFlow)
  ON_COMMAND(ID_HC_ASSISTANT, OnAssistant)
  ON_UPDATE_COMMAND_UI(ID_HC_ASSISTANT, OnUpdateAssistant)
  ON_COMMAND(ID_HELP, OnHelpContents)
  ON_COMMAND(ID_DEFAULT_HELP, OnHelpContents)
END_MESSAGE_MAP()

CMainFrame::~CMainFrame() {
  m_background.DeleteObject();
  m_popupMenu.DestroyMenu();
}

int CMainFrame::OnCreate(LPCREATESTRUCTA) {
  // The base handling of WM_CREATE comes first, and the bars are made only on a frame that has
  // passed it. Each -1 returned from here makes Windows give up the frame's creation.
  if (Default() == -1) {
    AfxMessageBox(IDS_HC_NO_APPLICATION, MB_OK);
    return -1;
  }
  if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadToolBar(IDR_HC_MAINFRAME)) {
    AfxMessageBox(IDS_HC_NO_TOOLBAR, MB_OK);
    return -1;
  }
  if (!m_wndStatusBar.Create(this) ||
      !m_wndStatusBar.SetIndicators(hc_indicators, static_cast<int>(sizeof hc_indicators / sizeof *hc_indicators))) {
    AfxMessageBox(IDS_HC_NO_STATUS_BAR, MB_OK);
    return -1;
  }
  m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  m_popupMenu.LoadMenu(IDR_HC_POPUPS);
  m_background.LoadBitmap(IDB_HC_BACKGROUND);
  return 0;
}

// Makes the Assistant window once; later calls return at the first test. The hidden flag must be 1
// when the posted command arrives, because OnAssistant toggles: it then shows the window, where a
// 0 would make it hide it. Posting lets the current handler finish before that.
void CMainFrame::EnsureAssistant() {
  if (m_pAssistantWnd)
    return;
  m_bAssistantHidden = 1;
  m_pAssistantWnd = new CAssistantDlg(nullptr);
  if (::IsWindowEnabled(m_hWnd))
    ::SetActiveWindow(m_hWnd);
  PostMessage(WM_COMMAND, ID_HC_ASSISTANT);
}

// Folds the frame by the height of its client area and unfolds it again. With a window 600 high
// and a client area 540 high, hiding saves 540 and leaves 60; showing adds the 540 back for 600.
// The saved height is written only on hiding, so m_bDataFlowShown has to start at 1.
void CMainFrame::OnDataFlow() {
  CRect window;
  GetWindowRect(&window);
  if (m_bDataFlowShown) {
    GetClientRect(&m_savedClient);
    window.bottom -= m_savedClient.Height();
    m_bDataFlowShown = 0;
  } else {
    window.bottom += m_savedClient.Height();
    m_bDataFlowShown = 1;
  }
  SetWindowPos(nullptr, 0, 0, window.Width(), window.Height(), SWP_NOMOVE | SWP_NOZORDER);
  RedrawWindow();
}

void CMainFrame::OnUpdateDataFlow(CCmdUI *ui) { ui->SetCheck(m_bDataFlowShown); }

void CMainFrame::OnAssistant() {
  if (!m_pAssistantWnd) {
    AfxMessageBox(IDS_HC_NO_ASSISTANT, MB_OK);
    return;
  }
  if (m_bAssistantHidden) {
    // Shown beside the main window, which keeps the focus; but a modal
    // box shown meanwhile (the main window is then disabled) keeps it.
    m_pAssistantWnd->ShowWindow(SW_SHOWNOACTIVATE);
    if (::IsWindowEnabled(m_hWnd))
      ::SetActiveWindow(m_hWnd);
    m_bAssistantHidden = 0;
  } else {
    m_pAssistantWnd->ShowWindow(SW_HIDE);
    m_bAssistantHidden = 1;
  }
}

void CMainFrame::OnUpdateAssistant(CCmdUI *ui) {
  ui->SetCheck(!m_bAssistantHidden);
  ui->Enable(HcApp()->GetActiveDocument() != nullptr);
}

// Refills the "&Action" menu in place each time a menu is about to open, so that it offers what
// suits the current selection or printing.
void CMainFrame::OnInitMenu(CMenu *menu) {
  Default();
  if (!menu)
    return;
  CMenu *action = nullptr;
  // Searched from the right, so the rightmost matching popup is taken.
  for (int i = static_cast<int>(menu->GetMenuItemCount()) - 1; i >= 0 && !action; --i)
    if (hc_is_action_popup(menu->GetSubMenu(i)))
      action = menu->GetSubMenu(i);
  if (!action)
    return;
  // While m_bPrinting is set the popup at position 6 is used whatever the view; otherwise the
  // active diagram view chooses. With no source the menu keeps its former items.
  CMenu *source = nullptr;
  if (m_bPrinting)
    source = m_popupMenu.GetSubMenu(6);
  else if (auto *view = dynamic_cast<CHalcyraView *>(GetActiveView()))
    source = view->ChoosePopup();
  if (!source)
    return;
  // Deleted from the end, as each deletion moves the later positions down by one.
  for (int i = static_cast<int>(action->GetMenuItemCount()) - 1; i >= 0; --i)
    action->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
  for (UINT i = 0; i < source->GetMenuItemCount(); ++i) {
    UINT id = source->GetMenuItemID(static_cast<int>(i));
    // GetMenuItemID gives 0 for a separator, which has no text to copy.
    if (id == 0) {
      action->AppendMenu(MF_SEPARATOR);
      continue;
    }
    // Room for 100 characters and the closing null; a longer item text is cut.
    char text[101];
    source->GetMenuString(i, text, sizeof text, MF_BYPOSITION);
    action->AppendMenu(MF_STRING, id, text);
  }
}

void CMainFrame::OnHelpContents() { HcApp()->ShowHelp(0, this); }

// ---- child frame ----

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
  AF_WM(WM_MDIACTIVATE, t->OnMDIActivate(reinterpret_cast<HWND>(AF_LP) == t->m_hWnd,
                                         CWnd::FromHandle(reinterpret_cast<HWND>(AF_LP)),
                                         CWnd::FromHandle(reinterpret_cast<HWND>(AF_WP)));
        return 1;)
END_MESSAGE_MAP()

void CChildFrame::ActivateFrame(int cmd_show) {
  // Maximised through the MDI client before the base class activates the frame, so a study window
  // comes up at full size whatever cmd_show says.
  if (CMDIFrameWnd *frame = GetMDIFrame())
    ::SendMessageA(frame->m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
  CMDIChildWnd::ActivateFrame(cmd_show);
}

void CChildFrame::OnMDIActivate(BOOL activate, CWnd *activate_wnd, CWnd *deactivate_wnd) {
  CMDIChildWnd::OnMDIActivate(activate, activate_wnd, deactivate_wnd);
  if (!activate)
    return;
  // The study document remembers its last active frame and becomes the
  // application's active document.
  if (auto *doc = dynamic_cast<CHalcyraDoc *>(GetActiveDocument())) {
    doc->m_pLastFrame = this;
    // Done on activation only: a frame losing activation leaves its document active until another
    // study's frame takes over.
    HcApp()->SetActiveDocument(doc, 0);
  }
}
