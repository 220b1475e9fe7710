// Unit tests of the matrix grid's plain logic over fixed metrics (every
// character 7 pixels wide, ascent 10, descent 3): sizes and automatic
// widths, band layout and scroll bars, scroll limits and clamps, preferred
// geometry, spans, the grid-type border table and the per-cell tables.
#include "xbaelogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int fixed_width(const void *, const char *, int length) { return 7 * length; }

XbaeMeasure metrics() {
  XbaeMeasure m;
  m.ascent = 10;
  m.descent = 3;
  m.text_width = fixed_width;
  return m;
}

// Margins 5, shadow 2, highlight 2: a cell adds 2 x (5 + 4) = 18 pixels.
constexpr int kPad = 18;

struct Sized {
  std::vector<int> cols, rows;
  XbaeSizes s;
};

Sized size(XbaeSizeInput in) {
  Sized out;
  out.cols.resize(in.columns + 1);
  out.rows.resize(in.rows + 1);
  XbaeComputeSizes(in, metrics(), out.cols.data(), out.rows.data(), &out.s);
  return out;
}

TEST(XbaeSizes, RowsLabelsAndCharacterWidths) {
  const char *row_labels[] = {"1", "200"};
  const char *column_labels[] = {"Name", "Two\nlines"};
  uint16_t widths[] = {4, 2};
  XbaeSizeInput in;
  in.rows = 2;
  in.columns = 2;
  in.row_labels = row_labels;
  in.column_labels = column_labels;
  in.widths = widths;
  const Sized z = size(in);
  EXPECT_EQ(z.s.text_height, 13);
  EXPECT_EQ(z.s.row_height, 13 + 2 * (5 + 4));
  EXPECT_EQ(z.s.row_label_width, 21 + kPad);
  // Column 0: 4 chars (28) vs "Name" (28); column 1: 2 chars raised to "lines" (35).
  EXPECT_EQ(z.cols, (std::vector<int>{39, 39 + 28 + kPad, 39 + 28 + kPad + 35 + kPad}));
  EXPECT_EQ(z.s.column_label_height, 26);
  EXPECT_EQ(z.rows, (std::vector<int>{26, 26 + 31, 26 + 62}));
  EXPECT_EQ(z.s.total_width, z.cols[2]);
  EXPECT_EQ(z.s.total_height, z.rows[2]);
  EXPECT_EQ(widths[1], 2); // character widths are not written back
}

TEST(XbaeSizes, AutomaticWidthsStartEmptyAndGrowToTheWidestText) {
  const char *empty_labels[] = {"", ""};
  uint16_t widths[] = {0, 0};
  XbaeSizeInput in;
  in.rows = 1;
  in.columns = 2;
  in.column_labels = empty_labels;
  in.widths = widths;
  in.automatic = true;
  Sized z = size(in);
  EXPECT_EQ(z.cols, (std::vector<int>{0, kPad, 2 * kPad}));
  // A drawn text of 5 characters raised column 1's stored width.
  widths[1] = 35;
  z = size(in);
  EXPECT_EQ(z.cols, (std::vector<int>{0, kPad, 2 * kPad + 35}));
  // A wider label raises the stored width itself.
  const char *labels[] = {"abcdef", ""};
  in.column_labels = labels;
  z = size(in);
  EXPECT_EQ(widths[0], 42);
  EXPECT_EQ(z.cols[1], 42 + kPad);
}

TEST(XbaeSizes, WidthsBeyondTheSampleAndFixedCountsBeyondTheColumns) {
  EXPECT_EQ(XbaeCharsWidth(metrics(), 113), 7 * 113);
  EXPECT_EQ(XbaeCharsWidth(metrics(), 300), 7 * 300);
  EXPECT_EQ(XbaeCharsWidth(metrics(), 0), 0);
  uint16_t widths[] = {300, 1};
  XbaeSizeInput in;
  in.rows = 3;
  in.columns = 2;
  in.widths = widths;
  in.fixed_columns = 2;
  in.trailing_fixed_columns = 5;
  in.fixed_rows = -1;
  in.trailing_fixed_rows = 9;
  const Sized z = size(in);
  EXPECT_EQ(z.cols[1], 2100 + kPad);
  EXPECT_EQ(z.s.fixed_columns_width, z.s.total_width);
  EXPECT_EQ(z.s.trailing_columns_width, 0);
  EXPECT_EQ(z.s.fixed_rows_height, 0);
  EXPECT_EQ(z.s.trailing_rows_height, z.s.total_height);
  int lead = 3, trail = 4;
  XbaeClampFixed(5, &lead, &trail);
  EXPECT_EQ(lead, 3);
  EXPECT_EQ(trail, 2);
}

