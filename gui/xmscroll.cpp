// The scroll bar over the toolkit's own scroll-bar control, and the scale
// over the native "SCROLLBAR" control: the bar's range, slider and arrows,
// values in scaled control units when the range is wider than the
// control's, and the control's notifications turned into callbacks (the bar
// never moves itself: its owner sets value when it accepts one); the
// scale's value and title labels, inversion and layout.
#include "xtintern.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

// --- The control -------------------------------------------------------------
//
// A scroll-bar control drawn with a few plain drawing calls (a repaint of
// the system's bar costs milliseconds): arrows, track and thumb; the
// scroll-bar messages (SBM_*, so that the SB_CTL calls of the scroll-bar
// functions reach it), mouse (arrows and page clicks repeating while held,
// thumb drag), keyboard, and WM_HSCROLL / WM_VSCROLL to the parent with the
// system's codes.

static const char xm_bar_class[] = "XmScrollBarControl";

namespace {

// State of one control window: made at WM_NCCREATE, kept in window long 0 and deleted at
// WM_NCDESTROY. The owner's messages change range, page and pos through bar_set_info; the mouse
// handlers change the fields from pressed down. Nothing here refers to the widget, so the control
// also works without one.
struct BarControl {
  // The range includes maximum. bar_set_info keeps maximum at or above minimum and page between 0
  // and maximum - minimum + 1, which is 101 for the values here.
  int minimum = 0, maximum = 100, page = 0, pos = 0;
  unsigned arrows_off = 0; // ESB_DISABLE_LTUP | ESB_DISABLE_RTDN
  // One of the XM_SB_PART_* values. It is set together with the mouse capture in bar_press, and
  // bar_release sets it back to NONE.
  int pressed = XM_SB_PART_NONE;
  bool hot = false;         // the pressed part is under the mouse
  long grab = 0;            // mouse offset into the dragged thumb
  // Valid while pressed is the thumb; at other times pos tells where the thumb stands.
  int track_pos = 0;        // position the dragged thumb stands for
};

// SBS_HORZ is zero and cannot be tested, so a bar is horizontal when the SBS_VERT bit is missing.
bool bar_horizontal(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT) == 0; }

// Works out arrows, track and thumb from the window's present size on each call. Drawing, hit
// tests and dragging all go through it, so what is drawn and what the mouse hits agree.
XmScrollTrack bar_layout(HWND hwnd, const BarControl *c) {
  RECT r;
  GetClientRect(hwnd, &r);
  const bool h = bar_horizontal(hwnd);
  const long length = h ? r.right : r.bottom, thickness = h ? r.bottom : r.right;
  // During a drag the thumb follows the mouse through track_pos, while pos stays what the owner
  // last set.
  const int pos = c->pressed == XM_SB_PART_THUMB ? c->track_pos : c->pos;
  return XmScrollTrackLayout(length, thickness, c->minimum, c->maximum, c->page, pos, 8);
}

bool bar_usable(HWND hwnd, const BarControl *c) {
  return IsWindowEnabled(hwnd) && XmScrollUsable(c->minimum, c->maximum, c->page);
}

// Takes one of the two arrow parts: anything other than ARROW1 is tested against the right/down
// bit.
bool arrow_usable(HWND hwnd, const BarControl *c, int part) {
  const unsigned off = part == XM_SB_PART_ARROW1 ? ESB_DISABLE_LTUP : ESB_DISABLE_RTDN;
  return bar_usable(hwnd, c) && !(c->arrows_off & off);
}

// The rectangle of [from, to) along the length.
RECT bar_span(HWND hwnd, long from, long to) {
  RECT r;
  GetClientRect(hwnd, &r);
  // The sides not set here keep the full thickness of the client area.
  if (bar_horizontal(hwnd)) {
    r.left = from;
    r.right = to;
  } else {
    r.top = from;
    r.bottom = to;
  }
  return r;
}

// ETO_OPAQUE with no characters paints the rectangle in the background colour, so no brush has to
// be made. The DC keeps that background colour afterwards.
void fill(HDC dc, const RECT &r, COLORREF colour) {
  // Empty spans are normal: with the thumb at the start of the track, the area before it has no
  // length.
  if (r.right <= r.left || r.bottom <= r.top)
    return;
  SetBkColor(dc, colour);
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// Averages each channel with integer division: 192 and 255 give 447 / 2 = 223.
COLORREF blend(COLORREF a, COLORREF b) {
  return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
             (GetBValue(a) + GetBValue(b)) / 2);
}

