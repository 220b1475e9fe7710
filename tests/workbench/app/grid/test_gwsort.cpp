// The grid window's header-click sort (key kinds, the shared direction and
// the first-two-rows rule, the row limit, refused columns, hidden columns
// travelling with their rows, read-only grids) and its clipboard text.
#include "gwsort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A grid of one key column (1) and a hidden companion column (2).
void gws_fill(GxGridCore &g, const std::vector<std::string> &keys) {
  g.SetRowCount(static_cast<GXROWCOL>(keys.size()));
  g.SetColCount(2);
  g.SetValueRange(GxRange::Cell(0, 1), "Key");
  g.SetValueRange(GxRange::Cell(0, 2), "Id");
  for (size_t i = 0; i < keys.size(); ++i) {
    g.SetValueRange(GxRange::Cell(static_cast<GXROWCOL>(i + 1), 1), keys[i]);
    g.SetValueRange(GxRange::Cell(static_cast<GXROWCOL>(i + 1), 2), "id" + keys[i]);
  }
  g.HideCols(2, 2);
}

std::vector<std::string> gws_column(const GxGridCore &g, GXROWCOL col) {
  std::vector<std::string> out;
  for (GXROWCOL r = 1; r <= g.GetRowCount(); ++r)
    out.push_back(g.GetValueRowCol(r, col));
  return out;
}

TEST(GwSort, KeyKinds) {
  const struct {
    std::vector<std::string> keys;
    GwKeyKind kind;
  } cases[] = {
      {{"1", "22", ""}, GW_KEY_INTEGER},
      {{"-1", "10", "2"}, GW_KEY_REAL}, // the minus rules integers out
      {{"1.5", "2"}, GW_KEY_REAL},
      {{"10", "9", "abc"}, GW_KEY_TEXT},
      {{"1e5"}, GW_KEY_TEXT},
      {{" 1"}, GW_KEY_TEXT},
  };
  for (const auto &c : cases) {
    std::vector<std::vector<std::string>> rows;
    for (const auto &k : c.keys)
      rows.push_back({k});
    EXPECT_EQ(gw_key_kind(rows, 0), c.kind) << c.keys[0];
  }
}

// Each case starts from the start-up state; the first click's direction
// comes from the inverted flag (descending) unless the first two rows say
// otherwise.
TEST(GwSort, OrdersFromStartUp) {
  const struct {
    std::vector<std::string> keys;
    std::vector<std::string> sorted;
    bool ascending;
  } cases[] = {
      // Real keys: row 1 (-1) is not above row 2 (10): descending stands.
      {{"-1", "10", "2"}, {"10", "2", "-1"}, false},
      // Row 1 above row 2: ascending.
      {{"10", "-1", "2"}, {"-1", "2", "10"}, true},
      // Text keys: "10" < "9" byte-wise: descending.
      {{"10", "9", "abc"}, {"abc", "9", "10"}, false},
      {{"9", "10", "abc"}, {"abc", "9", "10"}, false}, // text keys never turn it ascending
      {{"3", "1", "2"}, {"1", "2", "3"}, true},
      {{"B", "a", "\xe9"}, {"\xe9", "a", "B"}, false}, // case-sensitive, unsigned bytes
  };
  for (const auto &c : cases) {
    gw_sort_state_reset();
    GxGridCore g;
    gws_fill(g, c.keys);
    EXPECT_EQ(gw_sort_grid(g, 1, 300), GW_SORT_DONE);
    EXPECT_EQ(gws_column(g, 1), c.sorted) << c.keys[0];
    EXPECT_EQ(gw_sort_state().ascending, c.ascending) << c.keys[0];
    for (GXROWCOL r = 1; r <= g.GetRowCount(); ++r) // hidden column travelled
      EXPECT_EQ(g.GetValueRowCol(r, 2), "id" + g.GetValueRowCol(r, 1));
    EXPECT_EQ(g.GetValueRowCol(0, 1), "Key");
  }
}