XbaeSizes canvas(int rlw, int clh, int total_w, int total_h, int fixed_w = 0, int trailing_w = 0) {
  XbaeSizes s;
  s.row_label_width = rlw;
  s.column_label_height = clh;
  s.total_width = total_w;
  s.total_height = total_h;
  s.fixed_columns_width = fixed_w;
  s.trailing_columns_width = trailing_w;
  return s;
}

XbaeLayoutInput frame(int width, int height, XbaeSizes s) {
  XbaeLayoutInput in;
  in.width = width;
  in.height = height;
  in.v_bar_width = 16;
  in.h_bar_height = 16;
  in.sizes = s;
  return in;
}

TEST(XbaeLayout, FittingColumnsShowNoHorizontalBar) {
  // 300 x 200 canvas in a 400 x 150 window: rows do not fit, columns do.
  XbaeLayout l = XbaeComputeLayout(frame(400, 150, canvas(40, 20, 300, 200)));
  EXPECT_EQ(l.h_bar_height, 0);
  EXPECT_EQ(l.v_bar_width, 16);
  EXPECT_EQ(l.v_extent, 16 + 12);
  EXPECT_EQ(l.frame_width, 400 - 28 - 40); // the frame surrounds the cells only
  EXPECT_EQ(l.visible_width, 400 - 28 - 40 - 4);
  EXPECT_EQ(l.cell_x, 42);
  EXPECT_EQ(l.cell_y, 22);
  EXPECT_EQ(l.visible_height, 150 - 20 - 4);
  EXPECT_EQ(l.vsb_x, l.frame_x + l.frame_width + 6);
  EXPECT_EQ(l.vsb_y, l.cell_y);
  EXPECT_EQ(l.vsb_height, l.visible_height);
  // Everything fits: no bar at all.
  l = XbaeComputeLayout(frame(400, 400, canvas(40, 20, 300, 200)));
  EXPECT_EQ(l.h_bar_height + l.v_bar_width, 0);
  // Policy 0 shows the bar anyway; a bar that is not managed never shows.
  XbaeLayoutInput in = frame(400, 400, canvas(40, 20, 300, 200));
  in.h_policy = 0;
  in.v_managed = false;
  in.v_policy = 0;
  l = XbaeComputeLayout(in);
  EXPECT_EQ(l.h_bar_height, 16);
  EXPECT_EQ(l.v_bar_width, 0);
  EXPECT_EQ(l.hsb_y, l.frame_y + l.frame_height + 6);
}

TEST(XbaeLayout, OneBarCanMakeTheOtherNeeded) {
  // Width fits only without the vertical bar, which the height needs.
  const XbaeLayout l = XbaeComputeLayout(frame(304, 150, canvas(0, 0, 290, 200)));
  EXPECT_EQ(l.v_bar_width, 16);
  EXPECT_EQ(l.h_bar_height, 16);
}

TEST(XbaeLayout, NarrowFrameGivesTheFixedBandsAllAndTheScrollingBandNothing) {
  // Row labels 30, one fixed column of 50, frame 70 wide: 36 visible.
  XbaeLayoutInput in = frame(70, 400, canvas(30, 0, 30 + 50 + 200, 100, 50, 0));
  in.h_managed = false;
  XbaeLayout l = XbaeComputeLayout(in);
  EXPECT_EQ(l.visible_width, 36);
  EXPECT_EQ(l.band_width[1], 36);
  EXPECT_EQ(l.band_width[2], 0);
  EXPECT_EQ(l.band_width[3], 0);
  int bands[3];
  XbaeSplitBands(30, 40, 20, bands);
  EXPECT_EQ(bands[0], 20);
  EXPECT_EQ(bands[1], 0);
  EXPECT_EQ(bands[2], 10);
  XbaeSplitBands(-5, 0, 0, bands); // nothing to share
  EXPECT_EQ(bands[0] + bands[2], 0);
}

TEST(XbaeLayout, BarsAtTheTopAndLeft) {
  XbaeLayoutInput in = frame(200, 200, canvas(0, 0, 500, 500));
  in.placement = 0;
  const XbaeLayout l = XbaeComputeLayout(in);
  EXPECT_EQ(l.cell_x, 28 + 2);
  EXPECT_EQ(l.cell_y, 28 + 2);
  EXPECT_EQ(l.origin_x, 28);
  EXPECT_EQ(l.origin_y, 28);
  EXPECT_EQ(l.vsb_x, l.frame_x - 6 - 16);
  EXPECT_EQ(l.hsb_y, l.frame_y - 6 - 16);
}

