// The common controls: thin classes over the system's control messages.
#include "afintern.h"

// Wraps six system control classes so that callers use methods instead of window messages. Create
// hands a window class name to CWnd::Create; the other methods send to m_hWnd and cast the result
// back, so the control itself holds items, text and selection and has to exist first. Item texts
// of combo and list boxes take their own route: af_item_text decides whether they go out through
// AfSendTextW, and AfItemBytes reads them back. Edit and tree texts go directly through the ANSI
// messages.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

#define AF_SEND(msg, wp, lp) ::SendMessageA(m_hWnd, (msg), (WPARAM)(wp), (LPARAM)(lp))

namespace {

// Owner-drawn list and combo boxes without strings take item data where
// the others take texts: those messages stay as they are.
bool af_items_are_texts(HWND h, UINT message) {
  const LONG style = ::GetWindowLongA(h, GWL_STYLE);
  // The message number tells the two kinds apart: CB_ADDSTRING (0x143) lies in the combo range,
  // LB_ADDSTRING (0x180) above it. They need separate tests because their has-strings bits differ,
  // 0x200 for a combo box and 0x40 for a list box.
  if (message >= CB_GETEDITSEL && message <= CB_MSGMAX)
    return !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
  // Any message outside the combo range is taken as a list box's. LBS_OWNERDRAWFIXED alone gives
  // false; with LBS_HASSTRINGS added it gives true.
  return !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS);
}

// An item text given in UTF-16 (see afwnd.h).
LRESULT af_item_text(HWND h, UINT message, WPARAM wParam, const char *text) {
  // Without strings the pointer is itself the item's data, so converting what it points to would
  // store the wrong value or read memory that holds no text.
  if (!af_items_are_texts(h, message))
    return ::SendMessageA(h, message, wParam, reinterpret_cast<LPARAM>(text));
  return AfSendTextW(h, message, wParam, text);
}

// As af_read_item into a buffer of at least its length + 1 bytes.
int af_copy_item(HWND h, UINT length_message, UINT text_message, int index, char *buffer) {
  std::string bytes;
  int n = AfItemBytes(h, length_message, text_message, index, bytes);
  // A negative result is passed on with the buffer untouched; a null buffer asks for the result
  // alone.
  if (n < 0 || !buffer)
    return n;
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  return n;
}

} // namespace

BOOL CButton::Create(const char *caption, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::Create("BUTTON", caption, style, rect, parent, id);
}
int CButton::GetCheck() const { return static_cast<int>(AF_SEND(BM_GETCHECK, 0, 0)); }
void CButton::SetCheck(int check) { AF_SEND(BM_SETCHECK, check, 0); }
UINT CButton::GetState() const { return static_cast<UINT>(AF_SEND(BM_GETSTATE, 0, 0)); }
void CButton::SetState(BOOL highlight) { AF_SEND(BM_SETSTATE, highlight, 0); }
// The low byte holds the button type and a few flags: style 0x50010003, a visible child with a tab
// stop, gives 0x03. Alignment bits, from 0x100 up, are cut off.
UINT CButton::GetButtonStyle() const { return static_cast<UINT>(::GetWindowLongA(m_hWnd, GWL_STYLE)) & 0xFF; }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { AF_SEND(BM_SETSTYLE, style, redraw); }
// The result is the bitmap the button showed before, null if none. Neither handle is freed here.
HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(AF_SEND(BM_SETIMAGE, IMAGE_BITMAP, bitmap));
}

BOOL CStatic::Create(const char *text, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::Create("STATIC", text, style, rect, parent, id);
}
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(AF_SEND(STM_SETIMAGE, IMAGE_BITMAP, bitmap));
}
HBITMAP CStatic::GetBitmap() const { return reinterpret_cast<HBITMAP>(AF_SEND(STM_GETIMAGE, IMAGE_BITMAP, 0)); }
HICON CStatic::SetIcon(HICON icon) { return reinterpret_cast<HICON>(AF_SEND(STM_SETICON, icon, 0)); }