void draw_arrow(HDC dc, HWND hwnd, const BarControl *c, int part, const RECT &box) {
  const bool down = c->pressed == part && c->hot;
  // DrawEdge takes a rectangle it may write to, so it gets a copy of the box.
  RECT r = box;
  fill(dc, r, GetSysColor(COLOR_BTNFACE));
  DrawEdge(dc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, down ? BF_RECT | BF_FLAT : BF_RECT);
  const long w = box.right - box.left, h = box.bottom - box.top;
  // A quarter of the shorter side, at least 2. In a 16 by 16 box size is 4 and the centre 8; the
  // first arrow has its tip at 8 - 2 - 1 = 5 and its back at 9, the second its tip at 11 and its
  // back at 7.
  const LONG size = static_cast<LONG>(std::max(2L, std::min(w, h) / 4));
  // A pressed arrow shifts one pixel right and down, together with the sunken edge.
  const LONG cx = static_cast<LONG>(box.left + w / 2 + (down ? 1 : 0)),
             cy = static_cast<LONG>(box.top + h / 2 + (down ? 1 : 0));
  POINT tri[3];
  const bool first = part == XM_SB_PART_ARROW1;
  if (bar_horizontal(hwnd)) {
    const LONG tip = first ? cx - size / 2 - 1 : cx + size / 2 + 1, back = first ? tip + size : tip - size;
    tri[0] = {tip, cy};
    tri[1] = {back, cy - size};
    tri[2] = {back, cy + size};
  } else {
    const LONG tip = first ? cy - size / 2 - 1 : cy + size / 2 + 1, back = first ? tip + size : tip - size;
    tri[0] = {cx, tip};
    tri[1] = {cx - size, back};
    tri[2] = {cx + size, back};
  }
  // The ink follows arrow_usable, so one arrow can be grey while the other still works.
  const COLORREF ink = GetSysColor(arrow_usable(hwnd, c, part) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  HBRUSH brush = CreateSolidBrush(ink);
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ old_brush = SelectObject(dc, brush), old_pen = SelectObject(dc, pen);
  Polygon(dc, tri, 3);
  // The old objects go back in first: GDI does not delete a brush or pen that is still selected
  // into a DC.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// Paints arrows, track and thumb straight onto the DC. WM_ERASEBKGND does nothing, so the pieces
// have to cover the bar between them; a new part must not leave a gap.
void bar_draw(HWND hwnd, HDC dc, const BarControl *c) {
  const XmScrollTrack t = bar_layout(hwnd, c);
  draw_arrow(dc, hwnd, c, XM_SB_PART_ARROW1, bar_span(hwnd, 0, t.arrow));
  draw_arrow(dc, hwnd, c, XM_SB_PART_ARROW2, bar_span(hwnd, t.track_end, t.length));
  const COLORREF trough = blend(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNHIGHLIGHT));
  const COLORREF held = GetSysColor(COLOR_3DDKSHADOW);
  // Without a thumb, or with the bar unusable, the whole track is one plain area.
  if (!t.has_thumb || !bar_usable(hwnd, c)) {
    fill(dc, bar_span(hwnd, t.track_start, t.track_end), trough);
    return;
  }
  // The page area held by the mouse is drawn dark, and goes back to the trough colour as soon as
  // the mouse leaves it.
  const bool page1 = c->pressed == XM_SB_PART_PAGE1 && c->hot, page2 = c->pressed == XM_SB_PART_PAGE2 && c->hot;
  fill(dc, bar_span(hwnd, t.track_start, t.thumb_start), page1 ? held : trough);
  fill(dc, bar_span(hwnd, t.thumb_end, t.track_end), page2 ? held : trough);
  RECT thumb = bar_span(hwnd, t.thumb_start, t.thumb_end);
  fill(dc, thumb, GetSysColor(COLOR_BTNFACE));
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
}

// With now set, a visible bar is drawn at once instead of waiting for WM_PAINT, so it keeps up
// with a drag even while the queue is busy. Otherwise the window is only invalidated. State has to
// be changed before the call, since bar_draw reads it from c.
void bar_repaint(HWND hwnd, const BarControl *c, bool now) {
  if (!now || !IsWindowVisible(hwnd)) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  if (HDC dc = GetDC(hwnd)) {
    bar_draw(hwnd, dc, c);
    ReleaseDC(hwnd, dc);
  }
}

// Tells the parent in the system's form, with the position cut to the 16 bits of the high word: -5
// travels as 65531. SendMessage returns after the parent has handled it, so the owner may have set
// a new position in c by the time this returns.
void bar_notify(HWND hwnd, int code, int pos = 0) {
  SendMessageA(GetParent(hwnd), bar_horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
               MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// The codes serve both orientations, because SB_LINELEFT and the other horizontal names have the
// same values. The thumb and NONE give -1, which must not be sent; the callers rule those parts
// out first.
int part_code(int part) {
  switch (part) {
  case XM_SB_PART_ARROW1:
    return SB_LINEUP;
  case XM_SB_PART_ARROW2:
    return SB_LINEDOWN;
  case XM_SB_PART_PAGE1:
    return SB_PAGEUP;
  case XM_SB_PART_PAGE2:
    return SB_PAGEDOWN;
  default:
    return -1;
  }
}

// Captured mouse messages can have coordinates left of or above the window. The cast to short
// keeps them negative; without it -5 would read as 65531.
long mouse_at(HWND hwnd, LPARAM lp) {
  return bar_horizontal(hwnd) ? static_cast<short>(LOWORD(lp)) : static_cast<short>(HIWORD(lp));
}

// Declared here because the mouse code needs the widget's delays, while the body needs
// scrollbar_part, which comes later.
XmScrollBarPart *bar_part_of(HWND hwnd);

// Starts a press. The tests come before any change of state, so a click on a disabled bar or a
// disabled arrow leaves no capture and no timer behind.
void bar_press(HWND hwnd, BarControl *c, LPARAM lp) {
  const XmScrollTrack t = bar_layout(hwnd, c);
  const long at = mouse_at(hwnd, lp);
  const int part = XmScrollPartAt(t, at);
  if (part == XM_SB_PART_NONE || !bar_usable(hwnd, c) ||
      ((part == XM_SB_PART_ARROW1 || part == XM_SB_PART_ARROW2) && !arrow_usable(hwnd, c, part)))
    return;
  SetCapture(hwnd);
  c->pressed = part;
  c->hot = true;
  if (part == XM_SB_PART_THUMB) {
    // The distance from the thumb's start to the mouse is kept through the drag, so the thumb does
    // not jump. Pressed at 40 on a thumb starting at 30, grab is 10, and moving to 55 asks for a
    // start at 45.
    c->grab = at - t.thumb_start;
    c->track_pos = c->pos;
  } else {
    // The first step is sent at once; the timer then waits the longer initial delay before
    // repeating.
    bar_notify(hwnd, part_code(part));
    XmScrollBarPart *p = bar_part_of(hwnd);
    // 250 ms stands in when no widget is attached to the window or its delay is not positive.
    SetTimer(hwnd, 1, p && p->initial_delay > 0 ? p->initial_delay : 250, nullptr);
  }
  // Comes after the notification, so the thumb is drawn where the owner has just put it.
  bar_repaint(hwnd, c, true);
}

// Ends a press, whether by button up, lost capture, cancel or disabling. Calling it with nothing
// pressed does nothing, so those paths may overlap.
void bar_release(HWND hwnd, BarControl *c, bool notify) {
  if (c->pressed == XM_SB_PART_NONE)
    return;
  const int part = c->pressed;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this function. That
  // nested call must find NONE, or the parent would get the closing notifications twice.
  c->pressed = XM_SB_PART_NONE;
  KillTimer(hwnd, 1);
  if (GetCapture() == hwnd)
    ReleaseCapture();
  if (notify) {
    // A drag reports its final position first; SB_ENDSCROLL then closes the action for the other
    // parts too.
    if (part == XM_SB_PART_THUMB)
      bar_notify(hwnd, SB_THUMBPOSITION, c->track_pos);
    bar_notify(hwnd, SB_ENDSCROLL);
  }
  // With pressed cleared the layout uses pos again, so a thumb whose move the owner did not accept
  // goes back to its old place.
  bar_repaint(hwnd, c, true);
}

// A thumb drag turns the mouse into a position. For the other parts a move only updates hot;
// leaving the part does not end the press.
void bar_move(HWND hwnd, BarControl *c, LPARAM lp) {
  if (c->pressed == XM_SB_PART_NONE)
    return;
  const XmScrollTrack t = bar_layout(hwnd, c);
  const long at = mouse_at(hwnd, lp);
  if (c->pressed == XM_SB_PART_THUMB) {
    // Taking grab off the mouse coordinate gives where the thumb should start.
    const int pos = static_cast<int>(XmScrollDragPosition(t, c->minimum, c->maximum, c->page, at - c->grab));
    // Mouse moves that stay within the same position neither repaint nor notify.
    if (pos != c->track_pos) {
      // Stored before the repaint, which lays the thumb out from track_pos, and before the
      // notification, in which the parent may ask for SIF_TRACKPOS.
      c->track_pos = pos;
      bar_repaint(hwnd, c, true);
      bar_notify(hwnd, SB_THUMBTRACK, pos);
    }
    return;
  }
  const bool hot = XmScrollPartAt(t, at) == c->pressed;
  if (hot != c->hot) {
    c->hot = hot;
    bar_repaint(hwnd, c, true);
  }
}

// Held on an arrow or the track: the step again, as long as the part is
// under the mouse (a page step stops when the thumb reaches the mouse).
void bar_repeat(HWND hwnd, BarControl *c) {
  // A WM_TIMER already in the queue when KillTimer runs can still arrive; it finds no part pressed
  // and ends here.
  if (c->pressed == XM_SB_PART_NONE || c->pressed == XM_SB_PART_THUMB)
    return;
  POINT m;
  // A timer message has no mouse position, so the cursor is asked for and brought into client
  // coordinates.
  GetCursorPos(&m);
  ScreenToClient(hwnd, &m);
  const long at = bar_horizontal(hwnd) ? m.x : m.y;
  // The layout is taken afresh because the owner may have moved the thumb since the last step.
  // Once the thumb lies under the mouse, the part there is no longer the pressed page area and the
  // steps stop.
  c->hot = XmScrollPartAt(bar_layout(hwnd, c), at) == c->pressed;
  if (c->hot)
    bar_notify(hwnd, part_code(c->pressed));
  XmScrollBarPart *p = bar_part_of(hwnd);
  // The same timer id replaces the running timer, which changes the initial delay to the repeat
  // delay. It is set even when the mouse is off the part, so the steps go on when it comes back.
  SetTimer(hwnd, 1, p && p->repeat_delay > 0 ? p->repeat_delay : 50, nullptr);
  bar_repaint(hwnd, c, true);
}

// Turns a key into one scroll code followed by SB_ENDSCROLL, like a short click. Arrow keys of
// both axes work in either orientation. False means the key is not for the bar and goes on to the
// default procedure.
bool bar_key(HWND hwnd, WPARAM key) {
  int code = -1;
  switch (key) {
  case VK_LEFT:
  case VK_UP:
    code = SB_LINEUP;
    break;
  case VK_RIGHT:
  case VK_DOWN:
    code = SB_LINEDOWN;
    break;
  case VK_PRIOR:
    code = SB_PAGEUP;
    break;
  case VK_NEXT:
    code = SB_PAGEDOWN;
    break;
  case VK_HOME:
    code = SB_TOP;
    break;
  case VK_END:
    code = SB_BOTTOM;
    break;
  default:
    return false;
  }
  bar_notify(hwnd, code);
  bar_notify(hwnd, SB_ENDSCROLL);
  return true;
}

// Range, page and position as SetScrollInfo gives them; whether any changed.
bool bar_set_info(BarControl *c, const SCROLLINFO *si) {
  // Kept for the comparison at the end; the callers repaint only if something differs after
  // clamping.
  const BarControl before = *c;
  if (si->fMask & SIF_RANGE) {
    c->minimum = si->nMin;
    // A reversed range collapses onto its minimum: 10 to 5 becomes 10 to 10.
    c->maximum = std::max(si->nMin, si->nMax);
  }
  if (si->fMask & SIF_PAGE)
    c->page = static_cast<int>(std::min<long>(si->nPage, static_cast<long>(c->maximum) - c->minimum + 1));
  if (si->fMask & SIF_POS)
    c->pos = si->nPos;
  // Clamped again even when no page was given, since a new range alone can make the old page too
  // large: page 50 in a range cut to 0..20 becomes 21. The position comes last because its limit
  // depends on range and page.
  c->page = std::max(0, std::min(c->page, c->maximum - c->minimum + 1));
  c->pos = static_cast<int>(XmScrollClampPosition(c->pos, c->minimum, c->maximum, c->page));
  return before.minimum != c->minimum || before.maximum != c->maximum || before.page != c->page ||
         before.pos != c->pos;
}

// Fills the answer to SBM_GETSCROLLBARINFO. The bar's rectangle is in screen coordinates, while
// the thumb's ends are offsets along the bar.
void bar_info(HWND hwnd, const BarControl *c, SCROLLBARINFO *info) {
  const XmScrollTrack t = bar_layout(hwnd, c);
  GetWindowRect(hwnd, &info->rcScrollBar);
  info->dxyLineButton = static_cast<int>(t.arrow);
  info->xyThumbTop = static_cast<int>(t.thumb_start);
  info->xyThumbBottom = static_cast<int>(t.thumb_end);
  const DWORD off = STATE_SYSTEM_UNAVAILABLE;
  // Entry 0 is the whole bar, 1 and 5 are the arrows, and 2 to 4 are the first page area, the
  // thumb and the second page area.
  info->rgstate[0] = bar_usable(hwnd, c) ? 0 : off;
  info->rgstate[1] = arrow_usable(hwnd, c, XM_SB_PART_ARROW1) ? 0 : off;
  info->rgstate[5] = arrow_usable(hwnd, c, XM_SB_PART_ARROW2) ? 0 : off;
  const DWORD track = t.has_thumb && bar_usable(hwnd, c) ? 0 : STATE_SYSTEM_INVISIBLE;
  info->rgstate[2] = info->rgstate[3] = info->rgstate[4] = track;
  // The part values serve as indexes into rgstate, so the XM_SB_PART_* constants from ARROW1 to
  // ARROW2 have to stay in that array's order.
  for (int part = XM_SB_PART_ARROW1; part <= XM_SB_PART_ARROW2; ++part)
    if (c->pressed == part && c->hot)
      info->rgstate[part] |= STATE_SYSTEM_PRESSED;
}

// Nothing in it throws (the state is made with nothrow new); noexcept keeps
// any exception from unwinding into the system's frames.
LRESULT CALLBACK bar_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) noexcept {
  // Null until WM_NCCREATE has stored the state and again after WM_NCDESTROY. Messages outside
  // that span go to the default procedure.
  BarControl *c = reinterpret_cast<BarControl *>(GetWindowLongPtrA(hwnd, 0));
  if (message == WM_NCCREATE) {
    c = new (std::nothrow) BarControl;
    // FALSE from WM_NCCREATE makes the creation of the window fail, so no control runs without its
    // state.
    if (!c)
      return FALSE;
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(c));
  }
  if (!c)
    return DefWindowProcA(hwnd, message, wp, lp);
  switch (message) {
  case WM_NCDESTROY:
    // The pointer is cleared before the state is deleted, so a later message cannot reach freed
    // memory.
    SetWindowLongPtrA(hwnd, 0, 0);
    delete c;
    break;
  case WM_ERASEBKGND:
    // Claims that the background is erased. bar_draw fills the area itself, and erasing first
    // would flicker.
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    if (HDC dc = BeginPaint(hwnd, &ps)) {
      bar_draw(hwnd, dc, c);
      EndPaint(hwnd, &ps);
    }
    return 0;
  }
  case WM_ENABLE:
    // Disabling in the middle of a press drops it without telling the parent. The repaint below
    // then shows the disabled look.
    if (!wp)
      bar_release(hwnd, c, false);
    bar_repaint(hwnd, c, true);
    return 0;
  case WM_SIZE:
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  case WM_GETDLGCODE:
    // Asks the dialog keyboard handling to leave the arrow keys to the bar instead of moving the
    // focus with them.
    return DLGC_WANTARROWS;
  case WM_LBUTTONDOWN:
  // The second of two quick clicks may come as a double click; treating it as a press keeps fast
  // clicking on an arrow from losing steps.
  case WM_LBUTTONDBLCLK:
    bar_press(hwnd, c, lp);
    return 0;
  case WM_MOUSEMOVE:
    bar_move(hwnd, c, lp);
    return 0;
  case WM_LBUTTONUP:
    bar_release(hwnd, c, true);
    return 0;
  case WM_CAPTURECHANGED:
    // lp is the window that gets the capture. Losing it to another window ends the press as a
    // button up would.
    if (reinterpret_cast<HWND>(lp) != hwnd)
      bar_release(hwnd, c, true);
    return 0;
  case WM_CANCELMODE:
    bar_release(hwnd, c, true);
    return 0;
  case WM_TIMER:
    if (wp == 1)
      bar_repeat(hwnd, c);
    return 0;
  case WM_KEYDOWN:
    if (bar_key(hwnd, wp))
      return 0;
    break;
  // wp is the position and lp the redraw flag. The answer is the position before the change, as
  // SetScrollPos returns it.
  case SBM_SETPOS: {
    const int old = c->pos;
    SCROLLINFO si = {sizeof si, SIF_POS, 0, 0, 0, static_cast<int>(wp), 0};
    if (bar_set_info(c, &si) && lp)
      bar_repaint(hwnd, c, true);
    return old;
  }
  case SBM_GETPOS:
    return c->pos;
  case SBM_SETRANGE:
  // Both messages store the range, and only the REDRAW one paints. A smaller range can also pull
  // in page and position through bar_set_info.
  case SBM_SETRANGEREDRAW: {
    const int old = c->pos;
    SCROLLINFO si = {sizeof si, SIF_RANGE, static_cast<int>(wp), static_cast<int>(lp), 0, 0, 0};
    if (bar_set_info(c, &si) && message == SBM_SETRANGEREDRAW)
      bar_repaint(hwnd, c, true);
    return old;
  }
  case SBM_GETRANGE:
    // Either pointer may be null when the caller wants just one end of the range.
    if (wp)
      *reinterpret_cast<int *>(wp) = c->minimum;
    if (lp)
      *reinterpret_cast<int *>(lp) = c->maximum;
    return 0;
  case SBM_SETSCROLLINFO: {
    const SCROLLINFO *si = reinterpret_cast<const SCROLLINFO *>(lp);
    if (si && bar_set_info(c, si) && wp)
      bar_repaint(hwnd, c, true);
    // The position after clamping, which may not be the one that was asked for.
    return c->pos;
  }
  case SBM_GETSCROLLINFO: {
    SCROLLINFO *si = reinterpret_cast<SCROLLINFO *>(lp);
    if (!si)
      return FALSE;
    // Only the members named in fMask are written; the rest of the caller's structure stays as it
    // was.
    if (si->fMask & SIF_RANGE) {
      si->nMin = c->minimum;
      si->nMax = c->maximum;
    }
    if (si->fMask & SIF_PAGE)
      si->nPage = static_cast<UINT>(c->page);
    if (si->fMask & SIF_POS)
      si->nPos = c->pos;
    // Gives the drag position as a full int, unlike the 16 bits in the notification.
    if (si->fMask & SIF_TRACKPOS)
      si->nTrackPos = c->pressed == XM_SB_PART_THUMB ? c->track_pos : c->pos;
    return TRUE;
  }
  case SBM_ENABLE_ARROWS: {
    // Just the two disable bits count; ESB_ENABLE_BOTH is zero and turns both arrows on.
    const unsigned off = static_cast<unsigned>(wp) & ESB_DISABLE_BOTH;
    if (off != c->arrows_off) {
      c->arrows_off = off;
      bar_repaint(hwnd, c, true);
    }
    return TRUE;
  }
  case SBM_GETSCROLLBARINFO:
    if (SCROLLBARINFO *info = reinterpret_cast<SCROLLBARINFO *>(lp)) {
      bar_info(hwnd, c, info);
      return TRUE;
    }
    return FALSE;
  default:
    break;
  }
  return DefWindowProcA(hwnd, message, wp, lp);
}

