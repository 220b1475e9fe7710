// The data-flow diagram view (see hcview.h).
#include "hcview.h"

#include "hcapp.h"
#include "hcdialogs.h"
#include "hcdoc.h"
#include "hcframes.h"
#include "hcpaths.h"
#include "hcres.h"
#include "hcviewres.h"

#include "hcassistant.h"
#include "hcdsr.h"
#include "hcfield.h"
#include "hcjob.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcstudy.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

// Built on first use, so HcSetViewOpener can be called during the start-up of other modules,
// whatever the order of static initialisation.
std::map<unsigned, HcViewOpener> &hc_view_openers() {
  static std::map<unsigned, HcViewOpener> openers;
  return openers;
}

// Uses find rather than operator[], so asking about a command without an opener does not add an
// empty entry. OnUpdateOpener asks for every such command each time a menu is updated.
HcViewOpener hc_view_opener(unsigned command) {
  auto it = hc_view_openers().find(command);
  return it == hc_view_openers().end() ? nullptr : it->second;
}

// Null when there is no main window or it is of another class, so each caller tests the result
// before touching the frame.
CMainFrame *hc_view_main() { return dynamic_cast<CMainFrame *>(AfxGetMainWnd()); }

// A prompt with %1 replaced.
CString hc_view_format1(UINT id, const char *arg) {
  CString s;
  AfxFormatString1(s, id, arg);
  return s;
}

// A null object gives an empty name. The reference keeps the temporary string alive until the copy
// has been made.
std::string hc_view_name(HCObject *o) {
  const RWCString &name = o ? o->getName() : RWCString();
  return std::string(name.data(), name.length());
}

HcPoint hc_view_point(CPoint p) { return HcPoint{p.x, p.y}; }

CRect hc_view_rect(const HcIconRect &r) { return CRect(r.left, r.top, r.right, r.bottom); }

// What the icons report while they are drawn is held back: a modal dialog
// from inside a paint would come back with every repaint. Each report is
// shown once, after the paint, through the services that were in force.
struct HcHeldReport {
  // The text also serves as the key by which hc_view_missing tells repeats apart.
  std::string text;
  // Borrowed, and passed on to the error service; plain messages leave it null.
  HCStudyManager *study = nullptr;
  // Chooses the service that shows the report: true for error, false for message.
  bool error = false;
};
// Shared by all diagram views and kept for the life of the program, so the filter spans separate
// paints and not just one hold.
HcMissingReports hc_view_missing;
// Filled by the two hold functions while a hold is in force and emptied by the outermost
// HcViewHold when it ends.
std::vector<HcHeldReport> hc_view_held;

void hc_view_hold_message(const std::string &text, void *) {
  if (hc_view_missing.Missed(text))
    hc_view_held.push_back(HcHeldReport{text, nullptr, false});
}

// Filters through the same hc_view_missing as the messages, so a text already reported as a
// message is not held again as an error.
void hc_view_hold_error(const std::string &text, HCStudyManager *study, void *) {
  if (hc_view_missing.Missed(text))
    hc_view_held.push_back(HcHeldReport{text, study, true});
}

// The address of this object matters as well as its content: HcViewHold recognises a hold already
// in force by comparing against it. The context is null because neither hold function reads it.
const HcDiagramServices hc_view_holding = {hc_view_hold_message, hc_view_hold_error, nullptr};

// Holds the icons' reports while the view paints or looks under the mouse
// (every look-up of an icon whose object is missing would report again);
// the outermost hold shows what was held when it ends.
class HcViewHold {
public:
  // If the services in force are already hc_view_holding, this is an inner hold: m_holding stays
  // false and the destructor does nothing. When OnLButtonDown holds and a paint arrives inside it,
  // the paint's hold ends silently and the mouse handler's hold shows the reports.
  HcViewHold() : m_outer(&hc_DiagramServices()), m_holding(m_outer != &hc_view_holding) {
    if (m_holding)
      hc_SetDiagramServices(&hc_view_holding);
  }
  ~HcViewHold() {
    if (!m_holding)
      return;
    // The former services go back before anything is shown. A report may open a dialog whose
    // message loop repaints the diagram, and that paint must be able to start an outermost hold of
    // its own.
    hc_SetDiagramServices(m_outer);
    std::vector<HcHeldReport> held;
    // Works on a local list, because a paint during one of the reports can add to hc_view_held and
    // would otherwise invalidate the loop.
    held.swap(hc_view_held);
    for (const HcHeldReport &r : held) {
      if (r.error && m_outer->error)
        m_outer->error(r.text, r.study, m_outer->context);
      else if (!r.error && m_outer->message)
        m_outer->message(r.text, m_outer->context);
    }
  }
  // Not copyable: a second destructor would restore the services and show reports twice.
  HcViewHold(const HcViewHold &) = delete;
  HcViewHold &operator=(const HcViewHold &) = delete;

private:
  const HcDiagramServices *m_outer;
  // True for the outermost hold, the one that switched the services and must switch them back.
  bool m_holding;
};

} // namespace