TEST(XbaeScroll, LimitsAndClamps) {
  XbaeSizes s = canvas(40, 20, 40 + 1000, 20 + 500, 100, 50);
  XbaeLayout l = XbaeComputeLayout(frame(400, 300, s));
  const XbaeScrollLimits m = XbaeComputeScrollLimits(s, l);
  EXPECT_EQ(m.min_x, 140);
  EXPECT_EQ(m.range_width, 1040 - 50 - 140);
  const int band = l.band_width[2];
  // Past the end: the last column's right edge meets the band's right edge.
  EXPECT_EQ(XbaeClampScroll(5000, band, m.min_x, m.range_width) + band, 1040 - 50);
  EXPECT_EQ(XbaeClampScroll(0, band, m.min_x, m.range_width), m.min_x);
  EXPECT_EQ(XbaeClampScroll(300, band, m.min_x, m.range_width), 300);
  // A band narrower than its one wide column keeps the smallest view x; a
  // band wider than the whole range does too.
  EXPECT_EQ(XbaeClampScroll(140, 100, 140, 600), 140);
  EXPECT_EQ(XbaeClampScroll(200, 700, 140, 600), 140);
  EXPECT_EQ(XbaeBandView(0, 40, 1040, 50, 333), 0);
  EXPECT_EQ(XbaeBandView(1, 40, 1040, 50, 333), 40);
  EXPECT_EQ(XbaeBandView(2, 40, 1040, 50, 333), 333);
  EXPECT_EQ(XbaeBandView(3, 40, 1040, 50, 333), 990);
  const int sizes[4] = {40, 100, 200, 50};
  EXPECT_EQ(XbaeBandOrigin(0, 2, 40, sizes), 0);
  EXPECT_EQ(XbaeBandOrigin(1, 2, 40, sizes), 42);
  EXPECT_EQ(XbaeBandOrigin(3, 2, 40, sizes), 342);
}

TEST(XbaeGeometry, PreferredSizesAndSpans) {
  const int none[] = {0};
  EXPECT_EQ(XbaePreferredSize(none, 0, 0, 2), 100); // a 0 x 0 matrix
  const int pos[] = {10, 30, 60, 100};
  EXPECT_EQ(XbaePreferredSize(pos, 3, 0, 2), 104);
  EXPECT_EQ(XbaePreferredSize(pos, 3, 2, 2), 64);
  EXPECT_EQ(XbaePreferredSize(pos, 3, 4, 2), 100);
  EXPECT_EQ(XbaeFirstSpan(pos, 3, 0), 0);
  EXPECT_EQ(XbaeFirstSpan(pos, 3, 29), 0);
  EXPECT_EQ(XbaeFirstSpan(pos, 3, 30), 1);
  EXPECT_EQ(XbaeFirstSpan(pos, 3, 100), 3);
  EXPECT_EQ(XbaeSpanAt(pos, 3, 99), 2);
  EXPECT_EQ(XbaeSpanAt(pos, 3, 150), 3);
  EXPECT_EQ(XbaeAlignOffset(0, 50, 20), 0);
  EXPECT_EQ(XbaeAlignOffset(1, 50, 20), 15);
  EXPECT_EQ(XbaeAlignOffset(2, 50, 20), 30);
  EXPECT_EQ(XbaeAlignOffset(2, 50, 80), 0);
}

