// Documents, document templates, views and the MDI frames; the document
// side of the application (templates, new, open, recent files, the save
// question at exit).
#include "afintern.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr UINT afd_first_mdi_child = 0xFF00;
constexpr size_t afd_max_document = size_t(1) << 30;

// A position is the index plus one, so that index 0 becomes 1 and a null POSITION is free to mean
// the end of a list.
POSITION afd_pos(size_t index) { return reinterpret_cast<POSITION>(index + 1); }
// A null position wraps round to the largest size_t here, which is why the callers also test the
// position itself and the list's size.
size_t afd_index(POSITION pos) { return reinterpret_cast<size_t>(pos) - 1; }

// ---- files of documents (Win32 names) ----
// A document's name as the system's wide calls take it: its bytes read as
// UTF-8, else code page 1252, so a name holding any letter opens the file
// of that name (an ANSI call would read UTF-8 bytes in 1252).
std::u16string afd_name(const char *path) { return AfUtf16(path ? path : "", -1); }
const WCHAR *afd_wide(const std::u16string &name) { return reinterpret_cast<const WCHAR *>(name.c_str()); }

// Makes the file or empties an existing one, and lets nobody else open it meanwhile (share mode
// 0). Returns 0 or -1; after a failed write the partial file stays on disk. A size of 0 gives an
// empty file.
int afd_write_new(const char *path, const void *data, size_t size) {
  const std::u16string name = afd_name(path);
  HANDLE h = ::CreateFileW(afd_wide(name), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return -1;
  const char *p = static_cast<const char *>(data);
  int rc = 0;
  // WriteFile may take less than it is offered, so the loop goes on from what was really written.
  // Chunks are at most 1 MiB: 2.5 MiB goes out in at least three writes.
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 20)), done = 0;
    // A write that succeeds with no bytes counts as a failure, else the loop would never end.
    if (!::WriteFile(h, p, chunk, &done, nullptr) || done == 0) {
      rc = -1;
      break;
    }
    p += done;
    size -= done;
  }
  // Pushes the bytes out of the system's cache, so that a return of 0 means more than that the
  // system has taken them.
  if (rc == 0 && !::FlushFileBuffers(h))
    rc = -1;
  if (!::CloseHandle(h))
    rc = -1;
  return rc;
}
// Gives the file a new name, over any file already there, and returns once the move is on the
// disk. Copying is not allowed for, so a move to another volume fails.
int afd_replace(const char *from, const char *to) {
  const std::u16string source = afd_name(from), target = afd_name(to);
  return ::MoveFileExW(afd_wide(source), afd_wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0
                                                                                                             : -1;
}
int afd_remove(const char *path) { return ::DeleteFileW(afd_wide(afd_name(path))) ? 0 : -1; }
const AfFileOps afd_win32_ops = {afd_write_new, afd_replace, afd_remove};
// The table OnSaveDocument hands on for its writing; AfSetDocumentFileOps exchanges it. Reading a
// document does not go through it.
const AfFileOps *afd_ops = &afd_win32_ops;

// Reads a whole file into out and returns 0, or returns -1 with the reason left in GetLastError,
// where OnOpenDocument picks it up. Opening fails while another program has the file open for
// writing.
int afd_read_file(const char *path, std::string *out) {
  const std::u16string name = afd_name(path);
  HANDLE h = ::CreateFileW(afd_wide(name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return -1;
  LARGE_INTEGER size;
  // Set beforehand because the test for a file too large reads it even when GetFileSizeEx has
  // failed.
  size.QuadPart = 0;
  int rc = -1;
  // Exactly 1 GiB is still accepted. The limit also keeps each remaining length within the DWORD
  // that ReadFile takes.
  if (::GetFileSizeEx(h, &size) && size.QuadPart >= 0 && static_cast<uint64_t>(size.QuadPart) <= afd_max_document) {
    out->assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t got = 0;
    while (got < out->size()) {
      DWORD n = 0;
      if (!::ReadFile(h, &(*out)[got], static_cast<DWORD>(out->size() - got), &n, nullptr) || n == 0)
        break;
      got += n;
    }
    out->resize(got);
    rc = 0;
  }
  // Fetched before CloseHandle, which may change the last error.
  DWORD why = rc == 0 ? 0 : ::GetLastError();
  // Refusing a file for its size is no failed system call, so the last error says nothing of it: a
  // file of 2 GiB gets its code here.
  if (rc != 0 && (why == 0 || size.QuadPart > static_cast<LONGLONG>(afd_max_document)))
    why = ERROR_FILE_TOO_LARGE;
  ::CloseHandle(h);
  ::SetLastError(why); // the reason of a failure, for the caller's message
  return rc;
}

void afd_prompt(UINT id, const char *path) {
  CString text;
  AfxFormatString1(text, id, path ? path : "");
  af_message_box(text, id, MB_OK | MB_ICONEXCLAMATION);
}

// Why a file could not be opened, as a user reads it (the system's code).
std::string afd_open_reason(DWORD why) {
  switch (why) {
  case ERROR_FILE_NOT_FOUND:
    return "there is no file of that name";
  case ERROR_PATH_NOT_FOUND:
    return "there is no folder of that name";
  case ERROR_ACCESS_DENIED:
    return "access to it is denied (or it is a folder)";
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return "another program is using it";
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
    return "the name is not a valid file name";
  case ERROR_FILE_TOO_LARGE:
    return "it is too large to be a document";
  default:
    return "it cannot be read (system error " + std::to_string(why) + ")";
  }
}

// The name part of a path (after the last '\' or '/').
CString afd_file_title(const char *path) {
  const char *name = path;
  // A colon ends the folder part too, so "C:notes.txt" gives "notes.txt". A path that ends in a
  // separator gives an empty name, and a null path is not allowed.
  for (const char *p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':')
      name = p + 1;
  return CString(name);
}

} // namespace

// Null brings the Win32 calls back. The former table is returned so that the caller can restore
// it; only the pointer is kept, so a table must live as long as it is set.
const AfFileOps *AfSetDocumentFileOps(const AfFileOps *ops) {
  const AfFileOps *old = afd_ops;
  afd_ops = ops ? ops : &afd_win32_ops;
  return old;
}

// ---- documents ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
  ON_COMMAND(ID_FILE_SAVE, OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::~CDocument() {
  // Takes the document off its template's list, so that walks over the template's documents do not
  // meet a deleted one.
  if (m_pDocTemplate)
    m_pDocTemplate->RemoveDocument(this);
  // Views still listed are not deleted, only cut loose, so that none keeps a pointer to a dead
  // document.
  for (CView *v : m_viewList)
    v->m_pDocument = nullptr;
}

void CDocument::SetTitle(const char *title) {
  m_strTitle = title;
  // The title is drawn by the frames, not the views, so each view is followed up to its frame;
  // frames that are not MDI children are passed over.
  for (CView *v : m_viewList) {
    CFrameWnd *f = v->GetParentFrame();
    if (f && f->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)))
      static_cast<CMDIChildWnd *>(f)->OnUpdateFrameTitle(TRUE);
  }
}

// The title always follows the path: "C:\work\a.txt" makes it "a.txt" and drops an earlier
// "Untitled1". An empty path is never put on the recent list.
void CDocument::SetPathName(const char *path, BOOL add_to_recent) {
  m_strPathName = path ? path : "";
  SetTitle(afd_file_title(m_strPathName));
  if (add_to_recent && AfxGetApp() && !m_strPathName.IsEmpty())
    AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView *view) {
  // A view is listed once at most, which lets RemoveView stop after a single erase.
  if (!view || std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end())
    return;
  m_viewList.push_back(view);
  view->m_pDocument = this;
}

// A view that is not on this list is left as it is, since it may belong to another document.
// Losing the last view does not delete the document here.
void CDocument::RemoveView(CView *view) {
  auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
  if (it == m_viewList.end())
    return;
  m_viewList.erase(it);
  view->m_pDocument = nullptr;
}

POSITION CDocument::GetFirstViewPosition() const { return m_viewList.empty() ? nullptr : afd_pos(0); }

// Returns the view at pos and moves pos on. With two views pos runs 1, 2, null. Positions are
// plain indexes, so removing a view during a walk shifts the ones after it.
CView *CDocument::GetNextView(POSITION &pos) const {
  size_t i = afd_index(pos);
  if (!pos || i >= m_viewList.size()) {
    pos = nullptr;
    return nullptr;
  }
  pos = i + 1 < m_viewList.size() ? afd_pos(i + 1) : nullptr;
  return m_viewList[i];
}

// The sender is skipped because it has already shown its own change; a null sender updates every
// view.
void CDocument::UpdateAllViews(CView *sender, LPARAM hint, CObject *hint_object) {
  std::vector<CView *> views = m_viewList; // a view may leave while updated
  for (CView *v : views)
    if (v != sender)
      v->OnUpdate(sender, hint, hint_object);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  // With no path, the next save asks for a name. The title is not touched; the template sets it in
  // SetDefaultTitle.
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

// The whole file is read before DeleteContents, so a file that cannot be read leaves the present
// contents alone. The path is set by the caller, after success.
BOOL CDocument::OnOpenDocument(const char *path) {
  std::string bytes;
  if (!path || afd_read_file(path, &bytes) != 0) {
    // Must come first: building the message may overwrite the last error.
    const DWORD why = ::GetLastError();
    CString text;
    AfxFormatString2(text, AF_IDP_FAILED_TO_OPEN_DOC, path ? path : "", afd_open_reason(why).c_str());
    af_message_box(text, AF_IDP_FAILED_TO_OPEN_DOC, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(TRUE); // dirty while half loaded
  CArchive ar(bytes.data(), bytes.size());
  Serialize(ar);
  if (ar.GetError() != AFA_OK) {
    // What was read before the error is thrown away, and the flag cleared below, so the user is
    // not asked to save the remains of a failed load.
    DeleteContents();
    afd_prompt(afa_error_prompt(ar.GetError(), 0), path);
    SetModifiedFlag(FALSE);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

// Serializes into memory first and writes only if that went well, so an error in Serialize leaves
// the old file as it was. After a failure the document stays modified; a null or empty path fails
// without a message.
BOOL CDocument::OnSaveDocument(const char *path) {
  if (!path || !*path)
    return FALSE;
  CArchive ar;
  Serialize(ar);
  if (ar.GetError() != AFA_OK ||
      afa_save_replacing(afd_ops, path, ar.GetBytes().data(), ar.GetBytes().size()) != 0) {
    afd_prompt(AF_IDP_ARCH_WRITE, path);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // Frames of the views go first; the last one's view leaves the list.
  BOOL auto_delete = m_bAutoDelete;
  // Held off during the loop, so that nothing run by the closing frames finds the flag set and
  // deletes the object whose members are still in use below.
  m_bAutoDelete = FALSE;
  while (!m_viewList.empty()) {
    CView *v = m_viewList.front();
    CFrameWnd *f = v->GetParentFrame();
    // Removing the view before its window goes makes the list shorter on every pass, which ends
    // the loop, and leaves the dying view without a document.
    RemoveView(v);
    if (f && f->m_hWnd) {
      PreCloseFrame(f);
      // The MDI client picks the next active child only when it destroys it.
      if (f->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)))
        static_cast<CMDIChildWnd *>(f)->MDIDestroy();
      else
        f->DestroyWindow();
    } else if (v->m_hWnd) {
      // A view with no living frame window around it has to be destroyed by itself.
      v->DestroyWindow();
    }
  }
  m_bAutoDelete = auto_delete;
  // The frames' place is painted before the contents go (which may take
  // a while): no frame stays drawn where none is.
  AfPaintUncovered();
  DeleteContents();
  // With auto-delete set the object is gone after this call, so callers must not touch the
  // document again.
  if (m_bAutoDelete)
    delete this;
}

// TRUE means that closing may go on. Answering No gives TRUE but leaves the modified flag set.
// Answering Yes gives the result of the save, so cancelling its file dialog also stops the
// closing.
BOOL CDocument::SaveModified() {
  if (!IsModified())
    return TRUE;
  // A document never saved has no path, so the question uses its title.
  CString name = m_strPathName.IsEmpty() ? m_strTitle : afd_file_title(m_strPathName);
  CString prompt;
  AfxFormatString1(prompt, AF_IDP_ASK_TO_SAVE, name);
  switch (af_message_box(prompt, AF_IDP_ASK_TO_SAVE, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
  case IDCANCEL:
    return FALSE;
  case IDYES:
    return DoFileSave();
  default:
    return TRUE;
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd *frame) {
  // Another frame still shows the document: nothing to ask.
  for (CView *v : m_viewList)
    if (v->GetParentFrame() != frame)
      return TRUE;
  // Reached when no view lies in another frame, so closing this one would take the last sight of
  // the document with it.
  return SaveModified();
}

// A null or empty path asks the user for a name. With replace FALSE the file is written but the
// document keeps its own path and title.
BOOL CDocument::DoSave(const char *path, BOOL replace) {
  CString target = path ? CString(path) : CString();
  if (target.IsEmpty()) {
    CString filter, ext, name = m_strTitle;
    if (m_pDocTemplate) {
      // A template with the filter name "Text" and extension ".txt" gives "Text|*.txt|All Files
      // (*.*)|*.*||". If either string is missing, only the last pair is offered.
      CString desc;
      m_pDocTemplate->GetDocString(desc, CDocTemplate::filterName);
      m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
      if (!desc.IsEmpty() && !ext.IsEmpty())
        filter = desc + "|*" + ext + "|";
    }
    filter += "All Files (*.*)|*.*||";
    // The default extension is passed without its dot: ".txt" goes in as "txt".
    CFileDialog dlg(FALSE, ext.IsEmpty() ? nullptr : ext.GetString() + (ext[0] == '.' ? 1 : 0), name,
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
      return FALSE;
    target = dlg.GetPathName();
  }
  // The new path is taken only after the write, so a failed Save As leaves the document under its
  // old name.
  if (!OnSaveDocument(target))
    return FALSE;
  if (replace)
    SetPathName(target);
  return TRUE;
}

BOOL CDocument::DoFileSave() { return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString()); }

void CDocument::OnFileClose() {
  if (!SaveModified())
    return;
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }

// The document's own map comes first, then the template gets its chance; 0 tells the caller to
// look further.
int CDocument::OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) {
  if (CCmdTarget::OnCmdMsg(id, code, extra, info))
    return 1;
  return m_pDocTemplate ? m_pDocTemplate->OnCmdMsg(id, code, extra, info) : 0;
}

// ---- templates ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT id_resource, const CRuntimeClass *doc_class, const CRuntimeClass *frame_class,
                           const CRuntimeClass *view_class)
    : m_nIDResource(id_resource), m_pDocClass(doc_class), m_pFrameClass(frame_class), m_pViewClass(view_class) {}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate() {
  if (m_strDocStrings.IsEmpty())
    m_strDocStrings.LoadString(m_nIDResource);
}

// The resource string holds its fields parted by newlines, and the index is the number of newlines
// to skip: in "a\nb\nc" index 1 gives "b". A missing field and an empty one both return FALSE with
// out empty, so callers can fall back on another.
BOOL CDocTemplate::GetDocString(CString &out, DocStringIndex index) const {
  const std::string &s = m_strDocStrings.str();
  size_t start = 0;
  for (int i = 0; i < static_cast<int>(index); ++i) {
    size_t nl = s.find('\n', start);
    if (nl == std::string::npos) {
      out.Empty();
      return FALSE;
    }
    start = nl + 1;
  }
  size_t end = s.find('\n', start);
  out = CString(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
  return !out.IsEmpty();
}

void CDocTemplate::AddDocument(CDocument *doc) { doc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument *doc) {
  if (doc->m_pDocTemplate == this)
    doc->m_pDocTemplate = nullptr;
}

// The new document is already linked to the template when returned, and the caller owns it. An
// object of another class is deleted and gives null.
CDocument *CDocTemplate::CreateNewDocument() {
  CObject *obj = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CDocument))) {
    delete obj;
    return nullptr;
  }
  auto *doc = static_cast<CDocument *>(obj);
  AddDocument(doc);
  return doc;
}

CFrameWnd *CDocTemplate::CreateNewFrame(CDocument *doc, CFrameWnd *) {
  CObject *obj = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) {
    delete obj;
    return nullptr;
  }
  auto *frame = static_cast<CMDIChildWnd *>(obj);
  frame->m_pTemplate = this;
  // Carries the document, the view class and the template to the frame while its window is being
  // made.
  CCreateContext context;
  context.m_pCurrentDoc = doc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | WS_CHILD, AfxGetMainWnd(), &context)) {
    if (!frame->m_hWnd)
      delete frame;
    return nullptr;
  }
  return frame;
}

