// The tool bar and the status bar of a frame, on the system's common
// controls.
#include "afintern.h"

#include <commctrl.h>
#include <algorithm>
#include <cstring>
#include <string>

namespace {
// Linear search that gives the first position of an id, or -1. A status bar with two separators
// therefore finds the leftmost one as its message pane.
int afb_index_of(const std::vector<UINT> &ids, UINT id) {
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id)
      return static_cast<int>(i);
  return -1;
}

// The state of a bar item asked through the command route.
class AfBarCmdUI : public CCmdUI {
public:
  HWND bar = nullptr;
  bool tool = false;
  void Enable(int on) override {
    CCmdUI::Enable(on);
    if (tool)
      ::SendMessageA(bar, TB_ENABLEBUTTON, m_nID, MAKELONG(on ? TRUE : FALSE, 0));
  }
  void SetCheck(int check) override {
    CCmdUI::SetCheck(check);
    if (tool)
      ::SendMessageA(bar, TB_CHECKBUTTON, m_nID, MAKELONG(check ? TRUE : FALSE, 0));
  }
};
} // namespace

// Both outputs are emptied first, so a FALSE return leaves no old text in them. "Open a
// file\nOpen" gives the fly-by "Open a file" and the tooltip "Open"; a string without '\n' is all
// fly-by and leaves the tooltip empty. Either pointer may be null.
BOOL AfGetCommandTexts(UINT id, CString *fly_by, CString *tooltip) {
  CString s;
  if (fly_by)
    fly_by->Empty();
  if (tooltip)
    tooltip->Empty();
  if (id == 0 || !s.LoadString(id))
    return FALSE;
  int nl = s.Find('\n');
  if (fly_by)
    *fly_by = nl >= 0 ? s.Left(nl) : s;
  if (tooltip && nl >= 0)
    *tooltip = s.Mid(nl + 1);
  return TRUE;
}

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

// ---- tool bar ----------------------------------------------------------------------------------

BOOL CToolBar::Create(CWnd *parent, DWORD style, UINT id) {
  m_dwStyle = style;
  // Only WS_CHILD and WS_VISIBLE pass from the caller's style. The CBRS_ bits stay in m_dwStyle,
  // since the control would read them as styles of its own.
  DWORD ws = (style & (WS_CHILD | WS_VISIBLE)) | WS_CHILD | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT | CCS_TOP |
             CCS_NODIVIDER;
  if (!CreateEx(0, TOOLBARCLASSNAMEA, nullptr, ws, 0, 0, 0, 0, AfSafeHwnd(parent),
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  // The control must know the size of TBBUTTON before SetButtons adds the first button.
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  if (parent && parent->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
    static_cast<CMDIFrameWnd *>(parent)->SetControlBar(ID_VIEW_TOOLBAR, this);
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id_resource) {
  HINSTANCE inst = AfxGetResourceHandle();
  HRSRC res = ::FindResourceA(inst, MAKEINTRESOURCEA(id_resource), MAKEINTRESOURCEA(241));
  HGLOBAL mem = res ? ::LoadResource(inst, res) : nullptr;
  DWORD size = res ? ::SizeofResource(inst, res) : 0;
  const auto *w = mem ? static_cast<const WORD *>(::LockResource(mem)) : nullptr;
  // Checked against the resource's size before use.
  if (!w || size < 8 || w[0] != 1 || size < 8u + 2u * w[3])
    return FALSE;
  m_nButtonWidth = w[1];
  m_nButtonHeight = w[2];
  std::vector<UINT> ids(w + 4, w + 4 + w[3]);
  if (!m_hWnd)
    return FALSE;
  // The image size has to be set before any bitmap is added, or the control cuts the strip at its
  // default size.
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELONG(m_nButtonWidth, m_nButtonHeight));
  HBITMAP bmp = ::LoadBitmapA(inst, MAKEINTRESOURCEA(id_resource));
  if (bmp) {
    TBADDBITMAP ab = {nullptr, reinterpret_cast<UINT_PTR>(bmp)};
    // Separators have no picture in the strip, so only nonzero ids count: {100, 0, 101} has two
    // images. SetButtons numbers the images by the same rule.
    int images = 0;
    for (UINT id : ids)
      images += id != 0;
    SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(images), reinterpret_cast<LPARAM>(&ab));
  } else {
    TBADDBITMAP ab = {HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
    SendMessage(TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&ab));
  }
  return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

BOOL CToolBar::SetButtons(const UINT *ids, int count) {
  if (!m_hWnd || count < 0 || (count > 0 && !ids))
    return FALSE;
  // Old buttons go first, always from position 0 because the rest move down, so a second call
  // replaces the set instead of adding to it.
  while (SendMessage(TB_BUTTONCOUNT) > 0)
    SendMessage(TB_DELETEBUTTON, 0);
  m_ids.assign(ids, ids + count);
  std::vector<TBBUTTON> buttons(static_cast<size_t>(count));
  int image = 0;
  for (int i = 0; i < count; ++i) {
    TBBUTTON &b = buttons[static_cast<size_t>(i)];
    std::memset(&b, 0, sizeof b);
    if (ids[i] == ID_SEPARATOR) {
      b.fsStyle = BTNS_SEP;
    } else {
      // The image index moves on only for real buttons. For {100, 0, 101} the buttons get images 0
      // and 1, although the second one is at position 2.
      b.iBitmap = image++;
      b.idCommand = static_cast<int>(ids[i]);
      b.fsState = TBSTATE_ENABLED;
      b.fsStyle = BTNS_BUTTON;
    }
  }
  if (count > 0)
    SendMessage(TB_ADDBUTTONSA, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons.data()));
  SendMessage(TB_AUTOSIZE);
  return TRUE;
}

// An index out of range gives ID_SEPARATOR, the same value a real separator has, so a caller
// cannot tell the two apart by the result.
UINT CToolBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? m_ids[static_cast<size_t>(index)] : ID_SEPARATOR;
}