// Registers the window class on first use. A failure is not remembered, so the next call tries
// again.
bool bar_class_registered() {
  static bool registered = false;
  if (!registered)
    registered = XtRegisterControlClass(xm_bar_class, bar_proc, reinterpret_cast<LPCSTR>(IDC_ARROW)) != 0;
  return registered;
}

} // namespace

// Null means the class could not be registered, so a caller has to check before creating a window
// with the name.
const char *XmScrollBarControlClassName(void) { return bar_class_registered() ? xm_bar_class : nullptr; }

// --- Scroll bar ----------------------------------------------------------------

static XmScrollBarPart *scrollbar_part(Widget w) {
  // The string has to match the class name in scrollbar_class.
  return static_cast<XmScrollBarPart *>(XtFindClassPart(w, "XmScrollBar"));
}

namespace {
// Goes from the control's window back to its widget through the WM_WIDGET property. Without that
// property the result is null and the mouse code uses its built-in delays.
XmScrollBarPart *bar_part_of(HWND hwnd) {
  Widget w = reinterpret_cast<Widget>(GetPropA(hwnd, "WM_WIDGET"));
  return w ? scrollbar_part(w) : nullptr;
}
} // namespace

// Resources that are simply stored in and read from the part. The callback lists are left out
// because scrollbar_list deals with them; limits and side effects are in scrollbar_set_values and
// scrollbar_apply.
static const XtPlainField scrollbar_fields[] = {
    XT_FIELD(XmScrollBarPart, XmNinitialDelay, initial_delay),
    XT_FIELD(XmScrollBarPart, XmNorientation, orientation),
    XT_FIELD(XmScrollBarPart, XmNpageIncrement, page_increment),
    XT_FIELD(XmScrollBarPart, XmNprocessingDirection, processing_direction),
    XT_FIELD(XmScrollBarPart, XmNrepeatDelay, repeat_delay),
    XT_FIELD(XmScrollBarPart, XmNshowArrows, show_arrows),
    XT_FIELD(XmScrollBarPart, XmNsliderSize, slider_size),
    XT_FIELD(XmScrollBarPart, XmNtroughColor, trough_color),
    XT_FIELD(XmScrollBarPart, XmNvalue, value),
    XT_FIELD(XmScrollBarPart, XmNincrement, increment),
    XT_FIELD(XmScrollBarPart, XmNmaximum, maximum),
    XT_FIELD(XmScrollBarPart, XmNminimum, minimum),
};

