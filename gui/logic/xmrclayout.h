// The row column's work-area geometry, free of Win32: the preferred size
// of a work area from its children's preferred sizes, the cells of its
// children (a grid of equal cells, or children wrapped by their own sizes
// into rows or columns), and the drop-down height of an option menu's
// combo box. The windowed row column (xmrowcol.cpp) queries the children,
// and moves and sizes them to their cells.
#ifndef GUI_XMRCLAYOUT_H
#define GUI_XMRCLAYOUT_H

#include <cstdint>
#include <vector>

// Values of the row column's packing (any other value wraps).
enum { XmPACK_TIGHT = 0, XmPACK_COLUMN = 1 };

struct XmWorkArea {
  int horizontal; // orientation XmHORIZONTAL
  int packing;
  int num_columns; // 0 counts as 1
  int margin_width, margin_height;
  int spacing;
  int width, height; // the row column's current size (layout only)
};

// One child as the work area sees it.
struct XmWorkChild {
  int managed;
  int counted;   // its preferred size counts (its query did not answer no)
  int pref_width, pref_height;
};

struct XmWorkSize {
  int width, height;
};

// The preferred size of a work area over its children (all of them, managed
// or not, count in n).
XmWorkSize XmWorkAreaPreferred(const XmWorkArea &area, const std::vector<XmWorkChild> &children);

// A child's cell; positions and sizes are 16-bit unsigned values.
struct XmWorkCell {
  int placed; // managed children only
  uint16_t x, y, width, height;
};

// The cells of the children, one per child in child order (unplaced for
// unmanaged children). Sizes are already cut to the row column's extent.
std::vector<XmWorkCell> XmWorkAreaLayout(const XmWorkArea &area, const std::vector<XmWorkChild> &children);

// Height of an option menu's combo box with its drop-down list: the field's
// height and min(entries + 1, 6) lines.
int XmOptionDropDownHeight(int height, int entries, int line_height);

#endif
