/* afdlg.h - dialogs, data exchange, controls, property sheets and file
 * dialogs (included by appframe.h).
 *
 * Dialogs are made from the program's .rc templates. A modal dialog runs in
 * the framework's own loop with its owner disabled; a modeless one lives
 * until it is destroyed (a dialog that owns itself deletes itself in
 * PostNcDestroy). Every modal run passes the seam (AfSetModalHook) first.
 */
#ifndef AFDLG_H
#define AFDLG_H

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
public:
  const char *m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd *m_pParentWnd = nullptr;

  CDialog() = default;
  explicit CDialog(UINT template_id, CWnd *parent = nullptr);
  explicit CDialog(const char *template_name, CWnd *parent = nullptr);

  /* Runs the dialog; returns the code given to EndDialog, or -1 when the
   * template is missing or the dialog cannot be made. */
  virtual INT_PTR DoModal();
  /* Makes the dialog modeless. */
  BOOL Create(UINT template_id, CWnd *parent = nullptr);
  BOOL Create(const char *template_name, CWnd *parent = nullptr);
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd *control);
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  void MapDialogRect(LPRECT rect) const;

  int OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  /* F1 and WM_HELP: a command handler for IDHELP when the dialog has one,
   * else help for context AF_HELP_DIALOG_BASE + m_nIDHelp. */
  afx_msg BOOL OnHelpInfo(HELPINFO *info);

  /* Framework internals. */
  BOOL AfInitDialogFromProc(HWND hwnd);
  BOOL m_bModal = FALSE;
  BOOL m_bEndModal = FALSE;
  int m_nModalResult = -1;

protected:
  BOOL AfRunModalLoop();
  HWND AfCreateFromTemplate(HWND parent);

  DECLARE_MESSAGE_MAP()
};

/* ---- data exchange -------------------------------------------------------------------------
 * A failed check shows its prompt, marks the exchange failed and puts the
 * focus back on the field; every later DDX_/DDV_ call of the same exchange
 * does nothing, and UpdateData returns FALSE. */
class CDataExchange {
public:
  BOOL m_bSaveAndValidate;
  CWnd *m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
  BOOL m_bFailed = FALSE;

  CDataExchange(CWnd *dialog, BOOL save_and_validate) : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog) {}
  /* The control of that id (null when the dialog has none: a failure). */
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  void Fail();
};

void DDX_Text(CDataExchange *dx, int id, CString &value);
void DDX_Text(CDataExchange *dx, int id, int &value);
void DDX_Text(CDataExchange *dx, int id, UINT &value);
void DDX_Text(CDataExchange *dx, int id, long &value);
void DDX_Text(CDataExchange *dx, int id, double &value);
void DDX_Radio(CDataExchange *dx, int first_id, int &value);
void DDX_Check(CDataExchange *dx, int id, int &value);
void DDX_Control(CDataExchange *dx, int id, CWnd &control);
void DDX_CBString(CDataExchange *dx, int id, CString &value);
void DDX_CBIndex(CDataExchange *dx, int id, int &index);
void DDX_LBString(CDataExchange *dx, int id, CString &value);
void DDX_LBIndex(CDataExchange *dx, int id, int &index);
void DDV_MaxChars(CDataExchange *dx, const CString &value, int max_chars);
void DDV_MinMaxInt(CDataExchange *dx, int value, int min, int max);
void DDV_MinMaxLong(CDataExchange *dx, long value, long min, long max);
void DDV_MinMaxUInt(CDataExchange *dx, UINT value, UINT min, UINT max);
void DDV_MinMaxDouble(CDataExchange *dx, const double &value, double min, double max);

