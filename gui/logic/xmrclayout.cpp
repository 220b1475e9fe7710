// Work-area geometry of the row column: preferred size, the cells of a
// grid of equal cells or of wrapped rows and columns, and the option
// menu's drop-down height.
#include "xmrclayout.h"

#include <algorithm>
#include <cstdint>

namespace {

// Never returns less than 1, so callers can divide by it.
int columns_of(const XmWorkArea &a) { return a.num_columns > 0 ? a.num_columns : 1; }

// Clamps before narrowing, because a plain cast would wrap: 70000 becomes 65535 here instead of
// 4464, and negative values become 0.
uint16_t u16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF)); }

// A cell under construction, in full integers.
struct Cell {
  // Stays 0 for unmanaged children, whose entries keep their index but get no geometry.
  int placed;
  int64_t x, y, width, height;
};

// Gives each managed child a cell of the largest managed width and height. Groups are formed by
// child index, so unmanaged children still use up a slot: 6 children in 3 columns make groups of
// 2, whoever is managed.
void column_cells(const XmWorkArea &a, const std::vector<XmWorkChild> &kids, std::vector<Cell> &cells) {
  int max_w = 0, max_h = 0;
  for (const XmWorkChild &k : kids)
    if (k.managed) {
      max_w = std::max(max_w, k.pref_width);
      max_h = std::max(max_h, k.pref_height);
    }
  const int n = static_cast<int>(kids.size());
  const int columns = columns_of(a);
  // With fewer children than columns the quotient is 0, and i % per below would divide by zero.
  const int per = std::max(1, n / columns);
  int64_t x = a.margin_width, y = a.margin_height;
  bool any = false;
  for (int i = 0; i < n; i++) {
    if (!kids[i].managed)
      continue;
    // A new group returns to the margin in the direction of filling and moves on by one cell plus
    // spacing in the other; any keeps the first group at the margin.
    if (i % per == 0) {
      if (a.horizontal) {
        x = a.margin_width;
        y = any ? y + max_h + a.spacing : a.margin_height;
      } else {
        y = a.margin_height;
        x = any ? x + a.spacing + max_w : a.margin_width;
      }
    }
    any = true;
    cells[i] = {1, x, y, max_w, max_h};
    if (a.horizontal)
      x += a.spacing + max_w;
    else
      y += max_h + a.spacing;
  }
  // The last group takes what is left of the row column.
  for (int i = (columns - 1) * per; i < n; i++) {
    if (i < 0 || !cells[i].placed)
      continue;
    if (a.horizontal)
      cells[i].height = std::max<int64_t>(0, int64_t{a.height} - a.margin_height - cells[i].y);
    else
      cells[i].width = std::max<int64_t>(0, int64_t{a.width} - a.margin_width - cells[i].x);
  }
}

// Wraps children by their own sizes: rows of a horizontal work area,
// columns of a vertical one. "Along" runs in the direction children are
// added, "across" the other way.
void wrap_cells(const XmWorkArea &a, const std::vector<XmWorkChild> &kids, std::vector<Cell> &cells) {
  const bool h = a.horizontal != 0;
  const int64_t limit = h ? a.width : a.height;
  const int64_t extent = h ? a.height : a.width;
  const int margin_along = h ? a.margin_width : a.margin_height;
  const int margin_across = h ? a.margin_height : a.margin_width;
  int64_t along = 0, across = margin_across, line = 0;
  std::vector<int> current;
  bool first = true;
  // The size across a line is known only once its last child is in, so current remembers the
  // members until then.
  auto close_line = [&](int64_t size) {
    for (int j : current)
      (h ? cells[j].height : cells[j].width) = size;
    current.clear();
  };
  for (size_t i = 0; i < kids.size(); i++) {
    const XmWorkChild &k = kids[i];
    if (!k.managed)
      continue;
    const int64_t own = h ? k.pref_width : k.pref_height;
    const int64_t other = h ? k.pref_height : k.pref_width;
    along += first ? margin_along : a.spacing;
    first = false;
    // Width 100, margin 5, spacing 4 and three children 40 wide: the first two start at 5 and 49,
    // the third would end at 93 + 40 = 133 and wraps. A child already at the start of a line stays
    // there however large it is, since wrapping would not help it.
    if (along > limit || (along != margin_along && along + own > limit)) {
      // Must come before line is reset: both the sizes of the finished line and the step across to
      // the next one depend on it.
      close_line(line);
      along = margin_along;
      across += a.spacing + line;
      line = 0;
    }
    Cell &c = cells[i];
    c.placed = 1;
    (h ? c.x : c.y) = along;
    (h ? c.y : c.x) = across;
    (h ? c.width : c.height) = own;
    along += own;
    line = std::max(line, other);
    current.push_back(static_cast<int>(i));
  }
  // The last line stretches to the far margin instead of using its own largest size.
  close_line(std::max<int64_t>(0, extent - margin_across - across));
}

} // namespace