// Clearing erases the entry instead of storing null; OnUpdateOpener then greys the command and
// OnOpener ignores it.
void HcSetViewOpener(unsigned command, HcViewOpener opener) {
  if (opener)
    hc_view_openers()[command] = opener;
  else
    hc_view_openers().erase(command);
}

IMPLEMENT_DYNCREATE(CHalcyraView, CScrollView)

BEGIN_MESSAGE_MAP(CHalcyraView, CScrollView)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
  ON_COMMAND(ID_HC_MODULE_MOVE, OnTrack)
  ON_COMMAND(ID_HC_ICON_RESIZE, OnTrack)
  ON_WM_SETCURSOR()
  ON_COMMAND(ID_HC_OBJECT_DELETE, OnDelete)
  ON_COMMAND(ID_HC_MODULE_PROPERTIES, OnModuleProperties)
  ON_UPDATE_COMMAND_UI(ID_HC_MODULE_PROPERTIES, OnUpdateModuleProperties)
  ON_COMMAND_EX(ID_HC_UNDERSTANDING, OnOpener)
  ON_COMMAND_EX(ID_HC_TABLE_PROPERTIES, OnOpener)
  ON_COMMAND_EX(ID_HC_TABLE_VIEW, OnOpener)
  ON_COMMAND_EX(ID_HC_MODEL_PROPERTIES, OnOpener)
  ON_COMMAND_EX(ID_HC_CASE_PREDICTION, OnOpener)
  ON_COMMAND_EX(ID_HC_TASK_PROPERTIES, OnOpener)
  ON_COMMAND(ID_HC_TASK_DELETE, OnTaskDelete)
  ON_COMMAND_EX(ID_HC_FIELDS_RANKING, OnOpener)
  ON_COMMAND_EX(ID_HC_FIELDS, OnOpener)
  ON_COMMAND(ID_HC_TABLE_MAPPING, OnTableMapping)
  ON_COMMAND_EX(ID_HC_SPECIFY_GOAL, OnOpener)
  ON_COMMAND_EX(ID_HC_MODEL_FORGET, OnOpener)
  ON_COMMAND_EX(ID_HC_REPORTS, OnOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_UNDERSTANDING, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_TABLE_PROPERTIES, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_TABLE_VIEW, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_MODEL_PROPERTIES, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_CASE_PREDICTION, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_TASK_PROPERTIES, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_FIELDS_RANKING, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_FIELDS, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_TABLE_MAPPING, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_SPECIFY_GOAL, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_MODEL_FORGET, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_REPORTS, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_EVALUATION_VIEW, OnUpdateOpener)
  ON_UPDATE_COMMAND_UI(ID_HC_DATA_SUMMARY, OnUpdateOpener)
  ON_WM_LBUTTONDBLCLK()
  ON_COMMAND_EX(ID_HC_SAVE_FIELDS_DEF, OnFieldsDef)
  ON_COMMAND_EX(ID_HC_TABLE_SAVE_FIELDS, OnFieldsDef)
  ON_COMMAND_EX(ID_HC_LOAD_FIELDS_DEF, OnFieldsDef)
  ON_COMMAND_EX(ID_HC_EVALUATION_VIEW, OnOpener)
  ON_WM_MOUSEMOVE()
  ON_COMMAND_EX(ID_HC_DATA_SUMMARY, OnOpener)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

CHalcyraView::CHalcyraView()
    : m_ptLastPress(0, 0), m_ptDrag(-1, -1),
      m_tracker(CRect(-1, -1, -1, -1),
                CRectTracker::dottedLine | CRectTracker::resizeOutside | CRectTracker::hatchInside) {}

CHalcyraView::~CHalcyraView() = default;

// Null if no document is attached or it is of another class; the handlers check for this before
// using it.
CHalcyraDoc *CHalcyraView::GetDocument() const { return dynamic_cast<CHalcyraDoc *>(m_pDocument); }

BOOL CHalcyraView::PreCreateWindow(CREATESTRUCTA &cs) { return CScrollView::PreCreateWindow(cs); }

// ---- conversions: a client context prepared as for drawing ------------------------------------

void CHalcyraView::RectToLogical(CRect &rect) {
  // OnPrepareDC shifts the origin by the scroll position, which is the whole difference between
  // the two systems in MM_TEXT. With the view scrolled down by 100, client point (50, 20) becomes
  // diagram point (50, 120). The call passes no print info, so it also sets m_pPrintInfo to null.
  CClientDC dc(this);
  OnPrepareDC(&dc);
  dc.DPtoLP(&rect);
}

void CHalcyraView::PointToLogical(CPoint &point) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  dc.DPtoLP(&point);
}

void CHalcyraView::RectToDevice(CRect &rect) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  dc.LPtoDP(&rect);
  // InvalidateRect and the tracker expect left <= right and top <= bottom, so a rectangle stored
  // the other way round is put in order here.
  rect.NormalizeRect();
}