CString CToolBar::GetButtonTipText(UINT id) const {
  CString tip;
  AfGetCommandTexts(id, nullptr, &tip);
  return tip;
}

BOOL CToolBar::OnToolTipText(UINT id, NMHDR *nmhdr, LRESULT *result) {
  auto *info = reinterpret_cast<NMTTDISPINFOA *>(nmhdr);
  CString tip = GetButtonTipText(id);
  // The tooltip control reads the text after this call returns, so it is kept in the member m_tip
  // and not in the local string. At most 255 characters fit, and the last byte is set because
  // strncpy adds no end mark to a longer text.
  std::strncpy(m_tip, tip.GetString(), sizeof m_tip - 1);
  m_tip[sizeof m_tip - 1] = '\0';
  info->lpszText = m_tip;
  // A null hinst marks lpszText as a pointer to text and not as a string resource id.
  info->hinst = nullptr;
  *result = 0;
  return TRUE;
}

BOOL CToolBar::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  return CControlBar::OnChildNotify(message, wParam, lParam, result);
}

// Each button gets a fresh AfBarCmdUI, and DoUpdate sends it along the target's command route; a
// handler's Enable or SetCheck then reaches the button. Separators have no command and are passed
// over.
void CToolBar::OnUpdateCmdUI(CFrameWnd *target, BOOL disable_if_no_handler) {
  for (size_t i = 0; i < m_ids.size(); ++i) {
    if (m_ids[i] == ID_SEPARATOR)
      continue;
    AfBarCmdUI ui;
    ui.bar = m_hWnd;
    ui.tool = true;
    ui.m_nID = m_ids[i];
    ui.m_nIndex = static_cast<unsigned>(i);
    ui.m_nIndexMax = static_cast<unsigned>(m_ids.size());
    ui.m_pOther = this;
    ui.DoUpdate(target, disable_if_no_handler);
  }
}

