/* afdoc.h - documents, their templates, views and the MDI frames.
 *
 * Owns: CDocument (path, title, modified flag, open and save through the
 * archive, the save question, the view walk), CDocTemplate and
 * CMultiDocTemplate (the string of the template's resource id, the document
 * walk, new and open), CView and CScrollView, CMDIFrameWnd and CMDIChildWnd
 * (the MDI client, the active frame and view, the menu of the active
 * document's template, the window commands), the command route
 * view -> document -> template -> child frame -> main frame -> application.
 * Does not own: the archive (afarchive.h), bars and printing.
 *
 * Included by appframe.h after afwnd.h.
 */
#ifndef AFDOC_H
#define AFDOC_H

#include <string>
#include <vector>

/* Standard command ids of documents and MDI windows. */
enum : UINT {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_DIRECT = 57608,
  ID_FILE_PRINT_PREVIEW = 57609,
  ID_FILE_MRU_FILE1 = 57616, /* "Recent File": 57616-57619 */
  ID_FILE_MRU_FILE2 = 57617,
  ID_FILE_MRU_FILE3 = 57618,
  ID_FILE_MRU_FILE4 = 57619,
  ID_WINDOW_NEW = 57648,
  ID_WINDOW_ARRANGE = 57649,
  ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE_HORZ = 57651,
  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_HELP = 57670,         /* help contents (F1) */
  ID_DEFAULT_HELP = 57671, /* help where no context has its own */
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
  AFX_IDW_PANE_FIRST = 59648
};

typedef struct af_position *POSITION;

#ifndef FWS_ADDTOTITLE
#define FWS_ADDTOTITLE 0x00008000L
#endif

/* The file operations of documents' saves (null: the system's); returns
 * the previous ones. Tests pass failing ones. */
const AfFileOps *AfSetDocumentFileOps(const AfFileOps *ops);

class CDocument;
class CDocTemplate;
class CView;
class CFrameWnd;
class CMDIChildWnd;
class CPrintInfo;

/* What a template needs to make a document's frame and first view. */
struct CCreateContext {
  const CRuntimeClass *m_pNewViewClass = nullptr;
  CDocument *m_pCurrentDoc = nullptr;
  CDocTemplate *m_pNewDocTemplate = nullptr;
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
public:
  CDocument() = default;
  ~CDocument() override;

  const CString &GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const char *title);
  const CString &GetPathName() const { return m_strPathName; }
  /* Sets the path and the title (the file's name); add_to_recent puts it
   * first in the application's recent files. */
  virtual void SetPathName(const char *path, BOOL add_to_recent = TRUE);
  CDocTemplate *GetDocTemplate() const { return m_pDocTemplate; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  /* ---- views ---- */
  void AddView(CView *view);
  void RemoveView(CView *view);
  POSITION GetFirstViewPosition() const;
  CView *GetNextView(POSITION &pos) const;
  /* OnUpdate of every view but sender. */
  void UpdateAllViews(CView *sender, LPARAM hint = 0, CObject *hint_object = nullptr);

  /* ---- life ---- */
  virtual void DeleteContents() {}
  virtual BOOL OnNewDocument();
  /* Reads the file through Serialize; a damaged, truncated or foreign file
   * shows the archive's prompt and answers FALSE (contents deleted). */
  virtual BOOL OnOpenDocument(const char *path);
  /* Writes through Serialize to a temporary file beside path and replaces
   * path with it only when the whole write succeeded; a failure shows the
   * prompt, keeps the old file and answers FALSE. */
  virtual BOOL OnSaveDocument(const char *path);
  virtual void OnCloseDocument();
  /* The save question ("Save changes to %1?"): Yes saves (FALSE when the
   * save fails), No goes on, Cancel answers FALSE. */
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame(CFrameWnd *frame);
  /* Save As when path is null (the file dialog), else save to path. */
  virtual BOOL DoSave(const char *path, BOOL replace = TRUE);
  virtual BOOL DoFileSave();
  virtual void PreCloseFrame(CFrameWnd *) {}

  int OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) override;
  afx_msg void OnFileClose();
  afx_msg void OnFileSave();
  afx_msg void OnFileSaveAs();

  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate *m_pDocTemplate = nullptr;
  BOOL m_bModified = FALSE;
  BOOL m_bAutoDelete = TRUE;
  BOOL m_bEmbedded = FALSE;