XmWorkSize XmWorkAreaPreferred(const XmWorkArea &a, const std::vector<XmWorkChild> &kids) {
  int64_t sum_w = 0, sum_h = 0, max_w = 0, max_h = 0;
  for (const XmWorkChild &k : kids) {
    // Skipped children add no size but remain in n below, so their spacing still counts. Four
    // children 30 wide, one of them unmanaged, with spacing 4 and margin 5 need 90 + 12 + 10 = 112
    // in a tight row.
    if (!k.managed || !k.counted)
      continue;
    sum_w += k.pref_width;
    sum_h += k.pref_height;
    max_w = std::max<int64_t>(max_w, k.pref_width);
    max_h = std::max<int64_t>(max_h, k.pref_height);
  }
  const int64_t n = static_cast<int64_t>(kids.size());
  const int64_t c = columns_of(a), per = n / c;
  const int64_t mw2 = 2 * int64_t{a.margin_width}, mh2 = 2 * int64_t{a.margin_height}, sp = a.spacing;
  int64_t w, h;
  if (a.horizontal) {
    // Six children of at most 30 x 20 in 2 columns, with spacing 4 and margin 5, make two rows of
    // three: 108 wide and 54 high. Tight packing instead assumes a single unwrapped line.
    if (a.packing == XmPACK_COLUMN) {
      w = max_w * per + (per - 1) * sp + mw2;
      h = max_h * c + (c - 1) * sp + mh2;
    } else {
      w = sum_w + (n - 1) * sp + mw2;
      h = max_h + mh2;
    }
  } else if (a.packing == XmPACK_COLUMN) {
    w = max_w * c + (c - 1) * sp + mw2;
    h = max_h * per + (per - 1) * sp + mh2;
  } else {
    w = max_w + mw2;
    h = sum_h + (n - 1) * sp + mh2;
  }
  auto to_int = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {to_int(w), to_int(h)};
}

std::vector<XmWorkCell> XmWorkAreaLayout(const XmWorkArea &a, const std::vector<XmWorkChild> &kids) {
  std::vector<Cell> cells(kids.size(), Cell{0, 0, 0, 0, 0});
  if (a.packing == XmPACK_COLUMN)
    column_cells(a, kids, cells);
  else
    wrap_cells(a, kids, cells);
  std::vector<XmWorkCell> out(kids.size(), XmWorkCell{0, 0, 0, 0, 0});
  for (size_t i = 0; i < cells.size(); i++) {
    Cell c = cells[i];
    if (!c.placed)
      continue;
    // A cell never reaches past the margin across the orientation.
    if (a.horizontal)
      c.height = std::min(c.height, int64_t{a.height} - a.margin_height - c.y);
    else
      c.width = std::min(c.width, int64_t{a.width} - a.margin_width - c.x);
    // A cell that starts beyond the margin has a negative size after the cut above, and u16 turns
    // that into 0.
    out[i] = {1, u16(c.x), u16(c.y), u16(c.width), u16(c.height)};
  }
  return out;
}

int XmOptionDropDownHeight(int height, int entries, int line_height) {
  // With height 24 and lines of 16, 3 entries give 24 + 4 * 16 = 88, and 5 or more stop at 6
  // lines, 120.
  const int lines = std::min(std::max(entries, 0) + 1, 6);
  return height + lines * line_height;
}