// Called once the document has its contents, so the views' first update finds them. Only views
// inside this frame are started, and title and contents are ready before the frame is activated.
// The frame must be an MDI child, as CreateNewFrame ensures.
void CDocTemplate::InitialUpdateFrame(CFrameWnd *frame, CDocument *doc, BOOL visible) {
  auto *child = static_cast<CMDIChildWnd *>(frame);
  if (doc) {
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
      CView *v = doc->GetNextView(pos);
      if (v->GetParentFrame() == frame)
        v->OnInitialUpdate();
    }
  }
  child->OnUpdateFrameTitle(TRUE);
  if (visible)
    child->ActivateFrame();
}

// An open document of that path outranks all else and is returned in match; otherwise the
// extension decides between native and foreign. Letter case is ignored in both tests.
CDocTemplate::Confidence CDocTemplate::MatchDocType(const char *path, CDocument *&match) {
  match = nullptr;
  for (POSITION pos = GetFirstDocPosition(); pos;) {
    CDocument *doc = GetNextDoc(pos);
    if (path && doc->GetPathName().CompareNoCase(path) == 0) {
      match = doc;
      return yesAlreadyOpen;
    }
  }
  CString ext;
  GetDocString(ext, filterExt);
  if (path && !ext.IsEmpty()) {
    // Compares the end of the path: for "a.TXT" and ".txt" n is 5 and m is 4, so the text from
    // offset 1 is compared. The length test keeps a shorter path from being read before its start.
    size_t n = std::strlen(path), m = static_cast<size_t>(ext.GetLength());
    if (n >= m && CString(path + n - m).CompareNoCase(ext) == 0)
      return yesAttemptNative;
  }
  return yesAttemptForeign;
}