protected:
  std::vector<CView *> m_viewList;
  DECLARE_MESSAGE_MAP()
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative,
                    yesAlreadyOpen };

  CDocTemplate(UINT id_resource, const CRuntimeClass *doc_class, const CRuntimeClass *frame_class,
               const CRuntimeClass *view_class);
  ~CDocTemplate() override;

  UINT m_nIDResource;
  const CRuntimeClass *m_pDocClass;
  const CRuntimeClass *m_pFrameClass;
  const CRuntimeClass *m_pViewClass;
  HMENU m_hMenuShared = nullptr;
  HACCEL m_hAccelTable = nullptr;

  /* The part of the template's string (resource id): seven parts separated
   * by '\n'. FALSE and empty when missing. */
  virtual BOOL GetDocString(CString &out, DocStringIndex index) const;
  virtual void LoadTemplate();
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument *GetNextDoc(POSITION &pos) const = 0;
  virtual void AddDocument(CDocument *doc);
  virtual void RemoveDocument(CDocument *doc);
  virtual CDocument *CreateNewDocument();
  virtual CFrameWnd *CreateNewFrame(CDocument *doc, CFrameWnd *other);
  virtual void InitialUpdateFrame(CFrameWnd *frame, CDocument *doc, BOOL visible = TRUE);
  virtual void SetDefaultTitle(CDocument *doc) = 0;
  /* Null path: a new document. */
  virtual CDocument *OpenDocumentFile(const char *path, BOOL visible = TRUE) = 0;
  virtual Confidence MatchDocType(const char *path, CDocument *&match);
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL ending);

protected:
  CString m_strDocStrings;
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
public:
  CMultiDocTemplate(UINT id_resource, const CRuntimeClass *doc_class, const CRuntimeClass *frame_class,
                    const CRuntimeClass *view_class);
  ~CMultiDocTemplate() override;
  void LoadTemplate() override;
  POSITION GetFirstDocPosition() const override;
  CDocument *GetNextDoc(POSITION &pos) const override;
  void AddDocument(CDocument *doc) override;
  void RemoveDocument(CDocument *doc) override;
  void SetDefaultTitle(CDocument *doc) override;
  CDocument *OpenDocumentFile(const char *path, BOOL visible = TRUE) override;

  std::vector<CDocument *> m_docList;
  UINT m_nUntitledCount = 0;
};

/* ---- views ------------------------------------------------------------------------------- */
class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
public:
  CView() = default;
  ~CView() override;
  CDocument *GetDocument() const { return m_pDocument; }
  CFrameWnd *GetParentFrame() const;

  virtual void OnDraw(CDC *dc) = 0;
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView *sender, LPARAM hint, CObject *hint_object);
  virtual void OnActivateView(BOOL activate, CView *activate_view, CView *deactive_view);
  virtual void OnActivateFrame(UINT, CFrameWnd *) {}
  virtual void OnPrepareDC(CDC *dc, CPrintInfo *info = nullptr);
  BOOL PreCreateWindow(CREATESTRUCTA &cs) override;

  /* ---- printing ----
   * OnPreparePrinting sets the page range and calls DoPreparePrinting (the
   * print dialog, or the default printer for preview); OnBeginPrinting and
   * OnEndPrinting bracket the pages; OnPrint draws one page (OnDraw when
   * not overridden). */
  virtual BOOL OnPreparePrinting(CPrintInfo *info);
  BOOL DoPreparePrinting(CPrintInfo *info);
  virtual void OnBeginPrinting(CDC *, CPrintInfo *) {}
  virtual void OnPrint(CDC *dc, CPrintInfo *info);
  virtual void OnEndPrinting(CDC *, CPrintInfo *) {}
  virtual void OnEndPrintPreview(CDC *dc, CPrintInfo *info, POINT, class CPreviewView *);
  afx_msg void OnFilePrint();
  afx_msg void OnFilePrintPreview();
  void PostNcDestroy() override;
  int OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) override;

  afx_msg int OnCreate(LPCREATESTRUCTA cs);
  afx_msg void OnPaint();
  afx_msg int OnMouseActivate(CWnd *top, UINT hit_test, UINT message);

  CDocument *m_pDocument = nullptr;

