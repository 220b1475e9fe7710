/* hcassistwin.h - the Assistant window's arithmetic, without the window:
 * which row a point is on, the picture of a step state, the frame drawn
 * around the row under the mouse, the guard against quick second clicks,
 * and where a dialog goes beside the window.
 *
 * Rows: 20 at most; row k spans y 12 + 24k .. 36 + 24k (client
 * coordinates), its label x 24 .. 200 and its picture x 4 .. 12.
 */
#ifndef HCASSISTWIN_H
#define HCASSISTWIN_H

#define HC_ASSISTANT_ROWS 20
#define HC_ASSISTANT_CLICK_GUARD 3 /* seconds */

/* Bitmaps of the step states. */
#define IDB_HC_STEP_DONE 151
#define IDB_HC_STEP_BEST_NEXT 152
#define IDB_HC_STEP_CAN 153
#define IDB_HC_STEP_CANNOT 154

struct HcRect {
  long left = 0, top = 0, right = 0, bottom = 0;
};

/* The row under a client point, -1 for none (above the first row, left of
 * the pictures, right of the labels, or below the twentieth row). */
int hc_AssistantHitTest(long x, long y);

/* The bitmap of a step state; 0 for a heading and any other value. */
unsigned hc_StatePicture(int state);

/* The hover frame of a row from its picture's rectangle; 0 when it is too
 * flat to draw (1 pixel or less). */
int hc_HoverFrame(const HcRect &picture, HcRect &frame);

/* Clicks accepted at most once in HC_ASSISTANT_CLICK_GUARD seconds. */
struct HcClickGuard {
  long last;
  explicit HcClickGuard(long now) : last(now - 10) {}
  /* 1 (and now remembered) when the click is accepted. */
  int Accept(long now);
};

/* Where a window of the given size goes beside the Assistant window: to
 * its right when there is more room there than to its left, else to its
 * left; top edges level. */
HcRect hc_PlaceBeside(const HcRect &assistant, long screen_width, const HcRect &size);

#endif