BOOL CDocTemplate::SaveAllModified() {
  // Stops at the first refusal; documents saved before it stay saved.
  for (POSITION pos = GetFirstDocPosition(); pos;)
    if (!GetNextDoc(pos)->SaveModified())
      return FALSE;
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  // Starts from the first document each time, because closing one takes it off the list through
  // its destructor. A document that outlived its closing would keep this loop running.
  while (POSITION pos = GetFirstDocPosition())
    GetNextDoc(pos)->OnCloseDocument();
}

CMultiDocTemplate::CMultiDocTemplate(UINT id_resource, const CRuntimeClass *doc_class,
                                     const CRuntimeClass *frame_class, const CRuntimeClass *view_class)
    : CDocTemplate(id_resource, doc_class, frame_class, view_class) {
  // Within a constructor this reaches the version of this class, after the base has stored the
  // resource id it needs.
  LoadTemplate();
}

CMultiDocTemplate::~CMultiDocTemplate() {
  // The documents may outlive the template; without this their destructors would call into a dead
  // object.
  for (CDocument *d : m_docList)
    d->m_pDocTemplate = nullptr;
  if (m_hMenuShared)
    ::DestroyMenu(m_hMenuShared);
}

// Strings, menu and accelerators share one resource id. Each is loaded only while not yet held, so
// a second call does not load a second menu.
void CMultiDocTemplate::LoadTemplate() {
  CDocTemplate::LoadTemplate();
  if (!m_hMenuShared)
    m_hMenuShared = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDResource));
  if (!m_hAccelTable)
    m_hAccelTable = ::LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDResource));
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const { return m_docList.empty() ? nullptr : afd_pos(0); }

