// The scrolled window's geometry, free of Win32: the cells of the viewport
// and the two scroll bars for a size, and where a moved bar leaves the work
// window inside the clip window. The windowed scrolled window (xmlist.cpp)
// queries its children and configures them to the cells.
#ifndef GUI_XMSWLAYOUT_H
#define GUI_XMSWLAYOUT_H

// Values of scrollBarPlacement.
enum { XmTOP_LEFT = 0, XmBOTTOM_LEFT = 1, XmTOP_RIGHT = 2, XmBOTTOM_RIGHT = 3 };

struct XmSWCell {
  int x, y, width, height;
};

struct XmSWLayoutInput {
  int width, height; // the scrolled window's size (or a proposed one)
  int spacing;
  int margin_width, margin_height;
  int placement;
  int display_policy;          // 0: managed bars always show
  int work_width, work_height; // the work window's preferred size, 0 without one
  int vbar_width;              // a managed vertical bar's preferred width, else 0
  int hbar_height;             // a managed horizontal bar's preferred height, else 0
};

struct XmSWLayout {
  XmSWCell viewport, vertical, horizontal; // a bar that does not show: all 0
};

// A bar shows when it is managed and either the policy is 0 or the work
// window does not fit that way; the viewport takes what the margins, the
// spacing and the shown bars leave.
XmSWLayout XmScrolledWindowLayout(const XmSWLayoutInput &in);

// The value a moved bar keeps: at least 0 and below the difference of the
// work window's and the clip window's extents (0 when the work window fits).
// The work window's coordinate on that axis becomes minus the value.
int XmScrolledWindowScrollValue(int value, int work_extent, int clip_extent);

#endif
