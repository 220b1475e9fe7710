// The grid model: sizes, hidden columns and widths, styles and their
// composition, switches, selection, ranges, tokens and pagination.
#include "gxcore.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

void gx_fill(GxGridCore &g, GXROWCOL rows, GXROWCOL cols) {
  g.SetRowCount(rows);
  g.SetColCount(cols);
  for (GXROWCOL r = 0; r <= rows; ++r)
    for (GXROWCOL c = 0; c <= cols; ++c)
      g.SetValueRange(GxRange::Cell(r, c), std::to_string(r) + ":" + std::to_string(c));
}

TEST(GxCore, CountsAndZeroRowsEmpty) {
  GxGridCore g;
  gx_fill(g, 3, 2);
  EXPECT_EQ(g.GetRowCount(), 3u);
  EXPECT_EQ(g.GetColCount(), 2u);
  EXPECT_EQ(g.GetValueRowCol(3, 2), "3:2");
  ASSERT_TRUE(g.SetRowCount(0));
  ASSERT_TRUE(g.SetRowCount(3));
  EXPECT_EQ(g.GetValueRowCol(3, 2), "");  // the rows came back empty
  EXPECT_EQ(g.GetValueRowCol(0, 2), "0:2"); // the header row stays
  EXPECT_EQ(g.GetValueRowCol(4, 1), "");  // beyond the grid: empty
  EXPECT_EQ(g.ValueRef(4, 1).data(), nullptr);
  EXPECT_FALSE(g.SetRowCount(GxGridCore::kMaxRows + 1));
  EXPECT_FALSE(g.SetValueRange(GxRange::Cell(9, 9), "x"));
}

TEST(GxCore, WidthsHiddenAndCharUnit) {
  GxGridCore g;
  gx_fill(g, 2, 4);
  EXPECT_TRUE(g.SetColWidth(1, 2, 50));
  EXPECT_TRUE(g.SetColWidths(3, {70, 90}));
  EXPECT_FALSE(g.SetColWidths(4, {1, 2}));   // beyond the last column
  EXPECT_FALSE(g.SetColWidth(1, 1, -1));
  EXPECT_TRUE(g.HideCols(2, 3));
  const int expect[] = {40, 50, 0, 0, 90};
  for (GXROWCOL c = 0; c <= 4; ++c)
    EXPECT_EQ(g.GetColWidth(c), expect[c]) << c;
  EXPECT_TRUE(g.HideCols(2, 3, false));
  EXPECT_EQ(g.GetColWidth(3), 70);
  g.SetCharWidth(8);
  EXPECT_EQ(g.WidthFromChars(10), 86);
  g.FitColumns(GxRange::Cols(1, 1), [](const GxStyle &s) { return static_cast<int>(s.GetValue().size()) * 10; });
  EXPECT_EQ(g.GetColWidth(1), 38); // "0:1" is 30, plus the margin
  // Row headers are as wide as the numbers they show; a header's own text
  // counts instead of its number.
  GxGridCore many;
  many.SetRowCount(120);
  many.SetColCount(1);
  many.FitColumns(GxRange::Table(), [](const GxStyle &s) { return static_cast<int>(s.GetValue().size()) * 10; });
  EXPECT_EQ(many.GetColWidth(0), 38); // "120"
  many.SetValueRange(GxRange::Cell(5, 0), "header five");
  many.FitColumns(GxRange::Cols(0, 0), [](const GxStyle &s) { return static_cast<int>(s.GetValue().size()) * 10; });
  EXPECT_EQ(many.GetColWidth(0), 118);
}