// Gives the address of the list in the part, so it can be handed out as well as tested. Null means
// that id is not a callback resource, which the set and get functions use as their first check.
static XtCallbackList *scrollbar_list(XmScrollBarPart *p, XtResourceId id) {
  return id == XmNdecrementCallback       ? &p->decrement_callbacks
         : id == XmNdragCallback          ? &p->drag_callbacks
         : id == XmNincrementCallback     ? &p->increment_callbacks
         : id == XmNpageDecrementCallback ? &p->page_decrement_callbacks
         : id == XmNpageIncrementCallback ? &p->page_increment_callbacks
         : id == XmNtoBottomCallback      ? &p->to_bottom_callbacks
         : id == XmNtoTopCallback         ? &p->to_top_callbacks
         : id == XmNvalueChangedCallback  ? &p->value_changed_callbacks
                                          : nullptr;
}

static int scrollbar_initialize(Widget w) {
  XmScrollBarPart *p = scrollbar_part(w);
  p->increment = 1;
  p->initial_delay = 250;
  p->maximum = 100;
  p->minimum = 0;
  p->orientation = XmVERTICAL;
  p->page_increment = 10;
  p->repeat_delay = 50;
  p->show_arrows = 1;
  p->slider_size = 10;
  // The largest value the slider can reach with these defaults: 100 - 10. scrollbar_apply works it
  // out again from then on.
  p->highest = 90;
  w->tab_group = 1;
  return 1;
}

// Returns 1 when the resource belongs to this class, even if the attempt is only warned about, and
// 0 when it is not known here. The value is not clamped here but in scrollbar_apply.
static unsigned scrollbar_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmScrollBarPart *p = static_cast<XmScrollBarPart *>(part);
  if (scrollbar_list(p, id)) {
    XtWarnReadOnly(w, id);
    return 1;
  }
  if (!XtPlainSetValue(scrollbar_fields, XtNumber(scrollbar_fields), part, id, v))
    return 0;
  if (id == XmNincrement && p->increment <= 0)
    p->increment = 1;
  // A new limit also resets the slider size to the default for the range, so a size set before the
  // limit is lost; set the range first.
  if (id == XmNmaximum || id == XmNminimum)
    p->slider_size = static_cast<int>(XmScrollDefaultSliderSize(p->minimum, p->maximum));
  return 1;
}

// The control's current position in bar units.
static int scrollbar_position(Widget w, XmScrollBarPart *p) {
  // GetScrollPos ends up in the control's SBM_GETPOS. On a scaled bar several values can share one
  // control position, so the answer is only as fine as the control's units.
  int pos = GetScrollPos(XtWidgetHwnd(w), SB_CTL);
  return p->scaled ? static_cast<int>(XmUnscaledPosition(pos, p->minimum, p->maximum)) : pos;
}

