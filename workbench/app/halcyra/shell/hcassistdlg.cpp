// The Assistant window (see hcassistdlg.h).
#include "hcassistdlg.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "hcapp.h"
#include "hcassist.h"
#include "hcframes.h"
#include "hcres.h"

namespace {

// Client coordinates of the rows: row k runs from 12 + 24k to 36 + 24k, so row 2 covers 60 to 84,
// with its picture at 4 to 12 and its label from 24.
const int kLabelLeft = 24, kLabelRight = 200, kPictureLeft = 4, kPictureRight = 12;
const int kRowTop = 12, kRowPitch = 24;

// The pictures of the states, in the order of m_states.
int ad_picture_index(int state) {
  switch (hc_StatePicture(state)) {
  case IDB_HC_STEP_DONE: return 0;
  case IDB_HC_STEP_BEST_NEXT: return 1;
  case IDB_HC_STEP_CAN: return 2;
  case IDB_HC_STEP_CANNOT: return 3;
  // Index 4 means a row without a picture. Callers must test for less than 4 before indexing
  // m_states with it.
  default: return 4;
  }
}

} // namespace

BEGIN_MESSAGE_MAP(CAssistantDlg, CDialog)
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
  ON_WM_CLOSE()
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CAssistantDlg::CAssistantDlg(CWnd *parent)
    : CDialog(IDD_HC_ASSISTANT, parent), m_guard(static_cast<long>(std::time(nullptr))) {
  // The window is made inside the constructor, so OnInitDialog has already run when it returns;
  // SetAssistant must follow to fill the rows.
  Create(IDD_HC_ASSISTANT, parent);
}

CAssistantDlg::~CAssistantDlg() {
  if (m_hWnd)
    DestroyWindow();
}

void CAssistantDlg::PlaceBesideMain(bool show) {
  CWnd *main = AfxGetMainWnd();
  if (!main)
    return;
  const UINT shown = show ? SWP_SHOWWINDOW : 0;
  WINDOWPLACEMENT wp = {};
  // The Windows call needs the structure's length filled in beforehand.
  wp.length = sizeof wp;
  ::GetWindowPlacement(main->m_hWnd, &wp);
  // Beside a maximized or minimized main window there is no room to work out: position and size
  // stay, and the window goes just behind the main one in the stacking order.
  if (wp.showCmd != SW_SHOWNORMAL && wp.showCmd != SW_RESTORE) {
    SetWindowPos(main, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | shown | SWP_NOACTIVATE);
    return;
  }
  // The whole window, frame and caption included, goes left of the main
  // window: none of it covers the main window's menus.
  CRect client, frame, own;
  GetClientRect(&client);
  main->GetWindowRect(&frame);
  GetWindowRect(&own);
  const int width = std::max(client.Width(), own.Width());
  int x = frame.left - width, y = frame.top;
  if (x < 0) {
    x = 0;
    // The main window makes room on the left: it moves right, and gives up
    // only the width that would pass the screen's right edge.
    if (wp.rcNormalPosition.left < width) {
      // With a width of 230 and the main window at 100 to 900 on a 1024 screen, x would be -130
      // and becomes 0. The shift is 130: left becomes 230, and right would be 1030 but is cut to
      // 1024. The width + 1 floor keeps right beyond left.
      const int shift = width - wp.rcNormalPosition.left;
      wp.rcNormalPosition.left = width;
      wp.rcNormalPosition.right =
          std::max<LONG>(width + 1, std::min<LONG>(wp.rcNormalPosition.right + shift, ::GetSystemMetrics(SM_CXSCREEN)));
      ::SetWindowPlacement(main->m_hWnd, &wp);
    }
  }
  SetWindowPos(main, x, y, 0, 0, SWP_NOSIZE | shown | SWP_NOACTIVATE);
}

BOOL CAssistantDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  PlaceBesideMain(true);
  // The loading order must match the indexes ad_picture_index returns.
  m_states[0].LoadBitmap(IDB_HC_STEP_DONE);
  m_states[1].LoadBitmap(IDB_HC_STEP_BEST_NEXT);
  m_states[2].LoadBitmap(IDB_HC_STEP_CAN);
  m_states[3].LoadBitmap(IDB_HC_STEP_CANNOT);
  const BYTE pitch = VARIABLE_PITCH | FF_SWISS;
  m_stepFont.CreateFont(16, 0, 0, 0, 500, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, pitch, "MS Sans Serif");
  m_headingFont.CreateFont(16, 0, 0, 0, 600, 1, 1, 0, ANSI_CHARSET, 0, 0, 0, pitch, "MS Sans Serif");
  m_descriptionFont.CreateFont(10, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, pitch, "MS Sans Serif");
  // Controls for the full number of rows are made once; Refresh fills, shows or hides them. The
  // pictures start without WS_VISIBLE, so they stay unseen until then.
  for (int k = 0; k < HC_ASSISTANT_ROWS; ++k) {
    int top = kRowTop + kRowPitch * k;
    m_labels[k].Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_LEFTNOWORDWRAP,
                       CRect(kLabelLeft, top, kLabelRight, top + kRowPitch), this, static_cast<UINT>(k));
    m_labels[k].SetFont(&m_stepFont);
    m_pictures[k].Create("", WS_CHILD | WS_TABSTOP | SS_BITMAP,
                         CRect(kPictureLeft, top, kPictureRight, top + kRowPitch), this, static_cast<UINT>(k));
    m_pictures[k].SetBitmap(static_cast<HBITMAP>(m_states[0].GetSafeHandle()));
  }
  // The empty rectangle is provisional: Refresh moves the description under the last used row.
  m_description.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0xFFFF);
  m_description.SetFont(&m_descriptionFont);
  return TRUE;
}

