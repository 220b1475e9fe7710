/* gridwnd.h - the workbench's grid window and the base of the dialogs that
 * host grids.
 *
 * Owns: CGridDlg (a dialog with the eight grid callbacks and their default
 * bodies), CGridWnd (the grid control's window passing its events to the
 * owner dialog, sorting on header clicks, copying the selection as
 * tab-separated text, printing with title, subtitle, study path, page
 * number and date), and the seam through which the grid window reads the
 * application's settings and the active study's directory.
 * Does not own: the grid control (gxwnd.h), the sort and copy text
 * (gwsort.h), the application object and the study.
 */
#ifndef GRIDWND_H
#define GRIDWND_H

#include "appframe.h"
#include "gxwnd.h"
#include "rwcstring.h"

class CGridWnd;

/* String ids the grid window shows (the program's string table may give
 * its own texts; these are the fallbacks). */
enum : UINT {
  GRID_IDS_STUDY_DOC = 303,     /* "StudyDoc.hcs" */
  GRID_IDS_TOO_MANY_ROWS = 409  /* "The sort cannot be done because there are more than %1 rows." */
};

/* What the grid window needs of the application: an integer setting (the
 * default when there is none) and the active study's directory, ending
 * with a backslash ("" when no study is open). Unset: the defaults, no
 * study. */
struct GridAppServices {
  long (*get_int_setting)(const char *key, long deflt, void *context) = nullptr;
  std::string (*study_path)(void *context) = nullptr;
  void *context = nullptr;
};
void GridSetAppServices(const GridAppServices &services);

class CGridDlg : public CDialog {
  DECLARE_DYNAMIC(CGridDlg)
public:
  CGridDlg(UINT template_id, CWnd *parent);

  virtual BOOL OnGridValidateCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col);
  virtual void OnGridClickedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col);
  virtual void OnGridModifiedCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col);
  virtual void OnGridSelectionChanged(CGridWnd *grid, const GxRange *changed, BOOL dragging, BOOL by_key);
  virtual BOOL OnGridKey(CGridWnd *grid, CWnd *sender, UINT message, UINT key, UINT repeat, UINT flags);
  virtual BOOL OnGridPasted(CGridWnd *grid, const GxRange &range);
  virtual void OnGridColWidthChanged(CGridWnd *grid, GXROWCOL first, GXROWCOL last, int old_width, int new_width,
                                     int by_mouse);
  virtual BOOL OnGridDblClkCell(CGridWnd *grid, GXROWCOL row, GXROWCOL col, UINT flags, CPoint point);
};

class CGridWnd : public GxGridWnd {
  DECLARE_DYNAMIC(CGridWnd)
public:
  explicit CGridWnd(CGridDlg *owner = nullptr);
  ~CGridWnd() override;

  CGridDlg *m_pOwner;
  BOOL m_bSortEnabled;
  BOOL m_bInValidate;

  /* Sorts the data rows on column (header click); TRUE sorted or nothing
   * to sort, FALSE refused. */
  BOOL SortByColumn(GXROWCOL column);
  /* The selection as tab-separated text on the clipboard. */
  BOOL Copy() override;
  /* Prints the whole grid (print dialog, optional file, header, footer). */
  void PrintGrid(RWCString title, RWCString subtitle);
  virtual BOOL PreparePrinting(CPrintInfo *info, RWCString title, RWCString subtitle);
  BOOL PrintSetup(RWCString title, RWCString subtitle);

  /* The component's events, passed on to the owner. */
  BOOL OnValidateCell(GXROWCOL row, GXROWCOL col) override;
  BOOL OnLButtonClickedRowCol(GXROWCOL row, GXROWCOL col, UINT flags, CPoint pt) override;
  void OnModifyCell(GXROWCOL row, GXROWCOL col) override;
  void OnChangedSelection(const GxRange *changed, BOOL dragging, BOOL by_key) override;
  BOOL ProcessKeys(CWnd *sender, UINT message, UINT key, UINT repeat, UINT flags) override;
  BOOL OnPasteFromClipboard(const GxRange &range) override;
  void OnChangedColWidth(GXROWCOL first, GXROWCOL last, int old_width, int new_width, int by_mouse) override;
  BOOL OnLButtonDblClkRowCol(GXROWCOL row, GXROWCOL col, UINT flags, CPoint pt) override;

  DECLARE_MESSAGE_MAP()
};

#endif