TEST(GwSort, FirstClickDescendsSecondAscends) {
  gw_sort_state_reset();
  GxGridCore g;
  gws_fill(g, {"1", "2", "3"});
  EXPECT_EQ(gw_sort_grid(g, 1, 300), GW_SORT_DONE);
  EXPECT_EQ(gws_column(g, 1), (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(gw_sort_state().kind, GW_KEY_INTEGER);
  EXPECT_EQ(gw_sort_state().column, 1u);
  EXPECT_EQ(gw_sort_grid(g, 1, 300), GW_SORT_DONE);
  EXPECT_EQ(gws_column(g, 1), (std::vector<std::string>{"1", "2", "3"}));
  // The flag is shared: the next sort in another grid starts from it.
  GxGridCore other;
  gws_fill(other, {"5", "6", "4"});
  EXPECT_EQ(gw_sort_grid(other, 1, 300), GW_SORT_DONE);
  EXPECT_EQ(gws_column(other, 1), (std::vector<std::string>{"6", "5", "4"}));
  // Text keys: the second click sorts them ascending as 10, 9, abc.
  gw_sort_state_reset();
  GxGridCore text;
  gws_fill(text, {"9", "abc", "10"});
  EXPECT_EQ(gw_sort_grid(text, 1, 300), GW_SORT_DONE);
  EXPECT_EQ(gws_column(text, 1), (std::vector<std::string>{"abc", "9", "10"}));
  EXPECT_EQ(gw_sort_grid(text, 1, 300), GW_SORT_DONE);
  EXPECT_EQ(gws_column(text, 1), (std::vector<std::string>{"10", "9", "abc"}));
  EXPECT_EQ(gw_sort_state().kind, GW_KEY_TEXT);
}

TEST(GwSort, LimitAndRefusals) {
  gw_sort_state_reset();
  std::vector<std::string> keys;
  for (int i = 0; i < 301; ++i)
    keys.push_back(std::to_string((i * 37) % 301));
  GxGridCore big;
  gws_fill(big, keys);
  EXPECT_EQ(gw_sort_grid(big, 1, 300), GW_SORT_TOO_MANY);
  EXPECT_EQ(gws_column(big, 1), keys); // unchanged
  EXPECT_EQ(gw_too_many_rows_text("The sort cannot be done because there are more than %1 rows.", 300),
            "The sort cannot be done because there are more than 300 rows.");
  keys.pop_back();
  GxGridCore limit;
  gws_fill(limit, keys);
  EXPECT_EQ(gw_sort_grid(limit, 1, 300), GW_SORT_DONE);
  EXPECT_EQ(limit.GetValueRowCol(1, 1), "300"); // descending from start-up ("0", "37": ascending pair)
  EXPECT_EQ(limit.GetValueRowCol(300, 1), "0");
  // Column 0 and a column beyond the last never sort.
  GxGridCore g;
  gws_fill(g, {"2", "1"});
  EXPECT_EQ(gw_sort_grid(g, 0, 300), GW_SORT_REFUSED);
  EXPECT_EQ(gw_sort_grid(g, 3, 300), GW_SORT_REFUSED);
  EXPECT_EQ(gws_column(g, 1), (std::vector<std::string>{"2", "1"}));
  // 0 and 1 rows: nothing to do, done.
  GxGridCore one;
  gws_fill(one, {"x"});
  EXPECT_EQ(gw_sort_grid(one, 1, 300), GW_SORT_DONE);
  GxGridCore none;
  gws_fill(none, {});
  EXPECT_EQ(gw_sort_grid(none, 1, 300), GW_SORT_DONE);
  // A read-only grid sorts and stays read-only; the lock is off after.
  GxGridCore ro;
  gws_fill(ro, {"1", "3", "2"});
  ro.SetReadOnly(true);
  EXPECT_EQ(gw_sort_grid(ro, 1, 300), GW_SORT_DONE);
  EXPECT_TRUE(ro.IsReadOnly());
  EXPECT_FALSE(ro.IsLockUpdate());
  EXPECT_NE(gws_column(ro, 1), (std::vector<std::string>{"1", "3", "2"}));
}

TEST(GwSort, CellFormattingNotCarriedColumnsKept) {
  gw_sort_state_reset();
  GxGridCore g;
  gws_fill(g, {"1", "2"});
  GxStyle s;
  g.SetStyleRange(GxRange::Cols(1, 1), s.Free().SetWeight(700));
  g.SetStyleRange(GxRange::Cell(1, 1), s.Free().SetValue("1").SetInterior(gx_rgb(255, 0, 0)));
  gw_sort_grid(g, 1, 300);
  EXPECT_EQ(g.ComposeStyleRowCol(1, 1).GetInterior(), gx_rgb(255, 255, 255));
  EXPECT_EQ(g.ComposeStyleRowCol(2, 1).GetInterior(), gx_rgb(255, 255, 255));
  EXPECT_EQ(g.ComposeStyleRowCol(1, 1).GetWeight(), 700);
}

TEST(GwCopy, Texts) {
  GxGridCore g;
  g.SetRowCount(3);
  g.SetColCount(3);
  const char *vals[4][4] = {{"", "A", "B", "C"}, {"1", "a", "b", "c"}, {"2", "d", "e", "f"}, {"3", "g", "h", "i"}};
  for (GXROWCOL r = 0; r <= 3; ++r)
    for (GXROWCOL c = 0; c <= 3; ++c)
      g.SetValueRange(GxRange::Cell(r, c), vals[r][c]);
  const struct {
    std::vector<GxRange> ranges;
    bool hide2;
    std::string text;
  } cases[] = {
      {{GxRange::Cells(1, 1, 1, 2)}, false, std::string("a\tb\t\n") + '\0'},
      {{GxRange::Cells(0, 1, 1, 3)}, false, std::string("A\tB\tC\t\na\tb\tc\t\n") + '\0'}, // headers taken
      {{GxRange::Rows(2, 2)}, true, std::string("2\td\tf\t\n") + '\0'},                   // hidden left out
      {{GxRange::Cell(1, 1), GxRange::Cell(3, 3)}, false, std::string("a\t\ni\t\n") + '\0'},
      {{}, false, std::string(1, '\0')},
  };
  for (const auto &c : cases) {
    g.HideCols(2, 2, c.hide2);
    GxRangeList l;
    for (const auto &r : c.ranges)
      l.Add(r);
    size_t size = 0;
    EXPECT_EQ(gw_copy_text(g, l, &size), c.text);
    EXPECT_GE(size, c.text.size());
  }
  GxRangeList two;
  two.Add(GxRange::Cells(1, 1, 1, 2));
  size_t size = 0;
  gw_copy_text(g, two, &size);
  EXPECT_EQ(size, 2u + 2u + 4u + 1u); // two cells of 1 + 1, a byte per row 0..3, the end
}

} // namespace