/* ---- controls ------------------------------------------------------------------------------ */
class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
public:
  BOOL Create(const char *caption, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  /* 0 clear, 1 checked, 2 indeterminate (three-state buttons). */
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetState() const;
  void SetState(BOOL highlight);
  UINT GetButtonStyle() const;
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
  HBITMAP SetBitmap(HBITMAP bitmap);
};

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
public:
  BOOL Create(const char *text, DWORD style, const RECT &rect, CWnd *parent, UINT id = 0xFFFF);
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const;
  HICON SetIcon(HICON icon);
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
public:
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  void LimitText(int max = 0);
  void SetSel(int start, int end, BOOL no_scroll = FALSE);
  void GetSel(int &start, int &end) const;
  void ReplaceSel(const char *text, BOOL can_undo = FALSE);
  int GetLineCount() const;
  int GetLine(int index, char *buffer, int max) const;
  BOOL SetReadOnly(BOOL read_only = TRUE);
  BOOL GetModify() const;
  void SetModify(BOOL modified = TRUE);
  BOOL Undo();
  void Clear();
  void Copy();
  void Cut();
  void Paste();
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
public:
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  int AddString(const char *text);
  int InsertString(int index, const char *text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetLBText(int index, char *buffer) const;
  void GetLBText(int index, CString &text) const;
  int GetLBTextLen(int index) const;
  int FindString(int start_after, const char *text) const;
  int FindStringExact(int start_after, const char *text) const;
  int SelectString(int start_after, const char *text);
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  int SetItemDataPtr(int index, void *data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  void *GetItemDataPtr(int index) const { return reinterpret_cast<void *>(GetItemData(index)); }
  BOOL LimitText(int max);
  void ShowDropDown(BOOL show = TRUE);
  BOOL GetDroppedState() const;
  DWORD GetEditSel() const;
  BOOL SetEditSel(int start, int end);
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
public:
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  int AddString(const char *text);
  int InsertString(int index, const char *text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetSel(int index) const;
  int SetSel(int index, BOOL select = TRUE);
  int GetSelCount() const;
  int GetSelItems(int max, LPINT items) const;
  int GetText(int index, char *buffer) const;
  void GetText(int index, CString &text) const;
  int GetTextLen(int index) const;
  int FindString(int start_after, const char *text) const;
  int FindStringExact(int start_after, const char *text) const;
  int SelectString(int start_after, const char *text);
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  int SetItemDataPtr(int index, void *data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
  void *GetItemDataPtr(int index) const { return reinterpret_cast<void *>(GetItemData(index)); }
  int GetTopIndex() const;
  int SetTopIndex(int index);
  BOOL SetTabStops(int count, LPINT stops);
};

class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)
public:
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  HTREEITEM InsertItem(LPTVINSERTSTRUCTA insert);
  HTREEITEM InsertItem(const char *text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(const char *text, int image, int selected_image, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  UINT GetCount() const;
  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
  HTREEITEM GetSelectedItem() const;
  BOOL SelectItem(HTREEITEM item);
  BOOL Expand(HTREEITEM item, UINT code);
  BOOL EnsureVisible(HTREEITEM item);
  BOOL ItemHasChildren(HTREEITEM item) const;
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, const char *text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  HIMAGELIST SetImageList(HIMAGELIST list, int kind);
  HTREEITEM HitTest(CPoint p, UINT *flags = nullptr) const;
};

/* ---- property sheets -------------------------------------------------------------------------- */
class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
public:
  PROPSHEETPAGEA m_psp;
  explicit CPropertyPage(UINT template_id, UINT caption_id = 0);
  CPropertyPage();

  /* The page is about to be shown; FALSE keeps the previous one. */
  virtual BOOL OnSetActive();
  /* The page is about to be left; FALSE (a failed check) keeps it. */
  virtual BOOL OnKillActive();
  /* OK or Apply Now, for every page that was shown; FALSE keeps the sheet
   * open on this page. By default: OnOK. */
  virtual BOOL OnApply();
  virtual void OnReset();
  void OnOK() override;
  void OnCancel() override;
  virtual BOOL OnQueryCancel();
  /* Marks the page changed (enables Apply Now) or unchanged. */
  void SetModified(BOOL changed = TRUE);
  BOOL IsModified() const { return m_bModified; }
  void CancelToClose();

  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;

  /* Framework internals. */
  CPropertySheet *m_pSheet = nullptr;

protected:
  BOOL m_bModified = FALSE;
  CString m_caption;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
public:
  PROPSHEETHEADERA m_psh;

  CPropertySheet();
  explicit CPropertySheet(UINT caption_id, CWnd *parent = nullptr, UINT select_page = 0);
  explicit CPropertySheet(const char *caption, CWnd *parent = nullptr, UINT select_page = 0);

  void AddPage(CPropertyPage *page);
  void RemovePage(CPropertyPage *page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage *GetPage(int index) const;
  int GetPageIndex(CPropertyPage *page) const;
  CPropertyPage *GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage *page);
  void SetTitle(const char *title, UINT style = 0);
  void EndDialog(int result);
  BOOL PressButton(int button);
  /* Runs the sheet: IDOK (OK pressed) or IDCANCEL. */
  virtual INT_PTR DoModal();
  /* Makes the sheet modeless. */
  BOOL Create(CWnd *parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD ex_style = 0);
  virtual BOOL OnInitDialog();
  int OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) override;

  /* Framework internals. */
  void AfAttachSheet(HWND hwnd);

protected:
  std::vector<CPropertyPage *> m_pages;
  std::vector<PROPSHEETPAGEA> m_page_records;
  CString m_caption;
  CWnd *m_pParentWnd = nullptr;
  UINT m_nStartPage = 0;
  BOOL m_bModeless = FALSE;
  void AfBuildHeader();
};

/* ---- file dialogs ------------------------------------------------------------------------------ */
class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
public:
  OPENFILENAMEA m_ofn;
  BOOL m_bOpenFileDialog;

  /* filter: "Text (*.txt)|*.txt|All Files (*.*)|*.*||". The dialog is of
   * the explorer kind unless the program clears OFN_EXPLORER (and may then
   * give an old-style template with OFN_ENABLETEMPLATE). */
  CFileDialog(BOOL open, const char *default_ext = nullptr, const char *file_name = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char *filter = nullptr,
              CWnd *parent = nullptr);
  INT_PTR DoModal() override;

  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }

  /* TRUE refuses the chosen name (the dialog stays open). */
  virtual BOOL OnFileNameOK();
  /* Old-style dialogs: the selection of list nIDBox changed. */
  virtual void OnLBSelChangedNotify(UINT box_id, UINT current, UINT code);
  virtual void OnInitDone();
  virtual void OnFileNameChange();
  virtual void OnFolderChange();
  virtual void OnTypeChange();
  /* OK and Cancel belong to the system's dialog. */
  void OnOK() override;
  void OnCancel() override;

  /* Framework internals. */
  UINT_PTR AfHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
  std::string m_filter;
  std::string m_default_ext;
  char m_szFileName[MAX_PATH * 4];
  char m_szFileTitle[MAX_PATH];
  BOOL m_bDriving = FALSE;
  AfModalRun *m_pRun = nullptr;
};

#endif