void CHalcyraView::PointToDevice(CPoint &point) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  dc.LPtoDP(&point);
}

// ---- drawing -------------------------------------------------------------------------------------

void CHalcyraView::OnPrepareDC(CDC *dc, CPrintInfo *info) {
  CScrollView::OnPrepareDC(dc, info);
  // Remembered for OnDraw, which receives no print info itself. Screen drawing and the conversion
  // helpers pass null and so clear it.
  m_pPrintInfo = info;
  if (!info)
    return;
  // The whole diagram with room for its caption fitted to the printer's
  // page; the preview scales the result down to its picture of the page.
  CHalcyraDoc *doc = GetDocument();
  // The page is measured on the printer's own context, since in a preview dc is not simply the
  // printer. Without a document or printer the mapping of the base class stays.
  HDC printer = info->m_pPD ? info->m_pPD->GetPrinterDC() : nullptr;
  if (!doc || !printer)
    return;
  HcSize size = doc->GetDiagramExtent();
  HcDiagramPrintFit fit;
  if (!hc_DiagramPrintFit(static_cast<int>(size.cx), static_cast<int>(size.cy), ::GetDeviceCaps(printer, HORZRES),
                          ::GetDeviceCaps(printer, VERTRES), fit))
    return;
  // The mode has to be set first: Windows ignores window and viewport extents while the context is
  // in MM_TEXT.
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(fit.window_w, fit.window_h);
  dc->SetViewportExt(fit.viewport_w, fit.viewport_h);
}

void CHalcyraView::OnPaint() {
  // Declared before the base call so that it ends after it: the paint context is released by the
  // time a held report can open a dialog.
  HcViewHold hold;
  CScrollView::OnPaint();
}