protected:
  DECLARE_MESSAGE_MAP()
};

class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
public:
  static const SIZE sizeDefault;
  void SetScrollSizes(int map_mode, SIZE total, const SIZE &page = sizeDefault, const SIZE &line = sizeDefault);
  CPoint GetScrollPosition() const;
  CSize GetTotalSize() const { return m_totalLog; }
  void ScrollToPosition(POINT pt);
  void OnPrepareDC(CDC *dc, CPrintInfo *info = nullptr) override;
  virtual BOOL OnScrollBy(CSize size, BOOL do_scroll = TRUE);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar *bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar *bar);

protected:
  void UpdateBars();
  void OnScroll(int bar, UINT code);
  int m_nMapMode = MM_TEXT;
  CSize m_totalLog, m_totalDev, m_pageDev, m_lineDev;
  DECLARE_MESSAGE_MAP()
};

/* ---- MDI frames ---------------------------------------------------------------------------- */
class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNAMIC(CMDIFrameWnd)
public:
  HWND m_hWndMDIClient = nullptr;
  HMENU m_hMenuDefault = nullptr;

  /* The frame with menu, accelerators and title (its string) of id_resource,
   * and its MDI client; the child windows' list goes into the menu's
   * second-last submenu (the "Window" menu). */
  virtual BOOL LoadFrame(UINT id_resource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd *parent = nullptr, CCreateContext *context = nullptr);
  CMDIChildWnd *MDIGetActive(BOOL *maximized = nullptr) const;
  void MDIActivate(CWnd *wnd);
  void MDINext();
  void MDIPrev();
  void MDICascade();
  void MDITile(int how = MDITILE_HORIZONTAL);
  void MDIIconArrange();
  /* The menu shown: the active child's template menu, else the default. */
  void OnUpdateFrameMenu(HMENU alternate);
  CFrameWnd *GetActiveFrame();
  CView *GetActiveView() const;

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT AfDefProcW(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  /* The active child's template table first, then the frame's own. */
  BOOL TranslateAccelerators(MSG *msg) override;
  int OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  afx_msg void OnClose();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnWindowNew();
  afx_msg BOOL OnMDIWindowCmd(UINT id);
  afx_msg void OnUpdateMDIWindowCmd(CCmdUI *ui);
  afx_msg BOOL OnBarCheck(UINT id);
  afx_msg void OnUpdateControlBarMenu(CCmdUI *ui);
  afx_msg void OnNextPane();
  afx_msg void OnPrevPane();

  /* Bars the frame shows (59392 tool bar, 59393 status bar); a later part
   * gives them windows. */
  CWnd *GetControlBar(UINT id) const;
  void SetControlBar(UINT id, CWnd *bar);
  /* The client area left for the MDI client once bars are placed. */
  virtual void RecalcLayout(BOOL notify = TRUE);
  /* Idle time: the bars ask the command route for their items' states. */
  void OnIdleUpdateBars();
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  afx_msg void OnMenuSelect(UINT id, UINT flags, HMENU menu);

protected:
  CWnd *m_bars[2] = {nullptr, nullptr};
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
public:
  CView *m_pActiveView = nullptr;
  CDocTemplate *m_pTemplate = nullptr;

  virtual BOOL LoadFrame(UINT id_resource, DWORD style, CWnd *parent, CCreateContext *context);
  CMDIFrameWnd *GetMDIFrame() const;
  virtual void ActivateFrame(int cmd_show = -1);
  void MDIActivate();
  void MDIDestroy();
  CView *GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView *view, BOOL notify = TRUE);
  CDocument *GetActiveDocument() const;
  virtual void OnUpdateFrameTitle(BOOL add_to_title);

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT AfDefProcW(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) override;
  void PostNcDestroy() override;
  afx_msg void OnMDIActivate(BOOL activate, CWnd *activate_wnd, CWnd *deactivate_wnd);
  afx_msg void OnClose();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd *old);

protected:
  DECLARE_MESSAGE_MAP()
};

#endif