CDocument *CMultiDocTemplate::GetNextDoc(POSITION &pos) const {
  size_t i = afd_index(pos);
  if (!pos || i >= m_docList.size()) {
    pos = nullptr;
    return nullptr;
  }
  pos = i + 1 < m_docList.size() ? afd_pos(i + 1) : nullptr;
  return m_docList[i];
}

void CMultiDocTemplate::AddDocument(CDocument *doc) {
  CDocTemplate::AddDocument(doc);
  m_docList.push_back(doc);
}

// The document's destructor arrives here; a document not on the list changes nothing.
void CMultiDocTemplate::RemoveDocument(CDocument *doc) {
  CDocTemplate::RemoveDocument(doc);
  m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), doc), m_docList.end());
}

void CMultiDocTemplate::SetDefaultTitle(CDocument *doc) {
  CString base;
  // Tries the name for new files, then the document name, then a fixed word. The number follows
  // without a space: "Untitled1", "Untitled2".
  if (!GetDocString(base, fileNewName) && !GetDocString(base, docName))
    base = "Untitled";
  char number[16];
  std::snprintf(number, sizeof number, "%u", ++m_nUntitledCount);
  doc->SetTitle(base + number);
}

// A null path makes a new document, any other loads that file. The order is document, frame with
// its view, contents, and only then the views' first update. Returns null if a step fails.
CDocument *CMultiDocTemplate::OpenDocumentFile(const char *path, BOOL visible) {
  CDocument *doc = CreateNewDocument();
  if (!doc)
    return nullptr;
  CFrameWnd *frame = CreateNewFrame(doc, nullptr);
  if (!frame) {
    // The destructor also takes the document off this template's list, where CreateNewDocument put
    // it.
    delete doc;
    return nullptr;
  }
  if (!path) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      static_cast<CMDIChildWnd *>(frame)->MDIDestroy();
      if (doc->m_pDocTemplate) // no view took it along
        delete doc;
      return nullptr;
    }
    m_nUntitledCount = m_nUntitledCount; // counted in SetDefaultTitle
  } else {
    if (!doc->OnOpenDocument(path)) {
      // The frame and its view go; the document with them.
      doc->m_bAutoDelete = TRUE;
      doc->OnCloseDocument();
      return nullptr;
    }
    doc->SetPathName(path);
  }
  InitialUpdateFrame(frame, doc, visible);
  return doc;
}

