/* gxwnd.h - the grid control's window: the window class "GXWND" and the
 * grid window object over it.
 *
 * Owns: registering "GXWND" (so dialog templates can name it as a custom
 * control) and unregistering it, the grid window (a framework window and a
 * grid model at once: gxcore.h) attached to such a control or created at a
 * rectangle, drawing the visible part, scrolling, the mouse and keyboard
 * (selection, current cell, column widths dragged at the header), editing
 * a cell in place (an edit, or a drop-down list for cells with choices;
 * check-box cells toggle "1"/"0") ending in validation, the clipboard
 * (copy and paste of tab-separated text), printing (begin, prepare a page
 * and report the end, print a page, end; header and footer lines), the
 * page set-up dialog on a copy of the print properties, and the script
 * step "cell <control> <row> <column>" that clicks a cell.
 * Does not own: what a program does with the events (it overrides the
 * hooks below), the print loop and dialogs around a printout.
 *
 * Hooks run inside the window's message handling: they return status
 * values and throw nothing.
 */
#ifndef GXWND_H
#define GXWND_H

#include "appframe.h"
#include "gxcore.h"

#include <map>
#include <string>
#include <vector>

#define GX_WNDCLASS "GXWND"

/* Registers "GXWND" and the grid's script step for a framework of the
 * given version (0x0420 and later). TRUE registered (or already). */
BOOL GxInitLibrary(WORD framework_version);
/* Unregisters "GXWND" again. */
void GxTerminateLibrary();
BOOL GxIsLibraryInitialised();

/* Puts bytes on the open (and emptied) clipboard in a block of at least
 * block_size bytes, as CF_TEXT and as CF_OEMTEXT; TRUE when it took one. */
BOOL GxClipboardPutText(const char *bytes, size_t length, size_t block_size);

/* Template id the page set-up dialog shows to the modal seam, and its
 * controls. */
enum : UINT {
  GX_IDD_PAGE_SETUP = 30200,
  GX_IDC_PS_ROW_HEADERS = 30201,
  GX_IDC_PS_COL_HEADERS = 30202,
  GX_IDC_PS_GRID_LINES = 30203,
  GX_IDC_PS_STORE = 30204
};

/* Print properties that the page set-up dialog was asked to keep: new
 * grids start from them. */
const GxPrintProps &GxDefaultPrintProps();

class GxGridWnd : public CWnd, public GxGridCore {
  DECLARE_DYNAMIC(GxGridWnd)
public:
  GxGridWnd();
  ~GxGridWnd() override;

  /* Set-up: attach to the "GXWND" control with that id of parent, or make
   * a grid window at rect (visible, bordered, both scroll bars, tab stop
   * unless style says otherwise). */
  BOOL SubclassGrid(UINT id, CWnd *parent);
  BOOL CreateGrid(const RECT &rect, CWnd *parent, UINT id, DWORD style = 0);
  /* Takes fonts and sizes from the window; a grid that is never
   * initialised works with the defaults. */
  void Initialize();

  /* Fits the columns of range to their cells' texts as drawn. */
  void FitToContents(const GxRange &range);

  /* Drawing: the visible part into dc for a client area of rect. */
  void DrawGrid(HDC dc, const RECT &rect);
  void Redraw();
  /* Where a cell is drawn (client coordinates); FALSE when not shown. */
  BOOL GetCellRect(GXROWCOL row, GXROWCOL col, RECT *out) const;
  BOOL HitTest(POINT p, GXROWCOL *row, GXROWCOL *col) const;
  void ScrollCellInView(GXROWCOL row, GXROWCOL col);
  GXROWCOL GetTopRow() const { return top_row_; }
  GXROWCOL GetLeftCol() const { return left_col_; }
  /* The script's click: the cell scrolled into view, a press and a
   * release posted at its centre. FALSE for a cell outside the grid. */
  BOOL ClickCell(GXROWCOL row, GXROWCOL col, BOOL double_click = FALSE);

  /* Editing in place. */
  BOOL StartEditing(GXROWCOL row, GXROWCOL col, const char *initial = nullptr);
  /* Ends editing: validation, then the value is kept (TRUE) or the editor
   * stays open (FALSE). TRUE also when nothing was being edited. */
  BOOL EndEditing();
  void CancelEditing();
  BOOL IsEditing() const { return edit_hwnd_ != nullptr; }
  HWND GetEditorWindow() const { return edit_hwnd_; }
  /* Check-box cells: toggles "1"/"0" through validation. */
  BOOL ToggleCheckBox(GXROWCOL row, GXROWCOL col);