BOOL CEdit::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::Create("EDIT", nullptr, style, rect, parent, id);
}
void CEdit::LimitText(int max) { AF_SEND(EM_LIMITTEXT, max, 0); }
void CEdit::SetSel(int start, int end, BOOL no_scroll) {
  AF_SEND(EM_SETSEL, start, end);
  // EM_SETSEL does not scroll, so a second message brings the caret into view, after the selection
  // has moved it.
  if (!no_scroll)
    AF_SEND(EM_SCROLLCARET, 0, 0);
}
void CEdit::GetSel(int &start, int &end) const {
  // Positions come back through pointers because the message's own result packs them into 16 bits
  // each and cannot carry 65536 or more. The zeros keep both outputs defined if nothing is
  // written.
  DWORD s = 0, e = 0;
  AF_SEND(EM_GETSEL, &s, &e);
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}
void CEdit::ReplaceSel(const char *text, BOOL can_undo) { AF_SEND(EM_REPLACESEL, can_undo, text); }
int CEdit::GetLineCount() const { return static_cast<int>(AF_SEND(EM_GETLINECOUNT, 0, 0)); }
int CEdit::GetLine(int index, char *buffer, int max) const {
  // EM_GETLINE reads the buffer's size from its first two bytes, so a smaller buffer cannot even
  // hold that number.
  if (max < 2)
    return 0;
  *reinterpret_cast<WORD *>(buffer) = static_cast<WORD>(max);
  // The control adds no terminating zero to the copied line; the returned count is what marks its
  // end.
  return static_cast<int>(AF_SEND(EM_GETLINE, index, buffer));
}
BOOL CEdit::SetReadOnly(BOOL read_only) { return static_cast<BOOL>(AF_SEND(EM_SETREADONLY, read_only, 0)); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(AF_SEND(EM_GETMODIFY, 0, 0)); }
void CEdit::SetModify(BOOL modified) { AF_SEND(EM_SETMODIFY, modified, 0); }
BOOL CEdit::Undo() { return static_cast<BOOL>(AF_SEND(EM_UNDO, 0, 0)); }
void CEdit::Clear() { AF_SEND(WM_CLEAR, 0, 0); }
void CEdit::Copy() { AF_SEND(WM_COPY, 0, 0); }
void CEdit::Cut() { AF_SEND(WM_CUT, 0, 0); }
void CEdit::Paste() { AF_SEND(WM_PASTE, 0, 0); }

BOOL CComboBox::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::Create("COMBOBOX", nullptr, style, rect, parent, id);
}
int CComboBox::AddString(const char *text) { return static_cast<int>(af_item_text(m_hWnd, CB_ADDSTRING, 0, text)); }
int CComboBox::InsertString(int index, const char *text) {
  return static_cast<int>(af_item_text(m_hWnd, CB_INSERTSTRING, index, text));
}
int CComboBox::DeleteString(UINT index) { return static_cast<int>(AF_SEND(CB_DELETESTRING, index, 0)); }
void CComboBox::ResetContent() { AF_SEND(CB_RESETCONTENT, 0, 0); }
int CComboBox::GetCount() const { return static_cast<int>(AF_SEND(CB_GETCOUNT, 0, 0)); }
int CComboBox::GetCurSel() const { return static_cast<int>(AF_SEND(CB_GETCURSEL, 0, 0)); }
// An index of -1 clears the selection and also returns -1, which is no error in that case. The
// parent gets no selection-change notification.
int CComboBox::SetCurSel(int index) { return static_cast<int>(AF_SEND(CB_SETCURSEL, index, 0)); }
int CComboBox::GetLBText(int index, char *buffer) const {
  return af_copy_item(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, buffer);
}
void CComboBox::GetLBText(int index, CString &text) const {
  std::string bytes;
  if (AfItemBytes(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, bytes) < 0)
    text.Empty();
  else
    text = CString(bytes);
}
// Fetches the whole text to measure it, through the same call GetLBText uses, so the length agrees
// with what is copied there.
int CComboBox::GetLBTextLen(int index) const {
  std::string bytes;
  return AfItemBytes(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, bytes);
}
// Matches an item that begins with the text, ignoring case. The search starts after start_after
// and wraps round; -1 starts at the top.
int CComboBox::FindString(int start_after, const char *text) const {
  return static_cast<int>(af_item_text(m_hWnd, CB_FINDSTRING, start_after, text));
}
int CComboBox::FindStringExact(int start_after, const char *text) const {
  return static_cast<int>(af_item_text(m_hWnd, CB_FINDSTRINGEXACT, start_after, text));
}
int CComboBox::SelectString(int start_after, const char *text) {
  return static_cast<int>(af_item_text(m_hWnd, CB_SELECTSTRING, start_after, text));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(AF_SEND(CB_SETITEMDATA, index, data));
}
DWORD_PTR CComboBox::GetItemData(int index) const {
  return static_cast<DWORD_PTR>(AF_SEND(CB_GETITEMDATA, index, 0));
}
BOOL CComboBox::LimitText(int max) { return static_cast<BOOL>(AF_SEND(CB_LIMITTEXT, max, 0)); }
void CComboBox::ShowDropDown(BOOL show) { AF_SEND(CB_SHOWDROPDOWN, show, 0); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(AF_SEND(CB_GETDROPPEDSTATE, 0, 0)); }
DWORD CComboBox::GetEditSel() const { return static_cast<DWORD>(AF_SEND(CB_GETEDITSEL, 0, 0)); }
BOOL CComboBox::SetEditSel(int start, int end) {
  // Both positions share one lParam as 16-bit halves: 0 and -1 become 0xFFFF0000, which selects
  // all the text.
  return static_cast<BOOL>(AF_SEND(CB_SETEDITSEL, 0, MAKELONG(start, end)));
}