void CHalcyraView::OnDraw(CDC *dc) {
  CHalcyraDoc *doc = GetDocument();
  if (!doc)
    return;
  // Read once at the start, because a coordinate conversion made while the icons are drawn goes
  // through OnPrepareDC without print info and resets m_pPrintInfo.
  bool printing = m_pPrintInfo != nullptr;
  HcSize extent = doc->GetDiagramExtent();
  CSize size(static_cast<int>(extent.cx), static_cast<int>(extent.cy));
  // The scroll range follows the diagram at each screen paint, so moved or added icons become
  // reachable without a separate call. A printed page must not alter the window's scroll bars.
  if (!printing)
    SetScrollSizes(MM_TEXT, size);
  // A quarter of the height is added below the diagram for the caption: an extent of 400 gives a
  // page 500 high.
  int w = size.cx, h = size.cy + size.cy / 4;

  dc->SetBkMode(TRANSPARENT);
  // Keeps the font the context came with. The later font selections discard their results, so this
  // is the one put back at the end.
  CGdiObject *old_font = dc->SelectStockObject(ANSI_VAR_FONT);
  if (printing) {
    CHalcyraApp *app = HcApp();
    if (app && app->m_bFontCreated)
      dc->SelectObject(&app->m_font);
    else
      dc->SelectStockObject(DEVICE_DEFAULT_FONT);
    dc->Rectangle(0, 0, w, h);
  } else if (CMainFrame *main = hc_view_main()) {
    // The background picture tiled over the diagram or the window, the
    // larger of the two, column by column.
    BITMAP bm = {};
    if (main->m_background.GetSafeHandle() && main->m_background.GetBitmap(&bm) && bm.bmWidth > 0 &&
        bm.bmHeight > 0) {
      CRect client;
      GetClientRect(&client);
      // In diagram coordinates the client rectangle includes the scroll offset: a window 500 high
      // scrolled down by 300 has its bottom at 800, and the tiles have to reach that far.
      dc->DPtoLP(&client);
      int right = std::max(size.cx, static_cast<int>(client.right));
      int bottom = std::max(size.cy, static_cast<int>(client.bottom));
      CDC mem;
      if (mem.CreateCompatibleDC(dc)) {
        CBitmap *old_bmp = mem.SelectObject(&main->m_background);
        // Tiles start at the diagram's origin, not the window's, so the pattern scrolls with the
        // icons. A width of 250 with a 100 wide picture draws at 0, 100 and 200, the last one
        // running past the edge.
        for (int x = 0; x < right; x += bm.bmWidth)
          for (int y = 0; y < bottom; y += bm.bmHeight)
            dc->BitBlt(x, y, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
        // A bitmap can be selected into one memory context at a time, so the shared picture must
        // be released before mem is destroyed or the next paint could not select it.
        mem.SelectObject(old_bmp);
      }
    }
  }

  doc->DrawDiagram(dc, this);

  if (!printing && m_pTracked) {
    // The tracker is kept in client coordinates.
    int saved = dc->SaveDC();
    // Removes the scroll offset so that logical units equal client units for the tracker;
    // RestoreDC brings the offset back. Drawn after the diagram, the handles lie on top of the
    // icons.
    dc->SetViewportOrg(0, 0);
    m_tracker.Draw(dc);
    dc->RestoreDC(saved);
  }
  if (printing) {
    HcCaptionRect c = hc_DiagramCaptionRect(w, h);
    CRect r(c.left, c.top, c.right, c.bottom);
    std::string path;
    if (HCStudyManager *study = doc->m_pStudyManager)
      path.assign(study->getPath().data(), study->getPath().length());
    std::string caption = hc_DiagramCaption(doc->StudyDirectory());
    // DT_NOPREFIX prints an ampersand in the directory name as it is instead of underlining the
    // next letter; DT_WORDBREAK lets a long caption use several lines.
    dc->DrawText(caption.c_str(), static_cast<int>(caption.size()), &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  dc->SelectObject(old_font);
}

// ---- invalidation, selection, tracking ----------------------------------------------------------

void CHalcyraView::InvalidateIcon(CGUIObject *icon) {
  // Null and tasks both fail this cast and repaint the whole window.
  auto *module = dynamic_cast<CGUIModule *>(icon);
  if (!module) {
    Invalidate(TRUE); // a task's links run across the diagram
    return;
  }
  CRect r = hc_view_rect(module->m_rect);
  RectToDevice(r);
  if (IsTracked(icon)) {
    // The tracker's handles lie outside the icon's rectangle, so a tracked icon needs a larger
    // area or parts of the handles would be left behind.
    HcViewRect w = hc_WidenTracked(HcViewRect{r.left, r.top, r.right, r.bottom});
    r.SetRect(w.left, w.top, w.right, w.bottom);
  }
  // No erase is needed, since OnDraw lays the background picture again under the icons.
  InvalidateRect(&r, FALSE);
}

// The null test matters: with nothing tracked, m_pTracked is null too and a null icon would
// otherwise count as tracked.
int CHalcyraView::IsTracked(const CGUIObject *icon) { return icon && icon == m_pTracked ? 1 : 0; }

void CHalcyraView::StartTracking(CGUIObject *icon) {
  auto *module = dynamic_cast<CGUIModule *>(icon);
  // Tasks cannot be moved or resized. An icon already tracked is left alone, so its tracker
  // rectangle is not reset.
  if (!module || module == m_pTracked)
    return;
  CRect r = hc_view_rect(module->m_rect);
  RectToDevice(r);
  m_tracker.m_rect = r;
  CGUIModule *previous = m_pTracked;
  // Invalidated while m_pTracked still names it, so that InvalidateIcon widens the area and the
  // old handles disappear. For the same reason the new icon is invalidated after the assignment.
  if (previous)
    InvalidateIcon(previous);
  m_pTracked = module;
  InvalidateIcon(module);
}

void CHalcyraView::StopTracking() {
  if (m_pTracked) {
    m_tracker.m_rect.SetRect(-1, -1, -1, -1);
    m_pTracked = nullptr;
  }
  // May be called when the window does not exist yet or is already gone.
  if (m_hWnd)
    Invalidate(TRUE);
}

int CHalcyraView::IsSelectedIcon(const CGUIObject *icon) { return icon && icon == m_pSelected ? 1 : 0; }

void CHalcyraView::SelectIcon(CGUIObject *icon) {
  // Null leaves the selection as it is; clearing it is the work of DeselectIcon.
  if (!icon || icon == m_pSelected)
    return;
  DeselectIcon();
  m_pSelected = icon;
  InvalidateIcon(icon);
}

void CHalcyraView::DeselectIcon() {
  if (!m_pSelected)
    return;
  CGUIObject *former = m_pSelected;
  // Cleared before the invalidation, so a repaint already finds the icon unselected.
  m_pSelected = nullptr;
  if (m_hWnd)
    InvalidateIcon(former);
}

HCObject *CHalcyraView::GetSelectedStudyObject() {
  // The icon's class decides which study object it stands for. Any other module, or no selection,
  // gives null, which the commands treat as nothing selected.
  if (auto *task = dynamic_cast<CGUITask *>(m_pSelected))
    return task->GetJob();
  if (auto *table = dynamic_cast<CGUITable *>(m_pSelected))
    return table->GetTable();
  if (auto *model = dynamic_cast<CGUIModel *>(m_pSelected))
    return model->GetModel();
  return nullptr;
}

BOOL CHalcyraView::OnScrollBy(CSize size, BOOL do_scroll) {
  // The base class stops at the ends of the scroll range, so the requested size cannot be used.
  // Going from 0 to 40 downwards moves the tracker by 0 - 40 = -40, up with its icon.
  CPoint before = GetScrollPosition();
  BOOL scrolled = CScrollView::OnScrollBy(size, do_scroll);
  if (scrolled && do_scroll && m_pTracked) {
    // The tracker stays over its icon: moved by the amount really scrolled.
    CPoint after = GetScrollPosition();
    m_tracker.m_rect.OffsetRect(before.x - after.x, before.y - after.y);
  }
  return scrolled;
}

void CHalcyraView::OnUpdate(CView *, LPARAM hint, CObject *hint_object) {
  // Hint 1 carries a single icon to repaint; any other update repaints the whole view.
  if (hint == 1 && hint_object)
    InvalidateIcon(dynamic_cast<CGUIObject *>(hint_object));
  else
    Invalidate(FALSE);
}

// ---- mouse -------------------------------------------------------------------------------------

void CHalcyraView::OnLButtonDown(UINT flags, CPoint point) {
  m_ptLastPress = point;
  // Also covers the tracker's own message loop below: paints inside it are inner holds, and their
  // reports wait until this handler returns.
  HcViewHold hold;
  CHalcyraDoc *doc = GetDocument();
  CRect hit;
  // The true rectangle includes the handles, so a press on a handle outside the icon still counts
  // as a hit.
  m_tracker.GetTrueRect(&hit);
  if (m_pTracked && hit.PtInRect(point)) {
    // Runs its own message loop until the button is released and returns nonzero if the rectangle
    // changed. It takes the release itself, so OnLButtonUp does not run and the tracker stays on
    // the icon for another move.
    if (m_tracker.Track(this, point, TRUE, nullptr)) {
      CRect r = m_tracker.m_rect;
      // The tracker works in client coordinates and the icon stores diagram coordinates; without
      // the conversion a scrolled view would misplace the icon.
      RectToLogical(r);
      m_pTracked->m_rect = HcIconRect{r.left, r.top, r.right, r.bottom};
      if (doc)
        doc->SetModifiedFlag(TRUE);
    }
    Invalidate(TRUE);
  } else if (doc) {
    CPoint p = point;
    PointToLogical(p);
    CGUIModule *module = doc->HitTestModule(hc_view_point(p));
    // A left press looks for a module first and for a task only where no module lies, the reverse
    // of PopupAt.
    CGUITask *task = module ? nullptr : doc->HitTestTask(hc_view_point(p));
    switch (hc_PickLeft(module != nullptr, task != nullptr)) {
    case HC_PICK_MODULE:
      SelectIcon(module);
      break;
    case HC_PICK_TASK:
      SelectIcon(task);
      break;
    case HC_PICK_NONE:
      DeselectIcon();
      break;
    }
  }
  CScrollView::OnLButtonDown(flags, point);
}

void CHalcyraView::OnLButtonUp(UINT flags, CPoint point) {
  // Reached by a click outside the tracker, which is how tracking ends.
  if (m_pTracked)
    StopTracking();
  if (hc_Dragging(HcViewPoint{m_ptDrag.x, m_ptDrag.y})) {
    // Removes the focus outlines that OnMouseMove drew straight onto the window. The position (-1,
    // -1) marks that no drag is in progress.
    Invalidate(TRUE);
    m_ptDrag = CPoint(-1, -1);
  }
  CScrollView::OnLButtonUp(flags, point);
}

void CHalcyraView::OnMouseMove(UINT flags, CPoint point) {
  auto *module = dynamic_cast<CGUIModule *>(m_pSelected);
  // A drag needs the left button down and a selected module; tasks have no rectangle of their own
  // to move.
  if (!(flags & MK_LBUTTON) || !module) {
    CScrollView::OnMouseMove(flags, point);
    return;
  }
  CPoint q = point;
  PointToLogical(q);
  CClientDC dc(this);
  CRect r = hc_view_rect(module->m_rect);
  RectToDevice(r);
  // DrawFocusRect inverts pixels, so drawing again over the outline left by the previous move
  // erases it. This has to happen before the rectangle changes.
  dc.DrawFocusRect(&r);
  HcViewPoint last{m_ptDrag.x, m_ptDrag.y};
  // Both points are in diagram coordinates, so the offset can be added to the icon directly. The
  // step also works on last, which is stored back in m_ptDrag for the next move.
  HcViewOffset off = hc_DragStep(last, HcViewPoint{q.x, q.y});
  // The same offset goes to opposite sides, so the size is kept: dx = 5 turns left 10 and right 42
  // into 15 and 47.
  module->m_rect.left += off.dx;
  module->m_rect.right += off.dx;
  module->m_rect.top += off.dy;
  module->m_rect.bottom += off.dy;
  m_ptDrag = CPoint(last.x, last.y);
  r = hc_view_rect(module->m_rect);
  RectToDevice(r);
  dc.DrawFocusRect(&r);
}

void CHalcyraView::OnLButtonDblClk(UINT flags, CPoint point) {
  m_ptLastPress = point;
  UINT command = 0;
  // The first click of the pair has already set the selection in OnLButtonDown, so no hit test is
  // needed here.
  if (dynamic_cast<CGUITask *>(m_pSelected))
    command = ID_HC_TASK_PROPERTIES;
  else if (dynamic_cast<CGUITable *>(m_pSelected))
    command = ID_HC_TABLE_PROPERTIES;
  else if (dynamic_cast<CGUIModel *>(m_pSelected))
    command = ID_HC_MODEL_PROPERTIES;
  if (command && hc_view_opener(command))
    OnOpener(command);
  CScrollView::OnLButtonDblClk(flags, point);
}

BOOL CHalcyraView::OnSetCursor(CWnd *wnd, UINT hit_test, UINT message) {
  if (wnd == this && m_pTracked && m_tracker.SetCursor(this, hit_test))
    return TRUE;
  return CScrollView::OnSetCursor(wnd, hit_test, message);
}

// Serves both Move and Resize: the one tracker does either, depending on whether its inside or a
// handle is dragged.
void CHalcyraView::OnTrack() { StartTracking(m_pSelected); }

// ---- popups ------------------------------------------------------------------------------------

CMenu *CHalcyraView::PopupAt(CPoint client) {
  // Ends on return, so reports from the hit tests are shown before the caller opens the menu.
  HcViewHold hold;
  CHalcyraDoc *doc = GetDocument();
  CMainFrame *main = hc_view_main();
  if (!doc || !main || !main->m_popupMenu.GetSafeHmenu())
    return nullptr;
  CPoint p = client;
  PointToLogical(p);
  // A task wins over a module here, unlike on a left press.
  CGUITask *task = doc->HitTestTask(hc_view_point(p));
  CGUIModule *module = task ? nullptr : doc->HitTestModule(hc_view_point(p));
  HcIconKind kind = HC_ICON_NONE;
  switch (hc_PickRight(module != nullptr, task != nullptr)) {
  case HC_PICK_TASK:
    SelectIcon(task);
    kind = HC_ICON_TASK;
    break;
  case HC_PICK_MODULE:
    SelectIcon(module);
    kind = dynamic_cast<CGUIModel *>(module)   ? HC_ICON_MODEL
           : dynamic_cast<CGUITable *>(module) ? HC_ICON_TABLE
                                                : HC_ICON_OTHER_MODULE;
    break;
  case HC_PICK_NONE:
    break; // the selection stays
  }
  // The submenu belongs to the main frame's menu, and MFC may hand out a temporary CMenu for it,
  // so callers should use it at once and not store it.
  return main->m_popupMenu.GetSubMenu(hc_PopupFor(kind));
}

CMenu *CHalcyraView::ChoosePopup() { return PopupAt(m_ptLastPress); }

void CHalcyraView::OnRButtonDown(UINT, CPoint point) {
  m_ptLastPress = point;
  CMenu *popup = PopupAt(point);
  if (!popup)
    return;
  // The items' states as the frame's own menus show them.
  if (CFrameWnd *frame = GetParentFrame())
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->GetSafeHmenu()), 0);
  CPoint screen = point;
  // TrackPopupMenu takes screen coordinates, while the press came in client coordinates.
  ClientToScreen(&screen);
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// ---- commands ----------------------------------------------------------------------------------

void CHalcyraView::OnModuleProperties() {
  auto *module = dynamic_cast<CGUIModule *>(m_pSelected);
  if (!module)
    return;
  AfxMessageBox(hc_ModulePropertiesText(module->m_nModule).c_str(), MB_OK);
}

void CHalcyraView::OnUpdateModuleProperties(CCmdUI *ui) {
  ui->Enable(dynamic_cast<CGUIModule *>(m_pSelected) != nullptr);
}

// Depends on the opener alone, not on the selection; OnOpener tells the user when the selected
// object does not fit.
void CHalcyraView::OnUpdateOpener(CCmdUI *ui) { ui->Enable(hc_view_opener(ui->m_nID) != nullptr); }

// Returning TRUE ends the command's routing in ON_COMMAND_EX, so each path returns it, even after
// a message to the user.
BOOL CHalcyraView::OnOpener(UINT command) {
  HcViewOpener opener = hc_view_opener(command);
  if (!opener)
    return TRUE;
  auto *doc = dynamic_cast<CHalcyraDoc *>(HcApp()->GetActiveDocument());
  HCObject *object = GetSelectedStudyObject();
  // Null for commands that open a modal dialog. The others open a result window and need a
  // selected object of the type given here.
  const HcResultCommand *rc = hc_ResultCommand(command);
  if (!rc) {
    opener(command, object, doc); // a modal dialog with its preselection
    return TRUE;
  }
  if (!object || object->getObjectType() != rc->required_type) {
    AfxMessageBox(rc->message, MB_OK);
    return TRUE;
  }
  if (command == ID_HC_EVALUATION_VIEW) {
    // The window shows the study's first evaluation task of the model.
    HCJob *found = nullptr;
    if (HCStudyManager *study = HcApp()->GetStudyManager()) {
      HCStudyIterator it(*study, 0x201);
      HCJob *job = nullptr;
      // Stops at the first task whose model id matches, or when the iterator reports an error or
      // hands out no job.
      while (!found && it.getNextJob(job) == 0 && job)
        if (job->getModelId() == object->getId())
          found = job;
    }
    if (!found) {
      AfxMessageBox(IDS_HC_EVALUATION_NOT_RUN, MB_OK);
      return TRUE;
    }
    // From here on the task stands for the selection, so the window is opened on and registered
    // under the task's id, not the model's.
    object = found;
  }
  // The window is registered under the object's id and -1, the same pair that the deletion passes
  // to CloseWindowsUsing.
  CWnd *window = opener(command, object, doc);
  if (window && doc)
    doc->AddResultWindow(window, {HcShownObject{object->getId(), -1}});
  return TRUE;
}

void CHalcyraView::OnTableMapping() {
  HCObject *object = GetSelectedStudyObject();
  // The type is checked here because this command does not go through OnOpener and its table of
  // required types.
  if (!object || object->getObjectType() != HC_TYPE_LDS) {
    AfxMessageBox(IDS_HC_SELECT_MAPPING_TABLE, MB_OK);
    return;
  }
  if (HcViewOpener opener = hc_view_opener(ID_HC_TABLE_MAPPING))
    opener(ID_HC_TABLE_MAPPING, object, GetDocument());
}

// ---- deletion ----------------------------------------------------------------------------------

namespace {

// A task the study let go leaves the diagram and its windows, and is
// destroyed.
void hc_view_drop_task(CHalcyraDoc *doc, HCJob *job, CGUITask *icon) {
  // The icon may be null. The document forgets it before it is deleted so that no reference to it
  // is left there.
  if (icon) {
    doc->ForgetIcon(icon);
    delete icon; // it leaves the task list itself
  }
  // Runs while the job still exists: its id is needed, and the windows that show it must go before
  // it is destroyed.
  doc->CloseWindowsUsing(job->getId(), -1);
  HCJob::destroy(job);
}

} // namespace

// Delete and Task Delete: the study lets the object go first; then the
// document drops what stands for it (for a table or model also the tasks
// that use it, first), the windows that show it close, and it is
// destroyed.
void CHalcyraView::DeleteSelected(bool task) {
  HCObject *object = GetSelectedStudyObject();
  if (!object) {
    AfxMessageBox(IDS_HC_SELECT_TO_DELETE, MB_OK);
    return;
  }
  CHalcyraDoc *doc = GetDocument();
  HCStudyManager *study = HcApp()->GetStudyManager();
  auto *task_icon = dynamic_cast<CGUITask *>(m_pSelected);
  // Delete works on tables and models, Task Delete on tasks. If the command does not match the
  // selected icon, nothing happens.
  if (!doc || !study || task != (task_icon != nullptr))
    return; // no study, or a command of another kind of icon
  // A refusal returns here before the diagram or its windows have been touched, so document and
  // study stay in step.
  if (study->remove(object) != 0) {
    CErrorDlg err(nullptr);
    err.ShowError(hc_view_format1(IDS_HC_CANNOT_REMOVE, hc_view_name(object).c_str()), study);
    return;
  }
  CGUIObject *icon = m_pSelected;
  // Cleared before the icon is deleted, so a repaint or command in between cannot reach it through
  // the selection; the local copy is used from here on.
  m_pSelected = nullptr;
  if (task) {
    hc_view_drop_task(doc, static_cast<HCJob *>(object), task_icon);
  } else {
    // Runs while the table or model is still alive, since the tasks to be removed refer to it by
    // id.
    doc->DeleteDependentTasks(object->getId(), -1);
    if (auto *module = dynamic_cast<CGUIModule *>(icon)) {
      doc->ForgetIcon(module);
      doc->RemoveObject(module);
      delete module;
    }
    doc->CloseWindowsUsing(object->getId(), -1);
    // Each class has its own destroy function, so the object's real type is found first;
    // HCObject::destroy takes whatever is neither model nor table.
    if (auto *model = dynamic_cast<HCModel *>(object))
      HCModel::destroy(model);
    else if (auto *table = dynamic_cast<HCLogicalDataSource *>(object))
      HCLogicalDataSource::destroy(table);
    else
      HCObject::destroy(object);
  }
  doc->SetModifiedFlag(TRUE);
  doc->UpdateAllViews(nullptr, 0);
  Invalidate(TRUE);
}

void CHalcyraView::OnDelete() { DeleteSelected(false); }
void CHalcyraView::OnTaskDelete() { DeleteSelected(true); }

// ---- fields definition ---------------------------------------------------------------------------

BOOL CHalcyraView::OnFieldsDef(UINT command) {
  HCStudyManager *study = HcApp()->GetStudyManager();
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return TRUE;
  }
  // Three commands share this handler: saving a table's fields, loading, and plain saving, for
  // which both flags are false.
  bool table_fields = command == ID_HC_TABLE_SAVE_FIELDS;
  bool load = command == ID_HC_LOAD_FIELDS_DEF;
  HCLogicalDataSource *table = nullptr;
  if (table_fields) {
    HCObject *object = GetSelectedStudyObject();
    if (!object || object->getObjectType() != HC_TYPE_LDS) {
      AfxMessageBox(IDS_HC_SELECT_HEADER_TABLE, MB_OK);
      return TRUE;
    }
    // The type test above makes this cast valid. For the other two commands table stays null.
    table = static_cast<HCLogicalDataSource *>(object);
  }
  CHalcyraDoc *doc = GetDocument();
  std::string name = hc_FieldsDefPath(doc ? doc->StudyDirectory() : std::string(), table_fields);
  // The first argument makes it an Open dialog when loading and a Save dialog otherwise.
  CFileDialog dlg(load, nullptr, name.c_str(), OFN_HIDEREADONLY | OFN_NOREADONLYRETURN, hc_FieldsDefFilter,
                  AfxGetMainWnd());
  if (dlg.DoModal() != IDOK)
    return TRUE;
  std::string path = hc_DosToUnix(std::string(dlg.GetPathName().GetString()));
  HCTopic *topic = nullptr;
  if (study->getTopic(topic, 0) != 0 || !topic) {
    AfxMessageBox(IDS_HC_NO_FIELDS, MB_OK);
    return TRUE;
  }
  HCDsr *dsr = nullptr;
  // Filled with the table's mapping when a table's fields are saved; a plain save passes it on
  // empty.
  HCINT32Array ids;
  long rc = topic->createFieldsDefDrs(dsr, RWCString(path.c_str()), load ? 0 : 1);
  if (rc == 0) {
    if (load) {
      rc = topic->loadFieldsDef(dsr, ids);
    } else {
      if (table)
        table->getMapping(ids);
      rc = topic->saveFieldsDef(dsr, ids);
    }
  }
  // Reached after success and failure alike; deleting null is harmless if the creation failed.
  delete dsr;
  if (rc == 0)
    return TRUE;
  CErrorDlg err(nullptr);
  // The errors are shown against the topic, the object on which the failed call was made.
  if (table_fields)
    err.ShowError(hc_view_format1(IDS_HC_TABLE_FIELDS_NOT_SAVED, hc_view_name(table).c_str()), topic);
  else
    err.ShowErrorId(load ? IDS_HC_FIELDS_NOT_LOADED : IDS_HC_FIELDS_NOT_SAVED, topic);
  return TRUE;
}

// ---- first display, activation, printing ------------------------------------------------------

void CHalcyraView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  // A provisional size: CScrollView needs a mapping mode and scroll sizes before it can draw, and
  // OnDraw sets the real extent at each screen paint.
  SetScrollSizes(MM_TEXT, CSize(10, 10));
  CHalcyraDoc *doc = GetDocument();
  if (!doc) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_DOCUMENT, MB_OK);
    return;
  }
  HCStudyManager *study = doc->m_pStudyManager;
  if (!study) {
    AfxMessageBox(IDS_HC_NO_ACTIVE_STUDY, MB_OK);
    return;
  }
  // Every model of the study has an icon.
  HCStudyIterator it(*study, 3);
  HCModel *model = nullptr;
  // The look-up keeps models that already have an icon from getting a second one.
  while (it.getNextModel(model) == 0 && model)
    if (!doc->FindModelIcon(model))
      new CGUIModel(0, 1, model);
  if (auto *active = dynamic_cast<CHalcyraDoc *>(HcApp()->GetActiveDocument()))
    active->UpdateTitle();
}

