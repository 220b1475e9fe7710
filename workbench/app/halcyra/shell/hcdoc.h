/* hcdoc.h - the study document: one open study, its data-flow diagram
 * icons (hcdiagram.h keeps the lists, grid and archive items), its study
 * manager and assistant, and the result windows open on it.
 *
 * The document makes itself the application's active document when it is
 * made and stops being it when it goes. Its archive "StudyDoc.hcs" (or the
 * new study's empty "s.hct") lies in the study directory beside the class
 * library's files; the manager takes the directory as a Unix path, the
 * title shows it as a DOS path. While it is open the document holds the
 * study's lock file (hcstudyfiles.h), so that another workbench opening
 * the same study warns first; closing the study removes it.
 */
#ifndef HCDOC_H
#define HCDOC_H

#include "appframe.h"
#include "chartwnd.h"
#include "hcdiagram.h"

class CChildFrame;
class HCObject;

class CHalcyraDoc : public CDocument, public HcDiagram, public CResultWindowHost {
  DECLARE_DYNCREATE(CHalcyraDoc)
public:
  CHalcyraDoc();
  ~CHalcyraDoc() override;

  /* ---- framework ---- */
  void Serialize(CArchive &ar) override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char *path) override;
  void SetModifiedFlag(BOOL modified = TRUE) override;
  /* The framework's path and recent-file entry, then the study title. */
  void SetPathName(const char *path, BOOL add_to_recent = TRUE) override;
  /* Asks "Save changes to Study: <title>?" while the diagram or the study
   * has changes; Yes saves (FALSE when the save failed). */
  BOOL SaveModified() override;
  /* Destroys the result windows and the icons, closes the frames (the
   * document goes), and the Assistant window with the last study. */
  void OnCloseDocument() override;

  /* Writes "StudyDoc.hcs" and the study's files into the study directory.
   * A failure of either is reported, leaves the document modified and
   * adds no recent-file entry: FALSE. */
  BOOL SaveStudy();
  /* Called by the application when the document stops or starts being
   * the active one. */
  void OnActivate(BOOL activated, BOOL activate_frame);

  /* ---- diagram ---- */
  void SetDiagramModified() override { SetModifiedFlag(TRUE); }
  void ForgetIcon(CGUIObject *icon) override;
  void StopTrackingAll() override;
  void CloseWindowsUsing(long id, long sample) override;
  void UpdateViews() override { UpdateAllViews(nullptr); }
  /* Every icon on the device context; the icon the view has selected with
   * the thick pen. */
  void DrawDiagram(CDC *dc, CView *view);

  /* ---- result windows (not owned) ----
   * A result window registers with the document of the study it shows,
   * with the study objects it shows, and leaves when it is destroyed; one
   * that names none (a chart window's copy) is closed only with the
   * document. */
  void AddResultWindow(CWnd *wnd, std::vector<HcShownObject> shown);
  void AddResultWindow(CWnd *wnd) override { AddResultWindow(wnd, {}); }
  void RemoveResultWindow(CWnd *wnd) override;
  BOOL IsActiveDocument() const override;
  void MakeActiveDocument() override;
  /* "Understanding View..." for the model icon a view has selected
   * (hcdocunder.cpp). */
  afx_msg void OnUnderstandingView();

  /* Clears the path name and shows the study directory as the title. */
  void UpdateTitle();

  /* The study directory as the user sees it (DOS, final backslash); empty
   * without a study. */
  std::string StudyDirectory() const;

  CChildFrame *m_pLastFrame = nullptr;

  afx_msg void OnAddTable();
  afx_msg void OnTables();
  afx_msg void OnModels();
  /* seam: the diagram view's table popup passes its selected table; from
   * the document there is none (Tables opens on the first table, Table
   * View asks for a table). */

  /* The model result windows on the model icon a view of this document
   * has selected (hcdocviews.cpp). */
  HCObject *SelectedModelObject();
  afx_msg void OnEvaluationView();
  afx_msg void OnFieldsRankingView();
  afx_msg void OnDataSummaryView();
  afx_msg void OnCasePredictionView();

  afx_msg void OnSave();
  afx_msg void OnSaveAs();
  afx_msg void OnClose();
  afx_msg void OnDeleteStudy();
  afx_msg void OnProperties();
  afx_msg void OnMerge();
  afx_msg void OnAddModel();
  afx_msg void OnShrinkAll();
  /* "Add Task...": the Edit Task dialog for a new task (hcdoctasks.cpp). */
  afx_msg void OnAddTask();
  /* "T&asks...": the Tasks dialog. */
  afx_msg void OnTasks();
  afx_msg void OnEnlargeAll();
  afx_msg void OnUpdateShrinkAll(CCmdUI *ui);
  afx_msg void OnUpdateEnlargeAll(CCmdUI *ui);
  /* "&Reports...": the "Report Settings" sheet over the study's report. */
  afx_msg void OnReports();

private:
  /* Takes the lock of the study in dos_dir (hcstudyfiles.h); when another
   * workbench holds it, asks whether to open the study all the same (No:
   * FALSE). */
  BOOL LockStudy(const std::string &dos_dir);
  /* Removes the lock this document took, if any. */
  void ReleaseLock();
  std::string m_strLockedDir; /* the Unix folder whose lock is ours ("" none) */
  /* The study's manager over the directory of an archive path; FALSE
   * (reported for results -1 and 5) when it cannot be loaded. */
  BOOL LoadStudy(const std::string &dos_dir);
  DECLARE_MESSAGE_MAP()
};

/* The icons' messages through message boxes and the error dialog. */
void hc_InstallDiagramServices();
/* What the Understanding View needs of the application (hcdocunder.cpp). */
void hc_InstallUnderServices();

/* The model result windows of the diagram view's selected model
 * (hcdocviews.cpp). */
void hc_InstallResultWindowOpeners();

/* "Task Properties..." of the diagram view (hcdoctasks.cpp). */
CWnd *hc_OpenTaskProperties(unsigned command, HCObject *object, CHalcyraDoc *doc);

#endif
