// The scrolled window's cells and scroll values.
#include "xmswlayout.h"

#include <algorithm>

// Pure arithmetic places the viewport and scroll bars and limits scroll values; nothing is kept
// between calls. The layout decides which bars show, reserves each one's thickness plus one
// spacing, then sets the bars against the viewport's edges. Width 200, spacing 4, margin 2 and a
// right bar of 16 give viewport x 6, width 168, and bar x 178.
XmSWLayout XmScrolledWindowLayout(const XmSWLayoutInput &in) {
  const int s = in.spacing, mw = in.margin_width, mh = in.margin_height;
  const int v = in.vbar_width > 0 && (in.display_policy == 0 || in.work_height > in.height) ? in.vbar_width : 0;
  const int h = in.hbar_height > 0 && (in.display_policy == 0 || in.work_width > in.width) ? in.hbar_height : 0;
  const int fv = v ? v + s : 0, fh = h ? h + s : 0;
  const bool left = in.placement == XmTOP_LEFT || in.placement == XmBOTTOM_LEFT;
  const bool top = in.placement == XmTOP_LEFT || in.placement == XmTOP_RIGHT;
  XmSWLayout out = {};
  XmSWCell &vp = out.viewport;
  vp.width = in.width - 2 * (s + mw) - fv;
  vp.height = in.height - 2 * (mh + s) - fh;
  vp.x = s + mw + (left ? fv : 0);
  vp.y = mh + s + (top ? fh : 0);
  if (v > 0)
    out.vertical = {left ? vp.x - s - v : vp.x + vp.width + s, vp.y, v, vp.height};
  if (h > 0)
    out.horizontal = {vp.x, top ? vp.y - h - s : vp.y + vp.height + s, vp.width, h};
  return out;
}

int XmScrolledWindowScrollValue(int value, int work_extent, int clip_extent) {
  const int d = std::max(0, work_extent - clip_extent);
  value = std::max(0, value);
  // Extents 300 and 100 give d = 200, so 250 becomes 199; with d = 0 the inner max yields 0
  // instead of -1.
  if (value >= d)
    value = std::max(0, d - 1);
  return value;
}
