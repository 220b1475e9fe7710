// Unit tests of the row column's work-area geometry: preferred sizes of
// the four orientation and packing cases, column cells with the last
// group stretched, wrapping rows and columns, numColumns 0, and the option
// menu's drop-down height.
#include "xmrclayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<XmWorkChild> same_children(int n, int width, int height) {
  return std::vector<XmWorkChild>(static_cast<size_t>(n), XmWorkChild{1, 1, width, height});
}

XmWorkArea area(int horizontal, int packing, int columns, int width = 0, int height = 0) {
  return XmWorkArea{horizontal, packing, columns, 3, 3, 3, width, height};
}

struct Box {
  int x, y, width, height;
};

void expect_cells(const std::vector<XmWorkCell> &cells, const std::vector<Box> &boxes) {
  ASSERT_EQ(cells.size(), boxes.size());
  for (size_t i = 0; i < cells.size(); i++) {
    EXPECT_TRUE(cells[i].placed) << i;
    EXPECT_EQ(cells[i].x, boxes[i].x) << i;
    EXPECT_EQ(cells[i].y, boxes[i].y) << i;
    EXPECT_EQ(cells[i].width, boxes[i].width) << i;
    EXPECT_EQ(cells[i].height, boxes[i].height) << i;
  }
}

TEST(XmWorkArea, PreferredSizes) {
  // Five children, 40 x 20 except one of 60 x 30; spacing and margins 3.
  std::vector<XmWorkChild> kids = same_children(5, 40, 20);
  kids[2] = {1, 1, 60, 30};
  struct Case {
    int horizontal, packing, columns;
    int width, height;
  };
  const Case cases[] = {
      {0, XmPACK_TIGHT, 1, 60 + 6, 20 * 4 + 30 + 4 * 3 + 6},     // one column of their heights
      {1, XmPACK_TIGHT, 1, 40 * 4 + 60 + 4 * 3 + 6, 30 + 6},     // one row of their widths
      {0, XmPACK_COLUMN, 2, 60 * 2 + 3 + 6, 30 * 2 + 3 + 6},     // per = 2
      {1, XmPACK_COLUMN, 2, 60 * 2 + 3 + 6, 30 * 2 + 3 + 6},     //
      {0, XmPACK_COLUMN, 0, 60 + 6, 30 * 5 + 4 * 3 + 6},         // 0 columns count as 1
      {1, XmPACK_COLUMN, 5, 60 * 1 + 6, 30 * 5 + 4 * 3 + 6},     // per = 1
  };
  for (const Case &c : cases) {
    XmWorkSize s = XmWorkAreaPreferred(area(c.horizontal, c.packing, c.columns), kids);
    EXPECT_EQ(s.width, c.width) << c.horizontal << "/" << c.packing << "/" << c.columns;
    EXPECT_EQ(s.height, c.height) << c.horizontal << "/" << c.packing << "/" << c.columns;
  }
  // Unmanaged children and children whose query says no do not count in
  // the sizes, but every child counts in n.
  kids[2].managed = 0;
  kids[0].counted = 0;
  XmWorkSize s = XmWorkAreaPreferred(area(0, XmPACK_TIGHT, 1), kids);
  EXPECT_EQ(s.width, 40 + 6);
  EXPECT_EQ(s.height, 20 * 3 + 4 * 3 + 6);
}

TEST(XmWorkArea, VerticalColumnsOfTwoMakeThreeColumnsAndStretchTheLast) {
  // numColumns 2 and five children: per = 2, so the groups 0-1, 2-3 and 4
  // form three columns; the cells from index 2 on take the width left.
  XmWorkArea a = area(0, XmPACK_COLUMN, 2, 300, 200);
  std::vector<XmWorkChild> kids = same_children(5, 50, 20);
  expect_cells(XmWorkAreaLayout(a, kids), {{3, 3, 50, 20},
                                           {3, 26, 50, 20},
                                           {56, 3, 300 - 3 - 56, 20},
                                           {56, 26, 300 - 3 - 56, 20},
                                           {109, 3, 300 - 3 - 109, 20}});
}