static int scrollbar_get_values(Widget w, void *part, XtResourceId id, XtArgVal a) {
  XmScrollBarPart *p = static_cast<XmScrollBarPart *>(part);
  if (XtCallbackList *list = scrollbar_list(p, id)) {
    // Hands out the address of the bar's own list, not a copy.
    XtStorePointer(a, list);
    return 1;
  }
  // Once there is a window the control's position is what counts, so the field is refreshed from
  // it before it is read.
  if (id == XmNvalue && XtWidgetHwnd(w))
    p->value = scrollbar_position(w, p);
  return XtPlainGetValue(scrollbar_fields, XtNumber(scrollbar_fields), part, id, a);
}

// Puts range, slider, position and arrows into the control; without
// redraw the control only repaints with the next paint messages.
static void scrollbar_apply(Widget w, XmScrollBarPart *p, bool redraw = true) {
  // Worked out before the value is clamped, since it is the upper limit: with 0..100 and a slider
  // of 10, a value of 95 becomes 90.
  p->highest = static_cast<int>(XmScrollHighestValue(p->minimum, p->maximum, p->slider_size));
  if (p->value < p->minimum)
    p->value = p->minimum;
  if (p->value > p->highest)
    p->value = p->highest;
  HWND hwnd = XtWidgetHwnd(w);
  // Before the window exists only the fields are put in order; scrollbar_realize calls again once
  // there is a control.
  if (!hwnd)
    return;
  long minimum = p->minimum, maximum = p->maximum, page = p->slider_size, pos = p->value, highest = p->highest;
  // Remembered in the part because scrollbar_position and scrollbar_event need it to turn control
  // positions back into values.
  p->scaled = XmScrollNeedsScaling(p->minimum, p->maximum);
  if (p->scaled) {
    // The page is a length, not a position, so it is the distance between the scaled ends of a
    // slider standing at the minimum.
    page = XmScaledPosition(p->minimum + static_cast<long>(p->slider_size), p->minimum, p->maximum) -
           XmScaledPosition(p->minimum, p->minimum, p->maximum);
    pos = XmScaledPosition(p->value, p->minimum, p->maximum);
    highest = XmScaledPosition(p->highest, p->minimum, p->maximum);
    minimum = 0;
    maximum = XM_SCALED_RANGE;
  }
  const XtPlatform *platform = XtGetPlatform();
  // SetScrollInfo takes the page and the true maximum. The other branch has no page to give, so it
  // ends the range at the highest reachable value instead.
  if (!platform || platform->new_shell) {
    SCROLLINFO si;
    std::memset(&si, 0, sizeof si);
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = static_cast<int>(minimum);
    si.nMax = static_cast<int>(maximum);
    si.nPage = static_cast<UINT>(page);
    si.nPos = static_cast<int>(pos);
    SetScrollInfo(hwnd, SB_CTL, &si, redraw ? TRUE : FALSE);
  } else {
    // The range is set without drawing, so the bar is painted once at most, by the position call.
    SetScrollRange(hwnd, SB_CTL, static_cast<int>(minimum), static_cast<int>(highest), FALSE);
    SetScrollPos(hwnd, SB_CTL, static_cast<int>(pos), redraw ? TRUE : FALSE);
  }
  // The control repaints only what changes.
  SendMessageA(hwnd, SBM_ENABLE_ARROWS, p->show_arrows ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH, 0);
  // Leaves the new look to the next WM_PAINT, so several deferred changes in a row can share one
  // painting.
  if (!redraw)
    InvalidateRect(hwnd, nullptr, FALSE);
}

static void scrollbar_recompute(Widget w, void *part, unsigned) {
  scrollbar_apply(w, static_cast<XmScrollBarPart *>(part));
}

// Settles the thickness, creates the control and then fills it. The last step needs the window:
// without one scrollbar_apply sends nothing.
static int scrollbar_realize(Widget w) {
  XmScrollBarPart *p = scrollbar_part(w);
  const bool horizontal = p->orientation == XmHORIZONTAL;
  // A bar without a thickness takes the system's.
  if (horizontal && w->height <= 0)
    w->height = GetSystemMetrics(SM_CYHSCROLL);
  else if (!horizontal && w->width <= 0)
    w->width = GetSystemMetrics(SM_CXVSCROLL);
  // The orientation goes into the window style here, and bar_horizontal reads it back from there.
  if (!bar_class_registered() || !XtCreateMSWindow(w, xm_bar_class, WS_CHILD | (horizontal ? SBS_HORZ : SBS_VERT)))
    return 0;
  scrollbar_apply(w, p);
  return 1;
}

// Answers with the system's thickness and marks just that side as wanted; the 0 for the length is
// not a request.
static XtGeometryResult scrollbar_query_geometry(Widget w, XtWidgetGeometry *intention, XtWidgetGeometry *preferred) {
  // A bar asks only for its thickness: its length is the parent's to give.
  if (scrollbar_part(w)->orientation == XmHORIZONTAL)
    return XmAnswerGeometry(0, GetSystemMetrics(SM_CYHSCROLL), intention, preferred, CWHeight);
  return XmAnswerGeometry(GetSystemMetrics(SM_CXVSCROLL), 0, intention, preferred, CWWidth);
}

// Turns the control's WM_HSCROLL or WM_VSCROLL into one callback. It works out the proposed value
// but stores nothing, neither in the part nor in the control. 0 means the event was not for the
// bar.
static int scrollbar_event(Widget w, XEvent *event) {
  if (event->type != XtOtherMessage)
    return 0;
  const UINT message = event->xany.msg.message;
  if (message != WM_HSCROLL && message != WM_VSCROLL)
    return 0;
  XmScrollBarPart *p = scrollbar_part(w);
  const int code = LOWORD(event->xany.msg.wParam);
  long p_now;
  // Only the two thumb codes carry a position; for the others the step starts from where the
  // control stands now.
  if (code == XM_SB_THUMBPOSITION || code == XM_SB_THUMBTRACK) {
    long reported = HIWORD(event->xany.msg.wParam);
    // The high word has lost its sign. With a negative minimum 65531 is read back as -5; with a
    // minimum of 0 or more it stays unsigned, so 40000 remains 40000.
    if (!p->scaled && p->minimum < 0)
      reported = static_cast<short>(reported);
    p_now = p->scaled ? XmUnscaledPosition(reported, p->minimum, p->maximum) : reported;
  } else {
    p_now = XtWidgetHwnd(w) ? scrollbar_position(w, p) : p->value;
  }
  const XmScrollRange range = {p->minimum, p->maximum, p->increment, p->page_increment, p->slider_size};
  const XmScrollNotice notice = XmScrollBarNotice(range, code, p_now);
  if (!notice.handled)
    return 0;
  XmScrollBarCallbackStruct cbs = {notice.reason, event, static_cast<int>(notice.value), 0};
  XtCallbackList *list = nullptr;
  switch (notice.reason) {
  case XmCR_DECREMENT:
    list = &p->decrement_callbacks;
    break;
  case XmCR_INCREMENT:
    list = &p->increment_callbacks;
    break;
  case XmCR_PAGE_DECREMENT:
    list = &p->page_decrement_callbacks;
    break;
  case XmCR_PAGE_INCREMENT:
    list = &p->page_increment_callbacks;
    break;
  case XmCR_DRAG:
    list = &p->drag_callbacks;
    break;
  case XmCR_TO_TOP:
    list = &p->to_top_callbacks;
    break;
  case XmCR_TO_BOTTOM:
    list = &p->to_bottom_callbacks;
    break;
  // Takes XmCR_VALUE_CHANGED and any reason without a list of its own.
  default:
    list = &p->value_changed_callbacks;
    break;
  }
  // If nobody listens for the specific reason and the notice allows it, the value-changed list is
  // called instead. The reason is changed too, so those callbacks see the one they were registered
  // for.
  if (!*list && notice.fallback) {
    list = &p->value_changed_callbacks;
    cbs.reason = XmCR_VALUE_CHANGED;
  }
  if (*list)
    XtCallCallbackList(w, *list, &cbs);
  // The message counts as handled even when no callback was there to call.
  return 1;
}