void CHalcyraView::OnActivateView(BOOL activate, CView *activate_view, CView *deactive_view) {
  CScrollView::OnActivateView(activate, activate_view, deactive_view);
  // Keeps the application's active document in step with the window in front, since OnOpener takes
  // its document from there. The comparison avoids setting the same document again.
  if (activate && GetDocument() && HcApp()->GetActiveDocument() != GetDocument())
    HcApp()->SetActiveDocument(GetDocument(), 0);
}

// The diagram is fitted to one page.
BOOL CHalcyraView::OnPreparePrinting(CPrintInfo *info) {
  // Set before DoPreparePrinting, which shows the print dialog with this page range.
  info->SetMaxPage(1);
  return DoPreparePrinting(info);
}

void CHalcyraView::OnPrint(CDC *dc, CPrintInfo *info) {
  // Printed pages do not pass through OnPaint, so they need a hold of their own.
  HcViewHold hold;
  CScrollView::OnPrint(dc, info);
}

void CHalcyraView::OnBeginPrinting(CDC *, CPrintInfo *) {
  // Stays set for the whole job, until OnEndPrinting clears it, whereas m_pPrintInfo follows each
  // prepared context.
  if (CMainFrame *main = hc_view_main())
    main->m_bPrinting = 1;
}

void CHalcyraView::OnEndPrinting(CDC *, CPrintInfo *) {
  if (CMainFrame *main = hc_view_main())
    main->m_bPrinting = 0;
}
