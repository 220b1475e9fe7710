/* chartwnd.h - the chart windows of the workbench.
 *
 * Owns: CChart2D and CChart3D (a window of the chart component's class with
 * its chart: create, attach, destroy), CChartDlg (the stand-alone, resizable
 * "Chart" window holding an independent copy of a view's chart, which lives
 * until the user closes it and then deletes itself), and the small
 * interface through which a chart window reaches the study document it
 * belongs to. Does not own: the chart component (xrt.h, xrtwin.h), the
 * study document and the application's active document (the shell).
 */
#ifndef CHARTWND_H
#define CHARTWND_H

#include "appframe.h"
#include "chartres.h"
#include "xrtwin.h"

/* The study document as its result windows see it: its list of open result
 * windows and whether it is the application's active document. */
class CResultWindowHost {
public:
  virtual ~CResultWindowHost() = default;
  virtual void AddResultWindow(CWnd *window) = 0;
  /* Nothing when the window is not in the list. */
  virtual void RemoveResultWindow(CWnd *window) = 0;
  virtual BOOL IsActiveDocument() const = 0;
  /* Makes this document the active one, telling the previous one that it
   * is deactivated and this one that it is activated. */
  virtual void MakeActiveDocument() = 0;
};

class CChart2D : public CWnd {
  DECLARE_DYNCREATE(CChart2D)
public:
  XrtHandle m_hChart = nullptr;
  CChart2D() = default;
  ~CChart2D() override;
  CChart2D(const CChart2D &) = delete;
  CChart2D &operator=(const CChart2D &) = delete;
  /* A window of class "OlectraChart2D" and its chart; FALSE when either
   * cannot be made (the handle stays null when the chart failed). */
  virtual BOOL Create(const char *window_name, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
};

class CChart3D : public CWnd {
  DECLARE_DYNCREATE(CChart3D)
public:
  Xrt3dHandle m_hChart = nullptr;
  CChart3D() = default;
  ~CChart3D() override;
  CChart3D(const CChart3D &) = delete;
  CChart3D &operator=(const CChart3D &) = delete;
  virtual BOOL Create(const char *window_name, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
};

class CChartDlg : public CDialog {
  DECLARE_DYNAMIC(CChartDlg)
public:
  /* A copy of a 2D (3D) chart with a chart area of width x height pixels,
   * for the study document doc; the window is made at once (modeless).
   * The opener adds it to doc's result windows. */
  CChartDlg(CChart2D *source, int width, int height, CResultWindowHost *doc, CWnd *parent = nullptr);
  CChartDlg(CChart3D *source, int width, int height, CResultWindowHost *doc, CWnd *parent = nullptr);
  ~CChartDlg() override;
  CChartDlg(const CChartDlg &) = delete;
  CChartDlg &operator=(const CChartDlg &) = delete;

  BOOL OnInitDialog() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *mmi);

  CChart2D *GetChart2D() const { return m_pChart2D; }
  CChart3D *GetChart3D() const { return m_pChart3D; }
  CResultWindowHost *GetDocument() const { return m_pDoc; }
  CSize GetMinTrackSize() const { return CSize(m_nMinWidth, m_nMinHeight); }

protected:
  CChart2D *m_pChart2D = nullptr;  /* the copy, owned */
  CChart2D *m_pSource2D = nullptr; /* read only */
  CChart3D *m_pChart3D = nullptr;
  CChart3D *m_pSource3D = nullptr;
  int m_nMinHeight = 0, m_nMinWidth = 0;
  CResultWindowHost *m_pDoc = nullptr; /* the document it was opened for */

  /* The copy's duplicates, freed with the window. */
  XrtData *m_p2DData = nullptr;
  XrtDataStyle **m_pStyles = nullptr;
  char **m_pLists[4] = {};
  Xrt3dData *m_p3DData[2] = {};
  Xrt3dValueLabel *m_pValueLabels[2] = {};
  Xrt3dDistnTable *m_pDistn = nullptr;

  void record_min_size(int width, int height);
  void copy_2d();
  void copy_3d();

  DECLARE_MESSAGE_MAP()
};

#endif