static int scrollbar_update(Widget, int, Widget child) { return child ? 0 : 1; }

static void scrollbar_destroy(Widget w) {
  XmScrollBarPart *p = scrollbar_part(w);
  // A callback list added to the part has to be added here as well as in scrollbar_list.
  XtCallbackList *lists[] = {&p->decrement_callbacks,      &p->drag_callbacks,      &p->increment_callbacks,
                             &p->page_decrement_callbacks, &p->page_increment_callbacks, &p->to_bottom_callbacks,
                             &p->to_top_callbacks,         &p->value_changed_callbacks};
  for (XtCallbackList *list : lists)
    XtFreeCallbackList(list);
}

// The entries go by position. The null after scrollbar_event is the resize slot, which scale_class
// fills; the scale in turn leaves out the recompute entry used here.
static _WidgetClassRec scrollbar_class = {"XmScrollBar", xmPrimitiveWidgetClass, nullptr, sizeof(XmScrollBarPart),
                                          scrollbar_initialize, scrollbar_destroy, scrollbar_set_values,
                                          scrollbar_get_values, scrollbar_recompute, scrollbar_realize,
                                          scrollbar_event, nullptr, scrollbar_query_geometry, nullptr,
                                          scrollbar_update};
WidgetClass xmScrollBarWidgetClass = &scrollbar_class;

Widget XmCreateScrollBar(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmScrollBarWidgetClass, parent, args, n);
}

// The value comes through scrollbar_get_values, so it is the control's current position once the
// bar has a window.
void XmScrollBarGetValues(Widget w, int *value, int *slider_size, int *increment, int *page_increment) {
  if (!w)
    return;
  XtVaGetValues(w, XmNvalue, value, XmNsliderSize, slider_size, XmNincrement, increment, XmNpageIncrement,
                page_increment, 0);
}

// Writes the field directly instead of going through the resources, then clamps and sends it
// without drawing. It suits owners that set the value many times in a row.
void XmScrollBarSetValueDeferred(Widget w, int value) {
  XmScrollBarPart *p = w ? scrollbar_part(w) : nullptr;
  if (!p)
    return;
  p->value = value;
  scrollbar_apply(w, p, false);
}

// Goes through scrollbar_set_values, so an increment of 0 or less becomes 1.
void XmScrollBarSetValues(Widget w, int value, int slider_size, int increment, int page_increment) {
  if (!w)
    return;
  XtVaSetValues(w, XmNvalue, static_cast<XtArgVal>(value), XmNsliderSize, static_cast<XtArgVal>(slider_size),
                XmNincrement, static_cast<XtArgVal>(increment), XmNpageIncrement,
                static_cast<XtArgVal>(page_increment), 0);
}

// --- Scale ---------------------------------------------------------------------
//
// A manager whose own window is the slider (a native "SCROLLBAR" control),
// with an optional value label centred on the thumb and an optional title
// label; the labels' windows live in the scale's parent's window, laid out
// from the scale's position. A vertical scale with processingDirection 0
// (or a horizontal one with 1) is inverted: its control shows minimum +
// maximum - value, so that the maximum is at the top.

static XmScalePart *scale_part(Widget w) { return static_cast<XmScalePart *>(XtFindClassPart(w, "XmScale")); }

// The font list, title string and callbacks are missing here because scale_set_values and
// scale_get_values handle them on their own.
static const XtPlainField scale_fields[] = {
    XT_FIELD(XmScalePart, XmNdecimalPoints, decimal_points),
    XT_FIELD(XmScalePart, XmNhighlightOnEnter, highlight_on_enter),
    XT_FIELD(XmScalePart, XmNhighlightThickness, highlight_thickness),
    XT_FIELD(XmScalePart, XmNprocessingDirection, processing_direction),
    XT_FIELD(XmScalePart, XmNscaleHeight, scale_height),
    XT_FIELD(XmScalePart, XmNscaleMultiple, scale_multiple),
    XT_FIELD(XmScalePart, XmNscaleWidth, scale_width),
    XT_FIELD(XmScalePart, XmNmaximum, maximum),
    XT_FIELD(XmScalePart, XmNminimum, minimum),
    XT_FIELD(XmScalePart, XmNorientation, orientation),
    XT_FIELD(XmScalePart, XmNshowValue, show_value),
    XT_FIELD(XmScalePart, XmNvalue, value),
};

static bool scale_horizontal(XmScalePart *p) { return p->orientation == XmHORIZONTAL; }
static bool scale_inverted(XmScalePart *p) {
  return XmScaleInverted(scale_horizontal(p), p->processing_direction) != 0;
}
// Size of the slider across its length: the resource when it is positive, otherwise the system's
// scroll-bar size.
static int slider_thickness(XmScalePart *p) {
  if (scale_horizontal(p))
    return p->scale_height > 0 ? p->scale_height : GetSystemMetrics(SM_CYHSCROLL);
  return p->scale_width > 0 ? p->scale_width : GetSystemMetrics(SM_CXVSCROLL);
}
static int thumb_size(XmScalePart *p) {
  return GetSystemMetrics(scale_horizontal(p) ? SM_CXHTHUMB : SM_CYVTHUMB);
}

static std::string scale_text(XmScalePart *p, int value) { return XmScaleValueText(value, p->decimal_points); }

// Distance from the scale's left or top edge to the middle of the thumb, where the value label is
// centred. It is computed from p->value instead of asking the control, so it also works before
// there is a window.
static long scale_offset(Widget w, XmScalePart *p) {
  const bool h = scale_horizontal(p);
  return XmScaleThumbOffset(h, p->processing_direction, h ? w->width : w->height,
                            GetSystemMetrics(h ? SM_CXHSCROLL : SM_CYVSCROLL), thumb_size(p), p->value, p->minimum,
                            p->maximum);
}

// Width of the value label: room for the maximum's text in the widest
// character, plus the label's margins.
static int value_label_width(XmScalePart *p) {
  XFontStruct *font = XmFontListGetDefaultFont(p->font_list);
  // Without a font a width of 8 per character is assumed.
  const int widest = font ? font->max_bounds.width : 8;
  XmLabelPart *lp = XmLabelPartOf(p->value_label);
  const int margins = lp ? 2 * lp->margin_width + lp->margin_left + lp->margin_right : 0;
  // Uses the maximum's text rather than the current one, so the room for the label does not change
  // with the value. Three characters of 8 pixels and margins of 4 in total give 28.
  return static_cast<int>(scale_text(p, p->maximum).size()) * widest + margins;
}

// Accepts null, so the layout code need not check whether a label was ever made.
static bool shown(Widget label) { return label && label->managed; }

// Sends range and position to the native control, painting once with the second call. An inverted
// scale shows the mirrored position: 30 in 0..100 is sent as 70. Without a window nothing happens,
// and scale_create_slider sends the state later.
static void scale_set_control(Widget w, XmScalePart *p) {
  if (HWND hwnd = XtWidgetHwnd(w)) {
    SetScrollRange(hwnd, SB_CTL, p->minimum, p->maximum, FALSE);
    SetScrollPos(hwnd, SB_CTL,
                 static_cast<int>(XmScaleControlPosition(p->value, p->minimum, p->maximum, scale_inverted(p))), TRUE);
  }
}

