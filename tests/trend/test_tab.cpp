// Table layout: options, the measured size by its formula, alignment reset
// by resizing, replaced cells, alignment in drawing, rules and colour mode.
#include "tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Characters 6 wide; a line's height is 10, or 14 for texts starting "H".
struct pad {
    std::vector<std::string> calls;
    unsigned long fg = 7;
    static pad *of(void *d) { return static_cast<pad *>(d); }
    static int extent(void *, const char *t, int len, int *w, int *h)
    {
        *w = 6 * len;
        *h = len > 0 && t[0] == 'H' ? 14 : 10;
        return 1;
    }
    static int no_extent(void *, const char *, int, int *, int *) { return 0; }
    static void text(void *d, int x, int y, int w, const char *t, int len)
    {
        of(d)->calls.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                               std::string(t, (size_t)len));
    }
    static void line(void *d, int x1, int y1, int x2, int y2)
    {
        of(d)->calls.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
                               " " + std::to_string(y2));
    }
    static unsigned long fgc(void *d, unsigned long px)
    {
        unsigned long prev = of(d)->fg;
        of(d)->fg = px;
        of(d)->calls.push_back("fg " + std::to_string(px));
        return prev;
    }
    static unsigned long bgc(void *, unsigned long px) { return px; }
    static void fill(void *d, int x, int y, int w, int h)
    {
        of(d)->calls.push_back("fill " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                               std::to_string(h));
    }
};

tab *bound(pad &p, int rows, int cols, int flags = 12)
{
    tab *t = tab_create(rows, cols, TAB_FLAGS, flags, TAB_END);
    if (t)
        tab_bind(t, pad::extent, pad::text, pad::line, pad::fgc, pad::bgc, pad::fill, &p);
    return t;
}

void set(tab *t, int r, int c, const std::string &s)
{
    ASSERT_EQ(tab_set_cell(t, r, c, s.c_str(), (int)s.size()), 1) << s;
}

} // namespace

TEST(Table, CreateOptions)
{
    struct Case {
        int rows, cols, code, value;
        bool ok;
    };
    const Case cases[] = {{1, 1, TAB_ALIGN, 3, true},  {1, 1, TAB_ALIGN, 0, false}, {1, 1, TAB_ALIGN, 4, false},
                          {2, 2, TAB_FLAGS, 15, true}, {1, 1, TAB_FLAGS, 16, false}, {1, 1, TAB_MARGIN, 0, true},
                          {1, 1, TAB_MARGIN, -1, false}, {1, 1, 11, 0, false},       {0, 1, TAB_ALIGN, 1, false},
                          {1, 0, TAB_ALIGN, 1, false}};
    for (const Case &c : cases) {
        tab *t = tab_create(c.rows, c.cols, c.code, c.value, TAB_END);
        EXPECT_EQ(t != nullptr, c.ok) << c.code << " " << c.value;
        tab_destroy(t);
    }
    tab *t = tab_create(2, 3, TAB_ALIGN, 2, TAB_MARGIN, 4, TAB_END);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->margin, 4);
    EXPECT_EQ(t->flags, 12);
    EXPECT_EQ(tab_align(t, 2, 0), 2);
    tab_destroy(t);
    // Binding needs all six operations.
    tab *u = tab_create(1, 1, TAB_END);
    pad p;
    EXPECT_EQ(tab_bind(u, pad::extent, pad::text, pad::line, pad::fgc, pad::bgc, nullptr, &p), 0);
    EXPECT_EQ(tab_bind(u, pad::extent, pad::text, pad::line, pad::fgc, pad::bgc, pad::fill, &p), 1);
    EXPECT_EQ(u->gap, 6); // the width of "m"
    tab_destroy(u);
}

TEST(Table, HeightAndWidthByTheFormula)
{
    pad p;
    for (int flags : {0, 1}) {
        for (int n : {1, 2, 5}) {
            tab *t = bound(p, n, 1, flags);
            for (int i = 0; i < n; ++i)
                set(t, i, 0, "ab");
            int w = 0, h = 0;
            ASSERT_EQ(tab_measure(t, &w, &h), 1);
            int gap = flags ? 5 : 1;
            EXPECT_EQ(h, n * 10 + (n - 1) * gap);
            EXPECT_EQ(t->height, n * 10 + (n - 1) * gap + 2 * 2);
            EXPECT_EQ(w, 12);
            tab_destroy(t);
        }
    }
    // Columns: widest cells plus a gap of "m" between them; the tallest column.
    tab *t = bound(p, 2, 3);
    set(t, 0, 0, "a");
    set(t, 1, 0, "abcd");
    set(t, 0, 1, "Hxx");
    set(t, 1, 1, "Hy");
    set(t, 0, 2, "z");
    int w = 0, h = 0;
    tab_measure(t, &w, &h);
    EXPECT_EQ(w, 24 + 18 + 6 + 2 * 6);
    EXPECT_EQ(h, 28 + 1);
    EXPECT_EQ(t->width, w + 4);
    tab_destroy(t);
}