// ---- the application's documents ------------------------------------------------------------------

void CWinApp::AddDocTemplate(CDocTemplate *doc_template) {
  if (doc_template)
    m_templates.push_back(doc_template);
}

CDocTemplate *CWinApp::GetDocTemplate(int index) const {
  return index >= 0 && index < GetDocTemplateCount() ? m_templates[static_cast<size_t>(index)] : nullptr;
}

CDocument *CWinApp::OpenDocumentFile(const char *file_name) {
  if (m_templates.empty() || !file_name || !*file_name)
    return nullptr;
  // The first template added is the fallback when no extension matches, so the order of
  // AddDocTemplate calls matters.
  CDocTemplate *best = m_templates.front();
  for (CDocTemplate *t : m_templates) {
    CDocument *open = nullptr;
    CDocTemplate::Confidence c = t->MatchDocType(file_name, open);
    if (c == CDocTemplate::yesAlreadyOpen) {
      // Brings the frame of the first view forward rather than loading the file twice. A document
      // without views has a null position, which GetNextView answers with null.
      POSITION pos = open->GetFirstViewPosition();
      if (CView *v = open->GetNextView(pos))
        if (CFrameWnd *f = v->GetParentFrame())
          if (f->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)))
            static_cast<CMDIChildWnd *>(f)->MDIActivate();
      return open;
    }
    // The search goes on after a match, since a later template may already have the file open.
    // Among several native matches the last one wins.
    if (c == CDocTemplate::yesAttemptNative)
      best = t;
  }
  return best->OpenDocumentFile(file_name);
}

