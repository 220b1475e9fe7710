/* hcview.h - the data-flow diagram view of a study window: the diagram's
 * icons over a tiled background, selection, drag, the move/resize tracker,
 * the popup menus, the commands on the selected object, the fields
 * definition files, and the diagram printed to fit one page.
 *
 * Owns: the view's state (last press, drag position, tracked and selected
 * icon) and its commands. Does not own: the icons and their drawing (the
 * document's, hcicons.h), the rules it shares with its native tests
 * (hcdiagramview.h), and the windows and dialogs of later parts of the
 * program, which it opens through HcSetViewOpener: a command without an
 * opener stays disabled.
 */
#ifndef HCVIEW_H
#define HCVIEW_H

#include "appframe.h"
#include "hcdiagram.h"
#include "hcdiagramview.h"

class CHalcyraDoc;
class HCObject;

/* Opens the window or dialog of a command on the selected study object
 * (null when there is none). A result window is returned (the view
 * registers it with the document); a modal dialog returns null after it
 * ran. */
typedef CWnd *(*HcViewOpener)(unsigned command, HCObject *object, CHalcyraDoc *doc);
/* Sets (null: clears) the opener of one command. */
void HcSetViewOpener(unsigned command, HcViewOpener opener);

class CHalcyraView : public CScrollView, public HcIconView {
  DECLARE_DYNCREATE(CHalcyraView)
public:
  CHalcyraView();
  ~CHalcyraView() override;

  CPoint m_ptLastPress;
  CPoint m_ptDrag;
  CGUIModule *m_pTracked = nullptr;
  CRectTracker m_tracker;
  CGUIObject *m_pSelected = nullptr;

  CHalcyraDoc *GetDocument() const;

  BOOL PreCreateWindow(CREATESTRUCTA &cs) override;
  BOOL OnScrollBy(CSize size, BOOL do_scroll = TRUE) override;
  void OnInitialUpdate() override;
  void OnActivateView(BOOL activate, CView *activate_view, CView *deactive_view) override;
  void OnUpdate(CView *sender, LPARAM hint, CObject *hint_object) override;
  void OnDraw(CDC *dc) override;
  void OnPrepareDC(CDC *dc, CPrintInfo *info = nullptr) override;
  BOOL OnPreparePrinting(CPrintInfo *info) override;
  void OnBeginPrinting(CDC *dc, CPrintInfo *info) override;
  void OnEndPrinting(CDC *dc, CPrintInfo *info) override;
  /* A page, holding back the icons' reports like a paint. */
  void OnPrint(CDC *dc, CPrintInfo *info) override;

  virtual void InvalidateIcon(CGUIObject *icon);
  int IsTracked(const CGUIObject *icon) override;
  virtual void StartTracking(CGUIObject *icon);
  void StopTracking() override;
  int IsSelectedIcon(const CGUIObject *icon) override;
  virtual void SelectIcon(CGUIObject *icon);
  void DeselectIcon() override;
  virtual HCObject *GetSelectedStudyObject();
  virtual void RectToLogical(CRect &rect);
  virtual void PointToLogical(CPoint &point);
  virtual void RectToDevice(CRect &rect);
  virtual void PointToDevice(CPoint &point);

  /* The popup for the last press (it selects the icon under the point, a
   * task before a module); the main frame's Action menu shows its items. */
  CMenu *ChoosePopup();

  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd *wnd, UINT hit_test, UINT message);
  afx_msg void OnTrack();
  afx_msg void OnDelete();
  afx_msg void OnTaskDelete();
  afx_msg void OnModuleProperties();
  afx_msg void OnUpdateModuleProperties(CCmdUI *ui);
  afx_msg BOOL OnOpener(UINT command);
  afx_msg void OnUpdateOpener(CCmdUI *ui);
  afx_msg void OnTableMapping();
  afx_msg BOOL OnFieldsDef(UINT command);

protected:
  /* The popup (by position in the main frame's popup menu) for a press at
   * a client point, after selecting what it picks. */
  CMenu *PopupAt(CPoint client);
  /* Deletes the selected study object: a table or model with its tasks,
   * or a task. */
  void DeleteSelected(bool task);
  /* Paints, holding back the icons' reports of objects they could not
   * look up; shows each of them once afterwards. */
  afx_msg void OnPaint();

private:
  CPrintInfo *m_pPrintInfo = nullptr; /* the job while a page is drawn */
  DECLARE_MESSAGE_MAP()
};

#endif