BOOL CListBox::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::Create("LISTBOX", nullptr, style, rect, parent, id);
}
int CListBox::AddString(const char *text) { return static_cast<int>(af_item_text(m_hWnd, LB_ADDSTRING, 0, text)); }
int CListBox::InsertString(int index, const char *text) {
  return static_cast<int>(af_item_text(m_hWnd, LB_INSERTSTRING, index, text));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(AF_SEND(LB_DELETESTRING, index, 0)); }
void CListBox::ResetContent() { AF_SEND(LB_RESETCONTENT, 0, 0); }
int CListBox::GetCount() const { return static_cast<int>(AF_SEND(LB_GETCOUNT, 0, 0)); }
int CListBox::GetCurSel() const { return static_cast<int>(AF_SEND(LB_GETCURSEL, 0, 0)); }
int CListBox::SetCurSel(int index) { return static_cast<int>(AF_SEND(LB_SETCURSEL, index, 0)); }
// Positive means selected, 0 not selected and -1 an error, so test for a value above 0, not for
// non-zero.
int CListBox::GetSel(int index) const { return static_cast<int>(AF_SEND(LB_GETSEL, index, 0)); }
// LB_SETSEL takes the flag first and the index second, the reverse of this method. It is for
// multiple-selection list boxes, where an index of -1 changes every item.
int CListBox::SetSel(int index, BOOL select) { return static_cast<int>(AF_SEND(LB_SETSEL, select, index)); }
int CListBox::GetSelCount() const { return static_cast<int>(AF_SEND(LB_GETSELCOUNT, 0, 0)); }
// items needs room for max entries. The result is the number filled in, or -1 for a
// single-selection list box.
int CListBox::GetSelItems(int max, LPINT items) const {
  return static_cast<int>(AF_SEND(LB_GETSELITEMS, max, items));
}
int CListBox::GetText(int index, char *buffer) const {
  return af_copy_item(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, buffer);
}
void CListBox::GetText(int index, CString &text) const {
  std::string bytes;
  if (AfItemBytes(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, bytes) < 0)
    text.Empty();
  else
    text = CString(bytes);
}
int CListBox::GetTextLen(int index) const {
  std::string bytes;
  return AfItemBytes(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, bytes);
}
int CListBox::FindString(int start_after, const char *text) const {
  return static_cast<int>(af_item_text(m_hWnd, LB_FINDSTRING, start_after, text));
}
int CListBox::FindStringExact(int start_after, const char *text) const {
  return static_cast<int>(af_item_text(m_hWnd, LB_FINDSTRINGEXACT, start_after, text));
}
int CListBox::SelectString(int start_after, const char *text) {
  return static_cast<int>(af_item_text(m_hWnd, LB_SELECTSTRING, start_after, text));
}
int CListBox::SetItemData(int index, DWORD_PTR data) { return static_cast<int>(AF_SEND(LB_SETITEMDATA, index, data)); }
DWORD_PTR CListBox::GetItemData(int index) const { return static_cast<DWORD_PTR>(AF_SEND(LB_GETITEMDATA, index, 0)); }
int CListBox::GetTopIndex() const { return static_cast<int>(AF_SEND(LB_GETTOPINDEX, 0, 0)); }
int CListBox::SetTopIndex(int index) { return static_cast<int>(AF_SEND(LB_SETTOPINDEX, index, 0)); }
BOOL CListBox::SetTabStops(int count, LPINT stops) { return static_cast<BOOL>(AF_SEND(LB_SETTABSTOPS, count, stops)); }