TEST(GxCore, StylesCompose) {
  GxGridCore g;
  gx_fill(g, 3, 3);
  GxStyle s;
  g.SetStyleRange(GxRange::Table(), s.Free().SetTextColor(gx_palette_rgb(1, 2, 3)).SetPoints(11));
  g.SetStyleRange(GxRange::Cols(2, 2), s.Free().SetFaceName("Courier New").SetHorizontalAlignment(GX_ALIGN_RIGHT));
  g.SetStyleRange(GxRange::Rows(3, 3), s.Free().SetWeight(700).SetInterior(gx_rgb(255, 0, 0)));
  g.SetStyleRange(GxRange::Cell(3, 2),
                  s.Free().SetValue("a").SetControl(GX_CONTROL_DROPDOWN).SetChoiceList("a\nb\n\nc").SetReadOnly(true)
                      .SetBorder(GX_SIDE_TOP, 2).SetBorder(GX_SIDE_RIGHT, 1));
  GxStyle c = g.ComposeStyleRowCol(3, 2);
  EXPECT_EQ(c.GetValue(), "a");
  EXPECT_EQ(c.GetTextColor(), 0x02030201u);
  EXPECT_EQ(gx_plain_rgb(c.GetTextColor()), gx_rgb(1, 2, 3));
  EXPECT_EQ(c.GetPoints(), 11);
  EXPECT_EQ(c.GetFaceName(), "Courier New");
  EXPECT_EQ(c.GetHorizontalAlignment(), GX_ALIGN_RIGHT);
  EXPECT_EQ(c.GetWeight(), 700);
  EXPECT_EQ(c.GetInterior(), gx_rgb(255, 0, 0));
  EXPECT_EQ(c.GetControl(), GX_CONTROL_DROPDOWN);
  EXPECT_EQ(c.GetChoices(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(c.GetReadOnly());
  EXPECT_EQ(c.GetBorder(GX_SIDE_TOP), 2);
  EXPECT_EQ(c.GetBorder(GX_SIDE_RIGHT), 1);
  // A cell elsewhere in the row: the row's and table's, not the cell's.
  GxStyle d = g.ComposeStyleRowCol(3, 1);
  EXPECT_EQ(d.GetFaceName(), "Arial");
  EXPECT_EQ(d.GetWeight(), 700);
  EXPECT_EQ(d.GetControl(), GX_CONTROL_EDIT);
  EXPECT_FALSE(d.GetReadOnly());
  // Applying a style to cells replaces what they held.
  g.SetStyleRange(GxRange::Cell(3, 2), s.Free().SetControl(GX_CONTROL_CHECKBOX).SetValue("1"));
  GxStyle e = g.ComposeStyleRowCol(3, 2);
  EXPECT_EQ(e.GetControl(), GX_CONTROL_CHECKBOX);
  EXPECT_EQ(e.GetValue(), "1");
  EXPECT_FALSE(e.GetReadOnly());
  EXPECT_EQ(g.GetCellStyle(3, 2).GetBorder(GX_SIDE_TOP), 0);
  // Headers read as headers.
  EXPECT_EQ(g.ComposeStyleRowCol(0, 1).GetControl(), GX_CONTROL_HEADER);
}

TEST(GxCore, SwitchesReadOnlyUndoLock) {
  GxGridCore g;
  gx_fill(g, 2, 2);
  g.SetReadOnly(true);
  EXPECT_TRUE(g.IsReadOnly());
  EXPECT_FALSE(g.SetValueRange(GxRange::Cell(1, 1), "x"));
  EXPECT_FALSE(g.SetRowCount(0));
  EXPECT_FALSE(g.SetValueByUser(1, 1, "x"));
  EXPECT_EQ(g.GetValueRowCol(1, 1), "1:1");
  g.SetReadOnly(false);
  GxStyle s;
  g.SetStyleRange(GxRange::Cell(2, 2), s.Free().SetValue("ro").SetReadOnly(true));
  EXPECT_FALSE(g.SetValueByUser(2, 2, "x")); // a read-only cell
  EXPECT_TRUE(g.SetValueByUser(1, 1, "user")); // not recorded: recording off
  EXPECT_EQ(g.UndoDepth(), 0u);
  g.SetUndoRecording(true);
  EXPECT_TRUE(g.SetValueByUser(1, 1, "second"));
  EXPECT_TRUE(g.SetValueByUser(1, 2, "third"));
  EXPECT_TRUE(g.Undo());
  EXPECT_EQ(g.GetValueRowCol(1, 2), "1:2");
  EXPECT_TRUE(g.Undo());
  EXPECT_EQ(g.GetValueRowCol(1, 1), "user");
  EXPECT_FALSE(g.Undo());
  g.SetLockUpdate(true);
  EXPECT_TRUE(g.IsLockUpdate());
}

TEST(GxCore, SelectionRangesCurrentCell) {
  GxGridCore g;
  gx_fill(g, 10, 4);
  EXPECT_TRUE(g.SelectRange(GxRange::Rows(2, 3)));
  EXPECT_TRUE(g.SelectRange(GxRange::Cells(7, 1, 6, 2))); // corners in any order
  EXPECT_TRUE(g.SelectRange(GxRange::Rows(2, 3)));        // selected once
  EXPECT_EQ(g.Selection().Count(), 2u);
  EXPECT_EQ(g.GetSelectedRows(), (std::vector<GXROWCOL>{2, 3, 6, 7}));
  EXPECT_TRUE(g.IsCellSelected(2, 4));
  EXPECT_FALSE(g.IsCellSelected(6, 3));
  // Deselecting one cell splits its range.
  EXPECT_TRUE(g.SelectRange(GxRange::Cell(6, 1), false));
  EXPECT_FALSE(g.IsCellSelected(6, 1));
  EXPECT_TRUE(g.IsCellSelected(6, 2));
  EXPECT_TRUE(g.IsCellSelected(7, 1));
  EXPECT_TRUE(g.SelectRange(GxRange::Rows(2, 3), false));
  EXPECT_EQ(g.GetSelectedRows(), (std::vector<GXROWCOL>{6, 7}));
  EXPECT_FALSE(g.SelectRange(GxRange::Cell(11, 1)));
  // First and next cell of a range, row by row.
  GxRangeList l;
  l.Add(GxRange::Cells(1, 2, 2, 3));
  GXROWCOL r = 0, c = 0;
  std::string walk;
  for (bool ok = l.FirstCell(0, 10, 4, &r, &c); ok; ok = l.NextCell(0, 10, 4, &r, &c))
    walk += std::to_string(r) + "," + std::to_string(c) + " ";
  EXPECT_EQ(walk, "1,2 1,3 2,2 2,3 ");
  EXPECT_FALSE(l.FirstCell(1, 10, 4, &r, &c));
  EXPECT_FALSE(g.GetCurrentCell(&r, &c));
  EXPECT_TRUE(g.SetCurrentCell(4, 2));
  EXPECT_TRUE(g.GetCurrentCell(&r, &c));
  EXPECT_EQ(r, 4u);
  EXPECT_EQ(c, 2u);
  EXPECT_FALSE(g.SetCurrentCell(4, 5));
  g.SetRowCount(3); // the current cell went with its row
  EXPECT_FALSE(g.GetCurrentCell(&r, &c));
}

TEST(GxCore, ReorderRows) {
  GxGridCore g;
  gx_fill(g, 3, 2);
  GxStyle s;
  g.SetStyleRange(GxRange::Cell(1, 1), s.Free().SetValue("1:1").SetWeight(700));
  g.SetStyleRange(GxRange::Rows(2, 2), s.Free().SetInterior(gx_rgb(1, 1, 1)));
  g.SetStyleRange(GxRange::Cols(2, 2), s.Free().SetWeight(600));
  g.SetCurrentCell(1, 1);
  EXPECT_FALSE(g.ReorderRows({1, 1, 2})); // not every row once
  EXPECT_FALSE(g.ReorderRows({1, 2}));
  EXPECT_FALSE(g.ReorderRows({0, 1, 2}));
  EXPECT_EQ(g.GetValueRowCol(1, 1), "1:1");
  ASSERT_TRUE(g.ReorderRows({3, 1, 2}));
  EXPECT_EQ(g.GetValueRowCol(1, 1), "3:1");
  EXPECT_EQ(g.GetValueRowCol(2, 2), "1:2");
  EXPECT_EQ(g.GetValueRowCol(1, 0), "1:0"); // row headers stay in order
  EXPECT_EQ(g.GetValueRowCol(0, 1), "0:1");
  EXPECT_EQ(g.ComposeStyleRowCol(2, 1).GetWeight(), 400); // the cell's format went
  EXPECT_EQ(g.ComposeStyleRowCol(3, 1).GetInterior(), gx_rgb(255, 255, 255)); // the row's too
  EXPECT_EQ(g.ComposeStyleRowCol(3, 2).GetWeight(), 600); // the column's stays
  EXPECT_FALSE(g.GetCurrentCell(nullptr, nullptr));
  g.SetReadOnly(true);
  EXPECT_FALSE(g.ReorderRows({1, 2, 3}));
}

// Texts of every length around the in-place limit, written through each
// way in, read back whole; cells that grew long and became short again.
TEST(GxCore, TextsOfAnyLengthKeepTheirBytes) {
  GxGridCore g;
  g.SetRowCount(3);
  g.SetColCount(40);
  for (GXROWCOL c = 0; c <= 40; ++c) {
    std::string text;
    for (GXROWCOL i = 0; i < c; ++i)
      text += static_cast<char>('a' + (c + i) % 26);
    text += c % 3 == 0 ? std::string(1, '\0') + "z" : ""; // an embedded NUL too
    ASSERT_TRUE(g.SetValueRange(GxRange::Cell(1, c), text));
    GxStyle s;
    ASSERT_TRUE(g.SetStyleRange(GxRange::Cell(2, c), s.SetValue(text).SetWeight(700)));
    std::string_view v = text;
    ASSERT_TRUE(g.SetRowValues(3, c, &v, 1));
    for (GXROWCOL r = 1; r <= 3; ++r) {
      EXPECT_EQ(g.GetValueRowCol(r, c), text) << r << "," << c;
      EXPECT_EQ(g.ValueRef(r, c).data()[text.size()], '\0') << r << "," << c;
    }
    EXPECT_EQ(g.ComposeStyleRowCol(2, c).GetValue(), text);
    EXPECT_EQ(g.ComposeStyleRowCol(2, c).GetWeight(), 700);
  }
  // Long to short to long in one cell, and a cell set from its own text.
  const char *const steps[] = {"a long text of thirty-two bytes!", "short", "", "x", "0123456789abcdef",
                               "0123456789abcdefghijklmnopqrstuvwxyz", "0123456789abcde"};
  for (const char *t : steps) {
    ASSERT_TRUE(g.SetValueRange(GxRange::Cell(1, 1), t));
    EXPECT_EQ(g.GetValueRowCol(1, 1), t);
  }
  g.SetValueRange(GxRange::Cell(1, 1), "0123456789abcdefghijklmnopqrstuvwxyz");
  for (size_t keep : {30u, 12u, 5u, 2u, 0u}) {
    const std::string_view own = g.ValueRef(1, 1).substr(1, keep);
    const std::string expect(own);
    ASSERT_TRUE(g.SetRowValues(1, 1, &own, 1));
    EXPECT_EQ(g.GetValueRowCol(1, 1), expect) << keep;
    g.SetValueRange(GxRange::Cell(1, 1), "0123456789abcdefghijklmnopqrstuvwxyz");
  }
}

// A row written at once: suffixes, values beyond the last column left
// out, cells outside the grid and a read-only grid refused.
TEST(GxCore, RowValuesWithSuffixes) {
  GxGridCore g;
  g.SetRowCount(2);
  g.SetColCount(3);
  const std::string_view values[] = {"head", "12.5", "", "a fifteen-byte!", "beyond"};
  const char suffixes[] = {0, '%', '%', '%', '%'};
  ASSERT_TRUE(g.SetRowValues(1, 0, values, 5, suffixes));
  const char *const expect[] = {"head", "12.5%", "%", "a fifteen-byte!%"};
  for (GXROWCOL c = 0; c <= 3; ++c)
    EXPECT_EQ(g.GetValueRowCol(1, c), expect[c]) << c;
  ASSERT_TRUE(g.SetRowValues(2, 2, values, 5));
  EXPECT_EQ(g.GetValueRowCol(2, 2), "head");
  EXPECT_EQ(g.GetValueRowCol(2, 3), "12.5");
  EXPECT_EQ(g.GetValueRowCol(2, 1), "");
  ASSERT_TRUE(g.SetRowValues(2, 0, values, 0)); // nothing to write
  EXPECT_FALSE(g.SetRowValues(3, 0, values, 1));
  EXPECT_FALSE(g.SetRowValues(1, 4, values, 1));
  g.SetReadOnly(true);
  EXPECT_FALSE(g.SetRowValues(1, 0, values, 1));
  EXPECT_EQ(g.GetValueRowCol(1, 0), "head");
}

// Many rows added one at a time, then columns added and removed, rows
// removed and added again, and a new order over several blocks of rows:
// every cell keeps (or loses) exactly what it should.
TEST(GxCore, GrowingAndShrinkingKeepsTheCells) {
  GxGridCore g;
  g.SetColCount(3);
  const GXROWCOL n = 300;
  auto text = [](GXROWCOL r, GXROWCOL c) { return "row " + std::to_string(r) + " column " + std::to_string(c); };
  for (GXROWCOL r = 1; r <= n; ++r) {
    ASSERT_TRUE(g.SetRowCount(r));
    for (GXROWCOL c = 0; c <= 3; ++c)
      g.SetValueRange(GxRange::Cell(r, c), c == 2 ? std::to_string(r) : text(r, c));
  }
  GxStyle bold;
  bold.SetWeight(700);
  g.SetStyleRange(GxRange::Cell(200, 1), bold);
  g.SetValueRange(GxRange::Cell(200, 1), text(200, 1));
  ASSERT_TRUE(g.SetColCount(5)); // wider: the cells stay, the new ones are empty
  EXPECT_EQ(g.GetValueRowCol(200, 1), text(200, 1));
  EXPECT_EQ(g.ComposeStyleRowCol(200, 1).GetWeight(), 700);
  EXPECT_EQ(g.GetValueRowCol(200, 5), "");
  EXPECT_EQ(g.GetValueRowCol(n, 3), text(n, 3));
  ASSERT_TRUE(g.SetColCount(2)); // narrower, then wide again: column 3 came back empty
  ASSERT_TRUE(g.SetColCount(3));
  EXPECT_EQ(g.GetValueRowCol(7, 3), "");
  EXPECT_EQ(g.GetValueRowCol(7, 1), text(7, 1));
  // Reversed: the data columns follow their rows, the row headers stay.
  std::vector<GXROWCOL> order;
  for (GXROWCOL r = n; r >= 1; --r)
    order.push_back(r);
  ASSERT_TRUE(g.ReorderRows(order));
  for (GXROWCOL r = 1; r <= n; ++r) {
    ASSERT_EQ(g.GetValueRowCol(r, 1), text(n + 1 - r, 1)) << r;
    ASSERT_EQ(g.GetValueRowCol(r, 0), text(r, 0)) << r;
  }
  EXPECT_EQ(g.ComposeStyleRowCol(n + 1 - 200, 1).GetWeight(), 400); // a new order drops cell formats
  ASSERT_TRUE(g.SetRowCount(100)); // fewer rows, then more: the new ones are empty
  ASSERT_TRUE(g.SetRowCount(n));
  EXPECT_EQ(g.GetValueRowCol(100, 2), std::to_string(n + 1 - 100));
  EXPECT_EQ(g.GetValueRowCol(101, 2), "");
  EXPECT_EQ(g.GetValueRowCol(n, 0), "");
  EXPECT_EQ(g.GetValueRowCol(0, 1), "");
}

// Cells far down a grid of short texts that get something of their own
// to free (a style, a long text typed by the user, a long text undone, a
// row header moved by a new order) give it back when the grid goes: the
// leak checker of the sanitized build sees every one.
TEST(GxCore, CellsThatOwnSomethingFreeItWithTheGrid) {
  for (int way = 0; way < 5; ++way) {
    SCOPED_TRACE(way);
    const std::string long_text = "a text longer than fifteen bytes";
    GxGridCore g;
    g.SetColCount(2);
    g.SetRowCount(200);
    for (GXROWCOL r = 1; r <= 200; ++r)
      g.SetValueRange(GxRange::Cell(r, 1), std::to_string(r));
    GxStyle s;
    switch (way) {
    case 0:
      ASSERT_TRUE(g.SetStyleRange(GxRange::Cell(150, 2), s.SetWeight(700)));
      break;
    case 1:
      ASSERT_TRUE(g.SetValueByUser(170, 2, long_text));
      break;
    case 2:
      g.SetUndoRecording(true);
      ASSERT_TRUE(g.SetValueByUser(190, 2, long_text));
      ASSERT_TRUE(g.SetValueByUser(190, 2, "x"));
      ASSERT_TRUE(g.Undo());
      break;
    case 3: {
      ASSERT_TRUE(g.SetValueRange(GxRange::Cell(1, 0), long_text));
      std::vector<GXROWCOL> order;
      for (GXROWCOL r = 200; r >= 1; --r)
        order.push_back(r);
      ASSERT_TRUE(g.ReorderRows(order));
      EXPECT_EQ(g.GetValueRowCol(1, 0), long_text); // the row header stays in its row
      break;
    }
    case 4:
      ASSERT_TRUE(g.SetValueRange(GxRange::Cells(120, 2, 199, 2), long_text));
      ASSERT_TRUE(g.SetColCount(3)); // the cells move to new blocks
      ASSERT_TRUE(g.SetRowCount(130)); // and again, fewer
      break;
    }
    EXPECT_EQ(g.GetValueRowCol(100, 1), way == 3 ? "101" : "100");
    if (way == 1 || way == 2) {
      EXPECT_EQ(g.GetValueRowCol(way == 1 ? 170 : 190, 2), long_text);
    }
    if (way == 4) {
      EXPECT_EQ(g.GetValueRowCol(125, 2), long_text);
    }
  }
}

TEST(GxCore, Tokens) {
  ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
  struct tm when = {};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 17;
  when.tm_hour = 9;
  const struct {
    const char *text;
    unsigned page;
    const char *out;
  } cases[] = {
      {"Page $p", 2, "Page 2"},
      {"$d{%x}", 1, "12/17/26"},
      {"$d", 1, "12/17/26"},
      {"$d{%Y-%m-%d %H}", 1, "2026-12-17 09"},
      {"$p of $p", 12, "12 of 12"},
      {"cost $$5", 1, "cost $5"},
      {"$d{%x", 1, "$d{%x"}, // no end: left as it is
      {"$q and $", 3, "$q and $"},
      {"$d{}", 1, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(gx_expand_tokens(c.text, c.page, when), c.out) << c.text;
}

TEST(GxCore, Pagination) {
  GxGridCore g;
  gx_fill(g, 120, 3);
  g.SetRowHeight(20);
  g.SetColWidth(1, 3, 100);
  // 20 px header row + 45 rows of 20 px on a 920 px page: 120 rows take
  // three pages (45, 45, 30).
  auto pages = g.Paginate(1000, 920);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].first_row, 1u);
  EXPECT_EQ(pages[0].last_row, 45u);
  EXPECT_EQ(pages[2].first_row, 91u);
  EXPECT_EQ(pages[2].last_row, 120u);
  EXPECT_EQ(pages[0].last_col, 3u);
  // A narrow page: column bands across (40 + 100 fits, then one a page).
  pages = g.Paginate(150, 920);
  ASSERT_EQ(pages.size(), 9u);
  EXPECT_EQ(pages[1].first_col, 2u);
  EXPECT_EQ(pages[1].first_row, 1u);
  // Hidden columns take no room; an empty grid gives one page.
  g.HideCols(2, 3);
  EXPECT_EQ(g.Paginate(150, 920).size(), 3u);
  GxGridCore empty;
  EXPECT_EQ(empty.Paginate(100, 100).size(), 1u);
  // A page lower than a row still moves on one row a page.
  GxGridCore tiny;
  gx_fill(tiny, 3, 1);
  EXPECT_EQ(tiny.Paginate(100, 5).size(), 3u);
}

} // namespace