TEST(XmWorkArea, HorizontalColumnsStretchTheLastRowsDown) {
  XmWorkArea a = area(1, XmPACK_COLUMN, 2, 300, 100);
  std::vector<XmWorkChild> kids = same_children(4, 50, 20);
  // per = 2: two rows of two; the cells from index 2 on take the height left.
  expect_cells(XmWorkAreaLayout(a, kids),
               {{3, 3, 50, 20}, {56, 3, 50, 20}, {3, 26, 50, 100 - 3 - 26}, {56, 26, 50, 100 - 3 - 26}});
}

TEST(XmWorkArea, UnmanagedChildrenHaveNoCellButKeepTheirIndex) {
  XmWorkArea a = area(0, XmPACK_COLUMN, 1, 100, 200);
  std::vector<XmWorkChild> kids = same_children(3, 50, 20);
  kids[1].managed = 0;
  std::vector<XmWorkCell> cells = XmWorkAreaLayout(a, kids);
  EXPECT_FALSE(cells[1].placed);
  EXPECT_EQ(cells[0].y, 3);
  EXPECT_EQ(cells[2].y, 26);
  EXPECT_EQ(cells[2].width, 94); // the only group is the last: stretched
}

TEST(XmWorkArea, WrappingRows) {
  // 100 wide: 3 + 40 = 43, 46 + 40 = 86 fit; the third wraps.
  XmWorkArea a = area(1, XmPACK_TIGHT, 1, 100, 80);
  std::vector<XmWorkChild> kids = same_children(5, 40, 20);
  kids[1].pref_height = 25;
  expect_cells(XmWorkAreaLayout(a, kids), {{3, 3, 40, 25},
                                           {46, 3, 40, 25},
                                           {3, 31, 40, 20},
                                           {46, 31, 40, 20},
                                           {3, 54, 40, 80 - 3 - 54}});
}

TEST(XmWorkArea, WrappingColumns) {
  XmWorkArea a = area(0, XmPACK_TIGHT, 1, 90, 50);
  std::vector<XmWorkChild> kids = same_children(3, 30, 20);
  kids[0].pref_width = 35;
  // 3 + 20 = 23, 26 + 20 = 46 fit in 50; the third starts a new column.
  expect_cells(XmWorkAreaLayout(a, kids), {{3, 3, 35, 20}, {3, 26, 35, 20}, {41, 3, 90 - 3 - 41, 20}});
}

TEST(XmWorkArea, ZeroColumnsAndTinyAreas) {
  // numColumns 0 counts as 1 (no division by zero).
  XmWorkArea a = area(0, XmPACK_COLUMN, 0, 60, 60);
  std::vector<XmWorkChild> kids = same_children(2, 80, 20);
  std::vector<XmWorkCell> cells = XmWorkAreaLayout(a, kids);
  EXPECT_EQ(cells[1].y, 26);
  EXPECT_EQ(cells[1].width, 60 - 3 - 3); // cut to the area
  // Nothing becomes negative (and wraps around) in an area smaller than
  // its margins.
  a = area(1, XmPACK_TIGHT, 1, 2, 2);
  for (const XmWorkCell &c : XmWorkAreaLayout(a, kids)) {
    EXPECT_TRUE(c.placed);
    EXPECT_EQ(c.height, 0);
  }
  EXPECT_TRUE(XmWorkAreaLayout(a, {}).empty());
}

TEST(XmOptionMenu, DropDownHeight) {
  EXPECT_EQ(XmOptionDropDownHeight(24, 3, 13), 24 + 4 * 13);
  EXPECT_EQ(XmOptionDropDownHeight(24, 10, 13), 24 + 6 * 13);
  EXPECT_EQ(XmOptionDropDownHeight(24, 5, 13), 24 + 6 * 13);
  EXPECT_EQ(XmOptionDropDownHeight(24, 0, 13), 24 + 13);
}

} // namespace