void CAssistantDlg::SetAssistant(CAssistant *assistant) {
  // Stored before the check, so a null assistant also replaces the previous one, and the rows keep
  // their old text.
  m_pAssistant = assistant;
  if (!assistant) {
    AfxMessageBox(IDS_HC_NO_ASSISTANT_ACCESS, MB_OK);
    return;
  }
  SetWindowText(assistant->GetName());
  CRect before, after;
  GetWindowRect(&before);
  AfFitCaption(m_hWnd);
  GetWindowRect(&after);
  // A window widened for its title is placed again, still beside the main
  // window.
  if (after.Width() != before.Width())
    PlaceBesideMain(false);
  Refresh();
}

void CAssistantDlg::Refresh() {
  if (!m_pAssistant) {
    AfxMessageBox(IDS_HC_NO_ASSISTANT_ACCESS, MB_OK);
    return;
  }
  // Steps beyond the rows made in OnInitDialog are not shown.
  int rows = m_pAssistant->GetStepCount();
  if (rows > HC_ASSISTANT_ROWS)
    rows = HC_ASSISTANT_ROWS;
  for (int k = 0; k < rows; ++k) {
    short row = static_cast<short>(k);
    m_labels[k].SetWindowText(m_pAssistant->GetStepName(row).c_str());
    int picture = ad_picture_index(m_pAssistant->GetStepState(row));
    // A state with no picture makes the row a heading. Both branches set the font and visibility,
    // because the same row may have held the other kind for an earlier assistant.
    if (picture < 4) {
      m_pictures[k].SetBitmap(static_cast<HBITMAP>(m_states[picture].GetSafeHandle()));
      m_pictures[k].ShowWindow(SW_RESTORE);
      m_labels[k].SetFont(&m_stepFont);
    } else {
      m_pictures[k].SetBitmap(nullptr);
      m_pictures[k].ShowWindow(SW_HIDE);
      m_labels[k].SetFont(&m_headingFont);
    }
  }
  if (rows > 0) {
    CRect window, last;
    GetWindowRect(&window);
    m_pictures[rows - 1].GetWindowRect(&last);
    int below = last.bottom - window.top;
    m_description.MoveWindow(24, below, window.Width() - 48, 60);
    SetWindowPos(nullptr, 0, 0, window.Width(), below + 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Clears rows left over from an assistant with more steps.
  for (int k = rows; k < HC_ASSISTANT_ROWS; ++k) {
    m_labels[k].SetWindowText("");
    m_pictures[k].SetBitmap(nullptr);
    m_pictures[k].ShowWindow(SW_HIDE);
  }
  m_description.SetWindowText("");
  Invalidate();
  UpdateWindow();
}

// The light counterpart of Refresh: it swaps bitmaps but leaves names, fonts, visibility and
// window size alone. A change of assistant therefore needs Refresh.
void CAssistantDlg::UpdatePictures() {
  if (!m_pAssistant) {
    AfxMessageBox(IDS_HC_NO_ASSISTANT_ACCESS, MB_OK);
    return;
  }
  int rows = m_pAssistant->GetStepCount();
  for (int k = 0; k < rows && k < HC_ASSISTANT_ROWS; ++k) {
    int picture = ad_picture_index(m_pAssistant->GetStepState(static_cast<short>(k)));
    m_pictures[k].SetBitmap(picture < 4 ? static_cast<HBITMAP>(m_states[picture].GetSafeHandle()) : nullptr);
  }
}

int CAssistantDlg::HitTest(int x, int y) const { return hc_AssistantHitTest(x, y); }

void CAssistantDlg::PlaceBeside(const RECT &size, RECT &placed) {
  CRect window;
  GetWindowRect(&window);
  HcRect a{window.left, window.top, window.right, window.bottom};
  HcRect s{size.left, size.top, size.right, size.bottom};
  HcRect p = hc_PlaceBeside(a, GetSystemMetrics(SM_CXSCREEN), s);
  placed = RECT{static_cast<LONG>(p.left), static_cast<LONG>(p.top), static_cast<LONG>(p.right),
                static_cast<LONG>(p.bottom)};
}

void CAssistantDlg::OnStepClicked(int row) {
  // The guard was started with the window's creation time; a click it does not accept is dropped
  // without a message.
  if (!m_guard.Accept(static_cast<long>(std::time(nullptr))))
    return;
  if (!m_pAssistant) {
    AfxMessageBox(IDS_HC_NO_ASSISTANT_ACCESS, MB_OK);
    return;
  }
  short r = static_cast<short>(row);
  if (m_pAssistant->IsStepRunnable(r)) {
    m_pAssistant->DoStep(r);
  } else {
    // A step that cannot run gives its reason, and an empty reason shows nothing.
    std::string refusal = m_pAssistant->GetStepRefusal(r);
    if (!refusal.empty())
      AfxMessageBox(refusal.c_str(), MB_OK);
  }
}

void CAssistantDlg::OnLButtonUp(UINT flags, CPoint point) {
  int row = HitTest(point.x, point.y);
  if (row != -1 && m_pAssistant) {
    OnStepClicked(row);
    // Tested again because the step has run in between; with a null assistant UpdatePictures would
    // put up an error box.
    if (m_pAssistant)
      UpdatePictures();
  }
  Default();
  (void)flags;
}

int CAssistantDlg::MainIsModal() const {
  CWnd *main = AfxGetMainWnd();
  // A modal dialog disables its owner, so a disabled main window is taken as the sign of one.
  return main && main->m_hWnd && !::IsWindowEnabled(main->m_hWnd) ? 1 : 0;
}

void CAssistantDlg::DrawRowFrame(int row, COLORREF colour) {
  // Lets OnMouseMove pass a previous row of -1, for which nothing is drawn.
  if (row < 0 || row >= HC_ASSISTANT_ROWS)
    return;
  CRect picture;
  m_pictures[row].GetWindowRect(&picture);
  ScreenToClient(&picture);
  HcRect in{picture.left, picture.top, picture.right, picture.bottom}, frame;
  if (!hc_HoverFrame(in, frame))
    return;
  CClientDC dc(this);
  CPen pen(PS_SOLID, 1, colour);
  CPen *old_pen = dc.SelectObject(&pen);
  // The hollow brush keeps the rectangle from painting over the picture inside it.
  CGdiObject *old_brush = dc.SelectStockObject(NULL_BRUSH);
  dc.Rectangle(static_cast<int>(frame.left), static_cast<int>(frame.top), static_cast<int>(frame.right),
               static_cast<int>(frame.bottom));
  // The pen is destroyed before dc, being declared after it, so it must be selected out first.
  dc.SelectObject(old_pen);
  if (old_brush)
    dc.SelectObject(old_brush);
}

void CAssistantDlg::OnMouseMove(UINT flags, CPoint point) {
  (void)flags;
  if (MainIsModal())
    return;
  int row = HitTest(point.x, point.y);
  if (row != -1 && m_pAssistant) {
    m_description.SetWindowText(m_pAssistant->GetStepDescription(static_cast<short>(row)).c_str());
    // Frames and Revalidate wait for a change of row, not each mouse movement. The old frame is
    // overdrawn in light grey and the new one drawn in black; moving off the rows leaves the last
    // frame standing.
    if (row != m_nHoverRow) {
      DrawRowFrame(m_nHoverRow, RGB(192, 192, 192));
      DrawRowFrame(row, RGB(0, 0, 0));
      m_nHoverRow = row;
      if (m_pAssistant->Revalidate())
        UpdatePictures();
    }
  }
  Default();
}

BOOL CAssistantDlg::OnSetCursor(CWnd *wnd, UINT hit, UINT message) {
  if (MainIsModal()) {
    // Disabling the window keeps clicks from starting steps during a modal dialog. The first
    // cursor message after the main window is enabled again turns it back on.
    EnableWindow(FALSE);
    (void)wnd;
    (void)hit;
    (void)message;
    return static_cast<BOOL>(Default());
  }
  EnableWindow(TRUE);
  ::SetCursor(HcApp()->m_hAppCursor ? HcApp()->m_hAppCursor : ::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

void CAssistantDlg::OnClose() {
  // Closing only hides: the View command does it and keeps the mark.
  if (auto *main = dynamic_cast<CMainFrame *>(AfxGetMainWnd())) {
    main->m_bAssistantHidden = 0;
    // Posted rather than sent, so the command runs after this handler has returned.
    main->PostMessage(WM_COMMAND, ID_HC_ASSISTANT);
  }
}

BOOL CAssistantDlg::OnHelpInfo(HELPINFO *) {
  if (!m_pAssistant) {
    AfxMessageBox(IDS_HC_NO_ASSISTANT_ACCESS, MB_OK);
    return TRUE;
  }
  CString clustering;
  clustering.LoadString(IDS_HC_CLUSTERING_NAME);
  // The assistant is recognised by its name: the clustering one has its own help topic, others get
  // the window's general one.
  HcApp()->ShowHelp(clustering == m_pAssistant->GetName() ? IDS_HC_CLUSTERING_NAME : IDD_HC_ASSISTANT, this);
  return TRUE;
}
