/* hcdoc.h - the study document: one open study, its data-flow diagram
 * icons (hcdiagram.h keeps the lists, grid and archive items), its study
 * manager and assistant, and the result windows open on it.
 *
 * The document makes itself the application's active document when it is
 * made and stops being it when it goes. Its archive "StudyDoc.hcs" (or the
 * new study's empty "s.hct") lies in the study directory beside the class
 * library's files; the manager takes the directory as a Unix path, the
 * title shows it as a DOS path.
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

  /* ---- diagram ---- */
  void SetDiagramModified() override { SetModifiedFlag(TRUE); }
  void ForgetIcon(CGUIObject *icon) override;
  void StopTrackingAll() override;
  /* Every icon on the device context; the icon the view has selected with
   * the thick pen. */
  void DrawDiagram(CDC *dc, CView *view);

  /* ---- result windows (not owned) ---- */
  void AddResultWindow(CWnd *wnd) override;
  void RemoveResultWindow(CWnd *wnd) override;
  /* Whether this is the application's active document; making it so. */
  BOOL IsActiveDocument() const override;
  void MakeActiveDocument() override;

  /* Clears the path name and shows the study directory as the title. */
  void UpdateTitle();

  /* The study directory as the user sees it (DOS, final backslash); empty
   * without a study. */
  std::string StudyDirectory() const;

  CObArray m_windows;
  CChildFrame *m_pLastFrame = nullptr;

  /* The model result windows on the model icon a view of this document
   * has selected (hcdocviews.cpp). */
  HCObject *SelectedModelObject();
  afx_msg void OnEvaluationView();
  afx_msg void OnFieldsRankingView();
  afx_msg void OnDataSummaryView();
  afx_msg void OnCasePredictionView();

  afx_msg void OnShrinkAll();
  afx_msg void OnEnlargeAll();
  afx_msg void OnUpdateShrinkAll(CCmdUI *ui);
  afx_msg void OnUpdateEnlargeAll(CCmdUI *ui);

private:
  /* The study's manager over the directory of an archive path; FALSE
   * (reported for results -1 and 5) when it cannot be loaded. */
  BOOL LoadStudy(const std::string &dos_dir);
  DECLARE_MESSAGE_MAP()
};

/* The icons' messages through message boxes and the error dialog. */
void hc_InstallDiagramServices();

#endif