static void move_value_label(Widget w, XmScalePart *p) {
  Widget label = p->value_label;
  if (!label)
    return;
  // An unset position counts as 0. The label's window lies in the parent's window, so the scale's
  // own position has to be added.
  const int x = w->x == XT_POSITION_UNSET ? 0 : w->x, y = w->y == XT_POSITION_UNSET ? 0 : w->y;
  const long offset = scale_offset(w, p);
  if (scale_horizontal(p))
    XtMoveWidget(label, static_cast<Position>(x + offset - label->width / 2), y);
  else
    XtMoveWidget(label, x, static_cast<Position>(y + offset - label->height / 2));
}

static void update_value_label(Widget w, XmScalePart *p) {
  if (!p->value_label)
    return;
  XmString text = XmStringCreate(scale_text(p, p->value).c_str(), XmFONTLIST_DEFAULT_TAG);
  XtVaSetValues(p->value_label, XmNlabelString, text, 0);
  XmStringFree(text);
  // Follows the new text because the label is centred by its size, which the text may have
  // changed.
  move_value_label(w, p);
}

// A label of the scale whose window lives in the scale's parent's window.
static Widget make_label(Widget w, const char *name, XmString text, int alignment) {
  Widget label = XtVaCreateWidget(name, xmLabelWidgetClass, w, XmNlabelString, text, XmNalignment,
                                  static_cast<XtArgVal>(alignment), 0);
  HWND hwnd = XtWidgetHwnd(label);
  Window parent = XtWindowOfWidget(w->parent);
  // The scale's own window is the slider control, so a label left inside it would lie on the bar.
  // Moving it to the parent's window puts it beside the slider, in the parent's coordinates.
  if (hwnd && parent)
    SetParent(hwnd, parent->hwnd);
  if (label)
    XtManageChild(label);
  return label;
}

static Widget make_value_label(Widget w, XmScalePart *p) {
  XmString text = XmStringCreate(scale_text(p, p->value).c_str(), XmFONTLIST_DEFAULT_TAG);
  // Beside a vertical slider the label stands on the left, so its text is aligned to the end, next
  // to the bar.
  Widget label = make_label(w, "ValueLabel", text, scale_horizontal(p) ? XmALIGNMENT_CENTER : XmALIGNMENT_END);
  XmStringFree(text);
  return label;
}

static int scale_initialize(Widget w) {
  XmScalePart *p = scale_part(w);
  p->highlight_thickness = 2;
  p->maximum = 100;
  if (!XtInheritFontLists(w, nullptr, &p->font_list, nullptr)) {
    // Gives up whatever font list was already taken before reporting the failure.
    XtReplaceFontList(&p->font_list, 0);
    return 0;
  }
  return 1;
}

// The orientation is part of the window style, so changing it later means a new window. A new
// control knows nothing of the scale, so range and position are sent straight away.
static int scale_create_slider(Widget w, XmScalePart *p) {
  const DWORD style = WS_CHILD | (scale_horizontal(p) ? SBS_HORZ : SBS_VERT);
  if (!XtCreateMSWindow(w, "SCROLLBAR", style))
    return 0;
  scale_set_control(w, p);
  return 1;
}

static int scale_realize(Widget w) {
  XmScalePart *p = scale_part(w);
  if (scale_horizontal(p))
    w->height = slider_thickness(p);
  else
    w->width = slider_thickness(p);
  if (!scale_create_slider(w, p))
    return 0;
  // A page step is a tenth of the range in whole numbers: 10 for 0..100, but 0 for 0..5.
  p->scale_multiple = (p->maximum - p->minimum) / 10;
  bool ok = true;
  if (p->show_value == 1 && !p->value_label)
    ok = (p->value_label = make_value_label(w, p)) != nullptr;
  // Labels asked for before there was a window are made here. The title is tried even if the value
  // label failed, and "&& ok" keeps that first failure in the result.
  if (p->title_string && !p->title_label)
    ok = (p->title_label = make_label(w, "TitleLabel", p->title_string, XmALIGNMENT_CENTER)) != nullptr && ok;
  return ok ? 1 : 0;
}