TEST(Table, ResizeResetsAlignmentAndCells)
{
    pad p;
    tab *t = bound(p, 2, 2);
    EXPECT_EQ(tab_align(t, 1, TAB_RIGHT), 1);
    EXPECT_EQ(tab_align(t, 1, 5), 0);
    EXPECT_EQ(tab_align(t, TAB_HEADER, TAB_CENTRE), 1);
    EXPECT_EQ(tab_align(t, TAB_HEADER, 0), TAB_CENTRE);
    set(t, 1, 1, "abc");
    ASSERT_EQ(tab_set_size(t, 3, 4), 1);
    EXPECT_EQ(tab_align(t, 1, 0), TAB_LEFT);
    EXPECT_EQ(t->ncols, 4);
    EXPECT_EQ(t->cols[1].width, 0);
    EXPECT_EQ(t->cols[1].ncells, 3);
    ASSERT_EQ(tab_set_size(t, 1, 1), 1);
    EXPECT_EQ(t->ncols, 1);
    // A column past the end grows the table.
    EXPECT_EQ(tab_align(t, 3, TAB_RIGHT), 1);
    EXPECT_EQ(t->ncols, 4);
    // Bad cells.
    EXPECT_EQ(tab_set_cell(t, -1, 0, "x", 1), 0);
    EXPECT_EQ(tab_set_cell(t, 0, 0, nullptr, 1), 0);
    EXPECT_EQ(tab_set_cell(t, 0, 0, "x", -1), 0);
    EXPECT_EQ(tab_set_cell(nullptr, 0, 0, "x", 1), 0);
    EXPECT_EQ(tab_set_row_colors(t, 1, 0, 0), 0);
    // A row past the end grows the column and the row colours.
    set(t, 4, 0, "deep");
    EXPECT_EQ(t->cols[0].ncells, 5);
    EXPECT_EQ(tab_set_row_colors(t, 4, 1, 2), 1);
    tab_destroy(t);
    // The extent operation failing refuses the cell.
    tab *u = tab_create(1, 1, TAB_END);
    tab_bind(u, pad::no_extent, pad::text, pad::line, pad::fgc, pad::bgc, pad::fill, &p);
    EXPECT_EQ(tab_set_cell(u, 0, 0, "x", 1), 0);
    tab_destroy(u);
}

TEST(Table, ReplacedCellMeasuresAsIfSetFirst)
{
    pad p;
    tab *a = bound(p, 2, 1), *b = bound(p, 2, 1);
    set(a, 0, 0, "a very long text");
    set(a, 1, 0, "x");
    set(a, 0, 0, "Hi");
    set(b, 0, 0, "Hi");
    set(b, 1, 0, "x");
    int wa, ha, wb, hb;
    tab_measure(a, &wa, &ha);
    tab_measure(b, &wb, &hb);
    EXPECT_EQ(wa, wb);
    EXPECT_EQ(ha, hb);
    EXPECT_EQ(ha, 14 + 10 + 1);
    tab_destroy(a);
    tab_destroy(b);
}

TEST(Table, DrawingPlacesAlignedTextsAndRules)
{
    pad p;
    tab *t = bound(p, 2, 3, TAB_ROW_RULES | TAB_COL_RULES);
    tab_align(t, 0, TAB_RIGHT);
    tab_align(t, 1, TAB_CENTRE);
    set(t, 0, 0, "a");
    set(t, 1, 0, "abcd");
    set(t, 0, 1, "xy");
    set(t, 1, 1, "wxyz");
    set(t, 0, 2, "q");
    tab_measure(t, nullptr, nullptr);
    ASSERT_EQ(tab_draw(t, 0, 100, 50), 1);
    // Column 0 is 24 wide at x 102: "a" right-aligned ends at its right edge.
    // Column 1 starts at 102 + 24 + 6 = 132; "xy" centred in 24.
    // Rows at y 52 and 52 + 10 + 5.
    const std::vector<std::string> want = {
        "text 120 52 6 a",   "text 102 67 24 abcd", "line 129 52 129 76", "text 138 52 12 xy",
        "text 132 67 24 wxyz", "line 159 52 159 76", "text 162 52 6 q",    "line 102 64 167 64"};
    EXPECT_EQ(p.calls, want);
    tab_destroy(t);
}

TEST(Table, ColourModePaintsRowBandsAndRestoresTheForeground)
{
    pad p;
    tab *t = bound(p, 2, 1, 0);
    set(t, 0, 0, "ab");
    set(t, 1, 0, "cd");
    tab_set_row_colors(t, 0, 11, 21);
    tab_set_row_colors(t, 1, 12, 22);
    tab_measure(t, nullptr, nullptr);
    p.fg = 7;
    ASSERT_EQ(tab_draw(t, 1, 0, 0), 1);
    // Bands from x without the margin, width = table width - margin; the
    // first row half a gap below, the next half a gap above and below
    // (halves of the gap of 1 are 0).
    const std::vector<std::string> want = {"fg 21",       "fill 0 2 14 10", "fg 22", "fill 0 13 14 10", "fg 7",
                                           "fg 11",       "text 2 2 12 ab", "fg 12", "text 2 13 12 cd", "fg 7"};
    EXPECT_EQ(p.calls, want);
    EXPECT_EQ(p.fg, 7u);
    tab_destroy(t);
}
