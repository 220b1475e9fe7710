// The Assistant window's rows, pictures, frames, click guard and placement
// (see hcassistwin.h).
#include "hcassistwin.h"

#include "hcassist.h"

int hc_AssistantHitTest(long x, long y) {
  // The offset must be positive before the division, which truncates toward zero and would
  // otherwise put y 0 in row 0. With the test, y 13 to 35 give row 0 and y 36 gives row 1.
  if (y - 12 <= 0 || x <= 0 || x >= 224)
    return -1;
  long row = (y - 12) / 24;
  return row < HC_ASSISTANT_ROWS ? static_cast<int>(row) : -1;
}

unsigned hc_StatePicture(int state) {
  switch (state) {
  case StepDone:
    return IDB_HC_STEP_DONE;
  case StepCanBeDone:
    return IDB_HC_STEP_CAN;
  case StepCannotBeDone:
    return IDB_HC_STEP_CANNOT;
  case StepBestNext:
    return IDB_HC_STEP_BEST_NEXT;
  default:
    return 0;
  }
}

int hc_HoverFrame(const HcRect &picture, HcRect &frame) {
  frame = picture;
  frame.right += 170;
  long height = picture.bottom - picture.top;
  if (height > 2) {
    frame.top -= 4;
    frame.bottom += 4;
  }
  return height > 1 ? 1 : 0;
}

int HcClickGuard::Accept(long now) {
  // A refused click leaves last alone, so repeated clicks do not prolong the wait: after one
  // accepted at 100, a click at 102 is refused and one at 103 accepted.
  if (now - last < HC_ASSISTANT_CLICK_GUARD)
    return 0;
  last = now;
  return 1;
}

HcRect hc_PlaceBeside(const HcRect &assistant, long screen_width, const HcRect &size) {
  long width = size.right - size.left;
  long height = size.bottom - size.top;
  HcRect placed;
  // Equal room on both sides goes left.
  if (screen_width - assistant.right > assistant.left) {
    placed.left = assistant.right;
    placed.right = assistant.right + width;
  } else {
    placed.right = assistant.left;
    placed.left = assistant.left - width;
  }
  placed.top = assistant.top;
  placed.bottom = assistant.top + height;
  return placed;
}