  /* Events. */
  virtual BOOL OnValidateCell(GXROWCOL row, GXROWCOL col);
  virtual BOOL OnLButtonClickedRowCol(GXROWCOL row, GXROWCOL col, UINT flags, CPoint pt);
  virtual void OnModifyCell(GXROWCOL row, GXROWCOL col);
  virtual void OnChangedSelection(const GxRange *changed, BOOL dragging, BOOL by_key);
  /* A key message for the grid or its editor (sender); TRUE handled. */
  virtual BOOL ProcessKeys(CWnd *sender, UINT message, UINT key, UINT repeat, UINT flags);
  /* Fills range from the clipboard text; TRUE when something was pasted. */
  virtual BOOL OnPasteFromClipboard(const GxRange &range);
  /* Widths of columns first..last changed from old_width to new_width by
   * the mouse (by_mouse). */
  virtual void OnChangedColWidth(GXROWCOL first, GXROWCOL last, int old_width, int new_width, int by_mouse);
  virtual BOOL OnLButtonDblClkRowCol(GXROWCOL row, GXROWCOL col, UINT flags, CPoint pt);
  /* Copies the selection (else the current cell) as tab-separated text. */
  virtual BOOL Copy();
  /* Pastes the clipboard text at the current cell. */
  virtual BOOL Paste();

  /* Printing, called by a print loop. Begin computes the pages (and sets
   * the info's maximum page); PrepareDC clears m_bContinuePrinting past
   * the last page; Print draws the page m_nCurPage in m_rectDraw. */
  virtual void OnGridBeginPrinting(CDC *dc, CPrintInfo *info);
  virtual void OnGridPrepareDC(CDC *dc, CPrintInfo *info);
  virtual void OnGridPrint(CDC *dc, CPrintInfo *info);
  virtual void OnGridEndPrinting(CDC *dc, CPrintInfo *info);
  UINT GetPrintPageCount() const { return static_cast<UINT>(pages_.size()); }
  /* The date and time "$d{...}" shows (null: the time of printing). */
  void SetPrintTime(const struct tm *when);
  /* The page set-up dialog over props; TRUE when closed with OK (the
   * properties are kept as defaults when it asked so). */
  BOOL PageSetup(GxPrintProps *props);

  /* Framework internals: the editor's messages. */
  LRESULT AfEditorMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
  void OnCoreChanged() override;

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar *bar);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar *bar);
  afx_msg UINT OnGetDlgCode();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnDestroy();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  /* The component's handling of keys that no hook took. */
  void default_key(UINT key);
  void select_from_anchor(GXROWCOL row, GXROWCOL col, BOOL dragging, BOOL by_key);
  void move_current(GXROWCOL row, GXROWCOL col, BOOL by_key);
  void update_scroll_bars();
  int visible_rows() const;
  /* The leftmost first column from which the columns to the last one fill
   * the client's width: scrolling further right would show only blank. */
  GXROWCOL last_left_col() const;
  HFONT font_for(const GxStyle &s, int dpi_y);
  void release_fonts();
  void draw_cell(HDC dc, const RECT &r, const GxStyle &s, bool selected, bool current, int dpi_y, bool screen);
  void draw_header_line(HDC dc, const GxHeaderLine &line, int top, int left, int right, int dpi_y, unsigned page);
  int header_line_height(const GxHeaderLine &line, int dpi_y) const;
  void destroy_editor();
  int border_hit(POINT p) const;

  GXROWCOL top_row_ = 1, left_col_ = 1;
  GXROWCOL anchor_row_ = 0, anchor_col_ = 0;
  bool mouse_down_ = false, dragged_ = false;
  bool pending_paint_ = false;
  GXROWCOL down_row_ = 0, down_col_ = 0;
  int sizing_col_ = -1, sizing_start_x_ = 0, sizing_old_width_ = 0;

  HWND edit_hwnd_ = nullptr;
  WNDPROC edit_proc_ = nullptr;
  GXROWCOL edit_row_ = 0, edit_col_ = 0;
  std::string edit_original_;
  int validate_depth_ = 0;
  bool destroying_editor_ = false;

  std::map<std::string, HFONT> fonts_;
  HFONT last_font_ = nullptr, selected_font_ = nullptr;
  int last_dpi_ = 0, last_points_ = 0, last_weight_ = 0;
  std::string last_face_;
  COLORREF text_colour_ = CLR_INVALID;
  std::vector<GxPage> pages_;
  double print_scale_ = 1.0;
  int print_head_h_ = 0, print_foot_h_ = 0;
  bool fixed_time_ = false;
  struct tm print_time_ = {};
};

#endif