// ---- status bar --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
  ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CStatusBar::Create(CWnd *parent, DWORD style, UINT id) {
  m_dwStyle = style;
  if (!CreateEx(0, STATUSCLASSNAMEA, nullptr, (style & WS_VISIBLE) | WS_CHILD | SBARS_SIZEGRIP, 0, 0, 0, 0,
                AfSafeHwnd(parent), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  if (parent && parent->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
    static_cast<CMDIFrameWnd *>(parent)->SetControlBar(ID_VIEW_STATUS_BAR, this);
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT *ids, int count) {
  // With 255 panes the highest index is 254, which stays below SB_SIMPLEID (255), the index the
  // control keeps for its simple mode.
  if (!m_hWnd || count <= 0 || count > 255 || !ids)
    return FALSE;
  m_ids.assign(ids, ids + count);
  // The panes must exist before their texts are set.
  LayoutPanes();
  for (int i = 0; i < count; ++i)
    SetPaneText(i, "", FALSE);
  SetMessageFor(0);
  return TRUE;
}

void CStatusBar::LayoutPanes() {
  if (!m_hWnd || m_ids.empty())
    return;
  CRect client;
  GetClientRect(&client);
  HDC dc = ::GetDC(m_hWnd);
  // The texts are measured in the bar's own font; a fresh DC would use the system font and give
  // wrong widths.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  std::vector<int> widths(m_ids.size());
  int fixed = 0;
  for (size_t i = 0; i < m_ids.size(); ++i) {
    if (m_ids[i] == ID_SEPARATOR)
      continue;
    CString text;
    text.LoadString(m_ids[i]);
    SIZE sz = {0, 0};
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &sz);
    widths[i] = sz.cx + 12;
    fixed += widths[i];
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  // In a client 600 wide with three indicators of 40, the stretch is 600 - 120 - 20 = 460. A
  // narrow window would make this negative, so 40 is the least.
  int stretch = std::max(40, static_cast<int>(client.Width()) - fixed - 20);
  std::vector<int> edges(m_ids.size());
  int x = 0;
  for (size_t i = 0; i < m_ids.size(); ++i) {
    x += m_ids[i] == ID_SEPARATOR ? stretch : widths[i];
    edges[i] = x;
  }
  // SB_SETPARTS takes right edges, not widths, and -1 runs the last pane to the border. With the
  // message pane first, the edges above are 460, 500, 540, -1.
  edges.back() = -1;
  SendMessage(SB_SETPARTS, static_cast<WPARAM>(edges.size()), reinterpret_cast<LPARAM>(edges.data()));
}

void CStatusBar::OnSize(UINT, int, int) {
  // The control resizes itself in its own WM_SIZE handling, so that runs first and LayoutPanes
  // then reads the new client width.
  Default();
  LayoutPanes();
}

BOOL CStatusBar::SetPaneText(int index, const char *text, BOOL update) {
  if (!m_hWnd || index < 0 || index >= GetCount())
    return FALSE;
  SendMessage(SB_SETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text ? text : ""));
  if (update)
    UpdateWindow();
  return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
  if (!m_hWnd || index < 0 || index >= GetCount())
    return CString();
  LRESULT len = ::SendMessageA(m_hWnd, SB_GETTEXTLENGTHA, static_cast<WPARAM>(index), 0);
  // The low word of the result is the length and the high word the drawing type, so only the low
  // word sizes the buffer, with one byte more for the end mark.
  std::string buf(static_cast<size_t>(LOWORD(len)) + 1, '\0');
  ::SendMessageA(m_hWnd, SB_GETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(std::strlen(buf.c_str()));
  return CString(buf);
}

int CStatusBar::CommandToIndex(UINT id) const { return afb_index_of(m_ids, id); }

void CStatusBar::SetMessageFor(UINT id) {
  int pane = CommandToIndex(ID_SEPARATOR);
  if (pane < 0)
    return;
  CString text;
  // Id 0 and a command without a string both fall back to the idle message. A bar without an
  // ID_SEPARATOR pane has already returned.
  if (id == 0 || !AfGetCommandTexts(id, &text, nullptr))
    text.LoadString(AFX_IDS_IDLEMESSAGE);
  SetPaneText(pane, text);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd *, BOOL) {
  // The keyboard indicators show their text while their key is on.
  static const struct {
    UINT id;
    int key;
  } keys[] = {{ID_INDICATOR_CAPS, VK_CAPITAL}, {ID_INDICATOR_NUM, VK_NUMLOCK}, {ID_INDICATOR_SCRL, VK_SCROLL}};
  for (const auto &k : keys) {
    int pane = CommandToIndex(k.id);
    if (pane < 0)
      continue;
    CString text;
    if (::GetKeyState(k.key) & AF_KEY_TOGGLED)
      text.LoadString(k.id);
    // This runs at idle time, so the text is set only when it differs; otherwise the pane would be
    // redrawn on each pass.
    if (GetPaneText(pane) != text)
      SetPaneText(pane, text, FALSE);
  }
}
