/* aftrack.h - the rectangle tracker: a rectangle shown with a dotted or
 * solid border, resize handles inside or outside and a hatched inside,
 * that the user moves and resizes with the mouse.
 *
 * Owns: CRectTracker (Draw, HitTest, Track with its own mouse loop,
 * SetCursor, GetTrueRect). Does not own: what the rectangle stands for.
 * Included by appframe.h.
 */
#ifndef AFTRACK_H
#define AFTRACK_H

class CRectTracker {
public:
  enum StyleFlags {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32
  };
  enum TrackerHit {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8
  };

  CRect m_rect;
  UINT m_nStyle = 0;
  int m_nHandleSize = 7;
  CSize m_sizeMin = CSize(4, 4);

  CRectTracker() = default;
  CRectTracker(LPCRECT rect, UINT style) : m_rect(rect), m_nStyle(style) {}
  virtual ~CRectTracker() = default;

  void Draw(CDC *dc) const;
  /* The rectangle with its border, handles and hatching (all it paints). */
  void GetTrueRect(LPRECT rect) const;
  /* Which handle, edge or the middle a point (client coordinates) hits. */
  int HitTest(CPoint point) const;
  /* For WM_SETCURSOR: the sizing cursor over a handle, the moving one over
   * the middle; FALSE elsewhere (the window's own cursor stays). */
  BOOL SetCursor(CWnd *wnd, UINT hit_test) const;
  /* Runs the mouse until the left button is released (TRUE, m_rect
   * changed) or Escape or the right button cancels (FALSE, m_rect as it
   * was). Pressed on a handle the rectangle resizes, in the middle it
   * moves. With allow_invert an edge may be dragged over the opposite one
   * (m_rect then stays inverted: left > right or top > bottom); without, it
   * stops m_sizeMin before it. */
  BOOL Track(CWnd *wnd, CPoint point, BOOL allow_invert = FALSE, CWnd *clip = nullptr);
  /* A new rectangle dragged out from point. */
  BOOL TrackRubberBand(CWnd *wnd, CPoint point, BOOL allow_invert = TRUE);
  void GetHandleRect(int handle, CRect *rect) const;
  virtual void AdjustRect(int, LPRECT) {}

protected:
  BOOL TrackHandle(int handle, CWnd *wnd, CPoint point, BOOL allow_invert);
  int HitTestHandles(CPoint point) const;
};

#endif
