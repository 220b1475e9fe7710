// Unit tests of the scrolled window's geometry: the cells of the four bar
// placements with margins, bars shown by policy 0 or only when the work
// window does not fit, unmanaged bars, and the scroll value held inside the
// extent difference.
#include "xmswlayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void expect_cell(const XmSWCell &c, int x, int y, int width, int height, const char *what) {
  EXPECT_EQ(c.x, x) << what;
  EXPECT_EQ(c.y, y) << what;
  EXPECT_EQ(c.width, width) << what;
  EXPECT_EQ(c.height, height) << what;
}

// A 300 x 200 window, spacing 8, margins 2 (width) and 3 (height), bars 16
// thick, a work window larger than the window.
XmSWLayoutInput input(int placement, int policy = 0) {
  return XmSWLayoutInput{300, 200, 8, 2, 3, placement, policy, 500, 400, 16, 16};
}

TEST(XmScrolledWindowLayout, FourPlacements) {
  // Viewport: 300 - 2*(8+2) - 24 = 256 wide, 200 - 2*(3+8) - 24 = 154 high.
  struct Row {
    int placement;
    XmSWCell viewport, vertical, horizontal;
  };
  const Row rows[] = {
      {XmBOTTOM_RIGHT, {10, 11, 256, 154}, {274, 11, 16, 154}, {10, 173, 256, 16}},
      {XmTOP_LEFT, {34, 35, 256, 154}, {10, 35, 16, 154}, {34, 11, 256, 16}},
      {XmBOTTOM_LEFT, {34, 11, 256, 154}, {10, 11, 16, 154}, {34, 173, 256, 16}},
      {XmTOP_RIGHT, {10, 35, 256, 154}, {274, 35, 16, 154}, {10, 11, 256, 16}},
  };
  for (const Row &r : rows) {
    const XmSWLayout l = XmScrolledWindowLayout(input(r.placement));
    const std::string at = "placement " + std::to_string(r.placement);
    expect_cell(l.viewport, r.viewport.x, r.viewport.y, r.viewport.width, r.viewport.height, at.c_str());
    expect_cell(l.vertical, r.vertical.x, r.vertical.y, r.vertical.width, r.vertical.height, at.c_str());
    expect_cell(l.horizontal, r.horizontal.x, r.horizontal.y, r.horizontal.width, r.horizontal.height, at.c_str());
  }
}

TEST(XmScrolledWindowLayout, BarsOnlyWhenNeeded) {
  // Policy 1: a work window that fits both ways shows no bar.
  XmSWLayoutInput in = input(XmBOTTOM_RIGHT, 1);
  in.work_width = 200;
  in.work_height = 100;
  XmSWLayout l = XmScrolledWindowLayout(in);
  expect_cell(l.viewport, 10, 11, 280, 178, "fits");
  expect_cell(l.vertical, 0, 0, 0, 0, "no vertical");
  expect_cell(l.horizontal, 0, 0, 0, 0, "no horizontal");
  // Taller than the window: the vertical bar only.
  in.work_height = 260;
  l = XmScrolledWindowLayout(in);
  EXPECT_EQ(l.vertical.width, 16);
  EXPECT_EQ(l.horizontal.height, 0);
  EXPECT_EQ(l.viewport.width, 256);
  // An unmanaged bar (no width) never shows, whatever the policy.
  in = input(XmBOTTOM_RIGHT, 0);
  in.vbar_width = 0;
  l = XmScrolledWindowLayout(in);
  EXPECT_EQ(l.vertical.width, 0);
  EXPECT_EQ(l.viewport.width, 280);
}

TEST(XmScrolledWindowLayout, ScrollValueHeldInsideTheDifference) {
  EXPECT_EQ(XmScrolledWindowScrollValue(30, 300, 100), 30);
  EXPECT_EQ(XmScrolledWindowScrollValue(-5, 300, 100), 0);
  EXPECT_EQ(XmScrolledWindowScrollValue(200, 300, 100), 199);
  EXPECT_EQ(XmScrolledWindowScrollValue(250, 300, 100), 199);
  EXPECT_EQ(XmScrolledWindowScrollValue(10, 100, 300), 0); // fits: stays at 0
}

} // namespace