TEST(XbaeBorders, SidesAndContextsByGridType) {
  constexpr unsigned T = XBAE_SIDE_TOP, L = XBAE_SIDE_LEFT, B = XBAE_SIDE_BOTTOM, R = XBAE_SIDE_RIGHT;
  constexpr int TS = XBAE_GC_TOP_SHADOW, BS = XBAE_GC_BOTTOM_SHADOW, INV = XBAE_GC_INVERSE;
  struct Case {
    int grid, code, row, column; // of a 3 x 4 matrix
    unsigned sides;
    int top_left, bottom_right, code_out;
  };
  const Case cases[] = {
      {0, 0, 1, 1, 0, 0, 0, 0},
      {6, 1, 1, 1, 0, 0, 0, 1},
      {1, 0, 1, 1, T | L | B | R, INV, INV, 255},
      {2, 0, 1, 1, T | L | B | R, TS, BS, 0},
      {2, 1, 1, 1, T | L | B | R, BS, TS, 1},
      {2, 2, 1, 1, T | L | B | R, TS, BS, 2},
      {2, 3, 1, 1, T | L | B | R, BS, TS, 3},
      {2, 7, 1, 1, 0, 0, 0, 7}, // no shadow of its own
      // Type 3: left on the first row, right on the last row.
      {3, 0, 0, 2, T | B | L, TS, BS, 0},
      {3, 0, 1, 0, T | B, TS, BS, 0},
      {3, 0, 2, 3, T | B | R, TS, BS, 0},
      // Type 4: top on the first column, bottom on the last column.
      {4, 1, 1, 0, L | R | T, BS, TS, 1},
      {4, 1, 0, 1, L | R, BS, TS, 1},
      {4, 1, 2, 3, L | R | B, BS, TS, 1},
      // Type 5: codes exchanged.
      {5, 0, 1, 1, T | L | B | R, BS, TS, 1},
      {5, 3, 1, 1, T | L | B | R, TS, BS, 2},
  };
  for (const Case &c : cases) {
    const XbaeBorderPlan p = XbaeCellBorder(c.grid, c.code, c.row, c.column, 3, 4);
    const std::string at = "grid " + std::to_string(c.grid) + " code " + std::to_string(c.code);
    EXPECT_EQ(p.sides, c.sides) << at;
    if (p.sides) {
      EXPECT_EQ(p.top_left_gc, c.top_left) << at;
      EXPECT_EQ(p.bottom_right_gc, c.bottom_right) << at;
    }
    EXPECT_EQ(p.code, c.code_out) << at;
  }
  // Etched: exchanged after half the thickness.
  EXPECT_EQ(XbaeEtchedSwapped(2, 2, 0), 0);
  EXPECT_EQ(XbaeEtchedSwapped(2, 2, 1), 1);
  EXPECT_EQ(XbaeEtchedSwapped(3, 4, 1), 0);
  EXPECT_EQ(XbaeEtchedSwapped(3, 4, 2), 1);
  EXPECT_EQ(XbaeEtchedSwapped(0, 4, 3), 0);
}

int dropped;
void drop_text(char *&text) {
  std::free(text);
  text = nullptr;
  dropped++;
}

char *dup(const char *s) {
  char *d = static_cast<char *>(std::malloc(std::strlen(s) + 1));
  std::strcpy(d, s);
  return d;
}

TEST(XbaeTables, InsertAndDeleteRowsAndColumns) {
  bool ok = true;
  int **t = XbaeTableAlloc<int>(2, 3, 7);
  t[1][2] = 9;
  const int fill_row[] = {1, 2, 3};
  t = XbaeTableInsertRows<int>(t, 2, 3, 1, 2, 0, fill_row, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(t[0][0], 7);
  EXPECT_EQ(t[1][1], 2);
  EXPECT_EQ(t[2][2], 3);
  EXPECT_EQ(t[3][2], 9);
  t = XbaeTableDeleteColumns<int>(t, 4, 3, 0, 2, nullptr, &ok);
  EXPECT_EQ(t[3][0], 9);
  EXPECT_EQ(t[1][0], 3);
  t = XbaeTableDeleteRows<int>(t, 4, 1, 0, 4, nullptr, &ok);
  EXPECT_EQ(t, nullptr); // emptied: freed

  // Texts are owned: every deleted one is dropped, none twice.
  const char *const src0[] = {"a", "b"};
  const char *const src1[] = {"c", "d"};
  const char *const *src[] = {src0, src1};
  char ***texts = XbaeTableAlloc<char *>(2, 2, nullptr);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 2; c++)
      texts[r][c] = dup(src[r][c]);
  dropped = 0;
  texts = XbaeTableDeleteRows<char *>(texts, 2, 2, 0, 1, drop_text, &ok);
  EXPECT_EQ(dropped, 2);
  EXPECT_STREQ(texts[0][1], "d");
  texts = XbaeTableDeleteColumns<char *>(texts, 1, 2, 1, 1, drop_text, &ok);
  EXPECT_EQ(dropped, 3);
  EXPECT_STREQ(texts[0][0], "c");
  texts = XbaeTableDeleteRows<char *>(texts, 1, 1, 0, 1, drop_text, &ok);
  EXPECT_EQ(dropped, 4);
  EXPECT_EQ(texts, nullptr);
  EXPECT_EQ(XbaeTableAlloc<int>(0, 3, 0), nullptr);
}

} // namespace