BOOL CTreeCtrl::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CWnd::Create(WC_TREEVIEWA, nullptr, style, rect, parent, id);
}
HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCTA insert) {
  return reinterpret_cast<HTREEITEM>(AF_SEND(TVM_INSERTITEMA, 0, insert));
}
HTREEITEM CTreeCtrl::InsertItem(const char *text, HTREEITEM parent, HTREEITEM after) {
  // The structure starts zeroed and mask names the fields that count, so the control ignores the
  // rest. pszText is not const because reads use the same structure; an insertion does not write
  // through it.
  TVINSERTSTRUCTA tv = {};
  tv.hParent = parent;
  tv.hInsertAfter = after;
  tv.item.mask = TVIF_TEXT;
  tv.item.pszText = const_cast<char *>(text);
  return InsertItem(&tv);
}
HTREEITEM CTreeCtrl::InsertItem(const char *text, int image, int selected_image, HTREEITEM parent,
                                HTREEITEM after) {
  TVINSERTSTRUCTA tv = {};
  tv.hParent = parent;
  tv.hInsertAfter = after;
  // Without the two image bits in mask, the indexes set below would be ignored.
  tv.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tv.item.pszText = const_cast<char *>(text);
  tv.item.iImage = image;
  tv.item.iSelectedImage = selected_image;
  return InsertItem(&tv);
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) { return static_cast<BOOL>(AF_SEND(TVM_DELETEITEM, 0, item)); }
BOOL CTreeCtrl::DeleteAllItems() { return static_cast<BOOL>(AF_SEND(TVM_DELETEITEM, 0, TVI_ROOT)); }
UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(AF_SEND(TVM_GETCOUNT, 0, 0)); }
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  return reinterpret_cast<HTREEITEM>(AF_SEND(TVM_GETNEXTITEM, code, item));
}
HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
BOOL CTreeCtrl::SelectItem(HTREEITEM item) { return static_cast<BOOL>(AF_SEND(TVM_SELECTITEM, TVGN_CARET, item)); }
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) { return static_cast<BOOL>(AF_SEND(TVM_EXPAND, code, item)); }
BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) { return static_cast<BOOL>(AF_SEND(TVM_ENSUREVISIBLE, 0, item)); }
// Looks for a real first child, so an item merely marked as having children, with none inserted
// yet, gives FALSE.
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Starts as an empty string, so a failed read returns empty text. There is room for 1023 bytes
  // and the terminating zero; longer text is cut.
  char buf[1024] = "";
  TVITEMA tv = {};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = buf;
  tv.cchTextMax = sizeof buf;
  AF_SEND(TVM_GETITEMA, 0, &tv);
  return CString(buf);
}
BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char *text) {
  TVITEMA tv = {};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = const_cast<char *>(text);
  return static_cast<BOOL>(AF_SEND(TVM_SETITEMA, 0, &tv));
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  // The zeroed structure makes a failed read return 0, the same as an item whose data is 0.
  TVITEMA tv = {};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  AF_SEND(TVM_GETITEMA, 0, &tv);
  return static_cast<DWORD_PTR>(tv.lParam);
}
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEMA tv = {};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  tv.lParam = static_cast<LPARAM>(data);
  return static_cast<BOOL>(AF_SEND(TVM_SETITEMA, 0, &tv));
}
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  // This message takes the item in wParam and the mask in lParam, while the other tree messages
  // here pass the item or its structure in lParam.
  return static_cast<UINT>(AF_SEND(TVM_GETITEMSTATE, item, mask));
}
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMA tv = {};
  tv.mask = TVIF_STATE;
  tv.hItem = item;
  // stateMask names the bits to change and state gives their new values: TVIS_BOLD in both turns
  // bold on, state 0 with that mask turns it off.
  tv.state = state;
  tv.stateMask = mask;
  return static_cast<BOOL>(AF_SEND(TVM_SETITEMA, 0, &tv));
}
HIMAGELIST CTreeCtrl::SetImageList(HIMAGELIST list, int kind) {
  return reinterpret_cast<HIMAGELIST>(AF_SEND(TVM_SETIMAGELIST, kind, list));
}
HTREEITEM CTreeCtrl::HitTest(CPoint p, UINT *flags) const {
  TVHITTESTINFO hit = {};
  hit.pt = p;
  HTREEITEM item = reinterpret_cast<HTREEITEM>(AF_SEND(TVM_HITTEST, 0, &hit));
  // flags tells which part of the item, or which empty area, was hit; callers that need just the
  // item pass null.
  if (flags)
    *flags = hit.flags;
  return item;
}