// Re-creates the native control with the other orientation at the same place.
static void scale_reorient(Widget w, XmScalePart *p) {
  Window old = w->window;
  // Without a window there is nothing to replace; scale_realize will use the new orientation.
  if (!old)
    return;
  RECT r = {};
  GetWindowRect(old->hwnd, &r);
  // GetWindowRect answers in screen coordinates, while SetWindowPos wants a child's place in its
  // parent's client area. The two points are the corners of the rectangle.
  MapWindowPoints(nullptr, GetParent(old->hwnd), reinterpret_cast<POINT *>(&r), 2);
  const bool visible = IsWindowVisible(old->hwnd) != 0;
  // The link is cut on both sides first, so neither the widget nor the old window refers to the
  // other while the window is destroyed.
  old->widget = nullptr;
  w->window = nullptr;
  XDestroyWindow(w->app ? w->app->display : nullptr, old);
  if (!scale_create_slider(w, p))
    return;
  SetWindowPos(XtWidgetHwnd(w), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The style has no WS_VISIBLE, so the new window has to be shown if the old one was.
  if (visible)
    ShowWindow(XtWidgetHwnd(w), SW_SHOW);
}

// Stores a resource and brings labels and control into line. Before realization the title and
// value-label settings are only stored, and scale_realize makes the labels from them.
static unsigned scale_set_values(Widget w, void *part, XtResourceId id, XtArgVal v) {
  XmScalePart *p = static_cast<XmScalePart *>(part);
  if (id == XmNdragCallback || id == XmNvalueChangedCallback) {
    XtWarnReadOnly(w, id);
    return 1;
  }
  if (id == XmNfontList) {
    XtReplaceFontList(&p->font_list, v);
    XmSetWidgetFont(w, XmFontListGetDefaultFont(p->font_list));
    return 1;
  }
  const bool realized = w->window != nullptr;
  if (id == XmNtitleString) {
    XmStringFree(p->title_string);
    // The scale keeps its own copy of the title, which scale_destroy frees.
    p->title_string = v ? XmStringCopy(reinterpret_cast<const unsigned char *>(v)) : nullptr;
    if (p->title_label)
      XtVaSetValues(p->title_label, XmNlabelString, p->title_string, 0);
    else if (realized && p->title_string)
      p->title_label = make_label(w, "TitleLabel", p->title_string, XmALIGNMENT_CENTER);
    return 1;
  }
  // XtPlainSetValue overwrites the fields, so the old values are kept to tell a real change from
  // setting the same again.
  const int old_show = p->show_value, old_orientation = p->orientation, old_value = p->value;
  if (!XtPlainSetValue(scale_fields, XtNumber(scale_fields), part, id, v))
    return 0;
  if (id == XmNmaximum || id == XmNminimum) {
    // The step is a tenth of the range and has to follow each new limit.
    p->scale_multiple = (p->maximum - p->minimum) / 10;
    scale_set_control(w, p);
  } else if (id == XmNshowValue && p->show_value != old_show) {
    if (p->show_value == 1) {
      // The label is made the first time it is wanted; after that it is only managed and
      // unmanaged.
      if (!p->value_label && realized)
        p->value_label = make_value_label(w, p);
      else
        XtManageChild(p->value_label);
    } else if (p->show_value == 0) {
      XtUnmanageChild(p->value_label);
    }
  } else if (id == XmNorientation && p->orientation != old_orientation) {
    // The direction goes back to its default with the orientation. For a vertical scale 0 means
    // inverted, with the maximum at the top.
    p->processing_direction = 0;
    scale_reorient(w, p);
    if (p->value_label)
      XtVaSetValues(p->value_label, XmNalignment,
                    static_cast<XtArgVal>(scale_horizontal(p) ? XmALIGNMENT_CENTER : XmALIGNMENT_END), 0);
  } else if (id == XmNvalue && p->value != old_value) {
    // Setting the value it already has does nothing. No callback is called from here, so a
    // callback may set the value without starting another round.
    update_value_label(w, p);
    scale_set_control(w, p);
  }
  return 1;
}

static int scale_get_values(Widget, void *part, XtResourceId id, XtArgVal a) {
  XmScalePart *p = static_cast<XmScalePart *>(part);
  if (id == XmNdragCallback || id == XmNvalueChangedCallback) {
    XtStorePointer(a, id == XmNdragCallback ? &p->drag_callbacks : &p->value_changed_callbacks);
    return 1;
  }
  if (id == XmNfontList) {
    // The scale's own font list is handed out, whereas the title string below is a fresh copy for
    // the caller to free.
    XtStorePointer(a, p->font_list);
    return 1;
  }
  if (id == XmNtitleString) {
    XtStorePointer(a, p->title_string ? XmStringCopy(p->title_string) : nullptr);
    return 1;
  }
  return XtPlainGetValue(scale_fields, XtNumber(scale_fields), part, id, a);
}

static int scale_event(Widget w, XEvent *event) {
  if (event->type == ConfigureNotify) {
    // The changed type marks the event, so returning 0 here does not mean it was left as it came.
    event->type = XtConfigureHandled;
    return 0;
  }
  if (event->type != XtOtherMessage)
    return 0;
  const UINT message = event->xany.msg.message;
  if (message != WM_HSCROLL && message != WM_VSCROLL)
    return 0;
  XmScalePart *p = scale_part(w);
  const int code = LOWORD(event->xany.msg.wParam);
  // Read as signed 16 bits, so that ranges below zero work: 65531 is -5.
  const long reported = static_cast<short>(HIWORD(event->xany.msg.wParam));
  long value = 0;
  // The step is taken from p->value, not from the control, with the inversion undone for reported
  // positions.
  if (!XmScaleStep(code, p->value, p->minimum, p->maximum, p->scale_multiple, scale_inverted(p), reported, &value))
    return 1; // beyond the range: ignored
  // Unlike the scroll bar, the scale takes the new value itself before any callback is called.
  p->value = static_cast<int>(value);
  update_value_label(w, p);
  XmScaleCallbackStruct cbs = {code == XM_SB_THUMBTRACK ? XmCR_DRAG : XmCR_VALUE_CHANGED, event, p->value};
  // While dragging, the control is left alone and only the label and the drag callbacks follow the
  // thumb.
  if (code == XM_SB_THUMBTRACK) {
    if (p->drag_callbacks)
      XtCallCallbackList(w, p->drag_callbacks, &cbs);
    return 1;
  }
  if (p->value_changed_callbacks)
    XtCallCallbackList(w, p->value_changed_callbacks, &cbs);
  // Comes after the callbacks and reads p->value again, so a value set by a callback is the one
  // that ends up shown.
  scale_set_control(w, p);
  return 1;
}

// Places value label, slider and title one after another across the scale's length. A label that
// is not shown takes no room, so the next piece moves up into its place.
static void scale_resize(Widget w) {
  XmScalePart *p = scale_part(w);
  const int x = w->x == XT_POSITION_UNSET ? 0 : w->x, y = w->y == XT_POSITION_UNSET ? 0 : w->y;
  const int border = w->border_width;
  const int thickness = slider_thickness(p);
  Widget value = shown(p->value_label) ? p->value_label : nullptr;
  Widget title = shown(p->title_label) ? p->title_label : nullptr;
  const int vw = value ? value_label_width(p) : 0, vh = value ? value->height : 0;
  const long offset = scale_offset(w, p);
  HWND slider = XtWidgetHwnd(w);
  if (scale_horizontal(p)) {
    if (value) {
      XtResizeWidget(value, vw, vh, value->border_width);
      XtMoveWidget(value, static_cast<Position>(x + offset - vw / 2), y);
    }
    // With y at 10, a label height of 20, no border and a thickness of 16, the slider lies at 30
    // and the title at 46.
    const int sy = y + (value ? vh + border : 0);
    if (slider)
      SetWindowPos(slider, nullptr, x, sy, w->width, thickness, SWP_NOZORDER | SWP_NOACTIVATE);
    if (title)
      XtMoveWidget(title, x, sy + thickness + border);
  } else {
    if (value) {
      XtResizeWidget(value, vw, vh, value->border_width);
      XtMoveWidget(value, x, static_cast<Position>(y + offset - vh / 2));
    }
    // The same order as for a horizontal scale, but from left to right.
    const int sx = x + (value ? vw + border : 0);
    if (slider)
      SetWindowPos(slider, nullptr, sx, y, thickness, w->height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (title)
      XtMoveWidget(title, sx + thickness + border, y);
  }
}

// Asks for the room that scale_resize fills, so the two must add up pieces and borders in the same
// way.
static XtGeometryResult scale_query_geometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *preferred) {
  XmScalePart *p = scale_part(w);
  const int border = w->border_width;
  Widget value = shown(p->value_label) ? p->value_label : nullptr;
  Widget title = shown(p->title_label) ? p->title_label : nullptr;
  XtWidgetGeometry tp = {};
  // The title is asked for its preferred size; the value label counts with its present height and
  // the width reserved for the maximum.
  if (title)
    XtQueryGeometry(title, nullptr, &tp);
  const int vw = value ? value_label_width(p) : 0, vh = value ? value->height : 0;
  const int tw = title ? tp.width : 0, th = title ? tp.height : 0;
  // The slider wants at least ten thumbs of length: 170 pixels for a thumb of 17.
  const int ten_thumbs = 10 * thumb_size(p);
  int width, height;
  if (scale_horizontal(p)) {
    // Along the slider the longest piece decides; across it the sizes are added, each visible
    // label with one border.
    width = std::max({vw, tw, ten_thumbs});
    height = (value ? vh + border : 0) + slider_thickness(p) + (title ? th + border : 0);
  } else {
    width = (value ? vw + border : 0) + slider_thickness(p) + (title ? tw + border : 0);
    height = std::max({vh, th, ten_thumbs});
  }
  return XmAnswerGeometry(width, height, proposed, preferred);
}

static int scale_update(Widget, int, Widget) { return 1; }

static void scale_destroy(Widget w) {
  XmScalePart *p = scale_part(w);
  XtReplaceFontList(&p->font_list, 0);
  XmStringFree(p->title_string);
  p->title_string = nullptr;
  XtFreeCallbackList(&p->drag_callbacks);
  XtFreeCallbackList(&p->value_changed_callbacks);
}

static _WidgetClassRec scale_class = {"XmScale", xmManagerWidgetClass, nullptr, sizeof(XmScalePart),
                                      scale_initialize, scale_destroy, scale_set_values, scale_get_values, nullptr,
                                      scale_realize, scale_event, scale_resize, scale_query_geometry, nullptr,
                                      scale_update};
WidgetClass xmScaleWidgetClass = &scale_class;

Widget XmCreateScale(Widget parent, const char *name, ArgList args, Cardinal n) {
  return XtCreateWidget(name, xmScaleWidgetClass, parent, args, n);
}

// Null for the widget or the result is accepted, and the result is then left as it was.
void XmScaleGetValue(Widget w, int *value) {
  if (w && value)
    XtVaGetValues(w, XmNvalue, value, 0);
}

// Goes through scale_set_values, so label and thumb move with the value but no value-changed
// callback is called.
void XmScaleSetValue(Widget w, int value) {
  if (w)
    XtVaSetValues(w, XmNvalue, static_cast<XtArgVal>(value), 0);
}