void CWinApp::OnFileNew() {
  if (!m_templates.empty())
    m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  CString filter;
  CString ext;
  // Templates lacking a filter name or extension add no entry. The first complete one supplies the
  // default extension.
  for (CDocTemplate *t : m_templates) {
    CString desc, e;
    if (t->GetDocString(desc, CDocTemplate::filterName) && t->GetDocString(e, CDocTemplate::filterExt)) {
      filter += desc + "|*" + e + "|";
      if (ext.IsEmpty())
        ext = e;
    }
  }
  filter += "All Files (*.*)|*.*||";
  CFileDialog dlg(TRUE, ext.IsEmpty() ? nullptr : ext.GetString() + (ext[0] == '.' ? 1 : 0), nullptr,
                  OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, m_pMainWnd);
  if (dlg.DoModal() != IDOK)
    return;
  OpenDocumentFile(dlg.GetPathName());
}

void CWinApp::RemoveFromRecentFileList(int index) {
  if (index >= 0 && index < GetRecentFileCount())
    m_recent.erase(m_recent.begin() + index);
}

BOOL CWinApp::OnOpenRecentFile(UINT id) {
  // The ids run on from ID_FILE_MRU_FILE1, so the second entry's id gives index 1. FALSE is
  // returned only for an id without an entry; a file that fails to open still counts as handled.
  int index = static_cast<int>(id) - static_cast<int>(ID_FILE_MRU_FILE1);
  if (index < 0 || index >= GetRecentFileCount())
    return FALSE;
  // A copy, because opening may change the list. For the same reason a failed path is looked up
  // again by its text below, not removed by the old index.
  CString path = m_recent[static_cast<size_t>(index)];
  if (!OpenDocumentFile(path)) {
    for (int i = 0; i < GetRecentFileCount(); ++i)
      if (m_recent[static_cast<size_t>(i)] == path) {
        RemoveFromRecentFileList(i);
        break;
      }
  }
  return TRUE;
}

BOOL CWinApp::SaveAllModified() {
  for (CDocTemplate *t : m_templates)
    if (!t->SaveAllModified())
      return FALSE;
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL ending) {
  for (CDocTemplate *t : m_templates)
    t->CloseAllDocuments(ending);
}

void CWinApp::UpdateRecentFileMenu(CMenu *menu) {
  if (!menu)
    return;
  HMENU h = menu->GetSafeHmenu();
  int at = -1;
  // Goes backwards because deleting an item moves the later ones up. With entries at 5 to 8 they
  // go in the order 8, 7, 6, 5, and at ends as 5, where the new ones are put in.
  for (int i = ::GetMenuItemCount(h) - 1; i >= 0; --i) {
    UINT id = ::GetMenuItemID(h, i);
    if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE4) {
      ::DeleteMenu(h, static_cast<UINT>(i), MF_BYPOSITION);
      at = i;
    }
  }
  // The place is known only from an item already there, so a menu without a recent-file item is
  // left unchanged.
  if (at < 0)
    return;
  // The greyed item keeps the place, so that the next call finds where to insert.
  if (m_recent.empty()) {
    ::InsertMenuA(h, static_cast<UINT>(at), MF_BYPOSITION | MF_STRING | MF_GRAYED, ID_FILE_MRU_FILE1, "Recent File");
    return;
  }
  for (size_t i = 0; i < m_recent.size() && i < 4; ++i) {
    char text[MAX_PATH + 8];
    std::snprintf(text, sizeof text, "&%u %s", static_cast<unsigned>(i + 1),
                  GetRecentFileMenuText(static_cast<int>(i)).GetString());
    ::InsertMenuA(h, static_cast<UINT>(at) + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING,
                  ID_FILE_MRU_FILE1 + i, text);
  }
}

CString CWinApp::GetRecentFileMenuText(int index) const { return afd_file_title(GetRecentFile(index)); }

// The application's own map is asked first, then the recent files, then the built-in New, Open and
// Exit. A non-null info only asks whether a handler exists, so nothing is run then.
int CWinApp::OnCmdMsg(unsigned id, int code, void *extra, AfCmdHandlerInfo *info) {
  if (CCmdTarget::OnCmdMsg(id, code, extra, info))
    return 1;
  if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE4) {
    if (code == CN_UPDATE_COMMAND_UI) {
      // The third id has offset 2 and is enabled only with at least three files on the list.
      static_cast<CCmdUI *>(extra)->Enable(static_cast<int>(id - ID_FILE_MRU_FILE1) < GetRecentFileCount());
      return 1;
    }
    if (code == CN_COMMAND) {
      if (!info)
        OnOpenRecentFile(id);
      return 1;
    }
  }
  if (code == CN_COMMAND && (id == ID_FILE_NEW || id == ID_FILE_OPEN || id == ID_APP_EXIT)) {
    // Present whenever the application has templates; its own map wins.
    if (info)
      return 1;
    // Exit is posted, not sent, so this command is finished before the main window begins to
    // close.
    if (id == ID_FILE_NEW)
      OnFileNew();
    else if (id == ID_FILE_OPEN)
      OnFileOpen();
    else if (m_pMainWnd)
      m_pMainWnd->PostMessage(WM_CLOSE);
    return 1;
  }
  return 0;
}
